// Animated text: the five effects (frame counts, delays, letter order, jump
// rows, colour order, seal layout), the pixel routines they share, and the
// animated text window (presets, frame count of the composition, adding and
// re-rendering objects, saving as JPEG or GIF, the page commands).
#include "animation/uGif.h"
#include "animation/ui/uGifView.h"
#include "animation/ui/uGifWord.h"
#include "animation/ui/uStorePage.h"
#include "core/uServiceConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "decorate/uFrameCatalogue.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Random.h"
#include "platform/web/WebView.h"
#include "../common/LocalHttpServer.h"
#include "platform/files/TempFiles.h"
#include "online/uAlbumService.h"

#include "program_folder_test.h"

#include <climits>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSet>
#include <gtest/gtest.h>

namespace animation_test_gifword {

namespace {

TFont TestFont(int Size = 24)
{
    TFont F;
    F.SetSize(Size);
    return F;
}

void White(TBitmap &B, int W, int H)
{
    B.Assign(nullptr);
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        std::fill_n(B.ScanLine(Y), W * 3, uint8_t(255));
}

// The mean colour of the clearly inked pixels of a rectangle, as RGB.
QColor InkColour(const TBitmap &B, const QRect &R)
{
    int64_t Sum[3] = {0, 0, 0}, N = 0;
    for (int Y = R.top(); Y <= R.bottom() && Y < B.Height(); ++Y)
        for (int X = R.left(); X <= R.right() && X < B.Width(); ++X) {
            const uint8_t *P = B.ScanLine(Y) + X * 3;
            if (P[0] + P[1] + P[2] < 600) {
                for (int C = 0; C < 3; ++C)
                    Sum[C] += P[C];
                ++N;
            }
        }
    if (N == 0)
        return QColor(255, 255, 255);
    return QColor(int(Sum[2] / N), int(Sum[1] / N), int(Sum[0] / N));
}

// The first row holding ink in the columns [X0, X1).
int TopInkRow(const TBitmap &B, int X0, int X1)
{
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = X0; X < X1 && X < B.Width(); ++X) {
            const uint8_t *P = B.ScanLine(Y) + X * 3;
            if (P[0] + P[1] + P[2] < 600)
                return Y;
        }
    return -1;
}

int Delay(TGifPicture &Gif, int Frame)
{
    TGIFGraphicControlExtension *Ext = Gif.FrameAt(Frame)->ControlBlock();
    return Ext ? Ext->GetDelayTime() : -1;
}

class GifText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    void SetUp() override
    {
        GifFinalMode = false;
        GifFrameQuantizer = nullptr;
        SetRandSeed(5);
    }
    void TearDown() override { GifFinalMode = false; }
};

} // namespace

// ---------------------------------------------------------------- effects

TEST_F(GifText, FlyInFramesAndDelays)
{
    struct Case {
        QString Text;
        int Delay;
        bool Ok;
        int Frames;
        int LastDelay;
    };
    const Case Cases[] = {
        {"ABCD", 8, true, 10, 50},
        {"ABCD", 20, true, 10, 60},
        {"A B", 10, true, 3, 50},  // the blank is dropped
        {"A", 10, false, 0, 0},
        {" \r\n", 10, false, 0, 0},
    };
    for (const Case &C : Cases) {
        TBitmap Back;
        White(Back, 1200, 1200);
        auto Gif = NewQuantizedGif();
        EXPECT_EQ(MakeFlyInGif(Back, C.Text, TestFont(), -1, C.Delay, 0, 0, false, true, QString(), true, 0, *Gif),
                  C.Ok)
            << C.Text.toStdString();
        ASSERT_EQ(Gif->Frames().ItemCount(), C.Frames) << C.Text.toStdString();
        if (C.Frames == 0)
            continue;
        EXPECT_EQ(Delay(*Gif, 0), C.Delay);
        EXPECT_EQ(Delay(*Gif, C.Frames - 1), C.LastDelay);
        if (C.Frames > 1) {
            EXPECT_EQ(Delay(*Gif, C.Frames - 2), C.Delay);
        }
    }
}

TEST_F(GifText, FlyInLettersComeToRestInOrderOrReversed)
{
    // Letters coloured in list order show which letter rests in which cell.
    const QString Colors = "clRed|clLime|clBlue|$0000FFFF";
    const QColor Expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int Direction : {0, 1, 2, 3}) {
        TBitmap Back;
        White(Back, 1200, 1200);
        auto Unused = NewQuantizedGif();
        ASSERT_TRUE(MakeFlyInGif(Back, "ABCD", TestFont(), 9, 5, 0, 0, false, false, Colors, true, Direction, *Unused));
        const bool Row = Direction <= 1;
        const int W = Row ? Back.Width() / 4 : Back.Width(), H = Row ? Back.Height() : Back.Height() / 4;
        for (int Cell = 0; Cell < 4; ++Cell) {
            const QRect R = Row ? QRect(Cell * W, 0, W, H) : QRect(0, Cell * H, W, H);
            const int Letter = Direction == 0 || Direction == 2 ? Cell : 3 - Cell;
            const QColor Got = InkColour(Back, R);
            EXPECT_LT(std::abs(Got.red() - Expected[Letter].red()) + std::abs(Got.green() - Expected[Letter].green()) +
                          std::abs(Got.blue() - Expected[Letter].blue()),
                      120)
                << "direction " << Direction << " cell " << Cell;
        }
    }
}

