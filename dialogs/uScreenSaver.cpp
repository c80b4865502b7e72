#include "dialogs/uScreenSaver.h"

#include "animation/uSlideEffect.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "dialogs/uLibState.h"
#include "dialogs/uSlideSetup.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCursor>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace {

int ScreenWidth = 0, ScreenHeight = 0;
// The last mouse position of this load of the library.
QPoint LastMouse(-1, -1);

void FillSolid(TBitmap &Bitmap, TColor Color)
{
    // Texts leave the brush clear; a fill covers what was drawn before.
    Bitmap.Canvas().Brush.Style = bsSolid;
    Bitmap.Canvas().Brush.Color = Color;
    Bitmap.Canvas().FillRect(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
}

QString HostExeName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

TSlideConfig &Config()
{
    return ScreenSaverConfig.Slide;
}

} // namespace

QString ScreenSaverViewIniName()
{
    return AnsiToWide(GetWindowsDir()) + QStringLiteral("/OvixScrView.ini");
}

void PostToSlideShow(int Message)
{
    if (TfmSlideShow *Show = SlideShowWindow()) {
        QPointer<TfmSlideShow> Target(Show);
        QMetaObject::invokeMethod(
            Show,
            [Target, Message] {
                if (!Target)
                    return;
                if (Message == WM_SLIDEPAUSE)
                    Target->WMSlidePause();
                else
                    Target->WMSlideResume();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!LocalWindowExists(QLatin1String(SlideWindowClass)))
        return;
    // Posted: the answer is not awaited on this thread.
    std::thread([Message] { SendLocalMessage(QLatin1String(SlideWindowClass), QByteArray::number(Message), 2000); })
        .detach();
}

TMainForm::TMainForm() : TForm(nullptr), FClock(SlideClock)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Image1 = new TSlideImage(this);
    setCentralWidget(Image1);
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("#MainForm { background-color: black; }"));

    Randomize();
    Timer = std::make_unique<TSlideTimer>(FClock);
    Timer->SetInterval(200);
    Timer->OnTimer = [this] { TimerTimer(); };
    FFirstTick = true;
    Initialised = LoadScreenSaverSettings();
    // The window is named as the saver's settings name it, in task lists too.
    SetCaption(ScreenSaverConfig.Title.isEmpty() ? QStringLiteral("Ovix 屏幕保护程序") : ScreenSaverConfig.Title);
    Busy = false;
}

TMainForm::~TMainForm()
{
    SlideCancelled.store(true);
    if (FCollector.joinable())
        FCollector.join();
    if (FPending)
        FClock->Cancel(FPending);
    Timer.reset();
    if (FActivated) {
        try {
            TmhQuickIni Ini(ScreenSaverViewIniName());
            Ini.WriteString("PrevViewFile", WideToAnsi(HostExeName()), CurrentFile);
        } catch (...) {
        }
        PostToSlideShow(WM_SLIDERESUME);
    }
}

void TMainForm::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!FActivated)
        FormActivate();
}

void TMainForm::FormActivate()
{
    FActivated = true;
    Busy = false;
    PostToSlideShow(WM_SLIDEPAUSE);
    setCursor(Qt::BlankCursor);
    // Movements count from where the cursor is now: the event a window gets
    // when it appears under the cursor does not end it, a single real move does.
    LastMouse = QCursor::pos();

    ScreenWidth = 800;
    ScreenHeight = 600;
    if (const QScreen *S = QGuiApplication::primaryScreen()) {
        ScreenWidth = S->geometry().width();
        ScreenHeight = S->geometry().height();
    }
    Config().PlayState.store(2);
    TBitmap &Screen = Image1->Bitmap;
    Screen.SetPixelFormat(pf24bit);
    Screen.SetSize(ScreenWidth, ScreenHeight);
    FillSolid(Screen, Config().BackColor);
    FrameColour = clWhite;
    Screen.Canvas().Font.Color = clWhite;
    Screen.Canvas().Font.Style = {fsBold};
    DrawCentred(QStringLiteral("正在统计播放的图片信息，请稍候。。。"), 20, (height() - 50) / 2);
    Image1->update();

    // The folder is searched on a worker so input can end the saver meanwhile.
    const QString Folder = ScreenSaverConfig.ViewFolder;
    const bool Recursive = Config().ShowSubFolder;
    QPointer<TMainForm> Self(this);
    if (Folder.isEmpty()) {
        // No folder chosen: nothing to search; the first step says so.
        QMetaObject::invokeMethod(
            this, [Self] {
                if (Self)
                    Self->CollectDone(TStringList());
            },
            Qt::QueuedConnection);
        return;
    }
    FCollector = std::thread([Self, Folder, Recursive] {
        TStringList Found;
        // Hidden files stay out, as the list leaves them out by default.
        AddFolderPictures(Folder, Found, Recursive, false, {},
                          [](const AnsiString &Name) { return HasPictureExtension(AnsiToWide(Name)); });
        QMetaObject::invokeMethod(
            qApp, [Self, Found] {
                if (Self)
                    Self->CollectDone(Found);
            },
            Qt::QueuedConnection);
    });
}

