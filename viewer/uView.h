#pragma once
// The view window: shows one picture of a list handed over by the main window
// and is the place where pictures are edited. Created once at start-up, shown
// in place of the main window, closed back to it (or ending the program, by
// ExitMode).
//
// Handlers of each concern live in their own source file:
//   uView.cpp        layout, creation, opening, closing, unsaved-edit guard
//   uViewLoad.cpp    loading and showing a picture, status texts
//   uViewZoom.cpp    size modes, zoom steps, the effect guard
//   uViewUndo.cpp    undo, redo and restore commands
//   uViewFile.cpp    file commands: open, new, save, delete, print, mail
//   uViewSelect.cpp  selection and scroll tools, panning, crop, copy and paste
//   uViewNav.cpp     moving through the list, full screen, keys
//   uViewEffLib.cpp  effect libraries and the host's callbacks
//   uViewQuick.cpp   the quick-effect lists of the right-hand panel
//   uViewPSFilter.cpp the filter plug-in menu, its tree page and imports
//   uViewTimers.cpp  the posted actions and the timer pool
//   uViewTools.cpp   tool menus and buttons, right-hand panel, compare mode
//   uViewWeb.cpp     frame player, link codes, uploads, web-album menu
//   uViewCapture.cpp the screen-capture command
#include "core/ui/GraphicsClassUnit.h"
#include "decorate/ui/uAddFrame.h"
#include "platform/files/FileStamp.h"
#include "platform/forms/TForm.h"
#include "platform/rtl/StringList.h"
#include "effects/uEffectLibrary.h"
#include "viewer/uUndoList.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;
class TFrameAd;
class QWheelEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class TZyCEffect;
class QMenu;
class QMovie;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TGraphic;
class TLMDTimerPool;
class TPicture;
class TZyImage;

// ---- zoom table and display sizes ----
constexpr int ZoomStepCount = 17;
extern const int ZoomSteps[ZoomStepCount];  // percent, index 8 is 100 %
// Display size of a picture of this size by size mode (0 best fit, 1 actual,
// 2 fit window, 3 fit width, 4 fit height, 5 zoom step ZoomIndex) in a box.
QSize ZoomDisplaySize(QSize Picture, int SizeMode, int BoxWidth, int BoxHeight, int ZoomIndex);
// round(DisplayWidth x 20 / PictureWidth) x 5.
int ZoomPercentOf(int DisplayWidth, int PictureWidth);
// The step a zoom in or out moves to from Percent, -1 when it stays. Zooming
// out stops before the picture would have fewer than 16 pixels.
int ZoomInIndex(int Percent);
int ZoomOutIndex(int Percent, int PictureWidth, int PictureHeight);
// The re-entrancy guard of the editing and zoom commands: the flag's previous
// value; when it was false it is set. The caller does nothing on true and
// clears the flag when done.
bool TryBeginEffect(bool &Flag);
// The process-wide flag the editing and zoom commands guard with: the
// effects' EffectRunning.
bool &EffectRunningFlag();
// Holds EffectRunningFlag for one command: Busy when another command runs
// (then nothing is held); otherwise the flag is cleared when the guard ends.
struct TEffectGuard {
    bool Busy;
    TEffectGuard() : Busy(TryBeginEffect(EffectRunningFlag())) {}
    ~TEffectGuard()
    {
        if (!Busy)
            EffectRunningFlag() = false;
    }
    TEffectGuard(const TEffectGuard &) = delete;
    TEffectGuard &operator=(const TEffectGuard &) = delete;
};

// The selection in picture pixels of a selection between two layer points,
// the layer showing the picture at Display size: left and top rounded, right
// and bottom truncated, clipped to the picture. A selection with nothing
// left in it (thinner than a picture pixel at a high zoom) gives the whole
// picture, as without a selection.
QRect SelectionToPicture(QPoint A, QPoint B, QSize Display, QSize Picture);
// The status text's variant: left and top rounded up.
QRect SelectionToPictureCeil(QPoint A, QPoint B, QSize Display, QSize Picture);
// Rect made exactly Width x Height inside the picture: a wider rectangle is
// cut at the right (bottom), a narrower one grows to the right (down) or,
// where the picture ends, moves left (up). A fixed size above the picture's
// is cut to the picture.
QRect FixedSizeRect(QRect Rect, int Width, int Height, QSize Picture);
// "新建图片.jpg" in Folder, else "新建图片1.jpg", "新建图片2.jpg", ... the first free one.
QString FirstFreeName(const QString &Folder, const QString &Base);
// A new folder "OvixEmail1", "OvixEmail2", ... (the first free one) in the
// run's work folder, for the pictures of one mail; empty when it cannot be made.
QString MakeMailFolder();
// The attachment made of Picture in the mail's Folder: the picture's own
// name with ".jpg"; a name taken already in that mail gets "_2", "_3", ...
QString MailAttachmentName(const QString &Folder, const QString &Picture);
// A size a mailed JPEG can have: each side from 1 to 65500 pixels.
bool MailSizeFits(int Width, int Height);

// The list position a navigation tag leads to, -1 for none: 0 first, 1
// previous, 2 next, 3 last, 4 and -1 the typed position Typed (1-based), 5
// seven back, 6 seven on, 7 and above position Tag - 7. Steps past either end
// wrap with Cycle, else stop at the end. A typed position outside 1..Count or
// at Current gives -1.
int ComputeTargetIndex(int Tag, int Count, int Current, bool Cycle, int Typed);

// The effect library's effect number of an effect tool's Tag, -1 for none.
int EffectForToolTag(int Tag);
// The ratio of a ratio item's hint "W:H" (a part that is no number counts
// 10000); an invalid size without ":".
QSize RatioFromHint(const QString &Hint);
// Cuts the centre of the picture to the item's ratio (Tag 0: turned to the
// picture's orientation; Tag 1: then shrunk into W x H pixels). False when
// nothing had to be cut.
bool CropToRatioItem(TBitmap &Picture, const QString &Hint, int Tag);

