// Magic wand (outline and mask forms), colour selection, and the image view's
// magic-wand tool.
#include "processing/imageproc/magicwand.h"
#include "processing/views/PixKitView.h"
#include "test_pixkitproc_support.h"

#include <QThread>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using pxtest::SetPixel24;

namespace {

// '.' light grey, '#' slate, '+' slate off by 6 in red and blue, 'o' red.
TPxRGB Colour(char C)
{
    switch (C) {
    case '#': return TPxRGB{120, 80, 40};
    case '+': return TPxRGB{114, 80, 46};
    case 'o': return TPxRGB{0, 0, 230};
    default: return TPxRGB{200, 200, 200};
    }
}

void Draw(TPxBitmap &B, const std::vector<std::string> &Rows)
{
    B.Allocate(int(Rows[0].size()), int(Rows.size()), px24RGB);
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            SetPixel24(B, x, y, Colour(Rows[size_t(y)][size_t(x)]));
}

// The mask as rows of 'x' (selected) and '.'.
std::vector<std::string> Pattern(const TPxMask &M)
{
    std::vector<std::string> rows;
    for (int y = 0; y < M.Height(); ++y) {
        std::string row;
        for (int x = 0; x < M.Width(); ++x)
            row += M.GetPixel(x, y) ? 'x' : '.';
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::string> Scene = {
    "..........",
    ".##...##..",
    ".##....#..",
    "...#......",
    "......+++.",
    "..........",
};

struct TWandCase {
    const char *Name;
    int Mode; // 1 magic wand into the mask, 2 every similar colour
    int X, Y, Tolerance;
    bool Grow;
    std::vector<std::string> Expected;
};

const TWandCase WandCases[] = {
    // The block's diagonal neighbour at (3, 3) is not 4-connected.
    {"connected exact", 1, 1, 1, 0, false,
     {"..........", ".xx.......", ".xx.......", "..........", "..........", ".........."}},
    {"connected ignores near colour apart", 1, 1, 1, 6, false,
     {"..........", ".xx.......", ".xx.......", "..........", "..........", ".........."}},
    {"connected grown", 1, 2, 2, 0, true,
     {"xxxx......", "xxxx......", "xxxx......", "xxxx......", "..........", ".........."}},
    {"connected everything", 1, 0, 0, 255, false,
     {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx"}},
    {"background around the patches", 1, 0, 5, 0, false,
     {"xxxxxxxxxx", "x..xxx..xx", "x..xxxx.xx", "xxx.xxxxxx", "xxxxxx...x", "xxxxxxxxxx"}},
    {"negative tolerance", 1, 1, 1, -1, false,
     {"..........", "..........", "..........", "..........", "..........", ".........."}},
    {"colour exact", 2, 7, 2, 0, false,
     {"..........", ".xx...xx..", ".xx....x..", "...x......", "..........", ".........."}},
    {"colour tolerance 5", 2, 1, 1, 5, false,
     {"..........", ".xx...xx..", ".xx....x..", "...x......", "..........", ".........."}},
    {"colour tolerance 6", 2, 1, 1, 6, false,
     {"..........", ".xx...xx..", ".xx....x..", "...x......", "......xxx.", ".........."}},
    {"colour negative tolerance", 2, 1, 1, -3, false,
     {"..........", "..........", "..........", "..........", "..........", ".........."}},
    {"outside the picture", 1, 10, 0, 255, false,
     {"..........", "..........", "..........", "..........", "..........", ".........."}},
    {"colour outside the picture", 2, 0, -1, 255, false,
     {"..........", "..........", "..........", "..........", "..........", ".........."}},
};

void RunWand(const TWandCase &C, const TPxBitmap &Picture, TPxMask &Mask)
{
    if (C.Mode == 1)
        PxMagicWandMask(Picture, C.X, C.Y, 255, Mask, C.Tolerance, C.Grow);
    else
        PxSelectColorMask(Picture, C.X, C.Y, 255, Mask, C.Tolerance);
}

} // namespace

TEST(MagicWand, RegionsAndColoursOverFormatsAndMaskDepths)
{
    TPxBitmap scene;
    Draw(scene, Scene);
    // The direct 24- and 32-bit paths and the per-pixel path of a palette picture.
    for (const TPxPixelFormat format : {px24RGB, px32RGB, px8p}) {
        TPxBitmap picture;
        picture.Assign(scene);
        if (format == px8p) {
            picture.Allocate(scene.Width(), scene.Height(), px8p);
            const char keys[] = {'.', '#', '+', 'o'};
            picture.SetPaletteLength(4);
            for (int i = 0; i < 4; ++i)
                picture.Palette()[size_t(i)] = Colour(keys[i]);
            for (int y = 0; y < scene.Height(); ++y)
                for (int x = 0; x < scene.Width(); ++x)
                    picture.ScanLine(y)[x] =
                        uint8_t(std::string(".#+o").find(Scene[size_t(y)][size_t(x)]));
        } else {
            picture.SetPixelFormat(format);
        }
        for (const int bits : {1, 8})
            for (const TWandCase &c : WandCases) {
                SCOPED_TRACE(std::string(c.Name) + " format " + std::to_string(format) + " bits " +
                             std::to_string(bits));
                TPxMask mask;
                mask.AllocateBits(picture.Width(), picture.Height(), bits);
                RunWand(c, picture, mask);
                EXPECT_EQ(Pattern(mask), c.Expected);
            }
    }
}

TEST(MagicWand, MasksOnlyTakeTheMaskValue)
{
    TPxBitmap picture;
    Draw(picture, Scene);
    TPxMask mask;
    mask.AllocateBits(10, 6, 8);
    mask.Fill(77);
    PxMagicWandMask(picture, 1, 1, 200, mask, 0, false);
    EXPECT_EQ(mask.GetPixel(1, 1), 200);
    EXPECT_EQ(mask.GetPixel(2, 2), 200);
    EXPECT_EQ(mask.GetPixel(3, 3), 77);
    EXPECT_EQ(mask.GetPixel(0, 0), 77);

    // Value 0 clears bits of a 1-bit mask; a smaller mask is written where it reaches.
    TPxMask bits;
    bits.AllocateBits(2, 2, 1);
    bits.Fill(255);
    PxSelectColorMask(picture, 1, 1, 0, bits, 0);
    EXPECT_EQ(Pattern(bits), (std::vector<std::string>{"xx", "x."}));
}

TEST(MagicWand, OutlineOfOnePixel)
{
    // A single similar pixel at the centre and at the corners of the picture:
    // the outline map's margin keeps edge regions inside it.
    for (const QPoint at : {QPoint(3, 2), QPoint(0, 0), QPoint(6, 4), QPoint(6, 0)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        TPxBitmap picture;
        pxtest::FillSolid24(picture, 7, 5, Colour('.'));
        SetPixel24(picture, at.x(), at.y(), Colour('o'));
        const int x = at.x(), y = at.y();
        const std::vector<QPoint> expected = {{x, y},         {x + 1, y},     {x + 1, y}, {x + 1, y + 1},
                                              {x + 1, y + 1}, {x, y + 1},     {x, y + 1}, {x, y}};
        for (const bool grow : {false, true}) // growth stays inside the bounding box
            EXPECT_EQ(PxMagicWandPolygon(picture, x, y, 10, grow), expected);

        // The mask form grows into the 3 x 3 block (cut at the picture's edge).
        TPxMask mask;
        mask.AllocateBits(7, 5, 8);
        PxMagicWandMask(picture, x, y, 255, mask, 10, true);
        EXPECT_EQ(mask.X1(), std::max(x - 1, 0));
        EXPECT_EQ(mask.Y1(), std::max(y - 1, 0));
        EXPECT_EQ(mask.X2(), std::min(x + 1, 6));
        EXPECT_EQ(mask.Y2(), std::min(y + 1, 4));
    }
    TPxBitmap picture;
    pxtest::FillSolid24(picture, 4, 4, Colour('.'));
    EXPECT_TRUE(PxMagicWandPolygon(picture, 4, 0, 255, false).empty());
    EXPECT_TRUE(PxMagicWandPolygon(picture, 0, -1, 255, false).empty());
    EXPECT_TRUE(PxMagicWandPolygon(picture, 1, 1, -1, false).empty());
}

TEST(MagicWand, OutlinesOfShapes)
{
    struct TShape {
        std::vector<std::string> Rows;
        QPoint Click;
        std::vector<QPoint> Expected;
    };
    const TShape shapes[] = {
        {{"......", ".###..", ".###..", "......"},
         {2, 2},
         {{1, 1}, {4, 1}, {4, 1}, {4, 3}, {4, 3}, {1, 3}, {1, 3}, {1, 1}}},
        // The walk starts at the boundary cell nearest the top-left corner of
        // the boundary, here halfway down the staircase.
        {{"....#", "...##", "..##.", ".##..", "##..."},
         {4, 0},
         {{2, 2}, {3, 2}, {3, 1}, {3, 1}, {4, 1}, {4, 0}, {4, 0}, {5, 0}, {5, 0}, {5, 2},
          {5, 2}, {4, 2}, {4, 3}, {4, 3}, {3, 3}, {3, 4}, {3, 4}, {2, 4}, {2, 5}, {2, 5},
          {0, 5}, {0, 5}, {0, 4}, {0, 4}, {1, 4}, {1, 3}, {1, 3}, {2, 3}, {2, 2}}},
    };
    for (const TShape &shape : shapes) {
        TPxBitmap picture;
        Draw(picture, shape.Rows);
        EXPECT_EQ(PxMagicWandPolygon(picture, shape.Click.x(), shape.Click.y(), 0, false), shape.Expected);
    }
}

// Filling the outline as a free selection gives back the region itself.
TEST(MagicWand, OutlineFilledIsTheRegion)
{
    const std::vector<std::vector<std::string>> shapes = {
        {"#####", "#....", "#....", "###..", "#...."},                 // touching three edges
        {"......", "..#...", ".###..", "..####", "....#.", "......"}, // top row not leftmost
        {".......", ".#...#.", ".#...#.", ".#####.", "......."},       // U shape
        {"....#", "...##", "..##.", ".##..", "##..."},                 // staircase
        {"#######", "......#", "#####.#", "#.....#", "#######"},       // corridor arms
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape[0] + "/" + shape[1]);
        TPixKitView view;
        Draw(view.IOBitmap(), shape);
        int sx = -1, sy = -1;
        for (int y = 0; y < int(shape.size()) && sx < 0; ++y)
            for (int x = 0; x < int(shape[0].size()) && sx < 0; ++x)
                if (shape[size_t(y)][size_t(x)] == '#')
                    sx = x, sy = y;

        view.MagicWandTolerance = 0;
        view.MagicWandMode = 1;
        view.MagicWandSelect(sx, sy);
        const std::vector<std::string> region = Pattern(*view.SelectionMask());
        view.MagicWandMode = 0;
        view.MagicWandSelect(sx, sy);
        EXPECT_FALSE(view.PolySel().empty());
        EXPECT_EQ(Pattern(*view.SelectionMask()), region);
    }
}

TEST(MagicWand, ViewToolReplacesOrExtends)
{
    TPixKitView view;
    Draw(view.IOBitmap(), Scene);
    view.MagicWandTolerance = 0;
    view.MagicWandMode = 1;
    view.MagicWandSelect(1, 1);
    view.MagicWandSelect(7, 1, true);
    EXPECT_TRUE(view.Selected());
    EXPECT_EQ(Pattern(*view.SelectionMask()),
              (std::vector<std::string>{"..........", ".xx...xx..", ".xx....x..", "..........", "..........",
                                        ".........."}));
    view.MagicWandMode = 0; // a polygon added to the mask
    view.MagicWandSelect(3, 3, true);
    EXPECT_EQ(view.SelectionMask()->GetPixel(3, 3), 255);
    EXPECT_EQ(view.SelectionMask()->GetPixel(1, 1), 255);
    EXPECT_TRUE(view.PolySel().empty());

    view.MagicWandMode = 2; // without extending, the old selection goes
    view.MagicWandSelect(7, 4);
    EXPECT_EQ(Pattern(*view.SelectionMask()),
              (std::vector<std::string>{"..........", "..........", "..........", "..........", "......xxx.",
                                        ".........."}));
    view.MagicWandSelect(20, 4);
    EXPECT_TRUE(view.Selected()); // a click outside the picture changes nothing
    view.MagicWandTolerance = -1;
    view.MagicWandSelect(7, 4);
    EXPECT_FALSE(view.Selected());
}

// 24 megapixels of one colour, filled and outlined on a thread with a small
// stack: the fill keeps its pending runs on the heap.
TEST(MagicWand, LargeSingleColourPictureOnASmallStack)
{
    TPxBitmap picture;
    pxtest::FillSolid24(picture, 6000, 4000, Colour('#'));
    TPxMask mask;
    mask.AllocateBits(6000, 4000, 8);
    std::vector<QPoint> outline;
    QThread *worker = QThread::create([&] {
        PxMagicWandMask(picture, 3000, 2000, 255, mask, 0, false);
        outline = PxMagicWandPolygon(picture, 0, 0, 0, true);
    });
    worker->setStackSize(256 * 1024);
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(600000)));
    delete worker;

    EXPECT_EQ(mask.X1(), 0);
    EXPECT_EQ(mask.Y1(), 0);
    EXPECT_EQ(mask.X2(), 5999);
    EXPECT_EQ(mask.Y2(), 3999);
    for (const int y : {0, 1999, 3999})
        for (const int x : {0, 3001, 5999})
            EXPECT_EQ(mask.GetPixel(x, y), 255);
    const std::vector<QPoint> expected = {{0, 0},       {6000, 0},    {6000, 0}, {6000, 4000},
                                          {6000, 4000}, {0, 4000},    {0, 4000}, {0, 0}};
    EXPECT_EQ(outline, expected);
}

// A serpentine corridor makes the fill turn at every row.
TEST(MagicWand, SerpentineCorridor)
{
    const int w = 301, h = 201;
    TPxBitmap picture;
    pxtest::FillSolid24(picture, w, h, Colour('.'));
    int corridor = 0;
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; ++x)
            SetPixel24(picture, x, y, Colour('#'));
        corridor += w;
        if (y + 1 < h) {
            SetPixel24(picture, (y / 2) % 2 ? 0 : w - 1, y + 1, Colour('#'));
            ++corridor;
        }
    }
    TPxMask mask;
    mask.AllocateBits(w, h, 1);
    PxMagicWandMask(picture, 0, h - 1, 255, mask, 0, false);
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            count += mask.GetPixel(x, y) != 0;
    EXPECT_EQ(count, corridor);
}
