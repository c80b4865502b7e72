// Effects by number: the parameter split, the presets and parameterised
// effects, the frame renders and the transition variant.
#include "animation/uSlideEffect.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffectByNumber.h"
#include "tests/processing/test_effects_common.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

QStringList Messages;

void RecordMessage(const QString &Text) { Messages << Text; }

// Catches the failure messages for the length of a test.
class EffectByNumber : public ::testing::Test {
protected:
    void SetUp() override
    {
        Messages.clear();
        FPrevious = SetEffectMessageHandler(RecordMessage);
    }
    void TearDown() override { SetEffectMessageHandler(FPrevious); }

private:
    TEffectMessageHandler FPrevious = nullptr;
};

std::vector<std::string> Fields(const AnsiString &Text)
{
    const TStringList List = SplitEffectParams(Text);
    std::vector<std::string> Out;
    for (int i = 0; i < List.Count(); ++i)
        Out.push_back(List[i]);
    return Out;
}

// Bytes of any pixel format, row by row.
std::vector<uint8_t> RawBytes(const TBitmap &B)
{
    const int Bpp = B.PixelFormat() == pf32bit ? 4 : 3;
    std::vector<uint8_t> Out;
    for (int y = 0; y < B.Height(); ++y)
        Out.insert(Out.end(), B.ScanLine(y), B.ScanLine(y) + Bpp * B.Width());
    return Out;
}

} // namespace

