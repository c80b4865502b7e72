#include "browser/OvixServices.h"

#include "animation/ui/uStatSlideInfo.h"
#include "browser/MainSeams.h"
#include "browser/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFavorite.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "browser/VirtualExplorerTree.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/uZyImageSave.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "online/uAlbumService.h"
#include "online/uMaterialDownload.h"
#include "online/ui/uCopyToQQ.h"
#include "decorate/uFrameCatalogue.h"
#include "online/uPortalQueue.h"
#include "online/ui/uFrameAd.h"
#include "online/ui/uFrameTravel.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebLogin.h"
#include "online/ui/uWebAlbumPage.h"
#include "platform/graphics/Bitmap.h"
#include "viewer/uEffectLibrary.h"
#include "viewer/uView.h"
#include "viewer/uEffectLibrary.h"
#include "viewer/uViewInstall.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <QToolButton>

namespace {

// Qt's standard buttons and dialogs speak Chinese for the whole run.
void InstallQtTexts()
{
    static TQtChineseTexts Texts;
}

// The picture saver: messages through the information box and the library
// wrappers' "save at the quality level".
void InstallSaving()
{
    SetSaveMessageHandler([](const QString &Text) { ShowInfoBox(Text); });
    SavePictureAtQualityLevelService = [](TGraphic &Graphic, const QString &FileName, const QString &SourceFile) {
        const auto *Bitmap = dynamic_cast<const TBitmap *>(&Graphic);
        return Bitmap && SavePictureAtQualityLevel(*Bitmap, FileName, SourceFile);
    };
}

// The online settings from "Ovix.ini" and the version the services are told.
void InstallOnlineServices()
{
    LoadOnlineSettings(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
    SetVersionSuffix(AnsiToWide(GetAppVersionText()));
}

// The news frame's size and visibility rearrange the main window's tool row.
class TAdFrameWatch : public QObject {
public:
    explicit TAdFrameWatch(QWidget *Frame) : QObject(Frame), FFrame(Frame) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type Type = Event->type();
        if (Watched == FFrame && fmMain && (Type == QEvent::Resize || Type == QEvent::Show || Type == QEvent::Hide))
            fmMain->ArrangeToolbarAndAd(FFrame->isHidden() ? 0 : FFrame->width());
        return false;
    }

private:
    QWidget *FFrame;
};

// The news frame of the main window's ad panel and its worker: the server
// checks, notices and updates for OvixMan, the preview's advertising pictures.
void InstallNewsFrame()
{
    static QPointer<TFrameAd> Frame;
    OnlineCalls.CreateAdFrame = [](QWidget *PanelAd) {
        if (!PanelAd || Frame)
            return;
        const TAdWorkerSetup Setup = ProgramAdWorkerSetup();
        TAdHost Host;
        Host.ShowNextAdPicture = [] { OnlineCalls.ShowNextAdPicture(); };
        Host.Confirm = [](const QString &Text) { return ConfirmOkCancel(Text) == QMessageBox::Ok; };
        Host.ApplySkin = [](const QString &Name) {
            if (fmMain)
                fmMain->ChooseSkin(Name);
        };
        Host.CloseProgram = [] {
            if (fmView)
                fmView->PostPoolTimerAction(71);
        };
        Host.ViewWindowExists = [] { return fmView != nullptr; };
        Host.RefreshStatusLine = [] {
            if (fmView)
                fmView->SetAdTextLines(AdStatusList());
        };
        Host.SetGiftButtonVisible = [](bool Visible) {
            if (fmMain)
                fmMain->SetGiftButtonVisible(Visible);
            if (fmTravel)
                fmTravel->bsSkinSpeedButton1->setVisible(Visible);
        };
        Host.UpdateFound = [](const QString &Version) {
            UpdateConfig.UpdateHandled = true;
            UpdateConfig.UpdatePromptVer = Version;
        };
        if (!Setup.MessageAddress.isEmpty())
            PanelAd->hide();
        if (!PanelAd->layout()) {
            auto *Layout = new QVBoxLayout(PanelAd);
            Layout->setContentsMargins(0, 0, 0, 0);
        }
        Frame = CreateAdFrame(PanelAd, 2, Setup, std::move(Host));
        PanelAd->layout()->addWidget(Frame);
        // The tool bar takes what the frame leaves of the row.
        Frame->installEventFilter(new TAdFrameWatch(Frame));
    };
    // Without a message service the frame stays hidden and no worker runs.
    OnlineCalls.LoadAdSection = [] {
        if (Frame && !MessageServiceAddress().isEmpty())
            Frame->LoadSection(QStringLiteral("Main"), true, true);
    };
    // The preview's advertising picture, when the preview is empty.
    OnlineCalls.ShowNextAdPicture = [] {
        if (fmMain)
            fmMain->ShowNextAdPicture(
                [](QString &File, QString &Text, QString &Hint) { return NextAdMainPicture(File, Hint, &Text); });
    };
    OnlineCalls.ShowAdWaitPicture = [] {
        if (fmMain)
            fmMain->ShowAdWaitPicture(GetAdWaitPictureFile(AnsiToWide(FolderText(FolderData.ProgramFolder))));
    };
}

// The album window, the web login and the upload wizard: the main window's
// album and upload commands, the workers' calls into the windows, the store
// page of the animated text.
void InstallPortalWindows(TfmMain &Main, TfmView *View)
{
    TravelHost.GiftButtonVisible = [&Main] { return Main.GiftButtonVisible(); };
    WebLoginHost.SetLogoutEnabled = [&Main](bool Enabled) {
        if (Main.MenuLogout)
            Main.MenuLogout->setEnabled(Enabled);
    };
    TravelHost.ViewEffectMenu = [View]() -> QMenu * {
        if (fmView != View || !View)
            return nullptr;
        View->MenuEffectClick();
        return View->MenuEffect;
    };
    TravelHost.HideOwner = [&Main, View](QWidget *Owner) {
        if (Owner == &Main || (View && Owner == View)) {
            if (View && fmView == View)
                View->hide();
            Owner->hide();
        }
    };
    TravelHost.ShowOwner = [](QWidget *Owner) {
        if (Owner)
            Owner->show();
    };
    OnlineHost.AlbumWindowAddress = [] { return fmTravel ? fmTravel->CurrentAddress() : QString(); };
    OnlineHost.RefreshAlbumPage = [] {
        if (fmTravel)
            fmTravel->NavigateClick(4);
    };
    OnlineHost.RefreshUploadWizard = [] {
        if (fmSelWebAlbum)
            fmSelWebAlbum->RefreshTimer->start();
    };
    const auto RebuildMenus = OnlineHost.RebuildWebAlbumMenus;
    OnlineHost.RebuildWebAlbumMenus = [RebuildMenus](const QStringList &Albums) {
        RebuildMenus(Albums);
        if (fmTravel)
            fmTravel->RebuildAlbumMenu(Albums);
    };
    // The album workers' actions run through the view window's posted actions.
    OnlineHost.ViewWindowExists = [] { return fmView != nullptr; };
    OnlineHost.PostViewAction = [](int Action) {
        if (fmView)
            fmView->PostTimerAction(Action, 50);
    };
    OnlineHost.SetEffectMenuHint = [](const QString &Hint) {
        if (fmView)
            fmView->MenuEffect->menuAction()->setProperty("Hint", Hint);
    };
}

// The file attributes of the properties panel go through the view window's operation.
void InstallMainPanels(TfmMain &Main, TfmView *View)
{
    Main.SetFileAttributes = [View](const QString &FileName, bool ReadOnly, bool Hidden) {
        if (fmView == View)
            View->SetFileAttributes(FileName, ReadOnly, Hidden);
    };
}

// Favourites: ".lnk" links in the favourites folder.
void InstallFavorites()
{
    Favorites().SetRoot(AnsiToWide(FolderText(FolderData.FavoritesFolder)));
}

// The albums of other users on the main window's "网店相册" page; the view
// window's slideshow collects the shown album's photos from it.
void InstallWebAlbumBrowser(TfmMain &Main)
{
    InstallWebAlbumPage(Main);
}

void DisableCommandsAwaitingParts(QWidget *Window)
{
    const QStringList Names = OvixCommandsAwaitingParts();
    for (QAction *Action : Window->findChildren<QAction *>())
        if (Names.contains(Action->objectName()))
            Action->setEnabled(false);
}

} // namespace

