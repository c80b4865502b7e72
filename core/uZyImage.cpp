#include "core/uZyImage.h"

#include "core/MyZyImage.h"
#include "pictures/gif/GifPicture.h"
#include "platform/classes/Registry.h"
#include "platform/classes/Streams.h"
#include "platform/desktop/Wallpaper.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterBlur.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The turns work on 3- or 4-byte pixels. Single rows and columns turn like
// any other picture.
void Ensure(TBitmap &Bitmap, int Bytes)
{
    Bitmap.SetPixelFormat(Bytes == 3 ? pf24bit : pf32bit);
}

void QuarterTurn(TBitmap &Bitmap, int Bytes, bool Clockwise)
{
    Ensure(Bitmap, Bytes);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0)
        return;
    TBitmap Turned;
    Turned.SetPixelFormat(Bitmap.PixelFormat());
    Turned.SetSize(H, W);
    for (int y = 0; y < W; ++y) {
        uint8_t *Dst = Turned.ScanLine(y);
        for (int x = 0; x < H; ++x) {
            // clockwise: new (x, y) = old (y, H - 1 - x); counter-clockwise: old (W - 1 - y, x)
            const int Sx = Clockwise ? y : W - 1 - y;
            const int Sy = Clockwise ? H - 1 - x : x;
            std::memcpy(Dst + size_t(x) * Bytes, Bitmap.ScanLine(Sy) + size_t(Sx) * Bytes, size_t(Bytes));
        }
    }
    Turned.SetAlphaFormat(Bitmap.AlphaFormat());
    Bitmap.Assign(Turned);
}

void MirrorRow(uint8_t *Row, int Width, int Bytes)
{
    uint8_t Tmp[4];
    for (int a = 0, b = Width - 1; a < b; ++a, --b) {
        std::memcpy(Tmp, Row + size_t(a) * Bytes, size_t(Bytes));
        std::memcpy(Row + size_t(a) * Bytes, Row + size_t(b) * Bytes, size_t(Bytes));
        std::memcpy(Row + size_t(b) * Bytes, Tmp, size_t(Bytes));
    }
}

void Flip(TBitmap &Bitmap, int Bytes)
{
    Ensure(Bitmap, Bytes);
    const int H = Bitmap.Height();
    const size_t Len = size_t(Bitmap.Width()) * size_t(Bytes);
    std::vector<uint8_t> Tmp(Len);
    for (int a = 0, b = H - 1; a < b; ++a, --b) {
        std::memcpy(Tmp.data(), Bitmap.ScanLine(a), Len);
        std::memcpy(Bitmap.ScanLine(a), Bitmap.ScanLine(b), Len);
        std::memcpy(Bitmap.ScanLine(b), Tmp.data(), Len);
    }
}

void Mirror(TBitmap &Bitmap, int Bytes)
{
    Ensure(Bitmap, Bytes);
    for (int y = 0; y < Bitmap.Height(); ++y)
        MirrorRow(Bitmap.ScanLine(y), Bitmap.Width(), Bytes);
}

void HalfTurn(TBitmap &Bitmap, int Bytes)
{
    Flip(Bitmap, Bytes);
    Mirror(Bitmap, Bytes);
}

} // namespace

void RotateLeftBitmap(TBitmap &Bitmap) { QuarterTurn(Bitmap, 3, false); }
void RotateRightBitmap(TBitmap &Bitmap) { QuarterTurn(Bitmap, 3, true); }
void Rotate180Bitmap(TBitmap &Bitmap) { HalfTurn(Bitmap, 3); }
void FlipBitmap(TBitmap &Bitmap) { Flip(Bitmap, 3); }
void MirrorBitmap(TBitmap &Bitmap) { Mirror(Bitmap, 3); }
void RotateLeftBitmap32(TBitmap &Bitmap) { QuarterTurn(Bitmap, 4, false); }
void RotateRightBitmap32(TBitmap &Bitmap) { QuarterTurn(Bitmap, 4, true); }
void Rotate180Bitmap32(TBitmap &Bitmap) { HalfTurn(Bitmap, 4); }
void FlipBitmap32(TBitmap &Bitmap) { Flip(Bitmap, 4); }
void MirrorBitmap32(TBitmap &Bitmap) { Mirror(Bitmap, 4); }

