// Plug-in import and the plug-in manager on a temporary program folder.
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uPluginEncrypt.h"
#include "core/ui/MyZyImage.h"
#include "dialogs/uDllSkin.h"
#include "dialogs/uInputPlugin.h"
#include "dialogs/uPlugin.h"
#include "ModalDriver.h"
#include "platform/graphics/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace dialogs_test_plugin_manager {

namespace {

class PluginFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Saved = FolderData;
        Program = Dir.path() + "/program/";
        Source = Dir.path() + "/source/";
        QDir().mkpath(Program + "dll");
        QDir().mkpath(Source);
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Program));
        SetOwnModuleFileName(Program + "dll/OvixLib.so");
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons Buttons) {
            Boxes << Text;
            return Buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetOwnModuleFileName(QString());
        FolderData = Saved;
    }

    static void Picture(const QString &File, int W = 4, int H = 3)
    {
        QDir().mkpath(QFileInfo(File).absolutePath());
        QImage I(W, H, QImage::Format_RGB32);
        I.fill(Qt::red);
        ASSERT_TRUE(I.save(File, "PNG"));
    }
    static void Text(const QString &File, const QString &Content)
    {
        QDir().mkpath(QFileInfo(File).absolutePath());
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const AnsiString Bytes = WideToAnsi(Content);
        F.write(Bytes.data(), qint64(Bytes.size()));
    }
    static QString Frame(const QString &Name, const QString &File, const QString &Extra = QString())
    {
        return QStringLiteral("[Title]\r\nName=%1\r\nAuthor=me\r\n[Main]\r\nFile=%2\r\n%3").arg(Name, File, Extra);
    }
    // Packs a description into a package beside it.
    static bool Pack(const QString &Ini, int Kind, const QString &Package)
    {
        TPluginEncrypt Desc(Ini, 1);
        Desc.Kind = Kind;
        if (!Desc.ReadHeader())
            return false;
        TPluginEncrypt Out(Package, 1);
        Out.AssignDescription(Desc);
        return Out.WritePackage();
    }
    TPluginImport Import(int Tab, bool Auto = true, bool Only = true, const QString &Type = QStringLiteral("01a"))
    {
        static const char *const Folders[] = {"PhotoFrm/ImgFrm/", "PhotoFrm/BigHead/", "PhotoEdg/", "Card/",
                                              "Calendar/",        "CalMask/",          "doodle/"};
        TPluginImport C;
        C.Tab = Tab;
        C.TabFolder = Program + Folders[Tab];
        C.TypeFolderName = Type;
        C.AutoNewFolder = Auto;
        C.OnlyThisFolder = Only;
        return C;
    }

    QTemporaryDir Dir;
    TWindowFolder Saved;
    QString Program, Source;
    QStringList Boxes;
};

// Which descriptions count as plug-ins of a tab.
TEST_F(PluginFolders, DescriptionRulesPerTab)
{
    struct Case {
        int Tab;
        QString Ini;
        int Count;
    };
    const QString CardLines = QStringLiteral("FitRect=0\r\n");
    const Case Cases[] = {
        {0, Frame("f", "p.png", "DirectStretch=0\r\nMaskFile=m/mask.png\r\n"), 1},
        {0, Frame("f", "p.png", "DirectStretch=1\r\n"), 0}, // a big-head frame
        {1, Frame("f", "p.png", "DirectStretch=1\r\n"), 1},
        {0, Frame("f", "p.png", "DirectStretch=0\r\nMaskFile=none.png\r\n"), 0},
        {0, Frame("f", "missing.png", "DirectStretch=0\r\n"), 0},
        {2, Frame("f", "p.png"), 1},
        {2, Frame("f", "p.png", "FitRect=0\r\n"), 0},
        {3, Frame("f", "p.png", CardLines), 1},
        {4, Frame("f", "p.png", CardLines), 0},
        {4, Frame("f", "p.png", CardLines + "YearHorzVert=1\r\n"), 1},
        {3, Frame("f", "p.png", CardLines + "YearHorzVert=1\r\n"), 0},
        {5, QStringLiteral("[Mask]\r\nName=m\r\nFile=p.png\r\n"), 1},
        // Names that leave the source folder are not followed.
        {0, Frame("f", "../outside.png", "DirectStretch=0\r\n"), 0},
        {2, Frame("f", "/etc/hostname"), 0},
    };
    Picture(Dir.path() + "/outside.png");
    for (const Case &C : Cases) {
        QDir(Source).removeRecursively();
        QDir(Program + "PhotoFrm").removeRecursively();
        Picture(Source + "p.png");
        Picture(Source + "m/mask.png");
        Text(Source + "a.ini", C.Ini);
        TPluginImport Context = Import(C.Tab);
        ImportPlugins(Source, Context);
        EXPECT_EQ(Context.Count, C.Count) << C.Tab << " " << C.Ini.toStdString();
        if (C.Count) {
            EXPECT_TRUE(QFile::exists(Context.LastTarget + "/a.ini") && QFile::exists(Context.LastTarget + "/p.png"));
        }
    }
}

