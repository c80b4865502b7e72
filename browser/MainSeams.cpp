#include "browser/MainSeams.h"

#include <QHash>
#include <QTimer>

TOnlineCalls OnlineCalls;
TViewWindowCalls ViewWindowCalls;
int ExitMode = 0;

namespace {

// Deferred actions by number, each on its own single-shot timer (main thread).
QHash<int, QTimer *> &ActionTimers()
{
    static QHash<int, QTimer *> Timers;
    return Timers;
}

QTimer *ActionTimer(int Action)
{
    QTimer *&Timer = ActionTimers()[Action];
    if (!Timer) {
        Timer = new QTimer;
        Timer->setSingleShot(true);
    }
    return Timer;
}

} // namespace

TViewWindowCalls::TViewWindowCalls()
{
    PostTimerAction = [](int Action, int DelayMs, std::function<void()> Run) {
        QTimer *Timer = ActionTimer(Action);
        Timer->stop();
        QObject::disconnect(Timer, nullptr, nullptr, nullptr);
        QObject::connect(Timer, &QTimer::timeout, Timer, [Run] {
            if (Run)
                Run();
        });
        Timer->start(DelayMs);
    };
    StopTimerAction = [](int Action) {
        if (QTimer *Timer = ActionTimers().value(Action))
            Timer->stop();
    };
    TimerActionPending = [](int Action) {
        QTimer *Timer = ActionTimers().value(Action);
        return Timer && Timer->isActive();
    };
}
