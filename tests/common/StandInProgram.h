#pragma once
// Stand-ins for the hand-overs to the desktop: small shell scripts as programs,
// and a catcher of what the desktop's opener would get.
#include "platform/desktop/HandOver.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Writes an executable shell script Name in Folder with Body after "#!/bin/sh";
// its path, or empty when it cannot be written.
inline QString WriteStandInProgram(const QString &Folder, const QString &Name, const QString &Body)
{
    const QString Path = Folder + QLatin1Char('/') + Name;
    QFile Script(Path);
    if (!Script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    Script.write(("#!/bin/sh\n" + Body + "\n").toUtf8());
    Script.close();
    Script.setPermissions(Script.permissions() | QFileDevice::ExeOwner);
    return Path;
}

// While it lives, the addresses handed to the desktop's opener are recorded
// instead of opened.
class TOpenerCatcher {
public:
    TOpenerCatcher()
    {
        SetDesktopOpenerStarter([this](const QString &Address) {
            Opened.append(QUrl(Address));
            Urls << Opened.last().toString();
            return true;
        });
    }
    ~TOpenerCatcher() { SetDesktopOpenerStarter({}); }
    TOpenerCatcher(const TOpenerCatcher &) = delete;
    TOpenerCatcher &operator=(const TOpenerCatcher &) = delete;
    QList<QUrl> Opened;
    QStringList Urls; // as text
};
