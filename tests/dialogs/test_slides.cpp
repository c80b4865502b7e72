// Slideshow settings, the screen saver and slides into AVI of the shared
// dialogs library, driven directly.
#include "ModalDriver.h"
#include "../animation/fake_slide_clock.h"

#include "animation/uSlideEffect.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uCreateSlideAvi.h"
#include "dialogs/uLibState.h"
#include "dialogs/uScreenSaver.h"
#include "dialogs/uSlideSetup.h"
#include "core/uZyImageLoad.h"
#include "tests/common/FileSizeLimit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dialogs_test_slides {

namespace {

class LibSlides : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Saved = FolderData;
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        FolderData = Saved;
    }
    QString Picture(const QString &Name, int W, int H, TColor Colour = clRed)
    {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(W, H);
        B.Canvas().Brush.Color = Colour;
        B.Canvas().FillRect(QRect(0, 0, W, H));
        const QString File = Dir.path() + "/" + Name;
        EXPECT_TRUE(SavePictureFile(B, File, 0, QString(), 5, 0, 0));
        return File;
    }
    QTemporaryDir Dir;
    TWindowFolder Saved;
    QStringList Boxes;
};

// ---------------------------------------------------------------- settings

TEST(LibSlideSettings, PictureExtensions)
{
    for (const char *Name : {"a.JPG", "b.cr2", "c/d.Tiff", "e.cs1"})
        EXPECT_TRUE(HasPictureExtension(QString::fromLatin1(Name))) << Name;
    for (const char *Name : {"a.swf", "b.zip", "jpg", "dir.jpg/file", "f.mp4"})
        EXPECT_FALSE(HasPictureExtension(QString::fromLatin1(Name))) << Name;
}

TEST_F(LibSlides, ScreenSaverSettingsDefaultsAndValues)
{
    QTemporaryDir Home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home.path()));
    QFile::remove(ScreenSaverIniName());
    ASSERT_TRUE(LoadScreenSaverSettings());
    EXPECT_EQ(ScreenSaverConfig.Title, "Ovix 屏幕保护程序");
    EXPECT_TRUE(ScreenSaverConfig.ViewSlide);
    // The user's pictures folder, or none: never the program's own folder.
    const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(ScreenSaverConfig.ViewFolder, QFileInfo(Pictures).isDir() ? Pictures + "/" : QString());
    {
        TmhQuickIni Ini(ScreenSaverIniName());
        Ini.WriteString("ScreenSaver", "ViewFolder", WideToAnsiPath(Home.path()));
        Ini.WriteInteger("ScreenSaver", "Interval", 0);
        Ini.WriteBool("ScreenSaver", "ViewDirect", true);
    }
    ASSERT_TRUE(LoadScreenSaverSettings());
    EXPECT_EQ(ScreenSaverConfig.ViewFolder, Home.path() + "/");
    EXPECT_EQ(ScreenSaverConfig.Slide.Interval, 1000);
    EXPECT_TRUE(ScreenSaverConfig.ViewDirect);
    qunsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------- slides into AVI

struct TJob {
    QString JobFile, OutFile;
    QStringList Pictures;
};

// The frame chunks of an AVI's "movi" list, in order.
QList<QByteArray> AviFrames(const QByteArray &Data)
{
    QList<QByteArray> Frames;
    const int Movi = Data.indexOf("movi");
    if (Movi < 0)
        return Frames;
    for (qsizetype At = Movi + 4; At + 8 <= Data.size();) {
        const QByteArray Id = Data.mid(At, 4);
        const quint32 Size = qFromLittleEndian<quint32>(Data.constData() + At + 4);
        if (Id != "00db" || At + 8 + qsizetype(Size) > Data.size())
            break;
        Frames << Data.mid(At + 8, Size);
        At += 8 + qsizetype(Size) + (Size & 1);
    }
    return Frames;
}

