#pragma once
// Program-wide settings records that the main window fills at start and the
// core library reads or updates. Main thread only.
#include <QString>
#include <cstdint>

struct TOvixConfig {
    int SaveQuality = 3;       // "Ovix.ini" [Save] SaveQuality, 0 to 5
    bool SaveExif = true;      // [Save] SaveExif
    bool BrowHideFile = false; // [Browser] BrowHideFile
};

// The rotating wallpaper.
struct TActiveWallPaper {
    QString Folder;            // the picture folder
    int64_t IntervalMs = 30 * 60000;
    int ViewType = 0;
    bool RestoreOldWP = false;
    bool Actived = false;
};

extern TOvixConfig OvixConfig;
extern TActiveWallPaper ActiveWallPaper;
