// The engine's further tools: multi-click figures, patterns, gradients,
// textures, colour and region brushes, range copies and line variants.
//
// Tools that the original tied to the control's client area (bars, borders,
// textures, the border wave line) work on the picture's own area, which is
// what the canvas holds at any zoom.
#include "decorate/paint/vorDrawEngine.h"
#include "platform/rtl/Rounding.h"

#include "core/MyZyImage.h"
#include "decorate/paint/vorDrawPixels.h"
#include "decorate/paint/vorPaintFX.h"
#include "platform/rtl/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TColor Mix(TColor A, TColor B, int P)
{
    P = std::clamp(P, 0, 100);
    auto Ch = [P](int X, int Y) { return P * X / 100 + (100 - P) * Y / 100; };
    return RGB(Ch(GetRValue(A), GetRValue(B)), Ch(GetGValue(A), GetGValue(B)), Ch(GetBValue(A), GetBValue(B)));
}

TColor Lighter(TColor C)
{
    const int R = GetRValue(C), G = GetGValue(C), B = GetBValue(C), K = (R + G + B) / 3 + 510;
    return Mix(C, RGB((R + K) >> 2, (G + K) >> 2, (B + K) >> 2), 36);
}

TColor Darker(TColor C)
{
    return Mix(C, RGB(int(0.82 * GetRValue(C)), int(0.82 * GetGValue(C)), int(0.82 * GetBValue(C))), 52);
}

TColor Average(TColor A, TColor B)
{
    return RGB((GetRValue(A) + GetRValue(B)) >> 1, (GetGValue(A) + GetGValue(B)) >> 1,
               (GetBValue(A) + GetBValue(B)) >> 1);
}

TColor PixelOf(TBitmap &B, int X, int Y)
{
    if (X < 0 || Y < 0 || X >= B.Width() || Y >= B.Height())
        return clBlack;
    const uint8_t *P = B.ScanLine(Y) + X * 3;
    return RGB(P[2], P[1], P[0]);
}

void PutPixel(TBitmap &B, int X, int Y, int R, int G, int Bl)
{
    if (X < 0 || Y < 0 || X >= B.Width() || Y >= B.Height())
        return;
    uint8_t *P = B.ScanLine(Y) + X * 3;
    P[0] = TvorPaintFX::ClampByte(Bl);
    P[1] = TvorPaintFX::ClampByte(G);
    P[2] = TvorPaintFX::ClampByte(R);
}

// One horizontal gradient line from X0 to X1 on row Y: pixel X0 + k gets
// First + (k + 1) * (Second - First) / (X1 - X0); the pixels just beyond the
// ends are smoothed from their four neighbours.
void GradientLine(TBitmap &B, int Y, int X0, int X1, TColor First, TColor Second)
{
    if (Y < 0 || Y >= B.Height() || X1 <= X0)
        return;
    const int N = X1 - X0;
    for (int K = 0; X0 + K <= X1; ++K) {
        auto Ch = [&](int A, int C) { return RoundEven(A + double(K + 1) * (C - A) / N); };
        PutPixel(B, X0 + K, Y, Ch(GetRValue(First), GetRValue(Second)), Ch(GetGValue(First), GetGValue(Second)),
                 Ch(GetBValue(First), GetBValue(Second)));
    }
    for (int X : {X0 - 1, X1 + 1}) {
        if (X <= 0 || Y <= 0 || X >= B.Width() - 1 || Y >= B.Height() - 1)
            continue;
        uint8_t *P = B.ScanLine(Y) + X * 3;
        const uint8_t *U = B.ScanLine(Y - 1) + X * 3, *D = B.ScanLine(Y + 1) + X * 3;
        for (int C = 0; C < 3; ++C)
            P[C] = uint8_t((U[C] + D[C] + P[C - 3] + P[C + 3]) >> 2);
    }
}

// A vertical gradient line on column X from Y0 to Y1.
void GradientColumn(TBitmap &B, int X, int Y0, int Y1, TColor First, TColor Second)
{
    if (X < 0 || X >= B.Width() || Y1 <= Y0)
        return;
    const int N = Y1 - Y0;
    for (int K = 0; Y0 + K <= Y1; ++K) {
        auto Ch = [&](int A, int C) { return RoundEven(A + double(K + 1) * (C - A) / N); };
        PutPixel(B, X, Y0 + K, Ch(GetRValue(First), GetRValue(Second)), Ch(GetGValue(First), GetGValue(Second)),
                 Ch(GetBValue(First), GetBValue(Second)));
    }
}

// An ellipse in Box filled line by line with horizontal gradients.
void GradientEllipse(TBitmap &B, const QRect &Box, TColor First, TColor Second)
{
    const double RX = Box.width() / 2.0, RY = Box.height() / 2.0;
    if (RX < 0.5 || RY < 0.5)
        return;
    const double CX = Box.left() + RX, CY = Box.top() + RY;
    for (int Y = Box.top(); Y < Box.top() + Box.height(); ++Y) {
        const double V = (Y + 0.5 - CY) / RY;
        if (V * V > 1)
            continue;
        const double Half = RX * std::sqrt(1 - V * V);
        GradientLine(B, Y, RoundEven(CX - Half), RoundEven(CX + Half) - 1, First, Second);
    }
}

// 5 x 5 ring filter: the 16 outer pixels averaged, edges held.
void RingFilter(TBitmap &B)
{
    TBitmap Src;
    Src.Assign(B);
    const int W = B.Width(), H = B.Height();
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *D = B.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            int Sum[3] = {0, 0, 0};
            for (int J = -2; J <= 2; ++J)
                for (int I = -2; I <= 2; ++I) {
                    if (std::abs(I) != 2 && std::abs(J) != 2)
                        continue;
                    const uint8_t *S =
                        Src.ScanLine(std::clamp(Y + J, 0, H - 1)) + std::clamp(X + I, 0, W - 1) * 3;
                    for (int C = 0; C < 3; ++C)
                        Sum[C] += S[C];
                }
            for (int C = 0; C < 3; ++C)
                D[X * 3 + C] = TvorPaintFX::ClampByte(Sum[C] / 16);
        }
    }
}

bool IsTexture(TMyShape S)
{
    return (S >= tsTexcurves && S <= tsTexrects) || (S >= tsBlurcurves && S <= tsBlurrects);
}