class SlidesIntoAvi : public LibSlides {
protected:
    TJob MakeJob(int Order, const QStringList &Names, const QString &Colour = "clBlack", int Interval = 1)
    {
        TJob Job;
        Job.JobFile = Dir.path() + "/job.ini";
        Job.OutFile = Dir.path() + "/out.avi";
        TmhQuickIni Effects(Dir.path() + "/eff.ini");
        Effects.WriteInteger("Video", "Interval", Interval);
        Effects.WriteInteger("Video", "Order", Order);
        Effects.WriteString("Video", "Color", WideToAnsi(Colour));
        Effects.WriteString("Video", "SlideEffect", "0");
        TmhQuickIni Ini(Job.JobFile);
        Ini.WriteString("Common", "OutFile", WideToAnsiPath(Job.OutFile));
        // Relative to the library's program folder (the test program's parent folder here).
        const QString LibFolder = QCoreApplication::applicationDirPath() + "/..";
        Ini.WriteString("Image", "EffectConfig", WideToAnsiPath(QDir(LibFolder).relativeFilePath(Dir.path() + "/eff.ini")));
        Ini.WriteInteger("Image", "MaxW", 40);
        Ini.WriteInteger("Image", "MaxH", 30);
        Ini.WriteInteger("Image", "Count", int(Names.size()) + 1);
        int I = 1;
        for (const QString &N : Names)
            Ini.WriteString("Image", Format(AnsiString("Img%d"), {I++}), WideToAnsiPath(N));
        Ini.WriteString("Image", Format(AnsiString("Img%d"), {I}), WideToAnsiPath(Dir.path() + "/missing.jpg"));
        Job.Pictures = Names;
        // The album notes the settings it makes for the builder.
        EXPECT_TRUE(NoteMadeFile(Dir.path() + "/eff.ini"));
        return Job;
    }
    // Runs the work as the dialog's timer does, until it ends.
    void Work(TfmCreateSlideAvi &Form, std::function<bool(TAviCodec &, int &)> Choose = {})
    {
        Form.Writer.ChooseCodec = Choose ? Choose : [](TAviCodec &C, int &) {
            C = TAviCodec::Dib;
            return true;
        };
        Form.Timer1Timer();
        PumpUntil([&] { return Form.Finished; });
    }
};

TEST_F(SlidesIntoAvi, ThreePicturesBackwardGiveTheFramesAndLeaveNoJobFiles)
{
    // A small picture stays its size, centred; a large one is shrunk. The
    // album's copies (noted as made) go once read; "c" is a picture of the
    // user's that the job names, which stays.
    const QString A = Picture("a.bmp", 10, 10, clRed), B = Picture("b.bmp", 80, 30, clLime),
                  C = Picture("c.bmp", 20, 20, clBlue);
    // Written again as the album writes its copies.
    for (const QString &Made : {A, B}) {
        TBitmap Copy;
        ASSERT_TRUE(LoadPictureFile(Copy, Made, 1));
        ASSERT_TRUE(SaveMadePicture(Copy, Made, 0));
    }
    const auto CBytesNow = [&] {
        QFile F(C);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    const QByteArray CBytes = CBytesNow();
    const TJob Job = MakeJob(1, {A, B, C}, "clYellow");
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        ASSERT_TRUE(Form.ValidJob);
        EXPECT_EQ(Form.Pictures.Count(), 3);  // the missing one is left out
        TBitmap First;
        Work(Form);
        // Every picture is held for the interval (30 frames), the first too.
        EXPECT_EQ(Form.FrameCount, 30 + 2 * (50 + 30));
        EXPECT_EQ(Form.ProgressBar1->maximum(), Form.FrameCount); // full at the end
        // The last picture written is "a": red, centred on yellow.
        const TBitmap &Last = Form.Image1->Bitmap;
        auto Pixel = [&](int X, int Y) {
            const uint8_t *P = Last.ScanLine(Y) + X * 3;
            return TColor(P[2] | P[1] << 8 | P[0] << 16);
        };
        EXPECT_EQ(Pixel(20, 15), clRed);
        EXPECT_EQ(Pixel(2, 2), clYellow);
        EXPECT_FALSE(QFile::exists(A) || QFile::exists(B));
        EXPECT_EQ(CBytesNow(), CBytes);
    }
    EXPECT_FALSE(QFile::exists(Job.JobFile));
    EXPECT_FALSE(QFile::exists(Dir.path() + "/eff.ini"));
    QFile Out(Job.OutFile);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    const QByteArray Data = Out.readAll();
    EXPECT_EQ(Data.left(4), "RIFF");
    // Each frame once as a chunk and once in "idx1", plus the two index headers.
    EXPECT_EQ(Data.count("00db"), 2 * (30 + 2 * 80) + 2);
    // The first 30 frames are the first picture ("c": blue), whole.
    const QList<QByteArray> Frames = AviFrames(Data);
    ASSERT_EQ(Frames.size(), 30 + 2 * 80);
    for (int I = 1; I < 30; ++I)
        EXPECT_EQ(Frames[I], Frames[0]) << I;
    EXPECT_NE(Frames[30], Frames[0]);
    // Not opened when done: the user is told where the video is.
    EXPECT_EQ(Boxes, QStringList{"视频相册创建完成！\r\n文件位置：" + Job.OutFile}) << Boxes.join('\n').toStdString();
}