TEST_F(GifText, FramesOfManyColoursStayTransparentAtTheCorner)
{
    // Shadowed letters in many colours: more than a colour table holds.
    TBitmap Back;
    White(Back, 1200, 1200);
    auto Gif = NewQuantizedGif();
    ASSERT_TRUE(MakeFlyInGif(Back, "动效文字", TestFont(36), -1, 12, 2, 2, true, true, QString(), false, 0, *Gif));
    ASSERT_EQ(Gif->Frames().ItemCount(), 10);
    for (int F = 0; F < 10; ++F) {
        TGIFSubImage *Sub = Gif->FrameAt(F);
        ASSERT_NE(Sub->ControlBlock(), nullptr);
        EXPECT_TRUE(Sub->ControlBlock()->HasTransparencyFlag()) << F;
        EXPECT_EQ(Sub->ControlBlock()->TransparentIndex(), Sub->PixelIndex(0, 0)) << F;
    }
}

TEST_F(GifText, JumpingLettersStepByTheJump)
{
    for (int Jump : {10, -10}) {
        TBitmap Back;
        White(Back, 1200, 1200);
        auto Gif = NewQuantizedGif();
        ASSERT_TRUE(MakeJumpingGif(Back, "III", TestFont(), -1, 7, 0, 0, false, clBlack, Jump, *Gif));
        EXPECT_EQ(Gif->Frames().ItemCount(), 4);
        // Frame 0 at rest, frame 1 moves the first letter only.
        TBitmap Rest, Moved;
        White(Rest, 1200, 1200);
        White(Moved, 1200, 1200);
        auto Unused = NewQuantizedGif();
        ASSERT_TRUE(MakeJumpingGif(Rest, "III", TestFont(), 0, 7, 0, 0, false, clBlack, Jump, *Unused));
        ASSERT_TRUE(MakeJumpingGif(Moved, "III", TestFont(), 1, 7, 0, 0, false, clBlack, Jump, *Unused));
        ASSERT_EQ(Rest.Width(), Gif->Width());
        const int Third = Rest.Width() / 3;
        const int RestTop = TopInkRow(Rest, 0, Third), MovedTop = TopInkRow(Moved, 0, Third);
        EXPECT_EQ(MovedTop - RestTop, Jump > 0 ? -10 : 10) << Jump;
        EXPECT_EQ(TopInkRow(Moved, 2 * Third, Rest.Width()), TopInkRow(Rest, 2 * Third, Rest.Width()));
    }
}

TEST_F(GifText, ColourCycleTakesColoursFromTheEnd)
{
    const QColor Expected[] = {Qt::blue, Qt::red, Qt::blue};
    auto Gif = NewQuantizedGif();
    TBitmap Back;
    White(Back, 1200, 1200);
    ASSERT_TRUE(MakeColorCycleGif(Back, "W", TestFont(40), -1, 12, 0, 0, false, "clRed|clBlue", 3, *Gif, 0));
    EXPECT_EQ(Gif->Frames().ItemCount(), 3);
    for (int F = 0; F < 3; ++F) {
        TBitmap Frame;
        White(Frame, 1200, 1200);
        auto Unused = NewQuantizedGif();
        ASSERT_TRUE(MakeColorCycleGif(Frame, "W", TestFont(40), F, 12, 0, 0, false, "clRed|clBlue", 3, *Unused, 0));
        const QColor Got = InkColour(Frame, QRect(0, 0, Frame.Width(), Frame.Height()));
        EXPECT_EQ(Got.red() > Got.blue(), Expected[F] == Qt::red) << F;
    }
    auto None = NewQuantizedGif();
    EXPECT_TRUE(MakeColorCycleGif(Back, "W", TestFont(), -1, 12, 0, 0, false, "clRed", 0, *None, 0));
    EXPECT_EQ(None->Frames().ItemCount(), 0);
}

TEST_F(GifText, SealLayout)
{
    auto Chars = [](const QString &S) { return S.toUcs4(); };
    EXPECT_EQ(SealLayout(Chars("甲")), "甲");
    EXPECT_EQ(SealLayout(Chars("甲乙")), "之甲\r\n印乙");
    EXPECT_EQ(SealLayout(Chars("甲乙丙")), "丙甲\r\n印乙");
    EXPECT_EQ(SealLayout(Chars("一二三四五六七")), "七四一\r\n之五二\r\n印六三");
    EXPECT_EQ(SealLayout(Chars("123456789abc")), "a741\r\nb852\r\nc963");
    EXPECT_EQ(SealLayout(Chars("1234567890a")), "0741\r\na852\r\n印963");
}

TEST_F(GifText, SealIsOneFrameOfItsOwnSize)
{
    struct Case {
        QString Text;
        int Shape;
        int Style;
        bool Ok;
        int Size;
    };
    const Case Cases[] = {
        {"金石之印", 1, 0, true, 160}, {"金石为开之印", 1, 1, true, 160}, {"金石", 0, 1, true, 128},
        {"一二三四五六七八九十百千万", 0, 0, true, 128}, {"", 1, 0, false, 0}, {"   ", 0, 0, false, 0},
    };
    for (const Case &C : Cases) {
        TBitmap Back;
        White(Back, 1200, 1200);
        auto Gif = NewQuantizedGif();
        EXPECT_EQ(MakeSealGif(Back, C.Text, TestFont(), -1, C.Shape, C.Style, *Gif), C.Ok) << C.Text.toStdString();
        if (!C.Ok)
            continue;
        ASSERT_EQ(Gif->Frames().ItemCount(), 1);
        EXPECT_EQ(Gif->Width(), C.Size);
        EXPECT_EQ(Gif->Height(), C.Size);
        EXPECT_EQ(Delay(*Gif, 0), 10);
    }
    // Composed over a picture the seal's white parts show the picture.
    TBitmap Picture;
    White(Picture, 300, 300);
    Picture.Canvas().Brush.Color = clBlue;
    Picture.Canvas().FillRect(QRect(0, 0, 300, 300));
    Picture.SetPixelFormat(pf24bit);
    auto Unused = NewQuantizedGif();
    ASSERT_TRUE(MakeSealGif(Picture, "印", TestFont(), 0, 1, 0, *Unused));
    ASSERT_EQ(Picture.Width(), 160);
    const uint8_t *Corner = Picture.ScanLine(0);
    EXPECT_EQ(Corner[0], 255);  // blue shows in the corner
    EXPECT_EQ(Corner[2], 0);
}

