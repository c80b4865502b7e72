#include "platform/rtl/PathAlias.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

QStringList AliasFolderCandidates()
{
    QStringList Folders;
    const QString Cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!Cache.isEmpty())
        Folders << QDir::cleanPath(Cache) + QStringLiteral("/Varnel/Names");
    Folders << QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/ovix-names-") + QString::number(geteuid());
    return Folders;
}

bool IsPrivateAliasFolder(const QString &Folder)
{
    struct stat Info{};
    if (lstat(QFile::encodeName(Folder).constData(), &Info) != 0)
        return false;
    return S_ISDIR(Info.st_mode) && Info.st_uid == geteuid() && (Info.st_mode & 022) == 0;
}

namespace {

// An alias's own name: 16 lower-case hex digits, then perhaps an ASCII extension.
bool IsAliasName(const QString &Name)
{
    if (Name.size() < 16)
        return false;
    for (qsizetype I = 0; I < 16; ++I) {
        const char16_t C = Name[I].unicode();
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f')))
            return false;
    }
    if (Name.size() == 16)
        return true;
    if (Name[16] != QLatin1Char('.'))
        return false;
    for (qsizetype I = 17; I < Name.size(); ++I)
        if (Name[I].unicode() >= 128 || Name[I] == QLatin1Char('/'))
            return false;
    return true;
}

} // namespace

QString AliasRealPath(const QString &Path)
{
    if (!Path.startsWith(QLatin1Char('/')))
        return Path;
    for (const QString &Folder : AliasFolderCandidates()) {
        if (Path.size() <= Folder.size() + 1 || !Path.startsWith(Folder) || Path[Folder.size()] != QLatin1Char('/'))
            continue;
        const qsizetype Start = Folder.size() + 1;
        qsizetype End = Path.indexOf(QLatin1Char('/'), Start);
        if (End < 0)
            End = Path.size();
        if (!IsAliasName(Path.mid(Start, End - Start)) || !IsPrivateAliasFolder(Folder))
            return Path;
        char Target[4096];
        const ssize_t Length = readlink(QFile::encodeName(Path.left(End)).constData(), Target, sizeof Target);
        if (Length <= 0 || size_t(Length) >= sizeof Target || Target[0] != '/')
            return Path;
        return QFile::decodeName(QByteArray(Target, Length)) + Path.mid(End);
    }
    return Path;
}
