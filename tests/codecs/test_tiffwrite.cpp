// TIFF writer: every compression round-trips through our reader and libtiff,
// pages insert into existing files, EXIF and GPS directories travel.
#include "codecs/pixkitio.h"
#include "codecs/tiffcodec.h"
#include "test_tiff_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

// libtiff's tools read the file without complaint.
bool LibtiffAccepts(const QString &File, QString *Info = nullptr)
{
    for (const QStringList &Cmd : {QStringList{"tiffinfo", "-D", File}, QStringList{"tiffdump", File}}) {
        QProcess p;
        p.start(Cmd[0], Cmd.mid(1));
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return false;
        const QString Err = QString::fromLocal8Bit(p.readAllStandardError());
        if (Err.contains("rror"))
            return false;
        if (Info && Cmd[0] == "tiffinfo")
            *Info = QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    return true;
}

void GradientPicture(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y) {
        uint8_t *r = B.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            r[3 * x] = uint8_t(x * 4);
            r[3 * x + 1] = uint8_t(y * 3);
            r[3 * x + 2] = uint8_t((x + y) * 2);
        }
    }
}

Bytes Encode(const TPxBitmap *B, TIOParamsVals &P, bool *Aborted = nullptr)
{
    TMemoryStream M;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    EXPECT_EQ(TiffEncodeImage(M, false, B, Progress, P), 1);
    if (Aborted)
        *Aborted = Abort;
    const auto *p = static_cast<const uint8_t *>(M.Memory());
    return Bytes(p, p + M.GetSize());
}

int Insert(Bytes &File, const TPxBitmap &B, TIOParamsVals &P, bool &Aborted)
{
    TMemoryStream M;
    M.WriteBuffer(File.data(), int64_t(File.size()));
    M.SetPosition(0);
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    const int n = TiffEncodeImage(M, true, &B, Progress, P);
    Aborted = Abort;
    const auto *p = static_cast<const uint8_t *>(M.Memory());
    File.assign(p, p + M.GetSize());
    return n;
}

// Reads page Index through the dispatcher.
bool LoadPage(const QString &Name, int Index, TPixKitIO &IO)
{
    IO.Params().TiffImageIndex = Index;
    IO.LoadFromFileAs(Name, fcTiff);
    return !IO.Aborting;
}

int MaxDiff(const TPxBitmap &A, const TPxBitmap &B)
{
    int d = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x) {
            const TPxRGB a = A.GetPixelRGB(x, y), b = B.GetPixelRGB(x, y);
            d = std::max({d, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    return d;
}

} // namespace

TEST(TiffWrite, EveryCompressionRoundTrips)
{
    QTemporaryDir Tmp;
    TPxBitmap Rgb;
    GradientPicture(Rgb, 61, 37);
    TPxBitmap Bilevel(61, 37, px1g);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            if ((x / 5 + y / 3) % 2)
                Bilevel.ScanLine(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    struct Case {
        const char *Name;
        const TPxBitmap *Bitmap;
        int Compression, Bits, Samples;
        int Tolerance;
        int TiffValue;
    } Cases[] = {
        {"rgb none", &Rgb, 0, 8, 3, 0, 1},
        {"rgb lzw", &Rgb, 5, 8, 3, 0, 5},
        {"rgb packbits", &Rgb, 8, 8, 3, 0, 32773},
        {"rgb deflate", &Rgb, 9, 8, 3, 0, 8},
        {"rgb jpeg", &Rgb, 7, 8, 3, 40, 7},
        {"bilevel none", &Bilevel, 0, 1, 1, 0, 1},
        {"bilevel mh", &Bilevel, 1, 1, 1, 0, 2},
        {"bilevel g3", &Bilevel, 2, 1, 1, 0, 3},
        {"bilevel g3 2d", &Bilevel, 3, 1, 1, 0, 3},
        {"bilevel g4", &Bilevel, 4, 1, 1, 0, 4},
        {"bilevel lzw", &Bilevel, 5, 1, 1, 0, 5},
        {"rgb as bilevel", &Rgb, 4, 1, 1, -1, 4},
        {"rgb asked for fax", &Rgb, 2, 8, 3, 0, 1},
    };
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.Name);
        TIOParamsVals P;
        P.TiffCompression = uint8_t(c.Compression);
        P.BitsPerSample = c.Bits;
        P.SamplesPerPixel = c.Samples;
        P.TiffPageName = "page";
        const Bytes File = Encode(c.Bitmap, P);
        const QString Name = Tmp.filePath(QString::fromLatin1(c.Name).replace(' ', '_') + ".tif");
        tifftest::WriteFile(Name, File);
        EXPECT_TRUE(LibtiffAccepts(Name));
        tifftest::TDir D;
        ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
        EXPECT_EQ(D.Get(259, 0), c.TiffValue);

        TPixKitIO IO;
        ASSERT_TRUE(LoadPage(Name, 0, IO));
        const TPxBitmap &Got = *IO.PxBitmap();
        ASSERT_EQ(Got.Width(), 61);
        ASSERT_EQ(Got.Height(), 37);
        EXPECT_EQ(IO.Params().TiffPageName, "page");
        if (c.Tolerance >= 0) {
            EXPECT_LE(MaxDiff(Got, *c.Bitmap), c.Tolerance);
        }
        // libtiff sees the same pixels as we do.
        int w = 0, h = 0;
        Bytes Rgba;
        ASSERT_TRUE(tifftest::LibtiffRgba(Name, w, h, Rgba));
        int d = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TPxRGB g = Got.GetPixelRGB(x, y);
                const uint8_t *l = &Rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                d = std::max({d, std::abs(g.r - l[0]), std::abs(g.g - l[1]), std::abs(g.b - l[2])});
            }
        EXPECT_LE(d, c.Compression == 7 ? 8 : 0);
    }
}

