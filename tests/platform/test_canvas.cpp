// TCanvas: drawing checked on the pixels of 24-bit bitmaps.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/FontNames.h"

#include <QFontDatabase>
#include <QSet>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { Make(B, 12, 10, clBlack); }

    static void Make(TBitmap &Bmp, int W, int H, TColor Fill)
    {
        Bmp.SetPixelFormat(pf24bit);
        Bmp.SetSize(W, H);
        Bmp.Canvas().Brush.Color = Fill;
        Bmp.Canvas().Brush.Style = bsSolid;
        Bmp.Canvas().FillRect(Rect(0, 0, W, H));
    }

    // The bitmap as text, one character per pixel: '.' for Background, the
    // letter of Colors otherwise ('?' for anything else).
    std::vector<std::string> Picture(TColor Background, const std::vector<std::pair<TColor, char>> &Colors)
    {
        std::vector<std::string> Rows;
        for (int Y = 0; Y < B.Height(); ++Y) {
            std::string R;
            for (int X = 0; X < B.Width(); ++X) {
                const TColor C = B.Canvas().Pixels(X, Y);
                char Ch = C == Background ? '.' : '?';
                for (const auto &[Color, Letter] : Colors)
                    if (C == Color)
                        Ch = Letter;
                R += Ch;
            }
            Rows.push_back(R);
        }
        return Rows;
    }

    TBitmap B;
};

}  // namespace

TEST_F(CanvasTest, FillRectExcludesRightAndBottom)
{
    TCanvas &C = B.Canvas();
    C.Brush.Color = clRed;
    C.FillRect(Rect(2, 1, 5, 4));
    C.FillRect(Rect(8, 8, 8, 9));  // empty
    C.Brush.Color = clBlue;
    C.FrameRect(Rect(6, 1, 10, 5));
    C.Brush.Style = bsClear;
    C.FillRect(Rect(0, 0, 12, 10));  // a clear brush paints nothing
    const std::vector<std::string> Expected = {
        "............",
        "..RRR.BBBB..",
        "..RRR.B..B..",
        "..RRR.B..B..",
        "......BBBB..",
        "............",
        "............",
        "............",
        "............",
        "............",
    };
    EXPECT_EQ(Picture(clBlack, {{clRed, 'R'}, {clBlue, 'B'}}), Expected);
}

TEST_F(CanvasTest, RectangleOutlineAndFill)
{
    TCanvas &C = B.Canvas();
    C.Pen.Color = clBlue;
    C.Brush.Color = clRed;
    C.Rectangle(1, 1, 6, 5);
    C.Pen.Style = psClear;  // without a pen the fill is one pixel smaller
    C.Rectangle(7, 1, 11, 5);
    C.Pen.Style = psSolid;
    C.Brush.Style = bsClear;
    C.Rectangle(Rect(1, 6, 4, 9));
    const std::vector<std::string> Expected = {
        "............",
        ".BBBBB.RRR..",
        ".BRRRB.RRR..",
        ".BRRRB.RRR..",
        ".BBBBB......",
        "............",
        ".BBB........",
        ".B.B........",
        ".BBB........",
        "............",
    };
    EXPECT_EQ(Picture(clBlack, {{clRed, 'R'}, {clBlue, 'B'}}), Expected);
}

TEST_F(CanvasTest, LinesLeaveOutTheirEndPoint)
{
    TCanvas &C = B.Canvas();
    C.Pen.Color = clWhite;
    C.MoveTo(1, 1);
    C.LineTo(5, 1);
    EXPECT_EQ(C.PenPos(), QPoint(5, 1));
    C.LineTo(5, 4);
    C.MoveTo(8, 8);
    C.LineTo(8, 8);  // a line of no length paints nothing
    C.Polyline({QPoint(7, 2), QPoint(10, 2), QPoint(10, 5)});
    const std::vector<std::string> Expected = {
        "............",
        ".WWWWW......",
        ".....W.WWWW.",
        ".....W....W.",
        "..........W.",
        "............",
        "............",
        "............",
        "............",
        "............",
    };
    EXPECT_EQ(Picture(clBlack, {{clWhite, 'W'}}), Expected);
}

