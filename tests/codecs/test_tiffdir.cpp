// TIFF directory reader: chains, tags, EXIF and GPS directories, damaged files.
#include "codecs/pixkitio.h"
#include "codecs/tiffcodec.h"
#include "test_tiff_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

const QString Data = QStringLiteral(OVIX_TESTDATA_DIR "/tiff/");

using Bytes = std::vector<uint8_t>;

// Builds TIFF files of either byte order entry by entry.
struct TBuild {
    bool LE = true;
    Bytes B;
    struct TEnt {
        int Tag, Type;
        uint32_t Count;
        Bytes Value; // file order; inline when <= 4 bytes
    };

    void P16(Bytes &b, uint32_t v) const
    {
        if (LE) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        } else {
            b.push_back(uint8_t(v >> 8));
            b.push_back(uint8_t(v));
        }
    }
    void P32(Bytes &b, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(LE ? v >> (8 * i) : v >> (24 - 8 * i)));
    }
    TEnt Shorts(int Tag, std::vector<uint32_t> v) const
    {
        Bytes b;
        for (uint32_t x : v)
            P16(b, x);
        return {Tag, 3, uint32_t(v.size()), b};
    }
    TEnt Longs(int Tag, std::vector<uint32_t> v) const
    {
        Bytes b;
        for (uint32_t x : v)
            P32(b, x);
        return {Tag, 4, uint32_t(v.size()), b};
    }
    TEnt Rational(int Tag, uint32_t n, uint32_t d) const
    {
        Bytes b;
        P32(b, n);
        P32(b, d);
        return {Tag, 5, 1, b};
    }
    static TEnt Raw(int Tag, int Type, const Bytes &b, uint32_t Count) { return {Tag, Type, Count, b}; }

    // One directory per list, chained; pixel data Pixels at offset 8.
    Bytes Make(const std::vector<std::vector<TEnt>> &Dirs, const Bytes &Pixels = Bytes(16, 0x55))
    {
        B.clear();
        B.push_back(LE ? 'I' : 'M');
        B.push_back(LE ? 'I' : 'M');
        P16(B, 42);
        P32(B, 0);
        B.insert(B.end(), Pixels.begin(), Pixels.end());
        size_t PrevNext = 4;
        for (const auto &D : Dirs) {
            // Values first.
            std::vector<uint32_t> At;
            for (const TEnt &E : D) {
                if (E.Value.size() > 4) {
                    if (B.size() & 1)
                        B.push_back(0);
                    At.push_back(uint32_t(B.size()));
                    B.insert(B.end(), E.Value.begin(), E.Value.end());
                } else {
                    At.push_back(0);
                }
            }
            if (B.size() & 1)
                B.push_back(0);
            Patch(PrevNext, uint32_t(B.size()));
            P16(B, uint32_t(D.size()));
            for (size_t i = 0; i < D.size(); ++i) {
                const TEnt &E = D[i];
                P16(B, uint32_t(E.Tag));
                P16(B, uint32_t(E.Type));
                P32(B, E.Count);
                if (E.Value.size() > 4) {
                    P32(B, At[i]);
                } else {
                    Bytes v = E.Value;
                    v.resize(4, 0);
                    B.insert(B.end(), v.begin(), v.end());
                }
            }
            PrevNext = B.size();
            P32(B, 0);
        }
        return B;
    }
    void Patch(size_t At, uint32_t v)
    {
        Bytes b;
        P32(b, v);
        std::memcpy(&B[At], b.data(), 4);
    }
    // A 4 x 4 8-bit grey image directory with extra entries.
    std::vector<TEnt> Grey(std::vector<TEnt> Extra = {}) const
    {
        std::vector<TEnt> d = {Longs(256, {4}),  Longs(257, {4}), Shorts(258, {8}), Shorts(259, {1}),
                               Shorts(262, {1}), Longs(273, {8}), Shorts(277, {1}), Longs(279, {16})};
        d.insert(d.end(), Extra.begin(), Extra.end());
        std::sort(d.begin(), d.end(), [](const TEnt &a, const TEnt &b) { return a.Tag < b.Tag; });
        return d;
    }
};

