// What the user does while Ovix starts with a picture, through the program's
// own start: carried out once, in the order it was done, whatever the moment.
#include "tests/startup/OvixStartFixture.h"

#include "browser/uMainStart.h"
#include "core/uZyConfig.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/MyZyImage.h"
#include "online/ui/uTravel.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/WindowWheel.h"
#include "viewer/uView.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>

class StartInput;

namespace {

// When the input comes.
enum TMoment { BeforeFirstPaint, WhileMainWindowIsMade, WhileHeldInputIsHandedOn, AfterTheStart };
const char *const MomentNames[] = {"BeforeFirstPaint", "WhileMainWindowIsMade", "WhileHeldInputIsHandedOn",
                                   "AfterTheStart"};

struct TInputCase {
    const char *Name;
    // Typed into the view window.
    std::function<void(TfmView &View)> Type;
    // The selection tool is on at start.
    bool SelectTool = false;
    // The shared dialogs' questions are answered so (2: leave the view window
    // for the main window; 1: save over the file).
    int Prompt = 2;
    // Checks what came of it.
    std::function<void(StartInput &Test)> Check;
};

// The input is typed while the start holds it.
bool Held = true;

void Press(TfmView &View, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QTest::keyClick(View.windowHandle(), Key, Modifiers);
}

} // namespace

class StartInput : public OvixStart, public ::testing::WithParamInterface<std::tuple<int, int>> {
public:
    QString Pics;
    // The sizes of the pictures the save dialog was asked for.
    QList<QSize> Offered;
    QByteArray SavedSane;
    static const std::vector<TInputCase> Cases;
    const TInputCase &Case() const { return Cases[std::get<0>(GetParam())]; }
    TMoment Moment() const { return TMoment(std::get<1>(GetParam())); }

    QStringList SelectedInMain() const
    {
        QStringList Files;
        Main->GetSelectedFiles(Files);
        for (QString &File : Files)
            File = QFileInfo(File).fileName();
        return Files;
    }

protected:
    void BeforeServices() override
    {
        Pics = Dir.path() + "/pics";
        ASSERT_TRUE(QDir().mkpath(Pics));
        int I = 0;
        for (const char *Name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
            TBitmap Picture;
            Picture.SetPixelFormat(pf24bit);
            Picture.SetSize(40, 30);
            Picture.Canvas().Brush.Color = TColor(0x101010 * ++I);
            Picture.Canvas().FillRect(QRect(0, 0, 40, 30));
            ASSERT_TRUE(SavePictureFile(Picture, Pics + "/" + Name, 0, QString(), 5, 0, 0));
        }
        // No scanner backends: the File menu counts scanners when a key of
        // its items prepares it.
        SavedSane = qgetenv("SANE_CONFIG_DIR");
        QDir().mkpath(Dir.path() + "/sane");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(Dir.path() + "/sane"));
        StartPicture = Pics + "/a.bmp";
        MainWindowLater = true;
        OvixConfig.SelMode = Case().SelectTool ? 1 : 0;
        FakeLibraryAnswer(Case().Prompt);
        WhileMainWindowIsMade = [this] {
            if (Moment() == TMoment::WhileMainWindowIsMade)
                Type();
        };
    }

    void TearDown() override
    {
        OvixStart::TearDown();
        if (SavedSane.isEmpty())
            qunsetenv("SANE_CONFIG_DIR");
        else
            qputenv("SANE_CONFIG_DIR", SavedSane);
    }

    void Type()
    {
        View->SaveDialog = [this](const TBitmap *Shown, const QString &, const QString &, const QString &,
                                  const QString &, bool, bool, int, QString &, int &, bool &) {
            Offered << (Shown ? QSize(Shown->Width(), Shown->Height()) : QSize());
            return int(spCancel);
        };
        Held = Moment() != TMoment::AfterTheStart;
        Case().Type(*View);
    }
};

