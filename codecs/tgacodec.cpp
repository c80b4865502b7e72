#include "codecs/tgacodec.h"

#include "codecs/neuralquant.h"
#include "codecs/pixkitio.h"
#include "codecs/pxcodecio.h"
#include "codecs/pxformats.h"
#include "processing/imageproc/pixkitproc_bilevel.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "platform/rtl/DateTime.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int HeaderSize = 18;
constexpr int FooterSize = 26;
constexpr int ExtensionSize = 495;
const char Signature[] = "TRUEVISION-XFILE."; // 17 characters, a zero byte follows in the file

struct THeader {
    int IdLength, MapType, ImageType, MapFirst, MapLength, MapEntry, XOrigin, YOrigin, Width, Height, Depth,
        Descriptor;
};

THeader ParseHeader(const uint8_t *h)
{
    return THeader{h[0], h[1], h[2], PxGetLE16(h + 3), PxGetLE16(h + 5), h[7], PxGetLE16(h + 8),
                   PxGetLE16(h + 10), PxGetLE16(h + 12), PxGetLE16(h + 14), h[16], h[17]};
}

bool TypeOk(int T) { return (T >= 1 && T <= 3) || (T >= 9 && T <= 11); }
bool DepthOk(int D) { return D == 1 || D == 4 || D == 8 || D == 15 || D == 16 || D == 24 || D == 32; }

// A 5-bit sample to 8 bits over the whole range: 31 is white.
uint8_t Scale5(unsigned v) { return uint8_t((v & 31) * 255 / 31); }

// A 5-5-5 value (the top bit is not colour).
TPxRGB Rgb555(unsigned v) { return TPxRGB{Scale5(v), Scale5(v >> 5), Scale5(v >> 10)}; }

AnsiString FieldText(const uint8_t *p, int Max)
{
    AnsiString s;
    for (int i = 0; i < Max && p[i]; ++i)
        s += char(p[i]);
    return s;
}

void ReadExtension(const uint8_t *e, TIOParamsVals &P)
{
    P.TgaAuthor = FieldText(e + 2, 41);
    P.TgaJobName = FieldText(e + 379, 41);
    const int mo = PxGetLE16(e + 367), d = PxGetLE16(e + 369), y = PxGetLE16(e + 371);
    const int hh = PxGetLE16(e + 373), mi = PxGetLE16(e + 375), ss = PxGetLE16(e + 377);
    TDateTime Day = 0;
    if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && y >= 1 && y <= 2499 && hh < 24 && mi < 60 && ss < 60 &&
        TryEncodeDate(y, mo, d, Day))
        P.TgaDate = Day + EncodeTime(hh, mi, ss, 0);
    P.TgaKeyColor = TPxRGB{e[473], e[472], e[471]};
    const int an = PxGetLE16(e + 474), ad = PxGetLE16(e + 476), gn = PxGetLE16(e + 478), gd = PxGetLE16(e + 480);
    if (an && ad)
        P.TgaAspectRatio = double(an) / ad;
    if (gn && gd)
        P.TgaGamma = double(gn) / gd;
}

// Pixel units of one stored row and their size: packed bytes for 1 and 4
// bits, pixels otherwise.
int UnitBytes(int Depth) { return Depth <= 8 ? 1 : (Depth + 7) / 8; }
int UnitsPerRow(int Depth, int Width)
{
    return Depth == 1 ? (Width + 7) / 8 : Depth == 4 ? (Width + 1) / 2 : Width;
}

