#include "readers/TIFFReader.h"

#include "readers/FaxCompression.h"
#include "readers/RareCompression.h"
#include "readers/RareReadHelpers.h"
#include "readers/RareStrings.h"
#include "readers/TIFFJPEGDecoder.h"
#include <algorithm>
#include <cstring>

using namespace rareread;

namespace {

constexpr const char *TIFFName = "TIF/TIFF";

enum : uint16_t {
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagFillOrder = 266,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagXResolution = 282,
    tagYResolution = 283,
    tagPlanarConfig = 284,
    tagT4Options = 292,
    tagResolutionUnit = 296,
    tagPredictor = 317,
    tagColorMap = 320,
    tagTileWidth = 322,
    tagTileLength = 323,
    tagExtraSamples = 338,
    tagJPEGTables = 347,
    tagYCbCrCoefficients = 529,
    tagYCbCrSubSampling = 530,
    tagYCbCrPositioning = 531,
};

enum : uint16_t { ftByte = 1, ftAscii, ftShort, ftLong, ftRational, ftSByte, ftUndefined, ftSShort, ftSLong, ftSRational };

// Bytes of one value; 0 for types that are not interpreted.
uint32_t ElementSize(uint16_t Type)
{
    switch (Type) {
    case ftByte: case ftAscii: case ftSByte: case ftUndefined: return 1;
    case ftShort: case ftSShort: return 2;
    case ftLong: case ftSLong: return 4;
    case ftRational: case ftSRational: return 8;
    default: return 0;
    }
}

bool FitsInline(const TDirectoryEntry &E)
{
    return uint64_t(E.ValueCount) * ElementSize(E.ValueType) <= 4;
}

TPackingKind PackingOf(uint32_t Compression)
{
    switch (Compression) {
    case 1: return pkNone;
    case 2: return pkCCITTMH;
    case 3: return pkCCITT3;
    case 4: return pkCCITT4;
    case 5: return pkLZW;
    case 6: return pkOldJPEG;
    case 7: return pkJPEG;
    case 8: case 32946: return pkLZ77;
    case 32766: return pkNext;
    case 32771: return pkCCITTMHW;
    case 32773: return pkPackBits;
    case 32809: return pkThunderscan;
    case 32895: return pkIT8CTPAD;
    case 32896: return pkIT8LW;
    case 32897: return pkIT8MP;
    case 32898: return pkIT8BL;
    case 32908: return pkPixarFilm;
    case 32909: return pkPixarLog;
    case 32947: return pkDCS;
    case 34661: return pkJBIG;
    default: return pkUnknown;
    }
}

TSampleScheme SchemeOf(uint32_t Photometric, uint8_t Samples)
{
    switch (Photometric) {
    case 0: case 1: return scGray;
    case 2: return Samples < 4 ? scRGB : scRGBA;
    case 3: return scIndexed;
    case 5: return scCMYK;
    case 6: return scYCbCr;
    case 8: return scCIELab;
    default: return scUndefined;
    }
}

// Samples per pixel that a converter of the scheme reads.
uint8_t SamplesRead(TSampleScheme Scheme)
{
    switch (Scheme) {
    case scGrayAlpha: return 2;
    case scRGB: case scBGR: case scCIELab: case scYCbCr: return 3;
    case scRGBA: case scBGRA: case scCMYK: return 4;
    default: return 1;
    }
}

std::unique_ptr<TDecoder> DecoderFor(const TImageProperties &P, uint32_t T4Options)
{
    const bool Reversed = P.ImageFlags & ifReversed;
    switch (P.Packing) {
    case pkNone: return nullptr;
    case pkPackBits: return std::make_unique<TPackbitsRLEDecoder>();
    case pkCCITT3: return std::make_unique<TCCITTFax3Decoder>(T4Options, Reversed, false, P.PixelWidth);
    case pkCCITTMH: return std::make_unique<TCCITTMHDecoder>(T4Options, Reversed, false, P.PixelWidth);
    case pkCCITTMHW: return std::make_unique<TCCITTMHDecoder>(T4Options, Reversed, true, P.PixelWidth);
    case pkLZ77: return std::make_unique<TLZ77Decoder>(Z_SYNC_FLUSH, true);
    case pkJPEG: return std::make_unique<TTIFFJPEGDecoder>(P);
    case pkThunderscan: return std::make_unique<TThunderDecoder>(P.PixelWidth);
    default: RaiseReaderError(RareStrings::NotSupported, {RareStrings::CompressionScheme, TIFFName});
    }
}

}  // namespace

