#include "pictures/gif/GifColorReduction.h"
#include <algorithm>
#include <cstdlib>
#include <new>

// ---- Palettes ----

const TPaletteEntries &StockDefaultPalette()
{
    static const TPaletteEntries Entries = {
        clBlack, clMaroon, clGreen,  clOlive, clNavy,  clPurple,  clTeal, clSilver, clMoneyGreen, clSkyBlue,
        clCream, clMedGray, clGray,  clRed,   clLime,  clYellow,  clBlue, clFuchsia, clAqua,      clWhite,
    };
    return Entries;
}

TPaletteHandle MakeWebSafePalette()
{
    TPaletteEntries Entries;
    Entries.reserve(216);
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J)
            for (int K = 0; K < 6; ++K)
                Entries.push_back(RGB(51 * I, 51 * J, 51 * K));
    return MakePaletteHandle(std::move(Entries));
}

TPaletteHandle MakeGrayRampPalette()
{
    TPaletteEntries Entries;
    Entries.reserve(256);
    for (int I = 0; I < 256; ++I)
        Entries.push_back(RGB(I, I, I));
    return MakePaletteHandle(std::move(Entries));
}

TPaletteHandle MakeBlackWhitePalette()
{
    return MakePaletteHandle({clBlack, clWhite});
}

TPaletteHandle MakeFourGrayPalette()
{
    return MakePaletteHandle({RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)});
}

TPaletteHandle MakeHalftonePalette()
{
    return MakePaletteHandle(HalftonePalette());
}

TPaletteHandle BuildOctreePalette(TBitmap &Bitmap, int Colors, int ColorBits, bool WithSystemColors)
{
    TDIBReader Reader(Bitmap, pf24bit);
    return BuildOctreePaletteFromRows(Reader, Colors, ColorBits, WithSystemColors);
}

TPaletteHandle BuildOctreePaletteFromRows(TDIBReader &Reader, int Colors, int ColorBits, bool WithSystemColors)
{
    Colors = std::clamp(Colors, 1, 256);
    int Start = 0;
    TPaletteEntries Entries(size_t(Colors), clBlack);
    if (WithSystemColors) {
        const TPaletteEntries &Stock = StockDefaultPalette();
        Entries.assign(256, clBlack);
        std::copy(Stock.begin(), Stock.begin() + 10, Entries.begin());
        std::copy(Stock.begin() + 10, Stock.end(), Entries.begin() + 246);
        Colors = 236;
        Start = 10;
    }
    TColorQuantizer Quantizer(Colors, ColorBits);
    Quantizer.AddBitmap(Reader);
    std::array<TColor, 256> Table;
    Table.fill(clBlack);
    Quantizer.FillColorTable(Table);
    std::copy(Table.begin(), Table.begin() + Colors, Entries.begin() + Start);
    return MakePaletteHandle(std::move(Entries));
}

// ---- Row access ----

TDIBReader::TDIBReader(TBitmap &Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat)
{
    if (Bitmap.PixelFormat() != PixelFormat)
        Bitmap.SetPixelFormat(PixelFormat);
}

uint8_t *TDIBReader::RowAddress(int Row)
{
    return FBitmap.ScanLine(Row);
}

TDIBWriter::TDIBWriter(TBitmap &Bitmap, TPaletteHandle Palette, int Height, int Width, TPixelFormat PixelFormat)
    : TDIB(Bitmap, PixelFormat), FPalette(std::move(Palette)), FHeight(Height), FWidth(Width)
{
    if (PixelFormat != pf8bit && PixelFormat != pf24bit)
        RaiseGifError(GifText::UnsupportedPixelFormat);
    if (Width <= 0 || Height <= 0)
        RaiseGifError(GifText::InvalidDimensions);
}

