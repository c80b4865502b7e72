#pragma once
// TfmView: the quick viewer's window. One picture of a list at a time: the
// pictures of a folder in the file managers' order, or the pictures inside a
// zip or rar archive. Two workers serve it: the list worker builds the list,
// the loader decodes the current picture; each hands its result back to the
// window's thread as one queued completion, and starting either cancels and
// waits for the running one first.
#include "platform/files/FileStamp.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "quickview/ImageCC.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTemporaryDir>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QActionGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class TLocalMessageServer;
class QPushButton;
class QTableWidget;
class QTimer;
class TFrameFlash;

// The quick viewer's own names; its window shares its class name with the
// main program's view window.
namespace QView {

class TfrmViewBanner;

extern const QString ViewAppTitle; // "Ovix速览精灵"
// The window class other starts hand their file to.
extern const QString ViewWindowClass; // "OvixQView"
// "%s,%d": the start file (ANSI-safe) and the entry index.
AnsiString HandOverText(const QString &File, int EntryIndex);
// The received data (up to its NUL) as text: ANSI, or UTF-8 where HandOverText marked it.
QString HandOverTextToWide(const QByteArray &Data);
// The same; a name whose bytes are no text gives an empty text and the
// received bytes (its entry index cut off) in Unreadable, never a look-alike.
QString HandOverTextToWide(const QByteArray &Data, QByteArray &Unreadable);
// The refusal of a start or handed-over name that is not text, its odd bytes
// escaped as the folder's listing shows them.
QString UnreadableStartText(const QByteArray &Path);
// The start file of a command-line argument (Given: its bytes, Decoded: as the
// program read it), as the system resolves the path (ResolveUserPath). A name
// whose bytes the program cannot hold as they are would stand for another
// file: empty, with the message for the user in Refusal.
QString StartFileOf(const QString &Decoded, const QByteArray &Given, QString &Refusal);
// Splits a hand-over text at its last comma (at most 10 digits after it).
void SplitHandOverText(const QString &Text, QString &File, int &EntryIndex);
// Where a window saved at Window (frame corner, size) opens on Desk: its top
// edge on the desk, at least 80 pixels of its width inside it.
QPoint PlaceOnScreen(const QRect &Window, const QRect &Desk);
// The folder part of a path: up to its last '/', kept only for the root.
QString FolderOfPath(const QString &Path);
// The frame player's zone under a point: 0 the drag handle, 1 first, 2
// previous, 3 next, 4 last frame; -1 none.
int PlayerBarZone(QPoint P);
// Save quality setting of a file type (code) at a level 0..5.
int SaveOptionOf(int TypeCode, int Level);
// The copy name for a saved picture: "<name>_副本[n].<ext>", the first free one.
QString CopyNameFor(const QString &FileName);

// One background worker: a job on its own thread, cancelled by a flag; its
// completion runs on the window's thread unless a later start superseded it.
class TViewWorker {
public:
    ~TViewWorker() { CancelAndWait(); }
    void CancelAndWait();
    bool Running() const { return FThread.joinable() && !FDone; }
    // Job runs on the worker and returns the completion to queue on Receiver.
    void Start(QObject *Receiver, std::function<std::function<void()>(const std::atomic<bool> &Cancel)> Job);

private:
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FDone{true};
    std::shared_ptr<std::atomic<int>> FGeneration = std::make_shared<std::atomic<int>>(0);
};

class TfmView : public TForm {
    Q_OBJECT
public:
    explicit TfmView(QWidget *Parent = nullptr);
    ~TfmView() override;

    // ---- controls ----
    QGroupBox *PanelProperty;
    // Made when the panel first shows (ShowPropertyPanel).
    QTableWidget *GridExif = nullptr;
    QWidget *PanelMain;
    QWidget *ScrollBoxView;
    TImageCC *ImageCC1;
    // The movie frame, made the first time a movie shows (MovieFrame).
    TFrameFlash *FrameFlash1 = nullptr;
    TFrameFlash *MovieFrame();
    bool MovieShowing() const;
    QLabel *ImageLeft;
    QLabel *ImageRight;
    QWidget *ImagePlayer;
    // Says over the picture area when a picture could not be shown, or only in part.
    QLabel *LblNote;
    QWidget *PanelImageHide;
    QTimer *Timer1;
    TfrmViewBanner *Banner;

