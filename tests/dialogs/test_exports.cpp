// Every export of OvixLib.so through the core's wrappers: the module is linked
// into a temporary program folder's "dll/" and loaded once by the first wrapper.
#include "ModalDriver.h"
#include "tests/common/RarePictures.h"
#include "tests/common/TestFiles.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/QtTranslation.h"
#include "platform/rtl/StringList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QPointer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <functional>

namespace dialogs_test_exports {

namespace {

class OvixLibExports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Program = new QTemporaryDir;
        QDir(Program->path()).mkpath(QStringLiteral("dll"));
        QFile::link(QStringLiteral(OVIX_LIB_MODULE), Program->filePath(QStringLiteral("dll/OvixLib.so")));
        SetFolderText(FolderData.ProgramFolder, WideToAnsi(Program->path() + '/'));
        SetFolderText(FolderData.WorkFolder, WideToAnsi(Program->path() + '/'));
    }
    static void TearDownTestSuite()
    {
        FreeDllModule();
        delete Program;
    }
    void SetUp() override
    {
        QFile::remove(Ini("Ovix.ini"));
        QFile::remove(Ini("Ovix2.ini"));
    }
    static QString Ini(const char *Name) { return Program->filePath(QString::fromLatin1(Name)); }
    static QTemporaryDir *Program;
};
QTemporaryDir *OvixLibExports::Program = nullptr;

AnsiString A(const QString &Text)
{
    return WideToAnsi(Text);
}

// An export the core has no wrapper for, from the module the wrappers loaded.
template <typename Fn>
Fn LoadedExport(const char *Name)
{
    if (!LoadDllModule(QString(), OvixLibName))
        return nullptr;
    const QByteArray Path = QFile::encodeName(AnsiToWide(FolderText(FolderData.ProgramFolder)) + "dll/OvixLib.so");
    void *Handle = dlopen(Path.constData(), RTLD_NOW | RTLD_NOLOAD);
    Fn F = Handle ? reinterpret_cast<Fn>(dlsym(Handle, Name)) : nullptr;
    if (Handle)
        dlclose(Handle); // drops only the reference NOLOAD took
    return F;
}

int CallPromptSave(int Mode)
{
    using TPromptSave = int32_t (*)(const char *, const char *, int32_t);
    const auto F = LoadedExport<TPromptSave>("PromptSave");
    return F ? F("Save", "", Mode) : -99;
}

} // namespace

// A host without Qt's Chinese texts gets them from the library, and loses
// them again with it.
TEST_F(OvixLibExports, QtTextsComeAndGoWithTheModule)
{
    FreeDllModule();
    ASSERT_FALSE(QtChineseTextsInstalled());
    auto OkText = [] {
        QMessageBox Box(QMessageBox::Question, "Ovix", "?", QMessageBox::Ok);
        return Box.button(QMessageBox::Ok)->text();
    };
    ASSERT_TRUE(LoadDllModule(QString(), OvixLibName));
    EXPECT_TRUE(QtChineseTextsInstalled());
    EXPECT_EQ(OkText(), "确定");
    // Texts the Qt catalogue lacks: the type column of the file dialogs.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "文件夹");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File"), "%1 文件");
    const QByteArray Path = QFile::encodeName(Program->filePath("dll/OvixLib.so"));
    FreeDllModule();
    if (void *Handle = dlopen(Path.constData(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(Handle);
        GTEST_SKIP() << "the module stays loaded: its translator stays with it";
    }
    EXPECT_FALSE(QtChineseTextsInstalled());
    EXPECT_EQ(OkText(), "OK");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "Folder");
}

TEST_F(OvixLibExports, ProcFuncByNameFindsBareNamesCaseInsensitivelyAndEndsThem)
{
    // A process with a name of its own: a copy of sleep.
    // Named after this run, so parallel runs never end each other's probe.
    const QString Name = QStringLiteral("ovixprobe_%1").arg(QCoreApplication::applicationPid());
    const QString Exe = Program->filePath(Name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Exe));
    QFile::setPermissions(Exe, QFile::permissions(Exe) | QFileDevice::ExeOwner);
    QProcess Probe;
    Probe.start(Exe, {QStringLiteral("600")});
    ASSERT_TRUE(Probe.waitForStarted());

    EXPECT_TRUE(DllProcFuncByName(1, A(Name.toUpper())));
    EXPECT_FALSE(DllProcFuncByName(1, A(Exe)));           // a folder in front: not a bare name
    EXPECT_FALSE(DllProcFuncByName(3, A(Name)));          // unknown kind
    EXPECT_TRUE(DllProcFuncByName(2, A(Name + "_none"))); // nothing matched, still true
    EXPECT_TRUE(DllProcFuncByName(2, A(Name)));
    ASSERT_TRUE(Probe.waitForFinished(10000));
    EXPECT_EQ(Probe.exitStatus(), QProcess::CrashExit); // ended by a signal
    EXPECT_FALSE(DllProcFuncByName(1, A(Name)));
}

