#pragma once
// Watermark and text composition of batch runs: a design made on a sample
// picture carried to pictures of any size (size mode and nine-cell
// placement), the preparation of the stamp (size, mask, key colour, flip,
// rotation, shadow) and its blending, and the drawing of a text block.
//
// A TBatchStampEngine belongs to one thread; it borrows an image-processing
// component that belongs to the same thread. DrawBatchText uses fonts: its
// callers serialise it (see the runner).
#include "batch/uBatchAction.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Rounding.h"

#include <QPoint>
#include <QString>
#include <cstdint>

class TZyImageProc;


// The stamp size slider: positions up to 100 are per cent, above that each
// step is 2 per cent.
int SliderToPercent(int Position);
int PercentToSlider(int Percent);

// Top-left corner of a Width x Height block in a picture by the cell of a
// 3 x 3 grid (row Cell div 3, column Cell mod 3), the offsets measured inwards
// from the edges the cell touches (the centre column and row ignore them).
QPoint NineCellPlace(int PictureWidth, int PictureHeight, int BlockWidth, int BlockHeight, int Cell, int OffsetX,
                     int OffsetY);

// Blends the 32-bit Stamp (alpha 255 opaque) into Picture (made 24-bit) at
// (X, Y) with the blend mode (0..25; others as 0), first the shadow mask's
// red channel in ShadowColor at the offsets scaled by S. Transparency in per
// cent lowers both. Nothing when the stamp lies wholly outside.
void CompositeStamp(TBitmap &Picture, TBitmap &Stamp, TBitmap &ShadowMask, double S, int BlendMode, int X, int Y,
                    bool TransparencyOn, int Transparency, bool ShadowOn, int ShadowDx, int ShadowDy,
                    TColor ShadowColor);

// The top-left corner of a text block (the mask's size, its turned box when
// Rotation is not a multiple of 360) with its size and the offsets scaled by
// Scale.
QPoint PlaceBatchText(int PictureWidth, int PictureHeight, int MaskWidth, int MaskHeight, int Rotation, int Cell,
                      double Scale, int OffsetX, int OffsetY);

// Draws the expanded text of a text action on the picture. False when it
// could not be drawn; an empty text draws nothing and is true.
bool DrawBatchText(TBitmap &Picture, const TTextAction &Action, const QString &Text);

class TBatchStampEngine {
public:
    // Prepared stamps above this many pixels are scaled down.
    static constexpr int64_t PixelCap = 5000000;
    static constexpr int MaxSlider = 950;

    explicit TBatchStampEngine(TZyImageProc &Proc) : FProc(Proc) {}

    // Constant settings of a watermark line.
    QString File;
    int SrcW = 0;
    int BlendMode = 0;
    bool TransparencyOn = false;
    int Transparency = 0;
    bool RotationOn = false;
    int Rotation = 0;
    bool FlipOn = false;
    int FlipKind = 0;
    bool ShadowOn = false;
    int ShadowDx = 0, ShadowDy = 0;
    TColor ShadowColor = clBlack;
    // Per picture (clamped as the controls clamp them).
    int SizeSlider = 100;  // 10 .. MaxSlider
    int Cell = 0;
    int OffsetX = 0, OffsetY = 0;  // 0 .. 500

    void LoadSettings(const TWatermarkAction &Action);
    // Loads the stamp file (kept while the name stays); false when it does not load.
    bool SelectStamp();
    // Builds the prepared stamp and its shadow mask; an empty MaskName takes
    // the last one. False on failure.
    bool PrepareStamp(const QString &MaskName);
    QPoint PlaceStamp(const TBitmap &Picture, bool ScaleStamp) const;
    // The per-picture steps of a batch watermark. False when the stamp could
    // not be loaded or prepared (the picture is then unchanged).
    bool ApplyTo(TBitmap &Picture, const TWatermarkAction &Action);

    // The mask file beside a stamp: its extension replaced by "_mask.jpg".
    static QString MaskFileName(const QString &StampFile);

    TBitmap &Prepared() { return FPrepared; }
    TBitmap &ShadowMask() { return FShadow; }
    int StampWidth() const { return FStampWidth; }
    int StampHeight() const { return FStampHeight; }
    bool KeyColorOn() const { return FKeyOn; }
    TColor KeyColor() const { return FKeyColor; }

private:
    TZyImageProc &FProc;
    TBitmap FStamp;
    QString FLoadedFile;
    bool FKeyOn = false;
    TColor FKeyColor = clWhite;
    TBitmap FPrepared;
    TBitmap FShadow;
    int FStampWidth = 0, FStampHeight = 0;
    QString FLastMask;
};