TEST(TiffWrite, PaletteGreyAlphaAndParameterAdjustments)
{
    TPxBitmap Four(40, 8, px24RGB);
    const TPxRGB Colours[4] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {10, 20, 30}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x) {
            const TPxRGB c = Colours[(x / 10) % 4];
            uint8_t *p = Four.ScanLine(y) + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    {
        // 4-bit palette: packed rows and a colour map of 48 SHORTs.
        TIOParamsVals P;
        P.SamplesPerPixel = 1;
        P.BitsPerSample = 4;
        P.TiffCompression = 0;
        const Bytes File = Encode(&Four, P);
        tifftest::TDir D;
        ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
        EXPECT_EQ(D.Get(262, -1), 3);
        EXPECT_EQ(D.Get(258, -1), 4);
        EXPECT_EQ(D.Values[320].size(), 48u);
        EXPECT_EQ(D.Get(279, 0), 20 * 8);
        QTemporaryDir Tmp;
        tifftest::WriteFile(Tmp.filePath("p.tif"), File);
        EXPECT_TRUE(LibtiffAccepts(Tmp.filePath("p.tif")));
        TPixKitIO IO;
        ASSERT_TRUE(LoadPage(Tmp.filePath("p.tif"), 0, IO));
        EXPECT_EQ(MaxDiff(*IO.PxBitmap(), Four), 0);
    }
    {
        // Partly transparent alpha, uncompressed, LZW, PackBits and Deflate
        // (both codes): four samples and extra samples 2 (unassociated, the
        // colours as held), the alpha as libtiff reads it.
        TPxBitmap A;
        GradientPicture(A, 16, 16);
        TPxBitmap &Alpha = A.AlphaChannel();
        for (int y = 0; y < 16; ++y)
            std::memset(Alpha.ScanLine(y), y * 16, 16);
        A.Full = false;
        QTemporaryDir Tmp;
        for (int Compression : {0, 5, 8, 9, 10}) {
            SCOPED_TRACE(Compression);
            TIOParamsVals P;
            P.TiffCompression = uint8_t(Compression);
            const Bytes File = Encode(&A, P);
            tifftest::TDir D;
            ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
            EXPECT_EQ(D.Get(277, 0), 4);
            EXPECT_FALSE(D.Has(317)); // no predictor with an alpha channel
            EXPECT_EQ(D.Values[258].size(), 4u);
            EXPECT_EQ(D.Get(338, 0), 2);
            const QString Name = Tmp.filePath(QStringLiteral("a%1.tif").arg(Compression));
            tifftest::WriteFile(Name, File);
            int w = 0, h = 0;
            Bytes Rgba;
            ASSERT_TRUE(tifftest::LibtiffRgba(Name, w, h, Rgba));
            ASSERT_EQ(w * h, 16 * 16);
            int Worst = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const uint8_t *q = &Rgba[size_t(y * 16 + x) * 4];
                    const int a = y * 16;
                    const TPxRGB c = A.GetPixelRGB(x, y);
                    const int Want[4] = {(c.r * a + 127) / 255, (c.g * a + 127) / 255, (c.b * a + 127) / 255, a};
                    for (int k = 0; k < 4; ++k)
                        Worst = std::max(Worst, std::abs(q[k] - Want[k]));
                }
            EXPECT_LE(Worst, 1);
        }
    }
    {
        // LZW on RGB writes predictor 2; without any encoder plain data.
        TPxBitmap B;
        GradientPicture(B, 8, 8);
        TIOParamsVals P;
        P.TiffCompression = 5;
        tifftest::TDir D;
        ASSERT_TRUE(tifftest::ReadDir(Encode(&B, P), 0, D));
        EXPECT_EQ(D.Get(317, 0), 2);
        TIOParamsVals Q;
        Q.TiffCompression = 5;
        const TTiffLzwCompressProc Saved = DefTiffLzwCompress;
        DefTiffLzwCompress = nullptr;
        Q.TiffLzwCompress = nullptr;
        tifftest::TDir E;
        ASSERT_TRUE(tifftest::ReadDir(Encode(&B, Q), 0, E));
        DefTiffLzwCompress = Saved;
        EXPECT_EQ(E.Get(259, 0), 1);
        EXPECT_FALSE(E.Has(317));
    }
    {
        // Two colours written bilevel with Group 4: darker is black, rows inverted.
        TPxBitmap Two(16, 2, px24RGB);
        Two.Fill(TPxRGB{200, 200, 200});
        std::memset(Two.ScanLine(1), 10, 3 * 16);
        for (int Compression : {4, 0}) {
            TIOParamsVals P;
            P.SamplesPerPixel = 1;
            P.BitsPerSample = 1;
            P.TiffCompression = uint8_t(Compression);
            const Bytes File = Encode(&Two, P);
            tifftest::TDir D;
            ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
            EXPECT_EQ(D.Get(262, -1), Compression == 4 ? 0 : 1);
            if (Compression == 0) {
                const Bytes Strip = tifftest::FirstStrip(File);
                ASSERT_EQ(Strip.size(), 4u);
                EXPECT_EQ(Strip[0], 0xFF); // light row: white bits
                EXPECT_EQ(Strip[2], 0x00);
            }
        }
    }
}