// A job made by anyone else names files the program did not make: the video
// is made and every one of them stays as it was.
TEST_F(SlidesIntoAvi, FilesTheProgramDidNotMakeStay)
{
    const QString A = Picture("a.bmp", 10, 10, clRed), B = Picture("b.bmp", 20, 20, clBlue);
    const TJob Job = MakeJob(0, {A, B});
    const auto Bytes = [](const QString &Name) {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    const QByteArray Before = Bytes(A) + Bytes(B);
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        Work(Form);
        EXPECT_EQ(Form.FrameCount, 30 + 80);
    }
    EXPECT_EQ(Bytes(A) + Bytes(B), Before);
    EXPECT_FALSE(Bytes(Job.OutFile).isEmpty());
}

// A planted job whose settings path climbs out of the program folder through
// ".." to a file of the user's: the settings are read, and the file stays.
TEST_F(SlidesIntoAvi, SettingsNamedThroughParentFoldersStay)
{
    const QString A = Picture("a.bmp", 10, 10, clRed);
    const TJob Job = MakeJob(0, {A}, "clLime");
    ASSERT_TRUE(QDir(Dir.path()).mkpath("home/.config"));
    const QString User = Dir.path() + "/home/.config/user.ini";
    ASSERT_TRUE(QFile::copy(Dir.path() + "/eff.ini", User));
    const auto Bytes = [&] {
        QFile F(User);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    };
    const QByteArray Before = Bytes();
    ASSERT_FALSE(Before.isEmpty());
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        // Relative to the folder the builder takes as the program's.
        const QString Climb = QDir(LibProgramFolder()).relativeFilePath(User);
        ASSERT_TRUE(Climb.startsWith("../")) << Climb.toStdString();
        TmhQuickIni(Job.JobFile).WriteString("Image", "EffectConfig", WideToAnsiPath(Climb));
        Form.ReadJob();
        ASSERT_TRUE(Form.ValidJob);
        EXPECT_EQ(Form.BgColor, clLime);
        Work(Form);
        EXPECT_EQ(Form.FrameCount, 30);
    }
    EXPECT_EQ(Bytes(), Before);
    EXPECT_FALSE(QFile::exists(Job.JobFile));
}

