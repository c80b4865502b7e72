#include "tests/common/FakeSearchEngine.h"

#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "online/uSearchEngines.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

TFakeSearchEngine::TFakeSearchEngine(const QString &Folder)
{
    if (FolderText(FolderData.SearchCacheFolder).empty()) {
        SetFolderText(FolderData.SearchCacheFolder, WideToAnsiPath(Folder + "/cache/search"));
        FOwnCache = true;
    }
    // The plug-in asks for the probe first, then for the page.
    Server.Route("/images", [this](const TLocalHttpRequest &R, const TLocalHttpSend &Send, const TLocalHttpWaitClose &) {
        Send(TLocalHttpServer::Answer(200, "text/html",
                                      R.Path.contains("as_q=") ? QByteArray("<html><a href=\"/images?q=cat\">") : FPage));
    });
    Server.Reply("/thumb", 200, "image/jpeg", QByteArray(64, 't'));
}

TFakeSearchEngine::~TFakeSearchEngine()
{
    FreeSearchEngines();
    SearchEntry = TSearchEntry();
    if (FOwnCache)
        FolderData.SearchCacheFolder[0] = 0;
}

bool TFakeSearchEngine::Search(const QList<TFakeSearchResult> &Results)
{
    const QString Engines = AnsiToWide(FolderText(FolderData.ProgramFolder)) + "Search";
    QDir().mkpath(Engines);
    QFile::remove(Engines + "/Ovixgl.so");
    if (!QFile::copy(OVIX_SEARCH_MODULE, Engines + "/Ovixgl.so"))
        return false;
    QFile Ini(Engines + "/Ovixgl.ini");
    if (!Ini.open(QIODevice::WriteOnly))
        return false;
    Ini.write("[Engine]\nAddress=" + Server.Url("").toLatin1() + "\n");
    Ini.close();

    FPage.clear();
    for (const TFakeSearchResult &R : Results)
        FPage += "[\"/imgres?imgurl\\x3dx\\x26imgrefurl\\x3d" + R.Referer + "\\x26h\\x3d1\",\"\",\"" + R.Id + "\",\"" +
                 R.ImageUrl + "\",\"x\",\"x\",\"" + R.Title + "\",\"x\",\"x\",\"16 x 12 - 1k\",\"jpg\",\"x\",\"x\",\"x\",\"" +
                 Server.Url("/thumb").toLatin1() + "\",\"\"]";
    TSearchPageCalls Page;
    const QString Form = QStringLiteral("<p>ovix search</p><form name=ovixsearch><input name=downurl value=https://x/>"
                                        "<input name=num value=1><input name=file0 value=ovixgl.dll>"
                                        "<input name=ver0 value=1.0.0.1><input name=num0 value=%1></form>")
                             .arg(Results.size());
    Page.ReadBodyHtml = [Form](QString &Html) {
        Html = Form;
        return true;
    };
    Page.CallScript = [](const QString &, const QString &, QString &) { return true; };
    if (!InitSearchEngines(Page))
        return false;
    SearchEntry.Keywords = QStringLiteral("cat");
    SearchEntry.Page = 1;
    Searching = true;
    FreeSearchSlots();
    StartSearchWorkers();
    // A bound for a broken build only.
    const QDeadlineTimer Bound(120000);
    while (SearchWorkerCount > 0 && !Bound.hasExpired())
        QThread::msleep(5);
    Searching = false;
    return SearchWorkerCount == 0;
}
