#include "codecs/tiffpixels.h"

#include "codecs/pxcodecio.h"

#include "codecs/jpegcodec.h"
#include "codecs/pxutils.h"
#include "codecs/tiffccitt.h"
#include "codecs/tifflzw.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "platform/rtl/SysUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int MaxPlanes = 10;
constexpr int ThumbnailLimit = 400;
constexpr int64_t MaxRowBits = int64_t(1) << 31; // 256 MB a row
constexpr int64_t MaxDeflateRatio = 1032;        // deflate never expands more

uint16_t Get16(const uint8_t *p, bool LittleEndian)
{
    return LittleEndian ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

void Put16(uint8_t *p, uint16_t v, bool LittleEndian)
{
    if (LittleEndian) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

bool IsCcitt(int Compression)
{
    return Compression == tcCcittRle || Compression == tcCcittFax3 || Compression == tcCcittFax4;
}

bool IsDeflate(int Compression) { return Compression == tcAdobeDeflate || Compression == tcDeflate; }

bool SupportedCompression(int c)
{
    return c == tcNone || IsCcitt(c) || c == tcLzw || c == tcJpeg || IsDeflate(c) || c == tcPackBits;
}

// Reads Count bytes at Position, never beyond the stream's end.
std::vector<uint8_t> ReadBytes(TStream &Stream, int64_t Position, int64_t Count)
{
    const int64_t size = Stream.GetSize();
    if (Position < 0 || Position >= size || Count <= 0)
        return {};
    Count = std::min(Count, size - Position);
    std::vector<uint8_t> data(static_cast<size_t>(Count));
    Stream.SetPosition(Position);
    data.resize(size_t(std::max<int64_t>(Stream.Read(data.data(), Count), 0)));
    return data;
}

// One plane of one block (strip or tile): hands out its rows one at a time.
class TRowSource {
public:
    TRowSource(const TTIFFVars &V, const uint8_t *Data, int64_t Size, int RowLen, int Width, int Rows)
        : FV(V), FData(Data), FSize(std::max<int64_t>(Size, 0)), FRowLen(RowLen), FWidth(Width), FRows(Rows)
    {
        FRow.assign(size_t(std::max<int64_t>(RowLen, (Width + 7) / 8)) + 16, 0);
    }
    ~TRowSource()
    {
        if (FLzw && FV.LzwDecompress)
            FV.LzwDecompress(nullptr, 0, FRowLen, &FLzw, FV.FillOrder);
    }
    TRowSource(const TRowSource &) = delete;
    TRowSource &operator=(const TRowSource &) = delete;

    // Whether the bytes consumed have reached the block's size.
    bool Exhausted() const
    {
        switch (FV.Compression) {
        case tcCcittFax3:
        case tcCcittFax4:
            return FBit >= FSize * 8;
        case tcLzw:
        case tcAdobeDeflate:
        case tcDeflate:
            return false;
        default:
            return FPos >= FSize;
        }
    }

    // Whether a row handed out was completed with zeros: the block's data
    // ended before its rows did (fax codings are not judged so); or the data
    // was damaged: bits that are no fax code, a PackBits run past its row.
    bool Short() const
    {
        if (FV.Compression == tcLzw)
            return FLzw && FV.LzwDecompress == TiffLzwDecodeRow && TiffLzwRowPadded(FLzw);
        return FShort || FDamaged;
    }

    // The next row (RowLen bytes, writable), or null when it cannot be decoded.
    uint8_t *Next()
    {
        uint8_t *row = FRow.data();
        const int fill = FV.FillOrder;
        switch (FV.Compression) {
        case tcNone: {
            const int64_t n = std::clamp<int64_t>(FSize - FPos, 0, FRowLen);
            if (n < FRowLen)
                FShort = true;
            if (n > 0)
                std::memcpy(row, FData + FPos, size_t(n));
            std::memset(row + n, 0, size_t(FRowLen - n)); // the part beyond the block
            if (fill == 2 && FV.BitsPerSample == 1)
                for (int i = 0; i < FRowLen; ++i)
                    row[i] = PxReverseBits(row[i]);
            FPos += FRowLen;
            break;
        }
        case tcCcittRle: {
            const int64_t at = std::min(FPos, FSize);
            FPos += CcittDecodeRowMH(row, FData + at, FSize - at, fill, FWidth, &FDamaged);
            if (at >= FSize)
                FPos = FSize;
            break;
        }
        case tcCcittFax3:
            if (FV.T4Options & 1)
                FBit = CcittDecodeRow2D(row, FData, FSize, true, fill, FBit, FRef, FWidth, &FDamaged);
            else
                FBit = CcittDecodeRow1D(row, FData, FSize, fill, FBit, FWidth, &FDamaged);
            break;
        case tcCcittFax4:
            FBit = CcittDecodeRow2D(row, FData, FSize, (FV.T4Options & 4) != 0, fill, FBit, FRef, FWidth, &FDamaged);
            break;
        case tcLzw: {
            if (!FV.LzwDecompress)
                return nullptr;
            const uint8_t *r = FV.LzwDecompress(FData ? FData : row, FSize, FRowLen, &FLzw, fill);
            if (!r)
                return nullptr;
            std::memcpy(row, r, size_t(FRowLen));
            break;
        }
        case tcAdobeDeflate:
        case tcDeflate:
            if (FIndex == 0)
                Inflate();
            std::memset(row, 0, size_t(FRowLen));
            if (int64_t(FIndex + 1) * FRowLen > FInflatedGot)
                FShort = true;
            if (int64_t(FIndex) * FRowLen < int64_t(FInflated.size()))
                std::memcpy(row, FInflated.data() + int64_t(FIndex) * FRowLen,
                            size_t(std::min<int64_t>(FRowLen, int64_t(FInflated.size()) - int64_t(FIndex) * FRowLen)));
            break;
        case tcPackBits:
            PackBitsRow(row);
            break;
        default:
            return nullptr;
        }
        ++FIndex;
        return row;
    }

private:
    uint8_t InByte(int64_t i) const { return FV.FillOrder == 2 ? PxReverseBits(FData[i]) : FData[i]; }

    void PackBitsRow(uint8_t *Row)
    {
        int out = 0;
        while (out < FRowLen && FPos < FSize) {
            const int n = int8_t(InByte(FPos++));
            if (n >= 0) {
                if (out + n + 1 > FRowLen)
                    FDamaged = true;
                for (int k = 0; k <= n && FPos < FSize; ++k) {
                    const uint8_t b = InByte(FPos++);
                    if (out < FRowLen)
                        Row[out++] = b;
                }
            } else if (n != -128) {
                if (FPos >= FSize)
                    break;
                const uint8_t b = InByte(FPos++);
                // A run past its row is damage: what fits is kept.
                if (out + 1 - n > FRowLen)
                    FDamaged = true;
                for (int k = 0; k < 1 - n && out < FRowLen; ++k)
                    Row[out++] = b;
            }
        }
        if (out < FRowLen)
            FShort = true;
        std::memset(Row + out, 0, size_t(FRowLen - out));
    }

    // The whole block once, bounded by the rows it should hold; trailing data
    // is dropped and a short stream leaves zeros.
    void Inflate()
    {
        // Bounded by what the compressed bytes can hold, so a small hostile
        // strip cannot claim a huge buffer; missing rows read as 0.
        FInflated.assign(size_t(std::min(int64_t(FRowLen) * FRows, FSize * MaxDeflateRatio + FRowLen)), 0);
        z_stream z{};
        if (FSize <= 0 || inflateInit(&z) != Z_OK)
            return;
        z.next_in = const_cast<Bytef *>(FData);
        z.avail_in = uInt(std::min<int64_t>(FSize, UINT_MAX));
        z.next_out = FInflated.data();
        z.avail_out = uInt(std::min<size_t>(FInflated.size(), UINT_MAX));
        while (z.avail_out > 0) {
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK)
                break;
        }
        FInflatedGot = int64_t(FInflated.size()) - int64_t(z.avail_out);
        inflateEnd(&z);
    }

    const TTIFFVars &FV;
    const uint8_t *FData;
    int64_t FSize;
    int FRowLen;
    int FWidth;
    int FRows;
    std::vector<uint8_t> FRow, FInflated;
    int64_t FInflatedGot = 0;
    bool FShort = false;
    bool FDamaged = false; // codes that are none, runs past their row
    TCcittRefLine FRef; // empty: all white at the start of a strip
    int64_t FPos = 0;
    int64_t FBit = 0;
    void *FLzw = nullptr;
    int FIndex = 0;
};

class TPixelDecoder {
public:
    TPixelDecoder(TTIFFVars &V, TPxBitmap &Bitmap, TStream &Stream, int64_t Base, TPxMask *Mask,
                  TCodecProgress &Progress, TIOParamsVals &Params)
        : FV(V), FBmp(Bitmap), FStream(Stream), FBase(Base), FMask(Mask), FProgress(Progress), FParams(Params)
    {
        FW = V.ImageWidth;
        FH = V.ImageHeight;
        FS = std::max(V.SamplesPerPixel, 1);
        FB = V.BitsPerSample;
        FP = V.Photometric;
        FRps = V.RowsPerStrip > 0 ? std::min(V.RowsPerStrip, FH) : FH;
    }

    void Strips();
    void Tiles();

private:
    int RowLength(int Width, int Samples) const
    {
        if (FP == 6 && FS == 3 && FB == 8 && Samples == 3 && FV.YCbCrSubsampling[0] == 2 &&
            FV.YCbCrSubsampling[1] == 1)
            return (Width + 1) / 2 * 4; // Y0 Y1 Cb Cr for every two pixels
        return int((int64_t(Samples) * Width * FB + 7) / 8);
    }
    void DecodeBlock(const uint8_t *const *Data, const int64_t *Sizes, int Planes, int Width, int Rows, int Col,
                     int Row0);
    void DecodeJpegBlock(const uint8_t *Data, int64_t Size, int Col, int Row0, bool Single);
    const uint8_t *Unpack(const uint8_t *Row, int Samples, std::vector<uint8_t> &Out) const;
    void UndoPredictor(uint8_t *Row, int Width, int Stride) const;
    void ConvertRow(const uint8_t *U, int Count, int Col, int Y);
    TPxRGB MapColour(int Index) const;
    void RowDone();

    TTIFFVars &FV;
    TPxBitmap &FBmp;
    TStream &FStream;
    int64_t FBase;
    TPxMask *FMask;
    TCodecProgress &FProgress;
    TIOParamsVals &FParams;
    int FW = 0, FH = 0, FS = 1, FB = 1, FP = 0, FRps = 0;
    int FLastPercent = -1;
    std::vector<uint8_t> FTmp;
};

void TPixelDecoder::RowDone()
{
    ++FProgress.Val;
    if (FProgress.fnOnProgress && FH > 0) {
        const int percent = int(std::min<int64_t>(int64_t(FProgress.Val) * 100 / FH, 100));
        if (percent != FLastPercent) {
            FLastPercent = percent;
            FProgress.Report(percent);
        }
    }
}

TPxRGB TPixelDecoder::MapColour(int Index) const
{
    if (!FV.ColorMap.empty())
        return Index < int(FV.ColorMap.size()) ? FV.ColorMap[Index] : TPxRGB{};
    // No colour map: the indexes as grey levels.
    const int top = FB >= 1 && FB <= 8 ? (1 << FB) - 1 : 255;
    const uint8_t g = uint8_t(std::min(Index, top) * 255 / top);
    return TPxRGB{g, g, g};
}

// Unpacks samples below 8 bits to one byte each and scales grey levels to 8 bits.
const uint8_t *TPixelDecoder::Unpack(const uint8_t *Row, int Samples, std::vector<uint8_t> &Out) const
{
    const bool grey = FP == 0 || FP == 1;
    if (FB >= 8 || (FB == 1 && FP != 3) || (FB == 1 && IsCcitt(FV.Compression)))
        return Row;
    if (IsCcitt(FV.Compression) && FB != 4)
        return Row;
    Out.assign(size_t(Samples) + 16, 0);
    if (FB == 4) {
        for (int i = 0; i < Samples; ++i)
            Out[i] = uint8_t(i & 1 ? Row[i / 2] & 0x0F : Row[i / 2] >> 4);
    } else {
        int64_t bit = 0;
        for (int i = 0; i < Samples; ++i) {
            int v = 0;
            for (int k = 0; k < FB; ++k, ++bit)
                v = v << 1 | ((Row[bit >> 3] >> (7 - (bit & 7))) & 1);
            Out[i] = uint8_t(v);
        }
    }
    if (grey) {
        const int top = (1 << FB) - 1;
        for (int i = 0; i < Samples; ++i) {
            switch (FB) {
            case 4: Out[i] = uint8_t(Out[i] * 17); break;
            case 2: Out[i] = uint8_t(Out[i] * 85); break;
            case 7: Out[i] = uint8_t(Out[i] * 2); break;
            default: Out[i] = uint8_t((Out[i] * 255 + top / 2) / top); break;
            }
        }
    }
    return Out.data();
}

void TPixelDecoder::UndoPredictor(uint8_t *Row, int Width, int Stride) const
{
    const int c = FV.Compression;
    if (FV.Predictor != 2 || !(c == tcLzw || IsDeflate(c)))
        return;
    if (FB == 8) {
        for (int64_t i = Stride; i < int64_t(Width) * Stride; ++i)
            Row[i] = uint8_t(Row[i] + Row[i - Stride]);
    } else if (FB == 16) {
        const bool le = FV.LittleEndian;
        for (int64_t i = Stride; i < int64_t(Width) * Stride; ++i)
            Put16(Row + 2 * i, uint16_t(Get16(Row + 2 * i, le) + Get16(Row + 2 * (i - Stride), le)), le);
    }
}

void TPixelDecoder::ConvertRow(const uint8_t *U, int Count, int Col, int Y)
{
    if (Y < 0 || Y >= FBmp.Height() || Col >= FBmp.Width())
        return;
    Count = std::min(Count, FBmp.Width() - Col);
    if (Count <= 0)
        return;
    const TPxPixelFormat fmt = FBmp.PixelFormat();
    uint8_t *line = FBmp.ScanLine(Y);
    uint8_t *mask = FMask && !FV.IgnoreAlpha && Y < FMask->Height() && Col < FMask->Width()
                        ? FMask->ScanLine(Y) + Col
                        : nullptr;
    const int maskCount = mask ? std::min(Count, FMask->Width() - Col) : 0;
    const bool le = FV.LittleEndian;
    TIOParamsVals *params = &FParams;
    auto convert = [&](const void *In, int Kind, uint8_t *Out) {
        if (PixelConversionHook)
            PixelConversionHook(In, Kind, Out, pkBGR, Count, params);
    };

    if (fmt == px1g) {
        if (!((FP == 0 || FP == 1) && FS == 1 && FB == 1))
            return;
        const bool ccitt = IsCcitt(FV.Compression);
        // Decoded fax rows hold 1 for white; stored samples are white for 0 under WhiteIsZero.
        const bool invert = (FP == 0) != ccitt;
        for (int i = 0; i < Count; ++i) {
            int bit = (U[i >> 3] >> (7 - (i & 7))) & 1;
            if (invert)
                bit ^= 1;
            const int x = Col + i;
            if (bit)
                line[x >> 3] |= uint8_t(0x80 >> (x & 7));
            else
                line[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
        return;
    }

    uint8_t *out24 = fmt == px24RGB ? line + int64_t(Col) * 3 : nullptr;
    FTmp.resize(size_t(Count) * 6 + 16);
    uint8_t *tmp = FTmp.data();

    if (FP == 2 && FB == 8 && FS >= 3 && out24) {
        if (FS == 3 || (FS == 4 && FV.IgnoreAlpha) || (FS > 4 && FV.ExtraSamples.empty())) {
            for (int i = 0; i < Count; ++i)
                std::memcpy(tmp + 3 * i, U + int64_t(i) * FS, 3);
            convert(tmp, pkRGB, out24);
            return;
        }
        // Extra samples: unassociated alpha goes to the mask as it is,
        // associated alpha is divided out of the colours first.
        std::vector<int> extras = FV.ExtraSamples;
        if (extras.empty())
            extras.push_back(2); // four samples without the tag: alpha
        bool hasAlpha = false;
        for (int i = 0; i < Count; ++i) {
            const uint8_t *px = U + int64_t(i) * FS;
            uint8_t rgb[3] = {px[0], px[1], px[2]};
            for (int e = 0; e < int(extras.size()) && 3 + e < FS; ++e) {
                const int a = px[3 + e];
                if (extras[e] == 1) {
                    for (uint8_t &c : rgb)
                        c = uint8_t(std::min(c * 255 / std::max(a, 1), 255));
                }
                if ((extras[e] == 1 || extras[e] == 2) && !FV.IgnoreAlpha) {
                    if (mask && i < maskCount)
                        mask[i] = uint8_t(a);
                    hasAlpha = true;
                }
            }
            out24[3 * i] = rgb[2];
            out24[3 * i + 1] = rgb[1];
            out24[3 * i + 2] = rgb[0];
        }
        if (hasAlpha && mask)
            FMask->Full = false;
        return;
    }
    if (FP == 2 && FB == 16 && (FS == 3 || FS == 4)) {
        // A fourth sample is alpha unless the file says otherwise: to the mask
        // as its high byte, associated alpha divided out of the colours first.
        const int extra = FS == 4 && !FV.IgnoreAlpha ? (FV.ExtraSamples.empty() ? 2 : FV.ExtraSamples[0]) : 0;
        const bool alpha = extra == 1 || extra == 2;
        auto colour = [&](int i, int c) -> uint16_t {
            const uint16_t v = Get16(U + (int64_t(i) * FS + c) * 2, le);
            if (extra != 1)
                return v;
            const uint32_t a = std::max<uint32_t>(Get16(U + (int64_t(i) * FS + 3) * 2, le), 1);
            return uint16_t(std::min<uint32_t>(v * 65535u / a, 65535u));
        };
        if (fmt == px48RGB) {
            auto *o = reinterpret_cast<uint16_t *>(line) + int64_t(Col) * 3;
            for (int i = 0; i < Count; ++i)
                for (int c = 0; c < 3; ++c)
                    o[3 * i + c] = colour(i, c);
        } else if (out24) {
            const uint8_t *in = U;
            if (FS == 4) {
                for (int i = 0; i < Count; ++i)
                    for (int c = 0; c < 3; ++c)
                        Put16(tmp + 6 * i + 2 * c, colour(i, c), le);
                in = tmp;
            }
            convert(in, le ? pkRGB48 : pkRGB48BE, out24);
        }
        if (alpha && mask) {
            for (int i = 0; i < maskCount; ++i)
                mask[i] = uint8_t(Get16(U + (int64_t(i) * FS + 3) * 2, le) >> 8);
            FMask->Full = false;
        }
        // Samples as stored keep their alpha's 16 bits too.
        if (alpha && fmt == px48RGB && FBmp.HasAlphaChannel() && FBmp.AlphaChannel().PixelFormat() == px16g) {
            auto *a = reinterpret_cast<uint16_t *>(FBmp.AlphaChannel().ScanLine(Y)) + Col;
            for (int i = 0; i < Count; ++i)
                a[i] = Get16(U + (int64_t(i) * FS + 3) * 2, le);
        }
        return;
    }
    if (FP == 2 && FB == 16 && FS == 1 && out24) {
        for (int i = 0; i < Count; ++i) {
            const int v = Get16(U + 2 * i, true);
            out24[3 * i + 2] = uint8_t(((v >> 10) & 31) * 8);
            out24[3 * i + 1] = uint8_t(((v >> 5) & 31) * 8);
            out24[3 * i] = uint8_t((v & 31) * 8);
        }
        return;
    }
    if (FP == 3 && FS == 2 && FB == 8 && out24) {
        for (int i = 0; i < Count; ++i) {
            const TPxRGB c = MapColour(U[2 * i]);
            out24[3 * i] = c.b;
            out24[3 * i + 1] = c.g;
            out24[3 * i + 2] = c.r;
            if (mask && i < maskCount)
                mask[i] = uint8_t(255 - U[2 * i + 1]);
        }
        return;
    }
    if (FP == 3 && FB <= 8) {
        if (fmt == px8p) {
            for (int i = 0; i < Count; ++i)
                line[Col + i] = U[int64_t(i) * FS];
        } else if (out24) {
            for (int i = 0; i < Count; ++i) {
                const TPxRGB c = MapColour(U[int64_t(i) * FS]);
                out24[3 * i] = c.b;
                out24[3 * i + 1] = c.g;
                out24[3 * i + 2] = c.r;
            }
        }
        return;
    }
    if ((FP == 0 || FP == 1) && FS == 1 && FB >= 2 && FB <= 8) {
        const uint8_t flip = FP == 0 ? 0xFF : 0x00;
        if (fmt == px8g) {
            for (int i = 0; i < Count; ++i)
                line[Col + i] = U[i] ^ flip;
        } else if (out24) {
            for (int i = 0; i < Count; ++i)
                out24[3 * i] = out24[3 * i + 1] = out24[3 * i + 2] = U[i] ^ flip;
        }
        return;
    }
    if ((FP == 0 || FP == 1) && FS == 2 && FB == 8 && out24) {
        const uint8_t flip = FP == 0 ? 0xFF : 0x00;
        const bool associated = FV.ExtraSample == 1 && !FV.IgnoreAlpha;
        for (int i = 0; i < Count; ++i) {
            int v = U[2 * i];
            if (associated)
                v = std::min(v * 255 / std::max<int>(U[2 * i + 1], 1), 255);
            out24[3 * i] = out24[3 * i + 1] = out24[3 * i + 2] = uint8_t(v ^ flip);
            if (mask && i < maskCount)
                mask[i] = U[2 * i + 1];
        }
        if (mask)
            FMask->Full = false;
        return;
    }
    if ((FP == 0 || FP == 1) && FS == 1 && FB == 16) {
        if (fmt == px16g) {
            auto *o = reinterpret_cast<uint16_t *>(line) + Col;
            for (int i = 0; i < Count; ++i) {
                const uint16_t v = Get16(U + 2 * i, le);
                o[i] = FP == 0 ? uint16_t(~v) : v;
            }
        } else if (out24) {
            const int shift = FV.Software.compare(0, 15, "Look@Molli v1.1") == 0 ? 4 : 8;
            for (int i = 0; i < Count; ++i) {
                int v = Get16(U + 2 * i, le);
                if (FP == 0)
                    v = 65535 - v;
                out24[3 * i] = out24[3 * i + 1] = out24[3 * i + 2] = uint8_t(std::min(v >> shift, 255));
            }
        }
        return;
    }
    if (FP == 5 && FS >= 4 && (FB == 8 || (FB == 16 && FS == 4))) {
        uint8_t *dst = fmt == pxCMYK ? line + int64_t(Col) * 4 : tmp;
        for (int i = 0; i < Count; ++i)
            for (int c = 0; c < 4; ++c) {
                const uint8_t v = FB == 8 ? U[int64_t(i) * FS + c] : U[(int64_t(i) * 4 + c) * 2 + (le ? 1 : 0)];
                dst[4 * i + c] = uint8_t(~v);
            }
        if (fmt != pxCMYK && out24)
            convert(tmp, pkCMYKInverted, out24);
        return;
    }
    if (FP == 8 && FS == 3 && FB == 8 && out24) {
        // a* and b* are signed in the file
        for (int i = 0; i < Count; ++i) {
            tmp[3 * i] = U[3 * i];
            tmp[3 * i + 1] = uint8_t(U[3 * i + 1] ^ 0x80);
            tmp[3 * i + 2] = uint8_t(U[3 * i + 2] ^ 0x80);
        }
        convert(tmp, pkCIELab, out24);
        return;
    }
    if (FP == 8 && FS == 3 && FB == 16 && out24) {
        // 16-bit L* spans 0..65535, a* and b* are signed: rounded to 8 bits.
        for (int i = 0; i < Count; ++i) {
            const uint8_t *px = U + int64_t(i) * 6;
            tmp[3 * i] = uint8_t((Get16(px, le) * 255u + 32767u) / 65535u);
            for (int c = 1; c < 3; ++c) {
                const int v = int16_t(Get16(px + 2 * c, le));
                tmp[3 * i + c] = uint8_t(std::clamp((v + 128) >> 8, -128, 127) + 128);
            }
        }
        convert(tmp, pkCIELab, out24);
        return;
    }
    if (FP == 6 && FS == 3 && FB == 8 && out24) {
        if (FV.YCbCrSubsampling[0] != 2 || FV.YCbCrSubsampling[1] != 1) {
            FProgress.Abort(); // a subsampling we cannot lay out
            return;
        }
        for (int i = 0; i < Count; ++i) {
            const uint8_t *g = U + (i / 2) * 4;
            tmp[3 * i] = g[i & 1];
            tmp[3 * i + 1] = g[2];
            tmp[3 * i + 2] = g[3];
        }
        convert(tmp, pkThreeChannel, out24);
        return;
    }
    // Any other layout is refused rather than shown as an empty picture.
    FProgress.Abort();
}

void TPixelDecoder::DecodeBlock(const uint8_t *const *Data, const int64_t *Sizes, int Planes, int Width, int Rows,
                                int Col, int Row0)
{
    if (FV.Compression == tcJpeg) {
        DecodeJpegBlock(Data[0], Sizes[0], Col, Row0, FV.StripOffsets.size() <= 1 && FV.TileOffsets.empty());
        return;
    }
    const int samplesPerRow = Planes > 1 ? 1 : FS;
    if (int64_t(Width) * samplesPerRow * FB > MaxRowBits) {
        FProgress.Abort(); // no picture has rows this long
        return;
    }
    const int rowLen = RowLength(Width, samplesPerRow);
    if (rowLen <= 0 || Rows <= 0)
        return;
    std::vector<std::unique_ptr<TRowSource>> sources;
    for (int p = 0; p < Planes; ++p)
        sources.push_back(std::make_unique<TRowSource>(FV, Data[p], Sizes[p], rowLen, Width, Rows));
    const bool bilevel = FS == 1 && FB == 1;
    const int sampleBytes = FB == 16 ? 2 : 1;
    std::vector<uint8_t> unpacked[MaxPlanes];
    std::vector<uint8_t> interleaved;
    for (int r = 0; r < Rows && !FProgress.Aborted(); ++r) {
        if (bilevel && sources[0]->Exhausted()) {
            FParams.DataIncomplete = true; // the rows below are blank
            break;
        }
        const uint8_t *planeRows[MaxPlanes];
        for (int p = 0; p < Planes; ++p) {
            uint8_t *row = sources[p]->Next();
            if (!row) {
                FProgress.Abort();
                return;
            }
            UndoPredictor(row, Width, samplesPerRow);
            planeRows[p] = Unpack(row, Width * samplesPerRow, unpacked[p]);
        }
        const uint8_t *u = planeRows[0];
        if (Planes > 1) {
            interleaved.assign(size_t(Width) * Planes * sampleBytes + 16, 0);
            for (int p = 0; p < Planes; ++p)
                for (int i = 0; i < Width; ++i)
                    std::memcpy(&interleaved[(size_t(i) * Planes + p) * sampleBytes],
                                planeRows[p] + size_t(i) * sampleBytes, size_t(sampleBytes));
            u = interleaved.data();
        }
        ConvertRow(u, Width, Col, Row0 + r);
        RowDone();
    }
    for (const auto &Source : sources)
        if (Source->Short())
            FParams.DataIncomplete = true;
}

// Saves the size and resolution fields around a JPEG decode into the TIFF's parameters.
class TParamsGuard {
public:
    explicit TParamsGuard(TIOParamsVals &P)
        : FP(P), FDpiX(P.DpiX), FDpiY(P.DpiY), FW(P.Width), FH(P.Height), FOW(P.OriginalWidth),
          FOH(P.OriginalHeight)
    {
    }
    ~TParamsGuard()
    {
        FP.SetDpiX(FDpiX);
        FP.SetDpiY(FDpiY);
        FP.Width = FW;
        FP.Height = FH;
        FP.OriginalWidth = FOW;
        FP.OriginalHeight = FOH;
    }

private:
    TIOParamsVals &FP;
    int FDpiX, FDpiY, FW, FH, FOW, FOH;
};

void TPixelDecoder::DecodeJpegBlock(const uint8_t *Data, int64_t Size, int Col, int Row0, bool Single)
{
    TCustomMemoryStream stream(Data, Size);
    std::unique_ptr<TCustomMemoryStream> tables;
    if (!FV.JpegTables.empty())
        tables = std::make_unique<TCustomMemoryStream>(FV.JpegTables.data(), int64_t(FV.JpegTables.size()));
    TPxBitmap block;
    TCodecProgress quiet;
    quiet.Aborting = FProgress.Aborting;
    if (!Single)
        RowDone();
    {
        TParamsGuard guard(FParams);
        try {
            JpegDecodeStream(stream, tables.get(), block, FParams.NativePixelFormat, -1, true, false, true, false,
                             FP == 2, false, Single ? FProgress : quiet, FParams);
        } catch (...) {
            if (!tables)
                throw;
            return;
        }
    }
    if (FProgress.Aborted() || block.IsEmpty())
        return;
    // WhiteIsZero grey is stored inverted in its JPEG stream too.
    if (FP == 0 && (block.PixelFormat() == px24RGB || block.PixelFormat() == px8g))
        for (int y = 0; y < block.Height(); ++y) {
            uint8_t *row = block.ScanLine(y);
            const int n = block.Width() * (block.PixelFormat() == px24RGB ? 3 : 1);
            for (int i = 0; i < n; ++i)
                row[i] = uint8_t(~row[i]);
        }
    // An RGB block whose stream the decoder took for YCbCr comes raw, in stored
    // order; one it knew as RGB is in the bitmap's order already.
    if (FP == 2 && FParams.JpegColorSpace == jcsYCbCr && block.PixelFormat() == px24RGB)
        for (int y = 0; y < block.Height(); ++y)
            PxSwapRB(block.ScanLine(y), block.Width());
    block.CopyRectTo(FBmp, 0, 0, Col, Row0, block.Width(), block.Height());
}

void TPixelDecoder::Strips()
{
    const int64_t streamSize = FStream.GetSize();
    const int count = int(FV.StripOffsets.size());
    auto stripSize = [&](int i) -> int64_t { return i < int(FV.StripByteCounts.size()) ? FV.StripByteCounts[i] : 0; };

    if (FV.PlanarConfig == 2 && FS > 1) {
        const int planes = std::min(FS, MaxPlanes);
        const int perPlane = count / FS;
        int r = 0;
        for (int a = 0; a < perPlane && r < FH && !FProgress.Aborted(); ++a, r += FRps) {
            std::vector<uint8_t> data[MaxPlanes];
            const uint8_t *ptrs[MaxPlanes];
            int64_t sizes[MaxPlanes];
            for (int p = 0; p < planes; ++p) {
                const int i = p * perPlane + a;
                const int64_t offset = FV.StripOffsets[i] + FBase;
                int64_t size = stripSize(i);
                if (size <= 0)
                    size = streamSize - offset;
                data[p] = ReadBytes(FStream, offset, size);
                ptrs[p] = data[p].data();
                sizes[p] = int64_t(data[p].size());
            }
            if (FS > planes)
                continue; // more planes than kept: no pixels
            DecodeBlock(ptrs, sizes, planes, FW, std::min(FRps, FH - r), 0, r);
        }
        if (r < FH)
            FParams.DataIncomplete = true; // strips missing
        return;
    }

    int r = 0;
    for (int i = 0; i < count && r < FH && !FProgress.Aborted(); ++i, r += FRps) {
        const int64_t offset = FV.StripOffsets[i] + FBase;
        int64_t size = stripSize(i);
        if (FV.Compression == tcNone)
            size = std::max<int64_t>(size, int64_t(FS) * FW * FRps * (FB / 8));
        if (size == 0)
            size = streamSize - offset;
        if (size <= 0) {
            FParams.DataIncomplete = true; // a strip beyond the end of the file
            continue;
        }
        if (FV.Compression == tcNone && FRps == FH && FB == 8) {
            // One uncompressed strip: read row by row, no second copy of the image.
            const int64_t rowLen = RowLength(FW, FS);
            for (int y = 0; y < FH && !FProgress.Aborted(); ++y) {
                std::vector<uint8_t> row = ReadBytes(FStream, offset + y * rowLen, rowLen);
                const uint8_t *p = row.data();
                const int64_t n = int64_t(row.size());
                DecodeBlock(&p, &n, 1, FW, 1, 0, y);
            }
            continue;
        }
        std::vector<uint8_t> data = ReadBytes(FStream, offset, size);
        const uint8_t *p = data.data();
        const int64_t n = int64_t(data.size());
        DecodeBlock(&p, &n, 1, FW, std::min(FRps, FH - r), 0, r);
    }
    if (r < FH && !FProgress.Aborted())
        FParams.DataIncomplete = true; // strips missing
}

void TPixelDecoder::Tiles()
{
    const int tw = FV.TileWidth, th = FV.TileLength;
    if (tw <= 0 || th <= 0 || FV.PlanarConfig == 2) {
        FProgress.Abort();
        return;
    }
    const TPxPixelFormat fmt = FBmp.PixelFormat();
    if (fmt != px24RGB && fmt != px1g && fmt != px8g && fmt != px8p && fmt != px16g) {
        FProgress.Abort();
        return;
    }
    const bool fromStrips = FV.TileOffsets.empty();
    const std::vector<int64_t> &offsets = fromStrips ? FV.StripOffsets : FV.TileOffsets;
    const std::vector<int64_t> &counts = fromStrips ? FV.StripByteCounts : FV.TileByteCounts;
    const int64_t streamSize = FStream.GetSize();
    const int index = FParams.TiffTileIndex;
    const int first = index < 0 ? 0 : index;
    int64_t c = 0, r = 0;
    for (int i = first; i < int(offsets.size()) && r < FH && !FProgress.Aborted(); ++i) {
        const int64_t offset = offsets[i] + FBase;
        int64_t size = i < int(counts.size()) ? counts[i] : 0;
        if (size <= 0)
            size = streamSize - offset;
        std::vector<uint8_t> data = ReadBytes(FStream, offset, size);
        const uint8_t *p = data.data();
        const int64_t n = int64_t(data.size());
        if (n > 0) {
            if (FV.Compression == tcJpeg)
                DecodeJpegBlock(p, n, int(c), int(r), false);
            else
                DecodeBlock(&p, &n, 1, tw, th, int(c), int(r));
        } else {
            FParams.DataIncomplete = true; // a tile beyond the end of the file
        }
        if (index >= 0)
            break;
        c += tw;
        if (c >= FW) {
            c = 0;
            r += th;
        }
    }
    if (index < 0 && r < FH && !FProgress.Aborted())
        FParams.DataIncomplete = true; // tiles missing
}

// Old-style JPEG: the strips, or the one interchange stream, decoded as JPEG.
void DecodeOldJpeg(TTIFFVars &V, TPxBitmap &Bitmap, TStream &Stream, int64_t Base, TCodecProgress &Progress,
                   TIOParamsVals &Params)
{
    TIOParamsVals params;
    const int64_t streamSize = Stream.GetSize();
    const int rps = V.RowsPerStrip > 0 ? V.RowsPerStrip : V.ImageHeight;
    TCodecProgress quiet;
    quiet.Aborting = Progress.Aborting;
    if (!V.StripByteCounts.empty()) {
        try {
            Bitmap.Allocate(V.ImageWidth, V.ImageHeight, px24RGB);
        } catch (const Exception &) {
            Progress.Abort();
            return;
        }
        const int count = int(V.StripOffsets.size());
        for (int i = 0; i < count && !Progress.Aborted(); ++i) {
            TMemoryStream ms;
            if (V.JpegIFByteCount > 0) {
                const auto tables = ReadBytes(Stream, V.JpegIFOffset + Base, V.JpegIFByteCount);
                ms.Write(tables.data(), int64_t(tables.size()));
            }
            if (i > 0) {
                const auto lenBytes = ReadBytes(Stream, V.StripOffsets[0] + Base + 2, 2);
                if (lenBytes.size() == 2) {
                    const auto seg = ReadBytes(Stream, V.StripOffsets[0] + Base, (lenBytes[0] << 8 | lenBytes[1]) + 2);
                    ms.Write(seg.data(), int64_t(seg.size()));
                }
            }
            const int64_t off = V.StripOffsets[i] + Base;
            const int64_t n = i < int(V.StripByteCounts.size()) ? V.StripByteCounts[i] : 0;
            const auto strip = ReadBytes(Stream, off, std::min(n, streamSize - off));
            ms.Write(strip.data(), int64_t(strip.size()));
            ms.SetPosition(0);
            TPxBitmap block;
            // Chroma repeated over its block, as libtiff shows these files.
            const int rows = JpegDecodeStream(ms, nullptr, block, false, rps, false, true, true, false, false,
                                              false, count <= 1 ? Progress : quiet, params, false);
            if (rows > rps / 2 && Progress.Aborting)
                Progress.Aborting->store(false);
            if (rows < std::min<int64_t>(rps, V.ImageHeight - int64_t(rps) * i))
                Params.DataIncomplete = true;
            if (!block.IsEmpty() && int64_t(rps) * i < V.ImageHeight)
                block.CopyRectTo(Bitmap, 0, 0, 0, rps * i, block.Width(), block.Height());
            if (count > 1)
                Progress.Report(int(double(i) / count * 100));
        }
        return;
    }
    int64_t at = V.JpegIFOffset;
    if (at == 0 && !V.StripOffsets.empty())
        at = V.StripOffsets[0];
    at += Base;
    if (at < 0 || at >= streamSize)
        return;
    Stream.SetPosition(at);
    const int64_t length = JpegDataLength(Stream);
    if (length <= 0 || at + length > streamSize)
        return;
    const auto bytes = ReadBytes(Stream, at, length);
    TCustomMemoryStream ms(bytes.data(), int64_t(bytes.size()));
    JpegDecodeStream(ms, nullptr, Bitmap, false, -1, true, true, true, false, false, false, Progress, params, false);
    if (params.DataIncomplete)
        Params.DataIncomplete = true;
}

TPxPixelFormat ChoosePixelFormat(const TTIFFVars &V, const TIOParamsVals &Params)
{
    const int b = V.BitsPerSample, s = V.SamplesPerPixel, p = V.Photometric;
    if (b == 1 && s == 1 && p != 3)
        return px1g;
    if (!Params.NativePixelFormat)
        return px24RGB;
    if (b >= 2 && b <= 8 && s == 1 && p == 3)
        return px8p;
    if (b == 8 && s == 1 && (p == 0 || p == 1))
        return px8g;
    if (b == 16 && s == 1 && (p == 0 || p == 1))
        return px16g;
    if (b == 8 && s > 3 && p == 5)
        return pxCMYK;
    if (b == 16 && s == 4 && p == 5)
        return pxCMYK;
    if (b == 16 && (s == 3 || s == 4) && p == 2)
        return px48RGB;
    return px24RGB;
}

// The bytes of the strips or tiles that lie in the stream (a missing count
// runs to its end), and the pixels they could give at most by each coding's
// best ratio: raw samples at their size, a fax code bit a whole row, PackBits
// 128 bytes from 2, deflate 1032 bytes from 1, LZW a string of at most 4096
// bytes from each code of 9 bits or more (and no longer than the codes before
// it; our own decoder as TiffLzwMostBytes says), JPEG 64 pixels a bit. Tiles
// count whole.
bool DataCanFill(const TTIFFVars &V, TStream &Stream, int64_t Base)
{
    const bool Tiled = V.TileWidth > 0 || V.TileLength > 0;
    const std::vector<int64_t> &Offsets = Tiled ? V.TileOffsets : V.StripOffsets;
    const std::vector<int64_t> &Counts = Tiled ? V.TileByteCounts : V.StripByteCounts;
    const int64_t Size = Stream.GetSize();
    int64_t Held = 0;
    for (size_t i = 0; i < Offsets.size(); ++i) {
        const int64_t At = Offsets[i] + Base;
        if (Offsets[i] < 0 || At >= Size)
            continue;
        const int64_t Count = i < Counts.size() && Counts[i] > 0 ? Counts[i] : Size - At;
        Held = std::min<int64_t>(Held + std::min(Count, Size - At), int64_t(1) << 50);
    }
    const int64_t Bits = int64_t(std::max(V.BitsPerSample, 1)) * std::max(V.SamplesPerPixel, 1);
    const double Bytes = double(Held), PixelBits = double(Bits);
    double Most;
    if (V.Compression == tcNone) {
        Most = Bytes * 8 / PixelBits;
    } else if (V.Compression >= 2 && V.Compression <= 4) {
        Most = Bytes * 8 * std::max(V.ImageWidth, 1);
    } else if (V.Compression == tcPackBits) {
        Most = (std::floor(Bytes / 2) + 1) * 128 * 8 / PixelBits;
    } else if (V.Compression == tcAdobeDeflate || V.Compression == tcDeflate) {
        Most = (Bytes + 1) * 1032 * 8 / PixelBits;
    } else if (V.Compression == tcLzw && V.LzwDecompress == TiffLzwDecodeRow) {
        Most = double(TiffLzwMostBytes(Held * 8)) * 8 / PixelBits;
    } else if (V.Compression == tcLzw) {
        const double Codes = Bytes * 8 / 9 + 1;
        Most = std::min(Codes * (Codes + 1) / 2, Codes * 4096) * 8 / PixelBits;
    } else if (V.Compression == tcJpeg || V.Compression == tcOJpeg) {
        Most = Bytes * 8 * 64;
    } else {
        Most = Bytes * 8 * 4096;
    }
    // Tiles are decoded whole, their parts beyond the picture too.
    int64_t Pixels = int64_t(V.ImageWidth) * V.ImageHeight;
    if (V.TileWidth > 0 && V.TileLength > 0 && V.ImageWidth > 0 && V.ImageHeight > 0) {
        const int64_t Across = (int64_t(V.ImageWidth) + V.TileWidth - 1) / V.TileWidth * V.TileWidth;
        const int64_t Down = (int64_t(V.ImageHeight) + V.TileLength - 1) / V.TileLength * V.TileLength;
        Pixels = std::min<int64_t>(Across, INT_MAX) * std::min<int64_t>(Down, INT_MAX);
    }
    return Held > 0 && PxDataCanFill(Pixels, int64_t(std::min(Most, 9e18)));
}

} // namespace

bool TiffCheckPixels(TTIFFVars &Vars, bool ThumbnailMode, TCodecProgress &Progress, TIOParamsVals &Params)
{
    if ((Vars.ImageWidth <= 0 || Vars.ImageHeight <= 0) && !ThumbnailMode) {
        Progress.Abort();
        return false;
    }
    if (Vars.Compression == tcLzw) {
        Vars.LzwDecompress = Params.TiffLzwDecompress ? Params.TiffLzwDecompress : DefTiffLzwDecompress;
        if (!Vars.LzwDecompress) {
            Progress.Abort();
            return false;
        }
    }
    return true;
}

void TiffDecodePixels(TTIFFVars &Vars, TPxBitmap &Bitmap, TStream &Stream, int64_t Base,
                      std::unique_ptr<TPxMask> &AlphaMask, bool ThumbnailMode, TCodecProgress &Progress,
                      TIOParamsVals &Params)
{
    if (!TiffCheckPixels(Vars, ThumbnailMode, Progress, Params))
        return;
    // Signed and floating-point samples would show as wrong unsigned levels.
    if (Vars.SampleFormat == 2 || Vars.SampleFormat == 3) {
        Progress.Abort();
        return;
    }
    const int w = Vars.ImageWidth, h = Vars.ImageHeight, s = Vars.SamplesPerPixel;
    // A JPEG in interchange format (an EXIF thumbnail) states its own size.
    const bool OldJpeg =
        (Vars.Compression == tcOJpeg || (Vars.JpegIFOffset != 0 && Vars.Compression != tcLzw)) && Vars.JpegProc < 2;
    const bool Interchange = OldJpeg && Vars.JpegIFOffset != 0 && Vars.StripByteCounts.empty();
    if ((w <= 0 || h <= 0) && !Interchange)
        return;

    if (!Vars.IgnoreAlpha) {
        const bool wanted = (s == 4 && Vars.ExtraSample == 2) || (s > 3 && !Vars.ExtraSamples.empty()) ||
                            (s == 2 && Vars.BitsPerSample == 8) || (s == 4 && Vars.Photometric == 2);
        if (wanted && !AlphaMask)
            AlphaMask = std::make_unique<TPxMask>();
        if (AlphaMask) {
            try {
                AlphaMask->AllocateBits(w, h, 8);
            } catch (const Exception &) {
                Progress.Abort();
                return;
            }
            AlphaMask->Fill(255);
            AlphaMask->Full = true;
        }
    }

    const TPxDataAccess access = Bitmap.Access();
    Bitmap.SetAccess(iedWrite);
    struct TRestore {
        TPxBitmap &B;
        TPxDataAccess A;
        ~TRestore() { B.SetAccess(A); }
    } restore{Bitmap, access};

    if (ThumbnailMode && (w > ThumbnailLimit || h > ThumbnailLimit)) {
        Progress.Abort();
        return;
    }

    if (OldJpeg) {
        DecodeOldJpeg(Vars, Bitmap, Stream, Base, Progress, Params);
    } else {
        if (!SupportedCompression(Vars.Compression)) {
            Progress.Abort(); // a compression this reader does not know
            return;
        }
        if (!DataCanFill(Vars, Stream, Base)) {
            Params.DataIncomplete = true;
            Progress.Abort(); // strips or tiles that do not hold the picture declared
            return;
        }
        const TPxPixelFormat fmt = ChoosePixelFormat(Vars, Params);
        try {
            Bitmap.Allocate(w, h, fmt);
        } catch (const Exception &) {
            Progress.Abort();
            return;
        }
        if (fmt == px48RGB && s == 4 && AlphaMask) {
            TPxBitmap &A = Bitmap.AlphaChannel();
            A.Allocate(w, h, px16g);
            for (int y = 0; y < h; ++y)
                std::memset(A.ScanLine(y), 0xFF, size_t(A.Rowlen()));
        }
        if (fmt == px8p) {
            const int n = Vars.ColorMap.empty() ? 256 : std::min<int>(int(Vars.ColorMap.size()), 256);
            Bitmap.SetPaletteLength(n);
            for (int i = 0; i < n; ++i)
                Bitmap.Palette()[i] = Vars.ColorMap.empty() ? TPxRGB{uint8_t(i), uint8_t(i), uint8_t(i)}
                                                            : Vars.ColorMap[i];
        }
        TPixelDecoder decoder(Vars, Bitmap, Stream, Base, Vars.IgnoreAlpha ? nullptr : AlphaMask.get(), Progress,
                              Params);
        if (Vars.TileWidth > 0 || Vars.TileLength > 0)
            decoder.Tiles();
        else
            decoder.Strips();
    }

    if (Params.TiffAutoOrient)
        PxOrientBitmap(Bitmap, AlphaMask.get(), Vars.Orientation);
}
