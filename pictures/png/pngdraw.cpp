// Drawing, bitmap exchange, clipboard, pixel access and resizing of TPngPicture.
#include "pictures/png/pngpicture.h"
#include "pictures/png/pngprivate.h"
#include "platform/rtl/LargeBlocks.h"
#include "processing/imageproc/pixkitproc_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>

using namespace pngprivate;

namespace {


inline int StoredSample(const uint8_t *Row, int X, int Bits)
{
    switch (Bits) {
    case 1: return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case 4: return (X & 1) ? Row[X >> 1] & 0x0F : Row[X >> 1] >> 4;
    default: return Row[X];
    }
}

inline void SetStoredSample(uint8_t *Row, int X, int Bits, int Value)
{
    switch (Bits) {
    case 1: {
        const uint8_t Mask = uint8_t(0x80 >> (X & 7));
        Row[X >> 3] = uint8_t(Value & 1 ? Row[X >> 3] | Mask : Row[X >> 3] & ~Mask);
        break;
    }
    case 4:
        if (X & 1)
            Row[X >> 1] = uint8_t((Row[X >> 1] & 0xF0) | (Value & 0x0F));
        else
            Row[X >> 1] = uint8_t((Row[X >> 1] & 0x0F) | ((Value & 0x0F) << 4));
        break;
    default:
        Row[X] = uint8_t(Value);
        break;
    }
}

// Keeps the canvas's copy mode for the caller while the picture is copied in.
class TCopyModeScope {
public:
    explicit TCopyModeScope(TCanvas &ACanvas) : FCanvas(ACanvas), FMode(ACanvas.CopyMode)
    {
        ACanvas.CopyMode = cmSrcCopy;
    }
    ~TCopyModeScope() { FCanvas.CopyMode = FMode; }

private:
    TCanvas &FCanvas;
    TCopyMode FMode;
};

// Blends a sample over white as DrawPartialTransparent blends over a white target.
inline uint8_t OverWhite(int S, int A) { return uint8_t((S * A + 255 * (255 - A) + 255) >> 8); }

// Rows into a 24-bit bitmap over white, each Shrink x Shrink block averaged into one pixel:
// what AssignToBitmap and the loader's flattening make, without the picture in between.
class TBitmapRows : public TPngRowTarget {
public:
    TBitmapRows(TBitmap &Dest, int BoxWidth, int BoxHeight, const std::atomic<bool> *Cancel)
        : FDest(Dest), FBoxWidth(BoxWidth), FBoxHeight(BoxHeight), FCancel(Cancel)
    {
    }

    bool Accepts(int64_t Width, int64_t Height) const override
    {
        // The largest whole factor that leaves the picture covering the box on one side (a
        // side of 0 or less sets no bound).
        const int64_t DW = FBoxWidth > 0 ? Width / FBoxWidth : 0;
        const int64_t DH = FBoxHeight > 0 ? Height / FBoxHeight : 0;
        FShrink = int(std::clamp<int64_t>(std::max(DW, DH), 1, 65535));
        return OutSide(Width) * OutSide(Height) <= PngMaxPixelCount;
    }

    void Start(const TPngPicture &Picture) override
    {
        const TChunkIHDR &Header = Picture.HeaderChunk();
        FWidth = Picture.Width();
        FHeight = Picture.Height();
        FBits = Header.DibBits();
        FColorType = Header.IHDRData.ColorType;
        FMode = Picture.TransparencyKind();
        const TPngBitmapInfo &Info = Header.BitmapInfo();
        for (int I = 0; I < 256; ++I) {
            const TRGBQuad Q = uint32_t(I) < Info.biClrUsed ? Info.bmiColors[size_t(I)] : TRGBQuad();
            FTable[I] = {Q.rgbBlue, Q.rgbGreen, Q.rgbRed};
        }
        if (FMode == ptmPartial && FColorType == 3) {
            const TChunktRNS *Trns = Picture.Chunks().ItemFromClass<TChunktRNS>();
            const TChunkPLTE *Plte = Picture.Chunks().ItemFromClass<TChunkPLTE>();
            for (int I = 0; I < 256; ++I) {
                FKnown[I] = Plte && I < Plte->Count();
                FEntryAlpha[I] = Trns ? Trns->PaletteValues()[size_t(I)] : 255;
            }
        }
        if (FMode == ptmBit) {
            const TColor Key = Picture.KeyColor();
            FKey = {uint8_t(GetBValue(Key)), uint8_t(GetGValue(Key)), uint8_t(GetRValue(Key))};
        }
        FDest.Assign(nullptr);
        FDest.SetPixelFormat(pf24bit);
        FDest.SetSize(int(OutSide(FWidth)), int(OutSide(FHeight)));
        FRow.assign(size_t(FWidth) * 3, 0);
        if (FShrink > 1 && Picture.InterlaceMethod() != 0) {
            // Passes reach every block again and again: a sum per output sample, whose
            // width holds Shrink x Shrink samples of 255.
            const size_t Samples = size_t(FDest.Width()) * size_t(FDest.Height()) * 3;
            if (FShrink <= 16)
                AssignZeros(FBlockSums16, Samples);
            else if (FShrink <= 4096)
                AssignZeros(FBlockSums32, Samples);
            else
                AssignZeros(FBlockSums64, Samples);
        } else if (FShrink > 1) {
            FSums.assign(size_t(FDest.Width()) * 3, 0);
        }
    }

