#include "decorate/paint/vorDrawEngine.h"

#include "decorate/paint/vorDrawPixels.h"
#include "platform/rtl/Rounding.h"
#include "decorate/paint/vorPaintFX.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/imageproc/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// ---- tool tables ----------------------------------------------------------------

bool ShapeTakesUndoStep(TMyShape S)
{
    auto In = [S](TMyShape From, TMyShape To) { return S >= From && S <= To; };
    switch (S) {
    case tsAirbrush: case tsArc: case tsBars: case tsBezier: case tsBlocks: case tsCloneall: case tsCmirror:
    case tsCone: case tsContrastbrush: case tsCube: case tsDecobar: case tsDropletsphere: case tsEllipse:
    case tsFisheyebrush: case tsFloodfill: case tsFreehand: case tsGlobe: case tsHmirror: case tsInterprect:
    case tsIntersphere: case tsLine: case tsArrow: case tsMaze: case tsMirror4: case tsMultisphere: case tsPaste:
    case tsPastecolor: case tsPastecolorx: case tsPie: case tsPolygon: case tsPolyline: case tsRectangle:
    case tsRisingwavesphere: case tsRoundrect: case tsSkewrect: case tsdecooval:
        return true;
    default:
        return In(tsBlurcurves, tsChord) || In(tsSpiral, tsTriangle) || In(tsVmirror, tsFluoro);
    }
}

TMyShape FirstToolState(TMyShape S)
{
    switch (S) {
    case tstriangle1: return tsTriangle;
    case tsbezier1: case tsbezier2: case tsbezier3: return tsBezier;
    case tscube1: return tsCube;
    case tsskewrect1: return tsSkewrect;
    case tschord1: case tschord2: case tschord3: return tsChord;
    case tsarc1: case tsarc2: case tsarc3: return tsArc;
    case tspie1: case tspie2: case tspie3: return tsPie;
    default: return S;
    }
}

// ---- life and properties ---------------------------------------------------------

TvorDrawEngine::TvorDrawEngine(TPicture &Picture) : FPicture(Picture)
{
    BackupBitmap.SetPixelFormat(pf24bit);
    FWork.SetPixelFormat(pf24bit);
    FCloneWork.SetPixelFormat(pf24bit);
    FZoom.SetPixelFormat(pf24bit);
}

TvorDrawEngine::~TvorDrawEngine() = default;

TBitmap &TvorDrawEngine::Bitmap()
{
    TBitmap &B = FPicture.Bitmap();
    if (!B.Empty() && B.PixelFormat() != pf24bit)
        B.SetPixelFormat(pf24bit);
    return B;
}

QPoint TvorDrawEngine::MapToPicture(int X, int Y)
{
    const TBitmap &B = Bitmap();
    const int CW = std::max(1, FClientSize.width()), CH = std::max(1, FClientSize.height());
    return QPoint(RoundEven(double(X) * B.Width() / CW), RoundEven(double(Y) * B.Height() / CH));
}

void TvorDrawEngine::SetShape(TMyShape Value)
{
    FShape = Value;
    if (Value == tsCloneall)
        FRightClick = QPoint(-1, -1);
    else if (Value == tsRevertEraser)
        RestoreStep(&BackupBitmap, 1);
}

void TvorDrawEngine::SetStarPoints(int Value)
{
    FStarPoints = std::clamp(Value, 1, 13);
}

void TvorDrawEngine::Changed()
{
    if (OnInvalidate)
        OnInvalidate();
}

void TvorDrawEngine::Snapshot()
{
    BackupBitmap.Assign(Bitmap());
    if (BackupBitmap.PixelFormat() != pf24bit)
        BackupBitmap.SetPixelFormat(pf24bit);
}

