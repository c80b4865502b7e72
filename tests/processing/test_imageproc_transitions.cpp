// Transition effects: every frame rule at its first, middle and last frame,
// random dots and boxes, pan and zoom, the ticking with a stepped clock, and
// the image view showing the frames.
#include "platform/rtl/Random.h"
#include "tests/common/PxTestColors.h"
#include "processing/imageproc/transitions.h"
#include "processing/views/PixKitView.h"
#include "test_pixkitproc_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using pxtest::Pixel24;
using pxtest::SetPixel24;

namespace {

constexpr int W = 16, H = 8;
constexpr TColor BackColour = 0x204060; // red 0x60, green 0x40, blue 0x20
const TPxRGB B{0x20, 0x40, 0x60};
using PxTestColors::Red;

// Source and target say where each pixel came from: red and green carry the
// position, blue which picture.
TPxRGB S(int X, int Y) { return TPxRGB{0x11, uint8_t(Y * 20), uint8_t(X * 10)}; }
TPxRGB T(int X, int Y) { return TPxRGB{0xEE, uint8_t(Y * 20 + 3), uint8_t(X * 10 + 5)}; }

TPxRGB Mix(const TPxRGB &A, const TPxRGB &C, int P)
{
    auto m = [P](int a, int c) { return uint8_t((a * (1024 - P) + c * P) >> 10); };
    return TPxRGB{m(A.b, C.b), m(A.g, C.g), m(A.r, C.r)};
}

void Paint(TPxBitmap &Bmp, int Width, int Height, TPxRGB (*F)(int, int))
{
    Bmp.Allocate(Width, Height, px24RGB);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            SetPixel24(Bmp, x, y, F(x, y));
}

// A view that counts its paint lock and keeps every frame shown on it.
class TTransitionView : public pxtest::TFakeView {
public:
    TTransitionView() { Bk = BackColour; }
    int Locks = 0;
    std::vector<std::vector<uint8_t>> Shown;
    void LockPaint() override { ++Locks; }
    void UnlockPaint() override { --Locks; }
    void PaintTransitionFrame(const TPxBitmap &Frame) override { Shown.push_back(pxtest::Rows(Frame)); }
};

using TExpect = std::function<TPxRGB(int X, int Y)>;

std::vector<uint8_t> Expected(const TExpect &E, int Width = W, int Height = H)
{
    TPxBitmap b(Width, Height, px24RGB);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            SetPixel24(b, x, y, E(x, y));
    return pxtest::Rows(b);
}

const TExpect First = [](int x, int y) { return S(x, y); };
const TExpect Last = [](int x, int y) { return T(x, y); };
bool In(int X, int Y, int X1, int Y1, int X2, int Y2) { return X >= X1 && X < X2 && Y >= Y1 && Y < Y2; }

struct TRule {
    TPxTransitionType Type;
    TExpect First, Middle, Last; // at progress 0, 512 and 1024
};

// The 16 x 8 frame at progress 512: half of each distance, a 8 x 4 centre block.
const TRule Rules[] = {
    {iettCrossDissolve, First, [](int x, int y) { return Mix(S(x, y), T(x, y), 512); }, Last},
    {iettFadeOut, First, [](int x, int y) { return Mix(S(x, y), B, 512); }, [](int, int) { return B; }},
    {iettFadeIn, [](int, int) { return B; }, [](int x, int y) { return Mix(B, T(x, y), 512); }, Last},
    {iettFadeOutIn, First, [](int, int) { return B; }, Last},
    {iettLeftRight1, First, [](int x, int y) { return x < 8 ? T(x, y) : S(x, y); }, Last},
    // The line of the wipes with a line is drawn at progress 0 too.
    {iettLeftRight2, [](int x, int y) { return x == 0 ? Red : S(x, y); }, [](int x, int y) { return x < 8 ? T(x, y) : x == 8 ? Red : S(x, y); }, Last},
    {iettRightLeft1, First, [](int x, int y) { return x >= 8 ? T(x, y) : S(x, y); }, Last},
    {iettRightLeft2, First, [](int x, int y) { return x > 8 ? T(x, y) : x == 8 ? Red : S(x, y); },
     [](int x, int y) { return x == 0 ? Red : T(x, y); }},
    {iettUpDown1, First, [](int x, int y) { return y < 4 ? T(x, y) : S(x, y); }, Last},
    {iettUpDown2, [](int x, int y) { return y == 0 ? Red : S(x, y); }, [](int x, int y) { return y < 4 ? T(x, y) : y == 4 ? Red : S(x, y); }, Last},
    {iettDownUp1, First, [](int x, int y) { return y >= 4 ? T(x, y) : S(x, y); }, Last},
    {iettDownUp2, First, [](int x, int y) { return y > 4 ? T(x, y) : y == 4 ? Red : S(x, y); },
     [](int x, int y) { return y == 0 ? Red : T(x, y); }},
    {iettFromUpLeft, First, [](int x, int y) { return x < 8 && y < 4 ? T(x + 8, y + 4) : S(x, y); }, Last},
    {iettFromUpRight, First, [](int x, int y) { return x >= 8 && y < 4 ? T(x - 8, y + 4) : S(x, y); }, Last},
    {iettFromBottomLeft, First, [](int x, int y) { return x < 8 && y >= 4 ? T(x + 8, y - 4) : S(x, y); }, Last},
    {iettFromBottomRight, First, [](int x, int y) { return x >= 8 && y >= 4 ? T(x - 8, y - 4) : S(x, y); },
     Last},
    {iettMoveLeftRight1, First, [](int x, int y) { return x < 8 ? T(x + 8, y) : S(x - 8, y); }, Last},
    {iettMoveLeftRight2, First, [](int x, int y) { return x < 8 ? T(x, y) : S(x - 8, y); }, Last},
    {iettMoveRightLeft1, First, [](int x, int y) { return x < 8 ? S(x + 8, y) : T(x - 8, y); }, Last},
    {iettMoveRightLeft2, First, [](int x, int y) { return x < 8 ? S(x, y) : T(x - 8, y); }, Last},
    {iettMoveUpDown1, First, [](int x, int y) { return y < 4 ? T(x, y + 4) : S(x, y - 4); }, Last},
    {iettMoveUpDown2, First, [](int x, int y) { return y < 4 ? T(x, y) : S(x, y - 4); }, Last},
    {iettMoveDownUp1, First, [](int x, int y) { return y < 4 ? S(x, y + 4) : T(x, y - 4); }, Last},
    {iettMoveDownUp2, First, [](int x, int y) { return y < 4 ? S(x, y + 4) : T(x, y); }, Last},
    {iettCenter1, First, [](int x, int y) { return In(x, y, 4, 2, 12, 6) ? T(x, y) : S(x, y); }, Last},
    {iettCenter2, First, [](int x, int y) { return In(x, y, 4, 2, 12, 6) ? S(x, y) : T(x, y); }, Last},
    // The zooms halve the whole picture: 2 x 2 averages land on whole values.
    {iettCenterZoom1, First,
     [](int x, int y) {
         return In(x, y, 4, 2, 12, 6) ? TPxRGB{0xEE, uint8_t(40 * (y - 2) + 13), uint8_t(20 * (x - 4) + 10)}
                                      : S(x, y);
     },
     Last},
    {iettCenterZoom2, First,
     [](int x, int y) {
         return In(x, y, 4, 2, 12, 6) ? TPxRGB{0x11, uint8_t(40 * (y - 2) + 10), uint8_t(20 * (x - 4) + 5)}
                                      : T(x, y);
     },
     Last},
};

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Paint(Source, W, H, S);
        Paint(Target, W, H, T);
        Fx.Clock = [this] { return Now; };
        Fx.OnTransitionStop = [this](TPxView *Sender) {
            EXPECT_EQ(Sender, &View);
            ++Stops;
        };
        Fx.OnTransitionStep = [this](TPxView *, int Step) { Steps.push_back(Step); };
    }

    TPxBitmap Source, Target;
    TTransitionView View;
    TPxTransitionEffects Fx{View};
    uint32_t Now = 0xFFFFFF00u; // the tick count wraps during the run
    int Stops = 0;
    std::vector<int> Steps;
};

} // namespace