TEST_F(OvixLibExports, SetFuncDegreeGivesTheValueOnOkAndMinus20000OnCancel)
{
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QSlider>(W, "TrackDegree")->setValue(7); }, "BtnOK")});
        EXPECT_EQ(DllSetFuncDegree("Blur", -100, 100, 1, 5), 7);
    }
    {
        // Cancel answers -20000 even when that lies inside the range.
        QString Title;
        TModalDriver Driver({Then([&](QWidget *W) { Title = Find<QGroupBox>(W, "gbDegree")->title(); }, "BtnCancel")});
        EXPECT_EQ(DllSetFuncDegree("Blur", -30000, 30000, 1, -5), -20000);
        EXPECT_EQ(Title, QStringLiteral("模糊度：-5"));
    }
}

TEST_F(OvixLibExports, SelPathClassNumbersTakenNamesAndKeepsOneResultText)
{
    QDir Root(Program->filePath(QStringLiteral("Card")));
    Root.mkpath(QStringLiteral("01风景"));
    Root.mkpath(QStringLiteral("02人物"));
    QFile Taken(Root.filePath(QStringLiteral("01风景/a.PNG")));
    ASSERT_TRUE(Taken.open(QIODevice::WriteOnly));
    Taken.close();
    const AnsiString Folder = A(Root.path() + '/');
    auto Pick = [](int Row) {
        return Then([Row](QWidget *W) { Find<QListWidget>(W, "lbClass")->setCurrentRow(Row); }, "BtnOK");
    };
    {
        TModalDriver Driver({Pick(0)});
        EXPECT_EQ(AnsiToWide(DllShowSelPathClass("", "", Folder, "a.bmp", "")),
                  Root.filePath(QStringLiteral("01风景/a1.PNG")));
    }
    {
        QString Message1, Message2;
        TModalDriver Driver({Click("BtnOK"), ::Message(&Message1),
                             Then([](QWidget *W) {
                                 Find<QListWidget>(W, "lbClass")->setCurrentRow(1);
                                 Find<QLineEdit>(W, "EditFileName")->setText("  ");
                             }, "BtnOK"),
                             ::Message(&Message2), Click("BtnCancel")});
        EXPECT_EQ(DllShowSelPathClass("", "", Folder, "b", "jpg\r\nPNG"), AnsiString());
        EXPECT_EQ(Message1, QStringLiteral("请选择一个类型！"));
        EXPECT_EQ(Message2, QStringLiteral("请输入保存文件名！"));
    }
    {
        QString Message;
        TModalDriver Driver({::Message(&Message)});
        EXPECT_EQ(DllShowSelPathClass("", "", A(Program->filePath(QStringLiteral("dll/"))), "b", ""), AnsiString());
        EXPECT_EQ(Message, QStringLiteral("没有可供选择的类型！"));
    }
}

TEST_F(OvixLibExports, PromptRemembersOnlyWhatItWasToldTo)
{
    auto Tick = [](const char *Button) {
        return Then([](QWidget *W) { Find<QCheckBox>(W, "cbNotPrompt")->setChecked(true); }, Button);
    };
    {
        TModalDriver Driver({Tick("BtnOK")});
        EXPECT_EQ(DllShowPrompt("Q", "text", 12, 0), 1);
    }
    EXPECT_EQ(DllShowPrompt("Q", "text", 12, 0), 1); // no window
    EXPECT_EQ(DllShowPrompt("Q", "text", 12, 1), 1); // a remembered OK answers Kind 1 too
    {
        TModalDriver Driver({Tick("BtnCancel")});
        EXPECT_EQ(DllShowPrompt("Q", "text", 13, 0), 2);
    }
    EXPECT_EQ(DllShowPrompt("Q", "text", 13, 0), 2);
    {
        // A remembered Cancel asks again under Kind 1; Kind 4 offers Yes and No.
        QString Yes;
        TModalDriver Driver({Then([&](QWidget *W) { Yes = Find<QAbstractButton>(W, "BtnOK")->text(); }, "BtnOK")});
        EXPECT_EQ(DllShowPrompt("Q", "text", 13, 1), 1);
        TModalDriver Driver4({Then([&](QWidget *W) { Yes = Find<QAbstractButton>(W, "BtnOK")->text(); }, "BtnOK")});
        EXPECT_EQ(DllShowPrompt("Q", "text", 14, 4), 1);
        EXPECT_EQ(Yes, QStringLiteral("是(&Y)"));
    }
}

