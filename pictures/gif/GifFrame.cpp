#include "pictures/gif/GifFrame.h"
#include "pictures/gif/GifLZW.h"
#include "pictures/gif/GifPicture.h"
#include <algorithm>
#include <cstring>

// ---- TGIFSubImageList ----

TGIFSubImage *TGIFSubImageList::FrameAt(int Index) const
{
    return static_cast<TGIFSubImage *>(ItemAt(Index));
}

// ---- TGIFSubImage ----

TGIFSubImage::TGIFSubImage(TGifPicture *Image)
    : TGIFFrameBase(Image), FImage(Image), FLocalTable(this), FExtensionList(Image)
{
}

TGIFSubImage::~TGIFSubImage()
{
    // The extensions call back into the frame while they go, so they go first.
    FExtensionList.ClearItems();
    FControlBlock = nullptr;
    FIsTransparent = false;
}

void TGIFSubImage::SetWord(int At, int Value)
{
    Value = std::clamp(Value, 0, 0xFFFF);
    FDescriptor[At] = uint8_t(Value);
    FDescriptor[At + 1] = uint8_t(Value >> 8);
}

void TGIFSubImage::AllocIndexData()
{
    const int64_t Count = int64_t(FrameWidth()) * FrameHeight();
    if (Count > GIFMaxPixelCount)
        RaiseGifError(GifMessage(GifText::InvalidDimensions));
    FreeIndexData();
    if (Count > 0) {
        if (FImage)
            FImage->ChargePixels(Count);
        FIndexData.assign(size_t(Count), 0);
    }
}

void TGIFSubImage::SetIsTransparent(bool Value)
{
    if (Value == FIsTransparent)
        return;
    FIsTransparent = Value;
    DropMask();
}

bool TGIFSubImage::IsEmpty() const
{
    return FIndexData.empty() || FrameWidth() == 0 || FrameHeight() == 0;
}

int TGIFSubImage::RequiredVersion() const
{
    return FLocalTable.IsSorted || FExtensionList.ItemCount() > 0 ? gv89a : gv87a;
}

void TGIFSubImage::ClearFrame()
{
    FExtensionList.ClearItems();
    FLocalTable.ClearTable();
    FreeIndexData();
    SetFrameBounds(FrameLeft(), FrameTop(), FrameWidth(), 0);
    SetFrameBounds(FrameLeft(), FrameTop(), 0, 0);
    FIsTransparent = false;
    FControlBlock = nullptr;
    DropCachedBitmap();
    DropMask();
    // The palette was made from the colours that just went.
    FPaletteHandle = nullptr;
}

void TGIFSubImage::SetFrameBounds(int Left, int Top, int Width, int Height)
{
    Left = std::clamp(Left, 0, 0xFFFF);
    Top = std::clamp(Top, 0, 0xFFFF);
    Width = std::clamp(Width, 0, 0xFFFF);
    Height = std::clamp(Height, 0, 0xFFFF);
    const bool SizeChanged = Width != FrameWidth() || Height != FrameHeight();
    // Refused before anything changes, so a failed call leaves the frame whole.
    if (SizeChanged && int64_t(Width) * Height > GIFMaxPixelCount)
        RaiseGifError(GifMessage(GifText::InvalidDimensions));

    SetWord(1, Left);
    SetWord(3, Top);
    SetWord(5, Width);
    SetWord(7, Height);
    if (SizeChanged) {
        DropCachedBitmap();
        DropMask();
        FreeIndexData();
        AllocIndexData();
    }

    if (!FImage)
        return;
    bool Warned = false;
    int ScreenWidth = FImage->Width(), ScreenHeight = FImage->Height();
    if (ScreenWidth < Left + Width) {
        if (ScreenWidth > 0) {
            ReportWarning(1, GifMessage(GifText::ScreenWidthTooSmall));
            Warned = true;
        }
        ScreenWidth = Left + Width;
    }
    if (ScreenHeight < Top + Height) {
        if (ScreenHeight > 0) {
            ReportWarning(1, GifMessage(GifText::ScreenHeightTooSmall));
            Warned = true;
        }
        ScreenHeight = Top + Height;
    }
    if (ScreenWidth != FImage->Width() || ScreenHeight != FImage->Height())
        FImage->SetScreenSize(ScreenWidth, ScreenHeight);
    if (Warned)
        ReportWarning(1, GifMessage(GifText::ExceedsScreen));
}

