// The quick viewer's main block: hands the start file to a running viewer, or
// starts the codecs, the wiring and a window of its own.
#include "platform/forms/QtTranslation.h"
#include "codecs/pxformats.h"
#include "core/mhQuickIni.h"
#include "core/uStartPicture.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyMessageLib.h"
#include "core/uZyPictureClasses.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserPath.h"
#include "platform/forms/BackingStoreWarmer.h"
#include "platform/forms/StartupAhead.h"
#include "platform/forms/StartupTrace.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewLib.h"
#include "quickview/uViewMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace QView;

TQViewStart QViewStartRequest(const QStringList &Args, const QByteArray &GivenFirst)
{
    TQViewStart R;
    // The path as the system resolves it ("link/.." is above the link's target);
    // an alias of Ovix's for a name outside the code page stands for the real file.
    R.File = AliasRealPath(StartFileOf(Args.value(0), GivenFirst, R.Refused));
    // Nothing there: said as Ovix says it, and the viewer opens empty.
    if (!R.File.isEmpty() && R.Refused.isEmpty() && !QFileInfo::exists(R.File)) {
        R.Refused = QStringLiteral("无法打开：") + R.File + QStringLiteral("\r\n文件不存在。");
        R.File.clear();
    }
    if (!R.File.isEmpty()) {
        bool Number = false;
        R.Entry = Args.value(1).toInt(&Number);
        if (!Number)
            R.Entry = 0;
    }
    return R;
}

TQViewHandOver HandOverToRunningViewer(const TQViewStart &R)
{
    int QvNum = 0;
    {
        TmhQuickIni Ini(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
        QvNum = Ini.ReadInteger(AnsiString("Common"), AnsiString("qvNum"), 0);
    }
    if (QvNum != 0 || FindWindowByClass(ViewWindowClass).isEmpty())
        return TQViewHandOver::OwnWindow;
    // A name it cannot open (not there, not readable as text) opens no second, empty viewer.
    if (!R.Refused.isEmpty())
        return TQViewHandOver::SayWhy;
    return SendCopyDataString(ViewWindowClass, HandOverText(ResolveUserPath(R.File), R.Entry))
               ? TQViewHandOver::Handed
               : TQViewHandOver::OwnWindow;
}

int OvixQViewMain(int argc, char **argv)
{
    StartStartupClock();
    TraceStartupStep("main");
    // About what the window and the start up to its first paint allocate.
    WarmStartHeap(1536 * 1024);
    UseChineseSystemLocale(argv);
    QCoreApplication::setApplicationName(QStringLiteral("OvixQView"));
    InitGlobalPaths();
    // A plain start argument is read before the application is made, and the
    // picture's decode begins for the X screen's size; Qt's own options (a
    // leading "-") leave the arguments when the application is made.
    const bool ArgumentsAsGiven = argc > 1 && argv[1][0] != '-';
    TQViewStart Start;
    TQViewHandOver HandOver = TQViewHandOver::OwnWindow;
    std::thread StartAhead;
    std::unique_ptr<TStartupScreen> Display;
    if (ArgumentsAsGiven) {
        QStringList Args;
        for (int I = 1; I < argc; ++I)
            Args.append(QString::fromLocal8Bit(argv[I]));
        Start = QViewStartRequest(Args, QByteArray(argv[1]));
        HandOver = HandOverToRunningViewer(Start);
        if (HandOver == TQViewHandOver::Handed)
            return 0;
        TraceStartupStep("settings read");
        PxCodecStartup();
        // The X display is asked before the application connects to it.
        if (HandOver == TQViewHandOver::OwnWindow && !Start.File.isEmpty() && Start.Refused.isEmpty()) {
            Display = std::make_unique<TStartupScreen>();
            if (!Display->Size().isEmpty())
                BeginStartPicture(Start.File, Display->Size(), TStartWhole::ForBox);
            TraceStartupStep("start picture begun");
            // The fonts' configuration is read for the window meanwhile.
            StartAhead = std::thread(ReadFontConfiguration);
        }
    }
    QApplication App(argc, argv);
    TraceStartupStep("application");
    Display.reset();
    if (!ArgumentsAsGiven) {
        Start = QViewStartRequest(App.arguments().mid(1), argc > 1 ? QByteArray(argv[1]) : QByteArray());
        HandOver = HandOverToRunningViewer(Start);
        if (HandOver == TQViewHandOver::Handed)
            return 0;
        TraceStartupStep("settings read");
        PxCodecStartup();
    }
    if (HandOver == TQViewHandOver::SayWhy) {
        InstallQViewServices();
        ShowInfoBox(Start.Refused);
        return 0;
    }

    // The picture given at start is decoded for the window's box while the
    // window is made (a decode begun above for the same reduction goes on); the
    // view takes the bitmap over without a copy.
    if (!Start.File.isEmpty() && Start.Refused.isEmpty())
        if (QScreen *Screen = QGuiApplication::primaryScreen())
            BeginStartPicture(Start.File, Screen->size(), TStartWhole::ForBox);
    InstallQViewServices();
    // Pictures this viewer saves carry its web address and are stored upright.
    SetExifSoftwareText(ViewerSoftwareName);
    TraceStartupStep("codecs registered");

    // What earlier runs' kills left beside the pictures.
    QStringList PutBeside;
    RemoveLeftTempFiles(&PutBeside);
    TfmView View;
    // Made ahead of its showing: the memory its first paint fills is touched
    // meanwhile on threads of its own.
    const std::unique_ptr<TBackingStoreWarmer> Warmer = TBackingStoreWarmer::ForScreen(View);
    InstallQViewWindow(View);
    View.StartFile = Start.File;
    View.StartEntry = Start.Entry;
    View.ListenForHandOver();
    if (!Start.File.isEmpty()) {
        View.ImageCC1->DraftNextScale();
        View.BannerAfterFirstPaint = true;
    }
    if (StartAhead.joinable())
        StartAhead.join();
    TraceStartupStep("window made");
    if (!Start.File.isEmpty()) {
        // Not taken by the first picture shown (another size): it goes.
        auto Once = std::make_shared<QMetaObject::Connection>();
        *Once = QObject::connect(&View, &TfmView::LoadDone, &View, [Once] {
            QObject::disconnect(*Once);
            DropStartPicture();
        });
    }
    if (StartupTraceOn() && !Start.File.isEmpty()) {
        // The next paint after the picture has come.
        auto Once = std::make_shared<QMetaObject::Connection>();
        *Once = QObject::connect(&View, &TfmView::LoadDone, &View, [&View, Once] {
            QObject::disconnect(*Once);
            TraceStartupStep("picture loaded");
            AfterNextPaint(View.ImageCC1, [] {
                TraceStartupStep("first paint of the picture");
                if (StartupTraceQuits())
                    std::_Exit(0);
            });
        });
    }
    View.OpenStartFile();
    if (View.Maxed)
        View.showMaximized();
    else
        View.show();
    TraceStartupStep("window shown");
    QTimer::singleShot(0, &View, [&View, Refused = Start.Refused, PutBeside] {
        if (!PutBeside.isEmpty())
            ShowInfoBox(PutBeside.join(QStringLiteral("\r\n")));
        if (!Refused.isEmpty())
            ShowInfoBox(Refused);
        View.FormActivate();
        if (!View.SettingsFailure.isEmpty())
            ShowInfoBox(View.SettingsFailure);
    });
    App.exec();
    DropStartPicture();
    View.SaveSettings();
    UnregisterPictureClasses();
    return 0;
}
