// Screen capture: radio rules, hot keys, numbered files, destinations, the
// region picker, and a real X screen against ImageMagick's grab.
#include "viewer/tools/uScreenCapture.h"

#include "core/ui/uSavePrompt.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/screen/ScreenWindows.h"
#include "viewer/tools/uScrCapSel.h"
#include "viewer/uView.h"
#include "view_main.h"
#include "tests/common/OwnXServer.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProcess>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>
#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ScreenCaptureRules, RadioRulesKeysAndNames)
{
    // Source, trigger, destination in; trigger, destination, group enabled out.
    const struct {
        int Source, Trigger, Dest, NewTrigger, NewDest;
        bool Enabled;
    } Cases[] = {
        {3, 1, 2, 0, 2, true},  // a region is single
        {3, 2, 1, 0, 1, true},  {1, 1, 2, 1, 0, false}, // repeated: into the capture folder
        {4, 2, 1, 2, 0, false}, {0, 0, 2, 0, 2, true},
    };
    for (const auto &C : Cases) {
        int Trigger = C.Trigger, Dest = C.Dest;
        EXPECT_EQ(ApplyCaptureRadioRules(C.Source, Trigger, Dest), C.Enabled) << C.Source << C.Trigger;
        EXPECT_EQ(Trigger, C.NewTrigger);
        EXPECT_EQ(Dest, C.NewDest);
    }
    EXPECT_EQ(CaptureKeyItems().size(), 48);
    EXPECT_EQ(CaptureKeyItems()[25], "P");
    EXPECT_EQ(CaptureKey(25), int(Qt::Key_P));
    EXPECT_EQ(CaptureKey(47), int(Qt::Key_F12));
    EXPECT_EQ(CaptureModifiers(5), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(CaptureModifiers(6), Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(CaptureModifiers(0), Qt::KeyboardModifiers());
    EXPECT_EQ(CaptureTrayHint(5, 25), QStringLiteral("点击退出捕捉并恢复Ovix\r\n按Ctrl+Shift+P开始捕捉"));
    EXPECT_EQ(CaptureTrayHint(0, 36), QStringLiteral("点击退出捕捉并恢复Ovix\r\n按F1开始捕捉"));
    EXPECT_EQ(CaptureFileName("/c/屏捕1214130102", 2), QStringLiteral("/c/屏捕1214130102002.jpg"));
    EXPECT_EQ(CaptureFileName("/c/p", 1000), QStringLiteral("/c/p1000.jpg"));
    // The file destination keeps a type the saver writes, else forces ".jpg".
    EXPECT_EQ(CaptureTargetName("/t/a.png"), "/t/a.png");
    EXPECT_EQ(CaptureTargetName("/t/a.JPG"), "/t/a.JPG");
    EXPECT_EQ(CaptureTargetName("/t/a.xyz"), "/t/a.jpg");
    EXPECT_EQ(CaptureTargetName("/t/a"), "/t/a.jpg");
    EXPECT_EQ(ScreenAreaWithoutPanels(QRect(0, 0, 800, 600), QRect(0, 0, 800, 560)), QRect(0, 0, 800, 560));
    EXPECT_EQ(ScreenAreaWithoutPanels(QRect(0, 0, 800, 600), QRect()), QRect(0, 0, 800, 600));
    // The picker's rectangle: ordered, kept inside, empty without width.
    EXPECT_EQ(OrderedRegion(QPoint(50, 40), QPoint(10, 90), QSize(100, 60)), QRect(10, 40, 40, 20));
    EXPECT_TRUE(OrderedRegion(QPoint(5, 5), QPoint(5, 50), QSize(100, 60)).isEmpty());
}

class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        QDir().mkpath(Dir.path() + QStringLiteral("/cap"));
        SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/cap")));
        // The desktop: one window over the whole screen, the pointer at its corner.
        Desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        Desktop.setAutoFillBackground(true);
        QPalette Colours = Desktop.palette();
        Colours.setColor(QPalette::Window, QColor(10, 120, 200));
        Desktop.setPalette(Colours);
        Desktop.show();
        QCursor::setPos(5, 5);
        SetBellHook([this] { ++Beeps; });
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        StopScreenCapture();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMessageBoxHook(nullptr);
        SetBellHook(nullptr);
        ScreenRegionPicker = nullptr;
        FolderData.ProgramFolder[0] = 0;
    }
    QStringList Captures() const { return QDir(Dir.path() + "/cap").entryList(QDir::Files, QDir::Name); }
    // Starts capture mode with whole-screen shots.
    TfmScreenCapture *Start(int Source, int Trigger, int Destination)
    {
        StartScreenCapture(*Host);
        TfmScreenCapture *W = fmScreenCapture;
        EXPECT_NE(W, nullptr);
        W->SetSource(Source);
        W->SetTrigger(Trigger);
        W->SetDestination(Destination);
        W->cbMouse->setChecked(false);
        W->Button1Click();
        return W;
    }

    QTemporaryDir Dir;
    QWidget Desktop;
    QStringList Boxes;
    int Beeps = 0;
    // No main window: no tray, no list.
    struct TNoMain : TCaptureHost {
        void SetTrayHint(const QString &) override {}
        void SetTrayMenu(bool) override {}
        void RefreshListAfterCapture() override {}
    } NoMain;
    TCaptureHost *Host = &NoMain;
};

