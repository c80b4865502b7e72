#pragma once
// The material store's page inside the GIF windows: its place, its address and its download command.

#include "core/uZyActUrl.h"

#include <QString>
#include <functional>

class QWidget;

// A window's store-page place: the embedded page view, or a label when there is none.
QWidget *CreateStorePlace(QWidget *Parent);
// Loads Url into Place; a label says that the page is not available.
void OpenStorePlace(QWidget *Place, const QString &Url,
                    std::function<bool(const QString &Page, const QString &Target)> BeforeNavigate);
// The store's material list of kind Kind for the logged-in user.
QString StoreListAddress(int Kind);
// Store command 100: downloads the material the page names (class and item numbers, then three
// plain words) as Kind into File. False for a malformed command or a failed download.
bool DownloadStoreMaterial(const TOvixURLCommand &Command, const QString &Kind, QString &File);