void TvorDrawEngine::PrepareCloneMask(int Size)
{
    if (Size <= 0)
        return;
    try {
        if (!FBrushPicture || FBrushPicture->Empty()) {
            // Without a brush picture the stamp takes the source everywhere.
            FCloneMask.SetPixelFormat(pf24bit);
            FCloneMask.SetSize(Size, Size);
            FillBitmap(FCloneMask, clBlack);
            return;
        }
        TBitmap Spot;
        Spot.SetPixelFormat(pf24bit);
        Spot.SetSize(FBrushPicture->Width(), FBrushPicture->Height());
        FillBitmap(Spot, clWhite);
        Spot.Canvas().Draw(0, 0, *FBrushPicture);
        TPxBitmap Source, Dest;
        Source.CopyFromTBitmap(Spot);
        Dest.Allocate(Size, Size, px24RGB);
        PxResampleBitmap(Source, Dest, rfHermite);
        Dest.CopyToTBitmap(FCloneMask);
        if (FCloneMask.PixelFormat() != pf24bit)
            FCloneMask.SetPixelFormat(pf24bit);
    } catch (...) {
    }
}

// ---- mouse protocol ----------------------------------------------------------------

void TvorDrawEngine::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (Bitmap().Empty())
        return;
    const QPoint P = MapToPicture(X, Y);
    TCanvas &C = Canvas();
    FPressPen = C.Pen.Color;
    FPressBrush = C.Brush.Color;
    if (Button == Qt::RightButton) {
        if (FShape == tsCloneall) {
            FSavedPenMode = C.Pen.Mode;
            FAnchor = QPoint(-1, -1);
            if (MoveCloneCursor)
                MoveCloneCursor(P.x(), P.y());
        }
        MoreRightPress(Shift, P);
        C.Pen.Mode = TPenMode(FSavedPenMode);
        FRightClick = P;
        return;
    }
    if ((Shift & Qt::ControlModifier) && (Shift & Qt::ShiftModifier)) {
        FRightClick = P;
        if (OnSetCursorPos)
            OnSetCursorPos(QPoint(X, Y));
    }
    C.MoveTo(P.x(), P.y());
    if (FShape == tsCloneall) {
        if (FRightClick == QPoint(-1, -1)) {
            if (OnMessage)
                OnMessage(QStringLiteral("无法使用仿制图章，因为复制区域还未定义\r\n\r\n使用鼠标右键点击定义源区域"));
            FAnchor = QPoint(-1, -1);
            return;
        }
        if (FAnchor == QPoint(-1, -1))
            FAnchor = P;
    } else {
        FAnchor = P;
    }
    FPrev = FAnchor;
    FLock = QStringLiteral("none");
    FDrawing = true;
    FSavedPenMode = C.Pen.Mode;
    PressAction(Shift, P);
    Canvas().Pen.Mode = TPenMode(FSavedPenMode);
}

void TvorDrawEngine::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (!FDrawing || FBusy || Bitmap().Empty())
        return;
    FBusy = true;
    const QPoint P = MapToPicture(X, Y);
    FLastDelta = P - FPrev;
    FSavedPenMode = Canvas().Pen.Mode;
    DragStep(Shift, P);
    Canvas().Pen.Mode = TPenMode(FSavedPenMode);
    FPrev = P;
    FBusy = false;
}

void TvorDrawEngine::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    FBusy = false;
    if (Bitmap().Empty())
        return;
    const QPoint P = MapToPicture(X, Y);
    if (Button == Qt::RightButton || ((Shift & Qt::ControlModifier) && (Shift & Qt::AltModifier)))
        return;
    // A release without a stroke (the clone stamp without a source, a press
    // outside the control) finishes nothing.
    if (!FDrawing)
        return;
    FSavedPenMode = Canvas().Pen.Mode;
    ReleaseStep(Shift, P);
    if (ShapeTakesUndoStep(FShape))
        SaveStep();
    Canvas().Pen.Mode = TPenMode(FSavedPenMode);
    if (FShape != tsPolybezier && FShape != tsPolygon && FShape != tsPolyline)
        FDrawing = false;
}

// ---- the paint window's tools --------------------------------------------------------

