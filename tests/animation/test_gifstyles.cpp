// Flashing styles (style files, the Save rule, transition frames, tiling the
// auxiliary picture, speed) and animated stickers (frame count, delays,
// adding and replacing stickers, composition), with both windows driven
// offscreen.
#include "animation/uFlashStyle.h"
#include "animation/uGif.h"
#include "animation/uGifDoodleCompose.h"
#include "animation/uSlideEffect.h"
#include "animation/ui/uAddGifDoodle.h"
#include "animation/ui/uGifAbnormality.h"
#include "animation/ui/uGifView.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include "platform/files/TempFiles.h"
#include "tests/common/OpenCounter.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffectByNumber.h"

#include "modal_dialogs.h"

#include "program_folder_test.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace animation_test_gifstyles {

namespace {

void Solid(TBitmap &B, int W, int H, TColor C)
{
    B.Assign(nullptr);
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    B.Canvas().Brush.Color = C;
    B.Canvas().FillRect(QRect(0, 0, W, H));
}

TColor PixelAt(const TBitmap &B, int X, int Y)
{
    const uint8_t *P = B.ScanLine(Y) + X * 3;
    return TColor(P[2] | P[1] << 8 | P[0] << 16);
}

bool SameBitmaps(const TBitmap &A, const TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        if (memcmp(A.ScanLine(Y), B.ScanLine(Y), size_t(A.Width()) * 3) != 0)
            return false;
    return true;
}

int Delay(TGifPicture &Gif, int Frame)
{
    TGIFGraphicControlExtension *Ext = Gif.FrameAt(Frame)->ControlBlock();
    return Ext ? Ext->GetDelayTime() : -1;
}

// An animated GIF file of Frames frames of W x H with the delays (1/100 s).
QString MakeGif(const QString &Path, int Frames, int W, int H, int DelayHundredths = 10)
{
    TGifPicture Gif;
    for (int F = 0; F < Frames; ++F) {
        TBitmap B;
        Solid(B, W, H, F % 2 ? clRed : clBlue);
        EXPECT_TRUE(AddGifFrame(B, Gif, DelayHundredths, false, 0, 1));
    }
    EXPECT_TRUE(Gif.SaveToWideFile(Path));
    return Path;
}

TFlashStyle StyleOf(const QString &Text)
{
    TFlashStyle S;
    S.SetLines(Text.split('\n'));
    return S;
}

class GifTools : public giftest::ProgramFolderTest {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        GifFrameQuantizer = nullptr;
        SetRandSeed(7);
    }
    void Noted(const QString &Text) override
    {
        Messages << (Text == giftest::ShareNotice ? "shared " + SharedFile() : Text);
    }
};

} // namespace

// ---------------------------------------------------------------- style files

TEST(FlashStyle, BlocksFrameNumberAndTheSaveRule)
{
    // Save: absent, not a number and 1 append; 0 and 2 do not. Headers are
    // found without regard to case; a block without its end line is empty
    // (and so appends with the defaults).
    const TFlashStyle S = StyleOf("FrameNum=6\r\n"
                                  "[Frame1]\n\nEff=0\nInterval=20\n\n[/Frame1]\n"
                                  "[FRAME2]\nSave=0\n[/frame2]\n"
                                  "[Frame3]\nSave=2\n[/Frame3]\n"
                                  "[Frame4]\nsave=x\n[/Frame4]\n"
                                  "[Frame5]\nSave=1\nSrcBmp=4\n[/Frame5]\n"
                                  "[Frame6]\nSave=0\n");
    EXPECT_EQ(S.FrameNum(), 6);
    EXPECT_EQ(S.Block(1), (QStringList{"Eff=0", "Interval=20"}));
    EXPECT_TRUE(S.Block(6).isEmpty());
    const bool Saves[] = {true, false, false, true, true, true};
    for (int K = 1; K <= 6; ++K)
        EXPECT_EQ(S.Command(K).Save, Saves[K - 1]) << K;
    EXPECT_EQ(S.Command(1).Interval, 20);
    EXPECT_EQ(S.Command(2).Interval, 10);
    EXPECT_TRUE(S.NeedsAuxiliaryPicture());

    TBitmap Base;
    Solid(Base, 20, 10, clGreen);
    TFlashStyleRunner Runner(Base);
    TGifPicture Gif;
    ASSERT_TRUE(Runner.Run(S, Gif));
    EXPECT_EQ(Gif.Frames().ItemCount(), 4);
    EXPECT_EQ(Delay(Gif, 0), 20);
    EXPECT_EQ(Delay(Gif, 1), 10);
}