TEST_F(TransitionTest, FirstMiddleAndLastFrameOfEveryRule)
{
    for (const TRule &rule : Rules) {
        SCOPED_TRACE(int(rule.Type));
        ASSERT_TRUE(Fx.Start(Source, Target, rule.Type, W, H));
        Fx.ComposeFrame(0);
        EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected(rule.First)) << "first";
        Fx.ComposeFrame(512);
        EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected(rule.Middle)) << "middle";
        Fx.ComposeFrame(1024);
        EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected(rule.Last)) << "last";
        Fx.Stop();
    }
}

TEST_F(TransitionTest, RandomPointsAndBoxes)
{
    auto isSourceOrTarget = [](const TPxBitmap &F, int X, int Y) {
        const TPxRGB c = Pixel24(F, X, Y);
        return c == S(X, Y) || c == T(X, Y);
    };

    SetRandSeed(1234);
    ASSERT_TRUE(Fx.Start(Source, Target, iettRandomPoints, W, H));
    Fx.ComposeFrame(0);
    EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected(First));
    EXPECT_EQ(RandSeed(), 1234); // progress 0 draws nothing
    Fx.ComposeFrame(512);
    EXPECT_EQ(Fx.DotsDone(), 23); // Round(512 * 16 * (512 / 180) / 1024) a row
    Fx.ComposeFrame(1024);
    EXPECT_EQ(Fx.DotsDone(), 91); // Round(1024 * 16 / 180)
    // 91 random columns in each of the 8 rows, one draw each.
    int32_t seed = 1234;
    for (int i = 0; i < 91 * H; ++i)
        seed = int32_t(uint32_t(seed) * 134775813u + 1u);
    EXPECT_EQ(RandSeed(), seed);
    int fromTarget = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ASSERT_TRUE(isSourceOrTarget(Fx.Frame(), x, y));
            fromTarget += Pixel24(Fx.Frame(), x, y) == T(x, y);
        }
    EXPECT_GT(fromTarget, W * H * 9 / 10);

    // Boxes are whole 8 x 8 blocks of the target at multiples of 8.
    ASSERT_TRUE(Fx.Start(Source, Target, iettRandomBoxes, W, H));
    EXPECT_EQ(Fx.DotsDone(), 0);
    Fx.ComposeFrame(700);
    EXPECT_EQ(Fx.DotsDone(), 5); // Round(700 * (16 * 8 div 64) * (700 / 180) / 1024)
    Fx.ComposeFrame(1024);
    EXPECT_EQ(Fx.DotsDone(), 11);
    for (const int bx : {0, 8}) {
        const bool target = Pixel24(Fx.Frame(), bx, 0) == T(bx, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = bx; x < bx + 8; ++x)
                EXPECT_EQ(Pixel24(Fx.Frame(), x, y), target ? T(x, y) : S(x, y));
    }
}

