#include "codecs/icocodec.h"

#include "codecs/bmpcodec.h"
#include "codecs/neuralquant.h"
#include "codecs/pngcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/resample.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int InfoSize = 40;

struct TEntry {
    int W, H, Colors, Word4, Word6;
    uint32_t Size, Offset;
};

TEntry ParseEntry(const uint8_t *e)
{
    return TEntry{e[0], e[1], e[2], PxGetLE16(e + 4), PxGetLE16(e + 6), PxGetLE32(e + 8), PxGetLE32(e + 12)};
}

// Bits a colour count needs: log2 of a power of two, else one more than the
// highest set bit's position; 0 for 0.
int BitsForColors(int Colors)
{
    if (Colors <= 0)
        return 0;
    int hi = 0;
    while ((Colors >> (hi + 1)) != 0)
        ++hi;
    return (Colors & (Colors - 1)) == 0 ? hi : hi + 1;
}

// 0 for a header that gives no resolution.
int IcoDpiOf(int32_t Ppm) { return Ppm < 1 ? 0 : int(std::nearbyint(Ppm / 100.0 * 2.54)); }

bool ProbeType(TStream &Stream, int Type)
{
    const int64_t at = Stream.GetPosition();
    bool ok = false;
    if (Stream.GetSize() - at >= 23) {
        uint8_t h[6];
        if (Stream.Read(h, 6) == 6 && PxGetLE16(h) == 0 && PxGetLE16(h + 2) == Type && PxGetLE16(h + 4) != 0) {
            ok = true;
            const int n = PxGetLE16(h + 4);
            for (int i = 0; i < n && ok; ++i) {
                uint8_t e[16];
                ok = Stream.Read(e, 16) == 16 && e[3] == 0 && PxGetLE32(e + 8) != 0 &&
                     int64_t(PxGetLE32(e + 12)) >= Stream.GetPosition() - at;
            }
        }
    }
    Stream.SetPosition(at);
    return ok;
}

// Reads the directory after its 6-byte header; false when it is short.
bool ReadEntries(TStream &Stream, int Count, std::vector<TEntry> &Entries)
{
    std::vector<uint8_t> d(size_t(Count) * 16);
    if (Stream.Read(d.data(), int64_t(d.size())) < int64_t(d.size()))
        return false;
    Entries.clear();
    for (int i = 0; i < Count; ++i)
        Entries.push_back(ParseEntry(&d[size_t(i) * 16]));
    return true;
}

// What differs between an icon and a cursor image.
struct TImageRules {
    bool Cursor;
    TPxRGB Background;
};

// An image stored as PNG data: read by the PNG reader, brought to 24 bits
// (1-bit pictures stay), its alpha channel handed over as the mask.
void DecodePngImage(TStream &Stream, int64_t At, uint32_t Size, TPxBitmap &Bitmap, TIOParamsVals &Params,
                    bool IgnoreAlpha, std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress, bool ParamsOnly)
{
    std::vector<uint8_t> Data(size_t(std::clamp<int64_t>(std::min<int64_t>(Size, Stream.GetSize() - At), 0, INT32_MAX)));
    Stream.SetPosition(At);
    Data.resize(size_t(std::max<int64_t>(0, Stream.Read(Data.data(), int64_t(Data.size())))));
    TCustomMemoryStream Png(Data.data(), int64_t(Data.size()));
    TPxBitmap Picture;
    PngReadStream(Png, Picture, Params, Progress, ParamsOnly);
    if (ParamsOnly || Progress.Aborted())
        return;
    if (Picture.PixelFormat() != px24RGB && Picture.PixelFormat() != px1g)
        Picture.SetPixelFormat(px24RGB);
    if (!IgnoreAlpha)
        Mask = PxAlphaToMask(Picture);
    Picture.RemoveAlphaChannel();
    Bitmap.Assign(Picture);
    if (Mask && Mask->Full)
        Mask.reset();
}

