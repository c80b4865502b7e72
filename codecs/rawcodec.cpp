#include "codecs/rawcodec.h"

#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <vector>

namespace {

int64_t StoredRowLength(int64_t Width, int Bits, int Align)
{
    return (Width * Bits + Align - 1) / Align * (Align / 8);
}

// Reads one plane of Samples-byte samples into byte (or word) Channel of
// each pixel of PixelBytes bytes.
void ReadPlane(TPxByteReader &R, TPxBitmap &B, int Channel, int PixelBytes, int SampleBytes, int Align)
{
    const int w = B.Width();
    std::vector<uint8_t> line(size_t(StoredRowLength(w, SampleBytes * 8, Align)));
    for (int y = 0; y < B.Height(); ++y) {
        const int64_t got = R.Read(line.data(), int64_t(line.size()));
        uint8_t *row = B.ScanLine(y);
        const int n = int(std::min<int64_t>(w, got / SampleBytes));
        for (int x = 0; x < n; ++x)
            for (int k = 0; k < SampleBytes; ++k)
                row[x * PixelBytes + Channel * SampleBytes + k] = line[size_t(x) * SampleBytes + k];
        if (got < int64_t(line.size()))
            return;
    }
}

} // namespace

void RawDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty())
        return;
    const int h = Bitmap.Height(), w = Bitmap.Width();
    const int align = Params.RawRowAlign < 8 ? 8 : (Params.RawRowAlign + 7) / 8 * 8;
    const double factor = 100.0 / h;
    TPxByteReader R(Stream);
    if (Params.RawDataOffset > 0)
        R.Skip(Params.RawDataOffset);
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    switch (fmt) {
    case px1g: case px8p: case px8g: case px16g: case px24RGB: case px32f: case pxCMYK: case px48RGB:
        break;
    default:
        return;
    }
    const bool planar = Params.RawPlanar && (fmt == px24RGB || fmt == pxCMYK || fmt == px48RGB);
    if (!planar) {
        const int64_t stored = StoredRowLength(w, Bitmap.BitCount(), align);
        const int64_t take = std::min<int64_t>(stored, Bitmap.Rowlen());
        bool ended = false;
        for (int y = 0; y < h && !ended; ++y) {
            ended = R.Read(Bitmap.ScanLine(y), take) < take || (stored > take && R.Skip(stored - take) < stored - take);
            Progress.Report(int(factor * y));
        }
    } else if (fmt == pxCMYK) {
        for (int p = 0; p < 4; ++p) {
            Progress.Report(p * 25);
            ReadPlane(R, Bitmap, p, 4, 1, align);
        }
        Progress.Report(100);
    } else {
        const int sample = fmt == px48RGB ? 2 : 1;
        Progress.Report(0);
        for (int p = 0; p < 3; ++p) {
            ReadPlane(R, Bitmap, p, 3 * sample, sample, align);
            Progress.Report(p == 2 ? 100 : (p + 1) * 33);
        }
    }
    if (fmt == px24RGB && !Params.RawBgrOrder)
        for (int y = 0; y < h; ++y)
            PxSwapRB(Bitmap.ScanLine(y), w);
    if (fmt == px48RGB && Params.RawBgrOrder)
        for (int y = 0; y < h; ++y)
            PxSwapRB48(Bitmap.ScanLine(y), w);
}

void RegisterRawCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcRaw;
    R.Read = [](TPxReadRequest &Q) -> int {
        if (!Q.ParamsOnly)
            RawDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.Progress);
        return 0;
    };
    PxRegisterCodec(R);
}