bool IsColourBrush(TMyShape S)
{
    switch (S) {
    case tsBluebrush: case tsGreenbrush: case tsRedbrush: case tsNotbluebrush: case tsNotgreenbrush:
    case tsNotredbrush: case tsHalfbluebrush: case tsHalfgreenbrush: case tsHalfredbrush: case tsDarkerbrush:
    case tsLighterbrush: case tsGraybrush: case tsRollmixbrush: case tsSmoothbrush:
        return true;
    default:
        return false;
    }
}

bool IsRegionBrush(TMyShape S)
{
    return (S >= tsMbBottom && S <= tsMbWaste) || S == tsRotatebrush || S == tsTwistbrush || S == tsRimplebrush ||
           S == tsFisheyefixbrush || S == tsZoombrush || S == tsZoomkeepbrush;
}

bool IsSphere(TMyShape S)
{
    return S == tsIntersphere || S == tsDropletsphere || S == tsMultisphere || S == tsRisingwavesphere ||
           S == tsWavesphere;
}

} // namespace

// ---- rubber figures ------------------------------------------------------------------

void TvorDrawEngine::RubberFigure(int Kind, const QPoint &A, const QPoint &B)
{
    TCanvas &C = Canvas();
    C.Pen.Mode = pmNotXor;
    switch (Kind) {
    case rfLine:
        C.MoveTo(A.x(), A.y());
        C.LineTo(B.x(), B.y());
        break;
    case rfEllipse:
        C.Ellipse(A.x(), A.y(), B.x(), B.y());
        break;
    case rfRect:
        C.Rectangle(A.x(), A.y(), B.x(), B.y());
        break;
    case rfDotted: {
        const TPenStyle Style = C.Pen.Style;
        const int Width = C.Pen.Width;
        const TBrushStyle Brush = C.Brush.Style;
        C.Pen.Style = psDot;
        C.Pen.Width = 1;
        C.Brush.Style = bsClear;
        C.Rectangle(A.x(), A.y(), B.x(), B.y());
        C.Pen.Style = Style;
        C.Pen.Width = Width;
        C.Brush.Style = Brush;
        break;
    }
    default:
        break;
    }
}

int TvorDrawEngine::RubberKind() const
{
    switch (FShape) {
    case tsArc: case tsChord: case tsPie: case tsGlobe: case tsIntersphere: case tsDropletsphere:
    case tsMultisphere: case tsRisingwavesphere: case tsWavesphere:
        return rfEllipse;
    case tsCube: case tsMaze: case tsIntercolumn: case tsInterprect:
        return rfRect;
    case tsBars: case tsBorder: case tsSnapshot:
        return rfDotted;
    case tsCone: case tsSpiral: case tsSpiro: case tsDecobar: case tsrotatetext: case tsPolygon: case tsPolyline:
        return rfLine;
    default:
        return rfNone;
    }
}

void TvorDrawEngine::DrawCube()
{
    TCanvas &C = Canvas();
    C.Pen.Mode = pmNotXor;
    const std::array<QPoint, 5> &K = FCorners;
    C.Polyline({K[0], K[1], K[2], K[3], K[0]});
    if (K[4] != K[2])
        DrawCubeSolid();
}

// ---- press -------------------------------------------------------------------------------

bool TvorDrawEngine::MorePress(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    TBitmap &B = Bitmap();
    FFigureShown = false;
    if (IsRegionBrush(FShape)) {
        Snapshot();
        FWork.Assign(BackupBitmap);
        if (FShape == tsZoombrush || FShape == tsZoomkeepbrush)
            FZoom.Assign(BackupBitmap);
        if (FShape == tsFisheyefixbrush)
            LensStep(P.x(), P.y(), 0.9, std::max(10, C.Pen.Width));
        return true;
    }
    if (IsColourBrush(FShape)) {
        FWork.Assign(B);
        return true;
    }
    switch (FShape) {
    case tsMixbrush: {
        const int W = C.Pen.Width;
        C.Pen.Color = (Shift & Qt::AltModifier) ? Average(PixelOf(B, P.x(), P.y() - W), PixelOf(B, P.x(), P.y() + W))
                                                : Average(PixelOf(B, P.x() - W, P.y()), PixelOf(B, P.x() + W, P.y()));
        return true;
    }
    case tsSnapshot:
        FSavedBrushStyle = C.Brush.Style;
        FSavedPenWidth = C.Pen.Width;
        C.Brush.Style = bsClear;
        C.Pen.Width = 1;
        return true;
    case tsRangemove: case tsRangesmear: {
        FCopyMode = cmSrcInvert;
        FWork.SetSize(FRange.width(), FRange.height());
        FillBitmap(FWork, clWhite);
        FWork.Canvas().CopyMode = cmSrcInvert;
        FWork.Canvas().CopyRect(QRect(0, 0, FRange.width(), FRange.height()), C, FRange);
        C.CopyMode = cmSrcInvert;
        C.Draw(P.x(), P.y(), FWork);
        C.CopyMode = cmSrcCopy;
        Changed();
        return true;
    }
    case tsPolybezier:
        FCurveShown = false;
        return true;
    default:
        return false;
    }
}

void TvorDrawEngine::MoreRightPress(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    switch (FShape) {
    case tsPolygon:
        if (FPolyCount > 2)
            Canvas().Polygon(std::vector<QPoint>(FPolyPts.begin(), FPolyPts.begin() + FPolyCount));
        FPolyCount = 0;
        FDrawing = false;
        break;
    case tsPolyline:
        FPolyCount = 0;
        FDrawing = false;
        break;
    case tsPolybezier:
        FFreezeC1 = FFreezeC2 = false;
        FAnchor = FPrev = P;
        FCurveShown = false;
        if (Shift & Qt::AltModifier)
            FDrawing = false;
        break;
    default:
        break;
    }
}

// ---- drag ---------------------------------------------------------------------------------