    bool TakesPasses() const override { return true; }

    void PassRow(int Y, int Start, int Step, const uint8_t *Image, const uint8_t *Alpha) override
    {
        if (FShrink == 1) {
            Convert(Image, Alpha, FDest.ScanLine(Y), Start, Step);
            return;
        }
        // Opaque colour rows are summed as they are.
        const uint8_t *Pixels = Image;
        if (FBits != 24 || FMode != ptmNone) {
            Convert(Image, Alpha, FRow.data(), Start, Step);
            Pixels = FRow.data();
        }
        const size_t Base = size_t(Y / FShrink) * size_t(FDest.Width());
        if (!FBlockSums16.empty()) {
            uint16_t *Sums = FBlockSums16.data() + Base * 3;
            for (int X = Start; X < FWidth; X += Step) {
                uint16_t *S = Sums + size_t(X / FShrink) * 3;
                const uint8_t *P = Pixels + 3 * X;
                S[0] = uint16_t(S[0] + P[0]), S[1] = uint16_t(S[1] + P[1]), S[2] = uint16_t(S[2] + P[2]);
            }
            return;
        }
        for (int X = Start; X < FWidth; X += Step)
            AddToBlock((Base + size_t(X / FShrink)) * 3, Pixels + 3 * X);
    }

    void FinishPasses(int Pass, int Rows) override
    {
        // The pixels that never came are zero samples in the picture's form.
        uint8_t Zero[3] = {0, 0, 0};
        if (Pass < 7) {
            std::vector<uint8_t> Raw(size_t(FWidth) * (FBits == 24 ? 3 : 1), 0);
            Convert(Raw.data(), FColorType == 4 || FColorType == 6 ? Raw.data() : nullptr, FRow.data());
            std::memcpy(Zero, FRow.data(), 3);
        }
        if (FShrink == 1) {
            for (int P = Pass; P < 7; ++P) {
                const TAdam7Pass &A = Adam7[P];
                for (int Y = A.RowStart + (P == Pass ? Rows : 0) * A.RowIncrement; Y < FHeight; Y += A.RowIncrement)
                    for (int X = A.ColumnStart; X < FWidth; X += A.ColumnIncrement)
                        std::memcpy(FDest.ScanLine(Y) + 3 * X, Zero, 3);
            }
            return;
        }
        const int OW = FDest.Width(), OH = FDest.Height();
        for (int OY = 0; OY < OH; ++OY) {
            uint8_t *Out = FDest.ScanLine(OY);
            const int Y0 = OY * FShrink, Y1 = std::min(FHeight, Y0 + FShrink);
            for (int OX = 0; OX < OW; ++OX) {
                const int X0 = OX * FShrink, X1 = std::min(FWidth, X0 + FShrink);
                const uint64_t N = uint64_t(X1 - X0) * uint64_t(Y1 - Y0);
                uint64_t Missing = 0;
                if (Pass < 7)
                    Missing = N - Delivered(X0, X1, Y0, Y1, Pass, Rows);
                const size_t At = (size_t(OY) * size_t(OW) + size_t(OX)) * 3;
                for (int C = 0; C < 3; ++C) {
                    const uint64_t Sum = BlockSum(At + size_t(C)) + Missing * Zero[C];
                    Out[3 * OX + C] = uint8_t((Sum + N / 2) / N);
                }
            }
        }
        FBlockSums16 = {};
        FBlockSums32 = {};
        FBlockSums64 = {};
    }

    uint8_t *DirectRow(int Y) override
    {
        // Opaque colour rows are already what the bitmap holds.
        return FShrink == 1 && FBits == 24 && FMode != ptmPartial ? FDest.ScanLine(Y) : nullptr;
    }

    void Row(int Y, const uint8_t *Image, const uint8_t *Alpha) override
    {
        if (FShrink == 1) {
            Convert(Image, Alpha, FDest.ScanLine(Y));
            return;
        }
        if (FBits == 24 && FMode == ptmNone) {
            Add(1, Image);
        } else {
            Convert(Image, Alpha, FRow.data());
            Add(1, FRow.data());
        }
        if ((Y + 1) % FShrink == 0 || Y + 1 == FHeight)
            Emit(Y / FShrink, Y % FShrink + 1);
    }

    void Finish(int From) override
    {
        if (From >= FHeight)
            return;
        // Rows that never came are zero rows in the picture's form.
        std::vector<uint8_t> Zero(size_t(FWidth) * (FBits == 24 ? 3 : 1), 0);
        Convert(Zero.data(), FColorType == 4 || FColorType == 6 ? Zero.data() : nullptr, FRow.data());
        if (FShrink == 1) {
            for (int Y = From; Y < FHeight; ++Y)
                std::memcpy(FDest.ScanLine(Y), FRow.data(), FRow.size());
            return;
        }
        for (int Y = From; Y < FHeight;) {
            const int BlockEnd = std::min(FHeight, (Y / FShrink + 1) * FShrink);
            Add(BlockEnd - Y, FRow.data());
            Emit(Y / FShrink, BlockEnd - (Y / FShrink) * FShrink);
            Y = BlockEnd;
        }
    }

    bool Cancelled() const override { return FCancel && FCancel->load(std::memory_order_relaxed); }

private:
    struct TBgr {
        uint8_t B, G, R;
    };