TEST(FlashStyle, FrameNumberIsBoundedByTheBlocksPresent)
{
    struct Case {
        const char *Text;
        int FrameNum;
    };
    const Case Cases[] = {
        {"FrameNum=1000000000\n[Frame1]\nEff=0\n[/Frame1]\n[Frame2]\n[/Frame2]", 2},
        {"framenum=3\n[Frame1]\n[/Frame1]\n[Frame5]\n[/Frame5]", 3},
        {"FrameNum=abc\n[Frame1]\n[/Frame1]", 0},
        {"[Frame1]\n[/Frame1]", 0},
        {"FrameNum=-4\n[Frame1]\n[/Frame1]", 0},
        {"FrameNum=5000\n[Frame4000]\n[/Frame4000]", MaxFlashStyleFrames},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(StyleOf(C.Text).FrameNum(), C.FrameNum) << C.Text;
}

TEST(FlashStyle, TransitionBlockDrawsTowardTheSecondPicture)
{
    // Eff 420 with UseBmp 2 (red) and Params "10,30": transition 20 from W
    // toward a red picture at progress 30 with step 10.
    TBitmap Base;
    Solid(Base, 40, 30, clBlue);
    TFlashStyleRunner Runner(Base);
    Runner.Work.Assign(Base);
    const TGifCommand C = ParseGifCommand({"Eff=420", "UseBmp=2", "UseColor=clRed", "Params=10,30", "Save=0"});
    SetTransitionVariant(0, 1, 2);
    Runner.ApplyGifCommand(C, nullptr);

    TBitmap Expected, Red;
    Expected.Assign(Base);
    Solid(Red, 40, 30, clRed);
    SetTransitionVariant(0, 1, 2);
    RenderFrameEffectByNumber(Expected, Red, 420, "10,30");
    EXPECT_TRUE(SameBitmaps(Runner.Work, Expected));
    bool SomeRed = false, SomeBlue = false;
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X) {
            SomeRed |= PixelAt(Runner.Work, X, Y) == clRed;
            SomeBlue |= PixelAt(Runner.Work, X, Y) == clBlue;
        }
    EXPECT_TRUE(SomeRed && SomeBlue);

    // A bad colour text ends the run without a crash.
    TGifPicture Gif;
    EXPECT_FALSE(Runner.Run(StyleOf("FrameNum=1\n[Frame1]\nSrcBmp=2\nSrcColor=notacolour\n[/Frame1]"), Gif));
}

TEST(FlashStyle, TilesCoverTheBaseRowByRow)
{
    TBitmap Tile, Target;
    Solid(Tile, 100, 60, clBlue);
    Tile.Canvas().Brush.Color = clRed;
    Tile.Canvas().FillRect(QRect(0, 0, 1, 1));
    const std::vector<QPoint> Origins = TileBitmap(Tile, Target, 250, 130);
    const std::vector<QPoint> Expected = {{0, 0},  {100, 0},  {200, 0},  {0, 60}, {100, 60},
                                          {200, 60}, {0, 120}, {100, 120}, {200, 120}};
    EXPECT_EQ(Origins, Expected);
    ASSERT_EQ(Target.Width(), 250);
    ASSERT_EQ(Target.Height(), 130);
    for (const QPoint &P : Expected)
        EXPECT_EQ(PixelAt(Target, P.x(), P.y()), clRed);
    EXPECT_EQ(PixelAt(Target, 249, 129), clBlue);
}

