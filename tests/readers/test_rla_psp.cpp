// RLA and Paint Shop Pro readers: files from small writers of their layouts,
// gamma, row order, layers, palettes, refused and damaged files.
#include "readers/RLAPSPReaders.h"
#include "readers/RareStrings.h"
#include "test_readers_support.h"
#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

namespace readers_test_rla_psp {

using namespace readertest;

namespace {

// ---- RLA ----------------------------------------------------------------------------

struct TRlaOptions {
    bool Matte = false;
    bool BottomUp = true;
    const char *Gamma = "1.0";
    const char *Channel = "rgb";
};

// Row of one channel in RLA run-length code.
Bytes RlaChannel(const std::vector<uint16_t> &Row)
{
    Bytes Out;
    for (const TRun &R : SplitRuns(Row)) {
        if (R.Repeat) {
            Out.push_back(uint8_t(R.Length - 1));
            Out.push_back(uint8_t(Row[R.Start]));
        } else {
            Out.push_back(uint8_t(-int(R.Length)));
            for (size_t K = 0; K < R.Length; ++K)
                Out.push_back(uint8_t(Row[R.Start + K]));
        }
    }
    return Out;
}

Bytes MakeRla(const TSamples &S, const TRlaOptions &O)
{
    Bytes H(740, 0);
    auto Set16 = [&](size_t At, int V) {
        H[At] = uint8_t(V >> 8);
        H[At + 1] = uint8_t(V);
    };
    const int Bottom = O.BottomUp ? 0 : S.Height - 1, Top = O.BottomUp ? S.Height - 1 : 0;
    for (size_t At : {size_t(0), size_t(8)}) {
        Set16(At, 0);
        Set16(At + 2, S.Width - 1);
        Set16(At + 4, Bottom);
        Set16(At + 6, Top);
    }
    Set16(20, 3);
    Set16(22, O.Matte ? 1 : 0);
    Set16(26, 0xFFFE);
    std::memcpy(&H[28], O.Gamma, std::strlen(O.Gamma));
    std::memcpy(&H[580], O.Channel, std::strlen(O.Channel));
    Set16(658, 8);
    Set16(662, O.Matte ? 8 : 0);
    Bytes Out = H;
    const size_t Table = Out.size();
    Out.resize(Out.size() + 4 * size_t(S.Height));
    for (int I = 0; I < S.Height; ++I) {
        const uint32_t At = uint32_t(Out.size());
        for (int K = 0; K < 4; ++K)
            Out[Table + 4 * I + K] = uint8_t(At >> (24 - 8 * K));
        const int Y = O.BottomUp ? S.Height - 1 - I : I;
        for (int C = 0; C < (O.Matte ? 4 : 3); ++C) {
            std::vector<uint16_t> Row(size_t(S.Width));
            for (int X = 0; X < S.Width; ++X)
                Row[X] = S.At(X, Y, C);
            const Bytes Coded = RlaChannel(Row);
            Put16BE(Out, uint16_t(Coded.size()));
            Out.insert(Out.end(), Coded.begin(), Coded.end());
        }
    }
    return Out;
}

// ---- Paint Shop Pro -----------------------------------------------------------------

struct TPspChannel {
    uint16_t Kind;
    Bytes Data;  // unpacked, height x row bytes
};

struct TPspLayer {
    uint8_t Kind;
    std::vector<TPspChannel> Channels;
};

struct TPspFile {
    uint16_t Major = 5;
    int Width = 0, Height = 0;
    uint16_t Depth = 24;
    uint16_t Compression = 0;  // 0 none, 1 run-length, 2 deflate, 3 JPEG
    bool Grey = false;
    std::vector<uint32_t> Palette;  // 0x00RRGGBB
    std::vector<TPspLayer> Layers;
    const char *Signature = "Paint Shop Pro Image File\n\x1a";
    uint32_t ExtraStored = 0;  // junk appended to every stored channel
};

void Put32LE(Bytes &B, uint32_t V)
{
    Put16LE(B, uint16_t(V));
    Put16LE(B, uint16_t(V >> 16));
}

Bytes PackChannel(const Bytes &Data, uint16_t Compression)
{
    if (Compression == 1) {
        Bytes Out;
        const std::vector<uint16_t> Row(Data.begin(), Data.end());
        for (const TRun &R : SplitRuns(Row)) {
            if (R.Repeat) {
                Out.push_back(uint8_t(128 + R.Length));
                Out.push_back(uint8_t(Row[R.Start]));
            } else {
                Out.push_back(uint8_t(R.Length));
                for (size_t K = 0; K < R.Length; ++K)
                    Out.push_back(uint8_t(Row[R.Start + K]));
            }
        }
        return Out;
    }
    if (Compression == 2) {
        uLongf Size = compressBound(uLong(Data.size()));
        Bytes Out(Size);
        EXPECT_EQ(compress2(Out.data(), &Size, Data.data(), uLong(Data.size()), 6), Z_OK);
        Out.resize(Size);
        return Out;
    }
    return Data;
}

class TPspWriter {
public:
    explicit TPspWriter(const TPspFile &F) : FFile(F) {}

