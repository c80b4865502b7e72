#include "platform/desktop/Drives.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>
#include <algorithm>

namespace {

std::function<QList<TVolumeInfo>()> &Source()
{
    static std::function<QList<TVolumeInfo>()> Function;
    return Function;
}

// "/dev/sdb1" -> "sdb", "/dev/mmcblk0p1" -> "mmcblk0", "/dev/nvme0n1p2" -> "nvme0n1".
QString DiskOfDevice(const QString &Device)
{
    QString Name = Device.section(QLatin1Char('/'), -1);
    static const QRegularExpression Partition(QStringLiteral("^((?:mmcblk|nvme\\d+n|loop)\\d+)p\\d+$"));
    const QRegularExpressionMatch M = Partition.match(Name);
    if (M.hasMatch())
        return M.captured(1);
    if (Name.startsWith(QLatin1String("sd")) || Name.startsWith(QLatin1String("hd")) ||
        Name.startsWith(QLatin1String("vd")) || Name.startsWith(QLatin1String("xvd")))
        while (!Name.isEmpty() && Name.back().isDigit())
            Name.chop(1);
    return Name;
}

QString Number(double Value, int Decimals)
{
    // The thousands separators of the platform's "%n".
    return QLocale(QLocale::English).toString(Value, 'f', Decimals);
}

} // namespace

QString TVolumeInfo::DisplayName() const
{
    const QString Root = RootPath.size() > 1 && RootPath.endsWith(QLatin1Char('/')) ? RootPath.chopped(1) : RootPath;
    return VolumeName.isEmpty() ? Root : QStringLiteral("%1 (%2)").arg(VolumeName, Root);
}

int VolumeDriveType(const QString &FileSystem, const QString &Device)
{
    const QString Fs = FileSystem.toLower();
    if (Fs == QLatin1String("iso9660") || Fs == QLatin1String("udf"))
        return dtCDROM;
    static const QStringList Remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "sshfs", "davfs"};
    if (Remote.contains(Fs))
        return dtRemote;
    if (!Device.startsWith(QLatin1String("/dev/")))
        return dtUnknown;
    QFile Flag(QStringLiteral("/sys/block/%1/removable").arg(DiskOfDevice(Device)));
    if (Flag.open(QIODevice::ReadOnly) && Flag.readAll().trimmed() == "1")
        return dtRemovable;
    return dtFixed;
}

QList<TVolumeInfo> MountedVolumes()
{
    if (Source())
        return Source()();
    QList<TVolumeInfo> Volumes;
    for (const QStorageInfo &S : QStorageInfo::mountedVolumes()) {
        if (!S.isValid() || !S.isReady())
            continue;
        const int Type = VolumeDriveType(QString::fromUtf8(S.fileSystemType()), QString::fromUtf8(S.device()));
        if (Type == dtUnknown)
            continue;
        TVolumeInfo V;
        V.RootPath = S.rootPath().endsWith(QLatin1Char('/')) ? S.rootPath() : S.rootPath() + QLatin1Char('/');
        V.VolumeName = S.name();
        V.FileSystem = QString::fromUtf8(S.fileSystemType());
        V.DriveType = Type;
        V.TotalSize = S.bytesTotal();
        V.TotalFree = S.bytesFree();
        V.FreeForUser = S.bytesAvailable();
        Volumes << V;
    }
    std::sort(Volumes.begin(), Volumes.end(),
              [](const TVolumeInfo &A, const TVolumeInfo &B) { return A.RootPath < B.RootPath; });
    return Volumes;
}

void SetVolumeSource(std::function<QList<TVolumeInfo>()> Function)
{
    Source() = std::move(Function);
}

QString DiskSizeText(int64_t Bytes)
{
    constexpr int64_t Kb = 1024, Mb = Kb * 1024, Gb = Mb * 1024;
    if (Bytes < Kb)
        return QStringLiteral("%1 bytes").arg(Bytes);
    if (Bytes < Mb)
        return Number(double(Bytes) / Kb, 0) + QStringLiteral(" Kb");
    if (Bytes < Gb)
        return Number(double(Bytes) / Mb, 0) + QStringLiteral(" Mb");
    return Number(double(Bytes) / Gb, 2) + QStringLiteral(" Gb");
}