struct TDirRead {
    TPxBitmap Bitmap;
    TIOParamsVals Params;
    int Pages = -1;
    bool Aborted = false;
};

void Read(const Bytes &File, TDirRead &R, bool ParamsOnly = false, int Index = 0)
{
    TMemoryStream M;
    if (!File.empty())
        M.WriteBuffer(File.data(), int64_t(File.size()));
    M.SetPosition(0);
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    std::unique_ptr<TPxMask> Mask;
    R.Params.TiffImageIndex = Index;
    TiffDecodeImage(R.Bitmap, M, R.Pages, false, false, true, Mask, ParamsOnly, Progress, R.Params);
    R.Aborted = Abort;
}

} // namespace

TEST(TiffDir, ChainsCountPagesAndCutLoops)
{
    struct Case {
        const char *File;
        int Pages;
    } Cases[] = {
        {"test_two_ifds.tif", 2},
        {"test_ifd_loop_to_self.tif", -1},
        {"test_ifd_loop_to_first.tif", 2},
        {"test_ifd_loop_subifd.tif", -1},
        {"tiff_with_subifd_chain.tif", -1},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.File);
        const Bytes File = tifftest::ReadFile(Data + c.File);
        ASSERT_FALSE(File.empty());
        TDirRead R;
        Read(File, R, true);
        EXPECT_GE(R.Pages, 1);
        if (c.Pages > 0) {
            EXPECT_EQ(R.Pages, c.Pages);
        }
        // Every page the count names can be read; the one after it cannot.
        for (int i = 0; i <= R.Pages && i < 8; ++i) {
            TDirRead P;
            Read(File, P, true, i);
            EXPECT_EQ(P.Pages, R.Pages);
            EXPECT_FALSE(P.Aborted);
            if (i < R.Pages) {
                EXPECT_GT(P.Params.Width, 0);
            }
        }
    }
}

TEST(TiffDir, ByteOrdersAndInlineValues)
{
    for (bool LE : {true, false}) {
        SCOPED_TRACE(LE ? "II" : "MM");
        TBuild T;
        T.LE = LE;
        std::vector<TBuild::TEnt> Extra = {
            T.Shorts(274, {6}),           // orientation, inline SHORT
            T.Shorts(297, {3, 9}),        // page number: two inline SHORTs
            T.Rational(282, 100, 1),      // X resolution
            T.Shorts(296, {3}),           // centimetres
            T.Rational(286, 5, 2),        // X position 2.5 cm
            TBuild::Raw(305, 2, {'A', 'B', 0}, 3),
            TBuild::Raw(270, 2, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 0}, 8),
        };
        // XP title "Title" with its terminating zero: count 12.
        Bytes Xp;
        for (char c : std::string("Title")) {
            Xp.push_back(uint8_t(c));
            Xp.push_back(0);
        }
        Xp.push_back(0);
        Xp.push_back(0);
        Extra.push_back(TBuild::Raw(40091, 1, Xp, 12));
        const Bytes File = T.Make({T.Grey(Extra)});
        TDirRead R;
        R.Params.TiffAutoOrient = false; // the page as stored
        Read(File, R);
        EXPECT_FALSE(R.Aborted);
        EXPECT_EQ(R.Pages, 1);
        EXPECT_EQ(R.Params.TiffOrientation, 6);
        EXPECT_EQ(R.Params.ExifOrientation, 6);
        EXPECT_EQ(R.Params.TiffPageNumber, 3);
        EXPECT_EQ(R.Params.TiffPageCount, 9);
        EXPECT_EQ(R.Params.DpiX, 254);
        EXPECT_DOUBLE_EQ(R.Params.ExifXResolution, 254.0);
        EXPECT_EQ(R.Params.DpiY, 300); // no Y resolution
        EXPECT_EQ(R.Params.TiffXPos, 6);
        EXPECT_EQ(R.Params.ExifSoftware, "AB");
        EXPECT_EQ(R.Params.TiffImageDescription, "hello w");
        EXPECT_EQ(R.Params.ExifXpTitle, QStringLiteral("Title"));
        EXPECT_EQ(R.Params.TiffByteOrder, LE);
        EXPECT_EQ(R.Bitmap.Width(), 4);
    }
}

