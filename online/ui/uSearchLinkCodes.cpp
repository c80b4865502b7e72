// Link codes (text snippets with a picture's address and title) of the online
// search and album pages, and the preview caption's links.
#include "online/ui/uOnlineSearch.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uSearchEngines.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uWebAlbumPage.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>

QList<TLinkCode> ReadLinkCodes(const QString &FileName)
{
    QList<TLinkCode> Codes;
    for (const QString &Format : LoadLinkFormats(FileName)) {
        const qsizetype Comma = Format.indexOf(QLatin1Char(','));
        Codes.append({Format.left(Comma), Format.mid(Comma + 1).trimmed()});
    }
    return Codes;
}

void TOnlineSearchPage::CreateLinkCodeControls()
{
    PopLinkCodes = new QMenu(FWidgets.Window);
    PopLinkCodes->setObjectName(QStringLiteral("PopLinkCodes"));
    if (FWidgets.FileMenu) {
        NGetShareUrl = FWidgets.FileMenu->addMenu(QStringLiteral("获取外链代码"));
        NGetShareUrl->setObjectName(QStringLiteral("NGetShareUrl"));
        connect(FWidgets.FileMenu, &QMenu::aboutToShow, this, [this] {
            NGetShareUrl->menuAction()->setVisible(FHost.IsOnlinePage());
            BuildLinkCodeMenu();
        });
    }
    if (FWidgets.PreviewMenu) {
        NAccessOriHtml = FWidgets.PreviewMenu->addAction(QStringLiteral("访问原图网页"));
        NAccessOriHtml->setObjectName(QStringLiteral("NAccessOriHtml"));
        connect(NAccessOriHtml, &QAction::triggered, this, [this] { NAccessOriHtmlClick(); });
        connect(FWidgets.PreviewMenu, &QMenu::aboutToShow, this,
                [this] { NAccessOriHtml->setVisible(FHost.IsOnlinePage()); });
        NAccessOriHtml->setVisible(false);
    }
    FCaption = FWidgets.OriginalPageCaption;
    if (FCaption) {
        FWidgets.OriginalPageCaption->setCursor(Qt::PointingHandCursor);
        FCaption->installEventFilter(this);
    }
}

QList<TLinkCode> TOnlineSearchPage::LinkCodes()
{
    if (!FLinkCodesRead) {
        FLinkCodes = ReadLinkCodes(AnsiToWide(FolderText(FolderData.ProgramFolder)) +
                                   QStringLiteral("Extend/EffLib/LinkCode.txt"));
        FLinkCodesRead = true;
    }
    return FLinkCodes;
}

void TOnlineSearchPage::BuildPreviewLinkCodeMenu()
{
    if (!PopLinkCodes->isEmpty())
        return;
    for (const TLinkCode &Code : LinkCodes()) {
        QAction *Item = PopLinkCodes->addAction(Code.Caption);
        const QString Template = Code.Template;
        connect(Item, &QAction::triggered, this, [this, Template] { CopyPreviewLinkCode(Template); });
    }
}

void TOnlineSearchPage::BuildLinkCodeMenu()
{
    if (!NGetShareUrl || !NGetShareUrl->isEmpty())
        return;
    for (const TLinkCode &Code : LinkCodes()) {
        QAction *Item = NGetShareUrl->addAction(Code.Caption);
        const QString Template = Code.Template;
        connect(Item, &QAction::triggered, this, [this, Template] { CopySelectedLinkCodes(Template); });
    }
}

void TOnlineSearchPage::CopyPreviewLinkCode(const QString &Template)
{
    const QString File = FHost.PreviewFile();
    const int Page = FHost.FolderPage();
    QString Text;
    if (Page == 1) {
        const int Index = FHost.FindSearchImageIndex(File);
        if (File.isEmpty() || Index < 0)
            return;
        ResolveSearchImageUrl(Index);
        TSearchImageItem Item;
        if (!SearchImageItem(Index, Item))
            return;
        Text = MakeLinkCode(Template, AnsiToWide(SEARCH_FIELD(Item, Title)), AnsiToWide(SEARCH_FIELD(Item, ImageUrl)));
    } else if (Page == 2) {
        TWebAlbumPhotoItem Photo;
        QString CacheFile;
        if (!WebAlbumPage || !WebAlbumPage->GetWebAlbumPhotoFile(MyViewContent.FileIndex, Photo, CacheFile))
            return;
        if (Photo.PhotoUrl.isEmpty()) {
            bool Exported = true;
            Photo.PhotoUrl = WebAlbumPhotoBigUrl(Photo, Exported).left(200);
            if (!Exported) {
                ShowInfoBox(QStringLiteral("正在浏览的相册插件版本错误，请反馈给Ovix客服人员！"));
                return;
            }
            if (Photo.PhotoUrl.isEmpty()) {
                ShowInfoBox(QStringLiteral("无法获取相片的原始地址！"));
                return;
            }
        }
        Text = MakeLinkCode(Template, Photo.Title, MakeAlbumBigPhotoUrl(Photo.PhotoUrl, AlbumDomainWord()));
    }
    if (!Text.isEmpty())
        CopyTextToClipboard(FWidgets.Window, Text, QStringLiteral("已成功复制外链代码，在目的文本框使用 Ctrl+V 粘贴"));
}

