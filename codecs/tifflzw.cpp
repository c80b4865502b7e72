#include "codecs/tifflzw.h"

#include "codecs/pxcodecio.h"

#include "codecs/ioparams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int CodeClear = 256;
constexpr int CodeEnd = 257;
constexpr int CodeFirst = 258;
constexpr int TableSize = 4096;

// Strings are kept as a prefix code plus a last byte, so no entry needs an
// allocation; a string is written backwards from its end.
struct TLzwDecoder {
    const uint8_t *Input = nullptr;
    int64_t InputSize = 0;
    int RowLength = 0;
    int FillOrder = 1;
    int64_t BitPos = 0;
    int Width = 9;
    int Prev = -1;
    int Next = CodeFirst;
    bool Ended = false;
    bool Error = false;
    int16_t Prefix[TableSize];
    uint8_t Suffix[TableSize];
    uint8_t First[TableSize];
    uint16_t Length[TableSize];
    // One row plus the longest string; Fill bytes are decoded, the first
    // RowLength of them were handed out when Handed is set.
    std::vector<uint8_t> Buffer;
    int64_t Fill = 0;
    bool Handed = false;
    bool Padded = false; // a row handed out was completed with zeros

    TLzwDecoder(const uint8_t *In, int64_t Size, int RowLen, int Order)
        : Input(In), InputSize(std::max<int64_t>(Size, 0)), RowLength(RowLen), FillOrder(Order)
    {
        for (int i = 0; i < 256; ++i) {
            Prefix[i] = -1;
            Suffix[i] = First[i] = uint8_t(i);
            Length[i] = 1;
        }
        Buffer.resize(size_t(RowLength) + TableSize + 8);
    }

    uint8_t ByteAt(int64_t i) const
    {
        if (i >= InputSize)
            return 0;
        return FillOrder == 2 ? PxReverseBits(Input[i]) : Input[i];
    }

    // The next code, or -1 when the data is used up.
    int ReadCode()
    {
        if (BitPos + Width > InputSize * 8)
            return -1;
        const int64_t i = BitPos >> 3;
        const uint32_t v = uint32_t(ByteAt(i)) << 24 | uint32_t(ByteAt(i + 1)) << 16 | uint32_t(ByteAt(i + 2)) << 8;
        BitPos += Width;
        return int((v << (BitPos - Width - (i << 3))) >> (32 - Width));
    }

    void Reset()
    {
        Next = CodeFirst;
        Width = 9;
        Prev = -1;
    }

    void Output(int Code)
    {
        const int len = Length[Code];
        uint8_t *p = Buffer.data() + Fill + len;
        for (int c = Code; c >= 0; c = Prefix[c])
            *--p = Suffix[c];
        Fill += len;
    }

    bool AddEntry(int PrevCode, uint8_t Byte)
    {
        if (Next >= TableSize || PrevCode < 0 || PrevCode >= Next || PrevCode == CodeClear || PrevCode == CodeEnd)
            return false;
        Prefix[Next] = int16_t(PrevCode);
        Suffix[Next] = Byte;
        First[Next] = First[PrevCode];
        Length[Next] = uint16_t(Length[PrevCode] + 1);
        ++Next;
        if (Next == 511)
            Width = 10;
        else if (Next == 1023)
            Width = 11;
        else if (Next == 2047)
            Width = 12;
        return true;
    }

    uint8_t *DecodeRow()
    {
        if (Error)
            return nullptr;
        if (Handed) {
            std::memmove(Buffer.data(), Buffer.data() + RowLength, size_t(Fill - RowLength));
            Fill -= RowLength;
        }
        while (Fill < RowLength && !Ended) {
            const int c = ReadCode();
            if (c < 0 || c == CodeEnd) {
                Ended = true;
                break;
            }
            if (c == CodeClear) {
                Reset();
                continue;
            }
            if (Prev < 0) {
                // First code of the strip or after a Clear: a literal byte.
                if (c >= CodeFirst) {
                    Error = true;
                    return nullptr;
                }
                Output(c);
                Prev = c;
                continue;
            }
            if (c < Next) {
                if (!AddEntry(Prev, First[c])) {
                    Error = true;
                    return nullptr;
                }
                Output(c);
            } else if (c == Next) {
                if (!AddEntry(Prev, First[Prev])) {
                    Error = true;
                    return nullptr;
                }
                Output(c);
            } else {
                Error = true;
                return nullptr;
            }
            Prev = c;
        }
        if (Fill < RowLength) {
            std::memset(Buffer.data() + Fill, 0, size_t(RowLength - Fill));
            Fill = RowLength;
            Padded = true;
        }
        Handed = true;
        return Buffer.data();
    }
};

// The classic hashed LZW encoder.
constexpr int HashSize = 5003; // prime
constexpr int HashShift = 4;
constexpr int OutBufferSize = 254;

struct TLzwEncoder {
    TStream *Out = nullptr;
    int NBits = 9;
    int MaxCode = 511;
    int FreeEnt = CodeFirst;
    bool ClearFlag = false;
    int Ent = -1;
    int32_t HashTab[HashSize];
    uint16_t CodeTab[HashSize];
    uint32_t Acc = 0;
    int AccBits = 0;
    uint8_t Buf[OutBufferSize];
    int BufLen = 0;