void TvorDrawEngine::PressAction(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    switch (FShape) {
    case tsEllipse: case tsRectangle: case tsRoundrect: case tsFluoro:
        Snapshot();
        break;
    case tsBrightnessbrush: case tsContrastbrush: case tsFisheyebrush: case tsFisheyefixbrush: case tsSaturationbrush:
        Snapshot();
        LensStep(P.x(), P.y(), 0.9, std::max(10, C.Pen.Width));
        break;
    case tsSym: {
        const QPoint Centre(Bitmap().Width() / 2, Bitmap().Height() / 2);
        FStarPts[0] = P;
        for (int I = 1; I < FStarPoints; ++I)
            FStarPts[size_t(I)] = Rotate(FStarPts[size_t(I - 1)], Centre, 360.0 / FStarPoints);
        break;
    }
    case tsAirbrush:
        AirBrush.Spray(Bitmap(), P.x(), P.y());
        Changed();
        break;
    case tsCloneall:
        CloneStep(P);
        break;
    case tsbezier1: case tsbezier2:
        DrawCurve();
        FCurve[FShape == tsbezier1 ? 1 : 2] = P;
        DrawCurve();
        break;
    default:
        if (FShape <= tsbezier2)
            MorePress(Shift, P);
        break;
    }
}

void TvorDrawEngine::DragStep(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    const TBitmap &B = Bitmap();
    const int W = B.Width(), H = B.Height();
    switch (FShape) {
    case tsFreehand:
        C.LineTo(P.x(), P.y());
        break;
    case tsLine: case tsTriangle: case tsSkewrect: case tsStar:
        RubberLine(FAnchor, FPrev);
        RubberLine(FAnchor, P);
        break;
    case tsArrow:
        C.Pen.Mode = pmNotXor;
        DrawArrow(FAnchor, FPrev);
        DrawArrow(FAnchor, P);
        break;
    case tsRectangle: case tsEllipse: case tsRoundrect: {
        const int Wd = C.Pen.Width;
        const QRect R(QPoint(std::min(FAnchor.x(), FPrev.x()) - Wd, std::min(FAnchor.y(), FPrev.y()) - Wd),
                      QPoint(std::max(FAnchor.x(), FPrev.x()) + Wd - 1, std::max(FAnchor.y(), FPrev.y()) + Wd - 1));
        C.CopyMode = cmSrcCopy;
        C.CopyRect(R, BackupBitmap.Canvas(), R);
        DrawBoxFigure(FShape, FAnchor, P);
        break;
    }
    case tstriangle1:
        C.Pen.Mode = pmNotXor;
        DrawTriangle();
        FCorners[2] = P;
        DrawTriangle();
        break;
    case tsskewrect1:
        C.Pen.Mode = pmNotXor;
        DrawQuad();
        FCorners[2] = P;
        FCorners[3] = FCorners[2] - FCorners[1] + FCorners[0];
        DrawQuad();
        break;
    case tsBezier:
        FCurve = {FAnchor, FAnchor, FPrev, FPrev};
        DrawCurve();
        FCurve = {FAnchor, FAnchor, P, P};
        DrawCurve();
        break;
    case tsbezier1: case tsbezier2:
        DrawCurve();
        FCurve[FShape == tsbezier1 ? 1 : 2] = P;
        DrawCurve();
        break;
    case tsSym: {
        const QPoint Centre(W / 2, H / 2);
        QPoint Q = P;
        for (int K = 0; K < FStarPoints; ++K) {
            C.MoveTo(FStarPts[size_t(K)].x(), FStarPts[size_t(K)].y());
            C.LineTo(Q.x(), Q.y());
            FStarPts[size_t(K)] = Q;
            Q = Rotate(Q, Centre, 360.0 / FStarPoints);
        }
        break;
    }
    case tsVmirror: case tsHmirror: case tsCmirror: case tsMirror4: {
        const int PX = FPrev.x(), PY = FPrev.y(), X = P.x(), Y = P.y();
        auto Line = [&C](int X1, int Y1, int X2, int Y2) {
            C.MoveTo(X1, Y1);
            C.LineTo(X2, Y2);
        };
        if (FShape == tsVmirror)
            Line(W - PX, PY, W - X, Y);
        else if (FShape == tsHmirror)
            Line(PX, H - PY, X, H - Y);
        else {
            Line(W - PX, H - PY, W - X, H - Y);
            if (FShape == tsMirror4) {
                Line(W - PX, PY, W - X, Y);
                Line(PX, H - PY, X, H - Y);
            }
        }
        Line(PX, PY, X, Y);
        break;
    }
    case tsEraser:
        C.Pen.Mode = pmCopy;
        C.MoveTo(FPrev.x(), FPrev.y());
        C.LineTo(P.x(), P.y());
        break;
    case tsRevertEraser: {
        const int Wd = C.Pen.Width;
        const QRect R(QPoint(P.x() - Wd / 2, P.y() - Wd / 2), QPoint(P.x() + Wd / 2 - 1, P.y() + Wd / 2 - 1));
        C.CopyMode = cmSrcCopy;
        C.CopyRect(R, BackupBitmap.Canvas(), R);
        break;
    }
    case tsFluoro:
        Highlight(P);
        break;
    case tsBrightnessbrush: case tsContrastbrush:
        EffectCircle(Shift, P);
        break;
    case tsFisheyebrush:
        LensStep(P.x(), P.y(), 0.9, std::max(10, C.Pen.Width));
        break;
    case tsCloneall:
        CloneStep(P);
        break;
    case tsAirbrush:
        AirBrush.Spray(Bitmap(), P.x(), P.y());
        Changed();
        break;
    default:
        MoreDrag(Shift, P);
        break;
    }
}

