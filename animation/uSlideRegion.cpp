// Region builders and transitions 22 to 44, 47, 48 and 50 to 65: New drawn
// through a region. Regions that are plain unions are drawn piece by piece
// (copying New twice where pieces overlap changes nothing); regions combined by
// AND or XOR go through QRegion.
#include "animation/uSlideRegion.h"
#include "animation/uSlideRaster.h"
#include "platform/rtl/MulDiv.h"
#include "platform/rtl/Random.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace slide {

QRegion UnionOf(std::vector<QRegion> Regions)
{
    if (Regions.empty())
        return QRegion();
    // Pairwise, so each merge joins regions of similar size.
    while (Regions.size() > 1) {
        std::vector<QRegion> Next;
        Next.reserve((Regions.size() + 1) / 2);
        for (size_t I = 0; I + 1 < Regions.size(); I += 2)
            Next.push_back(Regions[I].united(Regions[I + 1]));
        if (Regions.size() % 2)
            Next.push_back(Regions.back());
        Regions = std::move(Next);
    }
    return Regions.front();
}

QRegion UnionOfRects(const std::vector<QRect> &Rects)
{
    std::vector<QRegion> Parts;
    Parts.reserve(Rects.size());
    for (const QRect &R : Rects)
        if (!R.isEmpty())
            Parts.emplace_back(R);
    return UnionOf(std::move(Parts));
}

QRegion PolygonRegion(const std::vector<QPoint> &Points)
{
    return QRegion(QPolygon(QList<QPoint>(Points.begin(), Points.end())), Qt::WindingFill);
}

QRegion PolygonRegion(std::initializer_list<QPoint> Points)
{
    return QRegion(QPolygon(QList<QPoint>(Points)), Qt::WindingFill);
}

QRegion RoundRectRegion(const TEdges &R, int EW, int EH, int ClipH)
{
    if (R.Empty())
        return QRegion();
    EW = std::clamp(EW, 0, R.Width());
    EH = std::clamp(EH, 0, R.Height());
    const double Ra = EW / 2.0, Rb = EH / 2.0;
    const int Y0 = std::max(R.T, 0), Y1 = std::min(R.B, ClipH);
    QList<QRect> Bands;
    int SpanL = 0, SpanR = 0, BandTop = Y0;
    auto Flush = [&](int Y) {
        if (Y > BandTop && SpanR > SpanL)
            Bands.append(QRect(SpanL, BandTop, SpanR - SpanL, Y - BandTop));
        BandTop = Y;
    };
    for (int Y = Y0; Y < Y1; ++Y) {
        int Inset = 0;
        if (Ra >= 1 && Rb >= 1) {
            const double Yc = Y + 0.5;
            double Dy = 0;
            if (Yc < R.T + Rb)
                Dy = R.T + Rb - Yc;
            else if (Yc > R.B - Rb)
                Dy = Yc - (R.B - Rb);
            const double Q = Dy / Rb;
            Inset = RoundEven(Ra - Ra * std::sqrt(std::max(0.0, 1.0 - Q * Q)));
        }
        const int L = R.L + Inset, Rt = R.R - Inset;
        if (Y == Y0) {
            SpanL = L, SpanR = Rt;
        } else if (L != SpanL || Rt != SpanR) {
            Flush(Y);
            SpanL = L, SpanR = Rt;
        }
    }
    Flush(Y1);
    QRegion Result;
    if (!Bands.isEmpty())
        Result.setRects(Bands.constData(), int(Bands.size()));
    return Result;
}

