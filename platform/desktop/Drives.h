#pragma once
// The mounted volumes as the device lists see them, in place of drive letters:
// a root folder, a label and the platform's drive type code. Removable disks are
// told by /sys/block/<disk>/removable, CDs by their file system (iso9660, udf),
// network drives by theirs (nfs, cifs, ...). Pseudo and memory file systems are
// not volumes of the user and are left out.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// The platform's drive type codes.
enum TDriveTypeCode : int {
    dtUnknown = 0,
    dtNoRootDir = 1,
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCDROM = 5,
    dtRamDisk = 6,
};

struct TVolumeInfo {
    QString RootPath;     // mount point, trailing '/'
    QString VolumeName;   // the label, empty when it has none
    QString FileSystem;
    int DriveType = dtUnknown;
    int64_t TotalSize = 0;
    int64_t TotalFree = 0;
    int64_t FreeForUser = 0;
    int64_t UsedSpace() const { return TotalSize - TotalFree; }
    // The name the device lists show: the label and the mount point.
    QString DisplayName() const;
};

// The drive type of a mounted file system: its type name and its device ("/dev/sdb1").
int VolumeDriveType(const QString &FileSystem, const QString &Device);
// The volumes mounted now, in mount-point order (or the test source's).
QList<TVolumeInfo> MountedVolumes();
// Replaces the platform's volume list (tests); an empty function restores it.
void SetVolumeSource(std::function<QList<TVolumeInfo>()> Source);
// A byte count as the drive lists show it: "%d bytes", "%1.0n Kb", "%1.0n Mb", "%1.2n Gb".
QString DiskSizeText(int64_t Bytes);