    int64_t OutSide(int64_t Side) const { return (Side + FShrink - 1) / FShrink; }

    // Count zeros, their pages first touched where the passes add to them.
    template <typename T>
    static void AssignZeros(std::vector<T, TZeroedAllocator<T>> &Sums, size_t Count)
    {
        Sums = std::vector<T, TZeroedAllocator<T>>(Count);
    }

    void AddToBlock(size_t At, const uint8_t *Pixel)
    {
        if (!FBlockSums16.empty()) {
            uint16_t *S = FBlockSums16.data() + At;
            S[0] = uint16_t(S[0] + Pixel[0]), S[1] = uint16_t(S[1] + Pixel[1]), S[2] = uint16_t(S[2] + Pixel[2]);
        } else if (!FBlockSums32.empty()) {
            uint32_t *S = FBlockSums32.data() + At;
            S[0] += Pixel[0], S[1] += Pixel[1], S[2] += Pixel[2];
        } else {
            uint64_t *S = FBlockSums64.data() + At;
            S[0] += Pixel[0], S[1] += Pixel[1], S[2] += Pixel[2];
        }
    }
    uint64_t BlockSum(size_t At) const
    {
        return !FBlockSums16.empty() ? FBlockSums16[At] : !FBlockSums32.empty() ? FBlockSums32[At] : FBlockSums64[At];
    }

    // Values V in [V0, V1) with V = First + k x Step.
    static int64_t OnGrid(int V0, int V1, int First, int Step)
    {
        const int From = V0 <= First ? First : First + (V0 - First + Step - 1) / Step * Step;
        return From < V1 ? (V1 - 1 - From) / Step + 1 : 0;
    }

    // Pixels of block [X0, X1) x [Y0, Y1) that came: every pass before Pass, and the first
    // Rows rows of pass Pass.
    static uint64_t Delivered(int X0, int X1, int Y0, int Y1, int Pass, int Rows)
    {
        uint64_t N = 0;
        for (int P = 0; P <= Pass && P < 7; ++P) {
            const TAdam7Pass &A = Adam7[P];
            const int YEnd = P == Pass ? int(std::min<int64_t>(Y1, A.RowStart + int64_t(Rows) * A.RowIncrement)) : Y1;
            N += uint64_t(OnGrid(X0, X1, A.ColumnStart, A.ColumnIncrement)) *
                 uint64_t(OnGrid(Y0, YEnd, A.RowStart, A.RowIncrement));
        }
        return N;
    }

    // Pixels Start, Start + Step, ... of a row in the header's form into B, G, R at Out + 3 X.
    void Convert(const uint8_t *Image, const uint8_t *Alpha, uint8_t *OutRow, int Start = 0, int Step = 1) const
    {
        const int W = FWidth;
        if (FMode == ptmPartial) {
            for (int X = Start; X < W; X += Step) {
                uint8_t *Out = OutRow + 3 * X;
                switch (FColorType) {
                case 6: {
                    const int A = Alpha[X];
                    const uint8_t *S = Image + 3 * X;
                    if (A == 255) {
                        Out[0] = S[0], Out[1] = S[1], Out[2] = S[2];
                    } else if (A == 0) {
                        Out[0] = Out[1] = Out[2] = 255;
                    } else {
                        Out[0] = OverWhite(S[0], A), Out[1] = OverWhite(S[1], A), Out[2] = OverWhite(S[2], A);
                    }
                    break;
                }
                case 4:
                    Out[0] = Out[1] = Out[2] = OverWhite(Image[X], Alpha[X]);
                    break;
                default: {
                    const int Index = StoredSample(Image, X, FBits);
                    if (!FKnown[Index])
                        Raise<EPngError>(pngtexts::EPngErrorNoPaletteEntryText);
                    const int A = FEntryAlpha[Index];
                    Out[0] = OverWhite(FTable[Index].B, A);
                    Out[1] = OverWhite(FTable[Index].G, A);
                    Out[2] = OverWhite(FTable[Index].R, A);
                    break;
                }
                }
            }
            return;
        }
        if (FBits == 24) {
            if (Step == 1 && OutRow != Image)
                std::memcpy(OutRow + 3 * Start, Image + 3 * Start, size_t(W - Start) * 3);
            else if (Step != 1)
                for (int X = Start; X < W; X += Step)
                    std::memcpy(OutRow + 3 * X, Image + 3 * X, 3);
        } else {
            for (int X = Start; X < W; X += Step) {
                const TBgr &C = FTable[StoredSample(Image, X, FBits)];
                OutRow[3 * X] = C.B, OutRow[3 * X + 1] = C.G, OutRow[3 * X + 2] = C.R;
            }
        }
        if (FMode == ptmBit)
            for (int X = Start; X < W; X += Step) {
                uint8_t *Out = OutRow + 3 * X;
                if (Out[0] == FKey.B && Out[1] == FKey.G && Out[2] == FKey.R)
                    Out[0] = Out[1] = Out[2] = 255;
            }
    }

    // Adds the converted row In Times times into the sums of its output columns.
    void Add(int Times, const uint8_t *In)
    {
        const int OW = FDest.Width();
        for (int OX = 0; OX < OW; ++OX) {
            const int Columns = std::min(FShrink, FWidth - OX * FShrink);
            uint64_t B = 0, G = 0, R = 0;
            for (int I = 0; I < Columns; ++I, In += 3)
                B += In[0], G += In[1], R += In[2];
            uint64_t *Sum = FSums.data() + size_t(OX) * 3;
            Sum[0] += B * uint64_t(Times), Sum[1] += G * uint64_t(Times), Sum[2] += R * uint64_t(Times);
        }
    }