const std::vector<TInputCase> StartInput::Cases = {
    {"RightRightEsc",
     [](TfmView &View) {
         Press(View, Qt::Key_Right);
         Press(View, Qt::Key_Right);
         Press(View, Qt::Key_Escape);
     },
     false, 2,
     [](StartInput &T) {
         EXPECT_TRUE(QTest::qWaitFor([&T] { return T.View->isHidden() && !T.SelectedInMain().isEmpty(); }));
         EXPECT_EQ(T.SelectedInMain(), QStringList{"c.bmp"});
     }},
    {"RightEsc",
     [](TfmView &View) {
         Press(View, Qt::Key_Right);
         Press(View, Qt::Key_Escape);
     },
     false, 2,
     [](StartInput &T) {
         EXPECT_TRUE(QTest::qWaitFor([&T] { return T.View->isHidden() && !T.SelectedInMain().isEmpty(); }));
         EXPECT_EQ(T.SelectedInMain(), QStringList{"b.bmp"});
     }},
    // Shift+2 turns the picture; Ctrl+Shift+S saves it over its file.
    {"TurnThenSaveOver",
     [](TfmView &View) {
         Press(View, Qt::Key_At, Qt::ShiftModifier);
         Press(View, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
     },
     false, 1,
     [](StartInput &T) {
         EXPECT_TRUE(QTest::qWaitFor([&T] { return QImage(T.Pics + "/a.bmp").size() == QSize(30, 40); }));
         EXPECT_TRUE(T.Offered.isEmpty());
     }},
    // Ctrl+S offers the turned picture to save.
    {"TurnThenSave",
     [](TfmView &View) {
         Press(View, Qt::Key_At, Qt::ShiftModifier);
         Press(View, Qt::Key_S, Qt::ControlModifier);
     },
     false, 2,
     [](StartInput &T) {
         EXPECT_TRUE(QTest::qWaitFor([&T] { return !T.Offered.isEmpty(); }));
         EXPECT_EQ(T.Offered, QList<QSize>{QSize(30, 40)});
     }},
    // A drag with the selection tool marks out a selection.
    {"DragASelection",
     [](TfmView &View) {
         QWindow *Window = View.windowHandle();
         const QPoint From = View.Image1->mapTo(&View, QPoint(3, 3));
         const QPoint To = View.Image1->mapTo(&View, QPoint(30, 20));
         QTest::mousePress(Window, Qt::LeftButton, Qt::NoModifier, From);
         QTest::mouseMove(Window, (From + To) / 2);
         QTest::mouseMove(Window, To);
         // Held long enough not to be a click.
         QTest::mouseRelease(Window, Qt::LeftButton, Qt::NoModifier, To, 150);
     },
     true, 2,
     [](StartInput &T) {
         EXPECT_TRUE(QTest::qWaitFor([&T] { return T.View->HasSelection; }));
         ASSERT_TRUE(T.View->Selection);
     }},
    // Three turns down over the picture each show the next picture. Held
    // back by the start they count by the user's own turns (25 ms apart);
    // sent to a started window here at once, they are stamped as coming after
    // each other's loads.
    {"ThreeWheelTurns",
     [](TfmView &View) {
         ::WheelAct = 0;
         ::DblAct = 0;
         const QPoint Over = View.Image1->mapTo(&View, View.Image1->rect().center());
         const ulong Gap = Held ? 25 : 1000;
         for (ulong At : {100000ul, 100000 + Gap, 100000 + 2 * Gap})
             TurnWheel(View.windowHandle(), QPointF(Over), -120, At);
     },
     false, 2,
     [](StartInput &) {
         EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName() == "d.bmp"; }))
             << MyViewContent.ViewInfo.FileName.toStdString();
         ::WheelAct = 2;
         ::DblAct = 3;
     }},
};

TEST_P(StartInput, IsCarriedOutOnceInItsOrder)
{
    ASSERT_NE(View, nullptr);
    ASSERT_FALSE(Main);
    View->activateWindow();
    if (Moment() == TMoment::BeforeFirstPaint) {
        Type();
        // The picture's first paint makes the main window.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Quick.Main() != nullptr; }, 10000));
    } else {
        Quick.Finish();
        if (Moment() == TMoment::WhileHeldInputIsHandedOn)
            Type();
    }
    ASSERT_TRUE(Main);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Quick.HoldsInput(); }));
    if (Moment() == TMoment::AfterTheStart)
        Type();
    Case().Check(*this);
}

INSTANTIATE_TEST_SUITE_P(Moments, StartInput,
                         ::testing::Combine(::testing::Range(0, int(StartInput::Cases.size())), ::testing::Range(0, 4)),
                         [](const auto &Info) {
                             return std::string(StartInput::Cases[std::get<0>(Info.param)].Name) + "_" +
                                    MomentNames[std::get<1>(Info.param)];
                         });

namespace {

// When another start hands over its picture.
enum TOtherStart { BeforeTheMainWindowIsMade, WhileADialogIsOpen, WhenIdle };
const char *const OtherStartNames[] = {"BeforeTheMainWindowIsMade", "WhileADialogIsOpen", "WhenIdle"};

} // namespace

