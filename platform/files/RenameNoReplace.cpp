#include "platform/files/RenameNoReplace.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

bool RenameNoReplace(const QString &From, const QString &To)
{
    return RenameNoReplace(QFile::encodeName(From), QFile::encodeName(To));
}

bool RenameNoReplace(const QByteArray &Src, const QByteArray &Dst)
{
    if (Src.isEmpty() || Dst.isEmpty()) {
        errno = ENOENT;
        return false;
    }
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, Src.constData(), AT_FDCWD, Dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    // link() refuses an existing target, so nothing is ever replaced.
    if (link(Src.constData(), Dst.constData()) != 0)
        return false;
    if (unlink(Src.constData()) != 0) {
        const int Error = errno;
        unlink(Dst.constData());
        errno = Error;
        return false;
    }
    return true;
}