void TvorDrawEngine::ReleaseStep(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    TCanvas &C = Canvas();
    const bool NotXor = C.Pen.Mode == pmNotXor;
    switch (FShape) {
    case tsLine:
        if (!NotXor) {
            C.MoveTo(FAnchor.x(), FAnchor.y());
            C.LineTo(P.x(), P.y());
        }
        break;
    case tsArrow:
        if (!NotXor) {
            DrawArrow(FAnchor, FPrev);
            DrawArrow(FAnchor, P);
        }
        break;
    case tsRectangle: case tsEllipse: case tsRoundrect:
        if (!NotXor) {
            DrawBoxFigure(FShape, FAnchor, P);
            if (Stars >= 2) {
                const int OX = (P.x() - FAnchor.x()) / (2 * Stars), OY = (P.y() - FAnchor.y()) / (2 * Stars);
                for (int S = 1; S < Stars; ++S)
                    DrawBoxFigure(FShape, QPoint(FAnchor.x() + OX * S, FAnchor.y() + OY * S),
                                  QPoint(P.x() - OX * S, P.y() - OY * S));
            }
        }
        break;
    case tsTriangle:
        if (!NotXor) {
            C.MoveTo(FAnchor.x(), FAnchor.y());
            C.LineTo(P.x(), P.y());
        }
        FCorners[0] = FAnchor;
        FCorners[1] = FCorners[2] = P;
        FShape = tstriangle1;
        break;
    case tstriangle1:
        if (!NotXor)
            DrawTriangle();
        FShape = tsTriangle;
        break;
    case tsSkewrect:
        if (!NotXor) {
            C.MoveTo(FAnchor.x(), FAnchor.y());
            C.LineTo(P.x(), P.y());
        }
        FCorners[0] = FCorners[3] = FAnchor;
        FCorners[1] = FCorners[2] = P;
        FShape = tsskewrect1;
        break;
    case tsskewrect1:
        if (!NotXor)
            DrawQuad();
        FShape = tsSkewrect;
        break;
    case tsBezier:
        FShape = tsbezier1;
        break;
    case tsbezier1:
        FShape = tsbezier2;
        break;
    case tsbezier2:
        C.MoveTo(FAnchor.x(), FAnchor.y());
        if (!NotXor) {
            DrawCurve();  // the rubber curve goes
            FCurve[2] = P;
            C.Pen.Mode = TPenMode(FSavedPenMode);
            C.PolyBezier({FCurve[0], FCurve[1], FCurve[2], FCurve[3]});
        }
        FShape = tsbezier3;
        break;
    case tsbezier3:
        FShape = tsBezier;
        break;
    case tsStar:
        DrawStars(P);
        break;
    case tsEraser:
        C.LineTo(P.x(), P.y());
        break;
    case tsCloneall:
        if (HideCloneCursor)
            HideCloneCursor();
        break;
    default:
        MoreRelease(Shift, P);
        break;
    }
}