    // ---- menus ----
    QMenu *PopMenuAll, *bsSkinPopupMenu1;
    QMenu *MenuSkins, *MenuSkins2, *N27, *N28, *N17, *N32, *MenuHelp, *MenuExtern, *MenuWallPaper, *MenuWallPaper2;
    QAction *MenuOpen, *MenuSave, *MenuSaveAs, *MenuCopyTo, *MenuMoveTo, *MenuFileDel, *MenuFileDelDirect;
    QAction *MenuFirstPage, *MenuPreImage, *MenuNextImage, *MenuLastPage, *MenuViewPage;
    QAction *MenuZoomIn, *MenuZoomOut, *MenuFitScreen, *MenuFitMax, *MenuOrigin, *MenuFitW, *MenuFitH;
    QAction *MenuRotate270, *MenuRotate90, *MenuRotate180, *MenuRotateH, *MenuRotateV;
    QAction *MenuProperty, *MenuFullScreen, *NExit;
    QAction *MenuCycView, *MenuTop, *MenuShowLR, *MenuFileAssociation, *MenuSelProgram;
    QAction *MenuUpdate, *MenuWeb, *MenuAbout, *MenuEdit;
    QAction *MenuProperty2, *MenuFullScreen2;
    QActionGroup *GroupWheel, *GroupClick, *GroupDbl, *GroupStart;

    // ---- settings (read at creation, Ovix.ini) ----
    int WheelAct = 2, DblAct = 3, ClickAct = 0, QvNum = 0, SaveQuality = 3;
    bool ViewLR = true, Maxed = true, StayOnTop = false;
    QString SkinName;
    QColor SkinColor;
    QString IniFileName() const;
    QString ProgramFolder() const;
    void ReadSettings();
    // Says so when the settings cannot be written (the message at the end too).
    void SaveSettings();
    // Set by ReadSettings when the settings file cannot be replaced: said at start.
    QString SettingsFailure;
    void LoadSkin();

    // ---- start-up and the outside (hand-over, drops) ----
    QString StartFile;
    int StartEntry = 0;
    bool ListenForHandOver();
    int WMCopyData(const QByteArray &Data);
    void OpenByPath(const QString &Path, int EntryIndex = 0);
    void OpenExternalFile(const QString &Path, int EntryIndex = 0);
    void DropFiles(const QStringList &Names);
    // The start file's listing and load, begun once: before the window shows,
    // so that its first paint can hold the picture, or at the first activation.
    void OpenStartFile();
    void FormActivate();

    // ---- menus, links ----
    void PopMenuAllPopup();
    void MenuOpenClick();
    void MenuSkinClick(const QString &Name);
    void MenuSelProgramClick();
    void MenuShellOpenClick(const QString &Program);
    QStringList ExternalPrograms() const;
    void HandToMainProgram(const QString &Path);
    void tBtnEditClick();
    void tBtnOvixClick();
    void PopMenuSlideClick();
    void BtnViewMenuClick();
    void MenuFileAssociationClick();
    void MenuUpdateClick();
    void MenuWebClick();
    void MenuAboutClick();
    void MenuTopClick();
    void MenuShowLRClick();

    // ---- file operations ----
    int SaveAsDialog(QString &File);
    // Writes the picture at its own size, turned as shown, to Target; false
    // with the reason in WriteFailure(). Read: the file Target held when it was
    // read, for a save over it: it is replaced only while it is still that file.
    // OptionChosen: the user chose a quality other than the one in force.
    bool WritePicture(const QString &Source, const QString &Target, const TFileStamp *Read = nullptr,
                      bool OptionChosen = false);
    QString WriteFailure() const { return FWriteFailure; }
    // The picture of Source with its alpha, turned as FTurnTags say; false
    // when the file has no alpha.
    bool ReadTurnedWithAlpha(const QString &Source, TBitmap &Picture) const;
    // The full picture of Source (the shown frame), turned as FTurnTags say;
    // Facts: what that load learned about the file.
    bool ReadTurnedFull(const QString &Source, TBitmap &Picture, TLoadFacts &Facts) const;
    void MenuSaveClick();
    void MenuSaveAsClick();
    void MenuFileDelDirectClick(int Tag);
    void MenuCopyToClick(int Tag);
    // 1 turn 270, 2 turn 180, 3 turn 90, 4 flip left-right, 5 flip top-bottom.
    void NRotate270Click(int Tag);
    void MenuClickSetWallPaper(int Tag);
    void MenuCancelWallPaperClick();
    int SaveQuestion();
    // True when File changed on disk since it was read here and the user keeps
    // that change rather than saving over it. Accepted: the file agreed to be
    // replaced (empty when File is not the shown one).
    bool KeepsOutsideChange(const QString &File, TFileStamp *Accepted = nullptr);

