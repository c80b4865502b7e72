// Selection rectangle: geometry per handle, modes, limits, marching ants.
#include "core/GraphicsClassUnit.h"
#include "core/ui/GraphicsClassUnit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <tuple>
#include <vector>

namespace {

const QRect Surface(0, 0, 400, 300);

SelectionOptions Opts(uint32_t Mode, double Ratio = 0)
{
    SelectionOptions o;
    o.Mode = Mode;
    o.Ratio = Ratio;
    return o;
}

TRectangleGeometry Make(const TEdgeRect &R, const SelectionOptions &O = {})
{
    TRectangleGeometry g(O);
    g.SetCorners({R.Left, R.Top}, {R.Right, R.Bottom}, Surface);
    return g;
}

QPoint HandleCentre(const TRectangleGeometry &G, int H)
{
    const TEdgeRect &r = G.Handles[H];
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

} // namespace

TEST(SelectionGeometry, HandlesAndCursors)
{
    TRectangleGeometry g = Make({10, 20, 110, 70});
    const TEdgeRect expected[8] = {{7, 17, 16, 26},  {55, 17, 65, 26},  {104, 17, 113, 26}, {7, 40, 16, 50},
                                   {104, 40, 113, 50}, {7, 64, 16, 73}, {55, 64, 65, 73},  {104, 64, 113, 73}};
    const Qt::CursorShape cursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                        Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                        Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
    for (int h = 0; h < 8; ++h) {
        EXPECT_EQ(g.Handles[h], expected[h]) << h;
        EXPECT_TRUE(g.SelectHandleAt(HandleCentre(g, h))) << h;
        EXPECT_EQ(g.ActiveHandle, h);
        EXPECT_EQ(g.CursorAt(HandleCentre(g, h)), cursors[h]) << h;
    }
    EXPECT_FALSE(g.SelectHandleAt({60, 45}));
    EXPECT_EQ(g.ActiveHandle, 8);
    EXPECT_EQ(g.CursorAt({60, 45}), Qt::SizeAllCursor);
    EXPECT_EQ(g.CursorAt({300, 200}), Qt::CrossCursor);
    EXPECT_TRUE(g.ContainsPoint({10, 20}));
    EXPECT_FALSE(g.ContainsPoint({110, 70}));
}

TEST(SelectionGeometry, FixedSizeHasNoHandles)
{
    TRectangleGeometry g = Make({10, 20, 110, 70}, Opts(2));
    EXPECT_FALSE(g.SelectHandleAt(HandleCentre(g, 7)));
    EXPECT_EQ(g.ActiveHandle, 8);
    EXPECT_EQ(g.CursorAt(HandleCentre(g, 0)), Qt::SizeAllCursor);  // inside the bounds
    EXPECT_EQ(g.CursorAt({8, 18}), Qt::CrossCursor);                // on handle 0, outside
    int pixels = 0;
    g.WalkOutline([&](int, int, bool) { ++pixels; });
    EXPECT_EQ(pixels, 2 * (100 - 1) + 2 * (50 - 1));  // the bounds only
}

TEST(SelectionGeometry, DraggingTopLeftPastBottomRightSwapsCorners)
{
    TRectangleGeometry g = Make({10, 10, 50, 50});
    ASSERT_TRUE(g.SelectHandleAt({10, 10}));
    g.Dragging = true;  // the owner has started resizing with handle 0
    g.DragWithin(Surface, {80, 90});
    EXPECT_EQ(g.Bounds, (TEdgeRect{50, 50, 80, 90}));
    EXPECT_EQ(g.ActiveHandle, 7);
    g.DragWithin(Surface, {100, 100});
    EXPECT_EQ(g.Bounds, (TEdgeRect{50, 50, 100, 100}));
}

TEST(SelectionGeometry, FirstDragPicksTheHandleUnderThePoint)
{
    TRectangleGeometry g = Make({10, 10, 50, 50});
    g.DragWithin(Surface, HandleCentre(g, 4));  // picks handle 4, moves the right edge
    EXPECT_EQ(g.ActiveHandle, 4);
    EXPECT_TRUE(g.Dragging);
    EXPECT_EQ(g.Bounds.Right, HandleCentre(Make({10, 10, 50, 50}), 4).x());
}

TEST(SelectionGeometry, HandleFollowsFlips)
{
    struct Case {
        int Handle;
        bool H, V;
        int Expected;
    } cases[] = {
        {0, true, false, 2}, {0, false, true, 5}, {0, true, true, 7}, {2, true, false, 0}, {2, false, true, 7},
        {2, true, true, 5},  {5, true, false, 7}, {5, false, true, 0}, {5, true, true, 2}, {7, true, false, 5},
        {7, false, true, 2}, {7, true, true, 0},  {1, false, true, 6}, {1, true, false, 1}, {6, false, true, 1},
        {3, true, false, 4}, {4, true, false, 3}, {3, false, true, 3}, {8, true, true, 8},
    };
    for (const Case &c : cases) {
        TRectangleGeometry g = Make({100, 100, 200, 200});
        g.ActiveHandle = uint8_t(c.Handle);
        const QPoint p1(c.H ? 200 : 100, c.V ? 200 : 100), p2(c.H ? 100 : 200, c.V ? 100 : 200);
        g.SetCorners(p1, p2, Surface);
        EXPECT_EQ(g.ActiveHandle, c.Expected) << c.Handle << " h" << c.H << " v" << c.V;
        EXPECT_EQ(g.Bounds, (TEdgeRect{100, 100, 200, 200}));
    }
}

TEST(SelectionGeometry, CornersOutsideTheSurfaceAreKept)
{
    TRectangleGeometry g = Make({10, 10, 50, 50});
    g.SetCorners({450, 20}, {500, 60}, Surface);  // left beyond the clip: x stays
    EXPECT_EQ(g.Bounds, (TEdgeRect{10, 20, 50, 60}));
}

TEST(SelectionGeometry, RatioModeByHandle)
{
    // Mode 1, ratio 2: dragging the right handle to 200 x 50 makes it 100 high.
    TRectangleGeometry g = Make({0, 0, 100, 50}, Opts(1, 2.0));
    ASSERT_TRUE(g.SelectHandleAt({100, 25}));
    g.Dragging = true;
    g.DragWithin(Surface, {200, 25});
    EXPECT_EQ(g.Bounds, (TEdgeRect{0, 0, 200, 100}));

    struct Case {
        int Handle;
        TEdgeRect Before, After;
    } cases[] = {
        {7, {0, 0, 100, 20}, {0, 0, 40, 20}},     // wider than 2: width follows the height
        {7, {0, 0, 100, 80}, {0, 0, 100, 50}},    // taller: height follows the width
        {0, {0, 0, 100, 20}, {60, 0, 100, 20}},
        {0, {0, 0, 100, 80}, {0, 30, 100, 80}},
        {1, {0, 0, 100, 20}, {60, 0, 100, 20}},
        {3, {0, 0, 100, 80}, {0, 30, 100, 80}},
        {6, {0, 0, 100, 20}, {0, 0, 40, 20}},
        {2, {0, 0, 100, 80}, {0, 30, 100, 80}},
        {2, {0, 30, 100, 80}, {0, 30, 100, 80}},  // already in ratio: y equals the top
        {5, {0, 0, 100, 20}, {60, 0, 100, 20}},
        {8, {0, 0, 100, 20}, {30, 0, 70, 20}},    // centred on the old width
        {8, {0, 0, 100, 80}, {0, 15, 100, 65}},   // centred on the old height
    };
    for (const Case &c : cases) {
        TRectangleGeometry s(Opts(1, 2.0));
        s.ActiveHandle = uint8_t(c.Handle);
        s.SetCorners({c.Before.Left, c.Before.Top}, {c.Before.Right, c.Before.Bottom}, Surface);
        EXPECT_EQ(s.Bounds, c.After) << "handle " << c.Handle;
    }

    // Zero height skips the constraint; a ratio of 0 is ignored.
    TRectangleGeometry flat = Make({0, 10, 100, 10}, Opts(1, 2.0));
    EXPECT_EQ(flat.Bounds, (TEdgeRect{0, 10, 100, 10}));
    TRectangleGeometry zero = Make({0, 0, 100, 80}, Opts(1, 0.0));
    EXPECT_EQ(zero.Bounds, (TEdgeRect{0, 0, 100, 80}));
}

TEST(SelectionGeometry, MovingAndTheSurfaceEdge)
{
    for (uint32_t mode : {1u, 2u}) {
        TRectangleGeometry g = Make({10, 10, 60, 40}, Opts(mode, 50.0 / 30.0));
        g.MoveWithin(Surface, -30, 0);
        EXPECT_EQ(g.Bounds, (TEdgeRect{0, 10, 50, 40})) << mode;
        EXPECT_TRUE(g.Moved);
        g.MoveWithin(Surface, 1000, 1000);
        EXPECT_EQ(g.Bounds, (TEdgeRect{350, 270, 400, 300})) << mode;
    }
    TRectangleGeometry free = Make({10, 10, 60, 40});
    free.MoveWithin(Surface, -30, 0);
    EXPECT_EQ(free.Bounds, (TEdgeRect{-20, 10, 30, 40}));
}

TEST(SelectionGeometry, LimitRectangle)
{
    TRectangleGeometry g = Make({30, 30, 100, 100});
    g.LimitEnabled = true;
    g.Limit = {20, 20, 180, 180};
    ASSERT_TRUE(g.SelectHandleAt({30, 30}));
    g.Dragging = true;
    g.DragWithin(Surface, {25, 5});
    EXPECT_EQ(g.Bounds, (TEdgeRect{25, 20, 100, 100}));

    g.MoveWithin(Surface, 200, -50);  // pushed back inside, size kept
    EXPECT_EQ(g.Bounds, (TEdgeRect{105, 20, 180, 100}));
}

TEST(SelectionGeometry, MarchingAntsMarchOneStepPerFrame)
{
    TRectangleGeometry g = Make({0, 0, 3, 3}, Opts(2));
    MarchingAntsPhase = 128;
    std::vector<std::tuple<int, int, bool>> frame1, frame2;
    g.WalkOutline([&](int x, int y, bool b) { frame1.push_back({x, y, b}); });
    EXPECT_EQ(MarchingAntsPhase, 64);
    g.WalkOutline([&](int x, int y, bool b) { frame2.push_back({x, y, b}); });
    const std::vector<std::tuple<int, int, bool>> expected1 = {
        {0, 0, false}, {0, 1, true}, {0, 2, true},  {1, 2, true},
        {2, 2, true},  {2, 1, true}, {2, 0, false}, {1, 0, false},
    };
    EXPECT_EQ(frame1, expected1);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::get<2>(frame2[i]), std::get<2>(frame1[(i + 7) % 8])) << i;
}

