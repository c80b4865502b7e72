// The tray icon's menu, the application's activation, minimise and restore
// events, and the rotating wallpaper that runs while the program sits in the
// tray.
#include "browser/uMain.h"

#include "animation/ui/uAlbumExe.h"
#include "animation/uSlideConfig.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "platform/forms/Named.h"
#include "platform/graphics/Bitmap.h"
#include "platform/classes/Registry.h"
#include "processing/effects/uEffFilter.h"
#include "viewer/tools/uScreenCapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace {

QString MainIniFile()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini");
}

// The [ActiveWall] keys of "Ovix.ini" into the record.
void ReadActiveWallSettings()
{
    TmhQuickIni Ini(MainIniFile());
    TActiveWallPaper &W = ActiveWallPaper;
    W.AciveFolder = AnsiToWide(Ini.ReadString("ActiveWall", "AciveFolder", ""));
    if (!W.AciveFolder.isEmpty() && !WideDirectoryExists(W.AciveFolder))
        W.AciveFolder.clear();
    W.Interval = Ini.ReadInteger("ActiveWall", "Interval", 30) * 60000;
    W.ViewType = Ini.ReadInteger("ActiveWall", "ViewType", 0);
    W.RestoreOldWP = Ini.ReadBool("ActiveWall", "RestoreOldWP", false);
    W.Actived = Ini.ReadBool("ActiveWall", "Actived", false);
    Ini.ReadInteger("ActiveWall", "ActiveTime", 0);
}

int RegistryNumber(TRegistry &Reg, const QString &Name)
{
    return Reg.ValueExists(Name) ? Reg.ReadString(Name).trimmed().toInt() : 0;
}

// The desktop's wallpaper before rotation began: false on a registry failure.
bool ReadOldWallpaper(TActiveWallPaper &W)
{
    try {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CURRENT_USER);
        const auto ReadFrom = [&](const QString &Key) {
            if (!Reg.OpenKeyReadOnly(Key))
                return;
            W.OldWallPaper = Reg.ValueExists(QStringLiteral("WallPaper")) ? Reg.ReadString(QStringLiteral("WallPaper"))
                                                                           : QString();
            W.OldTile = RegistryNumber(Reg, QStringLiteral("TileWallPaper"));
            W.OldStyle = RegistryNumber(Reg, QStringLiteral("WallPaperStyle"));
            Reg.CloseKey();
        };
        W.OldWallPaper.clear();
        W.OldTile = W.OldStyle = 0;
        ReadFrom(QStringLiteral("\\Control Panel\\Desktop"));
        if (W.OldWallPaper.isEmpty())
            ReadFrom(QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Desktop\\General"));
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// Reports the main window's minimise and restore.
class TWindowStateWatcher : public QObject {
public:
    explicit TWindowStateWatcher(TfmMain *Main) : QObject(Main), FMain(Main) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FMain && Event->type() == QEvent::WindowStateChange) {
            const auto *Change = static_cast<QWindowStateChangeEvent *>(Event);
            const bool Was = Change->oldState() & Qt::WindowMinimized;
            const bool Now = FMain->windowState() & Qt::WindowMinimized;
            if (Now && !Was)
                FMain->ApplicationEvents1Minimize();
            else if (Was && !Now)
                FMain->ApplicationEvents1Restore(false);
        }
        return false;
    }

private:
    TfmMain *FMain;
};

} // namespace

int OldWallpaperStyle(int Tile, int Style)
{
    if (Tile == 1 && Style == 1)
        return 1;
    if (Tile == 0 && Style == 2)
        return 2;
    return 0;
}

void TfmMain::CreateTrayCommands()
{
    TimerActiveWallpaper = Named(new QTimer(this), "TimerActiveWallpaper");
    TimerActiveWallpaper->setInterval(180000);
    connect(TimerActiveWallpaper, &QTimer::timeout, this, [this] { TimerActiveWallpaperTimer(true); });
    SetWallpaper = [](const QString &FileName, int Style, bool SaveToProfile) {
        return SetDesktopWallpaper(FileName, Style, SaveToProfile);
    };
    OtherMainWindowExists = [] { return false; };

    TrayActiveWallpaper = Named(new QAction(QStringLiteral("启用活动壁纸"), PopupTray), "TrayActiveWallpaper");
    PopupTray->insertAction(NTrayAbout, TrayActiveWallpaper);
    connect(TrayActiveWallpaper, &QAction::triggered, this, [this] { TrayActiveWallpaperClick(); });
    connect(PopupTray, &QMenu::aboutToShow, this, [this] { PopupTrayPopup(); });
    // Minimising the main window stands for the application's minimise.
    auto *Watcher = new TWindowStateWatcher(this);
    installEventFilter(Watcher);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive)
            ApplicationEvents1Activate();
        else if (State == Qt::ApplicationInactive)
            ApplicationEvents1Deactivate();
    });
}

void TfmMain::ApplicationEvents1Activate()
{
    ::SetTag(this, 0);
}

void TfmMain::ApplicationEvents1Deactivate()
{
    ::SetTag(this, 1);
    CloseCaptureRegionPicker();
}

void TfmMain::ApplicationEvents1Minimize()
{
    if (TrayIcon)
        ::SetTag(TrayIcon, 1);
    if (!ScreenCaptureRunning())
        StartActiveWallpaper();
}

void TfmMain::ApplicationEvents1Restore(bool WithSender)
{
    if (WithSender)
        NTrayOpenClick();
    StopActiveWallpaper();
}

