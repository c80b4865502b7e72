#pragma once
// The full-screen slideshow: pictures of a folder, a file list, a web album or
// a list of addresses, shown one after another plainly in a white frame or
// with a slide transition.
//
// Everything runs on the main thread except the transition thread, which
// only paces the steps and hands each one to the main thread. The flags the
// thread reads or writes are atomic. Timing goes through SlideClock.
#include "animation/uSlideConfig.h"
#include "animation/ui/uSlideClock.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QAction;
class QMenu;
class TLocalMessageServer;

// The screen size when the show started.
extern int SlideScreenWidth;
extern int SlideScreenHeight;
// A transition thread is drawing.
extern std::atomic<bool> AnimationRunning;

// Window messages of the running show (OvixLib's screen saver sends them).
constexpr int WM_SLIDEPAUSE = 5122;
constexpr int WM_SLIDERESUME = 9575;
// The running show's window class.
extern const char *const SlideWindowClass; // "OvixSlide"

// How long a fetch of the album-info worker may take before the show goes on.
constexpr int SlideFetchTimeoutMs = 30000;

// The picture control: paints the screen bitmap 1:1.
class TSlideImage : public QWidget {
public:
    explicit TSlideImage(QWidget *Parent);
    TBitmap Bitmap;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
};

class TfmSlideShow;

// What the shared dialogs library's show does differently from the main
// program's: the transition step (3 there, 4 here; half for transition 43,
// 1 for 69), pictures only shrunk to fit, the host's list kept in its order,
// no transition switch in the menu, and the arrow keys on the step items.
struct TSlideShowStyle {
    int Step = 4;
    bool FitDownOnly = false;
    bool KeepListOrder = false;
    bool EffectSwitch = true;
};

// Paces one transition: counts the progress, sleeps, and hands every step to
// the main thread, waiting until it has been drawn.
class TAnimateThread {
public:
    TAnimateThread(TfmSlideShow *Form, int Number, std::shared_ptr<TSlideClock> Clock);
    ~TAnimateThread();
    void Terminate();
    int Number() const { return FNumber; }
    int Step() const { return FStep; }

private:
    void Execute();

    TfmSlideShow *FForm;
    int FNumber;
    int FStep;
    std::shared_ptr<TSlideClock> FClock;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

class TfmSlideShow : public TForm {
    Q_OBJECT
public:
    explicit TfmSlideShow(QWidget *Parent = nullptr);
    ~TfmSlideShow() override;

    TSlideImage *Image1 = nullptr;
    QMenu *PopupMenuSlide = nullptr;
    QAction *MenuAddSpeed = nullptr, *MenuDecSpeed = nullptr, *MenuPause = nullptr, *MenuPlay = nullptr;
    QAction *MenuPrev = nullptr, *MenuNext = nullptr, *NEff = nullptr;
    QMenu *MenuPlayMode = nullptr;
    QAction *MenuForward = nullptr, *MenuBack = nullptr, *MenuRandom = nullptr, *MenuExit = nullptr;
    std::unique_ptr<TSlideTimer> TimerSlide;

    TSlideShowStyle Style;
    void SetStyle(const TSlideShowStyle &Value);

    // ---- state ----
    AnsiString Folder;  // ANSI-safe, trailing '/'
    int Source = 0;
    TColor FrameColor = clWhite;
    TStringList *Pictures = nullptr;  // Files or OwnList
    TStringList OwnList;
    int Index = 0;
    AnsiString CurrentFile;
    // Listed pictures that could not be opened: left out of the show and
    // named when it ends.
    QStringList Unreadable;
    TStringList Effects;  // entry indexes "0".."69"
    TBitmap NextScreen;
    bool Busy = false;
    bool Ready = false;

    // ---- handlers ----
    void FormCreate();
    void FormActivate();
    void TimerSlideTimer();
    void FormKeyDown(int Key);
    void MenuPrevClick(QAction *Sender);
    void MenuPauseClick();
    void MenuPlayClick();
    void MenuForwardClick(QAction *Sender);
    void MenuAddSpeedClick(QAction *Sender);
    void PopupMenuSlidePopup();
    void NEffClick();
    void MenuExitClick();
    void WMSlidePause();
    void WMSlideResume();

    // ---- steps of a tick ----
    void StepIndex(bool Advance);
    // The album navigation code for this tick (-1 none).
    int StepAlbumIndex(bool Advance);
    int LoadListPicture();
    int LoadFetchedPicture(const QString &FileName);
    void ShowPicture();

    // The transition thread's main-thread steps.
    void DrawStep(int Progress);
    void TransitionEnded(bool Completed);
    TAnimateThread *AnimateThread() const { return FThread.get(); }
    bool HasTransitionThread() const { return FThread != nullptr; }
    int MinPixelCount() const;
    std::shared_ptr<TSlideClock> Clock() const { return FClock; }

protected:
    void FormCloseQuery(bool &CanClose) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    void FetchAlbumPicture(int Code);
    void FetchAddress();
    void FetchDone(int Generation, bool Ok, const QString &FileName);
    void FinishTick(const QString &Fetched);
    void EndTick();
    void StartTransition(int Number);

    std::shared_ptr<TSlideClock> FClock;
    std::unique_ptr<TAnimateThread> FThread;
    std::function<void()> FAfterTransition;  // a tick waiting for the transition to end
    TBitmap FPicture;                        // the picture being shown
    bool FCloseWhenIdle = false;
    bool FInKeyDown = false;
    bool FActivated = false;
    bool FTransitionStarted = false;
    int FFetchGeneration = 0;
    int FFetchTimeout = 0;
    int FFailedFetches = 0;
};

// Starts a show: checks that none runs, reads the settings, makes the window
// and its picture list. Null when no window is to be shown (another show
// runs, the collection was cancelled, no pictures); then Saved tells whether
// the settings were saved. The caller shows the window and ends with EndSlideShow.
TfmSlideShow *BeginSlideShow(const QString &Folder, int Source, const QString &StartFile, bool ShowCounting,
                             TStringList *Files, TColor BackColor, const QString &ResumeFile,
                             const TSlideShowStyle &Style = {});
// LastFile, then frees the window and saves the settings.
void EndSlideShow(TfmSlideShow *Form, AnsiString &LastFile);
// The whole show, modal.
void PlaySlideShow(const QString &Folder, int Source, const QString &StartFile, AnsiString &LastFile,
                   bool ShowCounting, TStringList *Files, TColor BackColor, const QString &ResumeFile,
                   const TSlideShowStyle &Style = {});
// The running show's window, or null.
TfmSlideShow *SlideShowWindow();