TEST_F(GifText, PixelRoutines)
{
    // The crop keeps the last ink row and column also with margin 0.
    TBitmap B;
    White(B, 10, 8);
    for (const QPoint P : {QPoint(2, 1), QPoint(6, 5)})
        std::fill_n(B.ScanLine(P.y()) + P.x() * 3, 3, uint8_t(0));
    ASSERT_TRUE(CropToInk(B, 0));
    EXPECT_EQ(B.Width(), 5);
    EXPECT_EQ(B.Height(), 5);
    EXPECT_EQ(B.ScanLine(4)[4 * 3], 0);
    // Ink in the last column is kept too.
    TBitmap Edge;
    White(Edge, 6, 6);
    std::fill_n(Edge.ScanLine(5) + 5 * 3, 3, uint8_t(0));
    ASSERT_TRUE(CropToInk(Edge, 2));
    EXPECT_EQ(Edge.Width(), 3);
    EXPECT_EQ(Edge.ScanLine(Edge.Height() - 1)[(Edge.Width() - 1) * 3], 0);
    // No ink: unchanged.
    TBitmap Blank;
    White(Blank, 4, 4);
    EXPECT_FALSE(CropToInk(Blank, 0));
    EXPECT_EQ(Blank.Width(), 4);

    // A pure white texture pixel is lowered so it is not taken for the key.
    TBitmap Mask, Texture;
    White(Mask, 3, 3);
    White(Texture, 2, 2);
    FillMaskWithTexture(Mask, Texture, clWhite);
    EXPECT_EQ(Mask.ScanLine(1)[3], 245);

    // Letters: tint maps black to Dark, and blending restores the strip first.
    TBitmap Letter;
    White(Letter, 2, 1);
    std::fill_n(Letter.ScanLine(0), 3, uint8_t(0));
    TintMaskToLetter(Letter, clRed, clWhite);
    EXPECT_EQ(Letter.PixelFormat(), pf32bit);
    EXPECT_EQ(Letter.ScanLine(0)[2], 255);
    EXPECT_EQ(Letter.ScanLine(0)[0], 0);
    EXPECT_EQ(Letter.ScanLine(0)[3], 0);
    TBitmap Back, Target;
    White(Back, 4, 1);
    White(Target, 4, 1);
    std::fill_n(Target.ScanLine(0), 12, uint8_t(7));
    BlendLetterAt(Back, Target, Letter, 1, 0, QRect(QPoint(0, 0), QPoint(3, 0)));
    EXPECT_EQ(Target.ScanLine(0)[0], 255);   // restored
    EXPECT_EQ(Target.ScanLine(0)[3 + 2], 255);  // red letter
    EXPECT_EQ(Target.ScanLine(0)[3 + 0], 0);
}

TEST_F(GifText, StyleCodes)
{
    struct Case {
        int Code;
        bool Bold, Italic, Underline, Strike;
    };
    const Case Cases[] = {{0, false, false, false, false},     {1111, true, true, true, true},
                          {1010, true, false, true, false},   {101, false, true, false, true},
                          {2222, false, false, false, false}};
    for (const Case &C : Cases) {
        TFont F;
        SetFontByStyleCode(F, "Sans", C.Code, "clRed", 20);
        EXPECT_EQ(F.Style.Contains(fsBold), C.Bold) << C.Code;
        EXPECT_EQ(F.Style.Contains(fsItalic), C.Italic) << C.Code;
        EXPECT_EQ(F.Style.Contains(fsUnderline), C.Underline) << C.Code;
        EXPECT_EQ(F.Style.Contains(fsStrikeOut), C.Strike) << C.Code;
        EXPECT_EQ(F.Size(), 20);
        EXPECT_EQ(F.Color, clRed);
    }
}

TEST_F(GifText, TextureTextTakesTheTexturesFramesAndDelays)
{
    TGifPicture Texture;
    for (int I = 0; I < 3; ++I) {
        TBitmap F;
        White(F, 8, 8);
        F.Canvas().Brush.Color = I == 1 ? clGreen : clRed;
        F.Canvas().FillRect(QRect(0, 0, 8, 8));
        F.SetPixelFormat(pf24bit);
        Texture.AddFrame(F);
    }
    // Frame 0 and 2 with delays, frame 1 without a control extension.
    TBitmap F0;
    White(F0, 8, 8);
    auto WithDelays = NewQuantizedGif();
    AppendGifFrame(F0, *WithDelays, 7, clWhite, false, 2);
    AppendGifFrame(F0, *WithDelays, 9, clWhite, false, 2);
    auto Gif = NewQuantizedGif();
    ASSERT_TRUE(MakeTextureTextGif("Tex", TestFont(30), 0, 0, 0, false, clWhite, *Gif, *WithDelays));
    ASSERT_EQ(Gif->Frames().ItemCount(), 2);
    EXPECT_EQ(Delay(*Gif, 0), 7);
    EXPECT_EQ(Delay(*Gif, 1), 9);
    auto Plain = NewQuantizedGif();
    ASSERT_TRUE(MakeTextureTextGif("Tex", TestFont(30), 0, 0, 0, false, clWhite, *Plain, Texture));
    ASSERT_EQ(Plain->Frames().ItemCount(), 3);
    EXPECT_EQ(Delay(*Plain, 1), 3);
}

