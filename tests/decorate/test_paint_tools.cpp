// The engine's further tools.
#include "paint_fixtures.h"

#include "platform/rtl/Random.h"

#include <gtest/gtest.h>

namespace {

int CountColour(TBitmap &B, TColor C, const QRect &R)
{
    int N = 0;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            N += PixelAt(B, X, Y) == C;
    return N;
}

void Click(TPaintRig &Rig, int X, int Y)
{
    Rig.Press(X, Y);
    Rig.Release(X, Y);
}

} // namespace

TEST(PaintTools, PolygonClicksAndRightClick)
{
    TPaintRig Rig(100, 100);
    TCanvas &C = Rig.Engine->Canvas();
    C.Brush.Style = bsSolid;
    C.Brush.Color = clRed;
    Rig.Engine->SetShape(tsPolygon);
    Click(Rig, 10, 10);
    Click(Rig, 90, 10);
    Click(Rig, 50, 90);
    EXPECT_EQ(Rig.Engine->PolygonCount(), 3);
    Rig.Press(50, 90, Qt::RightButton);
    Rig.Release(50, 90, Qt::RightButton);
    EXPECT_EQ(Rig.Engine->PolygonCount(), 0);
    EXPECT_FALSE(Rig.Engine->Drawing());
    EXPECT_EQ(PixelAt(Rig.Bmp(), 50, 40), clRed);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 10, 80), clWhite);

    // One point and a right click: nothing drawn, the count starts again.
    TPaintRig One(100, 100);
    One.Engine->Canvas().Brush.Style = bsSolid;
    One.Engine->Canvas().Brush.Color = clRed;
    One.Engine->SetShape(tsPolygon);
    Click(One, 20, 20);
    One.Press(60, 60, Qt::RightButton);
    EXPECT_EQ(One.Engine->PolygonCount(), 0);
    EXPECT_EQ(CountColour(One.Bmp(), clRed, QRect(0, 0, 100, 100)), 0);
}

TEST(PaintTools, BlockCellUnderThePointer)
{
    TPaintRig Rig(256, 256);
    TCanvas &C = Rig.Engine->Canvas();
    C.Brush.Style = bsSolid;
    C.Brush.Color = clBlue;
    Rig.Engine->SetShape(tsBlocks);
    Rig.Stroke({20, 30}, {20, 30});
    EXPECT_EQ(CountColour(Rig.Bmp(), clBlue, QRect(0, 0, 256, 256)), 64);
    EXPECT_EQ(CountColour(Rig.Bmp(), clBlue, QRect(16, 24, 8, 8)), 64);
    // More blocks than pixels: one-pixel cells, never a division by zero.
    TPaintRig Small(4, 4);
    Small.Engine->Canvas().Brush.Style = bsSolid;
    Small.Engine->SetShape(tsBlocks);
    for (int N : {0, 1000}) {
        Small.Engine->Blocks = N;
        Small.Stroke({1, 1}, {1, 1});
    }
}

TEST(PaintTools, SpirographMessages)
{
    struct TCase {
        QSize Size;
        QPoint Anchor, End;
        const char *Message;
    };
    const TCase Cases[] = {
        {QSize(300, 200), {150, 100}, {160, 100}, "image must be square for spirographs"},
        {QSize(200, 200), {160, 100}, {160, 180}, "sum of radi to large"},
        {QSize(200, 200), {102, 100}, {102, 120}, "both radi must be >5"},
        {QSize(200, 200), {130, 100}, {130, 120}, nullptr},
    };
    for (const TCase &T : Cases) {
        TPaintRig Rig(T.Size.width(), T.Size.height());
        QStringList Messages;
        Rig.Engine->OnMessage = [&](const QString &M) { Messages << M; };
        Rig.Engine->SetShape(tsSpiro);
        Rig.Stroke(T.Anchor, T.End);
        if (T.Message)
            EXPECT_EQ(Messages, QStringList{QString::fromLatin1(T.Message)});
        else {
            EXPECT_TRUE(Messages.isEmpty());
            EXPECT_GT(CountColour(Rig.Bmp(), clBlack, QRect(0, 0, 200, 200)), 100);
        }
        // The rubber line is gone.
        if (T.Message) {
            const QPoint Mid = (T.Anchor + T.End) / 2;
            EXPECT_EQ(PixelAt(Rig.Bmp(), Mid.x(), Mid.y()), clWhite) << T.Message;
        }
    }
}