bool TvorDrawEngine::MoreDrag(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    TBitmap &B = Bitmap();
    const int W = B.Width(), H = B.Height();

    if (const int Kind = RubberKind(); Kind != rfNone && FShape != tsBlocks) {
        if (FFigureShown)
            RubberFigure(Kind, FAnchor, FFigureEnd);
        RubberFigure(Kind, FAnchor, P);
        FFigureShown = true;
        FFigureEnd = P;
        return true;
    }
    if (IsColourBrush(FShape)) {
        ColourBrushStep(P);
        return true;
    }
    if (IsRegionBrush(FShape)) {
        RegionBrushStep(Shift, P);
        return true;
    }
    switch (FShape) {
    case tscube1:
        DrawCube();
        FCorners[4] = P;
        DrawCube();
        return true;
    case tsPolybezier: {
        if (FCurveShown)
            DrawCurve();
        if ((Shift & Qt::ControlModifier) && !FFreezeC1) {
            FFreezeC1 = true;
            FC1 = P;
        }
        if ((Shift & Qt::ShiftModifier) && !FFreezeC2) {
            FFreezeC2 = true;
            FC2 = P;
        }
        FCurve = {FAnchor, FFreezeC1 ? FC1 : QPoint(FAnchor.x(), P.y()), FFreezeC2 ? FC2 : QPoint(P.x(), FAnchor.y()), P};
        DrawCurve();
        FCurveShown = true;
        return true;
    }
    case tsBlocks:
        FillBlock(P);
        return true;
    case tsMixbrush: case tswaveline: case tsfastwaveline: case tscolorwaveline:
        C.LineTo(P.x(), P.y());
        return true;
    case tsGradientbrush: {
        const int Wd = C.Pen.Width;
        if (Shift & Qt::AltModifier) {
            const TColor A = PixelOf(B, P.x(), P.y() - Wd), Z = PixelOf(B, P.x(), P.y() + Wd);
            for (int I = 0; I < 3; ++I)
                GradientColumn(B, P.x() - I, P.y() - Wd, P.y() + Wd, A, Z);
        } else {
            const TColor A = PixelOf(B, P.x() - Wd, P.y()), Z = PixelOf(B, P.x() + Wd, P.y());
            for (int I = 0; I < 3; ++I)
                GradientLine(B, P.y() + I, P.x() - Wd, P.x() + Wd, A, Z);
        }
        Changed();
        return true;
    }
    case tsPaste:
        if (Shift & Qt::ShiftModifier)
            PasteRange(P);
        return true;
    case tsRangemove: case tsRangesmear:
        C.CopyMode = cmSrcInvert;
        if (FShape == tsRangemove)
            C.Draw(FPrev.x(), FPrev.y(), FWork);
        C.Draw(P.x(), P.y(), FWork);
        C.CopyMode = cmSrcCopy;
        return true;
    case tsClonenottarget: {
        const int Wd = std::max(1, C.Pen.Width);
        const QPoint S = P - (FAnchor - FRightClick);
        const TColor Key = PixelOf(B, FRightClick.x(), FRightClick.y());
        CopyRegion(B, QRect(S, QSize(Wd, Wd)), FWork);
        FWork.SetTransparentColor(Key);
        FWork.SetTransparent(true);
        C.CopyMode = cmSrcCopy;
        C.Draw(P.x(), P.y(), FWork);
        FWork.SetTransparent(false);
        return true;
    }
    case tsSline: {
        if (FLock == QLatin1String("none"))
            FLock = std::abs(P.x() - FAnchor.x()) >= std::abs(P.y() - FAnchor.y()) ? QStringLiteral("h")
                                                                                   : QStringLiteral("v");
        else if (FLock == QLatin1String("h") && std::abs(P.y() - FPrev.y()) > FLockThreshold)
            FLock = QStringLiteral("v");
        else if (FLock == QLatin1String("v") && std::abs(P.x() - FPrev.x()) > FLockThreshold)
            FLock = QStringLiteral("h");
        if (FLock == QLatin1String("h"))
            C.LineTo(P.x(), FPrev.y());
        else
            C.LineTo(FPrev.x(), P.y());
        return true;
    }
    case tsborderwaveline:
        C.MoveTo(FPrev.x(), FPrev.y());
        C.LineTo(P.x(), P.y());
        C.MoveTo(W - FPrev.x(), H - FPrev.y());
        C.LineTo(W - P.x(), H - P.y());
        C.MoveTo(P.x(), P.y());
        return true;
    case tsdecoline: {
        const int Width = C.Pen.Width;
        const TColor Colour = C.Pen.Color;
        C.Pen.Color = FPressPen;
        C.Pen.Mode = pmCopy;
        C.MoveTo(FPrev.x(), FPrev.y());
        C.LineTo(P.x(), P.y());
        C.Pen.Width = Width * 2;
        C.Pen.Mode = pmMaskNotPen;
        C.MoveTo(FPrev.x(), FPrev.y());
        C.LineTo(P.x(), P.y());
        C.Pen.Width = Width;
        C.Pen.Color = Colour;
        C.Pen.Mode = TPenMode(FSavedPenMode);
        return true;
    }
    case tsspray:
        for (int I = 0; I < 10; ++I) {
            const int X = P.x() + Random(30) - 15;
            const int Y = P.y() + Random(30) - 15;
            if (X >= 0 && Y >= 0 && X < W && Y < H) {
                uint8_t *Px = B.ScanLine(Y) + X * 3;
                Px[0] = uint8_t(GetBValue(C.Brush.Color));
                Px[1] = uint8_t(GetGValue(C.Brush.Color));
                Px[2] = uint8_t(GetRValue(C.Brush.Color));
            }
        }
        Changed();
        return true;
    default:
        return false;
    }
}

// ---- release --------------------------------------------------------------------------------

