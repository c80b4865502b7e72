#include "pictures/animgif/AnimGifImage.h"

#include "processing/imageproc/pixkitproc_clipboard.h"
#include "pictures/gif/GifColorReduction.h"
#include "pictures/gif/GifLZW.h"
#include "codecs/giflzwdecoder.h"
#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <algorithm>
#include <cstring>

namespace AnimGif {

namespace {

const char *const UnknownVersionText = "Unknown GIF version";
const char *const EncodingErrorText = "GIF image encoding error";
const char *const WrongColorCountText = "Wrong number of colors; must be a power of 2";
const char *const NoDataText = "No GIF Data to write";
const char *const NoResizeText = "Cannot change the Size of a GIF image";

[[noreturn]] void Fail(const char *Text)
{
    throw EInvalidGraphicOperation(QString::fromLatin1(Text));
}

[[noreturn]] void ReadFailure()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

// The size bits of a colour count that is a power of two from 2 to 256.
int SizeBits(int Count)
{
    for (int Bits = 1; Bits <= 8; ++Bits)
        if (Count == 1 << Bits)
            return Bits;
    Fail(WrongColorCountText);
}

// The smallest n with 2^n >= Count (0 for Count <= 1).
int BitsFor(int Count)
{
    int Bits = 0;
    while ((1 << Bits) < Count)
        ++Bits;
    return Bits;
}

// A cursor over the bytes of one read.
class TReader {
public:
    explicit TReader(const std::vector<uint8_t> &Data) : FData(Data) {}
    bool AtEnd() const { return FPos >= FData.size(); }
    size_t Left() const { return FData.size() - FPos; }
    size_t Position() const { return FPos; }
    uint8_t Byte()
    {
        if (AtEnd())
            ReadFailure();
        return FData[FPos++];
    }
    void Read(void *Buffer, size_t Count)
    {
        if (Left() < Count)
            ReadFailure();
        std::memcpy(Buffer, &FData[FPos], Count);
        FPos += Count;
    }
    const uint8_t *At(size_t Pos) const { return &FData[Pos]; }
    void Skip(size_t Count) { FPos += std::min(Count, Left()); }
    // The next byte that is not 0; 0 at the end.
    uint8_t Separator()
    {
        while (!AtEnd()) {
            const uint8_t B = FData[FPos++];
            if (B != 0)
                return B;
        }
        return 0;
    }
    // Sub-blocks up to a zero size byte or the end, one line each.
    void SubBlocks(TStringList &Lines)
    {
        while (!AtEnd()) {
            const uint8_t Size = FData[FPos++];
            if (Size == 0)
                break;
            const size_t Take = std::min<size_t>(Size, Left());
            Lines.Add(AnsiString(reinterpret_cast<const char *>(&FData[FPos]), Take));
            FPos += Take;
        }
    }

private:
    const std::vector<uint8_t> &FData;
    size_t FPos = 0;
};

void ReadTable(TReader &R, ColorTable &Table, int Count)
{
    Table.Count = Count;
    for (int I = 0; I < Count; ++I)
        R.Read(Table.Entries[size_t(I)].data(), 3);
}

void WriteTable(TStream &Stream, const ColorTable &Table, int Entries)
{
    std::vector<uint8_t> Bytes(size_t(Entries) * 3, 0);
    for (int I = 0; I < std::min(Entries, int(Table.Count)); ++I)
        std::memcpy(&Bytes[size_t(I) * 3], Table.Entries[size_t(I)].data(), 3);
    Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

void PutWord(TStream &Stream, int Value)
{
    const uint8_t Bytes[2] = {uint8_t(Value), uint8_t(Value >> 8)};
    Stream.WriteBuffer(Bytes, 2);
}

// Each line as one sub-block cut to 255 bytes, empty lines left out, then 0.
void WriteLines(TStream &Stream, const TStringList *Lines)
{
    if (Lines)
        for (int I = 0; I < Lines->Count(); ++I) {
            const AnsiString &Line = (*Lines)[I];
            if (Line.empty())
                continue;
            const size_t Size = std::min<size_t>(Line.size(), 255);
            PutByte(Stream, uint8_t(Size));
            Stream.WriteBuffer(Line.data(), int64_t(Size));
        }
    PutByte(Stream, 0);
}

// The data sub-blocks of a frame's kept compressed data, after the code size byte.
class TKeptBlocks {
public:
    TKeptBlocks(const uint8_t *Data, size_t Size, size_t Pos) : FData(Data), FSize(Size), FPos(Pos) {}
    bool NextByte(uint8_t &Byte)
    {
        if (!FDataEnd && FBlockLeft == 0) {
            if (FPos >= FSize || FData[FPos] == 0)
                FDataEnd = true;
            else
                FBlockLeft = FData[FPos++];
        }
        if (FDataEnd || FPos >= FSize) {
            FDataEnd = true;
            return false;
        }
        --FBlockLeft;
        Byte = FData[FPos++];
        return true;
    }

private:
    const uint8_t *FData;
    size_t FSize, FPos;
    size_t FBlockLeft = 0;
    bool FDataEnd = false;
};

// Decodes the code stream of Data into the rows of Bitmap (1, 4 or 8 bits per
// pixel, already sized). Returns true when the data was damaged: any code the
// rules do not allow stops the decoding there, and the frame is marked.
bool LzwDecode(const uint8_t *Data, size_t Size, TBitmap &Bitmap, int BitsPerPixel, bool Interlaced)
{
    if (Size == 0)
        return true;
    bool Damaged = false;
    size_t Pos = 0;
    int CodeSize = Data[Pos++];
    if (CodeSize < 2 || CodeSize > 9) {
        Damaged = true;
        CodeSize = std::clamp(CodeSize, 2, 9);
    }
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W == 0 || H == 0)
        return Damaged;

    static constexpr int PassStart[4] = {0, 4, 2, 1};
    static constexpr int PassStep[4] = {8, 8, 4, 2};
    const TPixelFormat Format = Bitmap.PixelFormat();
    const int PixelMask = (1 << BitsPerPixel) - 1;
    int X = 0, Y = 0, Pass = 0;
    bool Filled = false;
    uint8_t *Row = Bitmap.ScanLine(0);
    auto Put = [&](int Pixel) {
        const uint8_t Value = uint8_t(Pixel & PixelMask);
        if (Format == pf8bit) {
            Row[X] = Value;
        } else if (Format == pf4bit) {
            uint8_t &B = Row[X >> 1];
            B = (X & 1) ? uint8_t((B & 0xF0) | (Value & 0x0F)) : uint8_t((B & 0x0F) | (Value << 4));
        } else {
            uint8_t &B = Row[X >> 3];
            const uint8_t Bit = uint8_t(0x80 >> (X & 7));
            B = (Value & 1) ? uint8_t(B | Bit) : uint8_t(B & ~Bit);
        }
        if (++X < W)
            return;
        X = 0;
        if (Interlaced) {
            Y += PassStep[Pass];
            while (Y >= H) {
                if (++Pass > 3) {
                    Filled = true;
                    return;
                }
                Y = PassStart[Pass];
            }
        } else if (++Y >= H) {
            Filled = true;
            return;
        }
        Row = Bitmap.ScanLine(Y);
    };

    TKeptBlocks Blocks(Data, Size, Pos);
    auto Decoder = std::make_unique<TGifLzwDecoder<TKeptBlocks>>(Blocks, CodeSize);
    while (!Filled) {
        const int Pixel = Decoder->Next();
        if (Pixel >= 0) {
            Put(Pixel);
            continue;
        }
        if (Pixel != lzwEndCode)
            Damaged = true; // cut short or a code out of the rules
        break;
    }
    // An end code before the last row: the rest keeps its fill.
    return Damaged || !Filled;
}

// The frame's pixels as one byte each, top row first.
std::vector<uint8_t> UnpackedPixels(TBitmap &Bitmap)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const TPixelFormat Format = Bitmap.PixelFormat();
    std::vector<uint8_t> Pixels(size_t(W) * size_t(H));
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Row = Bitmap.ScanLine(Y);
        uint8_t *Out = &Pixels[size_t(Y) * size_t(W)];
        for (int X = 0; X < W; ++X) {
            if (Format == pf8bit)
                Out[X] = Row[X];
            else if (Format == pf4bit)
                Out[X] = (X & 1) ? (Row[X >> 1] & 0x0F) : (Row[X >> 1] >> 4);
            else
                Out[X] = (Row[X >> 3] >> (7 - (X & 7))) & 1;
        }
    }
    return Pixels;
}