// Selection kinds (SelectionOptions::Mode).
enum : uint32_t { skFree = 0, skRatio = 1, skFixed = 2 };

// ViewMode: where the list comes from.
enum : int { vmBrowse = 0, vmNewPicture = 1, vmCache = 2, vmWebPage = 3, vmOnlineSearch = 4, vmWebAlbum = 5 };

class TViewHost;
class TStampViewHost;

class TfmView : public TForm, public TAddFrameHost {
    Q_OBJECT
public:
    // Host: the main window's side, handed in as the window is made (null in
    // tests that need no main window).
    explicit TfmView(TViewHost *Host = nullptr, QWidget *Parent = nullptr);
    ~TfmView() override;

    // The program's main window, whose list, page and trees the window works
    // with (handed over by InstallViewWindow); none in tests without one
    // (then the list is the window's own and the main window is left alone).
    TViewHost *Host = nullptr;
    // A window shown before the main window was made gets it here: what the
    // window would have told it meanwhile is told now (the list's order, the
    // front window, the paused change notification, a close asked for).
    void AttachHost(TViewHost &NewHost);

    // ---- life cycle and modes ----
    void FormCreate();
    void FormDestroy();
    // Opens the window on a list entry (0 or more), a cache file (-1), a new
    // picture (-2), a web-page picture (-3) or a command-line file (-4).
    // False when nothing was shown (a cancelled new picture).
    bool ShowViewWindow(int Index, const QString &FileName);
    // A file the user named (at start, by a hand-over) that shows nothing:
    // the window says so, in the words the file list uses.
    void SayWhenNotOpened(const QString &FileName);
    void AfterShow();
    void tBtnReturnBrowModeClick(QObject *Sender);
    void NExitClick();
    // 2 cancel, 6 saved, 7 go on.
    int ConfirmDiscardEdits(bool ResetUndo);
    void DiscardEdits();
    bool HasStillPicture() const;
    void RunPendingFrameTool();

    // ---- loading and showing ----
    void LoadAndShowPicture(const QString &FileName, bool Direct);
    void UpdateStatusTexts(bool ShowName, const QString &NameText, bool ShowSize);
    bool ReadFileInfo(const QString &FileName);
    void ShowWaitPicture();
    bool ShowWaitFile(const QString &Wait);
    // Milliseconds the caller waits before showing a downloaded picture (0: at once).
    int PaceImageSwitch();
    void ClearShownPictures();
    // The title of the shown search result or web-album photo (online modes).
    QString OnlineTitle;
    // A search result's or web-album photo's big picture is being downloaded;
    // the wait picture stands in for it.
    bool WaitingForDownload() const { return FWaiting; }
    // A large JPEG shown fitted is first decoded reduced to cover the box; the
    // full picture follows from a worker. Until it arrives the picture cannot
    // be edited or zoomed.
    bool FullPicturePending() const { return FFullPending; }
    // The cancel flag of the running whole-picture thread (null when none runs).
    std::shared_ptr<const std::atomic<bool>> FullPictureCancel() const { return FFullCancel; }
    // Called on the main thread once a pending full picture is shown or did not load.
    std::function<void()> OnFullPicture;
    void AddFileToList(const QString &FileName);
    void DeleteFileFromList(int Index);
    // The main window deleted a file: it leaves the list, the shown entry keeps its place.
    void DeleteListedFile(const QString &FileName);
    // The list rebuilt from the browsed files, the shown picture found in it.
    void SetBrowsedFiles(const QStringList &Files);
    // Starts the reduced decode of a picture about to be opened in the shown window on
    // a thread of its own; the open takes it (when the picture is shown reduced first).
    void BeginReducedFirst(const QString &FileName);

    // ---- zoom ----
    void ApplyZoom(int SizeMode, bool ShowName, bool Force, bool ShowSize, const QString &NameText);
    void NFitScreenClick(QObject *Sender);
    void EnableZoomButtons(bool ZoomIn, bool ZoomOut);
    // The scroll box's client size (without scroll bars).
    QSize ViewBoxSize() const;
    // The shown picture control's place relative to the box (scrolled).
    QRect ShownRect() const;

    // ---- undo ----
    void MenuUndoClick();
    void MenuRedoClick();
    void MenuRestoreClick();

    // ---- selection tool (the selection itself is kept here for the zoom) ----
    // SelMode 1: selection tool on, else the scroll tool.
    void SetSelectionTool(bool On);
    // The selection's state as the commands and the zoom read it; the
    // rectangle on the layer (Selection) follows it.
    bool HasSelection = false;
    QPoint SelStart, SelEnd;  // corners in Image1's display pixels
    std::unique_ptr<TRectangle> Selection;

    // ---- selection, panning and paste (uViewSelect.cpp) ----
    // Sender: tBtnScroll / MenuScrollTool (scroll), tBtnSel / MenuSelTool
    // (selection), nullptr to bring the buttons into agreement.
    void tBtnScrollClick(QObject *Sender);
    void MenuSelFrmNormalClick(QObject *Sender);
    void MenuSelAllClick();
    void MenuImageCropClick();
    bool CopySelectionToClipboard();
    void MenuImageCopyClick() { CopySelectionToClipboard(); }
    void MenuImageCutClick();
    // Sender MenuImageDelete (white) or MenuImageFill (a chosen colour).
    void MenuImageDeleteClick(QObject *Sender);
    void MenuImagePasteClick();
    void MenuDelPasteClick();
    // The selection in picture pixels, the whole picture without one.
    bool GetSelectionRect(QRect &Rect) const;
    void CreateSelection(QPoint Start, QPoint End);
    void RemoveSelection();
    void CommitFloatingPaste();
    void ShowSelectionSize(int Width, int Height);

    // ---- paint window (uViewPaint.cpp) ----
    // "画笔": the paint window on the shown picture; repaint and undo step on OK.
    void MenuDrawPaintClick();
    QAction *MenuDrawPaint = nullptr;