TEST(FlashStyle, SpeedFactors)
{
    struct Case {
        int Delay;
        bool Faster;
        int Result;
    };
    const Case Cases[] = {{10, true, 8}, {3, true, 2}, {1, true, 1},    {10, false, 12},
                          {3, false, 6}, {4, true, 3}, {60000, false, 65535}};
    for (const Case &C : Cases)
        EXPECT_EQ(ScaledGifDelay(C.Delay, C.Faster), C.Result) << C.Delay << " " << C.Faster;
}

// ---------------------------------------------------------------- flashing-style window

TEST_F(GifTools, StyleWindowRunsSavesAndChangesSpeed)
{
    TfmGifAbnormality Form;
    Solid(Form.SourcePicture, 800, 400, clGreen);
    Form.MakeBasePicture(520);
    EXPECT_EQ(Form.BasePicture.Width(), 520);
    EXPECT_EQ(Form.BasePicture.Height(), 260);
    Form.RunFlashStyle();
    EXPECT_EQ(Form.Animation(), nullptr);

    // Without an animation: the message, no dialog.
    giftest::TModalAnswers Dialogs(Root, "out.gif");
    Form.SaveClick();
    Form.ShareClick();
    EXPECT_EQ(Messages, (QStringList{"请先选择闪图样式！", "请先选择闪图样式！"}));
    EXPECT_EQ(Dialogs.Asked.Saves, 0);

    // A single saved block is no animation; the test file with two is.
    QDir().mkpath(Root + "gif");
    auto WriteStyle = [&](const QByteArray &Text) {
        QFile F(Root + "gif/test.txt");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    };
    // An empty style file is said to be empty.
    WriteStyle("");
    Messages.clear();
    Form.TestClick();
    EXPECT_EQ(Messages, QStringList{"无法读取样式文件：文件是空的（0 字节）"});
    EXPECT_EQ(Form.Animation(), nullptr);
    WriteStyle("FrameNum=1\r\n[Frame1]\r\nInterval=10\r\n[/Frame1]\r\n");
    Form.TestClick();
    EXPECT_EQ(Form.Animation(), nullptr);
    WriteStyle("FrameNum=2\r\n[Frame1]\r\nInterval=10\r\n[/Frame1]\r\n[Frame2]\r\nInterval=3\r\nEff=5\r\n[/Frame2]\r\n");
    Form.TestClick();
    ASSERT_NE(Form.Animation(), nullptr);
    EXPECT_EQ(Form.Animation()->Frames().ItemCount(), 2);
    EXPECT_TRUE(Form.Panel_1->text().startsWith("合成动画：520*260  文件大小："));
    EXPECT_TRUE(Form.Panel_1->text().endsWith(" KB"));

    Form.ChangeSpeed(true);
    EXPECT_EQ(Delay(*Form.Animation(), 0), 8);
    EXPECT_EQ(Delay(*Form.Animation(), 1), 2);
    Form.ChangeSpeed(false);
    EXPECT_EQ(Delay(*Form.Animation(), 0), 10);
    EXPECT_EQ(Delay(*Form.Animation(), 1), 4);

    Messages.clear();
    Form.SaveClick();
    EXPECT_EQ(Dialogs.Asked.Saves, 1);
    EXPECT_EQ(Dialogs.Asked.Title, QStringLiteral("保存非主流闪图..."));
    TGifPicture Saved;
    Saved.LoadFromFile(Root + "out.gif");
    EXPECT_EQ(Saved.Frames().ItemCount(), 2);

    // A crop preset with the picture already in its proportions changes nothing.
    const QSize Before(Form.BasePicture.Width(), Form.BasePicture.Height());
    Form.CropToSize(400, 200);
    EXPECT_EQ(QSize(Form.BasePicture.Width(), Form.BasePicture.Height()), Before);
    // Another one crops a copy of the source and fits it into the size.
    Form.CropToSize(120, 120);
    EXPECT_EQ(QSize(Form.BasePicture.Width(), Form.BasePicture.Height()), QSize(120, 120));
    EXPECT_EQ(Form.SourcePicture.Width(), 800);
}

