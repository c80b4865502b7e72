#pragma once
// The animated-text effects: texture text, fly-in letters, jumping letters,
// colour-cycling text and the seal. Each generator either builds a whole
// looping GIF of the text on a plain background (frame index -1) or draws one
// frame k of it over a background bitmap and leaves the result there
// (frame index k >= 0). Generators catch their own errors and return false.
// Main thread only (fonts).
#include "platform/graphics/Bitmap.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class TGifPicture;
class TZyImageFont;

// Set while the final animation is written: text is rendered at
// supersampling 3 and a working bitmap becomes a copy of the background
// (its size included) instead of having it drawn at (0, 0).
extern bool GifFinalMode;
// Reduces a frame's colours before the GIF takes it; empty: the GIF's own
// reduction does it all.
extern std::function<void(TBitmap &Frame)> GifFrameQuantizer;

// ---- Shared operations ----
// A GIF with an optimised palette per frame and Stucki dithering.
std::unique_ptr<TGifPicture> NewQuantizedGif();
// Name, size and colour, then bold for StyleCode div 1000 = 1, italic for
// (mod 1000) div 100 = 1, underline for (mod 100) div 10 = 1, strike-out for
// mod 10 = 1.
void SetFontByStyleCode(TFont &Font, const QString &Name, int StyleCode, const QString &ColorText, int Size);
// Sets up the renderer at (5, 5) and prepares the text's masks. Align 3 and 4
// rewrite the text into columns.
void ConfigureTextRenderer(TZyImageFont &Renderer, const QString &Text, const TFont &Font, int Align,
                           TColor TextColor, TColor ShadowColor, bool Shadow, int ShadowX, int ShadowY,
                           bool HighQuality);
// Appends a frame (first frame: endless loop); throws when the GIF refuses it.
void AppendGifFrame(const TBitmap &Bitmap, TGifPicture &Gif, int Delay, TColor TransparentColor, bool Transparent,
                    int Disposal);

// ---- Pixel routines (24-bit unless said) ----
// Crops to the pixels darker than 245 plus Margin; false (bitmap unchanged)
// when there is no ink.
bool CropToInk(TBitmap &Bitmap, int Margin);
// Inverts the mask (glyphs white on black) and crops it to the glyphs with a
// margin of 5.
bool InvertAndCropMask(TBitmap &Mask);
// Makes the mask 32-bit: alpha byte = the mask's red value (0 opaque glyph),
// colours tinted from Dark (black) to Light (white).
void TintMaskToLetter(TBitmap &Mask, TColor Dark, TColor Light);
// The texture tiled through the mask over the key colour; texture pixels
// close to the key are darkened by 10 first.
void FillMaskWithTexture(TBitmap &Mask, TBitmap &Texture, TColor KeyColor);
// Frame FrameIndex of the GIF on a white bitmap of the GIF's screen size;
// false for an empty frame.
bool RenderGifFrameOnWhite(TGifPicture &Gif, TBitmap &Bitmap, int FrameIndex);
// Restores RestoreRect (inclusive) from Background, then blends the letter in
// at (X, Y).
void BlendLetterAt(const TBitmap &Background, TBitmap &Target, const TBitmap &Letter, int X, int Y,
                   const QRect &RestoreRect);
void ColorTextOverBackground(TBitmap &Target, const TBitmap &Mask, TColor Color);
void StampTextIntoSeal(TBitmap &Seal, const TBitmap &Text, TColor Color, int Y, int X);
// The seal's green channel is its transparency over the picture; the result
// is left in Seal.
void BlendSealOverPicture(TBitmap &Seal, const TBitmap &Picture);

// ---- Generators ----
bool MakeTextureTextGif(const QString &Text, const TFont &Font, int Align, int ShadowY, int ShadowX, bool Shadow,
                        TColor KeyColor, TGifPicture &ResultGif, TGifPicture &TextureGif);
// The glyph mask of the texture text, as the preview makes it.
bool MakeTextureTextMask(const QString &Text, const TFont &Font, int Align, int ShadowY, int ShadowX, bool Shadow,
                         TBitmap &Mask);
// One frame of texture text over Composite at Rect's left-top corner; where
// Composite still shows its key colour (pixel (0, 0)) Picture shows through.
void ComposeTextureText(const TBitmap &Picture, TBitmap &Composite, TBitmap &Mask, const QRect &Rect,
                        const TBitmap &TextureFrame);
bool MakeFlyInGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                  int ShadowY, int ShadowX, bool Shadow, bool Transparent, const QString &Colors, bool InOrder,
                  int Direction, TGifPicture &ResultGif);
bool MakeJumpingGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                    int ShadowY, int ShadowX, bool Shadow, TColor Color, int Jump, TGifPicture &ResultGif);
bool MakeColorCycleGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                       int ShadowY, int ShadowX, bool Shadow, const QString &Colors, int Frames,
                       TGifPicture &ResultGif, int Align);
bool MakeSealGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Shape, int Style,
                 TGifPicture &ResultGif);
// The seal's lines (CR LF between them) for up to 12 characters.
QString SealLayout(const QList<uint> &Chars);
