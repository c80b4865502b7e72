// The chunk classes other than IDAT: header, palette, transparency, gamma, physical size,
// time and texts.
#include "pictures/png/pngpicture.h"
#include "pictures/png/pngprivate.h"
#include "platform/pixkit/PxBitmap.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

using namespace pngprivate;

namespace {

TRGBQuad QuadFromColor(TColor Color)
{
    TRGBQuad Q;
    Q.rgbRed = uint8_t(GetRValue(Color));
    Q.rgbGreen = uint8_t(GetGValue(Color));
    Q.rgbBlue = uint8_t(GetBValue(Color));
    return Q;
}

TColor ColorFromQuad(const TRGBQuad &Q) { return RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue); }

template <class T> const T &CompatibleSource(const TChunk &Source)
{
    auto *Typed = dynamic_cast<const T *>(&Source);
    if (!Typed)
        Raise<EPngError>(pngtexts::EPngErrorAssignText);
    return *Typed;
}

// Inflates a complete zlib stream into Out through a 256-byte window. False when the data
// does not inflate; EPNGZLIBError when the result would pass PngMaxTextSize.
bool InflateText(const uint8_t *Input, size_t Length, AnsiString &Out)
{
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        return false;
    Z.next_in = const_cast<Bytef *>(Input);
    Z.avail_in = uInt(Length);
    uint8_t Window[256];
    bool Ok = false;
    for (;;) {
        Z.next_out = Window;
        Z.avail_out = sizeof Window;
        const int Result = inflate(&Z, Z_NO_FLUSH);
        const size_t Added = sizeof Window - Z.avail_out;
        if (Out.size() + Added > size_t(PngMaxTextSize)) {
            inflateEnd(&Z);
            throw EPNGZLIBError(pngtexts::ZlibErrorMessage(Z_MEM_ERROR));
        }
        Out.append(reinterpret_cast<const char *>(Window), Added);
        if (Result == Z_STREAM_END) {
            Ok = true;
            break;
        }
        if (Result != Z_OK)
            break;  // an error, a dictionary we do not have, or input that ends too early
    }
    inflateEnd(&Z);
    return Ok;
}

// Deflates Text at Level into one complete zlib stream. False on a zlib failure.
bool DeflateText(const AnsiString &Text, int Level, std::vector<uint8_t> &Out)
{
    z_stream Z{};
    if (deflateInit(&Z, Level) != Z_OK)
        return false;
    Z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Text.data()));
    Z.avail_in = uInt(Text.size());
    uint8_t Window[256];
    bool Ok = false;
    for (;;) {
        Z.next_out = Window;
        Z.avail_out = sizeof Window;
        const int Result = deflate(&Z, Z_FINISH);
        Out.insert(Out.end(), Window, Window + (sizeof Window - Z.avail_out));
        if (Result == Z_STREAM_END) {
            Ok = true;
            break;
        }
        if (Result != Z_OK && Result != Z_BUF_ERROR)
            break;
    }
    deflateEnd(&Z);
    return Ok;
}

} // namespace

// ---- IHDR ----

std::unique_ptr<TChunk> TChunkIHDR::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkIHDR>(AOwner);
}

