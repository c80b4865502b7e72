#pragma once
// Puts the view window into the program: makes it and hands it the main
// window it works with.
class TViewHost;
class TfmView;

TfmView *InstallViewWindow(TViewHost &Host);
// Ends the view window and its hosts at shut-down (nothing without one).
void FreeViewWindow();
