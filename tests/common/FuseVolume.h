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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fusevolume {
// A tool of the system's, in the administrator's folders too.
inline QString Tool(const char *Name)
{
    const QString Found = QStandardPaths::findExecutable(QString::fromLatin1(Name));
    if (!Found.isEmpty())
        return Found;
    return QStandardPaths::findExecutable(QString::fromLatin1(Name), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}
// Runs Program to its end; Output receives what it printed.
inline bool Run(const QString &Program, const QStringList &Args, QString &Output)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    const bool Ran = P.waitForFinished(-1);
    Output = QString::fromLocal8Bit(P.readAll());
    return Ran && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}
} // namespace fusevolume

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
    static QString Tool(const char *Name) { return fusevolume::Tool(Name); }
    bool Run(const QString &Program, const QStringList &Args) { return fusevolume::Run(Program, Args, FOutput); }

    QString FFolder, FImage, FLoop, FSkip, FOutput;
    bool FMounted = false;
};

// A network share for a test: a folder of the test served by an sshd of its
// own on 127.0.0.1 and mounted through sshfs while the object lives. Needs
// sshd, ssh-keygen and sshfs (openssh-server, sshfs) and /dev/fuse;
// SkipReason() says what is missing.
class TSshfsVolume {
public:
    // Serves Folder + ".share" and mounts it on Folder (made when missing).
    explicit TSshfsVolume(const QString &Folder) : FFolder(Folder), FKeys(Folder + ".keys")
    {
        const QString Shared = Folder + ".share";
        QDir().mkpath(Folder);
        QDir().mkpath(Shared);
        QDir().mkpath(FKeys);
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            FSkip = QStringLiteral("/dev/fuse cannot be opened");
            return;
        }
        const QString Sshd = Tool("sshd"), Keygen = Tool("ssh-keygen"), Sshfs = Tool("sshfs");
        if (Sshd.isEmpty() || Keygen.isEmpty() || Sshfs.isEmpty()) {
            FSkip = QStringLiteral("%1 is not installed").arg(Sshd.isEmpty() ? "sshd" : Keygen.isEmpty() ? "ssh-keygen" : "sshfs");
            return;
        }
        for (const char *Key : {"host", "user"})
            if (!Run(Keygen, {"-q", "-t", "ed25519", "-N", "", "-f", FKeys + "/" + Key})) {
                FSkip = QStringLiteral("ssh-keygen failed: %1").arg(FOutput);
                return;
            }
        QFile::copy(FKeys + "/user.pub", FKeys + "/authorized_keys");
        // A port the system has just given out and taken back.
        int Port = 0;
        if (const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); Fd >= 0) {
            sockaddr_in At{};
            At.sin_family = AF_INET;
            At.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t Size = sizeof At;
            if (::bind(Fd, reinterpret_cast<sockaddr *>(&At), sizeof At) == 0 &&
                ::getsockname(Fd, reinterpret_cast<sockaddr *>(&At), &Size) == 0)
                Port = ntohs(At.sin_port);
            ::close(Fd);
        }
        const QString Config = FKeys + "/sshd_config";
        QFile C(Config);
        if (!C.open(QIODevice::WriteOnly) || Port == 0) {
            FSkip = QStringLiteral("no port or configuration for sshd");
            return;
        }
        C.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\nAuthorizedKeysFile %2/authorized_keys\n"
                               "PasswordAuthentication no\nKbdInteractiveAuthentication no\nStrictModes no\nUsePAM no\n"
                               "PidFile none\nSubsystem sftp internal-sftp\n")
                    .arg(Port)
                    .arg(FKeys)
                    .toLocal8Bit());
        C.close();
        QDir().mkpath("/run/sshd"); // its privilege separation folder, when run by root
        FServer.setProcessChannelMode(QProcess::MergedChannels);
        FServer.start(Sshd, {"-D", "-e", "-f", Config});
        // Ready once it says it listens.
        QByteArray Said;
        while (!Said.contains("Server listening") && FServer.waitForReadyRead(30000))
            Said += FServer.readAll();
        if (!Said.contains("Server listening")) {
            FSkip = QStringLiteral("sshd did not start: %1").arg(QString::fromLocal8Bit(Said.trimmed()));
            return;
        }
        const QString Options = QStringLiteral("IdentityFile=%1/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                               "BatchMode=yes,LogLevel=ERROR")
                                    .arg(FKeys);
        if (!Run(Sshfs, {"-p", QString::number(Port), "-o", Options,
                         QStringLiteral("%1@127.0.0.1:%2").arg(QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER")), Shared),
                         Folder})) {
            FSkip = QStringLiteral("sshfs failed: %1").arg(FOutput);
            return;
        }
        FMounted = true;
    }
    ~TSshfsVolume()
    {
        if (FMounted)
            Run(Tool("fusermount"), {"-u", "-z", FFolder});
        if (FServer.state() != QProcess::NotRunning) {
            FServer.terminate();
            if (!FServer.waitForFinished(10000))
                FServer.kill();
        }
        QDir(FKeys).removeRecursively();
    }
    TSshfsVolume(const TSshfsVolume &) = delete;
    TSshfsVolume &operator=(const TSshfsVolume &) = delete;

    bool Mounted() const { return FMounted; }
    QString SkipReason() const { return FSkip; }
    QString Path() const { return FFolder; }

private:
    static QString Tool(const char *Name) { return fusevolume::Tool(Name); }
    bool Run(const QString &Program, const QStringList &Args) { return fusevolume::Run(Program, Args, FOutput); }

    QString FFolder, FKeys, FSkip, FOutput;
    QProcess FServer;
    bool FMounted = false;
};
