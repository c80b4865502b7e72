#include "codecs/gifcodec.h"

#include "codecs/giflzw.h"
#include "codecs/neuralquant.h"
#include "processing/imageproc/pixkitproc_bilevel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

using TColorTable = std::array<TPxRGB, 256>;

bool ReadExact(TStream &Stream, void *Buffer, int64_t Count)
{
    return Stream.Read(Buffer, Count) == Count;
}

int ReadByte(TStream &Stream)
{
    uint8_t b = 0;
    return Stream.Read(&b, 1) == 1 ? b : -1;
}

// Skips data sub-blocks up to the empty one; false when the stream ended first.
bool SkipSubBlocks(TStream &Stream, int64_t Size)
{
    for (;;) {
        const int n = ReadByte(Stream);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (Stream.Seek(n, TSeekOrigin::soCurrent) > Size)
            return false;
    }
}

// Reads Count entries of red, green, blue into Table as blue, green, red;
// entries the stream does not hold stay black.
void ReadColorTable(TStream &Stream, int Count, TColorTable &Table)
{
    Table.fill(TPxRGB{});
    uint8_t raw[768] = {};
    const int64_t got = Stream.Read(raw, int64_t(Count) * 3);
    for (int i = 0; i < Count && (i + 1) * 3 <= got; ++i)
        Table[size_t(i)] = TPxRGB{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
}

uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// True when the image data at Start (code size, sub-blocks) ends with its
// empty sub-block inside the stream. The position is kept.
bool DataComplete(TStream &Stream, int64_t Start, int64_t Size)
{
    const int64_t at = Stream.GetPosition();
    Stream.SetPosition(Start + 1);
    const bool ok = SkipSubBlocks(Stream, Size) && Stream.GetPosition() <= Size;
    Stream.SetPosition(at);
    return ok;
}

TGifLzwDecompressProc DecompressHook(const TIOParamsVals &Params)
{
    return Params.GifLzwDecompress ? Params.GifLzwDecompress : DefGifLzwDecompress;
}

TGifLzwCompressProc CompressHook(const TIOParamsVals &Params)
{
    return Params.GifLzwCompress ? Params.GifLzwCompress : DefGifLzwCompress;
}

// What the graphic control extension of the wanted frame said.
struct TGraphicControl {
    uint8_t Flags = 0;
    int Delay = 0;
    int TranspIndex = 0;
};

void ReadFrame(TStream &Stream, TPxBitmap &Bitmap, bool NoMask, std::unique_ptr<TPxMask> &Mask, bool ParamsOnly,
               TCodecProgress &Progress, TIOParamsVals &Params, const uint8_t *Desc, const TColorTable &Global,
               int GlobalBits, const TGraphicControl &Gce, int64_t Size)
{
    const int x = Le16(Desc), y = Le16(Desc + 2), w = Le16(Desc + 4), h = Le16(Desc + 6);
    const uint8_t flags = Desc[8];
    const bool hasLocal = flags & 0x80;
    const int localBits = (flags & 7) + 1;
    TColorTable Local{};
    if (hasLocal)
        ReadColorTable(Stream, 1 << localBits, Local);

    Progress.Report(30);
    if (Progress.Aborted())
        return;
    const TColorTable &Table = hasLocal ? Local : Global;
    Params.GifTranspColor = Table[size_t(Gce.TranspIndex)];
    Params.GifXPos = x;
    Params.GifYPos = y;
    Params.Width = Params.OriginalWidth = w;
    Params.Height = Params.OriginalHeight = h;
    Params.GifDelayTime = Gce.Delay;
    Params.GifFlagTranspColor = Gce.Flags & 1;
    Params.GifInterlaced = flags & 0x40;
    Params.GifAction = uint8_t((Gce.Flags >> 2) & 7);

    std::vector<uint8_t> Index;
    bool truncated = false;
    if (ParamsOnly) {
        if (ReadByte(Stream) >= 0)
            SkipSubBlocks(Stream, Size);
    } else {
        const int64_t pixels = int64_t(w) * h;
        // A frame larger than the data left can describe is refused before
        // anything is allocated for it.
        const double decodable = GifDecodablePixels(std::max<int64_t>(0, Size - Stream.GetPosition()));
        if (pixels > PxMaxPixelCount || double(pixels) > decodable) {
            if (pixels <= PxMaxPixelCount)
                Params.DataIncomplete = true; // the file ends before such a frame could
            Progress.Abort();
            return;
        }
        const TGifLzwDecompressProc Decode = DecompressHook(Params);
        try {
            Index.assign(size_t(pixels), 0);
        } catch (const std::bad_alloc &) {
            Progress.Abort();
            return;
        }
        const int64_t before = Stream.GetPosition();
        // The built-in decoder says how far its data reached; a hook of the
        // caller's cannot.
        int64_t reached = pixels;
        if (Decode == GifLzwDecode)
            reached = GifLzwDecodeCount(Stream, h, w, Index.data(), Params.GifInterlaced);
        else if (Decode)
            Decode(Stream, h, w, Index.data(), Params.GifInterlaced);
        if (!Decode || Stream.GetPosition() == before) {
            Progress.Abort();
            return;
        }
        truncated = !DataComplete(Stream, before, Size);
        if (truncated || reached < pixels)
            Params.DataIncomplete = true; // the rest of the frame is index 0
        Progress.Report(70);
        if (Progress.Aborted())
            return;
    }

    const int bits = hasLocal ? localBits : GlobalBits;
    Params.BitsPerSample = bits;
    Params.ColorMap.assign(Table.begin(), Table.begin() + (1 << bits));
    if (ParamsOnly)
        return;

    const TPxRGB Black{0, 0, 0}, White{255, 255, 255};
    const bool twoColour = bits == 1 && Params.ColorMap.size() == 2 && Params.ColorMap[0] == Black &&
                           Params.ColorMap[1] == White;
    if (!twoColour && (w > 65000 || h > 65000) && Size - Stream.GetPosition() < 2000) {
        Progress.Abort();
        return;
    }
    if (twoColour)
        Bitmap.Allocate(w, h, px1g);
    else if (Params.NativePixelFormat) {
        Bitmap.Allocate(w, h, px8p);
        Bitmap.Palette() = Params.ColorMap;
        Bitmap.PaletteUsed = int(Params.ColorMap.size());
    } else
        Bitmap.Allocate(w, h, px24RGB);

    const bool transparent = Params.GifFlagTranspColor;
    TPxMask *M = nullptr;
    if (transparent && !NoMask) {
        if (!Mask)
            Mask = std::make_unique<TPxMask>();
        Mask->AllocateBits(w, h, 8);
        Mask->Fill(255);
        M = Mask.get();
    }
    bool anyTransparent = false;
    for (int row = 0; row < h; ++row) {
        const uint8_t *src = Index.data() + int64_t(row) * w;
        uint8_t *dst = Bitmap.ScanLine(row);
        if (twoColour) {
            std::memset(dst, 0, size_t((w + 7) / 8));
            for (int i = 0; i < w; ++i)
                if (src[i] & 1)
                    dst[i >> 3] |= uint8_t(0x80 >> (i & 7));
        } else if (Params.NativePixelFormat) {
            std::memcpy(dst, src, size_t(w));
        } else {
            for (int i = 0; i < w; ++i, dst += 3) {
                const TPxRGB &c = Table[src[i]];
                dst[0] = c.b;
                dst[1] = c.g;
                dst[2] = c.r;
            }
        }
        if (M) {
            uint8_t *mr = M->ScanLine(row);
            for (int i = 0; i < w; ++i)
                if (src[i] == Gce.TranspIndex) {
                    mr[i] = 0;
                    anyTransparent = true;
                }
        }
    }
    if (M) {
        M->Full = !anyTransparent;
        if (!anyTransparent)
            Mask.reset();
    }
    // The picture holds what the data gave; the file is still a damaged one.
    if (truncated)
        Progress.Abort();
}

} // namespace