bool TvorDrawEngine::MoreRelease(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    TBitmap &B = Bitmap();
    const int W = B.Width(), H = B.Height();
    const bool NotXor = C.Pen.Mode == pmNotXor;
    auto EraseRubber = [this] {
        if (FFigureShown)
            RubberFigure(RubberKind(), FAnchor, FFigureEnd);
        FFigureShown = false;
        Canvas().Pen.Mode = TPenMode(FSavedPenMode);
    };
    auto Line = [&C](int X1, int Y1, int X2, int Y2) {
        C.MoveTo(X1, Y1);
        C.LineTo(X2, Y2);
    };

    if (IsTexture(FShape)) {
        TextureFill(P);
        return true;
    }
    if (IsSphere(FShape) || FShape == tsIntercolumn || FShape == tsInterprect) {
        if (IsSphere(FShape))
            EraseRubber();
        else
            FFigureShown = false;
        GradientFigure(Shift, P);
        return true;
    }
    if (FShape == tsZoombrush) {
        C.Draw(0, 0, FZoom);
        return true;
    }
    if (FShape == tsZoomkeepbrush) {
        FShape = tsFreehand;
        C.Pen.Width = 2;
        return true;
    }
    switch (FShape) {
    case tsArc: case tsChord: case tsPie:
        // The rubber ellipse stays until the arc is drawn.
        FArcBox = QRect(FAnchor, P);
        FShape = FShape == tsArc ? tsarc1 : FShape == tsChord ? tschord1 : tspie1;
        return true;
    case tsarc1: case tschord1: case tspie1:
        FArcStart = P;
        FShape = TMyShape(FShape + 1);
        return true;
    case tsarc2: case tschord2: case tspie2: {
        FArcEnd = P;
        const TMyShape Next = TMyShape(FShape + 1);
        const QPoint A = FArcBox.topLeft(), Z = FArcBox.bottomRight();
        RubberFigure(rfEllipse, A, Z);
        FFigureShown = false;
        C.Pen.Mode = TPenMode(FSavedPenMode);
        if (FShape == tsarc2)
            C.Arc(A.x(), A.y(), Z.x(), Z.y(), FArcStart.x(), FArcStart.y(), FArcEnd.x(), FArcEnd.y());
        else if (FShape == tschord2)
            C.Chord(A.x(), A.y(), Z.x(), Z.y(), FArcStart.x(), FArcStart.y(), FArcEnd.x(), FArcEnd.y());
        else
            C.Pie(A.x(), A.y(), Z.x(), Z.y(), FArcStart.x(), FArcStart.y(), FArcEnd.x(), FArcEnd.y());
        FShape = Next;
        return true;
    }
    case tsCube:
        // The rubber rectangle gives way to the box (without depth yet).
        if (FFigureShown)
            RubberFigure(rfRect, FAnchor, FFigureEnd);
        FFigureShown = false;
        FCorners = {FAnchor, QPoint(P.x(), FAnchor.y()), P, QPoint(FAnchor.x(), P.y()), P};
        DrawCube();
        C.Pen.Mode = TPenMode(FSavedPenMode);
        FShape = tscube1;
        return true;
    case tscube1:
        if (!NotXor) {
            DrawCube();
            C.Pen.Mode = TPenMode(FSavedPenMode);
            C.Polyline({FCorners[0], FCorners[1], FCorners[2], FCorners[3], FCorners[0]});
            DrawCubeSolid();
        }
        FShape = tscube2;
        return true;
    case tsPolygon: case tsPolyline:
        FFigureShown = false;
        C.MoveTo(FAnchor.x(), FAnchor.y());
        if (!NotXor)
            C.LineTo(P.x(), P.y());
        if (FPolyCount == 0) {
            FPolyPts[0] = FAnchor;
            FPolyCount = 1;
        } else {
            FPolyPts[size_t(FPolyCount)] = P;
            if (FPolyCount < 100)
                ++FPolyCount;
        }
        return true;
    case tsGlobe: {
        FFigureShown = false;
        if (!NotXor) {
            C.Ellipse(FAnchor.x(), FAnchor.y(), P.x(), P.y());
            const int DX = (P.x() - FAnchor.x()) / 20, DY = (P.y() - FAnchor.y()) / 20;
            for (int I = 1; I <= 10; ++I) {
                C.Ellipse(FAnchor.x() + DX * I, FAnchor.y(), P.x() - DX * I, P.y());
                C.Ellipse(FAnchor.x(), FAnchor.y() + DY * I, P.x(), P.y() - DY * I);
            }
        }
        return true;
    }
    case tsMaze: {
        FFigureShown = false;
        if (!NotXor) {
            C.Rectangle(FAnchor.x(), FAnchor.y(), P.x(), P.y());
            for (int I = 1; I <= 10; ++I) {
                const int AX = ((P.x() - FAnchor.x()) / 10) * I, AY = ((P.y() - FAnchor.y()) / 10) * I;
                Line(FAnchor.x() + AX, P.y(), P.x(), P.y() - AY);
                Line(P.x(), P.y() - AY, P.x() - AX, FAnchor.y());
                Line(P.x() - AX, FAnchor.y(), FAnchor.x(), FAnchor.y() + AY);
                Line(FAnchor.x(), FAnchor.y() + AY, FAnchor.x() + AX, P.y());
            }
        }
        return true;
    }
    case tsCone: {
        EraseRubber();
        const int Cx = W / 2, U = (W - 2 * FAnchor.x()) / 20, V = (W - 2 * P.x()) / 20;
        for (int I = 0; I <= 10; ++I) {
            Line(Cx + U * I, FAnchor.y(), Cx + V * I, P.y());
            Line(Cx - U * I, FAnchor.y(), Cx - V * I, P.y());
        }
        Line(Cx + 10 * U, FAnchor.y(), Cx - 10 * U, FAnchor.y());
        Line(Cx + 10 * V, P.y(), Cx - 10 * V, P.y());
        return true;
    }
    case tsBlocks:
        FillBlock(P);
        return true;
    case tsBars: {
        EraseRubber();
        const int Y0 = FAnchor.y() <= 9 ? 0 : FAnchor.y();
        const int Y1 = P.y() >= H - 10 ? H : P.y();
        C.FillRect(QRect(QPoint(0, std::min(Y0, Y1)), QPoint(W - 1, std::max(Y0, Y1) - 1)));
        return true;
    }
    case tsBorder: {
        EraseRubber();
        const int DX = P.x() - FAnchor.x(), DY = P.y() - FAnchor.y();
        auto Fill = [&C](int X1, int Y1, int X2, int Y2) { C.FillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1)); };
        Fill(0, 0, W, DY);
        Fill(0, H - DY, W, H);
        Fill(0, 0, DX, H);
        Fill(W - DX, 0, W, H);
        return true;
    }
    case tsSpiral: {
        EraseRubber();
        FSpiralAnchor100 = FAnchor * 100;
        QPoint Q = P * 100;
        C.MoveTo(P.x(), P.y());
        for (int I = 0; I < std::max(0, Spirals) * 36; ++I) {
            Q = Rotate(Q, FSpiralAnchor100, FSpiralAngleStep * 10.0);
            Q = Scale(Q, FSpiralAnchor100, FSpiralFactor);
            C.LineTo(RoundEven(Q.x() / 100.0), RoundEven(Q.y() / 100.0));
        }
        return true;
    }
    case tsSpiro: {
        EraseRubber();
        if (W / 2 != H / 2) {
            if (OnMessage)
                OnMessage(QStringLiteral("image must be square for spirographs"));
            return true;
        }
        const QPoint Cn(W / 2, H / 2);
        const int F = RoundEven(std::hypot(double(FAnchor.x() - Cn.x()), double(FAnchor.y() - Cn.y())));
        const int G = RoundEven(std::hypot(double(FAnchor.x() - P.x()), double(FAnchor.y() - P.y())));
        if (W / 2 < F + G) {
            if (OnMessage)
                OnMessage(QStringLiteral("sum of radi to large"));
            return true;
        }
        if (F < 5 || G < 5) {
            if (OnMessage)
                OnMessage(QStringLiteral("both radi must be >5"));
            return true;
        }
        C.MoveTo(Cn.x() + F + G, Cn.y());
        double A = 0, Bt = 0;
        for (int I = 0; I < FSpiroSteps * 36; ++I) {
            Bt += 10 * std::numbers::pi / 180;
            A += double(G) / F * 10 * std::numbers::pi / 180;
            C.LineTo(RoundEven(Cn.x() + F * std::cos(A) + G * std::cos(Bt)), RoundEven(Cn.y() + F * std::sin(A) + G * std::sin(Bt)));
        }
        return true;
    }
    case tsDecobar: case tsdecooval: {
        if (FShape == tsDecobar)
            EraseRubber();
        const int Width = C.Pen.Width;
        const TColor Colour = C.Pen.Color;
        const TBrushStyle Brush = C.Brush.Style;
        const int Wd = std::max(Width, 30), Steps = std::max(1, Width / 3);
        const TColor From = FPressBrush, To = FPressPen;
        double Ch[3] = {double(GetRValue(From)), double(GetGValue(From)), double(GetBValue(From))};
        const double Step[3] = {(GetRValue(From) - GetRValue(To)) / double(Steps),
                                (GetGValue(From) - GetGValue(To)) / double(Steps),
                                (GetBValue(From) - GetBValue(To)) / double(Steps)};
        C.Pen.Width = Wd;
        if (FShape == tsdecooval)
            C.Brush.Style = bsClear;
        for (int I = 0; I < Wd / 3; ++I) {
            for (int K = 0; K < 3; ++K)
                Ch[K] = std::clamp(Ch[K] - Step[K], 0.0, 255.0);
            C.Pen.Color = RGB(int(Ch[0]), int(Ch[1]), int(Ch[2]));
            if (FShape == tsDecobar) {
                Line(FAnchor.x(), FAnchor.y(), P.x(), P.y());
                C.Pen.Width = std::max(1, C.Pen.Width - 2);
            } else {
                C.Pen.Width = std::max(1, C.Pen.Width - 2);
                C.Ellipse(FAnchor.x(), FAnchor.y(), P.x(), P.y());
            }
        }
        C.Pen.Width = Width;
        C.Pen.Color = Colour;
        C.Brush.Style = Brush;
        return true;
    }
    case tsSnapshot:
        EraseRubber();
        FRange = QRect(FAnchor, P).normalized().adjusted(0, 0, -1, -1);
        C.Brush.Style = TBrushStyle(FSavedBrushStyle);
        C.Pen.Width = FSavedPenWidth;
        FShape = tsNoOperate;
        return true;
    case tsPaste:
        PasteRange(P);
        return true;
    case tsPastecolor: case tsPastecolorx: {
        C.CopyMode = cmSrcCopy;
        FWork.SetSize(FRange.width(), FRange.height());
        FillBitmap(FWork, clWhite);
        FWork.Canvas().CopyMode = cmSrcCopy;
        FWork.Canvas().CopyRect(QRect(0, 0, FRange.width(), FRange.height()), C, FRange);
        if (FShape == tsPastecolor)
            TvorPaintFX::MaskKeepColour(FWork, C.Brush.Color);
        else
            TvorPaintFX::MaskDropColour(FWork, C.Brush.Color);
        C.Draw(P.x(), P.y(), FWork);
        FWork.SetTransparent(false);
        return true;
    }
    case tsTranscopy:
        C.CopyMode = cmSrcCopy;
        FWork.SetSize(FRange.width(), FRange.height());
        FWork.Canvas().CopyMode = cmSrcCopy;
        FWork.Canvas().CopyRect(QRect(0, 0, FRange.width(), FRange.height()), C, FRange);
        FWork.SetTransparentColor(FTransparentColour);
        FWork.SetTransparent(true);
        C.Draw(P.x(), P.y(), FWork);
        FWork.SetTransparent(false);
        FDrawing = false;
        return true;
    case tsrotatetext:
        FFigureShown = false;
        return true;
    case tsFloodfill:
        if (Shift & Qt::AltModifier)
            C.FloodFill(P.x(), P.y(), C.Pen.Color, fsBorder);
        else
            C.FloodFill(P.x(), P.y(), PixelOf(B, P.x(), P.y()), fsSurface);
        return true;
    case tsPaintpick: {
        const TColor Colour = (Shift & Qt::AltModifier)
                                  ? Average(PixelOf(B, P.x() - 5, P.y()), PixelOf(B, P.x() + 5, P.y()))
                                  : PixelOf(B, P.x(), P.y());
        C.Brush.Color = Colour;
        if (OnColorPicked)
            OnColorPicked(Colour);
        FShape = tsNoOperate;
        return true;
    }
    default:
        return false;
    }
}