void TOnlineSearchPage::CopySelectedLinkCodes(const QString &Template)
{
    const int Page = FHost.FolderPage();
    QStringList Lines;
    for (TExplorerNode *Node : FWidgets.FileList->SelectedNodes()) {
        QString Title, Address;
        if (Page == 1) {
            const int Index = FHost.FindSearchImageIndex(FHost.GetFileListNodeName(Node));
            TSearchImageItem Item;
            if (Index < 0 || !SearchImageItem(Index, Item) || SEARCH_FIELD(Item, RefererUrl).empty())
                continue;
            ResolveSearchImageUrl(Index);
            SearchImageItem(Index, Item);
            Title = AnsiToWide(SEARCH_FIELD(Item, Title));
            Address = AnsiToWide(SEARCH_FIELD(Item, ImageUrl));
        } else if (Page == 2) {
            int Entry = -1, FileIndex = -1;
            FHost.GetFileListNodeIndex(Node, Entry, FileIndex);
            TWebAlbumPhotoItem Photo;
            QString CacheFile;
            if (!WebAlbumPage || !WebAlbumPage->GetWebAlbumPhotoFile(Entry, Photo, CacheFile))
                continue;
            if (Photo.PhotoUrl.isEmpty()) {
                bool Exported = true;
                Photo.PhotoUrl = WebAlbumPhotoBigUrl(Photo, Exported).left(200);
            }
            Title = Photo.Title;
            Address = Photo.PhotoUrl;
        }
        if (!Address.isEmpty())
            Lines << MakeLinkCode(Template, Title, Address);
    }
    if (Lines.isEmpty()) {
        ShowInfoBox(QStringLiteral("没有可供选择的图片，可能的错误原因：\r\n\r\n1、网络问题，导致无法获取相片的原始地址\r\n"
                                   "2、正在浏览的相册插件版本错误\r\n\r\n如果以后使用仍然存在此问题，请反馈给Ovix客服人员！"));
        return;
    }
    CopyTextToClipboard(FWidgets.Window, Lines.join(QStringLiteral("\r\n")),
                        QStringLiteral("已成功复制外链代码，在目的文本框使用 Ctrl+V 即可粘贴！"));
}

void TOnlineSearchPage::lblSearchOriHTMLMouseDown(int X)
{
    const int Page = FHost.FolderPage();
    if ((Page != 1 && Page != 2) || FHost.PreviewFile().isEmpty())
        return;
    QLabel *Label = FWidgets.OriginalPageCaption;
    const QString Caption = Label->text();
    // The width of the caption up to and including each "|".
    QList<int> Bars;
    for (qsizetype At = Caption.indexOf(QLatin1Char('|')); At >= 0; At = Caption.indexOf(QLatin1Char('|'), At + 1))
        Bars << Label->fontMetrics().horizontalAdvance(Caption.left(At + 1));
    if (Bars.size() >= 3 && X > Bars[2]) {
        BuildPreviewLinkCodeMenu();
        PopLinkCodes->popup(Label->mapToGlobal(QPoint(65, Label->height())));
    } else if (Bars.size() >= 2 && X > Bars[1])
        CopyPreviewLinkCode(QStringLiteral("[地址]"));
    else
        NAccessOriHtmlClick();
}

void TOnlineSearchPage::NAccessOriHtmlClick()
{
    const QString File = FHost.PreviewFile();
    if (File.isEmpty())
        return;
    const int Page = FHost.FolderPage();
    if (Page == 1) {
        const int Index = FHost.FindSearchImageIndex(File);
        TSearchResultItem Item;
        if (Index >= 0 && GetSearchResult(Index, Item))
            OpenOriginalPage(Item.RefererUrl);
    }
    else if (Page == 2)
        OpenOriginalPage(FWidgets.OriginalPageCaption->property("OriUrl").toString());
}

bool TOnlineSearchPage::eventFilter(QObject *Watched, QEvent *Event)
{
    // The caption's events may come while the main window is being destroyed.
    if (Watched == FCaption && Event->type() == QEvent::MouseButtonPress) {
        lblSearchOriHTMLMouseDown(int(static_cast<QMouseEvent *>(Event)->position().x()));
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}
