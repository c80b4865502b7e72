#include "platform/forms/StartupTrace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace {

QElapsedTimer &Clock()
{
    static QElapsedTimer Timer;
    return Timer;
}

const char *TraceValue()
{
    static const char *Value = std::getenv("OVIX_STARTUP_TRACE");
    return Value;
}

class TAfterNextPaint : public QObject {
public:
    TAfterNextPaint(QWidget *Widget, std::function<void()> Then) : QObject(Widget), FThen(std::move(Then))
    {
        Widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint) {
            Watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> Then = std::move(FThen);
                deleteLater();
                Then();
            });
        }
        return false;
    }

private:
    std::function<void()> FThen;
};

} // namespace

void StartStartupClock()
{
    if (!Clock().isValid())
        Clock().start();
}

bool StartupTraceOn()
{
    return TraceValue() != nullptr;
}

void TraceStartupStep(const char *Step)
{
    if (!StartupTraceOn())
        return;
    // Beside the wall time, the calling thread's own processor time and page
    // faults: on a busy machine they show its work where the wall time does not.
    timespec Cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Cpu);
    rusage Usage{};
    ::getrusage(RUSAGE_THREAD, &Usage);
    std::fprintf(stderr, "startup %8.1f ms  %s  (thread cpu %.1f ms, %ld faults)\n",
                 Clock().isValid() ? Clock().nsecsElapsed() / 1e6 : 0.0, Step, Cpu.tv_sec * 1e3 + Cpu.tv_nsec / 1e6,
                 Usage.ru_minflt + Usage.ru_majflt);
}

bool StartupTraceQuits()
{
    return TraceValue() && std::strcmp(TraceValue(), "quit") == 0;
}

void AfterNextPaint(QWidget *Widget, std::function<void()> Then)
{
    new TAfterNextPaint(Widget, std::move(Then));
}