void TMainForm::CollectDone(const TStringList &Found)
{
    if (FCollector.joinable())
        FCollector.join();
    if (Config().PlayState.load() == 0)
        return;
    Pictures.Assign(Found); // in the list's order
    Index = -1;
    if (Config().bContinueView) {
        TmhQuickIni Ini(ScreenSaverViewIniName());
        const AnsiString Prev = Ini.ReadString("PrevViewFile", WideToAnsi(HostExeName()), "");
        if (!Prev.empty())
            Index = Pictures.IndexOf(Prev);
    }
    if (Index == -1) {
        if (Config().Order == 0)
            Index = 0;
        else if (Config().Order == 1)
            Index = Pictures.Count() - 1;
    }
    TStringList Numbers;
    ParseEffectList(Numbers, Config().SlideEffect, SlideEffectCount);
    EffectList.Clear();
    while (Numbers.Count() > 0) {
        const int I = Random(Numbers.Count());
        EffectList.Add(Numbers[I]);
        Numbers.Delete(I);
    }
    ModeList.clear();
    if (ScreenSaverConfig.ViewDirect)
        ModeList << QStringLiteral("0");
    // With neither mode set, pictures come with transitions (the default).
    if (ScreenSaverConfig.ViewSlide || !ScreenSaverConfig.ViewDirect)
        for (int I = 0; I < 5; ++I)
            ModeList << QStringLiteral("1");
    Timer->SetEnabled(true);
}

int TMainForm::MinPixelCount() const
{
    static const int Levels[] = {50000, 100000, 300000, 500000, 800000, 1000000, 2000000};
    const int L = Config().iViewBigImage;
    return L >= 0 && L <= 6 ? Levels[L] : 3000000;
}

void TMainForm::StepIndex(bool Advance)
{
    const int Count = Pictures.Count();
    if (Config().Order == 0) {
        if (Advance)
            ++Index;
        if (Index < 0 || Index >= Count)
            Index = 0;
    } else if (Config().Order == 1) {
        --Index;
        if (Index < 0 || Index >= Count)
            Index = Count - 1;
    } else {
        Index = Random(std::max(1, Count));
    }
}

void TMainForm::TimerTimer()
{
    if (Busy)
        return;
    Timer->SetInterval(Config().Interval);
    if (Config().PlayState.load() == 0)
        return;
    Busy = true;
    Timer->SetEnabled(false);
    bool Advance = true;
    if (Config().Order == 0) {
        Advance = !FFirstTick;
        FFirstTick = false;
    }
    StepIndex(Advance);
    TBitmap Picture;
    try {
        if (FindPicture(Picture)) {
            CurrentFile = Pictures[Index];
            ShowPicture(Picture);
            if (FPending)
                return;  // the transition finishes the step
        } else if (Pictures.Count() == 0) {
            DrawErrorScreen();
        }
    } catch (...) {
    }
    FinishStep();
}

