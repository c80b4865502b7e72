#include "codecs/pxiothread.h"

#include "codecs/pixkitio.h"

#include <chrono>

TPxIOThread::TPxIOThread(TPixKitIO &Owner, std::function<void()> Job) : FOwner(Owner), FJob(std::move(Job)) {}

TPxIOThread::~TPxIOThread()
{
    if (FThread.joinable())
        FThread.join();
}

void TPxIOThread::Start()
{
    FThread = std::thread([this] { Execute(); });
}

void TPxIOThread::Execute()
{
    {
        std::lock_guard<std::mutex> Lock(FOwner.FThreadLock);
        ThreadId = std::this_thread::get_id();
    }
    try {
        FJob();
    } catch (...) {
        FOwner.Aborting = true;
    }
    FJob = nullptr;
    std::lock_guard<std::mutex> Lock(FOwner.FThreadLock);
    Finished = true;
    FOwner.FThreadsDone.notify_all();
}

bool TPixKitIO::InIOThread() const
{
    const std::thread::id Me = std::this_thread::get_id();
    std::lock_guard<std::mutex> Lock(FThreadLock);
    for (const auto &T : FThreads)
        if (!T->Finished && T->ThreadId == Me)
            return true;
    return false;
}

int TPixKitIO::WorkerCount() const
{
    std::lock_guard<std::mutex> Lock(FThreadLock);
    int n = 0;
    for (const auto &T : FThreads)
        n += T->Finished ? 0 : 1;
    return n;
}

bool TPixKitIO::HandOff(std::function<void()> Job)
{
    if (OwnsPxBitmap() || !Asynchronous || InIOThread())
        return false;
    std::vector<std::unique_ptr<TPxIOThread>> Done;
    {
        std::lock_guard<std::mutex> Lock(FThreadLock);
        for (auto it = FThreads.begin(); it != FThreads.end();) {
            if ((*it)->Finished) {
                Done.push_back(std::move(*it));
                it = FThreads.erase(it);
            } else {
                ++it;
            }
        }
        FThreads.push_back(std::make_unique<TPxIOThread>(*this, std::move(Job)));
        FThreads.back()->Start();
    }
    return true; // Done joins its finished threads here, outside the lock
}

void TPixKitIO::WaitForWorkers(bool Abort)
{
    if (InIOThread())
        return;
    std::vector<std::unique_ptr<TPxIOThread>> Done;
    {
        std::unique_lock<std::mutex> Lock(FThreadLock);
        auto AllFinished = [this] {
            for (const auto &T : FThreads)
                if (!T->Finished)
                    return false;
            return true;
        };
        // With Abort the flag is set again on every round: a worker that is
        // only starting clears it once it has opened its file.
        while (!AllFinished()) {
            if (Abort)
                Aborting = true;
            FThreadsDone.wait_for(Lock, std::chrono::milliseconds(Abort ? 1 : 50));
        }
        Done = std::move(FThreads);
        FThreads.clear();
    }
}
