#pragma once
// The material store's page inside the GIF windows: its address; the page's place
// (platform/web/StorePlace.h) and the download command (decorate/uFrameCatalogue.h) come with it.

#include "decorate/uFrameCatalogue.h"
#include "platform/web/StorePlace.h"

#include <QString>

// The store's material list of kind Kind for the logged-in user.
QString StoreListAddress(int Kind);
// Opens that list in Place (OpenStorePage, LocalPage standing in for the
// store); when it opened, StoreAddress gets the list's address and PageAddress
// the page opened.
void OpenStoreList(QWidget *Place, int Kind, QString &StoreAddress, QString &PageAddress,
                   std::function<bool(const QString &Page, const QString &Target)> OnNavigate,
                   const QString &LocalPage = QString());

// The program's own material page "PluginOnline/<Name>" of the program folder,
// which offers the shipped material when the store is not there; empty when
// the file is missing.
QString OwnMaterialPage(const QString &Name);
// The address that opens it (empty for an empty Path). Without a configured
// store the page is told so in its query ("notice", the text that other store
// places show) and shows that line in place of its own.
QString OwnMaterialPageAddress(const QString &Path);
// The shown page (an address or a path) is the own page at Path, whatever its query.
bool IsOwnMaterialPage(const QString &PageAddress, const QString &Path);
