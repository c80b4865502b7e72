// Actions the view window runs a moment after they are asked for: the form
// timer with one pending action and the timer pool (pending frame tool, exit,
// crop to the selection, the rotating status advertising text).
#include "viewer/uView.h"

#include "viewer/uViewHost.h"
#include "online/ui/uWebLogin.h"
#include "core/uWebAlbumView.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/TimerPool.h"
#include "viewer/uUndoList.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// Deferred actions without a view window, by number, each on its own
// single-shot timer (main thread).
QTimer *OwnActionTimer(int Action, bool Make)
{
    // Never destroyed, so a timer still waiting as the program ends stays reachable.
    static auto *Timers = new QHash<int, QTimer *>;
    QTimer *Timer = Timers->value(Action);
    if (!Timer && Make) {
        Timer = new QTimer;
        Timer->setSingleShot(true);
        Timers->insert(Action, Timer);
    }
    return Timer;
}

} // namespace

void PostViewAction(int Action, int DelayMs, std::function<void()> Run)
{
    if (fmView) {
        fmView->PostTimerAction(Action, DelayMs, std::move(Run));
        return;
    }
    QTimer *Timer = OwnActionTimer(Action, true);
    Timer->stop();
    QObject::disconnect(Timer, nullptr, nullptr, nullptr);
    QObject::connect(Timer, &QTimer::timeout, Timer, [Run = std::move(Run)] {
        if (Run)
            Run();
    });
    Timer->start(DelayMs);
}

void StopViewAction(int Action)
{
    if (fmView)
        fmView->StopTimerAction(Action);
    else if (QTimer *Timer = OwnActionTimer(Action, false))
        Timer->stop();
}

bool ViewActionPending(int Action)
{
    if (fmView)
        return fmView->TimerActionPending(Action);
    QTimer *Timer = OwnActionTimer(Action, false);
    return Timer && Timer->isActive();
}

void TfmView::CreateTimerActions()
{
    TimerViewImg->setSingleShot(true);
    TimerViewImg->setInterval(100);
    connect(TimerViewImg, &QTimer::timeout, this, [this] { TimerViewImgTimer(); });
    tpTimer->OnTimer = [this](TLMDTimerPool *, int Ident, int) { tpTimerTimer(Ident); };
}

void TfmView::PostTimerAction(int Code, int DelayMs, std::function<void()> Run)
{
    {
        const std::lock_guard<std::mutex> Lock(FPostLock);
        FPostedCode = Code;
        FPostedRun = std::move(Run);
    }
    // The timer itself is started on the window's thread.
    QPointer<TfmView> Self(this);
    auto Start = [Self, DelayMs] {
        if (Self)
            Self->TimerViewImg->start(std::max(0, DelayMs));
    };
    if (QThread::currentThread() == thread())
        Start();
    else
        QMetaObject::invokeMethod(this, Start, Qt::QueuedConnection);
}

void TfmView::PostPoolTimerAction(int Code)
{
    {
        const std::lock_guard<std::mutex> Lock(FPostLock);
        FPoolCode = Code;
    }
    tpTimer->Enable(22);
}

void TfmView::StopTimerAction(int Code)
{
    if (TimerActionPending(Code))
        TimerViewImg->stop();
}

bool TfmView::TimerActionPending(int Code) const
{
    const std::lock_guard<std::mutex> Lock(FPostLock);
    return TimerViewImg->isActive() && FPostedCode == Code;
}

void TfmView::TimerViewImgTimer()
{
    TimerViewImg->stop();
    TimerViewImg->setInterval(10);
    int Code;
    std::function<void()> Run;
    {
        const std::lock_guard<std::mutex> Lock(FPostLock);
        Code = FPostedCode;
        Run = std::move(FPostedRun);
        FPostedRun = nullptr;
    }
    if (Run) {
        Run();
        return;
    }
    if (auto Handler = TimerActionHandlers.find(Code); Handler != TimerActionHandlers.end()) {
        if (Handler->second)
            Handler->second();
        return;
    }
    switch (Code) {
    case 1:
        // The filter tree answers its clicks again.
        FPSTreeQuiet = false;
        break;
    case 2:
    case 3:
        // Served through TimerActionHandlers or a posted closure only.
        break;
    case 12:
        ShowAdFrames();
        break;
    case 9:
        if (Host)
            Host->OpenPortalPage(GetTag(this) % 60);
        break;
    case 10:
        if (ViewHidden && !ViewWebAlbum.LocalFile.isEmpty())
            ShowViewWindow(-3, ViewWebAlbum.LocalFile);
        break;
    case 11: {
        // A fast run of downloads switches pictures no faster than about a second.
        QPointer<TfmView> Self(this);
        QTimer::singleShot(PaceImageSwitch(), this, [Self] {
            if (Self && !Self->ViewHidden && !ViewWebAlbum.LocalFile.isEmpty())
                Self->LoadAndShowPicture(ViewWebAlbum.LocalFile, false);
        });
        break;
    }
    case 1000:
        DiscardEdits();
        close();
        break;
    default:
        RunOnlineEdit(Code);
        break;
    }
}