std::unique_ptr<TMemoryStream> LzwEncode(TBitmap &Bitmap, int Bits)
{
    auto Stream = std::make_unique<TMemoryStream>();
    const std::vector<uint8_t> Pixels = UnpackedPixels(Bitmap);
    TLZWEncoder Encoder;
    Encoder.Encode(*Stream, Bits, 1 << Bits, Pixels.data(), false, Bitmap.Height(), Bitmap.Width());
    Stream->SetPosition(0);
    return Stream;
}

} // namespace

// ---- ColorTable, TExtension ----

TColor ColorTable::Color(int Index) const
{
    const auto &E = Entries[size_t(Index)];
    return RGB(E[0], E[1], E[2]);
}

int ColorTable::IndexOf(TColor Value) const
{
    for (int I = 0; I < Count; ++I)
        if (Color(I) == (Value & 0xFFFFFF))
            return I;
    return -1;
}

int TExtension::HeaderSize() const
{
    switch (ExtType) {
    case etGraphicControl:
        return 6;
    case etPlainText:
        return 13;
    case etApplication:
        return 12;
    default:
        return 0;
    }
}

uint8_t TExtension::Label() const
{
    switch (ExtType) {
    case etGraphicControl:
        return 0xF9;
    case etPlainText:
        return 0x01;
    case etApplication:
        return 0xFF;
    default:
        return 0xFE;
    }
}

// ---- TGIFFrame ----

TGIFFrame::TGIFFrame(TAnimGifImage *AOwner) : Owner(AOwner)
{
    NewImage();
}

void TGIFFrame::NewImage()
{
    Item = std::make_shared<TGIFItem>();
    Grayscale = Corrupted = Interlaced = LocalColors = false;
    TransparentColor = clNone;
    TopLeft = QPoint(0, 0);
    Delay = 0;
    Disposal = 0;
}

