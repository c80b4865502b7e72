#pragma once
// Background worker that turns queued image requests of file lists into
// results. Requests go in on the main thread; each finished request comes back
// to its list on the main thread as one queued call, unless it was cancelled
// first. A subclass supplies the per-request work.
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct TImageRequest;

// Receives finished requests on the main thread and owns them from then on;
// it gives them back through TVirtualImageThread::ReleaseRequest.
class TImageResultSink {
public:
    virtual ~TImageResultSink() = default;
    virtual void ImageRequestDone(TImageRequest *Request) = 0;
};

struct TImageRequest {
    virtual ~TImageRequest() = default;
    QObject *Window = nullptr;          // the list; results are queued to its thread
    TImageResultSink *Sink = nullptr;   // the list's handler
    void *Node = nullptr;               // the list's node
    int Index = -1;
    QString FileName;
    int Message = 0;
    bool ShellFlag = false;
};

class TVirtualImageThread {
public:
    // Workers: threads that take requests (at least 1).
    explicit TVirtualImageThread(int Workers = 1);
    virtual ~TVirtualImageThread();

    // Runs the workers; requests added before wait until then.
    void Start();
    // WorkNext: the request is taken next; otherwise after every pending one.
    void AddRequest(TImageRequest *Request, bool WorkNext);
    // Drops the pending requests of Window (or only those for Node): results of
    // Window already on their way are delivered first, a request being worked on
    // is discarded when it finishes.
    void ClearRequests(QObject *Window, void *Node = nullptr);
    // Lock of the queue; the lists take it while they reset their thumbnails.
    std::recursive_mutex &QueueLock() { return FLock; }
    int PendingCount();
    void Terminate();
    void WaitFor();
    bool Terminated() const { return FTerminated; }
    virtual void ReleaseRequest(TImageRequest *Request) { delete Request; }

protected:
    // Worker thread: fills the request's result.
    virtual void ProcessRequest(TImageRequest &Request) = 0;

private:
    void Execute();
    void DropMatching(QObject *Window, void *Node);
    std::recursive_mutex FLock;
    std::condition_variable_any FWake;
    std::deque<TImageRequest *> FQueue; // the back is taken next
    struct TCurrent {
        TImageRequest *Request;
        bool Cancelled;
    };
    std::vector<TCurrent> FCurrent; // requests being worked on
    bool FTerminated = false;
    int FWorkers = 1;
    std::vector<std::thread> FThreads;
};