void TDIBWriter::Build()
{
    try {
        FBitmap.Assign(nullptr);
        FBitmap.SetPixelFormat(FPixelFormat);
        if (FPixelFormat == pf8bit) {
            TPaletteEntries Entries(256, clBlack);
            if (FPalette)
                std::copy_n(FPalette->begin(), std::min<size_t>(FPalette->size(), 256), Entries.begin());
            FBitmap.SetPalette(Entries);
        }
        FBitmap.SetSize(FWidth, FHeight);
    } catch (const EOutOfMemory &) {
        FFailed = true;
        FBitmap.Assign(nullptr);
        throw EOutOfMemory(QString::fromLatin1(GifText::DIBAllocFailed));
    } catch (const std::bad_alloc &) {
        FFailed = true;
        FBitmap.Assign(nullptr);
        throw EOutOfMemory(QString::fromLatin1(GifText::DIBAllocFailed));
    }
    FBuilt = true;
}

uint8_t *TDIBWriter::RowAddress(int Row)
{
    if (FFailed)
        RaiseGifError(GifText::NoDIB);
    if (!FBuilt)
        Build();
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation(QString::fromLatin1(GifText::ScanLineRange));
    return FBitmap.ScanLine(Row);
}

// ---- Lookups ----

namespace {
int ColorKey(int Red, int Green, int Blue)
{
    return (Red >> 3) + (Green >> 3) * 32 + (Blue >> 3) * 1024;
}
} // namespace

TFastColorLookup::TFastColorLookup(const TPaletteHandle &Palette) : FInverse(32768, -1)
{
    if (Palette)
        FEntries.assign(Palette->begin(), Palette->begin() + std::min<size_t>(Palette->size(), 256));
    FColorCount = int(FEntries.size());
    for (int I = 0; I < FColorCount; ++I) {
        int Key = ColorKey(GetRValue(FEntries[I]), GetGValue(FEntries[I]), GetBValue(FEntries[I]));
        if (FInverse[Key] == -1)
            FInverse[Key] = int16_t(I);
    }
}

uint8_t TFastColorLookup::MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    if (FColorCount == 0) {
        OutRed = OutGreen = OutBlue = 0;
        return 0;
    }
    int Key = ColorKey(Red, Green, Blue);
    int Index = FInverse[Key];
    if (Index < 0) {
        int Best = 3 * 65536;
        Index = 0;
        for (int I = 0; I < FColorCount; ++I) {
            int Score = std::abs(GetRValue(FEntries[I]) - Red) + std::abs(GetGValue(FEntries[I]) - Green) +
                        std::abs(GetBValue(FEntries[I]) - Blue);
            if (Score < Best) {
                Best = Score;
                Index = I;
            }
        }
        FInverse[Key] = int16_t(Index);
    }
    OutRed = GetRValue(FEntries[Index]);
    OutGreen = GetGValue(FEntries[Index]);
    OutBlue = GetBValue(FEntries[Index]);
    return uint8_t(Index);
}

TSlowColorLookup::TSlowColorLookup(const TPaletteHandle &Palette)
{
    if (Palette)
        FEntries = *Palette;
    FColorCount = int(FEntries.size());
}

uint8_t TSlowColorLookup::MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    int Index = std::max(NearestPaletteIndex(FEntries, Red, Green, Blue), 0);
    TColor Color = FEntries.empty() ? clBlack : FEntries[size_t(Index)];
    OutRed = GetRValue(Color);
    OutGreen = GetGValue(Color);
    OutBlue = GetBValue(Color);
    return uint8_t(Index);
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPaletteHandle &)
{
    FColorCount = 216;
}

uint8_t TNetscapeColorLookup::MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    int QR = (Red + 3) / 51;
    int QG = (Green + 3) / 51;
    int QB = (Blue + 3) / 51;
    OutRed = 51 * QR;
    OutGreen = 51 * QG;
    OutBlue = 51 * QB;
    return uint8_t(36 * QR + 6 * QG + QB);
}

TGrayScaleLookup::TGrayScaleLookup(const TPaletteHandle &)
{
    FColorCount = 256;
}

