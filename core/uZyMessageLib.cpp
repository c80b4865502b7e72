#include "core/uZyMessageLib.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/files/ShellItems.h"
#include "platform/ipc/LocalMessages.h"

#include <QFile>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

QString FindWindowByClass(const QString &ClassName)
{
    return LocalWindowExists(ClassName) ? ClassName : QString();
}

bool SendCopyDataString(const QString &Window, const AnsiString &Text)
{
    if (Window.isEmpty())
        return false;
    const auto Answer = SendLocalMessage(Window, QByteArray(Text.data(), qsizetype(Text.size())));
    return Answer && *Answer == 1;
}

AnsiString PathToCopyDataText(const QString &Path)
{
    return PathToStoredText(Path);
}

QString CopyDataTextToWide(const QByteArray &Data)
{
    const qsizetype Nul = Data.indexOf('\0');
    const QByteArray Text = Nul < 0 ? Data : Data.left(Nul);
    return StoredTextToPath(AnsiString(Text.constData(), size_t(Text.size())));
}

QString CopyDataTextToWide(const QByteArray &Data, QByteArray &Unreadable)
{
    Unreadable.clear();
    const qsizetype Nul = Data.indexOf('\0');
    const QByteArray Text = Nul < 0 ? Data : Data.left(Nul);
    const AnsiString Ansi(Text.constData(), size_t(Text.size()));
    if (IsUtf8PathText(Ansi)) {
        const QByteArray Utf8 = Text.mid(Text.indexOf(':') + 1); // behind "utf8:"
        if (IsTextFileName(Utf8))
            return FileNameText(Utf8);
        Unreadable = Utf8;
        return QString();
    }
    const QString Wide = AnsiToWide(Ansi);
    if (WideToAnsi(Wide) == Ansi)
        return Wide;
    Unreadable = Text;
    return QString();
}

namespace {

// The owner of a running process, or -1 when it is gone.
long long ProcessOwner(pid_t Pid)
{
    struct stat Info{};
    if (stat(QByteArray("/proc/" + QByteArray::number(Pid)).constData(), &Info) != 0)
        return -1;
    return Info.st_uid;
}

} // namespace

bool KillProcess(pid_t ProcessId)
{
    if (ProcessId <= 0 || ProcessOwner(ProcessId) != geteuid())
        return false;
    return kill(ProcessId, SIGKILL) == 0;
}

void KillProcessesByName(const AnsiString &ExeName)
{
    const QString Wanted = AnsiToWide(ExeName).toLower();
    const QString Folder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    if (Wanted.isEmpty() || Folder.isEmpty())
        return;
    const QString OurFolder = QFileInfo(Folder).canonicalFilePath();
    const pid_t Self = getpid();
    const QStringList Entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Entry : Entries) {
        bool IsPid = false;
        const pid_t Pid = pid_t(Entry.toInt(&IsPid));
        if (!IsPid || Pid <= 0 || Pid == Self || ProcessOwner(Pid) != geteuid())
            continue;
        const QFileInfo Exe(QFileInfo(QStringLiteral("/proc/%1/exe").arg(Pid)).symLinkTarget());
        if (Exe.fileName().toLower() == Wanted && Exe.absolutePath() == OurFolder)
            KillProcess(Pid);
    }
}