TEST_F(GifTools, StyleNeedingAnAuxiliaryPictureAsksFirst)
{
    TfmGifAbnormality Form;
    Solid(Form.SourcePicture, 100, 80, clGreen);
    Form.MakeBasePicture(520);
    Form.Style = StyleOf("FrameNum=2\n[Frame1]\nSrcBmp=5\n[/Frame1]\n[Frame2]\n[/Frame2]");
    // Two pictures chosen in the picker: not a choice.
    TBitmap Other;
    Solid(Other, 10, 10, clBlue);
    ASSERT_TRUE(QDir().mkpath(Root + "two") && QDir().mkpath(Root + "one"));
    ASSERT_TRUE(Other.ToQImage().save(Root + "two/a.bmp"));
    ASSERT_TRUE(Other.ToQImage().save(Root + "two/b.bmp"));
    giftest::TModalAnswers Dialogs(Root + "two", QString());
    const int &Picks = Dialogs.Asked.Picks;
    Answer = QMessageBox::No;
    Form.RunFlashStyle();
    EXPECT_EQ(Messages, QStringList{"该闪图需要选择一张辅助图片，是否选择后继续？"});
    EXPECT_EQ(Picks, 0);
    EXPECT_FALSE(Form.BtnSelPic->isHidden());
    EXPECT_EQ(Form.Animation(), nullptr);

    Answer = QMessageBox::Yes;
    Form.RunFlashStyle();
    EXPECT_EQ(Picks, 1);
    EXPECT_EQ(Form.Animation(), nullptr);

    TBitmap Aux;
    Solid(Aux, 40, 20, clRed);
    ASSERT_TRUE(Aux.ToQImage().save(Root + "one/aux.bmp"));
    Dialogs.PickFolder = Root + "one";
    Form.RunFlashStyle();
    ASSERT_NE(Form.Animation(), nullptr);
    EXPECT_EQ(Form.AuxiliaryFile, Root + "one/aux.bmp");
    // The first frame is the red tile over the whole base (then the GIF's colours).
    TBitmap First;
    First.Assign(*Form.Animation()->CompositeBitmap());
    First.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(First, 99, 79), clRed);
}

// ---------------------------------------------------------------- stickers

TEST(GifDoodle, FrameCountsAndDelays)
{
    struct Case {
        std::vector<int> Counts;
        int Frames;
    };
    const Case Cases[] = {{{4, 6}, 12}, {{3, 8}, 24}, {{7, 11, 13}, 1001}, {{0, 5}, 5}, {{}, 1}};
    for (const Case &C : Cases)
        EXPECT_EQ(DoodleFrameCount(C.Counts), C.Frames);
    std::vector<int> Large(20, 0);
    for (int I = 0; I < 20; ++I)
        Large[size_t(I)] = 1000 + I;
    EXPECT_EQ(DoodleFrameCount(Large), INT_MAX);

    EXPECT_EQ(ComposedFrameDelay({100, 50}), 7);
    std::vector<std::vector<int>> D = {{100, 100}, {50}};
    EvenOutDelays(D);
    EXPECT_EQ(D, (std::vector<std::vector<int>>{{75, 88}, {75}}));
    std::vector<std::vector<int>> One = {{30, 40}};
    EvenOutDelays(One);
    EXPECT_EQ(One, (std::vector<std::vector<int>>{{30, 40}}));
}