// ---------------------------------------------------------------- window

TEST(GifWordPreset, Parsing)
{
    const TGifWordPreset P = ParseGifWordPreset(
        "Type=2,\"w=Hi#13#10there\",Shadow=1,sx=-3,sy=4,FX=1,Delay=9,ClrOrd=1,\"Colors=clRed|clBlue\",Frames=x");
    EXPECT_EQ(P.Type, 2);
    EXPECT_EQ(P.Words, "Hi\r\nthere");
    EXPECT_TRUE(P.Shadow);
    EXPECT_EQ(P.ShadowX, -3);
    EXPECT_EQ(P.ShadowY, 4);
    EXPECT_EQ(P.FX, 1);
    EXPECT_EQ(P.Delay, 9);
    EXPECT_TRUE(P.ColorsInOrder);
    EXPECT_EQ(P.Colors, "clRed|clBlue");
    EXPECT_EQ(P.Frames, 0);
    const TGifWordPreset Q = ParseGifWordPreset("w=a\r\nb,Shadow=0");
    EXPECT_EQ(Q.Type, -1);
    EXPECT_EQ(Q.Words, "a\r\nb");
    EXPECT_FALSE(Q.Shadow);
}

TEST(GifWordPreset, FrameCountOfTheComposition)
{
    EXPECT_EQ(GifWordFrameCount({6, 4}), 12);
    EXPECT_EQ(GifWordFrameCount({3, 1}), 3);
    EXPECT_EQ(GifWordFrameCount({1}), 1);
    EXPECT_EQ(GifWordFrameCount({0, 5}), 5);
    EXPECT_EQ(GifWordFrameCount({10, 10, 5}), 10);
    EXPECT_EQ(GifWordFrameCount({101}), 101);
    // The whole multiple, not the first value past 100: every object ends its loop on the last frame.
    EXPECT_EQ(GifWordFrameCount({6, 4, 11, 13}), 1716);
    // Large counts never overflow into a small or negative number.
    EXPECT_EQ(GifWordFrameCount({65521, 65519, 65497, 65479}), INT_MAX);
}

TEST(GifWordPreset, TexturePathsStayInTheFolder)
{
    EXPECT_EQ(GifWordTexturePath("/m/PluginOnline", "http://h/x/tex_1.gif"), "/m/PluginOnline/103/tex_1.gif");
    EXPECT_EQ(GifWordTexturePath("/m/PluginOnline", "http://h/get.asp?f=a-b.gif"), "/m/PluginOnline/103/a-b.gif");
    for (const QString Bad : {"http://h/get.asp?f=..", "http://h/", "http://h/a b.gif", "http://h/x/.",
                              "http://h/%2e%2e", "http://h/a..gif"})
        EXPECT_TRUE(GifWordTexturePath("/m", Bad).isEmpty()) << Bad.toStdString();
}

TEST(GifWordPreset, CropCaptions)
{
    int W = 0, H = 0;
    ASSERT_TRUE(ParseCropCaption("论坛头像 120*120", W, H));
    EXPECT_EQ(QSize(W, H), QSize(120, 120));
    ASSERT_TRUE(ParseCropCaption("51网头像　 130*130", W, H));
    EXPECT_EQ(QSize(W, H), QSize(130, 130));
    ASSERT_TRUE(ParseCropCaption("我爱打折网 89*91", W, H));
    EXPECT_EQ(QSize(W, H), QSize(89, 91));
}

