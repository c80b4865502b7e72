// Skins of the main window, the tool bar beside the news frame and the ad
// pictures of the empty preview.
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser_support.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A skin file of ours whose panel picture has the given colour.
void WriteSkin(const QString &Folder, const QString &Name, QRgb Panel, const QString &Sheet = "QWidget { }")
{
    QDir().mkpath(Folder);
    QImage Picture(8, 8, QImage::Format_RGB32);
    Picture.fill(Panel);
    ASSERT_TRUE(Picture.save(Folder + "/" + Name + ".png"));
    const QString Ext = Name == "default" ? ".dskn" : ".skn";
    WriteFile(Folder + "/" + Name + Ext,
              QStringLiteral("[OvixSkin]\nPanel=%1.png\nCheckBoxText=#102030\n[Style]\n%2\n").arg(Name, Sheet).toUtf8());
}

QStringList Captions(QMenu *Menu)
{
    QStringList Names;
    for (QAction *A : Menu->actions())
        Names << (A->isSeparator() ? QStringLiteral("-") : A->text());
    return Names;
}

QAction *Checked(QMenu *Menu)
{
    for (QAction *A : Menu->actions())
        if (A->isChecked())
            return A;
    return nullptr;
}

struct SkinFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    QString Skins() const { return Dir.path() + "/SkinQ"; }
    QString Ini() const { return Dir.path() + "/Ovix.ini"; }
    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        QDir().mkpath(Dir.path() + "/docs");
        OvixConfig = TOvixConfig();
        BrowseOptions = TBrowseOptions();
        WriteSkin(Skins(), "default", qRgb(200, 200, 200));
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
    }
    void TearDown() override
    {
        Main.reset();
        qApp->setStyleSheet(QString());
        SetSkinData(nullptr);
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder, FolderData.WebAlbumCacheFolder})
            Field[0] = 0;
    }
    QString StoredSkin()
    {
        TmhQuickIni Read(Ini());
        return AnsiToWide(Read.ReadString("Browser", "Skin2", "<none>"));
    }
};

} // namespace

TEST_F(SkinFixture, MissingSkinFallsBackToTheDefaultAndTheMenuChecksIt)
{
    WriteSkin(Skins(), "Ocean", qRgb(10, 60, 120), "QMenuBar { background: #123456; }");
    Main->LoadSkin("Ocean");
    EXPECT_EQ(OvixConfig.Skin2, "Ocean");
    EXPECT_TRUE(Main->bsSD.FileName.endsWith("Ocean.skn"));
    EXPECT_TRUE(qApp->styleSheet().contains("#123456"));
    Main->BuildSkinMenu(Main->MenuSkins, Main->MenuDefSkin);
    ASSERT_NE(Checked(Main->MenuSkins), nullptr);
    EXPECT_EQ(Checked(Main->MenuSkins)->text(), "Ocean");

    // The stored name's file was deleted: the default skin, an empty Skin2.
    Main->LoadSkin("Gone");
    EXPECT_EQ(OvixConfig.Skin2, "");
    EXPECT_TRUE(Main->bsSD.FileName.endsWith("SkinQ/default.dskn"));
    Main->BuildSkinMenu(Main->MenuSkins, Main->MenuDefSkin);
    EXPECT_EQ(Checked(Main->MenuSkins), Main->MenuDefSkin);

    // A file that holds no skin leaves the loaded one in place.
    WriteFile(Skins() + "/Broken.skn", "not a skin");
    Main->LoadSkin("Broken");
    EXPECT_TRUE(Main->bsSD.FileName.endsWith("SkinQ/default.dskn"));
}

TEST_F(SkinFixture, MenuListsSkinsInNameOrderOnce)
{
    for (const char *Name : {"b", "A", "c"})
        WriteSkin(Skins(), Name, qRgb(90, 90, 90));
    Main->BuildSkinMenu(Main->MenuSkins, Main->MenuDefSkin);
    EXPECT_EQ(Captions(Main->MenuSkins), QStringList({"获取皮肤", "默认皮肤", "-", "A", "b", "c"}));
    // Skins added later wait for the next run.
    WriteSkin(Skins(), "d", qRgb(90, 90, 90));
    Main->BuildSkinMenu(Main->MenuSkins, Main->MenuDefSkin);
    EXPECT_EQ(Main->MenuSkins->actions().size(), 6);
}

TEST_F(SkinFixture, ChoosingASkinStoresItAndColoursTheLists)
{
    WriteSkin(Skins(), "Dark", qRgb(40, 50, 60));
    Main->BuildSkinMenu(Main->MenuSkins, Main->MenuDefSkin);
    QAction *Dark = Main->MenuSkins->actions().last();
    Dark->trigger();
    EXPECT_EQ(StoredSkin(), "Dark");
    EXPECT_EQ(OvixConfig.Skin2, "Dark");
    EXPECT_EQ(SkinPanelColor, RGB(40, 50, 60));
    EXPECT_EQ(OvixConfig.ThumbBackColor, RGB(55, 65, 75));
    // Average below 80: the line is lighter.
    EXPECT_EQ(OvixConfig.ThumbLineColor, RGB(70, 80, 90));
    EXPECT_EQ(OvixConfig.TextColor, RGB(0x10, 0x20, 0x30));
    EXPECT_TRUE(Main->GridExif->styleSheet().contains("#28323c"));

    // The item already in use: nothing is written.
    QFile::remove(Ini());
    Dark->trigger();
    EXPECT_EQ(StoredSkin(), "<none>");

    // "默认皮肤" stores an empty name and loads the default file.
    Main->MenuDefSkin->trigger();
    QFile Stored(Ini());
    ASSERT_TRUE(Stored.open(QIODevice::ReadOnly));
    const QByteArray Text = Stored.readAll();
    EXPECT_TRUE(Text.contains("Skin2=") && !Text.contains("Skin2=Dark")) << Text.constData();
    EXPECT_TRUE(Main->bsSD.FileName.endsWith("default.dskn"));
    EXPECT_EQ(SkinPanelColor, RGB(200, 200, 200));
}