namespace {

// Collects the pieces of a region that is a plain union.
class TPieces {
public:
    explicit TPieces(bool Columns = false) : FColumns(Columns) {}
    // A segment [S0, S1) along a band [B0, B1) across.
    void Band(int B0, int B1, int S0, int S1)
    {
        if (S1 <= S0 || B1 <= B0)
            return;
        Rects.push_back(FColumns ? QRect(B0, S0, B1 - B0, S1 - S0) : QRect(S0, B0, S1 - S0, B1 - B0));
    }
    void SetColumns(bool Columns) { FColumns = Columns; }
    std::vector<QRect> Rects;

private:
    bool FColumns;
};

// One part of the strip region: bands across Cross, segments along Size.
void StripPart(TPieces &Out, int Size, int Cross, int A, int Mode, int Snap)
{
    if (Mode == 0)
        return;
    for (int k = 0; 10 * k < Cross + 5; ++k) {
        const int B1 = 10 * k, B2 = 10 * k + 5;
        if (A <= Size) {
            const int E = A + Snap > Size ? Size : A;
            if (Mode == 1 || Mode == 5 || Mode == 3)
                Out.Band(B1, B1 + 5, Size - E, Size);
            else if (Mode == 2 || Mode == 4)
                Out.Band(B1, B1 + 5, 0, E);
            if (Mode == 3)
                Out.Band(B2, B2 + 5, 0, E);
        } else {
            Out.Band(B1, B1 + 5, 0, Size);
            if (Mode == 1 || Mode == 4)
                Out.Band(B2, B2 + 5, 2 * Size - A, Size);
            else if (Mode == 2 || Mode == 5)
                Out.Band(B2, B2 + 5, 0, A - Size);
        }
    }
}

void StripPieces(TPieces &Out, int W, int H, int A, int B, int RowMode, int ColMode, int Snap)
{
    Out.SetColumns(false);
    StripPart(Out, W, H, A, RowMode, Snap);
    Out.SetColumns(true);
    StripPart(Out, H, W, B, ColMode, Snap);
}

void RaggedPart(TPieces &Out, int Size, int Cross, int A, int Mode)
{
    if (Mode == 0)
        return;
    const int c = A < Size ? int((int64_t(Size) * 9362) >> 16) : 0;
    const int Thick = Cross % 5 + 5;
    for (int y = 0; y < Cross; y += 5) {
        const int r1 = Random(c), r2 = Random(c), r3 = Random(c), r4 = Random(c);
        switch (Mode) {
        case 1:
            Out.Band(y, y + Thick, Size - A + r1 - r2, Size);
            break;
        case 2:
            Out.Band(y, y + Thick, 0, A + r1 - r2);
            break;
        case 3:
            Out.Band(y, y + Thick, (Size - A + r1 - r2) / 2, Size / 2);
            Out.Band(y, y + Thick, Size / 2, (A + Size + r3 - r4) / 2);
            break;
        case 4:
            Out.Band(y, y + Thick, Size - (A + r1 - r2) / 2, Size);
            Out.Band(y, y + Thick, 0, (A + r3 - r4) / 2);
            break;
        default:
            break;
        }
    }
}

void RaggedPieces(TPieces &Out, int W, int H, int A, int B, int RowMode, int ColMode)
{
    Out.SetColumns(false);
    RaggedPart(Out, W, H, A, RowMode);
    Out.SetColumns(true);
    RaggedPart(Out, H, W, B, ColMode);
}

void SpotPart(TPieces &Out, int Size, int Cross, int A, int Mode)
{
    if (Mode != 1 && Mode != 2)
        return;
    const int z = A < Size ? int((int64_t(Size) * 6554) >> 16) : 0;
    const int s = std::max(2, int((int64_t(z) * 6554) >> 17));
    const int n = z / s;
    auto Passes = [n](int l) {
        const int r = Random(l);
        return l <= (3 * n) >> 2 ? r <= 1 : r == 0;
    };
    // The bands overlap by half and cover every row, so the solid part is
    // one piece.
    if (Mode == 1)
        Out.Band(0, Cross, Size - A, Size);
    else
        Out.Band(0, Cross, 0, A);
    for (int y = 0; y < Cross; y += s / 2) {
        for (int l = n; l >= 1; --l) {
            if (!Passes(l))
                continue;
            if (Mode == 1)
                Out.Band(y, y + s, Size - A - s * l, Size - A - s * l + s);
            else
                Out.Band(y, y + s, A + s * (l - 1), A + s * l);
        }
    }
}

void SpotPieces(TPieces &Out, int W, int H, int A, int B, int RowMode, int ColMode)
{
    Out.SetColumns(false);
    SpotPart(Out, W, H, A, RowMode);
    Out.SetColumns(true);
    SpotPart(Out, H, W, B, ColMode);
}

void CopyPieces(TSlideFrame &F, const TPieces &Pieces)
{
    for (const QRect &R : Pieces.Rects)
        F.Copy1to1({R.left(), R.top(), R.left() + R.width(), R.top() + R.height()});
}

QRegion Whole(const TSlideFrame &F)
{
    return QRegion(0, 0, F.W, F.H);
}

std::vector<QPoint> CentredRect(const TSlideFrame &F, bool EightPoints)
{
    const int L = F.cx - F.w / 2, T = F.cy - F.h / 2, R = F.cx + F.w / 2, B = F.cy + F.h / 2;
    if (!EightPoints)
        return {{L, T}, {R, T}, {R, B}, {L, B}};
    return {{L, F.cy}, {L, T}, {F.cx, T}, {R, T}, {R, F.cy}, {R, B}, {F.cx, B}, {L, B}};
}

// Bands of transition 51 for direction d.
void GrowingBands(TPieces &Out, const TSlideFrame &F, int d)
{
    const int W = F.W, H = F.H, p = F.P;
    const bool Cols = d <= 1;
    const int e = AtLeast1(Cols ? F.w : F.h);
    const int Size = Cols ? W : H, Cross = Cols ? H : W;
    const int Len = p * e / 100;
    Out.SetColumns(Cols);
    if (d == 0 || d == 2) {
        for (int k = 0; int64_t(k) * e < Size; ++k)
            Out.Band(k * e, k * e + Len, 0, Cross);
    } else {
        for (int k = 0; Size - int64_t(k) * e >= 0; ++k)
            Out.Band(Size - k * e - Len, Size - k * e, 0, Cross);
    }
}

} // namespace