    // ---- GIF tools (uViewGif.cpp) ----
    // "动效文字", "动画涂鸦", "非主流闪图": the GIF tool on the shown still
    // picture; the browsed folder is read again afterwards.
    void MenuGifWordClick();
    void MenuGifDoodleClick();
    void NGifAbnormalityClick();
    QAction *MenuGifWord = nullptr, *MenuGifDoodle = nullptr, *NGifAbnormality = nullptr;
    // ---- frame window (uViewFrame.cpp) ----
    // The frame window on the shown picture with the command's kind (its Tag);
    // repaint and undo step on OK.
    void MenuAddFrameClick(QObject *Sender);
    // A frame tool asked for before the window opened (PendingFrameKind 1 to 9).
    void RunFrameTool(int Pending);
    // Repaint and undo step after the frame window changed the picture;
    // its "返回" undoes them one by one.
    void StoreFrameStep(TBitmap &Picture) override;
    bool CanUndoFrameStep() const override;
    void UndoFrameStep() override;
    QMenu *MenuImageFrame = nullptr;
    QAction *N10 = nullptr, *MenuAddBigHead = nullptr, *MenuAddEdge = nullptr, *MenuAddCalendar = nullptr,
            *MenuAddCard = nullptr, *MenuAddFreeBack = nullptr;
    // ---- rotation, wallpaper, slide show, cut-out editor (uViewRotate.cpp) ----
    void CreateRotateCommands();
    // Turns by the sender's Tag (1 left, 2 half, 3 right, 4 mirror, 5 flip,
    // 0 free angle); shown again, undo step.
    void NRotate270Click(QObject *Sender);
    // Straightening; Tag 1 also crops to the inner rectangle.
    void NRotateAutoClick(QObject *Sender);
    // Shift+1 .. Shift+7 and Shift+R; true when the key was taken.
    bool RotateShortcut(int Key, Qt::KeyboardModifiers Shift);
    // Tag: 0 centre, 1 tile, 2 stretch.
    void MenuClickSetWallPaper(QObject *Sender);
    void MenuCancelWallPaperClick(QObject *Sender);
    void MenuActiveWallpaperClick();
    // Sizes Graphic for the screen into Bitmap (may be the same object),
    // writes "OvixWallPaper.bmp" and makes it the wallpaper. False on an error
    // (told to the user).
    bool SetAsWallpaper(TBitmap &Graphic, TBitmap &Bitmap, int Style);
    void PopMenuSlideClick(QObject *Sender);
    void StartSlideShow(QObject *Sender, const QString &StartFile);
    void MenuSlideSetupClick();
    void MenuToolClick();
    QMenu *MenuSkins = nullptr;
    QAction *MenuDefSkin = nullptr;
    // "抠图/去背景": the cut-out editor on the shown picture.
    void MenuRecompositClick();
    void ShowEditedPicture();
    // An edit of the shown still picture, after a floating paste is placed;
    // nothing while another effect runs.
    void EditStillPicture(const std::function<void(TBitmap &Picture)> &Edit);
    // Says why the shown picture takes no edit (too big to hold whole, several frames).
    void SayWhyNotEditable();
    // An edit that may change the picture's size: when Edit gives true the
    // selection goes, the picture shows with its new size and is an undo step.
    void ReshapeStillPicture(const std::function<bool(TBitmap &Picture)> &Edit);
    // "自动旋转": straightens Picture (Crop: to its inner rectangle), tells when
    // it cannot or need not; an undo step when it turned.
    void StraightenPicture(TBitmap &Picture, bool Crop);
    // Plays a slide show (modal); tests answer it.
    std::function<void(const QString &Folder, int Source, const QString &StartFile, TStringList *Files,
                       TColor Back)>
        PlaySlides;
    QMenu *MenuTool = nullptr, *MenuRotate = nullptr, *PopupMenu2 = nullptr, *N3 = nullptr, *N40 = nullptr,
          *PopWallpaper = nullptr, *MenuSlide = nullptr, *PopSlidePlay = nullptr;
    QAction *MenuRotate270 = nullptr, *MenuRotate90 = nullptr, *MenuRotate180 = nullptr, *MenuRotateH = nullptr,
            *MenuRotateV = nullptr, *MenuRotateRandom = nullptr, *MenuRotateAuto = nullptr, *N97 = nullptr;
    QAction *NRotate270 = nullptr, *NRotate90 = nullptr, *NRotate180 = nullptr, *NRotateH = nullptr,
            *NRotateV = nullptr, *NRotateRandom = nullptr, *NRotateAuto = nullptr, *N96 = nullptr,
            *tBtnRotate_90 = nullptr;
    QAction *MenuSetWallPaperCenter = nullptr, *NSetWallPaperTitled = nullptr, *MenuSetWallPaperStretch = nullptr,
            *MenuCancelWallPaper = nullptr, *MenuActiveWallpaper = nullptr, *N45 = nullptr, *N44 = nullptr,
            *N43 = nullptr, *N9 = nullptr, *N11 = nullptr, *N21 = nullptr, *N22 = nullptr, *N31 = nullptr,
            *N39 = nullptr, *N18 = nullptr;
    QAction *N24 = nullptr, *N27 = nullptr, *N28 = nullptr, *Play1 = nullptr, *PlayFX1 = nullptr,
            *PlaySettings1 = nullptr, *MenuRecomposit = nullptr, *NRecomposit = nullptr, *MenuAdjustRGB = nullptr;

    // ---- stamp window (uViewStamp.cpp) ----
    // "水印", "文字", "涂鸦": the stamp window in the mode of the control's Tag;
    // repaint and undo step on OK, else the tool its closing control asked for.
    void CreateStampCommands();
    void MenuStampClick(int Tag);
    // What this window is for the stamp windows it opens: it hides behind
    // them and cuts their stamps with its cut-out editor.
    TStampViewHost &StampHost();
    QAction *MenuDoodle = nullptr;
    void ScrollViewBy(int Dx, int Dy);

