// Host callbacks of the RAW decoder: histogram modes, white points, the tone
// curve, green balance, size reduction and the parking of images in memory
// or a temporary file.
#include "codecs/rawcallbacks.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Callbacks {
    TRawToneState Tone;
    TRawDecoderState State;
    TRawCallbackTable T;
    Callbacks()
    {
        RawFillCallbackTable(T, &Tone, 0);
        T.DecoderState = &State;
    }
};

// A W x H image whose channel c of pixel (x, y) is F(x, y, c).
template <class Fn>
std::vector<uint16_t> Image(int W, int H, Fn F)
{
    std::vector<uint16_t> I(size_t(W) * size_t(H) * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c)
                I[(size_t(y) * size_t(W) + size_t(x)) * 4 + size_t(c)] = uint16_t(F(x, y, c));
    return I;
}

} // namespace

TEST(RawCallbacks, HistogramModes)
{
    Callbacks C;
    std::vector<int32_t> H(4 * RawHistogramBins, 7);
    // Every pixel's largest channel is 800 (bin 100), channel 2 holds the column.
    auto I = Image(9, 9, [](int x, int, int c) { return c == 1 ? 800 : c == 2 ? x * 8 : 0; });
    uint16_t *P = I.data();
    C.T.Histogram(&C.T, H.data(), int32_t(H.size() * 4), 0, 9, 9, 3, 2, &P, 0);
    EXPECT_EQ(H[100], 16); // rows 3 to 6, columns 3 to 6
    int64_t Sum = 0;
    for (int32_t V : H)
        Sum += V;
    EXPECT_EQ(Sum, 16);

    // Orientation 6: a 3 x 12 image as received is walked as 12 x 3. Mode 2
    // takes the centre of the walk (columns 4 to 8, rows 1 and 2); mode 1 the
    // centre of the size as received (rows 4 to 8), which the walk never reaches.
    auto Wide = Image(12, 3, [](int, int, int c) { return c == 0 ? 80 : 0; });
    P = Wide.data();
    C.T.Histogram(&C.T, H.data(), int32_t(H.size() * 4), 6, 3, 12, 3, 2, &P, 0);
    EXPECT_EQ(H[10], 2 * 5);
    C.T.Histogram(&C.T, H.data(), int32_t(H.size() * 4), 6, 3, 12, 3, 1, &P, 0);
    EXPECT_EQ(H[10], 0);

    // Other modes: every channel into its own histogram.
    P = I.data();
    C.T.Histogram(&C.T, H.data(), int32_t(H.size() * 4), 0, 9, 9, 3, 0, &P, 0);
    EXPECT_EQ(H[0], 81);
    EXPECT_EQ(H[RawHistogramBins + 100], 81);
    EXPECT_EQ(H[2 * RawHistogramBins + 8], 9); // column 8: value 64, bin 8
    EXPECT_EQ(H[3 * RawHistogramBins], 0);     // channel 4 not counted with 3 channels
}

TEST(RawCallbacks, WhitePoints)
{
    Callbacks C;
    std::vector<int32_t> H(4 * RawHistogramBins, 0);
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 3, 0.0f, 0, 0), 30);
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 2, 0.03f, 0, 0), 8191);
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 9, 0.03f, 0, 0), 0);

    // Mode 3: the largest bin of any channel with more than 64 counts at or above it.
    H[1000] = 60;
    H[999] = 10;
    H[RawHistogramBins + 2000] = 65;
    H[2 * RawHistogramBins + 5000] = 64; // channel 3 not walked with 2 channels
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 2, 3, 0.0f, 0, 0), 2000);
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 1, 3, 0.0f, 0, 0), 999);

    // Mode 2 on the first channel: 1000 counts, T = 500 x 0.1 = 50.
    std::fill(H.begin(), H.end(), 0);
    H[4000] = 30;
    H[3000] = 30;
    H[100] = 940;
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 2, 0.1f, 0, 0), 3001);
    H[4000] = 60;
    H[100] = 910;
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 2, 0.1f, 0, 0), 8191);

    // Mode 1: 100 counts in bins 10..109; the top tenth of the upper half is cut.
    std::fill(H.begin(), H.end(), 0);
    for (int b = 10; b < 110; ++b)
        H[b] = 1;
    // lo 15, hi 104, median 60, upper count 50, T = 5: the first bin from the
    // top whose running count exceeds 5.
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 1, 0.1f, 0, 0), 104);
    H[8190] = 100;
    EXPECT_EQ(C.T.WhitePoint(&C.T, H.data(), 0, 9, 9, 3, 1, 0.1f, 0, 0), 8191);
}