void TChunkIHDR::PrepareImageData()
{
    const int Bits = DibBitsFor(IHDRData.ColorType, IHDRData.BitDepth);
    if (Bits == 0 || IHDRData.Width == 0 || IHDRData.Height == 0)
        Raise<EPngInvalidIHDR>(pngtexts::EPngInvalidIHDRText);
    const int64_t Width = IHDRData.Width;
    const int64_t Height = IHDRData.Height;
    // Rows that go to a target take no planes here: the target bounds what it keeps.
    const TPngRowTarget *Target = FOwner->RowTarget();
    if (Target ? !Target->Accepts(Width, Height) : Width * Height > PngMaxPixelCount)
        Raise<EPNGSizeExceeds>(pngtexts::EPNGSizeExceedsText);

    FImageData.clear();
    FAlphaPlane.clear();
    FLowBytePlane.clear();
    const int64_t RowSize = (Bits * Width + 31) / 32 * 4;
    if (!Target) try {
        FImageData.assign(size_t(RowSize * Height), 0);
        if (IHDRData.ColorType == 4 || IHDRData.ColorType == 6)
            FAlphaPlane.assign(size_t(Width * Height), 0);
        if (IHDRData.BitDepth == 16)
            FLowBytePlane.assign(size_t(RowSize * Height), 0);
    } catch (const std::bad_alloc &) {
        FImageData.clear();
        FAlphaPlane.clear();
        FLowBytePlane.clear();
        FBytesPerRow = 0;
        Raise<EPNGOutMemory>(pngtexts::EPNGOutMemoryText);
    }
    FBytesPerRow = int(RowSize);

    FBitmapInfo = TPngBitmapInfo();
    FBitmapInfo.biWidth = int32_t(Width);
    FBitmapInfo.biHeight = int32_t(Height);
    FBitmapInfo.biBitCount = uint16_t(Bits);
    FHasPalette = false;
    FPalette.clear();

    switch (IHDRData.ColorType) {
    case 0:
    case 4:
        MakeGreyRamp(IHDRData.BitDepth >= 8 ? 256 : 1 << IHDRData.BitDepth);
        break;
    case 3: {
        std::vector<TColor> Halftone = HalftonePalette();
        Halftone.resize(size_t(1) << Bits, clBlack);
        SetPalette(Halftone, true);
        break;
    }
    default:
        break;
    }
}

void TChunkIHDR::MakeGreyRamp(int Entries)
{
    const std::array<uint8_t, 256> &Gamma = FOwner->GammaTable();
    std::vector<TColor> Ramp(static_cast<size_t>(Entries));
    for (int I = 0; I < Entries; ++I) {
        const uint8_t V = Gamma[size_t(I * 255 / (Entries - 1))];
        Ramp[size_t(I)] = RGB(V, V, V);
    }
    Ramp.resize(size_t(1) << DibBits(), clBlack);
    SetPalette(Ramp, true);
}

void TChunkIHDR::SetPalette(const std::vector<TColor> &Entries, bool UpdateTable)
{
    FPalette = Entries;
    FHasPalette = true;
    if (UpdateTable) {
        const size_t Count = std::min<size_t>(Entries.size(), 256);
        for (size_t I = 0; I < Count; ++I)
            FBitmapInfo.bmiColors[I] = QuadFromColor(Entries[I]);
        FBitmapInfo.biClrUsed = uint32_t(Count);
    }
}

uint8_t *TChunkIHDR::ImageRow(int Row)
{
    return const_cast<uint8_t *>(static_cast<const TChunkIHDR *>(this)->ImageRow(Row));
}

const uint8_t *TChunkIHDR::ImageRow(int Row) const
{
    const int Height = FBitmapInfo.biHeight;
    if (Row < 0 || Row >= Height || FImageData.empty())
        return nullptr;
    return FImageData.data() + size_t(Height - 1 - Row) * size_t(FBytesPerRow);
}

uint8_t *TChunkIHDR::AlphaRow(int Row)
{
    return const_cast<uint8_t *>(static_cast<const TChunkIHDR *>(this)->AlphaRow(Row));
}

const uint8_t *TChunkIHDR::AlphaRow(int Row) const
{
    if (Row < 0 || Row >= FBitmapInfo.biHeight || FAlphaPlane.empty())
        return nullptr;
    return FAlphaPlane.data() + size_t(Row) * size_t(FBitmapInfo.biWidth);
}

uint8_t *TChunkIHDR::LowByteRow(int Row)
{
    return const_cast<uint8_t *>(static_cast<const TChunkIHDR *>(this)->LowByteRow(Row));
}

const uint8_t *TChunkIHDR::LowByteRow(int Row) const
{
    const int Height = FBitmapInfo.biHeight;
    if (Row < 0 || Row >= Height || FLowBytePlane.empty())
        return nullptr;
    return FLowBytePlane.data() + size_t(Height - 1 - Row) * size_t(FBytesPerRow);
}

