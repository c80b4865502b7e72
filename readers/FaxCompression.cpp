#include "readers/FaxCompression.h"

#include <algorithm>
#include <cstring>

namespace {

struct TCode {
    int32_t Run;
    const char *Bits;
};

// Modified Huffman codes: terminating codes 0-63, then make-up codes.
const TCode WhiteCodes[] = {
    {0, "00110101"},    {1, "000111"},      {2, "0111"},        {3, "1000"},        {4, "1011"},
    {5, "1100"},        {6, "1110"},        {7, "1111"},        {8, "10011"},       {9, "10100"},
    {10, "00111"},      {11, "01000"},      {12, "001000"},     {13, "000011"},     {14, "110100"},
    {15, "110101"},     {16, "101010"},     {17, "101011"},     {18, "0100111"},    {19, "0001100"},
    {20, "0001000"},    {21, "0010111"},    {22, "0000011"},    {23, "0000100"},    {24, "0101000"},
    {25, "0101011"},    {26, "0010011"},    {27, "0100100"},    {28, "0011000"},    {29, "00000010"},
    {30, "00000011"},   {31, "00011010"},   {32, "00011011"},   {33, "00010010"},   {34, "00010011"},
    {35, "00010100"},   {36, "00010101"},   {37, "00010110"},   {38, "00010111"},   {39, "00101000"},
    {40, "00101001"},   {41, "00101010"},   {42, "00101011"},   {43, "00101100"},   {44, "00101101"},
    {45, "00000100"},   {46, "00000101"},   {47, "00001010"},   {48, "00001011"},   {49, "01010010"},
    {50, "01010011"},   {51, "01010100"},   {52, "01010101"},   {53, "00100100"},   {54, "00100101"},
    {55, "01011000"},   {56, "01011001"},   {57, "01011010"},   {58, "01011011"},   {59, "01001010"},
    {60, "01001011"},   {61, "00110010"},   {62, "00110011"},   {63, "00110100"},   {64, "11011"},
    {128, "10010"},     {192, "010111"},    {256, "0110111"},   {320, "00110110"},  {384, "00110111"},
    {448, "01100100"},  {512, "01100101"},  {576, "01101000"},  {640, "01100111"},  {704, "011001100"},
    {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

const TCode BlackCodes[] = {
    {0, "0000110111"},     {1, "010"},            {2, "11"},             {3, "10"},
    {4, "011"},            {5, "0011"},           {6, "0010"},           {7, "00011"},
    {8, "000101"},         {9, "000100"},         {10, "0000100"},       {11, "0000101"},
    {12, "0000111"},       {13, "00000100"},      {14, "00000111"},      {15, "000011000"},
    {16, "0000010111"},    {17, "0000011000"},    {18, "0000001000"},    {19, "00001100111"},
    {20, "00001101000"},   {21, "00001101100"},   {22, "00000110111"},   {23, "00000101000"},
    {24, "00000010111"},   {25, "00000011000"},   {26, "000011001010"},  {27, "000011001011"},
    {28, "000011001100"},  {29, "000011001101"},  {30, "000001101000"},  {31, "000001101001"},
    {32, "000001101010"},  {33, "000001101011"},  {34, "000011010010"},  {35, "000011010011"},
    {36, "000011010100"},  {37, "000011010101"},  {38, "000011010110"},  {39, "000011010111"},
    {40, "000001101100"},  {41, "000001101101"},  {42, "000011011010"},  {43, "000011011011"},
    {44, "000001010100"},  {45, "000001010101"},  {46, "000001010110"},  {47, "000001010111"},
    {48, "000001100100"},  {49, "000001100101"},  {50, "000001010010"},  {51, "000001010011"},
    {52, "000000100100"},  {53, "000000110111"},  {54, "000000111000"},  {55, "000000100111"},
    {56, "000000101000"},  {57, "000001011000"},  {58, "000001011001"},  {59, "000000101011"},
    {60, "000000101100"},  {61, "000001011010"},  {62, "000001100110"},  {63, "000001100111"},
    {64, "0000001111"},    {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes shared by both colours, and the special leaves.
const TCode CommonCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"}, {-1, "000000000001"},   {-2, "000000001"},      {-2, "0000000001"},
    {-2, "00000000001"},    {-2, "000000000000"},
};

void AddCode(TStateArray &Tree, const TCode &Code)
{
    int32_t Node = 0;
    for (const char *P = Code.Bits; *P; ++P) {
        const int Bit = *P - '0';
        if (Tree[size_t(Node)].Next[Bit] == 0) {
            Tree.push_back({});
            Tree[size_t(Node)].Next[Bit] = int32_t(Tree.size() - 1);
        }
        Node = Tree[size_t(Node)].Next[Bit];
    }
    Tree[size_t(Node)].Run = Code.Run;
}

template <size_t N>
TStateArray BuildTree(const TCode (&Codes)[N])
{
    TStateArray Tree(1);
    for (const TCode &C : Codes)
        AddCode(Tree, C);
    for (const TCode &C : CommonCodes)
        AddCode(Tree, C);
    return Tree;
}

const TStateArray &WhiteTreeOnce()
{
    static const TStateArray Tree = BuildTree(WhiteCodes);
    return Tree;
}

const TStateArray &BlackTreeOnce()
{
    static const TStateArray Tree = BuildTree(BlackCodes);
    return Tree;
}

uint8_t ReverseByte(uint8_t B)
{
    B = uint8_t((B & 0xF0) >> 4 | (B & 0x0F) << 4);
    B = uint8_t((B & 0xCC) >> 2 | (B & 0x33) << 2);
    return uint8_t((B & 0xAA) >> 1 | (B & 0x55) << 1);
}

}  // namespace

// ---- bit reader and run writer -------------------------------------------------------

TCCITTDecoder::TCCITTDecoder(uint32_t AT4Options, bool AReverseBits, bool AAlignToWord, uint32_t ALineWidth)
    : T4Options(AT4Options),
      ReverseBits(AReverseBits),
      LineWidth(ALineWidth),
      AlignToWord(AAlignToWord),
      WhiteTree(WhiteTreeOnce()),
      BlackTree(BlackTreeOnce())
{
}

void TCCITTDecoder::Start(const uint8_t *Source, uint8_t *Target, int32_t PackedSize, int32_t UnpackedSize)
{
    PackedSize = std::max(PackedSize, 0);
    UnpackedSize = std::max(UnpackedSize, 0);
    if (UnpackedSize > 0)
        std::memset(Target, 0, size_t(UnpackedSize));
    if (ReverseBits) {
        // The caller's buffer stays as it is; a reversed copy is read instead.
        FReversed.assign(Source, Source + PackedSize);
        for (uint8_t &B : FReversed)
            B = ReverseByte(B);
        Source = FReversed.data();
    }
    FStripStart = FInPos = Source;
    FInRemaining = PackedSize;
    FCurrentByte = 0;
    FBitMask = 0;
    FBitsInByte = 0;
    FOutPos = Target;
    FOutEnd = Target + UnpackedSize;
    FFreeBits = 8;
    FPixelsLeft = LineWidth;
    FInWhite = true;
}

TCCITTDecoder::TBitPosition TCCITTDecoder::Position() const
{
    return {FInPos, FInRemaining, FCurrentByte, FBitMask, FBitsInByte};
}

void TCCITTDecoder::SetPosition(const TBitPosition &P)
{
    FInPos = P.InPos;
    FInRemaining = P.InRemaining;
    FCurrentByte = P.CurrentByte;
    FBitMask = P.BitMask;
    FBitsInByte = P.BitsInByte;
}

int TCCITTDecoder::PeekBit()
{
    if (FBitsInByte == 0 && FInRemaining > 0) {
        FCurrentByte = *FInPos++;
        --FInRemaining;
        FBitMask = 128;
        FBitsInByte = 8;
    }
    return (FCurrentByte & FBitMask) ? 1 : 0;
}

void TCCITTDecoder::ConsumeBit()
{
    FBitMask >>= 1;
    if (FBitsInByte > 0)
        --FBitsInByte;
}

int TCCITTDecoder::ReadBit()
{
    const int Bit = PeekBit();
    ConsumeBit();
    return Bit;
}

int32_t TCCITTDecoder::FindRun()
{
    const TStateArray &Tree = FInWhite ? WhiteTree : BlackTree;
    int32_t Total = 0;
    int32_t Node = 0;
    for (;;) {
        // A code may end with the last bit of the input: its leaf still counts.
        const int32_t Child = Exhausted() ? 0 : Tree[size_t(Node)].Next[PeekBit()];
        if (Exhausted() && Node == 0)
            return Total;
        if (Child != 0) {
            Node = Child;
            ConsumeBit();
            continue;
        }
        // A leaf (or a code that leads nowhere, run 0).
        const int32_t Run = Tree[size_t(Node)].Run;
        Total += Run;
        if (Run < 64)
            return Total;
        if (Exhausted())
            return Total;
        Node = 0;  // make-up code: its terminating code follows
    }
}

void TCCITTDecoder::FillRun(uint32_t Count)
{
    FPixelsLeft = Count >= FPixelsLeft ? 0 : FPixelsLeft - Count;
    const bool Black = !FInWhite;
    // Free bits of a partly used byte first.
    if (FFreeBits < 8 && Count > 0) {
        const uint32_t K = std::min<uint32_t>(Count, FFreeBits);
        if (Black && FOutPos < FOutEnd)
            *FOutPos |= uint8_t(((1u << K) - 1) << (FFreeBits - K));
        FFreeBits = uint8_t(FFreeBits - K);
        Count -= K;
        if (FFreeBits == 0) {
            ++FOutPos;
            FFreeBits = 8;
        }
    }
    // Whole bytes; writes stop at the end of the target.
    const size_t Whole = std::min<size_t>(Count / 8, size_t(std::max<ptrdiff_t>(FOutEnd - FOutPos, 0)));
    if (Black && Whole > 0)
        std::memset(FOutPos, 0xFF, Whole);
    FOutPos += Count / 8 > Whole ? size_t(FOutEnd - FOutPos) : Whole;
    Count %= 8;
    if (Count > 0 && FOutPos < FOutEnd) {
        if (Black)
            *FOutPos |= uint8_t(0xFF00u >> Count);
        FFreeBits = uint8_t(8 - Count);
    }
}

void TCCITTDecoder::EndRow()
{
    FInWhite = false;
    if (FFreeBits < 8)
        ++FOutPos;
    FFreeBits = 8;
    FPixelsLeft = LineWidth;
}

// ---- group 3 -------------------------------------------------------------------------

void TCCITTFax3Decoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    Start(Source, Target, PackedSize, UnpackedSize);
    int EndOfLines = 0;
    bool Complete = true; // the last row (or none) ended with its pixels filled
    while (!Exhausted() && FOutPos < FOutEnd) {
        // Synchronise on the end-of-line code that starts the row (fill bits,
        // eleven zeros, a one), unless the last row ended by reading it. Rows
        // without end-of-line codes follow one another directly: after a
        // complete row that no end-of-line follows, the next row starts at
        // once; after an invalid code the next end-of-line is searched.
        if (EndOfLines == 0) {
            const TBitPosition Row = Position();
            int Zeros = 0;
            while (!Exhausted() && PeekBit() == 0) {
                ConsumeBit();
                ++Zeros;
            }
            if (Zeros >= 11 && !Exhausted()) {
                ConsumeBit(); // the one that ends the code
            } else if (Complete) {
                SetPosition(Row);
            } else {
                SetPosition(Row);
                Zeros = 0;
                while (Zeros < 11 && !Exhausted())
                    Zeros = ReadBit() == 0 ? Zeros + 1 : 0;
                while (!Exhausted() && ReadBit() == 0) {
                }
            }
        }
        EndOfLines = 0;

        FInWhite = true;
        Complete = false;
        while (!Exhausted()) {
            const int32_t Run = FindRun();
            if (Run == -2)
                break;
            if (Run == -1) {
                ++EndOfLines;
                break;
            }
            FillRun(uint32_t(std::max(Run, 0)));
            if (RowComplete()) {
                Complete = true;
                break;
            }
            FInWhite = !FInWhite;
        }
        EndRow();
    }
    Source += std::max(PackedSize, 0);
    Target = FOutPos;
}

// ---- modified Huffman ----------------------------------------------------------------

void TCCITTMHDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    Start(Source, Target, PackedSize, UnpackedSize);
    while (!Exhausted() && FOutPos < FOutEnd) {
        const int32_t Run = FindRun();
        if (Run > 0) {
            FillRun(uint32_t(Run));
            if (RowComplete()) {
                EndRow();
                // The next row starts with a fresh byte, at an even offset when word-aligned.
                if (FBitsInByte < 8)
                    FBitsInByte = 0;
                if (AlignToWord) {
                    const ptrdiff_t Next = (FInPos - FStripStart) - (FBitsInByte == 8 ? 1 : 0);
                    if (Next % 2 != 0) {
                        if (FBitsInByte == 8)
                            FBitsInByte = 0;
                        else if (FInRemaining > 0) {
                            ++FInPos;
                            --FInRemaining;
                        }
                    }
                }
            }
        }
        FInWhite = !FInWhite;
    }
    Source += std::max(PackedSize, 0);
    Target = FOutPos;
}

// ---- ThunderScan ---------------------------------------------------------------------

void TThunderDecoder::Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize)
{
    static const int TwoBitDeltas[4] = {0, 1, 0, -1};
    static const int ThreeBitDeltas[8] = {0, 1, 2, 3, 0, -3, -2, -1};
    const size_t RowBytes = (size_t(LineWidth) + 1) / 2;
    int64_t In = std::max(PackedSize, 0);
    int64_t Out = std::max(UnpackedSize, 0);
    if (Out > 0)
        std::memset(Target, 0, size_t(Out));
    while (Out > 0 && RowBytes > 0) {
        // One row: pixels beyond the row or the target are dropped.
        const uint32_t MaxPixels = uint32_t(std::min<int64_t>(LineWidth, 2 * Out));
        uint8_t *Row = Target;
        uint32_t Pixels = 0;
        unsigned Last = 0;
        auto SetPixel = [&](int V) {
            Last = unsigned(V) & 15;
            if (Pixels >= MaxPixels)
                return;
            uint8_t &B = Row[Pixels / 2];
            B = (Pixels & 1) ? uint8_t((B & 0xF0) | Last) : uint8_t(Last << 4);
            ++Pixels;
        };
        while (In > 0 && Pixels < MaxPixels) {
            const uint8_t B = *Source++;
            --In;
            if (B < 64) {
                for (int K = 0; K < B; ++K)
                    SetPixel(int(Last));
            } else if (B < 128) {
                for (int Shift : {4, 2, 0})
                    if (((B >> Shift) & 3) != 2)
                        SetPixel(int(Last) + TwoBitDeltas[(B >> Shift) & 3]);
            } else if (B < 192) {
                for (int Shift : {3, 0})
                    if (((B >> Shift) & 7) != 4)
                        SetPixel(int(Last) + ThreeBitDeltas[(B >> Shift) & 7]);
            } else {
                SetPixel(B & 15);
            }
        }
        const size_t Step = size_t(std::min<int64_t>(int64_t(RowBytes), Out));
        Target += Step;
        Out -= int64_t(Step);
    }
}
