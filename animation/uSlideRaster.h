#pragma once
// Row-level drawing shared by the slide transitions: 1:1 copies, nearest-pixel
// stretched and mirrored copies, and copies through a region. Internal to the
// animation library.
#include "animation/uSlideEffect.h"
#include "platform/rtl/Rounding.h"
#include <QRegion>
#include <cstdint>
#include <vector>

namespace slide {

// A rectangle by its edges; right and bottom are exclusive.
struct TEdges {
    int L = 0, T = 0, R = 0, B = 0;
    bool Empty() const { return R <= L || B <= T; }
    int Width() const { return R - L; }
    int Height() const { return B - T; }
};
inline QRect ToQRect(const TEdges &E) { return QRect(E.L, E.T, E.R - E.L, E.B - E.T); }

// Rows of one bitmap, top-down.
struct TSurface {
    uint8_t *Bits = nullptr;
    int64_t Stride = 0;
    int Width = 0, Height = 0, Bpp = 0;
    uint8_t *Row(int Y) const { return Bits + Y * Stride; }
};

// Stretches S of Source onto D of Dest (nearest pixel, sampled at the centre of
// each target pixel), mirrored on request; only Dest pixels inside
// [0, ClipW) x [0, ClipH) change and source pixels are clamped to Source.
// Source and Dest must not share pixels.
void StretchCopy(const TSurface &Source, const TEdges &S, const TSurface &Dest, const TEdges &D, int ClipW,
                 int ClipH, bool MirrorX = false, bool MirrorY = false);

// One call of a transition: the derived values and both bitmaps' rows.
class TSlideFrame {
public:
    TSlideFrame(TBitmap &Dest, const TBitmap &New, const QRect &Rect, int Step, int Progress);
    // False when the bitmaps do not match (size, format) or the area is empty.
    bool Valid() const { return FValid; }

    TTransitionExtents X;
    int W = 0, H = 0, w = 0, h = 0, g = 0;
    int Step = 0, P = 0;
    int cx = 0, cy = 0;  // W / 2, H / 2
    // The variants read at this call: direction 0..3, axis 0..1, pattern 0..5
    // (values out of range count as 0).
    int d = 0, a = 0, t = 0;
    TSurface Dst, Src;  // Dest and New

    // Rectangle R of New to the same place in Dest.
    void Copy1to1(const TEdges &R);
    // The whole of New scaled into D.
    void Copy(const TEdges &D) { Copy(D, TEdges{0, 0, W, H}); }
    // S of New scaled onto D of Dest.
    void Copy(const TEdges &D, const TEdges &S, bool MirrorX = false, bool MirrorY = false);
    // New unscaled at (0, 0) into the Dest pixels inside Region.
    void CopyThrough(const QRegion &Region);

private:
    bool FValid = false;
};

// Grain or period used as a divisor or loop step: at least 1.
inline int AtLeast1(int V) { return V < 1 ? 1 : V; }

// Region helpers (uSlideRegion.cpp).
QRegion UnionOfRects(const std::vector<QRect> &Rects);
QRegion UnionOf(std::vector<QRegion> Regions);
QRegion PolygonRegion(std::initializer_list<QPoint> Points);
QRegion PolygonRegion(const std::vector<QPoint> &Points);
// The platform's rounded-rectangle region: corners cut by an ellipse of
// EW x EH (limited to the rectangle's size). Rows outside [0, ClipH) are left
// out. An ellipse region is a rounded rectangle with the ellipse its own size.
QRegion RoundRectRegion(const TEdges &R, int EW, int EH, int ClipH);

// Transitions by family.
void DrawRectTransition(int Number, TSlideFrame &F);    // 1..21
void DrawRegionTransition(int Number, TSlideFrame &F);  // 22..44, 47, 48, 50..65
void DrawPixelTransition(int Number, TSlideFrame &F);   // 45, 46, 49, 66..70

} // namespace slide
