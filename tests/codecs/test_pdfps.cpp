// PostScript and PDF output: the object model's text, the document layout,
// every image coding checked by qpdf and rendered back through Ghostscript,
// and the dispatcher's PDF collection.
#include "codecs/pdfobjects.h"
#include "codecs/pdfwriter.h"
#include "codecs/pixkitio.h"
#include "codecs/pswriter.h"
#include "test_palette_tools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <locale>
#include <regex>
#include <string>

using namespace paltest;

namespace {

std::string Text(TMemoryStream &S)
{
    return std::string(static_cast<const char *>(S.Memory()), size_t(S.GetSize()));
}

std::string Written(TPxPDFObject &O)
{
    TMemoryStream S;
    O.Write(S);
    return Text(S);
}

// A colourful picture with runs, edges and noise.
void MakeColour(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y) {
        uint8_t *r = B.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            const bool Run = x < W / 3;
            r[3 * x] = Run ? 200 : uint8_t(x * 7 + y);
            r[3 * x + 1] = Run ? 30 : uint8_t(y * 11);
            r[3 * x + 2] = Run ? 90 : uint8_t((x ^ y) * 5);
        }
    }
}

// Smooth colours, for the JPEG codings.
void MakeSmooth(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + 3 * x;
            p[0] = uint8_t(40 + x * 2);
            p[1] = uint8_t(200 - y * 3);
            p[2] = uint8_t(100 + x + y);
        }
}

void MakeMono(TPxBitmap &B, int W, int H)
{
    B.Allocate(W, H, px1g);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x / 3 + y / 2) % 3 == 0 || x == y)
                B.ScanLine(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Every P6 picture of Ghostscript's output.
std::vector<TRgba> ParsePpms(const std::vector<uint8_t> &D)
{
    std::vector<TRgba> Out;
    size_t p = 0;
    auto Token = [&]() {
        std::string t;
        while (p < D.size()) {
            if (D[p] == '#') {
                while (p < D.size() && D[p] != '\n')
                    ++p;
            } else if (isspace(D[p])) {
                if (!t.empty())
                    break;
                ++p;
            } else {
                t += char(D[p++]);
            }
        }
        return t;
    };
    while (p < D.size()) {
        if (Token() != "P6")
            break;
        TRgba R;
        R.W = std::stoi(Token());
        R.H = std::stoi(Token());
        Token();
        ++p;
        R.Px.resize(size_t(R.W) * R.H * 4);
        for (size_t i = 0; i < size_t(R.W) * R.H && p + 3 <= D.size(); ++i, p += 3) {
            R.Px[4 * i] = D[p];
            R.Px[4 * i + 1] = D[p + 1];
            R.Px[4 * i + 2] = D[p + 2];
            R.Px[4 * i + 3] = 255;
        }
        Out.push_back(R);
    }
    return Out;
}

// Renders every page at 72 dpi; PostScript on a page of the given size.
std::vector<TRgba> Render(const QString &File, int PageW = 0, int PageH = 0)
{
    QStringList Args{"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72"};
    if (PageW > 0)
        Args << QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(PageW)
             << QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(PageH) << "-dFIXEDMEDIA";
    Args << "-sOutputFile=-" << File;
    std::vector<uint8_t> Out;
    QString Error;
    EXPECT_TRUE(RunTool(QStringLiteral("gs"), Args, &Out, Error)) << Error.toStdString();
    return ParsePpms(Out);
}

void QpdfCheck(const QString &File)
{
    std::vector<uint8_t> Out;
    QString Error;
    EXPECT_TRUE(RunTool(QStringLiteral("qpdf"), {"--check", File}, &Out, Error)) << Error.toStdString();
}

void Save(TMemoryStream &S, const QString &File)
{
    WriteFileBytes(File, StreamBytes(S));
}

} // namespace

// ---- Object model ----

