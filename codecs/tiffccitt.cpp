#include "codecs/tiffccitt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Code tables

struct TRunCode {
    uint8_t Len = 0;
    uint32_t Code = 0;
    int Run = 0; // -3 EOL, -1 ignored
};
using TRunTable = std::array<TRunCode, 128>;

// Terminating codes 0..63, then make-up codes 64..1728, as bit strings.
const char *const WhiteCodes[] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011",
    "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
    "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000", "01011001", "01011010",
    "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
    // make-up 64..1728
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000",
    "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110",
    "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010",
    "011000", "010011011"};

const char *const BlackCodes[] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110",
    "000011010111", "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101", "000001010010",
    "000001010011", "000000100100", "000000110111", "000000111000", "000000100111", "000000101000",
    "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111",
    // make-up 64..1728
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"};

// Extended make-up codes 1792..2560, shared by both colours.
const char *const ExtendedCodes[] = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                     "000000010011", "000000010100", "000000010101", "000000010110",
                                     "000000010111", "000000011100", "000000011101", "000000011110",
                                     "000000011111"};

TRunCode FromBits(const char *Bits, int Run)
{
    TRunCode c;
    c.Len = uint8_t(std::strlen(Bits));
    for (const char *p = Bits; *p; ++p)
        c.Code = (c.Code << 1) | uint32_t(*p == '1');
    c.Run = Run;
    return c;
}

TRunTable MakeTable(const char *const *Codes)
{
    TRunTable t;
    for (int i = 0; i < 64; ++i)
        t[i] = FromBits(Codes[i], i);
    for (int i = 0; i < 27; ++i)
        t[64 + i] = FromBits(Codes[64 + i], (i + 1) * 64);
    for (int i = 0; i < 13; ++i)
        t[91 + i] = FromBits(ExtendedCodes[i], 1792 + i * 64);
    t[104] = TRunCode{12, 1, -3}; // EOL
    for (int i = 0; i < 3; ++i)
        t[105 + i] = TRunCode{uint8_t(9 + i), 1, -1}; // 8..10 zeros and a 1: not a code
    for (int i = 0; i < 20; ++i)
        t[108 + i] = TRunCode{uint8_t(13 + i), 1, -3}; // EOL after 1..20 fill zeros
    return t;
}

// Binary decoding tree of one colour: node 0 is the root; inner nodes have
// the value 128, leaves the index of their table entry.
struct TNode {
    int16_t Child[2] = {-1, -1};
    int16_t Value = 128;
};

struct TCodeSet {
    TRunTable Runs[2]; // 0 white, 1 black
    std::vector<TNode> Trees[2];
};

void AddLeaf(std::vector<TNode> &Tree, const TRunCode &Code, int Index)
{
    int node = 0;
    for (int i = Code.Len - 1; i >= 0; --i) {
        const int bit = (Code.Code >> i) & 1;
        if (Tree[node].Child[bit] < 0) {
            Tree[node].Child[bit] = int16_t(Tree.size());
            Tree.emplace_back();
        }
        node = Tree[node].Child[bit];
    }
    Tree[node].Value = int16_t(Index);
}

const TCodeSet &Codes()
{
    // Built once, read-only afterwards.
    static const TCodeSet Set = [] {
        TCodeSet s;
        s.Runs[0] = MakeTable(WhiteCodes);
        s.Runs[1] = MakeTable(BlackCodes);
        for (int c = 0; c < 2; ++c) {
            s.Trees[c].emplace_back();
            for (int i = 0; i < 128; ++i)
                AddLeaf(s.Trees[c], s.Runs[c][i], i);
        }
        return s;
    }();
    return Set;
}

// Two-dimensional mode codes in matching order.
enum {
    mdZeros = 0,
    mdPass = 1,
    mdHorizontal = 2,
    mdV0 = 6,
    mdExt2D = 10,
    mdExt1D = 11,
    mdEol = 12,
};
const TRunCode ModeCodes[13] = {
    {12, 0x000, 0}, {4, 0x1, 0},  {3, 0x1, 0},  {7, 0x02, 0},   {6, 0x02, 0},    {3, 0x2, 0},    {1, 0x1, 0},
    {3, 0x3, 0},    {6, 0x03, 0}, {7, 0x03, 0}, {10, 0x00F, 0}, {12, 0x00F, 0}, {12, 0x001, 0},
};

// Vertical codes of b1 - a1 = -3 .. 3 for the encoder: VR3 .. VL3.
const TRunCode VerticalCodes[7] = {{7, 0x03, 0}, {6, 0x03, 0}, {3, 0x3, 0}, {1, 0x1, 0},
                                   {3, 0x2, 0},  {6, 0x02, 0}, {7, 0x02, 0}};
