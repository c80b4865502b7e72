// Picture control: display geometry, paint paths, cache life cycle.
#include "core/MyZyImage.h"
#include "core/ui/MyZyImage.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QRegion>
#include <random>

namespace {

std::unique_ptr<TBitmap> Pattern24(int W, int H)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = b->ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x + y) * 3);
        }
    return b;
}

QRgb PatternRgb(int X, int Y) { return qRgb(uint8_t((X + Y) * 3), uint8_t(Y * 5), uint8_t(X * 7)); }

QImage Render(QWidget &W, const QRegion &Region = QRegion())
{
    QImage img(W.size(), QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    W.render(&img, Region.isEmpty() ? QPoint() : Region.boundingRect().topLeft(), Region);
    return img;
}

// A graphic that is not a bitmap: paints itself red and counts the draws.
class TRedGraphic : public TGraphic {
public:
    int Draws = 0;
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TRedGraphic>(); }
    bool Empty() const override { return false; }
    int Width() const override { return 10; }
    int Height() const override { return 10; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream &) override {}
    void SaveToStream(TStream &) override {}

protected:
    void Draw(TCanvas &Canvas, const QRect &R) override
    {
        ++Draws;
        Canvas.Brush.Color = clRed;
        Canvas.Brush.Style = bsSolid;
        Canvas.FillRect(R);
    }
};

} // namespace

TEST(ZyGeometry, DestRect)
{
    struct Case {
        int Pw, Ph, Cw, Ch;
        bool Stretch, Proportional, Center;
        QRect Expected;
    } cases[] = {
        {50, 40, 100, 100, false, false, false, Rect(0, 0, 50, 40)},
        {50, 40, 100, 100, true, false, false, Rect(0, 0, 100, 100)},
        {400, 200, 100, 100, false, true, false, Rect(0, 0, 100, 50)},   // larger: shrunk, ratio kept
        {200, 400, 100, 100, false, true, false, Rect(0, 0, 50, 100)},
        {50, 40, 100, 100, false, true, false, Rect(0, 0, 50, 40)},      // smaller: own size
        {50, 40, 100, 100, true, true, false, Rect(0, 0, 100, 80)},      // stretched, ratio kept
        {300, 100, 200, 50, true, true, false, Rect(0, 0, 150, 50)},     // wide but limited by height
        {50, 40, 100, 100, false, false, true, Rect(25, 30, 75, 70)},
        {300, 300, 100, 100, false, false, true, Rect(-100, -100, 200, 200)},
        {0, 0, 100, 80, true, true, false, Rect(0, 0, 100, 80)},         // empty picture: the client
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZyDestRect(c.Pw, c.Ph, c.Cw, c.Ch, c.Stretch, c.Proportional, c.Center), c.Expected)
            << c.Pw << "x" << c.Ph << " in " << c.Cw << "x" << c.Ch;
}

TEST(ZyGeometry, PaintPathByScale)
{
    EXPECT_EQ(ZyPaintPath(false, true, Rect(0, 0, 80, 60), 80, 60), TZyPaintPath::OneToOne);
    EXPECT_EQ(ZyPaintPath(false, true, Rect(0, 0, 160, 120), 80, 60), TZyPaintPath::Enlarged);  // exactly 200 %
    EXPECT_EQ(ZyPaintPath(false, true, Rect(0, 0, 159, 120), 80, 60), TZyPaintPath::Cached);
    EXPECT_EQ(ZyPaintPath(false, true, Rect(0, 0, 40, 30), 80, 60), TZyPaintPath::Cached);
    EXPECT_EQ(ZyPaintPath(true, true, Rect(0, 0, 80, 60), 80, 60), TZyPaintPath::Graphic);
    EXPECT_EQ(ZyPaintPath(false, false, Rect(0, 0, 80, 60), 80, 60), TZyPaintPath::Graphic);
    EXPECT_EQ(ZyPaintPath(false, true, Rect(0, 0, 80, 60), 0, 0), TZyPaintPath::Graphic);
}

