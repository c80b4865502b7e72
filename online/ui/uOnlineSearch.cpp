#include "online/ui/uOnlineSearch.h"

#include "animation/ui/uStatSlideInfo.h"
#include "core/uRenameMeta.h"
#include "core/uZyActUrl.h"
#include "core/uZyConfig.h"
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uPortalQueue.h"
#include "online/uSearchEngines.h"
#include "online/uServiceConfig.h"
#include "platform/forms/TimerPool.h"
#include "platform/web/WebView.h"

#include <QLayout>
#include <QUrl>

TOnlineSearchPage *OnlineSearchPage = nullptr;

bool CallPageScript(TWebView *Browser, const QString &FuncName, const QString &Arg, QString &Result)
{
    return Browser && Browser->CallScript(FuncName, Arg.isEmpty() ? QStringLiteral(" ") : Arg, Result);
}

void CallSearchPageFunc(TWebView *Browser, const QString &Text, const QString &FuncName)
{
    QString Ignored;
    CallPageScript(Browser, FuncName, Text, Ignored);
}

void SetSearchPrevPageStatus(TWebView *Browser, bool Enabled)
{
    CallSearchPageFunc(Browser, Enabled ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("SetPrevPageStatus"));
}

void SetSearchNextPageStatus(TWebView *Browser, bool Enabled)
{
    CallSearchPageFunc(Browser, Enabled ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("SetNextPageStatus"));
}

TOnlineSearchPage::TOnlineSearchPage(TOnlinePagesHost &Host, const TOnlineSearchWidgets &Widgets)
    : QObject(Widgets.Window), FHost(Host), FWidgets(Widgets)
{
    PickSaveFolder = [](QString &Folder) {
        return SelectFolder(QString(), QStringLiteral("选择保存图片的文件夹："), Folder);
    };
    CreateLinkCodeControls();
    // The page owns the workers' reports: they come on the workers' threads, and
    // the page (a child of the main window) carries them to the main thread and
    // drops them with the window.
    AttachSearchWorkerHost(*this);
}

void TOnlineSearchPage::ListResult(const QString &File, int Index)
{
    TOnlinePagesHost *Owner = &FHost;
    QMetaObject::invokeMethod(
        this, [Owner, File, Index] { Owner->AddSearchResultToList(File, Index); }, Qt::QueuedConnection);
}

void TOnlineSearchPage::PageDone()
{
    TOnlinePagesHost *Owner = &FHost;
    QMetaObject::invokeMethod(this, [Owner] { Owner->EnableTimerItem(16); }, Qt::QueuedConnection);
}

// The view window's online-search mode.
void TOnlineSearchPage::DownloadDone(const QString &Target)
{
    TOnlinePagesHost *Owner = &FHost;
    QMetaObject::invokeMethod(this, [Owner, Target] { Owner->PictureArrived(Target, 4); }, Qt::QueuedConnection);
}

TOnlineSearchPage::~TOnlineSearchPage()
{
    FreeSearchEngines();
    DetachSearchWorkerHost(*this);
    if (OnlineSearchPage == this)
        OnlineSearchPage = nullptr;
}

TWebView *TOnlineSearchPage::Browser()
{
    if (!FBrowser && FWidgets.BrowserPane) {
        FBrowser = new TWebView(FWidgets.BrowserPane);
        FBrowser->setObjectName(QStringLiteral("OvixBrowserView"));
        FWidgets.BrowserPane->layout()->addWidget(FBrowser);
        FBrowser->OnBeforeNavigate = [this](const QString &Address, bool) {
            return OvixBrowserBeforeNavigate2(Address);
        };
        // A refused navigation (a page command) also ends a load, unsuccessfully.
        connect(FBrowser, &TWebView::loadFinished, this, [this](bool Ok) {
            if (Ok)
                OvixBrowserDownloadComplete();
        });
    }
    return FBrowser;
}