constexpr TRunCode HorizontalCode{3, 0x1, 0};
constexpr TRunCode PassCode{4, 0x1, 0};
constexpr TRunCode EolCode{12, 0x001, 0};

// ---------------------------------------------------------------------------
// Bit access

uint8_t Reverse(uint8_t b)
{
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct TBitReader {
    const uint8_t *Data;
    int64_t Size;
    int FillOrder;

    int64_t TotalBits() const { return Size * 8; }
    uint8_t ByteAt(int64_t i) const
    {
        if (i < 0 || i >= Size)
            return 0;
        return FillOrder == 2 ? Reverse(Data[i]) : Data[i];
    }
    // 32 bits from bit position P, most significant first; bytes past the end are 0.
    uint32_t Peek32(int64_t P) const
    {
        const int64_t i = P >> 3;
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k)
            v = (v << 8) | ByteAt(i + k);
        return uint32_t(v >> (8 - (P & 7)));
    }
    int Bit(int64_t P) const { return (ByteAt(P >> 3) >> (7 - (P & 7))) & 1; }
};

struct TLookup {
    int Index = -1; // -1: no code within 32 bits
    int Len = 0;
};

TLookup LookupRun(const TBitReader &In, int64_t P, int Colour)
{
    if ((P >> 3) >= In.Size)
        return TLookup{127, 32}; // the end of the input acts as an EOL
    const std::vector<TNode> &Tree = Codes().Trees[Colour];
    const uint32_t v = In.Peek32(P);
    int node = 0;
    for (int i = 0; i < 32; ++i) {
        node = Tree[node].Child[(v >> (31 - i)) & 1];
        if (node < 0)
            return {};
        if (Tree[node].Value != 128)
            return TLookup{Tree[node].Value, i + 1};
    }
    return {};
}

int MatchMode(uint32_t Bits, int &Len)
{
    for (int m = 0; m < 13; ++m) {
        const TRunCode &c = ModeCodes[m];
        if ((Bits >> (32 - c.Len)) == c.Code) {
            Len = c.Len;
            return m;
        }
    }
    Len = 12;
    return mdZeros;
}

// ---------------------------------------------------------------------------
// Rows

int RowBytes(int Width) { return (Width + 7) / 8; }

int PixelBit(const uint8_t *Row, int64_t X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1; }

// First position at or after From whose bit equals Bit, or Width.
int64_t FindBit(const uint8_t *Row, int64_t From, int Bit, int Width)
{
    if (From < 0)
        From = 0;
    const uint8_t skip = Bit ? 0x00 : 0xFF;
    int64_t x = From;
    while (x < Width) {
        if ((x & 7) == 0 && x + 8 <= Width && Row[x >> 3] == skip) {
            x += 8;
            continue;
        }
        if (PixelBit(Row, x) == Bit)
            return x;
        ++x;
    }
    return Width;
}

// Clears the bits From..To-1 (black in decoded rows), clipped to the row.
void PaintBlack(uint8_t *Row, int64_t From, int64_t To, int Width)
{
    From = std::max<int64_t>(From, 0);
    To = std::min<int64_t>(To, Width);
    while (From < To && (From & 7)) {
        Row[From >> 3] &= uint8_t(~(0x80 >> (From & 7)));
        ++From;
    }
    while (From + 8 <= To) {
        Row[From >> 3] = 0;
        From += 8;
    }
    while (From < To) {
        Row[From >> 3] &= uint8_t(~(0x80 >> (From & 7)));
        ++From;
    }
}

// b1 and b2 of the reference row for a0 and the colour of a0 (as a bit
// value); the element before the row counts as WhiteBit.
void FindB1B2(const uint8_t *Ref, int64_t A0, int ColourBit, int WhiteBit, int Width, int64_t &B1, int64_t &B2)
{
    int64_t x = std::max<int64_t>(A0 + 1, 0);
    if (x < Width) {
        const int before = x == 0 ? WhiteBit : PixelBit(Ref, x - 1);
        if (before != ColourBit)
            x = FindBit(Ref, x, ColourBit, Width);
    }
    B1 = x < Width ? FindBit(Ref, x, ColourBit ^ 1, Width) : Width;
    B2 = B1 < Width ? FindBit(Ref, B1, ColourBit, Width) : Width;
}

} // namespace

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Appends changing elements to a line: each one switches the colour, so the
// colour after the last element is white for an even count. Positions are
// kept in order and within the row; equal positions are zero-length runs.
struct TLineWriter {
    TCcittRefLine &Line;
    int Width;