TEST_F(ScreenCapture, DefaultsAndTheStoredSettings)
{
    StartScreenCapture(*Host);
    TfmScreenCapture *W = fmScreenCapture;
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->windowTitle(), QStringLiteral("屏捕设置"));
    EXPECT_EQ(W->Trigger(), 0);
    EXPECT_EQ(W->Destination(), 0);
    EXPECT_EQ(W->Source(), ScreenWindowsAvailable() ? 0 : 1);
    EXPECT_EQ(W->cbCtrlKey->currentText(), "Ctrl");
    EXPECT_EQ(W->cbKey->currentText(), "P");
    EXPECT_EQ(W->EditTimer->text(), "3");
    // Without a desktop-wide grab (here: offscreen, like Wayland) the window says
    // where the hot key acts.
    ASSERT_TRUE(W->lblHotKeyScope);
    EXPECT_TRUE(W->lblHotKeyScope->text().contains(QStringLiteral("只在Ovix窗口处于前台时有效")));
    // Choosing the region source turns a repeated trigger back to single.
    W->SetTrigger(2);
    W->ApplyRadioRules();
    EXPECT_FALSE(W->rbDest->isEnabled());
    W->SetSource(3);
    W->ApplyRadioRules();
    EXPECT_EQ(W->Trigger(), 0);
    EXPECT_TRUE(W->rbDest->isEnabled());
    W->SetDestination(1);
    W->EditTimer->setText("x");
    W->StopCapture();
    EXPECT_EQ(fmScreenCapture, nullptr);
    QFile Ini(Dir.filePath("Ovix.ini"));
    ASSERT_TRUE(Ini.open(QIODevice::ReadOnly));
    const QByteArray Text = Ini.readAll();
    // The destination's key ends with a blank; a bad interval is stored as 3.
    EXPECT_TRUE(Text.contains("Destination =1")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("TimerInterval=3"));
    EXPECT_TRUE(Text.contains("Source=3"));
}