    // ---- keyboard and mouse ----
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void FormKeyUp(int Key, Qt::KeyboardModifiers Shift);
    // Delta above 0: away from the user.
    void FormMouseWheel(int Delta, Qt::KeyboardModifiers Shift, qint64 NowMs);
    void LblMoveImageMouseDown(Qt::MouseButton Button, QPoint P);
    void LblMoveImageMouseUp(Qt::MouseButton Button, QPoint P);
    void LblMoveImageMouseMove(QPoint P);
    // Sender: 0 the picture, 1 an exit item, 2 the window itself (Enter).
    void Image1DblClick(int Sender);
    void Timer1Timer();
    int SwipeState() const { return FSwipeState; }
    void ClearSwipe() { FSwipeState = 0; FSwipeStart = QPoint(-100, -1); }

    // ---- hooks that tests answer in place of the user ----
    std::function<bool(const QString &Program, const QStringList &Arguments)> StartProgram;
    std::function<QString(const QString &Title, const QString &Filter)> AskOpenFile;
    // The save dialog: in Name and filter Index (1..13), Level; false when cancelled.
    std::function<bool(QString &Name, int &Index, int &Level)> AskSaveName;
    // The folder picker: Folder comes in as the folder offered, holds the choice on true.
    std::function<bool(const QString &Caption, QString &Folder)> AskFolder;
    // OvixLib's save prompt (mode 1 writable, 2 not); unset, the library's.
    std::function<int(int Mode)> PromptSave;

    // ---- browsing, loading and display ----
    void RequestOpen(const QString &Path, int EntryIndex = 0);
    void BrowseFolder(const QString &Folder);
    void RestartLoader();
    // Pages by tag: 0 first, 1 previous, 2 next, 3 last, -1 and 4 ask for a
    // page number, 7 and above the index plus 7.
    void tBtnFirstImageClick(int Tag);
    // 7 best, 8 zoom in, 9 zoom out, 10 actual size, 11 fit screen, 12 fit
    // width, 13 fit height.
    void NFitScreenClick(int Tag);
    void RefreshView(bool UpdateTitle);
    void UpdateTitle();
    // 7 when nothing is modified.
    int AskSaveChanges();
    void BuildFileList(const QString &Folder, QStringList &List) const;
    void RemoveListEntry(int Index);
    void ClearPicture();
    // Text over the picture area (centred, or at its top over a picture); empty hides it.
    void ShowLoadNote(const QString &Text, bool Centred);
    void ReloadFullPicture();
    // Frames: 0 first, 1 previous, 2 next, 3 last.
    void tBtnFrmFirstClick(int Tag);
    void NotebookPropertyPageChanged();
    void MenuPropertyClick();
    // Shows or hides the EXIF panel, its table made on its first showing.
    void ShowPropertyPanel(bool Show);
    void MenuFullScreenClick();
    void LeaveFullScreen();

    // ---- state (read by tests and the other parts of the window) ----
    const QStringList &FileList() const { return FFileList; }
    int CurrentIndex() const { return FIndex; }
    QString CurrentFile() const { return FCurrentFile; }
    // The first frame of the animation shown (null when none plays).
    const QImage &AnimationStill() const { return FAnimationStill; }
    QString ArchivePath() const { return FArchivePath; }
    int PictureWidth() const { return FPicWidth; }
    int PictureHeight() const { return FPicHeight; }
    bool Reduced() const { return FReduced; }
    int FrameIndex() const { return FFrameIndex; }
    int FrameCount() const { return FFrameCount; }
    bool Modified() const { return FModified; }
    bool FullScreen() const { return FFullScreen; }
    QString SizeText() const { return FSizeText; }
    bool BannerFullRedraw() const { return FBannerFullRedraw; }

