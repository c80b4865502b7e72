#pragma once
// The shared wait note of the online services (the download window without
// its button), shown by tools while they prepare work layers. Until that
// window exists here the note shows nothing; the serving unit fills the
// entries at start-up.
#include <QString>
#include <functional>

struct TWaitNoteCalls {
    // Shows Text centred on the screen point (when both are above 0), without blocking.
    std::function<void(const QString &Text, int CenterX, int CenterY)> Show = [](const QString &, int, int) {};
    std::function<void()> Close = [] {};
};

inline TWaitNoteCalls &WaitNoteCalls()
{
    static TWaitNoteCalls Calls;
    return Calls;
}

inline void ShowWaitNote(const QString &Text, int CenterX, int CenterY) { WaitNoteCalls().Show(Text, CenterX, CenterY); }
inline void CloseWaitNote() { WaitNoteCalls().Close(); }
