#include "codecs/bmpcodec.h"

#include "codecs/neuralquant.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_bilevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 0 for a header that gives no resolution.
int DpiOf(int32_t Ppm)
{
    return std::max(0, int(std::nearbyint(Ppm / 100.0 * 2.54)));
}

// Consecutive set bits from the lowest set bit of a mask.
int MaskWidth(uint32_t Mask)
{
    if (!Mask)
        return 0;
    while (!(Mask & 1))
        Mask >>= 1;
    int n = 0;
    while (Mask & 1) {
        ++n;
        Mask >>= 1;
    }
    return n;
}

// Shifts right by S, or left by -S; shifts of 32 or more give 0.
uint32_t ShiftBy(uint32_t V, int S)
{
    if (S >= 32 || S <= -32)
        return 0;
    return S >= 0 ? V >> S : V << -S;
}

using TColorTable = std::array<TPxRGB, 256>;

// Where decoded pixels go: palette indexes into a px8p bitmap or colours into
// a px24RGB one. Positions outside the picture are never written.
struct TPixelSink {
    TPxBitmap &Bitmap;
    const TColorTable &Table;
    bool Indexes;
    void Put(int X, int Y, uint8_t Index)
    {
        uint8_t *row = Bitmap.ScanLine(Y);
        if (Indexes) {
            row[X] = Index;
        } else {
            const TPxRGB &c = Table[Index];
            row[X * 3] = c.b;
            row[X * 3 + 1] = c.g;
            row[X * 3 + 2] = c.r;
        }
    }
};

// False when the data ends before the end-of-bitmap code and the last row.
bool DecodeRle(const std::vector<uint8_t> &Data, bool Rle4, TPixelSink &Sink, bool TopDown, TCodecProgress &Progress)
{
    const int w = Sink.Bitmap.Width(), h = Sink.Bitmap.Height();
    const double factor = 100.0 / h;
    const size_t len = Data.size();
    int x = 0, row = 0; // row counts in file order
    auto put = [&](uint8_t v) {
        // Pixels past the row's width (writers pad odd widths) are dropped.
        if (row < h && x < w)
            Sink.Put(x, TopDown ? row : h - 1 - row, v);
        ++x;
    };
    size_t i = 0;
    while (i + 1 < len) {
        const uint8_t n = Data[i], v = Data[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n; ++k)
                put(Rle4 ? uint8_t(k & 1 ? v & 15 : v >> 4) : v);
        } else if (v == 0) {
            ++row;
            x = 0;
            if (row >= h)
                return true;
            Progress.Report(int((h - (h - row)) * factor));
            if (Progress.Aborted())
                return true;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            if (i + 1 >= len)
                return false;
            x += Data[i];
            row += Data[i + 1];
            i += 2;
            if (row >= h || x > w)
                return true;
        } else {
            const size_t bytes = Rle4 ? size_t((v + 1) / 2) : size_t(v);
            for (int k = 0; k < v; ++k) {
                const size_t at = i + size_t(Rle4 ? k / 2 : k);
                if (at >= len)
                    return false;
                put(Rle4 ? uint8_t(k & 1 ? Data[at] & 15 : Data[at] >> 4) : Data[at]);
            }
            i += bytes + (bytes & 1);
        }
    }
    // Some writers leave out the end codes after the last row.
    return row >= h || (row == h - 1 && x >= w);
}

} // namespace

