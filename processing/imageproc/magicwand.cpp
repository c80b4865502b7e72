#include "processing/imageproc/magicwand.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One bit a pixel, most significant bit first, Width div 8 + 1 bytes a row.
class TBitPlane {
public:
    TBitPlane() = default;
    TBitPlane(int Width, int Height)
        : FWidth(Width), FHeight(Height), FRowlen(size_t(Width) / 8 + 1), FBits(FRowlen * size_t(Height), 0)
    {
    }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    size_t Rowlen() const { return FRowlen; }
    uint8_t *Row(int Y) { return FBits.data() + FRowlen * size_t(Y); }
    const uint8_t *Row(int Y) const { return FBits.data() + FRowlen * size_t(Y); }
    bool Get(int X, int Y) const { return Row(Y)[X >> 3] & (0x80 >> (X & 7)); }
    void Set(int X, int Y) { Row(Y)[X >> 3] |= uint8_t(0x80 >> (X & 7)); }

private:
    int FWidth = 0;
    int FHeight = 0;
    size_t FRowlen = 0;
    std::vector<uint8_t> FBits;
};

inline bool BitAt(const uint8_t *Row, int X)
{
    return Row[X >> 3] & (0x80 >> (X & 7));
}

// Calls Fn(first, last) for every run of set bits of Row within [X1, X2].
template <class F> void ForEachRun(const uint8_t *Row, int X1, int X2, F &&Fn)
{
    int x = X1;
    while (x <= X2) {
        if (!(x & 7) && Row[x >> 3] == 0) {
            x += 8;
            continue;
        }
        if (!BitAt(Row, x)) {
            ++x;
            continue;
        }
        const int first = x;
        while (x <= X2 && BitAt(Row, x))
            ++x;
        Fn(first, x - 1);
    }
}

// The similarity test against the clicked pixel's colour. 24- and 32-bit rows
// are read directly, other formats through GetPixelRGB.
class TSimilarity {
public:
    TSimilarity(const TPxBitmap &Picture, int X, int Y, int Tolerance)
        : FPicture(Picture), FRef(Picture.GetPixelRGB(X, Y)), FTolerance(Tolerance)
    {
        if (Picture.PixelFormat() == px24RGB)
            FBytes = 3;
        else if (Picture.PixelFormat() == px32RGB)
            FBytes = 4;
    }
    // The row handle At takes; nullptr for the formats read pixel by pixel.
    const uint8_t *Row(int Y) const { return FBytes ? FPicture.ScanLine(Y) : nullptr; }
    bool At(const uint8_t *Row, int X, int Y) const
    {
        if (FBytes) {
            const uint8_t *p = Row + size_t(X) * size_t(FBytes);
            return Near(p[0], FRef.b) && Near(p[1], FRef.g) && Near(p[2], FRef.r);
        }
        const TPxRGB c = FPicture.GetPixelRGB(X, Y);
        return Near(c.b, FRef.b) && Near(c.g, FRef.g) && Near(c.r, FRef.r);
    }

private:
    bool Near(int A, int B) const { return std::abs(A - B) <= FTolerance; }

    const TPxBitmap &FPicture;
    TPxRGB FRef;
    int FTolerance;
    int FBytes = 0;
};

struct TRegion {
    TBitPlane Plane;
    int X1 = INT_MAX, Y1 = INT_MAX, X2 = -1, Y2 = -1; // bounding box, inclusive
    bool Empty() const { return X2 < 0; }
};