// ---- helpers of the further tools --------------------------------------------------------------

void TvorDrawEngine::DrawCubeSolid()
{
    // The back edges of the box, in the pen's current mode.
    TCanvas &C = Canvas();
    const std::array<QPoint, 5> &K = FCorners;
    const QPoint V = K[4] - K[2];
    int A, B, E;
    if (V.x() >= 0 && V.y() <= 0) {
        A = 0; B = 1; E = 2;
    } else if (V.x() >= 0) {
        A = 1; B = 2; E = 3;
    } else if (V.y() > 0) {
        A = 0; B = 3; E = 2;
    } else if (V.y() < 0) {
        A = 1; B = 0; E = 3;
    } else {
        return;
    }
    C.Polyline({K[size_t(A)], K[size_t(A)] + V, K[size_t(B)] + V, K[size_t(E)] + V, K[size_t(E)]});
    C.Polyline({K[size_t(B)], K[size_t(B)] + V});
}

void TvorDrawEngine::FillBlock(const QPoint &P)
{
    TBitmap &B = Bitmap();
    const int N = std::clamp(Blocks, 1, std::max(1, std::min(B.Width(), B.Height())));
    const int BW = std::max(1, B.Width() / N), BH = std::max(1, B.Height() / N);
    if (P.x() < 0 || P.y() < 0)
        return;
    const int X = BW * (P.x() / BW), Y = BH * (P.y() / BH);
    Canvas().FillRect(QRect(X, Y, BW, BH));
}