TEST(SkinFile, PanelPictureStaysInTheSkinFolder)
{
    QTemporaryDir Dir;
    QDir().mkpath(Dir.path() + "/SkinQ");
    QImage Outside(4, 4, QImage::Format_RGB32);
    Outside.fill(Qt::red);
    ASSERT_TRUE(Outside.save(Dir.path() + "/outside.png"));
    WriteFile(Dir.path() + "/SkinQ/x.skn", "[OvixSkin]\nPanel=../outside.png\n[Style]\nQWidget { }\n");
    TSkinData Skin;
    ASSERT_TRUE(Skin.LoadFromFile(Dir.path() + "/SkinQ/x.skn"));
    EXPECT_EQ(Skin.GetControlByName("panel"), nullptr);
}

// A pipe under a skin's or its panel picture's name is no skin and no picture:
// nothing waits on it (a read would wait for a writer forever).
TEST(SkinFile, APipeIsNeitherASkinNorItsPanel)
{
    QTemporaryDir Dir;
    const QString Folder = Dir.path() + "/SkinQ";
    WriteSkin(Folder, "blue", qRgb(0, 0, 200));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Folder + "/pipe.skn").constData(), 0644), 0);
    TSkinData Skin;
    EXPECT_FALSE(Skin.LoadFromFile(Folder + "/pipe.skn"));
    ASSERT_TRUE(QFile::remove(Folder + "/blue.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Folder + "/blue.png").constData(), 0644), 0);
    ASSERT_TRUE(Skin.LoadFromFile(Folder + "/blue.skn"));
    EXPECT_EQ(Skin.GetControlByName("panel"), nullptr);
}

TEST(ToolbarLayout, ScreenWidthRules)
{
    struct Case {
        int Screen, Ad, Tools;
    };
    for (const Case &C : {Case{800, 300, 800}, Case{1024, 300, 724}, Case{1280, 0, 1280}, Case{640, 200, 640}})
        EXPECT_EQ(TfmMain::ToolbarWidthFor(C.Screen, C.Ad), C.Tools) << C.Screen << " " << C.Ad;
}

TEST_F(SkinFixture, AdPictureFillsOnlyAnEmptyPreviewAndRotates)
{
    const QString Cache = Dir.path() + "/webcache";
    QDir().mkpath(Cache);
    SetFolderText(FolderData.WebAlbumCacheFolder, WideToAnsiPath(Cache));
    QImage Ad(20, 10, QImage::Format_RGB32);
    Ad.fill(Qt::blue);
    ASSERT_TRUE(Ad.save(Cache + "/AdMainPic7.png"));
    ASSERT_TRUE(Ad.save(Cache + "/AdMainPic8.png"));
    QImage Own(30, 30, QImage::Format_RGB32);
    Own.fill(Qt::green);
    const QString Shown = Dir.path() + "/own.png";
    ASSERT_TRUE(Own.save(Shown));

    // The lines as the news worker keeps them: "id,text,address,hint".
    const QStringList Lines{"7,看看这个,a.png,提示七", "8,第二个,b.png,提示八", "9,没有文件,c.png,提示九"};
    int Position = 0, Asked = 0;
    const TfmMain::TNextAdPicture Next = [&](QString &File, QString &Text, QString &Hint) {
        ++Asked;
        const QStringList Fields = Lines[Position++ % Lines.size()].split(',');
        File = Cache + "/AdMainPic" + Fields[0] + ".png";
        Text = Fields[1];
        Hint = Fields[3];
        return true;
    };

    // A previewed file is never replaced, and the list does not move.
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Shown));
    Main->FrameImageView1->FileName = Shown;
    Main->ShowNextAdPicture(Next);
    EXPECT_EQ(Main->FrameImageView1->FileName, Shown);
    EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), 30);
    EXPECT_EQ(Asked, 0);

    Main->FrameImageView1->Clear();
    Main->ShowNextAdPicture(Next);
    EXPECT_EQ(Main->FrameImageView1->GetPictureWidth(), 20);
    EXPECT_TRUE(Main->FrameImageView1->FileName.isEmpty());
    EXPECT_EQ(Main->FrameImageView1->toolTip(), "提示七");
    EXPECT_EQ(Main->FrameImageView1->Image1->toolTip(), "看看这个");

    // A listed picture whose file is missing leaves the preview empty.
    Main->FrameImageView1->Clear();
    Position = 2;
    Main->ShowNextAdPicture(Next);
    EXPECT_TRUE(Main->FrameImageView1->IsEmpty());
    Main->ShowNextAdPicture(Next);
    EXPECT_EQ(Main->FrameImageView1->toolTip(), "提示七");
}
