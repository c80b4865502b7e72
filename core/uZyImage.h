#pragma once
// Bitmap helpers of the picture helper unit: size fitting, resizing, copies
// and alpha planes, quarter turns and flips, free-angle rotation, a blend for
// frame previews, a shadow mask, GIF frame builders and the desktop
// wallpaper. They work on platform bitmaps in 24-bit (B, G, R) or 32-bit
// (B, G, R, A); a routine that names a pixel format converts the caller's
// bitmap to it first.
//
// No routine keeps state: any thread may call them on bitmaps it owns. The
// clipboard tests belong to the main thread.
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class TGifPicture;

// ---- Sizes ----
// The graphic's (or the picture's graphic's) size; false for a picture
// without a graphic (0 x 0).
bool GetGraphicSize(const TGraphic &Graphic, int &Width, int &Height);
bool GetGraphicSize(const TPicture &Picture, int &Width, int &Height);
// The picture scaled up or down into the box with its proportions kept. A
// picture without height gives 0 x 0 and false.
bool FitPictureSize(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height);
bool FitPictureSize(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height);
bool FitPictureSize(int PictureWidth, int PictureHeight, int BoxWidth, int BoxHeight, int &Width, int &Height);
// As FitPictureSize, but never enlarged.
bool FitPictureSizeDown(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height);
bool FitPictureSizeDown(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height);
bool FitPictureSizeDown(int PictureWidth, int PictureHeight, int BoxWidth, int BoxHeight, int &Width, int &Height);
// The size with the bitmap's proportions that covers the box completely;
// false when the bitmap's height or BoxHeight is 0 (or its width is 0).
bool FillBoxSize(const TGraphic &Bitmap, int BoxWidth, int BoxHeight, int &Width, int &Height);

// ---- Resizing ----
// A plain stretch through the canvas, same pixel format; nothing when the
// size is unchanged; a failure leaves the bitmap as it was.
void StretchBitmap(TBitmap &Bitmap, int Width, int Height);
// SmoothResize with its errors swallowed (Dest may then be left as it was).
void SafeSmoothResize(TBitmap &Source, TBitmap &Dest, int Width, int Height, int Mode);
// Resizes in place with SafeSmoothResize; the result is 24-bit. Nothing when
// the size is unchanged or the resize fails.
void ResizeGraphic(TBitmap &Bitmap, int Width, int Height, int Mode);
// Shrinks the bitmap into the box (proportions kept, never enlarged,
// bilinear). With Pad the result is a 24-bit BoxWidth x BoxHeight bitmap
// filled with Color and the fitted picture centred on it.
void FitBitmapToBox(TBitmap &Bitmap, int BoxWidth, int BoxHeight, TColor Color, bool Pad);
// Stretches SourceRect of the bitmap into DestRect of the canvas through a
// 24-bit copy; errors are swallowed.
void StretchDrawPart(TCanvas &Canvas, const QRect &DestRect, const TBitmap &Bitmap, const QRect &SourceRect);

// ---- Copies ----
// Both become 24-bit; Dest takes Source's size and pixels.
void CopyBitmapPixels24(TBitmap &Source, TBitmap &Dest);
// Both become 8-bit; Dest takes Source's size, bytes and palette.
void CopyBitmap8(TBitmap &Source, TBitmap &Dest);
// Source becomes 24-bit, Dest 32-bit; over the area common to both Dest
// takes Source's colours and keeps its alpha.
void CopyRgbKeepAlpha(TBitmap &Source, TBitmap &Dest);
// The bitmap becomes 32-bit with every alpha byte set to Value.
void SetBitmapAlpha(TBitmap &Bitmap, uint8_t Value);

// ---- Quarter turns and flips (in place) ----
// 90 degrees counter-clockwise: new (x, y) = old (width - 1 - y, x).
void RotateLeftBitmap(TBitmap &Bitmap);
// 90 degrees clockwise: new (x, y) = old (y, height - 1 - x).
void RotateRightBitmap(TBitmap &Bitmap);
void Rotate180Bitmap(TBitmap &Bitmap);
// Top-bottom.
void FlipBitmap(TBitmap &Bitmap);
// Left-right.
void MirrorBitmap(TBitmap &Bitmap);
void RotateLeftBitmap32(TBitmap &Bitmap);
void RotateRightBitmap32(TBitmap &Bitmap);
void Rotate180Bitmap32(TBitmap &Bitmap);
void FlipBitmap32(TBitmap &Bitmap);
void MirrorBitmap32(TBitmap &Bitmap);
// A 32-bit picture with straight alpha: its fully transparent pixels become
// white, so dropping the alpha later leaves white there.
void WhitenTransparentPixels(TBitmap &Bitmap);
// A 32-bit picture with alpha becomes 24-bit as the windows show it: over
// white. Other pictures stay as they are.
void BlendOverWhite(TBitmap &Bitmap);
// The same over Ground (a system colour too).
void BlendOverColour(TBitmap &Bitmap, TColor Ground);

