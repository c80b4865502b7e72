// TIFF reader with its fax, ThunderScan and JPEG decoders: files written by
// ImageMagick and tiffcp, and by a small writer here, compared pixel for pixel
// with ImageMagick's (libtiff's) decode; refused, empty, damaged files.
#include "readers/FaxCompression.h"
#include "readers/RareFormats.h"
#include "readers/RareStrings.h"
#include "readers/TIFFJPEGDecoder.h"
#include "readers/TIFFReader.h"
#include "test_readers_support.h"
#include "tests/common/AllocWatch.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace readers_test_tiff {

using namespace readertest;

namespace {

// ---- a small TIFF writer ---------------------------------------------------------

struct TField {
    uint16_t Tag, Type;
    std::vector<uint32_t> Values;
};

uint32_t TypeSize(uint16_t Type)
{
    return Type == 3 || Type == 8 ? 2 : Type == 4 || Type == 9 ? 4 : Type == 5 ? 8 : 1;
}

class TTiffWriter {
public:
    explicit TTiffWriter(bool Big) : FBig(Big) {}

    void Put16(Bytes &B, uint32_t V) const
    {
        FBig ? Put16BE(B, uint16_t(V)) : Put16LE(B, uint16_t(V));
    }
    void Put32(Bytes &B, uint32_t V) const
    {
        if (FBig) {
            Put32BE(B, V);
        } else {
            Put16LE(B, uint16_t(V));
            Put16LE(B, uint16_t(V >> 16));
        }
    }
    void PutValue(Bytes &B, uint16_t Type, uint32_t V) const
    {
        const uint32_t S = TypeSize(Type);
        if (S == 1)
            B.push_back(uint8_t(V));
        else if (S == 2)
            Put16(B, V);
        else
            Put32(B, V);
    }