void GifReadStream(TStream &Stream, TPxBitmap &Bitmap, int &FrameCount, bool NoMask, std::unique_ptr<TPxMask> &Mask,
                   bool ParamsOnly, TCodecProgress &Progress, TIOParamsVals &Params)
{
    FrameCount = 0;
    Progress.Report(0);
    if (Progress.Aborted())
        return;
    try {
        const int64_t Size = Stream.GetSize();
        uint8_t Head[13];
        if (!ReadExact(Stream, Head, 13) || std::memcmp(Head, "GIF", 3) != 0) {
            Progress.Abort();
            return;
        }
        Params.GifVersion = AnsiString(reinterpret_cast<const char *>(Head), 6);
        Params.GifWinWidth = Le16(Head + 6);
        Params.GifWinHeight = Le16(Head + 8);
        Params.GifRatio = Head[12];
        Params.SetUnstatedDpi();
        Params.SamplesPerPixel = 1;
        const uint8_t flags = Head[10];
        const bool hasGlobal = flags & 0x80;
        const int globalBits = (flags & 7) + 1;
        TColorTable Global{};
        if (hasGlobal) {
            ReadColorTable(Stream, 1 << globalBits, Global);
            Params.GifBackground = Global[Head[11]];
        }
        if (Stream.GetPosition() >= Size) {
            Progress.Abort();
            return;
        }

        TGraphicControl Gce;
        bool cut = false; // the stream ended inside a block
        for (;;) {
            if (Progress.Aborted())
                break;
            const int b = ReadByte(Stream);
            if (b < 0 || b == ';')
                break;
            if (b == '!') {
                const int label = ReadByte(Stream);
                if (label < 0) {
                    cut = true;
                    break;
                }
                if (label == 0xF9 && FrameCount == Params.GifImageIndex) {
                    const int n = ReadByte(Stream);
                    uint8_t data[256] = {};
                    if (n < 0 || Stream.Read(data, n) < n) {
                        cut = true;
                        break;
                    }
                    Gce.Flags = data[0];
                    Gce.Delay = Le16(data + 1);
                    Gce.TranspIndex = data[3];
                    if (!SkipSubBlocks(Stream, Size)) {
                        cut = true;
                        break;
                    }
                } else if (label == 0xFE) {
                    for (;;) {
                        const int n = ReadByte(Stream);
                        if (n <= 0) {
                            cut = n < 0;
                            break;
                        }
                        char text[256];
                        const int64_t got = Stream.Read(text, n);
                        if (got > 0) {
                            const size_t len = strnlen(text, size_t(got));
                            if (len > 0)
                                Params.GifComments.Add(AnsiString(text, len));
                        }
                        if (got < n) {
                            cut = true;
                            break;
                        }
                    }
                    if (cut)
                        break;
                } else if (!SkipSubBlocks(Stream, Size)) {
                    cut = true;
                    break;
                }
            } else if (b == ',') {
                uint8_t Desc[9];
                if (!ReadExact(Stream, Desc, 9)) {
                    cut = true;
                    break;
                }
                if (FrameCount == Params.GifImageIndex) {
                    ReadFrame(Stream, Bitmap, NoMask, Mask, ParamsOnly, Progress, Params, Desc, Global, globalBits,
                              Gce, Size);
                } else {
                    if (Desc[8] & 0x80)
                        Stream.Seek(int64_t(3) << ((Desc[8] & 7) + 1), TSeekOrigin::soCurrent);
                    if (ReadByte(Stream) < 0 || !SkipSubBlocks(Stream, Size)) {
                        cut = true;
                        break;
                    }
                }
                ++FrameCount;
            }
            // Bytes that start no known block are passed over.
        }
        if (cut) {
            Params.DataIncomplete = true;
            Progress.Abort();
        }
        Params.SetImageCountAll(FrameCount);
        if (!Progress.Aborted())
            Progress.Report(100);
    } catch (const std::exception &) {
        // An allocation refused or a stream that failed: a bad file.
        Progress.Abort();
    }
}