// One picture at an interval of 3 seconds: 90 frames of it.
TEST_F(SlidesIntoAvi, OnePictureIsHeldForTheInterval)
{
    const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10, clRed)}, "clBlack", 3);
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        Work(Form);
        EXPECT_EQ(Form.FrameCount, 90);
    }
    QFile Out(Job.OutFile);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    const QByteArray Data = Out.readAll();
    ASSERT_GE(Data.size(), 56);
    // The main header's total frames (avih at 24, the count at 32 + 16).
    EXPECT_EQ(Data.mid(24, 4), "avih");
    EXPECT_EQ(qFromLittleEndian<quint32>(Data.constData() + 48), 90u);
    const QList<QByteArray> Frames = AviFrames(Data);
    ASSERT_EQ(Frames.size(), 90);
    EXPECT_EQ(Frames.count(Frames[0]), 90);
}

TEST_F(SlidesIntoAvi, CancelledCodecChoiceOrCancelLeaveNoFile)
{
    const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10), Picture("b.bmp", 10, 10)});
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        Work(Form, [](TAviCodec &, int &) { return false; });
        EXPECT_EQ(Form.FrameCount, 0);
    }
    EXPECT_FALSE(QFile::exists(Job.OutFile));
    EXPECT_TRUE(Boxes.isEmpty());

    const TJob Again = MakeJob(0, {Picture("c.bmp", 10, 10), Picture("d.bmp", 10, 10)});
    TfmCreateSlideAvi Form(Again.JobFile);
    Form.ReadJob();
    Form.Writer.ChooseCodec = [](TAviCodec &, int &) { return true; };
    Form.Timer1Timer();
    PumpUntil([&] { return Form.FrameCount >= 10; });
    Form.BtnCancelClick();
    PumpUntil([&] { return Form.Finished; });
    EXPECT_FALSE(QFile::exists(Again.OutFile));
}

// A picture that cannot be loaded ends the run as a failure: it says only
// that, and no partial video stays.
TEST_F(SlidesIntoAvi, PictureThatFailsToLoadLeavesNoVideo)
{
    const QString Broken = Dir.path() + "/broken.bmp";
    {
        QFile File(Broken);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("BM not a bitmap at all");
    }
    const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10), Broken});
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        Work(Form);
        EXPECT_EQ(Form.FrameCount, 30);
    }
    EXPECT_EQ(Boxes, QStringList{"加载图片时出现错误，请以后重试！"}) << Boxes.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(Job.OutFile));
}

// Over an existing video: a write that fails (a full disk) or a cancel leaves
// the old video as it was and nothing beside it; the message says why; a run
// that completes replaces it.
TEST_F(SlidesIntoAvi, OldVideoStaysUntilTheNewOneIsComplete)
{
    const QByteArray Old = "RIFF the user's older video";
    // The videos and the hidden files of the folder (pictures not yet taken stay).
    const auto Others = [&] {
        QStringList Names;
        for (const QString &Name : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (Name.startsWith('.') || Name.endsWith(".avi"))
                Names << Name;
        return Names;
    };
    for (const bool Cancel : {false, true}) {
        SCOPED_TRACE(Cancel ? "cancelled" : "full disk");
        Boxes.clear();
        const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10), Picture("b.bmp", 10, 10)});
        {
            QFile File(Job.OutFile);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write(Old);
        }
        {
            TfmCreateSlideAvi Form(Job.JobFile);
            Form.ReadJob();
            if (Cancel) {
                Form.Writer.ChooseCodec = [](TAviCodec &, int &) { return true; };
                Form.Timer1Timer();
                PumpUntil([&] { return Form.FrameCount >= 10; });
                Form.BtnCancelClick();
                PumpUntil([&] { return Form.Finished; });
            } else {
                TFileSizeLimit Full(20000);
                Work(Form);
            }
        }
        QFile Out(Job.OutFile);
        ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
        EXPECT_EQ(Out.readAll(), Old);
        EXPECT_EQ(Others(), QStringList{"out.avi"});
        if (Cancel)
            EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        else
            EXPECT_EQ(Boxes, QStringList{"写入视频文件失败！\r\n\r\n原因：文件超出了允许的大小\r\n文件：" + Job.OutFile})
                << Boxes.join('\n').toStdString();
    }
    const TJob Job = MakeJob(0, {Picture("c.bmp", 10, 10)});
    {
        TfmCreateSlideAvi Form(Job.JobFile);
        Form.ReadJob();
        Work(Form);
    }
    QFile Out(Job.OutFile);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    EXPECT_EQ(Out.read(4), "RIFF");
    EXPECT_GT(Out.size(), 1000);
    EXPECT_EQ(Others(), QStringList{"out.avi"});
}