TEST(EffectParams, CommaTextSplit)
{
    using V = std::vector<std::string>;
    const V e(9, "");
    auto Padded = [&](V Head) {
        while (Head.size() < 9)
            Head.push_back("");
        return Head;
    };
    const struct {
        const char *Name;
        AnsiString Text;
        V Want;
    } Cases[] = {
        {"empty text", "", e},
        {"plain", "20,10,clRed", Padded({"20", "10", "clRed"})},
        {"a blank ends a field", "1 2", Padded({"1", "2"})},
        {"blanks around fields", "  1 ,\t2  ", Padded({"1", "2"})},
        {"control character ends a field", "1\x01" "2", Padded({"1", "2"})},
        {"quoted comma", "\"a,b\",c", Padded({"a,b", "c"})},
        {"quoted blank", "\"a b\"", Padded({"a b"})},
        {"doubled quote", "\"say \"\"hi\"\"\",x", Padded({"say \"hi\"", "x"})},
        {"two commas", "1,,3", Padded({"1", "", "3"})},
        {"leading comma", ",2", Padded({"", "2"})},
        {"trailing comma", "1,2,3,4,5,6,7,8,9,", V{"1", "2", "3", "4", "5", "6", "7", "8", "9", ""}},
        {"eleven fields", "a,b,c,d,e,f,g,h,i,j,k", V{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
        {"NUL ends the text", AnsiString("1,2\0,3", 6), Padded({"1", "2"})},
    };
    for (const auto &c : Cases)
        EXPECT_EQ(Fields(c.Text), c.Want) << c.Name;
}

TEST_F(EffectByNumber, MissingColourShowsTheNumberAndLeavesThePicture)
{
    for (const int Number : {210, 224, 225}) {
        Messages.clear();
        TBitmap b, orig;
        MakeNoise(b, 12, 9);
        orig.Assign(b);
        ApplyEffectByNumber(b, Number, "");
        EXPECT_EQ(Messages, QStringList{QString::number(Number)}) << Number;
        EXPECT_EQ(PixelBytes(b), PixelBytes(orig)) << Number;
    }
    // An unreadable colour stops the effect the same way; a good one runs it.
    TBitmap b, orig;
    MakeNoise(b, 12, 9);
    orig.Assign(b);
    Messages.clear();
    ApplyEffectByNumber(b, 225, "4,10,notacolour");
    EXPECT_EQ(Messages, QStringList{"225"});
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
    Messages.clear();
    ApplyEffectByNumber(b, 225, "4,10,clRed");
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_NE(PixelBytes(b), PixelBytes(orig));
}

TEST_F(EffectByNumber, WeaveTextureFromTheProgramFolder)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const AnsiString Saved = FolderText(FolderData.ProgramFolder);
    ASSERT_TRUE(SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/")));
    TBitmap b, orig;
    MakeNoise(b, 30, 24);
    orig.Assign(b);
    // No texture file: the weave leaves the picture, and it is no failure.
    ApplyEffectByNumber(b, 224, "6,3,clRed");
    EXPECT_EQ(PixelBytes(b), PixelBytes(orig));
    EXPECT_TRUE(Messages.isEmpty());

    TBitmap texture;
    MakeTapeTexture(texture, 16, 16);
    ASSERT_TRUE(QDir(Dir.path()).mkpath("EffLib"));
    const QString File = Dir.path() + "/EffLib/interTexture.gif";
    ASSERT_TRUE(SavePictureFile(texture, File, 2, QString(), 5, 0, 0));
    TBitmap loaded, want;
    ASSERT_TRUE(LoadPictureFile(loaded, File, 1));
    want.Assign(orig);
    ApplyInterweave(want, loaded, 6, 3, clRed, 0, 0);
    ApplyEffectByNumber(b, 224, "6,3,clRed");
    SetFolderText(FolderData.ProgramFolder, Saved);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want));
    EXPECT_NE(PixelBytes(b), PixelBytes(orig));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(EffectByNumber, FieldsAndDefaultsReachTheRoutine)
{
    TBitmap b, want;
    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 201, "");
    FastBlur(want, 5);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "201 default passes";

    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 202, "30,9");
    MotionBlur(want, 30, 9);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "202 angle and length";

    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 218, "300,128,x");  // bytes: 300 -> 44; x -> 255
    ApplyTwoTone(want, 44, 128, 255, 0, 0, 0);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "218 colour bytes";

    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 221, "");
    ThresholdToTwoColors(want, 128, 255, 255, 255, 0, 0, 0);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "221 default level";

    TZyImageProc Proc;
    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 210, "3,4,40,clYellow");
    Proc.BumpMap(want, 3, 4, 40, clYellow);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "210 light";

    MakeNoise(b, 16, 12);
    want.Assign(b);
    ApplyEffectByNumber(b, 222, "20,-30,5");
    Proc.AdjustHSL(want, 20, -30, 5);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << "222 hue, saturation, lightness";
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(EffectByNumber, PixelateCells)
{
    TBitmap b;
    MakeNoise(b, 20, 15);
    ApplyEffectByNumber(b, 203, "7");
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(GetRgb(b, x, y), GetRgb(b, x / 7 * 7, y / 7 * 7)) << x << "," << y;
    EXPECT_NE(GetRgb(b, 6, 0), GetRgb(b, 7, 0));
    EXPECT_NE(GetRgb(b, 0, 6), GetRgb(b, 0, 7));

    // A cell of 0 or less counts as one pixel.
    TBitmap one;
    MakeNoise(one, 10, 8);
    ApplyEffectByNumber(one, 203, "1");
    for (const char *Cell : {"0", "-3", "-2147483648"}) {
        TBitmap c;
        MakeNoise(c, 10, 8);
        ApplyEffectByNumber(c, 203, Cell);
        EXPECT_EQ(PixelBytes(c), PixelBytes(one)) << Cell;
    }
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(EffectByNumber, UnknownNumbersDoNothing)
{
    for (const int Number : {0, 30, 200, 230, 399, -1, 400, 429}) {
        TBitmap b, orig;
        MakeNoise(b, 10, 8);
        orig.Assign(b);
        ApplyEffectByNumber(b, Number, "clRed,\"x\",5");
        EXPECT_EQ(PixelBytes(b), PixelBytes(orig)) << Number;
    }
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(EffectByNumber, WaveSizeFollowsThePicture)
{
    // m = min(20, max((W + H) div 300, 2)).
    const struct {
        int W, H, M;
    } Cases[] = {{100, 100, 2}, {900, 600, 5}, {6900, 4, 20}};
    for (const auto &c : Cases) {
        TBitmap b, want, other;
        MakeNoise(b, c.W, c.H);
        want.Assign(b);
        other.Assign(b);
        ApplyEffectByNumber(b, 13, "");
        ApplyWave(want, nullptr, c.M, c.M, c.M);
        EXPECT_EQ(PixelBytes(b), PixelBytes(want)) << c.W << "x" << c.H;
        const int Wrong = c.M == 20 ? 23 : c.M + 1; // 23 is the unclamped value
        ApplyWave(other, nullptr, Wrong, Wrong, Wrong);
        EXPECT_NE(PixelBytes(b), PixelBytes(other)) << c.W << "x" << c.H;
    }
}

TEST_F(EffectByNumber, SepiaFollowUpsOnlyAfterSepia)
{
    TBitmap b, want;
    MakeNoise(b, 12, 10);
    want.Assign(b);
    ApplyEffectByNumber(b, 27, "");
    ASSERT_TRUE(SepiaToneEffect(want));
    TBitmap sepia;
    sepia.Assign(want);
    AdjustBrightContrast(want, -3, 15, 255, 0);
    TZyImageProc Proc;
    Proc.AdjustHSL(want, 0, 15, 0);
    EXPECT_EQ(PixelBytes(b), PixelBytes(want));
    EXPECT_NE(PixelBytes(b), PixelBytes(sepia));

    // A 32-bit picture: sepia refuses it, so nothing follows (the colour
    // step would have made it 24-bit).
    TBitmap c, orig;
    c.SetPixelFormat(pf32bit);
    c.SetSize(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 24; ++i)
            c.ScanLine(y)[i] = uint8_t(40 * y + 7 * i);
    orig.Assign(c);
    ApplyEffectByNumber(c, 27, "");
    EXPECT_EQ(c.PixelFormat(), pf32bit);
    EXPECT_EQ(RawBytes(c), RawBytes(orig));
}

TEST(FrameEffect, NumberModulo400PicksTheFormat)
{
    TBitmap frame, other, wantFrame, wantOther;
    MakeNoise(frame, 40, 30, 3);
    MakeNoise(other, 40, 30, 4);
    wantFrame.Assign(frame);
    wantOther.Assign(other);
    SetTransitionVariant(0, 0, 0);
    RenderFrameEffectByNumber(frame, other, 446, "10,40");
    EXPECT_EQ(frame.PixelFormat(), pf32bit);
    EXPECT_EQ(other.PixelFormat(), pf32bit);
    wantFrame.SetPixelFormat(pf32bit);
    wantOther.SetPixelFormat(pf32bit);
    SlideEffects[45].Draw(wantFrame, wantOther, QRect(0, 0, 40, 30), 10, 40);
    EXPECT_EQ(RawBytes(frame), RawBytes(wantFrame));

    RenderFrameEffectByNumber(frame, other, 447, "");
    EXPECT_EQ(frame.PixelFormat(), pf24bit);
    EXPECT_EQ(other.PixelFormat(), pf24bit);

    // Numbers that do nothing still set the formats.
    frame.SetPixelFormat(pf32bit);
    RenderFrameEffectByNumber(frame, other, -46, "");
    EXPECT_EQ(frame.PixelFormat(), pf24bit);
}

TEST(FrameEffect, StepFromTheFirstField)
{
    TBitmap frame0, other;
    MakeNoise(frame0, 120, 200, 5);
    MakeNoise(other, 120, 200, 6);
    const QRect R(0, 0, 120, 200);
    SetTransitionVariant(0, 0, 0);
    auto Drawn = [&](int Number, int Step, int Progress) {
        TBitmap f, o;
        f.Assign(frame0);
        o.Assign(other);
        f.SetPixelFormat(Number == 46 ? pf32bit : pf24bit);
        o.SetPixelFormat(f.PixelFormat());
        SetRandSeed(9); // some transitions draw at random
        SlideEffects[Number - 1].Draw(f, o, R, Step, Progress);
        return RawBytes(f);
    };
    auto Rendered = [&](int Number, const AnsiString &Params) {
        TBitmap f, o;
        f.Assign(frame0);
        o.Assign(other);
        SetRandSeed(9);
        RenderFrameEffectByNumber(f, o, Number, Params);
        return RawBytes(f);
    };
    bool StepSeen = false;
    for (int n = 1; n <= SlideEffectCount; ++n) {
        const auto Half = Rendered(n, "0.5,30");
        ASSERT_EQ(Half, Drawn(n, 100, 30)) << n;  // 200 x 0.5
        StepSeen = StepSeen || Half != Drawn(n, 99, 30);
    }
    EXPECT_TRUE(StepSeen) << "no transition depends on the step";
    for (const int n : {11, 25, 60}) {
        EXPECT_EQ(Rendered(n, "1"), Drawn(n, 1, 50)) << n;
        EXPECT_EQ(Rendered(n, ""), Drawn(n, 10, 50)) << n;
        // 0 or less would be a step of 0: one pixel.
        EXPECT_EQ(Rendered(n, "0,20"), Drawn(n, 1, 20)) << n;
        EXPECT_EQ(Rendered(n + 400, "-5,20"), Drawn(n, 1, 20)) << n;
    }
}

TEST(FrameEffect, ScaleCentresOnOther)
{
    TBitmap frame, other, orig, back;
    MakeNoise(frame, 40, 20, 7);
    MakeFlat(other, 60, 30, {10, 200, 30});
    orig.Assign(frame);
    back.Assign(other);
    RenderFrameEffectByNumber(frame, other, 601, "0.5");
    ResizeGraphic(orig, 20, 10, 0);
    ASSERT_EQ(frame.Width(), 60);
    ASSERT_EQ(frame.Height(), 30);
    EXPECT_EQ(PixelBytes(frame), PixelBytes(other));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool Inside = x >= 20 && x < 40 && y >= 10 && y < 20;
            ASSERT_EQ(GetRgb(other, x, y), Inside ? GetRgb(orig, x - 20, y - 10) : GetRgb(back, x, y))
                << x << "," << y;
        }
}

TEST(FrameEffect, ScaleIsBounded)
{
    TBitmap src, back;
    MakeNoise(src, 40, 20, 7);
    MakeFlat(back, 60, 30, {10, 200, 30});
    // A scale of 0 or less leaves one pixel, centred.
    for (const char *k : {"0", "-2"}) {
        TBitmap frame, other, dot;
        frame.Assign(src);
        other.Assign(back);
        dot.Assign(src);
        ResizeGraphic(dot, 1, 1, 0);
        RenderFrameEffectByNumber(frame, other, 201, k);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(GetRgb(frame, x, y), x == 29 && y == 14 ? GetRgb(dot, 0, 0) : GetRgb(back, x, y)) << k;
    }
    // An enlargement stops at 8 times Other's size: 480 x 240 here.
    TBitmap frame, other, big;
    frame.Assign(src);
    other.Assign(back);
    big.Assign(src);
    ResizeGraphic(big, 480, 240, 0);
    RenderFrameEffectByNumber(frame, other, 201, "1e9");
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(GetRgb(frame, x, y), GetRgb(big, x + 210, y + 105)) << x << "," << y;
}

TEST(FrameEffect, TurnAndFlip)
{
    TBitmap src;
    MakeNoise(src, 6, 4, 8);
    // 9 with 90: TZyImageProc turns by 360 - 90 = 270 degrees, i.e. clockwise.
    TBitmap frame, other, want;
    frame.Assign(src);
    MakeFlat(other, 8, 8, {1, 2, 3});
    want.Assign(src);
    RotateRightBitmap(want);
    RenderFrameEffectByNumber(frame, other, 202, "9,90");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(GetRgb(frame, x + 2, y + 1), GetRgb(want, x, y)) << x << "," << y;
    EXPECT_EQ(GetRgb(frame, 0, 0), (TRgb{1, 2, 3}));

    // 45 degrees: the corners uncovered by the turn are white.
    frame.Assign(src);
    MakeFlat(other, 20, 20, {1, 2, 3});
    RenderFrameEffectByNumber(frame, other, 202, "9,45");
    EXPECT_EQ(GetRgb(frame, 6, 6), (TRgb{255, 255, 255}));

    // The quarter turns and flips, then fitted into Other with f2 = 1.
    const struct {
        const char *Field;
        void (*Op)(TBitmap &);
    } Cases[] = {{"0", RotateLeftBitmap}, {"1", Rotate180Bitmap}, {"2", RotateRightBitmap},
                 {"3", MirrorBitmap},     {"4", FlipBitmap}};
    for (const auto &c : Cases) {
        frame.Assign(src);
        MakeFlat(other, 6, 4, {1, 2, 3});
        want.Assign(src);
        c.Op(want);
        int W = 0, H = 0;
        FitGraphicSize(want, 6, 4, W, H);
        ResizeGraphic(want, W, H, 0);
        RenderFrameEffectByNumber(frame, other, 202, AnsiString(c.Field) + ",0,1");
        const int X = (6 - W) / 2, Y = (4 - H) / 2;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(GetRgb(frame, x + X, y + Y), GetRgb(want, x, y)) << c.Field;
    }
}

TEST(FrameEffect, TransitionVariant)
{
    TBitmap frame, other;
    MakeFlat(frame, 2, 2, {0, 0, 0});
    MakeFlat(other, 2, 2, {0, 0, 0});
    RenderFrameEffectByNumber(frame, other, 800, "1,3,5");
    EXPECT_EQ(TransitionAxis.load(), 1);
    EXPECT_EQ(TransitionDirection.load(), 3);
    EXPECT_EQ(TransitionPattern.load(), 5);

    SetRandSeed(12345);
    for (int i = 0; i < 50; ++i) {
        RandomizeTransitionVariant();
        const int Side = TransitionDirection.load();
        ASSERT_GE(Side, 0);
        ASSERT_LE(Side, 3);
        ASSERT_EQ(TransitionAxis.load(), Side / 2);
        ASSERT_GE(TransitionPattern.load(), 0);
        ASSERT_LE(TransitionPattern.load(), 5);
    }
    SetTransitionVariant(0, 0, 0);
}

// Stored frame effects can carry any text: no field value may make a routine
// read or write outside its bitmap (the sanitizers watch), divide by zero or
// allocate without bound.
TEST_F(EffectByNumber, HostileFieldsStayInsideTheBitmap)
{
    const char *Texts[] = {
        "0,0,0,0,0,0,0,0,0",
        "-1,-1,-1,-1,-1,-1,-1,-1,-1",
        "-2147483648,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648",
        "2147483647,2147483647,2147483647,2147483647,2147483647,2147483647",
        "99999999999,1e300,-1e300,x,\"\",,",
        "1,1,clRed,1,1,1",
        "100000,100000,clWhite,-100000,-100000,100000",
        "1e300,1e300,1e300",
        "-1e300,-1e300,-1e300",
        "0.0001,-7,clBlack,3",
    };
    const int Sizes[][2] = {{0, 0}, {1, 1}, {2, 1}, {1, 3}, {9, 7}, {40, 30}};
    SetRandSeed(1);
    for (const char *Text : Texts)
        for (const auto &S : Sizes)
            for (int Number = 201; Number <= 229; ++Number) {
                TBitmap b;
                MakeNoise(b, S[0], S[1]);
                SCOPED_TRACE(::testing::Message() << Number << " " << Text);
                ApplyEffectByNumber(b, Number, Text);
            }
    for (const char *Text : Texts)
        for (const auto &S : Sizes)
            for (const int Number : {0, 1, 11, 25, 46, 60, 70, 201, 202, 402}) {
                TBitmap frame, other;
                MakeNoise(frame, S[0], S[1], 2);
                MakeNoise(other, S[1] + 1, S[0], 3);
                RenderFrameEffectByNumber(frame, other, Number, Text);
                TBitmap f2, o2;  // transitions with equal sizes
                MakeNoise(f2, S[0], S[1], 2);
                MakeNoise(o2, S[0], S[1], 3);
                RenderFrameEffectByNumber(f2, o2, Number, Text);
            }
    SetTransitionVariant(0, 0, 0);
}