TEST(ZyGeometry, VisiblePartFollowsTheExposedRectangle)
{
    TZyVisiblePart part;
    // 4 x zoom: 100 x 50 bitmap over 400 x 200; exposed strip far right.
    ASSERT_TRUE(ZyVisiblePart(100, 50, Rect(0, 0, 400, 200), Rect(300, 0, 400, 40), part));
    EXPECT_EQ(part.Source, Rect(75, 0, 100, 10));
    EXPECT_EQ(part.Dest, QRectF(300, 0, 100, 40));
    // Exposed edges inside a block take the whole block.
    ASSERT_TRUE(ZyVisiblePart(100, 50, Rect(0, 0, 400, 200), Rect(302, 5, 309, 6), part));
    EXPECT_EQ(part.Source, Rect(75, 1, 78, 2));
    EXPECT_EQ(part.Dest, QRectF(300, 4, 12, 4));
    // One to one.
    ASSERT_TRUE(ZyVisiblePart(100, 50, Rect(0, 0, 100, 50), Rect(-10, 20, 30, 90), part));
    EXPECT_EQ(part.Source, Rect(0, 20, 30, 50));
    EXPECT_EQ(part.Dest, QRectF(0, 20, 30, 30));
    // Nothing exposed over the picture.
    EXPECT_FALSE(ZyVisiblePart(100, 50, Rect(0, 0, 100, 50), Rect(100, 0, 150, 50), part));
}

TEST(ZyImage, CreatedEmptyWithA24BitCache)
{
    TZyImage img;
    EXPECT_EQ(img.size(), QSize(105, 105));
    EXPECT_EQ(img.CacheBitmap().PixelFormat(), pf24bit);
    EXPECT_EQ(img.CachedWidth(), 0);
    EXPECT_FALSE(img.CacheDirty());
    EXPECT_EQ(img.Picture().Graphic(), nullptr);
}

TEST(ZyImage, CanvasMakesABitmapOrRefuses)
{
    TZyImage img;
    img.resize(30, 20);
    img.Canvas();
    auto *b = dynamic_cast<TBitmap *>(img.Picture().Graphic());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 30);
    EXPECT_EQ(b->Height(), 20);
    EXPECT_EQ(b->PixelFormat(), pf24bit);

    img.Picture().SetGraphic(std::make_unique<TRedGraphic>());
    try {
        img.Canvas();
        FAIL() << "no exception";
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can only modify an image if it contains a bitmap"));
    }
}

TEST(ZyImage, OneToOneCopiesWithoutTheCache)
{
    TZyImage img;
    img.resize(50, 40);
    img.Picture().SetGraphic(Pattern24(50, 40));
    const QImage out = Render(img);
    for (int y : {0, 17, 39})
        for (int x : {0, 23, 49})
            EXPECT_EQ(out.pixel(x, y), PatternRgb(x, y)) << x << "," << y;
    EXPECT_EQ(img.CachedWidth(), 0);
}

TEST(ZyImage, CacheIsBuiltPerDisplaySize)
{
    TZyImage img;
    img.SetStretch(true);
    img.resize(30, 20);
    img.Picture().SetGraphic(Pattern24(60, 40));
    EXPECT_TRUE(img.CacheDirty());
    Render(img);
    EXPECT_FALSE(img.CacheDirty());
    EXPECT_EQ(img.CachedWidth(), 30);
    EXPECT_EQ(img.CachedHeight(), 20);
    EXPECT_EQ(img.CacheBitmap().Width(), 30);

    img.resize(30, 25);  // only the height changes
    Render(img);
    EXPECT_EQ(img.CachedHeight(), 25);
    EXPECT_EQ(img.CacheBitmap().Height(), 25);

    img.InvalidateCache();
    EXPECT_TRUE(img.CacheDirty());
    EXPECT_EQ(img.CacheBitmap().Width(), 1);
    EXPECT_EQ(img.CacheBitmap().Height(), 1);

    img.Clear();
    EXPECT_EQ(img.Picture().Graphic(), nullptr);
    EXPECT_FALSE(img.CacheDirty());
    EXPECT_EQ(img.CachedWidth(), 0);
    EXPECT_EQ(img.CacheBitmap().PixelFormat(), pf24bit);
}