bool TChunkIHDR::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize < 13)
        Raise<EPngInvalidIHDR>(pngtexts::EPngInvalidIHDRText);
    const uint8_t *D = FData.data();
    IHDRData.Width = ReadBE32(D);
    IHDRData.Height = ReadBE32(D + 4);
    IHDRData.BitDepth = D[8];
    IHDRData.ColorType = D[9];
    IHDRData.CompressionMethod = D[10];
    IHDRData.FilterMethod = D[11];
    IHDRData.InterlaceMethod = D[12];
    if (IHDRData.Width > 65535 || IHDRData.Height > 65535)
        Raise<EPNGSizeExceeds>(pngtexts::EPNGSizeExceedsText);
    if (IHDRData.CompressionMethod != 0)
        Raise<EPNGUnknownCompression>(pngtexts::EPNGUnknownCompressionText);
    if (IHDRData.InterlaceMethod > 1)
        Raise<EPNGUnknownInterlace>(pngtexts::EPNGUnknownInterlaceText);
    FOwner->SetInterlaceMethod(IHDRData.InterlaceMethod);
    // Deflate makes at most 1032 bytes of a byte: rows beyond what the rest
    // of the file could hold are a claim of the header, refused before the
    // picture is allocated.
    // (A header that is wrong or too large is refused as such below.)
    const int64_t Pixels = int64_t(IHDRData.Width) * IHDRData.Height;
    if (DibBitsFor(IHDRData.ColorType, IHDRData.BitDepth) != 0 && Pixels > 0 && Pixels <= PngMaxPixelCount) {
        const int64_t MostRows = (std::max<int64_t>(Remaining(Stream), 0) + 1) * 1032 /
                                 (int64_t(PngRowBytes(IHDRData, int(IHDRData.Width))) + 1);
        if (!PxDataCanFill(Pixels, MostRows * IHDRData.Width))
            Raise<EPngUnexpectedEnd>(pngtexts::EPngUnexpectedEndText);
    }
    PrepareImageData();
    return true;
}

bool TChunkIHDR::SaveToStream(TStream &Stream)
{
    // 2-bit pictures are kept with 4-bit samples and written that way.
    if (IHDRData.BitDepth == 2)
        IHDRData.BitDepth = 4;
    ResizeData(13);
    uint8_t *D = FData.data();
    WriteBE32(D, IHDRData.Width);
    WriteBE32(D + 4, IHDRData.Height);
    D[8] = IHDRData.BitDepth;
    D[9] = IHDRData.ColorType;
    D[10] = IHDRData.CompressionMethod;
    D[11] = IHDRData.FilterMethod;
    D[12] = FOwner->InterlaceMethod();
    return TChunk::SaveToStream(Stream);
}

void TChunkIHDR::Assign(const TChunk &Source)
{
    const auto &From = CompatibleSource<TChunkIHDR>(Source);
    TChunk::Assign(Source);
    IHDRData = From.IHDRData;
    PrepareImageData();
    if (From.FImageData.size() == FImageData.size())
        FImageData = From.FImageData;
    if (From.FAlphaPlane.size() == FAlphaPlane.size())
        FAlphaPlane = From.FAlphaPlane;
    // The low bytes go with the pixels, or a copied 16-bit picture would save coarser.
    if (From.FLowBytePlane.size() == FLowBytePlane.size())
        FLowBytePlane = From.FLowBytePlane;
    FBitmapInfo.bmiColors = From.FBitmapInfo.bmiColors;
    FBitmapInfo.biClrUsed = From.FBitmapInfo.biClrUsed;
    FPalette = From.FPalette;
    FHasPalette = From.FHasPalette;
}

// ---- PLTE ----

std::unique_ptr<TChunk> TChunkPLTE::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkPLTE>(AOwner);
}

bool TChunkPLTE::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize % 3 != 0 || FDataSize / 3 > 256)
        Raise<EPNGInvalidPalette>(pngtexts::EPNGInvalidPaletteText);
    FCount = FDataSize / 3;
    const std::array<uint8_t, 256> &Gamma = FOwner->GammaTable();
    std::vector<TColor> Entries(static_cast<size_t>(FCount));
    const uint8_t *D = FData.data();
    for (int I = 0; I < FCount; ++I)
        Entries[size_t(I)] = RGB(Gamma[D[3 * I]], Gamma[D[3 * I + 1]], Gamma[D[3 * I + 2]]);
    FOwner->HeaderChunk().SetPalette(Entries, true);
    return true;
}