TEST(PdfObjects, TextOfEachKind)
{
    // Numbers stay locale-free even under a comma locale (C++ streams; the C
    // library's comma locales are not installed everywhere).
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale Saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    struct {
        TPxPDFObject *O;
        const char *Want;
    } Cases[] = {
        {new TPxPDFNameObject("Type"), "/Type"},
        {new TPxPDFNameObject("A b#"), "/A#20b#23"},
        {new TPxPDFStringObject("a(b)c\\"), "(a\\(b\\)c\\\\)"},
        {new TPxPDFStringObject("x\ry\n\t\b\f"), "(x\\ry\\n\\t\\b\\f)"},
        {new TPxPDFNumericObject(-1), "-1"},
        {new TPxPDFNumericObject(0.5), "0.5"},
        {new TPxPDFNumericObject(595), "595"},
        {new TPxPDFNumericObject(1e21), "1000000000000000000000"},
        {new TPxPDFBooleanObject(false), "false"},
        {new TPxPDFRefObject(3), "3 0 R"},
    };
    for (auto &c : Cases) {
        EXPECT_EQ(Written(*c.O), c.Want);
        delete c.O;
    }
    std::locale::global(Saved);

    TPxPDFArrayObject A;
    A.Add(new TPxPDFNameObject("PDF"));
    A.Add(new TPxPDFNameObject("ImageB"));
    EXPECT_EQ(Written(A), "[/PDF /ImageB ]");
    TPxPDFDictionaryObject D;
    D.Add("Type", new TPxPDFNameObject("Page"));
    D.Add("Count", new TPxPDFNumericObject(2));
    EXPECT_EQ(Written(D), "<< /Type /Page\n/Count 2\n>>");
}

TEST(PdfObjects, StreamLengthAndSharedElements)
{
    TPxPDFStreamObject S("0123456789", 10);
    S.Dictionary().Put("Length", new TPxPDFNumericObject(99));
    EXPECT_EQ(Written(S), "<< /Length 10\n>>\nstream\n0123456789\nendstream");

    // A shared element outlives its container (ASan would report a use after free).
    auto *Shared = new TPxPDFNameObject("Kept");
    Shared->Shared = true;
    {
        TPxPDFDictionaryObject D;
        D.Add("A", Shared);
        auto *Inner = new TPxPDFArrayObject;
        Inner->Add(Shared);
        D.Add("B", Inner);
    }
    EXPECT_EQ(Written(*Shared), "/Kept");
    delete Shared;
}

TEST(PdfObjects, CrossReferenceTable)
{
    TPxPDFObjectList Objects;
    TPxPDFPageList Pages;
    PdfCreateCatalog(Objects);
    auto *Info = PdfRegisterObject(Objects, new TPxPDFDictionaryObject);
    PdfCreatePages(Objects, Pages);
    TMemoryStream S;
    const std::string Pad(1234, ' ');
    S.Write(Pad.data(), 1234);
    PdfWriteObjects(S, Objects);
    PdfWriteXrefAndTrailer(S, Objects, *Info);
    const std::string t = Text(S);
    EXPECT_NE(t.find("xref\n0 4\n0000000000 65535 f \n0000001234 00000 n \n"), std::string::npos) << t;
    EXPECT_NE(t.find("<< /Type /Catalog\n/Pages 3 0 R\n>>"), std::string::npos);
    EXPECT_NE(t.find("trailer\n<< /Size 4\n/Root 1 0 R\n/Info 2 0 R\n>>\nstartxref\n"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 6), "%%EOF\n");
    EXPECT_EQ(PdfPadLeft("12", 5, '0'), "00012");
}

// ---- PDF writer ----

TEST(PdfWriter, OnePageLayout)
{
    TPxBitmap B;
    MakeColour(B, 119, 100);
    TIOParamsVals P;
    P.PdfTitle.clear();
    P.PdfAuthor = "Me (x)";
    P.PdfSubject = WideToAnsi(QStringLiteral("中文"));
    TProgressFix F;
    TMemoryStream S;
    PdfEncodeStream(S, B, P, F.P);
    const std::string t = Text(S);
    EXPECT_EQ(t.rfind("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n", 0), 0u);
    for (int n = 1; n <= 7; ++n)
        EXPECT_NE(t.find("\n" + std::to_string(n) + " 0 obj\n"), std::string::npos) << n;
    EXPECT_EQ(t.find("8 0 obj"), std::string::npos);
    EXPECT_NE(t.find("/Size 8\n/Root 1 0 R\n/Info 7 0 R"), std::string::npos);
    EXPECT_NE(t.find("stream\nq\n595 0 0 500 0 342 cm\n/lm1 Do\nQ\nendstream"), std::string::npos);
    EXPECT_NE(t.find("<< /Type /XObject\n/Subtype /Image\n/Length 35700\n/ColorSpace /DeviceRGB\n"
                     "/BitsPerComponent 8\n/Width 119\n/Height 100\n>>"),
              std::string::npos);
    EXPECT_EQ(t.find("/Title"), std::string::npos);
    EXPECT_NE(t.find("/Author (Me \\(x\\))"), std::string::npos);
    EXPECT_NE(t.find("/Subject (\xFE\xFF\x4E\x2D\x65\x87)"), std::string::npos); // 中文 in UTF-16BE
    EXPECT_TRUE(std::regex_search(t, std::regex("/CreationDate \\(D:\\d{14}\\)")));
    EXPECT_EQ(P.BitsPerSample, 8);
    EXPECT_EQ(P.SamplesPerPixel, 3);
}

