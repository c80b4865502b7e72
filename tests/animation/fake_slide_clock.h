#pragma once
// A slideshow clock the test steps by hand: timers fire only inside Advance,
// in time order; the transition thread's pacing sleeps return at once.
#include "animation/ui/uSlideClock.h"

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <map>
#include <mutex>

class TFakeSlideClock : public TSlideClock {
public:
    int64_t NowMs() override
    {
        std::lock_guard<std::mutex> G(FLock);
        return FNow;
    }
    int After(int Ms, std::function<void()> Fn) override
    {
        const int Id = ++FLastId;
        FTimers[Id] = {FNow + std::max(0, Ms), std::move(Fn)};
        return Id;
    }
    void Cancel(int Id) override { FTimers.erase(Id); }
    void Sleep(int, const std::atomic<bool> &) override {}

    // Moves time on by Ms, firing every timer that falls due on the way.
    void Advance(int64_t Ms)
    {
        const int64_t End = FNow + Ms;
        for (;;) {
            auto Next = FTimers.end();
            for (auto It = FTimers.begin(); It != FTimers.end(); ++It)
                if (It->second.Due <= End && (Next == FTimers.end() || It->second.Due < Next->second.Due))
                    Next = It;
            if (Next == FTimers.end())
                break;
            {
                std::lock_guard<std::mutex> G(FLock);
                FNow = std::max(FNow, Next->second.Due);
            }
            auto Fn = std::move(Next->second.Fn);
            FTimers.erase(Next);
            Fn();
        }
        std::lock_guard<std::mutex> G(FLock);
        FNow = End;
    }
    size_t Pending() const { return FTimers.size(); }

private:
    struct TTimer {
        int64_t Due;
        std::function<void()> Fn;
    };
    std::mutex FLock;
    int64_t FNow = 0;
    int FLastId = 0;
    std::map<int, TTimer> FTimers;
};

// Runs queued main-thread work until Done holds; false when it does not within
// the bound (counted in rounds, not in time).
inline bool PumpUntil(const std::function<bool()> &Done, int Rounds = 200000)
{
    for (int I = 0; I < Rounds; ++I) {
        if (Done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::yieldCurrentThread();
    }
    return Done();
}