void TfmView::RunOnlineEdit(int Code)
{
    if (!ViewHidden)
        return;
    // Whatever happens below, the window is left without picture or steps.
    struct TReset {
        TfmView *View;
        ~TReset()
        {
            ResetUndoList(View->UndoList);
            View->Image1->Clear();
            View->Image1->InvalidateCache();
        }
    } Reset{this};
    const QString File = ViewWebAlbum.LocalFile;
    if (File.isEmpty() || !IsSavableFileType(WideToAnsiPath(File))) {
        ShowInfoBox(QStringLiteral("当前浏览文件不支持在线处理！"));
        return;
    }
    MyViewContent.ViewInfo.FrameIndex = 0;
    MyViewContent.ViewInfo.FrameCount = 1;
    int Frame = 0, Frames = 1;
    TBitmap &Picture = Image1->Picture().Bitmap();
    const bool Loaded = LoadPictureFrame(Picture, File, Frame, Frames, 1);
    if (!Loaded || Frames > 1) {
        if (Frames > 1)
            ShowInfoBox(QStringLiteral("当前浏览文件不是单帧图片，不能进行在线处理！"));
        return;
    }
    Image1->InvalidateCache();
    MyViewContent.ViewInfo.FileName = File;
    TakeShownFacts(File, Picture.LoadFacts);
    TakeShownFileStamp();
    ViewMode = vmWebPage;
    switch (Code) {
    case 13: MenuStampClick(10); break;
    case 14: MenuStampClick(0); break;
    case 15: MenuAddFrameClick(MenuAddCard); break;
    case 16: MenuStampClick(1); break;
    case 21: NRotate270Click(MenuRotate270); break;
    case 22: NRotate270Click(MenuRotate180); break;
    case 23: NRotate270Click(MenuRotate90); break;
    case 24: NRotate270Click(MenuRotateH); break;
    case 25: NRotate270Click(MenuRotateV); break;
    case 125:
        MenuLastFilter->setProperty("Tag", 100);
        MenuLastFilter->setProperty("Hint", MenuEffect->menuAction()->property("Hint"));
        RunEffectMenuItem(MenuLastFilter);
        break;
    case 200: MenuClickSetWallPaper(MenuSetWallPaperCenter); break;
    case 201: MenuClickSetWallPaper(NSetWallPaperTitled); break;
    case 202: MenuClickSetWallPaper(MenuSetWallPaperStretch); break;
    default: return;
    }
    hide();
    ViewHidden = true;
    if (HasUndoSteps(UndoList) &&
        ConfirmOkCancel(QStringLiteral("已经完成照片处理，是否自动上传覆盖网上相册原图？\r\n\r\n"
                                       "注意：上传成功后将无法恢复网上相册中的原图！")) == QMessageBox::Ok)
        MenuSaveClick();
}

void TfmView::tpTimerTimer(int Ident)
{
    if (Ident == 22) {
        int Code;
        {
            const std::lock_guard<std::mutex> Lock(FPostLock);
            Code = FPoolCode;
        }
        if (Code >= 11 && Code <= 60)
            RunPendingFrameTool();
        else if (Code == 71)
            NExitClick();
    } else if (Ident == 27) {
        ShowNextAdText();
    }
}

void TfmView::SetAdTextLines(const QStringList &Lines)
{
    AdTextLines = Lines;
    if (Lines.isEmpty())
        tpTimer->Disable(27);
    else
        tpTimer->Enable(27);
}

void TfmView::ShowNextAdText()
{
    if (AdTextLines.isEmpty())
        return;
    if (AdTextIndex < 0 || AdTextIndex >= AdTextLines.size())
        AdTextIndex = 0;
    const QString Line = AdTextLines[AdTextIndex++];
    const int Eq = int(Line.indexOf(QLatin1Char('=')));
    // A line whose caption is empty is skipped on its tick.
    if (Eq <= 0)
        return;
    const QString Caption = Line.left(Eq).trimmed();
    const QString Address = Line.mid(Eq + 1).trimmed();
    // The window in front shows it: this one, or the main window.
    QWidget *Label = bsSkinurlTextAd;
    if (Host && (ViewHidden || Host->MainWindowInFront()) && Host->TextAdLink())
        Label = Host->TextAdLink();
    else if (ViewHidden)
        return;
    if (auto *Text = qobject_cast<QLabel *>(Label))
        Text->setText(Caption);
    else if (auto *Button = qobject_cast<QAbstractButton *>(Label))
        Button->setText(Caption);
    Label->setToolTip(Address);
}