    // Width x height picture with the given fields and strips; strip offsets
    // and byte counts are added. Rationals are given as numerator, denominator.
    Bytes Make(std::vector<TField> Fields, const std::vector<Bytes> &Strips) const
    {
        Bytes Out;
        Out.push_back(FBig ? 'M' : 'I');
        Out.push_back(FBig ? 'M' : 'I');
        Put16(Out, 42);
        Put32(Out, 0);  // patched
        std::vector<uint32_t> Offsets, Counts;
        for (const Bytes &S : Strips) {
            Offsets.push_back(uint32_t(Out.size()));
            Counts.push_back(uint32_t(S.size()));
            Out.insert(Out.end(), S.begin(), S.end());
        }
        Fields.push_back({273, 4, Offsets});
        Fields.push_back({279, 4, Counts});
        std::sort(Fields.begin(), Fields.end(), [](const TField &A, const TField &B) { return A.Tag < B.Tag; });
        // Values that do not fit into an entry go before the directory.
        std::vector<uint32_t> Where(Fields.size());
        for (size_t I = 0; I < Fields.size(); ++I) {
            const TField &F = Fields[I];
            const uint32_t Count = F.Type == 5 ? uint32_t(F.Values.size() / 2) : uint32_t(F.Values.size());
            if (Count * TypeSize(F.Type) <= 4)
                continue;
            if (Out.size() % 2)
                Out.push_back(0);
            Where[I] = uint32_t(Out.size());
            for (uint32_t V : F.Values)
                F.Type == 5 ? Put32(Out, V) : PutValue(Out, F.Type, V);
        }
        if (Out.size() % 2)
            Out.push_back(0);
        const uint32_t Ifd = uint32_t(Out.size());
        Put16(Out, uint16_t(Fields.size()));
        for (size_t I = 0; I < Fields.size(); ++I) {
            const TField &F = Fields[I];
            const uint32_t Count = F.Type == 5 ? uint32_t(F.Values.size() / 2) : uint32_t(F.Values.size());
            Put16(Out, F.Tag);
            Put16(Out, F.Type);
            Put32(Out, Count);
            if (Count * TypeSize(F.Type) <= 4) {
                Bytes Inline;
                for (uint32_t V : F.Values)
                    PutValue(Inline, F.Type, V);
                Inline.resize(4, 0);
                Out.insert(Out.end(), Inline.begin(), Inline.end());
            } else {
                Put32(Out, Where[I]);
            }
        }
        Put32(Out, 0);
        Bytes Head;
        Put32(Head, Ifd);
        std::copy(Head.begin(), Head.end(), Out.begin() + 4);
        return Out;
    }

private:
    bool FBig;
};

std::vector<TField> Basics(uint32_t W, uint32_t H, uint32_t Bits, uint32_t Samples, uint32_t Compression,
                           uint32_t Photometric)
{
    return {{256, 4, {W}},           {257, 4, {H}},           {258, 3, std::vector<uint32_t>(Samples, Bits)},
            {259, 3, {Compression}}, {262, 3, {Photometric}}, {277, 3, {Samples}},
            {278, 4, {H}}};
}

Bytes TiffOf(const TSamples &S, const QStringList &ImArgs, const QStringList &TiffcpArgs = {})
{
    return ConvertFile(ToBytes(ToPam(S)), "pam", ImArgs, "tif", TiffcpArgs);
}

// Position of a tag's entry in the first directory of a little-endian file.
size_t EntryAt(const Bytes &File, uint16_t Tag)
{
    const size_t Ifd = File[4] | File[5] << 8 | File[6] << 16 | size_t(File[7]) << 24;
    const size_t Count = File[Ifd] | File[Ifd + 1] << 8;
    for (size_t I = 0; I < Count; ++I) {
        const size_t At = Ifd + 2 + 12 * I;
        if ((File[At] | File[At + 1] << 8) == Tag)
            return At;
    }
    ADD_FAILURE() << "no tag " << Tag;
    return 0;
}

void LoadTiff(TTIFFGraphic &G, const Bytes &File)
{
    LoadBytes(G, File);
}

QString LoadError(const Bytes &File)
{
    TTIFFGraphic G;
    try {
        LoadTiff(G, File);
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("(no error)");
}

// A bilevel picture with long runs: blank rows (white runs over 1792), bars of
// growing width, and a busy tail.
TSamples BilevelSamples(int Width, int Height)
{
    TSamples S{Width, Height, 1, 8, {}};
    S.Values.assign(size_t(Width) * Height, 255);
    uint32_t R = 99;
    for (int Y = 0; Y < Height; ++Y) {
        if (Y % 4 == 1)
            continue;  // all white
        for (int X = 0; X < Width; ++X) {
            R = R * 1103515245u + 12345u;
            bool Black;
            if (Y % 4 == 0)
                Black = X < 1900 && X >= Y;  // long black run from the row start onwards
            else if (Y % 4 == 2)
                Black = (X / (1 + Y % 37)) % 2 == 1;
            else
                Black = X > Width - 200 && (R >> 16) % 3 == 0;
            S.Values[size_t(Y) * Width + X] = Black ? 0 : 255;
        }
    }
    return S;
}

// ---- fax data reshaped ---------------------------------------------------------------

std::vector<bool> BitsOf(const Bytes &B)
{
    std::vector<bool> Bits;
    for (uint8_t V : B)
        for (int K = 7; K >= 0; --K)
            Bits.push_back((V >> K) & 1);
    return Bits;
}

// Group 3 one-dimensional data with end-of-line codes becomes modified
// Huffman data: the codes of each row without the end-of-line code, every row
// starting on a byte (or even byte) boundary; or, Packed, group 3 data without
// end-of-line codes: the rows' codes one after another with no gap.
Bytes Group3ToMH(const Bytes &G3, bool WordAlign, bool Packed = false)
{
    const std::vector<bool> Bits = BitsOf(G3);
    std::vector<std::pair<size_t, size_t>> Rows;  // [start, end) of each row's codes
    size_t Zeros = 0;
    size_t RowStart = SIZE_MAX;
    for (size_t I = 0; I < Bits.size(); ++I) {
        if (!Bits[I]) {
            ++Zeros;
            continue;
        }
        if (Zeros >= 11) {
            const size_t EolStart = I - 11;
            if (RowStart != SIZE_MAX && EolStart > RowStart)
                Rows.push_back({RowStart, EolStart});
            RowStart = I + 1;
        }
        Zeros = 0;
    }
    if (RowStart != SIZE_MAX && RowStart < Bits.size())
        Rows.push_back({RowStart, Bits.size()});
    Bytes Out;
    uint8_t Byte = 0;
    int Used = 0;
    for (const auto &[Start, End] : Rows) {
        for (size_t I = Start; I < End; ++I) {
            Byte = uint8_t(Byte | (Bits[I] << (7 - Used)));
            if (++Used == 8) {
                Out.push_back(Byte);
                Byte = 0;
                Used = 0;
            }
        }
        if (Packed)
            continue;
        if (Used)
            Out.push_back(Byte);
        Byte = 0;
        Used = 0;
        if (WordAlign && Out.size() % 2)
            Out.push_back(0);
    }
    if (Used)
        Out.push_back(Byte);
    return Out;
}

// Strip data of a one-strip TIFF written by tiffcp, and its photometric value.
Bytes FirstStrip(const Bytes &File, uint32_t &Photometric)
{
    TTIFFGraphic G;
    TCustomMemoryStream S(File.data(), int64_t(File.size()));
    EXPECT_TRUE(G.ReadProperties(S, 0));
    Photometric = G.TagNumber(262, 0);
    TCardinalArray Offsets, Counts;
    G.TagCardinals(S, 273, Offsets);
    G.TagCardinals(S, 279, Counts);
    EXPECT_EQ(Offsets.size(), 1u);
    if (Offsets.empty())
        return {};
    return Bytes(File.begin() + Offsets[0], File.begin() + Offsets[0] + Counts[0]);
}

// ---- ThunderScan writer ------------------------------------------------------------

Bytes ThunderRow(const std::vector<int> &Row)
{
    Bytes Out;
    int Last = 0;
    size_t I = 0;
    auto Delta = [&](size_t K, int Prev) { return Row[K] - Prev; };
    while (I < Row.size()) {
        size_t Same = 0;
        while (I + Same < Row.size() && Row[I + Same] == Last && Same < 63)
            ++Same;
        if (Same >= 2) {
            Out.push_back(uint8_t(Same));
            I += Same;
            continue;
        }
        if (I + 2 < Row.size()) {
            const int D0 = Delta(I, Last), D1 = Delta(I + 1, Row[I]), D2 = Delta(I + 2, Row[I + 1]);
            auto Code2 = [](int D) { return D == 0 ? 0 : D == 1 ? 1 : D == -1 ? 3 : -1; };
            if (Code2(D0) >= 0 && Code2(D1) >= 0 && Code2(D2) >= 0) {
                Out.push_back(uint8_t(64 | Code2(D0) << 4 | Code2(D1) << 2 | Code2(D2)));
                Last = Row[I + 2];
                I += 3;
                continue;
            }
        }
        if (I + 1 < Row.size()) {
            const int D0 = Delta(I, Last), D1 = Delta(I + 1, Row[I]);
            auto Code3 = [](int D) { return D >= 0 && D <= 3 ? D : D >= -3 && D < 0 ? 8 + D : -1; };
            if (Code3(D0) >= 0 && Code3(D1) >= 0) {
                Out.push_back(uint8_t(128 | Code3(D0) << 3 | Code3(D1)));
                Last = Row[I + 1];
                I += 2;
                continue;
            }
        }
        if (I + 1 == Row.size() && std::abs(Delta(I, Last)) == 1) {
            // A lone delta with the second field skipped.
            Out.push_back(uint8_t(64 | (Delta(I, Last) == 1 ? 1 : 3) << 4 | 2 << 2 | 2));
        } else {
            Out.push_back(uint8_t(192 | Row[I]));
        }
        Last = Row[I];
        ++I;
    }
    return Out;
}

}  // namespace

// ---- pixel for pixel against libtiff ---------------------------------------------------

struct TTiffCase {
    const char *Name;
    int Channels, Depth;
    QStringList ImArgs, TiffcpArgs;
    TPixelFormat Format;
    int Tolerance;
};

TEST(TiffReader, MatchesLibtiffDecode)
{
    const QStringList None = {QStringLiteral("-compress"), QStringLiteral("None")};
    auto L = [](std::initializer_list<const char *> A) {
        QStringList R;
        for (const char *S : A)
            R << QString::fromLatin1(S);
        return R;
    };
    const TTiffCase Cases[] = {
        {"rgb", 3, 8, None, {}, pf24bit, 0},
        {"rgb packbits in strips of 5", 3, 8, None, L({"-c", "packbits", "-r", "5"}), pf24bit, 0},
        {"rgb deflate with predictor", 3, 8, None, L({"-c", "zip:2", "-r", "4"}), pf24bit, 0},
        {"rgba deflate with predictor", 4, 8, None, L({"-c", "zip:2"}), pf32bit, 0},
        {"grey big-endian", 1, 8, None, L({"-B"}), pf8bit, 0},
        {"grey deflate with predictor", 1, 8, None, L({"-c", "zip:2", "-r", "3"}), pf8bit, 0},
        {"rgb 16-bit big-endian", 3, 16, None, L({"-B"}), pf24bit, 0},
        {"grey 16-bit", 1, 16, None, {}, pf8bit, 0},
        {"palette", 3, 8, None + L({"-type", "Palette"}), {}, pf8bit, 0},
        {"palette of 16, big-endian", 3, 8, None + L({"-colors", "16", "-type", "Palette"}), L({"-B"}), pf4bit, 0},
        {"palette of 4", 3, 8, None + L({"-colors", "4", "-type", "Palette"}), {}, pf4bit, 0},
        {"grey of 4 levels", 1, 8, None + L({"-colors", "4", "-type", "Grayscale", "-depth", "2"}), {}, pf4bit, 0},
        {"cmyk", 3, 8, None + L({"-colorspace", "CMYK"}), {}, pf24bit, 1},
        {"jpeg ycbcr in strips of 16", 3, 8, None, L({"-c", "jpeg", "-r", "16"}), pf24bit, 0},
    };
    for (const TTiffCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        const TSamples S = PatternSamples(45, 37, C.Channels, C.Depth, unsigned(C.Channels * 7 + C.Depth));
        const Bytes File = TiffOf(S, C.ImArgs, C.TiffcpArgs);
        TTIFFGraphic G;
        ASSERT_NO_THROW(LoadTiff(G, File));
        EXPECT_EQ(G.PixelFormat(), C.Format);
        ExpectMatchesReference(G, ImageMagickDecode(File, "tif"), C.Tolerance);
    }
}

// A strip that is a whole JPEG file carries its own tables; no tables tag.
TEST(TiffReader, JpegStripsWithTheirOwnTables)
{
    const TSamples S = PatternSamples(40, 24, 3, 8, 3);
    const Bytes Jpeg = ConvertFile(ToBytes(ToPam(S)), "pam",
                                   {QStringLiteral("-sampling-factor"), QStringLiteral("2x2")}, "jpg");
    std::vector<TField> F = Basics(40, 24, 8, 3, 7, 6);
    F.push_back({284, 3, {1}});
    F.push_back({530, 3, {2, 2}});
    const Bytes File = TTiffWriter(false).Make(F, {Jpeg});
    TTIFFGraphic G;
    LoadTiff(G, File);
    EXPECT_TRUE(G.Properties().JPEGTableBytes.empty());
    ExpectMatchesReference(G, ImageMagickDecode(Jpeg, "jpg"));
}

TEST(TiffReader, ReportsProgressByPhase)
{
    const Bytes File = TiffOf(PatternSamples(8, 4, 1, 8, 1), {QStringLiteral("-compress"), QStringLiteral("None")});
    TTIFFGraphic G;
    QStringList Seen;
    G.OnProgress = [&](void *, TProgressStage Stage, uint8_t Percent, bool, const QRect &R, const QString &Msg) {
        Seen << QStringLiteral("%1 %2 %3 %4").arg(int(Stage)).arg(Percent).arg(R.top()).arg(Msg);
    };
    LoadTiff(G, File);
    EXPECT_EQ(Seen, (QStringList{"0 0 0 Preparing...", "2 100 0 Preparing...", "0 0 0 Transfering...",
                                 "1 0 0 Transfering...", "1 25 1 Transfering...", "1 50 2 Transfering...",
                                 "1 75 3 Transfering...", "2 100 4 Transfering..."}));
}

TEST(TiffReader, PaletteOf16GivesA16EntryPalette)
{
    const TSamples S = PatternSamples(20, 9, 3, 8, 5);
    const Bytes File = TiffOf(S, {QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
                                  QStringLiteral("Palette"), QStringLiteral("-compress"), QStringLiteral("None")});
    TTIFFGraphic G;
    LoadTiff(G, File);
    EXPECT_EQ(G.PixelFormat(), pf4bit);
    EXPECT_EQ(G.Palette().size(), 16u);
}

TEST(TiffReader, FaxStripsMatchLibtiffDecode)
{
    const TSamples S = BilevelSamples(2000, 14);
    const QStringList Mono = {QStringLiteral("-depth"), QStringLiteral("1"), QStringLiteral("-compress"),
                              QStringLiteral("None")};
    const Bytes Plain = TiffOf(S, Mono);
    const TReference Ref = ImageMagickDecode(Plain, "tif");
    struct {
        const char *Name;
        QStringList Tiffcp;
    } Cases[] = {
        {"uncompressed", {}},
        {"group 3", {QStringLiteral("-c"), QStringLiteral("g3:1d")}},
        {"group 3, byte-aligned end-of-lines", {QStringLiteral("-c"), QStringLiteral("g3:1d:fill")}},
        {"group 3, fill order 2", {QStringLiteral("-c"), QStringLiteral("g3:1d"), QStringLiteral("-f"),
                                   QStringLiteral("lsb2msb")}},
        {"group 3, strips of 3 rows", {QStringLiteral("-c"), QStringLiteral("g3:1d"), QStringLiteral("-r"),
                                       QStringLiteral("3")}},
        {"packbits", {QStringLiteral("-c"), QStringLiteral("packbits")}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const Bytes File = C.Tiffcp.isEmpty() ? Plain : ConvertFile(Plain, "tif", {}, "tif", C.Tiffcp);
        TTIFFGraphic G;
        LoadTiff(G, File);
        EXPECT_EQ(G.PixelFormat(), pf1bit);
        ExpectMatchesReference(G, Ref);
    }
}

// Modified Huffman (compression 2 and its word-aligned form 32771): the codes
// of a group 3 strip reshaped, checked against libtiff first.
TEST(TiffReader, ModifiedHuffmanMatchesLibtiffDecode)
{
    const TSamples S = BilevelSamples(2000, 14);
    const Bytes Plain = TiffOf(S, {QStringLiteral("-depth"), QStringLiteral("1"), QStringLiteral("-compress"),
                                   QStringLiteral("None")});
    uint32_t Photometric;
    const Bytes G3 =
        FirstStrip(ConvertFile(Plain, "tif", {}, "tif", {QStringLiteral("-c"), QStringLiteral("g3:1d")}), Photometric);
    const TReference Ref = ImageMagickDecode(Plain, "tif");
    for (bool Word : {false, true}) {
        SCOPED_TRACE(Word ? "word-aligned" : "byte-aligned");
        const Bytes File = TTiffWriter(false).Make(Basics(2000, 14, 1, 1, Word ? 32771 : 2, Photometric), {Group3ToMH(G3, Word)});
        // libtiff reads the byte-aligned data as the original picture. (Its
        // word alignment follows how far it has read ahead, so it is no judge
        // of word-aligned rows.)
        if (!Word) {
            EXPECT_EQ(ImageMagickDecode(File, "tif").Values, Ref.Values);
        }
        TTIFFGraphic G;
        LoadTiff(G, File);
        ExpectMatchesReference(G, Ref);
        ExpectSafeOnDamage(File, LoadUnlessHuge<TTIFFGraphic>, 97, Word ? 12 : 13);
    }
}

// Group 3 strips whose rows carry no end-of-line codes (as some fax software
// writes them): the rows follow one another directly. The codes are libtiff's,
// with the end-of-line codes taken out.
TEST(TiffReader, Group3RowsWithoutEndOfLineCodes)
{
    const TSamples S = BilevelSamples(2000, 14);
    const Bytes Plain = TiffOf(S, {QStringLiteral("-depth"), QStringLiteral("1"), QStringLiteral("-compress"),
                                   QStringLiteral("None")});
    uint32_t Photometric;
    const Bytes G3 =
        FirstStrip(ConvertFile(Plain, "tif", {}, "tif", {QStringLiteral("-c"), QStringLiteral("g3:1d")}), Photometric);
    const TReference Ref = ImageMagickDecode(Plain, "tif");
    const Bytes NoEol = Group3ToMH(G3, false, true);
    ASSERT_LT(NoEol.size(), G3.size());
    const Bytes File = TTiffWriter(false).Make(Basics(2000, 14, 1, 1, 3, Photometric), {NoEol});
    TTIFFGraphic G;
    LoadTiff(G, File);
    ExpectMatchesReference(G, Ref);
    ExpectSafeOnDamage(File, LoadUnlessHuge<TTIFFGraphic>, 97, 14);
}

TEST(FaxDecoders, RunsAndRows)
{
    // White 1792 + 8, then black 2: one row of 1802 pixels.
    // 00000001000 (1792) 10011 (8) 11 (black 2)
    const Bytes Data = {0b00000001, 0b00010011, 0b11000000};
    TCCITTMHDecoder D(0, false, false, 1802);
    Bytes Out(226, 0xAA);
    const uint8_t *Src = Data.data();
    uint8_t *Dst = Out.data();
    D.Unpack(Src, Dst, int32_t(Data.size()), int32_t(Out.size()));
    for (size_t I = 0; I < 225; ++I)
        ASSERT_EQ(Out[I], 0) << I;
    EXPECT_EQ(Out[225], 0b11000000);

    // A row starting black: a white run of 0 (00110101) only switches colour.
    // Row of 8: white 0, black 3 (10), white 5 (1100).
    const Bytes Black = {0b00110101, 0b10110000};
    TCCITTMHDecoder D2(0, false, false, 8);
    Bytes Row(1, 0);
    Src = Black.data();
    Dst = Row.data();
    D2.Unpack(Src, Dst, 2, 1);
    EXPECT_EQ(Row[0], 0b11100000);

    // Group 3: the first row begins with an end-of-line code; more rows in the
    // data than the target holds are not written past it.
    // EOL, white 4 (1011), black 4 (011); twice.
    const Bytes G3 = {0b00000000, 0b00011011, 0b01100000, 0b00000001, 0b10110110};
    TCCITTFax3Decoder D3(0, false, false, 8);
    Bytes Two(3, 0xAA);
    Src = G3.data();
    Dst = Two.data();
    D3.Unpack(Src, Dst, int32_t(G3.size()), 1);
    EXPECT_EQ(Two[0], 0x0F);
    EXPECT_EQ(Two[1], 0xAA);
    Two.assign(3, 0xAA);
    Src = G3.data();
    Dst = Two.data();
    D3.Unpack(Src, Dst, int32_t(G3.size()), 2);
    EXPECT_EQ(Two[0], 0x0F);
    EXPECT_EQ(Two[1], 0x0F);
    EXPECT_EQ(Two[2], 0xAA);

    // A row cut short by an end-of-line code: the next row starts right after it.
    // EOL, white 4, EOL, white 4, black 4.
    const Bytes Short = {0b00000000, 0b00011011, 0b00000000, 0b00011011, 0b01100000};
    Two.assign(3, 0xAA);
    Src = Short.data();
    Dst = Two.data();
    D3.Unpack(Src, Dst, int32_t(Short.size()), 2);
    EXPECT_EQ(Two[0], 0x00);
    EXPECT_EQ(Two[1], 0x0F);
}

TEST(FaxDecoders, ThunderScanCodes)
{
    // Raw 5; run of 3; 2-bit deltas +1, skip, -1; 3-bit deltas +3, -2.
    const Bytes Data = {0xC5, 3, uint8_t(64 | 1 << 4 | 2 << 2 | 3), uint8_t(128 | 3 << 3 | 6)};
    TThunderDecoder D(8);
    Bytes Out(4, 0xAA);
    const uint8_t *Src = Data.data();
    uint8_t *Dst = Out.data();
    D.Unpack(Src, Dst, int32_t(Data.size()), 4);
    // 5 5 5 5 6 5 8 6
    EXPECT_EQ(Out, (Bytes{0x55, 0x55, 0x65, 0x86}));
}

TEST(TiffReader, ThunderScanMatchesLibtiffDecode)
{
    const int W = 33, H = 9;
    std::vector<Bytes> Strips(1);
    uint32_t R = 3;
    for (int Y = 0; Y < H; ++Y) {
        std::vector<int> Row(W);
        int V = Y % 16;
        for (int X = 0; X < W; ++X) {
            R = R * 1103515245u + 12345u;
            const int Step = int((R >> 16) % 9) - 4;
            if (X % 11 > 7)
                V = int((R >> 20) % 16);
            else if (X % 11 > 3)
                V = std::clamp(V + Step, 0, 15);
            Row[X] = V;
        }
        const Bytes Coded = ThunderRow(Row);
        Strips[0].insert(Strips[0].end(), Coded.begin(), Coded.end());
    }
    const Bytes File = TTiffWriter(false).Make(Basics(W, H, 4, 1, 32809, 1), Strips);
    TTIFFGraphic G;
    LoadTiff(G, File);
    EXPECT_EQ(G.PixelFormat(), pf4bit);
    ExpectMatchesReference(G, ImageMagickDecode(File, "tif"));
    ExpectSafeOnDamage(File, LoadUnlessHuge<TTIFFGraphic>, 5, 11);
}

// ---- directory details -----------------------------------------------------------------

TEST(TiffReader, DirectoryValuesInBothByteOrders)
{
    for (bool Big : {false, true}) {
        SCOPED_TRACE(Big ? "big-endian" : "little-endian");
        std::vector<TField> F = Basics(4, 2, 8, 1, 1, 6);  // a single SHORT bits-per-sample value
        F.push_back({530, 3, {2, 1}});                      // subsampling, inline SHORTs
        F.push_back({282, 5, {300, 1}});                    // x resolution
        F.push_back({283, 5, {600, 4}});                    // y resolution
        F.push_back({296, 3, {3}});                         // centimetres
        const Bytes File = TTiffWriter(Big).Make(F, {Bytes(24, 128)});
        TTIFFGraphic G;
        TCustomMemoryStream S(File.data(), int64_t(File.size()));
        EXPECT_TRUE(G.CanLoadStream(S));
        ASSERT_TRUE(G.ReadProperties(S, 0));
        const TImageProperties &P = G.Properties();
        EXPECT_EQ(P.SampleBits, 8);
        EXPECT_EQ(P.ChromaSubsampling, (TByteArray{2, 1}));
        EXPECT_FLOAT_EQ(P.DpiX, 300 * 2.54f);
        EXPECT_FLOAT_EQ(P.DpiY, 150 * 2.54f);
        EXPECT_EQ(P.Scheme, scYCbCr);
        EXPECT_EQ(bool(P.ImageFlags & ifBigEndian), Big);
        EXPECT_FALSE(G.ReadProperties(S, 1));  // one directory only
    }
}

TEST(TiffReader, StripsAndPalettes)
{
    // Rows per strip 0xFFFFFFFF: one strip. Grey 8-bit, min-is-white.
    {
        std::vector<TField> F = Basics(3, 2, 8, 1, 1, 0);
        F.back().Values = {0xFFFFFFFFu};
        const Bytes File = TTiffWriter(false).Make(F, {Bytes{0, 10, 20, 30, 40, 255}});
        TTIFFGraphic G;
        LoadTiff(G, File);
        ASSERT_EQ(G.PixelFormat(), pf8bit);
        EXPECT_EQ(G.ScanLine(1)[2], 255);
        EXPECT_EQ(G.Palette()[255], RGB(0, 0, 0));  // white is zero
        EXPECT_EQ(G.Palette()[0], RGB(255, 255, 255));
    }
    // A 16-bit colour map of 3 x 300 values keeps its first 256 entries per plane.
    {
        std::vector<TField> F = Basics(2, 1, 8, 1, 1, 3);
        std::vector<uint32_t> Map(900);
        for (uint32_t I = 0; I < 300; ++I) {
            Map[I] = I * 200;
            Map[300 + I] = 0x1000;
            Map[600 + I] = 65535 - I * 200;
        }
        F.push_back({320, 3, Map});
        const Bytes File = TTiffWriter(true).Make(F, {Bytes{1, 255}});
        TTIFFGraphic G;
        LoadTiff(G, File);
        const std::vector<TColor> Pal = G.Palette();
        ASSERT_EQ(Pal.size(), 256u);
        EXPECT_EQ(Pal[1], RGB(uint8_t(200 * 255 / 65535), uint8_t(0x1000 * 255 / 65535), uint8_t((65535 - 200) * 255 / 65535)));
    }
}

TEST(TiffReader, RefusesAndEmpties)
{
    const TSamples S = PatternSamples(16, 8, 3, 8, 1);
    const QStringList None = {QStringLiteral("-compress"), QStringLiteral("None")};
    EXPECT_EQ(LoadError(TiffOf(S, None, {QStringLiteral("-c"), QStringLiteral("lzw")})),
              QStringLiteral("Cannot load image. The compression scheme is not supported for TIF/TIFF files."));
    EXPECT_TRUE(LoadError(TiffOf(S, None, {QStringLiteral("-c"), QStringLiteral("jpeg:r")})).startsWith("JPEG error #"));
    EXPECT_EQ(LoadError(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}),
              QStringLiteral("Cannot load image. Invalid or unexpected TIF/TIFF image format."));

    // Depths the bitmap rows cannot hold, and colour pictures of too few samples.
    EXPECT_EQ(LoadError(TTiffWriter(false).Make(Basics(4, 2, 12, 1, 1, 1), {Bytes(12, 0xFF)})),
              QStringLiteral("Invalid color format in TIF/TIFF file."));
    EXPECT_EQ(LoadError(TTiffWriter(false).Make(Basics(4, 2, 8, 1, 1, 2), {Bytes(8, 0xFF)})),
              QStringLiteral("Invalid color format in TIF/TIFF file."));

    // Tiles: an empty picture, no error.
    TTIFFGraphic Tiled;
    LoadTiff(Tiled, TiffOf(S, None, {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("16"),
                                     QStringLiteral("-l"), QStringLiteral("16")}));
    EXPECT_TRUE(Tiled.Empty());
    EXPECT_TRUE(Tiled.Properties().ImageFlags & ifTiled);

    // A JPEG strip that says 100 rows where 8 are due.
    Bytes Short = TiffOf(PatternSamples(16, 100, 3, 8, 2), None, {QStringLiteral("-c"), QStringLiteral("jpeg")});
    const size_t Length = EntryAt(Short, 257);
    ASSERT_EQ(Short[Length + 8], 100);
    Short[Length + 8] = 8;
    EXPECT_EQ(LoadError(Short), QStringLiteral("Improper JPEG strip/tile size."));

    // Saving writes nothing.
    TTIFFGraphic Saved;
    LoadTiff(Saved, TiffOf(S, None));
    TMemoryStream Out;
    Saved.SaveToStream(Out);
    EXPECT_EQ(Out.GetSize(), 0);
}

// A header claiming 16000 x 16000 in colour over 2 KB of strip data is
// refused, marked incomplete, before such a bitmap is allocated.
TEST(TiffReader, SizeBeyondItsDataIsRefusedBeforeAllocating)
{
    for (const uint32_t Compression : {1u, 8u, 32773u}) {
        SCOPED_TRACE(Compression);
        const Bytes File = TTiffWriter(false).Make(Basics(16000, 16000, 8, 3, Compression, 2), {Bytes(2000, 0x11)});
        TTIFFGraphic G;
        bool Refused = false;
        const size_t Most = LargestAllocation([&] {
            try {
                LoadTiff(G, File);
            } catch (const Exception &) {
                Refused = true;
            }
        });
        EXPECT_TRUE(Refused);
        EXPECT_TRUE(G.LoadFacts.Incomplete);
        EXPECT_LE(Most, size_t(8) << 20);
    }
}

TEST(TiffReader, TruncatedJpegStripWarnsAndCompletes)
{
    const Bytes File = TiffOf(PatternSamples(32, 16, 3, 8, 4), {QStringLiteral("-compress"), QStringLiteral("None")},
                              {QStringLiteral("-c"), QStringLiteral("jpeg")});
    // Halve the strip's byte count (one strip: the count is inline).
    Bytes Cut = File;
    const size_t Count = EntryAt(Cut, 279);
    const uint32_t Half = (Cut[Count + 8] | Cut[Count + 9] << 8) / 2;
    Cut[Count + 8] = uint8_t(Half);
    Cut[Count + 9] = uint8_t(Half >> 8);
    QStringList Warnings;
    SetReaderWarningHandler([&](const QString &Caption, const QString &Text) { Warnings << Caption + ": " + Text; });
    TTIFFGraphic G;
    LoadTiff(G, Cut);
    SetReaderWarningHandler(nullptr);
    EXPECT_EQ(G.Width(), 32);
    ASSERT_FALSE(Warnings.isEmpty());
    EXPECT_EQ(Warnings[0], QStringLiteral("Warning: JPEG decompression error. Unexpected end of input."));
}

TEST(TiffReader, ReachedThroughPictureInFullSetOnly)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("p.TIF"));
    WriteFile(Name, TiffOf(PatternSamples(8, 4, 1, 8, 1), {QStringLiteral("-compress"), QStringLiteral("None")}));
    RegisterRareGraphics(TRareReaderSet::Viewer);
    EXPECT_EQ(TPicture::CreateGraphicForExtension(QStringLiteral("tif")), nullptr);
    UnregisterRareGraphics();
    RegisterRareGraphics(TRareReaderSet::Full);
    TPicture P;
    P.LoadFromFile(Name);
    EXPECT_NE(dynamic_cast<TTIFFGraphic *>(P.Graphic()), nullptr);
    EXPECT_EQ(P.Width(), 8);
    UnregisterRareGraphics();
}