TEST_F(PluginFolders, TypeFoldersAndRepeatedImport)
{
    const QString Spring = Dir.path() + "/12春/", Plain = Dir.path() + "/春天/";
    for (const QString &Folder : {Spring, Plain}) {
        Picture(Folder + "p.png");
        Picture(Folder + "m/mask.png");
        Text(Folder + "a.ini", Frame("f", "p.png", "DirectStretch=0\r\nMaskFile=m/mask.png\r\n"));
    }
    TPluginImport First = Import(0);
    ImportPlugins(Spring, First);
    EXPECT_EQ(First.Count, 1);
    EXPECT_TRUE(First.FolderMade);
    EXPECT_EQ(First.LastTarget, Program + "PhotoFrm/ImgFrm/12春");
    EXPECT_TRUE(QFile::exists(Program + "PhotoFrm/ImgFrm/12春/m/mask.png"));

    TPluginImport Prefixed = Import(0);
    ImportPlugins(Plain, Prefixed);
    EXPECT_EQ(Prefixed.LastTarget, Program + "PhotoFrm/ImgFrm/99春天");

    // The second import finds every target present.
    TPluginImport Again = Import(0);
    ImportPlugins(Spring, Again);
    EXPECT_EQ(Again.Count, 0);

    // Without automatic folders, the chosen type receives them.
    TPluginImport Chosen = Import(0, false, true, "05mine");
    ImportPlugins(Plain, Chosen);
    EXPECT_EQ(Chosen.LastTarget, Program + "PhotoFrm/ImgFrm/05mine");
}

TEST_F(PluginFolders, SubFoldersLandInTheirOwnTypes)
{
    for (const char *Sub : {"sea", "07hill"}) {
        Picture(Source + Sub + "/p.png");
        Text(Source + Sub + "/e.ini", Frame("e", "p.png"));
    }
    TPluginImport C = Import(2, true, false);
    ImportPlugins(Source, C);
    EXPECT_EQ(C.Count, 2);
    EXPECT_TRUE(QFile::exists(Program + "PhotoEdg/99sea/e.ini"));
    EXPECT_TRUE(QFile::exists(Program + "PhotoEdg/07hill/e.ini"));
    EXPECT_FALSE(QDir(Program + "PhotoEdg/99source").exists()); // the top folder held nothing
}