    int Colour() const { return int(Line.size() & 1); }
    void Add(int64_t X)
    {
        const int64_t Low = Line.empty() ? 0 : Line.back();
        Line.push_back(int32_t(std::clamp<int64_t>(X, Low, std::max<int64_t>(Low, Width))));
    }
    void SetColour(int64_t X, int Colour)
    {
        if (this->Colour() != Colour)
            Add(X);
    }
};

void PaintLine(uint8_t *Row, const TCcittRefLine &Line, int Width)
{
    std::memset(Row, 0xFF, size_t(RowBytes(Width)));
    for (size_t i = 0; i < Line.size(); i += 2)
        PaintBlack(Row, Line[i], i + 1 < Line.size() ? Line[i + 1] : Width, Width);
}

// One one-dimensional row as changing elements; returns the bit position after it.
int64_t Decode1D(TCcittRefLine &Line, const TBitReader &in, int64_t StartBit, int Width, bool *Damaged)
{
    Line.clear();
    TLineWriter out{Line, Width};
    const TRunTable *runs = Codes().Runs;
    int64_t d = 0, b = StartBit, s = StartBit;
    bool makeup = false;
    while (d < Width || makeup) {
        if (b >= in.TotalBits()) {
            out.SetColour(d, 0); // end of input: a black run ends where it got to
            break;
        }
        const TLookup code = LookupRun(in, b, out.Colour());
        if (code.Index < 0) {
            // No code after the row began: damage, passed one bit at a time.
            if (b != s && Damaged)
                *Damaged = true;
            ++b;
            ++s;
            continue;
        }
        const TRunCode &entry = runs[out.Colour()][code.Index];
        if (entry.Run == -3) {
            if (b == s) {
                b += code.Len;
                s = b;
                continue;
            }
            b += code.Len; // a black run goes on to the end of the row
            break;
        }
        b += code.Len;
        if (entry.Run == -1)
            continue;
        d += entry.Run;
        makeup = code.Index >= 64;
        if (!makeup)
            out.Add(d);
    }
    return b;
}

} // namespace

int64_t CcittDecodeRow1D(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, int FillOrder,
                         int64_t StartBit, int Width, bool *Damaged)
{
    TCcittRefLine line;
    const int64_t b = Decode1D(line, TBitReader{Input, InputSize, FillOrder}, StartBit, Width, Damaged);
    PaintLine(OutRow, line, Width);
    return b;
}

int64_t CcittDecodeRowMH(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, int FillOrder, int Width,
                         bool *Damaged)
{
    const int64_t bits = CcittDecodeRow1D(OutRow, Input, InputSize, FillOrder, 0, Width, Damaged);
    return std::min<int64_t>((bits + 7) / 8, std::max<int64_t>(InputSize, 0));
}

