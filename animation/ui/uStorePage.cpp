#include "animation/ui/uStorePage.h"

#include "decorate/uFrameCatalogue.h"

QString StoreListAddress(int Kind)
{
    return MaterialStoreHost() + QStringLiteral("/PluginOnline/SoftList.asp?t=%1&").arg(Kind) + MaterialStoreLoginQuery();
}