std::unique_ptr<TGraphic> TTIFFGraphic::NewInstance() const
{
    return std::make_unique<TTIFFGraphic>();
}

void TTIFFGraphic::SaveToStream(TStream &) {}

uint16_t TTIFFGraphic::Get16(const uint8_t *P) const
{
    return BigEndian() ? BigEndian16(P) : LittleEndian16(P);
}

uint32_t TTIFFGraphic::Get32(const uint8_t *P) const
{
    return BigEndian() ? BigEndian32(P) : LittleEndian32(P);
}

bool TTIFFGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[8];
    const int64_t Left = Remaining(Stream);
    if (Left <= 8 || !Peek(Stream, H, sizeof H))
        return false;
    const bool Little = H[0] == 0x49 && H[1] == 0x49, Big = H[0] == 0x4D && H[1] == 0x4D;
    if (!Little && !Big)
        return false;
    const uint16_t Version = Big ? BigEndian16(H + 2) : LittleEndian16(H + 2);
    const uint32_t First = Big ? BigEndian32(H + 4) : LittleEndian32(H + 4);
    return Version == 42 && int64_t(First) < Left;
}

// ---- directory ---------------------------------------------------------------------

bool TTIFFGraphic::FindTag(uint16_t Tag, size_t &Index) const
{
    const auto It = std::lower_bound(Directory.begin(), Directory.end(), Tag,
                                     [](const TDirectoryEntry &E, uint16_t T) { return E.TagId < T; });
    Index = size_t(It - Directory.begin());
    return It != Directory.end() && It->TagId == Tag;
}

uint32_t TTIFFGraphic::TagNumberAndCount(uint16_t Tag, uint32_t &Count, uint32_t Default) const
{
    size_t I;
    Count = 0;
    if (!FindTag(Tag, I))
        return Default;
    const TDirectoryEntry &E = Directory[I];
    Count = E.ValueCount;
    if (E.ValueCount != 1)
        return E.ValueOrOffset;
    switch (E.ValueType) {
    case ftByte: return E.ValueOrOffset & 0xFF;
    case ftShort: case ftSShort: return E.ValueOrOffset & 0xFFFF;
    case ftLong: case ftSLong: return E.ValueOrOffset;
    default: return Default;
    }
}

uint32_t TTIFFGraphic::TagNumber(uint16_t Tag, uint32_t Default) const
{
    uint32_t Count;
    return TagNumberAndCount(Tag, Count, Default);
}

std::vector<double> TTIFFGraphic::TagValues(TStream &Stream, uint16_t Tag) const
{
    std::vector<double> Values;
    size_t I;
    if (!FindTag(Tag, I))
        return Values;
    const TDirectoryEntry &E = Directory[I];
    const uint32_t Size = ElementSize(E.ValueType);
    if (Size == 0 || E.ValueCount == 0)
        return Values;
    std::vector<uint8_t> Raw;
    const bool Inline = FitsInline(E);
    if (Inline) {
        // Inline values are in host order, lowest element first.
        Raw.resize(4);
        for (int K = 0; K < 4; ++K)
            Raw[size_t(K)] = uint8_t(E.ValueOrOffset >> (8 * K));
    } else {
        const uint64_t Bytes = uint64_t(E.ValueCount) * Size;
        Stream.SetPosition(FStartOffset + E.ValueOrOffset);
        if (int64_t(Bytes) > Remaining(Stream))
            RaiseStreamRead();
        Raw.resize(size_t(Bytes));
        Stream.ReadBuffer(Raw.data(), int64_t(Bytes));
    }
    auto U16 = [&](const uint8_t *P) { return Inline ? LittleEndian16(P) : Get16(P); };
    auto U32 = [&](const uint8_t *P) { return Inline ? LittleEndian32(P) : Get32(P); };
    Values.reserve(E.ValueCount);
    for (uint32_t K = 0; K < E.ValueCount; ++K) {
        const uint8_t *P = Raw.data() + size_t(K) * Size;
        switch (E.ValueType) {
        case ftSByte: Values.push_back(int8_t(*P)); break;
        case ftShort: Values.push_back(U16(P)); break;
        case ftSShort: Values.push_back(int16_t(U16(P))); break;
        case ftLong: Values.push_back(U32(P)); break;
        case ftSLong: Values.push_back(int32_t(U32(P))); break;
        case ftRational:
        case ftSRational: {
            const double N = E.ValueType == ftRational ? double(Get32(P)) : double(int32_t(Get32(P)));
            const double D = E.ValueType == ftRational ? double(Get32(P + 4)) : double(int32_t(Get32(P + 4)));
            Values.push_back(D == 0 ? 0 : N / D);
            break;
        }
        default: Values.push_back(*P);
        }
    }
    return Values;
}

