#pragma once
// The program-wide settings records that the browser, the view window and the editing
// tools share. They are filled from "Ovix.ini" once at start, before any window exists,
// changed in memory while the program runs and written back when the main window
// closes (browser/uMainSettings.h). Main thread only; workers read single fields.
#include "platform/graphics/Graphics.h"
#include "platform/rtl/AnsiString.h"
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TOvixConfig {
    int BrowRunFolderType = 0;   // 0 last folder, 1 desktop, 2 favourite, other: BrowRunFolderSet
    QString BrowseFolder;        // the folder the folder page browses first, then the last one shown
    int DirThumb = 0;            // 0 full folder, 1 all supported types, 2 common types
    QString BrowRunFolderSet;
    QString BrowRunFavorite;
    bool BrowHideFile = false;
    QString Skin2;
    TColor ThumbBackColor = clWhite;
    TColor ThumbLineColor = clSilver;
    TColor TextColor = clBlack;
    int PanelLeftWidth = 310;
    int PreviewHeight = 280;
    bool BrowProperty = false;
    bool HideNav = false;
    int NavIndex = 1;
    int SelMode = 0;
    bool SaveExif = true;
    int SaveQuality = 3;
    int SaveWebCacheSize = 200;     // MB
    int SaveSearchCacheSize = 300;  // MB
};

struct TBrowseOptions {
    bool BrowVPreviewHint = false;
    bool BrowFileType = false;
    bool LeftDir = true;
    bool Cycview = true;
    bool BrowHist = false;
    uint8_t EffIndex1 = 0;
    uint8_t EffIndex4 = 0;
    uint8_t EffIndex5 = 0;
};

struct TUpdateConfig {
    bool AutoUpdate = true;
    bool UpdateHandled = false;
    QString UpdatePromptVer;
};

struct TImageViewInfo {
    QString LocalFileName;
    QString FileName;
    int FrameIndex = 0;
    int FrameCount = 0;
};

struct TMyViewContent {
    bool FullScreen = false;
    bool Modified = false;
    int ZoomIndex = 8;  // 100 %
    int FileIndex = 0;
    QString FileSizeText;
    QString FileDateText;
    int ListCount = 0;
    TImageViewInfo ViewInfo;
    uint8_t SizeMode = 0;  // 0 best fit, 1 actual, 2 window, 3 width, 4 height, 5 zoom step
};

struct TActiveWallPaper {
    QString AciveFolder;
    int Interval = 0;  // ms; below 1000: not read yet
    int ViewType = 0;
    bool Actived = false;
    bool RestoreOldWP = false;
    QStringList Pictures;
    int CurrentIndex = 0;
    QString CurWallPaper;
    QString OldWallPaper;
    int OldTile = 0;
    int OldStyle = 0;
};

extern TOvixConfig OvixConfig;
extern TBrowseOptions BrowseOptions;
extern TUpdateConfig UpdateConfig;
extern TMyViewContent MyViewContent;
extern TActiveWallPaper ActiveWallPaper;
// Mouse habits of the view window: 2 and 3 mean "not chosen yet".
extern int WheelAct;
extern int DblAct;
extern int ClickAct;
// Last bounds of the main and view windows (x, y, width, height); empty: maximised.
extern QRect MainRect;
extern QRect ViewRect;
// File-list view: 4 details, 5 simple thumbnails, other: thumbnails with details.
extern int ViewPicture;

// Four comma-separated integers "left,top,width,height" into Rect (x, y, width,
// height). Empty or bad text gives the empty rectangle; true when it has width and height.
bool ParseRectText(const AnsiString &Text, QRect &Rect);
// "%d,%d,%d,%d" of the rectangle's left, top, width and height.
AnsiString RectToText(const QRect &Rect);