TEST(SelectionRectangle, DrawsSolidThenAnts)
{
    QWidget surface;
    surface.resize(120, 100);
    MarchingAntsPhase = 128;
    TRectangle rect({10, 10}, {60, 50}, &surface, Opts(2));
    EXPECT_TRUE(rect.OutlineTimer().isActive());
    EXPECT_EQ(rect.OutlineTimer().interval(), 300);
    EXPECT_EQ(rect.Bounds, (TEdgeRect{10, 10, 60, 50}));

    QImage img(120, 100, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    {
        TCanvas c(&img);
        rect.Refresh(c);
        c.FreeContext();
    }
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 128, 64));   // $4080FF
    EXPECT_EQ(img.pixel(59, 30), qRgb(255, 128, 64));
    EXPECT_EQ(img.pixel(30, 30), qRgb(0, 0, 255));      // inside untouched
    EXPECT_EQ(MarchingAntsPhase, 128);                  // the solid outline leaves the phase

    img.fill(qRgb(0, 0, 255));
    {
        TCanvas c(&img);
        rect.Refresh(c);
        c.FreeContext();
    }
    // Phase 128 steps back to 64; the first pixels are white, black, ...
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 11), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(10, 15), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(10, 16), qRgb(255, 255, 255));
    EXPECT_TRUE(rect.OutlineTimer().isActive());
    int outline = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x)
            outline += img.pixel(x, y) != qRgb(0, 0, 255);
    EXPECT_EQ(outline, 2 * 49 + 2 * 39);
}

TEST(SelectionRectangle, CanvasFormsUseTheCanvasSize)
{
    QWidget surface;
    surface.resize(200, 150);
    TRectangle rect({10, 10}, {60, 50}, &surface, Opts(2));
    QImage img(200, 150, QImage::Format_RGB32);
    TCanvas c(&img);
    rect.MoveBy(c, 500, 0);
    EXPECT_EQ(rect.Bounds, (TEdgeRect{150, 10, 200, 50}));
}