TBitmap &TGIFFrame::FrameBitmap()
{
    if (Bitmap)
        return *Bitmap;
    auto Result = std::make_unique<TBitmap>();
    TMemoryStream *Data = Item->CompressedData.get();
    if (Data && Data->GetSize() > 0) {
        const int Bits = Item->BitsPerPixel;
        TPixelFormat Format;
        int BitCount;
        if (Bits == 1) {
            Format = pf1bit;
            BitCount = 1;
        } else if (Bits >= 2 && Bits <= 4) {
            Format = pf4bit;
            BitCount = 4;
        } else if (Bits >= 5 && Bits <= 8) {
            Format = pf8bit;
            BitCount = 8;
        } else {
            Fail(WrongColorCountText);
        }
        const int W = Item->Size.x(), H = Item->Size.y();
        if (int64_t(W) * H > GIFMaxPixelCount)
            Fail(GifText::InvalidDimensions);
        if (!PxDataCanFill(int64_t(W) * H, GifMostPixels(Data->GetSize())))
            Fail(GifText::PrematureEnd);
        std::vector<TColor> Palette(size_t(1) << BitCount, RGB(128, 128, 128));
        for (int I = 0; I < std::min<int>(Item->Colors.Count, int(Palette.size())); ++I)
            Palette[size_t(I)] = Item->Colors.Color(I);
        Result->SetPixelFormat(Format);
        Result->SetPalette(Palette);
        Result->SetSize(W, H);
        if (LzwDecode(static_cast<const uint8_t *>(Data->Memory()), size_t(Data->GetSize()), *Result, Bits,
                      Interlaced))
            Corrupted = true;
        if (Corrupted && Owner)
            Owner->LoadFacts.Incomplete = true;
    }
    Bitmap = std::move(Result);
    return *Bitmap;
}

int TGIFFrame::FrameWidth()
{
    if (!Bitmap && !Item->CompressedData)
        return 0;
    return FrameBitmap().Width();
}

int TGIFFrame::FrameHeight()
{
    if (!Bitmap && !Item->CompressedData)
        return 0;
    return FrameBitmap().Height();
}

void TGIFFrame::SetDelayInterval(uint16_t Milliseconds)
{
    if (Milliseconds == Delay)
        return;
    Delay = Milliseconds;
    if (Owner) {
        if (Milliseconds != 0)
            Owner->Version = 2;
        Owner->Changed();
    }
}

void TGIFFrame::Assign(std::nullptr_t)
{
    NewImage();
    Bitmap.reset();
}

void TGIFFrame::Assign(const TGIFFrame &Source)
{
    if (&Source == this)
        return;
    Item = Source.Item;
    LocalColors = Source.Owner == Owner ? Source.LocalColors : true;
    TopLeft = Source.TopLeft;
    Interlaced = Source.Interlaced;
    if (Source.Bitmap) {
        Bitmap = std::make_unique<TBitmap>();
        Bitmap->Assign(*Source.Bitmap);
    } else {
        Bitmap.reset();
    }
    TransparentColor = Source.TransparentColor;
    Delay = Source.Delay;
    Disposal = Source.Disposal;
    Grayscale = Source.Grayscale;
    Corrupted = Source.Corrupted;
    const auto Comment = std::find_if(Source.Extensions.begin(), Source.Extensions.end(),
                                      [](const auto &E) { return E->ExtType == etComment; });
    if (Comment != Source.Extensions.end() && (*Comment)->Data)
        SetComment(*(*Comment)->Data);
    if (Owner)
        Owner->RecalcScreenSize();
}

void TGIFFrame::Assign(const TGraphic &Source)
{
    if (auto *Image = dynamic_cast<const TAnimGifImage *>(&Source)) {
        if (Image->FrameCount() == 0)
            Assign(nullptr);
        else
            Assign(*Image->FrameAt(Image->FrameIndex >= 0 && Image->FrameIndex < Image->FrameCount()
                                       ? Image->FrameIndex
                                       : 0));
        return;
    }
    if (Source.Empty()) {
        Assign(nullptr);
        if (Owner)
            Owner->RecalcScreenSize();
        return;
    }
    NewImage();
    auto Result = std::make_unique<TBitmap>();
    try {
        Result->Assign(Source);
    } catch (const EConvertError &) {
        Result->SetPixelFormat(pf24bit);
        Result->SetSize(Source.Width(), Source.Height());
        Result->Canvas().Brush.Color = clFuchsia;
        Result->Canvas().FillRect(QRect(0, 0, Source.Width(), Source.Height()));
        Result->Canvas().StretchDraw(QRect(0, 0, Source.Width(), Source.Height()), const_cast<TGraphic &>(Source));
        Result->Canvas().FreeContext();
    }
    if (Source.Transparent()) {
        if (auto *B = dynamic_cast<const TBitmap *>(&Source))
            TransparentColor = ColorToRGB(B->TransparentColor()) & 0xFFFFFF;
        else
            TransparentColor = ColorToRGB(Result->Canvas().Brush.Color) & 0xFFFFFF;
    }
    Bitmap = std::move(Result);
    if (Owner)
        Owner->RecalcScreenSize();
}

void TGIFFrame::AssignTo(TGraphic &Dest)
{
    if (auto *Image = dynamic_cast<TAnimGifImage *>(&Dest)) {
        Image->Assign(*this);
        return;
    }
    TBitmap &Own = FrameBitmap();
    if (auto *B = dynamic_cast<TBitmap *>(&Dest)) {
        B->Assign(Own);
        if (TransparentColor != clNone) {
            B->SetTransparentColor(TransparentColor);
            B->SetTransparent(true);
        }
        return;
    }
    Dest.Assign(Own);
}