TEST(TiffWrite, PagesInsertIntoExistingFiles)
{
    QTemporaryDir Tmp;
    TPxBitmap Pages[4];
    for (int i = 0; i < 4; ++i)
        GradientPicture(Pages[i], 10 + i, 5 + i);
    TIOParamsVals P;
    Bytes File = Encode(&Pages[0], P);
    bool Aborted = false;
    P.TiffImageIndex = 5; // beyond the end: appended
    EXPECT_EQ(Insert(File, Pages[1], P, Aborted), 2);
    EXPECT_FALSE(Aborted);
    P.TiffImageIndex = 0; // new first page
    EXPECT_EQ(Insert(File, Pages[2], P, Aborted), 3);
    P.TiffImageIndex = 1; // between
    EXPECT_EQ(Insert(File, Pages[3], P, Aborted), 4);
    const QString Name = Tmp.filePath("multi.tif");
    tifftest::WriteFile(Name, File);
    EXPECT_TRUE(LibtiffAccepts(Name));
    const int Order[4] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TPixKitIO IO;
        ASSERT_TRUE(LoadPage(Name, i, IO));
        EXPECT_EQ(IO.Params().ImageCount, 4);
        EXPECT_EQ(MaxDiff(*IO.PxBitmap(), Pages[Order[i]]), 0);
    }

    // tiffcp's multi-page output reads page by page with its tags.
    const QString Copy = Tmp.filePath("copy.tif");
    ASSERT_TRUE(tifftest::Tool("tiffcp", {"-c", "lzw", Name, Copy}));
    for (int i = 0; i < 4; ++i) {
        TPixKitIO IO;
        ASSERT_TRUE(LoadPage(Copy, i, IO));
        EXPECT_EQ(IO.Params().TiffCompression, 5);
        EXPECT_EQ(MaxDiff(*IO.PxBitmap(), Pages[Order[i]]), 0);
    }

    // Big-endian files are refused.
    const QString Be = Tmp.filePath("be.tif");
    ASSERT_TRUE(tifftest::Tool("tiffcp", {"-B", Name, Be}));
    Bytes BeFile = tifftest::ReadFile(Be);
    const Bytes Before = BeFile;
    EXPECT_EQ(Insert(BeFile, Pages[0], P, Aborted), 0);
    EXPECT_TRUE(Aborted);
    EXPECT_EQ(BeFile, Before);

    // A chain looping back is cut at the loop; the insert ends.
    Bytes Loop = Encode(&Pages[0], P);
    P.TiffImageIndex = 5;
    Insert(Loop, Pages[1], P, Aborted);
    const uint32_t First = uint32_t(Loop[4] | Loop[5] << 8 | Loop[6] << 16 | Loop[7] << 24);
    const uint32_t n = Loop[First] | Loop[First + 1] << 8;
    const uint32_t Second = uint32_t(Loop[First + 2 + 12 * n] | Loop[First + 3 + 12 * n] << 8 |
                                     Loop[First + 4 + 12 * n] << 16 | Loop[First + 5 + 12 * n] << 24);
    const uint32_t m = Loop[Second] | Loop[Second + 1] << 8;
    for (int k = 0; k < 4; ++k)
        Loop[Second + 2 + 12 * m + k] = uint8_t(First >> (8 * k));
    EXPECT_EQ(Insert(Loop, Pages[2], P, Aborted), 3);
    EXPECT_FALSE(Aborted);
}