// Decodes one image at Start + Entry.Offset.
void DecodeImage(TStream &Stream, int64_t Start, const TEntry &E, const TImageRules &Rules, TPxBitmap &Bitmap,
                 TIOParamsVals &Params, bool IgnoreAlpha, std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress,
                 bool ParamsOnly)
{
    uint8_t ih[InfoSize];
    Stream.SetPosition(Start + E.Offset);
    if (Stream.Read(ih, InfoSize) < InfoSize) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    if (std::memcmp(ih, "\x89PNG\r\n\x1a\n", 8) == 0) {
        DecodePngImage(Stream, Start + E.Offset, E.Size, Bitmap, Params, IgnoreAlpha, Mask, Progress, ParamsOnly);
        return;
    }
    const uint32_t infoSize = PxGetLE32(ih);
    const int32_t hw = int32_t(PxGetLE32(ih + 4)), hh = int32_t(PxGetLE32(ih + 8));
    const int hbits = PxGetLE16(ih + 14);
    if (infoSize < InfoSize || infoSize > 1024) {
        Progress.Abort();
        return;
    }
    Stream.SetPosition(Start + E.Offset + infoSize);
    Params.SetFileDpi(IcoDpiOf(int32_t(PxGetLE32(ih + 24))), IcoDpiOf(int32_t(PxGetLE32(ih + 28))));

    const int colors = Rules.Cursor && E.Colors == 255 ? 256 : E.Colors;
    int depth = hbits;
    if (depth == 0 && !Rules.Cursor)
        depth = E.Word6;
    if (depth == 0)
        depth = BitsForColors(colors);
    if (depth == 0) {
        Progress.Abort();
        return;
    }
    if (Rules.Cursor) {
        Params.BitsPerSample = depth, Params.SamplesPerPixel = 1;
        Params.CurXHotSpot = E.Word4, Params.CurYHotSpot = E.Word6;
    } else if (depth > 8) {
        Params.BitsPerSample = 8, Params.SamplesPerPixel = depth == 32 ? 4 : 3;
    } else {
        Params.BitsPerSample = depth, Params.SamplesPerPixel = 1;
    }
    int w = E.W ? E.W : hw, h = E.H ? E.H : hh / 2;
    if (!Rules.Cursor && E.W && hw && E.W != hw && hw < 2048 && hh < 2048)
        w = hw, h = hh / 2;
    if (w <= 0 || h <= 0) {
        Progress.Abort();
        return;
    }
    // Colour table: 2^depth entries for icons, the entry's count for cursors.
    int tableLen = depth <= 8 ? 1 << depth : 0;
    if (Rules.Cursor)
        tableLen = colors ? colors : (depth <= 8 ? 1 << depth : 0);
    const bool decodable = Rules.Cursor ? (depth == 1 || depth == 4 || depth == 8) && tableLen > 0 && tableLen <= 256
                                        : (depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32);
    Params.ColorMap.clear();
    std::vector<uint8_t> table(size_t(std::clamp(tableLen, 0, 256)) * 4);
    if (Stream.Read(table.data(), int64_t(table.size())) < int64_t(table.size())) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    for (size_t i = 0; i < table.size() / 4; ++i)
        Params.ColorMap.push_back(TPxRGB{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]});
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    if (ParamsOnly)
        return;
    if (!decodable) {
        Progress.Abort();
        return;
    }

    // A two-colour table of black and white (either order) stays 1-bit.
    const std::vector<TPxRGB> &Map = Params.ColorMap;
    const TPxRGB black{0, 0, 0}, white{255, 255, 255};
    const bool bw = depth == 1 && Map.size() == 2 && ((Map[0] == black && Map[1] == white) ||
                                                      (Map[0] == white && Map[1] == black));
    const bool flip = bw && Map[0] == white;
    // Every colour row must be in the file (a short one is refused): nothing
    // is allocated for rows the data does not hold.
    const int64_t rowLen = (int64_t(w) * depth + 31) / 32 * 4;
    const int64_t maskLen = (int64_t(w) + 31) / 32 * 4;
    if (rowLen * h > Stream.GetSize() - Stream.GetPosition()) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    if (!PxAllocateOrAbort(Bitmap, w, h, bw ? px1g : px24RGB, Progress))
        return;
    if (!IgnoreAlpha) {
        if (!Mask)
            Mask = std::make_unique<TPxMask>();
        Mask->AllocateBits(w, h, 8);
        Mask->Fill(255);
        Mask->Full = false;
    }
    std::vector<uint8_t> colour(size_t(rowLen * h));
    if (Stream.Read(colour.data(), int64_t(colour.size())) < int64_t(colour.size())) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    // AND rows; missing ones count as opaque. A file that ends inside the
    // mask, or before a mask its directory entry counts, is cut short.
    std::vector<uint8_t> andBits(size_t(maskLen * h), 0);
    const int64_t andGot = std::max<int64_t>(0, Stream.Read(andBits.data(), int64_t(andBits.size())));
    const int64_t withMask = int64_t(infoSize) + int64_t(table.size()) + int64_t(colour.size()) + int64_t(andBits.size());
    if (andGot < int64_t(andBits.size()) && (andGot > 0 || int64_t(E.Size) >= withMask))
        Params.DataIncomplete = true;
    bool allAlphaZero = true;
    for (int r = 0; r < h; ++r) {
        const int y = h - 1 - r;
        const uint8_t *src = &colour[size_t(r * rowLen)];
        const uint8_t *andRow = &andBits[size_t(r * maskLen)];
        uint8_t *row = Bitmap.ScanLine(y);
        uint8_t *m = IgnoreAlpha ? nullptr : Mask->ScanLine(y);
        if (depth == 24) {
            // No alpha of its own: the AND mask says what is transparent.
            std::memcpy(row, src, size_t(w) * 3);
            for (int x = 0; x < w; ++x)
                if (PxGetBit(andRow, x)) {
                    const TPxRGB &c = Rules.Background;
                    row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
                    if (m)
                        m[x] = 0;
                }
        } else if (depth == 32) {
            for (int x = 0; x < w; ++x) {
                std::memcpy(row + x * 3, src + x * 4, 3);
                allAlphaZero = allAlphaZero && src[x * 4 + 3] == 0;
                if (m)
                    m[x] = src[x * 4 + 3];
            }
        } else if (bw) {
            std::memcpy(row, src, size_t((w + 7) / 8));
            for (int x = 0; x < w; ++x) {
                bool bit = PxGetBit(row, x) != flip;
                if (PxGetBit(andRow, x)) {
                    if (m)
                        m[x] = 0;
                    if (Rules.Background == white)
                        bit = !bit;
                }
                PxSetBit(row, x, bit);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                int idx = depth == 8 ? src[x] : depth == 4 ? (x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4)
                                                           : int(PxGetBit(src, x));
                TPxRGB c = idx < int(Map.size()) ? Map[size_t(idx)] : black;
                if (PxGetBit(andRow, x)) {
                    c = Rules.Background;
                    if (m)
                        m[x] = 0;
                }
                row[x * 3] = c.b, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.r;
            }
        }
        Progress.Report(int(int64_t(r + 1) * 100 / h));
    }
    if (depth == 32 && allAlphaZero && !IgnoreAlpha && andGot == int64_t(andBits.size()))
        for (int r = 0; r < h; ++r) {
            uint8_t *m = Mask->ScanLine(h - 1 - r);
            for (int x = 0; x < w; ++x)
                m[x] = PxGetBit(&andBits[size_t(r * maskLen)], x) ? 0 : 255;
        }
    if (!IgnoreAlpha) {
        Mask->SyncFull();
        if (Mask->Full && !Rules.Cursor)
            Mask.reset();
    }
}