TEST_F(OvixLibExports, PromptSaveAnswersByModeAndKeepsTheRecycleBox)
{
    struct Case {
        int Mode;
        bool Tick;
        const char *Button;
        int Answer;
    } Cases[] = {{0, true, "BtnOverwrite", 6}, {1, true, "BtnOverwrite", 1}, {1, false, "BtnOverwrite", 6},
                 {1, true, "BtnCopy", 20},     {2, true, "BtnNoSave", 7},    {1, true, "BtnCancel", 2}};
    for (const Case &C : Cases) {
        bool CopyVisible = true;
        TModalDriver Driver({Then(
            [&](QWidget *W) {
                CopyVisible = Find<QWidget>(W, "BtnCopy")->isVisible();
                Find<QCheckBox>(W, "cbKeepOri")->setChecked(C.Tick);
            },
            C.Button)});
        EXPECT_EQ(CallPromptSave(C.Mode), C.Answer) << "mode " << C.Mode << " " << C.Button;
        EXPECT_EQ(CopyVisible, C.Mode != 0);
        EXPECT_EQ(TmhQuickIni(Ini("Ovix2.ini")).ReadBool("PromptSave", "KeepOri", !C.Tick), C.Tick);
    }
}

TEST_F(OvixLibExports, ImageSizeCancelKeepsTheSizeAndStillStoresTheSettings)
{
    int W = 1600, H = 1200;
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QRadioButton>(W, "rbCM")->click(); }, "BtnCancel")});
        EXPECT_EQ(DllShowImageSize(nullptr, "a.jpg", W, H), -1);
    }
    EXPECT_EQ(W, 1600);
    EXPECT_EQ(H, 1200);
    EXPECT_EQ(TmhQuickIni(Ini("Ovix2.ini")).ReadInteger("ImgSize", "Type", -1), 3);
    {
        // Reopened in centimetres, computed from the new picture's size.
        QString Unit, Width;
        W = 600;
        H = 300;
        TModalDriver Driver({Then(
            [&](QWidget *Form) {
                Unit = Find<QLabel>(Form, "Label3")->text();
                Width = Find<QDoubleSpinBox>(Form, "SpinWidth")->text();
            },
            "Button1")});
        EXPECT_EQ(DllShowImageSize(nullptr, "a.jpg", W, H), -2);
        EXPECT_EQ(Unit, QStringLiteral("cm"));
        EXPECT_EQ(Width, QStringLiteral("5.08"));
        EXPECT_EQ(W, 600);
    }
    {
        TModalDriver Driver({Then(
            [](QWidget *Form) {
                Find<QRadioButton>(Form, "rbPixel")->click();
                Find<QCheckBox>(Form, "cbKeepScale")->setChecked(true);
                Find<QComboBox>(Form, "cbbConvertType")->setCurrentIndex(1);
                Find<QDoubleSpinBox>(Form, "SpinWidth")->setValue(300);
            },
            "BtnOK")});
        EXPECT_EQ(DllShowImageSize(nullptr, "a.jpg", W, H), 1);
        EXPECT_EQ(W, 300);
        EXPECT_EQ(H, 150);
    }
}

TEST_F(OvixLibExports, ImageSizeEstimateAsksTheHostForBothFormats)
{
    // The host's estimate needs its saver; without one it reports 0 bytes.
    QString Text;
    int W = 100, H = 80;
    TModalDriver Driver({Click("BtnEvaluate"), ::Message(&Text), Click("BtnCancel")});
    EXPECT_EQ(DllShowImageSize(nullptr, "a.png", W, H), -1);
    EXPECT_EQ(Text, QStringLiteral("目标转换尺寸：100 * 80，转换后：\r\n\r\n原格式文件大小：0 Byte\r\nJpeg 文件大小：0 Byte\r\n"));
}