TEST_F(CanvasTest, LinesDrawnLeftOrUpKeepTheirStartPoint)
{
    TCanvas &C = B.Canvas();
    C.Pen.Color = clWhite;
    C.MoveTo(5, 1);
    C.LineTo(1, 1);
    C.MoveTo(8, 5);
    C.LineTo(8, 2);
    C.MoveTo(4, 7);
    C.LineTo(1, 4);
    const std::vector<std::string> Expected = {
        "............",
        "..WWWW......",
        "............",
        "........W...",
        "........W...",
        "..W.....W...",
        "...W........",
        "....W.......",
        "............",
        "............",
    };
    EXPECT_EQ(Picture(clBlack, {{clWhite, 'W'}}), Expected);
}

TEST_F(CanvasTest, XorPenTwiceRestores)
{
    TCanvas &C = B.Canvas();
    C.Brush.Color = RGB(10, 20, 30);
    C.FillRect(Rect(0, 0, 6, 1));
    C.Pen.Mode = pmXor;
    C.Pen.Color = RGB(0xFF, 0x0F, 0x00);
    C.MoveTo(0, 0);
    C.LineTo(4, 0);
    EXPECT_EQ(C.Pixels(0, 0), RGB(10 ^ 0xFF, 20 ^ 0x0F, 30));
    EXPECT_EQ(C.Pixels(4, 0), RGB(10, 20, 30));
    C.MoveTo(0, 0);
    C.LineTo(4, 0);
    EXPECT_EQ(C.Pixels(0, 0), RGB(10, 20, 30));
    C.Pen.Mode = pmNot;
    C.Rectangle(0, 2, 3, 4);
    EXPECT_EQ(C.Pixels(0, 2), clWhite);
    EXPECT_EQ(C.Pixels(3, 2), clBlack);
}

TEST_F(CanvasTest, DottedLineGapsShowTheBrush)
{
    TCanvas &C = B.Canvas();
    C.Pen.Color = clWhite;
    C.Pen.Style = psDot;
    C.Brush.Color = clRed;
    C.MoveTo(0, 0);
    C.LineTo(12, 0);
    C.Brush.Style = bsClear;
    C.MoveTo(0, 1);
    C.LineTo(12, 1);
    EXPECT_EQ(Picture(clBlack, {{clWhite, 'W'}, {clRed, 'R'}})[0], "WWWRRRWWWRRR");
    EXPECT_EQ(Picture(clBlack, {{clWhite, 'W'}, {clRed, 'R'}})[1], "WWW...WWW...");
}

TEST_F(CanvasTest, EllipseAndPolygonFill)
{
    TCanvas &C = B.Canvas();
    C.Pen.Color = clBlue;
    C.Brush.Color = clRed;
    C.Ellipse(0, 0, 9, 9);
    EXPECT_EQ(C.Pixels(4, 4), clRed);
    EXPECT_EQ(C.Pixels(4, 0), clBlue);
    EXPECT_EQ(C.Pixels(0, 0), clBlack);
    EXPECT_EQ(C.Pixels(8, 8), clBlack);
    EXPECT_EQ(C.Pixels(9, 4), clBlack);

    Make(B, 12, 10, clBlack);
    C.Brush.Color = clRed;
    C.Polygon({QPoint(1, 1), QPoint(10, 1), QPoint(1, 8)});
    EXPECT_EQ(C.Pixels(3, 3), clRed);
    EXPECT_EQ(C.Pixels(1, 1), clBlue);
    EXPECT_EQ(C.Pixels(9, 7), clBlack);
}