// The picture at the size: 1-bit pictures by nearest pixels, others by the
// fast linear filter; the alpha channel follows.
std::unique_ptr<TPxBitmap> ResampleTo(const TPxBitmap &Src, int W, int H)
{
    auto D = std::make_unique<TPxBitmap>();
    if (Src.Width() == W && Src.Height() == H) {
        D->Assign(Src);
        return D;
    }
    const bool tiny = Src.Width() < 2 || Src.Height() < 2;
    D->Allocate(W, H, Src.PixelFormat());
    if (Src.PixelFormat() == px1g || tiny)
        PxStretchNearest(Src, *D);
    else
        PxResampleBitmap(Src, *D, rfFastLinear);
    if (Src.HasAlphaChannel()) {
        const TPxBitmap &A = const_cast<TPxBitmap &>(Src).AlphaChannel();
        TPxBitmap &DA = D->AlphaChannel();
        DA.Allocate(W, H, px8g);
        if (tiny)
            PxStretchNearest(A, DA);
        else
            PxResampleGray(A, DA, rfFastLinear);
        D->Full = false;
        DA.Full = false;
    }
    return D;
}

int DepthOf(int Code, const TIOParamsVals &P)
{
    switch (Code) {
    case 1: case 4: case 8: case 32: return Code;
    case 0:
        if (P.SamplesPerPixel == 3 && P.BitsPerSample == 8) return 24;
        if (P.SamplesPerPixel == 4 && P.BitsPerSample == 8) return 32;
        if (P.SamplesPerPixel == 1 && P.BitsPerSample == 1) return 1;
        if (P.SamplesPerPixel == 1 && P.BitsPerSample == 4) return 4;
        return 8;
    default: return 24;
    }
}