// Hands out stored rows, decoding run-length packets that may run on into
// the next row.
class TTgaRowSource {
public:
    TTgaRowSource(TPxByteReader &R, int Depth, bool Rle) : FR(R), FUnit(UnitBytes(Depth)), FRle(Rle) {}
    // Fills Units units; false when the data ended (the rest is zero).
    bool Next(uint8_t *Out, int Units)
    {
        if (!FRle) {
            const int64_t n = int64_t(Units) * FUnit;
            const int64_t got = FR.Read(Out, n);
            if (got < n)
                std::memset(Out + got, 0, size_t(n - got));
            return got == n;
        }
        for (int i = 0; i < Units; ++i) {
            uint8_t *o = Out + size_t(i) * FUnit;
            if (FCount == 0) {
                uint8_t h;
                if (!FR.Get(h) || (h & 0x80 && FR.Read(FValue, FUnit) < FUnit)) {
                    std::memset(o, 0, size_t(Units - i) * FUnit);
                    return false;
                }
                FRun = h & 0x80;
                FCount = (h & 0x7F) + 1;
            }
            if (FRun) {
                std::memcpy(o, FValue, size_t(FUnit));
            } else if (FR.Read(o, FUnit) < FUnit) {
                std::memset(o, 0, size_t(Units - i) * FUnit);
                return false;
            }
            --FCount;
        }
        return true;
    }

private:
    TPxByteReader &FR;
    int FUnit;
    bool FRle;
    bool FRun = false;
    int FCount = 0;
    uint8_t FValue[4] = {};
};

void Mirror(uint8_t *Row, int Width, int Bytes)
{
    for (int a = 0, b = Width - 1; a < b; ++a, --b)
        for (int k = 0; k < Bytes; ++k)
            std::swap(Row[a * Bytes + k], Row[b * Bytes + k]);
}

// Run-length encodes Count pixels of Size bytes.
void EncodeRle(const uint8_t *Px, int Count, int Size, std::vector<uint8_t> &Out)
{
    auto same = [&](int a, int b) { return std::memcmp(Px + a * Size, Px + b * Size, size_t(Size)) == 0; };
    int i = 0;
    while (i < Count) {
        int run = 1;
        while (i + run < Count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            Out.push_back(uint8_t(0x80 | (run - 1)));
            Out.insert(Out.end(), Px + i * Size, Px + (i + 1) * Size);
            i += run;
            continue;
        }
        // Raw packets hold at most 127 pixels, 128 when the packet ends the row.
        const int most = Count - i == 128 ? 128 : 127;
        int n = 1;
        while (i + n < Count && n < most && !(i + n + 1 < Count && same(i + n, i + n + 1)))
            ++n;
        Out.push_back(uint8_t(n - 1));
        Out.insert(Out.end(), Px + i * Size, Px + (i + n) * Size);
        i += n;
    }
}

} // namespace

void TgaRatioFields(double Value, uint16_t &Numerator, uint16_t &Denominator)
{
    if (!(Value > 0)) {
        Numerator = Denominator = 0;
        return;
    }
    double d = 10000;
    if (Value * d > 65535)
        d = std::max(1.0, std::floor(65535 / Value));
    Numerator = uint16_t(std::min(65535.0, std::trunc(Value * d + 1e-7)));
    Denominator = uint16_t(d);
}

bool TgaProbeStream(TStream &Stream)
{
    const int64_t at = Stream.GetPosition();
    uint8_t h[HeaderSize];
    const int64_t got = Stream.Read(h, HeaderSize);
    Stream.SetPosition(at);
    if (got < HeaderSize)
        return false;
    const THeader H = ParseHeader(h);
    return TypeOk(H.ImageType) && DepthOk(H.Depth) && H.MapType <= 1 && H.Width && H.Height;
}

void TgaDecodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, bool IgnoreAlpha,
                     std::unique_ptr<TPxMask> &Mask, bool ParamsOnly, TCodecProgress &Progress)
{
    const int64_t start = Stream.GetPosition();
    const int64_t size = Stream.GetSize();
    Params.TgaAuthor.clear();
    Params.TgaJobName.clear();
    Params.TgaDate = Now();
    Params.TgaKeyColor = TPxRGB{};
    Params.TgaAspectRatio = 1.0;
    Params.TgaGamma = 2.2;
    if (size - start >= HeaderSize + FooterSize) {
        uint8_t f[FooterSize];
        Stream.SetPosition(size - FooterSize);
        if (Stream.Read(f, FooterSize) == FooterSize && std::memcmp(f + 8, Signature, 17) == 0) {
            const uint32_t ext = PxGetLE32(f);
            uint8_t e[ExtensionSize];
            if (ext != 0 && start + int64_t(ext) + ExtensionSize <= size) {
                Stream.SetPosition(start + ext);
                if (Stream.Read(e, ExtensionSize) == ExtensionSize)
                    ReadExtension(e, Params);
            }
        }
    }
    Stream.SetPosition(start);
    TPxByteReader R(Stream);
    uint8_t hb[HeaderSize];
    if (R.Read(hb, HeaderSize) < HeaderSize) {
        Progress.Abort();
        return;
    }
    const THeader H = ParseHeader(hb);
    const bool mapOk = H.MapType == 0 ||
                       (H.MapType == 1 && (H.MapEntry == 15 || H.MapEntry == 16 || H.MapEntry == 24 || H.MapEntry == 32));
    if (!TypeOk(H.ImageType) || !DepthOk(H.Depth) || !mapOk || H.Width == 0 || H.Height == 0) {
        Progress.Abort();
        return;
    }
    Params.TgaXPos = H.XOrigin;
    Params.TgaYPos = H.YOrigin;
    std::vector<char> id(size_t(H.IdLength));
    if (R.Read(id.data(), H.IdLength) < H.IdLength) {
        Progress.Abort();
        return;
    }
    Params.TgaImageName.assign(id.begin(), id.end());
    while (!Params.TgaImageName.empty() && Params.TgaImageName.back() == '\0')
        Params.TgaImageName.pop_back();

    std::array<TPxRGB, 256> Pal;
    std::array<uint8_t, 256> PalAlpha;
    PalAlpha.fill(255);
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            for (int l = 0; l < 4; ++l)
                Pal[size_t(j * 32 + k * 4 + l)] = TPxRGB{uint8_t(l * 64 + 60), uint8_t(k * 32 + 28), uint8_t(j * 32 + 28)};
    const bool palAlpha = H.MapType == 1 && H.MapEntry == 32;
    // Black-and-white images of 16 bits a pixel are a grey byte and an alpha byte.
    const bool greyAlpha = H.Depth == 16 && (H.ImageType == 3 || H.ImageType == 11);
    if (H.MapType == 1) {
        const int eb = (H.MapEntry + 7) / 8;
        for (int i = 0; i < H.MapLength; ++i) {
            uint8_t e[4] = {};
            if (R.Read(e, eb) < eb) {
                Params.DataIncomplete = true;
                Progress.Abort();
                return;
            }
            const int idx = H.MapFirst + i;
            if (idx >= 256)
                continue; // past the palette: skipped
            if (eb == 2) {
                const unsigned v = PxGetLE16(e);
                Pal[size_t(idx)] = Rgb555(v);
            } else {
                Pal[size_t(idx)] = TPxRGB{e[0], e[1], e[2]};
                if (eb == 4)
                    PalAlpha[size_t(idx)] = e[3];
            }
        }
    } else if (H.Depth == 8) {
        for (int i = 0; i < 256; ++i)
            Pal[size_t(i)] = TPxRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    } else if (H.Depth == 1) {
        Pal[0] = TPxRGB{0, 0, 0};
        Pal[1] = TPxRGB{255, 255, 255};
    }

    switch (H.Depth) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 4: Params.BitsPerSample = 4, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    case 15:
    case 16:
        if (greyAlpha)
            Params.BitsPerSample = 8, Params.SamplesPerPixel = 2;
        else
            Params.BitsPerSample = 5, Params.SamplesPerPixel = 3;
        break;
    case 24: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    default: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
    }
    Params.TgaCompressed = H.ImageType >= 9;
    Params.TgaGrayLevel = H.Depth == 8 && H.MapType == 0;
    Params.ColorMap.clear();
    if (H.MapType == 1)
        Params.ColorMap.assign(Pal.begin(), Pal.begin() + std::min(H.MapLength, 256));
    const int w = H.Width, h = H.Height;
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    Params.SetUnstatedDpi();
    if (ParamsOnly)
        return;
    // A short file keeps the rows it has, but a declared size far beyond what
    // its data could fill (a raw unit per unit, a packet of 2 bytes or more
    // per 128 units) is not allocated.
    {
        const int64_t dataLeft = std::max<int64_t>(0, size - R.Position());
        const int unitBytes = UnitBytes(H.Depth);
        const int64_t units = H.ImageType >= 9 ? dataLeft / (1 + unitBytes) * 128 : dataLeft / unitBytes;
        const int64_t perUnit = H.Depth == 1 ? 8 : H.Depth == 4 ? 2 : 1;
        if (!PxDataCanFill(int64_t(w) * h, units * perUnit)) {
            Params.DataIncomplete = true;
            Progress.Abort();
            return;
        }
    }
    if (!PxAllocateOrAbort(Bitmap, w, h, H.Depth == 1 ? px1g : px24RGB, Progress))
        return;
    const bool alpha = !IgnoreAlpha && (H.Depth == 32 || palAlpha || greyAlpha);
    if (alpha) {
        if (!Mask)
            Mask = std::make_unique<TPxMask>();
        Mask->AllocateBits(w, h, 8);
        Mask->Fill(255);
        Mask->Full = false;
    }

    const bool topDown = H.Descriptor & 0x20, mirrored = H.Descriptor & 0x10;
    const int units = UnitsPerRow(H.Depth, w);
    std::vector<uint8_t> raw(size_t(units) * UnitBytes(H.Depth));
    std::vector<uint8_t> bgr(size_t(w) * 3), arow(size_t(w), 255);
    TTgaRowSource Source(R, H.Depth, H.ImageType >= 9);
    for (int r = 0; r < h && !Progress.Aborted(); ++r) {
        const bool whole = Source.Next(raw.data(), units);
        const int y = topDown ? r : h - 1 - r;
        if (H.Depth == 1) {
            uint8_t *row = Bitmap.ScanLine(y);
            if (mirrored)
                for (int x = 0; x < w; ++x)
                    PxSetBit(row, x, PxGetBit(raw.data(), w - 1 - x));
            else
                std::memcpy(row, raw.data(), raw.size());
        } else {
            for (int x = 0; x < w; ++x) {
                TPxRGB c;
                uint8_t a = 255;
                const uint8_t *u = raw.data() + size_t(x) * UnitBytes(H.Depth);
                switch (H.Depth) {
                case 4: {
                    const int idx = x & 1 ? raw[size_t(x / 2)] & 15 : raw[size_t(x / 2)] >> 4;
                    c = Pal[size_t(idx)], a = PalAlpha[size_t(idx)];
                    break;
                }
                case 8: c = Pal[u[0]], a = PalAlpha[u[0]]; break;
                case 15:
                case 16:
                    if (greyAlpha)
                        c = TPxRGB{u[0], u[0], u[0]}, a = u[1];
                    else
                        c = Rgb555(PxGetLE16(u));
                    break;
                case 24: c = TPxRGB{u[0], u[1], u[2]}; break;
                default: c = TPxRGB{u[0], u[1], u[2]}, a = u[3]; break;
                }
                bgr[size_t(x) * 3] = c.b, bgr[size_t(x) * 3 + 1] = c.g, bgr[size_t(x) * 3 + 2] = c.r;
                arow[size_t(x)] = a;
            }
            if (mirrored) {
                Mirror(bgr.data(), w, 3);
                Mirror(arow.data(), w, 1);
            }
            std::memcpy(Bitmap.ScanLine(y), bgr.data(), bgr.size());
            if (alpha)
                std::memcpy(Mask->ScanLine(y), arow.data(), arow.size());
        }
        Progress.Report(int(int64_t(r + 1) * 100 / h));
        if (!whole) {
            Params.DataIncomplete = true; // the rows below are blank
            break;
        }
    }
    if (alpha) {
        Mask->SyncFull();
        if (Mask->Full)
            Mask.reset();
    }
}

void TgaEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, const TPxMask *Mask,
                     TCodecProgress &Progress)
{
    const TPxPixelFormat fmt = Bitmap.PixelFormat();
    if ((fmt != px24RGB && fmt != px1g) || Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    const int64_t start = Stream.GetPosition();
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // What the parameters ask for: two levels, 16 or 256 colours, else 24 bits
    // (32 with a mask that is not full). The format has no 1- or 4-bit
    // images that readers know: two levels go out as 8-bit grey and 16
    // colours as an 8-bit colour-mapped image with a 16-entry map.
    int asked = 24;
    if (Params.SamplesPerPixel == 1 && (Params.BitsPerSample == 1 || Params.BitsPerSample == 4 ||
                                        Params.BitsPerSample == 8))
        asked = Params.BitsPerSample;
    else if (Mask && !Mask->Full && Mask->Width() == w && Mask->Height() == h)
        asked = 32;
    const int depth = asked == 1 || asked == 4 ? 8 : asked;
    if (depth == 32)
        Params.TgaCompressed = false;
    const bool rle = Params.TgaCompressed;
    const bool twoLevels = asked == 1;
    const bool grey = twoLevels || (depth == 8 && Params.TgaGrayLevel);
    const int colours = asked == 4 ? 16 : 256;

    // The picture at the output depth.
    std::unique_ptr<TPxBitmap> Work;
    const TPxBitmap *Src = &Bitmap;
    std::vector<TPxRGB> Pal;
    std::unique_ptr<TPxQuantizer> Quant;
    if (twoLevels && fmt != px1g) {
        TPxRGB a, b;
        Work = PxMakeBilevel(Bitmap, a, b);
        if (!Work) {
            Work = std::make_unique<TPxBitmap>();
            Work->AssignImage(Bitmap);
            Work->SetPixelFormat(px1g);
        }
        Src = Work.get();
    } else if (depth == 8 && !twoLevels && fmt == px1g) {
        Work = std::make_unique<TPxBitmap>();
        Work->AssignImage(Bitmap);
        Work->SetPixelFormat(px24RGB);
        Src = Work.get();
    }
    if (depth == 8 && !twoLevels) {
        Pal.assign(size_t(colours), TPxRGB{});
        Quant = std::make_unique<TPxQuantizer>(*Src, Pal.data(), colours);
        Params.ColorMap = Pal;
    }

    AnsiString name = Params.TgaImageName.substr(0, 254);
    std::vector<uint8_t> D(HeaderSize, 0);
    D[0] = uint8_t(name.size() + 1);
    D[17] = uint8_t(0x20 | (depth == 32 ? 8 : 0));
    if (depth == 8) {
        D[1] = grey ? 0 : 1;
        D[2] = uint8_t((grey ? 3 : 1) + (rle ? 8 : 0));
        if (!grey) {
            PxPutLE16(&D[5], unsigned(colours));
            D[7] = 24;
        }
    } else {
        D[2] = uint8_t(2 + (rle ? 8 : 0));
    }
    PxPutLE16(&D[8], unsigned(Params.TgaXPos));
    PxPutLE16(&D[10], unsigned(Params.TgaYPos));
    PxPutLE16(&D[12], unsigned(w));
    PxPutLE16(&D[14], unsigned(h));
    D[16] = uint8_t(depth);
    D.insert(D.end(), name.begin(), name.end());
    D.push_back(0);
    if (depth == 8 && !grey)
        for (const TPxRGB &c : Pal)
            D.push_back(c.b), D.push_back(c.g), D.push_back(c.r);
    Stream.WriteBuffer(D.data(), int64_t(D.size()));

    const int pixelBytes = depth == 32 ? 4 : depth == 24 ? 3 : 1;
    // A 1-bit picture widened to 24 bits: a set bit is white.
    const TPxRGB BlackWhite[2] = {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}};
    std::vector<uint8_t> row(size_t(w) * 4 + 8), out;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        const uint8_t *s = Src->ScanLine(y);
        std::fill(row.begin(), row.end(), 0);
        int bytes = 0;
        if (twoLevels) {
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = PxGetBit(s, x) ? 255 : 0;
            bytes = w;
        } else if (depth == 32) {
            const uint8_t *m = Mask->ScanLine(y);
            for (int x = 0; x < w; ++x)
                std::memcpy(&row[size_t(x) * 4], s + x * 3, 3), row[size_t(x) * 4 + 3] = m[x];
            bytes = w * 4;
        } else {
            bytes = PxConvertRowDepth(s, row.data(), Src->BitCount(), depth, uint16_t(w), BlackWhite, 2, Quant.get());
            if (grey)
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = uint8_t(PxRGBToGray(Pal[row[size_t(x)]]));
        }
        out.clear();
        if (rle)
            EncodeRle(row.data(), w, pixelBytes, out);
        else
            out.assign(row.begin(), row.begin() + bytes);
        Stream.WriteBuffer(out.data(), int64_t(out.size()));
        Progress.Report(int(int64_t(y + 1) * 100 / h));
    }

    const int64_t extAt = Stream.GetPosition();
    std::vector<uint8_t> E(ExtensionSize, 0);
    PxPutLE16(&E[0], ExtensionSize);
    const AnsiString author = Params.TgaAuthor.substr(0, 40), job = Params.TgaJobName.substr(0, 40);
    std::memcpy(&E[2], author.data(), author.size());
    std::memcpy(&E[379], job.data(), job.size());
    uint16_t yy, mo, dd, hh, mi, ss, ms;
    DecodeDate(Params.TgaDate, yy, mo, dd);
    DecodeTime(Params.TgaDate, hh, mi, ss, ms);
    const uint16_t when[6] = {mo, dd, yy, hh, mi, ss};
    for (int i = 0; i < 6; ++i)
        PxPutLE16(&E[size_t(367 + 2 * i)], when[i]);
    E[471] = Params.TgaKeyColor.r, E[472] = Params.TgaKeyColor.g, E[473] = Params.TgaKeyColor.b;
    uint16_t n, d;
    TgaRatioFields(Params.TgaAspectRatio, n, d);
    PxPutLE16(&E[474], n), PxPutLE16(&E[476], d);
    TgaRatioFields(Params.TgaGamma, n, d);
    PxPutLE16(&E[478], n), PxPutLE16(&E[480], d);
    Stream.WriteBuffer(E.data(), int64_t(E.size()));
    std::vector<uint8_t> F(8, 0);
    PxPutLE32(&F[0], uint32_t(extAt - start));
    F.insert(F.end(), Signature, Signature + 18);
    Stream.WriteBuffer(F.data(), int64_t(F.size()));
}

void RegisterTgaCodec()
{
    TPxCodecRoutines R;
    R.FileType = fcTga;
    R.Read = [](TPxReadRequest &Q) -> int {
        std::unique_ptr<TPxMask> Mask;
        TgaDecodeStream(Q.Stream, Q.Bitmap, Q.Params, Q.ParamsOnly, Mask, Q.ParamsOnly, Q.Progress);
        Q.AlphaMask = PxMaskToAlpha(Mask.get());
        return 0;
    };
    R.Write = [](TPxWriteRequest &Q) {
        const std::unique_ptr<TPxMask> Mask = PxAlphaToMask(Q.Bitmap);
        TgaEncodeStream(Q.Stream, Q.Bitmap, Q.Params, Mask.get(), Q.Progress);
    };
    R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(R);
    PxRegisterProbe(TPxProbeSlot::Tga, TgaProbeStream);
}