TEST_F(OvixLibExports, NewImgSetOffersTheStoredSizeAndRefusesAnEmptyHeight)
{
    {
        TmhQuickIni Write(Ini("Ovix.ini"));
        Write.WriteInteger("NewImage", "Width", 640);
        Write.WriteInteger("NewImage", "Height", 480);
        Write.WriteString("NewImage", "BgColor", "clRed");
    }
    int W = 0, H = 0;
    uint32_t Color = 0;
    QString Offered, Message;
    TModalDriver Driver({Then(
                             [&](QWidget *Form) {
                                 Offered = Find<QLineEdit>(Form, "EditW")->text() + 'x' +
                                           Find<QLineEdit>(Form, "EditH")->text();
                                 Find<QLineEdit>(Form, "EditH")->clear();
                                 // Ctrl+A selects what is offered; letters are dropped.
                                 auto *Edit = Find<QLineEdit>(Form, "EditW");
                                 const auto Press = [Edit](int Key, Qt::KeyboardModifiers Mods, const QString &Text) {
                                     QKeyEvent Event(QEvent::KeyPress, Key, Mods, Text);
                                     QCoreApplication::sendEvent(Edit, &Event);
                                 };
                                 Press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
                                 Press(Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
                                 Press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                                 Press(Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
                             },
                             "BtnOK"),
                         ::Message(&Message),
                         Then([](QWidget *Form) { Find<QLineEdit>(Form, "EditH")->setText("50"); }, "BtnOK")});
    EXPECT_TRUE(DllShowNewImgSet(W, H, Color));
    EXPECT_EQ(Offered, QStringLiteral("640x480"));
    EXPECT_EQ(Message, QStringLiteral("请输入正确的图片宽度和高度！"));
    EXPECT_EQ(W, 72);
    EXPECT_EQ(H, 50);
    EXPECT_EQ(Color, 0x0000FFu);
    EXPECT_EQ(TmhQuickIni(Ini("Ovix.ini")).ReadInteger("NewImage", "Height", 0), 50);
}

TEST_F(OvixLibExports, FeatherCancelAnswersZeroWithoutWriting)
{
    {
        TModalDriver Driver({Click("BtnCancel")});
        EXPECT_EQ(DllShowSetFeather(), 0);
    }
    EXPECT_FALSE(QFile::exists(Ini("Ovix2.ini")));
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QSpinBox>(W, "SpinFeatherValue")->setValue(12); }, "BtnOK")});
        EXPECT_EQ(DllShowSetFeather(), 12);
    }
    EXPECT_EQ(TmhQuickIni(Ini("Ovix2.ini")).ReadInteger("FreeCrop", "FeatherValue", 0), 12);
}

TEST_F(OvixLibExports, ActiveWallPaperRefusesAMissingFolderAndStoresASwitchOff)
{
    {
        TmhQuickIni Write(Ini("Ovix.ini"));
        Write.WriteString("ActiveWall", "AciveFolder", A(Program->filePath("gone")));
        Write.WriteInteger("ActiveWall", "Interval", 45);
    }
    QString Shown, Message;
    {
        TModalDriver Driver({Then([&](QWidget *W) { Shown = Find<QLineEdit>(W, "EditFolder")->text(); }, "BtnOK"),
                             ::Message(&Message), Click("BtnCancel")});
        EXPECT_FALSE(DllShowActiveWallPaper());
    }
    EXPECT_EQ(Shown, QString());
    EXPECT_EQ(Message, QStringLiteral("请选择正确的活动壁纸文件夹！"));
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QCheckBox>(W, "cbActived")->setChecked(false); }, "BtnOK")});
        EXPECT_TRUE(DllShowActiveWallPaper());
    }
    TmhQuickIni Read(Ini("Ovix.ini"));
    EXPECT_FALSE(Read.ReadBool("ActiveWall", "Actived", true));
    EXPECT_EQ(Read.ReadInteger("ActiveWall", "Interval", 0), 45);
}

// A folder whose pictures include a name that is not text is refused, naming
// it: the rotation could not reach that picture.
TEST_F(OvixLibExports, ActiveWallPaperRefusesAFolderWithANameThatIsNotText)
{
    const QString Folder = Program->filePath("odd");
    ASSERT_TRUE(QDir().mkpath(Folder));
    const testfiles::TByteTreeRemover Remover(QFile::encodeName(Folder));
    ASSERT_TRUE(testfiles::WriteLookAlikePictures(QFile::encodeName(Folder) + "/"));
    {
        TmhQuickIni Write(Ini("Ovix.ini"));
        Write.WriteString("ActiveWall", "AciveFolder", A(Folder));
        Write.WriteBool("ActiveWall", "Actived", true);
    }
    QString Message;
    {
        TModalDriver Driver({Click("BtnOK"), ::Message(&Message), Click("BtnCancel")});
        EXPECT_FALSE(DllShowActiveWallPaper());
    }
    EXPECT_TRUE(Message.startsWith(QStringLiteral("下列文件的名称含有无法识别的字符"))) << Message.toStdString();
    EXPECT_TRUE(Message.endsWith(Folder + QStringLiteral("/caf\\xE9.jpg"))) << Message.toStdString();
    // Renamed, the folder is taken.
    ASSERT_EQ(::rename(QByteArray(QFile::encodeName(Folder) + "/caf\xE9.jpg").constData(),
                       QFile::encodeName(Folder + "/cafe.jpg").constData()),
              0);
    {
        TModalDriver Driver({Click("BtnOK")});
        EXPECT_TRUE(DllShowActiveWallPaper());
    }
}

