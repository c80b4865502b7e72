#pragma once
// The online image search of the main window: the search page in its embedded
// browser, the page's commands (82 search or turn the page, 84 save the
// results), the engine set-up when the page has loaded, and the result list
// filled from the engines' workers.
#include "online/ui/uOnlineHost.h"
#include "online/uSearchEngines.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class TWebView;
struct TOvixURLCommand;
struct TSearchPageCalls;

// One result of the online image search, as the main and view windows use it.
struct TSearchResultItem {
    QString RefererUrl; // up to 255 characters
    QString ImageUrl;   // up to 255 characters
    QString Title;      // up to 50 characters
    QString LocalName;  // the small picture's cache name
};
// Result Index of the online search; false when the slot is empty.
bool GetSearchResult(int Index, TSearchResultItem &Item);
// Opens Url in the search page's embedded browser (nothing without the page).
void OpenSearchPage(const QString &Url);

// Calls the page's script function with one text argument (an empty one is
// sent as a blank); false on any failure.
bool CallPageScript(TWebView *Browser, const QString &FuncName, const QString &Arg, QString &Result);
void CallSearchPageFunc(TWebView *Browser, const QString &Text, const QString &FuncName);
void SetSearchPrevPageStatus(TWebView *Browser, bool Enabled);
void SetSearchNextPageStatus(TWebView *Browser, bool Enabled);

// One link-code template of "Extend/EffLib/LinkCode.txt".
struct TLinkCode {
    QString Caption, Template;
};
// The templates in file order; the single built-in one when the file gives none.
QList<TLinkCode> ReadLinkCodes(const QString &FileName);

class TOnlineSearchPage : public QObject, private TSearchWorkerHost {
    Q_OBJECT
public:
    // Lives as long as the main window (a child of Widgets.Window).
    TOnlineSearchPage(TOnlinePagesHost &Host, const TOnlineSearchWidgets &Widgets);
    ~TOnlineSearchPage() override;
    TOnlinePagesHost &Host() const { return FHost; }

    // The embedded browser, made inside the main window's browser pane on first use.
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

    // ---- link codes and the preview caption (uSearchLinkCodes.cpp) ----
    void BuildPreviewLinkCodeMenu();
    void BuildLinkCodeMenu();
    // The previewed picture's link code by Template; "[地址]" from the caption.
    void CopyPreviewLinkCode(const QString &Template);
    // One line by Template for every selected entry of the list.
    void CopySelectedLinkCodes(const QString &Template);
    // A click on the caption "| 原图网页 | URL | 外链代码" at X (label coordinates).
    void lblSearchOriHTMLMouseDown(int X);
    void NAccessOriHtmlClick();
    QMenu *PopLinkCodes = nullptr, *NGetShareUrl = nullptr;
    QAction *NAccessOriHtml = nullptr;

    // The last navigation's address did not lead into "/ovixfunc/".
    bool NavigationFlag = false;
    // Picks the folder for "save all"; replaceable by tests. False when cancelled.
    std::function<bool(QString &Folder)> PickSaveFolder;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The workers' reports, carried to the main thread.
    void ListResult(const QString &File, int Index) override;
    void PageDone() override;
    void DownloadDone(const QString &Target) override;
    void CreateLinkCodeControls();
    QList<TLinkCode> LinkCodes();
    QObject *FCaption = nullptr;
    bool FLinkCodesRead = false;
    QList<TLinkCode> FLinkCodes;
    TOnlinePagesHost &FHost;
    const TOnlineSearchWidgets FWidgets;
    TWebView *FBrowser = nullptr;
};
extern TOnlineSearchPage *OnlineSearchPage;

// Makes the search page on the main window (start-up).
void InstallOnlineSearch(TOnlinePagesHost &Host, const TOnlineSearchWidgets &Widgets);
