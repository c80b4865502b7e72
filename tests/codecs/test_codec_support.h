#pragma once
// A tiny picture format for the framework tests ("TSTX"): magic, width,
// height, horizontal and vertical resolution (16-bit little-endian each), a
// flag byte (1: alpha follows), the B,G,R rows, then the alpha rows.
#include "codecs/pixkitio.h"
#include "tests/common/TestFiles.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace tstx {

// Called by the reader before it reads (may block or raise); reset by the guards.
extern std::function<void(TPxReadRequest &)> BeforeRead;
// Called by the writer before it writes; may call Progress.Abort().
extern std::function<void(TPxWriteRequest &)> BeforeWrite;
// Pixel format the last write saw.
extern TPxPixelFormat LastWriteFormat;

std::vector<uint8_t> Make(int W, int H, int DpiX, int DpiY, bool Alpha = false, uint8_t Seed = 0);
using testfiles::ReadFile;
using testfiles::WriteFile;
// The pixel value Make puts at (x, y), channel c.
uint8_t Pixel(int X, int Y, int C, uint8_t Seed = 0);

// Registers the format as the dispatcher's routines of a built-in code for the
// guard's lifetime, then puts back what was there.
class CodecGuard {
public:
    explicit CodecGuard(int Code, TPxFormatSet WriteFormats = PxFormats({px24RGB, px1g}), unsigned Skips = 0);
    ~CodecGuard();

private:
    int FCode;
    bool FHad;
    TPxCodecRoutines FOld;
};

// Registers the format as an added registry entry (code 200, extension TSTX)
// with a content probe, for the guard's lifetime.
constexpr int AddedCode = 200;
class FormatGuard {
public:
    FormatGuard();
    ~FormatGuard();
};

} // namespace tstx

#include <QObject>
#include <atomic>
#include <thread>

// An image view for the dispatcher tests: records what the dispatcher asked
// of it and on which thread.
class TFakeView : public QObject, public TPxIOView {
public:
    TPxBitmap Bitmap;
    TColor Back = 0x123456;
    int FDpiX = 96, FDpiY = 96;
    bool Parent = true;
    bool Full = true;
    int Updates = 0, Changes = 0, Finishes = 0, Locks = 0;
    std::vector<int> Progress;
    std::thread::id CalledOn;
    std::function<void(bool)> Callback;
    int Registered = 0;

    ~TFakeView() override
    {
        if (Callback)
            Callback(true);
    }
    TPxBitmap &IOBitmap() override { return Bitmap; }
    TColor Background() const override { return Back; }
    int DpiX() const override { return FDpiX; }
    int DpiY() const override { return FDpiY; }
    void SetDpiX(int v) override { FDpiX = v; }
    void SetDpiY(int v) override { FDpiY = v; }
    bool IsFullImageView() const override { return Full; }
    void LockPaint() override { ++Locks; }
    void UnlockPaint() override {}
    void Update() override { ++Updates; CalledOn = std::this_thread::get_id(); }
    void ImageChange() override { ++Changes; }
    QObject *IOReceiver() override { return this; }
    bool HasParent() const override { return Parent; }
    void IOProgress(int p) override { Progress.push_back(p); CalledOn = std::this_thread::get_id(); }
    void IOFinishWork() override { ++Finishes; CalledOn = std::this_thread::get_id(); }
    int RegisterBitmapChange(std::function<void(bool)> c) override
    {
        Callback = std::move(c);
        ++Registered;
        return 7;
    }
    void UnregisterBitmapChange(int h) override
    {
        if (h == 7)
            Callback = nullptr;
    }
};