void TOnlineSearchPage::OpenPage(const QString &Url)
{
    TWebView *View = Browser();
    if (!View)
        return;
    // The search page comes from the album service, the results from the
    // engine's own address: without either the pane says what to configure,
    // for each one missing.
    QList<TOnlineService> Missing;
    for (TOnlineService Service : {TOnlineService::osAlbum, TOnlineService::osSearch})
        if (!OnlineServiceConfigured(Service))
            Missing << Service;
    if (!Missing.isEmpty()) {
        View->setHtml(ServicesNotConfiguredHtml(Missing));
        return;
    }
    View->Navigate(Url);
}

TSearchPageCalls TOnlineSearchPage::PageCalls()
{
    TSearchPageCalls Calls;
    TWebView *View = Browser();
    Calls.ReadBodyHtml = [View](QString &Html) {
        QVariant Result;
        if (!View || !View->RunScript(QStringLiteral("document.body ? document.body.innerHTML : null"), Result) ||
            Result.isNull())
            return false;
        Html = Result.toString();
        return true;
    };
    Calls.CallScript = [View](const QString &Function, const QString &Argument, QString &Result) {
        return CallPageScript(View, Function, Argument, Result);
    };
    return Calls;
}

bool TOnlineSearchPage::OvixBrowserBeforeNavigate2(const QString &Address)
{
    TOvixURLCommand Command;
    AnsiString Rest;
    ParseActUrl(WideToAnsi(Address), Command, Rest);
    if (Command.Command < 0) {
        NavigationFlag = !Address.toLower().contains(QLatin1String("/ovixfunc/"));
        return false;
    }
    // Commands are taken only from the service's own pages; they run after
    // the engine has its answer (they call the page's scripts).
    if (FBrowser && SameOrigin(QUrl(FBrowser->Address()), QUrl(AlbumBase())))
        QMetaObject::invokeMethod(this, [this, Command] { RunPageCommand(Command); }, Qt::QueuedConnection);
    return true;
}

void TOnlineSearchPage::OvixBrowserDownloadComplete()
{
    if (NavigationFlag)
        FHost.EnableTimerItem(11);
}

void TOnlineSearchPage::RunPageCommand(const TOvixURLCommand &Command)
{
    switch (Command.Command) {
    case 82:
        SearchPageCommand(Command);
        break;
    case 84:
        SaveSearchResults();
        break;
    default:
        ShowInfoBox(QStringLiteral("当前版本不支持该命令，请检查升级Ovix！"));
        break;
    }
}

void TOnlineSearchPage::SearchPageCommand(const TOvixURLCommand &Command)
{
    FHost.DisableTimerItem(18);
    if (!SearchReady || (SearchWorkerCount > 0 && !Searching))
        return;
    auto Number = [&Command](int I) {
        bool Ok = false;
        const int Value = QString::fromStdString(Command.Params[I]).trimmed().toInt(&Ok);
        return Ok ? Value : 0;
    };
    const int Page = Number(0);
    if (Page == -1 || Page == -2 || Page == -3) {
        if (SearchEntry.Keywords.isEmpty())
            return;
        if (Page == -1)
            SearchEntry.Page = qMax(1, SearchEntry.Page - 1);
        else if (Page == -2)
            SearchEntry.Page = qMax(1, SearchEntry.Page) + 1;
    } else {
        const QString Keywords = AnsiToWide(Command.Params[5]).trimmed();
        if (Keywords.isEmpty())
            return;
        SearchEntry.SizeKind = Number(1);
        SearchEntry.Option2 = Number(2);
        SearchEntry.Option3 = Number(3);
        SearchEntry.FileKind = Number(4);
        SearchEntry.Keywords = Keywords;
        SearchEntry.Page = qMax(1, Page);
    }
    Searching = false;
    FHost.EnableTimerItem(18);
}

