#include "pictures/png/pngpicture.h"
#include "pictures/png/pngprivate.h"
#include <isa-l/crc.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pngprivate;

namespace {

const uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// One factory per registered chunk class, in registry order; the first with a matching name
// makes the chunk.
struct TChunkClass {
    const char *Name;
    TChunk *(*Create)(TPngPicture *Owner);
};

template <class T> TChunk *MakeChunk(TPngPicture *Owner) { return new T(Owner); }

const TChunkClass ChunkClasses[] = {
    {"IEND", &MakeChunk<TChunkIEND>}, {"IHDR", &MakeChunk<TChunkIHDR>}, {"IDAT", &MakeChunk<TChunkIDAT>},
    {"PLTE", &MakeChunk<TChunkPLTE>}, {"gAMA", &MakeChunk<TChunkgAMA>}, {"tRNS", &MakeChunk<TChunktRNS>},
    {"pHYs", &MakeChunk<TChunkpHYs>}, {"tIME", &MakeChunk<TChunktIME>}, {"tEXt", &MakeChunk<TChunktEXt>},
    {"zTXt", &MakeChunk<TChunkzTXt>},
};

// A chunk of the registered class with that name, or a plain TChunk carrying the name.
TChunk *CreateChunk(TPngPicture *Owner, const char *Name)
{
    for (const TChunkClass &Class : ChunkClasses)
        if (std::memcmp(Class.Name, Name, 4) == 0)
            return Class.Create(Owner);
    auto *Chunk = new TChunk(Owner);
    Chunk->SetName(Name);
    return Chunk;
}

} // namespace

uint32_t UpdateCrc(uint32_t Crc, const uint8_t *Buffer, size_t Length)
{
    // ISA-L's reflected CRC-32 is zlib's (the same polynomial, taking and giving the
    // complemented register), several times faster: it runs beside the inflating.
    return ~crc32_gzip_refl(~Crc, Buffer, Length);
}

namespace pngprivate {

bool TryReadExact(TStream &Stream, void *Buffer, int64_t Count)
{
    auto *P = static_cast<uint8_t *>(Buffer);
    while (Count > 0) {
        int64_t Got = Stream.Read(P, Count);
        if (Got <= 0)
            return false;
        P += Got;
        Count -= Got;
    }
    return true;
}

int64_t Remaining(TStream &Stream)
{
    int64_t Left = Stream.GetSize() - Stream.GetPosition();
    return Left > 0 ? Left : 0;
}

int DibBitsFor(int ColorType, int BitDepth)
{
    switch (ColorType) {
    case 0:
        switch (BitDepth) {
        case 1: return 1;
        case 2: case 4: return 4;
        case 8: case 16: return 8;
        default: return 0;
        }
    case 3:
        switch (BitDepth) {
        case 1: return 1;
        case 2: case 4: return 4;
        case 8: return 8;
        default: return 0;
        }
    case 4: return BitDepth == 8 || BitDepth == 16 ? 8 : 0;
    case 2:
    case 6: return BitDepth == 8 || BitDepth == 16 ? 24 : 0;
    default: return 0;
    }
}

int PngRowBytes(const TIHDRData &Header, int Width)
{
    const int64_t Bits = int64_t(Width) * Header.BitDepth;
    switch (Header.ColorType) {
    case 0:
    case 3: return int((Bits + 7) / 8);
    case 2: return int(Bits * 3 / 8);
    case 4: return int(Bits * 2 / 8);
    case 6: return int(Bits * 4 / 8);
    default: return 0;
    }
}

int PngFilterUnit(const TIHDRData &Header)
{
    switch (Header.ColorType) {
    case 0: return Header.BitDepth == 16 ? 2 : 1;
    case 3: return 1;
    case 2: return Header.BitDepth * 3 / 8;
    case 4: return Header.BitDepth / 4;
    case 6: return Header.BitDepth / 2;
    default: return 1;
    }
}

const TAdam7Pass Adam7[7] = {
    {0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4}, {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1},
};

} // namespace pngprivate

// ---- TChunk ----

TChunk::TChunk(TPngPicture *AOwner, const char *AClassName) : FOwner(AOwner), FData(1, 0)
{
    if (std::strlen(AClassName) == 4)
        std::memcpy(FName, AClassName, 4);
}

std::unique_ptr<TChunk> TChunk::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunk>(AOwner);
}

void TChunk::SetName(const char *Value) { std::memcpy(FName, Value, 4); }

