#include "updater/uManStart.h"

#include "core/uServiceConfig.h"
#include "core/uZyWideLib.h"
#include "platform/ipc/LocalMessages.h"
#include "updater/uBlank.h"
#include "updater/uManWait.h"
#include "updater/uSilentUpdate.h"
#include "updater/uUpdate.h"

#include <QApplication>
#include <QFile>
#include <QSessionManager>

namespace {

// The window goes when it closes, and the loop with it.
template <typename TWindow>
void EndLoopWith(TWindow *Window, TManRun &Run, std::function<TVerifiedFile()> NewCopy)
{
    Window->setAttribute(Qt::WA_DeleteOnClose);
    Window->OnClosed = [Slot = Run.OwnNewCopy, NewCopy] {
        *Slot = NewCopy ? NewCopy() : TVerifiedFile();
        // Queued: the loop ends once it runs; other windows are left alone.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
}

} // namespace

QString OvixManHelpText()
{
    return QStringLiteral(
        "OvixMan：Ovix 的升级与提示程序，由 Ovix 的其他程序启动。\n"
        "用法：\n"
        "  OvixMan 0|1|2              打开智能升级窗口\n"
        "  OvixMan 3|4|5 版本 - -      后台静默升级（用户名和密码各一行，从标准输入读取）\n"
        "  OvixMan ovixmsn.txt        显示通知\n"
        "  OvixMan 窗口类名 文字        显示等待窗口\n"
        "  OvixMan --help             显示本说明\n");
}

QString OvixManRefusalText(const TManCommand &Command)
{
    if (Command.Refusal == TManCommand::LoginOnCommandLine)
        return QStringLiteral("OvixMan：用户名和密码须从标准输入读取（用户名一行，密码一行），"
                              "命令行中请以 - - 代替用户名和密码。\n");
    return (Command.Args.isEmpty() ? QString() : QStringLiteral("OvixMan：无法识别的命令行。\n")) +
           OvixManHelpText();
}

TManRun StartOvixMan(const QStringList &Args, const QString &ProgramFolder, std::FILE *Input, std::FILE *Errors)
{
    TManRun Run;
    if (Args.size() == 1 && (Args[0] == QLatin1String("--help") || Args[0] == QLatin1String("-h"))) {
        std::fputs(OvixManHelpText().toLocal8Bit().constData(), stdout);
        return Run;
    }
    Run.Command = ParseManCommand(Args);
    QApplication::setQuitOnLastWindowClosed(false);
    switch (Run.Command.Kind) {
    case TManCommand::Refused:
        if (Errors) {
            std::fputs(OvixManRefusalText(Run.Command).toLocal8Bit().constData(), Errors);
            std::fflush(Errors);
        }
        Run.ExitCode = 2;
        break;
    case TManCommand::Interactive: {
        if (LocalWindowExists(AutoUpdateWindowClass)) {
            PostLocalMessage(AutoUpdateWindowClass, TPostedMessage{WM_BRINGTOFRONT, 0, 0});
            break;
        }
        QApplication::setApplicationDisplayName(QStringLiteral("Ovix 智能升级"));
        // Without an update host and key nothing is asked: the user is told what to set.
        if (!IsServiceConfigured(TOnlineService::osUpdate, ProgramFolder)) {
            ShowStopBox(ServiceNotConfiguredText(TOnlineService::osUpdate));
            break;
        }
        // The window shows at once with the read under way; what the server
        // said, or that it did not answer, follows.
        auto *Update = new TfmUpdate(ProgramFolder);
        Run.Update = Update;
        EndLoopWith(Update, Run, [Update] { return Update->OwnNewCopy(); });
        Update->show();
        Update->StartCheck();
        Run.RunLoop = true;
        break;
    }
    case TManCommand::Silent:
        // A background update without a configured host ends quietly.
        if (LocalWindowExists(UpdateWindowClass) || !IsServiceConfigured(TOnlineService::osUpdate, ProgramFolder))
            break;
        [[fallthrough]];
    case TManCommand::Hidden: {
        const TUpdateLogin Login =
            Run.Command.Kind == TManCommand::Silent ? ReadUpdateLogin(Input) : TUpdateLogin();
        auto *Blank = new TfmBlank(Args, Login, ProgramFolder);
        Run.Blank = Blank;
        Blank->FormActivate();
        if (Blank->EndAtOnce()) {
            // A notice that cannot be shown is said where the command was given.
            if (!Blank->NoticeFailure().isEmpty()) {
                if (Errors) {
                    std::fputs((QStringLiteral("OvixMan：") + Blank->NoticeFailure() + QLatin1Char('\n')).toLocal8Bit().constData(),
                               Errors);
                    std::fflush(Errors);
                }
                Run.ExitCode = 1;
            }
            delete Blank;
            break;
        }
        EndLoopWith(Blank, Run, [Blank, ProgramFolder] {
            const TSilentUpdate *U = Blank->Update();
            return Blank->OwnExePending() ? TVerifiedFile{U->DownloadFolder + U->OwnFileName, U->OwnExeHash}
                                          : TVerifiedFile();
        });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, Blank, [Blank](QSessionManager &) {
            Blank->QueryEndSession();
        });
        Run.RunLoop = true;
        break;
    }
    case TManCommand::IEStartPage:
        SetIEStartPage(Args[1]);
        break;
    case TManCommand::WaitWindow: {
        auto *Wait = new TfmMan(Args[0], Args[1]);
        Run.Wait = Wait;
        EndLoopWith(Wait, Run, {});
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, Wait, [Wait](QSessionManager &) { Wait->close(); });
        Wait->show();
        Run.RunLoop = true;
        break;
    }
    case TManCommand::InstallRecord:
        AddInstallRecord(ProgramFolder, WideToAnsi(Args[0]), PathToStoredText(Args[1]), WideToAnsi(Args[2]));
        break;
    }
    return Run;
}

void FinishOvixMan(const TManRun &Run, const QString &ProgramFile)
{
    const TVerifiedFile NewCopy = *Run.OwnNewCopy;
    if (!NewCopy.File.isEmpty() && QFile::exists(NewCopy.File))
        ReplaceOwnExe(NewCopy, ProgramFile);
}