namespace {

const QString SealPreset = "Type=5,w=金石,Shape=1,Style=0";
const QString FlyPreset = "Type=2,w=AB,Delay=10,ClrOrd=1,FX=0";

class GifWordWindow : public giftest::ProgramFolderTest {
protected:
    static void SetUpTestSuite() { RegisterGifPicture(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        SavedSettings = OnlineSettings();
        Form = std::make_unique<TfmGifWord>();
        Form->TickCount = [this] { return Now; };
        Form->FillFontList();
        Form->cbFontSize->setEditText("24");
        White(Form->SourcePicture, 400, 300);
        Form->FitPicture(520, 520);
    }
    void TearDown() override
    {
        Form.reset();
        ProgramFolderTest::TearDown();
        SetOnlineSettings(SavedSettings);
        ResetStoreOnlineAnswer();
    }
    // A share leaves the file on the clipboard.
    void Noted(const QString &Text) override
    {
        if (Text == giftest::ShareNotice)
            Shared << SharedFile();
        else
            Messages << Text;
    }
    // Until the page has answered the window's script call (bounded for a broken build only).
    void AwaitPage()
    {
        const QDeadlineTimer Limit(60000);
        while (Form->ScriptRunning() && !Limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(Form->ScriptRunning());
    }
    int FramesOf(const QString &File)
    {
        TGifPicture Gif;
        Gif.LoadFromFile(File);
        return Gif.Frames().ItemCount();
    }

    TOnlineSettings SavedSettings;
    std::unique_ptr<TfmGifWord> Form;
    QStringList Shared;
    qint64 Now = 100000;
};

} // namespace

TEST_F(GifWordWindow, OpenedFromTheProgramItsFramesPassTheColourQuantizer)
{
    GifFrameQuantizer = nullptr;
    TBitmap Picture;
    White(Picture, 120, 90);
    TForm::SetModalHook([](TForm &) { return int(mrCancel); });
    ShowGifWordDialog(Picture);
    TForm::SetModalHook(nullptr);
    ASSERT_TRUE(GifFrameQuantizer);
    // A frame of 4096 colours comes out with a palette's worth.
    TBitmap Frame;
    Frame.SetPixelFormat(pf24bit);
    Frame.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t *P = Frame.ScanLine(y) + x * 3;
            P[0] = uint8_t(x * 4), P[1] = uint8_t(y * 4), P[2] = uint8_t(255 - x * 2);
        }
    GifFrameQuantizer(Frame);
    QSet<QRgb> Colours;
    const QImage Image = Frame.ToQImage();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            Colours.insert(Image.pixel(x, y));
    EXPECT_LE(Colours.size(), 256);
    EXPECT_GT(Colours.size(), 64);
    GifFrameQuantizer = nullptr;
}

TEST_F(GifWordWindow, AddsFromThePageAtMostOncePerSecond)
{
    ASSERT_TRUE(Form->AddObjectFromPreset(SealPreset, true));
    ASSERT_EQ(Form->Objects.size(), 1u);
    EXPECT_EQ(Form->CurrentObject->objectName(), "Gif_1");
    EXPECT_EQ(Form->Panel_1->text(), "动画大小：400*300");
    Now += 500;
    EXPECT_FALSE(Form->AddObjectFromPreset(FlyPreset, true));
    EXPECT_EQ(Form->Objects.size(), 1u);
    // A re-render within that second replaces the object.
    Form->CurrentObject->move(7, 9);
    Form->RerenderCurrentObject();
    ASSERT_EQ(Form->Objects.size(), 1u);
    EXPECT_EQ(Form->CurrentObject->objectName(), "Gif_2");
    EXPECT_EQ(Form->CurrentObject->pos(), QPoint(7, 9));
    Now += 1000;
    EXPECT_TRUE(Form->AddObjectFromPreset(FlyPreset, true));
    EXPECT_EQ(Form->Objects.size(), 2u);
    // Unknown types and empty lines add nothing.
    Now += 1000;
    EXPECT_FALSE(Form->AddObjectFromPreset("Type=6,w=abc", true));
    EXPECT_FALSE(Form->AddObjectFromPreset("", true));
    EXPECT_EQ(Form->Objects.size(), 2u);
    // Deleting makes the object at that place current.
    Form->SelectObject(Form->Objects[0].Control);
    Form->DeleteObject();
    ASSERT_EQ(Form->Objects.size(), 1u);
    EXPECT_EQ(Form->CurrentObject, Form->Objects[0].Control);
}

TEST_F(GifWordWindow, FontSizeAndAlignmentSettings)
{
    TFont F;
    Form->cbFontSize->setEditText("400");
    Form->BuildWindowFont(F);
    EXPECT_EQ(F.Size(), 300);
    Form->cbFontSize->setEditText("x");
    Form->BuildWindowFont(F);
    EXPECT_EQ(F.Size(), 36);
    // A size of 5 does not re-render.
    ASSERT_TRUE(Form->AddObjectFromPreset(SealPreset, true));
    Form->cbFontSize->setEditText("5");
    EXPECT_EQ(Form->CurrentObject->objectName(), "Gif_1");
    Form->cbFontSize->setEditText("30");
    EXPECT_EQ(Form->CurrentObject->objectName(), "Gif_2");

    {
        QFile Ini(Root + "Ovix2.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[GifWord]\r\nFontAlign=7\r\nFontBold=1\r\nFontSize=48\r\n");
    }
    Form->SetAlignCode(3);
    Form->ReadSettings();
    EXPECT_TRUE(Form->tBtnAlignLeft->isChecked());
    EXPECT_EQ(Form->AlignCode(), 0);
    EXPECT_TRUE(Form->tBtnBold->isChecked());
    EXPECT_EQ(Form->cbFontSize->currentText(), "48");
    EXPECT_EQ(Form->CurrentObject->objectName(), "Gif_2");  // reading settings re-renders nothing
}

TEST_F(GifWordWindow, CropToAPresetSize)
{
    Form->CropToSize(120, 120);
    EXPECT_EQ(Form->ViewPicture.Width(), 120);
    EXPECT_EQ(Form->ViewPicture.Height(), 120);
    EXPECT_EQ(Form->Panel_1->text(), "动画大小：120*120");
    // Already in proportion: nothing changes.
    Form->CropToSize(200, 200);
    EXPECT_EQ(Form->ViewPicture.Width(), 120);
    Form->FitPicture(1200, 1200);
    EXPECT_EQ(Form->ViewPicture.Width(), 400);  // never enlarged
}

TEST_F(GifWordWindow, SavesJpegForStillAndGifForMovingObjects)
{
    Form->SaveAnimation(2);
    EXPECT_EQ(Messages, QStringList{"请至少合成一个对象！"});

    ASSERT_TRUE(Form->AddObjectFromPreset(SealPreset, true));
    Form->SaveAnimation(2);
    ASSERT_EQ(Shared.size(), 1);
    EXPECT_EQ(Shared[0], Root + "work/p2qq.jpg");
    TBitmap Jpeg;
    ASSERT_TRUE(LoadPictureFile(Jpeg, Shared[0], 1));
    EXPECT_EQ(QSize(Jpeg.Width(), Jpeg.Height()), QSize(400, 300));

    Now += 2000;
    ASSERT_TRUE(Form->AddObjectFromPreset(FlyPreset, true));
    Form->SaveAnimation(2);
    ASSERT_EQ(Shared.size(), 2);
    EXPECT_EQ(Shared[1], Root + "work/p2qq.gif");
    EXPECT_EQ(FramesOf(Shared[1]), 3);
    for (const TListGifs &Object : Form->Objects)
        EXPECT_TRUE(Object.Control->Animating() || Object.Control->Gif()->Frames().ItemCount() < 2);
}

// A still is shared as every shared picture is: fitted into the screen less
// 200 pixels, JPEG quality 90. A share whose file cannot be written names the
// file and the reason instead of blaming the effects.
TEST_F(GifWordWindow, SharedStillIsFittedAtQuality90AndAFailedWriteSaysWhy)
{
    White(Form->SourcePicture, 4000, 3000);
    Form->FitPicture(1200, 1200);
    ASSERT_EQ(Form->ViewPicture.Width(), 1200);
    ASSERT_TRUE(Form->AddObjectFromPreset(SealPreset, true));
    Form->SaveAnimation(2);
    ASSERT_EQ(Shared.size(), 1) << Messages.join('|').toStdString();
    EXPECT_EQ(Shared[0], Root + "work/p2qq.jpg");
    const QSize Box = QGuiApplication::primaryScreen()->size() - QSize(200, 200);
    TBitmap Jpeg;
    ASSERT_TRUE(LoadPictureFile(Jpeg, Shared[0], 1));
    EXPECT_LE(Jpeg.Width(), std::min(Box.width(), 1200));
    EXPECT_LE(Jpeg.Height(), std::min(Box.height(), 900));
    EXPECT_TRUE(Jpeg.Width() == std::min(Box.width(), 1200) || Jpeg.Height() == std::min(Box.height(), 900))
        << Jpeg.Width() << "x" << Jpeg.Height();
    EXPECT_NEAR(double(Jpeg.Width()) / Jpeg.Height(), 4.0 / 3.0, 0.01);
    EXPECT_EQ(GetJpegQuality(Shared[0]), 90);

    Now += 2000;
    ASSERT_TRUE(Form->AddObjectFromPreset(FlyPreset, true));
    Messages.clear();
    ASSERT_TRUE(QDir(Root + "work").removeRecursively());
    Form->SaveAnimation(2);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("无法保存到“%1”：%2").arg(Root + "work/p2qq.gif", FileErrorText(ENOENT))});
    EXPECT_EQ(Shared.size(), 1);
    QDir().mkpath(Root + "work");
}