TEST_F(TransitionTest, PanZoom)
{
    // 40 x 20 picture whose 2 x 2 averages are whole values.
    TPxBitmap full;
    Paint(full, 40, 20, [](int x, int y) { return TPxRGB{0x77, uint8_t(y * 12), uint8_t(x * 6)}; });
    const TExpect halved = [](int x, int y) { return TPxRGB{0x77, uint8_t(24 * y + 6), uint8_t(12 * x + 3)}; };

    // From the whole picture to its centre part.
    ASSERT_TRUE(Fx.StartPanZoom(full, {0, 0, 40, 20}, {10, 5, 30, 15}, 20, 10));
    Fx.ComposeFrame(0);
    EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected(halved, 20, 10));
    Fx.ComposeFrame(512); // part (5, 2)-(35, 17) over the whole frame
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Pixel24(Fx.Frame(), x, y).b, 0x77);
    Fx.ComposeFrame(1024);
    EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected([](int x, int y) {
                  return TPxRGB{0x77, uint8_t((y + 5) * 12), uint8_t((x + 10) * 6)};
              }, 20, 10));

    // A part reaching left of the picture is fitted into the frame, centred
    // over the background: 30 x 20 at half scale is 15 x 10 at column 2.
    ASSERT_TRUE(Fx.StartPanZoom(full, {-10, 0, 30, 20}, {-10, 0, 30, 20}, 20, 10));
    Fx.ComposeFrame(300);
    EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected([&](int x, int y) {
                  return x >= 2 && x < 17 ? halved(x - 2, y) : B;
              }, 20, 10));

    // Empty and inverted parts clear the frame and draw nothing.
    for (const TPxTransitionRect r : {TPxTransitionRect{-5, -5, -8, -8}, TPxTransitionRect{-3, 0, 0, 10}}) {
        ASSERT_TRUE(Fx.StartPanZoom(full, r, r, 20, 10));
        Fx.ComposeFrame(512);
        EXPECT_EQ(pxtest::Rows(Fx.Frame()), Expected([](int, int) { return B; }, 20, 10));
    }
    // A pan and zoom ends without painting a target.
    Fx.UpdateAtEnd = true;
    View.Shown.clear();
    Fx.Tick();
    Now += 1000;
    Fx.Tick();
    EXPECT_FALSE(Fx.Running());
    EXPECT_EQ(View.Shown.size(), 2u);
}

