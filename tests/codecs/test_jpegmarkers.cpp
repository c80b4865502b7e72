// The JPEG marker walker: segments, stand-alone markers, scan data with stuffed
// bytes and restart markers, fill bytes, and cut or bad length fields.
#include "codecs/jpegmarkers.h"
#include "tests/codecs/test_palette_tools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using paltest::Load;

} // namespace

TEST(JpegMarkers, WalksSegmentsAndPassesScanDataAndFillBytes)
{
    // SOI; APP1 whose payload holds FF DA; fill bytes before a DQT; SOS; scan
    // data with a stuffed FF 00 and RST0; EOI; trailing bytes.
    const Bytes Data = {0xFF, 0xD8,                                 // 0 SOI
                        0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xDA, 0x12, 0x34, // 2 APP1, payload 4
                        0xFF, 0xFF, 0xFF, 0xDB, 0x00, 0x03, 0x07,   // 10 two fill bytes, DQT at 12
                        0xFF, 0xDA, 0x00, 0x02,                     // 17 SOS, empty header
                        0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD0, 0x33,   // 21 scan data, RST0 at 25
                        0xFF, 0xD9, 0x44};                          // 28 EOI
    TMemoryStream S;
    Load(S, Data);
    S.SetPosition(0);
    TJpegMarkerReader R(S);
    Bytes Passed;
    R.OnPassed = [&](const uint8_t *p, size_t n) { Passed.insert(Passed.end(), p, p + n); };
    struct TSeen {
        int Code, Start, Length;
        bool HasLength;
        bool operator==(const TSeen &) const = default;
    };
    std::vector<TSeen> Seen;
    TJpegMarker M;
    Bytes Payload;
    while (R.Next(M)) {
        Seen.push_back({M.Code, int(M.Start), M.Length, M.HasLength});
        if (M.Code == 0xE1) {
            ASSERT_TRUE(R.ReadPayload(Payload));
            EXPECT_EQ(Payload, (Bytes{0xFF, 0xDA, 0x12, 0x34}));
        }
    }
    const std::vector<TSeen> Expected = {{0xD8, 0, 0, false},  {0xE1, 2, 4, true},  {0xDB, 12, 1, true},
                                         {0xDA, 17, 0, true},  {0xD0, 25, 0, false}, {0xD9, 28, 0, false}};
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(Passed, (Bytes{0xFF, 0xFF, 0x11, 0xFF, 0x00, 0x22, 0x33, 0x44}));
    EXPECT_FALSE(R.Truncated());
    EXPECT_EQ(R.Position(), int64_t(Data.size()));
}

TEST(JpegMarkers, CutAndBadLengthFields)
{
    struct TCase {
        const char *Name;
        Bytes Data;
        bool BadLength, Truncated;
    };
    const TCase Cases[] = {
        {"length below 2", {0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, true, false},
        {"length cut off", {0xFF, 0xE0, 0x00}, false, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream S;
        Load(S, C.Data);
        TJpegMarkerReader R(S);
        TJpegMarker M;
        const bool Got = R.Next(M);
        EXPECT_EQ(Got, !C.Truncated);
        EXPECT_EQ(M.BadLength, C.BadLength);
        EXPECT_EQ(R.Truncated(), C.Truncated);
        if (C.BadLength) {
            // Nothing is skipped for a bad length: the walk goes on after the field.
            ASSERT_TRUE(R.Next(M));
            EXPECT_EQ(M.Code, 0xD9);
        }
    }
    // A payload longer than the data keeps the bytes there are.
    TMemoryStream S;
    Load(S, {0xFF, 0xFE, 0x00, 0x10, 'a', 'b'});
    TJpegMarkerReader R(S);
    TJpegMarker M;
    ASSERT_TRUE(R.Next(M));
    Bytes Payload;
    EXPECT_FALSE(R.ReadPayload(Payload));
    EXPECT_EQ(Payload, (Bytes{'a', 'b'}));
    EXPECT_FALSE(R.Next(M));
}
