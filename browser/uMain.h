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
//   uMainProperty.cpp  the property panel (file facts and metadata), histogram
//   uMainSearch.cpp    the local picture search page
//   uMainExport.cpp    the file-list export
//   uMainOnline.cpp    the list of the online image search; the online windows' host
#include "browser/uMainSettings.h"
#include "platform/forms/TForm.h"
#include "viewer/uViewHost.h"

#include "browser/uLocalSearch.h"
#include "online/ui/uOnlineHost.h"
#include "online/uPortalWorkerHost.h"
#include "core/ui/uZySkin.h"
#include "platform/rtl/DateTime.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QFileInfo>
#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QSpinBox;
class QPainter;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TBitmap;
class TFrameAd;
class TfmView;
class TFrameImageView;
class TVirtualExplorerTree;
struct TExplorerNode;
struct TNamespace;
struct TFileStamp;
class TCustomVirtualExplorerListviewEx;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class QTabWidget;
class QWidget;
class TLMDTimerPool;
class TVirtualExplorerListviewEx;

// An archive the browser opens in OvixQView.
bool IsArchiveName(const QString &Name);

class TfmMain : public TForm,
                public TViewHost,
                public TPortalHost,
                public TOnlinePagesHost,
                public TPortalWorkerHost {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *Parent = nullptr);
    ~TfmMain() override;

    // ---- what the view window asks of the main window (uMainViewHost.cpp) ----
    void SetFrontWindow(QWidget *Window) override;
    bool MainWindowInFront() const override;
    void HideBehindView() override;
    void ShowMainWindow() override;
    void CloseMainWindow() override;
    void PauseChangeNotify() override;
    void ResumeChangeNotify() override;
    QWidget *TextAdLink() const override;
    QStringList BrowsedFiles() const override;
    int BrowsePage() const override;
    bool SearchesOnline() const override;
    QString TreeFolder() const override;
    QString ListFolder() const override;
    TColor ListColor() const override;
    void ListOrder(TFolderSort &Sort, bool &Descending) const override;
    void BrowseFolder(const QString &Folder) override;
    void RefreshList() override;
    void OpenDroppedFiles(const QStringList &Names) override;
    int SearchResultIndex(const QString &CacheFile) const override;
    void AwaitSearchPicture(int Result, const QString &CacheFile, const QString &Title, bool Download) override;
    bool ResolveWebAlbumEntry(int Index, TWebAlbumPhotoItem &Photo, QString &CacheFile) override;
    void StartWebAlbumPhoto(int Index, const TWebAlbumPhotoItem &Photo, const QString &CacheFile) override;
    bool UploadToAlbumWindow(int AlbumID, int PicID, const QString &File) override;
    void OpenPortalPage(int Function) override;
    TPortalHost &Portal() override;
    TAdHost &NewsHost() override;
    bool GiftOffered() const override;
    void FillSkinMenu(QMenu *Menu, QAction *DefaultItem) override;
    void UseDefaultSkin(QAction *Item) override;
    void ShowActiveWallpaperSetup() override;
    void SetTrayHint(const QString &Hint) override;
    void SetTrayMenu(bool HasMenu) override;
    void RefreshListAfterCapture() override;

    // ---- creation, close and clean-up ----
    void FormCreate();
    // Set before FormCreate when a picture given at start is to be shown
    // first: the list, the tree and the thumbnails of the start folder are
    // filled by FinishStartBrowse, once the picture has been painted.
    bool DeferStartBrowse = false;
    // True when it filled them (once).
    bool FinishStartBrowse();
    // Clears the current-node marker; previews the first entry when asked.
    void EnablePreview(bool Preview);
    void BtnExitClick();
    void MenuAboutClick();
    // The options dialog at a page (modal); the list's look follows it.
    void ShowOptionsDialog(int Page);
    // Starts OvixMan's interactive updater from the program folder.
    void MenuUpdateClick();
    // ---- tool commands of the shared dialogs library ----
    void MenuImportClick();
    void MenuMoveAlbumFolderClick(QObject *Sender);
    void NPluginManageClick();
    // The camera plug-in with the view window's callbacks, then the list refreshed.
    void MenuRecordClick();
    // Ends every instance and starts the program again (after the cache moved).
    std::function<void()> RestartProgram;
    // Ends this process at once; replaceable by tests.
    std::function<void()> TerminateSelf;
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
    // A request that came while a dialog was open: carried out once none is.
    void TakeAfterDialogs(const QByteArray &Data);
    // A file another start handed over: shown as a double click shows it.
    void OpenHandedOverFile(const QString &Path);
    // Everything the window's mailbox receives: posted messages (0x1400 bring to
    // front, 0x1401 exit, handled after the sender has gone on) and texts.
    int WMMailbox(const QByteArray &Text);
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

    // ---- folder pages, file list, preview and opening (uMainBrowse.cpp) ----
    void PageFolderChange(QObject *Sender);
    void rgSearchTypeWebClick();
    void rgAlbumViewClick();
    void VETChange(TVirtualExplorerTree *Sender);
    // Enter in the address box with Path typed there.
    void AddressEntered(const QString &Path);
    void tBtnBackClick(QObject *Sender);
    void VETKeyAction(TVirtualExplorerTree *Sender, int Key, bool &DoDefault);
    void PrepareFavorites();
    void VETFavoriteEnumFolder(const QFileInfo &Info, bool &Allow);
    void VETFavoriteClick();
    void VETSystemClick(QObject *Sender);
    void MenuFavoriteClick();
    void BuildFavoritesMenu(QMenu *Menu, const QString &Folder);
    void FavoriteMenuItemClick(QAction *Item);
    void MyFileLBEnumFolder(const TNamespace &NS, bool &Allow);
    void MyFileLBFreeNode(TExplorerNode *Node);
    void MyFileLBChange(QObject *Sender, TExplorerNode *Node);
    void FileLBDblClick();
    void MyFileLBKeyAction(int Key, bool &DoDefault);
    void tbThumbSizeChange();
    void tbThumbSizeChanged();
    void MyFileLBThumbsDrawBefore(QPainter *Canvas, const QRect &ImageRect, const QRect &DetailsRect);
    void MenuRefreshClick(QObject *Sender);
    void NSetWallPaperCenterClick(QAction *Sender);
    void N25Click();
    void MenuActiveWallPaperClick();
    void PanelViewMouseUp();
    void PopMoreWebAlbumFolderClick(QObject *Sender);
    // The portal's signed pages of the album buttons (their Tag mod 200).
    void MenuMyWebAlbumClick(QObject *Sender);
    void MenuHelpsClick() {}

    void ClearPreview();
    // The previewed entry was rewritten or renamed: preview and status texts again.
    void ReshowPreview();
    // The selected picture's preview again, when the preview let it go.
    void PreviewSelectedAgain();
    void SetStatusTexts(const QString &Name, const QString &Size, const QString &Dimensions, const QString &Date,
                        const QString &Ignored = QString());
    void SetStatusCount(int Count) override;
    void SetStatusPosition(int Position, int Total);
    void ShowPictureInfo(const QString &EntryName, const QString &ArchiveName, int Width, int Height,
                         int EntrySize, int EntryDate);
    void GetFileListNodeIndex(TExplorerNode *Node, int &Index, int &FileIndex) const override;
    QString GetFileListNodeName(TExplorerNode *Node) const override;
    void CollectBrowsedFiles(QStringList &Files) const;
    void GetFileListFileIndex(const QString &Name, int &Index, int &FileIndex) const;
    int FindSearchImageIndex(const QString &CacheFile) const override;
    int GetWebAlbumPhotoIndex(const QString &CacheFile) const;
    void LinkTreeToList(TVirtualExplorerTree *Tree);
    void UnlinkAndClearFileList();
    void UpdateToolButtons();
    QString GetFileListFolder() const;
    // Read: the stamp of the file as it was read; a save over it then replaces
    // only that file.
    bool SaveEditedPicture(const QString &FileName, TBitmap *Bitmap, const TFileStamp *Read = nullptr);
    // Search page mode: online (true) or local.
    bool IsOnlineSearch() const;
    bool IsLocalFilePage() const;
    // The argument list OvixQView gets for an archive entry.
    static QStringList QViewArguments(const QString &Archive, int Entry);
    // Starts a program with an argument list (OvixQView); replaceable by tests.
    std::function<bool(const QString &Program, const QStringList &Arguments)> StartProgram;
    // Opens a file with the desktop's default application; replaceable by tests.
    std::function<bool(const QString &FileName)> OpenWithDesktop;

    // ---- printing, photo-lab export, PDF and photo layouts (uMainPrint.cpp) ----
    // The files a print command works on: the selected files, or the previewed
    // one when fewer than two items are selected.
    QStringList PrintCommandFiles() const;
    void MenuPrintClick();
    void MenuPrintOutputClick();
    void MenuPrintTableClick();
    void CreatePDFClick();
    void MenuPhotoArrayClick();

    // ---- file and folder commands (uMainFile.cpp) ----
    void MenuFileClick();
    void MenuEditClick();
    void MenuViewClick();
    void PopupMenuFilePopup();
    void PopupMenuFolderPopup();
    void MenuPicAddClick();
    void MenuDirAddClick();
    void NPopImgNewClick();
    void NOpenPictureClick();
    void MenuShellOpenClick(QObject *Sender);
    void MenuShellOperateClick();
    void MenuSelOpenProgramClick();
    void NExplorerClick();
    void NQViewClick();
    void NAddToFavoriteClick(QObject *Sender);
    void MenuFavoriteManageClick() override;
    void MenuImgCropClick(QObject *Sender);
    void MenuImgCopyClick(QObject *Sender);
    void MenuImgPasteClick();
    void tBtnCopyToClick(QObject *Sender);
    // Stands in for the folder picker of 复制到/移动到 (tests): true when a folder was chosen.
    std::function<bool(const QString &Caption, QString &Folder)> PickFolder;
    void MenuDelClick();
    void NPopDirDelClick();
    void MenuRenameClick();
    void NPopDirRenameClick();
    void MenuSelAllClick();
    void MenuSelInvertClick();
    void MenuBatchRenameClick();
    // The batch window: Tag 0 all tasks, 1, 2, 4, 5 one task on the selected
    // files; 1001 and 1002 every picture of the current folder (and below).
    void tBtnBatchClick(int Tag);
    void NRotate270Click(QObject *Sender);
    void N117Click();
    void MenuSortFileNameClick(QAction *Sender);
    void MyFileLBEditing();
    void MyFileLBEdited();
    // Helpers the other commands use.
    void GetSelectedFiles(QStringList &Files) const;
    void GetSelectedFilesW(QStringList &Files) const;
    // Says so and answers true when the selection holds an entry whose name is
    // not text: no command but a rename acts on such an entry.
    bool RefuseUnreadableSelection() const;
    // On the folder page with a tree folder whose name is not text: the user is
    // told, as the list tells of its entries, and true comes back.
    bool RefuseUnreadableFolder() const;
    void GetCurrentFolder(QString &Folder) const;
    void LocateFile(const QString &FileName) override;
    static QString MakeFreePictureName(const QString &Folder, const QString &Base);
    bool SaveWithBigPicturePrompt(const QString &FileName, TBitmap *Bitmap, const TFileStamp *Read = nullptr);
    void DisableChangeNotify();
    void EnableChangeNotify();
    // Hidden entries in the tree and the list; Refresh reads the list's folder again.
    void ApplyShowHiddenFiles(bool Show, bool Refresh = true);
    // The user's external programs, newest first (at most 5).
    void LoadExternalPrograms();
    void AddExternalProgram(const QString &File, bool TestDuplicates);
    void RunExternalProgram(const QString &Program);
    void SaveExternalPrograms();
    const QStringList &ExternalPrograms() const { return FExternalPrograms; }
    // "选择程序" on a file (the view window's command too).
    void ChooseProgramFor(const QString &FileName) override;
    // The file the external commands work on: the previewed one, else the first selected.
    QString CommandFile() const;
    // RefuseUnreadableSelection for the commands on CommandFile: only when no preview.
    bool RefuseUnreadableCommandFile() const;
    // Picks a program for "选择程序"; replaceable by tests. Empty when cancelled.
    std::function<QString()> SelectProgramFile;

    QMenu *MenuNew = nullptr, *MenuShellOperate = nullptr, *NShellOperate = nullptr, *N117 = nullptr,
          *PopupMenuFile = nullptr, *PopupMenuFolder = nullptr, *NPopImgFileOperate = nullptr;
    QAction *MenuDirAdd = nullptr, *MenuPicAdd = nullptr, *NOpenPicture = nullptr, *MenuShellOpen = nullptr,
            *MenuShellEdit = nullptr, *MenuDivide = nullptr, *MenuSelOpenProgram = nullptr;
    QAction *MenuCut = nullptr, *MenuCopy = nullptr, *MenuPaste = nullptr, *fu1 = nullptr, *N129 = nullptr,
            *MenuDel = nullptr, *MenuRename = nullptr, *MenuSelAll = nullptr, *MenuSelInvert = nullptr;
    QAction *MenuSortFileName = nullptr, *N119 = nullptr, *N120 = nullptr, *N121 = nullptr;
    // The order button and its menu (N1000 .. N1003).
    QToolButton *btnOrder = nullptr;
    QMenu *PopOrder = nullptr;
    // File pop-up: album builders, upload of the selection, wallpaper items.
    QMenu *NPopFileAlbum = nullptr, *NPopWallPaper = nullptr;
    QAction *PopAddWebAlbum = nullptr;
    QAction *NAddToWebAlbumFavorite = nullptr, *MenuFavoriteManage = nullptr;
    QAction *ToolButton29 = nullptr, *ToolButton30 = nullptr, *ToolButton32 = nullptr, *ToolButton33 = nullptr,
            *ToolButton34 = nullptr, *tBtnDel = nullptr, *tBtnBatchRename = nullptr, *ToolButton1 = nullptr,
            *ToolButton6 = nullptr;
    QAction *NPopImgOpen = nullptr, *NQView = nullptr, *NPopShellOpen = nullptr, *NPopShellEdit = nullptr,
            *NPopSelOpenProgram = nullptr, *NPopImgCut = nullptr, *NPopImgCopy = nullptr, *NPopImgPaste = nullptr,
            *NPopImgDel = nullptr, *NPopImgRename = nullptr, *NPopImgCopyToAlbum = nullptr, *NPopImgNew = nullptr,
            *NPopPicNew = nullptr, *MenuPopProperty = nullptr, *NRotate270 = nullptr, *NRotate180 = nullptr,
            *NRotate90 = nullptr, *NRotateH = nullptr, *NRotateV = nullptr;
    QWidget *rzStatusProgress = nullptr;
    QAction *NExplorer = nullptr, *NPopDirCut = nullptr, *NPopDirCopy = nullptr, *NPopDirPaste = nullptr,
            *NPopDirAdd = nullptr, *NPopDirDel = nullptr, *NPopDirRename = nullptr, *NPopDirCopyToAlbum = nullptr;
    // ---- GIF tools (uMainGif.cpp) ----
    // "动画涂鸦" (Tag 1), "非主流闪图" (2), "动效文字" (3): the GIF tool on the
    // previewed picture, or on a picture the user picks; then the list is refreshed.
    void NGifDoodleClick(QObject *Sender);
    // The picture the GIF tools start from (empty when there is none).
    void GifToolPicture(TBitmap &Bitmap);
    QAction *NGifWord = nullptr, *NGifDoodle = nullptr, *NGifAbnormality = nullptr;
    // "合成相册程序" (0), "合成相册屏保" (1), "合成视频相册" (2) of the 幻灯片 menu:
    // the album builder on the selected files.
    void MenuFileToAlbumFileClick(QObject *Sender);
    QAction *MenuFileToAlbum[3] = {};

    // ---- slideshow, frame and tool menus (uMainMenus.cpp) ----
    void MenuSlideClick();
    void MenuCoolZoneClick();
    void MenuToolsClick();
    void PopupCreateAlbumPopup();
    // Tag 0 plain slideshow, 1 with transitions, from the previewed picture.
    void MenuAutoViewClick(QObject *Sender);
    // Folder pop-up "幻灯相册": kind Tag div 2, sub-folders for odd Tags.
    void MenuFolderToAlbumFileClick(QObject *Sender);
    void NTrayCreateExeClick(QObject *Sender);
    void MenuConfigSaverClick();
    void MenuScrFolderClick();
    // The view window opens on the previewed picture with frame tool Tag + 2.
    void MenuAddFrameClick(QObject *Sender);
    void MenuConvertToTxtClick();
    void MenuSlideGifClick();
    void MenuScannerClick();
    void MenuSendEmailClick();
    // Several selected files in one mail, pictures prepared as the mail dialog chooses.
    void SendSelectionByEmail(const QStringList &Files);
    bool PreviewHasOneFrame() const;
    bool PreviewHasFile() const;
    QAction *MenuAutoView = nullptr, *MenuAutoSlide = nullptr, *MenuSlideSetup = nullptr, *N89 = nullptr,
            *N24 = nullptr, *MenuConfigSaver = nullptr;
    QMenu *MenuImageFrame = nullptr, *MenuWallPaper = nullptr, *PopupCreateAlbum = nullptr, *PopGif = nullptr,
          *TrayCreateAlbum = nullptr;
    QAction *N40 = nullptr, *MenuAddEdge = nullptr, *MenuAddBigHead = nullptr, *MenuAddCalendar = nullptr,
            *MenuAddCard = nullptr, *N67 = nullptr, *MenuConvertToTxt = nullptr, *MenuSlideGif = nullptr;
    QAction *MenuScanner = nullptr, *MenuSendEmail = nullptr, *MenuWallCenter = nullptr, *MenuWallTile = nullptr,
            *MenuWallStretch = nullptr;
    QAction *N18 = nullptr, *N90 = nullptr, *N91 = nullptr, *N92 = nullptr, *N94 = nullptr, *N95 = nullptr;
    QAction *PopupAlbum[3] = {};
    QAction *MenuItem25 = nullptr, *NSlideGif = nullptr, *MenuScrFolder = nullptr, *N48 = nullptr, *N45 = nullptr;
    QAction *tBtnAutoSlide = nullptr, *tBtnAddFrame = nullptr, *tBtnGifSlide = nullptr;

    // ---- tray, application events and the rotating wallpaper (uMainTray.cpp) ----
    void ApplicationEvents1Activate();
    void ApplicationEvents1Deactivate();
    void ApplicationEvents1Minimize();
    void ApplicationEvents1Restore(bool WithSender);
    void PopupTrayPopup();
    void TrayActiveWallpaperClick();
    void StartActiveWallpaper();
    void StopActiveWallpaper();
    void HaltActiveWallpaperTimer();
    // One step of the rotation; FromTimer false forces the profile update.
    void TimerActiveWallpaperTimer(bool FromTimer);
    QTimer *TimerActiveWallpaper = nullptr;
    QAction *TrayActiveWallpaper = nullptr;
    // Makes a file the desktop's wallpaper; replaceable by tests.
    std::function<bool(const QString &FileName, int Style, bool SaveToProfile)> SetWallpaper;
    // Another instance's main window is receiving (main() sets it).
    std::function<bool()> OtherMainWindowExists;

    // ---- settings applied to the window ----
    void ApplyLayoutSettings();
    void ApplyViewSettings();
    void SetViewStyle(int Style);
    void NViewThumbsClick(QAction *Sender);
    void MenuLeftDirClick(QObject *Sender);
    void MenuViewDirThumbClick(QAction *Sender);
    void MenuPropertyClick();

    // ---- property, EXIF and histogram panels (uMainProperty.cpp) ----
    // Refreshes the panels beside the list for the previewed file.
    void NotebookPropertyPageChanged();
    void ClearPropertyPage();
    void cbSXFileReadOnlyClick();
    void tBtnCopyExifClick();
    void tBtnDelExifClick();
    void UpdateHistogram();
    void HideHistogram();
    void NCloseHistogramClick();
    void PanelImgHistResize();
    // The view window's attribute operation; replaceable by tests.
    std::function<void(const QString &FileName, bool ReadOnly, bool Hidden)> SetFileAttributes;
    QGroupBox *gbProperty = nullptr;
    QCheckBox *cbSXFileReadOnly = nullptr, *cbSXFileHide = nullptr;
    QPushButton *tBtnCopyExif = nullptr, *tBtnDelExif = nullptr;
    QWidget *PanelHistogram = nullptr, *PanelExif = nullptr, *PanelImgHist = nullptr;
    QLabel *lblExif = nullptr, *ImageHistogram = nullptr;
    QToolButton *ImageViewHist = nullptr;
    QMenu *PopHistogram = nullptr;
    QAction *NCloseHistogram = nullptr;
    QImage HistogramPicture;

    // ---- local picture search (uMainSearch.cpp) ----
    void LoadSearchSettings(bool LocalOnly);
    void SaveSearchSettings();
    void btnSearchBeginClick();
    void EditSearchFilenameKeyDown(int Key);
    void lfFound(const QByteArray &Folder, const QByteArray &FileName);
    void lfFinished();
    void lfCancel();
    void btnSearchClearClick();
    void btnSearchAddFolderClick();
    void AddSearchFolder(const QString &Folder);
    void btnSearchDelFolderClick();
    void BtnFolderSelAllClick(QObject *Sender);
    void btnSearchTypeAllClick();
    void btnSearchTypeNoClick();
    void btnSearchTypeNotClick();
    void cbSearchFileTypeClick();
    void cbFileSizeClick();
    void cbSearchByDateTimeClick();
    void rgSearchDateSelClick();
    void dtSearchDate1Change();
    void dtSearchDate2Change();
    void NSearchFolderClick();
    void RunSearchStep();
    bool NextSearchStep();
    bool MatchesSearchFilters(const QString &FileName) const;
    // The walk of the step in progress.
    TSearchStep CurrentSearchStep() const;
    int SearchDateType() const;
    int SearchDateSel() const;
    // Picks a folder for "添加"; replaceable by tests. False when cancelled.
    std::function<bool(QString &Folder)> PickSearchFolder;
    QLineEdit *EditSearchFilename = nullptr, *EditFileContent = nullptr;
    QPushButton *btnSearchBegin = nullptr, *btnSearchClear = nullptr;
    QWidget *PanelSearchSet = nullptr;
    QTabWidget *pcSearchSet = nullptr;
    QListWidget *clbSearchFolder = nullptr, *clbSearchFileType = nullptr;
    QPushButton *btnSearchAddFolder = nullptr, *btnSearchDelFolder = nullptr, *BtnFolderSelAll = nullptr,
                *btnFolderSelNot = nullptr, *btnSearchTypeAll = nullptr, *btnSearchTypeNo = nullptr,
                *btnSearchTypeNot = nullptr;
    QCheckBox *cbSearchSubFolder = nullptr, *cbSearchFileType = nullptr, *cbSearchByDateTime = nullptr,
              *cbFileSize = nullptr, *cbMaxBorder = nullptr;
    QWidget *gbSearchFileType = nullptr, *gbFileSize = nullptr, *gbMaxBorder = nullptr, *PanelSearchDate = nullptr;
    QGroupBox *rgSearchDateType = nullptr;
    QRadioButton *rbSearchDateType[4] = {};
    QRadioButton *rbSearchDate0 = nullptr, *rbSearchDate1 = nullptr, *rbSearchDate2 = nullptr,
                 *rbSearchDate3 = nullptr;
    QDateEdit *dtSearchDate1 = nullptr, *dtSearchDate2 = nullptr;
    QSpinBox *SpinSearchSizeMin = nullptr, *SpinSearchSizeMax = nullptr, *SpinSearchBorderMin = nullptr,
             *SpinSearchBorderMax = nullptr;
    QComboBox *cbSearchBorderType = nullptr;
    QAction *NSearchFolder = nullptr;
    TLMDSearchFileGrep *lf = nullptr;
    QStringList SearchMasks, SearchFolders;
    int SearchMaskIndex = 0, SearchFolderIndex = 0, SearchResultCount = 0;
    QSet<int> SearchTypes;
    // Bounds of the step in progress (local time).
    TDateTime SearchDateFrom = 0, SearchDateTo = 0;

    // ---- the list of the online image search (uMainOnline.cpp) ----
    // Clears the preview and the list; the entry count shows 0.
    void ClearFileList() override;
    // A result's cached thumbnail becomes an entry of the list (main thread).
    // The cached thumbnail of result Index, shown with the result's title, size and dimensions.
    void AddSearchResultToList(const QString &File, int Index) override;

    // ---- what the online pages and the album window ask (uMainOnline.cpp) ----
    int FolderPage() const override;
    QString PreviewFile() const override;
    void EnableTimerItem(int Item) override;
    void DisableTimerItem(int Item) override;
    void AwaitPicture(const QString &File) override;
    void PictureArrived(const QString &File, int ViewMode) override;
    QMenu *ViewEffectMenu() override;
    void HideProgramWindows(QWidget *Owner) override;
    void SetLogoutEnabled(bool Enabled) override;
    void RebuildWebAlbumMenu(const QStringList &Albums) override;
    void ShowAlbumWindow(const QString &Url, QWidget *Owner) override;
    QWidget *SetProgramFrontWindow(QWidget *Window) override;
    void SetProgramMinimized(QWidget *Window, bool Minimized) override;
    // Tests see the album window's address here instead of the modal window.
    std::function<void(const QString &Url, QWidget *Owner)> AskAlbumWindow;
    // The controls the online pages drive.
    TOnlineSearchWidgets OnlineSearchWidgets();
    TWebAlbumPageWidgets WebAlbumPageWidgets();

    // ---- file-list export (uMainExport.cpp) ----
    void MenuCreateFileListClick();
    QMenu *MenuGetExport = nullptr;
    QAction *MenuCreateFileList = nullptr;

    // ---- skins and colour scheme (uMainSkin.cpp) ----
    // Loads the named skin ("SkinQ/<Name>.skn"), else the default skin; sets Skin2.
    void LoadSkin(const QString &Name);
    // Fills a skin menu once (skins in name order) and checks the current skin.
    void BuildSkinMenu(QMenu *Menu, QAction *DefaultItem);
    // Every skin item: chooses that skin ("默认皮肤": the default), stores it.
    void MenuDefSkinClick(QAction *Sender);
    // Stores the skin as the user's choice and applies it (an empty name is the default).
    void ChooseSkin(const QString &Name);
    // Colours of the lists, trees, preview and grids from the loaded skin.
    void ApplyColorScheme();
    static QString SkinFolder();
    // The file of the named skin; the default skin's when there is none of that name.
    static QString SkinFile(const QString &Name);
    // The installed skins' names, sorted case-insensitively.
    static QStringList ListSkinNames();
    // The view window's share of the colour scheme (panel, text).
    std::function<void(TColor Panel, TColor Text)> ApplyViewColors;
    TSkinData bsSD;
    QMenu *MenuSkins = nullptr;
    QAction *MenuDefSkin = nullptr;

    // ---- web commands, tool bar and ad pictures (uMainWeb.cpp) ----
    // Opens the portal's signed address for the sender's Tag.
    void MenuCommendClick(QObject *Sender);
    // The tool bar beside the news frame of AdWidth pixels.
    void ArrangeToolbarAndAd(int AdWidth);
    static int ToolbarWidthFor(int ScreenWidth, int AdWidth);
    // Fills an empty preview with the next ad picture that Next gives (file,
    // text, hint); a shown picture is never replaced.
    using TNextAdPicture = std::function<bool(QString &File, QString &Text, QString &Hint)>;
    void ShowNextAdPicture(const TNextAdPicture &Next);
    void ShowAdWaitPicture(const QString &File);
    // The next picture the news worker listed; the loading-time picture.
    void ShowNextAdPicture();
    void ShowAdWaitPicture();
    // The news frame in PanelAd (docked right, hidden) with its worker's calls
    // into the windows; made once.
    void CreateAdFrame();
    // The frame's "Main" section with the server work; nothing without a message service.
    void LoadAdSection();
    TFrameAd *AdFrame() const;
    // The portal workers' host: their calls into the view, album and upload
    // windows (uMainWeb.cpp). Attached when the window is made, detached when it goes.
    void ConnectPortalWorkers();
    void DisconnectPortalWorkers();
    void RunOnMain(std::function<void()> Call) override;
    void Notice(const QString &Text) override;
    bool ViewWindowExists() const override;
    void PostViewWindowAction(int Action) override;
    void SetEffectMenuHint(const QString &Hint) override;
    void RebuildWebAlbumMenus(const QStringList &Albums) override;
    QString AlbumWindowAddress() const override;
    void RefreshAlbumPage() override;
    void RefreshUploadWizard() override;
    // The portal album buttons ("相册", "Ovix网站", "定制礼品"): the album command, then the list refreshed.
    void PortalAlbumButtonClick(QObject *Sender);
    // The previewed picture (its animation for a file of several frames) to the messenger.
    void CopyToQQClick();
    // The news worker's verdict on the gift button; the portal window asks for it.
    void SetGiftButtonVisible(bool Visible);
    bool GiftButtonVisible() const override { return FGiftVisible; }
    // The status line's advertising text: the view window's command on it.
    void urlTextAdClick();
    // The OEM home page: none here.
    void tBtnOemClick() {}
    // The settings menu under "设置".
    void ToolButton4Click();
    void PopupMenu2Popup();
    // The association items of the settings menu: Tag 1 this program, 0 the quick viewer.
    void NFileAssByViewClick(QAction *Sender);
    // Owner of the picture types (1 this program, 0 the quick viewer, 2 another);
    // (un)associates the common or RAW types; replaceable by tests.
    std::function<int(const QString &Extensions)> PictureTypesOwner;
    std::function<void(const QString &Program, bool Raw, bool Associate)> AssociatePictureTypes;
    QMenu *PopupMenu2 = nullptr, *NSkins = nullptr;
    QAction *NDefSkin = nullptr, *Ovix1 = nullptr, *NFileAssByView = nullptr, *NRawByOvix = nullptr,
            *NRawByView = nullptr, *EXIF1 = nullptr, *N7 = nullptr;
    QAction *ToolButton4 = nullptr, *tBtnOvixClan = nullptr, *BtnGift = nullptr, *ImgQQ = nullptr, *tBtnOem = nullptr,
            *QQ1 = nullptr, *QQ2 = nullptr, *CopyToQQ = nullptr;
    QAction *MenuHelpOnline = nullptr, *MenuFeedback = nullptr, *N72 = nullptr, *Ovix2 = nullptr,
            *MenuOemHome = nullptr;
    QToolButton *urlTextAd = nullptr, *bsSkinStatusPanel2 = nullptr, *bsSkinStatusPanel3 = nullptr,
                *bsSkinStatusPanel4 = nullptr;

    // ---- the left panel: hidden, shown, or flown out over the list (uMainLayout.cpp) ----
    // The splitter's strip while the panel is hidden: the panel floats over the list.
    void bsSkinSplitter1Moved();
    // The mouse over the file list closes the flown-out panel.
    void MyFileLBMouseMove();
    // Places the close tab at the panel's right edge.
    void PanelLeftResize();
    bool LeftPanelFlownOut() const { return FLeftFlown; }
    QToolButton *bsSkinPanel2 = nullptr;

    // ---- timer pool ----
    void tpTimerTimer(TLMDTimerPool *Sender, int Ident, int Counter);
    bool IsOnlinePage() const override;

    // Raised when a close went ahead (the program's message loop ends).
    std::function<void()> OnClosed;

    // ---- state ----
    QString CacheFolder;
    QString UserFolder;
    bool AddToHistory = true;
    bool FavoritesTreeActive = true;
    bool StartNavigation = true;
    bool StartBrowsePending = false;
    bool ListReady = false;
    QWidget *FrontForm = nullptr;
    // The windows minimised with the front window, restored with it.
    QList<QPointer<QWidget>> MinimizedWithFront;
    // Requests of other starts waiting for the open dialogs to close.
    QList<QByteArray> FAfterDialogs;
    QTimer *FAfterDialogsTimer = nullptr;
    TExplorerNode *CurrentNode = nullptr;
    QString PreviewTitle;
    QString AwaitedFile;
    QString DownloadedFile;

    // ---- controls ----
    QMenu *MenuFile = nullptr, *MenuEdit = nullptr, *MenuView = nullptr, *MenuSlide = nullptr,
          *MenuCoolZone = nullptr, *MenuTool = nullptr, *MenuFavorite = nullptr, *MenuHelp = nullptr;
    QAction *MenuUpdate = nullptr;
    QAction *MenuExit = nullptr, *MenuAbout = nullptr, *MenuRefresh = nullptr, *MenuLeftDir = nullptr,
            *MenuProperty = nullptr, *MenuSetup = nullptr, *MenuFileAssociation = nullptr;
    QAction *NViewSimpleThumbs = nullptr, *NViewThumbs = nullptr, *NViewDetails = nullptr;
    QAction *MenuViewDirAll = nullptr, *MenuViewDirSupported = nullptr, *MenuViewDirCommon = nullptr;
    QWidget *PanelTools = nullptr, *PanelFileOperate = nullptr, *PanelAd = nullptr;
    QAction *tBtnBack = nullptr, *tBtnForward = nullptr, *tBtnUp = nullptr, *tBtnRefresh = nullptr;
    QSplitter *bsSkinSplitter1 = nullptr, *SplitterRight = nullptr;
    QWidget *PanelLeft = nullptr;
    QTabWidget *PageFolder = nullptr;
    TVirtualExplorerTree *VET = nullptr, *VETFavorite = nullptr;
    QComboBox *VETComboBox = nullptr;
    QStackedWidget *nbSearch = nullptr;
    QRadioButton *rgSearchTypeWeb = nullptr, *rgSearchTypeLocal = nullptr;
    // Holds the search page's embedded browser (the online services put it there).
    QWidget *OvixBrowser = nullptr;
    QWidget *PanelWebAlbum = nullptr;
    QLineEdit *EditWebAlbumUser = nullptr;
    QListWidget *lvWebAlbumFolder = nullptr;
    QPushButton *BtnWebAlbumUpload = nullptr;
    // Albums of other users (their handlers live with the web-album page).
    QPushButton *btnWebAlbumView = nullptr, *BtnReviewThumb = nullptr, *btnSaveWebAlbum = nullptr;
    QLabel *lblWebAlbumGroup = nullptr;
    QListWidget *VETSystem = nullptr;
    TVirtualExplorerListviewEx *MyFileLB = nullptr;
    QWidget *PanelView = nullptr, *PanelProperty = nullptr, *pbBack = nullptr;
    QTableWidget *GridExif = nullptr;
    TFrameImageView *FrameImageView1 = nullptr;
    QLabel *lblSearchOriHTML = nullptr;
    QMenu *PopupPreview = nullptr;
    QAction *NSetWallPaperCenter = nullptr, *NSetWallPaperTile = nullptr, *NSetWallPaperStretch = nullptr,
            *N25 = nullptr, *MenuActiveWallPaper = nullptr, *MenuUploadSelected = nullptr, *Ovix6 = nullptr, *MenuLogout = nullptr,
            *MenuUploadFolder = nullptr;
    QLabel *Panel_0 = nullptr, *Panel_1 = nullptr, *Panel_2 = nullptr, *Panel_3 = nullptr, *Panel_4 = nullptr;
    QSlider *tbThumbSize = nullptr;
    QWidget *PanelPromptBigImg = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *PopupTray = nullptr;
    QAction *MenuCaptureScreen = nullptr;
    QAction *NTrayOpen = nullptr, *NTrayAbout = nullptr, *NTrayExit = nullptr;
    QAction *MenuImport = nullptr, *MenuMoveFavorite = nullptr, *MenuMoveDbCache = nullptr, *NPluginManage = nullptr;
    QAction *BtnCamera = nullptr, *NCamRecord = nullptr, *NTrayCamRecord = nullptr;
    QAction *NPopPrint = nullptr;  // 打印 in the file pop-up
    QAction *MenuPrint = nullptr, *MenuPrintOutput = nullptr, *MenuPrintTable = nullptr, *CreatePDF = nullptr,
            *MenuPhotoArray = nullptr, *ToolButton3 = nullptr;
    QAction *tBtnBatch = nullptr, *N37 = nullptr, *N55 = nullptr;
    TLMDTimerPool *tpTimer = nullptr;