TEST_F(OvixLibExports, SendEmailOptionsScaleTheSizeOrLeaveEverythingOnCancel)
{
    struct Case {
        QString Percent;
        int Width, Height;
    } Cases[] = {{"50", 800, 600}, {"", 1600, 1200}};
    for (const Case &C : Cases) {
        bool Original = true;
        int Quality = 0, W = 1600, H = 1200, Counter = 4;
        TModalDriver Driver({Then(
            [&](QWidget *Form) {
                Find<QRadioButton>(Form, "rbScale")->setChecked(true);
                Find<QLineEdit>(Form, "EditJpegScale")->setText(C.Percent);
            },
            "BtnOK")});
        EXPECT_TRUE(DllShowSendEmail(Original, Quality, W, H, Counter));
        EXPECT_FALSE(Original);
        EXPECT_EQ(Quality, 85);
        EXPECT_EQ(W, C.Width);
        EXPECT_EQ(H, C.Height);
        EXPECT_EQ(Counter, 5);
    }
    bool Original = false;
    int Quality = 1, W = 2, H = 3, Counter = 4;
    TModalDriver Driver({Click("BtnCancel")});
    EXPECT_FALSE(DllShowSendEmail(Original, Quality, W, H, Counter));
    EXPECT_EQ(Quality + W + H + Counter, 10);
}

// Several pictures, one dialog: the choice made once sizes each picture by its
// own shape (50 %, or fitted into the screen when larger than it).
TEST_F(OvixLibExports, SendEmailOptionsForSeveralPicturesSizeEachPicture)
{
    const QSize Screen = QGuiApplication::primaryScreen()->geometry().size();
    // Twice the screen's width, as high as the screen: it fits at half size.
    const QSize Big(Screen.width() * 2, Screen.height());
    const QSize Small(40, 100);
    struct Case {
        const char *Choice;
        QList<QSize> Expected;
    } Cases[] = {{"rbScale", {{20, 50}, {Screen.width(), (Screen.height() + 1) / 2}}},
                 {"rbFitScreen", {Small, {Screen.width(), (Screen.height() + 1) / 2}}},
                 {"rbKeepSize", {Small, Big}}};
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Choice);
        bool Original = true;
        int Quality = 0, Counter = 4;
        QList<QSize> Sizes = {Small, Big};
        TModalDriver Driver({Then(
            [&](QWidget *Form) {
                Find<QRadioButton>(Form, C.Choice)->setChecked(true);
                Find<QLineEdit>(Form, "EditJpegScale")->setText("50");
            },
            "BtnOK")});
        EXPECT_TRUE(DllShowSendEmailSizes(Original, Quality, Sizes, Counter));
        EXPECT_FALSE(Original);
        EXPECT_EQ(Quality, 85);
        EXPECT_EQ(Sizes, C.Expected);
        EXPECT_EQ(Counter, 5);
    }
}

// One mail carries every attachment handed over, in order.
TEST_F(OvixLibExports, SendEmailFilesAttachesEveryFileToOneMail)
{
    const QString Bin = Program->filePath(QStringLiteral("bin"));
    QDir().mkpath(Bin);
    const QString Log = Program->filePath(QStringLiteral("mail.log"));
    QFile Script(Bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'; mv '%1.part' '%1'\n")
                     .arg(Log)
                     .toUtf8());
    Script.close();
    Script.setPermissions(Script.permissions() | QFileDevice::ExeOwner);
    const QByteArray OldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(Bin) + ':' + OldPath);
    const QStringList Names = {QStringLiteral("照片 1.jpg"), QStringLiteral("b.png"), QStringLiteral("c d.jpg")};
    QList<AnsiString> Files;
    for (const QString &Name : Names)
        Files << A(Program->filePath(Name));
    DllSendEmailFiles(Files);
    qputenv("PATH", OldPath);
    // The hand-over does not wait for the mail program: it is done when the log is there.
    QElapsedTimer Waited;
    Waited.start();
    while (!QFileInfo::exists(Log) && Waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QFile Read(Log);
    ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
    const QStringList Args = QString::fromUtf8(Read.readAll()).split('\n');
    QStringList Attached;
    for (int I = 0; I + 1 < Args.size(); ++I)
        if (Args[I] == QStringLiteral("--attach"))
            Attached << Args[I + 1];
    EXPECT_EQ(Attached, (QStringList{Program->filePath(Names[0]), Program->filePath(Names[1]), Program->filePath(Names[2])}));
    EXPECT_EQ(Args.count(QStringLiteral("--subject")), 1);
}

TEST_F(OvixLibExports, WheelActStoresTheChoices)
{
    int Wheel = 2, Dbl = 0, Click = 0;
    TModalDriver Driver({Then(
        [](QWidget *W) {
            Find<QRadioButton>(W, "rbWheelZoom")->setChecked(true);
            Find<QRadioButton>(W, "rbDblNone")->setChecked(true);
        },
        "BtnOK")});
    DllPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(Wheel, 1);
    EXPECT_EQ(Dbl, 2);
    EXPECT_EQ(Click, 0);
    TmhQuickIni Read(Ini("Ovix.ini"));
    EXPECT_EQ(Read.ReadInteger("Common", "WheelAct", -1), 1);
    EXPECT_EQ(Read.ReadInteger("Common", "DblAct", -1), 2);
    EXPECT_EQ(Read.ReadInteger("Common", "ClickAct", -1), 0);
}