TEST_F(SlidesIntoAvi, InvalidJobsShowNothingAndBadColourFails)
{
    // No output file named: nothing shown, the job files still go.
    const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10)});
    {
        TmhQuickIni Ini(Job.JobFile);
        Ini.WriteString("Common", "OutFile", "");
    }
    ShowCreateSlideAviDialog(Job.JobFile);
    EXPECT_FALSE(QFile::exists(Job.JobFile));
    EXPECT_FALSE(QFile::exists(Dir.path() + "/eff.ini"));

    const TJob Bad = MakeJob(0, {Picture("b.bmp", 10, 10)}, "purple-ish");
    EXPECT_ANY_THROW(ShowCreateSlideAviDialog(Bad.JobFile));
    EXPECT_FALSE(QFile::exists(Bad.JobFile));
}

TEST_F(SlidesIntoAvi, CodecChoiceOpensBesideTheProgressWindow)
{
    const TJob Job = MakeJob(0, {Picture("a.bmp", 10, 10)});
    TfmCreateSlideAvi Form(Job.JobFile);
    Form.ReadJob();
    Form.move(40, 30);
    Form.show();
    Form.Timer1->stop(); // the codec choice is asked here, not by the work
    QRect Codec;
    TModalDriver Driver({[&](QWidget *W) {
        Codec = W->geometry();
        Click("BtnCancel")(W);
    }});
    ASSERT_TRUE(Form.Writer.OpenFile(Job.OutFile));
    EXPECT_EQ(Form.Writer.BeginStream(Form.Image1->Bitmap, 30), 3);
    ASSERT_TRUE(Driver.Done());
    EXPECT_FALSE(Codec.intersects(Form.frameGeometry())) << Codec.x() << "," << Codec.y();
    Form.Finished = true;
}

TEST(LibAviWriter, CodecDialogPlaceBesideTheOwner)
{
    const QRect Area(0, 0, 1280, 1000);
    struct Case {
        QRect Owner;
        QPoint Want;
    } Cases[] = {
        {QRect(400, 300, 400, 400), QPoint(808, 300)},   // right
        {QRect(800, 300, 400, 400), QPoint(492, 300)},   // no room right: left
        {QRect(100, 100, 1100, 400), QPoint(100, 508)},  // wide: below
        {QRect(100, 500, 1100, 450), QPoint(100, 192)},  // wide and low: above
        {QRect(400, 800, 400, 400), QPoint(808, 700)},   // kept inside the area's bottom
        {QRect(0, 0, 1280, 1000), QPoint(0, 0)},         // no room anywhere: a corner
    };
    for (const Case &C : Cases)
        EXPECT_EQ(PlaceBesideWindow(C.Owner, QSize(300, 300), Area), C.Want) << C.Owner.x() << "," << C.Owner.y();
}

