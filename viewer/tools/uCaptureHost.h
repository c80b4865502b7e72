#pragma once
// What capture mode needs of the main window: its tray icon tells the hot key
// (and a click on it ends the mode, so it has no menu meanwhile), and its list
// shows the new captures.
#include <QString>

class TCaptureHost {
public:
    virtual ~TCaptureHost() = default;
    virtual void SetTrayHint(const QString &Hint) = 0;
    virtual void SetTrayMenu(bool HasMenu) = 0;
    // Refreshes the list when the main window stands in front.
    virtual void RefreshListAfterCapture() = 0;
};