// The 4-connected similar pixels around (X0, Y0): a scan-line fill over runs.
// A pending run is a row just filled over [XL, XR] whose neighbour row Y + Dy
// still has to be scanned; runs wait on a heap stack, never on the call stack.
TRegion FillRegion(const TPxBitmap &Picture, int X0, int Y0, int Tolerance)
{
    TRegion region;
    const int W = Picture.Width(), H = Picture.Height();
    if (X0 < 0 || Y0 < 0 || X0 >= W || Y0 >= H || Tolerance < 0)
        return region;
    const TSimilarity similar(Picture, X0, Y0, Tolerance);
    region.Plane = TBitPlane(W, H);
    TBitPlane &plane = region.Plane;

    struct TRun {
        int Y, XL, XR, Dy;
    };
    std::vector<TRun> stack;
    auto push = [&](int Y, int XL, int XR, int Dy) {
        if (Y + Dy >= 0 && Y + Dy < H)
            stack.push_back({Y, XL, XR, Dy});
    };
    push(Y0, X0, X0, 1);
    push(Y0 + 1, X0, X0, -1); // scans the seed row first

    while (!stack.empty()) {
        const TRun run = stack.back();
        stack.pop_back();
        const int dy = run.Dy, y = run.Y + dy;
        const uint8_t *src = similar.Row(y);
        uint8_t *bits = plane.Row(y);
        auto inside = [&](int x) { return !BitAt(bits, x) && similar.At(src, x, y); };
        auto set = [&](int x) { bits[x >> 3] |= uint8_t(0x80 >> (x & 7)); };

        int x = run.XL;
        while (x >= 0 && inside(x)) {
            set(x);
            --x;
        }
        int left = x + 1;
        bool filling = x < run.XL;
        if (filling) {
            if (left < run.XL)
                push(y, left, run.XL - 1, -dy); // leaked past the left end
            x = run.XL + 1;
        }
        for (;;) {
            if (filling) {
                while (x < W && inside(x)) {
                    set(x);
                    ++x;
                }
                push(y, left, x - 1, dy);
                if (x > run.XR + 1)
                    push(y, run.XR + 1, x - 1, -dy); // leaked past the right end
                region.X1 = std::min(region.X1, left);
                region.X2 = std::max(region.X2, x - 1);
                region.Y1 = std::min(region.Y1, y);
                region.Y2 = std::max(region.Y2, y);
            }
            for (++x; x <= run.XR && !inside(x); ++x) {
            }
            if (x > run.XR)
                break;
            left = x;
            filling = true;
        }
    }
    return region;
}