// Jumping text, saved; a round seal, saved; colour-cycling text, saved: each
// file holds its own effect over the picture and nothing of the ones before.
TEST_F(GifWordWindow, EachSavedEffectStartsFromThePicture)
{
    const QRgb Picture = qRgb(120, 200, 120);
    Form->SourcePicture.SetSize(400, 300);
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 400; ++X) {
            uint8_t *P = Form->SourcePicture.ScanLine(Y) + X * 3;
            P[0] = uint8_t(qBlue(Picture)), P[1] = uint8_t(qGreen(Picture)), P[2] = uint8_t(qRed(Picture));
        }
    // Laid out as the user sees it, so that objects have their places on the picture.
    Form->show();
    QCoreApplication::processEvents();
    Form->FitPicture(520, 520);
    // The save dialog answered with Target; the preview afterwards closed.
    QString Target;
    TForm::SetModalHook([&Target](TForm &F) {
        auto *Prompt = qobject_cast<TfmSavePrompt *>(&F);
        if (!Prompt)
            return int(mrCancel);
        Prompt->bsFileName->setText(Target);
        Prompt->bsBtnOKClick();
        return Prompt->ModalResult();
    });
    // The object's place on the picture.
    const auto Area = [this](const TListGifs &Object) {
        const double K = double(Form->ViewPicture.Width()) / Form->ImageView->width();
        const QRect C = Object.Control->geometry().translated(-Form->ImageView->pos());
        return QRect(int(C.x() * K), int(C.y() * K), int(C.width() * K), int(C.height() * K)) &
               QRect(0, 0, 400, 300);
    };
    // Pixels clearly off the picture's colour.
    const auto Inked = [&Picture](const QImage &I, const QRect &R) {
        int N = 0;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X) {
                const QRgb C = I.pixel(X, Y);
                N += std::abs(qRed(C) - qRed(Picture)) + std::abs(qGreen(C) - qGreen(Picture)) +
                         std::abs(qBlue(C) - qBlue(Picture)) > 60;
            }
        return N;
    };
    const struct {
        QString Preset, File;
        int Where;
    } Steps[] = {
        {"Type=3,w=AB,Delay=10,JumpSize=6", "jump.gif", 1},
        {"Type=5,w=金石,Shape=1,Style=0", "seal.jpg", 4},
        {"Type=4,w=AB,Delay=5,Frames=3,Colors=clRed|clBlue", "cycle.gif", 0},
    };
    std::vector<QRect> Earlier;
    for (const auto &Step : Steps) {
        SCOPED_TRACE(Step.File.toStdString());
        Now += 2000;
        ASSERT_TRUE(Form->AddObjectFromPreset(Step.Preset, true));
        ASSERT_EQ(Form->Objects.size(), 1u);
        Form->PlaceCurrentObject(Step.Where);
        const QRect Own = Area(Form->Objects[0]);
        Target = Root + Step.File;
        Form->SaveAnimation(0);
        // The first frame carries the whole picture.
        TBitmap Saved;
        ASSERT_TRUE(LoadPictureFile(Saved, Target, 1));
        const QImage Made = Saved.ToQImage();
        ASSERT_EQ(Made.size(), QSize(400, 300));
        EXPECT_GT(Inked(Made, Own), 20) << "its own effect at " << Own.x() << "," << Own.y() << " " << Own.width()
                                        << "x" << Own.height();
        for (const QRect &R : Earlier) {
            ASSERT_FALSE(R.intersects(Own));
            EXPECT_EQ(Inked(Made, R), 0) << "an earlier effect at " << R.x() << "," << R.y();
        }
        Earlier.push_back(Own);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    // A preview is not a save: the next effect joins the objects.
    Now += 2000;
    ASSERT_TRUE(Form->AddObjectFromPreset(FlyPreset, true));
    ASSERT_EQ(Form->Objects.size(), 1u);
    Form->SaveAnimation(-1);
    Now += 2000;
    ASSERT_TRUE(Form->AddObjectFromPreset(SealPreset, true));
    EXPECT_EQ(Form->Objects.size(), 2u);
    TForm::SetModalHook(nullptr);
}