TEST(LibAviWriter, FramesGoAtTheirIndexAndOfTheirSize)
{
    QTemporaryDir Dir;
    TAviWriter W;
    W.Width = 8;
    W.Height = 6;
    W.ChooseCodec = [](TAviCodec &, int &) { return true; };
    ASSERT_TRUE(W.OpenFile(Dir.filePath("w.avi")));
    TBitmap Frame;
    Frame.SetPixelFormat(pf32bit);
    Frame.SetSize(8, 6);
    ASSERT_EQ(W.BeginStream(Frame, 30), 0);
    EXPECT_TRUE(W.AddFrame(Frame, 0));
    Frame.SetSize(9, 6);
    EXPECT_FALSE(W.AddFrame(Frame, 1));
    EXPECT_EQ(W.FramesWritten(), 1);
    // Frame 4 after frame 0: samples 1 to 3 are held empty; a written index is not taken again.
    Frame.SetSize(8, 6);
    EXPECT_TRUE(W.AddFrame(Frame, 4));
    EXPECT_EQ(W.FramesWritten(), 5);
    EXPECT_FALSE(W.AddFrame(Frame, 2));
    EXPECT_FALSE(W.AddFrame(Frame, -1));
    EXPECT_TRUE(W.AddFrame(Frame, 5));
    EXPECT_EQ(W.FramesWritten(), 6);
    W.CloseFile();
}

// ---------------------------------------------------------------- screen saver

class ScreenSaver : public LibSlides {
protected:
    void SetUp() override
    {
        LibSlides::SetUp();
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        Clock = std::make_shared<TFakeSlideClock>();
        SlideClock = Clock;
        QDir().mkpath(Dir.path() + "/pics");
    }
    void TearDown() override
    {
        SlideClock = SlideSystemClock();
        qunsetenv("XDG_DATA_HOME");
        LibSlides::TearDown();
    }
    void Settings(bool Direct, bool Slide, bool Continue = false)
    {
        TmhQuickIni Ini(ScreenSaverIniName());
        Ini.WriteString("ScreenSaver", "ViewFolder", WideToAnsiPath(Dir.path() + "/pics"));
        Ini.WriteBool("ScreenSaver", "ViewDirect", Direct);
        Ini.WriteBool("ScreenSaver", "ViewSlide", Slide);
        Ini.WriteBool("ScreenSaver", "bContinueView", Continue);
        Ini.WriteString("ScreenSaver", "Author", "作者");
        Ini.WriteString("ScreenSaver", "AuthorEmail", "a@b.c");
    }
    // The saver window after its folder search.
    std::unique_ptr<TMainForm> Start()
    {
        SlideCancelled.store(false);
        auto Form = std::make_unique<TMainForm>();
        EXPECT_TRUE(Form->Initialised);
        Form->FormActivate();
        PumpUntil([&] { return Form->Timer->Enabled(); });
        return Form;
    }
    std::shared_ptr<TFakeSlideClock> Clock;
};

TEST_F(ScreenSaver, ModesFollowTheSettings)
{
    Picture("pics/a.bmp", 30, 20);
    struct Case {
        bool Direct, Slide;
        QStringList Modes;
    };
    const QStringList Five = {"1", "1", "1", "1", "1"};
    for (const Case &C : {Case{true, false, {"0"}}, Case{true, true, QStringList{"0"} + Five},
                          Case{false, true, Five}, Case{false, false, Five}}) {
        Settings(C.Direct, C.Slide);
        auto Form = Start();
        EXPECT_EQ(Form->ModeList, C.Modes) << C.Direct << C.Slide;
        if (C.Modes == QStringList{"0"}) {
            Clock->Advance(200);
            EXPECT_EQ(Form->LastEffect, 0);
            EXPECT_EQ(Form->CurrentFile, WideToAnsiPath(Dir.path() + "/pics/a.bmp"));
        }
        Form->EndSaver();
    }
}