TEST(TiffReader, DamagedFilesEndInPictureOrError)
{
    const TSamples S = PatternSamples(24, 11, 3, 8, 9);
    const QStringList None = {QStringLiteral("-compress"), QStringLiteral("None")};
    const Bytes Files[] = {
        TiffOf(S, None, {QStringLiteral("-c"), QStringLiteral("packbits"), QStringLiteral("-r"), QStringLiteral("4")}),
        TiffOf(S, None, {QStringLiteral("-c"), QStringLiteral("zip:2")}),
        TiffOf(S, None, {QStringLiteral("-c"), QStringLiteral("jpeg")}),
        TiffOf(S, None + QStringList{QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
                                     QStringLiteral("Palette")}),
        TiffOf(BilevelSamples(64, 6), {QStringLiteral("-depth"), QStringLiteral("1"), QStringLiteral("-compress"),
                                       QStringLiteral("Fax")}),
    };
    SetReaderWarningHandler([](const QString &, const QString &) {});
    unsigned Seed = 1;
    for (const Bytes &F : Files)
        ExpectSafeOnDamage(F, LoadUnlessHuge<TTIFFGraphic>, std::max<size_t>(1, F.size() / 97), Seed++);
    SetReaderWarningHandler(nullptr);
}

} // namespace readers_test_tiff