// Writes Value into Mask over [X1, X2] of row Y, clipped to the mask.
void WriteSpan(TPxMask &Mask, int Y, int X1, int X2, int Value)
{
    if (Y < 0 || Y >= Mask.Height())
        return;
    X1 = std::max(X1, 0);
    X2 = std::min(X2, Mask.Width() - 1);
    if (X1 > X2)
        return;
    uint8_t *row = Mask.ScanLine(Y);
    if (Mask.BitsPerPixel() == 8) {
        std::memset(row + X1, std::clamp(Value, 0, 255), size_t(X2 - X1 + 1));
        return;
    }
    for (int x = X1; x <= X2; ++x) {
        if (Value != 0)
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
}

// Each set pixel takes its 3 x 3 neighbourhood, limited to the plane.
void Grow3x3(TBitPlane &Plane)
{
    const int w = Plane.Width(), h = Plane.Height();
    const size_t n = Plane.Rowlen();
    // Bits from w on are kept clear.
    std::vector<uint8_t> tail(n, 0xFF);
    for (int x = w; x < int(n * 8); ++x)
        tail[size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    std::vector<uint8_t> wide(n * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t *in = Plane.Row(y);
        uint8_t *out = wide.data() + n * size_t(y);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t toRight = uint8_t((in[i] >> 1) | (i > 0 ? (in[i - 1] & 1) << 7 : 0));
            const uint8_t toLeft = uint8_t((in[i] << 1) | (i + 1 < n ? in[i + 1] >> 7 : 0));
            out[i] = uint8_t((in[i] | toRight | toLeft) & tail[i]);
        }
    }
    for (int y = 0; y < h; ++y) {
        uint8_t *out = Plane.Row(y);
        const uint8_t *mid = wide.data() + n * size_t(y);
        const uint8_t *up = y > 0 ? mid - n : nullptr;
        const uint8_t *down = y + 1 < h ? mid + n : nullptr;
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(mid[i] | (up ? up[i] : 0) | (down ? down[i] : 0));
    }
}

// The outline map of a box plane, four cells a pixel with a two-cell margin:
// cell (R, C) is region (1) when pixel ((C - 2) div 4, (R - 2) div 4) is set;
// a cell that is not region but has a region cell left, right, above or below
// it is boundary (3) until the walk has passed it (2). Only the walked marks
// are stored; everything else is read from the box plane.
class TOutlineMap {
public:
    explicit TOutlineMap(const TBitPlane &Box)
        : FBox(Box), FRows(4 * Box.Height() + 4), FCols(4 * Box.Width() + 4), FWalked(FCols, FRows)
    {
    }
    int Rows() const { return FRows; }

    bool Region(int R, int C) const
    {
        if (R < 2 || C < 2)
            return false;
        const int r = (R - 2) >> 2, c = (C - 2) >> 2;
        return r < FBox.Height() && c < FBox.Width() && FBox.Get(c, r);
    }
    bool Boundary(int R, int C) const
    {
        if (R < 0 || C < 0 || R >= FRows || C >= FCols || Region(R, C) || FWalked.Get(C, R))
            return false;
        return Region(R, C - 1) || Region(R, C + 1) || Region(R - 1, C) || Region(R + 1, C);
    }
    void Walk(int R, int C) { FWalked.Set(C, R); }

    // Leftmost boundary column of map row R, or -1.
    int LeftmostBoundary(int R) const
    {
        const int h = FBox.Height();
        int best = INT_MAX;
        auto take = [&](int C) {
            if (C >= 0)
                best = std::min(best, C);
        };
        if (R >= 2 && R < 4 * h + 2) {
            const int b = (R - 2) >> 2;
            take(4 * LeftmostSet(b) + 1); // left of the row's first region cell
            if (R == 4 * b + 2 && b > 0)
                take(Below(b - 1, b));
            if (R == 4 * b + 5 && b + 1 < h)
                take(Below(b + 1, b));
        }
        if (R == 1)
            take(4 * LeftmostSet(0) + 2);
        if (R == 4 * h + 2)
            take(4 * LeftmostSet(h - 1) + 2);
        return best == INT_MAX ? -1 : best;
    }

private:
    // Every box row holds a pixel: the region is connected and spans the box.
    int LeftmostSet(int Row) const { return LeftmostAndNot(FBox.Row(Row), nullptr); }
    // First map column of the leftmost pixel set in row A but not in row B:
    // the boundary cell of row B's band that a region cell of A touches.
    int Below(int A, int B) const
    {
        const int c = LeftmostAndNot(FBox.Row(A), FBox.Row(B));
        return c < 0 ? -1 : 4 * c + 2;
    }
    int LeftmostAndNot(const uint8_t *A, const uint8_t *B) const
    {
        for (size_t i = 0; i < FBox.Rowlen(); ++i) {
            const uint8_t v = uint8_t(A[i] & ~(B ? B[i] : 0));
            if (v)
                return int(i * 8) + std::countl_zero(v);
        }
        return -1;
    }

    const TBitPlane &FBox;
    int FRows;
    int FCols;
    TBitPlane FWalked;
};

// Direction table in walking order, with the chain code of each step.
constexpr int StepDx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr int StepDy[8] = {0, -1, 0, 1, -1, -1, 1, 1};
constexpr uint8_t StepCode[8] = {0, 2, 4, 6, 1, 3, 5, 7};
// Moves of the chain codes 0..7.
constexpr int CodeDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int CodeDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

} // namespace

