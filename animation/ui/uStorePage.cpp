#include "animation/ui/uStorePage.h"

#include "decorate/uFrameCatalogue.h"

QString StoreListAddress(int Kind)
{
    return MaterialStoreHost() + QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Kind) + MaterialStoreLoginQuery();
}

void OpenStoreList(QWidget *Place, int Kind, QString &StoreAddress, QString &PageAddress,
                   std::function<bool(const QString &Page, const QString &Target)> OnNavigate)
{
    const QString Address = StoreListAddress(Kind);
    const QString Opened = OpenStorePage(Place, Address, std::move(OnNavigate));
    if (Opened.isEmpty())
        return;
    StoreAddress = Address;
    PageAddress = Opened;
}