void WhitenTransparentPixels(TBitmap &Bitmap)
{
    if (Bitmap.PixelFormat() != pf32bit || Bitmap.AlphaFormat() != afDefined)
        return;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 4)
            if (p[3] == 0)
                p[0] = p[1] = p[2] = 255;
    }
}

void BlendOverWhite(TBitmap &Bitmap)
{
    BlendOverColour(Bitmap, clWhite);
}

void BlendOverColour(TBitmap &Bitmap, TColor Ground)
{
    if (Bitmap.PixelFormat() != pf32bit || Bitmap.AlphaFormat() == afIgnored || Bitmap.Empty())
        return;
    const TColor C = ColorToRGB(Ground);
    TPxBitmap Px;
    Px.CopyFromTBitmap(Bitmap);
    Px.RemoveAlphaChannel(true, TPxRGB{uint8_t(GetBValue(C)), uint8_t(GetGValue(C)), uint8_t(GetRValue(C))});
    Px.CopyToTBitmap(Bitmap);
}

void ExtractAlphaMask(TBitmap &Bitmap, TBitmap &Mask)
{
    Bitmap.SetPixelFormat(pf32bit);
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(Bitmap.Width(), Bitmap.Height());
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const uint8_t *Src = Bitmap.ScanLine(y);
        uint8_t *Dst = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Dst[x * 3 + 2] = uint8_t(255 - Src[x * 4 + 3]);
    }
}

void ApplyAlphaMask(TBitmap &Bitmap, TBitmap &Mask, bool Direct)
{
    Bitmap.SetPixelFormat(pf32bit);
    Mask.SetPixelFormat(pf24bit);
    if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height()) {
        TBitmap Scaled;
        SmoothResize(Scaled, Mask, Bitmap.Width(), Bitmap.Height(), 1);
        Scaled.SetPixelFormat(pf24bit);
        Mask.Assign(Scaled);
    }
    if (Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height())
        return;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Dst = Bitmap.ScanLine(y);
        const uint8_t *Src = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Dst[x * 4 + 3] = Direct ? Src[x * 3 + 2] : uint8_t(255 - Src[x * 3 + 2]);
    }
}

// ---- Sizes ----

namespace {

// Scales (W, H) up or down so that it fits the box.
bool FitSize(int W, int H, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    if (H == 0 || W == 0) {
        Width = 0;
        Height = 0;
        return false;
    }
    if (double(BoxWidth) / double(BoxHeight) >= double(W) / double(H)) {
        Height = BoxHeight;
        Width = int(std::lrint(double(BoxHeight) * W / H));
    } else {
        Width = BoxWidth;
        Height = int(std::lrint(double(BoxWidth) * H / W));
    }
    return true;
}

} // namespace

bool GetGraphicSize(const TGraphic &Graphic, int &Width, int &Height)
{
    Width = Graphic.Width();
    Height = Graphic.Height();
    return true;
}

bool GetGraphicSize(const TPicture &Picture, int &Width, int &Height)
{
    Width = Picture.Width();
    Height = Picture.Height();
    return Picture.Graphic() != nullptr;
}