TEST_F(TransitionTest, TicksWithASteppedClock)
{
    Fx.UpdateAtEnd = true;
    ASSERT_TRUE(Fx.Start(Source, Target, iettLeftRight1, W, H));
    EXPECT_TRUE(Fx.Running());
    EXPECT_TRUE(Fx.TimerActive());
    EXPECT_EQ(View.Locks, 1);

    Fx.Tick();
    EXPECT_EQ(Fx.Progress(), 0);
    Now += 500;
    Fx.Tick(); // draws progress 0 once more, then learns the time
    EXPECT_EQ(Fx.Progress(), 512);
    Fx.Tick();
    Now += 500;
    Fx.Tick(); // the duration has passed: the target is shown and the transition ends
    EXPECT_EQ(Steps, (std::vector<int>{0, 0, 512, 512}));
    EXPECT_EQ(Fx.FrameCount(), 4);
    const std::vector<uint8_t> middle = Expected([](int x, int y) { return x < 8 ? T(x, y) : S(x, y); });
    EXPECT_EQ(View.Shown, (std::vector<std::vector<uint8_t>>{Expected(First), Expected(First), middle, middle,
                                                             Expected(Last)}));
    EXPECT_FALSE(Fx.Running());
    EXPECT_FALSE(Fx.TimerActive());
    EXPECT_EQ(View.Locks, 0);
    EXPECT_EQ(View.Updates, 1);
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(Fx.Frame().Width(), 1);
    EXPECT_EQ(Fx.SourceShot().Height(), 1);

    // Idle: stopping and ticking do nothing.
    Fx.Stop();
    Fx.Tick();
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(View.Locks, 0);

    // Every transition ends on the new picture when it updates at the end.
    for (int type = iettCrossDissolve; type < iettPanZoom; ++type) {
        SCOPED_TRACE(type);
        View.Shown.clear();
        ASSERT_TRUE(Fx.Start(Source, Target, TPxTransitionType(type), W, H));
        Fx.Tick();
        for (const TRule &rule : Rules) {
            if (rule.Type == type) {
                EXPECT_EQ(View.Shown.back(), Expected(rule.First));
            }
        }
        Now += 1000;
        Fx.Tick();
        EXPECT_EQ(View.Shown.back(), Expected(Last));
        EXPECT_FALSE(Fx.Running());
    }
    EXPECT_EQ(View.Locks, 0);
}

