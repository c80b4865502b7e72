#pragma once
// Pictures and a stand-in image view for the image-processing component tests.
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxMask.h"
#include "platform/pixkit/PxView.h"

#include <QObject>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <vector>

inline std::ostream &operator<<(std::ostream &Os, const TPxRGB &C)
{
    return Os << "(r" << int(C.r) << " g" << int(C.g) << " b" << int(C.b) << ")";
}

namespace pxtest {

// Every pixel format of the library.
inline constexpr TPxPixelFormat AllFormats[] = {px1g,  px8p,   px8g,    px16g,    px24RGB,
                                                px32f, pxCMYK, px48RGB, pxCIELab, px32RGB};

inline float UnitFloat(uint32_t R) { return float(R % 256) / 255.0f; }

// A picture of the format with random bytes and a random palette; px32f
// samples come from Float (0..1 by default).
inline void FillRandomFormat(TPxBitmap &B, int W, int H, TPxPixelFormat F, uint32_t Seed,
                             float (*Float)(uint32_t) = UnitFloat)
{
    B.Allocate(W, H, F);
    std::mt19937 rng(Seed);
    for (int y = 0; y < H; ++y) {
        uint8_t *row = B.ScanLine(y);
        if (F == px32f) {
            for (int x = 0; x < W; ++x) {
                const float v = Float(rng());
                std::memcpy(row + x * 4, &v, 4);
            }
        } else {
            for (int i = 0; i < B.Rowlen(); ++i)
                row[i] = uint8_t(rng());
        }
    }
    if (F == px8p)
        for (TPxRGB &c : B.Palette())
            c = TPxRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
}

inline void FillRandom24(TPxBitmap &B, int W, int H, uint32_t Seed)
{
    B.Allocate(W, H, px24RGB);
    std::mt19937 rng(Seed);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W * 3; ++x)
            B.ScanLine(y)[x] = uint8_t(rng() & 0xFF);
}

// A 24-bit picture of one colour.
inline void FillSolid24(TPxBitmap &B, int W, int H, const TPxRGB &C)
{
    B.Allocate(W, H, px24RGB);
    B.Fill(C);
}

inline TPxRGB Pixel24(const TPxBitmap &B, int X, int Y)
{
    const uint8_t *p = B.ScanLine(Y) + X * 3;
    return TPxRGB{p[0], p[1], p[2]};
}

inline void SetPixel24(TPxBitmap &B, int X, int Y, const TPxRGB &C)
{
    uint8_t *p = B.ScanLine(Y) + X * 3;
    p[0] = C.b;
    p[1] = C.g;
    p[2] = C.r;
}

// Significant bytes of every row.
inline std::vector<uint8_t> Rows(const TPxBitmap &B)
{
    std::vector<uint8_t> out;
    const size_t bytes = size_t((int64_t(B.Width()) * B.BitCount() + 7) / 8);
    for (int y = 0; y < B.Height(); ++y)
        out.insert(out.end(), B.ScanLine(y), B.ScanLine(y) + bytes);
    return out;
}

// An image view with one picture, a selection mask and counters of what the
// component asked of it.
class TFakeView : public TPxView {
public:
    TPxBitmap Picture;
    TBitmap Platform;      // shown instead of Picture when Legacy is set
    bool Legacy = false;
    TPxMask Mask;
    bool HasSelection = false;
    std::vector<QPoint> Polygon;
    TColor Bk = 0;
    int Updates = 0;
    int ImageChanges = 0;
    QObject Receiver;

    ~TFakeView() override { Notify(true); }

    void Notify(bool Destroying)
    {
        const auto callbacks = Callbacks;
        for (const auto &[handle, callback] : callbacks)
            callback(Destroying);
    }
    int CallbackCount() const { return int(Callbacks.size()); }

    // A 1- or 8-bit mask of the picture's size with Value inside the rectangle.
    void SelectRect(int Bits, int X1, int Y1, int X2, int Y2, int Value = 255)
    {
        Mask.AllocateBits(Picture.Width(), Picture.Height(), Bits);
        for (int y = Y1; y < Y2; ++y)
            for (int x = X1; x < X2; ++x)
                Mask.SetPixel(x, y, Value);
        HasSelection = true;
    }

    TPxBitmap &IOBitmap() override { return Picture; }
    TPxBitmap *PxBitmap() override { return Legacy ? nullptr : &Picture; }
    TBitmap *VclBitmap() override { return Legacy ? &Platform : nullptr; }
    TColor Background() const override { return Bk; }
    void SetBackground(TColor Value) override { Bk = Value; }
    int DpiX() const override { return 96; }
    int DpiY() const override { return 96; }
    void SetDpiX(int) override {}
    void SetDpiY(int) override {}
    bool IsFullImageView() const override { return true; }
    void LockPaint() override {}
    void UnlockPaint() override {}
    void Update() override { ++Updates; }
    void ImageChange() override { ++ImageChanges; }
    QObject *IOReceiver() override { return &Receiver; }
    bool HasParent() const override { return false; }
    void IOProgress(int) override {}
    void IOFinishWork() override {}
    int RegisterBitmapChange(std::function<void(bool)> Callback) override
    {
        Callbacks.emplace(Next, std::move(Callback));
        return Next++;
    }
    void UnregisterBitmapChange(int Handle) override { Callbacks.erase(Handle); }

    bool IsImageView() const override { return true; }
    bool Selected() const override { return HasSelection; }
    TPxMask *SelectionMask() override { return &Mask; }
    std::vector<QPoint> PolySel() const override { return Polygon; }
    int LayersCount() const override { return 1; }
    int LayersCurrent() const override { return 0; }
    TPxBitmap *LayerBitmap(int Index) override { return Index == 0 ? &Picture : nullptr; }

private:
    std::map<int, std::function<void(bool)>> Callbacks;
    int Next = 0;
};

} // namespace pxtest
