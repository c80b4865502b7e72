#pragma once
// Composite effects of the effect library: each builds a work layer with the
// tone, blur and distortion routines and blends it back into the picture.
// Pencil sketch, soft glow and focus, portrait beautifying, scan lines, woven
// tape, scattered puzzle, raindrops, rain, snow, texture overlays and the
// vignettes; also the generated pictures they use (tape texture, vignette
// mask). Conventions as in uEffFilter.h; parameters out of the ranges below,
// and texture or mask bitmaps that are not 24-bit, leave the picture
// unchanged.
#include "processing/effects/uEffFilter.h"

// Grey picture with its edges drawn as by pencil.
void MakePencilSketch(TBitmap &Bitmap);
// Passes >= 0 blurs of falling radius blended back: Mode 0 soft dodge, other
// soft burn. Guarded.
void ApplySoftGlow(TBitmap &Bitmap, int Passes, int Mode);
// Strength 0..100: the screen of a blurred, toned copy mixed in.
void ApplySoftFocus(TBitmap &Bitmap, int Strength, int Brightness, int Contrast);
// Smooths skin-bright areas; BlurRadius >= 0.
void BeautifyPortrait(TBitmap &Bitmap, int BlurRadius, int Lightness);
// Mode 0 rows, 1 columns, 2 both; KeepPercent 0..100 of the pixel kept on a
// line, the rest Colour; LineWidth >= 0 and the periods LineWidth + Gap
// above 0. Bar: Max = round(H / 2), one step per row.
void ApplyScanLines(TBitmap &Bitmap, int Mode, int KeepPercent, int LineWidth, int GapX, int GapY, TColor Colour,
                    TEffectProgress *Bar = nullptr);
// Woven tapes cut from Texture (24-bit); the gaps take Colour. Offsets in
// per cent of the tile. TapeWidth and Gap >= 0.
void ApplyInterweave(TBitmap &Bitmap, TBitmap &Texture, int TapeWidth, int Gap, TColor Colour, int OffsetX,
                     int OffsetY);
// Cut into square pieces, each moved diagonally at random, drawn in random
// order with Background joints. Guarded.
void ScatterPuzzle(TBitmap &Bitmap, int TileSize, int ShiftPct, TColor Background);
// Screened drop shapes in random cells. Size >= 0, Stretch >= 0,
// TransparencyPct 0..100.
void AddRaindrops(TBitmap &Bitmap, int Angle, int Size, int Stretch, int Probability, int TransparencyPct,
                  int PictureBlur);
// Amount >= 0. Guarded.
void AddRainStreaks(TBitmap &Bitmap, int Angle, int Amount, int Length, bool Heavy);
// Amount >= 0; flakes at least 1 x 1. Guarded.
void AddSnowfall(TBitmap &Bitmap, int Angle, int Amount, int FlakeWidth, int FlakeHeight);
// Overlay blend of Texture (24-bit) tiled from the top left.
void OverlayTiledTexture(TBitmap &Bitmap, TBitmap &Texture);
// Mask: 24-bit, the picture's size.
void ApplyLomoVignette(TBitmap &Bitmap, TBitmap &Mask);
void ApplyYellowLomoVignette(TBitmap &Bitmap, TBitmap &Mask);
// Overlay is resized to the picture, then hard-light blended.
void OverlayBitmapStretched(TBitmap &Bitmap, TBitmap &Overlay);

// The woven-tape texture: Width x Height, 24-bit, light grey grain with
// darker fibres along the tape and shaded long edges. Draws from the
// process-wide generator.
void MakeTapeTexture(TBitmap &Texture, int Width, int Height);
// A vignette mask of Width x Height, 24-bit: white in the middle, falling
// smoothly to Edge (0..255) at the corners; Tint multiplies the channels
// (white for the plain vignette).
void MakeVignetteMask(TBitmap &Mask, int Width, int Height, uint8_t Edge, TColor Tint);