void BmpDecodeStream(TStream &Stream, TPxBitmap &Bitmap, int64_t DataSize, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, bool NoFileHeader, bool ParamsOnly, TCodecProgress &Progress,
                     TIOParamsVals &Params)
{
    try {
        const int64_t Start = Stream.GetPosition();
        const int64_t StreamSize = Stream.GetSize();
        uint8_t fh[14] = {'B', 'M'};
        uint32_t fileSize, offset = 0;
        if (NoFileHeader) {
            fileSize = uint32_t(std::clamp<int64_t>(StreamSize, 0, UINT32_MAX));
        } else {
            if (Stream.Read(fh, 14) != 14) {
                Progress.Abort();
                return;
            }
            fileSize = PxGetLE32(fh + 2);
            offset = PxGetLE32(fh + 10);
        }
        if (fileSize != 0 && DataSize < 1)
            DataSize = fileSize;
        if (fh[0] != 'B' || fh[1] != 'M') {
            Progress.Abort();
            return;
        }
        const int64_t hdrStart = Stream.GetPosition();
        uint8_t hb[64] = {};
        if (Stream.Read(hb, 4) != 4) {
            Progress.Abort();
            return;
        }
        Stream.SetPosition(hdrStart);
        const uint32_t hdrSize = PxGetLE32(hb);
        Params.ColorMap.clear();

        int64_t width, height;
        int depth;
        uint32_t compression = 0, imageSize = 0;
        bool topDown = false;
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        bool shortData = false;
        if (hdrSize == 12) {
            if (Stream.Read(hb, 12) != 12) {
                Progress.Abort();
                return;
            }
            Params.BmpVersion = 2;
            width = PxGetLE16(hb + 4);
            height = PxGetLE16(hb + 6);
            depth = PxGetLE16(hb + 10);
            Params.SetUnstatedDpi();
            if (depth <= 8) {
                const int n = 1 << depth;
                std::vector<uint8_t> raw(size_t(n) * 3, 0);
                shortData = Stream.Read(raw.data(), int64_t(raw.size())) != int64_t(raw.size());
                for (int i = 0; i < n; ++i)
                    Params.ColorMap.push_back(TPxRGB{raw[size_t(i) * 3], raw[size_t(i) * 3 + 1], raw[size_t(i) * 3 + 2]});
            }
        } else {
            if (hdrSize < 16) { // too small to hold the fields read below
                Progress.Abort();
                return;
            }
            const int64_t want = std::min<int64_t>(64, hdrSize);
            if (Stream.Read(hb, want) != want) {
                Progress.Abort();
                return;
            }
            Stream.SetPosition(hdrStart + hdrSize);
            Params.BmpVersion = hdrSize == 40 ? 1 : hdrSize == 64 ? 3 : 0;
            width = int32_t(PxGetLE32(hb + 4));
            height = int32_t(PxGetLE32(hb + 8));
            depth = PxGetLE16(hb + 14);
            compression = PxGetLE32(hb + 16);
            imageSize = PxGetLE32(hb + 20);
            if (height < 0) {
                height = -height;
                topDown = true;
            }
            Params.SetFileDpi(DpiOf(int32_t(PxGetLE32(hb + 24))), DpiOf(int32_t(PxGetLE32(hb + 28))));
            uint32_t used = PxGetLE32(hb + 32);
            if (used > 256)
                used = 0;
            if (used == 0 && depth <= 8)
                used = 1u << depth;
            if (used) {
                std::vector<uint8_t> raw(size_t(used) * 4, 0);
                shortData = Stream.Read(raw.data(), int64_t(raw.size())) != int64_t(raw.size());
                for (uint32_t i = 0; i < used; ++i)
                    Params.ColorMap.push_back(TPxRGB{raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2]});
            }
            if (compression == 3) {
                // Headers of 52 bytes and more (other than the OS/2 one) carry the masks.
                if (hdrSize >= 52 && hdrSize != 64) {
                    for (int i = 0; i < 3; ++i)
                        masks[i] = PxGetLE32(hb + 40 + 4 * i);
                } else {
                    uint8_t mb[12] = {};
                    shortData |= Stream.Read(mb, 12) != 12;
                    for (int i = 0; i < 3; ++i)
                        masks[i] = PxGetLE32(mb + 4 * i);
                }
            }
        }
        if (width < 0) {
            Progress.Abort();
            return;
        }
        Params.Width = Params.OriginalWidth = int(width);
        Params.Height = Params.OriginalHeight = int(height);
        Params.BmpCompression = compression == 1 || compression == 2 ? 1 : 0;
        switch (depth) {
        case 1: Params.BitsPerSample = 1; Params.SamplesPerPixel = 1; break;
        case 4: Params.BitsPerSample = 4; Params.SamplesPerPixel = 1; break;
        case 8: Params.BitsPerSample = 8; Params.SamplesPerPixel = 1; break;
        case 16: Params.BitsPerSample = 5; Params.SamplesPerPixel = 3; break;
        case 24: Params.BitsPerSample = 8; Params.SamplesPerPixel = 3; break;
        case 32: Params.BitsPerSample = 8; Params.SamplesPerPixel = 4; break;
        default: break;
        }
        if (shortData) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }

        if (offset != 0)
            Stream.SetPosition(Start + offset);
        const int64_t here = Stream.GetPosition();
        int64_t dataLen = DataSize >= 1 ? Start + DataSize - here : int64_t(imageSize);
        // Never more than the stream holds.
        dataLen = std::clamp<int64_t>(dataLen, 0, std::max<int64_t>(0, StreamSize - here));

        if (width == 0 || height == 0 || ParamsOnly)
            return;
        const int w = int(width), h = int(height);
        // Nothing is allocated for rows the file cannot hold: plain rows need
        // their full length, an RLE end-of-line or delta code at least 2 bytes
        // for up to 128 rows; and RLE runs write at most 255 pixels with 2
        // bytes (skipped pixels are no picture).
        const bool rleData = (depth == 8 && compression == 1) || (depth == 4 && compression == 2);
        const int64_t left = std::max<int64_t>(0, StreamSize - here);
        const int64_t rowDepth = std::clamp(depth, 1, 32);  // a depth not read still has rows
        const int64_t rowBytes = ((int64_t(w) * rowDepth + 31) / 32) * 4;
        if (rleData ? !PxRleDataCanFill(w, h, dataLen) : int64_t(h) > left / rowBytes) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }
        const bool native = Params.NativePixelFormat && (depth == 4 || depth == 8);
        Bitmap.Allocate(w, h, depth == 1 ? px1g : native ? px8p : px24RGB);

        const bool supported = depth == 24 || depth == 32 || (depth == 16 && compression != 1 && compression != 2) ||
                               (depth == 8 && (compression == 0 || compression == 1)) ||
                               (depth == 4 && (compression == 0 || compression == 2)) ||
                               (depth == 1 && compression == 0);
        if (!supported) {
            // A depth or compression this reader does not know: no picture.
            Progress.Abort();
            return;
        }

        TColorTable Table{};
        for (size_t i = 0; i < Params.ColorMap.size() && i < 256; ++i)
            Table[i] = Params.ColorMap[i];
        if (native) {
            std::copy(Table.begin(), Table.end(), Bitmap.Palette().begin());
            Bitmap.PaletteUsed = depth == 8 ? 256 : 16;
        }
        TPixelSink Sink{Bitmap, Table, native};
        const double factor = 100.0 / h;

        if ((depth == 8 && compression == 1) || (depth == 4 && compression == 2)) {
            std::vector<uint8_t> Data(size_t(dataLen), 0);
            if (Stream.Read(Data.data(), dataLen) != dataLen) {
                Params.DataIncomplete = true;
                Progress.Abort();
            } else if (!DecodeRle(Data, depth == 4, Sink, topDown, Progress)) {
                Params.DataIncomplete = true; // the rest of the picture is blank
            }
            return;
        }

        const int64_t rowLen = ((int64_t(w) * depth + 31) / 32) * 4;
        std::vector<uint8_t> Row(size_t(rowLen), 0);
        TPxMask *M = nullptr;
        if (depth == 32 && !IgnoreAlpha) {
            if (!Mask)
                Mask = std::make_unique<TPxMask>();
            Mask->AllocateBits(w, h, 8);
            Mask->Fill(255);
            M = Mask.get();
        }
        bool anyNonZero = false, anyNotOpaque = false;
        const int wr = MaskWidth(masks[0]), wg = MaskWidth(masks[1]), wb = MaskWidth(masks[2]);
        const bool invert = depth == 1 && Params.ColorMap.size() == 2 &&
                            Params.ColorMap[0] == TPxRGB{255, 255, 255} && Params.ColorMap[1] == TPxRGB{0, 0, 0};
        int last = -1;
        for (int i = 0; i < h; ++i) {
            const int pc = int(i * factor);
            if (pc != last) {
                last = pc;
                Progress.Report(pc);
            }
            if (Progress.Aborted())
                break;
            if (Stream.Read(Row.data(), rowLen) != rowLen) {
                Params.DataIncomplete = true;
                Progress.Abort();
                break;
            }
            const int y = topDown ? i : h - 1 - i;
            uint8_t *dst = Bitmap.ScanLine(y);
            const uint8_t *src = Row.data();
            switch (depth) {
            case 24: std::memcpy(dst, src, size_t(w) * 3); break;
            case 32: {
                uint8_t *m = M ? M->ScanLine(y) : nullptr;
                for (int x = 0; x < w; ++x) {
                    dst[x * 3] = src[x * 4];
                    dst[x * 3 + 1] = src[x * 4 + 1];
                    dst[x * 3 + 2] = src[x * 4 + 2];
                    if (m) {
                        const uint8_t a = src[x * 4 + 3];
                        m[x] = a;
                        if (a != 0)
                            anyNonZero = true;
                        if (a != 255)
                            anyNotOpaque = true;
                    }
                }
                break;
            }
            case 16:
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = PxGetLE16(src + x * 2);
                    dst[x * 3 + 2] = uint8_t(ShiftBy(p & masks[0], wr + wg + wb - 8));
                    dst[x * 3 + 1] = uint8_t(ShiftBy(p & masks[1], wg + wb - 8));
                    dst[x * 3] = uint8_t(ShiftBy(p & masks[2] & 0xFF, -(8 - wb)));
                }
                break;
            case 8:
                for (int x = 0; x < w; ++x)
                    Sink.Put(x, y, src[x]);
                break;
            case 4:
                for (int x = 0; x < w; ++x)
                    Sink.Put(x, y, uint8_t(x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4));
                break;
            case 1: std::memcpy(dst, src, size_t(std::min<int64_t>(rowLen, Bitmap.Rowlen()))); break;
            default: break;
            }
        }
        if (invert)
            PxInvertBilevel(Bitmap);
        if (M) {
            // All 0 or all 255: the fourth byte carries no alpha.
            if (!anyNotOpaque || !anyNonZero)
                Mask.reset();
            else
                M->Full = false;
        }
    } catch (const std::exception &) {
        Progress.Abort();
    }
}