TEST_F(CanvasTest, TextOutPaintsInsideItsCell)
{
    Make(B, 160, 40, clWhite);
    TCanvas &C = B.Canvas();
    C.Font.SetSize(12);
    EXPECT_EQ(C.Font.Height(), -16);
    EXPECT_EQ(C.Font.Size(), 12);
    C.Font.Color = clBlack;
    C.Brush.Style = bsClear;
    const QString Text = QStringLiteral("Ovix 图片");
    const int W = C.TextWidth(Text), H = C.TextHeight(Text);
    ASSERT_GT(W, 20);
    ASSERT_GT(H, 10);
    C.TextOut(10, 5, Text);
    EXPECT_EQ(C.PenPos(), QPoint(10 + W, 5));
    int Inside = 0, Outside = 0;
    std::set<int> Columns;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            if (C.Pixels(X, Y) != clWhite) {
                const bool In = X >= 10 && X < 10 + W && Y >= 5 && Y < 5 + H;
                (In ? Inside : Outside)++;
                Columns.insert(X);
            }
    EXPECT_GT(Inside, 40);
    EXPECT_EQ(Outside, 0);
    EXPECT_GT(*Columns.rbegin(), 10 + W / 2);  // the Chinese glyphs are drawn too

    // A solid brush fills the whole cell first.
    C.Brush.Style = bsSolid;
    C.Brush.Color = clLime;
    C.TextOut(10, 5, QStringLiteral("  "));
    const int W2 = C.TextWidth(QStringLiteral("  "));
    EXPECT_EQ(C.Pixels(10, 5), clLime);
    EXPECT_EQ(C.Pixels(10 + W2 - 1, 5 + H - 1), clLime);
    EXPECT_NE(C.Pixels(10 + W2, 5 + H), clLime);
}

TEST_F(CanvasTest, TextRectClipsAndFills)
{
    Make(B, 60, 30, clWhite);
    TCanvas &C = B.Canvas();
    C.Font.Color = clBlack;
    C.Brush.Color = clYellow;
    C.TextRect(Rect(5, 5, 20, 20), 5, 5, QStringLiteral("WWWWWWWWWW"));
    EXPECT_EQ(C.Pixels(19, 19), clYellow);
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 20; X < 60; ++X)
            ASSERT_EQ(C.Pixels(X, Y), clWhite) << X << "," << Y;
}