uint8_t TGrayScaleLookup::MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    int Gray = (77 * Red + 150 * Green + 29 * Blue) >> 8;
    OutRed = OutGreen = OutBlue = Gray;
    return uint8_t(Gray);
}

TMonochromeLookup::TMonochromeLookup(const TPaletteHandle &)
{
    FColorCount = 2;
}

uint8_t TMonochromeLookup::MatchColor(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    if (77 * Red + 150 * Green + 29 * Blue > 32512) {
        OutRed = OutGreen = OutBlue = 255;
        return 1;
    }
    OutRed = OutGreen = OutBlue = 0;
    return 0;
}

// ---- Ditherers ----

uint8_t TDitherEngine::DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    uint8_t Index = FLookup.MatchColor(Red, Green, Blue, OutRed, OutGreen, OutBlue);
    FColumn += FDirection;
    return Index;
}

uint8_t TDitherEngine::DitherPixel(int Red, int Green, int Blue)
{
    int R, G, B;
    return DitherPixel(Red, Green, Blue, R, G, B);
}

void TDitherEngine::StartNextRow()
{
    FDirection = -FDirection;
    FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

// Each channel keeps one row of sums for the next row: the cell under the
// cursor receives the finished sum of the column behind it (weights 1, 5, 3 of
// the errors of the three pixels above), the cell ahead of the cursor holds
// what the row above left for the current column, and the carry passes 7/16
// to the next pixel. Cells 0 and Width+1 take the sums that fall off the edges.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int Width, TColorLookup &Lookup) : TDitherEngine(Width, Lookup)
{
    for (TChannel &Channel : FChannels)
        Channel.Cells.assign(size_t(std::max(Width, 0)) + 2, 0);
}

uint8_t TFloydSteinbergDitherer::DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    const int In[3] = {Red, Green, Blue};
    int Value[3];
    for (int C = 0; C < 3; ++C) {
        TChannel &Ch = FChannels[size_t(C)];
        int E = Ch.Cells[size_t(Ch.Cursor + FDirection)];
        Value[C] = std::clamp(In[C] + (E + Ch.Carry + 8) / 16, 0, 255);
    }
    uint8_t Index = TDitherEngine::DitherPixel(Value[0], Value[1], Value[2], OutRed, OutGreen, OutBlue);
    const int Out[3] = {OutRed, OutGreen, OutBlue};
    for (int C = 0; C < 3; ++C) {
        TChannel &Ch = FChannels[size_t(C)];
        int D = Value[C] - Out[C];
        Ch.Cells[size_t(Ch.Cursor)] = Ch.P2 + 3 * D;
        Ch.P2 = Ch.P1 + 5 * D;
        Ch.P1 = D;
        Ch.Carry = 7 * D;
        Ch.Cursor += FDirection;
    }
    return Index;
}

void TFloydSteinbergDitherer::AdvanceColumn()
{
    // A pixel left out spreads no error; the pending sums still move along.
    for (TChannel &Ch : FChannels) {
        Ch.Cells[size_t(Ch.Cursor)] = Ch.P2;
        Ch.P2 = Ch.P1;
        Ch.P1 = 0;
        Ch.Carry = 0;
        Ch.Cursor += FDirection;
    }
    TDitherEngine::AdvanceColumn();
}

void TFloydSteinbergDitherer::StartNextRow()
{
    for (TChannel &Ch : FChannels) {
        Ch.Cells[size_t(Ch.Cursor)] = Ch.P2;
        Ch.Carry = Ch.P1 = Ch.P2 = 0;
    }
    TDitherEngine::StartNextRow();
    for (TChannel &Ch : FChannels)
        Ch.Cursor = FDirection > 0 ? 0 : FWidth + 1;
}

TKernelDitherer::TKernelDitherer(int Width, TColorLookup &Lookup, int Rows, int Margin, int Divisor)
    : TDitherEngine(Width, Lookup), FRows(Rows), FMargin(Margin), FDivisor(Divisor), FCell(Margin)
{
    for (auto &Channel : FBuffers)
        Channel.assign(size_t(Rows), std::vector<int32_t>(size_t(std::max(Width, 0) + 2 * Margin), 0));
}