void TChunk::ResizeData(int32_t Length)
{
    if (Length < 0)
        Length = 0;
    FData.assign(size_t(Length) + 1, 0);
    FDataSize = Length;
}

void TChunk::Assign(const TChunk &Source)
{
    std::memcpy(FName, Source.FName, 4);
    FData = Source.FData;
    FDataSize = Source.FDataSize;
}

bool TChunk::LoadFromStream(TStream &Stream, const char *ChunkName, int32_t Size)
{
    // Never size the buffer beyond what the stream holds.
    if (Size < 0 || int64_t(Size) + 4 > Remaining(Stream))
        Raise<EPngUnexpectedEnd>(pngtexts::EPngUnexpectedEndText);
    SetName(ChunkName);
    ResizeData(Size);
    uint8_t CrcBytes[4];
    if (!TryReadExact(Stream, FData.data(), Size) || !TryReadExact(Stream, CrcBytes, 4))
        Raise<EPngUnexpectedEnd>(pngtexts::EPngUnexpectedEndText);
    uint32_t Crc = UpdateCrc(0xFFFFFFFFu, reinterpret_cast<const uint8_t *>(FName), 4);
    Crc = UpdateCrc(Crc, FData.data(), size_t(Size)) ^ 0xFFFFFFFFu;
    if (Crc != ReadBE32(CrcBytes))
        Raise<EPngInvalidCRC>(pngtexts::EPngInvalidCRCText);
    return true;
}

void TChunk::WriteChunk(TStream &Stream, const char *Name, const uint8_t *Buffer, int32_t Length)
{
    uint8_t Head[8];
    WriteBE32(Head, uint32_t(Length));
    std::memcpy(Head + 4, Name, 4);
    Stream.WriteBuffer(Head, 8);
    if (Length > 0)
        Stream.WriteBuffer(Buffer, Length);
    uint32_t Crc = UpdateCrc(0xFFFFFFFFu, Head + 4, 4);
    Crc = UpdateCrc(Crc, Buffer, size_t(Length)) ^ 0xFFFFFFFFu;
    uint8_t CrcBytes[4];
    WriteBE32(CrcBytes, Crc);
    Stream.WriteBuffer(CrcBytes, 4);
}

bool TChunk::SaveToStream(TStream &Stream)
{
    WriteChunk(Stream, FName, FData.data(), FDataSize);
    return true;
}

std::unique_ptr<TChunk> TChunkIEND::NewInstance(TPngPicture *AOwner) const
{
    return std::make_unique<TChunkIEND>(AOwner);
}

// ---- Lists ----

TChunk *TPNGPointerList::Remove(TChunk *Value)
{
    for (auto It = FItems.begin(); It != FItems.end(); ++It)
        if (*It == Value) {
            FItems.erase(It);
            return Value;
        }
    return nullptr;
}

TChunk *TPNGPointerList::GetItem(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}

void TPNGPointerList::SetItem(int Index, TChunk *Value)
{
    if (Index >= 0 && Index < Count())
        FItems[size_t(Index)] = Value;
}

void TPNGPointerList::SetCount(int Value) { FItems.resize(size_t(Value < 0 ? 0 : Value), nullptr); }

void TPNGList::Clear()
{
    // Free from the end: later chunks may look at the header while they go.
    while (!FItems.empty()) {
        TChunk *Item = FItems.back();
        FItems.pop_back();
        delete Item;
    }
}

// ---- TPngPicture ----

TPngPicture::TPngPicture() : FChunkList(this) { ResetGammaTables(); }

TPngPicture::~TPngPicture() { FChunkList.Clear(); }

std::unique_ptr<TGraphic> TPngPicture::NewInstance() const { return std::make_unique<TPngPicture>(); }

int TPngPicture::Width() const { return HasHeaderChunk() ? int(HeaderChunk().IHDRData.Width) : 0; }

int TPngPicture::Height() const { return HasHeaderChunk() ? int(HeaderChunk().IHDRData.Height) : 0; }

bool TPngPicture::HasHeaderChunk() const { return dynamic_cast<TChunkIHDR *>(FChunkList.GetItem(0)) != nullptr; }

TChunkIHDR &TPngPicture::HeaderChunk() const
{
    auto *Header = dynamic_cast<TChunkIHDR *>(FChunkList.GetItem(0));
    if (!Header)
        Raise<EPNGHeaderNotPresent>(pngtexts::EPNGHeaderNotPresentText);
    return *Header;
}

uint8_t *TPngPicture::RowAddress(int Row) { return HeaderChunk().ImageRow(Row); }