TEST(PdfWriter, TwoPagesShareResources)
{
    TPxBitmap B;
    MakeColour(B, 20, 10);
    TIOParamsVals P;
    TProgressFix F;
    auto Doc = PdfDocumentBegin();
    PdfDocumentAddPage(*Doc, B, P, F.P);
    PdfDocumentAddPage(*Doc, B, P, F.P);
    TMemoryStream S;
    PdfDocumentEnd(Doc, S, P);
    EXPECT_EQ(Doc, nullptr);
    const std::string t = Text(S);
    EXPECT_NE(t.find("/XObject << /lm1 3 0 R\n/lm2 6 0 R\n>>"), std::string::npos) << t.substr(0, 400);
    size_t n = 0;
    for (size_t at = t.find("/Resources 2 0 R"); at != std::string::npos; at = t.find("/Resources 2 0 R", at + 1))
        ++n;
    EXPECT_EQ(n, 2u);
    EXPECT_NE(t.find("/Kids [5 0 R 8 0 R ]\n/Count 2"), std::string::npos);
    std::unique_ptr<TPdfDocument> None;
    PdfDocumentEnd(None, S, P); // nothing happens
}

// Every coding of both picture kinds passes qpdf and renders back exactly
// (within the JPEG error for JPEG).
TEST(PdfWriter, EveryCodingRendersBack)
{
    QTemporaryDir Dir;
    struct {
        bool Mono;
        int Compression;
        const char *Filter;
        int Tolerance;
    } Cases[] = {
        {false, 0, nullptr, 0}, {false, 1, nullptr, 0},        {false, 2, nullptr, 0},
        {false, 3, nullptr, 0}, {false, 4, "/DCTDecode", 40},   {false, 5, "/LZWDecode", 0},
        {true, 0, nullptr, 0},  {true, 1, "[/RunLengthDecode ]", 0}, {true, 2, "/K -1", 0},
        {true, 3, "/K 1", 0},   {true, 4, "/K 1", 0},           {true, 5, "/LZWDecode", 0},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(testing::Message() << (c.Mono ? "mono " : "colour ") << c.Compression);
        TPxBitmap B;
        if (c.Mono)
            MakeMono(B, 61, 37);
        else if (c.Tolerance)
            MakeSmooth(B, 61, 37);
        else
            MakeColour(B, 61, 37);
        TIOParamsVals P;
        P.PdfCompression = uint8_t(c.Compression);
        P.PdfPaperWidth = 61;
        P.PdfPaperHeight = 37;
        P.JpegQuality = 95;
        TProgressFix F;
        TMemoryStream S;
        PdfEncodeStream(S, B, P, F.P);
        EXPECT_FALSE(F.Aborted());
        const std::string t = Text(S);
        if (c.Filter) {
            EXPECT_NE(t.find(c.Filter), std::string::npos);
        } else {
            EXPECT_EQ(t.find("/Filter"), std::string::npos);
        }
        if (c.Mono && c.Compression == 4) {
            EXPECT_EQ(P.PdfCompression, 3);
        }
        const QString File = Dir.filePath(QStringLiteral("c%1%2.pdf").arg(c.Mono).arg(c.Compression));
        Save(S, File);
        QpdfCheck(File);
        const std::vector<TRgba> Pages = Render(File);
        ASSERT_EQ(Pages.size(), 1u);
        EXPECT_LE(MaxDiff(Pages[0], FromBitmap(B), false), c.Tolerance);
    }
}

// ---- PostScript writer ----