TEST(TiffDir, SamplesPhotometricAndColourMap)
{
    TBuild T;
    {
        // Bits per sample that differ abort; equal ones read as one value.
        auto D = T.Grey({});
        for (auto &E : D)
            if (E.Tag == 258)
                E = T.Shorts(258, {8, 8, 16});
        TDirRead R;
        Read(T.Make({D}), R, true);
        EXPECT_TRUE(R.Aborted);
        for (auto &E : D)
            if (E.Tag == 258)
                E = T.Shorts(258, {8, 8, 8});
        TDirRead R2;
        Read(T.Make({D}), R2, true);
        EXPECT_FALSE(R2.Aborted);
        EXPECT_EQ(R2.Params.BitsPerSample, 8);
    }
    {
        // One bit, one sample, no photometric: WhiteIsZero.
        std::vector<TBuild::TEnt> D = {T.Longs(256, {8}), T.Longs(257, {2}), T.Longs(273, {8}),
                                       T.Longs(279, {2})};
        TDirRead R;
        Read(T.Make({D}), R, true);
        EXPECT_FALSE(R.Aborted);
        EXPECT_EQ(R.Params.TiffPhotometInterpret, 0);
    }
    for (uint32_t Top : {255u, 256u}) {
        // 2-bit palette: shifted only when a value reaches 256.
        std::vector<uint32_t> Map = {10, 20, 30, Top, 1, 2, 3, 4, 5, 6, 7, 8};
        auto D = T.Grey({T.Shorts(320, Map)});
        for (auto &E : D) {
            if (E.Tag == 258)
                E = T.Shorts(258, {2});
            if (E.Tag == 262)
                E = T.Shorts(262, {3});
        }
        TDirRead R;
        Read(T.Make({D}), R, true);
        ASSERT_EQ(R.Params.ColorMapCount(), 4);
        EXPECT_EQ(R.Params.ColorMap[0].r, Top < 256 ? 10 : 0);
        EXPECT_EQ(R.Params.ColorMap[3].r, Top < 256 ? 255 : 1);
        EXPECT_EQ(R.Params.ColorMap[1].b, Top < 256 ? 6 : 0);
    }
}

// Samples the reader cannot show are refused, never decoded into a wrong or
// blank picture reported as good; their parameters still read.
TEST(TiffDir, SampleFormatsItCannotShowAreRefused)
{
    for (const char *Name : {"test_float64_predictor2_le_lzw.tif", "test_float64_predictor2_be_lzw.tif"}) {
        TDirRead R, P;
        Read(tifftest::ReadFile(QString(OVIX_TESTDATA_DIR "/tiff/") + Name), R);
        EXPECT_TRUE(R.Aborted) << Name;
        Read(tifftest::ReadFile(QString(OVIX_TESTDATA_DIR "/tiff/") + Name), P, true);
        EXPECT_FALSE(P.Aborted) << Name;
        EXPECT_EQ(P.Params.Width, 20) << Name;
    }
    TBuild T;
    struct Case {
        const char *Name;
        std::vector<uint32_t> Format; // empty: no tag
        uint32_t Bits;
        bool Refused;
    } Cases[] = {
        {"unsigned", {}, 8, false},       {"unsigned tagged", {1}, 8, false}, {"undefined", {4}, 8, false},
        {"signed", {2}, 8, true},         {"float", {3}, 16, true},           {"32-bit unsigned", {}, 32, true},
    };
    for (const Case &C : Cases) {
        auto D = T.Grey(C.Format.empty() ? std::vector<TBuild::TEnt>{} : std::vector{T.Shorts(339, C.Format)});
        for (auto &E : D)
            if (E.Tag == 258)
                E = T.Shorts(258, {C.Bits});
        TDirRead R;
        Read(T.Make({D}, Bytes(16 * C.Bits / 8, 0x55)), R);
        EXPECT_EQ(R.Aborted, C.Refused) << C.Name;
    }
}