void TfmMain::PopupTrayPopup()
{
    if (TrayCreateAlbum) {
        // The video builder needs no outside program.
        const QList<QAction *> Kinds = TrayCreateAlbum->actions();
        for (int Kind = 0; Kind < 2 && Kind < Kinds.size(); ++Kind)
            Kinds[Kind]->setVisible(AlbumBuilderPresent());
    }
    TrayActiveWallpaper->setText(TimerActiveWallpaper->isActive() ? QStringLiteral("关闭活动壁纸")
                                                                    : QStringLiteral("启用活动壁纸"));
}

void TfmMain::TrayActiveWallpaperClick()
{
    const bool WasActive = ActiveWallPaper.Actived;
    {
        TmhQuickIni Ini(MainIniFile());
        Ini.WriteBool("ActiveWall", "Actived", !WasActive);
    }
    if (WasActive) {
        StopActiveWallpaper();
        return;
    }
    if (DllShowActiveWallPaper()) {
        StartActiveWallpaper();
        return;
    }
    TmhQuickIni Ini(MainIniFile());
    Ini.WriteBool("ActiveWall", "Actived", false);
}

void TfmMain::HaltActiveWallpaperTimer()
{
    ActiveWallPaper.Interval = 800;
    TimerActiveWallpaper->stop();
}

void TfmMain::StartActiveWallpaper()
{
    if (TimerActiveWallpaper->isActive())
        return;
    TActiveWallPaper &W = ActiveWallPaper;
    if (W.Interval < 1000)
        ReadActiveWallSettings();
    if (!W.Actived || W.AciveFolder.isEmpty()) {
        HaltActiveWallpaperTimer();
        return;
    }
    {
        TmhQuickIni Ini(MainIniFile());
        W.CurWallPaper = AnsiToWide(Ini.ReadString("ActiveWall", "CurWallPaper", ""));
        // Only one instance rotates; a flag left by an instance that is gone does not count.
        if (Ini.ReadBool("ActiveWall", "CurActiving", false) && OtherMainWindowExists())
            return;
        Ini.WriteBool("ActiveWall", "CurActiving", true);
    }
    W.Pictures.clear();
    // By the entries' bytes; a name that is not text is not taken (the dialog refuses such a folder).
    TStringList Found;
    ListFolderPictures(W.AciveFolder, Found, false, [](const AnsiString &Name) { return IsPictureFile(Name); });
    for (int I = 0; I < Found.Count(); ++I)
        W.Pictures << AnsiToWide(Found[I]);
    if (!ReadOldWallpaper(W)) {
        HaltActiveWallpaperTimer();
        return;
    }
    TimerActiveWallpaper->setInterval(std::max(W.Interval, 1000));
    if (W.Pictures.size() < 2) {
        HaltActiveWallpaperTimer();
        return;
    }
    std::sort(W.Pictures.begin(), W.Pictures.end(),
              [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    const qsizetype At = W.CurWallPaper.isEmpty() ? -1 : W.Pictures.indexOf(W.CurWallPaper);
    W.CurrentIndex = At < 0 ? 0 : int(At) + 1;
    TimerActiveWallpaperTimer(!W.OldWallPaper.isEmpty());
    TimerActiveWallpaper->start();
}

void TfmMain::StopActiveWallpaper()
{
    TActiveWallPaper &W = ActiveWallPaper;
    if (!W.Actived)
        return;
    W.Actived = false;
    HaltActiveWallpaperTimer();
    W.Pictures.clear();
    {
        TmhQuickIni Ini(MainIniFile());
        Ini.WriteBool("ActiveWall", "CurActiving", false);
        Ini.WriteString("ActiveWall", "CurWallPaper", WideToAnsiPath(W.CurWallPaper));
    }
    if (W.RestoreOldWP && !W.OldWallPaper.isEmpty() && QFileInfo::exists(W.OldWallPaper))
        SetWallpaper(W.OldWallPaper, OldWallpaperStyle(W.OldTile, W.OldStyle), false);
}

void TfmMain::TimerActiveWallpaperTimer(bool FromTimer)
{
    TActiveWallPaper &W = ActiveWallPaper;
    if (W.Pictures.size() <= 1)
        return;
    if (W.CurrentIndex < 0 || W.CurrentIndex >= W.Pictures.size())
        W.CurrentIndex = 0;
    const QString Entry = W.Pictures[W.CurrentIndex];
    TBitmap Picture;
    if (LoadPictureFile(Picture, Entry, 1) && !Picture.Empty()) {
        W.CurWallPaper = Entry;
        QSize Screen(1024, 768);
        if (QScreen *Primary = QGuiApplication::primaryScreen())
            Screen = Primary->size();
        int Width = 0, Height = 0;
        if (W.ViewType == 0)
            FitGraphicSize(Picture, Screen.width(), Screen.height(), Width, Height);
        else
            ScaleGraphicToBox(Picture, Screen.width(), Screen.height(), Width, Height);
        if (Width > 0 && (Width != Picture.Width() || Height != Picture.Height()))
            ResizeGraphic(Picture, Width, Height, 0);
        const QString File = AnsiToWide(AddTrailingBackslash(FolderText(FolderData.WindowsFolder))) +
                             QStringLiteral("OvixActiveWp.bmp");
        if (SavePictureFile(Picture, File, 0, QString(), 5, 0, 0))
            SetWallpaper(File, W.ViewType, !FromTimer);
    } else {
        // A picture that cannot be read leaves the rotation.
        W.Pictures.removeAt(W.CurrentIndex);
        --W.CurrentIndex;
    }
    ++W.CurrentIndex;
}