TEST_F(GifWordWindow, TooManyFramesAsksFirst)
{
    ASSERT_TRUE(Form->AddObjectFromPreset("Type=4,w=A,Delay=5,Frames=101,Colors=clRed|clBlue", true));
    Answer = QMessageBox::Cancel;
    Form->SaveAnimation(2);
    EXPECT_EQ(Messages, QStringList{"最终合成动画的帧数太多，是否继续？"});
    EXPECT_TRUE(Shared.isEmpty());
    EXPECT_FALSE(QFile::exists(Root + "work/p2qq.gif"));
}

TEST_F(GifWordWindow, ContinuingPastTheQuestionComposesTheWholeLoop)
{
    // 11, 13 and 2 frames: 143 is the first multiple past 100, but the loop closes only after 286.
    Form->FitPicture(60, 60);
    for (const char *Frames : {"11", "13", "2"}) {
        ASSERT_TRUE(Form->AddObjectFromPreset(QStringLiteral("Type=4,w=A,Delay=5,Colors=clRed|clBlue,Frames=") +
                                                  Frames,
                                              true));
        Now += 2000;
    }
    Answer = QMessageBox::Ok;
    Form->SaveAnimation(2);
    EXPECT_EQ(Messages, QStringList{"最终合成动画的帧数太多，是否继续？"});
    ASSERT_EQ(Shared.size(), 1);
    EXPECT_EQ(FramesOf(Shared[0]), 286);
}

TEST_F(GifWordWindow, PageCommandsFromTheStoreOnly)
{
    TLocalHttpServer Store;
    Store.Reply("/PluginOnline/Diy.asp", 200, "text/html; charset=utf-8",
                "<html><body><script>function GetOperate(){return '" + SealPreset.toUtf8() +
                    "';}</script></body></html>");
    // The message service says the store is online.
    Store.Reply("/new/Online.htm", 200, "text/plain", "1");
    const QString Host = Store.Url("");
    TOnlineSettings Settings = SavedSettings;
    Settings.PluginAddress = Host;
    Settings.MessageAddress = Host;
    SetOnlineSettings(Settings);
    Form->OpenStorePage();
    EXPECT_TRUE(Form->StoreAddress.startsWith(Host + "/PluginOnline/Diy.asp?t=w&UserID=0&Pass=&"));
    EXPECT_EQ(Form->PageAddress, Form->StoreAddress);
    auto *View = qobject_cast<TWebView *>(Form->Browser);
    ASSERT_NE(View, nullptr);
    ASSERT_TRUE(View->WaitLoaded(20000));
    const QString Page = Host + "/PluginOnline/Diy.asp";
    // Not a command: the page navigates.
    EXPECT_FALSE(Form->BrowserBeforeNavigate2(Page, Host + "/next.asp"));
    // A foreign page's command is refused.
    EXPECT_TRUE(Form->BrowserBeforeNavigate2("http://evil.example/", "ovixact:130"));
    EXPECT_TRUE(Form->Objects.empty());
    // The store's command takes the page script's preset.
    EXPECT_TRUE(Form->BrowserBeforeNavigate2(Page, "ovixact:130"));
    AwaitPage();
    EXPECT_EQ(Form->Objects.size(), 1u);
    EXPECT_TRUE(Messages.isEmpty());
    // Without the script function: the error, nothing added.
    QVariant Done;
    ASSERT_TRUE(View->RunScript("window.GetOperate = undefined; 1", Done, 20000));
    Now += 2000;
    EXPECT_TRUE(Form->BrowserBeforeNavigate2(Page, "ovixact:130"));
    AwaitPage();
    EXPECT_EQ(Messages, QStringList{"处理错误，请联系我们的客服！"});
    EXPECT_EQ(Form->Objects.size(), 1u);
}

// Without the store the window opens the program's own effects page; its two
// effects add objects through the page command, and they make an animation.
TEST_F(GifWordWindow, ShippedEffectsPageWorksWithoutTheStore)
{
    QDir().mkpath(Root + "PluginOnline");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/../../animation/data/PluginOnline/GifWord.htm"),
                            Root + "PluginOnline/GifWord.htm"));
    TOnlineSettings Settings = SavedSettings;
    Settings.PluginAddress.clear();
    SetOnlineSettings(Settings);
    Form->OpenStorePage();
    EXPECT_TRUE(IsOwnMaterialPage(Form->PageAddress, Root + "PluginOnline/GifWord.htm")) << Form->PageAddress.toStdString();
    auto *View = qobject_cast<TWebView *>(Form->Browser);
    ASSERT_NE(View, nullptr);
    ASSERT_TRUE(View->WaitLoaded(20000));
    const QString Page = View->Address();
    // Nothing picked yet: nothing added, no error.
    EXPECT_TRUE(Form->BrowserBeforeNavigate2(Page, "ovixact:130"));
    AwaitPage();
    EXPECT_TRUE(Form->Objects.empty());
    // Another local page is no source of commands.
    QVariant Done;
    ASSERT_TRUE(View->RunScript("Pick(0); 1", Done, 20000));
    EXPECT_TRUE(Form->BrowserBeforeNavigate2(QUrl::fromLocalFile(Root + "other.htm").toString(), "ovixact:130"));
    EXPECT_TRUE(Form->Objects.empty());
    for (const char *Pick : {"Pick(0); 1", "Pick(1); 1"}) {
        ASSERT_TRUE(View->RunScript(Pick, Done, 20000));
        EXPECT_TRUE(Form->BrowserBeforeNavigate2(Page, "ovixact:130"));
        AwaitPage();
        Now += 2000;
    }
    ASSERT_EQ(Form->Objects.size(), 2u);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    Form->SaveAnimation(2);
    ASSERT_EQ(Shared.size(), 1);
    EXPECT_GT(FramesOf(Shared[0]), 1);
}