// A Lab TIFF without EXIF saved as TIFF keeps its white point and primaries,
// so libtiff turns its samples into the colours it gives for the source.
TEST(TiffWrite, LabKeepsItsWhitePointAndPrimaries)
{
    QTemporaryDir Tmp;
    const QString Source = Tmp.filePath("lab.tif"), Out = Tmp.filePath("out.tif");
    ASSERT_TRUE(tifftest::Tool("convert", {"-seed", "3", "-size", "48x32", "plasma:", "-depth", "8", "-colorspace",
                                           "Lab", "-compress", "LZW", Source}));
    TPixKitIO IO;
    ASSERT_TRUE(LoadPage(Source, 0, IO));
    EXPECT_FALSE(IO.Params().ExifHasData);
    const Bytes File = Encode(IO.PxBitmap(), IO.Params());
    tifftest::WriteFile(Out, File);
    tifftest::TDir D;
    ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
    EXPECT_EQ(D.Get(262, 0), 8);
    QString Info, SourceInfo;
    ASSERT_TRUE(LibtiffAccepts(Out, &Info));
    ASSERT_TRUE(LibtiffAccepts(Source, &SourceInfo));
    for (const char *Line : {"White Point:", "PrimaryChromaticities:"}) {
        const auto Of = [Line](const QString &Text) {
            for (const QString &L : Text.split('\n'))
                if (L.trimmed().startsWith(QLatin1String(Line)))
                    return L.trimmed();
            return QString();
        };
        EXPECT_FALSE(Of(SourceInfo).isEmpty()) << Line;
        EXPECT_EQ(Of(Info).toStdString(), Of(SourceInfo).toStdString());
    }
    int w = 0, h = 0, sw = 0, sh = 0;
    Bytes Rgba, SourceRgba;
    ASSERT_TRUE(tifftest::LibtiffRgba(Out, w, h, Rgba));
    ASSERT_TRUE(tifftest::LibtiffRgba(Source, sw, sh, SourceRgba));
    ASSERT_EQ(Rgba.size(), SourceRgba.size());
    int Worst = 0;
    for (size_t i = 0; i < Rgba.size(); ++i)
        Worst = std::max(Worst, std::abs(Rgba[i] - SourceRgba[i]));
    EXPECT_LE(Worst, 3); // the Lab samples through RGB and back
}