    // ---- portrait retouch, colour focus, border extension (uViewRetouch.cpp) ----
    // "扩边(&B)": the border dialog on the shown picture; shown again, undo step.
    void NExtendBorderClick();
    // The retouch window in the mode of the item's Tag.
    void MenuColorationClick(QObject *Sender);
    // The colour focus window of the item's Tag.
    void MenuColorFocusClick(QObject *Sender);
    // Runs Tool on the selected rectangle (the whole picture without one, or
    // with WholePicture), copies an accepted result back, repaints and records
    // an undo step. True when the tool was accepted.
    bool RunWorkBitmapTool(bool WholePicture, const std::function<bool(TBitmap &Work)> &Tool);
    QAction *NExtendBorder = nullptr;
    QMenu *MenuMeirong = nullptr;
    // Mouse handlers of the picture and its layer (layer pixels).
    // When: the input's own time (ms) where it has one, for a press held back
    // and handed on later; else the clock's.
    void LblMoveImageMouseDown(Qt::MouseButton Button, QPoint Pos, QPoint ScreenPos, qint64 When = -1);
    void LblMoveImageMouseMove(QPoint Pos, QPoint ScreenPos);
    void LblMoveImageMouseUp(QPoint Pos, qint64 When = -1);
    ::SelectionOptions SelectionOptions;
    int MouseState = 0;  // 0 idle, 1 drawing, 2 moving, 3 resizing
    bool PanActive = false;
    QPoint PanLast;
    // Milliseconds of a monotonic clock; tests set their own.
    std::function<qint64()> TickCount;

    // ---- file commands (uViewFile.cpp) ----
    void MenuOpenClick();
    void OpenPictureFile(const QString &FileName, int Caller);
    // Sender nullptr: the window's "new" start (white, screen-capture folder).
    void MenuNewImgClick(QObject *Sender);
    void MenuScannerClick();
    void MenuFileClick();
    bool SaveShownPicture(const QString &Source, const QString &Target, bool KeepExif, bool Refresh);
    void MenuSaveClick();
    void MenuSaveAsClick(QObject *Sender);
    // Leaving: the leave question comes first (Ask), else the file dialog.
    int SaveWithDialog(const QString &Caption, bool Leaving, bool Ask = true);
    // Why the shown picture may not be saved over Target: Target is the file
    // it was read from and that read was incomplete, or the file holds more
    // frames than one. Empty when it may.
    QString OverwriteRefusal(const QString &Target) const;
    // Says why a save over the shown file is refused; true when the user
    // chooses to save under another name instead.
    bool RefusedOverwriteOffersSaveAs(const QString &Why);
    // What reading File (the shown picture's file) learned; the status bar
    // and the title say when it is incomplete.
    void TakeShownFacts(const QString &File, const TLoadFacts &Facts);
    const TLoadFacts &ShownFacts() const { return FShownFacts; }
    // The shown web picture belongs to an album of the logged-in user.
    bool OwnWebAlbumPicture() const;
    // Tag 0: to the trash; 1: for good.
    void MenuFileDelDirectClick(int Tag);
    void MenuPrintClick();
    // Photo layouts, PDF, photo-lab export and its size table (uViewPrint.cpp).
    void MenuPhotoArrayClick();
    void PDF1Click();
    void N82Click();
    void N47Click();
    void MenuEmailClick();
    void MenuImageSizeClick();
    void MenuShellOpenClick();
    void MenuShellEditClick();
    void SetFileAttributes(const QString &FileName, bool ReadOnly, bool Hidden);
    // The metadata page: file facts and the picture's metadata lines.
    void NotebookPropertyPageChanged();
    void ClearPropertyPage();
    void bsSkintBtnCopyExifClick();
    void bsSkintBtnDelExifClick();
    // 7 zoom out, 8 zoom in, 9 next picture, 10 previous picture. Came: when
    // the step was turned, on the wheel events' clock (now when not given);
    // Late: a step held back (the start) that did not come while others ran.
    void WheelAction(int Code, qint64 Came = -1, bool Late = false);
    // The last handled step: when it came and when it had run, on that clock.
    qint64 LastWheelCame = -1000, LastWheelTick = -1000;
    // The program's save dialog (ShowSavePictureDialog); tests answer it.
    std::function<int(const TBitmap *Graphic, const QString &Caption, const QString &Title, const QString &Filter,
                      const QString &CurrentFile, bool AskSave, bool OfferDontSave, int Mode, QString &FileName,
                      int &Quality, bool &KeepExif)>
        SaveDialog;

    // ---- navigation, full screen and keys (uViewNav.cpp) ----
    // Sender's Tag: see ComputeTargetIndex; nullptr asks for a position.
    void tBtnFirstImageClick(QObject *Sender);
    // MenuUp 0, MenuDown 1, MenuLeft 2, MenuRight 3: scrolls a picture larger
    // than the box, else moves to the previous (0, 2) or next (1, 3) picture.
    void MenuUpClick(QObject *Sender);
    // Scrolls at most 10 pixels toward the picture's edge; false when that
    // edge is already in the box.
    bool ScrollStep(int Direction);
    void MenuFullScreenClick();
    void LeaveFullScreen();
    // Double click, Enter, Esc and the pop-up's full-screen item.
    void Image1DblClick(QObject *Sender);
    // The window's own keys; true when the key was taken.
    bool MemoKeyActionKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void PopupMenu1Popup();
    // Shows or hides the full-screen arrows for a mouse point of the box.
    void ShowHoverArrows(QPoint BoxPos);
    // The position prompt: the typed text, empty when cancelled. Tests answer it.
    std::function<QString(const QString &Caption, const QString &Prompt)> InputQuery;
    bool SelectToolBeforeFullScreen = false;
    // Re-places the items of the visible quick-effect list for its width.
    void RelayoutQuickEffectList();
    QAction *MenuFirstPage = nullptr, *MenuPreImage = nullptr, *MenuNextImage = nullptr, *MenuLastPage = nullptr,
            *MenuViewPage = nullptr, *MenuPrevPage = nullptr, *MenuNextPage = nullptr;
    QAction *MenuUp = nullptr, *MenuDown = nullptr, *MenuLeft = nullptr, *MenuRight = nullptr;
    QAction *MenuFullScreen = nullptr, *N138 = nullptr;
    QAction *tBtnPreImage = nullptr, *tBtnNextImage = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N48 = nullptr, *N50 = nullptr, *N56 = nullptr, *N58 = nullptr, *N59 = nullptr, *NCycView = nullptr,
            *PopMenuScreenState = nullptr, *NUndo = nullptr, *NRedo = nullptr, *N128 = nullptr, *N129 = nullptr;