    // ---- settings the other parts of the window set ----
    bool CyclicBrowse = false;     // menu "循环浏览"
    bool ShowHiddenFiles = false;  // [Browser] BrowHideFile
    // The box a fitted load aims at; empty means the primary screen less 80
    // pixels in height (ScreenLoadBox), or the picture area where that is larger.
    QSize FitBox;
    static QSize ScreenLoadBox(QSize Screen) { return QSize(Screen.width(), Screen.height() - 80); }
    // The page-number box: the answer text, false when cancelled.
    std::function<bool(const QString &Title, const QString &Prompt, QString &Answer)> InputPageNumber;
    // The save question of the file operations (a modified picture only).
    std::function<int()> OnAskSaveChanges;
    // The thumbnail banner: redraw around Index (Full: all of it).
    std::function<void(int Index, bool Full)> RedrawBanner;
    // Set at the start: the next picture shown is painted before the banner
    // around it is drawn.
    bool BannerAfterFirstPaint = false;

    // Size text of a file size in bytes: "1 KB" below 1024, else whole KB
    // with thousands separators.
    static QString FileSizeText(qint64 Size);

signals:
    // The list worker finished (changed or not) / a load completed.
    void ListDone();
    void LoadDone();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    // The save question: cancel keeps the window open.
    void FormCloseQuery(bool &CanClose) override;

private:
    struct TLoadResult;
    void StartLoader();
    void LoaderComplete(const std::shared_ptr<TLoadResult> &R);
    // Puts an animated GIF whole into the picture control, which then plays it.
    void ShowAnimatedGif(const QString &FileName);
    void ApplyList(const QStringList &List, int Index, const QString &Archive, bool Open);
    QString EnsureExtractFolder();
    QSize LoadBox() const;
    bool IsFlashFile(const QString &FileName) const;
    bool IsGifFile(const QString &FileName) const;

    QStringList FFileList;
    int FIndex = 0;
    QString FCurrentFile;
    QImage FAnimationStill;
    // FCurrentFile as it was when read or last saved here.
    TFileStamp FLoadedStamp;
    QString FArchivePath;
    QString FRequest;
    int FPicWidth = 0, FPicHeight = 0;
    bool FReduced = false;
    // What loading the shown picture learned about its file.
    TLoadFacts FLoadFacts;
    QString FWriteFailure;
    int FFrameIndex = 0, FFrameCount = 1;
    bool FModified = false;
    // The turns and flips (NRotate270Click tags) of the shown picture since
    // it was read from FCurrentFile: a save that keeps alpha repeats them on
    // the file's picture read with its alpha.
    QList<int> FTurnTags;
    bool FFullScreen = false;
    QRect FNormalBounds;
    bool FMaximizedBeforeFull = false;
    bool FBusy = false;
    QString FSizeText;
    bool FBannerFullRedraw = false;
    // A banner redraw waiting for the picture's first paint (Full as asked).
    bool FBannerDeferred = false, FBannerDeferredFull = false;
    bool FPropertyChanging = false;
    std::unique_ptr<QTemporaryDir> FExtractDir;
    QGridLayout *FPictureArea = nullptr;
    TViewWorker bgShowImage;
    TViewWorker BackgroundWorker;

    void BuildMenus();
    void FillSkinMenu(QMenu *Menu);
    void LoadExternalPrograms();
    void AddProgramItem(const QString &Program, bool Top);
    void RemoveShownFile();
    // The shown file was written here: its stamp, size, title, EXIF rows and
    // load facts anew. Saved: a save wrote it, and the picture shown whole is
    // read again from it, so a further save goes from that file's samples.
    void ShownFileWritten(bool Saved = false);
    bool FirstActivation = true;
    bool FStartFileOpened = false;
    bool FReplaying = false;
    bool FProgramsLoaded = false;
    bool FStartOnTop = false;
    TLocalMessageServer *FServer = nullptr;
    int FSwipeState = 0;
    QPoint FSwipeStart{-100, -1};
    int FPendingKey = 0;
    Qt::KeyboardModifiers FPendingShift;
    qint64 FLastWheel = -1000;
    QString FLastSaveName;
    int FLastSaveIndex = 2;
};

} // namespace QView
