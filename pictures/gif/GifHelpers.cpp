#include "pictures/gif/GifHelpers.h"
#include <algorithm>
#include <cstring>
#include <limits>

void RaiseGifError(const QString &Text)
{
    throw GIFException(Text);
}

int AlignedRowBytes(int Count, int Bits, int Alignment)
{
    int64_t Total = int64_t(Count) * Bits + Alignment - 1;
    return int(Total / Alignment * Alignment / 8);
}

int BitsForColorCount(int Count)
{
    if (Count <= 0)
        return 0;
    int Bits = 1;
    while ((1 << Bits) < Count)
        ++Bits;
    return Bits;
}

void PutByte(TStream &Stream, uint8_t Value)
{
    Stream.WriteBuffer(&Value, 1);
}

bool GetByte(TStream &Stream, uint8_t &Value)
{
    return Stream.Read(&Value, 1) == 1;
}

void ReadExact(TStream &Stream, void *Buffer, int64_t Count)
{
    if (Count <= 0)
        return;
    if (Stream.Read(Buffer, Count) != Count)
        RaiseGifError(GifText::PrematureEnd);
}

int64_t BytesLeft(TStream &Stream)
{
    int64_t Left = Stream.GetSize() - Stream.GetPosition();
    return Left > 0 ? Left : 0;
}

void WriteTextBlocks(TStream &Stream, const TStringList &Lines)
{
    for (int I = 0; I < Lines.Count(); ++I) {
        const AnsiString &Line = Lines[I];
        size_t Done = 0;
        while (Done < Line.size()) {
            size_t Chunk = std::min<size_t>(255, Line.size() - Done);
            PutByte(Stream, uint8_t(Chunk));
            Stream.WriteBuffer(Line.data() + Done, int64_t(Chunk));
            Done += Chunk;
        }
    }
    PutByte(Stream, 0);
}

void ReadTextBlocks(TStream &Stream, TStringList &Lines)
{
    Lines.Clear();
    uint8_t Size;
    char Block[256];
    while (GetByte(Stream, Size) && Size != 0) {
        ReadExact(Stream, Block, Size);
        Lines.Add(AnsiString(Block, strnlen(Block, Size)));
    }
}

TPaletteHandle MakePaletteHandle(TPaletteEntries Entries)
{
    return std::make_shared<const TPaletteEntries>(std::move(Entries));
}

int PaletteEntryCount(const TPaletteHandle &Palette)
{
    return Palette ? int(Palette->size()) : 0;
}

int NearestPaletteIndex(const TPaletteEntries &Entries, int Red, int Green, int Blue)
{
    int Best = -1;
    int BestDistance = std::numeric_limits<int>::max();
    for (size_t I = 0; I < Entries.size(); ++I) {
        int DR = GetRValue(Entries[I]) - Red;
        int DG = GetGValue(Entries[I]) - Green;
        int DB = GetBValue(Entries[I]) - Blue;
        int Distance = DR * DR + DG * DG + DB * DB;
        if (Distance < BestDistance) {
            BestDistance = Distance;
            Best = int(I);
            if (Distance == 0)
                break;
        }
    }
    return Best;
}

int64_t MulDivRound(int64_t A, int64_t B, int64_t C)
{
    if (C == 0)
        return 0;
    const int64_t Product = A * B;
    const bool Negative = (Product < 0) != (C < 0);
    const int64_t N = Product < 0 ? -Product : Product;
    const int64_t D = C < 0 ? -C : C;
    const int64_t Q = (N + D / 2) / D;
    return Negative ? -Q : Q;
}
