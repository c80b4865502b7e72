#pragma once
// The online image search of the main window: the search page in its embedded
// browser, the page's commands (82 search or turn the page, 84 save the
// results), the engine set-up when the page has loaded, and the result list
// filled from the engines' workers.
#include <QObject>
#include <QString>
#include <functional>

class TfmMain;
class TWebView;
struct TOvixURLCommand;
struct TSearchPageCalls;

// Calls the page's script function with one text argument (an empty one is
// sent as a blank); false on any failure.
bool CallPageScript(TWebView *Browser, const QString &FuncName, const QString &Arg, QString &Result);
void CallSearchPageFunc(TWebView *Browser, const QString &Text, const QString &FuncName);
void SetSearchPrevPageStatus(TWebView *Browser, bool Enabled);
void SetSearchNextPageStatus(TWebView *Browser, bool Enabled);

class TOnlineSearchPage : public QObject {
    Q_OBJECT
public:
    // Lives as long as the main window (its child).
    explicit TOnlineSearchPage(TfmMain &Main);
    ~TOnlineSearchPage() override;

    // The embedded browser, made inside the main window's OvixBrowser on first use.
    TWebView *Browser();
    void OpenPage(const QString &Url);
    // The manager's view of the page.
    TSearchPageCalls PageCalls();

    // Before each navigation of the search browser: true cancels it.
    bool OvixBrowserBeforeNavigate2(const QString &Address);
    // The page has finished loading.
    void OvixBrowserDownloadComplete();
    void RunPageCommand(const TOvixURLCommand &Command);
    void SearchPageCommand(const TOvixURLCommand &Command);
    void SaveSearchResults();
    // Timer items of the main window: 11 engines, 16 page done, 18 start.
    void InitEngines();
    void SearchPageDone();
    void StartOnlineSearch();

    // The last navigation's address did not lead into "/ovixfunc/".
    bool NavigationFlag = false;
    // Picks the folder for "save all"; replaceable by tests. False when cancelled.
    std::function<bool(QString &Folder)> PickSaveFolder;

private:
    TfmMain &FMain;
    TWebView *FBrowser = nullptr;
};
extern TOnlineSearchPage *OnlineSearchPage;

// Fills the search seams of the main window's online calls.
void InstallOnlineSearch(TfmMain &Main);