// ---- figures -------------------------------------------------------------------------

void TvorDrawEngine::RubberLine(const QPoint &A, const QPoint &B)
{
    TCanvas &C = Canvas();
    C.Pen.Mode = pmNotXor;
    C.MoveTo(A.x(), A.y());
    C.LineTo(B.x(), B.y());
}

void TvorDrawEngine::DrawArrow(const QPoint &A, const QPoint &B)
{
    const double Dist = std::hypot(double(B.x() - A.x()), double(B.y() - A.y()));
    if (RoundEven(Dist) < 16)
        return;
    TCanvas &C = Canvas();
    C.MoveTo(A.x(), A.y());
    C.LineTo(B.x(), B.y());
    const int CW = std::max(1, FClientSize.width());
    const int G = std::min(std::max(RoundEven(double(Bitmap().Width()) * 12 / CW), 8), RoundEven(Dist));
    const int DX = A.x() - B.x(), DY = A.y() - B.y();
    double Angle = 0;
    if (DX == 0)
        Angle = DY > 0 ? 270 : DY < 0 ? 90 : 0;
    else {
        const double E = std::atan(std::abs(double(DY) / DX)) * 180 / std::numbers::pi;
        if (DX < 0)
            Angle = DY > 0 ? 180 + E : 180 - E;
        else
            Angle = DY > 0 ? 360 - E : E;
    }
    for (double Turn : {-30.0, 30.0}) {
        const double T = (Angle + Turn) * std::numbers::pi / 180;
        C.MoveTo(B.x(), B.y());
        C.LineTo(B.x() + RoundEven(G * std::cos(T)), B.y() - RoundEven(G * std::sin(T)));
    }
}

void TvorDrawEngine::DrawBoxFigure(TMyShape Tool, const QPoint &A, const QPoint &B)
{
    TCanvas &C = Canvas();
    if (Tool == tsRectangle)
        C.Rectangle(A.x(), A.y(), B.x(), B.y());
    else if (Tool == tsEllipse)
        C.Ellipse(A.x(), A.y(), B.x(), B.y());
    else
        C.RoundRect(A.x(), A.y(), B.x(), B.y(), CornerSize, CornerSize);
}

void TvorDrawEngine::DrawCurve()
{
    TCanvas &C = Canvas();
    C.Pen.Mode = pmNotXor;
    if (FCurve[0] == FCurve[1] && FCurve[1] == FCurve[2] && FCurve[2] == FCurve[3])
        return;
    C.PolyBezier({FCurve[0], FCurve[1], FCurve[2], FCurve[3]});
    C.Pen.Mode = TPenMode(FSavedPenMode);
}

void TvorDrawEngine::DrawTriangle()
{
    Canvas().Polygon({FCorners[0], FCorners[1], FCorners[2]});
}

void TvorDrawEngine::DrawQuad()
{
    Canvas().Polygon({FCorners[0], FCorners[1], FCorners[2], FCorners[3]});
}

QPoint TvorDrawEngine::Rotate(const QPoint &Q, const QPoint &C, double Degrees) const
{
    double DX = Q.x() - C.x();
    if (DX >= 0 && DX < 0.001)
        DX = 0.001;
    else if (DX < 0 && DX > -0.001)
        DX = -0.001;
    const double DY = Q.y() - C.y(), R = std::sqrt(DX * DX + DY * DY), A = std::atan2(DY, DX);
    const double T = Degrees * std::numbers::pi / 180;
    return QPoint(RoundEven(C.x() + R * std::cos(A + T)), RoundEven(C.y() + R * std::sin(A + T)));
}

QPoint TvorDrawEngine::Scale(const QPoint &Q, const QPoint &C, double Factor) const
{
    double DX = Q.x() - C.x();
    if (DX >= 0 && DX < 0.001)
        DX = 0.001;
    const double DY = Q.y() - C.y(), R = std::sqrt(DX * DX + DY * DY), A = std::atan2(DY, DX);
    return QPoint(RoundEven(C.x() + R * Factor * std::cos(A)), RoundEven(C.y() + R * Factor * std::sin(A)));
}

