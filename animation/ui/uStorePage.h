#pragma once
// The material store's page inside the GIF windows: its place, its address and its download command.

#include "core/uZyActUrl.h"

#include <QString>
#include <functional>

class QWidget;

// A window's store-page place: the embedded page view.
QWidget *CreateStorePlace(QWidget *Parent);
// Loads Url into Place; every navigation goes to BeforeNavigate first (the
// shown page's address, the target), true cancelling it.
void OpenStorePlace(QWidget *Place, const QString &Url,
                    std::function<bool(const QString &Page, const QString &Target)> BeforeNavigate);
// Calls a script function of the page shown in Place; false when it cannot be called.
bool CallStorePageScript(QWidget *Place, const QString &Function, const QString &Argument, QString &Result);
// The store's material list of kind Kind for the logged-in user.
QString StoreListAddress(int Kind);
// Store command 100: downloads the material the page names (class and item numbers, then three
// plain words) as Kind into File. False for a malformed command or a failed download.
bool DownloadStoreMaterial(const TOvixURLCommand &Command, const QString &Kind, QString &File);