TEST_F(PluginFolders, PackagesAndDoodles)
{
    // A frame package, a card package, a damaged copy of the frame package.
    Picture(Dir.path() + "/desc/p.png");
    Text(Dir.path() + "/desc/f.ini", Frame("frame", "p.png"));
    ASSERT_TRUE(Pack(Dir.path() + "/desc/f.ini", 0, Source + "frame.ovpet"));
    ASSERT_TRUE(Pack(Dir.path() + "/desc/f.ini", 3, Source + "card.ovpet"));
    QFile Whole(Source + "frame.ovpet");
    ASSERT_TRUE(Whole.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Whole.readAll();
    QFile Cut(Source + "cut.ovpet");
    ASSERT_TRUE(Cut.open(QIODevice::WriteOnly));
    Cut.write(Bytes.left(30));
    Cut.close();
    const QString Target = Program + "PhotoFrm/ImgFrm/99source/";
    Picture(Target + "frame_vs.jpg");
    TPluginImport C = Import(0);
    ImportPlugins(Source, C);
    EXPECT_EQ(C.Count, 1);
    EXPECT_TRUE(QFile::exists(Target + "frame.ovpet"));
    EXPECT_FALSE(QFile::exists(Target + "frame_vs.jpg"));
    EXPECT_FALSE(QFile::exists(Target + "card.ovpet"));
    EXPECT_FALSE(QFile::exists(Target + "cut.ovpet"));

    // The imported package reads back whole.
    TPluginEncrypt Imported(Target + "frame.ovpet", 1);
    TBitmap Main;
    ASSERT_TRUE(Imported.LoadPlugin(&Main, nullptr));
    EXPECT_EQ(AnsiToWide(Imported.Name), "frame");
    EXPECT_EQ(Main.Width(), 4);

    // Doodles: the mask goes first; a mask already there keeps the picture out.
    const QString Doodles = Dir.path() + "/doodles/";
    Picture(Doodles + "a.png");
    Picture(Doodles + "picMask/a.jpg");
    Picture(Doodles + "b.png");
    Picture(Doodles + "picMask/b.jpg");
    Text(Doodles + "notes.txt", "x");
    const QString Doodle = Program + "doodle/doodles/";
    Picture(Doodle + "picMask/b.jpg");
    TPluginImport D = Import(6);
    ImportPlugins(Doodles, D);
    EXPECT_EQ(D.Count, 1);
    EXPECT_TRUE(QFile::exists(Doodle + "a.png") && QFile::exists(Doodle + "picMask/a.jpg"));
    EXPECT_FALSE(QFile::exists(Doodle + "b.png"));
    EXPECT_FALSE(QFile::exists(Doodle + "notes.txt"));
}

TEST_F(PluginFolders, ImportDialogChecksTheFolder)
{
    TfmInputPlugin Form;
    struct Case {
        QString Folder;
        QString Message;
    };
    QDir().mkpath(Program + "PhotoFrm");
    for (const Case &C : {Case{QString(), "请选择导入插件所在的源文件夹！"},
                          Case{Dir.path() + "/none", "选择的源文件夹不存在，请重新选择！"},
                          Case{Program.chopped(1), "请不要选择正在运行的Ovix文件夹！"},
                          Case{Program + "PhotoFrm", "请不要选择正在运行的Ovix文件夹！"}}) {
        Boxes.clear();
        Form.EditFolder->setText(C.Folder);
        Form.BtnOKClick();
        EXPECT_EQ(Boxes, QStringList{C.Message}) << C.Folder.toStdString();
        EXPECT_EQ(Form.ModalResult(), mrNone);
    }
    Form.EditFolder->setText(Source);
    Form.BtnOKClick();
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

// The dialog starts from [Input] and stores the choices back there.
TEST_F(PluginFolders, ImportDialogKeepsItsSettings)
{
    {
        TmhQuickIni Ini(Program + "dll/OvixPlugin.ini");
        Ini.WriteBool("Input", "AutoNewFolder", false);
        Ini.WriteString("Input", "SourcePath", WideToAnsi(Source));
        Ini.WriteBool("Input", "bFolder", false);
    }
    int Type = 1;
    bool Only = true, Auto = true;
    QString Folder;
    TModalDriver Driver({[](QWidget *W) {
        EXPECT_TRUE(Find<QRadioButton>(W, "rbSubFolders")->isChecked());
        EXPECT_TRUE(Find<QComboBox>(W, "cbType")->isEnabled());
        EXPECT_EQ(Find<QComboBox>(W, "cbType")->currentText(), "b");
        Find<QCheckBox>(W, "cbAutoNewFolder")->click();
        Find<QRadioButton>(W, "rbThisFolder")->setChecked(true);
        Click("BtnOK")(W);
    }});
    ASSERT_TRUE(ShowInputPluginDialog({"a", "b"}, "卡片", Type, Only, Auto, Folder));
    EXPECT_EQ(Type, 1);
    EXPECT_TRUE(Only);
    EXPECT_TRUE(Auto);
    EXPECT_EQ(Folder, Source);
    TmhQuickIni Ini(Program + "dll/OvixPlugin.ini");
    EXPECT_TRUE(Ini.ReadBool("Input", "AutoNewFolder", false));
    EXPECT_TRUE(Ini.ReadBool("Input", "bFolder", false));
}

// The suite's own material folders import on their own tabs, every item,
// and frames not on the other frame tab.
TEST_F(PluginFolders, ShippedMaterialImports)
{
    const QString Shipped = QStringLiteral(OVIX_SOURCE_DIR "/decorate/data/");
    struct Case {
        int Tab;
        const char *Folder;
        int Items;
    };
    const Case Cases[] = {
        {0, "PhotoFrm/ImgFrm/01简洁", 2}, {1, "PhotoFrm/BigHead/01趣味", 2}, {2, "PhotoEdg/01撕边", 2},
        {3, "Card/01祝福", 2},            {4, "Calendar/01简约", 2},          {5, "CalMask/基本形状", 2},
        {1, "PhotoFrm/ImgFrm/01简洁", 0}, {0, "PhotoFrm/BigHead/01趣味", 0}, {3, "Calendar/01简约", 0},
    };
    for (const Case &C : Cases) {
        const QString Folder = Shipped + QString::fromUtf8(C.Folder);
        SCOPED_TRACE(Folder.toStdString() + " on tab " + std::to_string(C.Tab));
        TPluginImport Context = Import(C.Tab, false, true, QStringLiteral("t%1").arg(C.Tab));
        const QString Target = Context.TabFolder + Context.TypeFolderName + "/";
        QDir(Target).removeRecursively();
        ImportPlugins(Folder, Context);
        EXPECT_EQ(Context.Count, C.Items);
        if (C.Items == 0)
            continue;
        // Every picture a description names came along.
        for (const QString &Ini : QDir(Folder).entryList({"*.ini"}, QDir::Files)) {
            EXPECT_TRUE(QFile::exists(Target + Ini)) << Ini.toStdString();
            TmhQuickIni Desc(Folder + "/" + Ini);
            for (const char *Key : {"File", "MaskFile", "FileMask"}) {
                const AnsiString Named = Desc.ReadString(C.Tab == 5 ? "Mask" : "Main", Key, "");
                if (!Named.empty()) {
                    EXPECT_TRUE(QFile::exists(Target + AnsiToWide(Named))) << Key;
                }
            }
        }
    }
}

// ---- the manager ----

class PluginManager : public PluginFolders {
protected:
    QStringList Types(TfmPlugin &Form)
    {
        QStringList Shown;
        for (int I = 0; I < Form.cbFrameClass->count(); ++I)
            Shown << Form.cbFrameClass->item(I)->text();
        return Shown;
    }
    QStringList Captions(TfmPlugin &Form)
    {
        QStringList Shown;
        for (int I = 0; I < Form.lvFrameList->topLevelItemCount(); ++I)
            Shown << Form.lvFrameList->topLevelItem(I)->text(0);
        return Shown;
    }
    void SelectOnly(TfmPlugin &Form, const QStringList &Names)
    {
        Form.lvFrameList->clearSelection();
        for (int I = 0; I < Form.lvFrameList->topLevelItemCount(); ++I)
            if (Names.contains(Form.lvFrameList->topLevelItem(I)->text(0)))
                Form.lvFrameList->topLevelItem(I)->setSelected(true);
    }
};

TEST_F(PluginManager, TypesAndNewTypes)
{
    for (const char *F : {"abc", "07abc", "99xyz"})
        QDir().mkpath(Program + "PhotoFrm/ImgFrm/" + F);
    TfmPlugin Form;
    EXPECT_EQ(Types(Form), (QStringList{"abc", "xyz"}));
    EXPECT_EQ(Form.GroupClass->title(), "选择类型 (2个)");
    EXPECT_EQ(Form.windowTitle(), "插件管理 - 普通相框");

    QString Answer;
    Form.InputQuery = [&](const QString &, const QString &, QString &Text) {
        Text = Answer;
        return true;
    };
    for (int Tab : {2, 5}) {
        Form.TabPluginType->setCurrentIndex(Tab);
        Answer = " xyz ";
        Form.BtnAddClassClick();
    }
    EXPECT_TRUE(QDir(Program + "PhotoEdg/99xyz").exists());
    EXPECT_TRUE(QDir(Program + "CalMask/xyz").exists());
    EXPECT_EQ(Types(Form), QStringList{"xyz"});

    Boxes.clear();
    Form.BtnAddClassClick(); // the same name again
    Answer = "a/b";
    Form.BtnAddClassClick();
    EXPECT_EQ(Boxes, (QStringList{"已经存在输入的新名称！", "输入的插件类型名称有非法字符，无法创建！"}));
    EXPECT_FALSE(QDir(Program + "CalMask/a").exists());

    // Renaming keeps the ordering prefix on the numbered tabs.
    Form.TabPluginType->setCurrentIndex(0);
    Form.cbFrameClass->setCurrentRow(1);
    Answer = "sea";
    Form.BtnRenameClick();
    EXPECT_TRUE(QDir(Program + "PhotoFrm/ImgFrm/99sea").exists());
    EXPECT_EQ(Types(Form), (QStringList{"abc", "sea"}));

    // Deleting a type removes its folder and lists the one before it.
    Form.BtnDelClassClick();
    EXPECT_FALSE(QDir(Program + "PhotoFrm/ImgFrm/99sea").exists());
    EXPECT_EQ(Types(Form), QStringList{"abc"});
}

TEST_F(PluginManager, ListingPreviewAndLastTab)
{
    const QString Type = Program + "PhotoFrm/ImgFrm/01a/";
    Picture(Type + "p.png", 7, 5);
    Picture(Type + "q.png", 3, 2);
    Text(Type + "one.ini", Frame("one", "q.png"));
    Text(Type + "two.ini", Frame("two", "p.png"));
    ASSERT_TRUE(Pack(Type + "two.ini", 0, Type + "two.ovpet"));
    Text(Type + "card.ini", Frame("card", "p.png"));
    ASSERT_TRUE(Pack(Type + "card.ini", 3, Type + "card.ovpet"));
    QFile::remove(Type + "card.ini");
    {
        TfmPlugin Form;
        // A package and a description of one name list the package only; the card is of another kind.
        EXPECT_EQ(Captions(Form), (QStringList{"one", "two"}));
        EXPECT_TRUE(Form.ListedFiles().contains(Type + "two.ovpet"));
        EXPECT_EQ(Form.lvFrameList->headerItem()->text(0), "名称 (2个)");
        EXPECT_EQ(Form.GroupPreview->title(), "预览 - 3 * 2");
        SelectOnly(Form, {"two"});
        Form.lvFrameList->setCurrentItem(Form.lvFrameList->topLevelItem(1));
        EXPECT_EQ(Form.GroupPreview->title(), "预览 - 7 * 5");
        EXPECT_TRUE(Form.BtnEncryptPluginAll->isEnabled());
        // Plain frames have no photo hole colour of their own: white, see-through.
        EXPECT_TRUE(Form.FrameImageView1->Image1->Transparent());
        EXPECT_EQ(Form.FrameImageView1->Image1->Picture().Bitmap().TransparentColor(), TColor(0xFFFFFF));
        Form.TabPluginType->setCurrentIndex(3);
    }
    {
        // A frame whose hole is magenta shows the hole see-through.
        const QString Hole = Program + "PhotoFrm/BigHead/01h/";
        Picture(Hole + "h.png", 6, 6);
        Text(Hole + "h.ini", Frame("hole", "h.png", "Transparent=255,0,255\r\n"));
        TfmPlugin Form;
        Form.TabPluginType->setCurrentIndex(1);
        ASSERT_EQ(Captions(Form), QStringList{"hole"});
        EXPECT_TRUE(Form.FrameImageView1->Image1->Transparent());
        EXPECT_EQ(Form.FrameImageView1->Image1->Picture().Bitmap().TransparentColor(), TColor(0xFF00FF));
        // Cards keep their pictures whole.
        Form.TabPluginType->setCurrentIndex(3);
        EXPECT_FALSE(Form.FrameImageView1->Image1->Transparent());
    }
    TmhQuickIni Ini(Program + "dll/OvixPlugin.ini");
    EXPECT_EQ(Ini.ReadInteger("Main", "Type", -1), 3);
    TfmPlugin Again;
    EXPECT_EQ(Again.CurrentTab, 3);
}

// The shipped big-head frames preview with their hole see-through: the
// shown preview holds no hole colour, only the frame.
TEST_F(PluginManager, ShippedFramesPreviewWithTheHoleSeeThrough)
{
    const QString Shipped = QStringLiteral(OVIX_SOURCE_DIR "/decorate/data/");
    for (const char *Folder : {"PhotoFrm/BigHead/01趣味", "PhotoFrm/ImgFrm/01简洁"}) {
        const QString From = Shipped + QString::fromUtf8(Folder);
        const QString To = Program + QString::fromUtf8(Folder) + "/";
        QDir().mkpath(To);
        for (const QString &F : QDir(From).entryList(QDir::Files)) {
            if (!F.endsWith("_vs.jpg")) {
                ASSERT_TRUE(QFile::copy(From + "/" + F, To + F));
            }
        }
    }
    TfmPlugin Form;
    Form.resize(700, 500);
    Form.show();
    for (const int Tab : {0, 1}) {
        Form.TabPluginType->setCurrentIndex(Tab);
        ASSERT_EQ(Form.lvFrameList->topLevelItemCount(), 2) << Tab;
        for (int I = 0; I < 2; ++I) {
            SCOPED_TRACE(Form.lvFrameList->topLevelItem(I)->text(0).toStdString());
            Form.lvFrameList->setCurrentItem(Form.lvFrameList->topLevelItem(I));
            const QImage Shown = Form.FrameImageView1->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(Shown.isNull());
            int Key = 0, Frame = 0;
            for (int Y = 0; Y < Shown.height(); ++Y)
                for (int X = 0; X < Shown.width(); ++X) {
                    const QRgb C = Shown.pixel(X, Y);
                    Key += qRed(C) > 200 && qGreen(C) < 80 && qBlue(C) > 200;
                    Frame += C != Shown.pixel(Shown.width() / 2, Shown.height() / 2);
                }
            EXPECT_EQ(Key, 0) << "hole colour shown";
            EXPECT_GT(Frame, Shown.width() * Shown.height() / 10) << "no frame shown";
        }
    }
}

TEST_F(PluginManager, DeletingKeepsPicturesStillInUse)
{
    const QString Type = Program + "PhotoFrm/ImgFrm/01a/";
    for (const char *N : {"f1", "f2", "f3"}) {
        Picture(Type + N + ".png");
        Text(Type + N + ".ini", Frame(N, QString(N) + ".png", "MaskFile=shared/mask.png\r\n"));
    }
    Picture(Type + "shared/mask.png");
    // A description naming a file outside its type folder.
    Picture(Dir.path() + "/victim.png");
    Text(Type + "evil.ini", Frame("evil", "../../../../victim.png"));
    TfmPlugin Form;
    SelectOnly(Form, {"f1", "f2", "evil"});
    Form.BtnDelPluginClick();
    EXPECT_EQ(Captions(Form), QStringList{"f3"});
    EXPECT_TRUE(QFile::exists(Type + "shared/mask.png"));
    EXPECT_FALSE(QFile::exists(Type + "f1.png"));
    EXPECT_TRUE(QFile::exists(Type + "f3.png"));
    EXPECT_TRUE(QFile::exists(Dir.path() + "/victim.png"));
    SelectOnly(Form, {"f3"});
    Form.BtnDelPluginClick();
    EXPECT_FALSE(QFile::exists(Type + "shared/mask.png"));
    EXPECT_EQ(Form.lvFrameList->topLevelItemCount(), 0);
}

TEST_F(PluginManager, PackingAType)
{
    const QString Type = Program + "PhotoFrm/ImgFrm/01a/";
    Picture(Type + "shared.png", 6, 2);
    Picture(Type + "masks/m.png");
    Text(Type + "a.ini", Frame("a", "shared.png", "MaskFile=masks/m.png\r\n"));
    Text(Type + "b.ini", Frame("b", "shared.png"));
    Text(Type + "c.ini", Frame("c", "shared.png"));
    Text(Type + "c.ovpet", "not a package"); // a name already taken
    TfmPlugin Form;
    ASSERT_EQ(Captions(Form), (QStringList{"a", "b", "c"}));
    Boxes.clear();
    Form.BtnEncryptPluginAllClick();
    EXPECT_EQ(Boxes, QStringList{"加密完成，成功 2，失败 1"});
    for (const char *Name : {"a", "b"}) {
        TPluginEncrypt Package(Type + Name + ".ovpet", 1);
        TBitmap Main;
        ASSERT_TRUE(Package.LoadPlugin(&Main, nullptr)) << Name;
        EXPECT_EQ(Main.Width(), 6);
        EXPECT_TRUE(QFile::exists(Type + "backup/" + Name + ".ini"));
        EXPECT_FALSE(QFile::exists(Type + Name + ".ini"));
    }
    EXPECT_TRUE(QFile::exists(Type + "backup/shared.png"));
    EXPECT_TRUE(QFile::exists(Type + "backup/masks/m.png"));
    EXPECT_FALSE(QFile::exists(Type + "shared.png"));
    EXPECT_TRUE(QFile::exists(Type + "c.ini"));
    QFile Kept(Type + "c.ovpet");
    ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(Kept.readAll(), "not a package");
    EXPECT_TRUE(Form.BtnEncryptPluginAll->isEnabled()); // c is still a description
}

TEST_F(PluginManager, ImportThroughTheManager)
{
    {
        // No type to import into: the user is told, no dialog opens.
        TfmPlugin Empty;
        Empty.TabPluginType->setCurrentIndex(2);
        Empty.AskImport = [](const QStringList &, const QString &, int &, bool &, bool &, QString &) {
            ADD_FAILURE() << "no import dialog without a type";
            return false;
        };
        Empty.BtnAddPluginClick();
        EXPECT_EQ(Boxes, QStringList{"请先用“新加”建立一个插件类型，再导入插件！"});
        Boxes.clear();
    }
    QDir().mkpath(Program + "PhotoEdg/01old");
    Picture(Source + "p.png");
    Text(Source + "e.ini", Frame("edge", "p.png"));
    TfmPlugin Form;
    Form.TabPluginType->setCurrentIndex(2);
    QStringList Offered;
    Form.AskImport = [&](const QStringList &Types, const QString &Caption, int &, bool &Only, bool &Auto,
                         QString &Folder) {
        Offered << Types.join(',');
        EXPECT_EQ(Caption, "多彩毛边");
        Only = true;
        Auto = true;
        Folder = Source;
        return true;
    };
    Form.BtnAddPluginClick();
    EXPECT_EQ(Boxes, QStringList{"成功导入插件 1 个！"});
    EXPECT_EQ(Types(Form), (QStringList{"old", "source"}));
    EXPECT_EQ(Form.cbFrameClass->currentRow(), 1);
    EXPECT_EQ(Captions(Form), QStringList{"edge"});
    Boxes.clear();
    Form.BtnAddPluginClick();
    EXPECT_EQ(Boxes, QStringList{"没有可供导入的插件！"});
    EXPECT_EQ(Offered, (QStringList{"old", "old,source"}));
}

TEST_F(PluginManager, EffectLibrariesByMenuKind)
{
    for (const char *Folder : {"Adjust", "Effect"}) {
        QDir().mkpath(Program + "Extend/" + Folder);
        ASSERT_TRUE(QFile::copy(OVIX_FAKE_EFFECT_EFF, Program + "Extend/" + Folder + "/blur.so"));
        ASSERT_TRUE(QFile::copy(OVIX_FAKE_EFFECT_ADJ, Program + "Extend/" + Folder + "/levels.so"));
    }
    TfmPlugin Form;
    Form.TabPluginType->setCurrentIndex(7);
    EXPECT_EQ(Types(Form), (QStringList{"图像调整", "图像特效", "炫彩地带"}));
    for (QPushButton *B : {Form.BtnAddClass, Form.BtnRename, Form.BtnDelClass, Form.BtnAddPlugin, Form.BtnEncryptPluginAll})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
    EXPECT_TRUE(Form.BtnDelPlugin->isEnabled());
    EXPECT_EQ(Captions(Form), QStringList{"levels"});
    EXPECT_EQ(Form.lvFrameList->topLevelItem(0)->text(1), "Levels and curves");
    Form.cbFrameClass->setCurrentRow(1);
    Form.cbFrameClassChange();
    EXPECT_EQ(Captions(Form), QStringList{"blur"});
    EXPECT_EQ(Form.lvFrameList->topLevelItem(0)->text(1), "Blur more");
    EXPECT_EQ(Form.lblEffect->text(), "- Blur more\n   . Soft");
}

} // namespace

} // namespace dialogs_test_plugin_manager