    // Output row OY from the sums over Rows rows; the sums start again.
    void Emit(int OY, int Rows)
    {
        const int OW = FDest.Width();
        uint8_t *Out = FDest.ScanLine(OY);
        for (int OX = 0; OX < OW; ++OX) {
            const uint64_t N = uint64_t(std::min(FShrink, FWidth - OX * FShrink)) * uint64_t(Rows);
            uint64_t *Sum = FSums.data() + size_t(OX) * 3;
            for (int C = 0; C < 3; ++C) {
                Out[3 * OX + C] = uint8_t((Sum[C] + N / 2) / N);
                Sum[C] = 0;
            }
        }
    }

    TBitmap &FDest;
    int FBoxWidth, FBoxHeight;
    const std::atomic<bool> *FCancel;
    mutable int FShrink = 1;
    int FWidth = 0, FHeight = 0, FBits = 24, FColorType = 2;
    TPNGTransparencyMode FMode = ptmNone;
    TBgr FTable[256]{};
    bool FKnown[256]{};
    uint8_t FEntryAlpha[256]{};
    TBgr FKey{};
    std::vector<uint8_t> FRow;
    std::vector<uint64_t> FSums;
    // Interlaced and shrunk: the sums of every output sample, narrow while they fit.
    std::vector<uint16_t, TZeroedAllocator<uint16_t>> FBlockSums16;
    std::vector<uint32_t, TZeroedAllocator<uint32_t>> FBlockSums32;
    std::vector<uint64_t, TZeroedAllocator<uint64_t>> FBlockSums64;
};

// Rows with their alpha into a 32-bit bitmap (straight alpha, transparent pixels white), as
// the codec's load that keeps alpha gives a picture with an alpha channel. Any other picture,
// or one with a gamma of its own, stops the reading at once (Refused).
class TAlphaRows : public TPngRowTarget {
public:
    TAlphaRows(TBitmap &Dest, const std::atomic<bool> *Cancel) : FDest(Dest), FCancel(Cancel) {}

    bool Accepts(int64_t Width, int64_t Height) const override { return Width * Height <= PngMaxPixelCount; }

    void Start(const TPngPicture &Picture) override
    {
        FColorType = Picture.HeaderChunk().IHDRData.ColorType;
        const std::array<uint8_t, 256> &Gamma = Picture.GammaTable();
        bool Plain = true;
        for (int I = 0; I < 256; ++I)
            Plain = Plain && Gamma[size_t(I)] == I;
        FRefused = !Plain || (FColorType != 4 && FColorType != 6);
        if (FRefused)
            return;
        FWidth = Picture.Width();
        FHeight = Picture.Height();
        FDest.Assign(nullptr);
        FDest.SetPixelFormat(pf32bit);
        FDest.SetAlphaFormat(afDefined);
        FDest.SetSize(FWidth, FHeight);
    }

    bool TakesPasses() const override { return true; }
    void PassRow(int Y, int Start, int Step, const uint8_t *Image, const uint8_t *Alpha) override
    {
        Put(FDest.ScanLine(Y), Image, Alpha, Start, Step);
    }
    void FinishPasses(int Pass, int) override { FEnded = FEnded || Pass < 7; }
    void Row(int Y, const uint8_t *Image, const uint8_t *Alpha) override { Put(FDest.ScanLine(Y), Image, Alpha, 0, 1); }
    void Finish(int From) override { FEnded = FEnded || From < FHeight; }
    bool Cancelled() const override { return FRefused || (FCancel && FCancel->load(std::memory_order_relaxed)); }

    // The picture is not one this target reads, or its data ended early.
    bool Refused() const { return FRefused || FEnded; }

private:
    void Put(uint8_t *Out, const uint8_t *Image, const uint8_t *Alpha, int Start, int Step) const
    {
        for (int X = Start; X < FWidth; X += Step) {
            uint8_t *P = Out + 4 * X;
            const uint8_t A = Alpha[X];
            if (A == 0)
                P[0] = P[1] = P[2] = 255;
            else if (FColorType == 6)
                P[0] = Image[3 * X], P[1] = Image[3 * X + 1], P[2] = Image[3 * X + 2];
            else
                P[0] = P[1] = P[2] = Image[X];
            P[3] = A;
        }
    }

    TBitmap &FDest;
    const std::atomic<bool> *FCancel;
    int FColorType = 0, FWidth = 0, FHeight = 0;
    bool FRefused = false, FEnded = false;
};

} // namespace

bool TPngPicture::LoadToBitmap(TStream &Stream, TBitmap &Dest, int BoxWidth, int BoxHeight,
                               const std::atomic<bool> *Cancel)
{
    TBitmapRows Rows(Dest, BoxWidth, BoxHeight, Cancel);
    try {
        LoadRowsFromStream(Stream, Rows);
    } catch (...) {
        if (!Rows.Cancelled()) {
            Dest.LoadFacts = LoadFacts;
            throw;
        }
    }
    if (Rows.Cancelled()) {
        Dest.Assign(nullptr);
        return false;
    }
    Dest.LoadFacts = LoadFacts; // the rows the file did not hold are blank
    return true;
}

