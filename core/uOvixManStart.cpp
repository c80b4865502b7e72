#include "core/uOvixManStart.h"

#include "core/mhQuickIni.h"
#include "core/uZyDateTimeLib.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/files/CommitSaveFile.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::mutex RecordLock;

const QString TimePattern = QStringLiteral("yyyy-m-d h:n:s");

} // namespace

TNoticeReply ReadNoticeReply(const QString &Text)
{
    TNoticeReply Reply;
    Reply.Lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QString TimeText;
    for (const QString &Line : Reply.Lines) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq <= 0)
            continue;
        const QString Name = Line.left(Eq).trimmed().toLower();
        const QString Value = Line.mid(Eq + 1);
        if (Name == QLatin1String("time"))
            TimeText = Value.trimmed();
        else if (Name == QLatin1String("type"))
            Reply.Type = StrToIntDef(Value.trimmed(), 0);
        else if (Name == QLatin1String("id"))
            Reply.ID = StrToIntDef(Value.trimmed(), 0);
        else if (Name == QLatin1String("cap"))
            Reply.Cap = Value;
        else if (Name == QLatin1String("msg"))
            Reply.Msg = Value;
    }
    Reply.Time = StrToDateTimeYMD(TimeText);
    return Reply;
}

uint32_t PackedFileDate(TDateTime Value)
{
    uint16_t Y, M, D, H, N, S, Ms;
    DecodeDate(Value, Y, M, D);
    DecodeTime(Value, H, N, S, Ms);
    const uint32_t Date = (uint32_t(Y - 1980) & 0x7F) << 9 | uint32_t(M) << 5 | D;
    const uint32_t Time = uint32_t(H) << 11 | uint32_t(N) << 5 | uint32_t(S / 2);
    return Date << 16 | Time;
}

int32_t NoticeStamp(int ID, TDateTime Time)
{
    return int32_t(uint32_t(ID) * PackedFileDate(Time));
}

bool IsNewNotice(const QString &IniFile, const QString &Section, int ID, TDateTime Time)
{
    std::lock_guard<std::mutex> Guard(RecordLock);
    TmhQuickIni Ini(IniFile);
    const AnsiString Sect = WideToAnsi(Section);
    const QString StoredText = AnsiToWide(Ini.ReadString(Sect, "Time", ""));
    const TDateTime Stored = StrToDateTimeYMD(StoredText);
    const QString StoredMsg = AnsiToWide(Ini.ReadString(Sect, "Msg", "")).trimmed();
    bool Number = false;
    const int32_t StoredStamp = StoredMsg.toInt(&Number);
    if (!StoredMsg.isEmpty() && Number && StoredStamp == NoticeStamp(ID, Stored) &&
        PackedFileDate(Stored) >= PackedFileDate(Time))
        return false;
    Ini.WriteString(Sect, "Msg", WideToAnsi(QString::number(NoticeStamp(ID, Time))));
    Ini.WriteString(Sect, "Time", WideToAnsi(FormatDateTime(TimePattern, Time)));
    return true;
}

bool SaveNoticeFile(const QString &ProgramFolder, const QString &FileName, const QStringList &Lines)
{
    QSaveFile Out(ProgramFolder + FileName);
    if (!Out.open(QIODevice::WriteOnly))
        return false;
    const AnsiString Bytes = WideToAnsi(Lines.join(QStringLiteral("\r\n")));
    Out.write(Bytes.data(), qint64(Bytes.size()));
    return CommitSaveFile(Out);
}

bool StartOvixMan(const QString &ProgramFolder, const QStringList &Arguments)
{
    return QProcess::startDetached(ProgramFolder + QStringLiteral("OvixMan"), Arguments, ProgramFolder);
}

bool StartOvixManSilent(const QString &ProgramFolder, int Kind, const QString &Version, const QString &User,
                        const QString &Password)
{
    // The login goes through a pipe that becomes OvixMan's standard input: it
    // never shows in the process list and never touches the disk.
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0)
        return false;
    const QByteArray Login =
        QByteArray::fromStdString(WideToAnsi(User)) + '\n' + QByteArray::fromStdString(WideToAnsi(Password)) + '\n';
    bool Written = Login.size() < 4096;
    for (qsizetype Done = 0; Written && Done < Login.size();) {
        const ssize_t N = ::write(Fds[1], Login.constData() + Done, size_t(Login.size() - Done));
        if (N <= 0)
            Written = false;
        else
            Done += N;
    }
    ::close(Fds[1]);
    bool Started = false;
    if (Written) {
        QProcess Man;
        Man.setProgram(ProgramFolder + QStringLiteral("OvixMan"));
        Man.setArguments({QString::number(Kind), Version, QStringLiteral("-"), QStringLiteral("-")});
        Man.setWorkingDirectory(ProgramFolder);
        // The child opens its own copy of the read end before it runs OvixMan.
        Man.setStandardInputFile(QStringLiteral("/dev/fd/%1").arg(Fds[0]));
        Started = Man.startDetached();
    }
    ::close(Fds[0]);
    return Started;
}