void TvorDrawEngine::PasteRange(const QPoint &P)
{
    TCanvas &C = Canvas();
    if (FRange.isEmpty())
        return;
    C.CopyRect(QRect(P, FRange.size()), C, FRange);
}

void TvorDrawEngine::ColourBrushStep(const QPoint &P)
{
    TBitmap &B = Bitmap();
    const bool FromPress = FShape == tsDarkerbrush || FShape == tsLighterbrush || FShape == tsGraybrush ||
                           FShape == tsRollmixbrush || FShape == tsSmoothbrush;
    if (!FromPress)
        FWork.Assign(B);
    if (FWork.Width() != B.Width() || FWork.Height() != B.Height())
        FWork.Assign(B);
    const int R = std::max(Canvas().Pen.Width, 5);
    const QRect Square = QRect(P.x() - R, P.y() - R, 2 * R, 2 * R).intersected(QRect(0, 0, B.Width(), B.Height()));
    TBitmap Src;
    if (FShape == tsSmoothbrush)
        Src.Assign(FWork);
    for (int Y = Square.top(); Y <= Square.bottom(); ++Y) {
        uint8_t *Row = FWork.ScanLine(Y);
        for (int X = Square.left(); X <= Square.right(); ++X) {
            // The change is kept to the circle inside the square.
            const double U = (X + 0.5 - P.x()) / R, V = (Y + 0.5 - P.y()) / R;
            if (U * U + V * V > 1)
                continue;
            uint8_t *Px = Row + X * 3;
            const int Bl = Px[0], G = Px[1], Rd = Px[2];
            switch (FShape) {
            case tsBluebrush: Px[1] = Px[2] = 0; break;
            case tsGreenbrush: Px[0] = Px[2] = 0; break;
            case tsRedbrush: Px[0] = Px[1] = 0; break;
            case tsNotbluebrush: Px[0] = 0; break;
            case tsNotgreenbrush: Px[1] = 0; break;
            case tsNotredbrush: Px[2] = 0; break;
            case tsHalfbluebrush: Px[0] = uint8_t(Bl * 9 / 10); break;
            case tsHalfgreenbrush: Px[1] = uint8_t(G * 9 / 10); break;
            case tsHalfredbrush: Px[2] = uint8_t(Rd * 9 / 10); break;
            case tsDarkerbrush:
                for (int K = 0; K < 3; ++K)
                    Px[K] = uint8_t(RoundEven(Px[K] * 10 / 11.0));
                break;
            case tsLighterbrush:
                for (int K = 0; K < 3; ++K)
                    Px[K] = TvorPaintFX::ClampByte(RoundEven(Px[K] * 11 / 10.0));
                break;
            case tsGraybrush: Px[0] = Px[1] = Px[2] = uint8_t(RoundEven((Bl + G + Rd) / 3.0)); break;
            case tsRollmixbrush:
                Px[0] = uint8_t(G);
                Px[1] = uint8_t(Rd);
                Px[2] = uint8_t(Bl);
                break;
            case tsSmoothbrush:
                if (X > Square.left() && X < Square.right() && Y > Square.top() && Y < Square.bottom())
                    for (int K = 0; K < 3; ++K)
                        Px[K] = uint8_t(RoundEven((Src.ScanLine(Y - 1)[X * 3 + K] + Src.ScanLine(Y + 1)[X * 3 + K] +
                                             Src.ScanLine(Y)[(X - 1) * 3 + K] + Src.ScanLine(Y)[(X + 1) * 3 + K]) /
                                            4.0));
                break;
            default: break;
            }
        }
    }
    CopyPixels(FWork, B);
    Changed();
}