// ---- RLE rows ----

namespace {

void FlushRle8(const uint8_t *Px, int L, uint8_t *Out, int &n)
{
    while (L > 0) {
        const int a = std::min(L, 255);
        if (a == 1) {
            Out[n++] = 1;
            Out[n++] = Px[0];
        } else if (a == 2) {
            Out[n++] = 1;
            Out[n++] = Px[0];
            Out[n++] = 1;
            Out[n++] = Px[1];
        } else {
            Out[n++] = 0;
            Out[n++] = uint8_t(a);
            std::memcpy(Out + n, Px, size_t(a));
            n += a;
            if (a & 1)
                Out[n++] = 0;
        }
        Px += a;
        L -= a;
    }
}

void FlushRle4(const uint8_t *Px, int L, uint8_t *Out, int &n)
{
    while (L > 0) {
        const int a = std::min(L, 255);
        if (a == 1) {
            Out[n++] = 1;
            Out[n++] = uint8_t((Px[0] & 15) << 4);
        } else if (a == 2) {
            Out[n++] = 2;
            Out[n++] = uint8_t(((Px[0] & 15) << 4) | (Px[1] & 15));
        } else {
            Out[n++] = 0;
            Out[n++] = uint8_t(a);
            const int bytes = (a + 1) / 2;
            for (int k = 0; k < bytes; ++k) {
                const uint8_t hi = uint8_t((Px[2 * k] & 15) << 4);
                const uint8_t lo = 2 * k + 1 < a ? uint8_t(Px[2 * k + 1] & 15) : 0;
                Out[n++] = hi | lo;
            }
            if (bytes & 1)
                Out[n++] = 0;
        }
        Px += a;
        L -= a;
    }
}

int EncodeRleRow(const uint8_t *Px, int Count, uint8_t *Out, bool Rle4)
{
    int n = 0, p = 0, s = 0;
    auto flush = [&](int From, int To) {
        if (Rle4)
            FlushRle4(Px + From, To - From, Out, n);
        else
            FlushRle8(Px + From, To - From, Out, n);
    };
    while (p < Count) {
        if (p - s > 255) {
            flush(s, p);
            s = p;
        }
        if (p + 1 >= Count || Px[p + 1] != Px[p]) {
            ++p;
            continue;
        }
        flush(s, p);
        int run = 1;
        while (p + run < Count && Px[p + run] == Px[p] && run < 255)
            ++run;
        Out[n++] = uint8_t(run);
        Out[n++] = Rle4 ? uint8_t(((Px[p] & 15) << 4) | (Px[p] & 15)) : Px[p];
        p += run;
        s = p;
    }
    flush(s, Count);
    Out[n++] = 0;
    Out[n++] = 0;
    return n;
}

} // namespace