TEST(RawCallbacks, ToneCurve)
{
    Callbacks C;
    std::vector<uint16_t> A(65536), B(65536);
    C.T.ToneCurve(&C.T, A.data(), 4000, 0.0f, 0, 0, 0, 0, 0, 0);
    C.T.ToneCurve(&C.T, B.data(), 4000, 0.00001f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(A, B);
    C.T.ToneCurve(&C.T, A.data(), 8191, 1.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(A[0], 0);
    EXPECT_EQ(A[65535], 65535);
    // Scale 65528: half of it maps to 0.5^0.45 x k - o with k - o = 1 and the
    // power segment meeting slope 3/0.45 - 2 at 0.018.
    const double K = (1 - 0.018 * (3 / 0.45 - 2)) / (1 - std::pow(0.018, 0.45));
    EXPECT_NEAR(A[32764], (std::pow(0.5, 0.45) * K - (K - 1)) * 65536, 2);
    for (int i = 1; i < 65536; ++i)
        ASSERT_GE(A[size_t(i)], A[size_t(i) - 1]);
    // Contrast and offset act around the middle.
    C.Tone.Contrast = 0.5f;
    C.Tone.Offset = 0.1f;
    C.T.ToneCurve(&C.T, B.data(), 8191, 1.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(B[32764], (A[32764] - 32768) * 0.5 + 32768 + 6553.5, 1);

    std::vector<uint16_t> Store(65536, 9);
    C.T.CurveStore(&C.T, Store.data());
    EXPECT_EQ(C.Tone.CurveStore[65535], 9);
}

TEST(RawCallbacks, ShrinkAveragesBlocksWithoutOverflow)
{
    // 4 x 4 by a shift of 1: each result is the rounded mean of its 2 x 2 block.
    auto I = Image(4, 4, [](int x, int y, int c) { return 60000 + x * 1000 + y * 100 + c - (x % 2) - (y % 2) * 2; });
    const auto Src = I;
    ASSERT_TRUE(RawShrinkImage(I.data(), 4, 4, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) {
                double Sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        Sum += Src[(size_t(2 * y + dy) * 4 + size_t(2 * x + dx)) * 4 + size_t(c)];
                EXPECT_EQ(I[(size_t(y) * 2 + size_t(x)) * 4 + size_t(c)], uint16_t(std::lround(Sum / 4)));
            }
    // Odd sizes stay inside the image; 5 -> 2 takes 2.5 columns a pixel.
    auto Odd = Image(5, 2, [](int x, int, int) { return x * 100; });
    ASSERT_TRUE(RawShrinkImage(Odd.data(), 5, 2, 1));
    EXPECT_NEAR(Odd[0], (0 * 100 + 100 * 100 + 200 * 50) / 250.0, 1);
    EXPECT_NEAR(Odd[4], (200 * 50 + 300 * 100 + 400 * 100) / 250.0, 1);
}

TEST(RawCallbacks, PostProcessBalancesGreensShrinksAndAbandons)
{
    Callbacks C;
    std::memcpy(C.State.Bytes + TRawDecoderState::PatternOffset, "RGBG", 5);
    C.State.SetInt(TRawDecoderState::ColorsOffset, 3);
    auto I = Image(2, 2, [](int, int, int c) { return c == 1 ? 1000 : c == 3 ? 3000 : 5; });
    I[1] = 0; // a zero green stays zero
    uint16_t *P = I.data();
    C.T.PostProcess(&C.T, &P, 0, 2, 2);
    EXPECT_EQ(I[1], 0);
    // Averages 750 and 3000 meet at 1875.
    EXPECT_EQ(I[5], 2500);
    EXPECT_EQ(I[7], 1875);
    EXPECT_EQ(I[0], 5);
    EXPECT_EQ(C.State.Int(TRawDecoderState::AbandonOffset), 0);

    // A zero average leaves the greens alone.
    auto Z = Image(2, 1, [](int, int, int c) { return c == 1 ? 0 : 400; });
    P = Z.data();
    C.T.PostProcess(&C.T, &P, 0, 2, 1);
    EXPECT_EQ(Z[3], 400);

    // Shrinking a 1-pixel-wide image by 2 leaves nothing: the decode is abandoned.
    C.State.SetInt(TRawDecoderState::ShrinkOffset, 1);
    C.State.SetInt(TRawDecoderState::ShiftOffset, 1);
    P = Z.data();
    C.T.PostProcess(&C.T, &P, 0, 2, 1);
    EXPECT_EQ(C.State.Int(TRawDecoderState::AbandonOffset), 1);
}

TEST(RawCallbacks, ParkingKeepsTheImageInAFileOrInMemory)
{
    Callbacks C;
    auto I = Image(300, 200, [](int x, int y, int c) { return x * 7 + y * 13 + c; });
    const auto Src = I;
    uint16_t *P = I.data();

    TRawImageStore S;
    C.T.ResetStore(&C.T, &S);
    S.Place = 1; // temporary file
    C.T.StoreImage(&C.T, &P, 300, 200, &S);
    ASSERT_EQ(S.Held, 1);
    const QString Name = QString::fromLocal8Bit(S.TempName);
    EXPECT_TRUE(Name.contains(QStringLiteral("/MSdcraw")));
    EXPECT_EQ(QFile(Name).size(), 300 * 200 * 8);
    std::fill(I.begin(), I.end(), 0);
    C.T.RestoreImage(&C.T, &P, 300, 200, &S);
    EXPECT_EQ(I, Src);
    C.T.ReleaseImage(&C.T, &S);
    EXPECT_FALSE(QFile::exists(Name));

    // Too little room on the temporary drive: the image stays in memory.
    auto Saved = RawDiskFreeSpace;
    RawDiskFreeSpace = [](const std::string &) -> int64_t { return 104857600; };
    C.T.ResetStore(&C.T, &S);
    S.Place = 1;
    C.T.StoreImage(&C.T, &P, 300, 200, &S);
    RawDiskFreeSpace = Saved;
    EXPECT_EQ(S.Place, 2);
    EXPECT_EQ(S.Held, 2);
    EXPECT_EQ(S.TempName[0], 0);
    std::fill(I.begin(), I.end(), 1);
    C.T.RestoreImage(&C.T, &P, 300, 200, &S);
    EXPECT_EQ(I, Src);
    C.T.ReleaseImage(&C.T, &S);

    // Undecided: the memory probe decides.
    C.T.ResetStore(&C.T, &S);
    C.T.StoreImage(&C.T, &P, 300, 200, &S);
    EXPECT_NE(S.Held, 0);
    C.T.ReleaseImage(&C.T, &S);
    EXPECT_EQ(S.Memory, nullptr);
}