void TvorDrawEngine::RegionBrushStep(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    if (FShape == tsZoombrush || FShape == tsZoomkeepbrush) {
        const int R = std::max(10, C.Pen.Width);
        const QRect Source = QRect(P.x() - R, P.y() - R, 2 * R, 2 * R).intersected(QRect(0, 0, FZoom.Width(), FZoom.Height()));
        if (!Source.isEmpty()) {
            C.CopyMode = cmSrcCopy;
            C.CopyRect(QRect(0, 0, FZoom.Width(), FZoom.Height()), FZoom.Canvas(), Source);
        }
        return;
    }
    if (Shift & Qt::AltModifier)
        FAnchor += P - FPrev;
    double DX = P.x() - FAnchor.x();
    if (DX == 0)
        DX = 0.01;
    const double DY = P.y() - FAnchor.y();
    const int D = std::max(RoundEven(std::hypot(DX, DY)), 10);
    const double A = std::atan2(DY, DX), Deg = A * 180 / std::numbers::pi;
    const int X = FAnchor.x(), Y = FAnchor.y();
    switch (FShape) {
    case tsMbHor: case tsMbTop: case tsMbBottom: case tsMbDiamond: case tsMbWaste: case tsMbRound: case tsMbRound2: {
        static const std::pair<TMyShape, int> Kinds[] = {{tsMbHor, 7},     {tsMbTop, 8},   {tsMbBottom, 9},
                                                         {tsMbDiamond, 10}, {tsMbWaste, 11}, {tsMbRound, 12},
                                                         {tsMbRound2, 13}};
        int Kind = 7;
        for (const auto &K : Kinds)
            if (K.first == FShape)
                Kind = K.second;
        const int Amount = RoundEven(Deg);
        LensTypeStep(X, Y, D, [Kind, Amount](TBitmap &R, TBitmap &L) { TvorPaintFX::StretchRows(R, L, Kind, Amount); });
        break;
    }
    case tsMbSplitRound: case tsMbSplitWaste: {
        const int Kind = FShape == tsMbSplitRound ? 14 : 15, Amount = RoundEven(Deg);
        LensTypeStep(X, Y, D, [Kind, Amount](TBitmap &R, TBitmap &L) { TvorPaintFX::SqueezeHalves(R, L, Kind, Amount); });
        break;
    }
    case tsMbVerBox: case tsMbHorBox: case tsMbVerOval: case tsMbHorOval:
        BandStep(FShape == tsMbVerBox ? 0 : FShape == tsMbHorBox ? 1 : FShape == tsMbVerOval ? 2 : 3, Deg, D);
        break;
    case tsRotatebrush:
        LensTypeStep(X, Y, D, [Deg](TBitmap &R, TBitmap &L) {
            TvorPaintFX::RotateBilinear(R, L, Deg, R.Height() / 2, R.Width() / 2);
        });
        break;
    case tsTwistbrush: {
        const int Amount = RoundEven(std::abs(A * 25 / std::numbers::pi) + 1);
        LensTypeStep(X, Y, D, [Amount](TBitmap &R, TBitmap &L) { TvorPaintFX::TwistMap(R, L, Amount); });
        break;
    }
    case tsRimplebrush: {
        const double S = std::max(1.0, A * 10 / std::numbers::pi + 1);
        LensTypeStep(X, Y, D, [S](TBitmap &R, TBitmap &L) {
            const int W = R.Width(), H = R.Height(), B = W / 2;
            if (B == 0)
                return;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X) {
                    const double Dist = std::hypot(double(X - B), double(B - Y));
                    const double D2 = Dist + (B / S) * std::sin(S * (Dist / B) * 2 * std::numbers::pi);
                    if (D2 <= 0 || D2 >= B)
                        continue;
                    const double T = std::atan2(double(B - Y), double(X - B));
                    const int Row = H / 2 + RoundEven(D2 * std::sin(T)), Col = B + RoundEven(D2 * std::cos(T));
                    if (Row < 0 || Row >= H || Col < 0 || Col >= W)
                        continue;
                    std::copy_n(R.ScanLine(Y) + X * 3, 3, L.ScanLine(Row) + Col * 3);
                }
        });
        break;
    }
    case tsFisheyefixbrush: {
        const double S = std::clamp(A / std::numbers::pi * 0.5 + 0.5, 0.55, 0.99);
        LensStep(X, Y, S, D);
        break;
    }
    default:
        break;
    }
}

void TvorDrawEngine::BandStep(int Kind, double Angle, int R)
{
    TBitmap &B = Bitmap();
    if (FWork.Empty() || R <= 0)
        return;
    const int X = std::clamp(FAnchor.x(), R, std::max(R, FWork.Width() - R - 1));
    const int Y = std::clamp(FAnchor.y(), R, std::max(R, FWork.Height() - R - 1));
    const int E = std::clamp(RoundEven(std::max(std::abs(Angle), 1.0) * R / 180), std::min(5, R), R);
    const QRect Strip = (Kind == 1 || Kind == 3) ? QRect(X - E, Y - R, 2 * E, 2 * R) : QRect(X - R, Y - E, 2 * R, 2 * E);
    TBitmap Part, Square;
    CopyRegion(FWork, Strip, Part);
    SmoothResize(Square, Part, 2 * R, 2 * R, 3);
    if (Square.PixelFormat() != pf24bit)
        Square.SetPixelFormat(pf24bit);
    if (Kind == 2 || Kind == 3) {
        CopyPixels(FWork, B);
        PutRegion(B, Square, QPoint(X - R, Y - R), [R](int I, int J) {
            const double U = (I + 0.5 - R) / R, V = (J + 0.5 - R) / R;
            return U * U + V * V <= 1.0;
        });
    } else {
        PutRegion(B, Square, QPoint(X - R, Y - R));
    }
    Changed();
}

void TvorDrawEngine::TextureFill(const QPoint &P)
{
    TCanvas &C = Canvas();
    TBitmap &B = Bitmap();
    const bool Lines = FShape == tsTexlines || FShape == tsBlurlines;
    const int Least = Lines ? 1 : 3;
    const int CW = std::max(std::abs(P.x() - FAnchor.x()), Least), CH = std::max(std::abs(P.y() - FAnchor.y()), Least);
    const int M = std::max(1, RoundEven(std::hypot(double(P.x() - FAnchor.x()), double(P.y() - FAnchor.y()))));
    const int MH = std::max(1, RoundEven(double(CH) / CW * M));
    const TColor Pen = C.Pen.Color, Brush = C.Brush.Color;
    const TBrushStyle BrushStyle = C.Brush.Style;
    const TColor Light = Lighter(Pen), Dark = Darker(Pen);
    auto Colour = [&C](TColor Col) {
        C.Pen.Color = Col;
        C.Brush.Color = Col;
        C.Brush.Style = bsSolid;
    };
    const TMyShape Kind = FShape >= tsTexcurves ? FShape : TMyShape(FShape - tsBlurcurves + tsTexcurves);
    for (int CY = 0; CY < B.Height(); CY += CH)
        for (int CX = 0; CX < B.Width(); CX += CW) {
            auto RX = [&] { return CX + Random(M); };
            auto RY = [&] { return CY + Random(MH); };
            switch (Kind) {
            case tsTexrects: case tsTexovals:
                for (int I = 0; I < 3; ++I) {
                    const int X1 = RX(), Y1 = RY(), X2 = RX(), Y2 = RY();
                    auto Figure = [&](int A, int Bb, int Cc, int D) {
                        if (Kind == tsTexrects)
                            C.Rectangle(A, Bb, Cc, D);
                        else
                            C.Ellipse(A, Bb, Cc, D);
                    };
                    Colour(Dark);
                    Figure(X1, Y1, X2 + 2, Y2 + 2);
                    Colour(Light);
                    Figure(X1 - 2, Y1 - 2, X2, Y2);
                    Colour(Pen);
                    Figure(X1, Y1, X2, Y2);
                }
                break;
            case tsTexlines:
                for (int I = 0; I < 10; ++I) {
                    const int X1 = RX(), Y1 = RY(), X2 = RX(), Y2 = RY();
                    C.Pen.Color = Light;
                    C.MoveTo(X1 - 1, Y1 - 1);
                    C.LineTo(X2 - 1, Y2 - 1);
                    C.Pen.Color = Dark;
                    C.MoveTo(X1 + 1, Y1 + 1);
                    C.LineTo(X2 + 1, Y2 + 1);
                    C.Pen.Color = Pen;
                    C.MoveTo(X1, Y1);
                    C.LineTo(X2, Y2);
                }
                break;
            case tsTexpoly: case tsTexcurves:
                C.Pen.Color = Pen;
                for (int I = 0; I < 10; ++I) {
                    std::vector<QPoint> Pts;
                    for (int K = 0; K < 4; ++K)
                        Pts.emplace_back(RX(), RY());
                    if (Kind == tsTexpoly)
                        C.Polyline(Pts);
                    else
                        C.PolyBezier(Pts);
                }
                break;
            default: break;
            }
        }
    C.Pen.Color = Pen;
    C.Brush.Color = Brush;
    C.Brush.Style = BrushStyle;
    if (FShape >= tsBlurcurves && FShape <= tsBlurrects) {
        FWork.Assign(B);
        FRange = QRect(0, 0, B.Width(), B.Height());
        if (FShape == tsBlurrects || FShape == tsBlurovals)
            for (int I = 0; I < 5; ++I)
                TvorPaintFX::FourPointBlur(FWork, 3);
        RingFilter(FWork);
        CopyPixels(FWork, B);
    }
    Changed();
}

