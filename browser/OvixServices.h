#pragma once
// The start-up wiring of Ovix: connects every service table and hook that
// the windows call to the part of the program that serves it. main() calls
// both steps; the wiring test calls the same functions.
#include <QStringList>

class TfmMain;
class TfmView;

// Step 1, before any window: Qt's Chinese texts, the picture saver and the
// online services (album service settings, the portal's queues).
void InstallOvixServices();
// Step 2, once the main window is created: makes the view window and connects
// it with the main window, applies the view settings to the main window and
// disables every command whose part is not here yet.
// The view window is returned.
TfmView *InstallOvixWindows(TfmMain &Main);

// Commands served by a part that is not here yet although a handler stands
// behind them (it calls a service table's "not available" default); shown
// disabled like the commands without a handler. Object names.
QStringList OvixCommandsAwaitingParts();
