#include "updater/uBlank.h"

#include "core/uZyBaseLib.h"
#include "core/uZyMessageLib.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/SysUtils.h"
#include "updater/uManCommand.h"
#include "updater/uSilentUpdate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <future>
#include <memory>

const QString UpdateWindowClass = QStringLiteral("OvixUpdate");

namespace {

constexpr int FirstInterval = 30;
constexpr int AfterInstallMs = 10000;
// 601 waits of 100 ms between passes.
constexpr int RetryMs = 60100;

// Runs Fn on Target's thread and waits for it, giving up when Stop is set or
// Target is gone.
void CallOnWindow(QObject *Target, const std::atomic<bool> &Stop, std::function<void()> Fn)
{
    auto Done = std::make_shared<std::promise<void>>();
    auto Finished = Done->get_future();
    QPointer<QObject> Guard(Target);
    QMetaObject::invokeMethod(
        Target,
        [Guard, Fn, Done] {
            if (Guard)
                Fn();
            Done->set_value();
        },
        Qt::QueuedConnection);
    while (Finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (Stop.load())
            return;
}

} // namespace

TfmBlank::TfmBlank(const QStringList &Args, const TUpdateLogin &Login, const QString &ProgramFolder)
    : TForm(nullptr), FArgs(Args), FLogin(Login), FProgramFolder(ProgramFolder)
{
    setObjectName(QStringLiteral("fmBlank"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    resize(115, 34);
    move(-200, 0);
    TimerOperate = new QTimer(this);
    TimerOperate->setObjectName(QStringLiteral("TimerOperate"));
    TimerOperate->setSingleShot(false);
    connect(TimerOperate, &QTimer::timeout, this, &TfmBlank::TimerOperateTimer);
    FRetry = new QTimer(this);
    FRetry->setSingleShot(true);
    FRetry->setInterval(RetryMs);
    connect(FRetry, &QTimer::timeout, this, &TfmBlank::StartPass);
    FServer = new TLocalMessageServer(this);
    FServer->OnMessage = [](const QByteArray &) { return 0; };
    FServer->Listen(UpdateWindowClass);
}

TfmBlank::~TfmBlank()
{
    if (FUpdate)
        FUpdate->Stop = true;
    if (FWorker.joinable())
        FWorker.join();
    delete Popup;
    Popup = nullptr;
    if (!FNoticeFile.isEmpty())
        QFile::remove(FNoticeFile);
}

bool TfmBlank::OwnExePending() const
{
    return FUpdate && FUpdate->OwnExePending;
}

void TfmBlank::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    const QString First = FArgs.value(0);
    const int Number = StrToIntDef(First, -1);
    if (Number >= 3 && Number <= 5) {
        const TUpdateSettings Settings = ReadUpdateSettings(FProgramFolder);
        FUpdate = std::make_unique<TSilentUpdate>(FProgramFolder, Number, FArgs.value(1), FLogin, Settings);
        QDir().mkpath(FUpdate->DownloadFolder);
        TSilentUpdate &U = *FUpdate;
        U.StopBox = [this, &U](const QString &Text) { CallOnWindow(this, U.Stop, [Text] { ShowStopBox(Text); }); };
        U.ShowSuccess = [this, &U](const QString &Version) {
            CallOnWindow(this, U.Stop, [this, Version] {
                ShowPopupMessage(20, QStringLiteral("Ovix升级提示"), QStringLiteral("已成功升级到 Ovix V") + Version,
                                 QString(), QStringLiteral("$0095FF95"), QStringLiteral("180*80"), nullptr);
                // The popup's own closing timer is not wanted here: the pass ends the window.
                TimerOperate->stop();
            });
        };
        U.Open = [this, &U](const QString &Path) {
            CallOnWindow(this, U.Stop, [Path] { ShellExecuteAnsi(Path, QStringLiteral("open"), {}, {}, 10); });
        };
        U.MainWindowExists = [] { return LocalWindowExists(MainWindowClass); };
        U.PostToMainWindow = [](int Msg) { PostLocalMessage(MainWindowClass, TPostedMessage{Msg, 0, 0}); };
        U.KillByName = [](const QString &Name) { KillProcessesByName(WideToAnsi(Name)); };
        TimerOperate->setInterval(FirstInterval);
        TimerOperate->start();
        return;
    }
    if (First == QLatin1String("ovixmsn.txt") || First == QLatin1String("ovixmsnv.txt")) {
        const QString File = FProgramFolder + First;
        TNoticeFile Notice;
        if (QFile::exists(File) && ReadNoticeFile(File, Notice)) {
            FNoticeFile = File;
            // A notice with neither title nor text has nothing to show: it is
            // used up (the file goes with the window) and the process ends.
            if (Notice.Cap.isEmpty() && Notice.Msg.isEmpty()) {
                FEndAtOnce = true;
                return;
            }
            ShowPopupMessage(Notice.Interval, Notice.Cap, Notice.Msg, Notice.IsPage() ? QStringLiteral("1") : Notice.Url,
                             AnsiToWide(ColorToString(Notice.BgColor)),
                             QStringLiteral("%1*%2").arg(Notice.Width).arg(Notice.Height), [this] { PopupClick(); });
            return;
        }
        FNoticeFailure = (QFile::exists(File) ? QStringLiteral("无法读取通知文件：") : QStringLiteral("找不到通知文件："))
                         + File;
    }
    FEndAtOnce = true;
    QTimer::singleShot(0, this, &QWidget::close);
}

void TfmBlank::ShowPopupMessage(int Seconds, const QString &Title, const QString &Text, const QString &Url,
                                const QString &Colour, const QString &Size, std::function<void()> ClickHandler)
{
    delete Popup;
    Popup = new TMSNPopUp(this);
    Popup->Text = Text;
    Popup->Title = Title;
    Popup->Url = Url;
    Popup->TimeOut = NoticeSeconds(Seconds);
    if (!Size.isEmpty())
        ParseNoticeSize(Size, Popup->Width, Popup->Height);
    if (!Colour.isEmpty())
        Popup->GradientColor1 = ParseNoticeColor(Colour, 0x0095FF95);
    Popup->TextAlignment = Qt::AlignLeft;
    Popup->TextCursor = Qt::PointingHandCursor;
    Popup->PopupMarge = 2;
    Popup->PopupStartX = 1;
    Popup->PopupStartY = 1;
    Popup->OnClick = ClickHandler;
    Popup->OnTitleClick = ClickHandler;
    Popup->OpenPage = [this](const QString &Url) { OpenPage(Url); };
    Popup->WindowToClose = this;
    TimerOperate->setInterval(NoticeSeconds(Seconds) * 1000 + 3000);
    TimerOperate->start();
    Popup->ShowPopup();
}

void TfmBlank::PopupClick()
{
    if (Popup && !Popup->Url.isEmpty())
        OpenPage(Popup->Url);
}

void TfmBlank::OpenPage(const QString &Url)
{
    // The manager ends with this window: a close asked for meanwhile waits
    // (hidden, for a bounded while) until the browser has the page, and a page
    // no browser took is named.
    ++FPagesOpening;
    QPointer<TfmBlank> Self(this);
    auto Told = std::make_shared<bool>(false);
    auto Done = [Self, Url, Told](const QString &Failure) {
        if (*Told)
            return;
        *Told = true;
        if (!Self)
            return;
        --Self->FPagesOpening;
        if (!Failure.isEmpty())
            ShowStopBox(QStringLiteral("无法打开网页浏览器，请手动访问：\r\n%1").arg(Url));
        if (Self->FCloseWanted && Self->FPagesOpening == 0)
            Self->close();
    };
    QTimer::singleShot(15000, this, [Done] { Done(QString()); });
    if (!OpenUrlInBrowser(WideToAnsi(Url), Done))
        Done(QStringLiteral("not opened"));
}

void TfmBlank::TimerOperateTimer()
{
    TimerOperate->stop();
    if (TimerOperate->interval() == FirstInterval && FUpdate) {
        if (FUpdate->Stop.load()) {
            close();
            return;
        }
        StartPass();
        return;
    }
    close();
}

void TfmBlank::StartPass()
{
    if (FPassRunning || !FUpdate)
        return;
    if (FWorker.joinable())
        FWorker.join();
    FPassRunning = true;
    QPointer<TfmBlank> Self(this);
    TSilentUpdate *U = FUpdate.get();
    FWorker = std::thread([Self, U] {
        const int Result = U->RunSilentUpdate();
        QMetaObject::invokeMethod(
            qApp,
            [Self, Result] {
                if (Self)
                    Self->PassDone(Result);
            },
            Qt::QueuedConnection);
    });
}

void TfmBlank::PassDone(int Result)
{
    FPassRunning = false;
    if (FUpdate->Stop.load() || Result == TSilentUpdate::NothingToDo) {
        close();
    } else if (Result == TSilentUpdate::Done) {
        TimerOperate->setInterval(AfterInstallMs);
        TimerOperate->start();
    } else {
        FRetry->start();
    }
}

void TfmBlank::QueryEndSession()
{
    if (FUpdate)
        FUpdate->Stop = true;
    if (!FPassRunning)
        close();
}

void TfmBlank::closeEvent(QCloseEvent *Event)
{
    // A pass still at work ends at its next check point; the window closes then.
    if (FPassRunning) {
        FUpdate->Stop = true;
        Event->ignore();
        return;
    }
    if (FPagesOpening > 0) {
        FCloseWanted = true;
        Event->ignore();
        hide();
        return;
    }
    TForm::closeEvent(Event);
    if (Event->isAccepted() && OnClosed)
        OnClosed();
}