bool TChunkPLTE::SaveToStream(TStream &Stream)
{
    const TChunkIHDR &Header = FOwner->HeaderChunk();
    int Count = FCount ? FCount : int(Header.BitmapInfo().biClrUsed);
    Count = std::min({Count, int(Header.Palette().size()), 256});
    ResizeData(Count * 3);
    const std::array<uint8_t, 256> &Inverse = FOwner->InverseGamma();
    uint8_t *D = FData.data();
    for (int I = 0; I < Count; ++I) {
        const TColor C = Header.Palette()[size_t(I)];
        D[3 * I] = Inverse[size_t(GetRValue(C))];
        D[3 * I + 1] = Inverse[size_t(GetGValue(C))];
        D[3 * I + 2] = Inverse[size_t(GetBValue(C))];
    }
    return TChunk::SaveToStream(Stream);
}

void TChunkPLTE::Assign(const TChunk &Source)
{
    const auto &From = CompatibleSource<TChunkPLTE>(Source);
    TChunk::Assign(Source);
    FCount = From.FCount;
}

TRGBQuad TChunkPLTE::EntryColor(int Index) const
{
    if (Index < 0 || Index >= FCount)
        Raise<EPngError>(pngtexts::EPngErrorNoPaletteEntryText);
    return FOwner->HeaderChunk().BitmapInfo().bmiColors[size_t(Index)];
}

// ---- tRNS ----

std::unique_ptr<TChunk> TChunktRNS::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunktRNS>(AOwner);
}

bool TChunktRNS::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize > 256)
        Raise<EPNGInvalidPalette>(pngtexts::EPNGInvalidPaletteText);
    FPaletteValues.fill(255);
    std::memcpy(FPaletteValues.data(), FData.data(), size_t(FDataSize));
    FBitTransparency = false;
    switch (FOwner->HeaderChunk().IHDRData.ColorType) {
    case 0:
    case 2:
        FBitTransparency = true;
        break;
    case 3: {
        const auto Partial = std::count_if(FData.begin(), FData.begin() + FDataSize, [](uint8_t V) { return V != 255; });
        FBitTransparency = Partial == 1;
        break;
    }
    default:
        break;
    }
    return true;
}

bool TChunktRNS::SaveToStream(TStream &Stream)
{
    const int32_t Count = std::min<int32_t>(FDataSize, 256);
    std::memcpy(FData.data(), FPaletteValues.data(), size_t(Count));
    return TChunk::SaveToStream(Stream);
}

void TChunktRNS::Assign(const TChunk &Source)
{
    TChunk::Assign(Source);
    if (auto *From = dynamic_cast<const TChunktRNS *>(&Source)) {
        FPaletteValues = From->FPaletteValues;
        FBitTransparency = From->FBitTransparency;
    }
}

TColor TChunktRNS::KeyColor() const
{
    const TChunkIHDR &Header = FOwner->HeaderChunk();
    const TIHDRData &Data = Header.IHDRData;
    const auto &Table = Header.BitmapInfo().bmiColors;
    switch (Data.ColorType) {
    case 0: {
        // The grey value as the decoded picture stores it (2-bit samples widened, 16-bit ones
        // by their high byte), so the key matches the pixels it names.
        const int Value = (FPaletteValues[0] << 8) | FPaletteValues[1];
        int Index;
        switch (Data.BitDepth) {
        case 16: Index = Value >> 8; break;
        case 2: Index = (Value & 3) * 5; break;
        default: Index = Value & ((1 << Data.BitDepth) - 1) & 0xFF; break;
        }
        return ColorFromQuad(Table[size_t(Index)]);
    }
    case 2: {
        const std::array<uint8_t, 256> &Gamma = FOwner->GammaTable();
        const int Low = Data.BitDepth == 16 ? 0 : 1;
        return RGB(Gamma[FPaletteValues[size_t(Low)]], Gamma[FPaletteValues[size_t(2 + Low)]],
                   Gamma[FPaletteValues[size_t(4 + Low)]]);
    }
    case 3:
        for (size_t I = 0; I < 256; ++I)
            if (FPaletteValues[I] == 0)
                return ColorFromQuad(Table[I]);
        return clBlack;
    default:
        return clBlack;
    }
}