TEST(GifDoodle, KeyPointAndNearColours)
{
    TBitmap B;
    Solid(B, 4, 3, clWhite);
    EXPECT_EQ(FindColourPoint(B, clBlack), QPoint(0, 0));
    B.Canvas().Brush.Color = clBlack;
    B.Canvas().FillRect(QRect(2, 1, 1, 1));
    EXPECT_EQ(FindColourPoint(B, clBlack), QPoint(2, 1));
    // Colours within 4 of the one at the point become the key.
    B.Canvas().Brush.Color = RGB(4, 4, 4);
    B.Canvas().FillRect(QRect(0, 2, 1, 1));
    B.Canvas().Brush.Color = RGB(5, 0, 0);
    B.Canvas().FillRect(QRect(1, 2, 1, 1));
    KeyColourNear(B, QPoint(2, 1), clLime);
    EXPECT_EQ(PixelAt(B, 2, 1), clLime);
    EXPECT_EQ(PixelAt(B, 0, 2), clLime);
    EXPECT_EQ(PixelAt(B, 1, 2), RGB(5, 0, 0));
}

TEST_F(GifTools, StickersAreAddedReplacedAndDeleted)
{
    TfmAddGifDoodle Form;
    qint64 Now = 5000;
    Form.TickCount = [&] { return Now; };
    Solid(Form.SourcePicture, 300, 200, clWhite);
    Form.resize(960, 620);
    Form.MakeBasePicture(520);
    const QString A = MakeGif(Root + "a.gif", 2, 20, 20), B = MakeGif(Root + "b.gif", 3, 30, 10);

    {
        // The sticker's file is opened once for both of its pictures.
        TOpenCounter Opens(A);
        ASSERT_TRUE(Opens.Valid());
        EXPECT_TRUE(Form.AddSticker(A));
        EXPECT_EQ(Opens.Take(), 1);
    }
    Now += 999;
    EXPECT_FALSE(Form.AddSticker(B));  // within a second of the last
    EXPECT_EQ(Form.Stickers.size(), 1u);
    Now += 1;
    // A untouched: B takes its place.
    EXPECT_TRUE(Form.AddSticker(B));
    ASSERT_EQ(Form.Stickers.size(), 1u);
    EXPECT_EQ(Form.Stickers[0].Path, B);
    EXPECT_EQ(Form.Stickers[0].Control->objectName(), "Gif_2");
    // Moved first: both stay.
    Form.PlaceSticker(1);
    Now += 2000;
    EXPECT_TRUE(Form.AddSticker(A));
    ASSERT_EQ(Form.Stickers.size(), 2u);
    EXPECT_EQ(Form.stPanel1->text(), "添加动效：2个，合成动画：300*200");
    // The delays were evened out: 100 ms each (both files say 10).
    EXPECT_EQ(Form.Stickers[0].Delays, (std::vector<int>{100, 100, 100}));

    // A file that is no GIF adds nothing.
    Now += 2000;
    EXPECT_FALSE(Form.AddSticker(Root + "missing.gif"));
    EXPECT_EQ(Form.Stickers.size(), 2u);
    // A pipe or an empty file under a sticker's name is said at once, never waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Root + "pipe.gif").constData(), 0644), 0);
    QFile(Root + "empty.gif").open(QIODevice::WriteOnly);
    Messages.clear();
    for (const char *Name : {"pipe.gif", "empty.gif"}) {
        Now += 2000;
        EXPECT_FALSE(Form.AddSticker(Root + Name)) << Name;
    }
    EXPECT_EQ(Messages, (QStringList{"无法读取动效图片：不是普通文件（设备、管道或套接字）",
                                     "无法读取动效图片：文件是空的（0 字节）"}));
    EXPECT_EQ(Form.Stickers.size(), 2u);
    Messages.clear();

    Form.DeleteSticker();
    ASSERT_EQ(Form.Stickers.size(), 1u);
    EXPECT_EQ(Form.Selected, 0);
    Form.DeleteSticker();
    EXPECT_TRUE(Form.Stickers.empty());
    EXPECT_EQ(Form.Selected, -1);
    Form.DeleteSticker();
    EXPECT_EQ(Form.stPanel1->text(), "添加动效：0个，合成动画：300*200");

    Form.ComposeClick(-1);
    EXPECT_EQ(Messages, QStringList{"请至少选择一个动效图片！"});
}

