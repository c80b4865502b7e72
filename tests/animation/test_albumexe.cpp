// The album builder: sizes and prepared names, the transfer files, and the
// window's build with an unloadable picture, per kind.
#include "tests/common/TestFiles.h"
#include "animation/uSlideConfig.h"
#include "animation/ui/uAlbumExe.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/FileDialogPick.h"

#include "program_folder_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace animation_test_albumexe {

namespace {

class AlbumBuilder : public giftest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        // The video builder of the shared library notes its jobs.
        ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    }
    void TearDown() override
    {
        FreeDllModule();
        ProgramFolderTest::TearDown();
    }
    // The jobs the video builder was given.
    QStringList VideoJobs() const
    {
        QStringList Jobs;
        for (const QString &Line : FakeLibraryLog().split('\n'))
            if (Line.startsWith("ShowCreateSlideAvi "))
                Jobs << Line.mid(19);
        return Jobs;
    }
    QString Picture(const QString &Name, int W, int H)
    {
        QImage Img(W, H, QImage::Format_RGB888);
        Img.fill(Qt::darkCyan);
        EXPECT_TRUE(Img.save(Root + Name));
        return Root + Name;
    }
    QString Job(const char *Section, const char *Key)
    {
        TmhQuickIni Ini(Root + "OvixAlbum.ini");
        return AnsiToWide(Ini.ReadString(Section, Key, ""));
    }
};

} // namespace

TEST(AlbumSizes, SizeTextsAndPreparedNames)
{
    const QSize Screen(1920, 1200);
    struct Case {
        const char *Text;
        QSize Size;
    };
    const Case Cases[] = {{"1280*1024", {1280, 1024}},
                          {"当前屏幕尺寸", Screen},
                          {"640 * 480", {640, 480}},
                          {"abc*def", {800, 600}},
                          {"1920 * 1080", {1920, 1080}}};
    for (const Case &C : Cases)
        EXPECT_EQ(ParseAlbumSize(QString::fromUtf8(C.Text), Screen), C.Size) << C.Text;

    EXPECT_EQ(AlbumPreparedName(5, 10), "005.jpg");
    EXPECT_EQ(AlbumPreparedName(999, 1000), "999.jpg");
    // More than 1000 pictures: wider names, none repeats.
    EXPECT_EQ(AlbumPreparedName(5, 1001), "0005.jpg");
    EXPECT_EQ(AlbumPreparedName(1000, 1001), "1000.jpg");
}

TEST_F(AlbumBuilder, TransferFilesKeepOtherKeysAndDropStaleEntries)
{
    {
        TmhQuickIni Ini(Root + "OvixAlbum.ini");
        Ini.WriteString("Common", "Extra", "kept");
        Ini.WriteString("Music", "FileName3", "old.mp3");
        Ini.WriteString("Image", "Img9", "old.jpg");
    }
    TAlbumJob J;
    J.Kind = 0;
    J.Run = true;
    J.OutFile = Root + "out.exe";
    J.Music = {Root + "a.mp3"};
    J.Size = QSize(800, 600);
    J.Images = {Root + "work/000.jpg", Root + "work/001.jpg"};
    WriteAlbumJob(Root + "OvixAlbum.ini", J);
    EXPECT_EQ(Job("Common", "Extra"), "kept");
    EXPECT_EQ(Job("Common", "Type"), "0");
    EXPECT_EQ(Job("Common", "Run"), "1");
    EXPECT_EQ(Job("Music", "FileName0"), Root + "a.mp3");
    EXPECT_EQ(Job("Music", "FileName3"), "");
    EXPECT_EQ(Job("Image", "Img9"), "");
    EXPECT_EQ(Job("Image", "Img2"), Root + "work/001.jpg");
    EXPECT_EQ(Job("Image", "EffectConfig"), "OvixAlbumCfg.ini");
    EXPECT_EQ(Job("Image", "MaxW"), "800");

    WriteAlbumEffectConfig(Root + "OvixAlbumCfg.ini", 1, 4, 2, clWhite, "255");
    TmhQuickIni Cfg(Root + "OvixAlbumCfg.ini");
    EXPECT_EQ(Cfg.ReadInteger("ScreenSaver", "Interval", 0), 4);
    EXPECT_EQ(Cfg.ReadInteger("ScreenSaver", "Order", 0), 2);
    EXPECT_EQ(Cfg.ReadString("ScreenSaver", "Color", ""), "clWhite");
}