void TChunktRNS::SetKeyColor(TColor Value)
{
    const TChunkIHDR &Header = FOwner->HeaderChunk();
    FPaletteValues.fill(0);
    FBitTransparency = true;
    switch (Header.IHDRData.ColorType) {
    case 0:
        ResizeData(2);
        WriteBE16(FData.data(), uint16_t(GetRValue(Value)));
        break;
    case 2:
        ResizeData(6);
        WriteBE16(FData.data(), uint16_t(GetRValue(Value)));
        WriteBE16(FData.data() + 2, uint16_t(GetGValue(Value)));
        WriteBE16(FData.data() + 4, uint16_t(GetBValue(Value)));
        break;
    case 3: {
        const auto &Table = Header.BitmapInfo().bmiColors;
        const int Used = int(std::min<uint32_t>(Header.BitmapInfo().biClrUsed, 256));
        const TRGBQuad Key = QuadFromColor(Value);
        int Found = -1;
        for (int I = 0; I < Used && Found < 0; ++I)
            if (Table[size_t(I)].rgbRed == Key.rgbRed && Table[size_t(I)].rgbGreen == Key.rgbGreen
                && Table[size_t(I)].rgbBlue == Key.rgbBlue)
                Found = I;
        // No exact entry: the nearest one stands for the colour.
        if (Found < 0) {
            int Best = INT32_MAX;
            for (int I = 0; I < Used; ++I) {
                const int DR = Table[size_t(I)].rgbRed - Key.rgbRed;
                const int DG = Table[size_t(I)].rgbGreen - Key.rgbGreen;
                const int DB = Table[size_t(I)].rgbBlue - Key.rgbBlue;
                if (DR * DR + DG * DG + DB * DB < Best) {
                    Best = DR * DR + DG * DG + DB * DB;
                    Found = I;
                }
            }
        }
        if (Found < 0) {
            ResizeData(0);
            break;
        }
        for (int I = 0; I < Found; ++I)
            FPaletteValues[size_t(I)] = 255;
        ResizeData(Found + 1);
        break;
    }
    default:
        ResizeData(0);
        break;
    }
    // Grey and colour keys live in the data; the values mirror it so that saving writes the key.
    if (Header.IHDRData.ColorType == 0 || Header.IHDRData.ColorType == 2)
        std::memcpy(FPaletteValues.data(), FData.data(), size_t(FDataSize));
    else
        std::memcpy(FData.data(), FPaletteValues.data(), size_t(FDataSize));
}

// ---- gAMA ----

TChunkgAMA::TChunkgAMA(TPngPicture *AOwner) : TChunk(AOwner, "gAMA")
{
    ResizeData(4);
    SetGamma(1);
}

std::unique_ptr<TChunk> TChunkgAMA::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkgAMA>(AOwner);
}

uint32_t TChunkgAMA::Gamma() const { return FDataSize >= 4 ? ReadBE32(FData.data()) : 0; }

void TChunkgAMA::SetGamma(uint32_t Value)
{
    if (FDataSize != 4)
        ResizeData(4);
    WriteBE32(FData.data(), Value);
}

bool TChunkgAMA::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize != 4) {
        // A malformed chunk is kept (as 4 bytes, value 1) but does not recolour the picture.
        ResizeData(4);
        SetGamma(1);
        return true;
    }
    FOwner->BuildGammaTables(Gamma());
    return true;
}

void TChunkgAMA::Assign(const TChunk &Source)
{
    const auto &From = CompatibleSource<TChunkgAMA>(Source);
    TChunk::Assign(Source);
    SetGamma(From.Gamma());
}

// ---- pHYs ----

std::unique_ptr<TChunk> TChunkpHYs::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkpHYs>(AOwner);
}

bool TChunkpHYs::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize == 9) {
        PPUnitX = ReadBE32(FData.data());
        PPUnitY = ReadBE32(FData.data() + 4);
        UnitType = FData[8];
    }
    return true;
}

bool TChunkpHYs::SaveToStream(TStream &Stream)
{
    ResizeData(9);
    WriteBE32(FData.data(), PPUnitX);
    WriteBE32(FData.data() + 4, PPUnitY);
    FData[8] = UnitType;
    return TChunk::SaveToStream(Stream);
}