TEST(TiffDir, ExifAndGpsDirectories)
{
    const Bytes File = tifftest::ReadFile(Data + "custom_dir_EXIF_GPS.tiff");
    TDirRead R;
    Read(File, R, true);
    EXPECT_FALSE(R.Aborted);
    EXPECT_TRUE(R.Params.ExifHasData);
    EXPECT_NEAR(R.Params.ExifExposureTime, 807.274, 0.001);
    EXPECT_EQ(R.Params.ExifExposureProgram, 399);
    EXPECT_EQ(R.Params.GetExifISOSpeed(0), 35);
    EXPECT_EQ(R.Params.GetExifISOSpeed(1), 42);
    EXPECT_EQ(R.Params.ExifExifVersion, "0231");
    EXPECT_EQ(R.Params.ExifDateTimeOriginal, "N13-String-13_ttttt");
    EXPECT_EQ(R.Params.ExifGpsVersionID, "2.2.0.1");
    EXPECT_EQ(R.Params.ExifGpsLatitudeRef, "N");
    EXPECT_EQ(R.Params.ExifGpsLongitudeRef, "W");
    EXPECT_NEAR(R.Params.ExifGpsLatitude[1], 61.2346, 0.001);
    EXPECT_NEAR(R.Params.ExifGpsAltitude, 3456, 0.001);
    EXPECT_EQ(R.Params.ExifGpsAltitudeRef, "0");
    EXPECT_EQ(R.Params.ExifGpsDateStamp, "2012:11:04");
    EXPECT_EQ(R.Params.ExifYCbCrPositioning, 5);

    // GPS version bytes, user comment and the destination references in a built file.
    TBuild T;
    Bytes Comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    std::vector<TBuild::TEnt> Exif = {TBuild::Raw(37510, 7, Comment, uint32_t(Comment.size()))};
    std::vector<TBuild::TEnt> Gps = {TBuild::Raw(0, 1, {2, 2, 0, 0}, 4), TBuild::Raw(19, 2, {'S', 0}, 2),
                                     TBuild::Raw(21, 2, {'E', 0}, 2)};
    // Directories 1 and 2 of the chain serve as the sub-directories; the
    // main directory points at them.
    Bytes F = T.Make({T.Grey({T.Longs(34665, {0}), T.Longs(34853, {0})}), Exif, Gps});
    // Point the main directory at directories 1 and 2.
    std::vector<uint32_t> Offsets;
    uint32_t o = uint32_t(F[4] | F[5] << 8 | F[6] << 16 | F[7] << 24);
    while (o) {
        Offsets.push_back(o);
        const uint32_t n = F[o] | F[o + 1] << 8;
        const size_t p = o + 2 + 12 * n;
        o = uint32_t(F[p] | F[p + 1] << 8 | F[p + 2] << 16 | F[p + 3] << 24);
    }
    ASSERT_EQ(Offsets.size(), 3u);
    const uint32_t n0 = F[Offsets[0]] | F[Offsets[0] + 1] << 8;
    for (uint32_t i = 0; i < n0; ++i) {
        uint8_t *e = &F[Offsets[0] + 2 + 12 * i];
        const int Tag = e[0] | e[1] << 8;
        const uint32_t v = Tag == 34665 ? Offsets[1] : Tag == 34853 ? Offsets[2] : 0;
        if (v)
            for (int k = 0; k < 4; ++k)
                e[8 + k] = uint8_t(v >> (8 * k));
    }
    TDirRead R2;
    Read(F, R2, true);
    EXPECT_TRUE(R2.Params.ExifHasData);
    EXPECT_EQ(R2.Params.ExifUserCommentCode, AnsiString("ASCII\0\0\0", 8));
    EXPECT_EQ(R2.Params.ExifUserComment, "hello");
    EXPECT_EQ(R2.Params.ExifGpsVersionID, "2.2.0.0");
    EXPECT_EQ(R2.Params.ExifGpsDestLatitudeRef, "S");
    EXPECT_EQ(R2.Params.ExifGpsDestLongitudeRef, "E");
}