uint8_t TGIFSubImage::PixelIndex(int X, int Y)
{
    if (X < 0 || X >= FrameWidth())
        RaiseGifError(GifMessage(GifText::InvalidPixelCoordinates));
    return IndexRow(Y)[X];
}

uint8_t *TGIFSubImage::IndexRow(int Y)
{
    if (Y < 0 || Y >= FrameHeight())
        RaiseGifError(GifMessage(GifText::InvalidPixelCoordinates));
    EnsureIndexData();
    return FIndexData.data() + size_t(Y) * size_t(FrameWidth());
}

void TGIFSubImage::EnsureIndexData()
{
    if (FIndexData.empty())
        AllocIndexData();
    if (FIndexData.empty())
        RaiseGifError(GifMessage(GifText::ImageEmpty));
}

void TGIFSubImage::SetInterlaced(bool Value)
{
    FDescriptor[9] = uint8_t(Value ? FDescriptor[9] | 0x40 : FDescriptor[9] & ~0x40);
}

void TGIFSubImage::PreparePacked()
{
    // The interlace and reserved bits stay in both cases: the encoder writes the
    // rows in the order the descriptor announces.
    if (FLocalTable.EntryCount() > 0)
        FDescriptor[9] = uint8_t(0x80 | (FDescriptor[9] & 0x58) | (FLocalTable.IsSorted ? 0x20 : 0) |
                                 (ResolutionBits() & 7));
    else
        FDescriptor[9] &= 0x58;
}

void TGIFSubImage::SaveToStream(TStream &Stream)
{
    FExtensionList.SaveToStream(Stream);
    if (IsEmpty())
        return;
    PreparePacked();
    Stream.WriteBuffer(FDescriptor, sizeof(FDescriptor));
    FLocalTable.WriteTable(Stream);
    EncodePixels(*this, Stream);
}

void TGIFSubImage::LoadFromStream(TStream &Stream)
{
    ClearFrame();
    FExtensionList.LoadFromStream(Stream, this);

    uint8_t Next;
    if (!GetByte(Stream, Next))
        return;
    Stream.Seek(-1, TSeekOrigin::soCurrent);
    if (Next == 0x3B || Next == 0)
        return;

    // Set directly: the image grows its screen after reading all frames.
    ReadExact(Stream, FDescriptor, sizeof(FDescriptor));
    if (FrameWidth() == 0 || FrameHeight() == 0) {
        SetWord(5, FImage ? FImage->Width() : 0);
        SetWord(7, FImage ? FImage->Height() : 0);
        ReportWarning(1, GifMessage(GifText::ExceedsScreen));
    }
    if (FDescriptor[9] & 0x80)
        FLocalTable.ReadTable(Stream, 2 << (FDescriptor[9] & 7));
    DecodePixels(*this, Stream);
}

// ---- Palette and caches ----

TPaletteHandle TGIFSubImage::FramePalette()
{
    if (FCachedBitmap && FCachedPalette)
        return FCachedPalette;
    if (FPaletteHandle)
        return FPaletteHandle;
    if (FImage && FImage->DitherActive()) {
        FPaletteHandle = MakeWebSafePalette();
        return FPaletteHandle;
    }
    if (FLocalTable.EntryCount() == 0)
        return FImage ? FImage->Palette() : nullptr;
    FPaletteHandle = FLocalTable.MakePalette();
    return FPaletteHandle;
}

