#pragma once
// Puts the view window into the program: makes it and fills its own calls
// with the main window's services.
class TfmMain;
class TfmView;

TfmView *InstallViewWindow(TfmMain &Main);
// The tool items the main window serves (InstallViewWindow runs it).
void InstallViewToolCommands(TfmMain &Main, TfmView *View);
// Ends the view window and its hosts at shut-down (nothing without one).
void FreeViewWindow();