TEST_F(TransitionTest, StartsRefusedAndRestarted)
{
    EXPECT_FALSE(Fx.Start(Source, Target, iettNone, W, H));
    EXPECT_FALSE(Fx.Start(Source, Target, iettPanZoom, W, H));
    EXPECT_FALSE(Fx.Start(Source, Target, TPxTransitionType(40), W, H));
    EXPECT_FALSE(Fx.Start(Source, Target, iettCrossDissolve, 0, H));
    EXPECT_FALSE(Fx.StartPanZoom(TPxBitmap(), {}, {}, W, H));
    EXPECT_FALSE(Fx.Running());
    EXPECT_EQ(View.Locks, 0);

    // A start while running ends the running one first; pictures of another
    // size sit at the top left over the background.
    ASSERT_TRUE(Fx.Start(Source, Target, iettCrossDissolve, W, H));
    TPxBitmap small;
    Paint(small, 4, 2, S);
    ASSERT_TRUE(Fx.Start(small, Target, iettFadeIn, W, H));
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(View.Locks, 1);
    EXPECT_EQ(pxtest::Rows(Fx.SourceShot()), Expected([](int x, int y) { return x < 4 && y < 2 ? S(x, y) : B; }));

    // A step handler may end the transition; nothing more is drawn then.
    Fx.OnTransitionStep = [this](TPxView *, int) { Fx.Stop(); };
    Fx.Tick();
    EXPECT_FALSE(Fx.Running());
    EXPECT_TRUE(View.Shown.empty());
    EXPECT_EQ(View.Locks, 0);
}

TEST(TransitionTiming, ProgressCurves)
{
    struct TCase {
        int64_t Elapsed;
        int Duration;
        TPxTransitionTiming Timing;
        int Expected;
    };
    const TCase cases[] = {
        {0, 1000, ttLinear, 0},          {500, 1000, ttLinear, 512},        {999, 1000, ttLinear, 1022},
        {3000, 1000, ttLinear, 1024},    {0, 1000, ttExponential, 6},       {500, 1000, ttExponential, 82},
        {1000, 1000, ttExponential, 1003}, {0, 1000, ttLogarithmic, 0},     {1, 1000, ttLogarithmic, 0},     {10, 1000, ttLogarithmic, 85},
        {100, 1000, ttLogarithmic, 556}, {10, 100, ttLogarithmic, 556},     {1000, 1000, ttLogarithmic, 1024},
        {500, 0, ttLinear, 1024},        {500, 1000, TPxTransitionTiming(9), 512},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(PxTransitionProgress(c.Elapsed, c.Duration, c.Timing), c.Expected)
            << c.Elapsed << "/" << c.Duration << " timing " << int(c.Timing);
}

TEST(TransitionView, ShowsFramesAndStopsWhenThePictureChanges)
{
    TPixKitView view;
    view.resize(W, H);
    view.SetBackground(BackColour);
    EXPECT_EQ(view.TransitionEffects(), nullptr);
    int stops = 0;
    view.SetOnTransitionStop([&](TPxView *Sender) {
        EXPECT_EQ(Sender, &view);
        ++stops;
    });
    TPxTransitionEffects *fx = view.TransitionEffects();
    ASSERT_NE(fx, nullptr);
    view.SetOnTransitionStep([](TPxView *, int) {});
    EXPECT_EQ(view.TransitionEffects(), fx);

    TPxBitmap source, target;
    Paint(source, W, H, S);
    Paint(target, W, H, T);
    uint32_t now = 0;
    fx->Clock = [&] { return now; };
    ASSERT_TRUE(fx->Start(source, target, iettCenter1, W, H));
    EXPECT_EQ(view.PaintLockCount(), 1);
    now = 500;
    fx->Tick();
    fx->Tick(); // progress 512: the target's centre block over the source
    const QImage shown = view.grab().toImage();
    auto at = [&](int X, int Y) {
        const QRgb c = shown.pixel(X, Y);
        return TPxRGB{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))};
    };
    EXPECT_EQ(at(6, 3), T(6, 3));
    EXPECT_EQ(at(1, 1), S(1, 1));

    // The picture is changed: the transition ends and the view paints its picture.
    pxtest::FillSolid24(view.IOBitmap(), W, H, TPxRGB{0x33, 0x33, 0x33});
    view.ImageChange();
    EXPECT_FALSE(fx->Running());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(view.PaintLockCount(), 0);
    const QImage after = view.grab().toImage();
    EXPECT_EQ(qBlue(after.pixel(6, 3)), 0x33);
}