// ---- Alpha planes ----
// Bitmap becomes 32-bit and Mask 24-bit of the same size; the red byte of
// each Mask pixel is 255 - alpha.
void ExtractAlphaMask(TBitmap &Bitmap, TBitmap &Mask);
// Bitmap becomes 32-bit, Mask 24-bit (resized to Bitmap's size when they
// differ); each alpha byte becomes the Mask pixel's red byte (Direct) or 255
// minus it.
void ApplyAlphaMask(TBitmap &Bitmap, TBitmap &Mask, bool Direct);

// ---- Free-angle rotation (nearest pixel) ----
// Angle in degrees; positive turns counter-clockwise as seen on screen. The
// new size is the bounding box of the turned picture; uncovered pixels get
// the background. Source becomes 32-bit. Positions are computed in 16.16
// fixed point with 64-bit products, so any picture size works.

// Called after each finished target row: Position rows of Max done.
using TRotateProgress = std::function<void(int Position, int Max)>;
// Dest becomes the turned Source on BackColor; 24-bit unless Keep32.
void RotateBitmapNearest(TBitmap &Source, TBitmap &Dest, TColor BackColor, double Angle,
                         const TRotateProgress &Progress = nullptr, bool Keep32 = false);
// The bitmap is turned on BackColor and ends 24-bit.
void RotateBitmapInPlace(TBitmap &Bitmap, TColor BackColor, double Angle);
// Dest becomes the turned Source in 32-bit; uncovered pixels are Color with
// alpha Alpha.
void RotateBitmapAlpha(TBitmap &Source, TBitmap &Dest, TColor Color, double Angle, uint8_t Alpha);

// ---- Frame previews, shadows ----
// Both become 24-bit. Dest pixels under Picture placed at (X, Y) move
// Percent % of the way toward the picture's, every other Dest pixel toward
// white; nothing when the placed picture lies outside Dest.
void BlendPictureAt(TBitmap &Dest, TBitmap &Picture, int X, int Y, int Percent);
// Dest becomes 24-bit, 8 pixels wider and higher than Source (made 32-bit),
// filled with its brush colour; the red bytes hold 3/5 of Source's alpha
// offset by (4, 4), softened by FastBlur radius 2.
void MakeShadowMask(TBitmap &Source, TBitmap &Dest);

// ---- GIF frame builders ----
// Appends Frame to Gif with a control extension of Delay (1/100 s) and
// Disposal, transparent colour TransparentColor when Transparent; the first
// frame also gets an endless loop extension. False on any failure, the GIF
// then keeps the frames it had.
bool AddGifFrame(const TBitmap &Frame, TGifPicture &Gif, int Delay, bool Transparent, TColor TransparentColor,
                 int Disposal);
// The same, the transparent index being that of the new frame's pixel at
// Point (false when Point lies outside the frame).
bool AddGifFrameTransparentAt(const TBitmap &Frame, TGifPicture &Gif, int Delay, bool Transparent,
                              const QPoint &Point, int Disposal);
// Bytes the GIF writes to a memory stream (what was written when the writer
// fails).
int64_t GetGifDataSize(TGifPicture &Gif);

// ---- Clipboard (formats are MIME types) ----
// False without a GUI application.
bool ClipboardHasFormat(const QString &Format);
// A bitmap picture or a metafile.
bool ClipboardHasPicture();

// ---- Desktop wallpaper ----
// Style 0 centre, 1 tile, anything else stretch. The choice is recorded under
// "Control Panel\Desktop" of the current user (and the browser's desktop key
// when it exists), then applied to the desktop; false when the desktop could
// not take it.
bool SetDesktopWallpaper(const QString &FileName, int Style, bool SaveToProfile);
// Records RegistryFile and Style for the current user or, with CurrentUser
// false, for the default profile of the logon desktop; only for the current
// user is ApplyFile then applied (false when that failed; true for the logon
// desktop, which has nothing to apply).
bool SetUserWallpaper(bool CurrentUser, const QString &ApplyFile, const QString &RegistryFile, int Style);
// What to tell the user when File was written but the desktop did not apply
// it: a desktop without a wallpaper command, or one that refused it.
QString WallpaperNotAppliedText(const QString &File);
