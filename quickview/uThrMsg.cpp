#include "quickview/uThrMsg.h"

#include "core/mhQuickIni.h"
#include "core/uOvixManStart.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "quickview/uViewLib.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

namespace QView {

namespace {

// Answers on the application's thread; a worker waits for the answer.
bool AskOnMainThread(const QString &Text)
{
    bool Ok = false;
    auto Ask = [&Ok, Text] { Ok = ConfirmOkCancel(Text) == QMessageBox::Ok; };
    QCoreApplication *App = QCoreApplication::instance();
    if (!App || QThread::currentThread() == App->thread())
        Ask();
    else
        QMetaObject::invokeMethod(App, Ask, Qt::BlockingQueuedConnection);
    return Ok;
}

QString ValueOf(const QStringList &Lines, const QString &Name)
{
    for (const QString &Line : Lines) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq > 0 && Line.left(Eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return Line.mid(Eq + 1).trimmed();
    }
    return QString();
}

} // namespace

TThrMsg::TThrMsg(const QString &ProgramFolder, const QString &ServiceAddress, const QString &NoticeAddress,
                 const QString &UpdatePromptVer)
    : FProgramFolder(ProgramFolder), FServiceAddress(ServiceAddress), FNoticeAddress(NoticeAddress),
      FUpdatePromptVer(UpdatePromptVer)
{
    FetchMessageText = [](const QString &Url) {
        TZyNet Net;
        Net.SetTimeouts(3000);
        return AnsiToWide(Net.GetPage(WideToAnsi(Url), false)).trimmed();
    };
    Confirm = AskOnMainThread;
    StartMan = [this](const QStringList &Arguments) { return StartOvixMan(FProgramFolder, Arguments); };
    StartSilent = [this](const QString &Version, const QString &User, const QString &Password) {
        return StartOvixManSilent(FProgramFolder, 4, Version, User, Password);
    };
    InstalledVersion = [this] { return GetFileVersionTextW(FProgramFolder + QStringLiteral("Ovix")); };
    ShortVersion = [] { return GetShortVersionText(QCoreApplication::applicationFilePath()); };
}

void TThrMsg::Execute()
{
    const QString SetupFile = FProgramFolder + QStringLiteral("OvixSetup.ini");
    QString Sets;
    {
        TmhQuickIni Setup(SetupFile);
        Sets = AnsiToWide(Setup.ReadString("Common", "Sets", ""));
    }
    const QString Answer =
        FetchMessageText(QStringLiteral("%1/uAct.asp?i=v&t=%2&a=%3").arg(FServiceAddress, Sets, QStringLiteral("01000000")));
    const QStringList Lines = Answer.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    const int Mode = Lines.size() >= 3 ? StrToIntDef(Lines[2].trimmed(), 1) : 1;
    if (ValueOf(Lines, QStringLiteral("Msg")) == QLatin1String("1"))
        FetchNotice();
    if (Answer.isEmpty() || Lines.size() < 2)
        return;
    if (Sets.isEmpty()) {
        TmhQuickIni Setup(SetupFile);
        Setup.WriteString("Common", "Sets", WideToAnsi(Lines.last().trimmed()));
    }
    const QString Version = Lines[0].trimmed();
    if (Version.isEmpty() || CompareVersionText(WideToAnsi(Version), WideToAnsi(InstalledVersion())) != 1)
        return;
    if (Mode == 3) {
        const QString User = Lines.size() >= 4 ? Lines[3].trimmed() : QStringLiteral("anonymous");
        const QString Password = Lines.size() >= 5 ? Lines[4].trimmed() : QString();
        // The version goes as its text: OvixMan compares it field by field.
        StartSilent(Version, User, Password);
        return;
    }
    if (Version == FUpdatePromptVer)
        return;
    if (Confirm(QStringLiteral("检测到Ovix新版本 V") + Version + QStringLiteral("，是否现在升级？")))
        StartMan({QStringLiteral("0")});
    TmhQuickIni Ini(FProgramFolder + QStringLiteral("Ovix.ini"));
    Ini.WriteString("Common", "UpdatePromptVer", WideToAnsi(Version));
}

void TThrMsg::FetchNotice()
{
    const TNoticeReply Reply =
        ReadNoticeReply(FetchMessageText(QStringLiteral("%1?Ver=%2&ID=0").arg(FNoticeAddress, ShortVersion())));
    if (!IsNewNotice(FProgramFolder + QStringLiteral("OvixSetup.ini"), QStringLiteral("VM%1").arg(Reply.Type), Reply.ID,
                     Reply.Time))
        return;
    if (Reply.Cap.isEmpty() || Reply.Msg.isEmpty())
        return;
    const QString Name = QStringLiteral("ovixmsnv.txt");
    if (SaveNoticeFile(FProgramFolder, Name, Reply.Lines))
        StartMan({Name});
}

void TThrMsg::Start(TThrMsg *Thread)
{
    QThread *Worker = QThread::create([Thread] {
        Thread->Execute();
        delete Thread;
    });
    QObject::connect(Worker, &QThread::finished, Worker, &QObject::deleteLater);
    Worker->start(QThread::LowPriority);
}

void StartMessageThread(const QString &ProgramFolder, const QString &UpdatePromptVer)
{
    QString Address;
    {
        TmhQuickIni Ini(ProgramFolder + QStringLiteral("Ovix.ini"));
        Address = AnsiToWide(Ini.ReadString("WebAlbum", "MessageAddress", "")).trimmed();
    }
    while (Address.endsWith(QLatin1Char('/')))
        Address.chop(1);
    if (Address.isEmpty())
        return;
    TThrMsg::Start(new TThrMsg(ProgramFolder, Address + QStringLiteral("/new"),
                               Address + QStringLiteral("/ovixPromptMsgV.asp"), UpdatePromptVer));
}

} // namespace QView
