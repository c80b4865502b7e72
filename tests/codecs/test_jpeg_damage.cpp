// JPEG data that ends early or is damaged: every route that decodes a JPEG
// (the codec through the dispatcher, full and scaled; the fast path at every
// scale; the check before a lossless turn) says the picture is incomplete,
// whichever warning the damage gave and wherever it came; a whole file, also
// one with bytes after its end, is never marked.
#include "codecs/JPEG_IO.h"
#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "platform/graphics/Bitmap.h"
#include "test_jpeg_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jt::Bytes;

struct Shape {
    std::string Name;
    Bytes Data;
    bool Whole;
};

// Where the scan's entropy-coded data starts (after the SOS segment).
size_t ScanStart(const Bytes &J)
{
    for (size_t i = 2; i + 3 < J.size();) {
        if (J[i] != 0xFF)
            return 0;
        const int M = J[i + 1];
        const size_t Len = size_t(J[i + 2]) << 8 | J[i + 3];
        if (M == 0xDA)
            return i + 2 + Len;
        i += 2 + Len;
    }
    return 0;
}

Bytes Cat(Bytes A, const Bytes &B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::vector<Shape> Shapes()
{
    jt::EncodeOptions O;
    O.HSamp = O.VSamp = 1; // 4:4:4
    O.RestartRows = 1;
    const Bytes Whole = jt::Encode(jt::Pattern(160, 120, 3), O);
    const size_t Scan = ScanStart(Whole);
    const size_t Mid = Scan + (Whole.size() - Scan) / 2;
    const Bytes Head(Whole.begin(), Whole.begin() + long(Mid));

    // The sixth restart marker gets the wrong number.
    Bytes Restart = Whole;
    for (size_t i = Scan, Seen = 0; i + 1 < Restart.size(); ++i)
        if (Restart[i] == 0xFF && Restart[i + 1] >= 0xD0 && Restart[i + 1] <= 0xD7 && ++Seen == 6) {
            Restart[i + 1] = uint8_t(0xD0 + (Restart[i + 1] - 0xD0 + 3) % 8);
            break;
        }
    // A run of one-bits no Huffman code has, inside one restart interval.
    Bytes Huffman = Whole;
    for (size_t i = Mid, k = 0; k < 12 && i + 1 < Huffman.size(); ++i) {
        if (Huffman[i] == 0xFF)
            break;
        Huffman[i] = 0xFF, Huffman[i + 1] = 0x00, ++i, k += 2;
    }

    return {
        {"whole", Whole, true},
        {"whole with bytes after its end", Cat(Whole, Bytes(500, 0x20)), true},
        {"cut at a third", Bytes(Whole.begin(), Whole.begin() + long(Whole.size() / 3)), false},
        {"cut, a marker and other bytes", Cat(Head, {0xFF, 0xFE, 0x00, 0x04, 'a', 'b', 1, 2, 3, 4, 5, 0xFF, 0xD9}), false},
        {"damaged restart marker", Restart, false},
        {"bad Huffman code", Huffman, false},
        {"cut, ending in an end marker", Cat(Head, {0xFF, 0xD9}), false},
        {"cut, then a second picture", Cat(Head, Whole), false},
    };
}

TEST(JpegDamage, EveryRouteMarksFilledOrSkippedData)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    for (const Shape &S : Shapes()) {
        SCOPED_TRACE(S.Name);
        const QString Name = Dir.filePath(QString::fromStdString(S.Name).replace(' ', '_') + ".jpg");
        {
            TMemoryStream M;
            jt::Put(M, S.Data);
            M.SaveToFile(Name);
        }
        // The dispatcher, full size and scaled, into a platform bitmap.
        for (const int Scale : {1, 4}) {
            SCOPED_TRACE(Scale);
            TBitmap B;
            B.LoadFacts.Incomplete = !S.Whole; // what an earlier load left must go
            TPixKitIO IO;
            IO.AttachVclBitmap(&B);
            IO.Params().JpegScale = uint8_t(Scale);
            IO.LoadFromFile(Name);
            EXPECT_EQ(IO.Params().DataIncomplete, !S.Whole);
            EXPECT_EQ(B.LoadFacts.Incomplete, !S.Whole);
            if (S.Whole) {
                EXPECT_FALSE(IO.Aborting);
                EXPECT_EQ(B.Width(), Scale == 1 ? 160 : 20);
            }
        }
        // The fast path: a whole file decodes; damage is refused for the
        // codec to read, and the bitmap says so.
        for (const int Scale : {0, 1, 3}) {
            SCOPED_TRACE(Scale);
            TBitmap B;
            B.LoadFacts.Incomplete = S.Whole;
            const int Result = IjlLoadJpegScaledSafe(B, Name, Scale);
            EXPECT_EQ(Result, S.Whole ? 0 : -1);
            if (Result != -2 && B.Width() > 0)
                EXPECT_EQ(B.LoadFacts.Incomplete, !S.Whole);
        }
        // The check a lossless turn makes first.
        TMemoryStream M;
        jt::Put(M, S.Data);
        EXPECT_EQ(JpegScanIsWhole(M), S.Whole);
    }
}

TEST(JpegDamage, FastPathRefusesAFrameTooBigAsTooBig)
{
    // A progressive frame keeps every coefficient: above the pixel limit the
    // fast path says "too big" at every scale, not "damaged".
    jt::EncodeOptions O;
    O.Progressive = true;
    Bytes J = jt::Encode(jt::Pattern(64, 48, 3), O);
    for (size_t i = 2; i + 8 < J.size(); ++i)
        if (J[i] == 0xFF && J[i + 1] == 0xC2) {
            J[i + 5] = J[i + 7] = 0x4E, J[i + 6] = J[i + 8] = 0x20; // 20000 x 20000
            break;
        }
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("big.jpg");
    TMemoryStream M;
    jt::Put(M, J);
    M.SaveToFile(Name);
    for (const int Scale : {0, 3}) {
        TBitmap B;
        EXPECT_EQ(IjlLoadJpegScaledSafe(B, Name, Scale), -2) << Scale;
    }
    // Beyond what the decoder takes at all (65535 a side), the header itself is refused.
    for (size_t i = 2; i + 8 < J.size(); ++i)
        if (J[i] == 0xFF && J[i + 1] == 0xC2) {
            J[i + 5] = J[i + 6] = J[i + 7] = J[i + 8] = 0xFF;
            break;
        }
    TMemoryStream Huge;
    jt::Put(Huge, J);
    Huge.SaveToFile(Name);
    TBitmap B;
    EXPECT_EQ(IjlLoadJpegScaledSafe(B, Name, 3), -2);
}

} // namespace
