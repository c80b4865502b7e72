#include "pictures/gif/GifStream.h"
#include "pictures/gif/GifExtensions.h"
#include <algorithm>
#include <cstring>

namespace {


int StreamPercentOf(int64_t A, int64_t B)
{
    // The platform's multiply-divide: rounded to the nearest integer.
    if (B <= 0)
        return 0;
    return int((A * 100 + B / 2) / B);
}

} // namespace

// ---- TGIFItem ----

void TGIFItem::ReportWarning(int Severity, const QString &Message)
{
    if (OwnerImage)
        OwnerImage->ReportWarning(this, Severity, Message);
}

void TGIFItem::WriteToFile(const QString &FileName)
{
    // Written in memory first, so a failed save never leaves a half-written file.
    TMemoryStream Stream;
    SaveToStream(Stream);
    Stream.SaveToFile(FileName);
}

void TGIFItem::ReadFromFile(const QString &FileName)
{
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(Stream);
}

// ---- TGIFList ----

TGIFList::~TGIFList()
{
    ClearItems();
}

void TGIFList::ReportWarning(int Severity, const QString &Message)
{
    if (OwnerImage)
        OwnerImage->ReportWarning(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream &Stream)
{
    for (TGIFItem *Item : FItems)
        Item->SaveToStream(Stream);
}

TGIFItem *TGIFList::ItemAt(int Index) const
{
    if (Index < 0 || Index >= ItemCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FItems[size_t(Index)];
}

int TGIFList::AppendItem(TGIFItem *Item)
{
    FItems.push_back(Item);
    return ItemCount() - 1;
}

void TGIFList::DeleteItem(int Index)
{
    TGIFItem *Item = ItemAt(Index);
    FItems.erase(FItems.begin() + Index);
    delete Item;
}

int TGIFList::RemoveItem(TGIFItem *Item)
{
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end())
        return -1;
    int Index = int(It - FItems.begin());
    FItems.erase(It);
    return Index;
}

void TGIFList::ClearItems()
{
    while (!FItems.empty())
        DeleteItem(0);
}

// ---- TGIFColorMap ----

void TGIFColorMap::ClearTable()
{
    FEntries.clear();
    FEntries.shrink_to_fit();
    FCount = 0;
    IsSorted = false;
}

void TGIFColorMap::Reserve(int Count)
{
    if (Count < EntryCapacity())
        return;
    int Capacity = Count <= 16 ? 16 : std::min((Count + 31) / 32 * 32, 256);
    FEntries.resize(size_t(Capacity), {0, 0, 0});
}

void TGIFColorMap::ReadTable(TStream &Stream, int Count)
{
    ClearTable();
    Count = std::clamp(Count, 0, 256);
    Reserve(Count);
    uint8_t Bytes[256 * 3];
    ReadExact(Stream, Bytes, int64_t(Count) * 3);
    for (int I = 0; I < Count; ++I)
        FEntries[size_t(I)] = {Bytes[3 * I], Bytes[3 * I + 1], Bytes[3 * I + 2]};
    FCount = Count;
}

void TGIFColorMap::WriteTable(TStream &Stream) const
{
    if (FCount == 0)
        return;
    std::vector<uint8_t> Bytes(size_t(3) << TableBits(), 0);
    for (int I = 0; I < FCount; ++I)
        std::memcpy(&Bytes[size_t(3 * I)], FEntries[size_t(I)].data(), 3);
    Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

int TGIFColorMap::FindColor(TColor Color) const
{
    const uint8_t R = uint8_t(GetRValue(Color)), G = uint8_t(GetGValue(Color)), B = uint8_t(GetBValue(Color));
    auto Matches = [&](int I) {
        const auto &E = FEntries[size_t(I)];
        return E[0] == R && E[1] == G && E[2] == B;
    };
    if (IsSorted) {
        for (int I = 0; I < FCount; ++I)
            if (Matches(I))
                return I;
    } else {
        for (int I = FCount - 1; I >= 0; --I)
            if (Matches(I))
                return I;
    }
    return -1;
}

int TGIFColorMap::AddColor(TColor Color)
{
    if (FCount >= 256)
        RaiseGifError(GifMessage(GifText::TableOverflow));
    Reserve(FCount + 1);
    FEntries[size_t(FCount)] = {uint8_t(GetRValue(Color)), uint8_t(GetGValue(Color)), uint8_t(GetBValue(Color))};
    int Index = FCount++;
    IsSorted = false;
    TableChanged();
    return Index;
}

int TGIFColorMap::AddColorOnce(TColor Color)
{
    int Index = FindColor(Color);
    return Index >= 0 ? Index : AddColor(Color);
}

void TGIFColorMap::DeleteColor(int Index)
{
    if (Index < 0 || Index >= FCount)
        RaiseGifError(GifMessage(GifText::InvalidColorIndex));
    FEntries.erase(FEntries.begin() + Index);
    FEntries.push_back({0, 0, 0});
    --FCount;
    IsSorted = false;
    TableChanged();
}

TColor TGIFColorMap::ColorAt(int Index)
{
    if (Index < 0 || Index >= FCount) {
        ReportWarning(1, GifMessage(GifText::InvalidColorIndex));
        if (FCount == 0)
            RaiseGifError(GifMessage(GifText::TableEmpty));
        Index = 0;
    }
    const auto &E = FEntries[size_t(Index)];
    return RGB(E[0], E[1], E[2]);
}

void TGIFColorMap::ReadFromPalette(const TPaletteHandle &Palette)
{
    ClearTable();
    int Count = std::min(PaletteEntryCount(Palette), 256);
    if (Count == 0)
        return;
    Reserve(Count);
    for (int I = 0; I < Count; ++I) {
        TColor C = (*Palette)[size_t(I)];
        FEntries[size_t(I)] = {uint8_t(GetRValue(C)), uint8_t(GetGValue(C)), uint8_t(GetBValue(C))};
    }
    FCount = Count;
    TableChanged();
}

void TGIFColorMap::ReadFromQuads(const uint8_t *Quads, int Count)
{
    ClearTable();
    Count = std::clamp(Count, 0, 256);
    if (Count == 0 || !Quads)
        return;
    Reserve(Count);
    for (int I = 0; I < Count; ++I)
        FEntries[size_t(I)] = {Quads[4 * I + 2], Quads[4 * I + 1], Quads[4 * I]};
    FCount = Count;
    TableChanged();
}

TPaletteHandle TGIFColorMap::MakePalette() const
{
    if (FCount == 0)
        return nullptr;
    TPaletteEntries Entries;
    Entries.reserve(size_t(FCount));
    for (int I = 0; I < FCount; ++I)
        Entries.push_back(RGB(Red(I), Green(I), Blue(I)));
    return MakePaletteHandle(std::move(Entries));
}

namespace {

// Most used first. Records of equal count end where this procedure leaves them.
void SortRecords(TGIFUsageHistogram &R, int Lo, int Hi)
{
    int I;
    do {
        I = Lo;
        int J = Hi;
        int64_t Pivot = R[size_t((Lo + Hi) / 2)].Count;
        do {
            while (R[size_t(I)].Count > Pivot)
                ++I;
            while (R[size_t(J)].Count < Pivot)
                --J;
            if (I <= J) {
                std::swap(R[size_t(I)], R[size_t(J)]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (Lo < J)
            SortRecords(R, Lo, J);
        Lo = I;
    } while (I < Hi);
}

} // namespace

bool TGIFColorMap::SortByUsage()
{
    if (FCount < 2)
        return false;
    IsSorted = true;

    TGIFUsageHistogram Histogram;
    CountUsage(Histogram);
    SortRecords(Histogram, 0, FCount - 1);

    bool Unchanged = true;
    for (int I = 0; I < FCount && Unchanged; ++I)
        Unchanged = Histogram[size_t(I)].Index == I;
    if (Unchanged)
        return true;

    TGIFIndexMap Map;
    for (int I = 0; I < 256; ++I)
        Map[size_t(I)] = uint8_t(I);
    for (int I = 0; I < FCount; ++I)
        Map[size_t(Histogram[size_t(I)].Index)] = uint8_t(I);
    RemapPixels(Map);

    std::vector<std::array<uint8_t, 3>> Sorted(FEntries.size(), {0, 0, 0});
    int NewCount = FCount;
    for (int I = 0; I < FCount; ++I) {
        Sorted[size_t(I)] = FEntries[size_t(Histogram[size_t(I)].Index)];
        if (NewCount == FCount && Histogram[size_t(I)].Count == 0)
            NewCount = I;
    }
    FEntries = std::move(Sorted);
    FCount = NewCount;
    TableChanged();
    return true;
}

void TGIFColorMap::Assign(const TGIFColorMap &Source)
{
    if (&Source == this)
        return;
    ClearTable();
    FEntries = Source.FEntries;
    FCount = Source.FCount;
    IsSorted = Source.IsSorted;
    TableChanged();
}

namespace {

void CountFrameUsage(TGIFFrameBase &Frame, TGIFUsageHistogram &Histogram)
{
    const uint8_t *Pixels = Frame.IndexData();
    if (!Pixels)
        return;
    int64_t Count = int64_t(Frame.FrameWidth()) * Frame.FrameHeight();
    for (int64_t I = 0; I < Count; ++I)
        ++Histogram[Pixels[I]].Count;
}

void RemapFramePixels(TGIFFrameBase &Frame, const TGIFIndexMap &Map)
{
    if (uint8_t *Pixels = Frame.IndexData()) {
        int64_t Count = int64_t(Frame.FrameWidth()) * Frame.FrameHeight();
        for (int64_t I = 0; I < Count; ++I)
            Pixels[I] = Map[Pixels[I]];
    }
    if (Frame.IsTransparent() && Frame.ControlBlock())
        Frame.ControlBlock()->SetTransparentIndexChecked(Map[size_t(Frame.TransparentIndex())]);
}

void ResetHistogram(TGIFUsageHistogram &Histogram)
{
    for (int I = 0; I < 256; ++I)
        Histogram[size_t(I)] = {0, I};
}

} // namespace

// ---- TGIFGlobalColorMap ----

void TGIFGlobalColorMap::ReportWarning(int Severity, const QString &Message)
{
    if (OwnerHeader && OwnerHeader->OwnerImage)
        OwnerHeader->OwnerImage->ReportWarning(this, Severity, Message);
}

void TGIFGlobalColorMap::CountUsage(TGIFUsageHistogram &Histogram)
{
    ResetHistogram(Histogram);
    if (!OwnerHeader || !OwnerHeader->OwnerImage)
        return;
    TGifPictureList &Frames = OwnerHeader->OwnerImage->Frames();
    for (int I = 0; I < Frames.ItemCount(); ++I)
        if (&Frames.FrameAt(I)->ActiveTable() == this)
            CountFrameUsage(*Frames.FrameAt(I), Histogram);
}

void TGIFGlobalColorMap::RemapPixels(const TGIFIndexMap &Map)
{
    if (!OwnerHeader || !OwnerHeader->OwnerImage)
        return;
    TGifPictureList &Frames = OwnerHeader->OwnerImage->Frames();
    for (int I = 0; I < Frames.ItemCount(); ++I)
        if (&Frames.FrameAt(I)->ActiveTable() == this)
            RemapFramePixels(*Frames.FrameAt(I), Map);
}

bool TGIFGlobalColorMap::Sort()
{
    if (!OwnerHeader || !OwnerHeader->OwnerImage || OwnerHeader->OwnerImage->Frames().ItemCount() == 0)
        return false;
    return SortByUsage();
}

void TGIFGlobalColorMap::TableChanged()
{
    if (OwnerHeader && OwnerHeader->OwnerImage)
        OwnerHeader->OwnerImage->GlobalTableChanged();
}

// ---- TGIFLocalColorMap ----

void TGIFLocalColorMap::ReportWarning(int Severity, const QString &Message)
{
    if (OwnerFrame && OwnerFrame->OwnerImage)
        OwnerFrame->OwnerImage->ReportWarning(this, Severity, Message);
}

void TGIFLocalColorMap::CountUsage(TGIFUsageHistogram &Histogram)
{
    ResetHistogram(Histogram);
    if (OwnerFrame)
        CountFrameUsage(*OwnerFrame, Histogram);
}

void TGIFLocalColorMap::RemapPixels(const TGIFIndexMap &Map)
{
    if (OwnerFrame)
        RemapFramePixels(*OwnerFrame, Map);
}

void TGIFLocalColorMap::TableChanged()
{
    if (OwnerFrame)
        OwnerFrame->LocalTableChanged();
}

// ---- TGIFHeader ----

TGIFHeader::TGIFHeader(TGIFImageBase *AOwnerImage)
    : TGIFItem(AOwnerImage), FGlobalTable(std::make_unique<TGIFGlobalColorMap>(this))
{
    ResetScreen();
}

void TGIFHeader::Assign(const TGIFHeader &Source)
{
    if (&Source == this)
        return;
    FGlobalTable->Assign(*Source.FGlobalTable);
    std::memcpy(FDescriptor, Source.FDescriptor, sizeof(FDescriptor));
}

void TGIFHeader::Assign(const TGIFColorMap &Source)
{
    ResetScreen();
    FGlobalTable->Assign(Source);
}

int TGIFHeader::RequiredVersion() const
{
    return FGlobalTable->IsSorted || AspectRatio() != 0 ? gv89a : gv87a;
}

void TGIFHeader::ResetScreen()
{
    FGlobalTable->ClearTable();
    std::memset(FDescriptor, 0, sizeof(FDescriptor));
}

void TGIFHeader::SetScreenWidth(int Value)
{
    Value = std::clamp(Value, 0, 0xFFFF);
    FDescriptor[0] = uint8_t(Value);
    FDescriptor[1] = uint8_t(Value >> 8);
}

void TGIFHeader::SetScreenHeight(int Value)
{
    Value = std::clamp(Value, 0, 0xFFFF);
    FDescriptor[2] = uint8_t(Value);
    FDescriptor[3] = uint8_t(Value >> 8);
}

void TGIFHeader::PreparePacked()
{
    uint8_t Packed = 0;
    if (FGlobalTable->EntryCount() > 0) {
        Packed |= 0x80;
        if (FGlobalTable->IsSorted)
            Packed |= 0x08;
    }
    int Resolution = OwnerImage ? OwnerImage->ResolutionBits() : ResolutionBits();
    Packed |= uint8_t((Resolution << 4) & 0x70);
    Packed |= uint8_t((TableBits() - 1) & 7);
    FDescriptor[4] = Packed;
}

void TGIFHeader::SaveToStream(TStream &Stream)
{
    int Version = OwnerImage ? OwnerImage->RequiredVersion() : RequiredVersion();
    if (Version == gvNone)
        RaiseGifError(GifMessage(GifText::UnsupportedVersion));
    Stream.WriteBuffer(Version == gv89a ? "GIF89a" : "GIF87a", 6);
    PreparePacked();
    Stream.WriteBuffer(FDescriptor, sizeof(FDescriptor));
    if (FDescriptor[4] & 0x80)
        FGlobalTable->WriteTable(Stream);
}

void TGIFHeader::LoadFromStream(TStream &Stream)
{
    auto IsSignature = [](const char *Bytes) {
        return QByteArray(Bytes, 3).toUpper() == QByteArrayLiteral("GIF");
    };
    int64_t Start = Stream.GetPosition();
    char Signature[6];
    ReadExact(Stream, Signature, 6);
    if (!IsSignature(Signature)) {
        // A GIF behind a 4-byte prefix is accepted.
        Stream.SetPosition(Start + 4);
        ReadExact(Stream, Signature, 6);
        if (!IsSignature(Signature))
            RaiseGifError(GifMessage(GifText::InvalidSignature));
    }
    ReadExact(Stream, FDescriptor, sizeof(FDescriptor));
    if (FDescriptor[4] & 0x80)
        FGlobalTable->ReadTable(Stream, 2 << (FDescriptor[4] & 7));
    else
        FGlobalTable->ClearTable();
}

// ---- TGIFTrailer ----

void TGIFTrailer::SaveToStream(TStream &Stream)
{
    PutByte(Stream, 0x3B);
}

void TGIFTrailer::LoadFromStream(TStream &Stream)
{
    uint8_t Byte;
    if (GetByte(Stream, Byte) && Byte != 0x3B)
        ReportWarning(1, GifMessage(GifText::InvalidTrailer));
}

// ---- TGifPictureList ----

TGIFFrameBase *TGifPictureList::FrameAt(int Index) const
{
    return static_cast<TGIFFrameBase *>(ItemAt(Index));
}

void TGifPictureList::SaveToStream(TStream &Stream)
{
    const int Count = ItemCount();
    for (int I = 0; I < Count; ++I) {
        FItems[size_t(I)]->SaveToStream(Stream);
        if (OwnerImage)
            OwnerImage->ReportProgress(this, psRunning, StreamPercentOf(I + 1, Count), false, GifText::Saving);
    }
}

void TGifPictureList::LoadFromStream(TStream &Stream, TGIFImageBase *Parent)
{
    uint8_t Byte = 0;
    auto NextBlockByte = [&] {
        while (GetByte(Stream, Byte))
            if (Byte != 0)
                return true;
        return false;
    };
    if (!NextBlockByte())
        return;
    while (Byte != 0x3B) {
        Stream.Seek(-1, TSeekOrigin::soCurrent);
        if (Byte != 0x21 && Byte != 0x2C) {
            ReportWarning(1, GifMessage(GifText::UnknownBlockType));
            return;
        }
        TGIFFrameBase *Frame = Parent->NewFrame();
        try {
            Frame->LoadFromStream(Stream);
        } catch (...) {
            delete Frame;
            throw;
        }
        AppendItem(Frame);
        Parent->ReportProgress(this, psRunning, StreamPercentOf(Stream.GetPosition(), Stream.GetSize()), false,
                               GifText::Loading);
        if (!NextBlockByte())
            return;
    }
    Stream.Seek(-1, TSeekOrigin::soCurrent);
}

// ---- TGIFImageBase ----

int TGIFImageBase::RequiredVersion() const
{
    TGifPictureList &List = Frames();
    int Version = gvNone;
    for (int I = 0; I < List.ItemCount() && Version < gv89a; ++I)
        Version = std::max(Version, List.FrameAt(I)->RequiredVersion());
    return Version;
}

int TGIFImageBase::TableBits() const
{
    int Bits = GlobalTable().TableBits();
    TGifPictureList &List = Frames();
    for (int I = 0; I < List.ItemCount(); ++I)
        Bits = std::max(Bits, List.FrameAt(I)->LocalTable().TableBits());
    return Bits;
}

void TGIFImageBase::ReadGIFStream(TStream &Stream)
{
    DataIncomplete = false;
    TGIFHeader &H = Header();
    H.LoadFromStream(Stream);
    TGifPictureList &List = Frames();
    List.LoadFromStream(Stream, this);
    for (int I = 0; I < List.ItemCount(); ++I) {
        TGIFFrameBase *Frame = List.FrameAt(I);
        H.SetScreenWidth(std::max(H.ScreenWidth(), Frame->FrameLeft() + Frame->FrameWidth()));
        H.SetScreenHeight(std::max(H.ScreenHeight(), Frame->FrameTop() + Frame->FrameHeight()));
    }
    TGIFTrailer Trailer(this);
    Trailer.LoadFromStream(Stream);
}

void TGIFImageBase::WriteGIFStream(TStream &Stream)
{
    Header().SaveToStream(Stream);
    Frames().SaveToStream(Stream);
    TGIFTrailer Trailer(this);
    Trailer.SaveToStream(Stream);
}

// ---- TGIFFrameBase ----

TGIFFrameBase::~TGIFFrameBase()
{
    if (OwnerImage)
        OwnerImage->Frames().RemoveItem(this);
}

TGIFColorMap &TGIFFrameBase::ActiveTable()
{
    TGIFLocalColorMap &Local = LocalTable();
    if (Local.EntryCount() == 0 && OwnerImage && OwnerImage->GlobalTable().EntryCount() > 0)
        return OwnerImage->GlobalTable();
    return Local;
}

int TGIFFrameBase::TransparentIndex() const
{
    TGIFGraphicControlExtension *Block = ControlBlock();
    return Block ? Block->TransparentIndex() : 0;
}
