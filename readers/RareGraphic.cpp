#include "readers/RareGraphic.h"

#include "readers/RareStrings.h"
#include <algorithm>
#include <cstring>

// ---- shared routines -------------------------------------------------------------

void RaiseReaderError(const char *Fmt, std::initializer_list<TVarRec> Args)
{
    throw EInvalidGraphic(Format(Fmt, Args));
}

void SwapWords(void *Data, size_t Count)
{
    auto *P = static_cast<uint8_t *>(Data);
    for (size_t I = 0; I < Count; ++I, P += 2)
        std::swap(P[0], P[1]);
}

void SwapLongs(void *Data, size_t Count)
{
    auto *P = static_cast<uint8_t *>(Data);
    for (size_t I = 0; I < Count; ++I, P += 4) {
        std::swap(P[0], P[3]);
        std::swap(P[1], P[2]);
    }
}

uint32_t SwapLong(uint32_t Value)
{
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

void Upsample2x(uint32_t Width, uint32_t Height, uint32_t ScanLength, uint8_t *Plane)
{
    if (Width == 0 || Height == 0)
        return;
    const size_t S = ScanLength;
    // Spread each row r over row 2r, last row first so no row is overwritten unread.
    std::vector<uint8_t> In(Width);
    for (uint32_t R = Height; R-- > 0;) {
        std::memcpy(In.data(), Plane + R * S, Width);
        uint8_t *Out = Plane + 2 * R * S;
        for (uint32_t X = 0; X + 1 < Width; ++X) {
            Out[2 * X] = In[X];
            Out[2 * X + 1] = uint8_t((In[X] + In[X + 1] + 1) / 2);
        }
        Out[2 * Width - 2] = Out[2 * Width - 1] = In[Width - 1];
    }
    // Rows between two spread rows: vertical averages at even columns, the four
    // diagonal neighbours at odd ones, vertical averages in the last two columns.
    for (uint32_t R = 0; R + 1 < Height; ++R) {
        const uint8_t *A = Plane + 2 * R * S;
        const uint8_t *B = A + 2 * S;
        uint8_t *M = Plane + (2 * R + 1) * S;
        for (uint32_t X = 0; X + 1 < Width; ++X) {
            M[2 * X] = uint8_t((A[2 * X] + B[2 * X] + 1) / 2);
            M[2 * X + 1] = uint8_t((A[2 * X] + A[2 * X + 2] + B[2 * X] + B[2 * X + 2] + 2) / 4);
        }
        for (uint32_t X = 2 * Width - 2; X < 2 * Width; ++X)
            M[X] = uint8_t((A[X] + B[X] + 1) / 2);
    }
    std::memcpy(Plane + (2 * size_t(Height) - 1) * S, Plane + (2 * size_t(Height) - 2) * S, 2 * size_t(Width));
}

void UndoPredictor1(uint8_t *Row, uint32_t N)
{
    for (uint32_t I = 0; I < N; ++I)
        Row[I + 1] = uint8_t(Row[I + 1] + Row[I]);
}

void UndoPredictor3(uint8_t *Row, uint32_t N)
{
    for (uint64_t I = 0; I < 3 * uint64_t(N); ++I)
        Row[I + 3] = uint8_t(Row[I + 3] + Row[I]);
}

void UndoPredictor4(uint8_t *Row, uint32_t N)
{
    for (uint64_t I = 0; I < 4 * uint64_t(N); ++I)
        Row[I + 4] = uint8_t(Row[I + 4] + Row[I]);
}

// ---- TRareGraphic ------------------------------------------------------------------

TRareGraphic::TRareGraphic() : FConverter(std::make_unique<TColorManager>()) {}

TRareGraphic::~TRareGraphic() = default;

void TRareGraphic::Assign(const TGraphic &Source)
{
    if (auto *R = dynamic_cast<const TRareGraphic *>(&Source))
        FProperties = R->FProperties;
    TBitmap::Assign(Source);
}

bool TRareGraphic::CanLoadFile(const QString &FileName) const
{
    TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
    return CanLoadStream(S);
}

bool TRareGraphic::CanLoadStream(TStream &) const
{
    return false;
}

bool TRareGraphic::ReadProperties(TStream &, int)
{
    FProperties = TImageProperties{};
    return false;
}

TRareGraphic::TEndWatch::~TEndWatch()
{
    if (std::uncaught_exceptions() <= FErrors)
        return;
    try {
        if (FStream.GetPosition() >= FStream.GetSize())
            FOwner.LoadFacts.Incomplete = true;
    } catch (...) {
    }
}

void TRareGraphic::BeginLoad(TStream &Stream)
{
    TBitmap::Assign(nullptr);
    FStartOffset = Stream.GetPosition();
    FInputStream = &Stream;
}

void TRareGraphic::CheckPixelCount(uint64_t Width, uint64_t Height, const char *FormatName) const
{
    if (Width * Height > uint64_t(RareMaxPixelCount) || Width > uint64_t(INT32_MAX) || Height > uint64_t(INT32_MAX))
        RaiseReaderError(RareStrings::InvalidFormat, {FormatName});
}

void TRareGraphic::CheckDataCanFill(uint64_t Width, uint64_t Height, int64_t MostPixels, const char *FormatName)
{
    if (PxDataCanFill(int64_t(Width * Height), std::max<int64_t>(MostPixels, 0)))
        return;
    LoadFacts.Incomplete = true;
    RaiseReaderError(RareStrings::StreamReadError, {FormatName});
}

void TRareGraphic::BeginPhase(const char *Message, int AreaHeight)
{
    FPhaseMessage = QString::fromLatin1(Message);
    FProgressArea = Rect(0, 0, Width(), AreaHeight);
    Progress(this, psStarting, 0, false, FProgressArea, FPhaseMessage);
}

void TRareGraphic::RowProgress(uint32_t Row, uint32_t Height)
{
    if (Height == 0)
        return;
    // MulDiv: rounded to the nearest, halves away from zero.
    const uint8_t Percent = uint8_t((uint64_t(Row) * 100 + Height / 2) / Height);
    Progress(this, psRunning, Percent, true, FProgressArea, FPhaseMessage);
    FProgressArea.translate(0, 1);
}

void TRareGraphic::EndPhase()
{
    Progress(this, psEnding, 100, false, FProgressArea, FPhaseMessage);
}

// ---- TFileFormatList ---------------------------------------------------------------

namespace {

std::unique_ptr<TFileFormatList> &RegistryHolder()
{
    static std::unique_ptr<TFileFormatList> Holder;
    return Holder;
}

bool SameAsciiText(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t X = A[I].unicode(), Y = B[I].unicode();
        if (X >= 'A' && X <= 'Z')
            X += 32;
        if (Y >= 'A' && Y <= 'Z')
            Y += 32;
        if (X != Y)
            return false;
    }
    return true;
}

}  // namespace