uint8_t *TPngPicture::AlphaRowAddress(int Row)
{
    TChunkIHDR &Header = HeaderChunk();
    if (Header.IHDRData.ColorType != 4 && Header.IHDRData.ColorType != 6)
        return nullptr;
    return Header.AlphaRow(Row);
}

uint8_t *TPngPicture::LowByteRowAddress(int Row) { return HeaderChunk().LowByteRow(Row); }

void TPngPicture::RowGeometry(int &RowBytes, int &FilterUnit) const
{
    if (!HasHeaderChunk()) {
        RowBytes = 0;
        FilterUnit = 0;
        return;
    }
    const TIHDRData &Data = HeaderChunk().IHDRData;
    RowBytes = PngRowBytes(Data, int(Data.Width));
    FilterUnit = PngFilterUnit(Data);
}

TPNGTransparencyMode TPngPicture::TransparencyKind() const
{
    if (!HasHeaderChunk())
        return ptmNone;
    const TChunktRNS *Trns = FChunkList.ItemFromClass<TChunktRNS>();
    switch (HeaderChunk().IHDRData.ColorType) {
    case 0:
    case 2: return Trns ? ptmBit : ptmNone;
    case 3:
        if (!Trns)
            return ptmNone;
        return Trns->BitTransparency() ? ptmBit : ptmPartial;
    case 4:
    case 6: return ptmPartial;
    default: return ptmNone;
    }
}

TColor TPngPicture::KeyColor() const
{
    const TChunktRNS *Trns = FChunkList.ItemFromClass<TChunktRNS>();
    return Trns ? Trns->KeyColor() : clBlack;
}

void TPngPicture::ResetGammaTables()
{
    for (int I = 0; I < 256; ++I) {
        FGammaTable[size_t(I)] = uint8_t(I);
        FInverseGamma[size_t(I)] = uint8_t(I);
    }
}

void TPngPicture::BuildGammaTables(uint32_t Gamma)
{
    if (Gamma == 0)
        return;
    const double Exponent = 1.0 / (double(Gamma) / 100000.0 * 2.2);
    for (int I = 0; I < 256; ++I) {
        // nearbyint rounds halves to even, as the platform's Round does.
        double V = std::nearbyint(std::pow(I / 255.0, Exponent) * 255.0);
        if (!(V >= 0))
            V = 0;
        if (V > 255)
            V = 255;
        FGammaTable[size_t(I)] = uint8_t(V);
        FInverseGamma[FGammaTable[size_t(I)]] = uint8_t(I);
    }
}

void TPngPicture::ClearContent()
{
    ResetGammaTables();
    FChunkList.Clear();
}

void TPngPicture::LoadFromStream(TStream &Stream)
{
    ClearContent();
    LoadFacts = {};
    try {
        LoadChunks(Stream);
    } catch (const EPngUnexpectedEnd &) {
        LoadFacts.Incomplete = true; // the file ends inside a chunk or before IEND
        throw;
    }
}

void TPngPicture::LoadChunks(TStream &Stream)
{
    uint8_t Signature[8];
    if (!TryReadExact(Stream, Signature, 8) || std::memcmp(Signature, PngSignature, 8) != 0)
        Raise<EPNGInvalidFileHeader>(pngtexts::EPNGInvalidFileHeaderText);

    bool HasIDAT = false;
    bool First = true;
    for (;;) {
        uint8_t Head[8];
        if (!TryReadExact(Stream, Head, 8)) {
            // The file ends after (or inside) its image data: the picture is
            // the rows that came, marked incomplete.
            if (HasIDAT) {
                LoadFacts.Incomplete = true;
                break;
            }
            Raise<EPngUnexpectedEnd>(pngtexts::EPngUnexpectedEndText);
        }
        const uint32_t Length = ReadBE32(Head);
        char Name[4];
        std::memcpy(Name, Head + 4, 4);

        if (First && std::memcmp(Name, "IHDR", 4) != 0)
            Raise<EPNGIHDRNotFirst>(pngtexts::EPNGIHDRNotFirstText);
        // Chunk lengths are 31-bit; anything longer cannot be in the stream.
        if (Length > 0x7FFFFFFFu)
            Raise<EPngUnexpectedEnd>(pngtexts::EPngUnexpectedEndText);

        const bool IsIDAT = std::memcmp(Name, "IDAT", 4) == 0;
        if (std::memcmp(Name, "cHRM", 4) == 0 || (IsIDAT && HasIDAT)) {
            Stream.Seek(int64_t(Length) + 4, TSeekOrigin::soCurrent);
            continue;
        }
        // One header per stream: a second one would make a second picture.
        if (!First && std::memcmp(Name, "IHDR", 4) == 0)
            Raise<EPngInvalidIHDR>(pngtexts::EPngInvalidIHDRText);
        First = false;

        TChunk *Chunk = CreateChunk(this, Name);
        FChunkList.Add(Chunk);
        if (typeid(*Chunk) == typeid(TChunk) && (uint8_t(Name[0]) & 0x20) == 0)
            Raise<EPNGUnknownCriticalChunk>(pngtexts::EPNGUnknownCriticalChunkText);
        if (HasIDAT) {
            // A chunk after the image data that the file ends inside goes.
            try {
                if (!Chunk->LoadFromStream(Stream, Name, int32_t(Length)))
                    break;
            } catch (const EPngUnexpectedEnd &) {
                delete FChunkList.Remove(Chunk);
                LoadFacts.Incomplete = true;
                break;
            }
        } else if (!Chunk->LoadFromStream(Stream, Name, int32_t(Length))) {
            break;
        }
        if (IsIDAT)
            HasIDAT = true;
        if (std::memcmp(Name, "IEND", 4) == 0)
            break;
    }

    if (!HasIDAT)
        Raise<EPNGNoImageData>(pngtexts::EPNGNoImageDataText);
}