    Bytes Make()
    {
        Bytes Out;
        Bytes Sig(32, 0);
        std::memcpy(Sig.data(), FFile.Signature, std::strlen(FFile.Signature));
        Out = Sig;
        Put16LE(Out, FFile.Major);
        Put16LE(Out, 0);

        Bytes Attr;
        if (!Old())
            Put32LE(Attr, 46);
        Put32LE(Attr, uint32_t(FFile.Width));
        Put32LE(Attr, uint32_t(FFile.Height));
        const double Dpi = 72;
        Attr.resize(Attr.size() + 8);
        std::memcpy(&Attr[Attr.size() - 8], &Dpi, 8);
        Attr.push_back(1);  // per inch
        Put16LE(Attr, FFile.Compression);
        Put16LE(Attr, FFile.Depth);
        Put16LE(Attr, 1);
        Put32LE(Attr, 256);
        Attr.push_back(FFile.Grey ? 1 : 0);
        Attr.resize(Attr.size() + 14, 0);
        Block(Out, 0, Attr);

        if (!FFile.Palette.empty()) {
            Bytes Pal;
            if (!Old())
                Put32LE(Pal, 8);
            Put32LE(Pal, uint32_t(FFile.Palette.size()));
            for (uint32_t C : FFile.Palette) {
                Pal.push_back(uint8_t(C));
                Pal.push_back(uint8_t(C >> 8));
                Pal.push_back(uint8_t(C >> 16));
                Pal.push_back(0);
            }
            Block(Out, 2, Pal);
        }

        Bytes Bank;
        for (const TPspLayer &L : FFile.Layers) {
            Bytes Layer;
            Bytes Info(115, 0);
            Info[0] = L.Kind;
            if (Old()) {
                Layer.resize(256, 'n');
                Layer.insert(Layer.end(), Info.begin(), Info.end());
                Put16LE(Layer, 1);
                Put16LE(Layer, uint16_t(L.Channels.size()));
            } else {
                const char Name[] = "Layer";
                Put32LE(Layer, uint32_t(4 + 2 + 5 + 115 + 3));  // three bytes more than read
                Put16LE(Layer, 5);
                Layer.insert(Layer.end(), Name, Name + 5);
                Layer.insert(Layer.end(), Info.begin(), Info.end());
                Layer.resize(Layer.size() + 3, 0xEE);
                Put32LE(Layer, 10);
                Put16LE(Layer, 1);
                Put16LE(Layer, uint16_t(L.Channels.size()));
                Put16LE(Layer, 0xEEEE);
            }
            for (const TPspChannel &C : L.Channels) {
                Bytes Packed = PackChannel(C.Data, FFile.Compression);
                Packed.resize(Packed.size() + FFile.ExtraStored, 0x5A);
                Bytes Ch;
                if (!Old())
                    Put32LE(Ch, 16);
                Put32LE(Ch, uint32_t(Packed.size()));
                Put32LE(Ch, uint32_t(C.Data.size()));
                Put16LE(Ch, 1);
                Put16LE(Ch, C.Kind);
                Ch.insert(Ch.end(), Packed.begin(), Packed.end());
                Block(Layer, 5, Ch);
            }
            Block(Bank, 4, Layer);
        }
        Block(Out, 3, Bank);
        return Out;
    }

private:
    bool Old() const { return FFile.Major == 3; }