void TGIFFrame::Draw(TCanvas &Canvas, const QRect &Rect, bool Transparent)
{
    TBitmap &Own = FrameBitmap();
    if (Own.Empty())
        return;
    // The frame is read in place, only where it reaches the target.
    const QSize Size(Own.Width(), Own.Height());
    const TCanvas::TPixelFetch Fetch = Own.PixelFetch();
    if (Transparent && TransparentColor != clNone) {
        const QRgb Key = TColorToQRgb(TransparentColor) & 0xFFFFFF;
        Canvas.DrawPixels(
            Rect, Size,
            [&](int Y, const int *X, int Count, QRgb *Out) {
                Fetch(Y, X, Count, Out);
                for (int I = 0; I < Count; ++I)
                    if ((Out[I] & 0xFFFFFF) == Key)
                        Out[I] = 0;
            },
            true, true);
    } else {
        Canvas.DrawPixels(Rect, Size, Fetch, false);
    }
}

TStringList &TGIFFrame::GetComment()
{
    for (auto &E : Extensions)
        if (E->ExtType == etComment) {
            if (!E->Data)
                E->Data = std::make_unique<TStringList>();
            return *E->Data;
        }
    auto E = std::make_unique<TExtension>(etComment);
    E->Data = std::make_unique<TStringList>();
    Extensions.push_back(std::move(E));
    return *Extensions.back()->Data;
}

void TGIFFrame::SetComment(const TStringList &Lines)
{
    TStringList Copy;
    Copy.Assign(Lines); // Lines may be this frame's own list
    GetComment().Assign(Copy);
}

// ---- TAnimGifImage ----

TAnimGifImage::TAnimGifImage()
{
    NewImage();
    FTransparent = true;
}

TAnimGifImage::~TAnimGifImage() = default;

std::unique_ptr<TGraphic> TAnimGifImage::NewInstance() const
{
    return std::make_unique<TAnimGifImage>();
}

void TAnimGifImage::NewImage()
{
    ImageData = std::make_shared<TGIFData>();
    Frames.clear();
    FrameIndex = -1;
    LoadFacts = TLoadFacts();
    BackgroundColor = clNone;
    LoopCount = 1;
    Looping = false;
    Version = 0;
    FScreenWidth = FScreenHeight = 0;
}

TGIFFrame *TAnimGifImage::CurrentFrame() const
{
    return FrameIndex >= 0 && FrameIndex < FrameCount() ? Frames[size_t(FrameIndex)].get() : nullptr;
}

void TAnimGifImage::Assign(std::nullptr_t)
{
    NewImage();
    Changed();
}