float TTIFFGraphic::TagSingle(TStream &Stream, uint16_t Tag, float Default) const
{
    size_t I;
    if (!FindTag(Tag, I) || Directory[I].ValueCount != 1)
        return Default;
    switch (Directory[I].ValueType) {
    case ftByte: case ftShort: case ftLong: case ftRational: case ftSRational: {
        const std::vector<double> V = TagValues(Stream, Tag);
        return V.empty() ? Default : float(V[0]);
    }
    default: return Default;
    }
}

void TTIFFGraphic::TagBytes(TStream &Stream, uint16_t Tag, TByteArray &List) const
{
    List.clear();
    for (double V : TagValues(Stream, Tag))
        List.push_back(uint8_t(int64_t(V)));
}

void TTIFFGraphic::TagCardinals(TStream &Stream, uint16_t Tag, TCardinalArray &List) const
{
    List.clear();
    for (double V : TagValues(Stream, Tag))
        List.push_back(uint32_t(int64_t(V)));
}

void TTIFFGraphic::TagSingles(TStream &Stream, uint16_t Tag, TFloatArray &List) const
{
    List.clear();
    for (double V : TagValues(Stream, Tag))
        List.push_back(float(V));
}

void TTIFFGraphic::SwapDirectory()
{
    for (TDirectoryEntry &E : Directory) {
        E.TagId = uint16_t((E.TagId >> 8) | (E.TagId << 8));
        E.ValueType = uint16_t((E.ValueType >> 8) | (E.ValueType << 8));
        E.ValueCount = SwapLong(E.ValueCount);
        // Inline values element by element, so they keep their file order.
        const uint32_t Size = ElementSize(E.ValueType);
        if (!FitsInline(E) || Size == 4)
            E.ValueOrOffset = SwapLong(E.ValueOrOffset);
        else if (Size == 2)
            SwapWords(&E.ValueOrOffset, 2);
    }
}

void TTIFFGraphic::SortDirectory()
{
    std::stable_sort(Directory.begin(), Directory.end(),
                     [](const TDirectoryEntry &A, const TDirectoryEntry &B) { return A.TagId < B.TagId; });
}

void TTIFFGraphic::ReadDirectory(TStream &Stream, uint32_t Offset)
{
    Stream.SetPosition(FStartOffset + Offset);
    uint8_t CountBytes[2];
    Stream.ReadBuffer(CountBytes, 2);
    const uint16_t Count = Get16(CountBytes);
    std::vector<uint8_t> Raw(size_t(Count) * 12);
    Stream.ReadBuffer(Raw.data(), int64_t(Raw.size()));
    Directory.resize(Count);
    for (size_t I = 0; I < Count; ++I) {
        // As the bytes lie; big-endian files are swapped below.
        const uint8_t *P = &Raw[I * 12];
        Directory[I] = {LittleEndian16(P), LittleEndian16(P + 2), LittleEndian32(P + 4), LittleEndian32(P + 8)};
    }
    if (BigEndian())
        SwapDirectory();
    SortDirectory();
}

// ---- properties ----------------------------------------------------------------------

