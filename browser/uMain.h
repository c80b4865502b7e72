#pragma once
// The main window of Ovix: folder pages, the thumbnail file list, the preview panel,
// menus, tool bar and status bar. It is also the program's mailbox for the other
// instances and programs (the single-instance receiver).
//
// Handlers of each concern live in their own source file:
//   uMain.cpp          creation, close query, clean-up, exit and about
//   uMainInstance.cpp  single-instance receiver, dropped files, end of session
//   uMainLayout.cpp    applying the settings to the window, view style
//   uMainTimers.cpp    the timer pool's actions
#include "browser/uMainSettings.h"
#include "platform/forms/TForm.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QWidget;
class TLMDTimerPool;
class TVirtualExplorerListviewEx;

class TfmMain : public TForm {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *Parent = nullptr);
    ~TfmMain() override;

    // ---- creation, close and clean-up ----
    void FormCreate();
    // Clears the current-node marker; previews the first entry when asked.
    void EnablePreview(bool Preview);
    void BtnExitClick();
    void MenuAboutClick();
    // After the message loop: waits for the start-up threads and frees what the
    // window holds.
    void Cleanup();
    // Writes the settings (the close query does this too).
    void WriteMainSettings();
    // The window state that the settings writer stores.
    TMainWindowState CurrentWindowState() const;

    // ---- single instance and window messages ----
    // One request of another program: the text up to its first NUL (ANSI); the answer.
    int WMCopyData(const QByteArray &Text);
    void WMBringToFront();
    // The updater's exit request: 1 when the program is now exiting.
    int WMRemoteExit();
    // Files dropped on the window: the first of a known type goes to the view window.
    void WMDropFiles(const QStringList &Names);
    // End of the desktop session: true when it may end.
    bool WMQueryEndSession();
    // Tray commands used by the receiver: bring the front form up, exit.
    void NTrayOpenClick();
    void NTrayExitClick();
    // Another form of the application (not this one) with a client area taller than 35.
    bool IsOtherFormOpen() const;
    // Folder history (back, forward).
    void AddFolderToHistory(const QString &Folder);
    const QStringList &FolderHistory() const { return FFolderHistory; }
    int FolderHistoryIndex() const { return FFolderHistoryIndex; }

    // ---- settings applied to the window ----
    void ApplyLayoutSettings();
    void ApplyViewSettings();
    void SetViewStyle(int Style);
    void NViewThumbsClick(QAction *Sender);
    void MenuLeftDirClick(QObject *Sender);
    void MenuViewDirThumbClick(QAction *Sender);
    void MenuPropertyClick();

    // ---- timer pool ----
    void tpTimerTimer(TLMDTimerPool *Sender, int Ident, int Counter);
    bool IsOnlinePage() const;

    // Raised when a close went ahead (the program's message loop ends).
    std::function<void()> OnClosed;

    // ---- state ----
    QString CacheFolder;
    QString UserFolder;
    bool AddToHistory = true;
    bool FavoritesTreeActive = true;
    bool StartNavigation = true;
    bool ListReady = false;
    QWidget *FrontForm = nullptr;

    // ---- controls ----
    QMenu *MenuFile = nullptr, *MenuEdit = nullptr, *MenuView = nullptr, *MenuSlide = nullptr,
          *MenuCoolZone = nullptr, *MenuTool = nullptr, *MenuFavorite = nullptr, *MenuHelp = nullptr;
    QAction *MenuExit = nullptr, *MenuAbout = nullptr, *MenuRefresh = nullptr, *MenuLeftDir = nullptr,
            *MenuProperty = nullptr, *MenuSetup = nullptr, *MenuFileAssociation = nullptr;
    QAction *NViewSimpleThumbs = nullptr, *NViewThumbs = nullptr, *NViewDetails = nullptr;
    QAction *MenuViewDirAll = nullptr, *MenuViewDirSupported = nullptr, *MenuViewDirCommon = nullptr;
    QWidget *PanelTools = nullptr, *PanelFileOperate = nullptr, *PanelAd = nullptr;
    QAction *tBtnBack = nullptr, *tBtnForward = nullptr, *tBtnUp = nullptr, *tBtnRefresh = nullptr;
    QSplitter *bsSkinSplitter1 = nullptr, *SplitterRight = nullptr;
    QWidget *PanelLeft = nullptr;
    QTabWidget *PageFolder = nullptr;
    QWidget *VET = nullptr, *nbSearch = nullptr, *PanelWebAlbum = nullptr, *VETSystem = nullptr,
            *VETFavorite = nullptr;
    TVirtualExplorerListviewEx *MyFileLB = nullptr;
    QWidget *PanelView = nullptr, *PanelProperty = nullptr;
    QLabel *Panel_0 = nullptr, *Panel_1 = nullptr, *Panel_2 = nullptr, *Panel_3 = nullptr, *Panel_4 = nullptr;
    QSlider *tbThumbSize = nullptr;
    QWidget *PanelPromptBigImg = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *PopupTray = nullptr;
    QAction *NTrayOpen = nullptr, *NTrayAbout = nullptr, *NTrayExit = nullptr;
    TLMDTimerPool *tpTimer = nullptr;

protected:
    void FormCloseQuery(bool &CanClose) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateTimers();
    void ReadUserFolders();
    int FRememberedLeftWidth = 310;
    QStringList FFolderHistory;
    int FFolderHistoryIndex = 0;
};

// Shut-down after the message loop: frees the view window, cleans up the main window,
// removes this run's work folder (the whole "OvixWork" content, the program's
// "temp/" folder and the caches above their limits when no other instance runs) and
// sends the usage report.
void ShutDownOvix(TfmMain &Main, bool OtherInstanceRuns);

// The program's main window while it exists (single instance, workers).
extern TfmMain *fmMain;
