#pragma once
// The worker thread of an asynchronous TPixKitIO operation. It runs the
// operation that started it (which, on a worker of its component, now does
// its work instead of handing off again), reports an escaping exception
// through the component's Aborting flag and marks itself finished. The
// component joins its finished workers; its destructor waits for them all.
#include <functional>
#include <thread>

class TPixKitIO;

class TPxIOThread {
public:
    TPxIOThread(TPixKitIO &Owner, std::function<void()> Job);
    // Joins the thread.
    ~TPxIOThread();
    TPxIOThread(const TPxIOThread &) = delete;
    TPxIOThread &operator=(const TPxIOThread &) = delete;

    // Starts the thread; call with the owner's thread lock held.
    void Start();

    // Guarded by the owner's thread lock.
    std::thread::id ThreadId;
    bool Finished = false;

private:
    void Execute();

    TPixKitIO &FOwner;
    std::function<void()> FJob;
    std::thread FThread;
};
