#pragma once
// A camera card or stick for a test: a FAT or exFAT image made new and mounted
// through FUSE while the object lives, as desktops mount them. Such a volume
// has neither a no-replace rename nor hard links, keeps no modes, refuses some
// names and compares names without case. Needs /dev/fuse, the right to mount
// (root, as in CI), dosfstools and fusefat for FAT, exfatprogs, exfat-fuse and
// a free loop device for exFAT; SkipReason() says what is missing.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

class TFuseVolume {
public:
    enum TKind { Fat, ExFat };

    // Mounts a new volume of Kind on Folder (made when missing); its image lies
    // beside Folder. ReadOnly mounts it as a card with its write switch on.
    TFuseVolume(TKind Kind, const QString &Folder, bool ReadOnly = false) : FFolder(Folder)
    {
        FImage = Folder + (Kind == Fat ? QStringLiteral(".fat.img") : QStringLiteral(".exfat.img"));
        QDir().mkpath(Folder);
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            FSkip = QStringLiteral("/dev/fuse cannot be opened");
            return;
        }
        const QString Mkfs = Tool(Kind == Fat ? "mkfs.vfat" : "mkfs.exfat");
        const QString Mounter = Tool(Kind == Fat ? "fusefat" : "mount.exfat-fuse");
        if (Mkfs.isEmpty() || Mounter.isEmpty()) {
            FSkip = QStringLiteral("%1 is not installed").arg(Mkfs.isEmpty() ? (Kind == Fat ? "mkfs.vfat" : "mkfs.exfat")
                                                                                 : (Kind == Fat ? "fusefat" : "exfat-fuse"));
            return;
        }
        QFile Image(FImage);
        if (!Image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !Image.resize(48 << 20)) {
            FSkip = QStringLiteral("the image cannot be made");
            return;
        }
        Image.close();
        if (!Run(Mkfs, {FImage})) {
            FSkip = QStringLiteral("%1 failed: %2").arg(Mkfs, FOutput);
            return;
        }
        QString Device = FImage;
        if (Kind == ExFat) {
            // exfat-fuse run by root mounts a block device only.
            const QString Losetup = Tool("losetup");
            if (Losetup.isEmpty() || !Run(Losetup, {"-f", "--show", FImage})) {
                FSkip = QStringLiteral("no loop device for the exFAT image: %1").arg(FOutput);
                return;
            }
            FLoop = FOutput.trimmed();
            Device = FLoop;
        }
        const QStringList Args = Kind == Fat ? QStringList{"-o", ReadOnly ? "ro" : "rw+", Device, Folder}
                                             : QStringList{"-o", ReadOnly ? "ro" : "rw", Device, Folder};
        if (!Run(Mounter, Args)) {
            FSkip = QStringLiteral("%1 failed: %2").arg(Mounter, FOutput);
            return;
        }
        FMounted = true;
    }
    ~TFuseVolume()
    {
        if (FMounted) {
            const QString Fusermount = Tool("fusermount");
            if (Fusermount.isEmpty() || !Run(Fusermount, {"-u", "-z", FFolder}))
                Run(Tool("umount"), {"-l", FFolder});
        }
        if (!FLoop.isEmpty())
            Run(Tool("losetup"), {"-d", FLoop});
        QFile::remove(FImage);
    }
    TFuseVolume(const TFuseVolume &) = delete;
    TFuseVolume &operator=(const TFuseVolume &) = delete;

    bool Mounted() const { return FMounted; }
    QString SkipReason() const { return FSkip; }
    QString Path() const { return FFolder; }

private:
    static QString Tool(const char *Name)
    {
        const QString Found = QStandardPaths::findExecutable(QString::fromLatin1(Name));
        if (!Found.isEmpty())
            return Found;
        return QStandardPaths::findExecutable(QString::fromLatin1(Name), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    }
    bool Run(const QString &Program, const QStringList &Args)
    {
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(Program, Args);
        const bool Ran = P.waitForFinished(-1);
        FOutput = QString::fromLocal8Bit(P.readAll());
        return Ran && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    }

    QString FFolder, FImage, FLoop, FSkip, FOutput;
    bool FMounted = false;
};