TEST_F(GifTools, StickersComposeIntoTheCommonFrameCount)
{
    TfmAddGifDoodle Form;
    qint64 Now = 5000;
    Form.TickCount = [&] { return Now; };
    Solid(Form.SourcePicture, 300, 200, clYellow);
    Form.resize(960, 620);
    Form.MakeBasePicture(520);
    ASSERT_TRUE(Form.AddSticker(MakeGif(Root + "a.gif", 2, 20, 20, 10)));
    Form.PlaceSticker(1);
    Now += 2000;
    ASSERT_TRUE(Form.AddSticker(MakeGif(Root + "b.gif", 3, 20, 20, 5)));
    Form.PlaceSticker(4);

    Form.ComposeClick(2);
    ASSERT_EQ(Messages, QStringList{"shared " + Root + "work/p2qq.gif"});
    TAnimGifImage Out;
    Out.LoadFromFile(Root + "work/p2qq.gif");
    ASSERT_EQ(Out.FrameCount(), 6);
    // Evened delays (100 and 50 ms give 75): 75 div 10 = 7 hundredths.
    EXPECT_EQ(Out.FrameAt(0)->Delay, 70);
    // The first frame is the whole picture; later ones carry only the stickers.
    TBitmap First;
    First.Assign(Out.FrameAt(0)->FrameBitmap());
    First.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(First, 150, 100), clYellow);
    EXPECT_EQ(Out.FrameAt(1)->Disposal, 3);
    EXPECT_NE(Out.FrameAt(1)->TransparentColor, clNone);

    // A file that cannot be written is named with the reason; the stickers
    // are not blamed.
    ASSERT_TRUE(QDir(Root + "work").removeRecursively());
    Messages.clear();
    Form.ComposeClick(2);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("无法保存到“%1”：%2").arg(Root + "work/p2qq.gif", FileErrorText(ENOENT))});
    QDir().mkpath(Root + "work");

    // 7, 11 and 13 frames: 1001 frames, and the question first.
    Form.Stickers.clear();
    Form.Selected = -1;
    Messages.clear();
    Answer = QMessageBox::Cancel;
    for (int Count : {7, 11, 13}) {
        Now += 2000;
        Form.Moved = true;
        ASSERT_TRUE(Form.AddSticker(MakeGif(Root + QString("s%1.gif").arg(Count), Count, 4, 4)));
    }
    QFile::remove(Root + "work/p2qq.gif");
    Form.ComposeClick(-1);
    EXPECT_EQ(Messages, QStringList{"最终合成动画的帧数太多，是否继续？"});
    EXPECT_FALSE(QFile::exists(Root + "work/p2qq.gif"));
}

TEST(GifDoodle, StickerCoveringThePictureKeysTheTopLeftPixel)
{
    QTemporaryDir Dir;
    RegisterGifPicture();
    const QString File = MakeGif(Dir.path() + "/s.gif", 2, 10, 10);
    TBitmap Base;
    Solid(Base, 10, 10, clWhite);
    TDoodleComposition C;
    TGifPicture Gif;
    ASSERT_TRUE(C.Compose(Base, {{File, QRect(0, 0, 10, 10), {100, 100}}}, 2, Gif));
    ASSERT_TRUE(Gif.SaveToWideFile(Dir.path() + "/out.gif"));
    TAnimGifImage Out;
    Out.LoadFromFile(Dir.path() + "/out.gif");
    ASSERT_EQ(Out.FrameCount(), 2);
    // No key-coloured pixel: the colour at the top-left (the sticker's red)
    // is the transparent colour of the later frame.
    TBitmap Second;
    Second.Assign(Out.FrameAt(1)->FrameBitmap());
    Second.SetPixelFormat(pf24bit);
    ASSERT_NE(Out.FrameAt(1)->TransparentColor, clNone);
    EXPECT_EQ(Out.FrameAt(1)->TransparentColor, PixelAt(Second, 0, 0));
    EXPECT_EQ(Out.FrameAt(1)->Disposal, 3);
}

} // namespace animation_test_gifstyles
