#include "platform/files/ImageThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

TVirtualImageThread::TVirtualImageThread(int Workers) : FWorkers(std::max(1, Workers)) {}

TVirtualImageThread::~TVirtualImageThread()
{
    Terminate();
    WaitFor();
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    for (TImageRequest *R : FQueue)
        delete R;
    FQueue.clear();
}

void TVirtualImageThread::Start()
{
    if (FThreads.empty())
        for (int i = 0; i < FWorkers; ++i)
            FThreads.emplace_back([this] { Execute(); });
}

void TVirtualImageThread::AddRequest(TImageRequest *Request, bool WorkNext)
{
    {
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        if (WorkNext)
            FQueue.push_back(Request);
        else
            FQueue.push_front(Request);
    }
    FWake.notify_one();
}

void TVirtualImageThread::ClearRequests(QObject *Window, void *Node)
{
    {
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        DropMatching(Window, Node);
    }
    // Results already on their way to the window are handled now, so none is
    // left queued to a window that goes away.
    if (Window && Window->thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(Window, QEvent::MetaCall);
}

void TVirtualImageThread::DropMatching(QObject *Window, void *Node)
{
    auto Match = [&](const TImageRequest *R) { return R->Window == Window && (!Node || R->Node == Node); };
    for (auto It = FQueue.begin(); It != FQueue.end();) {
        if (Match(*It)) {
            ReleaseRequest(*It);
            It = FQueue.erase(It);
        } else {
            ++It;
        }
    }
    for (TCurrent &C : FCurrent)
        if (Match(C.Request))
            C.Cancelled = true;
}

int TVirtualImageThread::PendingCount()
{
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return int(FQueue.size() + FCurrent.size());
}

void TVirtualImageThread::Terminate()
{
    {
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
}

void TVirtualImageThread::WaitFor()
{
    for (std::thread &T : FThreads)
        if (T.joinable() && T.get_id() != std::this_thread::get_id())
            T.join();
}

void TVirtualImageThread::Execute()
{
    for (;;) {
        TImageRequest *Request = nullptr;
        {
            std::unique_lock<std::recursive_mutex> Guard(FLock);
            FWake.wait(Guard, [this] { return FTerminated || !FQueue.empty(); });
            if (FTerminated)
                return;
            Request = FQueue.back();
            FQueue.pop_back();
            FCurrent.push_back({Request, false});
        }
        try {
            ProcessRequest(*Request);
        } catch (...) {
            // The request keeps whatever result it has; the list sees a failure.
        }
        std::lock_guard<std::recursive_mutex> Guard(FLock);
        auto Mine = std::find_if(FCurrent.begin(), FCurrent.end(),
                                 [Request](const TCurrent &C) { return C.Request == Request; });
        const bool Cancelled = Mine->Cancelled;
        FCurrent.erase(Mine);
        if (Cancelled || FTerminated || !Request->Window || !Request->Sink) {
            ReleaseRequest(Request);
            continue;
        }
        TImageResultSink *Sink = Request->Sink;
        // Posted under the lock, so a ClearRequests on the main thread either sees
        // the request still current or finds its call already queued.
        QMetaObject::invokeMethod(
            Request->Window, [Sink, Request] { Sink->ImageRequestDone(Request); }, Qt::QueuedConnection);
    }
}
