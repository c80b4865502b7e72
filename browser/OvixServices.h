#pragma once
// The start-up wiring of Ovix: connects every service table and hook that
// the windows call to the part of the program that serves it. main() calls
// both steps; the wiring test calls the same functions.
#include <QStringList>

class TfmMain;
class TfmView;

// Step 1, before any window: Qt's Chinese texts, the picture classes, the
// picture saver and the online services (album service settings, the portal's
// queues).
void InstallOvixServices();
// A picture given at start: the view window is made and shown before the main
// window, in the stored skin; step 2 hands it the main window once that is made.
TfmView *InstallStartViewWindow();
// Step 2, once the main window is created: makes the view window (or takes the
// one made at start) and connects it with the main window and applies the view
// settings to the main window. The view window is returned.
TfmView *InstallOvixWindows(TfmMain &Main, TfmView *StartView = nullptr);