bool TTIFFGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    Directory.clear();
    TImageProperties &P = FProperties;
    Stream.SetPosition(FStartOffset);
    uint8_t H[8];
    Stream.ReadBuffer(H, sizeof H);
    if (H[0] == 0x4D && H[1] == 0x4D)
        P.ImageFlags |= ifBigEndian;
    else if (H[0] != 0x49 || H[1] != 0x49)
        return false;
    P.FormatVersion = Get16(H + 2);
    P.FirstDirectory = Get32(H + 4);
    if (P.FormatVersion != 42)
        return false;

    uint32_t Offset = P.FirstDirectory;
    for (; ImageIndex > 0; --ImageIndex) {
        Stream.SetPosition(FStartOffset + Offset);
        uint8_t B[4];
        Stream.ReadBuffer(B, 2);
        Stream.Seek(int64_t(Get16(B)) * 12, TSeekOrigin::soCurrent);
        Stream.ReadBuffer(B, 4);
        Offset = Get32(B);
        if (Offset == 0)
            return false;
    }
    ReadDirectory(Stream, Offset);

    P.PixelWidth = TagNumber(tagImageWidth, 0);
    P.PixelHeight = TagNumber(tagImageLength, 0);
    if (P.PixelWidth == 0 || P.PixelHeight == 0)
        return false;

    TagCardinals(Stream, tagRowsPerStrip, P.StripRows);
    if (P.StripRows.empty() || P.StripRows[0] == 0xFFFFFFFFu)
        P.StripRows = {P.PixelHeight};
    P.SampleCount = uint8_t(TagNumber(tagSamplesPerPixel, 1));
    TCardinalArray Bits;
    TagCardinals(Stream, tagBitsPerSample, Bits);
    P.SampleBits = uint8_t(Bits.empty() ? 1 : Bits[0]);
    P.TileW = TagNumber(tagTileWidth, 0);
    P.TileH = TagNumber(tagTileLength, 0);
    if (P.TileW != 0 && P.TileH != 0)
        P.ImageFlags |= ifTiled;
    const uint32_t Photometric = TagNumber(tagPhotometric, 0);
    if (Photometric == 0)
        P.ImageFlags |= ifMinIsWhite;
    TCardinalArray Extra;
    TagCardinals(Stream, tagExtraSamples, Extra);
    P.HasAlphaChannel = !Extra.empty() && std::all_of(Extra.begin(), Extra.end(), [](uint32_t V) { return V <= 2; });
    P.PixelBits = uint8_t(P.SampleBits * P.SampleCount);
    P.Packing = PackingOf(TagNumber(tagCompression, 0));
    P.Scheme = SchemeOf(Photometric, P.SampleCount);
    if (Photometric == 6) {
        TagBytes(Stream, tagYCbCrSubSampling, P.ChromaSubsampling);
        if (P.ChromaSubsampling.size() < 2)
            P.ChromaSubsampling = {2, 2};
        ChromaPosition = TagNumber(tagYCbCrPositioning, 1);
        TagSingles(Stream, tagYCbCrCoefficients, ChromaWeights);
        if (ChromaWeights.empty())
            ChromaWeights = {0.299f, 0.587f, 0.114f};
    }
    P.PlaneLayout = TagNumber(tagPlanarConfig, 0);
    P.DpiX = TagSingle(Stream, tagXResolution, 0);
    P.DpiY = TagSingle(Stream, tagYResolution, 0);
    if (TagNumber(tagResolutionUnit, 2) == 3) {
        P.DpiX *= 2.54f;
        P.DpiY *= 2.54f;
    }
    P.PredictorKind = TagNumber(tagPredictor, 0);
    if (TagNumber(tagFillOrder, 1) == 2)
        P.ImageFlags |= ifReversed;
    return true;
}

// ---- loading -----------------------------------------------------------------------

void TTIFFGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 0))
        RaiseReaderError(RareStrings::InvalidFormat, {TIFFName});
    TImageProperties &P = FProperties;
    if (P.ImageFlags & ifTiled) {
        FInputStream = nullptr;
        return;
    }
    CheckPixelCount(P.PixelWidth, P.PixelHeight, TIFFName);
    {
        // Pixels the file could hold at best, by its packing: unpacked
        // samples, runs of 128 bytes from two, LZW codes of 9 bits or more
        // of up to 4096 bytes, deflate's 1032 bytes from one, a JPEG block of
        // 64 pixels from a bit. Fax and the rarer packings are left unbounded.
        const int64_t Left = std::max<int64_t>(0, Stream.GetSize() - FStartOffset);
        const int64_t Bits = std::max<int64_t>(1, int64_t(P.SampleBits) * std::max<int>(1, P.SampleCount));
        int64_t Most = -1;
        switch (P.Packing) {
        case pkNone: Most = Left * 8 / Bits; break;
        case pkPackBits: Most = Left / 2 * 128 * 8 / Bits; break;
        case pkLZW: Most = Left * 8 / 9 * 4096 * 8 / Bits; break;
        case pkLZ77: Most = Left * 1032 * 8 / Bits; break;
        case pkJPEG:
        case pkOldJPEG: Most = Left * 8 * 64; break;
        default: break;
        }
        if (Most >= 0)
            CheckDataCanFill(P.PixelWidth, P.PixelHeight, Most, TIFFName);
    }
    BeginPhase(RareStrings::Preparing);  // the area spans the still empty bitmap

    TCardinalArray Offsets, ByteCounts;
    std::unique_ptr<TDecoder> Decoder;
    bool Begun = false;
    void (*Predictor)(uint8_t *, uint32_t) = nullptr;
    RunThenAlways(
        [&] {
            ReadDirectory(Stream, P.FirstDirectory);
            TagCardinals(Stream, tagStripOffsets, Offsets);
            TagCardinals(Stream, tagStripByteCounts, ByteCounts);

            TColorManager &C = Converter();
            C.InFlags = BigEndian() ? cvSwapBytes : 0;
            C.SetInBits(P.SampleBits);
            // No bitmap format holds 2- or 3-bit pixels: those samples widen to 4 bits.
            const bool Widened = P.SampleBits == 2 || P.SampleBits == 3;
            C.SetOutBits(P.SampleBits == 16 ? 8 : Widened ? 4 : P.SampleBits);
            TSampleScheme In = (P.Packing == pkJPEG || P.Packing == pkOldJPEG) ? scBGR : P.Scheme;
            TSampleScheme Out = In;
            switch (In) {
            case scIndexed:
                if (P.HasAlphaChannel)
                    In = scGrayAlpha;
                break;
            case scRGB: case scCMY: case scCMYK: case scCIELab: case scYCbCr: Out = scBGR; break;
            case scRGBA: Out = scBGRA; break;
            default: break;
            }
            // The converter reads whole pixels of the scheme from each row, and
            // writes packed samples as deep as they come: depths between 8 and
            // 16 bits would overrun the 8-bit rows.
            const uint8_t B = P.SampleBits;
            if (P.SampleCount < SamplesRead(In) || (B > 4 && B != 8 && B != 16))
                RaiseReaderError(RareStrings::InvalidColorFormat, {TIFFName});
            C.SetInScheme(In);
            C.SetOutScheme(Out);
            C.SetInSamples(P.SampleCount);
            C.SetOutSamples(In == scCMYK ? 3 : P.SampleCount);
            if (In == scCIELab)
                C.InFlags |= cvLabByteRange;

            SetPixelFormat(In == scGrayAlpha ? pf8bit : C.BitmapFormatFor(TConvertSide::Output));
            if (Out == scBGRA && P.HasAlphaChannel)
                SetAlphaFormat(afDefined);
            SetSize(int(P.PixelWidth), int(P.PixelHeight));

            if (Out == scIndexed || Out == scGray || Out == scGrayAlpha) {
                if (P.Scheme == scIndexed) {
                    size_t I;
                    if (FindTag(tagColorMap, I) && Directory[I].ValueCount >= 3) {
                        // Values as stored; the palette builder swaps big-endian ones.
                        const TDirectoryEntry &E = Directory[I];
                        // The count is checked against the file before anything is allocated.
                        Stream.SetPosition(FStartOffset + E.ValueOrOffset);
                        if (int64_t(E.ValueCount) * 2 > Remaining(Stream))
                            RaiseStreamRead();
                        ColourMap.assign(E.ValueCount, 0);
                        Stream.ReadBuffer(ColourMap.data(), int64_t(E.ValueCount) * 2);
                        const uint32_t N = E.ValueCount / 3;
                        const auto *Map = reinterpret_cast<const uint8_t *>(ColourMap.data());
                        // Deeper maps than 8 bits give their first 256 entries.
                        std::vector<TColor> Palette =
                            C.BuildPalette({Map, Map + 2 * N, Map + 4 * N}, plPlanarTriple16, N, false);
                        if (Widened) {
                            // Widened indexes step through the 16 entries.
                            const uint32_t Top = (1u << P.SampleBits) - 1;
                            std::vector<TColor> Wide(16, RGB(0, 0, 0));
                            for (uint32_t K = 0; K < std::min<size_t>(Palette.size(), Top + 1); ++K)
                                Wide[MulDivWord(K, 15, Top)] = Palette[K];
                            Palette = Wide;
                        }
                        SetPalette(Palette);
                    }
                } else {
                    SetPalette(C.BuildGrayPalette(P.ImageFlags & ifMinIsWhite));
                }
            } else if (In == scYCbCr) {
                const TFloatArray &W = ChromaWeights;
                const uint8_t SubH = P.ChromaSubsampling[0], SubV = P.ChromaSubsampling[1];
                if (W.size() >= 3)
                    C.DefineChroma({W[0], W[1], W[2]}, SubH, SubV);
                else if (W.size() == 2)
                    C.DefineChroma({W[0], W[1]}, SubH, SubV);
                else
                    C.DefineChroma({W[0]}, SubH, SubV);
            }

            P.LineBytes = uint32_t((uint64_t(P.PixelBits) * P.PixelWidth + 7) / 8);
            // Rows of samples under 8 bits are shorter than the predictor's reach.
            if (P.Packing != pkNone && P.PredictorKind == 2 && P.SampleBits >= 8)
                Predictor = P.SampleCount == 3 ? UndoPredictor3 : P.SampleCount == 4 ? UndoPredictor4 : UndoPredictor1;

            if (P.Packing == pkJPEG)
                TagBytes(Stream, tagJPEGTables, P.JPEGTableBytes);
            Decoder = DecoderFor(P, TagNumber(tagT4Options, 0));
            if (Decoder) {
                Decoder->UnpackBegin();
                Begun = true;
            }
        },
        [&] { EndPhase(); });

    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            TColorManager &C = Converter();
            const uint32_t H = P.PixelHeight;
            P.RowCursor = 0;
            P.StripTotal = uint32_t(Offsets.size());
            std::vector<uint8_t> Packed, Unpacked;
            for (P.StripCursor = 0; P.StripCursor < P.StripTotal && P.RowCursor < H; ++P.StripCursor) {
                const uint32_t S = P.StripCursor;
                // The last strip holds only the rows left of the picture.
                const uint32_t Rows = std::min(P.StripRows[std::min<size_t>(S, P.StripRows.size() - 1)], H - P.RowCursor);
                const uint64_t Size = uint64_t(Rows) * P.LineBytes;
                Stream.SetPosition(FStartOffset + Offsets[S]);
                Unpacked.assign(size_t(Size), 0);
                if (Decoder) {
                    const uint32_t Count = S < ByteCounts.size() ? ByteCounts[S] : 0;
                    if (Count > Remaining(Stream))
                        RaiseStreamRead();
                    Packed.resize(Count);
                    Stream.ReadBuffer(Packed.data(), Count);
                    const uint8_t *Source = Packed.data();
                    uint8_t *Target = Unpacked.data();
                    Decoder->Unpack(Source, Target, int32_t(std::min<uint32_t>(Count, INT32_MAX)),
                                    int32_t(std::min<uint64_t>(Size, INT32_MAX)));
                } else {
                    if (int64_t(Size) > Remaining(Stream))
                        RaiseStreamRead();
                    Stream.ReadBuffer(Unpacked.data(), int64_t(Size));
                }
                for (uint32_t R = 0; R < Rows && P.RowCursor < H; ++R) {
                    uint8_t *Row = Unpacked.data() + size_t(R) * P.LineBytes;
                    if (Predictor)
                        Predictor(Row, P.PixelWidth - 1);
                    C.TransformRow({Row}, ScanLine(int(P.RowCursor)), P.PixelWidth);
                    ++P.RowCursor;
                    RowProgress(P.RowCursor - 1, H);
                }
            }
            if (Decoder) {
                Begun = false;
                Decoder->UnpackEnd();
            }
        },
        [&] {
            EndPhase();
            FInputStream = nullptr;
            // After an error the decoder is ended quietly: its own failure
            // must not hide the one that got us here.
            if (Decoder && Begun) {
                try {
                    Decoder->UnpackEnd();
                } catch (...) {
                }
            }
            Decoder.reset();
        });
    Changed();
}
