#include "platform/desktop/HandOver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QUrl>

QString DesktopOpener = QStringLiteral("xdg-open");

namespace {

TOpenerStarter &OpenerStarter()
{
    static TOpenerStarter Value;
    return Value;
}

// The programs still running: a program may outlive this one, which then
// leaves it running (never killed by a QProcess destructor).
QSet<QProcess *> &Running()
{
    // Never destroyed: it outlives the objects that leave it as they are deleted.
    static auto *Processes = new QSet<QProcess *>;
    return *Processes;
}

QString ProgramName(const QString &Program)
{
    const QString Name = QFileInfo(Program).fileName();
    return Name.isEmpty() ? Program : Name;
}

QString Shown(const QString &Target)
{
    return Target.startsWith(QLatin1Char('/')) ? QDir::toNativeSeparators(Target) : Target;
}

bool Run(const QString &Program, const QStringList &Arguments, const QString &WorkDir, THandOverOutcome Outcome,
         THandOverExitText ExitText, const QString &StartText)
{
    const auto Tell = [Outcome](const QString &Failure) {
        if (Outcome)
            Outcome(Failure);
    };
    auto *Process = new QProcess;
    Process->setProgram(Program);
    Process->setArguments(Arguments);
    if (!WorkDir.isEmpty())
        Process->setWorkingDirectory(WorkDir);
    Process->setStandardInputFile(QProcess::nullDevice());
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process->start();
    // Waits for the program to be running, not for it to end; no events run here.
    if (!Process->waitForStarted()) {
        delete Process;
        Tell(StartText);
        return false;
    }
    const QString Name = ProgramName(Program);
    // Listed until it is really deleted, so one whose deletion is still pending
    // when the program ends stays reachable.
    Running().insert(Process);
    QObject::connect(Process, &QObject::destroyed, [Process] { Running().remove(Process); });
    QObject::connect(Process, &QProcess::finished, Process,
                     [Process, Tell, ExitText, Name](int ExitCode, QProcess::ExitStatus Status) {
                         Process->deleteLater();
                         if (Status != QProcess::NormalExit) {
                             Tell(QStringLiteral("程序“%1”意外终止。").arg(Name));
                             return;
                         }
                         QString Failure;
                         if (ExitCode != 0) {
                             Failure = ExitText ? ExitText(ExitCode) : QString();
                             if (Failure.isEmpty())
                                 Failure = QStringLiteral("程序“%1”运行失败（退出代码 %2）。").arg(Name).arg(ExitCode);
                         }
                         Tell(Failure);
                     });
    return true;
}

} // namespace

bool RunHandOver(const QString &Program, const QStringList &Arguments, const QString &WorkDir,
                 THandOverOutcome Outcome, THandOverExitText ExitText)
{
    return Run(Program, Arguments, WorkDir, std::move(Outcome), std::move(ExitText),
               QStringLiteral("无法启动程序“%1”。").arg(QDir::toNativeSeparators(Program)));
}

QString DesktopOpenerExitText(const QString &Target, int ExitCode)
{
    switch (ExitCode) {
    case 2:
        return QStringLiteral("无法打开“%1”：文件不存在。").arg(Shown(Target));
    case 3:
    case 4:
        return QStringLiteral("无法打开“%1”：桌面没有设置打开这类文件的程序，或该程序无法启动。").arg(Shown(Target));
    default:
        return QStringLiteral("无法打开“%1”：桌面的打开程序出错（退出代码 %2）。").arg(Shown(Target)).arg(ExitCode);
    }
}

bool OpenWithDesktopOpener(const QString &FileOrUrl, THandOverOutcome Outcome)
{
    // A path goes as a file address, so a name that starts with "-" or holds
    // a colon is never read as an option or a scheme.
    const QString Argument =
        FileOrUrl.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(FileOrUrl).toString(QUrl::FullyEncoded) : FileOrUrl;
    const QString StartText =
        QStringLiteral("无法打开“%1”：找不到桌面的打开程序（%2）。").arg(Shown(FileOrUrl), DesktopOpener);
    if (const TOpenerStarter Stand = OpenerStarter()) {
        const bool Started = Stand(Argument);
        if (Outcome)
            Outcome(Started ? QString() : StartText);
        return Started;
    }
    return Run(DesktopOpener, {Argument}, QString(), std::move(Outcome),
               [FileOrUrl](int ExitCode) { return DesktopOpenerExitText(FileOrUrl, ExitCode); }, StartText);
}

void SetDesktopOpenerStarter(TOpenerStarter Starter)
{
    OpenerStarter() = std::move(Starter);
}
