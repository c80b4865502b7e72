#include "platform/files/UserPath.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QByteArray Absolute(const QByteArray &Path)
{
    if (Path.isEmpty() || Path.startsWith('/'))
        return Path;
    QByteArray Folder(4096, '\0');
    while (!::getcwd(Folder.data(), size_t(Folder.size()))) {
        if (errno != ERANGE)
            return Path;
        Folder.resize(Folder.size() * 2);
    }
    Folder.truncate(qsizetype(std::strlen(Folder.constData())));
    return Folder.endsWith('/') ? Folder + Path : Folder + '/' + Path;
}

bool HasDotDot(const QByteArray &Path)
{
    return Path.contains("/../") || Path.endsWith("/..") || Path.startsWith("../") || Path == "..";
}

// "." steps and empty ones dropped, a closing slash kept (it asks for a folder).
QByteArray WithoutDots(const QByteArray &Path)
{
    QByteArray Clean;
    for (const QByteArray &Step : Path.split('/'))
        if (!Step.isEmpty() && Step != ".")
            Clean += '/' + Step;
    if (Clean.isEmpty())
        return QByteArray("/");
    return Path.endsWith('/') || Path.endsWith("/.") ? Clean + '/' : Clean;
}

} // namespace

QByteArray ResolveUserPath(const QByteArray &Given)
{
    const QByteArray Path = Absolute(Given);
    if (!Path.startsWith('/'))
        return Path;
    if (!HasDotDot(Path))
        return WithoutDots(Path);
    // The folder part through the system: "link/.." is the folder above the
    // link's target, not the folder that holds the link.
    const bool Folder = Path.endsWith("/..");
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Above = Folder ? Path : Slash == 0 ? QByteArray("/") : Path.left(Slash);
    char *Real = ::realpath(Above.constData(), nullptr);
    if (!Real)
        return Path;
    QByteArray Resolved(Real);
    std::free(Real);
    if (Folder)
        return Resolved;
    const QByteArray Name = Path.mid(Slash + 1);
    if (Name.isEmpty() || Name == ".")
        return Resolved;
    return (Resolved.endsWith('/') ? Resolved : Resolved + '/') + Name;
}

QString ResolveUserPath(const QString &Given)
{
    if (Given.isEmpty())
        return Given;
    return QFile::decodeName(ResolveUserPath(QFile::encodeName(Given)));
}
