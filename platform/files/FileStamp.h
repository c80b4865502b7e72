#pragma once
// What tells whether a file changed on disk since it was read: its device,
// inode, size and modification time (nanoseconds). A missing file has an
// empty stamp.
#include <QFile>
#include <QString>
#include <cstdint>
#include <sys/stat.h>

struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t Time = 0;

    static TFileStamp Of(const struct stat &Info)
    {
        TFileStamp Stamp;
        Stamp.Device = uint64_t(Info.st_dev);
        Stamp.Inode = uint64_t(Info.st_ino);
        Stamp.Size = int64_t(Info.st_size);
        Stamp.Time = int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
        return Stamp;
    }
    static TFileStamp Of(const QString &FileName)
    {
        struct stat Info;
        if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &Info) != 0)
            return TFileStamp();
        return Of(Info);
    }
    bool Empty() const { return Size < 0; }
    bool operator==(const TFileStamp &) const = default;
};