void TChunkpHYs::Assign(const TChunk &Source)
{
    TChunk::Assign(Source);
    if (auto *From = dynamic_cast<const TChunkpHYs *>(&Source)) {
        PPUnitX = From->PPUnitX;
        PPUnitY = From->PPUnitY;
        UnitType = From->UnitType;
    }
}

// ---- tIME ----

std::unique_ptr<TChunk> TChunktIME::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunktIME>(AOwner);
}

bool TChunktIME::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize == 7) {
        Year = ReadBE16(FData.data());
        Month = FData[2];
        Day = FData[3];
        Hour = FData[4];
        Minute = FData[5];
        Second = FData[6];
    }
    return true;
}

bool TChunktIME::SaveToStream(TStream &Stream)
{
    ResizeData(7);
    WriteBE16(FData.data(), Year);
    FData[2] = Month;
    FData[3] = Day;
    FData[4] = Hour;
    FData[5] = Minute;
    FData[6] = Second;
    return TChunk::SaveToStream(Stream);
}

void TChunktIME::Assign(const TChunk &Source)
{
    TChunk::Assign(Source);
    if (auto *From = dynamic_cast<const TChunktIME *>(&Source)) {
        Year = From->Year;
        Month = From->Month;
        Day = From->Day;
        Hour = From->Hour;
        Minute = From->Minute;
        Second = From->Second;
    }
}

// ---- tEXt ----

std::unique_ptr<TChunk> TChunktEXt::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunktEXt>(AOwner);
}

bool TChunktEXt::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize > 2) {
        const char *D = reinterpret_cast<const char *>(FData.data());
        const size_t KeywordLength = strnlen(D, size_t(FDataSize));
        Keyword.assign(D, KeywordLength);
        if (KeywordLength + 1 < size_t(FDataSize))
            Text.assign(D + KeywordLength + 1, size_t(FDataSize) - KeywordLength - 1);
        else
            Text.clear();
    }
    return true;
}

bool TChunktEXt::SaveToStream(TStream &Stream)
{
    ResizeData(int32_t(Keyword.size() + 1 + Text.size()));
    std::memcpy(FData.data(), Keyword.data(), Keyword.size());
    FData[Keyword.size()] = 0;
    std::memcpy(FData.data() + Keyword.size() + 1, Text.data(), Text.size());
    return TChunk::SaveToStream(Stream);
}

void TChunktEXt::Assign(const TChunk &Source)
{
    TChunk::Assign(Source);
    if (auto *From = dynamic_cast<const TChunktEXt *>(&Source)) {
        Keyword = From->Keyword;
        Text = From->Text;
    }
}

// ---- zTXt ----

std::unique_ptr<TChunk> TChunkzTXt::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkzTXt>(AOwner);
}

bool TChunkzTXt::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    TChunk::LoadFromStream(Stream, ChunkName, Size);
    if (FDataSize > 3) {
        const char *D = reinterpret_cast<const char *>(FData.data());
        const size_t KeywordLength = strnlen(D, size_t(FDataSize));
        Keyword.assign(D, KeywordLength);
        Text.clear();
        // Keyword, its zero byte and the method byte come before the compressed text.
        const size_t Start = KeywordLength + 2;
        if (Start < size_t(FDataSize)) {
            AnsiString Inflated;
            if (InflateText(FData.data() + Start, size_t(FDataSize) - Start, Inflated))
                Text = std::move(Inflated);
        }
    }
    return true;
}

bool TChunkzTXt::SaveToStream(TStream &Stream)
{
    if (Text.empty())
        Text = " ";
    std::vector<uint8_t> Compressed;
    if (!DeflateText(Text, FOwner->CompressionLevel(), Compressed))
        return true;
    ResizeData(int32_t(Keyword.size() + 2 + Compressed.size()));
    std::memcpy(FData.data(), Keyword.data(), Keyword.size());
    FData[Keyword.size()] = 0;
    FData[Keyword.size() + 1] = 0;
    std::memcpy(FData.data() + Keyword.size() + 2, Compressed.data(), Compressed.size());
    return TChunk::SaveToStream(Stream);
}