int BmpEncodeRle8Row(const uint8_t *Pixels, int Count, uint8_t *Output)
{
    return EncodeRleRow(Pixels, Count, Output, false);
}

int BmpEncodeRle4Row(const uint8_t *Pixels, int Count, uint8_t *Output)
{
    return EncodeRleRow(Pixels, Count, Output, true);
}

// ---- Writing ----

void BmpEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool WriteAlpha,
                     TCodecProgress &Progress)
{
    auto Put = [&](const void *Data, int64_t Count) {
        if (Stream.Write(Data, Count) != Count)
            Progress.Abort();
    };
    const bool alpha = Bitmap.HasAlphaChannel();
    int depth = Params.BitsPerSample == 1 || Params.BitsPerSample == 4 ? Params.BitsPerSample
                : Params.SamplesPerPixel == 1                          ? 8
                : alpha                                                ? 32
                                                                       : 24;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // The 64-byte OS/2 2.x header is read differently by other programs (a
    // 3-byte colour table, 16-bit sizes): the 40-byte header, which holds the
    // same, is written instead. The 12-byte header has no 32-bit pixels: the
    // alpha, when it is to be kept, takes the 40-byte header, else the
    // colours go out at 24 bits.
    if (Params.BmpVersion == 3)
        Params.BmpVersion = 1;
    if (Params.BmpVersion == 2 && depth == 32) {
        if (WriteAlpha)
            Params.BmpVersion = 1;
        else
            depth = 24;
    }
    const bool os2 = Params.BmpVersion == 2;
    // The 12-byte header holds 16-bit sizes.
    if (Bitmap.IsEmpty() || (os2 && (w > 65535 || h > 65535))) {
        Progress.Abort();
        return;
    }

    // Working bitmap in the form the depth is written from.
    std::unique_ptr<TPxBitmap> Copy;
    const TPxBitmap *Work = &Bitmap;
    auto Convert = [&](TPxPixelFormat F) {
        auto C = std::make_unique<TPxBitmap>();
        C->Assign(*Work);
        C->SetPixelFormat(F);
        Copy = std::move(C);
        Work = Copy.get();
    };
    std::vector<TPxRGB> Table;
    if (depth == 1) {
        Table = {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}};
        if (Bitmap.PixelFormat() != px1g) {
            TPxRGB First, Second;
            Copy = PxMakeBilevel(Bitmap, First, Second);
            if (Copy) {
                Work = Copy.get();
                Table = {First, Second};
            } else {
                Convert(px1g);
            }
        }
    } else if (depth == 4 || depth == 8) {
        if (Bitmap.PixelFormat() != px8p && Bitmap.PixelFormat() != px24RGB)
            Convert(px24RGB);
    } else if (Bitmap.PixelFormat() != px24RGB) {
        Convert(px24RGB);
    }
    const int colours = depth <= 8 ? 1 << depth : 0;
    std::unique_ptr<TPxQuantizer> Q;
    if (depth == 4 || depth == 8) {
        Table.assign(size_t(colours), TPxRGB{});
        Q = std::make_unique<TPxQuantizer>(*Work, Table.data(), colours);
    }
    if (colours)
        Params.ColorMap = Table;

    const int64_t start = Stream.GetPosition();
    uint8_t fh[14] = {'B', 'M'};
    Put(fh, 14);
    const bool rle = !os2 && Params.BmpCompression == 1 && (depth == 4 || depth == 8);
    uint8_t ih[64] = {};
    const int ihSize = os2 ? 12 : 40;
    PxPutLE32(ih, uint32_t(ihSize));
    if (os2) {
        PxPutLE16(ih + 4, unsigned(w));
        PxPutLE16(ih + 6, unsigned(h));
        PxPutLE16(ih + 8, 1);
    } else {
        PxPutLE32(ih + 4, uint32_t(w));
        PxPutLE32(ih + 8, uint32_t(h));
        PxPutLE16(ih + 12, 1);
        PxPutLE32(ih + 16, rle ? (depth == 4 ? 2 : 1) : 0);
        // 0 pixels per metre: no resolution, when the picture states none.
        if (Params.DpiStated()) {
            PxPutLE32(ih + 24, uint32_t(int32_t(std::nearbyint(Params.DpiX / 2.54 * 100))));
            PxPutLE32(ih + 28, uint32_t(int32_t(std::nearbyint(Params.DpiY / 2.54 * 100))));
        }
        PxPutLE32(ih + 32, uint32_t(colours));
        PxPutLE32(ih + 36, uint32_t(1) << (depth % 32));
    }
    Put(ih, ihSize);
    for (const TPxRGB &c : Table) {
        const uint8_t e[4] = {c.b, c.g, c.r, 0};
        Put(e, os2 ? 3 : 4);
    }
    const int64_t pixelStart = Stream.GetPosition();

    const double factor = 100.0 / h;
    const int64_t rowLen = ((int64_t(w) * depth + 31) / 32) * 4;
    std::vector<uint8_t> Row(size_t(rowLen), 0), Index(size_t(w), 0), Rle(size_t(w) * 2 + 16, 0);
    const TPxBitmap *A = depth == 32 && WriteAlpha && alpha ? &Bitmap.AlphaChannel() : nullptr;
    const std::vector<TPxRGB> &Pal = Work->Palette();
    for (int i = 0; i < h; ++i) {
        Progress.Report(int(i * factor));
        if (Progress.Aborted())
            break;
        const int y = h - 1 - i;
        const uint8_t *src = Work->ScanLine(y);
        std::fill(Row.begin(), Row.end(), 0);
        if (depth == 4 || depth == 8) {
            for (int x = 0; x < w; ++x) {
                if (Work->PixelFormat() == px8p) {
                    int k = src[x];
                    // An index the table cannot hold takes the nearest entry.
                    if (k >= colours)
                        k = PxNearestPaletteIndex(Table.data(), colours, k < int(Pal.size()) ? Pal[size_t(k)] : TPxRGB{});
                    Index[size_t(x)] = uint8_t(k);
                } else {
                    Index[size_t(x)] = uint8_t(std::clamp(Q->NearestIndex(TPxRGB{src[x * 3], src[x * 3 + 1], src[x * 3 + 2]}), 0, colours - 1));
                }
            }
            if (rle) {
                const int n = depth == 8 ? BmpEncodeRle8Row(Index.data(), w, Rle.data())
                                         : BmpEncodeRle4Row(Index.data(), w, Rle.data());
                Put(Rle.data(), n);
                continue;
            }
            if (depth == 8)
                std::memcpy(Row.data(), Index.data(), size_t(w));
            else
                for (int x = 0; x < w; ++x)
                    Row[size_t(x / 2)] |= uint8_t(x & 1 ? Index[size_t(x)] : Index[size_t(x)] << 4);
        } else if (depth == 1 || depth == 24) {
            std::memcpy(Row.data(), src, size_t(std::min<int64_t>(rowLen, Work->Rowlen())));
        } else { // 32
            const uint8_t *a = A ? A->ScanLine(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                Row[size_t(x) * 4] = src[x * 3];
                Row[size_t(x) * 4 + 1] = src[x * 3 + 1];
                Row[size_t(x) * 4 + 2] = src[x * 3 + 2];
                Row[size_t(x) * 4 + 3] = a ? a[x] : 255;
            }
        }
        Put(Row.data(), rowLen);
    }
    if (rle && !Progress.Aborted()) {
        const uint8_t eob[2] = {0, 1};
        Put(eob, 2);
    }
    if (Progress.Aborted())
        return;
    const int64_t end = Stream.GetPosition();
    PxPutLE32(fh + 2, uint32_t(end - start));
    PxPutLE32(fh + 10, uint32_t(pixelStart - start));
    if (os2) {
        PxPutLE16(ih + 10, unsigned(depth));
    } else {
        PxPutLE32(ih + 20, uint32_t(end - pixelStart));
        PxPutLE16(ih + 14, unsigned(depth));
    }
    Stream.SetPosition(start);
    Put(fh, 14);
    Put(ih, ihSize);
    Stream.SetPosition(end);
}