TEST(PaintTools, StraightLineLocksItsDirection)
{
    TPaintRig Rig(100, 100);
    Rig.Engine->SetShape(tsSline);
    Rig.Press(10, 50);
    Rig.Move(20, 50);
    Rig.Move(30, 53);
    // Mainly horizontal: the segments keep to the row.
    EXPECT_EQ(CountColour(Rig.Bmp(), clBlack, QRect(0, 51, 100, 49)), 0);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 25, 50), clBlack);
    // A step of more than 5 pixels down turns it vertical.
    Rig.Move(32, 63);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 30, 58), clBlack);
    EXPECT_EQ(CountColour(Rig.Bmp(), clBlack, QRect(31, 51, 69, 49)), 0);
    Rig.Release(32, 63);
}

TEST(PaintTools, PickerAveragesWithAlt)
{
    TPaintRig Rig(40, 20);
    SetPixelAt(Rig.Bmp(), 15, 10, RGB(100, 0, 200));
    SetPixelAt(Rig.Bmp(), 25, 10, RGB(50, 100, 0));
    TColor Picked = -1;
    Rig.Engine->OnColorPicked = [&](TColor C) { Picked = C; };
    Rig.Engine->SetShape(tsPaintpick);
    Rig.Press(20, 10, Qt::LeftButton, Qt::AltModifier);
    Rig.Release(20, 10, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(Picked, RGB(75, 50, 100));
    EXPECT_EQ(Rig.Engine->Canvas().Brush.Color, Picked);
    EXPECT_EQ(Rig.Engine->Shape(), tsNoOperate);
}

TEST(PaintTools, ArcRestsAfterItsThirdClickUntilUndo)
{
    TPaintRig Rig(100, 100);
    Rig.Engine->InitUndo(Rig.Work.path());
    Rig.Engine->SetShape(tsArc);
    Rig.Stroke({10, 10}, {90, 90});
    EXPECT_EQ(Rig.Engine->Shape(), tsarc1);
    Click(Rig, 90, 50);
    Click(Rig, 50, 10);
    EXPECT_EQ(Rig.Engine->Shape(), tsarc3);
    // A quarter arc top right: nothing left of the middle.
    EXPECT_GT(CountColour(Rig.Bmp(), clBlack, QRect(50, 10, 41, 41)), 20);
    EXPECT_EQ(CountColour(Rig.Bmp(), clBlack, QRect(0, 0, 45, 100)), 0);
    Click(Rig, 20, 80);
    EXPECT_EQ(Rig.Engine->Shape(), tsarc3);
    EXPECT_EQ(Rig.Engine->StepCount(), 1);
    Rig.Engine->SetShape(tsLine);
    Rig.Stroke({0, 95}, {99, 95});
    Rig.Engine->SetShape(tsarc3);
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_EQ(Rig.Engine->Shape(), tsArc);
}

TEST(PaintTools, FloodFillAndRangeCopies)
{
    TPaintRig Rig(60, 60);
    TCanvas &C = Rig.Engine->Canvas();
    C.Rectangle(10, 10, 30, 30);
    C.Brush.Style = bsSolid;
    C.Brush.Color = clLime;
    Rig.Engine->SetShape(tsFloodfill);
    Rig.Stroke({20, 20}, {20, 20});
    EXPECT_EQ(PixelAt(Rig.Bmp(), 20, 20), clLime);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 40, 40), clWhite);

    // A range picked with the snapshot tool, pasted elsewhere.
    Rig.Engine->SetShape(tsSnapshot);
    Rig.Stroke({10, 10}, {30, 30});
    EXPECT_EQ(Rig.Engine->Shape(), tsNoOperate);
    EXPECT_EQ(Rig.Engine->RangeRect(), QRect(10, 10, 20, 20));
    EXPECT_EQ(C.Brush.Style, bsSolid);
    Rig.Engine->SetShape(tsPaste);
    Rig.Stroke({35, 35}, {35, 35});
    EXPECT_EQ(PixelAt(Rig.Bmp(), 45, 45), clLime);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 35, 40), clBlack);
}

TEST(PaintTools, EveryToolRunsOnTinyAndOrdinaryPictures)
{
    SetRandSeed(7);
    for (QSize Size : {QSize(3, 2), QSize(64, 48)}) {
        for (int S = 0; S < MyShapeCount; ++S) {
            TPaintRig Rig(Size.width(), Size.height());
            Rig.Engine->InitUndo(Rig.Work.path());
            Rig.Engine->SetShape(TMyShape(S));
            Rig.Engine->Canvas().Pen.Width = 3;
            Rig.Engine->Canvas().Brush.Style = bsSolid;
            for (Qt::KeyboardModifiers M : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier)}) {
                Rig.Press(1, 1, Qt::LeftButton, M);
                Rig.Move(Size.width() - 1, Size.height() / 2, M);
                Rig.Move(Size.width() + 20, Size.height() + 20, M);
                Rig.Release(Size.width() - 2, Size.height() - 1, Qt::LeftButton, M);
                Rig.Press(0, 0, Qt::RightButton);
                Rig.Release(0, 0, Qt::RightButton);
            }
        }
    }
    SUCCEED();
}