TEST_F(AlbumBuilder, ScreenSaverBuildDropsTheUnloadablePicture)
{
    const QString A = Picture("a.bmp", 100, 50), C = Picture("c.bmp", 2000, 1000);
    QFile Bad(Root + "b.jpg");
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("not a picture");
    Bad.close();
    // A photo whose file ends early is dropped too, and said to be incomplete.
    const QString Cut = Root + "cut.jpg";
    ASSERT_TRUE(testfiles::WriteCutShortJpeg(Cut, 300, 200));

    TfmAlbumExe Form(1);
    Form.StepByTimer = false;
    Form.AddFiles({A, Root + "b.jpg", C, A, Root + "missing.jpg", Cut});
    EXPECT_EQ(Form.Pictures(), (QStringList{A, Root + "b.jpg", C, Cut}));
    EXPECT_EQ(Form.Caption(), "合成相册屏保 - 已选4张图片");
    EXPECT_TRUE(Form.cbRun->isHidden());
    Form.cbRun->setChecked(true);
    Form.cbDefSaver->setChecked(true);
    Form.cbImgSize->setCurrentIndex(Form.cbImgSize->findText("1280*1024"));
    for (int I = 0; I < Form.clbSlideEffect->count(); ++I)
        Form.clbSlideEffect->item(I)->setCheckState(Qt::Unchecked);
    QString Title;
    Form.AskOutputFile = [&](const QString &T, const QString &Filter) {
        Title = T + " " + Filter;
        return Root + "saver";
    };
    Form.BtnTransferClick();

    EXPECT_EQ(Title, "Ovix相册文件 屏幕保护程序(*.scr)");
    // Without the album program the user is told where the job waits.
    EXPECT_EQ(Messages, (QStringList{"图片文件不完整：" + Cut + "，将从转换列表中去掉该图片",
                                     "无法加载图片：" + Root + "b.jpg，将从转换列表中去掉该图片",
                                     "无法启动相册合成程序 OvixAlbum，相册数据已保存在 OvixAlbum.ini 中。"}));
    EXPECT_EQ(Form.ModalResult(), int(mrOk));
    EXPECT_TRUE(VideoJobs().isEmpty());
    EXPECT_EQ(Job("Common", "Type"), "1");
    EXPECT_EQ(Job("Common", "Run"), "0");
    EXPECT_EQ(Job("Common", "DefSaver"), "1");
    EXPECT_EQ(Job("Common", "OutFile"), Root + "saver.scr");
    EXPECT_EQ(Job("Image", "MaxW"), "1280");
    EXPECT_EQ(Job("Image", "MaxH"), "1024");
    EXPECT_EQ(Job("Image", "Count"), "2");
    EXPECT_EQ(Job("Image", "Img1"), Root + "work/000.jpg");
    EXPECT_EQ(Job("Image", "Img2"), Root + "work/002.jpg");
    EXPECT_EQ(Job("Image", "Img3"), "");
    TmhQuickIni Cfg(Root + "OvixAlbumCfg.ini");
    EXPECT_EQ(Cfg.ReadString("ScreenSaver", "SlideEffect", ""), "255");
    // The small picture keeps its size; the large one is fitted.
    EXPECT_EQ(QImage(Root + "work/000.jpg").size(), QSize(100, 50));
    EXPECT_EQ(QImage(Root + "work/002.jpg").size(), QSize(1280, 640));
}

// The output dialog opens in the user's pictures folder, later where the last
// output went.
TEST_F(AlbumBuilder, OutputDialogStartsInThePicturesFolderThenTheLastOne)
{
    QDir().mkpath(Root + "pics");
    QDir().mkpath(Root + "out");
    SetFolderText(FolderData.PicturesFolder, WideToAnsi(Root + "pics"));
    const QString A = Picture("a.bmp", 100, 50);
    QStringList Opened;
    QString Typed = Root + "out/v.avi";
    QTimer Poll;
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!Dialog || !Dialog->isVisible())
            return;
        Opened << Dialog->directory().absolutePath();
        if (Typed.isEmpty()) {
            Dialog->reject();
        } else {
            TypeIntoFileDialog(Dialog, Typed);
            static_cast<QDialog *>(Dialog)->accept();
        }
    });
    Poll.start();
    for (const bool Build : {true, false}) {
        if (!Build)
            Typed.clear();
        TfmAlbumExe Video(2);
        Video.StepByTimer = false;
        Video.AddFiles({A});
        Video.BtnTransferClick();
    }
    Poll.stop();
    EXPECT_EQ(Opened, (QStringList{Root + "pics", Root + "out"}));
    EXPECT_EQ(VideoJobs().size(), 1);
}