uint8_t TKernelDitherer::DitherPixel(int Red, int Green, int Blue, int &OutRed, int &OutGreen, int &OutBlue)
{
    const int In[3] = {Red, Green, Blue};
    int Value[3];
    for (int C = 0; C < 3; ++C) {
        int E = FBuffers[size_t(C)][0][size_t(FCell)];
        Value[C] = std::clamp(In[C] + (E + FDivisor / 2) / FDivisor, 0, 255);
    }
    uint8_t Index = TDitherEngine::DitherPixel(Value[0], Value[1], Value[2], OutRed, OutGreen, OutBlue);
    const int Out[3] = {OutRed, OutGreen, OutBlue};
    for (int C = 0; C < 3; ++C) {
        int E = Value[C] - Out[C];
        if (E == 0)
            continue;
        int32_t *Rows[4];
        for (int R = 0; R < FRows; ++R)
            Rows[R] = FBuffers[size_t(C)][size_t(R)].data();
        Spread(Rows, FCell, E);
    }
    FCell += FDirection;
    return Index;
}

void TKernelDitherer::AdvanceColumn()
{
    FCell += FDirection;
    TDitherEngine::AdvanceColumn();
}

void TKernelDitherer::StartNextRow()
{
    for (auto &Channel : FBuffers) {
        std::fill(Channel[0].begin(), Channel[0].end(), 0);
        std::rotate(Channel.begin(), Channel.begin() + 1, Channel.end());
    }
    TDitherEngine::StartNextRow();
    FCell = FDirection > 0 ? FMargin : FWidth + FMargin - 1;
}

void TStuckiDitherer::Spread(int32_t *const *Rows, int Cell, int E)
{
    const int D = FDirection;
    Add(Rows[0], Cell, 1, D, 8, E);
    Add(Rows[0], Cell, 2, D, 4, E);
    static const int W1[5] = {2, 4, 8, 4, 2};
    static const int W2[5] = {1, 2, 4, 2, 1};
    for (int O = -2; O <= 2; ++O) {
        Add(Rows[1], Cell, O, D, W1[O + 2], E);
        Add(Rows[2], Cell, O, D, W2[O + 2], E);
    }
}

void TSierraDitherer::Spread(int32_t *const *Rows, int Cell, int E)
{
    const int D = FDirection;
    Add(Rows[0], Cell, 1, D, 5, E);
    Add(Rows[0], Cell, 2, D, 3, E);
    static const int W1[5] = {2, 4, 5, 4, 2};
    static const int W2[5] = {0, 2, 3, 2, 0};
    for (int O = -2; O <= 2; ++O) {
        Add(Rows[1], Cell, O, D, W1[O + 2], E);
        Add(Rows[2], Cell, O, D, W2[O + 2], E);
    }
}

void TJaJuNiDitherer::Spread(int32_t *const *Rows, int Cell, int E)
{
    const int D = FDirection;
    Add(Rows[0], Cell, 1, D, 7, E);
    Add(Rows[0], Cell, 2, D, 5, E);
    static const int W1[5] = {3, 5, 7, 5, 3};
    static const int W2[5] = {1, 3, 5, 3, 1};
    for (int O = -2; O <= 2; ++O) {
        Add(Rows[1], Cell, O, D, W1[O + 2], E);
        Add(Rows[2], Cell, O, D, W2[O + 2], E);
    }
}

void TSteveArcheDitherer::Spread(int32_t *const *Rows, int Cell, int E)
{
    const int D = FDirection;
    Add(Rows[0], Cell, 2, D, 32, E);
    Add(Rows[1], Cell, -3, D, 12, E);
    Add(Rows[1], Cell, -1, D, 26, E);
    Add(Rows[1], Cell, 1, D, 30, E);
    Add(Rows[1], Cell, 3, D, 16, E);
    Add(Rows[2], Cell, -2, D, 12, E);
    Add(Rows[2], Cell, 0, D, 26, E);
    Add(Rows[2], Cell, 2, D, 12, E);
    Add(Rows[3], Cell, -3, D, 5, E);
    Add(Rows[3], Cell, -1, D, 12, E);
    Add(Rows[3], Cell, 1, D, 12, E);
    Add(Rows[3], Cell, 3, D, 5, E);
}