QStringList OvixCommandsAwaitingParts()
{
    return {};
}

// The material store of the decoration and GIF tools, the download window
// and the picture hand-over.
void InstallMaterialServices()
{
    FrameOnlineCalls.PluginHost = [] {
        return WideToAnsi(WithoutTrailingSlash(OnlineSettings().PluginAddress));
    };
    FrameOnlineCalls.CommunityHost = [] {
        return WideToAnsi(WithoutTrailingSlash(OnlineSettings().CommunityAddress));
    };
    FrameOnlineCalls.LoginUserID = [] { return std::max(UserInfo().UserID, 0); };
    // The password token the login keeps, never the typed password.
    FrameOnlineCalls.LoginPassword = [] { return UserInfo().UserID > 0 ? WideToAnsi(UserInfo().Pass) : AnsiString(); };
    FrameOnlineCalls.CommonQuery = [] { return WideToAnsi(VersionSuffix()); };
    FrameOnlineCalls.IsServiceOnline = [] {
        if (!ServiceOnline)
            ServiceOnline = IsServiceOnline();
        return ServiceOnline.load();
    };
    FrameOnlineCalls.DownloadOnlineMaterial = [](int ClassID, int ItemID, const AnsiString &Extension,
                                                 const AnsiString &PublishTime, const AnsiString &MinVersion,
                                                 const QString &Caption, QString &LocalFile) {
        QPoint Centre;
        if (QWidget *Window = QApplication::activeWindow())
            Centre = Window->frameGeometry().center();
        // The frame store passes its extension without the dot.
        QString Ext = AnsiToWide(Extension).trimmed();
        if (!Ext.isEmpty() && !Ext.startsWith(QLatin1Char('.')))
            Ext.prepend(QLatin1Char('.'));
        return DownloadOnlineMaterial(Caption, ClassID, ItemID, LocalFile, Centre.y(), Centre.x(),
                                      AnsiToWide(MinVersion), AnsiToWide(PublishTime), Ext);
    };
}