bool TPngPicture::LoadToAlphaBitmap(TStream &Stream, TBitmap &Dest, const std::atomic<bool> *Cancel)
{
    TAlphaRows Rows(Dest, Cancel);
    bool Ok = false;
    try {
        LoadRowsFromStream(Stream, Rows);
        Ok = !Rows.Cancelled() && !Rows.Refused() && !LoadFacts.Incomplete;
    } catch (...) {
        Ok = false;
    }
    if (!Ok)
        Dest.Assign(nullptr);
    return Ok;
}

// ---- Rendering and drawing ----

QImage TPngPicture::RenderImage() const
{
    const TChunkIHDR &Header = HeaderChunk();
    const int W = Width();
    const int H = Height();
    const int Bits = Header.DibBits();
    const TPngBitmapInfo &Info = Header.BitmapInfo();
    QImage Image(W, H, QImage::Format_RGB32);
    if (Image.isNull())
        Raise<EPNGOutMemory>(pngtexts::EPNGOutMemoryText);
    QRgb Table[256];
    for (int I = 0; I < 256; ++I) {
        const TRGBQuad &Q = Info.bmiColors[size_t(I)];
        // Indexes past the colours in use show black.
        Table[I] = uint32_t(I) < Info.biClrUsed ? qRgb(Q.rgbRed, Q.rgbGreen, Q.rgbBlue) : qRgb(0, 0, 0);
    }
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Row = Header.ImageRow(Y);
        auto *Out = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        if (Bits == 24) {
            for (int X = 0; X < W; ++X)
                Out[X] = qRgb(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
        } else {
            for (int X = 0; X < W; ++X)
                Out[X] = Table[StoredSample(Row, X, Bits)];
        }
    }
    return Image;
}

void TPngPicture::Draw(TCanvas &ACanvas, const QRect &Rect) { DrawTo(ACanvas, Rect); }

void TPngPicture::DrawTo(TCanvas &ACanvas, const QRect &Rect) const
{
    if (Empty())
        return;
    switch (TransparencyKind()) {
    case ptmNone: DrawPlain(ACanvas, Rect); break;
    case ptmBit: DrawBitTransparent(ACanvas, Rect, KeyColor()); break;
    case ptmPartial: DrawPartialTransparent(ACanvas, Rect); break;
    }
}

void TPngPicture::DrawPlain(TCanvas &ACanvas, const QRect &Rect) const
{
    const QImage Image = RenderImage();
    TCopyModeScope Scope(ACanvas);
    ACanvas.DrawImage(Rect, Image, Image.rect(), false);
}

void TPngPicture::DrawBitTransparent(TCanvas &ACanvas, const QRect &Rect, TColor Transparent) const
{
    // Pixels of the key colour let the target show through; the others cover it.
    QImage Image = RenderImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb Key = qRgb(GetRValue(Transparent), GetGValue(Transparent), GetBValue(Transparent));
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto *Row = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if ((Row[X] | 0xFF000000u) == Key)
                Row[X] = 0;
    }
    ACanvas.DrawImage(Rect, Image, Image.rect(), true);
}

void TPngPicture::DrawPartialTransparent(TCanvas &ACanvas, const QRect &Rect) const
{
    int Left = Rect.x(), Right = RectRight(Rect), Top = Rect.y(), Bottom = RectBottom(Rect);
    if (Left > Right)
        std::swap(Left, Right);
    if (Top > Bottom)
        std::swap(Top, Bottom);
    const int RW = Right - Left;
    const int RH = Bottom - Top;
    if (RW == 0 || RH == 0)
        return;

    const TChunkIHDR &Header = HeaderChunk();
    const int PW = Width();
    const int PH = Height();
    const int ColorType = Header.IHDRData.ColorType;
    const int Bits = Header.DibBits();

    // Palette pictures: colour and alpha per index; an index the palette does not cover fails
    // only when a pixel uses it.
    TRGBQuad Entries[256];
    bool Known[256] = {};
    const TChunktRNS *Trns = FChunkList.ItemFromClass<TChunktRNS>();
    if (ColorType == 3)
        if (const TChunkPLTE *Plte = FChunkList.ItemFromClass<TChunkPLTE>())
            for (int I = 0; I < std::min(Plte->Count(), 256); ++I) {
                Entries[I] = Plte->EntryColor(I);
                Known[I] = true;
            }

    // The target's pixels come into a 32-bit work bitmap, are blended there and go back.
    TBitmap Work;
    try {
        Work.SetPixelFormat(pf32bit);
        Work.SetSize(RW, RH);
    } catch (const EOutOfMemory &) {
        Raise<EPNGOutMemory>(pngtexts::EPNGOutMemoryText);
    } catch (const std::bad_alloc &) {
        Raise<EPNGOutMemory>(pngtexts::EPNGOutMemoryText);
    }
    const QRect Target(Left, Top, RW, RH);
    const QRect WorkRect(0, 0, RW, RH);
    {
        TCopyModeScope Scope(Work.Canvas());
        Work.Canvas().CopyRect(WorkRect, ACanvas, Target);
    }
    Work.Canvas().FreeContext();

    const bool Stretched = RW != PW || RH != PH;
    const double XScale = double(RW) / PW;
    const double YScale = double(RH) / PH;
    auto Blend = [](uint8_t &T, int S, int A) { T = uint8_t((S * A + T * (255 - A) + 255) >> 8); };

    for (int Y = 0; Y < RH; ++Y) {
        int SY = Stretched ? int(Y / YScale) : Y;
        SY = std::min(SY, PH - 1);
        const uint8_t *Source = Header.ImageRow(SY);
        const uint8_t *Alpha = Header.AlphaRow(SY);
        uint8_t *Dest = Work.ScanLine(Y);
        for (int X = 0; X < RW; ++X) {
            int SX = Stretched ? int(X / XScale) : X;
            SX = std::min(SX, PW - 1);
            uint8_t *T = Dest + 4 * X;
            switch (ColorType) {
            case 6: {
                const int A = Alpha[SX];
                if (A == 0)
                    break;
                const uint8_t *S = Source + 3 * SX;
                if (A == 255) {
                    T[0] = S[0];
                    T[1] = S[1];
                    T[2] = S[2];
                } else {
                    Blend(T[0], S[0], A);
                    Blend(T[1], S[1], A);
                    Blend(T[2], S[2], A);
                }
                break;
            }
            case 4: {
                const int A = Alpha[SX];
                const int G = Source[SX];
                Blend(T[0], G, A);
                Blend(T[1], G, A);
                Blend(T[2], G, A);
                break;
            }
            case 3: {
                const int Index = StoredSample(Source, SX, Bits);
                if (!Known[Index])
                    Raise<EPngError>(pngtexts::EPngErrorNoPaletteEntryText);
                const int A = Trns ? Trns->PaletteValues()[size_t(Index)] : 255;
                Blend(T[0], Entries[Index].rgbBlue, A);
                Blend(T[1], Entries[Index].rgbGreen, A);
                Blend(T[2], Entries[Index].rgbRed, A);
                break;
            }
            default:
                break;
            }
        }
    }

    TCopyModeScope Scope(ACanvas);
    ACanvas.CopyRect(Target, Work.Canvas(), WorkRect);
}