protected:
    void FormCloseQuery(bool &CanClose) override;
    // The menu bar lets go of its menus while the window is hidden.
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateTimers();
    void CreatePrintCommands();
    void CreateBatchCommands();
    void CreateFileCommands();
    void FillExternalProgramMenus();
    void CreateToolCommands();
    void CreateGifCommands();
    void CreateToolMenus();
    void CreateTrayCommands();
    void CreateSkinMenus();
    void CreateWebControls();
    void CreateLeftPanelTab();
    bool LeftPanelEvent(QObject *Watched, QEvent *Event);
    void DockLeftPanel();
    void ReadUserFolders();
    void CreateBrowseControls();
    void CreateSearchControls(QWidget *Page);
    void CreatePanelControls();
    void ConnectBrowseHandlers();
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void BrowseList(const QString &Folder);
    QString SmallPictureName(const QString &BigName) const;
    TVirtualExplorerTree *FLinkedTree = nullptr;
    bool FThumbSliderHinted = false;
    int FRememberedLeftWidth = 310;
    // Set on the first show: before it the panels have no laid-out sizes.
    bool FPanelsLaidOut = false;
    QStringList FFolderHistory;
    QStringList FExternalPrograms;
    bool FExternalProgramsLoaded = false;
    int FFolderHistoryIndex = 0;
    QSet<QString> FSearchListed;
    bool FGiftVisible = false;
    QPointer<TFrameAd> FAdFrame;
    QObject *FNewsHost = nullptr;
    bool FLeftFlown = false;
};

// Shut-down after the message loop: frees the view window, cleans up the main window,
// removes this run's work folder (the whole "OvixWork" content, the program's
// "temp/" folder and the caches above their limits when no other instance runs) and
// sends the usage report.
void ShutDownOvix(TfmMain &Main, bool OtherInstanceRuns);

// The wallpaper style that puts back the desktop's earlier tile flag and style:
// 1 and 1 tile, 0 and 2 stretch, anything else centre.
int OldWallpaperStyle(int Tile, int Style);

struct TEnumOptions;
// Every picture of Folder as a list with the Shown options shows it (hidden
// files, order), with Deep also of its sub-folders; links whose target is gone
// are left out. Entries whose names are not text go to Unreadable (escaped): no
// path reaches them.
void ListPictureFilesInFolder(const QString &Folder, bool Deep, const TEnumOptions &Shown, QStringList &Files,
                              QStringList &Unreadable);

// The skin's panel colour (program-wide).
extern TColor SkinPanelColor;
// The program's main window while it exists (single instance, workers).
extern TfmMain *fmMain;

// The view window's tool and help items that the main window serves (import,
// record, external programs, options, about); start-up adds them.
void InstallViewToolCommands(TfmMain &Main, TfmView *View);
