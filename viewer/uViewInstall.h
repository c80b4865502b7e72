#pragma once
// Puts the view window into the program: makes it, fills the main window's
// view-window calls with it and its own calls with the main window's services.
class TfmMain;
class TfmView;

TfmView *InstallViewWindow(TfmMain &Main);
// The tool items the main window serves and the main window's calls into the
// view window's list and posted actions (InstallViewWindow runs it).
void InstallViewToolCommands(TfmMain &Main, TfmView *View);
// The screen capture's hosts in the main window (part of InstallViewWindow).
void InstallScreenCapture(TfmMain &Main);
