#pragma once
// What the view window asks of the main window and of parts of the program
// that are not here yet. Each entry has the smallest honest behaviour meanwhile;
// the program's start-up fills in the main window's entries, tests replace them
// to observe the calls.
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TBitmap;

struct TViewHostCalls {
    // ---- main window ----
    // The main window's browsed files, full names in list order.
    std::function<QStringList()> CollectBrowsedFiles = [] { return QStringList(); };
    // The main window's page: 0 folders, 1 search, 2 web album, 3 favourites.
    std::function<int()> PageIndex = [] { return 0; };
    // The search page's "在线搜图" option is checked.
    std::function<bool()> OnlineSearchChecked = [] { return false; };
    std::function<void()> DisableChangeNotify = [] {};
    std::function<void()> EnableChangeNotify = [] {};
    std::function<void()> ClearPreview = [] {};
    std::function<void()> HideMain = [] {};
    // Shows the main window, makes it its own active form and brings it up.
    std::function<void()> ShowMain = [] {};
    // Closes the main window, which ends the program.
    std::function<void()> CloseMain = [] {};
    // Pages 0 and 3 refresh the file list on its folder; the file is located
    // and selected.
    std::function<void(const QString &FileName)> LocateFile = [](const QString &) {};
    // Gives the trees and the file list back their change notification for the page.
    std::function<void()> RestoreBrowseNotify = [] {};
    // The main window's front form (the view window while it is on screen).
    std::function<void(QWidget *Form)> SetFrontForm = [](QWidget *) {};
    // Files dropped on the view window go to the main window's drop handler.
    std::function<void(const QStringList &Names)> DropFiles = [](const QStringList &) {};

    // ---- file commands ----
    // The save question for an edited picture: the save dialog's answer (1, 4
    // or 6 saved, 7 go on without saving, 2 cancel). Unset: an OK/Cancel box,
    // OK goes on without saving.
    std::function<int(const QString &Text)> AskSaveChanges;
    // Makes a new picture into Bitmap (the view window's picture); leaves it
    // empty when cancelled.
    std::function<void(TBitmap &Bitmap)> NewPicture = [](TBitmap &) {};
    // Runs a frame tool (1 to 9) asked for before the window opened.
    std::function<void(int Kind)> RunFrameTool = [](int) {};
    // The main window browses the file's folder on its folder tree.
    std::function<void(const QString &FileName)> BrowseFileFolder = [](const QString &) {};
    // The main window's file list is read again (folder tree page only).
    std::function<void()> RefreshMainList = [] {};
    // The main window's "choose a program" command on the file.
    std::function<void(const QString &FileName)> ChooseProgram = [](const QString &) {};
    // Print preview and printing of the listed files. Meanwhile: the print
    // dialog, then each picture fitted on a page of its own.
    std::function<void(const QStringList &Files)> ShowPrintPreviewDialog;
    // The batch window on the browsed folder with the shown picture: Task 0
    // all tasks (批量 button, stamp window), 1 resizing (image-size dialog).
    std::function<void(int Task)> OpenBatchWindow = [](int) {};
    // The animated doodle (12) or animated text (13) window asked for by the
    // stamp window. Meanwhile: nothing.
    std::function<void(int Kind)> OpenGifTool = [](int) {};
    // Hands a file to the desktop's mail program as an attachment.
    std::function<bool(const QString &FileName)> SendEmail;
    // ---- slide show and wallpaper ----
    // The folder tree's selected folder and the folder of the file list's first entry.
    std::function<QString()> TreeFolder = [] { return QString(); };
    std::function<QString()> FileListFolder = [] { return QString(); };
    // The big-photo addresses of the shown web album; false when the
    // collection was cancelled. Meanwhile: false.
    std::function<bool(QStringList &Urls)> CollectWebAlbumPhotoUrls = [](QStringList &) { return false; };
    // The main window's active (rotating) wallpaper window.
    std::function<void()> ActiveWallpaper = [] {};
    // The online search result whose picture is the downloaded file; -1 for none.
    std::function<int(const QString &CacheFile)> FindSearchImageIndex = [](const QString &) { return -1; };
    // Picks one picture file to open; empty when cancelled.
    std::function<QString()> SelectOnePictureFile;
    // ---- skins ----
    // Fills the view window's skin menu and checks the current skin.
    std::function<void(QMenu *Menu, QAction *DefaultItem)> BuildSkinMenu = [](QMenu *, QAction *) {};
    // A skin item of the view window was chosen.
    std::function<void(QAction *Item)> SkinItemClick = [](QAction *) {};
    TViewHostCalls();
};

// Prints each picture file fitted on a page of its own; false when nothing
// could be printed.
class QPrinter;
bool PrintPictureFiles(QPrinter &Printer, const QStringList &Files);
extern TViewHostCalls ViewHostCalls;

// The host's command callback of the effect libraries: a comma list whose first
// field is the command code (see uViewEffLib.cpp). -1 when it ran (an empty
// text too), 0 for an unknown code, a missing field or a failure.
extern "C" int32_t HostImageCommand(class TGraphic *Graphic, const char *Command);