// ---- Bitmap exchange ----

void TPngPicture::AssignToBitmap(TBitmap &Dest) const
{
    const TChunkIHDR &Header = HeaderChunk();
    const TPNGTransparencyMode Mode = TransparencyKind();
    const int Depth = Header.IHDRData.BitDepth;
    const int ColorType = Header.IHDRData.ColorType;
    const int W = Width();
    const int H = Height();

    TPixelFormat Format;
    if (Mode == ptmPartial)
        Format = pf24bit;
    else if (Depth == 1)
        Format = pf1bit;
    else if (Depth == 2 || Depth == 4)
        Format = pf4bit;
    else
        Format = ColorType == 3 ? pf8bit : pf24bit;

    Dest.Assign(nullptr);
    Dest.SetPixelFormat(Format);
    Dest.SetSize(W, H);

    if (Mode == ptmPartial) {
        // A new bitmap starts white on the platform: transparency lands on white.
        for (int Y = 0; Y < H; ++Y)
            std::memset(Dest.ScanLine(Y), 0xFF, size_t(W) * 3);
        DrawPartialTransparent(Dest.Canvas(), QRect(0, 0, W, H));
        Dest.Canvas().FreeContext();
        return;
    }

    // Opaque and bit-transparent pictures are copied pixel for pixel: an indexed bitmap takes
    // the picture's colour table, and key-coloured pixels keep the key colour so that the
    // bitmap's own transparency finds them.
    const TPngBitmapInfo &Info = Header.BitmapInfo();
    const int Bits = Header.DibBits();
    if (Format == pf24bit) {
        for (int Y = 0; Y < H; ++Y) {
            const uint8_t *Source = Header.ImageRow(Y);
            uint8_t *Out = Dest.ScanLine(Y);
            if (Bits == 24) {
                std::memcpy(Out, Source, size_t(W) * 3);
            } else {
                for (int X = 0; X < W; ++X) {
                    const int Index = StoredSample(Source, X, Bits);
                    const TRGBQuad Q = uint32_t(Index) < Info.biClrUsed ? Info.bmiColors[size_t(Index)] : TRGBQuad();
                    Out[3 * X] = Q.rgbBlue;
                    Out[3 * X + 1] = Q.rgbGreen;
                    Out[3 * X + 2] = Q.rgbRed;
                }
            }
        }
    } else {
        std::vector<TColor> Colors(size_t(1) << Bits, clBlack);
        for (size_t I = 0; I < Colors.size() && I < Info.biClrUsed; ++I)
            Colors[I] = RGB(Info.bmiColors[I].rgbRed, Info.bmiColors[I].rgbGreen, Info.bmiColors[I].rgbBlue);
        Dest.SetPalette(Colors);
        const size_t RowSize = size_t(std::min(Dest.ScanLineSize(), Header.BytesPerRow()));
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Dest.ScanLine(Y), Header.ImageRow(Y), RowSize);
    }

    if (Mode == ptmBit) {
        Dest.SetTransparentColor(KeyColor());
        Dest.SetTransparent(true);
    }
}