void TvorDrawEngine::DrawStars(const QPoint &P)
{
    RubberLine(FAnchor, FPrev);
    TCanvas &C = Canvas();
    C.Pen.Mode = TPenMode(FSavedPenMode);
    int Step = 1;
    if (!PolygonChecked)
        switch (FStarPoints) {
        case 5: Step = 2; break;
        case 7: Step = 3; break;
        case 9: Step = 4; break;
        case 11: Step = 5; break;
        default: break;
        }
    const int Count = std::max(1, Stars);
    for (int I = 1; I <= Count; ++I) {
        std::vector<QPoint> Corners{Scale(P, FAnchor, double(I) / Count)};
        for (int K = 1; K < FStarPoints; ++K)
            Corners.push_back(Rotate(Corners.back(), FAnchor, Step * 360.0 / FStarPoints));
        C.Polygon(Corners);
    }
}

// ---- brushes ---------------------------------------------------------------------------

void TvorDrawEngine::Highlight(const QPoint &P)
{
    TCanvas &C = Canvas();
    const QRect Old = QRect(FAnchor, FPrev).normalized().adjusted(0, 0, -1, -1);
    if (Old.width() > 0 && Old.height() > 0) {
        C.CopyMode = cmSrcCopy;
        C.CopyRect(Old, BackupBitmap.Canvas(), Old);
    }
    const TColor Pen = C.Pen.Color;
    const int Tint[3] = {GetBValue(Pen) * 30, GetGValue(Pen) * 30, GetRValue(Pen) * 30};
    TBitmap &B = Bitmap();
    const int X0 = std::max(0, std::min(FAnchor.x(), P.x())), X1 = std::min(B.Width(), std::max(FAnchor.x(), P.x()));
    const int Y0 = std::max(0, std::min(FAnchor.y(), P.y())), Y1 = std::min(B.Height(), std::max(FAnchor.y(), P.y()));
    for (int Y = Y0; Y < Y1; ++Y) {
        uint8_t *Row = B.ScanLine(Y);
        for (int X = X0; X < X1; ++X)
            for (int K = 0; K < 3; ++K)
                Row[X * 3 + K] = uint8_t((Tint[K] + Row[X * 3 + K] * 226) >> 8);
    }
    Changed();
}

void TvorDrawEngine::EffectCircle(Qt::KeyboardModifiers Shift, const QPoint &P)
{
    if (Shift & Qt::AltModifier)
        FAnchor += P - FPrev;
    double DX = P.x() - FAnchor.x();
    if (DX == 0)
        DX = 0.01;
    const double DY = P.y() - FAnchor.y();
    const int Amount = RoundEven(std::atan2(DY, DX) * 100 / std::numbers::pi);
    const int R = std::max(RoundEven(std::hypot(DX, DY)), 10);
    CircleStep(FAnchor.x(), FAnchor.y(), R, Amount, FShape == tsContrastbrush);
}

void TvorDrawEngine::CircleStep(int X, int Y, int R, int Amount, bool Contrast)
{
    TBitmap &B = Bitmap();
    R = std::min(R, 400);
    X = std::min(std::max(X, R), B.Width() - R - 1);
    Y = std::min(std::max(Y, R), B.Height() - R - 1);
    CopyPixels(BackupBitmap, B);
    TBitmap Region;
    CopyRegion(B, QRect(X - R, Y - R, 2 * R, 2 * R), Region);
    if (Contrast)
        TvorPaintFX::ApplyContrast(Region, Amount);
    else
        TvorPaintFX::ApplyLightness(Region, Amount);
    // Only the circle inscribed in the square changes.
    PutRegion(B, Region, QPoint(X - R, Y - R), [R](int I, int J) {
        const double U = (I + 0.5 - R) / R, V = (J + 0.5 - R) / R;
        return U * U + V * V <= 1.0;
    });
    Changed();
}

