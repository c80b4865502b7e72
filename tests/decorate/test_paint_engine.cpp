// The paint engine: mouse protocol, the paint window's tools, the undo store.
#include "paint_fixtures.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(PaintEngine, ControlPointsMapWithHalvesToEven)
{
    TPaintRig Rig(100, 100, 2);
    EXPECT_EQ(Rig.Engine->MapToPicture(101, 51), QPoint(50, 26));
    EXPECT_EQ(Rig.Engine->MapToPicture(103, 0), QPoint(52, 0));
}

TEST(PaintEngine, NestedRectanglesAndEllipsePreview)
{
    TPaintRig Rig(80, 40);
    Rig.Engine->SetShape(tsRectangle);
    Rig.Engine->Stars = 3;
    Rig.Stroke({0, 0}, {60, 30});
    TBitmap &B = Rig.Bmp();
    for (int X : {0, 10, 20, 39, 49, 59})
        EXPECT_EQ(PixelAt(B, X, 15), clBlack) << X;
    for (int X : {5, 15, 30, 45, 55, 65})
        EXPECT_EQ(PixelAt(B, X, 15), clWhite) << X;

    // A box figure dragged around leaves only its last preview.
    TPaintRig E(60, 60);
    E.Engine->SetShape(tsEllipse);
    E.Press(10, 10);
    E.Move(50, 50);
    E.Move(30, 30);
    E.Release(30, 30);
    EXPECT_EQ(PixelAt(E.Bmp(), 49, 30), clWhite);
    int Left = 0;
    for (int Y = 15; Y <= 25; ++Y)
        Left += PixelAt(E.Bmp(), 10, Y) == clBlack;
    EXPECT_GT(Left, 0);
}

TEST(PaintEngine, RubberLineOnlyWhilePenModeIsNotXor)
{
    TPaintRig Rig(50, 10);
    Rig.Engine->SetShape(tsLine);
    Rig.Press(5, 5);
    Rig.Move(40, 5);
    Rig.Move(20, 5);
    Rig.Release(20, 5);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 10, 5), clBlack);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 30, 5), clWhite);
    EXPECT_EQ(Rig.Engine->StepCount(), 0);  // no store started

    // With the pen in not-xor mode the release leaves the rubber line only:
    // a second identical stroke removes it again.
    TPaintRig X(50, 10);
    X.Engine->SetShape(tsLine);
    X.Engine->Canvas().Pen.Mode = pmNotXor;
    X.Stroke({5, 5}, {40, 5});
    EXPECT_EQ(PixelAt(X.Bmp(), 10, 5), clBlack);
    X.Stroke({5, 5}, {40, 5});
    EXPECT_EQ(PixelAt(X.Bmp(), 10, 5), clWhite);
}

TEST(PaintEngine, MirrorsAndStars)
{
    TPaintRig Rig(100, 40);
    Rig.Engine->SetShape(tsVmirror);
    Rig.Stroke({10, 5}, {10, 30});
    EXPECT_EQ(PixelAt(Rig.Bmp(), 10, 10), clBlack);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 90, 10), clBlack);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 89, 10), clWhite);

    // Six corners without the polygon flag: a hexagon, corners on the circle.
    TPaintRig S(100, 100);
    S.Engine->SetShape(tsStar);
    S.Engine->SetStarPoints(6);
    S.Stroke({50, 50}, {90, 50});
    EXPECT_EQ(PixelAt(S.Bmp(), 90, 50), clBlack);
    EXPECT_EQ(PixelAt(S.Bmp(), 70, 15), clBlack);
    EXPECT_EQ(PixelAt(S.Bmp(), 50, 50), clWhite);
    S.Engine->SetStarPoints(0);
    EXPECT_EQ(S.Engine->StarPoints(), 1);
    S.Engine->SetStarPoints(40);
    EXPECT_EQ(S.Engine->StarPoints(), 13);
}