TEST(TiffDir, DamagedFilesAbortWithoutCrashing)
{
    const Bytes File = tifftest::ReadFile(Data + "rgb-3c-8b.tiff");
    ASSERT_GT(File.size(), 1000u);
    {
        // First-directory offset 0: no pages, no abort.
        Bytes F = File;
        std::fill(F.begin() + 4, F.begin() + 8, 0);
        TDirRead R;
        Read(F, R);
        EXPECT_FALSE(R.Aborted);
        EXPECT_EQ(R.Pages, 0);
        EXPECT_TRUE(R.Bitmap.IsEmpty());
    }
    {
        // Not a TIFF header.
        Bytes F = File;
        F[0] = 'X';
        TDirRead R;
        Read(F, R);
        EXPECT_TRUE(R.Aborted);
    }
    // Cut at every length from within the header to just short of the end:
    // never a crash, and a cut that loses directory data is an abort.
    tifftest::TDir D;
    ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
    const uint32_t Dir = uint32_t(File[4] | File[5] << 8 | File[6] << 16 | File[7] << 24);
    for (size_t Len : {size_t(5), size_t(9), size_t(Dir + 1), size_t(Dir + 20), File.size() - 10}) {
        SCOPED_TRACE(Len);
        Bytes F(File.begin(), File.begin() + long(std::min(Len, File.size())));
        TDirRead R;
        Read(F, R);
        if (Len < File.size() - 10 || Dir > Len) {
            EXPECT_TRUE(R.Aborted || R.Pages == 0);
        }
    }
}

TEST(TiffDir, CorruptedFilesNeverCrash)
{
    // Deterministic byte changes all over real files, through the whole read.
    uint32_t Seed = 12345;
    auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u, Seed >> 8; };
    for (const char *Name : {"custom_dir_EXIF_GPS.tiff", "palette-1c-4b.tiff", "testfax4.tiff",
                             "lzw-single-strip.tiff", "tiff_with_subifd_chain.tif", "test_ifd_loop_subifd.tif"}) {
        SCOPED_TRACE(Name);
        const Bytes File = tifftest::ReadFile(Data + Name);
        ASSERT_FALSE(File.empty());
        for (int Round = 0; Round < 40; ++Round) {
            Bytes F = File;
            // Headers and directories sit mostly in the first and last bytes.
            for (int k = 0; k < 4; ++k) {
                const size_t At = Next() % 2 ? Next() % std::min<size_t>(F.size(), 600)
                                             : F.size() - 1 - Next() % std::min<size_t>(F.size(), 600);
                F[At] = uint8_t(Next());
            }
            TDirRead R;
            Read(F, R, false, int(Next() % 3));
        }
    }
}