TEST(TiffWrite, ExifGpsAndTextTagsTravel)
{
    QTemporaryDir Tmp;
    TPxBitmap B;
    GradientPicture(B, 12, 9);
    TIOParamsVals P;
    P.ExifHasData = true;
    P.ExifMake = "Maker";
    P.ExifModel = "M1";
    P.ExifImageDescription = "a sixteen chars!";
    P.ExifSoftware = "abc";
    P.ExifXResolution = 240;
    P.ExifYResolution = 240;
    P.ExifExposureTime = 0.5;
    P.ExifFNumber = 3000.5;
    P.ExifExposureBiasValue = -0.7;
    P.SetExifISOSpeed(0, 200);
    P.ExifExifVersion = "0231";
    P.ExifDateTimeOriginal = "2020:01:02 03:04:05";
    P.ExifUserCommentCode = AnsiString("ASCII\0\0\0", 8);
    P.ExifUserComment = "note";
    P.ExifXpTitle = QStringLiteral("标题");
    P.ExifRating = 3;
    P.ExifGpsVersionID = "2.2.0.0";
    P.ExifGpsLatitudeRef = "N";
    P.ExifGpsLatitude = {48, 51, 24.5};
    P.ExifGpsDestLatitudeRef = "S";
    P.ExifGpsDestLongitudeRef = "E";
    P.ExifGpsAltitudeRef = "1";
    P.ExifGpsAltitude = 35.25;
    P.ExifGpsDateStamp = "2020:01:02";
    P.SetOrientation(6);
    const Bytes File = Encode(&B, P);
    const QString Name = Tmp.filePath("exif.tif");
    tifftest::WriteFile(Name, File);
    QString Info;
    EXPECT_TRUE(LibtiffAccepts(Name, &Info));
    EXPECT_TRUE(Info.contains("Maker"));

    tifftest::TDir D;
    ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
    ASSERT_TRUE(D.Raw.count(270));
    EXPECT_EQ(D.Raw[270].size(), 17u); // 16 characters and a zero
    EXPECT_EQ(D.Raw[305].size(), 4u);  // inline with its zero

    TPixKitIO IO;
    ASSERT_TRUE(LoadPage(Name, 0, IO));
    const TIOParamsVals &R = IO.Params();
    EXPECT_TRUE(R.ExifHasData);
    EXPECT_EQ(R.ExifMake, "Maker");
    EXPECT_EQ(R.TiffImageDescription, "a sixteen chars!");
    EXPECT_EQ(R.ExifSoftware, "abc");
    EXPECT_DOUBLE_EQ(R.ExifExposureTime, 0.5);
    EXPECT_DOUBLE_EQ(R.ExifFNumber, 3000.5);
    EXPECT_NEAR(R.ExifExposureBiasValue, -0.7, 1e-6);
    EXPECT_EQ(R.GetExifISOSpeed(0), 200);
    EXPECT_EQ(R.ExifExifVersion, "0231");
    EXPECT_EQ(R.ExifDateTimeOriginal, "2020:01:02 03:04:05");
    EXPECT_EQ(R.ExifUserComment, "note");
    EXPECT_EQ(R.ExifXpTitle, QStringLiteral("标题"));
    EXPECT_EQ(R.ExifRating, 3);
    EXPECT_EQ(R.TiffOrientation, 6);
    EXPECT_EQ(R.ExifGpsVersionID, "2.2.0.0");
    EXPECT_EQ(R.ExifGpsLatitudeRef, "N");
    EXPECT_NEAR(R.ExifGpsLatitude[2], 24.5, 1e-6);
    EXPECT_EQ(R.ExifGpsDestLatitudeRef, "S");
    EXPECT_EQ(R.ExifGpsDestLongitudeRef, "E");
    EXPECT_EQ(R.ExifGpsAltitudeRef, "1");
    EXPECT_DOUBLE_EQ(R.ExifGpsAltitude, 35.25);
    EXPECT_EQ(R.ExifGpsDateStamp, "2020:01:02");
    EXPECT_EQ(R.DpiX, 240);

    // Rationals of doubles: 0.5 over 1,000,000; 3000.5 over 100,000.
    const int64_t ExifAt = D.Get(34665, 0);
    ASSERT_GT(ExifAt, 0);
    auto Rational = [&](int Tag, uint32_t &Num, uint32_t &Den) {
        const uint8_t *e = nullptr;
        const uint32_t n = File[size_t(ExifAt)] | File[size_t(ExifAt) + 1] << 8;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *q = &File[size_t(ExifAt) + 2 + 12 * i];
            if ((q[0] | q[1] << 8) == Tag)
                e = q;
        }
        ASSERT_NE(e, nullptr);
        const uint32_t Off = uint32_t(e[8] | e[9] << 8 | e[10] << 16 | e[11] << 24);
        std::memcpy(&Num, &File[Off], 4);
        std::memcpy(&Den, &File[Off + 4], 4);
    };
    uint32_t Num = 0, Den = 0;
    Rational(33434, Num, Den);
    EXPECT_EQ(Num, 500000u);
    EXPECT_EQ(Den, 1000000u);
    Rational(33437, Num, Den);
    EXPECT_EQ(Den, 100000u);
    Rational(37380, Num, Den);
    EXPECT_EQ(int32_t(Num), -700000) << "a signed bias";

    // Types and counts as EXIF states them: signed rationals, versions and
    // file source UNDEFINED, references and short texts with their zero.
    auto TypeCount = [&](int64_t DirAt, int Tag) {
        const uint32_t n = File[size_t(DirAt)] | File[size_t(DirAt) + 1] << 8;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *q = &File[size_t(DirAt) + 2 + 12 * i];
            if ((q[0] | q[1] << 8) == Tag)
                return std::make_pair(int(q[2] | q[3] << 8), int(q[4] | q[5] << 8));
        }
        return std::make_pair(0, 0);
    };
    EXPECT_EQ(TypeCount(ExifAt, 37380), std::make_pair(10, 1));
    EXPECT_EQ(TypeCount(ExifAt, 36864), std::make_pair(7, 4));
    const int64_t GpsAt = D.Get(34853, 0);
    ASSERT_GT(GpsAt, 0);
    EXPECT_EQ(TypeCount(GpsAt, 1), std::make_pair(2, 2));

    // Tags only: the EXIF directory and the main directory, no image tags,
    // no subfile type.
    const Bytes TagsOnly = Encode(nullptr, P);
    tifftest::TDir T;
    ASSERT_TRUE(tifftest::ReadDir(TagsOnly, 0, T));
    EXPECT_TRUE(T.Has(34665));
    EXPECT_FALSE(T.Has(256));
    EXPECT_FALSE(T.Has(273));
    EXPECT_FALSE(T.Has(254));
}