TEST(PaintEngine, BezierTakesItsStepOnTheFourthRelease)
{
    TPaintRig Rig(80, 80);
    Rig.Engine->InitUndo(Rig.Work.path());
    Rig.Engine->SetShape(tsBezier);
    Rig.Stroke({10, 40}, {70, 40});
    EXPECT_EQ(Rig.Engine->Shape(), tsbezier1);
    Rig.Stroke({30, 10}, {30, 10});
    EXPECT_EQ(Rig.Engine->Shape(), tsbezier2);
    Rig.Stroke({50, 70}, {50, 70});
    EXPECT_EQ(Rig.Engine->Shape(), tsbezier3);
    EXPECT_EQ(Rig.Engine->StepCount(), 1);
    int Dark = 0;
    for (int Y = 0; Y < 80; ++Y)
        for (int X = 0; X < 80; ++X)
            Dark += PixelAt(Rig.Bmp(), X, Y) == clBlack;
    EXPECT_GT(Dark, 40);
    Rig.Stroke({1, 1}, {1, 1});
    EXPECT_EQ(Rig.Engine->Shape(), tsBezier);
    EXPECT_EQ(Rig.Engine->StepCount(), 2);
}

TEST(PaintEngine, CloneStampKeepsItsOffset)
{
    TPaintRig Rig(60, 60);
    TBitmap &B = Rig.Bmp();
    SetPixelAt(B, 10, 10, clRed);
    SetPixelAt(B, 12, 10, clBlue);
    Rig.Engine->SetShape(tsCloneall);
    Rig.Engine->Canvas().Pen.Width = 1;
    QStringList Messages;
    Rig.Engine->OnMessage = [&](const QString &T) { Messages << T; };
    // No source yet: a message and no stroke.
    Rig.Stroke({40, 40}, {41, 40});
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(PixelAt(B, 40, 40), clWhite);

    QPoint Cursor;
    Rig.Engine->MoveCloneCursor = [&](int X, int Y) { Cursor = QPoint(X, Y); };
    Rig.Press(10, 10, Qt::RightButton);
    Rig.Release(10, 10, Qt::RightButton);
    Rig.Stroke({40, 40}, {40, 40});
    EXPECT_EQ(PixelAt(B, 40, 40), clRed);
    // The next stroke keeps the first stroke's offset (30, 30).
    Rig.Stroke({42, 40}, {42, 40});
    EXPECT_EQ(PixelAt(B, 42, 40), clBlue);
    EXPECT_EQ(Cursor, QPoint(12, 10));
    // Choosing the tool again forgets the source.
    Rig.Engine->SetShape(tsCloneall);
    Rig.Stroke({20, 20}, {20, 20});
    EXPECT_EQ(Messages.size(), 2);
}

TEST(PaintEngine, BrightnessBrushAmountFollowsTheDragAngle)
{
    TPaintRig Rig(200, 200);
    Rig.Engine->SetShape(tsBrightnessbrush);
    TBitmap &B = Rig.Bmp();
    FillBitmap(B, RGB(100, 100, 100));
    // Straight down by 30: amount 50 in a circle of radius 30 around the anchor.
    Rig.Press(100, 100);
    Rig.Move(100, 130);
    EXPECT_EQ(PixelAt(B, 100, 100), RGB(130, 130, 130));  // 50 + 205 * 100 / 255
    EXPECT_EQ(PixelAt(B, 100, 128), RGB(130, 130, 130));
    EXPECT_EQ(PixelAt(B, 100, 132), RGB(100, 100, 100));
    // With Alt the circle moves along, the amount stays.
    Rig.Move(120, 130, Qt::AltModifier);
    EXPECT_EQ(PixelAt(B, 120, 100), RGB(130, 130, 130));
    EXPECT_EQ(PixelAt(B, 88, 100), RGB(100, 100, 100));
    Rig.Release(120, 130, Qt::LeftButton, Qt::AltModifier);
}

TEST(PaintEngine, EraserHighlighterAndRevertEraser)
{
    TPaintRig Rig(60, 60);
    Rig.Engine->InitUndo(Rig.Work.path());
    TBitmap &B = Rig.Bmp();
    Rig.Engine->SetShape(tsFreehand);
    Rig.Engine->Canvas().Pen.Width = 5;
    Rig.Stroke({5, 30}, {55, 30});
    EXPECT_EQ(PixelAt(B, 30, 30), clBlack);
    Rig.Engine->SetShape(tsRevertEraser);
    Rig.Engine->Canvas().Pen.Width = 10;
    Rig.Stroke({30, 30}, {30, 30});
    EXPECT_EQ(PixelAt(B, 30, 30), clWhite);
    EXPECT_EQ(PixelAt(B, 10, 30), clBlack);
    EXPECT_EQ(Rig.Engine->StepCount(), 3);

    Rig.Engine->SetShape(tsFluoro);
    Rig.Engine->Canvas().Pen.Color = clYellow;
    Rig.Stroke({0, 0}, {20, 20});
    EXPECT_EQ(PixelAt(B, 10, 10), RGB(255, 255, (255 * 226) >> 8));
    EXPECT_EQ(PixelAt(B, 20, 20), clWhite);
}