    // ---- effect libraries (uViewEffLib.cpp) ----
    // Appends the items of every library in the program folder's
    // "Extend/<Folder>" whose menu text answers Key.
    void BuildEffectMenu(QMenu *Menu, const QString &Folder, const QString &Key);
    // Runs a library item (its property "Hint" is "Folder/lib.so,Number")
    // on the picture or the selection, as one undo step.
    void RunEffectMenuItem(QAction *Item);
    void SetLastEffectItem(QAction *Item);
    void FreeEffectLibraries();
    void MenuEffectClick();
    void MenuAdjustClick();
    void MenuDazzleClick();
    void MenuEditClick();
    // The save dialog for a new name; empty when cancelled.
    QString PromptSaveAsName(const QString &DefaultName);
    // Hides the gauge the busy hook steps.
    void EndEffectBusy();
    TEffectLibraryCache EffectLibraries;
    QAction *MenuLastFilter = nullptr;

    // ---- quick-effect lists (uViewQuick.cpp) ----
    // Builds the list of the visible page and tab when it is due.
    void RzPageControl1Change();
    // The samples asked for before the window's next frame is on the screen are made
    // after it (once the events that frame queued have run): the picture shows first.
    void QuickPanelsAfterNextFrame();
    bool QuickPanelsAwaitFrame = false;
    bool QuickPanelsAsked = false;
    bool QuickPanelsAwaitWhole = false;
    void BuildQuickEffectPanel(const QString &Section, QListWidget *List, bool WithUserList);
    // Runs the item's effect on the picture or the selection, as one undo step.
    void lvBaseToolsMouseDown(QListWidget *List, QListWidgetItem *Item);
    // Quick effect Number (below 400, and the tool numbers with a fixed
    // effect) on a 24-bit bitmap; false when a file it needs is missing.
    // Sample: the bitmap is a list's sample tile.
    bool ApplyQuickEffect(TBitmap &Bitmap, const QString &Parameter, int Number, bool Sample);
    // Tool command Number (400 and up); true only when it changed the bitmap.
    bool RunToolCommand(TBitmap &Bitmap, const QString &Parameter, int Number);
    // The tool button or menu item that tool command Number presses, if any.
    QObject *ToolCommandControl(int Number);
    // Presses Control once the current click is done (or hands it to the
    // test hook).
    void PressToolControl(QObject *Control);
    std::function<void(QObject *Control)> OnPressToolControl;
    QListWidget *VisibleQuickList() const;
    QTabWidget *RzPageControl[6] = {};
    // The right-hand panel's pages are made by their builders: all of them with
    // the window, or, in the window of a start with a picture, the page it opens
    // on with the window and the others after its first frame (or as soon as
    // anything reaches them).
    void EnsurePropertyPages();
    // The panels' and the effect pages' skin colours, kept for pages made later.
    void PaintPanels(const QColor &Panel, const QColor &Text);
    std::unique_ptr<TZyCEffect> QuickEffect;
    int QuickPanelKey = 0;
    // The shown picture's version (a load, an edit, undo, redo, 原图) and the one
    // the visible list's samples were made from.
    int PictureVersion = 0;
    int QuickPanelVersion = -1;
    // Set before the view window of a start with a picture is made: from its
    // construction on, its samples wait for its first frame.
    static inline bool NextQuickPanelsAfterFrame = false;
    // The shown picture changed: the visible list's samples are made again,
    // unless a list's own command is running (it rebuilds once at its end).
    void QuickListPictureChanged();
    bool QuickCommandRunning = false;

    // ---- filter plug-ins (uViewPSFilter.cpp) ----
    // Builds the menu and the tree unless the menu is built.
    void MenuPSClick();
    // From any thread: fills the catalogue there, builds the menu on this
    // window's thread (the start-up thread's call).
    void PreparePSFilterMenu();
    // Sender: a filter item, MenuLastPSFilter or tvPSFilter (its Tag: the filter).
    void RunPSFilterItem(QObject *Sender);
    void MenuLastPSFilterClick();
    void ShowFilterProgress(void *Host, int Done, int Total);
    void MenuInportPSFilterClick();
    // Rewrites [Filters] of "PSFilter/pscnfg.ini" without gaps.
    void CompactFilterList();
    // Frees the catalogue (the window's destruction).
    void ReleasePSFilters();
    void tvPSFilterChange(class QTreeWidgetItem *Node);
    void tvPSFilterMouseDown(class QTreeWidgetItem *Node);
    // The import dialog's chosen files (empty: cancelled); tests answer it.
    std::function<QStringList()> PSImportDialog;
    // The plug-ins' colour dialog; tests answer it.
    std::function<bool(int &Red, int &Green, int &Blue)> PSChooseColor;
    // The Escape test during a run (the key's state by default); tests answer it.
    std::function<bool()> PSEscapePressed;
    QMenu *MenuPSFilter = nullptr, *N80 = nullptr;
    QAction *MenuLastPSFilter = nullptr, *MenuInportPSFilter = nullptr, *MenuMorePSFilter = nullptr,
            *N87 = nullptr, *N75 = nullptr;
    class QTreeWidget *tvPSFilter = nullptr;
    class QPushButton *btnLastPSFilter = nullptr, *btnInportPSFilter = nullptr;