// A second start with a picture at each moment of the first's life: the
// running Ovix takes the picture and shows it; no second Ovix starts.
class SecondStart : public OvixStart, public ::testing::WithParamInterface<int> {
protected:
    QString Pics;
    void BeforeServices() override
    {
        Pics = Dir.path() + "/pics";
        ASSERT_TRUE(QDir().mkpath(Pics));
        for (const char *Name : {"a.bmp", "c.bmp"}) {
            TBitmap Picture;
            Picture.SetPixelFormat(pf24bit);
            Picture.SetSize(40, 30);
            ASSERT_TRUE(SavePictureFile(Picture, Pics + "/" + Name, 0, QString(), 5, 0, 0));
        }
        StartPicture = Pics + "/a.bmp";
        MainWindowLater = GetParam() == BeforeTheMainWindowIsMade;
    }
    QString Shown() const { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName(); }
};

TEST_P(SecondStart, TheRunningOvixTakesThePicture)
{
    // The running Ovix's mailbox, as the program wires it.
    const TWindowSend Running = [this](const QByteArray &Text) { return std::optional<int>(Quick.Answer(Text)); };
    const QString Other = Pics + "/c.bmp";
    QDialog Dialog;
    if (GetParam() == WhileADialogIsOpen) {
        Dialog.resize(300, 200);
        Dialog.setModal(true);
        Dialog.show();
    }
    EXPECT_TRUE(HandOverToRunningInstance(Other, 1, {Running}));
    ASSERT_TRUE(Main);
    if (GetParam() == WhileADialogIsOpen) {
        // Taken once the dialog has closed.
        QTest::qWait(0);
        EXPECT_EQ(Shown(), "a.bmp");
        Dialog.close();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return Shown() == "c.bmp"; })) << Shown().toStdString();
    EXPECT_TRUE(View->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Moments, SecondStart, ::testing::Range(0, 3),
                         [](const auto &Info) { return std::string(OtherStartNames[Info.param]); });

// Another start hands its picture over while the keys typed on the first
// picture still wait: they act on the pictures they were typed on, and the
// handed-over picture shows after them.
class HandOverWhileInputIsHeld : public OvixStart {
protected:
    QString Pics;
    void BeforeServices() override
    {
        Pics = Dir.path() + "/pics";
        ASSERT_TRUE(QDir().mkpath(Pics));
        for (const char *Name : {"a.bmp", "b.bmp", "c.bmp"}) {
            TBitmap Picture;
            Picture.SetPixelFormat(pf24bit);
            Picture.SetSize(40, 30);
            ASSERT_TRUE(SavePictureFile(Picture, Pics + "/" + Name, 0, QString(), 5, 0, 0));
        }
        StartPicture = Pics + "/a.bmp";
        MainWindowLater = true;
        // The save-over question is answered yes.
        FakeLibraryAnswer(1);
    }
};

TEST_F(HandOverWhileInputIsHeld, TheKeysActOnThePictureTheyWereTypedOn)
{
    const TWindowSend Running = [this](const QByteArray &Text) { return std::optional<int>(Quick.Answer(Text)); };
    View->activateWindow();
    // Next picture, turn it, save it over its file, back to the first.
    Press(*View, Qt::Key_Right);
    Press(*View, Qt::Key_At, Qt::ShiftModifier);
    Press(*View, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    Press(*View, Qt::Key_Left);
    EXPECT_TRUE(HandOverToRunningInstance(Pics + "/c.bmp", 1, {Running}));
    ASSERT_TRUE(Main);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Quick.HoldsInput(); }));
    EXPECT_TRUE(QTest::qWaitFor([] { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName() == "c.bmp"; }))
        << MyViewContent.ViewInfo.FileName.toStdString();
    EXPECT_EQ(QImage(Pics + "/b.bmp").size(), QSize(30, 40));
    EXPECT_EQ(QImage(Pics + "/c.bmp").size(), QSize(40, 30));
    EXPECT_EQ(QImage(Pics + "/a.bmp").size(), QSize(40, 30));
}

// A picture handed over while the album page window stands in front of the
// browser: once that window is left, the picture shows, and back in the
// browser the list previews and opens its pictures as before.
class HandOverBesideTheAlbumWindow : public OvixStart {
protected:
    QString Pics;
    void BeforeServices() override
    {
        Pics = Dir.path() + "/pics";
        ASSERT_TRUE(QDir().mkpath(Pics));
        for (const char *Name : {"a.bmp", "b.bmp", "c.bmp"}) {
            TBitmap Picture;
            Picture.SetPixelFormat(pf24bit);
            Picture.SetSize(40, 30);
            ASSERT_TRUE(SavePictureFile(Picture, Pics + "/" + Name, 0, QString(), 5, 0, 0));
        }
        FakeLibraryAnswer(2);
    }
    // The list shows Pics with Name selected and previewed.
    void Preview(const QString &Name)
    {
        Main->PageFolder->setCurrentIndex(0);
        ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics));
        Main->MyFileLB->ClearSelection();
        TExplorerNode *Found = Node(Name);
        ASSERT_NE(Found, nullptr) << Name.toStdString();
        Main->MyFileLB->SetSelected(Found, true);
        Main->MyFileLB->SetFocusedNode(Found);
        Main->MyFileLBChange(Main->MyFileLB, Found);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->FrameImageView1->FileName.isEmpty(); }));
    }
    static QString Shown() { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName(); }
};