void TOnlineSearchPage::StartOnlineSearch()
{
    if (SearchWorkerCount > 0) {
        FHost.EnableTimerItem(18);
        return;
    }
    FHost.ClearFileList();
    Searching = true;
    SetSearchPrevPageStatus(FBrowser, SearchEntry.Page > 1);
    CallSearchPageFunc(FBrowser, QStringLiteral("...当前搜索第 %1 页...").arg(SearchEntry.Page),
                       QStringLiteral("ShowSearchStatus"));
    FreeSearchSlots();
    SearchWorkerCount = 0;
    StartSearchWorkers();
}

void TOnlineSearchPage::SearchPageDone()
{
    const int Count = MyViewContent.ListCount;
    FHost.SetStatusCount(Count);
    if (Count > 0)
        SetSearchNextPageStatus(FBrowser, SearchNextPageAvailable(SearchEntry.Page));
    else {
        SetSearchNextPageStatus(FBrowser, false);
        SearchEntry.Page = qMax(1, SearchEntry.Page - 1);
        ShowInfoBox(QStringLiteral("没有搜索到满足要求的图片，请另行搜索！"));
    }
}

void TOnlineSearchPage::InitEngines()
{
    // Without the services the pane already says what to configure.
    for (TOnlineService Service : {TOnlineService::osAlbum, TOnlineService::osSearch})
        if (!OnlineServiceConfigured(Service))
            return;
    if (!InitSearchEngines(PageCalls()))
        ShowInfoBox(QStringLiteral("没有可供使用的搜图组件，请检查Ovix版本或与客服人员联系！"));
}

void TOnlineSearchPage::SaveSearchResults()
{
    if (SearchSlotCount() < 2) {
        ShowInfoBox(QStringLiteral("保存前请先搜索图片！"));
        return;
    }
    QString Folder;
    if (!PickSaveFolder(Folder) || Folder.isEmpty())
        return;
    StartPortalWorkers();
    QueueBatchStart(PluginQueue);
    ShowStatSlideInfo(QStringLiteral("正在准备图片下载数据，请稍候..."), QStringLiteral("返回(&C)"), false);
    int Queued = 0;
    for (int Index = 0; Index < SearchSlotCount(); ++Index) {
        if (!SearchSlotOccupied(Index))
            continue;
        ResolveSearchImageUrl(Index);
        TSearchImageItem Item;
        if (SearchImageItem(Index, Item) && !SEARCH_FIELD(Item, ImageUrl).empty()) {
            QueueDownloadToFolder(AnsiToWide(SEARCH_FIELD(Item, ImageUrl)), Folder);
            ++Queued;
        }
    }
    if (Queued == 0)
        ShowInfoBox(QStringLiteral("无法获得搜索图片的下载地址！"));
    CloseStatSlideInfo();
    QueueBatchEnd(PluginQueue, QStringLiteral("已成功下载搜索图片到文件夹：") + Folder,
                  QStringLiteral("已完成搜索图片的下载，下载失败数：%d"));
}

void InstallOnlineSearch(TOnlinePagesHost &Host, const TOnlineSearchWidgets &Widgets)
{
    delete OnlineSearchPage;
    OnlineSearchPage = new TOnlineSearchPage(Host, Widgets);
}

bool GetSearchResult(int Index, TSearchResultItem &Item)
{
    TSearchImageItem Slot;
    if (!SearchImageItem(Index, Slot) || SEARCH_FIELD(Slot, Tag).empty())
        return false;
    Item.RefererUrl = AnsiToWide(SEARCH_FIELD(Slot, RefererUrl));
    Item.ImageUrl = AnsiToWide(SEARCH_FIELD(Slot, ImageUrl));
    Item.Title = AnsiToWide(SEARCH_FIELD(Slot, Title));
    Item.LocalName = SafeNameComponent(AnsiToWide(SEARCH_FIELD(Slot, LocalName)));
    return true;
}

void OpenSearchPage(const QString &Url)
{
    if (OnlineSearchPage)
        OnlineSearchPage->OpenPage(Url);
}