void DrawRegionTransition(int Number, TSlideFrame &F)
{
    const int W = F.W, H = F.H, w = F.w, h = F.h, p = F.P, cx = F.cx, cy = F.cy;
    const int g = AtLeast1(F.g);
    const int d = F.d, a = F.a;
    TPieces Pieces;
    switch (Number) {
    case 22: {
        const TEdges R[4] = {{-2 * W, -5, 2 * w, H + 5}, {W - 2 * w, -5, 3 * W, H + 5},
                             {-5, -2 * H, W + 5, 2 * h}, {-5, H - 2 * h, W + 5, 3 * H}};
        const int E = d <= 1 ? 2 * W : 2 * H;
        F.CopyThrough(RoundRectRegion(R[d], E, E, H));
        return;
    }
    case 23:
    case 24: {
        const int Row[2][2] = {{1, 2}, {4, 5}}; // by transition, then direction within the pair
        const int Mode = Row[Number - 23][d % 2];
        if (d <= 1)
            StripPieces(Pieces, W, H, 2 * w, 0, Mode, 0, g);
        else
            StripPieces(Pieces, W, H, 0, 2 * h, 0, Mode, g);
        break;
    }
    case 25:
        if (a == 0)
            StripPieces(Pieces, W, H, w, 0, 3, 0, 0);
        else
            StripPieces(Pieces, W, H, 0, h, 0, 3, 0);
        break;
    case 26:
        if (d <= 1)
            RaggedPieces(Pieces, W, H, w, 0, d == 0 ? 1 : 2, 0);
        else
            RaggedPieces(Pieces, W, H, 0, h, 0, d == 2 ? 1 : 2);
        break;
    case 27:
    case 28: {
        const int Mode = Number == 27 ? 3 : 4;
        if (a == 0)
            RaggedPieces(Pieces, W, H, w, 0, Mode, 0);
        else
            RaggedPieces(Pieces, W, H, 0, h, 0, Mode);
        break;
    }
    case 29: {
        const TEdges R[4] = {{-2 * W, -2 * H, 2 * w, 2 * h}, {W - 2 * w, -2 * H, 3 * W, 2 * h},
                             {-2 * W, H - 2 * h, 2 * w, 3 * H}, {W - 2 * w, H - 2 * h, 3 * W, 3 * H}};
        F.CopyThrough(RoundRectRegion(R[d], d == 3 ? 2 * H : 2 * W, 2 * H, H));
        return;
    }
    case 30:
        F.CopyThrough(RoundRectRegion({cx - w, cy - h, cx + w, cy + h}, 9 * w / 5, 9 * h / 5, H));
        return;
    case 31:
        F.CopyThrough(Whole(F).xored(RoundRectRegion({w - cx, h - cy, (3 * W) / 2 - w, (3 * H) / 2 - h},
                                                     9 * (W - w) / 5, 9 * (H - h) / 5, H)));
        return;
    case 32:
        F.CopyThrough(PolygonRegion({{cx - w, cy}, {cx, cy - h}, {cx + w, cy}, {cx, cy + h}}));
        return;
    case 33:
        F.CopyThrough(
            Whole(F).xored(PolygonRegion({{w - cx, cy}, {cx, h - cy}, {3 * cx - w, cy}, {cx, 3 * cy - h}})));
        return;
    case 34:
    case 35: {
        const int Modes[2][4][2] = {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {{4, 4}, {4, 5}, {5, 4}, {5, 5}}};
        const int *M = Modes[Number - 34][d];
        StripPieces(Pieces, W, H, 2 * w, 2 * h, M[0], M[1], g);
        break;
    }
    case 36: {
        const int t = F.t;
        if (t == 5) {
            TPieces One, Two;
            StripPieces(One, W, H, 2 * w, 2 * h, 1, 1, g);
            StripPieces(Two, W, H, 2 * w, 2 * h, 2, 2, g);
            F.CopyThrough(UnionOfRects(One.Rects).intersected(UnionOfRects(Two.Rects)));
            return;
        }
        const int Modes[5][3] = {{1, 3, g}, {2, 3, g}, {3, 1, g}, {3, 2, g}, {3, 3, 0}};
        StripPieces(Pieces, W, H, w, h, Modes[t][0], Modes[t][1], Modes[t][2]);
        break;
    }
    case 37:
    case 38:
    case 39:
    case 40: {
        const int Modes[2][4][2] = {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}, {{1, 3}, {2, 3}, {3, 1}, {3, 2}}};
        if (Number == 39)
            RaggedPieces(Pieces, W, H, w, h, 3, 3);
        else if (Number == 40)
            RaggedPieces(Pieces, W, H, w, h, 4, 4);
        else
            RaggedPieces(Pieces, W, H, w, h, Modes[Number - 37][d][0], Modes[Number - 37][d][1]);
        break;
    }
    case 41: {
        const QPoint T[4][3] = {{{0, 0}, {2 * w, 0}, {0, 2 * h}},
                                {{W, 0}, {W - 2 * w, 0}, {W, 2 * h}},
                                {{0, H}, {2 * w, H}, {0, H - 2 * h}},
                                {{W, H}, {W - 2 * w, H}, {W, H - 2 * h}}};
        F.CopyThrough(CreateTriangleRegion(T[d][0], T[d][1], T[d][2]));
        return;
    }
    case 42:
        if (a == 0) {
            F.CopyThrough(CreateTriangleRegion({0, H}, {0, 0}, {w, H}));
            F.CopyThrough(CreateTriangleRegion({W, H}, {W, 0}, {W - w, 0}));
        } else {
            F.CopyThrough(CreateTriangleRegion({W, 0}, {0, 0}, {W, h}));
            F.CopyThrough(CreateTriangleRegion({W, H}, {0, H}, {0, H - h}));
        }
        return;
    case 43:
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {0, H}, {0, H - h}));
        F.CopyThrough(CreateTriangleRegion({0, 0}, {w, 0}, {cx, cy}));
        F.CopyThrough(CreateTriangleRegion({W - w, H}, {cx, cy}, {W, H}));
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {W, 0}, {W, h}));
        return;
    case 44:
    case 52: {
        const int Big = Number == 44 ? 12 : 20, Most = Number == 44 ? 6 : 10;
        const int gg = AtLeast1(F.g > Big ? Most : F.g > 1 ? F.g / 2 : F.g);
        const int W1 = W / gg, H1 = H / gg, w1 = w / gg, h1 = h / gg;
        for (int m = gg; m >= 0; --m)
            for (int n = gg; n >= 0; --n) {
                const int x = m * W1, y = n * H1;
                if (Number == 44)
                    F.CopyThrough(CreateTriangleRegion({x - w1, y - h1}, {x + w1, y - h1}, {x - w1, y + h1}));
                else
                    F.Copy1to1({x - w1, y - h1, x + w1, y + h1});
            }
        return;
    }
    case 47:
        if (d <= 1)
            SpotPieces(Pieces, W, H, w, 0, d == 0 ? 1 : 2, 0);
        else
            SpotPieces(Pieces, W, H, 0, h, 0, d == 2 ? 1 : 2);
        break;
    case 48: {
        const int gg = AtLeast1(F.g > 1 ? F.g / 2 : F.g);
        for (int x = 0; x < W; x += gg)
            for (int y = 0; y < H; y += gg)
                if (Random(100) < p)
                    Pieces.Rects.emplace_back(x - gg, y - gg, 2 * gg, 2 * gg);
        break;
    }
    case 50: {
        const bool Rows = a == 1;
        const int q = AtLeast1((Rows ? H : W) / g);
        const int Size = Rows ? H : W;
        Pieces.SetColumns(!Rows);
        for (int k = 0; int64_t(k) * q < Size; ++k)
            Pieces.Band(k * q, k * q + p * q / 100, 0, Rows ? W : H);
        break;
    }
    case 51:
        GrowingBands(Pieces, F, d);
        break;
    case 53:
    case 54: {
        const int m = std::min(W, H) / 10;
        const int c = m + 1;
        const int r = Number == 53 ? MulDiv(3 * m + 3, p, 200) : MulDiv(c, p, 50);
        if (r <= 0)
            return;
        for (int x = c; x - c < W; x += 2 * c)
            for (int y = c; y - c < H; y += 2 * c) {
                if (Number == 53)
                    F.CopyThrough(RoundRectRegion({x - r, y - r, x + r, y + r}, 2 * r, 2 * r, H));
                else
                    F.CopyThrough(PolygonRegion({{x - r, y}, {x, y - r}, {x + r, y}, {x, y + r}}));
            }
        return;
    }
    case 55: {
        const double R = std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy));
        const double Start = -std::numbers::pi / 2;
        const double Sweep = p * std::numbers::pi / 50;
        F.CopyThrough(CreatePieRegion({cx, cy}, int(R), p, Start, a == 0 ? Start + Sweep : Start - Sweep));
        return;
    }
    case 56: {
        const bool RowBands = d <= 1;
        const int q = AtLeast1((RowBands ? H : W) / g);
        const int Size = RowBands ? H : W;
        const int Half = p * q / 200;
        Pieces.SetColumns(!RowBands);
        for (int k = 0; k * q + q / 2 - Half < Size; ++k)
            Pieces.Band(k * q + q / 2 - Half, k * q + q / 2 + Half, 0, RowBands ? W : H);
        GrowingBands(Pieces, F, d);
        break;
    }
    case 57:
    case 58:
    case 59: {
        std::vector<QPoint> Points = CentredRect(F, Number == 58);
        RotatePoints(Points, Number == 59 ? QPoint(w, h) : QPoint(cx, cy), p * std::numbers::pi / 50);
        F.CopyThrough(PolygonRegion(Points));
        return;
    }
    case 60: {
        const QPoint T[4][3] = {{{0, cy - h}, {2 * w, cy}, {0, cy + h}},
                                {{W, cy - h}, {W - 2 * w, cy}, {W, cy + h}},
                                {{cx - w, 0}, {cx, 2 * h}, {cx + w, 0}},
                                {{cx - w, H}, {cx, H - 2 * h}, {cx + w, H}}};
        F.CopyThrough(CreateTriangleRegion(T[d][0], T[d][1], T[d][2]));
        return;
    }
    case 61:
        if (a == 0) {
            F.CopyThrough(CreateTriangleRegion({0, cy - h}, {w, cy}, {0, cy + h}));
            F.CopyThrough(CreateTriangleRegion({W, cy - h}, {W - w, cy}, {W, cy + h}));
        } else {
            F.CopyThrough(CreateTriangleRegion({cx - w, 0}, {cx, 2 * h}, {cx + w, 0}));
            F.CopyThrough(CreateTriangleRegion({cx - w, H}, {cx, H - 2 * h}, {cx + w, H}));
        }
        return;
    case 62: {
        const int u = a == 0 ? w / 2 : (W - w) / 2, e = a == 0 ? h / 2 : (H - h) / 2;
        QRegion R = CreateTriangleRegion({0, cy - e}, {u, cy}, {0, cy + e});
        if (a == 1)
            R = Whole(F).xored(R);
        R = R.xored(CreateTriangleRegion({W, cy - e}, {W - u, cy}, {W, cy + e}));
        R = R.xored(CreateTriangleRegion({cx - u, 0}, {cx, e}, {cx + u, 0}));
        R = R.xored(CreateTriangleRegion({cx - u, H}, {cx, H - e}, {cx + u, H}));
        F.CopyThrough(R);
        return;
    }
    case 63:
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {0, 0}, {0, h}));
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {0, H}, {w, H}));
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {W, H}, {W, H - h}));
        F.CopyThrough(CreateTriangleRegion({cx, cy}, {W, 0}, {W - w, 0}));
        return;
    case 64: {
        // A saw-toothed band across the picture, 12 points down one edge and
        // 12 back up the other (point k and point 23 - k on one line).
        const bool Vertical = a == 1;
        const int Across = Vertical ? W : H, Along = Vertical ? H : W;
        const int D = Across / 10;
        const int C = MulDiv(D, p, 100) + (Vertical ? w : h) / 2;
        const int Mid = Vertical ? cx : cy;
        const int s = Along / 10;
        std::vector<QPoint> Points(24);
        for (int k = 0; k < 12; ++k) {
            const int Near = k % 2 == 0 ? Mid + D - C : Mid - D - C;
            const int Far = Near + 2 * C;
            Points[size_t(k)] = Vertical ? QPoint(Near, k * s) : QPoint(k * s, Near);
            Points[size_t(23 - k)] = Vertical ? QPoint(Far, k * s) : QPoint(k * s, Far);
        }
        F.CopyThrough(PolygonRegion(Points));
        return;
    }
    case 65: {
        const QRegion Outer =
            PolygonRegion({{-w / 2, cy}, {cx, -h / 2}, {2 * cx + w / 2, cy}, {cx, 2 * cy + h / 2}});
        const QRegion Inner = PolygonRegion({{w / 2, cy}, {cx, h / 2}, {2 * cx - w / 2, cy}, {cx, 2 * cy - h / 2}});
        F.CopyThrough(Outer.xored(Inner));
        return;
    }
    default:
        return;
    }
    CopyPieces(F, Pieces);
}

} // namespace slide

