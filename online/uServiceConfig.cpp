#include "online/uServiceConfig.h"

#include "core/uZyGlobal.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "platform/rtl/AnsiString.h"

bool OnlineServiceConfigured(TOnlineService Service)
{
    const TOnlineSettings Settings = OnlineSettings();
    const QString Folder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    return IsServiceConfigured(Service, [&](const QString &File, const QString &Section, const QString &Key) {
        if (File != QLatin1String("Ovix.ini") || Section != QLatin1String("WebAlbum"))
            return ReadServiceValue(Folder, File, Section, Key);
        if (Key == QLatin1String("Address"))
            return AlbumBase();
        if (Key == QLatin1String("PassKey"))
            return Settings.PassKey ? QString::number(Settings.PassKey) : QString();
        if (Key == QLatin1String("PackageKey"))
            return Settings.PackageKey ? QString::number(Settings.PackageKey) : QString();
        if (Key == QLatin1String("PluginSignKey"))
            return Settings.PluginSignKey;
        if (Key == QLatin1String("MessageAddress"))
            return Settings.MessageAddress;
        if (Key == QLatin1String("PluginAddress"))
            return Settings.PluginAddress;
        if (Key == QLatin1String("CommunityAddress"))
            return Settings.CommunityAddress;
        return QString();
    });
}

bool RequireOnlineService(TOnlineService Service)
{
    if (OnlineServiceConfigured(Service))
        return true;
    ShowInfoBox(ServiceNotConfiguredText(Service));
    return false;
}
