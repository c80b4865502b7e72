#include "dialogs/uProcFunc.h"

#include "core/uZyMessageLib.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

bool ProcFuncByName(int Kind, const QString &ExeName)
{
    if (Kind != 1 && Kind != 2)
        return false;
    const QString Wanted = ExeName.toLower();
    const pid_t Self = getpid();
    const QStringList Entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Entry : Entries) {
        bool IsPid = false;
        const pid_t Pid = pid_t(Entry.toInt(&IsPid));
        if (!IsPid || Pid <= 0 || (Kind == 2 && Pid == Self))
            continue;
        // Only the user's own processes: another user's program is never ended.
        if (QFileInfo(QStringLiteral("/proc/%1").arg(Pid)).ownerId() != getuid())
            continue;
        // A process we may not inspect has no readable program link and is skipped.
        const QString Exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(Pid)).symLinkTarget();
        if (Exe.isEmpty() || QFileInfo(Exe).fileName().toLower() != Wanted)
            continue;
        if (Kind == 1)
            return true;
        KillProcess(Pid);
    }
    return Kind == 2;
}
