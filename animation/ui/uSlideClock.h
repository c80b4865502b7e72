#pragma once
// The slideshow's time source: the main thread's one-shot timers and the
// transition thread's pacing sleep. The player takes SlideClock when a show
// starts; tests put a clock there that they step by hand.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TSlideClock {
public:
    virtual ~TSlideClock() = default;
    virtual int64_t NowMs() = 0;
    // Main thread: runs Fn once on the main thread after Ms milliseconds.
    // The id is never 0.
    virtual int After(int Ms, std::function<void()> Fn) = 0;
    // Main thread: the call of After does not run (nothing when it ran).
    virtual void Cancel(int Id) = 0;
    // Any thread: waits Ms milliseconds, or less once Stop is set.
    virtual void Sleep(int Ms, const std::atomic<bool> &Stop) = 0;
};

// Qt timers and the steady clock.
std::shared_ptr<TSlideClock> SlideSystemClock();
extern std::shared_ptr<TSlideClock> SlideClock;

// A repeating timer over a clock, as the form's timer component: while
// enabled, OnTimer runs every Interval milliseconds. Main thread only.
class TSlideTimer {
public:
    explicit TSlideTimer(std::shared_ptr<TSlideClock> Clock) : FClock(std::move(Clock)) {}
    ~TSlideTimer() { Stop(); }
    TSlideTimer(const TSlideTimer &) = delete;
    TSlideTimer &operator=(const TSlideTimer &) = delete;

    bool Enabled() const { return FEnabled; }
    // Enabling (again) starts a full interval.
    void SetEnabled(bool Value);
    int Interval() const { return FInterval; }
    // Restarts a running timer with the new interval.
    void SetInterval(int Value);

    std::function<void()> OnTimer;

private:
    void Stop();
    void Arm();

    std::shared_ptr<TSlideClock> FClock;
    bool FEnabled = false;
    int FInterval = 1000;
    int FId = 0;
};