using slide::TPieces;

QRegion BuildStripRegion(int W, int H, int A, int B, int RowMode, int ColMode, int Snap)
{
    TPieces Pieces;
    slide::StripPieces(Pieces, W, H, A, B, RowMode, ColMode, Snap);
    return slide::UnionOfRects(Pieces.Rects);
}

QRegion BuildRaggedRegion(int W, int H, int A, int B, int RowMode, int ColMode)
{
    TPieces Pieces;
    slide::RaggedPieces(Pieces, W, H, A, B, RowMode, ColMode);
    return slide::UnionOfRects(Pieces.Rects);
}

QRegion BuildSpotRegion(int W, int H, int A, int B, int RowMode, int ColMode)
{
    TPieces Pieces;
    slide::SpotPieces(Pieces, W, H, A, B, RowMode, ColMode);
    return slide::UnionOfRects(Pieces.Rects);
}

QRegion CreateTriangleRegion(QPoint P1, QPoint P2, QPoint P3)
{
    return slide::PolygonRegion({P1, P2, P3});
}

void RotatePoints(std::vector<QPoint> &Points, QPoint Centre, double Angle)
{
    const double C = std::cos(Angle), S = std::sin(Angle);
    for (QPoint &P : Points) {
        const double X = P.x() - Centre.x(), Y = P.y() - Centre.y();
        P = QPoint(Centre.x() + RoundEven(C * X - S * Y), Centre.y() + RoundEven(S * X + C * Y));
    }
}

QRegion CreatePieRegion(QPoint Centre, int Radius, int Count, double StartAngle, double EndAngle)
{
    std::vector<QPoint> Points;
    Points.reserve(size_t(std::max(0, Count)) + 1);
    Points.push_back(Centre);
    for (int k = 0; k < Count; ++k) {
        const double T = StartAngle + k * (EndAngle - StartAngle) / Count;
        Points.emplace_back(Centre.x() + RoundEven(Radius * std::cos(T)),
                            Centre.y() + RoundEven(Radius * std::sin(T)));
    }
    return slide::PolygonRegion(Points);
}