TFileFormatList *FormatRegistry()
{
    return RegistryHolder().get();
}

void SetFormatRegistry(std::unique_ptr<TFileFormatList> List)
{
    RegistryHolder() = std::move(List);
}

TFileFormatList::~TFileFormatList()
{
    RemoveAll();
}

int TFileFormatList::IndexOfExtension(const QString &Extension) const
{
    if (Extension.isEmpty())
        return -1;
    for (size_t I = 0; I < FExtensionEntries.size(); ++I)
        if (SameAsciiText(FExtensionEntries[I]->ExtText, Extension))
            return int(I);
    return -1;
}

int TFileFormatList::IndexOfClass(std::type_index Class) const
{
    for (size_t I = 0; I < FClassEntries.size(); ++I)
        if (FClassEntries[I]->EntryClass.Key == Class)
            return int(I);
    return -1;
}

void TFileFormatList::RegisterFormat(const QString &Extension, const QString &CommonText, const QString &OwnText,
                                     TFormatKinds Kinds, bool Replace, const TGraphicClassRef &Class)
{
    if (Extension.isEmpty())
        return;
    const int ExtIndex = IndexOfExtension(Extension);
    TExtensionEntry *Ext = nullptr;
    bool Attach = true;
    if (ExtIndex < 0) {
        auto Entry = std::make_unique<TExtensionEntry>();
        Entry->ExtText = Extension;
        Entry->OwnText = OwnText;
        Entry->Kinds = Kinds;
        Ext = Entry.get();
        FExtensionEntries.push_back(std::move(Entry));
    } else {
        if (!Replace)
            RaiseReaderError(RareStrings::RegisteredTwice, {Extension});
        Ext = FExtensionEntries[ExtIndex].get();
        Attach = Ext->ClassRef->EntryClass.Key != Class.Key;
    }
    if (Attach) {
        TClassEntry *Old = Ext->ClassRef;
        const int ClassIndex = IndexOfClass(Class.Key);
        TClassEntry *Entry;
        if (ClassIndex < 0) {
            FClassEntries.push_back(std::make_unique<TClassEntry>(TClassEntry{Class, QString(), 0, {}}));
            Entry = FClassEntries.back().get();
        } else {
            Entry = FClassEntries[ClassIndex].get();
        }
        if (!CommonText.isEmpty())
            Entry->CommonText = CommonText;
        ++Entry->UseCount;
        Ext->ClassRef = Entry;
        if (Old && --Old->UseCount <= 0)
            DeleteClassEntry(Old);
    }
    TClassEntry &Owner = *Ext->ClassRef;
    const QString Description = OwnText.isEmpty() ? Owner.CommonText : OwnText;
    const QString Key = Ext->ExtText.toLower();
    if (!TPicture::IsFileFormatRegistered(Key, Owner.EntryClass.Key)) {
        TPicture::RegisterFileFormat(Key, Description, Owner.EntryClass.Key, Owner.EntryClass.Factory);
        Owner.PlatformExtensions.push_back(Key);
    }
}

