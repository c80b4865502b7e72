#pragma once
// The material store's page inside the GIF windows: its address; the page's place
// (platform/web/StorePlace.h) and the download command (decorate/uFrameCatalogue.h) come with it.

#include "decorate/uFrameCatalogue.h"
#include "platform/web/StorePlace.h"

#include <QString>

// The store's material list of kind Kind for the logged-in user.
QString StoreListAddress(int Kind);
// Opens that list in Place (OpenStorePage); when it opened, StoreAddress gets
// the list's address and PageAddress the page opened.
void OpenStoreList(QWidget *Place, int Kind, QString &StoreAddress, QString &PageAddress,
                   std::function<bool(const QString &Page, const QString &Target)> OnNavigate);
