#pragma once
// Artistic effects that need a private work copy or several passes (water
// drops, oil paint, glass tiles, lens flare, erode and dilate, skin smoothing,
// cubism) and the warp brush of the portrait tools.
//
// The effects change a TBitmap in place; a picture of another format is made
// 24-bit first. An empty picture, and one the effect cannot work on (fewer
// than 2 rows where said), is left alone. Random effects draw from the
// process-wide generator (platform/rtl/Random.h) and never seed it.
//
// One object runs one effect at a time on the thread that calls it. Long
// effects step Progress (when set) after every row, drop or cell and call
// PumpMessagesIfBusy there; nothing here runs an event loop.
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uEffFilter.h"

#include <QPoint>
#include <atomic>
#include <memory>
#include <vector>

// Process-wide busy mark: the host sets it while it runs an effect and clears
// it afterwards (the view window's re-entrancy guard). Touched on the host's
// main thread only.
extern bool EffectRunning;

// What PumpMessagesIfBusy calls while EffectRunning is set, on the effect's
// thread: the host's way to see that work goes on (post a progress update,
// poll nothing). It must not run an event loop. Empty at start.
using TEffectBusyHook = void (*)();
extern std::atomic<TEffectBusyHook> EffectBusyHook;

// Calls EffectBusyHook when EffectRunning is set; nothing otherwise.
void PumpMessagesIfBusy();

// One secondary image of the lens flare: colour weights (32768 = full), radius
// in pixels, centre, kind 1 to 4.
struct TFlareElement {
    int R = 0, G = 0, B = 0;
    double Radius = 0;
    int X = 0, Y = 0;
    int Kind = 1;
};

class TZyCEffect {
public:
    TZyCEffect();
    ~TZyCEffect();
    TZyCEffect(const TZyCEffect &) = delete;
    TZyCEffect &operator=(const TZyCEffect &) = delete;

    // Stepped after every row (drop, cell) of the long effects; may be null.
    TEffectProgress *Progress = nullptr;

    // Width and height of the picture last read (0 after FreeWorkBitmap).
    void ReadBitmapGeometry(const TBitmap &Bitmap);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Frees the work copy and forgets the geometry.
    void FreeWorkBitmap();

    // Count drops of diameter Size (clamped to 10..MaxSize) or, for Size 0
    // and below, of random diameter 5..MaxSize - 1; MaxSize is clamped to
    // 10..1000. Drops never overlap; placing stops when a drop finds no room
    // in 3 x Count tries. ShadeOnly keeps the drop's own pixels under the rim
    // shading. Pictures under 2 rows are left alone.
    void WaterDrops(TBitmap &Bitmap, int Count, int Size, bool ShadeOnly, int MaxSize);
    // Each pixel takes the colour of the most frequent luminance in its
    // (2r + 1)^2 window (edges repeated), r = Radius clamped to 1..50. False,
    // with nothing changed, for an empty picture or one under 2 rows with
    // Radius below 1.
    bool OilPaint(TBitmap &Bitmap, int Radius);
    // Refraction through square glass tiles TileSize pixels wide (at least 1)
    // turned by Angle degrees (clamped to -45..45); Curvature 0 counts as 1,
    // a negative one bulges the other way. Pictures under 2 rows are left alone.
    void GlassTiles(TBitmap &Bitmap, int TileSize, int Angle, int Curvature);
    // A lens flare with its light at Centre: glow, halo and the first Elements
    // (0..19) secondary images along the line through the picture's centre.
    void LensFlare(TBitmap &Bitmap, QPoint Centre, int Elements);
    // Per-channel minimum (Erode) or maximum (Dilate) over a square window of
    // Size (clamped to 1..10; sizes 2k and 2k + 1 use a 2k + 1 window, so 1
    // changes nothing), clipped to the picture. Pictures under 2 rows are left
    // alone.
    void Erode(TBitmap &Bitmap, int Size);
    void Dilate(TBitmap &Bitmap, int Size);
    // Selective median: each pixel takes the colour of the median-luminance
    // neighbour among those with Lower < luminance < Upper within Radius (a
    // square window clipped to the picture); with fewer than 2 such
    // neighbours it keeps its colour. WriteBack lets later pixels see the
    // smoothed ones. Adaptive grows the window (up to Radius) where many
    // neighbours fall outside the bounds and shrinks it (down to 1) elsewhere.
    void SmoothSkin(TBitmap &Bitmap, int Radius, bool WriteBack, bool Adaptive, int Upper, int Lower);
    // Painted with shaded, turned squares on a grid of CellSize (at least 1),
    // each SizeFactor times a random share of a cell, in random order.
    void Cubism(TBitmap &Bitmap, int CellSize, double SizeFactor);

    // The warp brush. A session keeps a copy of Source and the total
    // displacement of every pixel, so every dab samples the unchanged copy and
    // repeated strokes never blur. Dabs change Target, which must be 24-bit
    // and of the source's size (others are left alone) and must outlive the
    // brush settings. Nothing happens before SetBrush, without a session, or
    // after EndBrushSession.
    void BeginBrushSession(const TPxBitmap &Source);
    // Mode 0 enlarges, 1 shrinks, 2 and 3 twist one way and the other, 4 (and
    // any other value) pushes along the stroke. Radius below 1 counts as 1.
    void SetBrush(TPxBitmap &Target, int Mode, double Strength, int Radius);
    // Dabs along the stroke from (X0, Y0) to (X1, Y1), at most half a radius
    // apart, the first one step after (X0, Y0).
    void BrushStroke(int X1, int Y1, int X0, int Y0);
    // One dab at (X, Y); (DirX, DirY) is the push of mode 4.
    void BrushDab(int X, int Y, double DirX, double DirY);
    void EndBrushSession();
    bool BrushActive() const { return FBrushActive; }

private:
    struct TVec {
        float X = 0, Y = 0;
    };

    void MorphMinMax(TBitmap &Bitmap, int Size, bool Maximum);
    TVec FieldAt(float X, float Y) const;

    std::unique_ptr<TBitmap> FWork;
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint8_t> FDropMap;
    std::vector<TFlareElement> FFlare;

    // Warp-brush session.
    std::vector<float> FFalloff;
    std::vector<TVec> FField;  // total displacement, row-major
    std::vector<TVec> FDab;    // one dab's totals over its clipped square
    int FBrushMode = 0;
    int FBrushRadius = 1;
    double FBrushStrength = 0;
    TPxBitmap *FBrushTarget = nullptr;
    bool FBrushActive = false;
    std::unique_ptr<TPxBitmap> FSource;
    int FBrushWidth = 0;
    int FBrushHeight = 0;
};
