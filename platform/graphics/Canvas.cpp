#include "platform/graphics/Canvas.h"

#include "platform/graphics/FontNames.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/SysUtils.h"
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineF>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Multiply-divide rounded half away from zero, like the platform's MulDiv.
int MulDiv(int A, int B, int C)
{
    const int64_t P = int64_t(A) * B;
    const int64_t Q = (std::llabs(P) + std::llabs(C) / 2) / std::llabs(C);
    return int(((P < 0) != (C < 0)) ? -Q : Q);
}

// Exclusive edges of a QRect whose width or height may be negative.
struct TEdges {
    int L, T, R, B;
    explicit TEdges(const QRect &Q) : L(Q.x()), T(Q.y()), R(Q.x() + Q.width()), B(Q.y() + Q.height()) {}
    bool MirrorX() const { return R < L; }
    bool MirrorY() const { return B < T; }
    QRect Normal() const { return QRect(std::min(L, R), std::min(T, B), std::abs(R - L), std::abs(B - T)); }
};

// Result of a ternary raster operation on 24 bits of colour: bit i of the
// operation's index byte gives the result for P = i & 4, S = i & 2, D = i & 1.
uint32_t Rop3(uint32_t Code, uint32_t P, uint32_t S, uint32_t D)
{
    const uint32_t Table = (Code >> 16) & 0xFF;
    uint32_t Result = 0;
    for (int I = 0; I < 8; ++I)
        if (Table & (1u << I))
            Result |= ((I & 4) ? P : ~P) & ((I & 2) ? S : ~S) & ((I & 1) ? D : ~D);
    return Result & 0xFFFFFF;
}

int NearestColorIndex(const QImage &Img, QRgb Rgb)
{
    const QList<QRgb> Table = Img.colorTable();
    int Best = 0;
    int BestDist = INT32_MAX;
    for (int I = 0; I < Table.size(); ++I) {
        const int DR = qRed(Table[I]) - qRed(Rgb), DG = qGreen(Table[I]) - qGreen(Rgb),
                  DB = qBlue(Table[I]) - qBlue(Rgb);
        const int Dist = DR * DR + DG * DG + DB * DB;
        if (Dist < BestDist) {
            BestDist = Dist;
            Best = I;
        }
    }
    return Best;
}

void PutPixel(QImage &Img, int X, int Y, QRgb Rgb)
{
    if (Img.format() == QImage::Format_Indexed8 || Img.format() == QImage::Format_Mono ||
        Img.format() == QImage::Format_MonoLSB)
        Img.setPixel(X, Y, uint(NearestColorIndex(Img, Rgb)));
    else
        Img.setPixel(X, Y, Rgb | 0xFF000000u);
}

}  // namespace

// ---- TFont -----------------------------------------------------------------

int TFont::Size() const
{
    return -MulDiv(FHeight, 72, PixelsPerInch);
}

void TFont::SetSize(int Points)
{
    FHeight = -MulDiv(Points, PixelsPerInch, 72);
}

QFont TFont::ToQFont() const
{
    QFont F;
    F.setFamilies({Name, QStringLiteral("WenQuanYi Micro Hei")});
    F.setBold(Style.Contains(fsBold));
    F.setItalic(Style.Contains(fsItalic));
    F.setUnderline(Style.Contains(fsUnderline));
    F.setStrikeOut(Style.Contains(fsStrikeOut));
    if (FHeight < 0) {
        F.setPixelSize(-FHeight);
    } else if (FHeight > 0) {
        // A positive height is the whole cell; scale the em size to fit it.
        F.setPixelSize(FHeight);
        const int Cell = QFontMetrics(F).height();
        if (Cell > 0)
            F.setPixelSize(std::max(1, int(std::lround(double(FHeight) * FHeight / Cell))));
    } else {
        F.setPixelSize(12);
    }
    return F;
}

// ---- device and painter ------------------------------------------------------

TCanvas::~TCanvas()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

void TCanvas::SetDevice(QPaintDevice *Device)
{
    FreeContext();
    FOwnDevice = Device;
}

QPaintDevice *TCanvas::Device()
{
    if (!FDevice)
        FDevice = AcquireDevice();
    return FDevice;
}

