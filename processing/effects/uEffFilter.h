#pragma once
// The effect library: free routines that change a 24-bit TBitmap in place.
// This header holds what every effect shares (progress, clamps, copies and
// resizes, size fitting, turns, flips, aspect-ratio crop and extension); the
// effects themselves are declared in uEffFilterLevels.h, uEffFilterColor.h and
// uEffFilterBlur.h.
//
// Conventions of the whole library:
// - Pixels are B, G, R bytes (pf24bit). A routine that assumes 24 bits does
//   nothing at all when handed another format or an empty bitmap; the routines
//   that set pf24bit themselves say so.
// - The grey of a pixel is (R + G + B) div 3 unless a routine says otherwise.
// - A packed colour is R shl 16 | G shl 8 | B (red in the third byte, unlike
//   a TColor).
// - "Guarded" routines catch every exception, free their work bitmaps and stop;
//   the picture may then be partly changed. The others let exceptions through.
// - Random effects draw from the process-wide generator (platform/rtl/Random.h)
//   in a fixed order and never seed it.
// - A routine keeps no state between calls and may run on any thread on bitmaps
//   that thread owns. Large pictures are spread over the engine's thread pool
//   where the result does not depend on the order of the work.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/pixkit/PxBitmap.h"

#include <QPoint>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

// ---- progress -----------------------------------------------------------------

// Progress of a long effect, with the properties of a progress bar. Effects
// only set the properties; OnChange (when set) is called on the effect's
// calling thread after every change, and never runs an event loop by itself.
// Position stays within 0..Max.
class TEffectProgress {
public:
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Step() const { return FStep; }
    void SetStep(int Value);
    // Position + Step, held at Max once it gets there.
    void StepIt();

    std::function<void(const TEffectProgress &Sender)> OnChange;

private:
    void Changed();

    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
};

// ---- colour triples and clamps --------------------------------------------------

// B, G, R as stored in a 24-bit row: the pixel library's triple.
using TRGBTriple = TPxRGB;

void MakeRGBTriple(TRGBTriple &Triple, uint8_t R, uint8_t G, uint8_t B);
// R shl 16 | G shl 8 | B.
constexpr uint32_t PackRGB(int R, int G, int B)
{
    return (uint32_t(R & 0xFF) << 16) | (uint32_t(G & 0xFF) << 8) | uint32_t(B & 0xFF);
}
constexpr int PackedRed(uint32_t C) { return int((C >> 16) & 0xFF); }
constexpr int PackedGreen(uint32_t C) { return int((C >> 8) & 0xFF); }
constexpr int PackedBlue(uint32_t C) { return int(C & 0xFF); }

// 255 above 255, 0 below 0, else V.
constexpr uint8_t ClampToByte(int V) { return uint8_t(V > 255 ? 255 : (V < 0 ? 0 : V)); }
// High when V > High (tested first), else Low when V < Low, else V.
constexpr int ClampValue(int V, int Low, int High) { return V > High ? High : (V < Low ? Low : V); }

// ---- copies and resizes ---------------------------------------------------------

// Sets both bitmaps to pf24bit, gives Dest Source's size and copies the pixels.
void CopyBitmap24(TBitmap &Source, TBitmap &Dest);
// Resizes the bitmap to Width x Height through SmoothResize mode 0 (nothing when
// it has that size already); the result is 24-bit.
void ResizeBitmap(TBitmap &Bitmap, int Width, int Height);
// Dest becomes Source resized to Width x Height (SmoothResize mode 0), or a
// 24-bit copy when Source has that size already.
void ResizeBitmapTo(TBitmap &Source, TBitmap &Dest, int Width, int Height);

// ---- size fitting ---------------------------------------------------------------

// The graphic's size fitted inside the box with its proportions kept, never
// enlarged (rounded). A graphic without height gives 0 x 0 and false.
bool FitGraphicSize(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height);
// The same for the picture's size, and for a size.
bool FitSizeToBox(int W, int H, int BoxWidth, int BoxHeight, int &Width, int &Height);
bool FitPictureToBox(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height);
// The size that covers the box with the proportions kept (may enlarge). A
// graphic without height gives false and leaves Width and Height alone.
bool ScaleGraphicToBox(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height);

// ---- host command ---------------------------------------------------------------

// The host's command callback: runs a command text ("14,20,10,0,0") on a
// graphic (the text in the ANSI code page). A plain function pointer, the
// form the plug-in modules receive too.
using TImageCommandFunc = int32_t (*)(TGraphic *Graphic, const char *Command);
// Set by the view window and the GIF tools before they run effects; empty at
// start. Read by the effects that hand work to the host.
extern std::atomic<TImageCommandFunc> EffectImageCommand;

// ---- angles, turns and flips ----------------------------------------------------

// The turn in degrees (-45..45) that makes the line P1-P2 horizontal or
// vertical, whichever is nearer.
double LevelLineAngle(const QPoint &P1, const QPoint &P2);

// Turns the picture by Angle degrees (anticlockwise for positive angles) about
// its centre into a bitmap large enough to hold it; uncovered pixels take
// Background. Nearest pixel, no blending. Ends at 24 bits per pixel.
void RotateBitmap(TBitmap &Bitmap, TColor Background, double Angle);
// Quarter turns anticlockwise and clockwise; set pf24bit first; guarded.
void RotateBitmapLeft90(TBitmap &Bitmap);
void RotateBitmapRight90(TBitmap &Bitmap);
// Mirror top to bottom and left to right; set pf24bit first.
void FlipBitmapVertical(TBitmap &Bitmap);
void FlipBitmapHorizontal(TBitmap &Bitmap);

// ---- aspect ratio ---------------------------------------------------------------

// Cuts the centre of the picture to RatioWidth:RatioHeight (read the other way
// round when AllowSwap is set and the ratio's orientation differs from the
// picture's). The pixel format is kept. False, with the picture unchanged, when
// nothing would be cut, for a ratio not above 0, or on any failure.
bool CropToAspectRatio(TBitmap &Graphic, int RatioWidth, int RatioHeight, bool AllowSwap);
// Adds white margins so the picture gets the ratio (orientation always matched
// to the picture's). False, with the picture unchanged, when no margin would be
// added, for a ratio not above 0, or on any failure.
bool ExtendToAspectRatio(TBitmap &Bitmap, int RatioWidth, int RatioHeight);