void TvorDrawEngine::GradientFigure(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TBitmap &B = Bitmap();
    TCanvas &C = Canvas();
    C.Pen.Mode = pmCopy;
    const QRect Box = QRect(FAnchor, P).normalized().adjusted(0, 0, -1, -1);
    if (FShape == tsIntercolumn || FShape == tsInterprect) {
        const QRect R = Box.intersected(QRect(0, 0, B.Width(), B.Height()));
        if (R.width() < 2 || R.height() < 2)
            return;
        FWork.Assign(B);
        if (FShape == tsIntercolumn) {
            const TColor A = PixelOf(FWork, R.left(), R.top()), Z = PixelOf(FWork, R.right(), R.bottom());
            for (int Y = R.top(); Y <= R.bottom(); ++Y)
                GradientLine(FWork, Y, R.left(), R.right(), A, Z);
        } else {
            const TColor C00 = PixelOf(FWork, R.left(), R.top()), C10 = PixelOf(FWork, R.right(), R.top());
            const TColor C01 = PixelOf(FWork, R.left(), R.bottom()), C11 = PixelOf(FWork, R.right(), R.bottom());
            const int64_t SW = R.width() - 1, SH = R.height() - 1;
            for (int Y = 0; Y <= SH; ++Y) {
                const int64_t FY = (int64_t(Y) << 20) / SH;
                uint8_t *Row = FWork.ScanLine(R.top() + Y);
                for (int X = 0; X <= SW; ++X) {
                    const int64_t FX = (int64_t(X) << 20) / SW;
                    auto Blend = [&](int V00, int V10, int V01, int V11) {
                        const int64_t Top = V00 * ((1 << 20) - FX) + V10 * FX;
                        const int64_t Bottom = V01 * ((1 << 20) - FX) + V11 * FX;
                        return int((Top * ((1 << 20) - FY) + Bottom * FY) >> 40);
                    };
                    uint8_t *Px = Row + (R.left() + X) * 3;
                    Px[0] = TvorPaintFX::ClampByte(Blend(GetBValue(C00), GetBValue(C10), GetBValue(C01), GetBValue(C11)));
                    Px[1] = TvorPaintFX::ClampByte(Blend(GetGValue(C00), GetGValue(C10), GetGValue(C01), GetGValue(C11)));
                    Px[2] = TvorPaintFX::ClampByte(Blend(GetRValue(C00), GetRValue(C10), GetRValue(C01), GetRValue(C11)));
                }
            }
        }
        CopyPixels(FWork, B);
        Changed();
        return;
    }
    if (P.x() == FAnchor.x() || P.y() == FAnchor.y())
        return;
    TColor First = FPressPen, Second = FPressBrush;
    if (Shift & Qt::AltModifier) {
        First = PixelOf(B, FAnchor.x(), FAnchor.y());
        Second = PixelOf(B, P.x(), P.y());
    }
    FWork.Assign(B);
    const bool Wide = Box.width() >= Box.height();
    const int L = Wide ? Box.width() : Box.height(), S = Wide ? Box.height() : Box.width();
    const int N = std::max(1, (L / 2) / (S / 2 + 1));
    const double Cell = double(L) / N, Half = Cell / 2;
    auto Circle = [&](double Along, double Radius) {
        if (Radius < 0.5)
            return;
        const double CX = Wide ? Box.left() + Along : Box.left() + Box.width() / 2.0;
        const double CY = Wide ? Box.top() + Box.height() / 2.0 : Box.top() + Along;
        GradientEllipse(FWork, QRect(RoundEven(CX - Radius), RoundEven(CY - Radius), RoundEven(2 * Radius), RoundEven(2 * Radius)), First, Second);
    };
    switch (FShape) {
    case tsIntersphere:
        GradientEllipse(FWork, Box, First, Second);
        break;
    case tsDropletsphere: case tsMultisphere: {
        const double R = FShape == tsDropletsphere ? Half * 4 / 5 : Half;
        for (int I = 0; I < N; ++I)
            Circle(Half + Cell * I, R);
        break;
    }
    case tsRisingwavesphere: case tsWavesphere: {
        const double Q = Half * 4 / 5;
        const double Shift2 = (FShape == tsWavesphere || !Wide) ? -std::numbers::pi / 2 : 0;
        for (int I = 0; I < N; ++I) {
            const double Pos = Q + Cell * I;
            Circle(Pos, std::abs(RoundEven(Q * std::sin(Pos * std::numbers::pi / L + Shift2))));
        }
        break;
    }
    default: break;
    }
    CopyPixels(FWork, B);
    Changed();
}