void TGIFSubImage::SetFramePalette(TPaletteHandle Palette)
{
    if (Palette == FPaletteHandle)
        return;
    FPaletteHandle = std::move(Palette);
    if (FCachedBitmap && FCachedPalette != FPaletteHandle) {
        DropCachedBitmap();
        if (FImage) {
            FImage->PaletteModified = true;
            FImage->Changed();
        }
    }
}

TBitmap &TGIFSubImage::NewCachedBitmap()
{
    FCachedBitmap = std::make_unique<TBitmap>();
    FCachedPalette = nullptr;
    return *FCachedBitmap;
}

void TGIFSubImage::DropCachedBitmap()
{
    FCachedBitmap.reset();
    FCachedPalette = nullptr;
}

void TGIFSubImage::DropMask()
{
    FTransparencyMask.reset();
    FMaskPending = true;
}

bool TGIFSubImage::EnsureMask()
{
    if (FMaskPending && FIsTransparent) {
        DropCachedBitmap();
        RenderBitmap();
    }
    return FTransparencyMask != nullptr;
}

void TGIFSubImage::ReplaceBitmap(const TBitmap *Bitmap)
{
    DropCachedBitmap();
    if (Bitmap)
        Assign(*Bitmap);
}

void TGIFSubImage::AssignTo(TGraphic &Dest)
{
    auto *Bitmap = dynamic_cast<TBitmap *>(&Dest);
    if (!Bitmap)
        throw EConvertError(QStringLiteral("Cannot assign a TGIFSubImage to a %1").arg(Dest.ClassName()));
    if (TBitmap *Rendered = RenderBitmap())
        Bitmap->Assign(*Rendered);
    else
        Bitmap->Assign(nullptr);
}

// ---- Optimisation ----

void TGIFSubImage::CropToOpaque()
{
    if (IsEmpty() || !FIsTransparent)
        return;
    const uint8_t T = uint8_t(TransparentIndex());
    const int W = FrameWidth(), H = FrameHeight();
    const uint8_t *P = FIndexData.data();
    auto At = [&](int X, int Y) { return P[size_t(Y) * size_t(W) + size_t(X)]; };
    auto ColumnClear = [&](int X, int Top, int Bottom) {
        for (int Y = Top; Y <= Bottom; ++Y)
            if (At(X, Y) != T)
                return false;
        return true;
    };
    auto RowClear = [&](int Y, int Left, int Right) {
        for (int X = Left; X <= Right; ++X)
            if (At(X, Y) != T)
                return false;
        return true;
    };

    int Left = 0, Right = W - 1, Top = 0, Bottom = H - 1;
    while (Left <= Right && ColumnClear(Left, Top, Bottom))
        ++Left;
    while (Left <= Right && ColumnClear(Right, Top, Bottom))
        --Right;
    if (Left <= Right) {
        while (Top <= Bottom && RowClear(Top, Left, Right))
            ++Top;
        while (Top <= Bottom && RowClear(Bottom, Left, Right))
            --Bottom;
    }
    if (Left > Right || Top > Bottom) {
        ClearFrame();
        return;
    }
    if (Left == 0 && Top == 0 && Right == W - 1 && Bottom == H - 1)
        return;

    const int NewW = Right - Left + 1, NewH = Bottom - Top + 1;
    std::vector<uint8_t> Block(size_t(NewW) * size_t(NewH));
    for (int Y = 0; Y < NewH; ++Y)
        std::memcpy(&Block[size_t(Y) * size_t(NewW)], &P[size_t(Y + Top) * size_t(W) + size_t(Left)], size_t(NewW));
    FIndexData = std::move(Block);
    SetWord(1, FrameLeft() + Left);
    SetWord(3, FrameTop() + Top);
    SetWord(5, NewW);
    SetWord(7, NewH);
    DropCachedBitmap();
    DropMask();
}