TEST(ZyImage, TwiceTheWidthTakesTheEnlargedPath)
{
    TZyImage img;
    img.SetStretch(true);
    img.Picture().SetGraphic(Pattern24(40, 30));
    img.resize(79, 60);  // one pixel short of 200 %
    Render(img);
    EXPECT_FALSE(img.CacheDirty());
    EXPECT_EQ(img.CachedWidth(), 79);

    img.resize(80, 60);
    const QImage out = Render(img);
    EXPECT_TRUE(img.CacheDirty());  // the cache served as scratch
    EXPECT_EQ(out.pixel(0, 0), PatternRgb(0, 0));
    EXPECT_EQ(out.pixel(79, 59), PatternRgb(39, 29));
    EXPECT_EQ(out.pixel(43, 21), PatternRgb(21, 10));
}

TEST(ZyImage, ZoomedPartIsPaintedWhereverTheControlSits)
{
    // A 4 x zoom whose control starts far left of its parent (and of any
    // screen): the exposed right-hand strip must show the right-hand pixels.
    QWidget parent;
    parent.resize(200, 200);
    TZyImage img(&parent);
    img.SetStretch(true);
    img.Picture().SetGraphic(Pattern24(100, 50));
    img.setGeometry(-5000, 0, 400, 200);
    const QRegion strip(QRect(320, 40, 80, 60));
    const QImage out = Render(img, strip);
    for (int y = 40; y < 100; y += 7)
        for (int x = 320; x < 400; x += 9)
            ASSERT_EQ(out.pixel(x, y), PatternRgb(x / 4, y / 4)) << x << "," << y;
}

TEST(ZyImage, OtherGraphicsAreDrawnNotReplaced)
{
    TZyImage img;
    img.resize(20, 20);
    img.SetStretch(true);
    auto g = std::make_unique<TRedGraphic>();
    TRedGraphic *raw = g.get();
    img.Picture().SetGraphic(std::move(g));
    const QImage out = Render(img);
    EXPECT_EQ(img.Picture().Graphic(), raw);
    EXPECT_GE(raw->Draws, 1);
    EXPECT_EQ(out.pixel(10, 10), qRgb(255, 0, 0));
}

TEST(ZyImage, AutoSizeAndAlign)
{
    TZyImage img;
    img.SetAutoSize(true);
    img.Picture().SetGraphic(Pattern24(70, 30));
    EXPECT_EQ(img.size(), QSize(70, 30));

    struct Case {
        TZyImage::TAlign Align;
        int W, H;
    } cases[] = {{TZyImage::alNone, 70, 30}, {TZyImage::alTop, 5, 30}, {TZyImage::alLeft, 70, 6},
                 {TZyImage::alClient, 5, 6}, {TZyImage::alCustom, 5, 6}};
    for (const Case &c : cases) {
        img.SetAlign(c.Align);
        int w = 5, h = 6;
        EXPECT_TRUE(img.CanAutoSize(w, h));
        EXPECT_EQ(w, c.W) << int(c.Align);
        EXPECT_EQ(h, c.H) << int(c.Align);
    }
}

TEST(ZyImage, ClickAfterPressAndRelease)
{
    TZyImage img;
    int clicks = 0, downs = 0;
    img.OnClick = [&](TZyImage *) { ++clicks; };
    img.OnMouseDown = [&](TZyImage *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
        ++downs;
        EXPECT_EQ(X, 10);
        EXPECT_EQ(Y, 12);
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 12), QPointF(10, 12), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 12), QPointF(10, 12), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&img, &press);
    QCoreApplication::sendEvent(&img, &release);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
}
