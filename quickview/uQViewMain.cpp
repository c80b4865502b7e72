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

using namespace QView;

int OvixQViewMain(int argc, char **argv)
{
    StartStartupClock();
    TraceStartupStep("main");
    UseChineseSystemLocale(argv);
    QApplication App(argc, argv);
    TraceStartupStep("application");
    QApplication::setApplicationName(QStringLiteral("OvixQView"));
    InitGlobalPaths();
    const QStringList Args = App.arguments().mid(1);
    // The path as the system resolves it ("link/.." is above the link's target);
    // an alias of Ovix's for a name outside the code page stands for the real file.
    QString Refused;
    const QString Start = AliasRealPath(StartFileOf(Args.value(0), argc > 1 ? QByteArray(argv[1]) : QByteArray(), Refused));
    int Entry = 0;
    if (!Start.isEmpty()) {
        bool Number = false;
        Entry = Args.value(1).toInt(&Number);
        if (!Number)
            Entry = 0;
    }
    int QvNum = 0;
    {
        TmhQuickIni Ini(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
        QvNum = Ini.ReadInteger(AnsiString("Common"), AnsiString("qvNum"), 0);
    }
    // One viewer: a running one takes the file (a start without one brings it forward).
    if (QvNum == 0 && Refused.isEmpty() && !FindWindowByClass(ViewWindowClass).isEmpty()) {
        const QString File = ResolveUserPath(Start);
        if (SendCopyDataString(ViewWindowClass, HandOverText(File, Entry)))
            return 0;
    }
    TraceStartupStep("settings read");

    // A JPEG given at start is decoded for the screen while the window is made (a
    // PNG's copy into the view would raise the peak memory).
    PxCodecStartup();
    if (!Start.isEmpty() && Refused.isEmpty() && LoadRouteCode(Start) == 3)
        if (QScreen *Screen = QGuiApplication::primaryScreen())
            BeginStartPicture(Start, Screen->availableGeometry().size());
    InstallQViewServices();
    // Pictures this viewer saves carry its web address and are stored upright.
    SetExifSoftwareText(ViewerSoftwareName);
    TraceStartupStep("codecs registered");

    // What earlier runs' kills left beside the pictures.
    RemoveLeftTempFiles();
    TfmView View;
    InstallQViewWindow(View);
    View.StartFile = Start;
    View.StartEntry = Entry;
    View.ListenForHandOver();
    if (!Start.isEmpty())
        View.ImageCC1->DraftNextScale();
    TraceStartupStep("window made");
    if (!Start.isEmpty()) {
        // Not taken by the first picture shown (another size): it goes.
        auto Once = std::make_shared<QMetaObject::Connection>();
        *Once = QObject::connect(&View, &TfmView::LoadDone, &View, [Once] {
            QObject::disconnect(*Once);
            DropStartPicture();
        });
    }
    if (StartupTraceOn() && !Start.isEmpty()) {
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
    if (View.Maxed)
        View.showMaximized();
    else
        View.show();
    TraceStartupStep("window shown");
    QTimer::singleShot(0, &View, [&View, Refused] {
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