TEST_F(OvixLibExports, AboutBoxShowsTheShortAndTheFullVersion)
{
    QString Version, Build, Title;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Version = Find<QLabel>(W, "lblVersion")->text();
            Build = Find<QLabel>(W, "lblBuild")->text();
            Title = W->windowTitle();
        },
        "OKButton")});
    DllShowAbout(0, "", "2.0");
    EXPECT_EQ(Version, QStringLiteral("版本: V2.0"));
    EXPECT_EQ(Build, QStringLiteral("Build: 2.0"));
    EXPECT_EQ(Title, QStringLiteral("关于..."));
}

TEST_F(OvixLibExports, CapNameFormatRefusesForbiddenCharactersAndShowsASample)
{
    using TCapName = const char *(*)(const char *, const char *);
    const auto F = LoadedExport<TCapName>("ShowCapNameFormat");
    ASSERT_NE(F, nullptr);
    QString Message, Sample;
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QLineEdit>(W, "EditPrefix")->setText("照片/1"); }, "BtnOK"),
                             ::Message(&Message), Click("BtnCancel")});
        EXPECT_EQ(AnsiToWide(F(A("旧").c_str(), ".jpg")), QStringLiteral("旧"));
    }
    EXPECT_EQ(Message, QStringLiteral("命名前缀中含有非法字符，如：. , ' \" \\ / ; : < >"));
    {
        TModalDriver Driver({Then(
            [&](QWidget *W) {
                Find<QLineEdit>(W, "EditPrefix")->setText(" 照片 ");
                Sample = Find<QLabel>(W, "lblSample")->text();
            },
            "BtnOK")});
        EXPECT_EQ(AnsiToWide(F(A("旧").c_str(), ".jpg")), QStringLiteral("照片"));
    }
    EXPECT_EQ(Sample, QStringLiteral("显示样例：照片-00001.jpg"));
}

TEST_F(OvixLibExports, SendEmailHandsTheFileToTheDesktopMailProgram)
{
    // A stand-in mail program first in PATH records its arguments, one a line.
    const QString Bin = Program->filePath(QStringLiteral("bin"));
    QDir().mkpath(Bin);
    const QString Log = Program->filePath(QStringLiteral("mail.log"));
    QFile Script(Bin + QStringLiteral("/xdg-email"));
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(Log).toUtf8());
    Script.close();
    Script.setPermissions(Script.permissions() | QFileDevice::ExeOwner);
    const QByteArray OldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(Bin) + ':' + OldPath);
    DllSendEmail(A(Program->filePath(QStringLiteral("照片 1.jpg"))));
    qputenv("PATH", OldPath);
    // The hand-over does not wait for the mail program: it is done when the log is whole.
    QFile Read(Log);
    QElapsedTimer Waited;
    Waited.start();
    while (!(QFileInfo(Log).size() > 0 && Read.open(QIODevice::ReadOnly) && Read.readAll().endsWith(".jpg\n")) &&
           Waited.elapsed() < 20000) {
        Read.close();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    Read.close();
    ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
    const QStringList Args = QString::fromUtf8(Read.readAll()).split('\n');
    EXPECT_EQ(Args.value(0), QStringLiteral("--utf8"));
    EXPECT_EQ(Args.value(1), QStringLiteral("--subject"));
    EXPECT_EQ(Args.value(2), QStringLiteral("Ovix 图片发送"));
    EXPECT_EQ(Args.value(3), QStringLiteral("--body"));
    // The body starts with two plain line breaks (the mail program writes CR LF).
    EXPECT_EQ(Args.value(4), QString());
    EXPECT_EQ(Args.value(5), QString());
    EXPECT_EQ(Args.value(6), QString(40, '-'));
    const int Attach = Args.indexOf(QStringLiteral("--attach"));
    ASSERT_GT(Attach, 0);
    EXPECT_EQ(Args.value(Attach + 1), Program->filePath(QStringLiteral("照片 1.jpg")));
    EXPECT_FALSE(Args.contains(QStringLiteral("--")));
}

// The plug-in manager and the folder mover open from their exports.
TEST_F(OvixLibExports, PluginManagerAndFolderMover)
{
    EXPECT_FALSE(DllShowMoveFolder(4)); // no such mode: no window
    QString Caption;
    {
        // No album folder: OK says so and closes without moving anything.
        QString Said;
        TModalDriver Driver({Then([&](QWidget *W) { Caption = W->windowTitle(); }, "BtnOK"), Message(&Said)});
        EXPECT_FALSE(DllShowMoveFolder(0));
        EXPECT_TRUE(Driver.Done());
        EXPECT_EQ(Said, QStringLiteral("没有找到我的相册文件夹，无法迁移！"));
    }
    EXPECT_EQ(Caption, QStringLiteral("迁移我的相册"));
    {
        TModalDriver Driver({Then([&](QWidget *W) { Caption = W->windowTitle(); }, "BtnExit")});
        DllShowPluginManage();
        EXPECT_TRUE(Driver.Done());
    }
    EXPECT_EQ(Caption, QStringLiteral("插件管理 - 普通相框"));
    // A job that names nothing shows nothing.
    DllShowCreateSlideAvi("job.ini");
}