void TPngPicture::AssignBitmapHandle(const TBitmap &Bitmap, bool Transparent, TColor Color)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    int Bpp = PixelFormatBits(Bitmap.PixelFormat());
    if (Bpp == 0)
        Bpp = 24;
    ClearContent();
    if (Bitmap.Empty())
        return;

    auto *Header = new TChunkIHDR(this);
    FChunkList.Add(Header);
    Header->IHDRData.Width = uint32_t(W);
    Header->IHDRData.Height = uint32_t(H);
    Header->IHDRData.BitDepth = uint8_t(Bpp < 16 ? Bpp : 8);
    Header->IHDRData.ColorType = uint8_t(Bpp < 16 ? 3 : 2);
    Header->PrepareImageData();

    if (Bpp < 16) {
        const std::vector<TColor> Source = Bitmap.Palette();
        const int Count = 1 << Bpp;
        std::vector<TColor> Entries(size_t(Count), clBlack);
        for (int I = 0; I < Count && size_t(I) < Source.size(); ++I)
            Entries[size_t(I)] = ColorToRGB(Source[size_t(I)]);
        // The colour table as the bitmap's pixels use it; the palette made from it.
        TPngBitmapInfo &Info = Header->BitmapInfo();
        for (int I = 0; I < Count; ++I) {
            Info.bmiColors[size_t(I)].rgbRed = uint8_t(GetRValue(Entries[size_t(I)]));
            Info.bmiColors[size_t(I)].rgbGreen = uint8_t(GetGValue(Entries[size_t(I)]));
            Info.bmiColors[size_t(I)].rgbBlue = uint8_t(GetBValue(Entries[size_t(I)]));
        }
        Info.biClrUsed = uint32_t(Count);
        Header->SetPalette(Entries, false);
        const size_t RowSize = size_t(std::min(Bitmap.ScanLineSize(), Header->BytesPerRow()));
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Header->ImageRow(Y), Bitmap.ScanLine(Y), RowSize);
    } else if (Bitmap.PixelFormat() == pf24bit) {
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Header->ImageRow(Y), Bitmap.ScanLine(Y), size_t(W) * 3);
    } else if (Bitmap.PixelFormat() == pf32bit || Bitmap.PixelFormat() == pfDevice) {
        for (int Y = 0; Y < H; ++Y) {
            const uint8_t *Source = Bitmap.ScanLine(Y);
            uint8_t *Out = Header->ImageRow(Y);
            for (int X = 0; X < W; ++X) {
                Out[3 * X] = Source[4 * X];
                Out[3 * X + 1] = Source[4 * X + 1];
                Out[3 * X + 2] = Source[4 * X + 2];
            }
        }
    } else {
        const QImage Image = Bitmap.ToQImage().convertToFormat(QImage::Format_RGB32);
        for (int Y = 0; Y < H; ++Y) {
            const auto *Source = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
            uint8_t *Out = Header->ImageRow(Y);
            for (int X = 0; X < W; ++X) {
                Out[3 * X] = uint8_t(qBlue(Source[X]));
                Out[3 * X + 1] = uint8_t(qGreen(Source[X]));
                Out[3 * X + 2] = uint8_t(qRed(Source[X]));
            }
        }
    }

    if (Bpp < 16) {
        auto *Plte = new TChunkPLTE(this);
        FChunkList.Add(Plte);
        Plte->SetCount(1 << Bpp);
    }
    if (Transparent) {
        auto *Trns = new TChunktRNS(this);
        FChunkList.Add(Trns);
        Trns->SetKeyColor(Color);
    }
    FChunkList.Add(new TChunkIDAT(this));
    FChunkList.Add(new TChunkIEND(this));
}

// ---- Clipboard ----

void TPngPicture::SaveToClipboardFormat(QMimeData &Data) const
{
    if (Empty())
        return;
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width(), Height());
    DrawTo(Bitmap.Canvas(), QRect(0, 0, Width(), Height()));
    Bitmap.Canvas().FreeContext();

    TPngPicture Encoded;
    Encoded.AssignBitmapHandle(Bitmap, false, clBlack);
    TMemoryStream Stream;
    Encoded.SaveToStream(Stream);
    Data.setData(PxPngMimeType,
                 QByteArray(static_cast<const char *>(Stream.Memory()), int(Stream.GetSize())));
}

void TPngPicture::LoadFromClipboardFormat(const QMimeData &Data)
{
    TBitmap Bitmap;
    if (Data.hasFormat(PxPngMimeType)) {
        const QByteArray Bytes = Data.data(PxPngMimeType);
        TCustomMemoryStream Stream(Bytes.constData(), Bytes.size());
        TPngPicture Decoded;
        Decoded.LoadFromStream(Stream);
        Decoded.AssignToBitmap(Bitmap);
    } else if (Data.hasImage()) {
        Bitmap.FromQImage(qvariant_cast<QImage>(Data.imageData()));
    } else {
        throw EInvalidGraphicOperation(QStringLiteral("Unknown clipboard format"));
    }
    AssignBitmapHandle(Bitmap, false, clBlack);
    Changed();
}

void TPngPicture::CopyToClipboard() const
{
    auto Data = std::make_unique<QMimeData>();
    SaveToClipboardFormat(*Data);
    QGuiApplication::clipboard()->setMimeData(Data.release());
}

void TPngPicture::PasteFromClipboard()
{
    const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
    if (!Data)
        throw EInvalidGraphicOperation(QStringLiteral("Unknown clipboard format"));
    LoadFromClipboardFormat(*Data);
}

// ---- Pixels ----