bool TMainForm::FindPicture(TBitmap &Picture)
{
    for (;;) {
        if (Pictures.Count() == 0 || Config().PlayState.load() == 0)
            return false;
        if (Index < 0 || Index >= Pictures.Count())
            Index = 0;
        const bool Ok = LoadPictureForBox(AnsiToWide(Pictures[Index]), Picture, ScreenWidth, ScreenHeight);
        if (Ok && (!Config().bViewBigImage || int64_t(Picture.Width()) * Picture.Height() >= MinPixelCount()))
            return true;
        Pictures.Delete(Index);
        StepIndex(false);
    }
}

void TMainForm::ShowPicture(TBitmap &Picture)
{
    const int SW = ScreenWidth, SH = ScreenHeight;
    int W = 0, H = 0;
    bool Fitted;
    switch (Config().ShowType) {
    case 1:
        Fitted = FitPictureSize(Picture, SW, SH, W, H);
        break;
    case 2:
        W = SW;
        H = SH;
        Fitted = !Picture.Empty();
        break;
    default:
        Fitted = FitPictureSizeDown(Picture, SW, SH, W, H);
        break;
    }
    if (!Fitted || W <= 0 || H <= 0 || ModeList.isEmpty())
        return;
    const bool Transition = ModeList[Random(int(ModeList.size()))] == QLatin1String("1");
    TBitmap Canvas;
    int Effect = 0;
    if (Transition) {
        SafeSmoothResize(Picture, Canvas, W, H, 0);
        Effect = EffectList.Count() > 0 ? 1 + StrToIntDef(EffectList[Random(EffectList.Count())], 0)
                                        : 1 + Random(SlideEffectCount);
    } else {
        int D = 0;
        if (Config().ShowType == 2)
            ResizeGraphic(Picture, W, H, 0);
        else
            D = W > 100 && H > 100 ? 5 : W > 50 && H > 50 ? 3 : 2;
        Canvas.SetPixelFormat(pf24bit);
        if (SW - 2 * D < W || SH - 2 * D < H) {
            Canvas.SetSize(W, H);
            if (D > 0)
                ResizeGraphic(Picture, std::max(1, W - 2 * D), std::max(1, H - 2 * D), 0);
        } else {
            Canvas.SetSize(W + 2 * D, H + 2 * D);
        }
        FillSolid(Canvas, FrameColour);
        Canvas.Canvas().Draw(D, D, Picture);
    }
    FFrame.SetPixelFormat(pf24bit);
    FFrame.SetSize(SW, SH);
    FillSolid(FFrame, Config().BackColor);
    FFrame.Canvas().Draw((SW - Canvas.Width()) / 2, (SH - Canvas.Height()) / 2, Canvas);
    LastEffect = Effect;
    TBitmap &Screen = Image1->Bitmap;
    if (!Transition) {
        Screen.SetPixelFormat(pf24bit);
        Screen.Canvas().Draw(0, 0, FFrame);
        Image1->update();
        return;
    }
    FProgress = 0;
    FStep = Effect == 43 ? 2 : Effect == 69 ? 1 : 4;
    RandomizeTransitionVariant();
    if (Effect == 46) {
        FFrame.SetPixelFormat(pf32bit);
        Screen.SetPixelFormat(pf32bit);
    } else {
        Screen.SetPixelFormat(pf24bit);
    }
    FPending = FClock->After(0, [this] { TransitionStep(); });
}

void TMainForm::TransitionStep()
{
    FPending = 0;
    if (SlideCancelled.load() || FProgress >= 100) {
        FinishStep();
        return;
    }
    FProgress = std::min(100, FProgress + FStep);
    try {
        TBitmap &Screen = Image1->Bitmap;
        if (FProgress < 100)
            DrawSlideTransition(LastEffect, Screen, FFrame, FStep, FProgress);
        else
            Screen.Canvas().Draw(0, 0, FFrame);
        Image1->update();
    } catch (...) {
    }
    if (FProgress >= 100) {
        FinishStep();
        return;
    }
    FPending = FClock->After(35, [this] { TransitionStep(); });
}

void TMainForm::FinishStep()
{
    if (Config().PlayState.load() != 0)
        Timer->SetEnabled(true);
    Busy = false;
    if (Config().PlayState.load() == 0)
        close();
}

