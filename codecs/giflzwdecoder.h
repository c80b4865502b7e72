#pragma once
// The one GIF LZW code decoder. The three GIF readers (the codec hook, the GIF
// picture class and the animated GIF image) feed it bytes and take pixel indices
// from it; they differ only in where the bytes come from, where the pixels go and
// how they report damage, which the readers keep for themselves.
#include <array>
#include <cstdint>

// How the decoder treats data that breaks the code rules.
struct TGifLzwTolerance {
    // A code above the next free table entry decodes as that entry would (the
    // previous string and its first index); otherwise the data is damaged.
    bool RepeatUnknownCode = false;
    // The first code after a clear that is no pixel index decodes as index 0;
    // otherwise the data is damaged.
    bool UnknownFirstCodeIsZero = false;
};

// What Next returns once no more pixels come; once returned, it stays.
enum TGifLzwEnd : int {
    lzwDataEnd = -1,  // the bytes ran out
    lzwEndCode = -2,  // the end code
    lzwDamaged = -3,  // a code the tolerance does not allow
    lzwCircular = -4, // a table entry that leads back to itself (only with RepeatUnknownCode)
};

// Source: a class with bool NextByte(uint8_t &) that gives the data sub-blocks'
// bytes in order and false at their end. Codes are read least significant bit first.
template <class TSource>
class TGifLzwDecoder {
public:
    TGifLzwDecoder(TSource &Source, int MinCodeSize, TGifLzwTolerance Tolerance = {})
        : FSource(Source), FTolerance(Tolerance), FMinCodeSize(MinCodeSize), FClear(1 << MinCodeSize),
          FEnd(FClear + 1)
    {
        Reset();
    }

    // The next pixel index (0..FClear-1), or a TGifLzwEnd value.
    int Next()
    {
        if (FTop > 0)
            return FStack[size_t(--FTop)];
        if (FStatus < 0)
            return FStatus;
        for (;;) {
            int Code = ReadCode();
            if (Code < 0)
                return FStatus = lzwDataEnd;
            if (Code == FClear) {
                Reset();
                continue;
            }
            if (Code == FEnd)
                return FStatus = lzwEndCode;
            if (FAfterClear) {
                if (Code > FEnd) {
                    if (!FTolerance.UnknownFirstCodeIsZero)
                        return FStatus = lzwDamaged;
                    Code = 0;
                }
                FAfterClear = false;
                FOld = FFirst = Code;
                return Code;
            }
            const int Incoming = Code;
            if (Code >= FNextFree) {
                if (Code > FNextFree && !FTolerance.RepeatUnknownCode)
                    return FStatus = lzwDamaged;
                FStack[size_t(FTop++)] = uint16_t(FFirst);
                Code = FOld;
            }
            // A string is never longer than the table: a longer chain is a loop.
            while (Code >= FClear) {
                if (FTop >= TableSize) {
                    FTop = 0;
                    return FStatus = lzwCircular;
                }
                FStack[size_t(FTop++)] = FSuffix[size_t(Code)];
                Code = FPrefix[size_t(Code)];
            }
            FFirst = Code;
            FStack[size_t(FTop++)] = uint16_t(Code);
            if (FNextFree < TableSize) {
                FPrefix[size_t(FNextFree)] = uint16_t(FOld);
                FSuffix[size_t(FNextFree)] = uint16_t(FFirst);
                ++FNextFree;
                if (FNextFree >= FLimit && FCodeWidth < MaxBits) {
                    FLimit <<= 1;
                    ++FCodeWidth;
                }
            }
            // A full table stays frozen until the next clear code.
            FOld = Incoming;
            return FStack[size_t(--FTop)];
        }
    }

    // Between the clear code (or the start) and the first pixel after it.
    bool AfterClear() const { return FAfterClear; }
    // Bits read from the source and not yet used by a code.
    int PendingBits() const { return FBitCount; }

private:
    static constexpr int MaxBits = 12;
    static constexpr int TableSize = 1 << MaxBits;

    void Reset()
    {
        for (int I = 0; I < TableSize; ++I) {
            FPrefix[size_t(I)] = 0;
            FSuffix[size_t(I)] = uint16_t(I < FClear ? I : 0);
        }
        FCodeWidth = FMinCodeSize + 1;
        FLimit = 1 << FCodeWidth;
        FNextFree = FEnd + 1;
        FAfterClear = true;
    }

    int ReadCode()
    {
        while (FBitCount < FCodeWidth) {
            uint8_t Byte;
            if (!FSource.NextByte(Byte))
                return -1;
            FBits |= uint32_t(Byte) << FBitCount;
            FBitCount += 8;
        }
        const int Code = int(FBits & ((1u << FCodeWidth) - 1));
        FBits >>= FCodeWidth;
        FBitCount -= FCodeWidth;
        return Code;
    }

    TSource &FSource;
    TGifLzwTolerance FTolerance;
    int FMinCodeSize, FClear, FEnd;
    int FCodeWidth = 0, FLimit = 0, FNextFree = 0;
    int FOld = 0, FFirst = 0;
    bool FAfterClear = true;
    int FStatus = 0;
    uint32_t FBits = 0;
    int FBitCount = 0;
    int FTop = 0;
    std::array<uint16_t, TableSize> FPrefix{}, FSuffix{};
    std::array<uint16_t, TableSize + 1> FStack{};
};