    void Block(Bytes &Out, uint16_t Kind, const Bytes &Data) const
    {
        const char Id[4] = {'~', 'B', 'K', 0};
        Out.insert(Out.end(), Id, Id + 4);
        Put16LE(Out, Kind);
        if (Old())
            Put32LE(Out, uint32_t(Data.size()));
        Put32LE(Out, uint32_t(Data.size()));
        Out.insert(Out.end(), Data.begin(), Data.end());
    }

    const TPspFile &FFile;
};

// Channel planes of the samples: one byte per pixel, rows top first.
Bytes Plane(const TSamples &S, int C)
{
    Bytes P;
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width; ++X)
            P.push_back(uint8_t(S.At(X, Y, C)));
    return P;
}

TPspFile ColourFile(const TSamples &S, uint16_t Compression, bool Alpha, uint16_t Major = 5)
{
    TPspFile F;
    F.Major = Major;
    F.Width = S.Width;
    F.Height = S.Height;
    F.Compression = Compression;
    TPspLayer L{0, {}};
    for (int C = 0; C < 3; ++C)
        L.Channels.push_back({uint16_t(C + 1), Plane(S, C)});
    if (Alpha)
        L.Channels.push_back({0, Plane(S, 3)});
    F.Layers.push_back(L);
    return F;
}

void ExpectColours(const TBitmap &G, const TSamples &S, bool Alpha)
{
    ASSERT_EQ(G.Width(), S.Width);
    ASSERT_EQ(G.Height(), S.Height);
    ASSERT_EQ(G.PixelFormat(), Alpha ? pf32bit : pf24bit);
    const int N = Alpha ? 4 : 3;
    int Bad = 0;
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width; ++X) {
            const uint8_t *P = G.ScanLine(Y) + X * N;
            const bool Ok = P[0] == S.At(X, Y, 2) && P[1] == S.At(X, Y, 1) && P[2] == S.At(X, Y, 0) &&
                            (!Alpha || P[3] == S.At(X, Y, 3));
            if (!Ok && ++Bad <= 3)
                ADD_FAILURE() << "pixel " << X << "," << Y;
        }
    EXPECT_EQ(Bad, 0);
}