// Neither the store nor the program's own page: the place says what to set.
TEST_F(GifWordWindow, WithoutStoreOrOwnPageThePlaceSaysWhatToSet)
{
    TOnlineSettings Settings = SavedSettings;
    Settings.PluginAddress.clear();
    SetOnlineSettings(Settings);
    ASSERT_FALSE(QFileInfo::exists(Root + "PluginOnline/GifWord.htm"));
    Form->OpenStorePage();
    EXPECT_TRUE(Form->PageAddress.isEmpty());
    auto *View = qobject_cast<TWebView *>(Form->Browser);
    ASSERT_NE(View, nullptr);
    QString Shown;
    const QDeadlineTimer Limit(60000); // a bound for a broken build only
    while (!Shown.contains(QStringLiteral("未配置")) && !Limit.hasExpired()) {
        QVariant Text;
        if (View->RunScript("document.body ? document.body.innerText : ''", Text, 5000))
            Shown = Text.toString();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(Shown.trimmed(), ServiceNotConfiguredText(TOnlineService::osStore));
}

TEST_F(GifWordWindow, TextureTextDownloadsAndComposes)
{
    TBitmap F;
    White(F, 6, 6);
    F.Canvas().Brush.Color = clRed;
    F.Canvas().FillRect(QRect(0, 0, 6, 3));
    F.SetPixelFormat(pf24bit);
    auto Gif = NewQuantizedGif();
    AppendGifFrame(F, *Gif, 4, clWhite, false, 2);
    AppendGifFrame(F, *Gif, 4, clWhite, false, 2);
    const QString Made = Root + "made.gif";
    ASSERT_TRUE(Gif->SaveToWideFile(Made));
    QFile MadeFile(Made);
    ASSERT_TRUE(MadeFile.open(QIODevice::ReadOnly));
    TLocalHttpServer Material;
    const QByteArray Bytes = MadeFile.readAll();
    Material.Reply("/t/tex.gif", 200, "image/gif", Bytes);
    Material.Reply("/t/missing.gif", 404, "text/plain", "missing");
    const QString Preset = "Type=1,w=Tex,File=" + Material.Url("/t/tex.gif");
    ASSERT_TRUE(Form->AddObjectFromPreset(Preset, true));
    // Forced again: downloaded again although the file exists.
    Now += 2000;
    ASSERT_TRUE(Form->AddObjectFromPreset(Preset, true));
    EXPECT_EQ(Material.RequestCount(), 2);
    // A re-render keeps the file.
    Form->RerenderCurrentObject();
    EXPECT_EQ(Material.RequestCount(), 2);
    Now += 2000;
    EXPECT_FALSE(Form->AddObjectFromPreset("Type=1,w=Tex,File=" + Material.Url("/t/missing.gif"), true));
    EXPECT_EQ(Material.RequestCount(), 3);
    EXPECT_TRUE(Form->TexturePath.isEmpty());
    Form->SaveAnimation(2);
    ASSERT_EQ(Shared.size(), 1);
    EXPECT_EQ(FramesOf(Shared[0]), 2);
}

// A playing object whose frames restore to the background shows each frame
// alone: a later, smaller frame leaves no trace of the larger first one.
TEST_F(GifWordWindow, PlayingObjectsShowNoEarlierFrame)
{
    auto Gif = NewQuantizedGif();
    for (const QRect &Red : {QRect(2, 2, 16, 16), QRect(8, 8, 4, 4)}) {
        TBitmap F;
        White(F, 20, 20);
        F.Canvas().Brush.Color = clRed;
        F.Canvas().FillRect(Red);
        F.SetPixelFormat(pf24bit);
        AppendGifFrame(F, *Gif, 2, clWhite, true, 2);
    }
    TGifView View;
    View.resize(20, 20);
    View.SetGif(std::move(Gif));
    const auto RedAt = [&View](int X, int Y) { return QColor(View.grab().toImage().pixel(X, Y)) == QColor(Qt::red); };
    // Bounded for a broken build only: the frames change every 20 ms.
    const QDeadlineTimer Limit(20000);
    while (!RedAt(3, 3) && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(RedAt(3, 3));
    while ((RedAt(3, 3) || !RedAt(9, 9)) && !Limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(RedAt(3, 3));
    EXPECT_TRUE(RedAt(9, 9));
}

// Objects show the picture below them where their background colour is.
TEST_F(GifWordWindow, ObjectsLetThePictureShowThrough)
{
    QWidget Parent;
    Parent.resize(20, 20);
    Parent.setAutoFillBackground(true);
    QPalette Red;
    Red.setColor(QPalette::Window, Qt::red);
    Parent.setPalette(Red);
    auto *View = new TGifView(&Parent);
    View->setGeometry(0, 0, 20, 20);
    TBitmap B;
    White(B, 20, 20);
    std::fill_n(B.ScanLine(10) + 10 * 3, 3, uint8_t(0));
    View->SetBitmap(B);
    View->SetCornerTransparent(true);
    const QImage Shot = Parent.grab().toImage();
    EXPECT_EQ(QColor(Shot.pixel(1, 1)), QColor(Qt::red));
    EXPECT_EQ(QColor(Shot.pixel(10, 10)), QColor(Qt::black));
}

} // namespace animation_test_gifword
