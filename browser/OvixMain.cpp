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
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/TempFiles.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/rtl/Random.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include "platform/web/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

// OVIX_STARTUP_TRACE set: each start-up step's time since main() on stderr, up
// to the first paint of a picture given at start; "quit" ends the program there.
QElapsedTimer StartClock;

void TraceStep(const char *Step)
{
    static const bool On = qEnvironmentVariableIsSet("OVIX_STARTUP_TRACE");
    if (On)
        std::fprintf(stderr, "startup %8.1f ms  %s\n", StartClock.nsecsElapsed() / 1e6, Step);
}

// Runs Then once Widget has been painted for the first time (after the paint).
class TAfterFirstPaint : public QObject {
public:
    TAfterFirstPaint(QWidget *Widget, std::function<void()> Then) : QObject(Widget), FThen(std::move(Then))
    {
        Widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Paint) {
            Watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> Then = std::move(FThen);
                deleteLater();
                Then();
            });
        }
        return false;
    }

private:
    std::function<void()> FThen;
};

QString ProgramFile(const char *Name)
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QString::fromUtf8(Name);
}

// The running main windows of this user (one receiver per window class).
QList<TWindowSend> RunningMainWindows()
{
    QList<TWindowSend> Windows;
    if (LocalWindowExists(MainWindowClass))
        Windows.append([](const QByteArray &Text) { return SendLocalMessage(MainWindowClass, Text); });
    return Windows;
}

} // namespace

int main(int argc, char **argv)
{
    StartClock.start();
    UseChineseSystemLocale(argv);
    // The embedded web view shares the GUI's GL contexts and knows the command links.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    InitWebEngine();
    TraceStep("web engine set up");
    QApplication App(argc, argv);
    TraceStep("application");
    QApplication::setApplicationName(QStringLiteral("Ovix"));
    QApplication::setApplicationDisplayName(AppTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    InitGlobalPaths();
    InstallOvixServices();

    const TStartCommand Command = ParseCommandLine(StartArguments(argc, argv));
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
    TraceStep("settings read");

    if (HandOverToRunningInstance(StartPath, Command.ArgCount, RunningMainWindows()))
        EndProcess();
    // What earlier runs' kills left beside the pictures.
    RemoveLeftTempFiles();
    if (!SettingsFailure.isEmpty())
        ShowInfoBox(SettingsFailure);

    Randomize();
    AppVersion = GetAppVersionText();
    if (QScreen *Screen = QGuiApplication::primaryScreen())
        CheckLargeFonts(ProgramFile("OvixSetup.ini"), Screen->logicalDotsPerInch(), ShowEffectMessage);

    PxCodecStartup();
    TraceStep("codecs registered");

    // A picture given at start shows in the view window before the main
    // window's list, tree and thumbnails are filled.
    const bool ShowMain = StartPath.isEmpty() || WideDirectoryExists(StartPath) || Command.ArgCount == 2;
    auto *Main = new TfmMain;
    TraceStep("main window made");
    Main->DeferStartBrowse = !ShowMain;
    Main->FormCreate();
    TraceStep("main window created");
    InstallOvixWindows(*Main);
    TraceStep("windows wired");

    // The main window's mailbox for the other instances and programs.
    TLocalMessageServer Mailbox;
    Mailbox.OnMessage = [Main](const QByteArray &Text) { return Main->WMMailbox(Text); };
    Mailbox.Listen(MainWindowClass);
    // Another instance holds the main window's mailbox.
    Main->OtherMainWindowExists = [&Mailbox] {
        return !Mailbox.IsListening() && LocalWindowExists(MainWindowClass);
    };

    StartStartupThreads();
    TraceStep("start-up threads started");

    QObject::connect(&App, &QGuiApplication::commitDataRequest, Main, [Main](QSessionManager &Manager) {
        if (!Main->WMQueryEndSession())
            Manager.cancel();
    });

    if (QSystemTrayIcon::isSystemTrayAvailable() && Main->TrayIcon)
        Main->TrayIcon->show();

    if (ShowMain) {
        if (Command.ArgCount < 2)
            StartPath.clear();
        Main->show();
        Main->EnablePreview(true);
    } else {
        const int Index = IsInInternetCache(StartPath, true) ? -1 : -4;
        // Without a view window the main window shows the picture's folder instead.
        if (fmView) {
            new TAfterFirstPaint(fmView->Image1, [] {
                TraceStep("first paint of the picture");
                if (qgetenv("OVIX_STARTUP_TRACE") == "quit")
                    EndProcess();
            });
            // The whole window, whatever shows the picture (a still, an animation, a movie).
            // Queued once more: after the picture's own first paint too.
            new TAfterFirstPaint(fmView, [Main] {
                QTimer::singleShot(0, Main, [Main] {
                    if (Main->FinishStartBrowse())
                        TraceStep("start folder listed");
                });
            });
        }
        if (!fmView || !fmView->ShowViewWindow(Index, StartPath)) {
            Main->FinishStartBrowse();
            Main->show();
            Main->EnablePreview(true);
        }
        TraceStep("view window shown");
    }

    // The loop runs until the close query lets the window go.
    Main->OnClosed = [] { QCoreApplication::quit(); };
    App.exec();

    Mailbox.Close();
    ShutDownOvix(*Main, LocalWindowExists(MainWindowClass));
    EndProcess();
}
