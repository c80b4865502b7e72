#pragma once
// A pool of numbered timers on one thread (the thread that made the pool). A timer is
// created disabled with an interval and a call limit; arming it (Enable) restarts its
// count, and each interval raises it on the pool's thread until the call limit is
// reached, when it is disabled again. Timers without a handler of their own raise the
// pool's OnTimer with their number.
//
// Enable and Disable may be called from any thread: from another thread the change is
// queued to the pool's thread. Creating and removing timers belongs to the pool's thread.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TLMDTimerPool : public QObject {
    Q_OBJECT
public:
    explicit TLMDTimerPool(QObject *Parent = nullptr);
    ~TLMDTimerPool() override;

    // Adds a disabled timer; CallLimit 0 means no limit. A number that exists is
    // replaced. Handler empty: the pool's OnTimer is raised.
    void Add(int Ident, int IntervalMs, int CallLimit, std::function<void()> Handler = {});
    bool Exists(int Ident) const;
    // Arms the timer (count back to 0, interval from now); false when the number was
    // not created, and nothing is armed.
    bool Enable(int Ident);
    void Disable(int Ident);
    // On the pool's thread: the timer is armed.
    bool IsEnabled(int Ident) const;

    // Free for the callers (the main window leaves a list position here).
    int Tag = 0;
    // (pool, number, ticks so far including this one)
    std::function<void(TLMDTimerPool *Sender, int Ident, int Counter)> OnTimer;

private:
    struct TItem {
        int CallLimit = 1;
        int Counter = 0;
        std::function<void()> Handler;
        std::unique_ptr<QTimer> Timer;
    };
    void Tick(int Ident);
    void EnableHere(int Ident);
    void DisableHere(int Ident);

    // Guards the set of numbers; the timers themselves are touched on the pool's thread.
    mutable std::mutex FLock;
    std::map<int, TItem> FItems;
};