// Skins: the main window loads the stored one, serves the view window's skin
// menu and colours its panels.
void InstallSkins(TfmMain &Main, TfmView *View)
{
    Main.ApplyViewColors = [View](TColor Panel, TColor Text) {
        if (!View || fmView != View)
            return;
        const QColor P = TColorToQColor(Panel), T = TColorToQColor(Text);
        auto Paint = [&](QWidget *W, bool WithText) {
            if (!W)
                return;
            QPalette Pal = W->palette();
            Pal.setColor(QPalette::Window, P);
            if (WithText)
                Pal.setColor(QPalette::WindowText, T);
            W->setPalette(Pal);
            W->setAutoFillBackground(true);
        };
        Paint(View->PanelView, false);
        for (QTabWidget *Page : View->RzPageControl)
            Paint(Page, true);
    };
    Main.LoadSkin(OvixConfig.Skin2);
    Main.ApplyColorScheme();
}

void InstallOvixServices()
{
    InstallQtTexts();
    InstallSaving();
    InstallOnlineServices();
    InstallNewsFrame();
    InstallMaterialServices();
}

TfmView *InstallOvixWindows(TfmMain &Main)
{
    // The settings are read by now.
    SaveQualityLevel = OvixConfig.SaveQuality;
    TfmView *View = InstallViewWindow(Main);
    InstallMainPanels(Main, View);
    InstallPortalWindows(Main, View);
    InstallWebAlbumBrowser(Main);
    // The online image search page and its engines.
    InstallOnlineSearch(Main);
    InstallFavorites();
    InstallSkins(Main, View);
    // View style, preview size and the movie frame's exit item, before the
    // commands are looked at.
    Main.ApplyViewSettings();
    for (QWidget *Window : {static_cast<QWidget *>(&Main), static_cast<QWidget *>(View)}) {
        DisableUnservedCommands(Window);
        DisableCommandsAwaitingParts(Window);
    }
    return View;
}
