#include "decorate/paint/vorDrawPixels.h"

#include <algorithm>

void Make24(TBitmap &Bitmap)
{
    if (Bitmap.PixelFormat() != pf24bit)
        Bitmap.SetPixelFormat(pf24bit);
}

void FillBitmap(TBitmap &Bitmap, TColor Colour)
{
    Make24(Bitmap);
    const uint8_t C[3] = {uint8_t(GetBValue(Colour)), uint8_t(GetGValue(Colour)), uint8_t(GetRValue(Colour))};
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3)
            std::copy_n(C, 3, P);
    }
}

void CopyPixels(TBitmap &Source, TBitmap &Dest)
{
    if (&Source == &Dest || Source.Empty() || Dest.Empty())
        return;
    Make24(Source);
    Make24(Dest);
    const int W = std::min(Source.Width(), Dest.Width()), H = std::min(Source.Height(), Dest.Height());
    for (int Y = 0; Y < H; ++Y)
        std::copy_n(Source.ScanLine(Y), W * 3, Dest.ScanLine(Y));
}

void CopyRegion(TBitmap &Source, const QRect &R, TBitmap &Region)
{
    Make24(Region);
    Region.SetSize(std::max(0, R.width()), std::max(0, R.height()));
    FillBitmap(Region, clBlack);
    if (Source.Empty() || Region.Empty())
        return;
    Make24(Source);
    const QRect Part = R.intersected(QRect(0, 0, Source.Width(), Source.Height()));
    for (int Y = Part.top(); Y <= Part.bottom(); ++Y)
        std::copy_n(Source.ScanLine(Y) + Part.left() * 3, Part.width() * 3,
                    Region.ScanLine(Y - R.top()) + (Part.left() - R.left()) * 3);
}

void PutRegion(TBitmap &Dest, TBitmap &Region, const QPoint &TopLeft, const std::function<bool(int, int)> &Keep)
{
    if (Dest.Empty() || Region.Empty())
        return;
    Make24(Dest);
    Make24(Region);
    const QRect Part =
        QRect(TopLeft, QSize(Region.Width(), Region.Height())).intersected(QRect(0, 0, Dest.Width(), Dest.Height()));
    for (int Y = Part.top(); Y <= Part.bottom(); ++Y) {
        const uint8_t *S = Region.ScanLine(Y - TopLeft.y());
        uint8_t *D = Dest.ScanLine(Y);
        for (int X = Part.left(); X <= Part.right(); ++X) {
            const int I = X - TopLeft.x();
            if (!Keep || Keep(I, Y - TopLeft.y()))
                std::copy_n(S + I * 3, 3, D + X * 3);
        }
    }
}
