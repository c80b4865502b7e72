#pragma once
// Reading and writing the program-wide settings records (core/uZyConfig.h) in
// "Ovix.ini". Main thread only.
#include <QRect>
#include <QString>

class TmhQuickIni;

// Reads every record from the file (once at start, before any window exists). The
// picture-association check runs when [db] FileAssDate lies more than 10 days from
// today; today's date is then stored. Returns the message for a settings file
// that cannot be written (read-only or full folder), else an empty text.
QString ReadMainSettings(const QString &IniFile);

// What the writer takes from the windows rather than from the records.
struct TMainWindowState {
    QRect MainBounds;           // empty: maximised
    QRect ViewBounds;           // empty: maximised
    int DirThumb = 0;           // the checked filter item: 0, 1 or 2
    bool ListSmallIcons = false;
    bool FolderPageActive = false;
    bool TreeHasSelection = true;   // the folder tree has a selected path that is not the desktop
    bool HideNavButton = false;     // the view window's navigation-hide button carries tag -2
    int EffIndex1 = 0, EffIndex4 = 0, EffIndex5 = 0;
    int LeftPanelWidth = 310;       // current width, or the remembered one while collapsed
    int PreviewHeight = 280;
    bool PropertyPanelVisible = false;
};
// Stores the records and the window state. SizeMode is written as 0 unless it is 1
// to 4 (and set to 0 too). Returns the message when the file could not be
// written (the old file stays), else an empty text.
QString WriteMainSettings(const QString &IniFile, const TMainWindowState &State);
// The settings of the options dialog, also written when it closes with OK.
void WriteOptionSettings(TmhQuickIni &Ini);