// ---- Metafile signatures ----

bool EmfProbeStream(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    uint8_t b[100] = {};
    const int64_t got = Stream.Read(b, 100);
    Stream.SetPosition(at);
    return got >= 44 && PxGetLE32(b) == 1 && PxGetLE32(b + 40) == 0x464D4520;
}

bool WmfProbeStream(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    uint8_t b[40] = {};
    const int64_t got = Stream.Read(b, 40);
    Stream.SetPosition(at);
    if (got < 18)
        return false;
    const int h = PxGetLE32(b) == 0x9AC6CDD7 ? 22 : 0;
    if (got < h + 18)
        return false;
    return PxGetLE16(b + h) == 1 && PxGetLE16(b + h + 2) == 9 && PxGetLE16(b + h + 16) == 0;
}

// ---- Dispatcher routines ----

void RegisterBmpCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcBmp;
    R.Read = [](TPxReadRequest &Request) -> int {
        TIOParamsVals &P = Request.Params;
        const int64_t size = Request.ParamsOnly ? Request.Stream.GetSize() : 0;
        std::unique_ptr<TPxMask> Mask;
        BmpDecodeStream(Request.Stream, Request.Bitmap, size, Request.ParamsOnly || !P.BmpHandleAlpha, Mask, false,
                        Request.ParamsOnly, Request.Progress, P);
        if (Mask && !Request.Bitmap.IsEmpty()) {
            auto A = std::make_unique<TPxBitmap>(Mask->Width(), Mask->Height(), px8g);
            for (int y = 0; y < Mask->Height(); ++y)
                std::memcpy(A->ScanLine(y), Mask->ScanLine(y), size_t(Mask->Width()));
            Request.AlphaMask = std::move(A);
        }
        return 0;
    };
    R.Write = [](TPxWriteRequest &Request) {
        BmpEncodeStream(Request.Stream, Request.Bitmap, Request.Params, Request.Params.BmpHandleAlpha,
                        Request.Progress);
    };
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Wmf, WmfProbeStream);
    PxRegisterProbe(TPxProbeSlot::Emf, EmfProbeStream);
}