// The slideshow behind MySlideShow plays the host's list; RunScreenSaver
// opens the screen saver's window.
TEST_F(OvixLibExports, SlideShowAndScreenSaverOpenTheirWindows)
{
    const QString Picture = Program->filePath("show.bmp");
    QImage Image(16, 12, QImage::Format_RGB32);
    Image.fill(Qt::red);
    ASSERT_TRUE(Image.save(Picture, "BMP"));
    TStringList Files;
    Files.Add(A(Picture));
    QStringList Opened;
    auto Note = [&Opened](QWidget *W) {
        Opened << W->metaObject()->className();
        W->close();
    };
    {
        TModalDriver Driver({Note});
        DllMySlideShow(Files, A(Picture));
        EXPECT_TRUE(Driver.Done());
    }
    {
        TModalDriver Driver({Note});
        if (const auto Run = LoadedExport<void (*)()>("RunScreenSaver"))
            Run();
        EXPECT_TRUE(Driver.Done());
    }
    EXPECT_EQ(Opened, (QStringList{"TfmSlideShow", "TMainForm"}));
}

// The module registers the picture classes when it is loaded: its slideshow
// plays SGI and WBMP pictures (which only they open) instead of dropping them.
TEST_F(OvixLibExports, SlideShowPlaysPicturesOnlyThePictureClassesOpen)
{
    const QString Sgi = Program->filePath("show.sgi"), Wbmp = Program->filePath("show.wbmp");
    rarepictures::WriteSgi(Sgi, 64, 48, 200, 100, 50);
    rarepictures::WriteWbmp(Wbmp, 64, 48);
    for (const QString &Picture : {Sgi, Wbmp}) {
        SCOPED_TRACE(Picture.toStdString());
        TStringList Files;
        Files.Add(A(Picture));
        bool Shown = false;
        QString Dropped;
        // The show runs until its picture is on the screen (a dropped picture
        // ends it with a message instead).
        TModalDriver Driver({[&Shown](QWidget *Show) {
                                 QPointer<QWidget> Window(Show);
                                 const QDeadlineTimer Deadline(60000);
                                 while (!Shown && Window && Window->isVisible() && !Deadline.hasExpired()) {
                                     QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                                     if (!Window || QApplication::activeModalWidget() != Window)
                                         continue;
                                     const QImage Shot = Window->grab().toImage();
                                     for (int y = 0; y < Shot.height() && !Shown; y += 2)
                                         for (int x = 0; x < Shot.width() && !Shown; x += 2)
                                             Shown = qRed(Shot.pixel(x, y)) > 100;
                                 }
                                 if (Window)
                                     Window->close();
                             },
                             Message(&Dropped)});
        DllMySlideShow(Files, A(Picture));
        EXPECT_TRUE(Shown);
        EXPECT_EQ(Dropped, QString());
        EXPECT_EQ(Files.Count(), 1) << "the picture stays in the list";
    }
}

