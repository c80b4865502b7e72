#include "animation/ui/uSlideShow.h"
#include "animation/ui/uStatSlideInfo.h"
#include "animation/uSlideEffect.h"
#include "core/uRenameMeta.h"
#include "core/uWebAlbumView.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <condition_variable>
#include <mutex>

int SlideScreenWidth = 0;
int SlideScreenHeight = 0;
std::atomic<bool> AnimationRunning{false};
const char *const SlideWindowClass = "OvixSlide";

namespace {

// The show's program-wide state.
std::atomic<bool> FirstTick{true};
std::atomic<bool> PauseRequest{false};
std::atomic<bool> ResumeAfterPause{false};
// -1 none, 0 first, 1 previous, 2 next, 3 last.
std::atomic<int> Navigation{-1};

QPointer<TfmSlideShow> Running;

// The synchronisation one transition thread shares with the queued steps it
// posts, which may outlive the thread object.
struct TStepSync {
    std::mutex Lock;
    std::condition_variable Drawn;
    bool StepDone = false;
    std::atomic<bool> Terminated{false};
};

void FillBitmap(TBitmap &Bitmap, TColor Color)
{
    Bitmap.Canvas().Brush.Color = Color;
    Bitmap.Canvas().FillRect(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
}

bool WithTransitions(int Source)
{
    return Source == 1 || Source == 3 || Source == 5 || Source == 6 || Source == 7;
}

// The text after the last '&', '/', '=', '?' or '\'.
QString AddressLastPart(const QString &Address)
{
    int Pos = -1;
    for (const QChar C : {QLatin1Char('&'), QLatin1Char('/'), QLatin1Char('='), QLatin1Char('?'), QLatin1Char('\\')})
        Pos = std::max(Pos, int(Address.lastIndexOf(C)));
    return Address.mid(Pos + 1);
}

} // namespace

// ---------------------------------------------------------------- picture control

TSlideImage::TSlideImage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("Image1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSlideImage::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    if (Bitmap.Empty()) {
        P.fillRect(rect(), Qt::black);
        return;
    }
    P.drawImage(0, 0, Bitmap.ToQImage());
    // Outside the screen bitmap (a window larger than the screen taken at start).
    if (width() > Bitmap.Width())
        P.fillRect(QRect(Bitmap.Width(), 0, width() - Bitmap.Width(), height()), Qt::black);
    if (height() > Bitmap.Height())
        P.fillRect(QRect(0, Bitmap.Height(), width(), height() - Bitmap.Height()), Qt::black);
}

void TSlideImage::mouseDoubleClickEvent(QMouseEvent *)
{
    if (OnDblClick)
        OnDblClick();
}

// ---------------------------------------------------------------- transition thread

TAnimateThread::TAnimateThread(TfmSlideShow *Form, int Number, std::shared_ptr<TSlideClock> Clock)
    : FForm(Form), FNumber(Number),
      FStep(Number == 69 ? 1 : Number == 43 ? std::max(1, Form->Style.Step / 2) : Form->Style.Step),
      FClock(std::move(Clock))
{
    AnimationRunning.store(true);
    FThread = std::thread([this] { Execute(); });
}