void TBurkesDitherer::Spread(int32_t *const *Rows, int Cell, int E)
{
    const int D = FDirection;
    Add(Rows[0], Cell, 1, D, 8, E);
    Add(Rows[0], Cell, 2, D, 4, E);
    static const int W1[5] = {2, 4, 8, 4, 2};
    for (int O = -2; O <= 2; ++O)
        Add(Rows[1], Cell, O, D, W1[O + 2], E);
}

// ---- Octree quantizer ----

TColorQuantizer::TColorQuantizer(int ColorLimit, int ColorBits)
    : FColorLimit(std::max(ColorLimit, 1)), FColorBits(std::clamp(ColorBits, 1, 8))
{
}

void TColorQuantizer::AddBitmap(TDIBReader &Reader)
{
    TBitmap &Bitmap = Reader.Bitmap();
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        const uint8_t *Row = Reader.RowAddress(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, Row += 3)
            AddColor(Row[2], Row[1], Row[0]);
    }
}

void TColorQuantizer::AddColor(int Red, int Green, int Blue)
{
    std::unique_ptr<TOctreeNode> *Slot = &FRoot;
    for (int Level = 0;; ++Level) {
        if (!*Slot) {
            *Slot = std::make_unique<TOctreeNode>();
            TOctreeNode *Node = Slot->get();
            if (Level == FColorBits) {
                Node->IsLeaf = true;
                ++FLeafCount;
            } else {
                Node->NextReducible = FReducible[size_t(Level)];
                FReducible[size_t(Level)] = Node;
            }
        }
        TOctreeNode *Node = Slot->get();
        if (Node->IsLeaf) {
            ++Node->PixelCount;
            Node->RedSum += Red;
            Node->GreenSum += Green;
            Node->BlueSum += Blue;
            break;
        }
        int Shift = 7 - Level;
        int Child = (((Red >> Shift) & 1) << 2) | (((Green >> Shift) & 1) << 1) | ((Blue >> Shift) & 1);
        Slot = &Node->Children[size_t(Child)];
    }
    while (FLeafCount > FColorLimit && MergeDeepestNode()) {
    }
}

bool TColorQuantizer::MergeDeepestNode()
{
    int Level = FColorBits - 1;
    while (Level > 0 && !FReducible[size_t(Level)])
        --Level;
    TOctreeNode *Node = FReducible[size_t(Level)];
    if (!Node)
        return false;
    FReducible[size_t(Level)] = Node->NextReducible;
    Node->NextReducible = nullptr;
    int Children = 0;
    for (auto &Child : Node->Children) {
        if (!Child)
            continue;
        Node->PixelCount += Child->PixelCount;
        Node->RedSum += Child->RedSum;
        Node->GreenSum += Child->GreenSum;
        Node->BlueSum += Child->BlueSum;
        Child.reset();
        ++Children;
    }
    Node->IsLeaf = true;
    FLeafCount -= Children - 1;
    return true;
}

int TColorQuantizer::FillColorTable(std::array<TColor, 256> &Table) const
{
    int Count = 0;
    auto Walk = [&](auto &&Self, const TOctreeNode *Node) -> void {
        if (!Node)
            return;
        if (Node->IsLeaf) {
            if (Count >= 256)
                return;
            if (Node->PixelCount > 0)
                Table[size_t(Count)] = RGB(int(Node->RedSum / Node->PixelCount), int(Node->GreenSum / Node->PixelCount),
                                           int(Node->BlueSum / Node->PixelCount));
            else
                Table[size_t(Count)] = clBlack;
            ++Count;
            return;
        }
        for (const auto &Child : Node->Children)
            Self(Self, Child.get());
    };
    Walk(Walk, FRoot.get());
    return Count;
}