TEST(TiffWrite, StreamsWithHeaderAndAtAnOffset)
{
    TPxBitmap B;
    GradientPicture(B, 9, 7);
    for (bool Headers : {false, true}) {
        SCOPED_TRACE(Headers);
        TMemoryStream M;
        M.WriteBuffer("prefix", 6); // the TIFF does not start at 0
        TPixKitIO Out;
        Out.AttachPxBitmap(&B);
        Out.StreamHeaders = Headers;
        Out.WriteTiffStream(M);
        ASSERT_FALSE(Out.Aborting);
        M.WriteBuffer("tail", 4);
        M.SetPosition(6);
        TPixKitIO In;
        In.StreamHeaders = Headers;
        EXPECT_EQ(In.ReadTiffStream(M), 1);
        ASSERT_FALSE(In.Aborting);
        EXPECT_EQ(MaxDiff(*In.PxBitmap(), B), 0);
        if (Headers) {
            char Tail[4] = {};
            EXPECT_EQ(M.Read(Tail, 4), 4);
            EXPECT_EQ(std::memcmp(Tail, "tail", 4), 0);
        }
    }
}

TEST(TiffWrite, PackBitsRunsAndShortWrites)
{
    struct Case {
        Bytes In;
        Bytes Out;
    } Cases[] = {
        {Bytes(200, 7), {uint8_t(1 - 128), 7, uint8_t(1 - 72), 7}},
        {Bytes(3, 7), {2, 7, 7, 7}},
        {{1, 2, 3, 3, 3, 3, 3, 4}, {1, 1, 2, uint8_t(1 - 5), 3, 0, 4}},
    };
    for (const Case &c : Cases) {
        TMemoryStream M;
        PackBitsEncodeRow(c.In.data(), int(c.In.size()), M);
        const auto *p = static_cast<const uint8_t *>(M.Memory());
        EXPECT_EQ(Bytes(p, p + M.GetSize()), c.Out);
    }

    // A stream that takes fewer bytes than written: abort, and no directory.
    class TShort : public TMemoryStream {
    public:
        int64_t Write(const void *Buffer, int64_t Count) override
        {
            if (GetPosition() + Count > 300)
                Count = std::max<int64_t>(0, 300 - GetPosition());
            return TMemoryStream::Write(Buffer, Count);
        }
    } S;
    TPxBitmap B;
    GradientPicture(B, 40, 40);
    TIOParamsVals P;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    TiffEncodeImage(S, false, &B, Progress, P);
    EXPECT_TRUE(Abort);
    const auto *p = static_cast<const uint8_t *>(S.Memory());
    EXPECT_NE(p[0], 'I'); // the header was never written
}