QString PspError(const Bytes &File)
{
    TPSPGraphic G;
    try {
        LoadBytes(G, File);
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

// ---- RLA tests ----------------------------------------------------------------------

// ImageMagick (6.9) refuses these files as corrupt, so the writer's samples
// are the reference.
TEST(RlaReader, ReadsWriterFiles)
{
    for (bool Matte : {false, true}) {
        SCOPED_TRACE(Matte ? "with matte" : "rgb");
        const TSamples S = PatternSamples(300, 13, Matte ? 4 : 3, 8, Matte ? 3 : 4);
        const Bytes File = MakeRla(S, {Matte, true, "1.0", "rgb"});
        TRLAGraphic G;
        TCustomMemoryStream Probe(File.data(), int64_t(File.size()));
        EXPECT_TRUE(G.CanLoadStream(Probe));
        LoadBytes(G, File);
        EXPECT_EQ(G.PixelFormat(), Matte ? pf32bit : pf24bit);
        EXPECT_FALSE(G.Properties().ImageFlags & ifGamma);
        ExpectColours(G, S, Matte);
    }
}

TEST(RlaReader, RowOrderGammaAndChannelNames)
{
    const TSamples S = PatternSamples(40, 100, 3, 8, 8);
    TRLAGraphic Up, Down;
    LoadBytes(Up, MakeRla(S, {false, true, "1.0", "rgb"}));
    LoadBytes(Down, MakeRla(S, {false, false, "1.0", "RGB"}));
    EXPECT_EQ(Up.Height(), 100);
    EXPECT_TRUE(Up.Properties().RowsBottomUp);
    EXPECT_FALSE(Down.Properties().RowsBottomUp);
    ExpectColours(Up, S, false);
    ExpectColours(Down, S, false);

    // A gamma of 2.2 passes every sample through the converter's table.
    TRLAGraphic Gamma;
    LoadBytes(Gamma, MakeRla(S, {false, true, "2.2", "rgb"}));
    EXPECT_TRUE(Gamma.Properties().ImageFlags & ifGamma);
    EXPECT_FLOAT_EQ(Gamma.Properties().GammaOfFile, 2.2f);
    TColorManager Table;
    Table.DefineGamma(2.2f, 2.2f);
    for (int X = 0; X < S.Width; ++X)
        EXPECT_EQ(Gamma.ScanLine(7)[3 * X + 2], Table.GammaTable()[S.At(X, 7, 0)]) << X;
    TRLAGraphic NotANumber;
    LoadBytes(NotANumber, MakeRla(S, {false, true, "abc", "rgb"}));
    EXPECT_FALSE(NotANumber.Properties().ImageFlags & ifGamma);

    // "xyz": an empty picture; an unknown name fails at the first row.
    TRLAGraphic Xyz;
    LoadBytes(Xyz, MakeRla(S, {false, true, "1.0", "xyz"}));
    EXPECT_TRUE(Xyz.Empty());
    TRLAGraphic Other;
    try {
        LoadBytes(Other, MakeRla(S, {false, true, "1.0", "abc"}));
        ADD_FAILURE() << "no error";
    } catch (const EColorConversionError &E) {
        EXPECT_EQ(E.Message(), QString::fromLatin1(RareStrings::NoConverter));
    }
}

TEST(RlaReader, DamagedFilesEndInPictureOrError)
{
    const Bytes File = MakeRla(PatternSamples(50, 9, 4, 8, 2), {true, true, "2.2", "rgb"});
    ExpectSafeOnDamage(File, LoadUnlessHuge<TRLAGraphic>, 7, 3);
    // Wide channels are refused.
    Bytes Wide = File;
    Wide[659] = 16;
    TRLAGraphic G;
    EXPECT_THROW(LoadBytes(G, Wide), EInvalidGraphic);
}

// ---- Paint Shop Pro tests -----------------------------------------------------------

TEST(PspReader, ColourChannelsEveryCompression)
{
    const TSamples S = PatternSamples(53, 11, 4, 8, 12);
    struct {
        uint16_t Compression, Major;
        bool Alpha;
    } Cases[] = {{0, 5, false}, {1, 5, false}, {2, 5, false}, {2, 5, true}, {1, 4, true}, {0, 3, false}, {1, 3, true}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << "compression " << C.Compression << ", version " << C.Major << ", alpha "
                                        << C.Alpha);
        const Bytes File = TPspWriter(ColourFile(S, C.Compression, C.Alpha, C.Major)).Make();
        TPSPGraphic G;
        TCustomMemoryStream Probe(File.data(), int64_t(File.size()));
        EXPECT_TRUE(G.CanLoadStream(Probe));
        LoadBytes(G, File);
        EXPECT_EQ(G.Properties().FormatVersion, C.Major);
        ExpectColours(G, S, C.Alpha);
    }
}

TEST(PspReader, IndexedGreyAndLayers)
{
    const TSamples S = PatternSamples(21, 6, 1, 8, 5);
    TPspFile F;
    F.Width = S.Width;
    F.Height = S.Height;
    F.Depth = 8;
    F.Compression = 1;
    for (uint32_t I = 0; I < 300; ++I)  // more entries than a palette holds
        F.Palette.push_back((I * 7 % 256) << 16 | (I % 256) << 8 | (255 - I % 256));
    // A vector layer first: the raster layer after it is shown.
    F.Layers.push_back({2, {{0, Bytes(S.Width * S.Height, 9)}}});
    F.Layers.push_back({1, {{0, Plane(S, 0)}, {1, Bytes(S.Width * S.Height, 7)}}});
    TPSPGraphic G;
    LoadBytes(G, TPspWriter(F).Make());
    ASSERT_EQ(G.PixelFormat(), pf8bit);
    const std::vector<TColor> Pal = G.Palette();
    ASSERT_EQ(Pal.size(), 256u);
    EXPECT_EQ(Pal[3], RGB(21, 3, 252));
    for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width; ++X)
            ASSERT_EQ(G.ScanLine(Y)[X], S.At(X, Y, 0)) << X << "," << Y;

    // Greyscale without a palette block; version 3 takes only layer kind 0.
    F.Palette.clear();
    F.Grey = true;
    F.Major = 3;
    F.Layers = {{1, {{0, Bytes(S.Width * S.Height, 1)}}}, {0, {{0, Plane(S, 0)}}}};
    TPSPGraphic Grey;
    LoadBytes(Grey, TPspWriter(F).Make());
    EXPECT_EQ(Grey.Palette()[200], RGB(200, 200, 200));
    EXPECT_EQ(Grey.ScanLine(2)[4], S.At(4, 2, 0));

    // 4-bit rows are width div 2 + 1 bytes; 1-bit rows (width + 7) div 8.
    for (uint16_t Depth : {4, 1}) {
        SCOPED_TRACE(Depth);
        TPspFile Low;
        Low.Width = 10;
        Low.Height = 2;
        Low.Depth = Depth;
        Low.Palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
        const Bytes Rows = Depth == 4 ? Bytes{0x01, 0x23, 0x01, 0x23, 0x01, 0x32, 0x10, 0x32, 0x10, 0x32, 0x10, 0}
                                      : Bytes{0xA5, 0x40, 0x5A, 0x80};
        Low.Layers.push_back({0, {{0, Rows}}});
        TPSPGraphic L;
        LoadBytes(L, TPspWriter(Low).Make());
        ASSERT_EQ(L.PixelFormat(), Depth == 4 ? pf4bit : pf1bit);
        EXPECT_EQ(L.ScanLine(1)[0], Depth == 4 ? 0x10 : 0x5A);
        EXPECT_EQ(L.ScanLine(1)[1], Depth == 4 ? 0x32 : 0x80);
    }
}