TAnimateThread::~TAnimateThread()
{
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TAnimateThread::Terminate()
{
    FTerminated.store(true);
}

void TAnimateThread::Execute()
{
    // The queued steps hold the form by a guarded pointer and report back
    // through Sync, so a step that runs after this thread is gone harms nothing.
    auto Sync = std::make_shared<TStepSync>();
    QPointer<TfmSlideShow> Form(FForm);
    int Progress = 0;
    bool Completed = true;
    while (!FTerminated.load() && Progress < 100) {
        const int64_t Start = FClock->NowMs();
        if (SlideCancelled.load()) {
            Completed = false;
            break;
        }
        Progress = std::min(100, Progress + FStep);
        {
            std::lock_guard<std::mutex> Guard(Sync->Lock);
            Sync->StepDone = false;
        }
        const TAnimateThread *Self = this;
        QMetaObject::invokeMethod(
            FForm,
            [Form, Sync, Self, Progress] {
                if (Form && Form->AnimateThread() == Self && !Sync->Terminated.load())
                    Form->DrawStep(Progress);
                std::lock_guard<std::mutex> Guard(Sync->Lock);
                Sync->StepDone = true;
                Sync->Drawn.notify_all();
            },
            Qt::QueuedConnection);
        // Wait for the main thread to draw the step, or for the end.
        for (;;) {
            std::unique_lock<std::mutex> Wait(Sync->Lock);
            if (Sync->StepDone)
                break;
            if (FTerminated.load()) {
                Sync->Terminated.store(true);
                break;
            }
            Sync->Drawn.wait_for(Wait, std::chrono::milliseconds(10));
        }
        const int64_t Left = 35 - (FClock->NowMs() - Start);
        if (Left > 0)
            FClock->Sleep(int(Left), FTerminated);
    }
    if (FTerminated.load())
        Completed = false;
    AnimationRunning.store(false);
    QMetaObject::invokeMethod(
        FForm, [Form, Completed] {
            if (Form)
                Form->TransitionEnded(Completed);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- window

TfmSlideShow::TfmSlideShow(QWidget *Parent) : TForm(Parent), FClock(SlideClock)
{
    setObjectName(QStringLiteral("fmSlideShow"));
    SetCaption(QStringLiteral("OvixSlide"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Image1 = new TSlideImage(this);
    setCentralWidget(Image1);
    Image1->OnDblClick = [this] { MenuExitClick(); };

    PopupMenuSlide = new QMenu(this);
    PopupMenuSlide->setObjectName(QStringLiteral("PopupMenuSlide"));
    auto Item = [this](QMenu *Menu, const char *Name, const QString &Caption, int Tag, const QKeySequence &Key) {
        QAction *A = Menu->addAction(Caption);
        A->setObjectName(QLatin1String(Name));
        ::SetTag(A, Tag);
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            addAction(A);  // the shortcut works without the menu open
        }
        return A;
    };
    MenuAddSpeed = Item(PopupMenuSlide, "MenuAddSpeed", QStringLiteral("加快"), 0, {});
    MenuDecSpeed = Item(PopupMenuSlide, "MenuDecSpeed", QStringLiteral("减慢"), 1, {});
    PopupMenuSlide->addSeparator();
    MenuPause = Item(PopupMenuSlide, "MenuPause", QStringLiteral("暂停"), 0, QKeySequence(Qt::CTRL | Qt::Key_T));
    MenuPlay = Item(PopupMenuSlide, "MenuPlay", QStringLiteral("播放"), 0, QKeySequence(Qt::CTRL | Qt::Key_P));
    MenuPrev = Item(PopupMenuSlide, "MenuPrev", QStringLiteral("上一张"), 0, QKeySequence(Qt::Key_PageUp));
    MenuNext = Item(PopupMenuSlide, "MenuNext", QStringLiteral("下一张"), 1, QKeySequence(Qt::Key_PageDown));
    PopupMenuSlide->addSeparator();
    NEff = Item(PopupMenuSlide, "NEff", QStringLiteral("特效播放"), 0, {});
    MenuPlayMode = PopupMenuSlide->addMenu(QStringLiteral("播放方式"));
    MenuForward = Item(MenuPlayMode, "MenuForward", QStringLiteral("向前"), 0, {});
    MenuBack = Item(MenuPlayMode, "MenuBack", QStringLiteral("向后"), 1, {});
    MenuRandom = Item(MenuPlayMode, "MenuRandom", QStringLiteral("随机"), 2, {});
    for (QAction *A : {MenuForward, MenuBack, MenuRandom})
        A->setCheckable(true);
    MenuForward->setChecked(true);
    PopupMenuSlide->addSeparator();
    MenuExit = Item(PopupMenuSlide, "MenuExit", QStringLiteral("返回"), 0, QKeySequence(Qt::Key_Escape));
    MenuPlay->setEnabled(false);
    MenuPrev->setEnabled(false);
    MenuNext->setEnabled(false);

    connect(MenuAddSpeed, &QAction::triggered, this, [this] { MenuAddSpeedClick(MenuAddSpeed); });
    connect(MenuDecSpeed, &QAction::triggered, this, [this] { MenuAddSpeedClick(MenuDecSpeed); });
    connect(MenuPause, &QAction::triggered, this, [this] { MenuPauseClick(); });
    connect(MenuPlay, &QAction::triggered, this, [this] { MenuPlayClick(); });
    connect(MenuPrev, &QAction::triggered, this, [this] { MenuPrevClick(MenuPrev); });
    connect(MenuNext, &QAction::triggered, this, [this] { MenuPrevClick(MenuNext); });
    connect(NEff, &QAction::triggered, this, [this] { NEffClick(); });
    for (QAction *A : {MenuForward, MenuBack, MenuRandom})
        connect(A, &QAction::triggered, this, [this, A] { MenuForwardClick(A); });
    connect(MenuExit, &QAction::triggered, this, [this] { MenuExitClick(); });
    connect(PopupMenuSlide, &QMenu::aboutToShow, this, [this] { PopupMenuSlidePopup(); });

    TimerSlide = std::make_unique<TSlideTimer>(FClock);
    TimerSlide->OnTimer = [this] { TimerSlideTimer(); };

    // Other programs find the running show and pause or resume it by its class.
    auto *Server = new TLocalMessageServer(this);
    Server->OnMessage = [this](const QByteArray &Text) {
        const int Msg = Text.trimmed().toInt();
        if (Msg == WM_SLIDEPAUSE)
            WMSlidePause();
        else if (Msg == WM_SLIDERESUME)
            WMSlideResume();
        else
            return 0;
        return 1;
    };
    Server->Listen(QLatin1String(SlideWindowClass));
    Running = this;
    FormCreate();
}

TfmSlideShow::~TfmSlideShow()
{
    FThread.reset();
    TimerSlide.reset();
    if (FFetchTimeout)
        FClock->Cancel(FFetchTimeout);
    if (Running == this)
        Running.clear();
}

void TfmSlideShow::SetStyle(const TSlideShowStyle &Value)
{
    Style = Value;
    Style.Step = std::max(1, Style.Step);
    NEff->setVisible(Style.EffectSwitch);
    MenuPrev->setShortcuts(Style.EffectSwitch ? QList<QKeySequence>{QKeySequence(Qt::Key_PageUp)}
                                              : QList<QKeySequence>{QKeySequence(Qt::Key_Up)});
    MenuNext->setShortcuts(Style.EffectSwitch ? QList<QKeySequence>{QKeySequence(Qt::Key_PageDown)}
                                              : QList<QKeySequence>{QKeySequence(Qt::Key_Down)});
}

void TfmSlideShow::FormCreate()
{
    Randomize();
    Index = 0;
    setStyleSheet(QStringLiteral("#fmSlideShow { background-color: %1; }")
                      .arg(TColorToQColor(SlideConfig.BackColor).name()));
}

void TfmSlideShow::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TfmSlideShow::FormActivate()
{
    SlideConfig.PlayState.store(2);
    FrameColor = clWhite;
    MenuForward->setChecked(SlideConfig.Order == 0);
    MenuBack->setChecked(SlideConfig.Order == 1);
    MenuRandom->setChecked(SlideConfig.Order == 2);
    if (SlideConfig.Order == 0)
        Index = 0;
    else if (SlideConfig.Order == 1)
        Index = Pictures ? Pictures->Count() - 1 : 0;
    if (Pictures) {
        const int Pos = Pictures->IndexOf(CurrentFile);
        if (!CurrentFile.empty() && Pos >= 0)
            Index = Pos;
    }
    // The enabled transitions in random order (empty: all).
    TStringList Numbers;
    ParseEffectList(Numbers, SlideConfig.SlideEffect, SlideEffectCount);
    Effects.Clear();
    while (Numbers.Count() > 0) {
        const int I = Random(Numbers.Count());
        Effects.Add(Numbers[I]);
        Numbers.Delete(I);
    }
    TimerSlide->SetInterval(50);
    TimerSlide->SetEnabled(true);
    Ready = true;
}

int TfmSlideShow::MinPixelCount() const
{
    static const int Levels[] = {50000, 100000, 300000, 500000, 800000, 1000000, 2000000};
    const int L = SlideConfig.iViewBigImage;
    return L >= 0 && L <= 6 ? Levels[L] : 3000000;
}

void TfmSlideShow::TimerSlideTimer()
{
    if (Busy)
        return;
    TimerSlide->SetInterval(SlideConfig.Interval);
    if (PauseRequest.load() && Navigation.load() < 0) {
        MenuPauseClick();
        return;
    }
    TimerSlide->SetEnabled(false);
    if (SlideConfig.PlayState.load() == 0)
        return;
    Busy = true;
    const bool Advance = !FirstTick.exchange(false);
    try {
        switch (Source) {
        case 2:
        case 3: {
            const int Code = StepAlbumIndex(Advance);
            if (Code >= 0) {
                FetchAlbumPicture(Code);
                return;
            }
            FinishTick(ViewWebAlbum.LocalFile);
            return;
        }
        case 4:
        case 5:
            StepIndex(Advance);
            FFailedFetches = 0;
            FetchAddress();
            return;
        default:
            StepIndex(Advance);
            break;
        }
    } catch (...) {
    }
    FinishTick(QString());
}

void TfmSlideShow::StepIndex(bool Advance)
{
    const int Count = Pictures ? Pictures->Count() : 0;
    const auto Outside = [&] { return Index < 0 || Index >= Count; };
    if (SlideConfig.PlayState.load() == 1) {
        switch (Navigation.load()) {
        case 0:
            Index = 0;
            break;
        case 1:
            --Index;
            if (Outside())
                Index = Count - 1;
            break;
        case 2:
            if (Outside())
                Index = 0;
            break;
        case 3:
            Index = Count - 1;
            break;
        default:
            break;
        }
    } else if (SlideConfig.Order == 0) {
        if (Advance)
            ++Index;
        if (Outside())
            Index = 0;
    } else if (SlideConfig.Order == 1) {
        --Index;
        if (Outside())
            Index = Count - 1;
    } else {
        Index = Random(Count);
    }
}

int TfmSlideShow::StepAlbumIndex(bool Advance)
{
    int Code;
    if (SlideConfig.PlayState.load() == 1)
        Code = Navigation.load();
    else if (!Advance)
        Code = -1;
    else
        Code = SlideConfig.Order == 1 ? 1 : 2;
    if (Code == -1 && ViewWebAlbum.LocalFile.isEmpty())
        Code = 0;
    return Code;
}

void TfmSlideShow::FetchAlbumPicture(int Code)
{
    ViewWebAlbum.LocalFile = QStringLiteral("e");
    const AnsiString Command =
        Format(AnsiString("type=4,viewtype=%d,UserID=%d,AlbumID=%d,PicID=%d"),
               {Code, ViewWebAlbum.UserID, ViewWebAlbum.AlbumID, ViewWebAlbum.PicID});
    const int Generation = ++FFetchGeneration;
    FFetchTimeout = FClock->After(SlideFetchTimeoutMs, [this, Generation] {
        FFetchTimeout = 0;
        FetchDone(Generation, false, QString());
    });
    QPointer<TfmSlideShow> Self(this);
    QueuePortalCommand(AlbumInfoQueue, AnsiToWide(Command), false, [Self, Generation](bool Ok) {
        if (Self)
            Self->FetchDone(Generation, Ok, ViewWebAlbum.LocalFile);
    });
}

void TfmSlideShow::FetchAddress()
{
    if (!Pictures || Pictures->Count() == 0) {
        FinishTick(QString());
        return;
    }
    if (Index < 0)
        Index = 0;
    const QString Address = AnsiToWide((*Pictures)[Index]);
    const QString Target = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.SearchCacheFolder))) +
                           QString::number(Index) + SafeNameComponent(AddressLastPart(Address));
    QFile::remove(Target);
    // Both values quoted: the address comes from the service.
    const AnsiString Command = Format(AnsiString("type=8,\"url=%s\",\"fn=%s\""),
                                      {WideToAnsi(QuotedValue(Address)), WideToAnsiPath(QuotedValue(Target))});
    const int Generation = ++FFetchGeneration;
    FFetchTimeout = FClock->After(SlideFetchTimeoutMs, [this, Generation] {
        FFetchTimeout = 0;
        FetchDone(Generation, false, QString());
    });
    QPointer<TfmSlideShow> Self(this);
    QueuePortalCommand(AlbumInfoQueue, AnsiToWide(Command), true, [Self, Generation, Target](bool Ok) {
        if (Self)
            Self->FetchDone(Generation, Ok && QFileInfo(Target).isFile(), Target);
    });
}

void TfmSlideShow::FetchDone(int Generation, bool Ok, const QString &FileName)
{
    if (Generation != FFetchGeneration)
        return;  // late answer of a request given up
    ++FFetchGeneration;
    if (FFetchTimeout)
        FClock->Cancel(FFetchTimeout);
    FFetchTimeout = 0;
    if (Source == 2 || Source == 3) {
        if (!Ok || ViewWebAlbum.LocalFile == QLatin1String("e"))
            ViewWebAlbum.LocalFile.clear();
        FinishTick(Ok ? ViewWebAlbum.LocalFile : QString());
        return;
    }
    if (!Ok && SlideConfig.PlayState.load() != 0) {
        // A failed download: go on with the next address; when every address
        // has failed in a row the show ends.
        if (++FFailedFetches < (Pictures ? Pictures->Count() : 0)) {
            StepIndex(true);
            if (SlideConfig.PlayState.load() == 1 && Navigation.load() != 2) {
                FinishTick(QString());
                return;
            }
            FetchAddress();
            return;
        }
        ShowInfoBox(QStringLiteral("没有满足条件的可播放图片！"));
        SlideConfig.PlayState.store(0);
    }
    FinishTick(Ok ? FileName : QString());
}

void TfmSlideShow::FinishTick(const QString &Fetched)
{
    if (FThread) {
        // Go on once the running transition has ended.
        FAfterTransition = [this, Fetched] { FinishTick(Fetched); };
        return;
    }
    if (SlideConfig.PlayState.load() == 0) {
        Busy = false;
        AnimationRunning.store(false);
        close();
        return;
    }
    FTransitionStarted = false;
    try {
        const int Result = Source >= 2 && Source <= 5 ? LoadFetchedPicture(Fetched) : LoadListPicture();
        if (Result == 0) {
            ShowInfoBox(QStringLiteral("没有满足条件的可播放图片！"));
            SlideConfig.PlayState.store(0);
        } else if (Result == 1) {
            ShowPicture();
        }
    } catch (...) {
    }
    EndTick();
}

void TfmSlideShow::EndTick()
{
    Navigation.store(-1);
    if (SlideConfig.PlayState.load() == 0) {
        Busy = false;
        close();
        return;
    }
    // A show with transitions leaves the timer to the transition thread; when
    // no transition started (nothing could be shown) the timer goes on here so
    // the show does not stall.
    const bool ByThread = (Source == 1 || Source == 3 || Source == 6 || Source == 7) && FTransitionStarted;
    if (!ByThread)
        TimerSlide->SetEnabled(SlideConfig.PlayState.load() == 2);
    Busy = false;
}

int TfmSlideShow::LoadListPicture()
{
    for (;;) {
        if (!Pictures || Pictures->Count() == 0)
            return 0;
        if (SlideConfig.PlayState.load() == 0)
            return -1;
        if (Index < 0 || Index >= Pictures->Count())
            Index = 0;
        const AnsiString Entry = (*Pictures)[Index];
        TBitmap Loaded;
        const bool Ok = LoadPictureForBox(AnsiToWide(Entry), Loaded, SlideScreenWidth, SlideScreenHeight);
        if (Ok && (!SlideConfig.bViewBigImage ||
                   int64_t(Loaded.Width()) * Loaded.Height() >= MinPixelCount())) {
            FPicture.Assign(Loaded);
            CurrentFile = Entry;
            return 1;
        }
        // Too small for the big-pictures setting is a choice, and an archive
        // or a movie in the folder is no picture of the show; a picture file
        // that does not open is named at the end.
        if (!Ok && IsPictureFile(Entry) && !Unreadable.contains(AnsiToWide(Entry)))
            Unreadable << AnsiToWide(Entry);
        Pictures->Delete(Index);
        StepIndex(false);
    }
}

int TfmSlideShow::LoadFetchedPicture(const QString &FileName)
{
    if (FileName.isEmpty() || SlideConfig.PlayState.load() == 0)
        return -1;
    TBitmap Loaded;
    if (!LoadPictureFile(Loaded, FileName, 1))
        return -1;
    if (SlideConfig.bViewBigImage && int64_t(Loaded.Width()) * Loaded.Height() < MinPixelCount())
        return -1;
    FPicture.Assign(Loaded);
    CurrentFile = WideToAnsiPath(FileName);
    return 1;
}

void TfmSlideShow::ShowPicture()
{
    const int SW = SlideScreenWidth, SH = SlideScreenHeight;
    int FW = 0, FH = 0;
    bool Fitted;
    switch (Style.FitDownOnly ? 0 : SlideConfig.ShowType) {
    case 1:
        Fitted = FitPictureSize(FPicture, SW, SH, FW, FH);
        break;
    case 2:
        FW = SW;
        FH = SH;
        Fitted = !FPicture.Empty();
        break;
    default:
        Fitted = FitPictureSizeDown(FPicture, SW, SH, FW, FH);
        break;
    }
    if (!Fitted || FW <= 0 || FH <= 0)
        return;

    const bool Transition = WithTransitions(Source);
    TBitmap Shown;
    int Number = 0;
    if (!Transition) {
        if (SlideConfig.ShowType == 2) {
            ResizeGraphic(FPicture, SW, SH, 0);
            Shown.Assign(FPicture);
        } else {
            const int B = FW > 100 && FH > 100 ? 5 : FW > 50 && FH > 50 ? 3 : 2;
            int PW = FW, PH = FH;
            if (FW + 2 * B > SW || FH + 2 * B > SH) {
                PW = std::max(1, FW - 2 * B);
                PH = std::max(1, FH - 2 * B);
                Shown.SetPixelFormat(pf24bit);
                Shown.SetSize(FW, FH);
            } else {
                Shown.SetPixelFormat(pf24bit);
                Shown.SetSize(FW + 2 * B, FH + 2 * B);
            }
            ResizeGraphic(FPicture, PW, PH, 0);
            FillBitmap(Shown, FrameColor);
            Shown.Canvas().Draw(B, B, FPicture);
        }
    } else {
        SafeSmoothResize(FPicture, Shown, FW, FH, 0);
        if (Shown.Empty())
            return;
        Number = Effects.Count() > 0 ? 1 + StrToIntDef(Effects[Random(Effects.Count())], 0)
                                     : 1 + Random(SlideEffectCount);
    }

    NextScreen.SetPixelFormat(pf24bit);
    NextScreen.SetSize(SW, SH);
    FillBitmap(NextScreen, SlideConfig.BackColor);
    NextScreen.Canvas().Draw((SW - Shown.Width()) / 2, (SH - Shown.Height()) / 2, Shown);

    TBitmap &Screen = Image1->Bitmap;
    if (Transition) {
        RandomizeTransitionVariant();
        if (Number == 46) {
            NextScreen.SetPixelFormat(pf32bit);
            Screen.SetPixelFormat(pf32bit);
        } else {
            Screen.SetPixelFormat(pf24bit);
        }
        StartTransition(Number);
    } else {
        Screen.Canvas().Draw(0, 0, NextScreen);
        Image1->update();
    }
}

void TfmSlideShow::StartTransition(int Number)
{
    FThread.reset();
    FTransitionStarted = true;
    FThread = std::make_unique<TAnimateThread>(this, Number, FClock);
}

void TfmSlideShow::DrawStep(int Progress)
{
    if (!FThread)
        return;
    try {
        TBitmap &Screen = Image1->Bitmap;
        if (Progress >= 100)
            Screen.Canvas().Draw(0, 0, NextScreen);
        else
            DrawSlideTransition(FThread->Number(), Screen, NextScreen, FThread->Step(), Progress);
        Image1->update();
    } catch (...) {
    }
}

void TfmSlideShow::TransitionEnded(bool Completed)
{
    FThread.reset();
    AnimationRunning.store(false);
    if (Completed && SlideConfig.PlayState.load() == 2)
        TimerSlide->SetEnabled(true);
    if (FAfterTransition) {
        auto Next = std::move(FAfterTransition);
        FAfterTransition = nullptr;
        Next();
    }
    if (FCloseWhenIdle && !Busy) {
        FCloseWhenIdle = false;
        close();
    }
}

// ---------------------------------------------------------------- controls

void TfmSlideShow::keyPressEvent(QKeyEvent *Event)
{
    FormKeyDown(Event->key());
}

void TfmSlideShow::contextMenuEvent(QContextMenuEvent *Event)
{
    PopupMenuSlide->popup(Event->globalPos());
}

void TfmSlideShow::FormKeyDown(int Key)
{
    if (FInKeyDown)
        return;
    FInKeyDown = true;
    try {
        const bool Paused = SlideConfig.PlayState.load() == 1;
        switch (Key) {
        case Qt::Key_Backspace:
        case Qt::Key_PageUp:
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (Paused) {
                Navigation.store(1);
                TimerSlideTimer();
            }
            break;
        case Qt::Key_Pause:
            MenuPauseClick();
            break;
        case Qt::Key_Escape:
            MenuExitClick();
            break;
        case Qt::Key_Space:
        case Qt::Key_PageDown:
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (Paused) {
                ++Index;
                Navigation.store(2);
                TimerSlideTimer();
            }
            break;
        case Qt::Key_End:
            if (Paused) {
                Navigation.store(3);
                TimerSlideTimer();
            }
            break;
        case Qt::Key_Home:
            if (Paused) {
                Navigation.store(0);
                TimerSlideTimer();
            }
            break;
        default:
            break;
        }
    } catch (...) {
    }
    FInKeyDown = false;
}

void TfmSlideShow::MenuPrevClick(QAction *Sender)
{
    FormKeyDown(GetTag(Sender) == 0 ? Qt::Key_Up : Qt::Key_Down);
}

void TfmSlideShow::MenuPauseClick()
{
    if (!MenuPause->isEnabled())
        return;
    TimerSlide->SetEnabled(false);
    SlideConfig.PlayState.store(1);
    PauseRequest.store(true);
    MenuPause->setEnabled(false);
    MenuPlay->setEnabled(true);
    MenuPrev->setEnabled(true);
    MenuNext->setEnabled(true);
}

void TfmSlideShow::MenuPlayClick()
{
    SlideConfig.PlayState.store(2);
    PauseRequest.store(false);
    MenuPause->setEnabled(true);
    MenuPlay->setEnabled(false);
    MenuPrev->setEnabled(false);
    MenuNext->setEnabled(false);
    TimerSlideTimer();
}

void TfmSlideShow::MenuForwardClick(QAction *Sender)
{
    for (QAction *A : {MenuForward, MenuBack, MenuRandom})
        A->setChecked(A == Sender);
    SlideConfig.Order = GetTag(Sender);
}

void TfmSlideShow::MenuAddSpeedClick(QAction *Sender)
{
    if (GetTag(Sender) == 0) {
        if (SlideConfig.Interval > 1000)
            SlideConfig.Interval -= 1000;
    } else if (SlideConfig.Interval < 15000) {
        SlideConfig.Interval += 1000;
    }
}

void TfmSlideShow::PopupMenuSlidePopup()
{
    MenuAddSpeed->setEnabled(SlideConfig.Interval > 1000);
    MenuDecSpeed->setEnabled(SlideConfig.Interval < 15000);
    NEff->setText(Source % 2 == 0 ? QStringLiteral("启用特效") : QStringLiteral("关闭特效"));
}

void TfmSlideShow::NEffClick()
{
    Source ^= 1;
}

void TfmSlideShow::MenuExitClick()
{
    if (!Ready)
        return;
    SlideConfig.PlayState.store(0);
    SlideCancelled.store(true);
    if (FFetchTimeout) {
        // Waiting for the album-info worker: give the request up.
        FClock->Cancel(FFetchTimeout);
        FFetchTimeout = 0;
        ++FFetchGeneration;
        FinishTick(QString());
        return;
    }
    if (!Busy)
        close();
}

void TfmSlideShow::FormCloseQuery(bool &CanClose)
{
    if (Busy || !Ready) {
        CanClose = false;
        return;
    }
    TimerSlide->SetEnabled(false);
    if (FThread) {
        // Closes once the transition has stopped.
        FCloseWhenIdle = true;
        FThread->Terminate();
        CanClose = false;
    }
}

void TfmSlideShow::WMSlidePause()
{
    ResumeAfterPause.store(MenuPause->isEnabled());
    PauseRequest.store(true);
}

void TfmSlideShow::WMSlideResume()
{
    if (ResumeAfterPause.load() && MenuPlay->isEnabled())
        MenuPlayClick();
}

// ---------------------------------------------------------------- entry

TfmSlideShow *SlideShowWindow()
{
    return Running.data();
}

TfmSlideShow *BeginSlideShow(const QString &Folder, int Source, const QString &StartFile, bool ShowCounting,
                             TStringList *Files, TColor BackColor, const QString &ResumeFile,
                             const TSlideShowStyle &Style)
{
    if (Running || LocalWindowExists(QLatin1String(SlideWindowClass))) {
        ShowInfoBox(QStringLiteral("已经运行了一个 Ovix 幻灯片(或相册程序)，请先关闭该幻灯片(或相册程序)后再运行！"));
        return nullptr;
    }
    LoadSlideConfig();
    AnimationRunning.store(false);
    FirstTick.store(true);
    SlideCancelled.store(false);
    SlideConfig.PlayState.store(2);
    PauseRequest.store(false);
    ResumeAfterPause.store(false);
    Navigation.store(-1);
    if (const QScreen *S = QGuiApplication::primaryScreen()) {
        SlideScreenWidth = S->geometry().width();
        SlideScreenHeight = S->geometry().height();
    }

    SlideConfig.BackColor = BackColor;
    auto *Form = new TfmSlideShow;
    Form->SetStyle(Style);
    Form->TimerSlide->SetEnabled(false);
    Form->Folder = Folder.isEmpty() ? AnsiString() : WideToAnsiPath(WideAddTrailingBackslash(Folder));
    Form->Source = std::clamp(Source, 0, 7);

    Form->Pictures = Files ? Files : &Form->OwnList;
    if (!Files && (Form->Source == 0 || Form->Source == 1)) {
        if (ShowCounting) {
            LoadSlideConfig();
            SlideConfig.BackColor = BackColor;
            ShowCountingPrompt();
        }
        // Collected on a worker so the prompt's cancel button stays live.
        QEventLoop Loop;
        TStringList Found;
        QStringList Unreadable;
        const QString Where = AnsiToWide(Form->Folder);
        const bool Recursive = SlideConfig.ShowSubFolder;
        const bool Hidden = OvixConfig.BrowHideFile;
        std::thread Worker([&Found, &Unreadable, &Loop, Where, Recursive, Hidden] {
            AddFolderPictures(Where, Found, Recursive, Hidden, {}, {}, &Unreadable);
            QMetaObject::invokeMethod(&Loop, "quit", Qt::QueuedConnection);
        });
        Loop.exec();
        Worker.join();
        Form->OwnList.Assign(Found);
        CloseStatSlideInfo();
        if (SlideCancelled.load()) {
            delete Form;
            return nullptr;
        }
        if (!Unreadable.isEmpty()) {
            ShowInfoBox(UnreadableNamesMessage(Unreadable));
            delete Form;
            return nullptr;
        }
    }
    // A collected folder comes in its list's order already.
    if (!Style.KeepListOrder && Files)
        Form->Pictures->Sort();
    if (Form->Pictures->Count() == 0 && (Form->Source == 0 || Form->Source == 1)) {
        ShowInfoBox(QStringLiteral("幻灯片播放至少要有一个图像文件！"));
        delete Form;
        SaveSlideConfig();
        return nullptr;
    }
    Form->CurrentFile = SlideConfig.bContinueView ? WideToAnsiPath(ResumeFile) : AnsiString();
    if (Form->CurrentFile.empty())
        Form->CurrentFile = WideToAnsiPath(StartFile);
    Form->Busy = false;
    TBitmap &Screen = Form->Image1->Bitmap;
    Screen.SetPixelFormat(pf24bit);
    Screen.SetSize(SlideScreenWidth, SlideScreenHeight);
    FillBitmap(Screen, BackColor);
    return Form;
}

void EndSlideShow(TfmSlideShow *Form, AnsiString &LastFile)
{
    QStringList Unreadable;
    if (Form) {
        LastFile = Form->CurrentFile;
        Unreadable = Form->Unreadable;
    }
    delete Form;
    SaveSlideConfig();
    if (!Unreadable.isEmpty())
        ShowInfoBox(QStringLiteral("无法打开指定的图片文件！\r\n\r\n") + NamesForMessage(Unreadable));
}

void PlaySlideShow(const QString &Folder, int Source, const QString &StartFile, AnsiString &LastFile,
                   bool ShowCounting, TStringList *Files, TColor BackColor, const QString &ResumeFile,
                   const TSlideShowStyle &Style)
{
    LastFile.clear();
    TfmSlideShow *Form =
        BeginSlideShow(Folder, Source, StartFile, ShowCounting, Files, BackColor, ResumeFile, Style);
    if (!Form)
        return;
    // The whole screen, also where no window manager handles the full-screen state.
    Form->setGeometry(0, 0, SlideScreenWidth, SlideScreenHeight);
    Form->setWindowState(Qt::WindowFullScreen);
    Form->ShowModal();
    EndSlideShow(Form, LastFile);
}