// ---- Writing ----

namespace {

void WriteChecked(TStream &Stream, const void *Data, int64_t Count, TCodecProgress &Progress)
{
    if (Stream.Write(Data, Count) != Count)
        Progress.Abort();
}

void Put16(std::vector<uint8_t> &Out, int V)
{
    Out.push_back(uint8_t(V & 0xFF));
    Out.push_back(uint8_t((V >> 8) & 0xFF));
}

} // namespace

double GifDecodablePixels(int64_t DataBytes)
{
    const double codes = double(DataBytes) * 8 / 3 + 1;
    return std::min(codes * (codes + 1) / 2, codes * 4096.0);
}

void GifWriteStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    Progress.Report(0);
    if (Progress.Aborted())
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // The logical screen holds 16-bit sizes.
    if (Bitmap.IsEmpty() || w > 65535 || h > 65535) {
        Progress.Abort();
        return;
    }
    const bool alpha = Bitmap.HasAlphaChannel();
    const bool bilevel = Params.BitsPerSample <= 1;
    // A two-entry table has no room for a transparent entry: a black-and-white
    // picture with alpha gets a four-entry table.
    const int b = bilevel ? (alpha ? 2 : 1) : std::min(Params.BitsPerSample, 8);

    // Working bitmap: 1-bit for one bit a pixel, else 8-bit palette or 24-bit.
    std::unique_ptr<TPxBitmap> Copy;
    const TPxBitmap *Work = &Bitmap;
    TPxRGB Two[2] = {TPxRGB{0, 0, 0}, TPxRGB{255, 255, 255}};
    if (bilevel) {
        if (Bitmap.PixelFormat() != px1g) {
            TPxRGB First, Second;
            Copy = PxMakeBilevel(Bitmap, First, Second);
            if (Copy) {
                Two[0] = First;
                Two[1] = Second;
            } else {
                Copy = std::make_unique<TPxBitmap>();
                Copy->Assign(Bitmap);
                Copy->SetPixelFormat(px1g);
            }
            Work = Copy.get();
        }
    } else if (Bitmap.PixelFormat() != px8p && Bitmap.PixelFormat() != px24RGB) {
        Copy = std::make_unique<TPxBitmap>();
        Copy->Assign(Bitmap);
        Copy->SetPixelFormat(px24RGB);
        Work = Copy.get();
    }

    const int tableSize = 1 << b;
    const int n = alpha ? tableSize - 1 : tableSize;
    const int reserved = tableSize - 1;
    if (alpha)
        Params.GifFlagTranspColor = true;

    std::vector<uint8_t> Index;
    std::vector<TPxRGB> Table(256);
    std::unique_ptr<TPxQuantizer> Q;
    try {
        Index.assign(size_t(int64_t(w) * h + 9), 0);
    } catch (const std::bad_alloc &) {
        Progress.Abort();
        return;
    }
    const TPxBitmap *A = alpha ? &Bitmap.AlphaChannel() : nullptr;
    if (Work->PixelFormat() == px1g) {
        Table[0] = Two[0];
        Table[1] = Two[1];
        for (int y = 0; y < h; ++y) {
            const uint8_t *row = Work->ScanLine(y);
            uint8_t *out = Index.data() + int64_t(y) * w;
            for (int x = 0; x < w; ++x)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    } else {
        Q = std::make_unique<TPxQuantizer>(*Work, Table.data(), n);
        const bool palette = Work->PixelFormat() == px8p;
        const std::vector<TPxRGB> &Pal = Work->Palette();
        for (int y = 0; y < h; ++y) {
            const uint8_t *row = Work->ScanLine(y);
            uint8_t *out = Index.data() + int64_t(y) * w;
            for (int x = 0; x < w; ++x) {
                if (palette) {
                    int i = row[x];
                    // An index the table cannot hold takes the nearest entry.
                    if (i >= n)
                        i = PxNearestPaletteIndex(Table.data(), n, i < int(Pal.size()) ? Pal[size_t(i)] : TPxRGB{});
                    out[x] = uint8_t(i);
                } else {
                    out[x] = uint8_t(Q->NearestIndex(TPxRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}));
                }
            }
        }
    }
    if (A)
        for (int y = 0; y < h; ++y) {
            const uint8_t *ar = A->ScanLine(y);
            uint8_t *out = Index.data() + int64_t(y) * w;
            for (int x = 0; x < w; ++x)
                if (ar[x] != 255)
                    out[x] = uint8_t(reserved);
        }
    if (alpha)
        Table[size_t(reserved)] = TPxRGB{};
    Progress.Report(30);
    if (Progress.Aborted())
        return;

    auto IndexOf = [&](const TPxRGB &C) -> int {
        if (Q && Work->PixelFormat() == px24RGB)
            return std::min(Q->NearestIndex(C), n - 1);
        return PxNearestPaletteIndex(Table.data(), Work->PixelFormat() == px1g ? 2 : n, C);
    };

    std::vector<uint8_t> Head;
    AnsiString Version = Params.GifVersion.empty() ? AnsiString("GIF89a") : Params.GifVersion;
    Version.resize(6, ' ');
    Head.insert(Head.end(), Version.begin(), Version.end());
    Put16(Head, w);
    Put16(Head, h);
    Head.push_back(uint8_t(0x80 | ((b - 1) << 4) | (b - 1)));
    Head.push_back(uint8_t(IndexOf(Params.GifBackground)));
    Head.push_back(0);
    for (int i = 0; i < tableSize; ++i) {
        Head.push_back(Table[size_t(i)].r);
        Head.push_back(Table[size_t(i)].g);
        Head.push_back(Table[size_t(i)].b);
    }
    // Graphic control extension.
    Head.insert(Head.end(), {'!', 0xF9, 4});
    Head.push_back(uint8_t(((Params.GifAction & 7) << 2) | (Params.GifFlagTranspColor ? 1 : 0)));
    Put16(Head, Params.GifDelayTime);
    Head.push_back(uint8_t(alpha ? reserved : IndexOf(Params.GifTranspColor)));
    Head.push_back(0);
    // Image descriptor, no local table.
    Head.push_back(',');
    Put16(Head, Params.GifXPos);
    Put16(Head, Params.GifYPos);
    Put16(Head, w);
    Put16(Head, h);
    Head.push_back(Params.GifInterlaced ? 0x40 : 0);
    WriteChecked(Stream, Head.data(), int64_t(Head.size()), Progress);
    Progress.Report(70);
    if (Progress.Aborted())
        return;

    const TGifLzwCompressProc Encode = CompressHook(Params);
    if (!Encode) {
        Progress.Abort();
        return;
    }
    // The hook writes through the stream directly; a short write shows in the size.
    TMemoryStream Data;
    Encode(Data, h, w, b, Index.data(), Params.GifInterlaced);
    WriteChecked(Stream, Data.Memory(), Data.GetSize(), Progress);

    // Comment extension, only when there is a comment: every line in
    // sub-blocks of at most 255 bytes (an empty extension is refused by
    // readers).
    std::vector<uint8_t> Tail{'!', 0xFE};
    for (int i = 0; i < Params.GifComments.Count(); ++i) {
        const AnsiString &line = Params.GifComments[i];
        for (size_t at = 0; at < line.size(); at += 255) {
            const size_t len = std::min<size_t>(255, line.size() - at);
            Tail.push_back(uint8_t(len));
            Tail.insert(Tail.end(), line.begin() + int64_t(at), line.begin() + int64_t(at + len));
        }
    }
    if (Tail.size() > 2)
        Tail.push_back(0);
    else
        Tail.clear();
    Tail.push_back(';');
    WriteChecked(Stream, Tail.data(), int64_t(Tail.size()), Progress);
    Progress.Report(100);
}