TEST_F(AlbumBuilder, VideoBuildHasNoMusicAndGoesToTheVideoBuilder)
{
    const QString A = Picture("a.bmp", 100, 50);
    QFile Song(Root + "s.mp3");
    ASSERT_TRUE(Song.open(QIODevice::WriteOnly));
    Song.close();
    {
        TmhQuickIni Ini(Root + "Ovix.ini");
        Ini.WriteInteger("AlbumAvi", "ImageSize", 99);
        Ini.WriteInteger("AlbumExe", "MusicCount", 1);
        Ini.WriteString("AlbumExe", "MusicFile0", WideToAnsi(Root + "s.mp3"));
    }
    TfmAlbumExe Video(2);
    Video.LoadSettings();
    EXPECT_TRUE(Video.lvMusic->isHidden());
    EXPECT_EQ(Video.lvMusic->topLevelItemCount(), 0);
    EXPECT_EQ(Video.cbImgSize->currentIndex(), Video.cbImgSize->count() - 1);
    Video.cbImgSize->setCurrentIndex(Video.cbImgSize->findText("640 * 480"));
    Video.StepByTimer = false;
    Video.AddFiles({A});
    Video.StartBuild(Root + "v.avi");
    EXPECT_EQ(VideoJobs(), QStringList{Root + "OvixAlbum.ini"});
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Job("Image", "MaxW"), "640");
    Video.SaveSettings();
    TmhQuickIni Ini(Root + "Ovix.ini");
    EXPECT_EQ(Ini.ReadString("AlbumAvi", "MusicCount", "none"), "none");

    // An album program keeps its songs and saves them.
    TfmAlbumExe Album(0);
    Album.LoadSettings();
    ASSERT_EQ(Album.lvMusic->topLevelItemCount(), 1);
    EXPECT_EQ(Album.lvMusic->headerItem()->text(0), "背景音乐 - 1 首");
    EXPECT_EQ(Album.cbRun->text(), "完成后运行");

    // Cancel stops a build before the hand-over.
    Album.StepByTimer = false;
    Album.AddFiles({A});
    Album.AlbumBuildCancelled = true;
    Album.StartBuild(Root + "x.exe");
    EXPECT_EQ(VideoJobs().size(), 1);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(AlbumBuilder, RowsMoveByTagAndDelete)
{
    const QString A = Picture("a.bmp", 10, 10), B = Picture("b.bmp", 10, 10), C = Picture("c.bmp", 10, 10);
    TfmAlbumExe Form(0);
    Form.StepByTimer = false;
    Form.AddFiles({A, B, C});
    Form.SelectRow(2);
    Form.N13Click(0);
    EXPECT_EQ(Form.Pictures(), (QStringList{C, A, B}));
    Form.N13Click(1);  // at the top: nothing
    EXPECT_EQ(Form.Pictures(), (QStringList{C, A, B}));
    Form.N13Click(2);
    EXPECT_EQ(Form.Pictures(), (QStringList{A, C, B}));
    Form.N13Click(3);
    EXPECT_EQ(Form.Pictures(), (QStringList{A, B, C}));
    Form.MenuDelImageClick();
    EXPECT_EQ(Form.Pictures(), (QStringList{A, B}));
    EXPECT_EQ(Form.Caption(), "合成相册程序 - 已选2张图片");

    // No pictures: the message, no output file asked.
    TfmAlbumExe Empty(0);
    bool Asked = false;
    Empty.AskOutputFile = [&](const QString &, const QString &) {
        Asked = true;
        return QString();
    };
    Empty.BtnTransferClick();
    EXPECT_FALSE(Asked);
    EXPECT_EQ(Messages, QStringList{"请至少选择一张图片！"});
}

} // namespace animation_test_albumexe