TEST_F(HandOverBesideTheAlbumWindow, TheBrowserPreviewsAndOpensAfterIt)
{
    Main->show();
    Preview("a.bmp");
    const TWindowSend Running = [this](const QByteArray &Text) { return std::optional<int>(Main->WMMailbox(Text)); };
    bool HandedOver = false;
    // In the album window's own loop: another start hands over c.bmp, then
    // the window is left with its "退出".
    QTimer::singleShot(0, Main.get(), [&] {
        HandedOver = HandOverToRunningInstance(Pics + "/c.bmp", 1, {Running});
        QTimer::singleShot(50, Main.get(), [] {
            if (fmTravel)
                fmTravel->BtnReturn->click();
        });
    });
    Main->ShowAlbumWindow(QStringLiteral("about:blank"), Main.get());
    EXPECT_TRUE(HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([] { return ViewWindowShown() && Shown() == "c.bmp"; })) << Shown().toStdString();
    // The view window stands in front; the browser waits behind it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->isVisible(); }));
    // Back to the browser: its preview, and a double click opens the picture.
    View->tBtnReturnBrowModeClick(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Main->isVisible() && !ViewWindowShown(); }));
    Preview("b.bmp");
    Boxes.clear();
    Main->FileLBDblClick();
    EXPECT_TRUE(QTest::qWaitFor([] { return ViewWindowShown() && Shown() == "b.bmp"; })) << Shown().toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(" | ").toStdString();
}

// A start or a hand-over that cannot show its file says why.
class SilentStart : public OvixStart {
protected:
    void BeforeServices() override { FakeLibraryAnswer(2); }
};

TEST_F(SilentStart, AFileThatCannotBeReadHandedToAnIdleOvixSaysWhy)
{
    // A PNG whose header claims 20000 x 20000 pixels.
    static const char BigHead[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x4e\x20\x00\x00\x4e\x20\x01\x00"
        "\x00\x00\x00\xcb\x0b\x7b\x94\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x80\x01\x00\x00\x0a\x00"
        "\x01\x7f\x80\x74\x5e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Why;
    } Rows[] = {
        {"bad.jpg", "not a picture at all, only text", QStringLiteral("无法打开指定的图片文件！")},
    };
    QDir().mkpath(Dir.path() + "/pics");
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const QString Path = Dir.path() + "/pics/" + Row.Name;
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Row.Bytes);
        File.close();
        Boxes.clear();
        const TWindowSend Running = [this](const QByteArray &Text) { return std::optional<int>(Main->WMMailbox(Text)); };
        EXPECT_TRUE(HandOverToRunningInstance(Path, 1, {Running}));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Boxes.isEmpty(); })) << "no word";
        EXPECT_EQ(Boxes.value(0), Row.Why + "\r\n\r\n" + Path);
        View->hide();
    }
    // The words every road uses name a picture over the size limit as such.
    const QString Big = Dir.path() + "/pics/big.png";
    QFile File(Big);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QByteArray(BigHead, sizeof BigHead - 1));
    File.close();
    EXPECT_EQ(UnopenablePictureMessage(Big),
              QStringLiteral("无法打开指定的图片文件：") + PictureTooBigText(20000, 20000) + "\r\n\r\n" + Big);
}

// `Ovix notes.txt`, `Ovix pics.tar`: the view window the start shows first has
// nothing to show; it says so in the words of a hand-over of the same file.
TEST_F(SilentStart, AStartWithAFileThatIsNoPictureSaysWhy)
{
    for (const char *Name : {"notes.txt", "pics.tar"}) {
        const QString Path = Dir.path() + "/files/" + Name;
        QDir().mkpath(Dir.path() + "/files");
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("some text");
        File.close();
        Boxes.clear();
        TfmView Alone(nullptr);
        EXPECT_FALSE(Alone.ShowViewWindow(-4, Path)) << Name;
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("无法打开指定的图片文件！\r\n\r\n") + Path}) << Name;
    }
}
