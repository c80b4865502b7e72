#pragma once
// How the suite tells a failed hand-over to the desktop (its opener, a chosen
// program, its mail program): ExecuteFileW, OpenUrlInBrowser and the windows'
// own hand-overs send their outcome here. The message boxes of coreui install
// the report.
#include <QString>
#include <functional>

// Text says what failed. Returns the report it replaces.
using THandOverReport = std::function<void(const QString &Text)>;
THandOverReport SetHandOverReport(THandOverReport Report);
// The outcome of a hand-over as the program tells it: a failure goes to the
// report, a success (empty) nowhere.
void TellHandOverOutcome(const QString &Failure);