// The picture at the entry's size with its own proportions: scaled to fit,
// centred, the border transparent (Bordered set when there is one).
std::unique_ptr<TPxBitmap> FitInto(const TPxBitmap &Src, int W, int H, bool &Bordered)
{
    const int64_t sw = Src.Width(), sh = Src.Height();
    // Scale by the tighter side; the other side rounds, at least one pixel.
    int fw = W, fh = H;
    if (sw * H > sh * W)
        fh = int(std::max<int64_t>(1, (sh * W + sw / 2) / sw));
    else if (sw * H < sh * W)
        fw = int(std::max<int64_t>(1, (sw * H + sh / 2) / sh));
    std::unique_ptr<TPxBitmap> Img = ResampleTo(Src, fw, fh);
    Bordered = fw != W || fh != H;
    if (Bordered) {
        Img->AlphaChannel();
        Img->Resize(W, H, TPxRGB{0, 0, 0}, 0, 1, 1);
        Img->Full = false;
        Img->AlphaChannel().Full = false;
    }
    return Img;
}

} // namespace

bool IcoProbeStream(TStream &Stream) { return ProbeType(Stream, 1); }
bool CurProbeStream(TStream &Stream) { return ProbeType(Stream, 2); }

int IcoReadImageCount(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    uint8_t h[6] = {};
    const int64_t got = Stream.Read(h, 6);
    Stream.SetPosition(at);
    const int Type = PxGetLE16(h + 2);
    return got == 6 && PxGetLE16(h) == 0 && (Type == 1 || Type == 2) ? PxGetLE16(h + 4) : 0;
}

void IcoDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress, bool ParamsOnly)
{
    const int64_t start = Stream.GetPosition();
    uint8_t h[6];
    if (Stream.Read(h, 6) < 6) {
        Progress.Abort();
        return;
    }
    if (h[0] == 'B' && h[1] == 'M') {
        Stream.SetPosition(start);
        BmpDecodeStream(Stream, Bitmap, Stream.GetSize() - start, IgnoreAlpha, Mask, false, ParamsOnly, Progress,
                        Params);
        return;
    }
    const int count = PxGetLE16(h + 4);
    if (PxGetLE16(h) != 0 || PxGetLE16(h + 2) != 1) {
        Progress.Abort();
        return;
    }
    if (Params.IcoImageIndex < 0 || Params.IcoImageIndex >= count)
        return;
    std::vector<TEntry> Entries;
    if (!ReadEntries(Stream, count, Entries)) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    Params.IcoSizes.fill(TIcoSize{});
    for (int i = 0, k = 0; i < std::min(count, 16); ++i) {
        const TEntry &E = Entries[size_t(i)];
        if (!E.W || !E.H)
            continue;
        Params.IcoSizes[size_t(k)] = TIcoSize{E.W, E.H};
        Params.IcoBitCount[size_t(k)] = E.Word6 ? E.Word6 : E.Colors ? BitsForColors(E.Colors) : 24;
        ++k;
    }
    DecodeImage(Stream, start, Entries[size_t(Params.IcoImageIndex)], TImageRules{false, Params.IcoBackground},
                Bitmap, Params, IgnoreAlpha, Mask, Progress, ParamsOnly);
}

void CurDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, TCodecProgress &Progress, bool ParamsOnly)
{
    const int64_t start = Stream.GetPosition();
    uint8_t h[6];
    if (Stream.Read(h, 6) < 6 || PxGetLE16(h) != 0 || PxGetLE16(h + 2) != 2) {
        Progress.Abort();
        return;
    }
    const int count = PxGetLE16(h + 4);
    if (Params.CurImageIndex < 0 || Params.CurImageIndex >= count)
        return;
    std::vector<TEntry> Entries;
    if (!ReadEntries(Stream, Params.CurImageIndex + 1, Entries)) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    DecodeImage(Stream, start, Entries.back(), TImageRules{true, Params.CurBackground}, Bitmap, Params, IgnoreAlpha,
                Mask, Progress, ParamsOnly);
}

void IcoEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const std::vector<int> &BitCounts,
                     const std::vector<TIcoSize> &Sizes, TCodecProgress &Progress)
{
    const int count = int(std::min<size_t>(Sizes.size(), 65535));
    if (count == 0 || Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    for (const TIcoSize &S : Sizes)
        if (S.Width <= 0 || S.Height <= 0 || S.Width > 256 || S.Height > 256) {
            Progress.Abort();
            return;
        }
    std::vector<uint8_t> head(6, 0);
    PxPutLE16(&head[2], 1);
    PxPutLE16(&head[4], unsigned(count));
    Stream.WriteBuffer(head.data(), 6);
    const double factor = 100.0 / count;
    const int64_t dirAt = Stream.GetPosition();
    std::vector<uint8_t> dir(size_t(count) * 16, 0);
    Stream.WriteBuffer(dir.data(), int64_t(dir.size()));
    Params.ColorMap.clear();
    if (Bitmap.PixelFormat() != px24RGB)
        Params.BitsPerSample = Params.SamplesPerPixel = 1;

    for (int k = 0; k < count; ++k) {
        Progress.Report(int(k * factor));
        if (Progress.Aborted())
            break;
        int depth = DepthOf(k < int(BitCounts.size()) ? BitCounts[size_t(k)] : 0, Params);
        const int w = Sizes[size_t(k)].Width, h = Sizes[size_t(k)].Height;
        bool Bordered = false;
        std::unique_ptr<TPxBitmap> Img = FitInto(Bitmap, w, h, Bordered);
        // A 24-bit entry has no transparency of its own: the border around a
        // picture of another shape needs the alpha channel.
        if (depth == 24 && Bordered)
            depth = 32;
        if (depth == 1 && Img->PixelFormat() != px1g)
            Img->SetPixelFormat(px1g);
        else if (depth != 1 && Img->PixelFormat() != px24RGB)
            Img->SetPixelFormat(px24RGB);
        const bool hasAlpha = Img->HasAlphaChannel();
        const TPxBitmap *Alpha = hasAlpha ? &Img->AlphaChannel() : nullptr;
        const int64_t offset = Stream.GetPosition();
        const int64_t rowLen = (int64_t(w) * depth + 31) / 32 * 4;
        const int64_t maskLen = (int64_t(w) + 31) / 32 * 4;

        std::vector<uint8_t> D(InfoSize, 0);
        PxPutLE32(&D[0], InfoSize);
        PxPutLE32(&D[4], uint32_t(w));
        PxPutLE32(&D[8], uint32_t(h * 2));
        PxPutLE16(&D[12], 1);
        PxPutLE16(&D[14], unsigned(depth));
        if (depth <= 8)
            PxPutLE32(&D[20], uint32_t((rowLen + maskLen) * h));
        if (Params.DpiStated()) {
            PxPutLE32(&D[24], uint32_t(std::lround(Params.DpiX / 2.54 * 100)));
            PxPutLE32(&D[28], uint32_t(std::lround(Params.DpiY / 2.54 * 100)));
        }

        std::vector<TPxRGB> Pal;
        std::unique_ptr<TPxQuantizer> Quant;
        if (depth == 1) {
            for (int v : {0, 255})
                D.push_back(uint8_t(v)), D.push_back(uint8_t(v)), D.push_back(uint8_t(v)), D.push_back(0);
        } else if (depth == 4 || depth == 8) {
            const int n = 1 << depth;
            Pal.assign(size_t(n), TPxRGB{});
            Quant = std::make_unique<TPxQuantizer>(*Img, Pal.data(), n - 1);
            Params.ColorMap = Pal;
            D.insert(D.end(), 4, 0);
            for (int i = 0; i < n - 1; ++i)
                D.push_back(Pal[size_t(i)].b), D.push_back(Pal[size_t(i)].g), D.push_back(Pal[size_t(i)].r),
                    D.push_back(0);
        }
        std::vector<uint8_t> row(static_cast<size_t>(rowLen));
        for (int y = h - 1; y >= 0; --y) {
            std::fill(row.begin(), row.end(), 0);
            const uint8_t *s = Img->ScanLine(y);
            const uint8_t *a = Alpha ? Alpha->ScanLine(y) : nullptr;
            switch (depth) {
            case 24: std::memcpy(row.data(), s, size_t(w) * 3); break;
            case 32:
                for (int x = 0; x < w; ++x)
                    std::memcpy(&row[size_t(x) * 4], s + x * 3, 3), row[size_t(x) * 4 + 3] = a ? a[x] : 255;
                break;
            case 1: std::memcpy(row.data(), s, size_t((w + 7) / 8)); break;
            default:
                for (int x = 0; x < w; ++x) {
                    const TPxRGB c{s[x * 3], s[x * 3 + 1], s[x * 3 + 2]};
                    const int idx = a && a[x] != 255 ? 0 : Quant->NearestIndex(c) + 1;
                    if (depth == 8)
                        row[size_t(x)] = uint8_t(idx);
                    else
                        row[size_t(x / 2)] |= uint8_t(x & 1 ? idx : idx << 4);
                }
            }
            D.insert(D.end(), row.begin(), row.end());
        }
        std::vector<uint8_t> mrow(static_cast<size_t>(maskLen));
        for (int y = h - 1; y >= 0; --y) {
            std::fill(mrow.begin(), mrow.end(), 0);
            if (Alpha && depth != 24) {
                const uint8_t *a = Alpha->ScanLine(y);
                for (int x = 0; x < w; ++x)
                    if (a[x] != 255)
                        PxSetBit(mrow.data(), x, true);
            }
            D.insert(D.end(), mrow.begin(), mrow.end());
        }
        Stream.WriteBuffer(D.data(), int64_t(D.size()));
        uint8_t *e = &dir[size_t(k) * 16];
        e[0] = uint8_t(w), e[1] = uint8_t(h);
        if (depth >= 24) {
            PxPutLE16(e + 4, 1);
            PxPutLE16(e + 6, unsigned(depth));
        } else {
            e[2] = uint8_t(std::min(1 << depth, 255));
        }
        PxPutLE32(e + 8, uint32_t(Stream.GetPosition() - offset));
        PxPutLE32(e + 12, uint32_t(offset - (dirAt - 6)));
    }
    const int64_t end = Stream.GetPosition();
    Stream.SetPosition(dirAt);
    Stream.WriteBuffer(dir.data(), int64_t(dir.size()));
    Stream.SetPosition(end);
}

bool IconImageToBitmap(const QImage &Image, TPxBitmap &Bitmap)
{
    if (Image.isNull() || Image.width() > 256 || Image.height() > 256)
        return false;
    const QImage I = Image.convertToFormat(QImage::Format_ARGB32);
    const int w = I.width(), h = I.height();
    const int64_t maskLen = (int64_t(w) + 31) / 32 * 4;
    std::vector<uint8_t> D = {0, 0, 1, 0, 1, 0};
    D.push_back(uint8_t(w)), D.push_back(uint8_t(h)), D.push_back(0), D.push_back(0);
    PxAppendLE16(D, 1);
    PxAppendLE16(D, 32);
    PxAppendLE32(D, uint32_t(InfoSize + (int64_t(w) * 4 + maskLen) * h));
    PxAppendLE32(D, 22);
    PxAppendLE32(D, InfoSize);
    PxAppendLE32(D, uint32_t(w));
    PxAppendLE32(D, uint32_t(h * 2));
    PxAppendLE16(D, 1);
    PxAppendLE16(D, 32);
    D.insert(D.end(), 24, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto *p = reinterpret_cast<const QRgb *>(I.constScanLine(y));
        for (int x = 0; x < w; ++x)
            D.push_back(uint8_t(qBlue(p[x]))), D.push_back(uint8_t(qGreen(p[x]))), D.push_back(uint8_t(qRed(p[x]))),
                D.push_back(uint8_t(qAlpha(p[x])));
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> m(size_t(maskLen), 0);
        const auto *p = reinterpret_cast<const QRgb *>(I.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(p[x]) == 0)
                PxSetBit(m.data(), x, true);
        D.insert(D.end(), m.begin(), m.end());
    }
    TCustomMemoryStream S(D.data(), int64_t(D.size()));
    TIOParamsVals P;
    std::atomic<bool> Flag{false};
    TCodecProgress Progress;
    Progress.Aborting = &Flag;
    std::unique_ptr<TPxMask> Mask;
    TPxBitmap Out;
    IcoDecodeStream(S, Out, P, false, Mask, Progress, false);
    if (Flag || Out.IsEmpty())
        return false;
    Bitmap.Assign(Out);
    Bitmap.RemoveAlphaChannel();
    if (Mask)
        Mask->CopyToAlphaChannel(Bitmap);
    return true;
}

bool LoadShellIconToBitmap(const QString &FileName, TPxBitmap &Bitmap)
{
    const QIcon Icon = QAbstractFileIconProvider().icon(QFileInfo(FileName));
    if (Icon.isNull())
        return false;
    return IconImageToBitmap(Icon.pixmap(32, 32).toImage(), Bitmap);
}

void RegisterIcoCodec()
{
    auto reader = [](bool Cursor) {
        return [Cursor](TPxReadRequest &Q) -> int {
            std::unique_ptr<TPxMask> Mask;
            if (Cursor)
                CurDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Mask, Q.Progress, Q.ParamsOnly);
            else
                IcoDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Mask, Q.Progress, Q.ParamsOnly);
            Q.AlphaMask = PxMaskToAlpha(Mask.get());
            return 0;
        };
    };
    TPxCodecRoutines R;
    R.FileType = fcIco;
    R.Read = reader(false);
    R.Write = [](TPxWriteRequest &Q) {
        TIOParamsVals &P = Q.Params;
        std::vector<TIcoSize> Sizes;
        for (const TIcoSize &S : P.IcoSizes) {
            if (S.Width <= 0)
                break;
            Sizes.push_back(S);
        }
        IcoEncodeStream(Q.Stream, Q.Bitmap, P, std::vector<int>(P.IcoBitCount.begin(), P.IcoBitCount.end()), Sizes,
                        Q.Progress);
    };
    R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(R);
    TPxCodecRoutines C;
    C.FileType = fcCur;
    C.Read = reader(true);
    PxRegisterCodec(C);
    PxRegisterProbe(TPxProbeSlot::Ico, IcoProbeStream);
    PxRegisterProbe(TPxProbeSlot::Cur, CurProbeStream);
}