TEST_F(ScreenSaver, MovementsFromWhereTheCursorWasEndIt)
{
    Settings(true, false);
    // One move of 5 pixels from where the cursor stood when the saver came up ends it.
    {
        auto Form = Start();
        Form->MouseMoved(QCursor::pos() + QPoint(3, 2));
        EXPECT_EQ(ScreenSaverConfig.Slide.PlayState.load(), 0);
    }
    // The event of the window coming up under the cursor does not.
    {
        auto Form = Start();
        Form->MouseMoved(QCursor::pos());
        EXPECT_EQ(ScreenSaverConfig.Slide.PlayState.load(), 2);
        Form->EndSaver();
    }
    // Small steps are recorded one by one and keep it running.
    auto Form = Start();
    const QPoint At = QCursor::pos();
    Form->MouseMoved(At + QPoint(4, 0));
    Form->MouseMoved(At + QPoint(4, 4));
    EXPECT_EQ(ScreenSaverConfig.Slide.PlayState.load(), 2);
    Form->MouseMoved(At + QPoint(7, 6));
    EXPECT_EQ(ScreenSaverConfig.Slide.PlayState.load(), 0);
}

TEST_F(ScreenSaver, SecondRunContinuesAtTheLastPicture)
{
    for (const char *N : {"pics/a.bmp", "pics/b.bmp", "pics/c.bmp"})
        Picture(N, 30, 20);
    Settings(true, false, true);
    {
        auto Form = Start();
        Clock->Advance(200);
        Clock->Advance(3000);
        EXPECT_EQ(Form->CurrentFile, WideToAnsiPath(Dir.path() + "/pics/b.bmp"));
        Form->EndSaver();
    }
    auto Form = Start();
    EXPECT_EQ(Form->Pictures.Count(), 3);  // the first run's cancel does not stop the search
    Clock->Advance(200);
    EXPECT_EQ(Form->CurrentFile, WideToAnsiPath(Dir.path() + "/pics/b.bmp"));
}

// The saver shows the folder's pictures as the list shows them: hidden ones
// left out, in the list's order by name.
TEST_F(ScreenSaver, PicturesAsTheListShowsThem)
{
    for (const char *N : {"pics/cam_o6.bmp", "pics/cam1.bmp", "pics/.hid.bmp", "pics/B.bmp"})
        Picture(N, 30, 20);
    Settings(true, false);
    auto Form = Start();
    QStringList Shown;
    for (int I = 0; I < Form->Pictures.Count(); ++I)
        Shown << QFileInfo(AnsiToWide(Form->Pictures[I])).fileName();
    EXPECT_EQ(Shown, (QStringList{"B.bmp", "cam1.bmp", "cam_o6.bmp"}));
    Form->EndSaver();
}

// White text drawn on black between two rows of the saver's screen.
bool WhiteIn(const TBitmap &Screen, int From, int To)
{
    for (int Y = From; Y < To; ++Y)
        for (int X = 0; X < Screen.Width(); ++X)
            if (Screen.ScanLine(Y)[X * 3] == 255)
                return true;
    return false;
}

TEST_F(ScreenSaver, EmptyFolderShowsTheSettingsErrorScreen)
{
    // The e-mail line is drawn only when the settings hold an address.
    for (const char *Email : {"a@b.c", ""}) {
        SCOPED_TRACE(Email);
        Settings(true, false);
        {
            TmhQuickIni Ini(ScreenSaverIniName());
            Ini.WriteString("ScreenSaver", "AuthorEmail", Email);
        }
        // A window tall enough that the search note lies below the advice.
        SlideCancelled.store(false);
        auto Form = std::make_unique<TMainForm>();
        Form->resize(800, 700);
        Form->FormActivate();
        PumpUntil([&] { return Form->Timer->Enabled(); });
        EXPECT_EQ(Form->Caption(), QStringLiteral("Ovix 屏幕保护程序"));
        Clock->Advance(200);
        EXPECT_TRUE(Form->CurrentFile.empty());
        const TBitmap &Screen = Form->Image1->Bitmap;
        EXPECT_TRUE(WhiteIn(Screen, 15, 60));
        EXPECT_EQ(WhiteIn(Screen, 128, 150), *Email != 0);
        EXPECT_TRUE(WhiteIn(Screen, 250, 275)); // the advice
        // The note of the folder search is gone under the advice.
        const int Note = (Form->height() - 50) / 2;
        ASSERT_GE(Note, 275);
        ASSERT_LE(Note + 26, Screen.Height());
        EXPECT_FALSE(WhiteIn(Screen, Note, Note + 26));
        EXPECT_EQ(ScreenSaverConfig.Slide.PlayState.load(), 2);
        Form->EndSaver();
    }
}