// ---- Reduction ----

namespace {

std::unique_ptr<TColorLookup> MakeLookup(TPaletteReduction Reduction, const TPaletteHandle &Palette)
{
    switch (Reduction) {
    case prMonochrome:
        return std::make_unique<TMonochromeLookup>(Palette);
    case prGrayScale:
        return std::make_unique<TGrayScaleLookup>(Palette);
    case prNetscape:
        return std::make_unique<TNetscapeColorLookup>(Palette);
    case prQuantize:
        return std::make_unique<TFastColorLookup>(Palette);
    default:
        return std::make_unique<TSlowColorLookup>(Palette);
    }
}

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMethod Dither, int Width, TColorLookup &Lookup)
{
    switch (Dither) {
    case dtNearest:
        return std::make_unique<TDitherEngine>(Width, Lookup);
    case dtFloydSteinberg:
        return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case dtStucki:
        return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case dtSierra:
        return std::make_unique<TSierraDitherer>(Width, Lookup);
    case dtJaJuNi:
        return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case dtSteveArche:
        return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case dtBurkes:
        return std::make_unique<TBurkesDitherer>(Width, Lookup);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap &Source, TPaletteReduction Reduction, TDitherMethod Dither,
                                            int ReductionBits, const TPaletteHandle &CustomPalette)
{
    auto Result = std::make_unique<TBitmap>();
    if (Reduction == prNone) {
        Result->Assign(Source);
        Result->SetPixelFormat(pf24bit);
        return Result;
    }

    // Rows are read at 24 bits; a copy keeps the caller's bitmap (and its alpha) as it was.
    TBitmap *Rows = &Source;
    std::unique_ptr<TBitmap> Copy;
    if (Source.PixelFormat() != pf24bit) {
        Copy = std::make_unique<TBitmap>();
        Copy->Assign(Source);
        Rows = Copy.get();
    }
    TDIBReader Reader(*Rows, pf24bit);
    if (Reduction > prCustomPalette)
        return Result;

    TPaletteHandle Palette;
    switch (Reduction) {
    case prWindows20:
        Palette = MakePaletteHandle(StockDefaultPalette());
        break;
    case prWindowsHalftone:
        Palette = MakeHalftonePalette();
        break;
    case prWindowsGray:
        Palette = MakeFourGrayPalette();
        break;
    case prMonochrome:
        Palette = MakeBlackWhitePalette();
        break;
    case prGrayScale:
        Palette = MakeGrayRampPalette();
        break;
    case prNetscape:
        Palette = MakeWebSafePalette();
        break;
    case prQuantize:
        Palette = BuildOctreePaletteFromRows(Reader, 1 << std::clamp(ReductionBits, 1, 8), 8, false);
        break;
    case prQuantizeWindows:
        Palette = BuildOctreePaletteFromRows(Reader, 256, 8, true);
        break;
    default:
        Palette = CustomPalette;
        break;
    }
    std::unique_ptr<TColorLookup> Lookup = MakeLookup(Reduction, Palette);
    if (Lookup->ColorCount() == 0 || Dither > dtBurkes)
        return Result;

    const int Width = Rows->Width();
    const int Height = Rows->Height();
    std::unique_ptr<TDitherEngine> Ditherer = MakeDitherer(Dither, Width, *Lookup);
    TDIBWriter Writer(*Result, Palette, Height, Width, pf8bit);
    for (int Y = 0; Y < Height; ++Y) {
        const uint8_t *Src = Reader.RowAddress(Y);
        uint8_t *Dst = Writer.RowAddress(Y);
        for (int X = Ditherer->Column(); X >= 0 && X < Width; X = Ditherer->Column())
            Dst[X] = Ditherer->DitherPixel(Src[3 * X + 2], Src[3 * X + 1], Src[3 * X]);
        Ditherer->StartNextRow();
    }
    return Result;
}
