#pragma once
// The three command queues of the web album and the portal (album
// information, uploads, plug-ins), each run by a worker thread of its own,
// the logged-in user, and the bridge from the workers to the main thread.
//
// A command line is a comma text: "FuncNo=%d,<command>,CurUser=%d,"CurPass=%s",iCount=3";
// the command starts with its "type", every text in it is quoted and every
// number a page gives is digits only (else it is not queued).
// The worker takes the first line, runs it, and removes it when it succeeded
// or after its third try.
#include "core/uZyNet.h"
#include "online/uPortalWorkerHost.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TCommaFields;

// A semaphore with a maximum count: a release beyond it fails without effect.
class TQueueSemaphore {
public:
    explicit TQueueSemaphore(int Maximum) : FMaximum(Maximum) {}
    bool Release();
    // Waits for a count (TimeoutMs < 0: without limit); false on time-out.
    bool Wait(int TimeoutMs);
    int Count() const;

private:
    mutable std::mutex FLock;
    std::condition_variable FSignal;
    int FCount = 0;
    int FMaximum;
};

// Called once on the main thread when the command has left the queue: true
// when it succeeded, false when it was given up or dropped.
using TCommandDone = std::function<void(bool Ok)>;

struct TCommandQueue {
    std::unique_ptr<TQueueSemaphore> Semaphore;
    // Used by the worker thread alone.
    int TryCount = 1;
    int FailCount = 0;
    int CurFuncNo = 0;
    int CurType = 0;
    bool Success = true;
    std::mutex Lock;
    // Guarded by Lock; null before InitCommandQueue and after the stop.
    std::unique_ptr<QStringList> Commands;
    // Completion calls by command number; guarded by Lock.
    std::map<int, std::vector<TCommandDone>> Done;
};
extern TCommandQueue AlbumInfoQueue, UploadQueue, PluginQueue;

// The logged-in user of the album service and the upload limits.
struct TUserInfo {
    int UserID = 0;
    QString Pass;
    int Reply6 = 0, Reply0 = 0, Reply1 = 0, Reply2 = 512000, Reply3 = 85;
    int MaxWidth = 1280;
    int Reply5 = 1;
    QStringList AlbumList; // "number,name" lines as received
    bool Started = false;  // the workers run
};
// A copy of the record, and its change under the lock.
TUserInfo UserInfo();
void UpdateUserInfo(const std::function<void(TUserInfo &)> &Change);

// The workers' host: the main window from when it is made until it goes.
// While none is attached, what the workers send the windows is dropped.
void AttachPortalWorkerHost(TPortalWorkerHost &Host);
// Nothing when another host is attached. Waits for a post in progress, so
// nothing reaches Host afterwards.
void DetachPortalWorkerHost(const TPortalWorkerHost &Host);
TPortalWorkerHost *PortalWorkerHost();
// Runs Call on the main thread later (any thread may call): through the host
// while one is attached, else through the application. For work of the
// workers' own, such as a caller's completion.
void PostToMainThread(std::function<void()> Call);
// Runs Call with the host on the main thread (any thread may call); dropped
// when no host is attached then or when Call's turn comes.
void PostToPortalHost(std::function<void(TPortalWorkerHost &Host)> Call);
// A notice from any thread: shown on the main thread.
void PostNotice(const QString &Text);
// Shows Msg only when TryCount is above 3; false.
bool ReportOnLastTry(const QString &Msg, int TryCount);

// One worker: a thread taking the commands of its queue.
class TPortalWorker {
public:
    // WaitMs: the longest wait for a release (-1: without limit).
    TPortalWorker(TCommandQueue &Queue, int WaitMs);
    virtual ~TPortalWorker();
    TPortalWorker(const TPortalWorker &) = delete;
    TPortalWorker &operator=(const TPortalWorker &) = delete;

    void Start();
    // Asks the thread to end, wakes it and waits for it.
    void Stop();
    bool Terminated() const { return FTerminated.load(); }
    // False drops every queued command at the next step and aborts a
    // transfer in progress.
    void SetEnabled(bool Value);
    bool Enabled() const { return FEnabled.load(); }
    // One pass over the list (the thread's inner loop).
    void RunCommands();

    TZyNet Net;
    // The pause between two tries of a command.
    int RetryDelayMs = 50;

protected:
    // Runs one command; sets Queue.Success from its result.
    virtual void RunCommand(int Type, const TCommaFields &Fields) = 0;
    virtual void OnWake() {}
    virtual void AfterCommands() {}
    // Whether a given-up command counts in FailCount.
    virtual bool CountsFailure() const { return true; }

    TCommandQueue &Queue;

private:
    void Execute();
    int FWaitMs;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FEnabled{true};
    std::thread FThread;
};

// Adds a command unless an equal one is queued; Done (when given) is called
// when the command leaves the queue.
void QueuePortalCommand(TCommandQueue &Queue, const QString &Command, bool Urgent, TCommandDone Done = {});
// Deletes the first line whose "FuncNo" is FuncNo; its completion calls get Ok.
void RemoveQueuedCommand(TCommandQueue &Queue, int FuncNo, bool Ok);
// Lock, semaphore (0 of at most 10) and list; the worker (when given) starts.
void InitCommandQueue(TPortalWorker *Worker, TCommandQueue &Queue);
// The first call makes the three workers; later calls do nothing.
void StartPortalWorkers();
// Stops the workers in order and drops what is left in the lists.
void StopPortalWorkers();
bool PortalWorkersRunning();
// The running workers (null when not started).
TPortalWorker *AlbumInfoWorker();
TPortalWorker *UploadWorker();
TPortalWorker *PluginWorker();
bool QueueHasCommands(TCommandQueue &Queue);
// Releases each queue that holds commands once (the main window's timer).
void NudgePortalQueues();
// Logged in as UserID with the token Pass: false when unchanged; else the
// user information is reloaded.
bool SetLoginState(int UserID, const QString &Pass);
// The login request; on success the password's token is kept for
// SetLoginState(UserID). The user number, 0 when refused or unreachable.
int LoginWebUser(const QString &User, const QString &Password, bool Remember);
bool SetLoginState(int UserID);

// ---- queueing operations ----
void QueueLoadUserInfo();
void QueueOpenAlbumPicture(int ViewType, const QString &Url, const QString &UserID, const QString &AlbumID,
                           const QString &PicID);
void QueueAlbumPageRequest(int ViewType, int Page, int UserID, int AlbumID, int PicID);
void QueuePictureOperation(int OperateType, const QString &OperateMemo, const QString &Url, const QString &UserID,
                           const QString &AlbumID, const QString &PicID);
void QueueBatchOperation(int OperateType, const QString &UserID, const QString &AlbumID, const QString &PicIDs);
void QueueDeletePicture(int AlbumID, int PicID);
void QueueNewAlbum(const QString &Name, const QString &DirAccess, const QString &DirPass);
void QueueUploadPicture(int AlbumID, int PicID, int MaxW, const QString &FileName);
// The end of an upload batch of Num pictures; Url: the album page to refresh.
void QueueUploadBatchEnd(const QString &Url, int Num);
void QueueAlbumDownload(const QString &ViewID, const QString &AlbumID, const QString &Dir);
void QueueDownloadToFolder(const QString &Url, const QString &Dir);
void QueueBatchStart(TCommandQueue &Queue);
void QueueBatchEnd(TCommandQueue &Queue, const QString &Msg, const QString &ErrMsg);
void QueuePluginInstall(const QString &ID, const QString &Url, int Prompt);
