// The program Ovix: start-up, the message loop and shut-down.
#include "platform/forms/QtTranslation.h"
#include "viewer/uView.h"
#include "browser/OvixServices.h"
#include "browser/uFileAssociation.h"
#include "browser/uMain.h"
#include "browser/uMainSettings.h"
#include "browser/uMainStart.h"
#include "browser/uMainThreads.h"
#include "codecs/pxformats.h"
#include "controls/uFrameImageView.h"
#include "core/uStartPicture.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/BackingStoreWarmer.h"
#include "platform/forms/StartupAhead.h"
#include "platform/forms/StartupTrace.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/Random.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

namespace {

const QString MainWindowClass = QStringLiteral("OvixMain");

[[noreturn]] void EndProcess()
{
    // No destructor runs past this point: this run's alias links go now.
    RemoveAliasRunFolders();
    std::fflush(nullptr);
    std::_Exit(0);
}

QString ProgramFile(const char *Name)
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QString::fromUtf8(Name);
}

// The running main windows of this user (one receiver per window class). The
// message itself finds out whether one listens: one connection, not two.
// A running window took the text and did not answer in time.
bool HandOverUnanswered = false;

QList<TWindowSend> RunningMainWindows()
{
    return {[](const QByteArray &Text) {
        bool Unanswered = false;
        const std::optional<int> Answer =
            SendLocalMessage(MainWindowClass, Text, HandOverAnswerTimeoutMs, &Unanswered);
        HandOverUnanswered |= Unanswered;
        return Answer;
    }};
}

} // namespace

