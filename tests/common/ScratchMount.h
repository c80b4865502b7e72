#pragma once
// A second file system for a test: a tmpfs mounted on a folder while the
// object lives (read-only with Flags = MS_RDONLY). Needs the right to mount
// (root, as in CI); Mounted() says whether it is there.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class TScratchMount {
public:
    TScratchMount(const QString &Folder, const char *Options = "size=1m", unsigned long Flags = 0)
        : FFolder(QFile::encodeName(Folder))
    {
        QDir().mkpath(Folder);
        FMounted = ::mount("tmpfs", FFolder.constData(), "tmpfs", Flags, Options) == 0;
    }
    ~TScratchMount()
    {
        if (FMounted)
            ::umount2(FFolder.constData(), MNT_DETACH);
    }
    TScratchMount(const TScratchMount &) = delete;
    TScratchMount &operator=(const TScratchMount &) = delete;

    bool Mounted() const { return FMounted; }
    // Takes every free block with one file in the folder: later writes of new
    // blocks fail with ENOSPC. True when the disk is full.
    bool Fill() const
    {
        const int Fd = ::open((FFolder + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0)
            return false;
        static const char Block[4096] = {};
        ssize_t N;
        while ((N = ::write(Fd, Block, sizeof Block)) > 0) {
        }
        const bool Full = N < 0 && errno == ENOSPC;
        ::close(Fd);
        return Full;
    }

private:
    QByteArray FFolder;
    bool FMounted = false;
};