QPainter *TCanvas::Painter()
{
    QPaintDevice *D = Device();
    if (!D || D->width() <= 0 || D->height() <= 0)
        return nullptr;
    if (!FPainter)
        FPainter = std::make_unique<QPainter>();
    if (!FPainter->isActive()) {
        if (!FPainter->begin(D))
            return nullptr;
        FPainter->setRenderHint(QPainter::Antialiasing, false);
        FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return FPainter.get();
}

QImage *TCanvas::DeviceImage()
{
    QPaintDevice *D = Device();
    if (!D || D->devType() != QInternal::Image)
        return nullptr;
    if (FPainter && FPainter->isActive())
        FPainter->end();
    QImage *Img = static_cast<QImage *>(D);
    return Img->isNull() ? nullptr : Img;
}

void TCanvas::FreeContext()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
    if (FDevice) {
        FDevice = nullptr;
        ReleaseDevice();
    }
}

QSize TCanvas::DeviceSize()
{
    QPaintDevice *D = Device();
    return D ? QSize(D->width(), D->height()) : QSize(0, 0);
}

void TCanvas::Lock()
{
    FLock.lock();
    ++FLockCount;
}

void TCanvas::Unlock()
{
    if (FLockCount == 0)
        return;  // not locked
    --FLockCount;
    FLock.unlock();
}

// ---- pens, brushes and shapes ----------------------------------------------------