TEST(PaintEngine, UndoStoreSteps)
{
    TPaintRig Rig(40, 40);
    Rig.Engine->InitUndo(Rig.Work.path());
    EXPECT_FALSE(Rig.Engine->JpegSteps());
    EXPECT_TRUE(QFileInfo::exists(Rig.Work.path() + QStringLiteral("/~OvixArt0.bmp")));
    Rig.Engine->SetShape(tsLine);
    for (int Y : {5, 10, 15})
        Rig.Stroke({0, Y}, {39, Y});
    EXPECT_EQ(Rig.Engine->StepCount(), 4);
    EXPECT_EQ(Rig.Engine->CurrentStep(), 3);
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_EQ(PixelAt(Rig.Bmp(), 20, 10), clWhite);
    EXPECT_EQ(PixelAt(Rig.Bmp(), 20, 5), clBlack);
    // The last step in one call, then back.
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, 2));
    EXPECT_EQ(Rig.Engine->CurrentStep(), 3);
    EXPECT_FALSE(Rig.Engine->RestoreStep(nullptr, 2));
    EXPECT_FALSE(Rig.Engine->RedoStep());
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    // A new stroke drops the redo tail.
    Rig.Stroke({0, 30}, {39, 30});
    EXPECT_EQ(Rig.Engine->CurrentStep(), 2);
    EXPECT_EQ(Rig.Engine->StepCount(), 3);
    EXPECT_FALSE(Rig.Engine->RedoStep());
    // The first picture; kind 1 only loads it elsewhere.
    TBitmap Start;
    EXPECT_FALSE(Rig.Engine->RestoreStep(&Start, 1));
    EXPECT_EQ(PixelAt(Start, 20, 5), clWhite);
    EXPECT_EQ(Rig.Engine->CurrentStep(), 2);
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, 0));
    EXPECT_FALSE(Rig.Engine->RestoreStep(nullptr, 0));
    EXPECT_FALSE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_TRUE(Rig.Engine->RedoStep());
    EXPECT_EQ(PixelAt(Rig.Bmp(), 20, 5), clBlack);

    // Undo from a middle state of a multi-click tool puts it back to its start.
    Rig.Engine->SetShape(tsBezier);
    Rig.Stroke({0, 0}, {30, 30});
    Rig.Stroke({5, 5}, {5, 5});
    EXPECT_EQ(Rig.Engine->Shape(), tsbezier2);
    EXPECT_TRUE(Rig.Engine->RestoreStep(nullptr, -1));
    EXPECT_EQ(Rig.Engine->Shape(), tsBezier);

    // A folder that cannot take the file: nothing is recorded.
    TPaintRig Bad(20, 20);
    Bad.Engine->InitUndo(QStringLiteral("/nonexistent/folder"));
    Bad.Engine->SetShape(tsLine);
    Bad.Stroke({0, 5}, {19, 5});
    EXPECT_EQ(Bad.Engine->StepCount(), 1);
    EXPECT_FALSE(Bad.Engine->RestoreStep(nullptr, 0));
}

TEST(PaintEngine, JpegStepsFromTwoMillionPixels)
{
    TPaintRig Big(2000, 1000);
    Big.Engine->InitUndo(Big.Work.path());
    EXPECT_TRUE(Big.Engine->JpegSteps());
    EXPECT_TRUE(QFileInfo::exists(Big.Work.path() + QStringLiteral("/~OvixArt0.jpg")));
    Big.Engine->SetShape(tsLine);
    Big.Engine->Canvas().Pen.Width = 9;
    Big.Stroke({0, 500}, {1999, 500});
    EXPECT_TRUE(Big.Engine->RestoreStep(nullptr, -1));
    EXPECT_GT(GetRValue(PixelAt(Big.Bmp(), 1000, 500)), 240);
    EXPECT_TRUE(Big.Engine->RedoStep());
    EXPECT_LT(GetRValue(PixelAt(Big.Bmp(), 1000, 500)), 20);

    TPaintRig Small(1999, 1000);
    Small.Engine->InitUndo(Small.Work.path());
    EXPECT_FALSE(Small.Engine->JpegSteps());
}