void TAnimGifImage::Assign(const TGraphic &Source)
{
    if (&Source == this)
        return;
    if (auto *Image = dynamic_cast<const TAnimGifImage *>(&Source)) {
        ImageData = Image->ImageData;
        Version = Image->Version;
        BackgroundColor = Image->BackgroundColor;
        Looping = Image->Looping;
        LoopCount = Image->LoopCount;
        std::vector<std::unique_ptr<TGIFFrame>> Copies;
        for (const auto &From : Image->Frames) {
            auto Frame = std::make_unique<TGIFFrame>(this);
            Frame->Assign(*From);
            Frame->LocalColors = From->LocalColors;
            Copies.push_back(std::move(Frame));
        }
        Frames = std::move(Copies);
        FrameIndex = Image->FrameIndex;
        FScreenWidth = Image->FScreenWidth;
        FScreenHeight = Image->FScreenHeight;
        Changed();
        return;
    }
    if (dynamic_cast<const TBitmap *>(&Source)) {
        NewImage();
        AddFrame(Source);
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TAnimGifImage::Assign(const TGIFFrame &Source)
{
    // The source's owner may be this image.
    std::shared_ptr<TGIFData> SourceData = Source.Owner ? Source.Owner->ImageData : nullptr;
    auto Copy = std::make_unique<TGIFFrame>(this);
    Copy->Assign(Source);
    NewImage();
    if (SourceData) {
        ImageData->AspectRatio = SourceData->AspectRatio;
        ImageData->GlobalBits = SourceData->GlobalBits;
        ImageData->ColorResolution = SourceData->ColorResolution;
        ImageData->GlobalColors = SourceData->GlobalColors;
    }
    Frames.push_back(std::move(Copy));
    FrameIndex = 0;
    Version = std::max<uint8_t>(Version, 1);
    RecalcScreenSize();
    Changed();
}

bool TAnimGifImage::Equals(const TGraphic &Other) const
{
    auto *Image = dynamic_cast<const TAnimGifImage *>(&Other);
    return Image && Image->ImageData == ImageData;
}

void TAnimGifImage::AssignTo(TGraphic &Dest) const
{
    auto *Self = const_cast<TAnimGifImage *>(this); // decoding a frame is a cache fill
    if (auto *Image = dynamic_cast<TAnimGifImage *>(&Dest)) {
        Image->Assign(*this);
        return;
    }
    if (Empty()) {
        if (auto *B = dynamic_cast<TBitmap *>(&Dest)) {
            B->Assign(nullptr);
            return;
        }
        TGraphic::AssignTo(Dest);
        return;
    }
    if (TGIFFrame *Frame = CurrentFrame()) {
        Frame->AssignTo(Dest);
        return;
    }
    Dest.Assign(Self->GetBitmap());
}

bool TAnimGifImage::Empty() const
{
    if (Frames.empty())
        return true;
    const TGIFFrame &Frame = *Frames[size_t(std::max(FrameIndex, 0) < FrameCount() ? std::max(FrameIndex, 0) : 0)];
    if (Frame.Bitmap)
        return false;
    return !Frame.Item->CompressedData || Frame.Item->CompressedData->GetSize() == 0;
}

int TAnimGifImage::Width() const
{
    TGIFFrame *Frame = CurrentFrame();
    return Frame && !Empty() ? Frame->FrameBitmap().Width() : 0;
}

int TAnimGifImage::Height() const
{
    TGIFFrame *Frame = CurrentFrame();
    return Frame && !Empty() ? Frame->FrameBitmap().Height() : 0;
}

void TAnimGifImage::SetWidth(int)
{
    Fail(NoResizeText);
}

void TAnimGifImage::SetHeight(int)
{
    Fail(NoResizeText);
}

bool TAnimGifImage::Transparent() const
{
    if (!FTransparent)
        return false;
    return std::any_of(Frames.begin(), Frames.end(), [](const auto &F) { return F->TransparentColor != clNone; });
}

std::vector<TColor> TAnimGifImage::Palette()
{
    if (Frames.empty())
        return {};
    return GetBitmap().Palette();
}

TBitmap &TAnimGifImage::GetBitmap()
{
    if (Frames.empty()) {
        FrameIndex = 0;
        Assign(TBitmap());
    }
    const int Index = FrameIndex >= 0 && FrameIndex < FrameCount() ? FrameIndex : 0;
    return Frames[size_t(Index)]->FrameBitmap();
}

int TAnimGifImage::AddFrame(const TGraphic &Graphic)
{
    auto Frame = std::make_unique<TGIFFrame>(this);
    Frame->Assign(Graphic);
    Frames.push_back(std::move(Frame));
    FrameIndex = FrameCount() - 1;
    if (Version == 0)
        Version = 1;
    if (FrameCount() > 1)
        Version = 2;
    RecalcScreenSize();
    return FrameIndex;
}

void TAnimGifImage::RecalcScreenSize()
{
    int W = 0, H = 0;
    for (const auto &Frame : Frames) {
        if (!Frame)
            continue;
        QPoint Size;
        if (Frame->Item->CompressedData && Frame->Item->CompressedData->GetSize() > 0)
            Size = Frame->Item->Size;
        else if (Frame->Bitmap)
            Size = QPoint(Frame->Bitmap->Width(), Frame->Bitmap->Height());
        W = std::max(W, Frame->TopLeft.x() + Size.x());
        H = std::max(H, Frame->TopLeft.y() + Size.y());
    }
    FScreenWidth = uint16_t(std::min(W, 0xFFFF));
    FScreenHeight = uint16_t(std::min(H, 0xFFFF));
}

void TAnimGifImage::Draw(TCanvas &ACanvas, const QRect &Rect)
{
    if (TGIFFrame *Frame = CurrentFrame())
        Frame->Draw(ACanvas, Rect, FTransparent);
}

// ---- Streams ----

void TAnimGifImage::LoadFromStream(TStream &Stream)
{
    ReadGif(Stream.GetSize() - Stream.GetPosition(), Stream, true);
}

void TAnimGifImage::SaveToStream(TStream &Stream)
{
    WriteGif(Stream, false);
}

void TAnimGifImage::ReadData(TStream &Stream)
{
    try {
        uint8_t Bytes[4];
        Stream.ReadBuffer(Bytes, 4);
        const int64_t Size = int64_t(uint32_t(Bytes[0]) | (uint32_t(Bytes[1]) << 8) | (uint32_t(Bytes[2]) << 16) |
                                     (uint32_t(Bytes[3]) << 24));
        ReadGif(Size, Stream, true);
    } catch (...) {
        // A broken stored picture leaves the image as the reader left it.
    }
}

void TAnimGifImage::WriteData(TStream &Stream)
{
    WriteGif(Stream, true);
}

void TAnimGifImage::ReadGif(int64_t Size, TStream &Stream, bool DecodeFirst)
{
    NewImage();
    if (Size < 0 || Size > Stream.GetSize() - Stream.GetPosition())
        ReadFailure();
    std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
    Stream.ReadBuffer(Bytes.data(), Size);
    TReader R(Bytes);

    char Signature[6] = {};
    if (R.Left() >= 6)
        R.Read(Signature, 6);
    if (QByteArray(Signature, 3).toUpper() != "GIF")
        Fail(UnknownVersionText);
    const QByteArray VersionText = QByteArray(Signature + 3, 3).toUpper();
    if (VersionText == "87A")
        Version = 1;
    else if (VersionText == "89A")
        Version = 2;
    else
        Fail(UnknownVersionText);

    uint8_t Screen[7];
    R.Read(Screen, 7);
    FScreenWidth = uint16_t(Screen[0] | (Screen[1] << 8));
    FScreenHeight = uint16_t(Screen[2] | (Screen[3] << 8));
    ImageData->AspectRatio = Screen[6];
    ImageData->GlobalBits = uint8_t((Screen[4] & 7) + 1);
    ImageData->ColorResolution = uint8_t(((Screen[4] >> 4) & 7) + 1);
    if (Screen[4] & 0x80) {
        ReadTable(R, ImageData->GlobalColors, 1 << ImageData->GlobalBits);
        if (Screen[5] < ImageData->GlobalColors.Count)
            BackgroundColor = ImageData->GlobalColors.Color(Screen[5]);
    }

    std::vector<std::unique_ptr<TExtension>> Gathered;
    auto ReadExtension = [&] {
        const uint8_t Label = R.Byte();
        std::unique_ptr<TExtension> E;
        switch (Label) {
        case 0xF9:
            E = std::make_unique<TExtension>(etGraphicControl);
            R.Read(E->Header.data(), 6);
            break;
        case 0xFE:
            E = std::make_unique<TExtension>(etComment);
            break;
        case 0x01:
            E = std::make_unique<TExtension>(etPlainText);
            R.Read(E->Header.data(), 13);
            break;
        case 0xFF:
            E = std::make_unique<TExtension>(etApplication);
            R.Read(E->Header.data(), 12);
            break;
        default:
            throw EInvalidGraphicOperation(Format("Unrecognized extension block: %.2x", int(Label)));
        }
        if (E->ExtType != etGraphicControl) {
            E->Data = std::make_unique<TStringList>();
            R.SubBlocks(*E->Data);
        }
        switch (E->ExtType) {
        case etApplication: {
            const int Compare = std::min<int>(E->Header[0], 11);
            const char *Id = reinterpret_cast<const char *>(&E->Header[1]);
            const bool Named = std::memcmp(Id, "NETSCAPE2.0", size_t(Compare)) == 0 ||
                               std::memcmp(Id, "ANIMEXTS1.0", size_t(Compare)) == 0;
            if (Named && E->Data->Count() > 0) {
                const AnsiString &Block = (*E->Data)[0];
                if (Block.size() >= 3 && uint8_t(Block[0]) == 1) {
                    Looping = true;
                    LoopCount = std::min<uint16_t>(uint16_t(uint8_t(Block[1]) | (uint8_t(Block[2]) << 8)),
                                                   MaxLoopCount);
                }
            }
            break;
        }
        case etPlainText:
            Gathered.clear();
            break;
        default:
            Gathered.push_back(std::move(E));
            break;
        }
    };

    auto ReadImage = [&](TGIFFrame &Frame) {
        TGIFItem &Item = *Frame.Item;
        try {
            uint8_t D[9];
            R.Read(D, 9);
            const int Left = D[0] | (D[1] << 8), Top = D[2] | (D[3] << 8);
            int W = D[4] | (D[5] << 8), H = D[6] | (D[7] << 8);
            const uint8_t Packed = D[8];
            Frame.Interlaced = Packed & 0x40;
            if (Packed & 0x80) {
                Item.BitsPerPixel = uint8_t((Packed & 7) + 1);
                Frame.LocalColors = true;
                ReadTable(R, Item.Colors, 1 << Item.BitsPerPixel);
            } else {
                Frame.LocalColors = false;
                Item.Colors.Count = 0;
            }
            // The code-size byte and the sub-blocks as they stand.
            Item.CompressedData = std::make_unique<TMemoryStream>();
            TMemoryStream &Out = *Item.CompressedData;
            bool Terminated = false;
            if (!R.AtEnd()) {
                const uint8_t CodeSize = R.Byte();
                Out.WriteBuffer(&CodeSize, 1);
                while (!R.AtEnd()) {
                    const size_t Start = R.Position();
                    const uint8_t BlockSize = R.Byte();
                    if (BlockSize == 0) {
                        Out.WriteBuffer(&BlockSize, 1);
                        Terminated = true;
                        break;
                    }
                    if (R.Left() < BlockSize) {
                        Frame.Corrupted = true;
                        R.Skip(R.Left());
                        break;
                    }
                    Out.WriteBuffer(R.At(Start), 1 + int64_t(BlockSize));
                    R.Skip(BlockSize);
                }
            }
            Out.SetPosition(0);
            // The file ended inside the frame's data.
            if (!Terminated)
                Frame.Corrupted = true;
            if (W == 0)
                W = FScreenWidth;
            if (H == 0)
                H = FScreenHeight;
            Item.Size = QPoint(W, H);
            Frame.TopLeft = QPoint(Left, Top);
            Item.DescriptorFlags = Packed;
            if (!Frame.LocalColors)
                Item.Colors = ImageData->GlobalColors;
            for (const auto &E : Frame.Extensions) {
                if (E->ExtType != etGraphicControl)
                    continue;
                const uint8_t Flags = E->Header[1];
                const int Index = E->Header[4];
                if (Flags & 1) {
                    if (Index < Item.Colors.Count)
                        Frame.TransparentColor = Item.Colors.Color(Index);
                } else {
                    Frame.TransparentColor = clNone;
                }
                const int Hundredths = E->Header[2] | (E->Header[3] << 8);
                // Kept to the field: a wrapped value would be a far too short delay.
                Frame.Delay = uint16_t(std::max<int>(std::min(Hundredths * 10, 0xFFFF), Frame.Delay));
                Frame.Disposal = uint8_t((Flags >> 2) & 7);
            }
        } catch (...) {
            Item.CompressedData.reset();
            throw;
        }
    };

    uint8_t Separator = R.Separator();
    while (Separator != 0 && Separator != ';') {
        while (Separator == '!') {
            ReadExtension();
            Separator = R.AtEnd() ? ';' : R.Separator();
        }
        if (Separator == ',') {
            auto Frame = std::make_unique<TGIFFrame>(this);
            if (ImageData->GlobalColors.Count > 0)
                Frame->Item->BitsPerPixel = uint8_t(SizeBits(ImageData->GlobalColors.Count));
            Frame->Extensions = std::move(Gathered);
            Gathered.clear();
            ReadImage(*Frame);
            Frames.push_back(std::move(Frame));
            Separator = R.AtEnd() ? ';' : R.Separator();
            if (Separator != '!' && Separator != ',' && Separator != ';')
                Separator = 0;
        } else {
            if (Separator != 0 && Separator != ';')
                ReadFailure();
            // Comments after the last frame belong to the image.
            if (ImageData->Comments.Count() == 0) {
                bool First = true;
                for (const auto &E : Gathered) {
                    if (E->ExtType != etComment || !E->Data)
                        continue;
                    if (!First)
                        ImageData->Comments.Add("\r\n\r\n");
                    First = false;
                    ImageData->Comments.AddStrings(*E->Data);
                }
            }
            Gathered.clear();
        }
    }

    LoadFacts.FrameCount = int(Frames.size());
    for (const auto &Frame : Frames)
        LoadFacts.Incomplete = LoadFacts.Incomplete || Frame->Corrupted;
    if (!Frames.empty()) {
        FrameIndex = 0;
        if (DecodeFirst) {
            try {
                Frames[0]->FrameBitmap();
            } catch (...) {
                Frames.erase(Frames.begin());
                throw;
            }
        }
    }
    Changed();
}

void TAnimGifImage::EncodeFrames()
{
    for (auto &Frame : Frames) {
        TGIFItem *Item = Frame->Item.get();
        if (Item->CompressedData && Item->CompressedData->GetSize() > 0)
            continue;
        if (!Frame->Bitmap || Frame->Bitmap->Empty())
            Fail(NoDataText);
        TBitmap *Source = Frame->Bitmap.get();
        std::unique_ptr<TBitmap> Reduced;
        const TPixelFormat Format = Source->PixelFormat();
        if (Format != pf1bit && Format != pf4bit && Format != pf8bit) {
            Reduced = ReduceBitmapColors(*Source, Frame->Grayscale ? prGrayScale : prQuantize, dtNearest, 8, nullptr);
            if (!Reduced || Reduced->Empty())
                Fail(EncodingErrorText);
            Source = Reduced.get();
        }
        const int Bits = PixelFormatBits(Source->PixelFormat());
        if (Bits != 1 && Bits != 4 && Bits != 8)
            Fail(EncodingErrorText);
        // Shared data is never changed in place.
        if (Frame->Item.use_count() > 1) {
            Frame->Item = std::make_shared<TGIFItem>();
            Item = Frame->Item.get();
        }
        const std::vector<TColor> Palette = Source->Palette();
        ColorTable &Table = Item->Colors;
        Table.Count = std::min(1 << Bits, 256);
        for (int I = 0; I < Table.Count; ++I) {
            const TColor C = I < int(Palette.size()) ? Palette[size_t(I)] : clBlack;
            Table.Entries[size_t(I)] = {uint8_t(GetRValue(C)), uint8_t(GetGValue(C)), uint8_t(GetBValue(C))};
        }
        Frame->Interlaced = false;
        Item->CompressedData = LzwEncode(*Source, Bits);
        Item->BitsPerPixel = uint8_t(BitsFor(Table.Count));
        if (ImageData->GlobalColors.Count == 0) {
            ImageData->GlobalColors = Table;
            ImageData->GlobalBits = Item->BitsPerPixel;
            Frame->LocalColors = false;
        } else {
            Frame->LocalColors = true;
        }
        Item->Size = QPoint(Source->Width(), Source->Height());
        FScreenWidth = uint16_t(std::clamp(std::max<int>(FScreenWidth, Frame->TopLeft.x() + Item->Size.x()), 0, 0xFFFF));
        FScreenHeight =
            uint16_t(std::clamp(std::max<int>(FScreenHeight, Frame->TopLeft.y() + Item->Size.y()), 0, 0xFFFF));
    }
}

void TAnimGifImage::UpdateExtensions()
{
    for (auto &Frame : Frames) {
        TExtension *Control = nullptr;
        for (auto &E : Frame->Extensions)
            if (E->ExtType == etGraphicControl) {
                Control = E.get();
                break;
            }
        if (!Control && (Frame->Delay != 0 || Frame->TransparentColor != clNone || Frame->Disposal != 0)) {
            auto E = std::make_unique<TExtension>(etGraphicControl);
            E->Header[0] = 4;
            Control = E.get();
            Frame->Extensions.push_back(std::move(E));
        }
        if (Control) {
            const int Hundredths = Frame->Delay / 10;
            Control->Header[2] = uint8_t(Hundredths);
            Control->Header[3] = uint8_t(Hundredths >> 8);
            uint8_t Flags = Control->Header[1];
            const int Index = Frame->TransparentColor == clNone ? -1 : Frame->Item->Colors.IndexOf(Frame->TransparentColor);
            if (Index >= 0) {
                Flags |= 1;
                Control->Header[4] = uint8_t(Index);
            } else {
                Flags &= uint8_t(~1);
            }
            Flags = uint8_t((Flags & ~0x1C) | ((Frame->Disposal & 7) << 2));
            Control->Header[1] = Flags;
        }
        Frame->Extensions.erase(std::remove_if(Frame->Extensions.begin(), Frame->Extensions.end(),
                                               [](const auto &E) {
                                                   return E->ExtType == etComment && (!E->Data || E->Data->Count() == 0);
                                               }),
                                Frame->Extensions.end());
        if (!Frame->Extensions.empty())
            Version = 2;
    }
}

void TAnimGifImage::WriteGif(TStream &Stream, bool WithLength)
{
    if (Frames.empty())
        Fail(NoDataText);
    EncodeFrames();
    UpdateExtensions();
    if (ImageData->Comments.Count() > 0)
        Version = 2;

    TMemoryStream Out;
    Out.WriteBuffer(Version == 2 ? "GIF89a" : "GIF87a", 6);
    RecalcScreenSize();
    PutWord(Out, FScreenWidth);
    PutWord(Out, FScreenHeight);
    const ColorTable &Global = ImageData->GlobalColors;
    uint8_t Packed = 0;
    int GlobalEntries = 0;
    if (Global.Count > 0) {
        const int Bits = SizeBits(Global.Count);
        // The size field follows the table written, so the file stays readable.
        Packed = uint8_t(0x80 | ((Bits - 1) << 4) | (Bits - 1));
        GlobalEntries = Global.Count;
    }
    PutByte(Out, Packed);
    PutByte(Out, uint8_t(std::max(Global.IndexOf(BackgroundColor), 0)));
    PutByte(Out, ImageData->AspectRatio);
    if (GlobalEntries > 0)
        WriteTable(Out, Global, GlobalEntries);

    if (Looping && Frames.size() > 1) {
        const uint8_t Loop[19] = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                                  3,   1,    uint8_t(LoopCount), uint8_t(LoopCount >> 8), 0};
        Out.WriteBuffer(Loop, sizeof(Loop));
    }

    for (const auto &Frame : Frames) {
        for (const auto &E : Frame->Extensions) {
            PutByte(Out, 0x21);
            PutByte(Out, E->Label());
            Out.WriteBuffer(E->Header.data(), E->HeaderSize());
            if (E->ExtType != etGraphicControl)
                WriteLines(Out, E->Data.get());
        }
        const TGIFItem &Item = *Frame->Item;
        PutByte(Out, 0x2C);
        PutWord(Out, Frame->TopLeft.x());
        PutWord(Out, Frame->TopLeft.y());
        PutWord(Out, Item.Size.x());
        PutWord(Out, Item.Size.y());
        const bool Local = Frame->LocalColors && Item.Colors.Count > 0;
        const int LocalBits = Local ? std::max(BitsFor(Item.Colors.Count), 1) : 0;
        uint8_t Flags = Local ? uint8_t(0x80 + (LocalBits - 1)) : 0;
        if (Frame->Interlaced)
            Flags |= 0x40;
        PutByte(Out, Flags);
        if (Local)
            WriteTable(Out, Item.Colors, 1 << LocalBits);
        if (Item.CompressedData && Item.CompressedData->GetSize() > 0)
            Out.WriteBuffer(Item.CompressedData->Memory(), Item.CompressedData->GetSize());
    }

    if (ImageData->Comments.Count() > 0) {
        PutByte(Out, 0x21);
        PutByte(Out, 0xFE);
        WriteLines(Out, &ImageData->Comments);
    }
    PutByte(Out, 0x3B);

    if (WithLength) {
        const uint32_t Size = uint32_t(Out.GetSize());
        const uint8_t Bytes[4] = {uint8_t(Size), uint8_t(Size >> 8), uint8_t(Size >> 16), uint8_t(Size >> 24)};
        Stream.WriteBuffer(Bytes, 4);
    }
    Stream.WriteBuffer(Out.Memory(), Out.GetSize());
}

// ---- MIME data ----

void TAnimGifImage::SaveToClipboardFormat(QMimeData &Data)
{
    if (Frames.empty())
        return;
    TBitmap &First = Frames[0]->FrameBitmap();
    if (First.Empty())
        return;
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    First.ToQImage().save(&Buffer, "PNG");
    Data.setData(PxPngMimeType, Png);
}

void TAnimGifImage::LoadFromClipboardFormat(const QMimeData &Data)
{
    QImage Image;
    if (Data.hasFormat(PxPngMimeType))
        Image = QImage::fromData(Data.data(PxPngMimeType), "PNG");
    else if (Data.hasImage())
        Image = qvariant_cast<QImage>(Data.imageData());
    if (Image.isNull())
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    TBitmap Bitmap;
    Bitmap.FromQImage(Image);
    Assign(Bitmap);
}

} // namespace AnimGif

// ---- Registration ----

void RegisterAnimGifImage()
{
    TPicture::RegisterFileFormat<TAnimGifImage>(QStringLiteral("gif"), QStringLiteral("GIF Image"));
}

void UnregisterAnimGifImage()
{
    TPicture::UnregisterGraphicClass<TAnimGifImage>();
}