TEST(PsWriter, HeaderPagesAndPageLines)
{
    TPxBitmap B;
    MakeColour(B, 119, 100);
    TIOParamsVals P;
    P.PsCompression = 0;
    TProgressFix F;
    P.PsTitle = "a\r\nshowpage";
    TMemoryStream S;
    auto Doc = PsDocumentBegin(S, P);
    EXPECT_NE(Text(S).find("%%Title: a  showpage\r\n"), std::string::npos);
    EXPECT_NE(Text(S).find("%%Pages: 0     \r\n"), std::string::npos);
    PsDocumentAddPage(*Doc, S, B, F.P, P);
    EXPECT_NE(Text(S).find("%%Pages: 1     \r\n"), std::string::npos);
    PsDocumentAddPage(*Doc, S, B, F.P, P);
    PsDocumentEnd(Doc, S);
    const std::string t = Text(S);
    EXPECT_NE(t.find("%%Pages: 2     \r\n%%BoundingBox: 0 0 594 841\r\n"), std::string::npos);
    EXPECT_NE(t.find("%%Page: 2 2\r\n0 842 translate\r\n595 -500 scale\r\n119 100 8\r\n[ 119 0 0 100 0 0 ]\r\n"
                     "/rstr 119 string def"),
              std::string::npos);
    EXPECT_NE(t.find("bstr readstring pop}\r\ntrue 3\r\n%%BeginData:      "), std::string::npos);
    EXPECT_TRUE(std::regex_search(t, std::regex("%%CreationDate: [A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n")));
    const std::string Tail = "%%EndData\r\nshowpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n";
    EXPECT_EQ(t.substr(t.size() - Tail.size()), Tail);

    // A 1-bit picture whose parameters say 8 bits still uses image with 1 bit.
    TPxBitmap M;
    MakeMono(M, 16, 4);
    P.BitsPerSample = 8;
    P.PsCompression = 1;
    TMemoryStream S2;
    PsEncodeStream(S2, M, P, F.P);
    const std::string m = Text(S2);
    EXPECT_NE(m.find("16 4 1\r\n"), std::string::npos);
    EXPECT_NE(m.find("<< /K -1 /BlackIs1 true /Columns 16 /Rows 4 "), std::string::npos);
    EXPECT_NE(m.find("\r\nimage\r\n"), std::string::npos);
    EXPECT_EQ(m.find("colorimage"), std::string::npos);
    EXPECT_EQ(P.BitsPerSample, 1);
}

TEST(PsWriter, EncodersOfTheFilters)
{
    // ASCII85: four zero bytes are one z; a last group of k bytes gives k + 1 characters.
    TMemoryStream S;
    TPsAscii85Writer A(S);
    const uint8_t Data[] = {0, 0, 0, 0, 'M', 'a', 'n', ' ', 'a'};
    A.WritePiece(Data, sizeof Data);
    EXPECT_EQ(Text(S), "z9jqo^@/~>\r\n");
    EXPECT_EQ(A.Characters(), 8);

    std::vector<uint8_t> Out;
    const uint8_t Run[] = {1, 2, 3, 3, 3, 3, 4};
    PsRunLengthEncode(Run, sizeof Run, Out);
    // The literal takes the first byte of the run that follows it.
    EXPECT_EQ(Out, (std::vector<uint8_t>{2, 1, 2, 3, 254, 3, 0, 4, 128}));
}

// Pages render through Ghostscript with the right count and pixels, for every
// coding (Mono 2: a grey JPEG).
TEST(PsWriter, RendersThroughGhostscript)
{
    QTemporaryDir Dir;
    for (int Mono = 0; Mono < 3; ++Mono)
        for (int Compression = 0; Compression <= 3; ++Compression) {
            if (Mono == 2 && Compression != 3)
                continue;
            SCOPED_TRACE(testing::Message() << Mono << " " << Compression);
            TPxBitmap B;
            if (Mono == 1)
                MakeMono(B, 45, 30);
            else if (Compression == 3)
                MakeSmooth(B, 45, 30);
            else
                MakeColour(B, 45, 30);
            TIOParamsVals P;
            P.PsCompression = uint8_t(Compression);
            P.PsPaperWidth = 45;
            P.PsPaperHeight = 30;
            P.JpegQuality = 95;
            if (Mono == 2) {
                P.JpegColorSpace = 1;
                B.SetPixelFormat(px8g);
                B.SetPixelFormat(px24RGB);
            }
            TProgressFix F;
            TMemoryStream S;
            auto Doc = PsDocumentBegin(S, P);
            for (int i = 0; i < 3; ++i)
                PsDocumentAddPage(*Doc, S, B, F.P, P);
            PsDocumentEnd(Doc, S);
            const QString File = Dir.filePath(QStringLiteral("p%1%2.ps").arg(Mono).arg(Compression));
            Save(S, File);
            const std::vector<TRgba> Pages = Render(File, 45, 30);
            ASSERT_EQ(Pages.size(), 3u);
            EXPECT_LE(MaxDiff(Pages[2], FromBitmap(B), false), Compression == 3 && Mono != 1 ? 40 : 0);
        }
}

// ---- The dispatcher's PDF collection ----