// The title and author come back as the user typed them, in any script.
TEST_F(ScreenSaver, TitleAndAuthorInAnyScript)
{
    Settings(true, false);
    {
        TmhQuickIni Ini(ScreenSaverIniName());
        Ini.WriteWideString("ScreenSaver", "Title", QStringLiteral("여름 사진 🌊"));
        Ini.WriteWideString("ScreenSaver", "Author", QStringLiteral("Jürgen 李"));
    }
    ASSERT_TRUE(LoadScreenSaverSettings());
    EXPECT_EQ(ScreenSaverConfig.Title, QStringLiteral("여름 사진 🌊"));
    EXPECT_EQ(ScreenSaverConfig.Author, QStringLiteral("Jürgen 李"));
}

// Without pictures to show the screen says what is missing and how to
// choose a folder: none chosen, the folder gone, or no picture in it.
TEST_F(ScreenSaver, ErrorScreenSaysWhatIsMissing)
{
    // A picture in the program's folder is never shown in place of the user's.
    Picture("prog.bmp", 30, 20);
    QDir().mkpath(Dir.path() + "/empty");
    // The folder is named between the quotes, whole or with its middle left out
    // where the screen is too narrow for it.
    const auto Names = [](const QString &Text, const QString &Folder) {
        if (Text == Folder)
            return true;
        const qsizetype Gap = Text.indexOf(QChar(0x2026));
        return Gap > 0 && Folder.startsWith(Text.left(Gap)) && Folder.endsWith(Text.mid(Gap + 1)) &&
               Text.size() < Folder.size();
    };
    const struct {
        QString Folder, Before, After;
    } Cases[] = {
        {QString(), QStringLiteral("还没有设置屏保文件夹"), QString()},
        {Dir.path() + "/gone", QStringLiteral("屏保文件夹“"), QStringLiteral("”不存在")},
        {Dir.path() + "/empty", QStringLiteral("屏保文件夹“"), QStringLiteral("”中没有可浏览的图片")},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Folder.toStdString());
        Settings(true, false);
        {
            TmhQuickIni Ini(ScreenSaverIniName());
            Ini.WriteString("ScreenSaver", "ViewFolder", WideToAnsiPath(C.Folder));
        }
        SlideCancelled.store(false);
        auto Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->FormActivate();
        PumpUntil([&] { return Form->Timer->Enabled(); });
        Clock->Advance(200);
        EXPECT_TRUE(Form->CurrentFile.empty());
        EXPECT_EQ(Form->Pictures.Count(), 0);
        const QString Said = Form->MissingPicturesText();
        if (C.Folder.isEmpty()) {
            EXPECT_EQ(Said, C.Before);
        } else {
            ASSERT_TRUE(Said.startsWith(C.Before) && Said.endsWith(C.After)) << Said.toStdString();
            EXPECT_TRUE(Names(Said.mid(C.Before.size(), Said.size() - C.Before.size() - C.After.size()), C.Folder + "/"))
                << Said.toStdString();
        }
        const TBitmap &Screen = Form->Image1->Bitmap;
        EXPECT_TRUE(WhiteIn(Screen, 210, 235));  // settings are wrong
        EXPECT_TRUE(WhiteIn(Screen, 250, 275));  // what is missing
        EXPECT_TRUE(WhiteIn(Screen, 290, 315));  // how to choose a folder
        Form->EndSaver();
    }
}

} // namespace

} // namespace dialogs_test_slides