int main(int argc, char **argv)
{
    StartStartupClock();
    TraceStartupStep("main");
    // About what the view window and the start up to its first paint allocate.
    WarmStartHeap(4 * 1024 * 1024);
    UseChineseSystemLocale(argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ovix"));
    InitGlobalPaths();
    const TStartCommand Command = ParseCommandLine(StartArguments(argc, argv));
    // A path goes to a running Ovix before any window system is reached; what
    // needs windows (a refusal, the question of a start without a path) comes
    // after the application is made.
    if (Command.Kind == TStartCommand::Start && !Command.StartPath.isEmpty() &&
        HandOverToRunningInstance(Command.StartPath, Command.ArgCount, RunningMainWindows()))
        EndProcess();
    TraceStartupStep("no running Ovix took the path");
    // The fonts' configuration is read for the first window meanwhile.
    std::thread(ReadFontConfiguration).detach();
    // A picture given at start shows in the view window before the main
    // window is made; it is decoded for the screen while the rest starts and
    // the windows are made, from here when the display's size is known.
    const bool ShowMain = Command.Kind != TStartCommand::Start || Command.StartPath.isEmpty() ||
                          WideDirectoryExists(Command.StartPath) || Command.ArgCount == 2 ||
                          IsArchiveName(Command.StartPath);
    bool PictureBegun = false;
    std::unique_ptr<TStartupScreen> Display;
    if (!ShowMain) {
        Display = std::make_unique<TStartupScreen>();
        if (!Display->Size().isEmpty()) {
            PxCodecStartup();
            BeginStartPicture(Command.StartPath, Display->Size(), TStartWhole::KeepAlpha);
            PictureBegun = true;
            TraceStartupStep("start picture begun");
        }
    }

    // The web engine is a module of its own, loaded with the first page view
    // (platform/web/WebView.h), together with the GL context it shares.
    QApplication App(argc, argv);
    TraceStartupStep("application");
    Display.reset();
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallOvixServices();

    // A running Ovix that does not answer is not joined by a second one.
    if (HandOverUnanswered) {
        ShowEffectMessage(UnansweredHandOver);
        EndProcess();
    }
    if (!ShowMain && !PictureBegun) {
        PxCodecStartup();
        if (QScreen *Screen = QGuiApplication::primaryScreen())
            BeginStartPicture(Command.StartPath, Screen->availableGeometry().size(), TStartWhole::KeepAlpha);
        TraceStartupStep("start picture begun");
    }
    switch (Command.Kind) {
    case TStartCommand::Unopenable:
        ShowEffectMessage(QStringLiteral("无法打开：") + Command.Argument);
        EndProcess();
    case TStartCommand::Refused:
        ShowEffectMessage(Command.Argument);
        EndProcess();
    case TStartCommand::Association:
        try {
            RunAssociationCommand(Command.AssociationCommand);
        } catch (...) {
        }
        EndProcess();
    case TStartCommand::End:
        EndProcess();
    case TStartCommand::Start:
        break;
    }
    StartPath = Command.StartPath;
    if (!Command.BrowseFolder.isEmpty())
        OvixConfig.BrowseFolder = Command.BrowseFolder;

    const QString SettingsFailure = ReadMainSettings(ProgramFile("Ovix.ini"));
    TraceStartupStep("settings read");

    // A start without a path asks whether the running Ovix should come forward.
    if (StartPath.isEmpty() && HandOverToRunningInstance(StartPath, Command.ArgCount, RunningMainWindows()))
        EndProcess();
    if (HandOverUnanswered) {
        ShowEffectMessage(UnansweredHandOver);
        EndProcess();
    }
    // What earlier runs' kills left beside the pictures.
    QStringList PutBeside;
    RemoveLeftTempFiles(&PutBeside);
    if (!PutBeside.isEmpty())
        ShowInfoBox(PutBeside.join(QStringLiteral("\r\n")));
    if (!SettingsFailure.isEmpty())
        ShowInfoBox(SettingsFailure);

    Randomize();
    AppVersion = GetAppVersionText();
    if (QScreen *Screen = QGuiApplication::primaryScreen())
        CheckLargeFonts(ProgramFile("OvixSetup.ini"), Screen->logicalDotsPerInch(), ShowEffectMessage);

    PxCodecStartup();
    TraceStartupStep("codecs registered");

    TfmMain *Main = nullptr;
    TfmView *StartView = nullptr;
    TQuickStart Quick;
    // The notices, the portal workers and the filter menu's plug-ins: after the
    // first picture has been painted when one is given at start.
    const auto StartThreads = [Started = std::make_shared<bool>(false)] {
        if (*Started)
            return;
        *Started = true;
        StartStartupThreads();
        TraceStartupStep("start-up threads started");
    };
    // The main window's mailbox for the other instances and programs; with a
    // picture given at start it listens from before the view window shows.
    TLocalMessageServer Mailbox;
    Mailbox.OnMessage = [&](const QByteArray &Text) {
        const int Result = StartView ? Quick.Answer(Text) : Main->WMMailbox(Text);
        // The trace times a picture another start handed over, up to its paint.
        if (Result == 1 && StartupTraceOn() && fmView && Text.startsWith('/')) {
            TraceStartupStep("picture handed over");
            // Queued after the picture's own open.
            QTimer::singleShot(0, &App, [] {
                TraceStartupStep("handed-over picture opened");
                if (fmView)
                    AfterNextPaint(fmView->Image1,
                                   [] { TraceStartupStep("first paint of the handed-over picture"); });
            });
        }
        return Result;
    };
    const auto Listen = [&] {
        if (Mailbox.IsListening())
            return;
        // Another start took the mailbox meanwhile: it takes the path too.
        if (!Mailbox.Listen(MainWindowClass) && !StartPath.isEmpty() && !ShowMain &&
            HandOverToRunningInstance(StartPath, Command.ArgCount, RunningMainWindows()))
            EndProcess();
        if (HandOverUnanswered) {
            ShowEffectMessage(UnansweredHandOver);
            EndProcess();
        }
    };

    // The main window with its pages, menus and skin; with a picture given at
    // start, after the picture has been painted.
    const auto MakeMainWindow = [&] {
        if (Main)
            return;
        Main = new TfmMain;
        TraceStartupStep("main window made");
        Main->DeferStartBrowse = !ShowMain;
        Main->FormCreate();
        TraceStartupStep("main window created");
        InstallOvixWindows(*Main, StartView);
        TraceStartupStep("windows wired");
        Listen();
        Main->OtherMainWindowExists = [&Mailbox] {
            return !Mailbox.IsListening() && LocalWindowExists(MainWindowClass);
        };
        QObject::connect(&App, &QGuiApplication::commitDataRequest, Main, [Main = Main](QSessionManager &Manager) {
            if (!Main->WMQueryEndSession())
                Manager.cancel();
        });
        if (QSystemTrayIcon::isSystemTrayAvailable() && Main->TrayIcon)
            Main->TrayIcon->show();
        // The loop runs until the close query lets the window go.
        Main->OnClosed = [] { QCoreApplication::quit(); };
    };

    if (ShowMain) {
        MakeMainWindow();
        StartThreads();
        const QString Archive = IsArchiveName(StartPath) ? StartPath : QString();
        if (Command.ArgCount < 2)
            StartPath.clear();
        Main->show();
        Main->EnablePreview(true);
        // An archive opens as a double click in the browser opens it.
        if (!Archive.isEmpty()) {
            Main->FrameImageView1->FileName = Archive;
            Main->FileLBDblClick();
        }
    } else {
        const int Index = IsInInternetCache(StartPath, true) ? -1 : -4;
        StartView = InstallStartViewWindow();
        Listen();
        Quick.MakeMainWindow = [&MakeMainWindow, &Main] {
            MakeMainWindow();
            return Main;
        };
        Quick.AfterMainWindow = [StartThreads](TfmMain &Made) {
            // Not taken (another size mode): it goes.
            DropStartPicture();
            StartThreads();
            if (Made.FinishStartBrowse())
                TraceStartupStep("start folder listed");
        };
        StartView->Image1->DraftNextScale();
        AfterNextPaint(StartView->Image1, [] {
            TraceStartupStep("first paint of the picture");
            if (StartupTraceQuits())
                EndProcess();
        });
        if (!Quick.Show(*StartView, StartPath, Index)) {
            // Without a picture to show the main window shows the picture's folder instead.
            Main->show();
            Main->EnablePreview(true);
        }
        TraceStartupStep("view window shown");
    }

    App.exec();

    Mailbox.Close();
    if (Main)
        ShutDownOvix(*Main, LocalWindowExists(MainWindowClass));
    EndProcess();
}
