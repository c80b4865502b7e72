#pragma once
// Puts the view window into the program: makes it and hands it the main
// window it works with (none yet when a picture given at start shows first:
// TfmView::AttachHost hands it over later).
class TViewHost;
class TfmView;

TfmView *InstallViewWindow(TViewHost *Host);
// Ends the view window and its hosts at shut-down (nothing without one).
void FreeViewWindow();