TEST_F(CanvasTest, PixelsGetAndSet)
{
    TCanvas &C = B.Canvas();
    C.SetPixels(3, 4, RGB(1, 2, 3));
    EXPECT_EQ(C.Pixels(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(B.ScanLine(4)[9], 3);
    for (auto [X, Y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {12, 0}, {0, 10}})
        EXPECT_EQ(C.Pixels(X, Y), -1);
    C.SetPixels(-1, 0, clWhite);  // ignored
    C.SetPixels(2, 2, clBtnFace);  // system colours resolve
    EXPECT_EQ(C.Pixels(2, 2), ColorToRGB(clBtnFace));

    TBitmap Empty;
    EXPECT_EQ(Empty.Canvas().Pixels(0, 0), -1);
    Empty.Canvas().FillRect(Rect(0, 0, 5, 5));  // nothing to draw on, no failure
}

TEST_F(CanvasTest, CopyRectStretchesMirrorsAndCombines)
{
    TBitmap Src;
    Make(Src, 2, 2, clBlack);
    Src.Canvas().SetPixels(0, 0, clRed);
    Src.Canvas().SetPixels(1, 0, clLime);
    Src.Canvas().SetPixels(0, 1, clBlue);
    Src.Canvas().SetPixels(1, 1, clWhite);
    TCanvas &C = B.Canvas();
    C.CopyRect(Rect(0, 0, 4, 4), Src.Canvas(), Rect(0, 0, 2, 2));
    C.CopyRect(Rect(7, 0, 5, 2), Src.Canvas(), Rect(0, 0, 2, 2));  // mirrored left to right
    C.CopyRect(Rect(9, 0, 10, 1), C, Rect(0, 0, 1, 1));               // within one canvas
    const std::vector<std::string> Expected = {
        "RRGG.GR..R..",
        "RRGG.WB.....",
        "BBWW........",
        "BBWW........",
    };
    auto P = Picture(clBlack, {{clRed, 'R'}, {clLime, 'G'}, {clBlue, 'B'}, {clWhite, 'W'}});
    P.resize(4);
    EXPECT_EQ(P, Expected);

    C.CopyMode = cmSrcInvert;  // XOR
    C.CopyRect(Rect(0, 0, 2, 2), Src.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(C.Pixels(0, 0), clBlack);
    EXPECT_EQ(C.Pixels(1, 0), RGB(255, 255, 0));
    C.CopyMode = cmBlackness;
    C.CopyRect(Rect(2, 2, 3, 3), Src.Canvas(), Rect(0, 0, 1, 1));
    EXPECT_EQ(C.Pixels(2, 2), clBlack);
}

TEST_F(CanvasTest, StretchDrawTwoByTwoIntoFourByFour)
{
    TBitmap Src;
    Make(Src, 2, 2, clBlack);
    Src.Canvas().SetPixels(1, 0, clRed);
    Src.Canvas().SetPixels(0, 1, clBlue);
    B.Canvas().StretchDraw(Rect(1, 1, 5, 5), Src);
    B.Canvas().Draw(8, 0, Src);
    const std::vector<std::string> Expected = {
        ".........R..",
        "...RR...B...",
        "...RR.......",
        ".BB.........",
        ".BB.........",
        "............",
    };
    auto P = Picture(clBlack, {{clRed, 'R'}, {clBlue, 'B'}});
    P.resize(6);
    EXPECT_EQ(P, Expected);
}

TEST_F(CanvasTest, HugeStretchIsClippedToTheDevice)
{
    TBitmap Src;
    Make(Src, 2, 2, clBlack);
    Src.Canvas().SetPixels(1, 1, clRed);
    // 2 x 2 stretched to 200000 x 200000 from (-100000, -100000): the device
    // sees the middle, where the red quarter starts.
    B.Canvas().StretchDraw(Rect(-100000, -100000, 100000, 100000), Src);
    EXPECT_EQ(B.Canvas().Pixels(0, 0), clRed);
    B.Canvas().Pen.Mode = pmXor;
    B.Canvas().Pen.Color = clRed;
    B.Canvas().MoveTo(-1000000, 1);
    B.Canvas().LineTo(1000000, 1);
    EXPECT_EQ(B.Canvas().Pixels(5, 1), clBlack);
}

TEST_F(CanvasTest, DrawsDirectlyOn32BitAndFifteenBit)
{
    for (TPixelFormat F : {pf32bit, pf15bit, pf16bit, pfDevice}) {
        SCOPED_TRACE(int(F));
        TBitmap Bmp;
        Bmp.SetPixelFormat(F);
        Bmp.SetSize(4, 4);
        Bmp.Canvas().Brush.Color = clWhite;
        Bmp.Canvas().FillRect(Rect(1, 1, 3, 3));
        EXPECT_EQ(Bmp.Canvas().Pixels(1, 1), clWhite);
        EXPECT_EQ(Bmp.Canvas().Pixels(3, 3), clBlack);
        EXPECT_EQ(Bmp.ScanLine(2)[2 * PixelFormatBits(F) / 8], 0xFF);
    }
}

TEST_F(CanvasTest, LockCountsNest)
{
    TCanvas &C = B.Canvas();
    C.Lock();
    C.Lock();
    EXPECT_EQ(C.LockCount(), 2);
    C.Unlock();
    C.Unlock();
    EXPECT_EQ(C.LockCount(), 0);
}

TEST(CanvasOnImageTest, PaintsOnAnImageItDoesNotOwn)
{
    QImage Img(4, 4, QImage::Format_RGB32);
    Img.fill(Qt::black);
    {
        TCanvas C(&Img);
        C.Brush.Color = clRed;
        C.FillRect(Rect(0, 0, 2, 2));
        EXPECT_EQ(C.Pixels(1, 1), clRed);
        C.FreeContext();
    }
    EXPECT_EQ(Img.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(Img.pixel(2, 2), qRgb(0, 0, 0));
}

// The font lists show family names alone, each once: "C059", never "C059 [UKWN]".
TEST(Canvas, ScreenFontNamesAreFamilyNames)
{
    const QStringList Names = ScreenFontNames();
    ASSERT_FALSE(Names.isEmpty());
    EXPECT_EQ(Names.size(), QSet<QString>(Names.begin(), Names.end()).size());
    for (const QString &Name : Names)
        EXPECT_FALSE(Name.endsWith(QLatin1Char(']'))) << Name.toStdString();
    // Every installed family is offered under its name, and the name finds it.
    for (const QString &Family : QFontDatabase::families()) {
        const QString Name = Family.section(QStringLiteral(" ["), 0, 0);
        EXPECT_TRUE(Names.contains(Name)) << Family.toStdString();
    }
}
