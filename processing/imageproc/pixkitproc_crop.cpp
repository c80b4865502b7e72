#include "processing/imageproc/pixkitproc_crop.h"

#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<int> DefaultDpi{300};

} // namespace

int PxDefaultViewDpi() { return DefaultDpi.load(); }
void PxSetDefaultViewDpi(int Dpi) { DefaultDpi.store(Dpi); }

void PxFillRect(TPxBitmap &Bitmap, int X1, int Y1, int X2, int Y2, const TPxRGB &Color,
                const TPxProgressEvent &OnProgress, void *Sender)
{
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, Bitmap.Width());
    Y2 = std::min(Y2, Bitmap.Height());
    if (X1 >= X2 || Y1 >= Y2)
        return;
    const int rows = Y2 - Y1;
    const double step = 100.0 / (rows - 1 + 0.5);
    if (Bitmap.PixelFormat() == px24RGB) {
        for (int y = Y1; y < Y2; ++y) {
            uint8_t *p = Bitmap.ScanLine(y) + 3 * X1;
            for (int x = X1; x < X2; ++x, p += 3) {
                p[0] = Color.b;
                p[1] = Color.g;
                p[2] = Color.r;
            }
            if (OnProgress)
                OnProgress(Sender, int((y - Y1 + 1) * step));
        }
    } else if (Bitmap.PixelFormat() == px1g) {
        const bool white = Color.r != 0;
        for (int y = Y1; y < Y2; ++y) {
            uint8_t *row = Bitmap.ScanLine(y);
            for (int x = X1; x < X2; ++x)
                PxSetBit(row, x, white);
        }
    }
}

void PxOpaqueBounds(const TPxBitmap &Bitmap, int &Left, int &Top, int &Right, int &Bottom)
{
    Left = 0;
    Top = 0;
    Right = Bitmap.Width() - 1;
    Bottom = Bitmap.Height() - 1;
    if (!Bitmap.HasAlphaChannel())
        return;
    const TPxBitmap &alpha = const_cast<TPxBitmap &>(Bitmap).AlphaChannel();
    int l = Bitmap.Width(), t = Bitmap.Height(), r = -1, b = -1;
    for (int y = 0; y < alpha.Height(); ++y) {
        const uint8_t *row = alpha.ScanLine(y);
        for (int x = 0; x < alpha.Width(); ++x)
            if (row[x]) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = y;
            }
    }
    if (r < 0) // nothing opaque: the whole picture
        return;
    Left = l;
    Top = t;
    Right = r;
    Bottom = b;
}

void PxRoundCorners(TPxBitmap &Bitmap, int RadiusX, int RadiusY)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (w <= 0 || h <= 0 || RadiusX <= 0 || RadiusY <= 0)
        return;
    TPxBitmap &alpha = Bitmap.AlphaChannel();
    const int n = RadiusX + RadiusY;
    // Clears columns [C1, C2] of rows [R1, R2] and their mirror image.
    auto clear = [&](int C1, int C2, int R1, int R2) {
        C1 = std::max(C1, 0);
        R1 = std::max(R1, 0);
        C2 = std::min(C2, w - 1);
        R2 = std::min(R2, h - 1);
        for (int y = R1; y <= R2; ++y) {
            uint8_t *row = alpha.ScanLine(y);
            for (int x = C1; x <= C2; ++x) {
                row[x] = 0;
                row[w - 1 - x] = 0;
            }
        }
    };
    // Points of the cubic curve C0 C1 C2 C3 at t = 1/n .. 1, rounded half to even.
    auto point = [&](double T, const double (&P)[4][2], int &X, int &Y) {
        const double u = 1 - T;
        const double a = u * u * u, b = 3 * u * u * T, c = 3 * u * T * T, d = T * T * T;
        X = int(std::nearbyint(a * P[0][0] + b * P[1][0] + c * P[2][0] + d * P[3][0]));
        Y = int(std::nearbyint(a * P[0][1] + b * P[1][1] + c * P[2][1] + d * P[3][1]));
    };
    const double top[4][2] = {{0, double(RadiusY)}, {0, 0}, {double(RadiusX), 0}, {double(RadiusX), 0}};
    const double bottom[4][2] = {{double(w), double(h - RadiusY)},
                                 {double(w), double(h)},
                                 {double(w - RadiusX), double(h)},
                                 {double(w - RadiusX), double(h)}};
    for (int i = 1; i <= n; ++i) {
        int x, y;
        point(double(i) / n, top, x, y);
        clear(0, std::min(x, w - 1), 0, std::min(y, h - 1));
        point(double(i) / n, bottom, x, y);
        clear(std::max(x, 0), w - 1, std::max(y, 0), h - 1);
    }
    alpha.SyncFull();
}

// ---- Component operations ----

void TPixKitProc::Fill(const TPxRGB &Color)
{
    RunRectOperation(PxAnyFormat, "Fill", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        PxFillRect(B, X1, Y1, X2, Y2, Color, OnProgress, this);
    });
}

void TPixKitProc::Crop(int X1, int Y1, int X2, int Y2)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    const int w = FWork->Width(), h = FWork->Height();
    if (X1 == 0 && Y1 == 0 && X2 == w - 1 && Y2 == h - 1)
        return;
    // Callers keep inside the picture; a rectangle that strays is held to it.
    PxOrderRect(X1, Y1, X2, Y2);
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, w - 1);
    Y2 = std::min(Y2, h - 1);
    if (X1 > X2 || Y1 > Y2)
        return;
    if (AutoUndo)
        SaveUndoCaptioned("Crop", ieuImage);
    TPxBitmap out(X2 - X1 + 1, Y2 - Y1 + 1, FWork->PixelFormat());
    out.Palette() = FWork->Palette();
    out.PaletteUsed = FWork->PaletteUsed;
    const bool alpha = FWork->HasAlphaChannel();
    FWork->CopyRectTo(out, X1, Y1, 0, 0, out.Width(), out.Height(), alpha);
    if (alpha)
        out.AlphaChannel().Full = FWork->AlphaChannel().Full;
    FWork->Assign(out);
    FinishEdit();
}

void TPixKitProc::CropRect(const QRect &Rect)
{
    Crop(Rect.left(), Rect.top(), Rect.right(), Rect.bottom());
}

void TPixKitProc::CropToOpaqueArea()
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    int l, t, r, b;
    PxOpaqueBounds(*FWork, l, t, r, b);
    const bool keep = AutoUndo;
    AutoUndo = false;
    try {
        Crop(l, t, r, b);
    } catch (...) {
        AutoUndo = keep;
        throw;
    }
    AutoUndo = keep;
}

int TPixKitProc::GetDpiX() const { return FView ? FView->DpiX() : PxDefaultViewDpi(); }
int TPixKitProc::GetDpiY() const { return FView ? FView->DpiY() : PxDefaultViewDpi(); }