TColor TPngPicture::PixelAt(int X, int Y) const
{
    if (!HasHeaderChunk() || X < 0 || Y < 0 || X >= Width() || Y >= Height())
        return 0;
    const TChunkIHDR &Header = HeaderChunk();
    const uint8_t *Row = Header.ImageRow(Y);
    const int Bits = Header.DibBits();
    switch (Header.IHDRData.ColorType) {
    case 3: {
        // The colour table already holds the gamma-corrected palette.
        const int Index = StoredSample(Row, X, Bits);
        const TRGBQuad &Q = Header.BitmapInfo().bmiColors[size_t(Index)];
        return RGB(Q.rgbRed, Q.rgbGreen, Q.rgbBlue);
    }
    case 0: {
        int V = StoredSample(Row, X, Bits);
        if (Bits == 1)
            V *= 255;
        else if (Bits == 4)
            V *= 17;
        V = FGammaTable[size_t(V)];
        return RGB(V, V, V);
    }
    case 4: return RGB(Row[X], Row[X], Row[X]);
    default: return RGB(Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]);
    }
}

void TPngPicture::SetPixelAt(int X, int Y, TColor Color)
{
    if (!HasHeaderChunk() || X < 0 || Y < 0 || X >= Width() || Y >= Height())
        return;
    TChunkIHDR &Header = HeaderChunk();
    uint8_t *Row = Header.ImageRow(Y);
    uint8_t *Low = Header.LowByteRow(Y);
    const int Bits = Header.DibBits();
    Color = ColorToRGB(Color);
    const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
    switch (Header.IHDRData.ColorType) {
    case 0:
    case 3: {
        const std::vector<TColor> &Palette = Header.Palette();
        const int Count = int(std::min<size_t>(Palette.size(), size_t(1) << Bits));
        int Index = 0, Best = INT32_MAX;
        for (int I = 0; I < Count; ++I) {
            const int DR = GetRValue(Palette[size_t(I)]) - R;
            const int DG = GetGValue(Palette[size_t(I)]) - G;
            const int DB = GetBValue(Palette[size_t(I)]) - B;
            const int D = DR * DR + DG * DG + DB * DB;
            if (D < Best) {
                Best = D;
                Index = I;
            }
        }
        SetStoredSample(Row, X, Bits, Index);
        if (Low)
            Low[X] = uint8_t(Index);
        break;
    }
    case 4:
        Row[X] = uint8_t(R);
        if (Low)
            Low[X] = uint8_t(R);
        break;
    default:
        Row[3 * X] = uint8_t(B);
        Row[3 * X + 1] = uint8_t(G);
        Row[3 * X + 2] = uint8_t(R);
        if (Low) {
            Low[3 * X] = uint8_t(B);
            Low[3 * X + 1] = uint8_t(G);
            Low[3 * X + 2] = uint8_t(R);
        }
        break;
    }
}

// ---- Resizing ----

void TPngPicture::Resize(int NewWidth, int NewHeight)
{
    TChunkIHDR &Header = HeaderChunk();
    if (NewWidth < 1 || NewHeight < 1)
        Raise<EPNGInvalidNewSize>(pngtexts::EPNGInvalidNewSizeText);
    if (int64_t(NewWidth) * NewHeight > PngMaxPixelCount)
        Raise<EPNGSizeExceeds>(pngtexts::EPNGSizeExceedsText);

    const int OldWidth = Width();
    const int OldHeight = Height();
    const int OldRow = Header.FBytesPerRow;
    const int Bits = Header.DibBits();
    const int NewRow = int((int64_t(Bits) * NewWidth + 31) / 32 * 4);
    const int KeepRows = std::min(OldHeight, NewHeight);
    const size_t KeepBytes = size_t(std::min(OldRow, NewRow));
    const size_t KeepAlpha = size_t(std::min(OldWidth, NewWidth));

    std::vector<uint8_t> Image, Alpha, Low;
    try {
        Image.assign(size_t(NewRow) * size_t(NewHeight), 0);
        if (Header.HasAlphaPlane())
            Alpha.assign(size_t(NewWidth) * size_t(NewHeight), 255);
        if (Header.HasLowBytePlane())
            Low.assign(size_t(NewRow) * size_t(NewHeight), 0);
    } catch (const std::bad_alloc &) {
        Raise<EPNGOutMemory>(pngtexts::EPNGOutMemoryText);
    }
    // Rows are bottom-up in the pixel and low-byte buffers, top-down in the alpha plane.
    for (int Y = 0; Y < KeepRows; ++Y) {
        std::memcpy(Image.data() + size_t(NewHeight - 1 - Y) * size_t(NewRow), Header.ImageRow(Y), KeepBytes);
        if (!Alpha.empty())
            std::memcpy(Alpha.data() + size_t(Y) * size_t(NewWidth), Header.AlphaRow(Y), KeepAlpha);
        if (!Low.empty())
            std::memcpy(Low.data() + size_t(NewHeight - 1 - Y) * size_t(NewRow), Header.LowByteRow(Y), KeepBytes);
    }
    Header.FImageData = std::move(Image);
    Header.FAlphaPlane = std::move(Alpha);
    Header.FLowBytePlane = std::move(Low);
    Header.FBytesPerRow = NewRow;
    Header.FBitmapInfo.biWidth = NewWidth;
    Header.FBitmapInfo.biHeight = NewHeight;
    Header.IHDRData.Width = uint32_t(NewWidth);
    Header.IHDRData.Height = uint32_t(NewHeight);
    Changed();
}
