#pragma once
// Services the start-up and the main window call in parts of the program that are not
// here yet. Each table holds the calls one serving part will provide, with the smallest
// honest behaviour meanwhile (nothing happens, or "not available"). The serving part
// replaces the entries at start-up; tests replace them to observe the calls.
#include <functional>

class QWidget;

// The online services: news frame, portal workers, album service, message service.
struct TOnlineCalls {
    // Creates the news frame in PanelAd (docked right, hidden).
    std::function<void(QWidget *PanelAd)> CreateAdFrame = [](QWidget *) {};
    std::function<void()> LoadAdSection = [] {};
    // Advertisement pictures of the preview (the next one when due; the wait picture).
    std::function<void()> ShowNextAdPicture = [] {};
    std::function<void()> ShowAdWaitPicture = [] {};
};
extern TOnlineCalls OnlineCalls;