// EXIF and GPS rationals a file held go out as the file held them: 1/3200 s,
// a latitude's 26779/1090 seconds and an altitude of 10000/81 read the same in
// exiftool after a JPEG or a TIFF is saved as TIFF. A field the program
// changes is written from its new value.
TEST(TiffWrite, ExifRationalsKeepTheSourceFractions)
{
    QTemporaryDir Tmp;
    const QStringList Tags{"-s3", "-n", "-ExposureTime", "-FNumber", "-GPSLatitude", "-GPSAltitude"};
    auto Exiftool = [](const QStringList &Args) {
        QProcess p;
        p.start("exiftool", Args);
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << "exiftool is missing or failed";
        return p.readAllStandardOutput().toStdString();
    };
    for (const char *Ext : {"jpg", "tif"}) {
        SCOPED_TRACE(Ext);
        const QString Source = Tmp.filePath(QStringLiteral("source.") + Ext);
        ASSERT_TRUE(tifftest::Tool("convert", {"-size", "8x6", "xc:red", Source}));
        Exiftool({"-q", "-overwrite_original", "-ExposureTime=1/3200", "-FNumber=2.8",
                  "-GPSLatitude=48 51 24.5678901", "-GPSLatitudeRef=N", "-GPSAltitude=123.456789",
                  "-GPSAltitudeRef=0", Source});
        const std::string Held = Exiftool(Tags + QStringList{Source});
        ASSERT_NE(Held.find("0.0003125"), std::string::npos) << Held;

        TPixKitIO IO;
        IO.LoadFromFile(Source);
        ASSERT_FALSE(IO.Aborting);
        const QString Out = Tmp.filePath(QStringLiteral("out-") + Ext + ".tif");
        IO.SaveToFile(Out);
        ASSERT_FALSE(IO.Aborting);
        EXPECT_EQ(Exiftool(Tags + QStringList{Out}), Held);

        IO.Params().ExifExposureTime = 0.004;
        IO.SaveToFile(Out);
        EXPECT_EQ(Exiftool({"-s3", "-n", "-ExposureTime", "-GPSAltitude", Out}), "0.004\n123.4567901\n");
    }
}

TEST(TiffWrite, IptcOfAnyLengthLeavesTheNextBlockWhole)
{
    QTemporaryDir Tmp;
    TPxBitmap B;
    GradientPicture(B, 8, 6);
    // Records of 5 + 1, 5 + 2 and 5 + 3 bytes: blocks whose length is no whole number of LONGs.
    for (const char *Caption : {"a", "ab", "abc"}) {
        TIOParamsVals P;
        P.IptcInfo.AddRecord(2, 120, Caption);
        P.XmpInfo = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                    "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/tiff</dc:format>"
                    "</rdf:Description></rdf:RDF></x:xmpmeta>";
        const Bytes File = Encode(&B, P);
        const QString Name = Tmp.filePath(QStringLiteral("iptc%1.tif").arg(std::strlen(Caption)));
        tifftest::WriteFile(Name, File);

        tifftest::TDir D;
        ASSERT_TRUE(tifftest::ReadDir(File, 0, D));
        ASSERT_TRUE(D.Raw.count(33723));
        ASSERT_TRUE(D.Raw.count(700));
        EXPECT_EQ(D.Raw[33723].size() % 4, 0u);

        QProcess p;
        p.start("exiftool", {"-validate", "-warning", "-error", "-a", "-s", "-IPTC:Caption-Abstract",
                             "-XMP:Format", Name});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString Out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_FALSE(Out.contains("Error")) << Out.toStdString();
        EXPECT_TRUE(Out.contains(QStringLiteral(": %1\n").arg(Caption))) << Out.toStdString();
        EXPECT_TRUE(Out.contains("image/tiff")) << Out.toStdString();

        TPixKitIO IO;
        ASSERT_TRUE(LoadPage(Name, 0, IO));
        ASSERT_EQ(IO.Params().IptcInfo.Count(), 1);
        EXPECT_EQ(IO.Params().IptcInfo.Records(0).Data, Caption);
    }
}