int64_t CcittDecodeRow2D(uint8_t *OutRow, const uint8_t *Input, int64_t InputSize, bool EolFill, int FillOrder,
                         int64_t StartBit, TCcittRefLine &RefLine, int Width, bool *Damaged)
{
    const TBitReader in{Input, InputSize, FillOrder};
    const TRunTable *runs = Codes().Runs;
    const int64_t total = in.TotalBits();
    TCcittRefLine line;
    line.reserve(RefLine.size() + 8);
    TLineWriter out{line, Width};
    int64_t a0 = -1, b = StartBit;
    size_t ib = 0; // where the last b1 was found; a0 never moves back

    // b1: the first changing element of the reference line right of a0 whose
    // colour is the opposite of a0's (index parity equal to a0's colour); b2 the next.
    auto findB1B2 = [&](int64_t &B1, int64_t &B2) {
        size_t i = ib >= 2 ? ib - 2 : 0;
        if (int(i & 1) != out.Colour())
            ++i;
        while (i < RefLine.size() && RefLine[i] <= a0)
            i += 2;
        ib = i;
        B1 = i < RefLine.size() ? RefLine[i] : Width;
        B2 = i + 1 < RefLine.size() ? RefLine[i + 1] : Width;
    };

    while (a0 < Width && b < total) {
        const int64_t modeStart = b;
        int len = 0;
        int mode = MatchMode(in.Peek32(b), len);
        b += len;
        if (mode == mdZeros && EolFill) {
            while (b < total && !in.Bit(b))
                ++b;
            if (b < total)
                ++b;
            mode = mdEol;
        }
        if (mode == mdPass) {
            int64_t b1, b2;
            findB1B2(b1, b2);
            a0 = b2;
        } else if (mode == mdHorizontal) {
            int64_t run[2] = {0, 0};
            bool dropped = false;
            for (int k = 0; k < 2 && !dropped; ++k) {
                const int c = out.Colour() ^ k;
                for (;;) {
                    if (b >= total) {
                        dropped = true;
                        break;
                    }
                    const TLookup code = LookupRun(in, b, c);
                    if (code.Index < 0) {
                        if (Damaged)
                            *Damaged = true;
                        ++b; // no code here: resynchronise one bit on
                        continue;
                    }
                    run[k] += runs[c][code.Index].Run;
                    b += code.Len;
                    if (code.Index < 64)
                        break;
                }
            }
            if (dropped || run[0] < 0 || run[1] < 0)
                continue;
            const int64_t a1 = std::min<int64_t>(std::max<int64_t>(a0, 0) + run[0], Width);
            const int64_t a2 = std::min<int64_t>(a1 + run[1], Width);
            out.Add(a1);
            out.Add(a2);
            a0 = a2;
        } else if (mode >= 3 && mode <= 9) {
            int64_t b1, b2;
            findB1B2(b1, b2);
            const int64_t a1 = std::clamp<int64_t>(b1 + (mode - mdV0), std::max<int64_t>(a0, 0), Width);
            out.Add(a1);
            a0 = a1;
        } else if (mode == mdExt2D || mode == mdExt1D) {
            // Uncompressed mode: code words of whites ending in a black pixel,
            // five whites, or an exit with the colour of the next run.
            a0 = std::max<int64_t>(a0, 0);
            out.SetColour(a0, 0);
            while (b < total && a0 < Width) {
                const uint32_t v = in.Peek32(b);
                int g = 0;
                for (int i = 0; i < 11; ++i)
                    if ((v >> (31 - i)) & 1) {
                        g = i + 1;
                        break;
                    }
                if (g == 0)
                    break;
                b += g;
                if (g <= 5) {
                    out.SetColour(a0 + g - 1, 1);
                    out.SetColour(a0 + g, 0);
                    a0 += g;
                } else if (g == 6) {
                    a0 += 5;
                } else {
                    a0 += g - 7;
                    out.SetColour(a0, in.Bit(b)); // tag bit: 1 black
                    ++b;
                    break;
                }
            }
        } else if (mode == mdEol) {
            if (modeStart == StartBit) {
                const int tag = in.Bit(b);
                ++b;
                if (tag == 1 && b <= total) {
                    b = Decode1D(line, in, b, Width, Damaged);
                    a0 = Width;
                    break;
                }
            } else {
                // A black run goes on to the end of the row.
                b = modeStart; // the next row starts at this EOL
                break;
            }
        }
        // mdZeros without EOL fill handling: no code, its 12 bits are skipped
        if (mode == mdZeros && Damaged)
            *Damaged = true;
    }
    if (a0 < Width && b >= total)
        out.SetColour(std::max<int64_t>(a0, 0), 0); // input ended inside the row: the rest stays white
    PaintLine(OutRow, line, Width);
    RefLine.swap(line);
    return b;
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// Collects the codes of one row after the pending bits of the previous one;
// grows as needed, so narrow rows with EOL and tag bit fit as well.
class TBitSink {
public:
    TBitSink(int PendingBits, uint8_t PendingByte, int Width)
    {
        Bytes.reserve(std::max(4, (Width / 8) * 12 + 1) + 8);
        Acc = PendingByte >> (8 - PendingBits);
        N = PendingBits;
    }
    void Put(uint32_t Code, int Len)
    {
        Acc = (Acc << Len) | (Code & ((1u << Len) - 1));
        N += Len;
        while (N >= 8) {
            Bytes.push_back(uint8_t(Acc >> (N - 8)));
            N -= 8;
        }
        Acc &= (1u << N) - 1;
    }
    void Put(const TRunCode &C) { Put(C.Code, C.Len); }
    void PadToByte()
    {
        if (N > 0)
            Put(0, 8 - N);
    }
    // Writes the whole bytes; the partial byte goes back to the state.
    void Flush(TStream &Stream, int FillOrder, TCodecProgress &Progress, int &PendingBits, uint8_t &PendingByte)
    {
        if (FillOrder == 2)
            for (uint8_t &b : Bytes)
                b = Reverse(b);
        if (!Bytes.empty() && Stream.Write(Bytes.data(), int64_t(Bytes.size())) != int64_t(Bytes.size()))
            Progress.Abort();
        Bytes.clear();
        PendingBits = N;
        PendingByte = uint8_t(N ? Acc << (8 - N) : 0);
    }

private:
    std::vector<uint8_t> Bytes;
    uint32_t Acc = 0;
    int N = 0;
};

void PutRun(TBitSink &Sink, int Colour, int64_t Run)
{
    const TRunTable &t = Codes().Runs[Colour];
    while (Run > 2560) {
        Sink.Put(t[103]);
        Run -= 2560;
    }
    if (Run >= 64) {
        Sink.Put(t[64 + Run / 64 - 1]);
        Run %= 64;
    }
    Sink.Put(t[Run]);
}

// Encoder rows: 1 = black, 0 = white.
void Encode1D(TBitSink &Sink, const uint8_t *Row, int Width)
{
    int64_t pos = 0;
    int colour = 0;
    while (pos < Width) {
        const int64_t next = FindBit(Row, pos, colour ^ 1, Width);
        PutRun(Sink, colour, next - pos);
        pos = next;
        colour ^= 1;
    }
}

void Encode2D(TBitSink &Sink, const uint8_t *Row, const uint8_t *Ref, int Width)
{
    int64_t a0 = -1;
    int colour = 0;
    while (a0 < Width) {
        const int64_t a1 = FindBit(Row, a0 + 1, colour ^ 1, Width);
        int64_t b1, b2;
        FindB1B2(Ref, a0, colour, 0, Width, b1, b2);
        if (b2 < a1) {
            Sink.Put(PassCode);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            Sink.Put(VerticalCodes[b1 - a1 + 3]);
            a0 = a1;
            colour ^= 1;
        } else {
            const int64_t a2 = a1 < Width ? FindBit(Row, a1 + 1, colour, Width) : Width;
            Sink.Put(HorizontalCode);
            PutRun(Sink, colour, a1 - std::max<int64_t>(a0, 0));
            PutRun(Sink, colour ^ 1, a2 - a1);
            a0 = a2;
        }
    }
}

// Finishes a Group 3 or Group 4 strip: the closing EOLs, the last byte.
void FinishStrip(int Eols, TStream &Stream, int FillOrder, TCodecProgress &Progress, TCcittEncodeState &State)
{
    TBitSink sink(State.PendingBits, State.PendingByte, 8);
    for (int i = 0; i < Eols; ++i)
        sink.Put(EolCode);
    sink.PadToByte();
    sink.Flush(Stream, FillOrder, Progress, State.PendingBits, State.PendingByte);
    State = TCcittEncodeState();
}

} // namespace