TEST(PspReader, RefusedAndDamagedFiles)
{
    const TSamples S = PatternSamples(17, 5, 3, 8, 1);
    TPspFile Bad = ColourFile(S, 0, false);
    Bad.Signature = "Paint Shop Pro Image Fil";
    EXPECT_EQ(PspError(TPspWriter(Bad).Make()), QStringLiteral("Cannot load image. Invalid or unexpected PSP image format."));
    TPspFile Deep = ColourFile(S, 0, false);
    Deep.Depth = 16;
    EXPECT_EQ(PspError(TPspWriter(Deep).Make()), QStringLiteral("Invalid color format in PSP file."));
    TPspFile Jpeg = ColourFile(S, 3, false);
    EXPECT_EQ(PspError(TPspWriter(Jpeg).Make()),
              QStringLiteral("Cannot load image. The compression scheme is not supported for PSP files."));

    // Stored channels longer than the plane are cut to it.
    TPspFile Long = ColourFile(S, 0, false);
    Long.ExtraStored = 500;
    TPSPGraphic G;
    LoadBytes(G, TPspWriter(Long).Make());
    ExpectColours(G, S, false);

    unsigned Seed = 1;
    for (uint16_t Compression : {0, 1, 2})
        ExpectSafeOnDamage(TPspWriter(ColourFile(PatternSamples(19, 7, 4, 8, 3), Compression, true)).Make(),
                           LoadUnlessHuge<TPSPGraphic>, 5, Seed++);
}

} // namespace readers_test_rla_psp
