#include "browser/OvixServices.h"
#include "platform/forms/StartupTrace.h"

#include "animation/ui/uStatSlideInfo.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser/uFavorite.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "controls/VirtualExplorerTree.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyPictureClasses.h"
#include "core/uZyWideLib.h"
#include "core/uZyImageSave.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/forms/BackingStoreWarmer.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/HeldInput.h"
#include "platform/forms/QtTranslation.h"
#include "online/uAlbumService.h"
#include "online/uCopyToQQ.h"
#include "online/uPortalQueue.h"
#include "online/ui/uFrameTravel.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uSelWebAlbum.h"
#include "online/ui/uTravel.h"
#include "online/ui/uWebLogin.h"
#include "online/ui/uWebAlbumPage.h"
#include "platform/graphics/Bitmap.h"
#include "effects/uEffectLibrary.h"
#include "viewer/uView.h"
#include "viewer/uViewInstall.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <utility>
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

// The picture saver's messages go through the information box.
void InstallSaving()
{
    SetSaveMessageHandler([](const QString &Text) { ShowInfoBox(Text); });
    // A read-only picture is written over only when the user agrees.
    SetSaveQuestionHandler([](const QString &Text) { return ConfirmOkCancel(Text) == QMessageBox::Ok; });
    // A JPEG turn that would lose its partial edge blocks asks first.
    SetJpegTurnQuestionHandler(AskJpegEdgeTurn);
}

// The online settings from "Ovix.ini" and the version the services are told.
void InstallOnlineServices()
{
    LoadOnlineSettings(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
    SetVersionSuffix(AnsiToWide(GetAppVersionText()));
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
    InstallWebAlbumPage(Main, Main.WebAlbumPageWidgets());
}

} // namespace


// The view window's panels and pages in the skin's panel colour.
void PaintViewPanels(TfmView *View, TColor Panel, TColor Text)
{
    if (!View || fmView != View)
        return;
    View->PaintPanels(TColorToQColor(Panel), TColorToQColor(Text));
}

// Skins: the main window loads the stored one, serves the view window's skin
// menu and colours its panels.
void InstallSkins(TfmMain &Main, TfmView *View)
{
    Main.ApplyViewColors = [View](TColor Panel, TColor Text) { PaintViewPanels(View, Panel, Text); };
    Main.LoadSkin(OvixConfig.Skin2);
    Main.ApplyColorScheme();
}

void InstallOvixServices()
{
    InstallQtTexts();
    RegisterPictureClasses(TRareReaderSet::Viewer);
    InstallSaving();
    InstallOnlineServices();
}

TfmView *InstallStartViewWindow()
{
    // Undo steps are written to the work folder from the first edit on.
    MakeStartWorkFolder();
    // The stored skin is the application's look before the first window is made,
    // so that no window is styled twice.
    static TSkinData StartSkin;
    if (StartSkin.LoadFromFile(TfmMain::SkinFile(OvixConfig.Skin2))) {
        SetSkinData(&StartSkin);
        ApplyApplicationSkin(StartSkin);
    }
    TraceStartupStep("skin applied");
    SaveQualityLevel = OvixConfig.SaveQuality;
    // The picture's frame is not held up by the effect samples.
    TfmView::NextQuickPanelsAfterFrame = true;
    TfmView *View = InstallViewWindow(nullptr);
    TColor Panel = 0, Light = 0, Contrast = 0;
    GetSkinPanelColors(Panel, Light, Contrast);
    const QColor Text = StartSkin.CheckBoxText.isValid() ? StartSkin.CheckBoxText
                                                         : QApplication::palette().color(QPalette::WindowText);
    PaintViewPanels(View, Panel, QRgbToTColor(Text.rgb()));
    TraceStartupStep("view window made");
    return View;
}

TfmView *InstallOvixWindows(TfmMain &Main, TfmView *StartView)
{
    // The settings are read by now.
    SaveQualityLevel = OvixConfig.SaveQuality;
    TfmView *View = StartView;
    if (View) {
        // The main window's wiring reaches every page of the panel.
        View->EnsurePropertyPages();
        View->AttachHost(Main);
    } else {
        View = InstallViewWindow(&Main);
    }
    TraceStartupStep("view window made");
    InstallViewToolCommands(Main, View);
    InstallMainPanels(Main, View);
    TraceStartupStep("main panels wired");
    InstallWebAlbumBrowser(Main);
    // The online image search page and its engines.
    InstallOnlineSearch(Main, Main.OnlineSearchWidgets());
    InstallFavorites();
    TraceStartupStep("online pages wired");
    InstallSkins(Main, View);
    TraceStartupStep("skins applied");
    // View style, preview size and the movie frame's exit item, before the
    // commands are looked at.
    Main.ApplyViewSettings();
    for (QWidget *Window : {static_cast<QWidget *>(&Main), static_cast<QWidget *>(View)})
        DisableUnservedCommands(Window);
    return View;
}

TQuickStart::TQuickStart() = default;
TQuickStart::~TQuickStart() = default;

bool TQuickStart::Show(TfmView &View, const QString &Path, int Index)
{
    FView = &View;
    // Its first paint fills a surface the size of the screen: that memory is
    // touched on threads of its own while the window is shown.
    FWarmer = TBackingStoreWarmer::ForScreen(View);
    // Keys, clicks and closes wait for the main window the view window works with.
    FHeld = new THeldInput(&View);
    // The whole window, whatever shows the picture (a still, an animation, a
    // movie); queued once more: after the picture's own first paint too.
    AfterNextPaint(&View, [this] { QTimer::singleShot(0, FView, [this] { Finish(); }); });
    // A window that is never painted (not on any screen) waits no longer.
    QTimer::singleShot(3000, &View, [this] { Finish(); });
    FShowing = true;
    const bool Shown = View.ShowViewWindow(Index, Path);
    FShowing = false;
    if (!Shown || FFinishAsked)
        Finish();
    return Shown;
}

TfmMain *TQuickStart::Finish()
{
    // Once; a loop run while it is made (or while the view window is shown)
    // does not make a second one.
    if (FMain || FShowing || FMaking) {
        FFinishAsked |= FShowing;
        return FMain;
    }
    // Done before anything can take the view window away.
    FWarmer.reset();
    FMaking = true;
    FMain = MakeMainWindow();
    FMaking = false;
    if (AfterMainWindow)
        AfterMainWindow(*FMain);
    // The messages that came meanwhile are taken in their order once the
    // held input has been carried out, each key on the picture it was typed
    // on; without held input, after the window's own start.
    if (FHeld) {
        FHeld->OnHandedOn = [this] { TakeEarlyMessages(); };
        FHeld->Release();
    } else {
        QTimer::singleShot(0, FMain, [this] { TakeEarlyMessages(); });
    }
    return FMain;
}

void TQuickStart::TakeEarlyMessages()
{
    if (!FMain || HoldsInput())
        return;
    for (const QByteArray &Text : std::exchange(FEarlyMessages, {}))
        FMain->WMMailbox(Text);
}

int TQuickStart::Answer(const QByteArray &Text)
{
    if (!FMain && FView)
        Finish();
    // Behind the input held before it, and after the messages that wait.
    if (FMain && !HoldsInput()) {
        TakeEarlyMessages();
        return FMain->WMMailbox(Text);
    }
    // Bounded: the senders are other starts of the user.
    if (FEarlyMessages.size() < 64)
        FEarlyMessages << Text;
    return 1;
}

bool TQuickStart::HoldsInput() const
{
    return FHeld && FHeld->Active();
}