    // ---- posted actions and the timer pool (uViewTimers.cpp) ----
    // Any thread: Code runs on this window's thread after DelayMs. Only the
    // last posted action runs; Run, when given, is what the code does.
    void PostTimerAction(int Code, int DelayMs, std::function<void()> Run = {});
    // Any thread: the pool action Code runs after 50 ms (11 to 60 the pending
    // frame tool, 71 the exit command).
    void PostPoolTimerAction(int Code);
    void StopTimerAction(int Code);
    bool TimerActionPending(int Code) const;
    void TimerViewImgTimer();
    void tpTimerTimer(int Ident);
    // Online edit of the downloaded album picture by an operation code.
    void RunOnlineEdit(int Code);
    // The status advertising lines ("caption=address"); pool timer 27 shows
    // them in turn while there are any.
    void SetAdTextLines(const QStringList &Lines);
    void ShowNextAdText();
    QStringList AdTextLines;
    int AdTextIndex = 0;
    // Actions served by other parts of the program, by code (2 ends the
    // screen capture, 12 the promotional frames).
    std::map<int, std::function<void()>> TimerActionHandlers;

    // ---- promotional frames (uViewWeb.cpp) ----
    // Makes and loads the news frames "View" (in PanelAd) and "ViewR" (in
    // PanelAdR) once each, when the service's switches are on and the screen
    // is large enough (timer action 12, leaving full screen).
    void ShowAdFrames();
    void AdFrameResize();
    void AdFrameRightResize();
    QPointer<TFrameAd> AdFrame, AdFrameRight;
    // The screen the frames are measured against; empty: the window's screen.
    QSize AdScreenSize;
    // Timer action 12 was posted in this run.
    bool AdFramesPosted = false;

    // ---- tool menus, right-hand panel, compare mode (uViewTools.cpp) ----
    void CreateToolCommands();
    // Runs the effect library's effect of the sender's Tag (EffectForToolTag).
    void mxOutlookBarProHeaders1Buttons0Click(QObject *Sender);
    // Ratio crop and ratio border by the item's hint ("W:H").
    void N321Click(QObject *Sender);
    void NAutoExtendClick(QObject *Sender);
    void tBtnAutoEditClick();
    // The batch window on the browsed folder with the shown picture. Task: 0
    // all tasks (批量 button, stamp window), 1 resizing (image-size dialog).
    void tBtnBatchClick(int Task);
    void bxBtnNavHideClick(QObject *Sender);
    void bxBtnFuncClick(QObject *Sender);
    // Sender nullptr: the loader's refresh after a load.
    void MenuCompareModeClick(QObject *Sender);
    void LayoutComparePicture();
    // The box changed size: a picture that no longer covers it (or one shown
    // fitted) is sized and placed again.
    void ScrollBoxViewResize();
    void MenuViewClick();
    void MenuSlideClick(QMenu *Menu);
    void MenuCommendClick(QObject *Sender);
    void MenuConvertToTxtClick();
    void MenuCreateExeClick(QObject *Sender);
    void MenuSlideGifClick();
    void MenuUpdateClick();
    QAction *MenuCompareMode = nullptr, *NCompareMode = nullptr, *MenuNavHide = nullptr, *MenuCycView = nullptr,
            *tBtnAutoEdit = nullptr, *MenuConvertToTxt = nullptr;
    QToolButton *bxBtnNavHide = nullptr;
    QMenu *PopFastSetRatioWH = nullptr, *PopupAutoExtend = nullptr, *PopupAutoEdit = nullptr, *PopGif = nullptr;
    // The file whose stored picture the compare panel shows.
    QString CompareFile;
    // ---- frame player, web pictures and album links (uViewWeb.cpp) ----
    void CreateWebCommands();
    // Frame buttons: first, previous, next, last; a point elsewhere does nothing.
    void ImagePlayerMouseDown(QPoint Pos);
    void PanelPlayerMouseDown(Qt::MouseButton Button, QPoint GlobalPos);
    void PanelPlayerMouseMove(QPoint GlobalPos);
    void PanelPlayerMouseUp();
    // Link tools: copy the address, link-code menu, source page.
    void ImageURLMouseDown(QPoint Pos);
    void BuildLinkCodeMenu();
    // Item: a template item of PopLinkCodes, nullptr for the plain address.
    void CopyLinkCode(QAction *Item);
    void NAccessOriHtmlClick();
    // Sender's Tag: the portal function number.
    void tBtnUpload2AlbumClick(QObject *Sender);
    // Sender's Tag: 0 copy, 1 move.
    void MenuCopyToClick(QObject *Sender);
    // Hands the shown picture (the animation when it runs) to the messenger.
    void CopyToQQClick();
    void MenuWebAlbumClick();
    void WebAlbumMenuItemClick(QAction *Item);
    void MenuReturnLocalClick();
    void SetWebAlbumMenuVisible(bool Visible);
    // The album items from the portal's "number,name" lines.
    void RebuildWebAlbumMenu(const QStringList &Albums);
    // Pages through the portal's album view in web-page mode: Tag 0 first,
    // 1 previous, 2 next, 3 last, any other asks for a page number.
    void AlbumPageCommand(int Tag);
    void MenuMyWebAlbumClick(QObject *Sender);
    // "Ovix相册" and "定制礼品".
    QAction *SpeedButton117 = nullptr, *BtnGift = nullptr;
    void bsSkinurlTextPanelClick(QObject *Sender);
    // Lays the frame panel out for the view mode (frame chooser and link tools).
    void LayoutPlayerPanel(bool Frames);
    // The folder for a copy or move; false when cancelled. Tests answer it.
    std::function<bool(const QString &Caption, QString &Folder)> PickFolder;
    // Hands a file to the web-album upload; tests observe it.
    std::function<void(const QString &FileName, int Tag)> UploadToAlbum;
    QWidget *ImagePlayer = nullptr, *ImageURL = nullptr, *Image2 = nullptr;
    QMenu *PopLinkCodes = nullptr, *MenuWebAlbum = nullptr;
    QAction *QQ1 = nullptr, *QQ2 = nullptr, *CopyToQQ = nullptr;
    QAction *MenuReturnLocal = nullptr, *NAccessOriHtml = nullptr, *N66 = nullptr, *MenuMoveTo = nullptr;
    bool PlayerDragging = false, PlayerMoved = false;
    QPoint PlayerDragFrom;