void TGIFSubImage::HideUnchangedPixels(TGIFSubImage *Previous)
{
    if (IsEmpty() || !Previous || Previous->IsEmpty())
        return;
    if (TGIFGraphicControlExtension *Block = Previous->ControlBlock())
        if (Block->DisposalMethod() == 2 || Block->DisposalMethod() == 3)
            return;
    const QRect R = BoundsRect().intersected(Previous->BoundsRect());
    if (R.isEmpty())
        return;

    TGIFColorMap *Table = nullptr; // where a new transparent colour would go
    int T = -1;                    // -1 until allocated
    if (FIsTransparent) {
        T = TransparentIndex();
    } else if (FLocalTable.EntryCount() > 0) {
        if (FLocalTable.EntryCount() >= 256)
            return;
        Table = &FLocalTable;
    } else if (FImage && FImage->GlobalTable().EntryCount() > 0) {
        if (FImage->GlobalTable().EntryCount() >= 256)
            return;
        Table = &FImage->GlobalTable();
    } else {
        return;
    }
    const bool Allocating = T < 0;

    // A transparent index borrowed from another frame on the global table must
    // be one this frame's pixels do not use, or those pixels would vanish too.
    auto UsedHere = [&](int Index) {
        return std::find(FIndexData.begin(), FIndexData.end(), uint8_t(Index)) != FIndexData.end();
    };
    auto AllocateIndex = [&]() -> int {
        if (Table == &FLocalTable)
            return FLocalTable.AddColor(clBlack);
        TGIFSubImageList &List = FImage->Frames();
        for (int I = 0; I < List.ItemCount(); ++I) {
            TGIFSubImage *Other = List.FrameAt(I);
            if (Other != this && Other->IsTransparent() && Other->LocalTable().EntryCount() == 0 &&
                Other->TransparentIndex() < Table->EntryCount() && !UsedHere(Other->TransparentIndex()))
                return Other->TransparentIndex();
        }
        return Table->AddColor(clBlack);
    };

    TGIFColorMap &Mine = ActiveTable();
    TGIFColorMap &Theirs = Previous->ActiveTable();
    const bool PrevTransparent = Previous->IsTransparent();
    const int PrevT = Previous->TransparentIndex();
    const int W = FrameWidth(), PW = Previous->FrameWidth();
    uint8_t *Own = FIndexData.data();
    const uint8_t *Prev = Previous->IndexData();

    for (int Y = R.top(); Y <= R.bottom(); ++Y) {
        uint8_t *Row = Own + size_t(Y - FrameTop()) * size_t(W);
        const uint8_t *PrevRow = Prev + size_t(Y - Previous->FrameTop()) * size_t(PW);
        for (int X = R.left(); X <= R.right(); ++X) {
            uint8_t &P = Row[X - FrameLeft()];
            const int Q = PrevRow[X - Previous->FrameLeft()];
            if ((T >= 0 && P == T) || (PrevTransparent && Q == PrevT))
                continue;
            bool Same;
            if (&Mine == &Theirs)
                Same = P == Q;
            else
                Same = P < Mine.EntryCount() && Q < Theirs.EntryCount() && Mine.Red(P) == Theirs.Red(Q) &&
                       Mine.Green(P) == Theirs.Green(Q) && Mine.Blue(P) == Theirs.Blue(Q);
            if (!Same)
                continue;
            if (T < 0)
                T = AllocateIndex();
            P = uint8_t(T);
        }
    }

    if (Allocating && T >= 0) {
        TGIFGraphicControlExtension *Block = FControlBlock;
        if (!Block) {
            Block = new TGIFGraphicControlExtension(this);
            FExtensionList.AppendItem(Block);
        }
        Block->SetTransparencyFlag(true);
        Block->SetTransparentIndexChecked(uint8_t(T));
    }
    DropCachedBitmap();
    DropMask();
}