void TCanvas::ApplyPen(QPainter &P) const
{
    if (Pen.Style == psClear) {
        P.setPen(Qt::NoPen);
        return;
    }
    QPen Q(TColorToQColor(Pen.Color));
    const int W = std::max(1, Pen.Width);
    Q.setWidth(W);
    if (W == 1) {
        // Thin lines leave out their end point, like the platform's.
        Q.setCapStyle(Qt::FlatCap);
        Q.setJoinStyle(Qt::MiterJoin);
        switch (Pen.Style) {
        case psDash: Q.setDashPattern({18, 6}); break;
        case psDot: Q.setDashPattern({3, 3}); break;
        case psDashDot: Q.setDashPattern({9, 6, 3, 6}); break;
        case psDashDotDot: Q.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
    } else {
        // Wide pens are always solid, with round ends and joins.
        Q.setCapStyle(Qt::RoundCap);
        Q.setJoinStyle(Qt::RoundJoin);
    }
    P.setPen(Q);
}

void TCanvas::ApplyBrush(QPainter &P) const
{
    if (Brush.Style == bsClear)
        P.setBrush(Qt::NoBrush);
    else
        P.setBrush(TColorToQColor(Brush.Color));
}

template <class F> void TCanvas::PaintShape(const QRect &Bounds, F &&Paint)
{
    QImage *Img = Pen.Mode == pmCopy ? nullptr : DeviceImage();
    if (!Img) {
        if (QPainter *P = Painter())
            Paint(*P);
        Changed();
        return;
    }
    // Paint the shape into a mask over its bounds, then combine the masked
    // pixels with the ones under them.
    const int Grow = std::max(1, Pen.Width) + 2;
    const QRect Area = Bounds.adjusted(-Grow, -Grow, Grow, Grow).intersected(Img->rect());
    if (Area.isEmpty()) {
        Changed();
        return;
    }
    QImage Mask(Area.size(), QImage::Format_ARGB32);
    Mask.fill(0);
    {
        QPainter MP(&Mask);
        MP.setRenderHint(QPainter::Antialiasing, false);
        MP.setCompositionMode(QPainter::CompositionMode_Source);
        MP.translate(-Area.topLeft());
        Paint(MP);
    }
    for (int Y = 0; Y < Mask.height(); ++Y) {
        const QRgb *M = reinterpret_cast<const QRgb *>(Mask.constScanLine(Y));
        for (int X = 0; X < Mask.width(); ++X) {
            if (qAlpha(M[X]) == 0)
                continue;
            const int DX = X + Area.left(), DY = Y + Area.top();
            const uint32_t S = M[X] & 0xFFFFFF;
            const uint32_t D = Img->pixel(DX, DY) & 0xFFFFFF;
            uint32_t R = D;
            switch (Pen.Mode) {
            case pmNot: R = ~D; break;
            case pmXor: R = S ^ D; break;
            case pmNotXor: R = ~(S ^ D); break;
            case pmMaskNotPen: R = ~S & D; break;
            case pmCopy: R = S; break;
            }
            PutPixel(*Img, DX, DY, R & 0xFFFFFF);
        }
    }
    Changed();
}

namespace {

QRect PointsBounds(const std::vector<QPoint> &Points)
{
    QRect R;
    for (const QPoint &P : Points)
        R = R.united(QRect(P, QSize(1, 1)));
    return R;
}

// Liang-Barsky: cuts the segment A-B to R; false when it misses R.
bool ClipSegment(const QRect &R, QPoint &A, QPoint &B)
{
    const double X0 = A.x(), Y0 = A.y(), Dx = double(B.x()) - X0, Dy = double(B.y()) - Y0;
    double T0 = 0, T1 = 1;
    const double Pq[4][2] = {{-Dx, X0 - R.left()}, {Dx, R.right() - X0}, {-Dy, Y0 - R.top()}, {Dy, R.bottom() - Y0}};
    for (const auto &E : Pq) {
        if (E[0] == 0) {
            if (E[1] < 0)
                return false;
            continue;
        }
        const double T = E[1] / E[0];
        if (E[0] < 0)
            T0 = std::max(T0, T);
        else
            T1 = std::min(T1, T);
        if (T0 > T1)
            return false;
    }
    const QPoint NewA(int(std::lround(X0 + T0 * Dx)), int(std::lround(Y0 + T0 * Dy)));
    const QPoint NewB(int(std::lround(X0 + T1 * Dx)), int(std::lround(Y0 + T1 * Dy)));
    A = NewA;
    B = NewB;
    return true;
}

// Bresenham steps from A towards B; B itself is left out.
void AppendLinePixels(QPoint A, QPoint B, std::vector<QPoint> &Out)
{
    const long long Dx = std::llabs((long long)B.x() - A.x()), Dy = -std::llabs((long long)B.y() - A.y());
    const int Sx = A.x() < B.x() ? 1 : -1, Sy = A.y() < B.y() ? 1 : -1;
    long long Err = Dx + Dy;
    int X = A.x(), Y = A.y();
    while (X != B.x() || Y != B.y()) {
        Out.emplace_back(X, Y);
        const long long E2 = 2 * Err;
        if (E2 >= Dy) {
            Err += Dy;
            X += Sx;
        }
        if (E2 <= Dx) {
            Err += Dx;
            Y += Sy;
        }
    }
}

}  // namespace

void TCanvas::DrawLines(QPainter &P, const std::vector<QPoint> &Points, bool Closed)
{
    if (Points.size() < 2 || Pen.Style == psClear)
        return;
    P.setBrush(Qt::NoBrush);
    const bool Dashed = Pen.Width <= 1 && Pen.Style != psSolid && Pen.Style != psInsideFrame;
    if (Dashed && Brush.Style != bsClear) {
        // Gaps of styled lines show the background colour (the brush) unless
        // the brush is clear.
        QPen Gap(TColorToQColor(Brush.Color));
        Gap.setWidth(1);
        Gap.setCapStyle(Qt::FlatCap);
        P.setPen(Gap);
        if (Closed)
            P.drawPolygon(Points.data(), int(Points.size()));
        else
            P.drawPolyline(Points.data(), int(Points.size()));
    }
    ApplyPen(P);
    if (!Dashed && Pen.Width <= 1) {
        // Thin solid lines are stepped here so that, whatever the direction, each
        // segment includes its start and leaves out its end point.
        std::vector<QPoint> Pixels;
        const size_t Segments = Closed ? Points.size() : Points.size() - 1;
        // The device's area in the painter's (logical) coordinates, with a margin.
        const QRect Device = P.device() ? P.transform().inverted().mapRect(QRect(0, 0, P.device()->width(), P.device()->height())).adjusted(-2, -2, 2, 2) : QRect();
        for (size_t I = 0; I < Segments; ++I) {
            QPoint A = Points[I], B = Points[(I + 1) % Points.size()];
            // A segment far longer than the device is cut to it first; its ends
            // then lie outside the device, so nothing visible changes.
            const long long Span = std::llabs((long long)B.x() - A.x()) + std::llabs((long long)B.y() - A.y());
            if (!Device.isEmpty() && Span > 4LL * (Device.width() + Device.height()) && !ClipSegment(Device, A, B))
                continue;
            AppendLinePixels(A, B, Pixels);
        }
        if (!Pixels.empty())
            P.drawPoints(Pixels.data(), int(Pixels.size()));
        return;
    }
    if (Closed)
        P.drawPolygon(Points.data(), int(Points.size()));
    else
        P.drawPolyline(Points.data(), int(Points.size()));
}

void TCanvas::MoveTo(int X, int Y)
{
    FPenPos = QPoint(X, Y);
}

void TCanvas::LineTo(int X, int Y)
{
    const QPoint From = FPenPos, To(X, Y);
    FPenPos = To;
    if (From == To)
        return;
    PaintShape(PointsBounds({From, To}), [&](QPainter &P) { DrawLines(P, {From, To}, false); });
}

void TCanvas::Polyline(const std::vector<QPoint> &Points)
{
    PaintShape(PointsBounds(Points), [&](QPainter &P) { DrawLines(P, Points, false); });
}

void TCanvas::Polygon(const std::vector<QPoint> &Points)
{
    if (Points.size() < 2)
        return;
    PaintShape(PointsBounds(Points), [&](QPainter &P) {
        if (Brush.Style != bsClear) {
            P.setPen(Qt::NoPen);
            ApplyBrush(P);
            P.drawPolygon(Points.data(), int(Points.size()), Qt::OddEvenFill);
        }
        DrawLines(P, Points, true);
    });
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int CornerWidth, int CornerHeight)
{
    const QRect N = TEdges(QRect(X1, Y1, X2 - X1, Y2 - Y1)).Normal();
    if (N.width() < 1 || N.height() < 1)
        return;
    const double RX = std::min(std::abs(CornerWidth), N.width()) / 2.0;
    const double RY = std::min(std::abs(CornerHeight), N.height()) / 2.0;
    PaintShape(N, [&](QPainter &P) {
        ApplyBrush(P);
        ApplyPen(P);
        const int W = std::max(1, Pen.Width);
        if (Pen.Style == psClear || W == 1)
            P.drawRoundedRect(QRectF(N.adjusted(0, 0, -1, -1)), RX, RY);
        else
            P.drawRoundedRect(QRectF(N).adjusted(0.5, 0.5, -0.5, -0.5), RX, RY);
    });
}

void TCanvas::PolyBezier(const std::vector<QPoint> &Points)
{
    if (Points.size() < 4)
        return;
    std::vector<QPoint> Flat{Points[0]};
    for (size_t I = 0; I + 3 < Points.size(); I += 3) {
        const QPointF A = Points[I], B = Points[I + 1], C = Points[I + 2], D = Points[I + 3];
        const double Length = QLineF(A, B).length() + QLineF(B, C).length() + QLineF(C, D).length();
        const int Steps = std::clamp(int(Length / 3), 1, 1000);
        for (int K = 1; K <= Steps; ++K) {
            const double T = double(K) / Steps, U = 1 - T;
            const QPointF Q = U * U * U * A + 3 * U * U * T * B + 3 * U * T * T * C + T * T * T * D;
            const QPoint R(int(std::lround(Q.x())), int(std::lround(Q.y())));
            if (R != Flat.back())
                Flat.push_back(R);
        }
    }
    if (Flat.size() < 2)
        return;
    FPenPos = Flat.back();
    PaintShape(PointsBounds(Flat), [&](QPainter &P) { DrawLines(P, Flat, false); });
}

void TCanvas::ArcShape(int Kind, int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    const QRect N = TEdges(QRect(X1, Y1, X2 - X1, Y2 - Y1)).Normal();
    if (N.width() < 2 || N.height() < 2)
        return;
    const QRectF Box = QRectF(N).adjusted(0, 0, -1, -1);
    const QPointF C = Box.center();
    auto Degrees = [&](int X, int Y) { return std::atan2(C.y() - Y, X - C.x()) * 180 / M_PI; };
    const double Start = Degrees(X3, Y3);
    double Span = Degrees(X4, Y4) - Start;
    while (Span <= 0)
        Span += 360;
    PaintShape(N, [&](QPainter &P) {
        ApplyPen(P);
        const int A = int(std::lround(Start * 16)), S = int(std::lround(Span * 16));
        if (Kind == 0) {
            P.setBrush(Qt::NoBrush);
            P.drawArc(Box, A, S);
            return;
        }
        ApplyBrush(P);
        if (Kind == 1)
            P.drawChord(Box, A, S);
        else
            P.drawPie(Box, A, S);
    });
}

void TCanvas::Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    ArcShape(0, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    ArcShape(1, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4)
{
    ArcShape(2, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle)
{
    QImage *Img = DeviceImage();
    if (!Img || !Img->rect().contains(X, Y) || Brush.Style == bsClear)
        return;
    const QRgb Key = TColorToQRgb(Color) & 0xFFFFFF;
    const QRgb Fill = TColorToQRgb(Brush.Color) & 0xFFFFFF;
    const int W = Img->width(), H = Img->height();
    auto Inside = [&](int PX, int PY) {
        const QRgb V = Img->pixel(PX, PY) & 0xFFFFFF;
        return FillStyle == fsSurface ? V == Key : V != Key;
    };
    std::vector<uint8_t> Done(size_t(W) * H, 0);
    std::vector<QPoint> Stack{QPoint(X, Y)};
    while (!Stack.empty()) {
        const QPoint Q = Stack.back();
        Stack.pop_back();
        int L = Q.x();
        const int Row = Q.y();
        if (Done[size_t(Row) * W + L] || !Inside(L, Row))
            continue;
        while (L > 0 && !Done[size_t(Row) * W + L - 1] && Inside(L - 1, Row))
            --L;
        int R = L;
        while (R < W && !Done[size_t(Row) * W + R] && Inside(R, Row)) {
            Done[size_t(Row) * W + R] = 1;
            PutPixel(*Img, R, Row, Fill);
            ++R;
        }
        for (int NY : {Row - 1, Row + 1}) {
            if (NY < 0 || NY >= H)
                continue;
            for (int NX = L; NX < R; ++NX)
                if (!Done[size_t(NY) * W + NX] && (NX == L || Done[size_t(NY) * W + NX - 1] || !Inside(NX - 1, NY)))
                    Stack.emplace_back(NX, NY);
        }
    }
    Changed();
}

void TCanvas::FillRect(const QRect &R)
{
    const QRect N = TEdges(R).Normal();
    if (Brush.Style == bsClear || N.isEmpty())
        return;
    if (QPainter *P = Painter())
        P->fillRect(N, TColorToQColor(Brush.Color));
    Changed();
}

void TCanvas::FrameRect(const QRect &R)
{
    const QRect N = TEdges(R).Normal();
    if (Brush.Style == bsClear || N.isEmpty())
        return;
    if (QPainter *P = Painter()) {
        const QColor C = TColorToQColor(Brush.Color);
        P->fillRect(QRect(N.left(), N.top(), N.width(), 1), C);
        P->fillRect(QRect(N.left(), N.bottom(), N.width(), 1), C);
        P->fillRect(QRect(N.left(), N.top(), 1, N.height()), C);
        P->fillRect(QRect(N.right(), N.top(), 1, N.height()), C);
    }
    Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    const QRect N = TEdges(QRect(X1, Y1, X2 - X1, Y2 - Y1)).Normal();
    if (N.width() < 1 || N.height() < 1)
        return;
    PaintShape(N, [&](QPainter &P) {
        if (Pen.Style == psClear) {
            // Without a pen the platform fills one pixel less on the right and bottom.
            if (Brush.Style != bsClear && N.width() > 1 && N.height() > 1)
                P.fillRect(QRect(N.left(), N.top(), N.width() - 1, N.height() - 1), TColorToQColor(Brush.Color));
            return;
        }
        if (Brush.Style != bsClear)
            P.fillRect(N, TColorToQColor(Brush.Color));
        P.setBrush(Qt::NoBrush);
        const int W = std::max(1, Pen.Width);
        if (W == 1 && Pen.Style != psSolid && Pen.Style != psInsideFrame) {
            const std::vector<QPoint> Pts = {N.topLeft(), N.topRight(), N.bottomRight(), N.bottomLeft()};
            DrawLines(P, Pts, true);
            return;
        }
        ApplyPen(P);
        if (W == 1) {
            P.drawRect(N.adjusted(0, 0, -1, -1));
        } else {
            // The wide pen runs inside the rectangle (inside-frame) or centred on its edge.
            const double Inset = Pen.Style == psInsideFrame ? W / 2.0 : 0.5;
            P.drawRect(QRectF(N).adjusted(Inset, Inset, -Inset, -Inset));
        }
    });
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    const QRect N = TEdges(QRect(X1, Y1, X2 - X1, Y2 - Y1)).Normal();
    if (N.width() < 1 || N.height() < 1)
        return;
    PaintShape(N, [&](QPainter &P) {
        ApplyBrush(P);
        ApplyPen(P);
        const int W = std::max(1, Pen.Width);
        if (Pen.Style == psClear || W == 1)
            P.drawEllipse(N.adjusted(0, 0, -1, -1));
        else {
            const double Inset = Pen.Style == psInsideFrame ? W / 2.0 : 0.5;
            P.drawEllipse(QRectF(N).adjusted(Inset, Inset, -Inset, -Inset));
        }
    });
}

// ---- text ----------------------------------------------------------------------

int TCanvas::TextWidth(const QString &Text) const
{
    return QFontMetrics(Font.ToQFont()).horizontalAdvance(Text);
}

int TCanvas::TextHeight(const QString &Text) const
{
    return TextExtent(Text).height();
}

QSize TCanvas::TextExtent(const QString &Text) const
{
    const QFontMetrics M(Font.ToQFont());
    return QSize(M.horizontalAdvance(Text), M.height());
}

void TCanvas::TextOut(int X, int Y, const QString &Text)
{
    const QFont F = Font.ToQFont();
    const QFontMetrics M(F);
    const int W = M.horizontalAdvance(Text);
    if (QPainter *P = Painter()) {
        if (Brush.Style != bsClear)
            P->fillRect(QRect(X, Y, W, M.height()), TColorToQColor(Brush.Color));
        P->setFont(F);
        P->setPen(TColorToQColor(Font.Color));
        P->drawText(QPoint(X, Y + M.ascent()), Text);
    }
    FPenPos = QPoint(X + W, Y);
    Changed();
}

void TCanvas::TextRect(const QRect &R, int X, int Y, const QString &Text)
{
    const QFont F = Font.ToQFont();
    const QFontMetrics M(F);
    const QRect N = TEdges(R).Normal();
    if (QPainter *P = Painter()) {
        P->save();
        P->setClipRect(N);
        if (Brush.Style != bsClear)
            P->fillRect(N, TColorToQColor(Brush.Color));
        P->setFont(F);
        P->setPen(TColorToQColor(Font.Color));
        P->drawText(QPoint(X, Y + M.ascent()), Text);
        P->restore();
    }
    Changed();
}

// ---- pictures and pixels ----------------------------------------------------------

void TCanvas::Draw(int X, int Y, TGraphic &Graphic)
{
    if (Graphic.Empty())
        return;
    Graphic.Draw(*this, QRect(X, Y, Graphic.Width(), Graphic.Height()));
}

void TCanvas::StretchDraw(const QRect &R, TGraphic &Graphic)
{
    if (Graphic.Empty())
        return;
    Graphic.Draw(*this, R);
}

QImage TCanvas::GrabImage(const QRect &R)
{
    QImage *Img = DeviceImage();
    if (!Img)
        return QImage();
    return Img->copy(R);
}

void TCanvas::CopyRect(const QRect &Dest, TCanvas &Source, const QRect &SourceRect)
{
    const TEdges S(SourceRect), D(Dest);
    if (S.L == S.R || S.T == S.B || D.L == D.R || D.T == D.B)
        return;
    const QImage Src = Source.GrabImage(S.Normal());
    if (Src.isNull())
        return;
    Blt(D.Normal(), Src.size(), ImagePixels(Src, QPoint(0, 0)), D.MirrorX() != S.MirrorX(),
        D.MirrorY() != S.MirrorY(), false, Src.hasAlphaChannel());
}

void TCanvas::DrawImage(const QRect &Dest, const QImage &Source, const QRect &SourceRect, bool Blend)
{
    const TEdges S(SourceRect), D(Dest);
    if (Source.isNull() || S.L == S.R || S.T == S.B || D.L == D.R || D.T == D.B)
        return;
    // The source rectangle is read in place, never copied out first.
    const QRect SN = S.Normal().intersected(Source.rect());
    if (SN.isEmpty())
        return;
    Blt(D.Normal(), SN.size(), ImagePixels(Source, SN.topLeft()), D.MirrorX() != S.MirrorX(),
        D.MirrorY() != S.MirrorY(), Blend, Source.hasAlphaChannel());
}

void TCanvas::DrawPixels(const QRect &Dest, const QSize &SourceSize, const TPixelFetch &Fetch, bool HasAlpha,
                         bool Blend)
{
    const TEdges D(Dest);
    if (SourceSize.isEmpty() || D.L == D.R || D.T == D.B)
        return;
    Blt(D.Normal(), SourceSize, Fetch, D.MirrorX(), D.MirrorY(), Blend, HasAlpha);
}

TCanvas::TPixelFetch TCanvas::ImagePixels(const QImage &Image, const QPoint &Origin)
{
    // Rows are converted over the span of columns asked for when that span is
    // not much wider than the pixels wanted; otherwise pixels are read one by
    // one, so a narrow target over a wide picture costs the target's width.
    struct TRowCache {
        QImage Row;
        int Y = -1, X0 = 0, Span = 0;
    };
    auto Cache = std::make_shared<TRowCache>();
    const QImage Source = Image;  // shares the pixels
    const bool Premultiplied = Source.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    return [Source, Origin, Cache, Premultiplied](int Y, const int *X, int Count, QRgb *Out) {
        const int SY = Origin.y() + Y;
        if (Source.format() == QImage::Format_ARGB32) {
            const QRgb *S = reinterpret_cast<const QRgb *>(Source.constScanLine(SY)) + Origin.x();
            for (int I = 0; I < Count; ++I)
                Out[I] = S[X[I]];
            return;
        }
        const auto [Low, High] = std::minmax_element(X, X + Count);
        const int X0 = Origin.x() + *Low, Span = *High - *Low + 1;
        if (int64_t(Span) <= 4 * int64_t(Count) + 64) {
            if (Cache->Y != SY || Cache->X0 != X0 || Cache->Span != Span) {
                Cache->Row = Source.copy(X0, SY, Span, 1).convertToFormat(QImage::Format_ARGB32);
                if (Cache->Row.isNull())
                    throw EOutOfMemory(QStringLiteral("Out of memory"));
                Cache->Y = SY;
                Cache->X0 = X0;
                Cache->Span = Span;
            }
            const QRgb *S = reinterpret_cast<const QRgb *>(Cache->Row.constScanLine(0));
            for (int I = 0; I < Count; ++I)
                Out[I] = S[X[I] - *Low];
            return;
        }
        for (int I = 0; I < Count; ++I) {
            const QRgb V = Source.pixel(Origin.x() + X[I], SY);
            Out[I] = Premultiplied ? qUnpremultiply(V) : V;
        }
    };
}

void TCanvas::Blt(const QRect &Dest, const QSize &SourceSize, const TPixelFetch &Fetch, bool MirrorX, bool MirrorY,
                  bool Blend, bool UseAlpha)
{
    QPaintDevice *Dev = Device();
    if (!Dev || SourceSize.isEmpty())
        return;
    // Only the visible part of the target is sampled, so a huge stretch
    // costs no more than the device.
    const QRect Vis = Dest.intersected(QRect(0, 0, Dev->width(), Dev->height()));
    if (Vis.isEmpty())
        return;
    const int SW = SourceSize.width(), SH = SourceSize.height();
    // Nearest pixel: target pixel centres mapped into the source.
    std::vector<int> XMap(size_t(Vis.width())), YMap(size_t(Vis.height()));
    for (int I = 0; I < Vis.width(); ++I) {
        const int64_t DX = Vis.left() + I - Dest.left();
        const int SX = int(std::min<int64_t>((2 * DX + 1) * SW / (2 * int64_t(Dest.width())), SW - 1));
        XMap[size_t(I)] = MirrorX ? SW - 1 - SX : SX;
    }
    for (int I = 0; I < Vis.height(); ++I) {
        const int64_t DY = Vis.top() + I - Dest.top();
        const int SY = int(std::min<int64_t>((2 * DY + 1) * SH / (2 * int64_t(Dest.height())), SH - 1));
        YMap[size_t(I)] = MirrorY ? SH - 1 - SY : SY;
    }
    QImage *Img = nullptr;
    const bool Plain = (Blend && UseAlpha) || CopyMode == cmSrcCopy;
    if (!Plain && !(Img = DeviceImage()))
        return;
    const bool DestAlpha = Dev->devType() == QInternal::Image && static_cast<QImage *>(Dev)->hasAlphaChannel();
    // A plain copy moves colour values as they are; alpha reaches only a
    // target that keeps it.
    const QRgb Opaque = (Blend && UseAlpha) || DestAlpha ? 0 : 0xFF000000u;

    // The target goes in bands of rows; only the source pixels that reach
    // the target are read, so memory and work follow the visible area.
    constexpr int BandRows = 64;
    QImage Part(Vis.width(), std::min(BandRows, Vis.height()), QImage::Format_ARGB32);
    if (Part.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    QPainter *P = Plain ? Painter() : nullptr;
    if (P && !(Blend && UseAlpha))
        P->setCompositionMode(QPainter::CompositionMode_Source);
    const uint32_t Pat = TColorToQRgb(Brush.Color) & 0xFFFFFF;
    for (int B0 = 0; B0 < Vis.height(); B0 += BandRows) {
        const int N = std::min(BandRows, Vis.height() - B0);
        for (int Y = 0; Y < N; ++Y) {
            QRgb *D = reinterpret_cast<QRgb *>(Part.scanLine(Y));
            if (Y > 0 && YMap[size_t(B0 + Y)] == YMap[size_t(B0 + Y - 1)]) {
                std::memcpy(D, Part.constScanLine(Y - 1), size_t(Vis.width()) * sizeof(QRgb));
                continue;
            }
            Fetch(YMap[size_t(B0 + Y)], XMap.data(), Vis.width(), D);
            if (Opaque)
                for (int X = 0; X < Vis.width(); ++X)
                    D[X] |= Opaque;
        }
        if (Plain) {
            if (P)
                P->drawImage(QPoint(Vis.left(), Vis.top() + B0), Part, QRect(0, 0, Vis.width(), N));
            continue;
        }
        for (int Y = 0; Y < N; ++Y) {
            const QRgb *S = reinterpret_cast<const QRgb *>(Part.constScanLine(Y));
            for (int X = 0; X < Vis.width(); ++X) {
                const int DX = Vis.left() + X, DY = Vis.top() + B0 + Y;
                const uint32_t DV = Img->pixel(DX, DY) & 0xFFFFFF;
                PutPixel(*Img, DX, DY, Rop3(CopyMode, Pat, S[X] & 0xFFFFFF, DV));
            }
        }
    }
    if (P)
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Changed();
}

TColor TCanvas::GetPixelColor(int X, int Y)
{
    QImage *Img = DeviceImage();
    if (!Img || !Img->rect().contains(X, Y))
        return -1;
    return QRgbToTColor(Img->pixel(X, Y));
}

void TCanvas::SetPixelColor(int X, int Y, TColor Color)
{
    QImage *Img = DeviceImage();
    if (!Img || !Img->rect().contains(X, Y))
        return;
    PutPixel(*Img, X, Y, TColorToQRgb(Color));
}

TColor TCanvas::Pixels(int X, int Y)
{
    return GetPixelColor(X, Y);
}

void TCanvas::SetPixels(int X, int Y, TColor Color)
{
    SetPixelColor(X, Y, Color);
    Changed();
}

QStringList ScreenFontNames()
{
    QStringList Names;
    for (QString Family : QFontDatabase::families()) {
        const qsizetype Foundry = Family.lastIndexOf(QStringLiteral(" ["));
        if (Foundry > 0 && Family.endsWith(QLatin1Char(']')))
            Family.truncate(Foundry);
        Names << Family;
    }
    Names.sort(Qt::CaseInsensitive);
    Names.removeDuplicates();
    return Names;
}