// Esc on the settings window is 取消: capture mode ends, the window goes.
TEST_F(ScreenCapture, EscapeCancelsTheSettingsWindow)
{
    StartScreenCapture(*Host);
    TfmScreenCapture *W = fmScreenCapture;
    ASSERT_NE(W, nullptr);
    W->show();
    W->cbKey->setFocus();
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(W->cbKey, &Esc);
    QElapsedTimer Waited;
    Waited.start();
    while (fmScreenCapture && Waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_TRUE(QFile::exists(Dir.filePath("Ovix.ini"))); // the settings were kept
}

TEST_F(ScreenCapture, RepeatedHotKeyNumbersTheFiles)
{
    // The main window's tray icon tells the hot key.
    TfmView View;
    TViewTestMain MainHost(Dir.path());
    TfmMain &Main = MainHost.Main(View);
    Host = &Main;
    TfmScreenCapture *W = Start(1, 2, 0);
    W->ComboBox1->setCurrentIndex(5);
    W->Button1Click(); // again with Ctrl+Shift
    EXPECT_EQ(Main.TrayIcon->toolTip(), QStringLiteral("点击退出捕捉并恢复Ovix\r\n按Ctrl+Shift+P开始捕捉"));
    EXPECT_TRUE(W->isHidden());
    // The key goes to any window of the program; Ctrl alone does nothing.
    QWidget Other;
    Other.show();
    QWindow *Window = Other.windowHandle();
    ASSERT_NE(Window, nullptr);
    QKeyEvent CtrlOnly(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QCoreApplication::sendEvent(Window, &CtrlOnly);
    QKeyEvent Both(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(Window, &Both);
    QCoreApplication::processEvents();
    W->SysHotkeysHotKey(true);
    const QStringList Files = Captures();
    ASSERT_EQ(Files.size(), 2);
    EXPECT_TRUE(Files[0].endsWith("001.jpg"));
    EXPECT_TRUE(Files[1].endsWith("002.jpg"));
    EXPECT_EQ(Files[0].left(Files[0].size() - 7), Files[1].left(Files[1].size() - 7));
    EXPECT_TRUE(Files[0].startsWith(QStringLiteral("屏捕")));
    EXPECT_EQ(QImage(Dir.path() + "/cap/" + Files[0]).size(), QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(Beeps, 2);
    // Repeated: the mode goes on until the tray ends it.
    EXPECT_EQ(fmScreenCapture, W);
    EXPECT_TRUE(ScreenCaptureTrayClick());
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_EQ(Main.TrayIcon->toolTip(), QStringLiteral("Ovix彩图坊"));
}

TEST_F(ScreenCapture, HotKeyIsNotAlsoAMenuCommand)
{
    // A window whose menu command has the default hot key (打印 on Ctrl+P).
    TForm Other;
    QAction *Print = Other.menuBar()->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("打印"));
    Print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    int Printed = 0;
    QObject::connect(Print, &QAction::triggered, [&Printed] { ++Printed; });
    Other.show();
    Other.activateWindow();
    QCoreApplication::processEvents();
    // Pressed at the window, as the desktop delivers keys.
    QTest::keyClick(Other.windowHandle(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(Printed, 1);
    // While capture mode waits for the key, the key captures and prints nothing.
    Start(1, 0, 0);
    QTest::keyClick(Other.windowHandle(), Qt::Key_P, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(Printed, 1);
    EXPECT_EQ(Captures().size(), 1);
    EXPECT_EQ(fmScreenCapture, nullptr);
}

TEST_F(ScreenCapture, TimedShotsEndWithTheStopKey)
{
    TfmScreenCapture *W = Start(1, 1, 0);
    EXPECT_EQ(Boxes.value(0), QStringLiteral("结束定时捕捉请按 Ctrl+P ！"));
    EXPECT_TRUE(W->Timer1->isActive());
    EXPECT_EQ(W->Timer1->interval(), 3000);
    W->Timer1Timer();
    EXPECT_EQ(Captures().size(), 1);
    EXPECT_TRUE(W->Timer1->isActive());
    W->SysHotkeysHotKey(true);
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_EQ(Captures().size(), 1);
}

TEST_F(ScreenCapture, ObjectKeyBeforeTheStartEndsWithoutCapture)
{
    TfmScreenCapture *W = Start(4, 0, 0);
    EXPECT_TRUE(W->TimerCapObject->isActive());
    W->SysHotkeysHotKey(true);
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_TRUE(Captures().isEmpty());
    EXPECT_TRUE(W->CaptureBitmap.Empty());
}

TEST_F(ScreenCapture, FileDestinationSavesByTypeOrAsJpeg)
{
    // The name is asked with the view window's save dialog.
    QString Asked;
    TfmView View;
    View.FormCreate();
    fmView = &View;
    const auto Gone = qScopeGuard([&View] {
        View.FormDestroy();
        fmView = nullptr;
    });
    View.SaveDialog = [&Asked](const TBitmap *, const QString &, const QString &, const QString &, const QString &,
                               bool, bool, int, QString &Name, int &, bool &) {
        Name = Asked;
        return int(spSaveAs);
    };
    for (const QString &Name : {QStringLiteral("shot.xyz"), QStringLiteral("shot.png")}) {
        Asked = Dir.filePath(Name);
        TfmScreenCapture *W = Start(1, 0, 2);
        W->SysHotkeysHotKey(true);
        EXPECT_EQ(fmScreenCapture, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QFile Jpeg(Dir.filePath("shot.jpg")), Png(Dir.filePath("shot.png"));
    ASSERT_TRUE(Jpeg.open(QIODevice::ReadOnly));
    ASSERT_TRUE(Png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Jpeg.read(3) == QByteArray("\xFF\xD8\xFF"));
    EXPECT_TRUE(Png.read(4) == QByteArray("\x89PNG"));
    EXPECT_FALSE(QFile::exists(Dir.filePath("shot.xyz")));
}

TEST_F(ScreenCapture, RegionIsCutOrCancelled)
{
    ScreenRegionPicker = [](const QImage &) { return QRect(10, 5, 20, 10); };
    TfmScreenCapture *W = Start(3, 0, 0);
    W->SysHotkeysHotKey(true);
    ASSERT_EQ(Captures().size(), 1);
    EXPECT_EQ(QImage(Dir.path() + "/cap/" + Captures()[0]).size(), QSize(20, 10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ScreenRegionPicker = [](const QImage &) { return QRect(); };
    W = Start(3, 0, 0);
    W->SysHotkeysHotKey(true);
    EXPECT_EQ(fmScreenCapture, nullptr);
    EXPECT_EQ(Captures().size(), 1);
}

// No active window (here: offscreen, as on an X screen with nothing focused):
// said, never a silent key. A single shot and timed shots end there; the
// repeated hot key stays for another try.
TEST_F(ScreenCapture, MissingActiveWindowIsSaid)
{
    const QString Said = QStringLiteral("没有找到活动窗口，请先点击要捕捉的窗口，再进行捕捉！");
    TfmScreenCapture *W = Start(0, 0, 0);
    W->SysHotkeysHotKey(true);
    EXPECT_EQ(Boxes, QStringList{Said});
    EXPECT_EQ(fmScreenCapture, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Boxes.clear();
    W = Start(0, 1, 0);
    W->Timer1Timer();
    EXPECT_EQ(Boxes.value(1), Said);
    EXPECT_EQ(fmScreenCapture, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Boxes.clear();
    W = Start(0, 2, 0);
    W->SysHotkeysHotKey(true);
    EXPECT_EQ(Boxes, QStringList{Said});
    EXPECT_EQ(fmScreenCapture, W);
    EXPECT_TRUE(Captures().isEmpty());
    EXPECT_EQ(Beeps, 0);
}

// Without a window manager the window holding the focus is the active one.
TEST(ScreenCaptureX11, ActiveWindowIsTheFocusedOneWithoutAWindowManager)
{
    QString Errors;
    EXPECT_EQ(RunOnOwnXServer(QStringLiteral(OVIX_ACTIVE_WINDOW_PROBE), {}, Errors), 0) << Errors.toStdString();
}

// A capture of an X screen equals ImageMagick's grab of its root window.
TEST(ScreenCaptureX11, CaptureMatchesImportOfTheRootWindow)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QString Errors;
    ASSERT_EQ(RunOnOwnXServer(QStringLiteral(OVIX_CAPTURE_PROBE), {Dir.filePath("ours.png"), Dir.filePath("import.png")},
                              Errors),
              0)
        << Errors.toStdString();
    const QImage Ours = QImage(Dir.filePath("ours.png")).convertToFormat(QImage::Format_RGB32);
    const QImage Theirs = QImage(Dir.filePath("import.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(Theirs.isNull()) << "ImageMagick's import is needed";
    ASSERT_EQ(Ours.size(), QSize(320, 240));
    ASSERT_EQ(Theirs.size(), Ours.size());
    int Differing = 0;
    QPoint First(-1, -1);
    for (int Y = 0; Y < Ours.height(); ++Y)
        for (int X = 0; X < Ours.width(); ++X)
            if (Ours.pixel(X, Y) != Theirs.pixel(X, Y) && Differing++ == 0)
                First = QPoint(X, Y);
    EXPECT_EQ(Differing, 0) << "first at " << First.x() << "," << First.y() << ": " << std::hex << Ours.pixel(First)
                            << " against " << Theirs.pixel(First);
    // The probe's pattern is on the screen, not an empty root.
    EXPECT_EQ(Ours.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(Ours.pixelColor(105, 5), QColor(0, 0, 255));
}

// On an X screen the hot key is grabbed for the whole desktop: another client
// cannot take it, a key another client holds is refused, and a key press
// reaches it whoever has the focus.
TEST(ScreenCaptureX11, HotKeyIsGrabbedForTheWholeDesktop)
{
    QString Errors;
    EXPECT_EQ(RunOnOwnXServer(QStringLiteral(OVIX_HOTKEY_PROBE), {}, Errors), 0) << Errors.toStdString();
}

} // namespace
