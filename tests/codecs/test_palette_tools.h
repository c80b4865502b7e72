#pragma once
// Helpers of the palette-format tests (quantizers, GIF, PNG, BMP): an
// independent decoder and encoder through ImageMagick's `convert` (a test
// that needs it fails when it is missing), RGBA views of our bitmaps, a
// byte-level GIF builder and a few picture makers.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace paltest {

// A picture as red, green, blue, alpha bytes.
struct TRgba {
    int W = 0, H = 0;
    std::vector<uint8_t> Px;
    const uint8_t *At(int X, int Y) const { return Px.data() + (size_t(Y) * W + X) * 4; }
};

// Runs a program with the arguments; Output receives its standard output.
// False (with the reason in Error) when it cannot run or fails.
bool RunTool(const QString &Program, const QStringList &Args, std::vector<uint8_t> *Output, QString &Error);
// Runs convert with the arguments; Output receives its standard output.
// False (with the reason in Error) when it cannot run or fails.
bool RunConvert(const QStringList &Args, std::vector<uint8_t> *Output, QString &Error);
// Runs any program the same way (netpbm, OpenJPEG tools).
bool RunTool(const QString &Program, const QStringList &Args, std::vector<uint8_t> *Output, QString &Error);
// Decodes File (frame specs like "x.gif[2]" allowed) with ImageMagick into
// RGBA; extra arguments go before the output (e.g. "-coalesce").
bool ImDecode(const QString &File, TRgba &Out, QString &Error, const QStringList &Extra = {});
// Decodes every image of File (concatenated PAM output).
bool ImDecodeAll(const QString &File, std::vector<TRgba> &Out, QString &Error, const QStringList &Extra = {});

// Our bitmap as RGBA (through GetPixelRGB; alpha 255 without a channel).
TRgba FromBitmap(const TPxBitmap &B);
// Writes a PAM (RGB_ALPHA when WithAlpha, else RGB) of the bitmap.
void WritePam(const QString &File, const TPxBitmap &B, bool WithAlpha);
// Largest channel difference; -1 when the sizes differ. Alpha is compared
// when CompareAlpha; colour is not compared where both alphas are 0.
int MaxDiff(const TRgba &A, const TRgba &B, bool CompareAlpha = true);

// Memory stream helpers.
std::vector<uint8_t> StreamBytes(TMemoryStream &S);
void Load(TMemoryStream &S, const std::vector<uint8_t> &Data);
std::vector<uint8_t> ReadFileBytes(const QString &Name);
void WriteFileBytes(const QString &Name, const std::vector<uint8_t> &Data);

// A progress record with its own abort flag.
struct TProgressFix {
    std::atomic<bool> Flag{false};
    TCodecProgress P;
    TProgressFix() { P.Aborting = &Flag; }
    bool Aborted() const { return Flag.load(); }
};

// Pictures: a px24RGB picture whose pixel (x, y) is Colours[(x + y * w) % n].
void FillCycle(TPxBitmap &B, int W, int H, const std::vector<TPxRGB> &Colours);
// A px24RGB picture of random samples from Seed, each one of Levels evenly spread levels.
void RandomPicture(TPxBitmap &B, int W, int H, unsigned Seed, int Levels = 256);
// n distinct colours (blue, green, red), deterministic.
std::vector<TPxRGB> DistinctColours(int N);

// Byte-level GIF building for the reader tests.
class TGifBuilder {
public:
    TGifBuilder(int ScreenW, int ScreenH, const std::vector<TPxRGB> &Global, int BackIndex = 0);
    // A graphic control extension.
    void Control(int Disposal, int Delay, int TranspIndex = -1);
    void Comment(const std::string &Text);
    // An image descriptor with its LZW data (our encoder), optionally a local table.
    void Frame(int X, int Y, int W, int H, const std::vector<uint8_t> &Index, int Bits = 8,
               const std::vector<TPxRGB> *Local = nullptr, bool Interlaced = false);
    std::vector<uint8_t> Finish();
    std::vector<uint8_t> Data;
};

} // namespace paltest
