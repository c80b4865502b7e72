#pragma once
// OVIX_STARTUP_TRACE set: each start-up step's time on stderr, counted from the
// program's first instruction of its own (before the libraries' initialisers
// where the program links the pre-initialisation entry), up to the first paint
// of the picture given at start; "quit" ends the program there.
#include <QObject>
#include <functional>

class QWidget;

// Starts the clock unless it runs already.
void StartStartupClock();
bool StartupTraceOn();
// "startup <ms> ms  <Step>  (thread cpu <ms> ms, <n> faults)" when the trace is on.
void TraceStartupStep(const char *Step);
// OVIX_STARTUP_TRACE=quit.
bool StartupTraceQuits();

// Runs Then once, queued after Widget's next paint.
void AfterNextPaint(QWidget *Widget, std::function<void()> Then);
