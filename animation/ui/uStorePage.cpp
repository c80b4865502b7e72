#include "animation/ui/uStorePage.h"

#include "core/uServiceConfig.h"
#include "core/uZyGlobal.h"
#include "online/uServiceConfig.h"

#include <QFileInfo>
#include <QUrl>

QString StoreListAddress(int Kind)
{
    return MaterialStoreHost() + QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Kind) + MaterialStoreLoginQuery();
}

void OpenStoreList(QWidget *Place, int Kind, QString &StoreAddress, QString &PageAddress,
                   std::function<bool(const QString &Page, const QString &Target)> OnNavigate, const QString &LocalPage)
{
    const QString Address = StoreListAddress(Kind);
    const QString Opened = OpenStorePage(Place, Address, std::move(OnNavigate), LocalPage);
    if (Opened.isEmpty())
        return;
    StoreAddress = Address;
    PageAddress = Opened;
}

QString OwnMaterialPage(const QString &Name)
{
    const QString Path = ProgramFolderWithSlash() + QStringLiteral("PluginOnline/") + Name;
    return QFileInfo(Path).isFile() ? Path : QString();
}

QString OwnMaterialPageAddress(const QString &Path)
{
    if (Path.isEmpty())
        return QString();
    QString Address = QUrl::fromLocalFile(Path).toString(QUrl::FullyEncoded);
    if (!OnlineServiceConfigured(TOnlineService::osStore))
        Address += QStringLiteral("?notice=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(ServiceNotConfiguredText(TOnlineService::osStore)));
    return Address;
}

bool IsOwnMaterialPage(const QString &PageAddress, const QString &Path)
{
    if (Path.isEmpty() || PageAddress.isEmpty())
        return false;
    const QUrl Url(PageAddress);
    const QString File = Url.isLocalFile() ? Url.toLocalFile() : PageAddress;
    return QFileInfo(File).absoluteFilePath() == QFileInfo(Path).absoluteFilePath();
}
