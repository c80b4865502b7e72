#pragma once
// A real main window beside the view window under test, made on first use:
// its file list holds the files a test browses (as search results do), its
// page and search option are its own controls.
#include "browser/uMain.h"

#include <QStringList>
#include <memory>

class TfmView;

class TViewTestMain {
public:
    // The registry and the main window's user folders go under Folder.
    explicit TViewTestMain(const QString &Folder) : FFolder(Folder) {}
    ~TViewTestMain();
    // The main window, made and handed to View on first use. The test's
    // folders and settings are kept.
    TfmMain &Main(TfmView &View);
    // The main window's list shows Files in their order (their folder when it
    // holds just them); View opens on Index.
    bool Show(TfmView &View, const QStringList &Files, int Index, const QString &FileName = QString());
    // The list's page (0 folders, 1 search, 2 web album, 3 favourites) and
    // the search page's "在线搜图" option.
    void SetPage(TfmView &View, int Page, bool Online = false);
    bool Created() const { return bool(FMain); }

private:
    QString FFolder;
    std::unique_ptr<TfmMain> FMain;
};