void TvorDrawEngine::LensStep(int X, int Y, double Strength, int R)
{
    LensTypeStep(X, Y, R, [Strength](TBitmap &Region, TBitmap &Lens) { TvorPaintFX::FishEyeMap(Region, Lens, Strength); });
}

void TvorDrawEngine::LensTypeStep(int X, int Y, int R, const std::function<void(TBitmap &, TBitmap &)> &Routine)
{
    TBitmap &B = Bitmap();
    X = std::min(std::max(X, R), B.Width() - R - 1);
    Y = std::min(std::max(Y, R), B.Height() - R - 1);
    CopyPixels(BackupBitmap, B);
    TBitmap Region, Lens;
    CopyRegion(B, QRect(X - R, Y - R, 2 * R, 2 * R), Region);
    Lens.Assign(Region);
    Routine(Region, Lens);
    const int W = Region.Width(), H = Region.Height();
    TBitmap Mask;
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(W, H);
    FillBitmap(Mask, clWhite);
    {
        TCanvas &MC = Mask.Canvas();
        MC.Pen.Color = clBlack;
        MC.Brush.Color = clBlack;
        MC.Brush.Style = bsSolid;
        const int IX = std::max(W / 25, 4), IY = std::max(H / 25, 4);
        MC.Ellipse(IX, IY, W - IX, H - IY);
        MC.FreeContext();
    }
    FastBlur(Mask, 1);
    if (Mask.PixelFormat() != pf24bit)
        Mask.SetPixelFormat(pf24bit);
    if (Lens.PixelFormat() != pf24bit)
        Lens.SetPixelFormat(pf24bit);
    for (int J = 0; J < H; ++J) {
        uint8_t *Rg = Region.ScanLine(J);
        const uint8_t *L = Lens.ScanLine(J), *M = Mask.ScanLine(J);
        for (int I = 0; I < W; ++I) {
            const int Mv = M[I * 3 + 2];
            for (int K = 0; K < 3; ++K)
                Rg[I * 3 + K] = uint8_t((Rg[I * 3 + K] * Mv + L[I * 3 + K] * (256 - Mv)) >> 8);
        }
    }
    PutRegion(B, Region, QPoint(X - R, Y - R));
    Changed();
}

void TvorDrawEngine::CloneStep(const QPoint &P)
{
    TBitmap &B = Bitmap();
    TCanvas &C = Canvas();
    C.CopyMode = cmSrcCopy;
    const QPoint S = P - (FAnchor - FRightClick);
    if (MoveCloneCursor)
        MoveCloneCursor(S.x(), S.y());
    const int W = B.Width(), H = B.Height();
    const int Wd = std::max(1, C.Pen.Width), Half = Wd / 2;
    const int SX = S.x() - Half, SY = S.y() - Half;
    if (SX + Wd - 1 < 0 || SY + Wd - 1 < 0 || SX >= W || SY >= H)
        return;
    CopyRegion(B, QRect(SX, SY, Wd, Wd), FCloneWork);
    if (FCloneMask.Width() != Wd || FCloneMask.Height() != Wd)
        PrepareCloneMask(Wd);
    const int C0 = SX < 0 ? -SX : 0, UW = SX + Wd >= W ? W - SX : Wd;
    const int R0 = SY < 0 ? -SY : 0, UH = SY + Wd >= H ? H - SY : Wd;
    const int DX0 = P.x() - Half, DY0 = P.y() - Half;
    for (int J = R0; J < UH; ++J) {
        const int DY = DY0 + J;
        if (DY < 0 || DY >= H)
            continue;
        uint8_t *D = B.ScanLine(DY);
        const uint8_t *Src = FCloneWork.ScanLine(J), *M = FCloneMask.ScanLine(J);
        for (int I = C0; I < UW; ++I) {
            const int DX = DX0 + I;
            if (DX < 0 || DX >= W)
                continue;
            const int Mv = M[I * 3 + 2];
            for (int K = 0; K < 3; ++K)
                D[DX * 3 + K] = uint8_t((Mv * D[DX * 3 + K] + Src[I * 3 + K] * (255 - Mv)) / 255);
        }
    }
    Changed();
}
