// Run-length and deflate decoders: both bounds, pointer hand-over, zlib streams.
#include "readers/RareCompression.h"
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct TResult {
    Bytes Out;           // the whole target, 0xEE where nothing was written
    size_t Consumed = 0;
    size_t Written = 0;
};

// Unpack over exactly sized buffers, so the sanitizer sees any overrun.
TResult Decode(TDecoder &D, const Bytes &In, int32_t Unpacked, int32_t Packed = -1)
{
    TResult R;
    R.Out.assign(size_t(Unpacked), 0xEE);
    auto Source = std::make_unique<uint8_t[]>(In.size() + 1);
    std::copy(In.begin(), In.end(), Source.get());
    const uint8_t *S = Source.get();
    uint8_t *T = R.Out.data();
    D.Unpack(S, T, Packed < 0 ? int32_t(In.size()) : Packed, Unpacked);
    R.Consumed = size_t(S - Source.get());
    R.Written = size_t(T - R.Out.data());
    return R;
}

struct TCase {
    const char *Name;
    Bytes In;
    int32_t Unpacked;
    Bytes Out;
    size_t Consumed;
};

void RunCases(TDecoder &D, std::initializer_list<TCase> Cases)
{
    for (const TCase &C : Cases) {
        const TResult R = Decode(D, C.In, C.Unpacked);
        EXPECT_EQ(R.Out, C.Out) << C.Name;
        EXPECT_EQ(R.Consumed, C.Consumed) << C.Name;
    }
}

}  // namespace

TEST(Decoders, PackBits)
{
    TPackbitsRLEDecoder D;
    RunCases(D, {
        {"literal and repeat", {2, 1, 2, 3, 0xFE, 9}, 6, {1, 2, 3, 9, 9, 9}, 6},
        {"0x80 is skipped", {0x80, 0xFF, 4, 0x80, 0, 5}, 3, {4, 4, 5}, 6},
        {"long literal copies what fits", {4, 1, 2, 3, 4, 5}, 3, {1, 2, 3}, 4},
        {"long repeat fills what fits", {0x81, 7}, 4, {7, 7, 7, 7}, 2},
        {"repeat without its byte", {1, 6, 6, 0xFD}, 4, {6, 6, 0xEE, 0xEE}, 4},
        {"literal cut by the packed end", {5, 1, 2}, 6, {1, 2, 0xEE, 0xEE, 0xEE, 0xEE}, 3},
    });
}

TEST(Decoders, SgiRuns)
{
    TSGIRLEDecoder D8(8);
    RunCases(D8, {
        {"literal, repeat, end", {0x82, 1, 2, 3, 9, 0, 0x55}, 5, {1, 2, 9, 9, 9}, 6},
        {"overlong row is cut", {0x05, 4, 0x83, 1, 2, 3, 0}, 3, {4, 4, 4}, 7},
        {"no zero count: stops at the packed end", {0x82, 1}, 3, {1, 0xEE, 0xEE}, 2},
    });
    TSGIRLEDecoder D16(16);
    RunCases(D16, {
        {"16-bit literal of 2, then a repeat",
         {0, 0x82, 0x12, 0x34, 0x56, 0x78, 0, 3, 0xAB, 0xCD, 0, 0},
         10,
         {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD},
         12},
        {"16-bit repeat cut at the row", {0, 5, 1, 2, 0, 0}, 4, {1, 2, 1, 2}, 6},
        {"odd room takes whole samples only", {0, 2, 1, 2, 0, 0}, 3, {1, 2, 0xEE}, 6},
    });
}

TEST(Decoders, DrHaloRowsLeaveTheSourceAtTheNextRow)
{
    TCUTRLEDecoder D;
    RunCases(D, {
        {"one row", {6, 0, 0x83, 5, 2, 1, 2, 0, 4, 0}, 5, {5, 5, 5, 1, 2}, 8},
        {"overlong row skips to its zero", {6, 0, 0x83, 5, 2, 1, 2, 0, 4, 0}, 2, {5, 5}, 8},
        {"cut data", {3, 0, 0x85}, 5, Bytes(5, 0xEE), 3},
    });
}

TEST(Decoders, PaintShopProAndRlaRuns)
{
    TPSPRLEDecoder P;
    RunCases(P, {
        {"repeat and literal", {0x83, 7, 2, 1, 2}, 5, {7, 7, 7, 1, 2}, 5},
        {"overlong data is cut", {0x90, 7, 3, 1, 2, 3}, 4, {7, 7, 7, 7}, 6},
        {"literal cut by the packed end", {4, 1}, 3, {1, 0xEE, 0xEE}, 2},
    });
    TRLADecoder R;
    RunCases(R, {
        {"repeat and literal", {2, 7, 0xFE, 1, 2}, 5, {7, 7, 7, 1, 2}, 5},
        {"overlong data is cut", {0x7F, 7, 0xFF, 3}, 4, {7, 7, 7, 7}, 4},
        {"repeat without its byte", {0xFF, 3, 5}, 3, {3, 0xEE, 0xEE}, 3},
    });
}

namespace {

Bytes Deflate(const Bytes &In)
{
    uLongf Size = compressBound(uLong(In.size()));
    Bytes Out(Size);
    EXPECT_EQ(compress(Out.data(), &Size, In.data(), uLong(In.size())), Z_OK);
    Out.resize(Size);
    return Out;
}

}  // namespace

TEST(Decoders, DeflateStripsResetEachCall)
{
    const Bytes A(300, 'a'), B = {1, 2, 3, 4, 5, 6, 7, 8};
    TLZ77Decoder D(Z_PARTIAL_FLUSH, true);
    D.UnpackBegin();
    for (const Bytes *Strip : {&A, &B, &A}) {
        const Bytes Packed = Deflate(*Strip);
        const TResult R = Decode(D, Packed, int32_t(Strip->size()));
        EXPECT_EQ(R.Out, *Strip);
        EXPECT_EQ(R.Written, Strip->size());
        EXPECT_EQ(R.Consumed, Packed.size());
    }
    // A corrupt strip gives what it can; the next one decodes again.
    Bytes Bad = Deflate(B);
    Bad[0] = 0x00;
    Decode(D, Bad, 8);
    EXPECT_LT(D.LastResult, 0);
    EXPECT_EQ(Decode(D, Deflate(B), 8).Out, B);
    D.UnpackEnd();
}

TEST(Decoders, DeflateOneStreamStopsAfterItsEnd)
{
    Bytes Data(1000);
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = uint8_t(I * 7);
    const Bytes Packed = Deflate(Data);
    TLZ77Decoder D(Z_FINISH, false);
    D.UnpackBegin();
    EXPECT_EQ(Decode(D, Packed, 1000).Out, Data);
    EXPECT_EQ(D.LastResult, Z_STREAM_END);
    const TResult After = Decode(D, Packed, 10);
    EXPECT_EQ(After.Written, 0u);
    D.UnpackEnd();
    // Without a begin there is no stream: nothing is written and ending is silent.
    TLZ77Decoder Idle(Z_FINISH, false);
    EXPECT_EQ(Decode(Idle, Packed, 10).Written, 0u);
    EXPECT_NO_THROW(Idle.UnpackEnd());
}