// The show stepped on by the user and left with Esc tells the host which
// picture it showed last.
TEST_F(OvixLibExports, SlideShowTellsWhichPictureItShowedLast)
{
    TStringList Files;
    for (const auto &[Name, Colour] : {std::pair{"first.bmp", Qt::red}, {"second.bmp", Qt::green}}) {
        QImage Image(16, 12, QImage::Format_RGB32);
        Image.fill(Colour);
        ASSERT_TRUE(Image.save(Program->filePath(Name), "BMP"));
        Files.Add(A(Program->filePath(Name)));
    }
    bool Stepped = false;
    TModalDriver Driver({[&Stepped](QWidget *Show) {
        QPointer<QWidget> Window(Show);
        auto Centre = [&Window] {
            const QImage Shot = Window->grab().toImage();
            return Shot.pixelColor(Shot.width() / 2, Shot.height() / 2);
        };
        // Bounded: the transitions run on the show's own timer.
        auto Until = [&Window](const std::function<bool()> &Done) {
            const QDeadlineTimer Deadline(60000);
            while (Window && !Deadline.hasExpired()) {
                if (QApplication::activeModalWidget() == Window && Done())
                    return true;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            return false;
        };
        auto Press = [&Window](int Key) {
            QKeyEvent Down(QEvent::KeyPress, Key, Qt::NoModifier);
            QCoreApplication::sendEvent(Window, &Down);
        };
        if (Until([&] { return Centre().red() > 200 && Centre().green() < 50; })) {
            Press(Qt::Key_Pause);
            Press(Qt::Key_Down);
            Stepped = Until([&] { return Centre().green() > 200 && Centre().red() < 50; });
        }
        if (Window)
            Press(Qt::Key_Escape);
    }});
    const AnsiString First = Files[0], Second = Files[1];
    DllMySlideShow(Files, First);
    EXPECT_TRUE(Driver.Done());
    EXPECT_TRUE(Stepped);
    EXPECT_EQ(DllSlideShowLastFile(), Second);
}

// The slideshow settings dialog behind MyShowSlideSetup.
TEST_F(OvixLibExports, SetupDialogRoundTripAndEffectChecks)
{
    {
        TmhQuickIni Prepared(Ini("Ovix.ini"));
        Prepared.WriteInteger("Slide", "Interval", 20);
        Prepared.WriteString("Slide", "SlideEffect", "80,-1,word");
        Prepared.WriteInteger("Slide", "Order", 1);
    }
    // Nothing checked: OK is refused with the message; then 0, 5 and 7 are stored.
    TModalDriver Driver({[](QWidget *W) {
                             EXPECT_EQ(Find<QSpinBox>(W, "udInterval")->value(), 15);
                             Click("BtnOK")(W);
                         },
                         [](QWidget *W) { static_cast<QMessageBox *>(W)->accept(); },
                         [](QWidget *W) {
                             auto *List = Find<QListWidget>(W, "clbSlideEffect");
                             ASSERT_EQ(List->count(), 70);
                             for (int I : {0, 5, 7})
                                 List->item(I)->setCheckState(Qt::Checked);
                             Find<QSpinBox>(W, "udInterval")->setValue(4);
                             Click("BtnOK")(W);
                         }});
    DllShowSlideSetup();
    TmhQuickIni Stored(Ini("Ovix.ini"));
    EXPECT_EQ(Stored.ReadString("Slide", "SlideEffect", ""), "0,5,7");
    EXPECT_EQ(Stored.ReadInteger("Slide", "Interval", 0), 4);
    EXPECT_EQ(Stored.ReadInteger("Slide", "Order", 0), 1);
}

TEST_F(OvixLibExports, CancelStillWritesTheSettingsAndAllCheckedStores255)
{
    {
        TModalDriver Driver({Click("BtnCancel")});
        DllShowSlideSetup();
    }
    TmhQuickIni Stored(Ini("Ovix.ini"));
    EXPECT_EQ(Stored.ReadInteger("Slide", "Interval", 0), 3);
    {
        TModalDriver Driver({Then([](QWidget *W) { Click("BtnSelAll")(W); }, "BtnOK")});
        DllShowSlideSetup();
    }
    TmhQuickIni Again(Ini("Ovix.ini"));
    EXPECT_EQ(Again.ReadString("Slide", "SlideEffect", ""), "255");
}


TEST_F(OvixLibExports, DialogsBelongToTheHostWindowAndUnloadingLeavesItIntact)
{
    QWidget Host;
    Host.setWindowTitle(QStringLiteral("host"));
    Host.show();
    Host.activateWindow();
    QApplication::setActiveWindow(&Host);
    QWidget *Parent = nullptr;
    {
        TModalDriver Driver({Then([&](QWidget *W) { Parent = W->parentWidget(); }, "OKButton")});
        DllShowAbout(0, "", "1.0");
    }
    EXPECT_EQ(Parent, &Host);
    FreeDllModule();
    EXPECT_TRUE(Host.isVisible());
    EXPECT_FALSE(DllShowMoveFolder(4)); // loaded again on demand
}

TEST_F(OvixLibExports, MissingModuleGivesTheWrappersDefaults)
{
    FreeDllModule();
    const TWindowFolder Saved = FolderData;
    QTemporaryDir Empty;
    SetFolderText(FolderData.ProgramFolder, A(Empty.path() + '/'));
    QStringList Shown;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Shown << Text;
        return QMessageBox::Ok;
    });
    EXPECT_EQ(DllSetFuncDegree("x", 0, 10, 1, 5), -2000);
    EXPECT_EQ(DllShowPrompt("c", "t", 1, 0), 2);
    EXPECT_EQ(DllShowSelPathClass("", "", "/", "a", ""), AnsiString());
    int W = 10, H = 20;
    EXPECT_EQ(DllShowImageSize(nullptr, "a.jpg", W, H), -1);
    EXPECT_EQ(W + H, 30);
    SetMessageBoxHook({});
    FolderData = Saved;
    EXPECT_EQ(Shown.size(), 4); // each call tries to load the module again
    EXPECT_EQ(Shown.value(0), QStringLiteral("无法加载库组件，请检查是否正常安装Ovix！"));
}

} // namespace dialogs_test_exports
