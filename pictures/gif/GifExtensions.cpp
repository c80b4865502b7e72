#include "pictures/gif/GifExtensions.h"
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

template <class T>
TGIFExtension *CreateExtension(TGIFFrameBase *Frame)
{
    return new T(Frame);
}

const TGIFExtensionClass *SameClass(const TGIFExtensionClass *Self, TStream &)
{
    return Self;
}

using TIdentification = std::array<uint8_t, 11>;

TIdentification MakeIdentification(const char *Id)
{
    TIdentification Result{};
    std::memcpy(Result.data(), Id, 11);
    return Result;
}

// Label -> class and identification -> class, searched from the last
// registration to the first. Built once, read-only afterwards.
const std::vector<std::pair<uint8_t, const TGIFExtensionClass *>> &ExtensionRegistry()
{
    static const std::vector<std::pair<uint8_t, const TGIFExtensionClass *>> Registry = {
        {0x01, &TGIFTextExtension::ClassInfo},
        {0xF9, &TGIFGraphicControlExtension::ClassInfo},
        {0xFE, &TGIFCommentExtension::ClassInfo},
        {0xFF, &TGIFApplicationExtension::ClassInfo},
    };
    return Registry;
}

const std::vector<std::pair<TIdentification, const TGIFExtensionClass *>> &AppExtensionRegistry()
{
    static const std::vector<std::pair<TIdentification, const TGIFExtensionClass *>> Registry = {
        {MakeIdentification("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo},
        {MakeIdentification("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassInfo},
    };
    return Registry;
}

// Reads exactly Count bytes into Buffer; false (and the stream moved) when fewer arrive.
bool TryRead(TStream &Stream, void *Buffer, int64_t Count)
{
    return Stream.Read(Buffer, Count) == Count;
}

// Moves past Count bytes; "Premature end of data" when the stream holds fewer.
void SkipExact(TStream &Stream, int64_t Count)
{
    if (Count <= 0)
        return;
    if (BytesLeft(Stream) < Count)
        RaiseGifError(GifMessage(GifText::PrematureEnd));
    Stream.Seek(Count, TSeekOrigin::soCurrent);
}

// The application family's choice: by block size, then by identification.
const TGIFExtensionClass *RefineApplicationClass(const TGIFExtensionClass *Self, TStream &Stream)
{
    int64_t Start = Stream.GetPosition();
    uint8_t Size;
    if (!GetByte(Stream, Size))
        return nullptr;
    if (Size == 10) {
        uint8_t Bytes[10];
        return TryRead(Stream, Bytes, 10) ? &TGIFUnknownAppExtension::ClassInfo : nullptr;
    }
    if (Size == 11) {
        TIdentification Id;
        if (!TryRead(Stream, Id.data(), 11)) {
            Stream.SetPosition(Start);
            return Self;
        }
        const auto &Registry = AppExtensionRegistry();
        for (auto It = Registry.rbegin(); It != Registry.rend(); ++It)
            if (It->first == Id)
                return It->second;
        return &TGIFUnknownAppExtension::ClassInfo;
    }
    Stream.SetPosition(Start);
    return &TGIFUnknownAppExtension::ClassInfo;
}

} // namespace

// The generic application class only chooses: an instance of it is unknown
// application data (its load fails on the short block that led here).
const TGIFExtensionClass TGIFApplicationExtension::ClassInfo = {&CreateExtension<TGIFUnknownAppExtension>,
                                                                &RefineApplicationClass};
const TGIFExtensionClass TGIFUnknownAppExtension::ClassInfo = {&CreateExtension<TGIFUnknownAppExtension>,
                                                               &SameClass};
const TGIFExtensionClass TGIFAppExtNSLoop::ClassInfo = {&CreateExtension<TGIFAppExtNSLoop>, &SameClass};
const TGIFExtensionClass TGIFGraphicControlExtension::ClassInfo = {&CreateExtension<TGIFGraphicControlExtension>,
                                                                   &SameClass};
const TGIFExtensionClass TGIFTextExtension::ClassInfo = {&CreateExtension<TGIFTextExtension>, &SameClass};
const TGIFExtensionClass TGIFCommentExtension::ClassInfo = {&CreateExtension<TGIFCommentExtension>, &SameClass};

// ---- TGIFExtension ----

TGIFExtension::TGIFExtension(TGIFFrameBase *AOwnerFrame)
    : TGIFItem(AOwnerFrame ? AOwnerFrame->OwnerImage : nullptr), OwnerFrame(AOwnerFrame)
{
}

TGIFExtension::~TGIFExtension()
{
    if (OwnerFrame)
        OwnerFrame->ExtensionList().RemoveItem(this);
}

const TGIFExtensionClass *TGIFExtension::ClassForStream(TStream &Stream)
{
    int64_t Start = Stream.GetPosition();
    uint8_t Label;
    if (!GetByte(Stream, Label))
        return nullptr;
    const TGIFExtensionClass *Class = nullptr;
    const auto &Registry = ExtensionRegistry();
    for (auto It = Registry.rbegin(); It != Registry.rend(); ++It)
        if (It->first == Label) {
            Class = It->second;
            break;
        }
    while (Class) {
        const TGIFExtensionClass *Refined = Class->RefineClass(Class, Stream);
        if (Refined == Class)
            break;
        Class = Refined;
    }
    Stream.SetPosition(Start);
    return Class;
}

void TGIFExtension::WriteStart(TStream &Stream) const
{
    const uint8_t Start[2] = {0x21, BlockLabel()};
    Stream.WriteBuffer(Start, 2);
}

void TGIFExtension::ReadStart(TStream &Stream) const
{
    uint8_t Start[2];
    ReadExact(Stream, Start, 2);
    if (Start[0] != 0x21)
        RaiseGifError(GifMessage(GifText::InvalidExtIntroducer));
    if (Start[1] != BlockLabel())
        RaiseGifError(GifMessage(GifText::ExtLabelMismatch));
}

// ---- TGIFGraphicControlExtension ----

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFFrameBase *AOwnerFrame) : TGIFExtension(AOwnerFrame)
{
    if (OwnerFrame && !OwnerFrame->ControlBlock())
        OwnerFrame->SetControlBlock(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    if (!OwnerFrame)
        return;
    if (HasTransparencyFlag())
        OwnerFrame->SetIsTransparent(false);
    if (OwnerFrame->ControlBlock() == this)
        OwnerFrame->SetControlBlock(nullptr);
}

void TGIFGraphicControlExtension::SaveToStream(TStream &Stream)
{
    WriteStart(Stream);
    Stream.WriteBuffer(FBlock.data(), int64_t(FBlock.size()));
}

void TGIFGraphicControlExtension::LoadFromStream(TStream &Stream)
{
    ReadStart(Stream);
    if (Stream.Read(FBlock.data(), int64_t(FBlock.size())) < int64_t(FBlock.size())) {
        ReportWarning(1, GifMessage(GifText::PrematureEnd));
        return;
    }
    if (HasTransparencyFlag() && OwnerFrame)
        OwnerFrame->SetIsTransparent(true);
}

void TGIFGraphicControlExtension::SetTransparencyFlag(bool Flag)
{
    FBlock[1] = uint8_t(Flag ? FBlock[1] | 0x01 : FBlock[1] & ~0x01);
    if (OwnerFrame)
        OwnerFrame->SetIsTransparent(Flag);
}

void TGIFGraphicControlExtension::SetTransparentIndexChecked(uint8_t Index)
{
    if (OwnerFrame) {
        TGIFColorMap &Table = OwnerFrame->ActiveTable();
        if (Table.EntryCount() > 0 && Index >= Table.EntryCount()) {
            ReportWarning(1, GifMessage(GifText::InvalidColorIndex));
            Index = 0;
        }
    }
    FBlock[4] = Index;
    if (OwnerFrame)
        OwnerFrame->TransparentIndexChanged();
}

TColor TGIFGraphicControlExtension::TransparentRGB()
{
    if (!OwnerFrame)
        RaiseGifError(GifMessage(GifText::TableEmpty));
    return OwnerFrame->ActiveTable().ColorAt(TransparentIndex());
}

void TGIFGraphicControlExtension::SetTransparentRGB(TColor Color)
{
    if (!OwnerFrame)
        RaiseGifError(GifMessage(GifText::TableEmpty));
    FBlock[4] = uint8_t(OwnerFrame->ActiveTable().AddColorOnce(Color));
    OwnerFrame->TransparentIndexChanged();
}

void TGIFGraphicControlExtension::SetDelayTime(uint16_t Value)
{
    FBlock[2] = uint8_t(Value);
    FBlock[3] = uint8_t(Value >> 8);
}

void TGIFGraphicControlExtension::SetDisposalMethod(int Value)
{
    FBlock[1] = uint8_t((FBlock[1] & ~0x1C) | ((Value * 4) & 0x1C));
}

// ---- Text and comment ----

void TGIFTextExtension::SaveToStream(TStream &Stream)
{
    WriteStart(Stream);
    Stream.WriteBuffer(TextHeader.data(), int64_t(TextHeader.size()));
    WriteTextBlocks(Stream, TextLines);
}

void TGIFTextExtension::LoadFromStream(TStream &Stream)
{
    ReadStart(Stream);
    ReadExact(Stream, TextHeader.data(), int64_t(TextHeader.size()));
    ReadTextBlocks(Stream, TextLines);
}

void TGIFCommentExtension::SaveToStream(TStream &Stream)
{
    WriteStart(Stream);
    WriteTextBlocks(Stream, CommentLines);
}

void TGIFCommentExtension::LoadFromStream(TStream &Stream)
{
    ReadStart(Stream);
    ReadTextBlocks(Stream, CommentLines);
}

// ---- Application blocks ----

void TGIFApplicationExtension::SetIdentification(const char *Identifier, const char *AuthCode)
{
    AppIdentifier.fill(0);
    AppAuthCode.fill(0);
    std::memcpy(AppIdentifier.data(), Identifier, std::min<size_t>(strlen(Identifier), 8));
    std::memcpy(AppAuthCode.data(), AuthCode, std::min<size_t>(strlen(AuthCode), 3));
}

std::array<uint8_t, 11> TGIFApplicationExtension::Identification() const
{
    std::array<uint8_t, 11> Result;
    std::copy(AppIdentifier.begin(), AppIdentifier.end(), Result.begin());
    std::copy(AppAuthCode.begin(), AppAuthCode.end(), Result.begin() + 8);
    return Result;
}

void TGIFApplicationExtension::SaveToStream(TStream &Stream)
{
    WriteStart(Stream);
    PutByte(Stream, 11);
    const std::array<uint8_t, 11> Id = Identification();
    Stream.WriteBuffer(Id.data(), 11);
    WriteSubBlocks(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream &Stream)
{
    ReadStart(Stream);
    uint8_t Size;
    ReadExact(Stream, &Size, 1);
    std::array<uint8_t, 11> Id{};
    if (Size == 10) {
        // The 11th byte stays 0; the stream stands at the first data sub-block.
        ReadExact(Stream, Id.data(), 10);
    } else if (Size < 11) {
        RaiseGifError(GifMessage(GifText::AppExtBlockSize));
    } else {
        ReadExact(Stream, Id.data(), 11);
        SkipExact(Stream, Size - 11);
    }
    std::copy(Id.begin(), Id.begin() + 8, AppIdentifier.begin());
    std::copy(Id.begin() + 8, Id.end(), AppAuthCode.begin());
    ReadSubBlocks(Stream);
}

void TGIFUnknownAppExtension::WriteSubBlocks(TStream &Stream)
{
    for (const TGIFBlock &Block : DataBlocks) {
        if (Block.BlockSize == 0)
            continue; // a zero-size block would end the data early
        PutByte(Stream, Block.BlockSize);
        Stream.WriteBuffer(Block.BlockBytes.data(), Block.BlockSize);
    }
    PutByte(Stream, 0);
}

void TGIFUnknownAppExtension::ReadSubBlocks(TStream &Stream)
{
    DataBlocks.clear();
    uint8_t Size;
    while (GetByte(Stream, Size) && Size != 0) {
        TGIFBlock Block(Size);
        ReadExact(Stream, Block.BlockBytes.data(), Size);
        DataBlocks.push_back(std::move(Block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFFrameBase *AOwnerFrame) : TGIFApplicationExtension(AOwnerFrame)
{
    SetIdentification("NETSCAPE", "2.0");
}

void TGIFAppExtNSLoop::WriteSubBlocks(TStream &Stream)
{
    const uint8_t Loop[4] = {3, 1, uint8_t(LoopCount), uint8_t(LoopCount >> 8)};
    Stream.WriteBuffer(Loop, 4);
    if (BufferHint != 0) {
        const uint8_t Buffer[6] = {5, 2, uint8_t(BufferHint), uint8_t(BufferHint >> 8), uint8_t(BufferHint >> 16),
                                   uint8_t(BufferHint >> 24)};
        Stream.WriteBuffer(Buffer, 6);
    }
    PutByte(Stream, 0);
}

void TGIFAppExtNSLoop::ReadSubBlocks(TStream &Stream)
{
    uint8_t Size;
    while (GetByte(Stream, Size) && Size != 0) {
        uint8_t Id;
        ReadExact(Stream, &Id, 1);
        switch (Id & 7) {
        case 1: {
            if (Size < 3)
                RaiseGifError(GifMessage(GifText::InvalidData));
            uint8_t Bytes[2];
            ReadExact(Stream, Bytes, 2);
            LoopCount = uint16_t(Bytes[0] | (Bytes[1] << 8));
            SkipExact(Stream, Size - 3);
            break;
        }
        case 2: {
            if (Size < 5)
                RaiseGifError(GifMessage(GifText::InvalidData));
            uint8_t Bytes[4];
            ReadExact(Stream, Bytes, 4);
            BufferHint = uint32_t(Bytes[0]) | (uint32_t(Bytes[1]) << 8) | (uint32_t(Bytes[2]) << 16) |
                         (uint32_t(Bytes[3]) << 24);
            SkipExact(Stream, Size - 5);
            break;
        }
        default:
            SkipExact(Stream, Size - 1);
            break;
        }
    }
}

// ---- TGIFExtensionList ----

void TGIFExtensionList::LoadFromStream(TStream &Stream, TGIFFrameBase *Parent)
{
    uint8_t Byte;
    if (!GetByte(Stream, Byte))
        return;
    while (Byte != 0x2C && Byte != 0x3B) {
        if (Byte != 0x21) {
            ReportWarning(1, GifMessage(GifText::InvalidExtIntroducer));
            break;
        }
        const TGIFExtensionClass *Class = TGIFExtension::ClassForStream(Stream);
        if (!Class)
            RaiseGifError(GifMessage(GifText::UnknownExtension));
        Stream.Seek(-1, TSeekOrigin::soCurrent);
        TGIFExtension *Extension = Class->Create(Parent);
        try {
            Extension->LoadFromStream(Stream);
        } catch (...) {
            delete Extension;
            throw;
        }
        AppendItem(Extension);
        if (!GetByte(Stream, Byte))
            return;
    }
    Stream.Seek(-1, TSeekOrigin::soCurrent);
}