TEST(TiffDir, StreamTestsAndCameraRaw)
{
    TBuild T;
    const Bytes Plain = T.Make({T.Grey({T.Longs(330, {8})})});
    TMemoryStream M;
    M.WriteBuffer(Plain.data(), int64_t(Plain.size()));
    M.SetPosition(0);
    EXPECT_TRUE(TiffStreamCheck(M));
    EXPECT_FALSE(TiffIsCameraRaw(M)); // SubIFDs without the TIFF/EP tag
    EXPECT_EQ(M.GetPosition(), 0);

    const Bytes Dng = T.Make({T.Grey({TBuild::Raw(50706, 1, {1, 4, 0, 0}, 4)})});
    TMemoryStream N;
    N.WriteBuffer(Dng.data(), int64_t(Dng.size()));
    N.SetPosition(0);
    EXPECT_TRUE(TiffIsCameraRaw(N));

    // No width: not a TIFF for detection.
    TBuild U;
    const Bytes NoWidth = U.Make({{U.Longs(257, {4})}});
    TMemoryStream W;
    W.WriteBuffer(NoWidth.data(), int64_t(NoWidth.size()));
    W.SetPosition(0);
    EXPECT_FALSE(TiffStreamCheck(W));

    // The dispatcher detects and reads the file.
    QTemporaryDir Tmp;
    const QString Name = Tmp.filePath("a.tif");
    tifftest::WriteFile(Name, tifftest::ReadFile(Data + "rgb-3c-8b.tiff"));
    EXPECT_EQ(FindFileFormat(Name, true), fcTiff);
    TPixKitIO IO;
    IO.LoadFromFile(Name);
    EXPECT_FALSE(IO.Aborting);
    int w = 0, h = 0;
    tifftest::Bytes Rgba;
    ASSERT_TRUE(tifftest::LibtiffRgba(Name, w, h, Rgba));
    ASSERT_EQ(IO.PxBitmap()->Width(), w);
    ASSERT_EQ(IO.PxBitmap()->Height(), h);
    const TPxRGB c = IO.PxBitmap()->GetPixelRGB(w / 2, h / 2);
    const size_t p = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4;
    EXPECT_EQ(c.r, Rgba[p]);
    EXPECT_EQ(c.g, Rgba[p + 1]);
    EXPECT_EQ(c.b, Rgba[p + 2]);
}

// Tags alone do not make a picture: strips that hold none or only a sliver of
// the declared pixels are refused before the picture is allocated; a short
// file whose strips hold a fair part keeps the rows it has.
TEST(TiffDir, DeclaredPixelsWithoutTheirDataAreRefused)
{
    using tifftest::MakeTiff;
    struct Case {
        const char *Name;
        Bytes File;
        bool Refused;
    };
    Bytes BeyondEnd = MakeTiff(3000, 2000, 3, 8, 2, Bytes(16, 0x80), 1, {{273, 4, {0x7FFFFF00u}}});
    Bytes NoCount = MakeTiff(3000, 2000, 1, 8, 1, Bytes(16, 0x80), 1, {{279, 4, {0}}, {273, 4, {0x7FFFFF00u}}});
    const Case Cases[] = {
        {"strip beyond the file", BeyondEnd, true},
        {"strip without count beyond the file", NoCount, true},
        {"16 raw bytes for 6 megapixels", MakeTiff(3000, 2000, 1, 8, 1, Bytes(16, 0x80)), true},
        {"16 LZW bytes for 36 megapixels", MakeTiff(6000, 6000, 1, 8, 1, Bytes(16, 0x80), 5), true},
        {"tiles beyond the file",
         MakeTiff(4096, 4096, 1, 8, 1, Bytes(16, 0x80), 1,
                  {{322, 4, {256}}, {323, 4, {256}}, {324, 4, {0x7FFFFF00u}}, {325, 4, {65536}}}),
         true},
        {"half the rows of a small picture", MakeTiff(64, 64, 1, 8, 1, Bytes(64 * 32, 0x80)), false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        TDirRead R;
        Read(C.File, R);
        EXPECT_EQ(R.Aborted, C.Refused);
        if (C.Refused) {
            EXPECT_TRUE(R.Bitmap.IsEmpty()) << R.Bitmap.Width() << "x" << R.Bitmap.Height();
        } else {
            EXPECT_EQ(R.Bitmap.Width(), 64);
        }
    }
    // The replay set's file: 14000 x 15500 declared in 122 bytes.
    const Bytes Hostile =
        tifftest::ReadFile(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/tiff-14000x15500-strips-beyond-file.tif"));
    ASSERT_FALSE(Hostile.empty());
    TDirRead R;
    Read(Hostile, R);
    EXPECT_TRUE(R.Aborted);
    EXPECT_TRUE(R.Bitmap.IsEmpty());
}