    explicit TLzwEncoder(TStream *Output) : Out(Output)
    {
        ClearHash();
        PutCode(CodeClear);
    }

    void ClearHash() { std::fill(std::begin(HashTab), std::end(HashTab), -1); }

    void FlushBuffer()
    {
        if (BufLen > 0 && Out)
            Out->Write(Buf, BufLen);
        BufLen = 0;
    }

    void PutByte(uint8_t b)
    {
        Buf[BufLen++] = b;
        if (BufLen == OutBufferSize)
            FlushBuffer();
    }

    void PutCode(int Code)
    {
        Acc = (Acc << NBits) | uint32_t(Code);
        AccBits += NBits;
        while (AccBits >= 8) {
            PutByte(uint8_t(Acc >> (AccBits - 8)));
            AccBits -= 8;
        }
        Acc &= (1u << AccBits) - 1;
        if (ClearFlag) {
            NBits = 9;
            MaxCode = 511;
            ClearFlag = false;
        } else if (FreeEnt >= MaxCode && NBits < 12) {
            ++NBits;
            MaxCode = NBits == 12 ? 4095 : (1 << NBits) - 1;
        }
    }

    void AddByte(uint8_t c)
    {
        if (Ent < 0) {
            Ent = c;
            return;
        }
        const int32_t fcode = (int32_t(c) << 12) + Ent;
        int i = (int(c) << HashShift) ^ Ent;
        if (HashTab[i] == fcode) {
            Ent = CodeTab[i];
            return;
        }
        if (HashTab[i] >= 0) {
            const int disp = i == 0 ? 1 : HashSize - i;
            do {
                i -= disp;
                if (i < 0)
                    i += HashSize;
                if (HashTab[i] == fcode) {
                    Ent = CodeTab[i];
                    return;
                }
            } while (HashTab[i] > 0);
        }
        PutCode(Ent);
        Ent = c;
        if (FreeEnt < 4094) {
            CodeTab[i] = uint16_t(FreeEnt++);
            HashTab[i] = fcode;
        } else {
            ClearHash();
            FreeEnt = CodeFirst;
            ClearFlag = true;
            PutCode(CodeClear);
        }
    }

    void Finish()
    {
        if (Ent >= 0)
            PutCode(Ent);
        PutCode(CodeEnd);
        if (AccBits > 0)
            PutByte(uint8_t(Acc << (8 - AccBits)));
        AccBits = 0;
        FlushBuffer();
    }
};

} // namespace

uint8_t *TiffLzwDecodeRow(const uint8_t *Input, int64_t InputSize, int RowLength, void **State, int FillOrder)
{
    if (!State)
        return nullptr;
    auto *dec = static_cast<TLzwDecoder *>(*State);
    if (!Input) {
        delete dec;
        *State = nullptr;
        return nullptr;
    }
    if (!dec) {
        if (RowLength <= 0)
            return nullptr;
        dec = new TLzwDecoder(Input, InputSize, RowLength, FillOrder);
        *State = dec;
    }
    return dec->DecodeRow();
}

int64_t TiffLzwMostBytes(int64_t Bits)
{
    // Code i after a Clear adds the table's entry i - 1 (none for the first,
    // a literal) and gives at most i + 1 bytes; its width follows the table.
    constexpr int Codes = TableSize - CodeFirst + 1;
    auto width = [](int i) { return i < 254 ? 9 : i < 766 ? 10 : i < 1790 ? 11 : 12; };
    static const int64_t RunBits = [&] {
        int64_t b = 0;
        for (int i = 0; i < Codes; ++i)
            b += width(i);
        return b;
    }();
    constexpr int64_t RunBytes = int64_t(Codes) * (Codes + 1) / 2;
    Bits = std::clamp<int64_t>(Bits, 0, int64_t(1) << 53); // no product overflows
    int64_t left = Bits % RunBits, most = Bits / RunBits * RunBytes;
    for (int i = 0; i < Codes && left >= width(i); ++i) {
        left -= width(i);
        most += i + 1;
    }
    return most;
}

bool TiffLzwRowPadded(void *State)
{
    return State && static_cast<TLzwDecoder *>(State)->Padded;
}

void TiffLzwEncodeRow(const uint8_t *Row, int RowLength, TStream *Output, void **State)
{
    if (!State)
        return;
    auto *enc = static_cast<TLzwEncoder *>(*State);
    if (!Row) {
        if (enc) {
            enc->Finish();
            delete enc;
            *State = nullptr;
        }
        return;
    }
    if (!enc) {
        enc = new TLzwEncoder(Output);
        *State = enc;
    }
    for (int i = 0; i < RowLength; ++i)
        enc->AddByte(Row[i]);
}

void InstallTiffLzwCodec()
{
    DefTiffLzwDecompress = TiffLzwDecodeRow;
    DefTiffLzwCompress = TiffLzwEncodeRow;
}