std::vector<QPoint> PxMagicWandPolygon(const TPxBitmap &Picture, int X, int Y, int Tolerance, bool Grow)
{
    const TRegion region = FillRegion(Picture, X, Y, Tolerance);
    if (region.Empty())
        return {};
    const int w = region.X2 - region.X1 + 1, h = region.Y2 - region.Y1 + 1;
    TBitPlane box(w, h);
    for (int y = region.Y1; y <= region.Y2; ++y) {
        uint8_t *row = box.Row(y - region.Y1);
        ForEachRun(region.Plane.Row(y), region.X1, region.X2, [&](int A, int B) {
            for (int x = A; x <= B; ++x) {
                const int c = x - region.X1;
                row[c >> 3] |= uint8_t(0x80 >> (c & 7));
            }
        });
    }
    if (Grow)
        Grow3x3(box);

    TOutlineMap map(box);
    // Start: the boundary cell nearest the corner of the boundary's smallest
    // column and row; the first in row order wins a tie. Only a row's
    // leftmost boundary cell can be its nearest one.
    std::vector<int> leftmost(size_t(map.Rows()));
    int minRow = -1, minCol = INT_MAX;
    for (int r = 0; r < map.Rows(); ++r) {
        leftmost[size_t(r)] = map.LeftmostBoundary(r);
        if (leftmost[size_t(r)] >= 0) {
            if (minRow < 0)
                minRow = r;
            minCol = std::min(minCol, leftmost[size_t(r)]);
        }
    }
    int startR = minRow, startC = leftmost[size_t(minRow)];
    int64_t best = INT64_MAX;
    for (int r = minRow; r < map.Rows(); ++r) {
        const int c = leftmost[size_t(r)];
        if (c < 0)
            continue;
        const int64_t d = int64_t(c - minCol) * (c - minCol) + int64_t(r - minRow) * (r - minRow);
        if (d < best) {
            best = d;
            startR = r;
            startC = c;
        }
    }

    // Walk the boundary: first a step straight on when possible, then the
    // first free direction of the table, which becomes the new heading.
    std::vector<uint8_t> codes;
    int r = startR, c = startC, heading = 4;
    map.Walk(r, c);
    for (;;) {
        if (map.Boundary(r + StepDy[heading], c + StepDx[heading])) {
            r += StepDy[heading];
            c += StepDx[heading];
            map.Walk(r, c);
            codes.push_back(StepCode[heading]);
        }
        int k = 0;
        while (k < 8 && !map.Boundary(r + StepDy[k], c + StepDx[k]))
            ++k;
        if (k == 8)
            break;
        r += StepDy[k];
        c += StepDx[k];
        map.Walk(r, c);
        codes.push_back(StepCode[k]);
        heading = k;
    }
    for (int k = 0; k < 8; ++k)
        if (r + StepDy[k] == startR && c + StepDx[k] == startC) {
            codes.push_back(StepCode[k]);
            break;
        }

    // Corners where the chain turns, in map cells, then back to pixels.
    std::vector<QPoint> points;
    int px = startC + 4 * region.X1 - 1, py = startR + 4 * region.Y1 - 1;
    points.emplace_back(px, py);
    int previous = codes.empty() ? -1 : codes.front();
    for (const uint8_t code : codes) {
        if (code != previous)
            points.emplace_back(px, py);
        previous = code;
        px += CodeDx[code];
        py += CodeDy[code];
    }
    for (QPoint &p : points)
        p = QPoint(p.x() >> 2, p.y() >> 2);
    return points;
}

void PxMagicWandMask(const TPxBitmap &Picture, int X, int Y, int MaskValue, TPxMask &Mask, int Tolerance,
                     bool Grow)
{
    const TRegion region = FillRegion(Picture, X, Y, Tolerance);
    if (region.Empty())
        return;
    const int W = Picture.Width(), H = Picture.Height();
    for (int y = region.Y1; y <= region.Y2; ++y)
        ForEachRun(region.Plane.Row(y), region.X1, region.X2, [&](int A, int B) {
            if (!Grow) {
                WriteSpan(Mask, y, A, B, MaskValue);
                return;
            }
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, H - 1); ++yy)
                WriteSpan(Mask, yy, std::max(A - 1, 0), std::min(B + 1, W - 1), MaskValue);
        });
}

void PxSelectColorMask(const TPxBitmap &Picture, int X, int Y, int MaskValue, TPxMask &Mask, int Tolerance)
{
    const int W = Picture.Width(), H = Picture.Height();
    if (X < 0 || Y < 0 || X >= W || Y >= H || Tolerance < 0)
        return;
    const TSimilarity similar(Picture, X, Y, Tolerance);
    for (int y = 0; y < H; ++y) {
        const uint8_t *row = similar.Row(y);
        int x = 0;
        while (x < W) {
            if (!similar.At(row, x, y)) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < W && similar.At(row, x, y))
                ++x;
            WriteSpan(Mask, y, first, x - 1, MaskValue);
        }
    }
}
