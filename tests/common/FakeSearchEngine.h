#pragma once
// The online search's real result store, filled through the shipped search
// plug-in from a fake engine on 127.0.0.1. Tests that use it define
// OVIX_SEARCH_MODULE and depend on Ovixgl.
#include "tests/common/LocalHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One result as the engine's page lists it; the plug-in names its small
// picture Id + ".jpg".
struct TFakeSearchResult {
    QByteArray Id, ImageUrl, Title, Referer;
};

class TFakeSearchEngine {
public:
    // The plug-in goes into the program folder's "Search/" (the folder must be
    // set); the search cache, when none is set, into Folder + "/cache/search".
    explicit TFakeSearchEngine(const QString &Folder);
    // Frees the engines and the result store.
    ~TFakeSearchEngine();
    // One page of results into the store; false when the plug-in did not load
    // or its workers did not end.
    bool Search(const QList<TFakeSearchResult> &Results);

    TLocalHttpServer Server;

private:
    QByteArray FPage;
    bool FOwnCache = false;
};