void TFileFormatList::UnregisterFormat(const QString &Extension, std::type_index Class)
{
    if (!Extension.isEmpty()) {
        const int ExtIndex = IndexOfExtension(Extension);
        if (ExtIndex < 0)
            return;
        TClassEntry *Entry = FExtensionEntries[ExtIndex]->ClassRef;
        if (Entry && --Entry->UseCount <= 0) {
            RemoveFromPicture(*Entry);
            DeleteClassEntry(Entry);
        }
        FExtensionEntries.erase(FExtensionEntries.begin() + ExtIndex);
        return;
    }
    const int ClassIndex = IndexOfClass(Class);
    if (ClassIndex < 0)
        return;
    TClassEntry *Entry = FClassEntries[ClassIndex].get();
    for (size_t I = FExtensionEntries.size(); I-- > 0 && Entry->UseCount > 0;) {
        if (FExtensionEntries[I]->ClassRef != Entry)
            continue;
        --Entry->UseCount;
        FExtensionEntries.erase(FExtensionEntries.begin() + I);
    }
    RemoveFromPicture(*Entry);
    DeleteClassEntry(Entry);
}

void TFileFormatList::RemoveAll()
{
    for (auto &Entry : FClassEntries)
        RemoveFromPicture(*Entry);
    FClassEntries.clear();
    FExtensionEntries.clear();
}

void TFileFormatList::RemoveFromPicture(TClassEntry &Entry)
{
    for (const QString &Ext : Entry.PlatformExtensions)
        TPicture::UnregisterFileFormat(Ext, Entry.EntryClass.Key);
    Entry.PlatformExtensions.clear();
}

void TFileFormatList::DeleteClassEntry(TClassEntry *Entry)
{
    std::erase_if(FClassEntries, [Entry](const std::unique_ptr<TClassEntry> &E) { return E.get() == Entry; });
}