bool FitPictureSize(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSize(Graphic.Width(), Graphic.Height(), BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureSize(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSize(Picture.Width(), Picture.Height(), BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureSize(int PictureWidth, int PictureHeight, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSize(PictureWidth, PictureHeight, BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureSizeDown(const TGraphic &Graphic, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitGraphicSize(Graphic, BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureSizeDown(const TPicture &Picture, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitPictureToBox(Picture, BoxWidth, BoxHeight, Width, Height);
}

bool FitPictureSizeDown(int PictureWidth, int PictureHeight, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return FitSizeToBox(PictureWidth, PictureHeight, BoxWidth, BoxHeight, Width, Height);
}

bool FillBoxSize(const TGraphic &Bitmap, int BoxWidth, int BoxHeight, int &Width, int &Height)
{
    return BoxHeight != 0 && ScaleGraphicToBox(Bitmap, BoxWidth, BoxHeight, Width, Height);
}

// ---- Resizing ----

void StretchBitmap(TBitmap &Bitmap, int Width, int Height)
{
    if (Bitmap.Width() == Width && Bitmap.Height() == Height)
        return;
    try {
        TBitmap Stretched;
        Stretched.SetPixelFormat(Bitmap.PixelFormat());
        Stretched.SetPalette(Bitmap.Palette());
        Stretched.SetSize(Width, Height);
        Stretched.Canvas().StretchDraw(QRect(0, 0, Width, Height), Bitmap);
        Stretched.SetAlphaFormat(Bitmap.AlphaFormat());
        Bitmap.Assign(Stretched);
    } catch (const std::exception &) {
    }
}

void SafeSmoothResize(TBitmap &Source, TBitmap &Dest, int Width, int Height, int Mode)
{
    try {
        SmoothResize(Dest, Source, Width, Height, Mode);
    } catch (const std::exception &) {
    }
}

void ResizeGraphic(TBitmap &Bitmap, int Width, int Height, int Mode)
{
    if (Bitmap.Width() == Width && Bitmap.Height() == Height)
        return;
    TBitmap Scratch;
    SafeSmoothResize(Bitmap, Scratch, Width, Height, Mode);
    // A failed resize leaves the scratch at another size: keep the picture.
    if (Scratch.Width() == Width && Scratch.Height() == Height)
        CopyBitmapPixels24(Scratch, Bitmap);
}

void FitBitmapToBox(TBitmap &Bitmap, int BoxWidth, int BoxHeight, TColor Color, bool Pad)
{
    int W = 0, H = 0;
    if (FitGraphicSize(Bitmap, BoxWidth, BoxHeight, W, H))
        ResizeGraphic(Bitmap, W, H, 1);
    if (!Pad || BoxWidth <= 0 || BoxHeight <= 0)
        return;
    try {
        TBitmap Box;
        Box.SetPixelFormat(pf24bit);
        Box.SetSize(BoxWidth, BoxHeight);
        Box.Canvas().Brush.Color = Color;
        Box.Canvas().Brush.Style = bsSolid;
        Box.Canvas().FillRect(QRect(0, 0, BoxWidth, BoxHeight));
        Box.Canvas().Draw((BoxWidth - Bitmap.Width()) / 2, (BoxHeight - Bitmap.Height()) / 2, Bitmap);
        Bitmap.Assign(Box);
    } catch (const std::exception &) {
    }
}

void StretchDrawPart(TCanvas &Canvas, const QRect &DestRect, const TBitmap &Bitmap, const QRect &SourceRect)
{
    try {
        TBitmap Part;
        ZyCopyBitmapRect(Bitmap, SourceRect, Part);
        Part.SetPixelFormat(pf24bit);
        Canvas.StretchDraw(DestRect, Part);
    } catch (const std::exception &) {
    }
}

// ---- Copies ----

void CopyBitmapPixels24(TBitmap &Source, TBitmap &Dest)
{
    CopyBitmap24(Source, Dest);
}

void CopyBitmap8(TBitmap &Source, TBitmap &Dest)
{
    Source.SetPixelFormat(pf8bit);
    if (&Source == &Dest)
        return;
    if (Dest.PixelFormat() != pf8bit) {
        Dest.SetSize(0, 0);  // nothing worth converting
        Dest.SetPixelFormat(pf8bit);
    }
    Dest.SetSize(Source.Width(), Source.Height());
    Dest.SetPalette(Source.Palette());
    for (int y = 0; y < Source.Height(); ++y)
        std::memcpy(Dest.ScanLine(y), Source.ScanLine(y), size_t(Source.Width()));
}

void CopyRgbKeepAlpha(TBitmap &Source, TBitmap &Dest)
{
    Source.SetPixelFormat(pf24bit);
    Dest.SetPixelFormat(pf32bit);
    const int W = std::min(Source.Width(), Dest.Width());
    const int H = std::min(Source.Height(), Dest.Height());
    for (int y = 0; y < H; ++y) {
        const uint8_t *Src = Source.ScanLine(y);
        uint8_t *Dst = Dest.ScanLine(y);
        for (int x = 0; x < W; ++x)
            std::memcpy(Dst + size_t(x) * 4, Src + size_t(x) * 3, 3);
    }
}

void SetBitmapAlpha(TBitmap &Bitmap, uint8_t Value)
{
    Bitmap.SetPixelFormat(pf32bit);
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Row[size_t(x) * 4 + 3] = Value;
    }
}

// ---- Free-angle rotation ----

namespace {

// Every pixel of a 32-bit bitmap set to Color with the given alpha.
void Fill32(TBitmap &Bitmap, TColor Color, uint8_t Alpha)
{
    const TColor C = ColorToRGB(Color);
    const uint8_t Pixel[4] = {uint8_t(GetBValue(C)), uint8_t(GetGValue(C)), uint8_t(GetRValue(C)), Alpha};
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            std::memcpy(Row + size_t(x) * 4, Pixel, 4);
    }
}

// The turn of a W x H picture in 16.16 fixed point. Products are 64-bit; the
// results match the 32-bit form wherever that one did not overflow.
struct TTurn {
    int64_t S = 0, C = 0;
    int NewW = 0, NewH = 0;
    int64_t Fx0 = 0, Fy0 = 0;
};

TTurn PlanTurn(int W, int H, double Angle)
{
    // Into -180 to 180; an angle that is not a number turns nothing.
    Angle = std::isfinite(Angle) ? std::fmod(Angle, 360.0) : 0.0;
    if (Angle > 180.0)
        Angle -= 360.0;
    else if (Angle < -180.0)
        Angle += 360.0;
    const double Rad = -Angle * std::numbers::pi / 180.0;
    TTurn T;
    T.S = int64_t(std::trunc(std::sin(Rad) * 65536.0));
    T.C = int64_t(std::trunc(std::cos(Rad) * 65536.0));
    const int64_t NewW = (W * std::abs(T.C) + H * std::abs(T.S)) >> 16;
    const int64_t NewH = (W * std::abs(T.S) + H * std::abs(T.C)) >> 16;
    if (NewW > INT_MAX || NewH > INT_MAX)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    T.NewW = int(NewW);
    T.NewH = int(NewH);
    T.Fx0 = NewW / 2 - ((NewW % 2 == 0 && (Angle == 0.0 || Angle == -90.0)) ? 1 : 0);
    T.Fy0 = NewH / 2 - ((NewH % 2 == 0 && (Angle == 0.0 || Angle == 90.0)) ? 1 : 0);
    return T;
}

// Dest (32-bit, already T.NewW x T.NewH and filled) receives the pixels of
// Source (32-bit) that the turn maps onto it; the others stay as they are.
void TurnPixels(const TBitmap &Source, TBitmap &Dest, const TTurn &T, const TRotateProgress &Progress)
{
    const int W = Source.Width(), H = Source.Height();
    std::vector<const uint8_t *> Rows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y)
        Rows[size_t(y)] = Source.ScanLine(y);
    for (int i = 0; i < T.NewH; ++i) {
        uint8_t *Dst = Dest.ScanLine(i);
        const int64_t Fy = T.Fy0 - i;
        // fx = fx0 - (newW - 1 - j) grows by one per column: step the sums.
        int64_t Fx = T.Fx0 - (T.NewW - 1);
        int64_t SumX = T.C * Fx - T.S * Fy;
        int64_t SumY = T.C * Fy + T.S * Fx;
        for (int j = 0; j < T.NewW; ++j, SumX += T.C, SumY += T.S) {
            const int64_t Sx = W / 2 + (SumX >> 16);
            const int64_t Sy = H / 2 + (SumY >> 16);  // counted from the bottom
            if (Sx >= 0 && Sx < W && Sy >= 0 && Sy < H)
                std::memcpy(Dst + size_t(j) * 4, Rows[size_t(H - 1 - Sy)] + size_t(Sx) * 4, 4);
        }
        if (Progress)
            Progress(i + 1, T.NewH);
    }
}

// Dest becomes 32-bit of the turned size, filled, with the turned pixels.
void Turn(TBitmap &Source, TBitmap &Dest, TColor Back, uint8_t BackAlpha, double Angle,
          const TRotateProgress &Progress)
{
    Source.SetPixelFormat(pf32bit);
    const TTurn T = PlanTurn(Source.Width(), Source.Height(), Angle);
    TBitmap Scratch;
    TBitmap &Target = &Source == &Dest ? Scratch : Dest;
    Target.SetPixelFormat(pf32bit);
    Target.SetSize(T.NewW, T.NewH);
    Fill32(Target, Back, BackAlpha);
    TurnPixels(Source, Target, T, Progress);
    if (&Target != &Dest)
        Dest.Assign(Target);
}

} // namespace

void RotateBitmapNearest(TBitmap &Source, TBitmap &Dest, TColor BackColor, double Angle,
                         const TRotateProgress &Progress, bool Keep32)
{
    Turn(Source, Dest, BackColor, 255, Angle, Progress);
    if (!Keep32)
        Dest.SetPixelFormat(pf24bit);
}

void RotateBitmapInPlace(TBitmap &Bitmap, TColor BackColor, double Angle)
{
    Turn(Bitmap, Bitmap, BackColor, 255, Angle, nullptr);
    Bitmap.SetPixelFormat(pf24bit);
}

void RotateBitmapAlpha(TBitmap &Source, TBitmap &Dest, TColor Color, double Angle, uint8_t Alpha)
{
    Dest.Canvas().Brush.Color = Color;
    Turn(Source, Dest, Color, Alpha, Angle, nullptr);
}

// ---- Frame previews, shadows ----

void BlendPictureAt(TBitmap &Dest, TBitmap &Picture, int X, int Y, int Percent)
{
    Dest.SetPixelFormat(pf24bit);
    Picture.SetPixelFormat(pf24bit);
    const int DW = Dest.Width(), DH = Dest.Height();
    const int PW = Picture.Width(), PH = Picture.Height();
    if (int64_t(X) + PW <= 0 || int64_t(Y) + PH <= 0 || X >= DW - 1 || Y >= DH - 1)
        return;
    const int64_t A = int64_t(Percent) * 256 / 100;
    const auto Move = [A](uint8_t V, uint8_t T) {
        const int64_t R = std::max<int64_t>((int64_t(T) - V) * A + int64_t(V) * 256, 0) / 256;
        return uint8_t(std::min<int64_t>(R, 255));
    };
    static const uint8_t White[3] = {255, 255, 255};
    for (int y = 0; y < DH; ++y) {
        uint8_t *Dst = Dest.ScanLine(y);
        const bool RowInside = y >= Y && int64_t(y) < int64_t(Y) + PH;
        const uint8_t *Src = RowInside ? Picture.ScanLine(y - Y) : nullptr;
        for (int x = 0; x < DW; ++x) {
            const bool Inside = Src && x >= X && int64_t(x) < int64_t(X) + PW;
            const uint8_t *T = Inside ? Src + size_t(x - X) * 3 : White;
            uint8_t *P = Dst + size_t(x) * 3;
            for (int k = 0; k < 3; ++k)
                P[k] = Move(P[k], T[k]);
        }
    }
}

void MakeShadowMask(TBitmap &Source, TBitmap &Dest)
{
    if (&Source == &Dest) {
        TBitmap Copy;
        Copy.Assign(Source);
        MakeShadowMask(Copy, Dest);
        return;
    }
    Source.SetPixelFormat(pf32bit);
    const int W = Source.Width() + 8, H = Source.Height() + 8;
    Dest.SetPixelFormat(pf24bit);
    Dest.SetSize(W, H);
    // A new bitmap shows its brush colour (white unless set).
    Dest.Canvas().Brush.Style = bsSolid;
    Dest.Canvas().FillRect(QRect(0, 0, W, H));
    for (int y = 0; y < H; ++y) {
        uint8_t *Dst = Dest.ScanLine(y);
        const bool RowInside = y >= 4 && y < H - 4;
        const uint8_t *Src = RowInside ? Source.ScanLine(y - 4) : nullptr;
        for (int x = 0; x < W; ++x)
            Dst[size_t(x) * 3 + 2] = (Src && x >= 4 && x < W - 4) ? uint8_t(Src[size_t(x - 4) * 4 + 3] * 3 / 5) : 0;
    }
    FastBlur(Dest, 2);
}

// ---- GIF frame builders ----

namespace {

// Appends Frame; the first frame gets the endless loop. Then Configure fills
// a new control extension, which is appended when it succeeded.
bool AddFrameWith(const TBitmap &Frame, TGifPicture &Gif, int Delay, int Disposal,
                  const std::function<void(TGIFSubImage &, TGIFGraphicControlExtension &)> &Configure)
{
    int Index = -1;
    try {
        Index = Gif.AddFrame(Frame);
        TGIFSubImage *Sub = Gif.FrameAt(Index);
        if (Index == 0) {
            auto Loop = std::make_unique<TGIFAppExtNSLoop>(Sub);
            Loop->LoopCount = 0;
            Sub->ExtensionList().AppendItem(Loop.release());
        }
        auto Control = std::make_unique<TGIFGraphicControlExtension>(Sub);
        Control->SetDelayTime(uint16_t(Delay));
        Control->SetDisposalMethod(Disposal);
        Configure(*Sub, *Control);
        Sub->ExtensionList().AppendItem(Control.release());
        return true;
    } catch (const std::exception &) {
        // False means no frame was added.
        if (Index >= 0)
            Gif.Frames().DeleteItem(Index);
        return false;
    }
}

} // namespace

bool AddGifFrame(const TBitmap &Frame, TGifPicture &Gif, int Delay, bool Transparent, TColor TransparentColor,
                 int Disposal)
{
    return AddFrameWith(Frame, Gif, Delay, Disposal, [&](TGIFSubImage &, TGIFGraphicControlExtension &Control) {
        if (Transparent) {
            Control.SetTransparentRGB(TransparentColor);
            Control.SetTransparencyFlag(true);
        }
    });
}

bool AddGifFrameTransparentAt(const TBitmap &Frame, TGifPicture &Gif, int Delay, bool Transparent,
                              const QPoint &Point, int Disposal)
{
    return AddFrameWith(Frame, Gif, Delay, Disposal, [&](TGIFSubImage &Sub, TGIFGraphicControlExtension &Control) {
        if (Transparent) {
            Control.SetTransparentIndexChecked(Sub.PixelIndex(Point.x(), Point.y()));
            Control.SetTransparencyFlag(true);
        }
    });
}

int64_t GetGifDataSize(TGifPicture &Gif)
{
    TMemoryStream Stream;
    try {
        Gif.SaveToStream(Stream);
    } catch (const std::exception &) {
    }
    return Stream.GetSize();
}

// ---- Clipboard ----

bool ClipboardHasFormat(const QString &Format)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
    return Data && Data->hasFormat(Format);
}

bool ClipboardHasPicture()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
    if (!Data)
        return false;
    if (Data->hasImage())
        return true;
    const QStringList Formats = Data->formats();
    return std::any_of(Formats.begin(), Formats.end(),
                       [](const QString &F) { return F.startsWith(QLatin1String("image/")); });
}

// ---- Desktop wallpaper ----

namespace {

// 0 centre, 1 tile, anything else stretch.
int WallpaperStyle(int Style) { return Style == 0 || Style == 1 ? Style : 2; }

void WriteWallpaperValues(TRegistry &Reg, const QString &FileName, int Style)
{
    Reg.WriteString(QStringLiteral("WallPaper"), FileName);
    Reg.WriteString(QStringLiteral("TileWallPaper"), Style == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    Reg.WriteString(QStringLiteral("WallPaperStyle"), QString::number(Style));
}

} // namespace

bool SetDesktopWallpaper(const QString &FileName, int Style, bool SaveToProfile)
{
    const int Mapped = WallpaperStyle(Style);
    try {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CURRENT_USER);
        if (Reg.OpenKey(QStringLiteral("\\Control Panel\\Desktop"), true))
            WriteWallpaperValues(Reg, FileName, Mapped);
        const QString BrowserKey = QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Desktop");
        if (Reg.KeyExists(BrowserKey) && Reg.OpenKey(BrowserKey + QStringLiteral("\\General"), true)) {
            WriteWallpaperValues(Reg, FileName, Mapped);
            Reg.WriteString(QStringLiteral("BackupWallpaper"), FileName);
        }
    } catch (const Exception &) {
    }
    return ApplyDesktopWallpaper(FileName, SaveToProfile);
}

bool SetUserWallpaper(bool CurrentUser, const QString &ApplyFile, const QString &RegistryFile, int Style)
{
    try {
        TRegistry Reg;
        Reg.SetRootKey(CurrentUser ? HKEY_CURRENT_USER : HKEY_USERS);
        const QString Key = CurrentUser ? QStringLiteral("\\Control Panel") : QStringLiteral("\\.DEFAULT\\Control Panel");
        if (Reg.OpenKey(Key, true) && Reg.OpenKey(QStringLiteral("Desktop"), true))
            WriteWallpaperValues(Reg, RegistryFile, WallpaperStyle(Style));
    } catch (const Exception &) {
    }
    return !CurrentUser || ApplyDesktopWallpaper(ApplyFile, true);
}

QString WallpaperNotAppliedText(const QString &File)
{
    if (CurrentDesktopKind() == TDesktopKind::Unknown)
        return QStringLiteral("当前桌面不支持设置壁纸（只支持 GNOME 和 KDE Plasma），壁纸图片已保存为：\r\n") + File;
    return QStringLiteral("桌面没有接受壁纸设置，壁纸图片已保存为：\r\n") + File;
}
