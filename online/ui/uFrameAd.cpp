#include "online/ui/uFrameAd.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "online/uAlbumService.h"
#include "platform/rtl/AnsiString.h"
#include "platform/web/WebView.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

TFrameAd::TFrameAd(QWidget *Parent, int Position_, const TAdWorkerSetup &Setup, TAdHost &Host)
    : QWidget(Parent), Position(Position_)
{
    setObjectName(QStringLiteral("FrameAd"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    OpenInBrowser = [](const QString &Url) { OpenUrlInBrowser(WideToAnsi(Url)); };

    for (const QString &Address : {Setup.MessageAddress, Setup.PluginAddress}) {
        const QString HostName = QUrl(Address).host().toLower();
        if (!HostName.isEmpty() && !Domains.contains(HostName))
            Domains << HostName;
    }
    FWorker = std::make_unique<TThrAdBrowser>(Setup, Host);
    FWorker->OnConfigLoaded = [this](const TAdFrameSettings &Settings) { ConfigLoaded(Settings); };
    ShowFrame = Setup.InstallType < 2;
    Dock(Position);
}

TFrameAd::~TFrameAd()
{
    FWorker->Terminate();
}

void TFrameAd::Dock(int Code)
{
    // The frame follows its parent's edge; the parent panel takes the size.
    QWidget *Panel = parentWidget();
    if (!Panel)
        return;
    switch (Code) {
    case 0:
    case 2:
        Vertical = true;
        break;
    case 1:
    case 3:
        Vertical = false;
        break;
    default:
        Vertical = Panel->height() >= Panel->width();
        break;
    }
}

void TFrameAd::LoadSection(const QString &Section, bool ServerWork_, bool ControlParent_)
{
    SectionName = Section;
    ServerWork = ServerWork_;
    ControlParent = ControlParent_;
    if (FrameWidth > 0 || FrameHeight > 0)
        hide();
    FWorker->Start(Section, ServerWork, ShowFrame);
}

void TFrameAd::ConfigLoaded(const TAdFrameSettings &Settings)
{
    FrameWidth = Settings.Width;
    FrameHeight = Settings.Height;
    Align = Settings.Align;
    PageUrl = Settings.PageUrl;
    if (ShowFrame)
        Timer1->start();
}

// The page views are made when the first page is due: a frame that never
// gets a configuration costs no browser.
void TFrameAd::CreateBrowsers()
{
    if (AdBrowser)
        return;
    AdBrowser = new TWebView(this);
    AdBrowser->setObjectName(QStringLiteral("AdBrowser"));
    AdBrowser->setGeometry(-2, -2, width() + 4, height() + 4);
    WebNew = new TWebView(this);
    WebNew->setObjectName(QStringLiteral("WebNew"));
    WebNew->hide();
    AdBrowser->OnBeforeNavigate = [this](const QString &Address, bool TopFrame) {
        return TopFrame && AdBrowserBeforeNavigate2(Address);
    };
    connect(AdBrowser, &TWebView::loadFinished, this, [this](bool) { AdBrowserDownloadComplete(); });
    AdBrowser->OnNewWindow = [this] { return WebNew; };
    // Every navigation of a new window goes to the user's browser instead.
    WebNew->OnBeforeNavigate = [this](const QString &Address, bool) {
        const QString Lower = Address.toLower();
        if (!Lower.startsWith(QLatin1String("about:")) && !Lower.startsWith(QLatin1String("javascript:")))
            OpenInBrowser(Address);
        return true;
    };
    WebNew->OnNewWindow = [] { return nullptr; };
}

void TFrameAd::Timer1Timer()
{
    Timer1->stop();
    CreateBrowsers();
    PageLoaded = false;
    AdBrowser->Navigate(PageUrl);
}

void TFrameAd::AdBrowserDownloadComplete()
{
    QWidget *Panel = parentWidget();
    if (ControlParent && Panel)
        Panel->setVisible(ShowFrame);
    if (ShowFrame && Panel) {
        // Alignment codes: 1 fill, 2 none, 3 left, 4 right, 5 top, 6 bottom.
        static const int Edge[] = {-1, 4, -1, 0, 2, 1, 3};
        if (Align >= 1 && Align <= 6 && Edge[Align] >= 0)
            Dock(Edge[Align]);
        if (Vertical)
            Panel->setFixedWidth(FrameWidth);
        else
            Panel->setFixedHeight(FrameHeight);
        show();
    } else if (Panel) {
        Panel->setFixedSize(0, 0);
        hide();
    }
    PageLoaded = true;
    if (OnResize)
        OnResize();
}

bool TFrameAd::AdBrowserBeforeNavigate2(const QString &Address)
{
    if (!PageLoaded)
        return false;
    const QString Lower = Address.toLower();
    for (const QString &Domain : Domains)
        if (Lower.contains(Domain))
            return false;
    QString Rest = Lower;
    const qsizetype Http = Rest.indexOf(QLatin1String("http:"));
    if (Http >= 0)
        Rest = Rest.mid(Http + 6);
    if (Rest.contains(QLatin1Char(':')))
        return false;
    OpenInBrowser(Address);
    return true;
}

void TFrameAd::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Two pixels past each edge hide the page's border.
    if (AdBrowser)
        AdBrowser->setGeometry(-2, -2, width() + 4, height() + 4);
    if (OnResize)
        OnResize();
}

TFrameAd *CreateAdFrame(QWidget *Parent, int Position, const TAdWorkerSetup &Setup, TAdHost &Host)
{
    auto *Frame = new TFrameAd(Parent, Position, Setup, Host);
    Frame->hide();
    if (Parent) {
        if (Position < 0 || Position > 3)
            Frame->setGeometry(Parent->rect());
    }
    return Frame;
}

TAdWorkerSetup ProgramAdWorkerSetup()
{
    TAdWorkerSetup Setup;
    Setup.ProgramFolder = AnsiToWide(FolderText(FolderData.ProgramFolder));
    Setup.CacheFolder = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)));
    Setup.MessageAddress = WithoutTrailingSlash(OnlineSettings().MessageAddress);
    Setup.PluginAddress = WithoutTrailingSlash(OnlineSettings().PluginAddress);
    Setup.AppVersion = AnsiToWide(GetAppVersionText());
    {
        TmhQuickIni Ini(Setup.ProgramFolder + QStringLiteral("OvixSetup.ini"));
        Setup.InstallType = Ini.ReadInteger("Common", "Type", 0);
        Setup.InstallID = Ini.ReadInteger("Common", "ID", 0);
    }
    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        Setup.ScreenWidth = Screen->size().width();
        Setup.ScreenHeight = Screen->size().height();
    }
    Setup.AutoUpdate = UpdateConfig.AutoUpdate;
    Setup.UpdatePromptVer = UpdateConfig.UpdatePromptVer;
    return Setup;
}