void TMainForm::DrawCentred(const QString &Text, int Size, int Y)
{
    TCanvas &C = Image1->Bitmap.Canvas();
    C.Font.SetSize(Size);
    C.Brush.Style = bsClear;
    C.TextOut((Image1->Bitmap.Width() - C.TextWidth(Text)) / 2, Y, Text);
}

void TMainForm::DrawErrorScreen()
{
    TBitmap &Screen = Image1->Bitmap;
    FillSolid(Screen, Config().BackColor);
    Screen.Canvas().Font.Color = clWhite;
    Screen.Canvas().Font.Style = {fsBold};
    const QString Line = QString(49, QLatin1Char('-'));
    DrawCentred(ScreenSaverConfig.Title, 20, 15);
    DrawCentred(Line, 20, 50);
    DrawCentred(ScreenSaverConfig.Author, 12, 100);
    if (!ScreenSaverConfig.AuthorEmail.trimmed().isEmpty())
        DrawCentred(QStringLiteral("电子邮件：") + ScreenSaverConfig.AuthorEmail, 12, 130);
    DrawCentred(Line, 20, 160);
    DrawCentred(QStringLiteral("你的屏幕保护设置有错，无可浏览图片"), 15, 210);
    DrawCentred(MissingPicturesText(), 15, 250);
    // The saver's folder is chosen in the main window's folder menu only.
    DrawCentred(QStringLiteral("请在Ovix文件夹的右键菜单中选择“设为屏保文件夹”进行设置！"), 15, 290);
    Image1->update();
}

QString TMainForm::MissingPicturesText() const
{
    const QString Folder = ScreenSaverConfig.ViewFolder;
    if (Folder.isEmpty())
        return QStringLiteral("还没有设置屏保文件夹");
    // A long path keeps its start and its end on the screen.
    QFont Font = Image1->Bitmap.Canvas().Font.ToQFont();
    Font.setPixelSize(20);
    const QString Shown = QFontMetrics(Font).elidedText(QDir::toNativeSeparators(Folder), Qt::ElideMiddle,
                                                        std::max(200, ScreenWidth - 400));
    if (!QFileInfo(Folder).isDir())
        return QStringLiteral("屏保文件夹“%1”不存在").arg(Shown);
    return QStringLiteral("屏保文件夹“%1”中没有可浏览的图片").arg(Shown);
}

void TMainForm::EndSaver()
{
    Timer->SetEnabled(false);
    Config().PlayState.store(0);
    SlideCancelled.store(true);
    if (!Busy)
        close();
}

void TMainForm::MouseMoved(const QPoint &Pos)
{
    if (LastMouse.x() >= 0 && LastMouse.y() >= 0 &&
        std::abs(Pos.x() - LastMouse.x()) + std::abs(Pos.y() - LastMouse.y()) >= 5) {
        EndSaver();
        return;
    }
    LastMouse = Pos;
}

void TMainForm::keyPressEvent(QKeyEvent *)
{
    EndSaver();
}

void TMainForm::mousePressEvent(QMouseEvent *)
{
    EndSaver();
}

void TMainForm::mouseMoveEvent(QMouseEvent *Event)
{
    MouseMoved(Event->globalPosition().toPoint());
}

bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Image1) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            EndSaver();
            return true;
        case QEvent::MouseMove:
            MouseMoved(static_cast<QMouseEvent *>(Event)->globalPosition().toPoint());
            return true;
        default:
            break;
        }
    }
    return TForm::eventFilter(Watched, Event);
}

void TMainForm::FormCloseQuery(bool &CanClose)
{
    // A step in progress closes the window when it ends.
    CanClose = !Busy;
    if (CanClose) {
        Timer->SetEnabled(false);
        SlideCancelled.store(true);
    }
}

void RunScreenSaverWindow()
{
    SlideCancelled.store(false);
    TMainForm Form;
    if (!Form.Initialised)
        return;
    if (const QScreen *S = QGuiApplication::primaryScreen())
        Form.setGeometry(S->geometry());
    Form.setWindowState(Qt::WindowFullScreen);
    try {
        Form.ShowModal();
    } catch (...) {
    }
}