TEST(PdfCollection, PagesInOrderAndConversions)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("all.pdf");
    WriteFileBytes(File, {'o', 'l', 'd'});
    TPixKitIO IO;
    IO.EndPDFFile(); // nothing open: nothing happens
    ASSERT_NE(IO.BeginPDFFile(File), nullptr);
    const TPxRGB Colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        TPxBitmap &B = *IO.PxBitmap();
        B.Allocate(10 + i, 8, i == 1 ? px8g : px24RGB);
        B.Fill(Colours[i]);
        if (i == 2)
            B.AlphaChannel();
        IO.Params().PdfPaperWidth = 10 + i;
        IO.Params().PdfPaperHeight = 8;
        IO.AddPDFPage();
        EXPECT_FALSE(IO.Aborting);
        EXPECT_EQ(B.PixelFormat(), px24RGB);
    }
    // The old file stays until the document is written.
    EXPECT_EQ(ReadFileBytes(File), (std::vector<uint8_t>{'o', 'l', 'd'}));
    IO.EndPDFFile();
    EXPECT_EQ(IO.PdfDocument(), nullptr);
    QpdfCheck(File);
    const std::vector<TRgba> Pages = Render(File);
    ASSERT_EQ(Pages.size(), 3u);
    EXPECT_EQ(Pages[0].W, 10);
    EXPECT_EQ(Pages[2].W, 12);
    EXPECT_EQ(Pages[0].At(5, 5)[0], 255); // red first
    EXPECT_EQ(Pages[1].At(5, 5)[0], Pages[1].At(5, 5)[1]); // the grey picture of green
    EXPECT_EQ(Pages[1].At(5, 5)[2], Pages[1].At(5, 5)[1]);
    EXPECT_EQ(Pages[2].At(5, 5)[2], 255); // blue last
}

TEST(PdfCollection, OneBitPagesNoTargetAndDestruction)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("mono.pdf");
    {
        TPixKitIO IO;
        IO.BeginPDFFile(File);
        MakeMono(*IO.PxBitmap(), 33, 21);
        IO.AddPDFPage();
        EXPECT_EQ(IO.PxBitmap()->PixelFormat(), px1g);
        EXPECT_EQ(IO.Params().BitsPerSample, 1);
        TPxBitmap *Target = IO.PxBitmap();
        IO.AttachPxBitmap(nullptr);
        IO.Aborting = true;
        IO.AddPDFPage(); // no target: nothing added, the flag as it was
        EXPECT_TRUE(IO.Aborting);
        IO.AttachPxBitmap(Target);
    } // the destructor writes the open collection
    QpdfCheck(File);
    EXPECT_EQ(Render(File).size(), 1u);

    TPixKitIO IO;
    EXPECT_THROW(IO.BeginPDFFile(Dir.filePath("no/such/folder/x.pdf")), EFCreateError);
    EXPECT_EQ(IO.PdfDocument(), nullptr);
}

TEST(PdfCollection, EmptyPicturesWriteNoPage)
{
    TPxBitmap Empty(0, 0, px24RGB);
    TIOParamsVals P;
    for (int Ps = 0; Ps < 2; ++Ps) {
        TProgressFix F;
        TMemoryStream S;
        if (Ps)
            PsEncodeStream(S, Empty, P, F.P);
        else
            PdfEncodeStream(S, Empty, P, F.P);
        EXPECT_TRUE(F.Aborted());
        EXPECT_EQ(S.GetSize(), 0);
    }
    TProgressFix F;
    auto Doc = PdfDocumentBegin();
    PdfDocumentAddPage(*Doc, Empty, P, F.P);
    EXPECT_TRUE(F.Aborted());
    EXPECT_TRUE(Doc->Pages.empty());
}

TEST(PdfCollection, WritersThroughTheDispatcher)
{
    QTemporaryDir Dir;
    TPixKitIO IO;
    IO.PxBitmap()->Allocate(30, 20, px8g);
    IO.PxBitmap()->Fill(TPxRGB{90, 90, 90});
    IO.Params().PdfPaperWidth = IO.Params().PsPaperWidth = 30;
    IO.Params().PdfPaperHeight = IO.Params().PsPaperHeight = 20;
    IO.SaveToFile(Dir.filePath("a.pdf"));
    EXPECT_FALSE(IO.Aborting);
    IO.SaveToFile(Dir.filePath("a.ps"));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->PixelFormat(), px8g); // a save never changes the target
    QpdfCheck(Dir.filePath("a.pdf"));
    for (const QString &F : {Dir.filePath("a.pdf"), Dir.filePath("a.ps")}) {
        const std::vector<TRgba> Pages = F.endsWith("ps") ? Render(F, 30, 20) : Render(F);
        ASSERT_EQ(Pages.size(), 1u);
        EXPECT_EQ(Pages[0].At(3, 3)[0], 90);
    }
}
