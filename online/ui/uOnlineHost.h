#pragma once
// What the online windows need of the program's main and view windows. The
// main window implements these and hands itself over when it makes the pages,
// the album window and the login; tests hand over the main window or a fake.
// Main thread only.
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;
class TVirtualExplorerListviewEx;
class TVirtualExplorerTree;
struct TExplorerNode;

// The web account and the album window.
class TPortalHost {
public:
    // The main window's gift button is shown (the album window shows its own then).
    virtual bool GiftButtonVisible() const = 0;
    // The view window's effect menu, built; null without a view window.
    virtual QMenu *ViewEffectMenu() = 0;
    // The program's windows step back while the album window that Owner opened
    // stands in front (nothing when Owner is neither the main nor the view window).
    virtual void HideProgramWindows(QWidget *Owner) = 0;
    // The main window's "注销登录" follows the login.
    virtual void SetLogoutEnabled(bool Enabled) = 0;
    // The view window's album menu lists Albums.
    virtual void RebuildWebAlbumMenu(const QStringList &Albums) = 0;
    // Shows the album window on Url (with the version suffix) for Owner.
    virtual void ShowAlbumWindow(const QString &Url, QWidget *Owner) = 0;
    // Window becomes the program's front window, the one the tray's "打开" and a
    // second start bring back; returns the one it replaces (null: the main window).
    virtual QWidget *SetProgramFrontWindow(QWidget *Window) = 0;
    // The front window Window was minimised (or restored): the program follows,
    // its other windows with it.
    virtual void SetProgramMinimized(QWidget *Window, bool Minimized) = 0;

protected:
    ~TPortalHost() = default;
};

// The online image search and the web-album page of the main window: its file
// list, preview and deferred actions.
class TOnlinePagesHost {
public:
    virtual void ClearFileList() = 0;
    virtual void SetStatusCount(int Count) = 0;
    virtual void AddSearchResultToList(const QString &File, int Index) = 0;
    virtual int FindSearchImageIndex(const QString &CacheFile) const = 0;
    virtual QString GetFileListNodeName(TExplorerNode *Node) const = 0;
    virtual void GetFileListNodeIndex(TExplorerNode *Node, int &Index, int &FileIndex) const = 0;
    // The search or the web-album page is the current one.
    virtual bool IsOnlinePage() const = 0;
    // The current page of the folder pages (1 search, 2 web albums).
    virtual int FolderPage() const = 0;
    // The previewed file; empty when none.
    virtual QString PreviewFile() const = 0;
    // Runs or cancels the main window's deferred action Item.
    virtual void EnableTimerItem(int Item) = 0;
    virtual void DisableTimerItem(int Item) = 0;
    // The picture the preview waits for; once File has arrived it is shown (in
    // the view window when that is in ViewMode). Others that arrive are ignored.
    virtual void AwaitPicture(const QString &File) = 0;
    virtual void PictureArrived(const QString &File, int ViewMode) = 0;
    // "管理收藏夹".
    virtual void MenuFavoriteManageClick() = 0;

protected:
    ~TOnlinePagesHost() = default;
};

// The main window's controls of the online image search.
struct TOnlineSearchWidgets {
    QWidget *Window = nullptr;     // owns the page
    QWidget *BrowserPane = nullptr; // holds the embedded browser
    QMenu *FileMenu = nullptr;     // the file list's popup
    QMenu *PreviewMenu = nullptr;  // the preview's popup
    QLabel *OriginalPageCaption = nullptr; // "| 原图网页 | URL | 外链代码"
    TVirtualExplorerListviewEx *FileList = nullptr;
};

// The main window's controls of the web-album page.
struct TWebAlbumPageWidgets {
    QWidget *Window = nullptr; // owns the page
    QPushButton *btnWebAlbumView = nullptr, *BtnReviewThumb = nullptr, *btnSaveWebAlbum = nullptr;
    QLineEdit *EditWebAlbumUser = nullptr;
    QListWidget *lvWebAlbumFolder = nullptr;
    QLabel *lblWebAlbumGroup = nullptr;
    TVirtualExplorerTree *VETFavorite = nullptr;
    TVirtualExplorerListviewEx *MyFileLB = nullptr;
};