    // ---- screen capture (uViewCapture.cpp) ----
    // "屏幕捕捉" (F7): ends capture mode when it runs, else starts it.
    void MenuCaptureScreenClick();
    QAction *MenuCaptureScreen = nullptr;

    // ---- state ----
    int ViewMode = vmBrowse;
    QStringList FileList;
    TUndoList UndoList;
    int PendingFrameKind = 0;
    bool ScrollToolForced = false;
    bool ViewHidden = true;
    // Asked to close the main window while there was none yet.
    bool MainCloseAsked = false;
    QElapsedTimer LastLoadTick;

    // ---- controls ----
    QMenu *MainMenu1 = nullptr;
    QMenu *MenuFile = nullptr, *MenuEdit = nullptr, *MenuView = nullptr, *MenuEffect = nullptr,
          *MenuAdjust = nullptr, *MenuDazzle = nullptr, *MenuHelp = nullptr, *PopView = nullptr;
    QAction *MenuReturn = nullptr, *NExit = nullptr, *N65 = nullptr;
    QAction *MenuUndo = nullptr, *MenuRedo = nullptr, *MenuRestore = nullptr, *N130 = nullptr;
    QAction *MenuFitScreen = nullptr, *MenuZoomIn = nullptr, *MenuZoomOut = nullptr, *MenuOrigin = nullptr,
            *MenuFitMax = nullptr, *MenuFitW = nullptr, *MenuFitH = nullptr;
    QAction *NFit_1 = nullptr, *NFit_2 = nullptr, *NFit_3 = nullptr, *NFit_4 = nullptr, *NFit_5 = nullptr,
            *NFitW1 = nullptr, *NFitH1 = nullptr;
    QAction *NZoomIn = nullptr, *NZoomOut = nullptr;
    QAction *MenuNewImg = nullptr, *MenuOpen = nullptr, *MenuSaveAs = nullptr, *MenuSave = nullptr,
            *MenuFileDel = nullptr, *MenuFileDelDirect = nullptr, *MenuShellOpen = nullptr,
            *MenuShellEdit = nullptr, *MenuScanner = nullptr, *MenuEmail = nullptr, *MenuPrint = nullptr,
            *MenuImageSize = nullptr, *MenuCopyTo = nullptr;
    QAction *MenuPhotoArray = nullptr, *PDF1 = nullptr, *N82 = nullptr, *N47 = nullptr;
    QAction *MenuScrollTool = nullptr, *MenuSelTool = nullptr, *MenuSelFrmNormal = nullptr,
            *MenuSelFrmSize = nullptr, *MenuSelAll = nullptr, *MenuImageCopy = nullptr, *MenuImageCut = nullptr,
            *MenuImagePaste = nullptr, *MenuImageFill = nullptr, *MenuImageDelete = nullptr,
            *MenuDelPaste = nullptr, *MenuImageCrop = nullptr;
    QAction *tBtnScroll = nullptr, *tBtnSel = nullptr, *tBtnDelFile = nullptr;
    class QPlainTextEdit *GridExif = nullptr;
    class QPushButton *bsSkintBtnCopyExif = nullptr, *bsSkintBtnDelExif = nullptr;
    class QCheckBox *cbSXFileReadOnly = nullptr, *cbSXFileHide = nullptr;
    QWidget *PanelCoolbar = nullptr, *PanelAd = nullptr;
    QToolBar *bsSkinToolBar1 = nullptr, *CoolBarLeft = nullptr;
    QAction *tBtnOpen = nullptr, *tBtnSave = nullptr, *tBtnUndo = nullptr, *tBtnRedo = nullptr,
            *tBtnRotate = nullptr, *tBtnZoomIn = nullptr, *tBtnZoomOut = nullptr, *tBtnSize = nullptr,
            *tBtnCrop = nullptr, *tBtnUpload = nullptr, *tBtnSlide = nullptr, *tBtnRestore = nullptr;
    QAction *BtnReturn = nullptr;
    QWidget *PanelProperty = nullptr, *PanelNav = nullptr, *PanelAdR = nullptr;
    QStackedWidget *NotebookProperty = nullptr;
    QToolButton *bsBtn[7] = {};
    QWidget *PanelView = nullptr, *PanelOri = nullptr;
    TZyImage *ImageOri = nullptr;
    QScrollArea *ScrollBoxView = nullptr;
    QWidget *ScrollBoxContent = nullptr;
    TZyImage *Image1 = nullptr;
    QLabel *ImageGif = nullptr;
    QMovie *GifMovie = nullptr;
    QWidget *PaintBox1 = nullptr;
    TZyImage *ImagePaste = nullptr;
    QLabel *ImageLeft = nullptr, *ImageRight = nullptr;
    QWidget *FrameFlash1 = nullptr;
    QWidget *PanelPlayer = nullptr, *PanelImage = nullptr, *PanelURL = nullptr;
    QLabel *Panel_0 = nullptr, *Panel_1 = nullptr, *Panel_2 = nullptr, *Panel_3 = nullptr, *Panel_4 = nullptr,
           *Panel_5 = nullptr, *Panel_6 = nullptr, *Panel_7 = nullptr;
    // The status bar's gauge, made on its first use.
    QProgressBar *StatusGauge();
    QLabel *bsSkinurlTextAd = nullptr;
    QListWidget *ListBoxKeyDown = nullptr;
    QTimer *TimerViewImg = nullptr;
    TLMDTimerPool *tpTimer = nullptr;

protected:
    void FormCloseQuery(bool &CanClose) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    // Dropped files go to the main window's drop handler.
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    QProgressBar *FStatusGauge = nullptr;
    void CreateFileMenu();
    void CreatePrintCommands();
    void CreateSelectMenu();
    void CreatePaintCommands();
    void CreateFrameCommands();
    void CreateNavigationCommands();
    void CreateEffectMenus();
    void CreateQuickEffectPanels();
    void CreateQuickEffectPage(int Page);
    void CreatePropertyPage();
    void CreatePSFilterPage();
    void CreateRetouchCommands();
    void CreateGifCommands();
    void CreatePSFilterCommands();
    void CreateTimerActions();
    void BuildPSFilterItems();
    void AddPageBuilder(int Page, std::function<void()> Build);
    void BuildPropertyPage(int Page);
    std::vector<std::function<void()>> FPageBuilders[7];
    QColor FPanelColor, FPanelText;
    class QTreeWidgetItem *FLastPSNode = nullptr;
    bool FPSTreeQuiet = false;
    QRect FNormalGeometry;
    bool FWasMaximized = false;
    std::shared_ptr<TStampViewHost> FStampHost;
    bool LayerEvent(QObject *Watched, QEvent *Event);
    bool NavigationEvent(QObject *Watched, QEvent *Event);
    bool QuickListEvent(QObject *Watched, QEvent *Event);
    void LayoutQuickEffectList(QListWidget *List, bool ForWidth);
    void PaintSelection();
    // Brings the rectangle on the layer into agreement with HasSelection,
    // SelStart and SelEnd (changed by loading, zoom or the tool switch).
    void SyncSelection();
    // SelStart and SelEnd take the rectangle's corners.
    void TakeSelectionCorners();
    void RefreshMainList();
    // The main window's browsed files (full names, list order) and its page:
    // 0 folders, 1 search, 2 web album, 3 favourites.
    QStringList BrowsedFiles() const;
    int MainPage() const;
    // The search page with its "在线搜图" option checked.
    bool OnlineSearchPage() const;
    // The main window browses the file's folder on its folder tree.
    void BrowseFileFolder(const QString &FileName);
    // Gives the view window up to the main window and shows it.
    void ShowMainWindow();
    void CloseMainWindow();
    void LocateInMainWindow(const QString &FileName);
    // After a write of the shown file: the status bar's size and date and the
    // metadata page are read again from the file.
    void AfterSaveShowPosition();
    // The shown file was just written here: its new stamp is the one a later
    // 覆盖保存 compares with.
    void TakeShownFileStamp();
    // The window's file was just written by a save: the window takes that file
    // as its source, its picture read from it with its facts and stamp, so a
    // further save goes from the file's own samples.
    void TakeSavedFile();
    QPoint FPressPos;
    qint64 FPressTick = 0;
    QString FSavedStatus;
    QRect FPasteRect;  // floating picture, box pixels
    void CreateControls();
    void CreateMenus();
    QAction *ZoomAction(QMenu *Menu, const QString &Caption, int Tag);
    void FormClose();
    void PlacePictureControl(QWidget *Control, const QSize &Size, bool Force);
    // The box a picture is reduced for at first; empty in a size mode that shows
    // no reduced picture.
    QSize ReducedFirstBox() const;
    // Shows the reduced decode of a large JPEG and starts the full one; false
    // when the picture is not such a case (nothing loaded then).
    bool LoadReducedFirst(const QString &FileName, int &SourceWidth, int &SourceHeight);
    // Full is null when the whole picture did not load; Refused is then the size the
    // loader refused as too big (empty for any other failure).
    void FullPictureDone(int Generation, std::unique_ptr<TBitmap> Full, QSize Refused);
    // The shown picture is a reduced copy of one over the bitmap limit.
    bool ShownTooBig() const;
    // The size of the shown picture, of which Image1 may hold a reduced copy
    // (while the whole picture is made, or when it is over the limit): zoom
    // sizes and figures are of this size.
    QSize ShownFullSize() const;
    // Tells the whole-picture thread, if one runs, that its picture is no longer
    // wanted, and waits for it to end.
    void CancelFullPicture();
    bool FClosing = false;
    bool FFullPending = false;
    // The posted action: written by any thread.
    mutable std::mutex FPostLock;
    int FPostedCode = 0;
    std::function<void()> FPostedRun;
    bool FWaiting = false;
    int FPoolCode = 0;
    int FLoadGeneration = 0;
    // Set to stop the running whole-picture thread; shared with it.
    std::shared_ptr<std::atomic<bool>> FFullCancel;
    // The whole-picture thread; joined before the next one starts and when the window goes.
    std::thread FFullThread;
    // The shown file as it was when read or last saved here.
    TFileStamp FLoadedStamp;
    QSize FFullSize;
    // What reading FFactsFile learned (the shown picture's source).
    TLoadFacts FShownFacts;
    QString FFactsFile;
};