void TPngPicture::LoadRowsFromStream(TStream &Stream, TPngRowTarget &Target)
{
    struct TScope {
        TPngRowTarget *&Slot;
        ~TScope() { Slot = nullptr; }
    } Scope{FRowTarget};
    FRowTarget = &Target;
    LoadFromStream(Stream);
}

void TPngPicture::SaveToStream(TStream &Stream)
{
    HeaderChunk();  // nothing to write without a header
    Stream.WriteBuffer(PngSignature, 8);
    for (int I = 0; I < FChunkList.Count(); ++I)
        FChunkList.GetItem(I)->SaveToStream(Stream);
}

std::vector<TColor> TPngPicture::Palette() const
{
    if (!HasHeaderChunk())
        return {};
    return HeaderChunk().Palette();
}

void TPngPicture::SetPaletteHandle(const std::vector<TColor> &Value, bool UpdateTable)
{
    TChunkIHDR &Header = HeaderChunk();
    if (!Header.HasPalette())
        return;
    Header.SetPalette(Value, UpdateTable);
    Changed();
}

void TPngPicture::Assign(const TGraphic &Source)
{
    if (auto *Png = dynamic_cast<const TPngPicture *>(&Source)) {
        if (Png != this)
            AssignPng(*Png);
        Changed();
        return;
    }
    if (auto *Bitmap = dynamic_cast<const TBitmap *>(&Source)) {
        AssignBitmapHandle(*Bitmap, Bitmap->Transparent(), ColorToRGB(Bitmap->TransparentColor()));
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TPngPicture::AssignPng(const TPngPicture &Source)
{
    FInterlaceMethod = Source.FInterlaceMethod;
    FMaxIdatSize = Source.FMaxIdatSize;
    FCompressionLevel = Source.FCompressionLevel;
    FFilters = Source.FFilters;
    ClearContent();
    for (int I = 0; I < Source.FChunkList.Count(); ++I) {
        const TChunk *From = Source.FChunkList.GetItem(I);
        std::unique_ptr<TChunk> Chunk = From->NewInstance(this);
        TChunk *Raw = Chunk.get();
        FChunkList.Add(Chunk.release());
        Raw->Assign(*From);
    }
}

void TPngPicture::AssignTo(TGraphic &Dest) const
{
    if (auto *Png = dynamic_cast<TPngPicture *>(&Dest)) {
        if (Png != this)
            Png->AssignPng(*this);
        return;
    }
    if (auto *Bitmap = dynamic_cast<TBitmap *>(&Dest)) {
        if (HasHeaderChunk()) {
            AssignToBitmap(*Bitmap);
            return;
        }
    }
    TGraphic::AssignTo(Dest);
}

void TPngPicture::SetWidth(int Value) { Resize(Value, Height()); }

void TPngPicture::SetHeight(int Value) { Resize(Width(), Value); }

// ---- Registration ----

void RegisterPngPicture()
{
    TPicture::RegisterFileFormat<TPngPicture>(QStringLiteral("png"), QString::fromUtf8(pngtexts::PngDescriptionText));
}

void UnregisterPngPicture()
{
    TPicture::UnregisterGraphicClass<TPngPicture>();
}
