#include "animation/ui/uSlideClock.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <map>
#include <thread>

namespace {

class TSystemSlideClock : public TSlideClock {
public:
    // The timers run code of this module: none may outlive it, waiting or waiting
    // to be deleted (the module can be unloaded while a slide show runs).
    ~TSystemSlideClock() override { delete FOwner; }

    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    int After(int Ms, std::function<void()> Fn) override
    {
        const int Id = ++FLastId;
        auto *Timer = new QTimer(FOwner);
        Timer->setSingleShot(true);
        FTimers[Id] = Timer;
        QObject::connect(Timer, &QTimer::timeout, Timer, [this, Id, Fn = std::move(Fn)] {
            auto It = FTimers.find(Id);
            if (It == FTimers.end())
                return;
            It->second->deleteLater();
            FTimers.erase(It);
            Fn();
        });
        Timer->start(std::max(0, Ms));
        return Id;
    }

    void Cancel(int Id) override
    {
        auto It = FTimers.find(Id);
        if (It == FTimers.end())
            return;
        It->second->stop();
        It->second->deleteLater();
        FTimers.erase(It);
    }

    void Sleep(int Ms, const std::atomic<bool> &Stop) override
    {
        // Slices short enough that a stop is seen within a few milliseconds.
        const int64_t End = NowMs() + Ms;
        for (int64_t Left = Ms; Left > 0 && !Stop.load(); Left = End - NowMs())
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(Left, 5)));
    }

private:
    int FLastId = 0;
    // Owns every timer of the clock.
    QObject *FOwner = new QObject;
    std::map<int, QTimer *> FTimers;
};

} // namespace

std::shared_ptr<TSlideClock> SlideSystemClock()
{
    static const std::shared_ptr<TSlideClock> Clock = std::make_shared<TSystemSlideClock>();
    return Clock;
}

std::shared_ptr<TSlideClock> SlideClock = SlideSystemClock();

void TSlideTimer::SetEnabled(bool Value)
{
    Stop();
    FEnabled = Value;
    if (FEnabled)
        Arm();
}

void TSlideTimer::SetInterval(int Value)
{
    FInterval = Value;
    if (FEnabled) {
        Stop();
        FEnabled = true;
        Arm();
    }
}

void TSlideTimer::Stop()
{
    if (FId)
        FClock->Cancel(FId);
    FId = 0;
    FEnabled = false;
}

void TSlideTimer::Arm()
{
    FId = FClock->After(FInterval, [this] {
        FId = 0;
        if (!FEnabled)
            return;
        Arm();
        if (OnTimer)
            OnTimer();
    });
}
