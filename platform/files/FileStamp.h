#pragma once
// What tells whether a file changed on disk since it was read: its device,
// inode, size, modification time and change time (nanoseconds). The change
// time catches a rewrite in place whose modification time was put back; the
// suite's own changes of it (a second name, a mode) are taken in with
// AfterOwnChange. A missing file has an empty stamp.
#include "platform/classes/Streams.h"
#include "platform/files/FileErrors.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <sys/stat.h>

struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t Time = 0;
    int64_t Change = 0;
    // On a card or a FUSE volume: known again by size and time alone.
    bool Loose = false;

    static TFileStamp Of(const struct stat &Info)
    {
        TFileStamp Stamp;
        Stamp.Device = uint64_t(Info.st_dev);
        Stamp.Inode = uint64_t(Info.st_ino);
        Stamp.Size = int64_t(Info.st_size);
        Stamp.Time = int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
        Stamp.Change = int64_t(Info.st_ctim.tv_sec) * 1000000000 + Info.st_ctim.tv_nsec;
        Stamp.Loose = LooseFileStamps(Stamp.Device);
        return Stamp;
    }
    static TFileStamp Of(const QString &FileName)
    {
        struct stat Info;
        if (FileName.isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &Info) != 0)
            return TFileStamp();
        return Of(Info);
    }
    // The stamp of the file a load holds for FileName on this thread (what was
    // read, whatever the name holds now), else of the name.
    static TFileStamp OfHeld(const QString &FileName)
    {
        struct stat Info;
        if (const std::shared_ptr<const TFileSource> Held = HeldFileSource(FileName))
            return Held->StatInfo(Info) ? Of(Info) : TFileStamp();
        return Of(FileName);
    }
    // The stamp Read after this program changed FileName's state itself (not its
    // bytes) and Before was taken just before that change: the file's stamp now
    // when it differs from Before in its change time only and Before was Read;
    // else Read, which then no longer matches.
    static TFileStamp AfterOwnChange(const TFileStamp &Read, const TFileStamp &Before, const QString &FileName)
    {
        if (Read.Empty() || !(Before == Read))
            return Read;
        TFileStamp Now = Of(FileName);
        TFileStamp Same = Now;
        Same.Change = Before.Change;
        return Same == Before ? Now : Read;
    }
    bool Empty() const { return Size < 0; }
    bool operator==(const TFileStamp &Other) const
    {
        if (Device != Other.Device || Size != Other.Size)
            return false;
        // FAT keeps times to two seconds; what the kernel showed before it was
        // written may be finer.
        if (Loose || Other.Loose)
            return Time - Other.Time <= 2000000000 && Other.Time - Time <= 2000000000;
        return Inode == Other.Inode && Time == Other.Time && Change == Other.Change;
    }
};