void CcittEncodeRowMH(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress)
{
    if (!Row || Width <= 0)
        return;
    TBitSink sink(0, 0, Width);
    Encode1D(sink, Row, Width);
    sink.PadToByte();
    int bits = 0;
    uint8_t pending = 0;
    sink.Flush(Stream, FillOrder, Progress, bits, pending);
}

void CcittEncodeRowG3(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                      TCcittEncodeState &State)
{
    if (!Row) {
        FinishStrip(0, Stream, FillOrder, Progress, State);
        return;
    }
    TBitSink sink(State.PendingBits, State.PendingByte, Width);
    sink.Put(EolCode);
    Encode1D(sink, Row, std::max(Width, 0));
    sink.Flush(Stream, FillOrder, Progress, State.PendingBits, State.PendingByte);
}

void CcittEncodeRowG3Mr(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                        TCcittEncodeState &State)
{
    if (!Row) {
        FinishStrip(1, Stream, FillOrder, Progress, State);
        return;
    }
    Width = std::max(Width, 0);
    TBitSink sink(State.PendingBits, State.PendingByte, Width);
    sink.Put(EolCode);
    const size_t rowBytes = size_t(RowBytes(Width));
    if (State.RefRow.size() != rowBytes) {
        sink.Put(1, 1);
        Encode1D(sink, Row, Width);
    } else {
        sink.Put(0, 1);
        Encode2D(sink, Row, State.RefRow.data(), Width);
    }
    State.RefRow.assign(Row, Row + rowBytes);
    sink.Flush(Stream, FillOrder, Progress, State.PendingBits, State.PendingByte);
}

void CcittEncodeRowG4(const uint8_t *Row, int Width, TStream &Stream, int FillOrder, TCodecProgress &Progress,
                      TCcittEncodeState &State)
{
    if (!Row) {
        FinishStrip(2, Stream, FillOrder, Progress, State);
        return;
    }
    Width = std::max(Width, 0);
    const size_t rowBytes = size_t(RowBytes(Width));
    if (State.RefRow.size() != rowBytes)
        State.RefRow.assign(rowBytes, 0); // all white
    TBitSink sink(State.PendingBits, State.PendingByte, Width);
    Encode2D(sink, Row, State.RefRow.data(), Width);
    State.RefRow.assign(Row, Row + rowBytes);
    sink.Flush(Stream, FillOrder, Progress, State.PendingBits, State.PendingByte);
}