// The source page of the online search result whose picture is FileName
// (through the main window's list); the big picture's cache file of that result.
void OpenSearchResultPage(const QString &FileName);
QString GetSearchPictureFile(const QString &FileName);
// The frame a player button leads to, -1 when nothing happens. Field: 0
// first, 1 previous, 2 next, 3 last, other values none.
int PlayerTargetFrame(int Field, int Index, int Count);
// The field of a strip of rectangles (left, top, right, bottom; right and
// bottom outside) under Pos, -1 for none.
int StripFieldAt(const int (*Rects)[4], int Count, QPoint Pos);
extern const int PlayerFields[4][4];
extern const int LinkFields[4][4];

bool WallpaperTargetSize(const TGraphic &Graphic, int Style, QSize Screen, int &Width, int &Height);

// Lets the effects show that they work (EffectBusyHook): the view window's gauge.
void InstallEffectBusyHook();

// The program's view window, nullptr before it is made.
extern TfmView *fmView;
// 1: the user asked to quit the program; 2: asking (the view window decides).
extern int ExitMode;
// The view window is made and shown (false without one).
bool ViewWindowShown();
// The view window's deferred actions (3: a single click on the preview): Run
// after DelayMs unless stopped. Without the window each runs on a timer of its own.
void PostViewAction(int Action, int DelayMs, std::function<void()> Run);
void StopViewAction(int Action);
bool ViewActionPending(int Action);

// Prints each picture file fitted on a page of its own; false when nothing
// could be printed (uViewPrint.cpp).
class QPrinter;
bool PrintPictureFiles(QPrinter &Printer, const QStringList &Files);
