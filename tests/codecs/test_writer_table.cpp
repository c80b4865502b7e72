// Every writer with the options of the parameter record that change a file's
// layout, from every kind of source picture, saved through the dispatcher and
// read back by independent programs (ImageMagick, libtiff, giflib, netpbm,
// OpenJPEG, Ghostscript, pngcheck, jpeginfo; tools/setup.sh installs them).
// A file must open in each of them, show the pixels that were saved (exact
// for lossless forms, within a stated mean for lossy ones and for colour
// reductions) and show what our own reader shows. A format whose reader tool
// is missing is skipped with a message.
#include "test_palette_tools.h"
#include "test_tiff_support.h"

#include "codecs/pixkitio.h"
#include "platform/icc/CmykProfile.h"
#include "processing/imageproc/pixkitproc_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace paltest;

namespace writertable {

constexpr int W = 61, H = 37; // an odd size: row padding and partial bytes show

enum class TSource { Photo, Grey, Palette, Bilevel, Alpha, Deep };
const TSource AllSources[] = {TSource::Photo, TSource::Grey,  TSource::Palette,
                              TSource::Bilevel, TSource::Alpha, TSource::Deep};

const char *SourceName(TSource K)
{
    switch (K) {
    case TSource::Photo: return "photo";
    case TSource::Grey: return "grey";
    case TSource::Palette: return "palette";
    case TSource::Bilevel: return "1-bit";
    case TSource::Alpha: return "alpha";
    case TSource::Deep: return "16-bit";
    }
    return "?";
}

// Smooth colours with a few hard edges; with alpha from 0 to 255; 16 bits a
// sample for the deep kind.
void MakeSource(TSource K, TPxBitmap &B)
{
    auto Colour = [](int x, int y) {
        TPxRGB c;
        c.r = uint8_t(x * 255 / (W - 1));
        c.g = uint8_t(y * 255 / (H - 1));
        c.b = uint8_t(x < W / 2 ? 40 + y * 3 : 220 - x);
        return c;
    };
    switch (K) {
    case TSource::Photo:
    case TSource::Alpha:
        B.Allocate(W, H, px24RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TPxRGB c = Colour(x, y);
                uint8_t *p = B.ScanLine(y) + 3 * x;
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
            }
        if (K == TSource::Alpha)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    B.AlphaChannel().ScanLine(y)[x] = uint8_t(x < 8 ? 0 : x > 50 ? 255 : (x * 5 + y * 3) & 255);
        break;
    case TSource::Grey:
        B.Allocate(W, H, px8g);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                B.ScanLine(y)[x] = uint8_t(x * 4 + y * 7);
        break;
    case TSource::Palette: {
        B.Allocate(W, H, px8p);
        const std::vector<TPxRGB> Colours = DistinctColours(16);
        B.Palette() = Colours;
        B.SetPaletteLength(16);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                B.ScanLine(y)[x] = uint8_t((x / 5 + y / 4) % 16);
        break;
    }
    case TSource::Bilevel:
        B.Allocate(W, H, px1g);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((x - 30) * (x - 30) + (y - 18) * (y - 18) < 200 || (x + y) % 9 == 0)
                    B.ScanLine(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
    case TSource::Deep:
        B.Allocate(W, H, px48RGB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto *p = reinterpret_cast<uint16_t *>(B.ScanLine(y)) + 3 * x;
                p[0] = uint16_t(x * 1000 + 77);
                p[1] = uint16_t(65535 - y * 1700);
                p[2] = uint16_t((x * y * 31) & 0xFFFF);
            }
        break;
    }
}

// ---- Reading by other programs ----

struct TRun {
    bool Started = false;
    int Exit = -1;
    std::vector<uint8_t> Out;
    QString Err;
};

// The one runner of the outside readers.
TRun RunReader(const QString &Program, const QStringList &Args)
{
    TRun R;
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForStarted(10000))
        return R;
    R.Started = true;
    P.closeWriteChannel();
    QByteArray Out;
    while (!P.waitForFinished(100))
        Out += P.readAllStandardOutput();
    Out += P.readAllStandardOutput();
    R.Out.assign(Out.begin(), Out.end());
    R.Err = QString::fromLocal8Bit(P.readAllStandardError());
    R.Exit = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    return R;
}

bool HaveTool(const QString &Program)
{
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

// A binary PNM or PAM picture (maximum up to 65535) as RGBA.
bool ParsePnm(const std::vector<uint8_t> &D, TRgba &Out)
{
    size_t p = 0;
    auto Space = [&] {
        for (;;) {
            while (p < D.size() && std::isspace(D[p]))
                ++p;
            if (p < D.size() && D[p] == '#')
                while (p < D.size() && D[p] != '\n')
                    ++p;
            else
                return;
        }
    };
    auto Number = [&] {
        Space();
        long v = 0;
        while (p < D.size() && std::isdigit(D[p]))
            v = v * 10 + (D[p++] - '0');
        return int(v);
    };
    if (D.size() < 3 || D[0] != 'P')
        return false;
    const char Kind = char(D[1]);
    p = 2;
    int w = 0, h = 0, Max = 1, Depth = 1;
    if (Kind == '7') {
        for (;;) {
            Space();
            std::string Key;
            while (p < D.size() && !std::isspace(D[p]))
                Key += char(D[p++]);
            if (Key == "ENDHDR")
                break;
            if (Key.empty())
                return false;
            if (Key == "TUPLTYPE") {
                while (p < D.size() && D[p] != '\n')
                    ++p;
                continue;
            }
            const int v = Number();
            if (Key == "WIDTH")
                w = v;
            else if (Key == "HEIGHT")
                h = v;
            else if (Key == "DEPTH")
                Depth = v;
            else if (Key == "MAXVAL")
                Max = v;
        }
        ++p;
    } else {
        w = Number();
        h = Number();
        if (Kind != '4')
            Max = Number();
        ++p;
        Depth = Kind == '6' ? 3 : 1;
        if (Kind != '4' && Kind != '5' && Kind != '6')
            return false;
    }
    if (w <= 0 || h <= 0 || Max <= 0 || Max > 65535 || Depth < 1 || Depth > 4)
        return false;
    Out.W = w;
    Out.H = h;
    Out.Px.assign(size_t(w) * h * 4, 255);
    const int Bytes = Max > 255 ? 2 : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *d = Out.Px.data() + (size_t(y) * w + x) * 4;
            if (Kind == '4') {
                const size_t At = p + size_t(y) * ((w + 7) / 8) + x / 8;
                if (At >= D.size())
                    return false;
                d[0] = d[1] = d[2] = (D[At] >> (7 - (x & 7))) & 1 ? 0 : 255;
                continue;
            }
            uint8_t v[4] = {};
            for (int c = 0; c < Depth; ++c) {
                const size_t At = p + ((size_t(y) * w + x) * Depth + c) * Bytes;
                if (At + Bytes > D.size())
                    return false;
                const int s = Bytes == 2 ? D[At] << 8 | D[At + 1] : D[At];
                v[c] = uint8_t((s * 255 + Max / 2) / Max);
            }
            if (Depth <= 2) {
                d[0] = d[1] = d[2] = v[0];
                if (Depth == 2)
                    d[3] = v[1];
            } else {
                d[0] = v[0], d[1] = v[1], d[2] = v[2];
                if (Depth == 4)
                    d[3] = v[3];
            }
        }
    return true;
}

// A reader: decodes File into Out, or says why it could not.
struct TReader {
    const char *Name;
    QString Tool; // the program that must be there
    std::function<bool(const QString &File, TRgba &Out, QString &Why)> Decode;
    bool ShowsAlpha = true;
};

bool ViaStdout(const QString &Program, const QStringList &Args, TRgba &Out, QString &Why)
{
    const TRun R = RunReader(Program, Args);
    if (R.Exit != 0) {
        Why = Program + " failed: " + R.Err;
        return false;
    }
    if (!ParsePnm(R.Out, Out)) {
        Why = Program + " gave no picture";
        return false;
    }
    return true;
}

TReader ImageMagick(const QString &Suffix = QString())
{
    return {"ImageMagick", "convert", [Suffix](const QString &File, TRgba &Out, QString &Why) {
                return ViaStdout("convert", {File + Suffix, "-colorspace", "sRGB", "-depth", "8", "pam:-"}, Out, Why);
            }};
}

TReader Netpbm(const QString &Program)
{
    return {"netpbm", Program, [Program](const QString &File, TRgba &Out, QString &Why) {
                return ViaStdout(Program, {File}, Out, Why);
            },
            false};
}

// libtiff: tiffinfo must read every directory without a warning, and
// tiff2rgba gives the pixels (colours premultiplied), which are compared
// with Pixels.
TReader Libtiff(bool Pixels = true)
{
    return {"libtiff", "tiff2rgba", [Pixels](const QString &File, TRgba &Out, QString &Why) {
                const TRun Info = RunReader("tiffinfo", {"-D", File});
                if (Info.Exit != 0 || !Info.Err.trimmed().isEmpty()) {
                    Why = "tiffinfo: " + Info.Err;
                    return false;
                }
                int w = 0, h = 0;
                tifftest::Bytes Rgba;
                if (!tifftest::LibtiffRgba(File, w, h, Rgba)) {
                    Why = "tiff2rgba refused the file";
                    return false;
                }
                if (!Pixels)
                    return true;
                Out.W = w;
                Out.H = h;
                Out.Px.assign(Rgba.begin(), Rgba.end());
                // Back from premultiplied colours.
                for (size_t i = 0; i < Out.Px.size(); i += 4) {
                    const int a = Out.Px[i + 3];
                    for (int c = 0; c < 3; ++c)
                        Out.Px[i + c] = a ? uint8_t(std::min(255, (Out.Px[i + c] * 255 + a / 2) / a)) : 0;
                }
                return true;
            }};
}

// A checker that passes or fails a file without giving pixels.
// With MustSay, its output must hold that word and neither ERROR nor WARNING.
TReader Checker(const char *Name, const QString &Program, const QStringList &Args, const char *MustSay = nullptr)
{
    return {Name, Program, [=](const QString &File, TRgba &, QString &Why) {
                const TRun R = RunReader(Program, Args + QStringList{File});
                const QString Text = QString::fromLocal8Bit(QByteArray(reinterpret_cast<const char *>(R.Out.data()),
                                                                       qsizetype(R.Out.size())));
                const QStringList Words = Text.split(QRegularExpression("\\s+"));
                if (R.Exit != 0 || (MustSay && (!Words.contains(QLatin1String(MustSay)) || Words.contains("ERROR") ||
                                                Words.contains("WARNING")))) {
                    Why = Program + ": " + Text + R.Err;
                    return false;
                }
                return true;
            }};
}

// Ghostscript renders a page the picture's size at 72 dpi.
TReader Ghostscript()
{
    return {"Ghostscript", "gs", [](const QString &File, TRgba &Out, QString &Why) {
                return ViaStdout("gs",
                                 {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw", "-r72",
                                  QStringLiteral("-dDEVICEWIDTHPOINTS=%1").arg(W),
                                  QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(H), "-dFIXEDMEDIA",
                                  "-sOutputFile=-", File},
                                 Out, Why);
            },
            false};
}

TReader OpenJpeg()
{
    return {"OpenJPEG", "opj_decompress", [](const QString &File, TRgba &Out, QString &Why) {
                const QString Png = File + ".opj.png";
                const TRun R = RunReader("opj_decompress", {"-quiet", "-i", File, "-o", Png});
                if (R.Exit != 0 || !QFile::exists(Png)) {
                    Why = "opj_decompress failed: " + R.Err;
                    return false;
                }
                return ViaStdout("convert", {Png, "-depth", "8", "pam:-"}, Out, Why);
            }};
}

// ---- What a file must show ----

// What the written form holds of a source.
enum class TForm {
    Full,    // 8-bit colour (or more)
    Pal256,  // up to 256 colours (palette or grey levels)
    Pal16,   // up to 16 colours
    Pal4,    // up to 4 colours
    Grey,    // grey levels of the colours
    Bilevel, // two colours
};
enum class TAlphaKeep { None, Full, Binary };
// Mean difference allowed for JPEG: hard edges of saturated colours lose
// most in its subsampled colour (a picture shown inverted is off by 100).
constexpr int Lossy = 14;

struct TRow {
    const char *Name;
    std::function<void(TIOParamsVals &)> Set;
    TForm Form = TForm::Full;
    TAlphaKeep Alpha = TAlphaKeep::None;
    int LossyMean = 0; // 0: lossless; else the largest mean difference allowed
    // Checks of the written bytes (tags, markers), when the row has any.
    std::function<void(const QString &File)> Check = nullptr;
    // Why our reader is not compared, when it is not.
    const char *OursNotCompared = nullptr;
};

// The pixels the form shows of the source, or false when the form does not
// say which (a reduction of a picture with more colours than it holds).
bool Expected(const TRgba &Src, TSource K, const TRow &Row, TRgba &Out, bool &Exact)
{
    Out = Src;
    Exact = true;
    const bool FewColours = K == TSource::Grey || K == TSource::Palette || K == TSource::Bilevel;
    switch (Row.Form) {
    case TForm::Full: break;
    case TForm::Pal256: Exact = FewColours; break;
    // Grey pictures reduce to the quantizer's ramp 0, 16, ... 240: white is not kept.
    case TForm::Pal16: Exact = K == TSource::Palette; break;
    case TForm::Pal4: Exact = false; break;
    case TForm::Grey:
        Exact = K == TSource::Grey || K == TSource::Bilevel;
        for (size_t i = 0; i < Out.Px.size(); i += 4) {
            const int g = PxRGBToGray(TPxRGB{Out.Px[i + 2], Out.Px[i + 1], Out.Px[i]});
            Out.Px[i] = Out.Px[i + 1] = Out.Px[i + 2] = uint8_t(g);
        }
        break;
    case TForm::Bilevel:
        if (K != TSource::Bilevel)
            return false;
        break;
    }
    for (size_t i = 0; i < Out.Px.size(); i += 4) {
        uint8_t &a = Out.Px[i + 3];
        a = Row.Alpha == TAlphaKeep::None ? 255 : Row.Alpha == TAlphaKeep::Binary ? (a == 255 ? 255 : 0) : a;
    }
    return true;
}

// Largest and mean difference of colours (premultiplied by alpha, so that
// colours under transparency do not count) and alpha.
struct TDiff {
    int Max = -1;
    double Mean = 0;
};
TDiff Compare(const TRgba &A, const TRgba &B)
{
    TDiff D;
    if (A.W != B.W || A.H != B.H)
        return D;
    D.Max = 0;
    double Sum = 0;
    for (size_t i = 0; i < A.Px.size(); i += 4) {
        const int aa = A.Px[i + 3], ba = B.Px[i + 3];
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(A.Px[i + c] * aa - B.Px[i + c] * ba) / 255;
            D.Max = std::max(D.Max, d);
            Sum += d;
        }
        D.Max = std::max(D.Max, std::abs(aa - ba));
        Sum += std::abs(aa - ba);
    }
    D.Mean = Sum / (double(A.W) * A.H * 4);
    return D;
}

QString Describe(const TDiff &D)
{
    return D.Max < 0 ? QStringLiteral("other size") : QStringLiteral("max %1, mean %2").arg(D.Max).arg(D.Mean, 0, 'f', 2);
}

// Saves every source with every row and reads each file back.
void RunTable(const char *Ext, const std::vector<TRow> &Rows, const std::vector<TReader> &Readers, bool OurReader = true)
{
    for (const TReader &R : Readers)
        if (!HaveTool(R.Tool))
            GTEST_SKIP() << R.Tool.toStdString() << " is missing (tools/setup.sh installs it): " << Ext
                         << " files are not read back";
    const TCmykProfileOff Formulas; // the readers show CMYK by the plain formulas
    QTemporaryDir Dir;
    // OVIX_KEEP_WRITER_TABLE keeps the files for a look with the tools.
    Dir.setAutoRemove(qEnvironmentVariableIsEmpty("OVIX_KEEP_WRITER_TABLE"));
    for (const TRow &Row : Rows)
        for (TSource K : AllSources) {
            const std::string Trace = std::string(Ext) + " " + Row.Name + " from the " + SourceName(K) + " picture";
            SCOPED_TRACE(Trace);
            TPxBitmap Src;
            MakeSource(K, Src);
            const QString File = Dir.filePath(QStringLiteral("%1-%2.%3").arg(Row.Name, SourceName(K), Ext));
            {
                TPixKitIO Out;
                Out.PxBitmap()->Assign(Src);
                Out.Params().PsPaperWidth = Out.Params().PdfPaperWidth = W;
                Out.Params().PsPaperHeight = Out.Params().PdfPaperHeight = H;
                if (Row.Set)
                    Row.Set(Out.Params());
                try {
                    Out.SaveToFile(File);
                } catch (const std::exception &E) {
                    ADD_FAILURE() << "save raised: " << E.what();
                    continue;
                }
                if (Out.Aborting) {
                    ADD_FAILURE() << "save refused";
                    continue;
                }
            }
            if (Row.Check)
                Row.Check(File);
            TRgba Want;
            bool Exact = true;
            const bool Known = Expected(FromBitmap(Src), K, Row, Want, Exact);
            TRgba Ours;
            bool HaveOurs = false;
            if (OurReader && !Row.OursNotCompared) {
                TPixKitIO In;
                In.Params().BmpHandleAlpha = true;
                In.LoadFromFile(File);
                if (In.Aborting)
                    ADD_FAILURE() << "our reader refused the file";
                else
                    Ours = FromBitmap(*In.PxBitmap()), HaveOurs = true;
            }
            for (const TReader &R : Readers) {
                TRgba Theirs;
                QString Why;
                if (!R.Decode(File, Theirs, Why)) {
                    ADD_FAILURE() << R.Name << " cannot read the file: " << Why.toStdString();
                    continue;
                }
                if (Theirs.Px.empty())
                    continue; // a checker
                // A reader that shows no alpha is compared on colours alone.
                auto Opaque = [&R](TRgba P) {
                    if (!R.ShowsAlpha)
                        for (size_t i = 3; i < P.Px.size(); i += 4)
                            P.Px[i] = 255;
                    return P;
                };
                if (Known) {
                    const TDiff D = Compare(Opaque(Want), Theirs);
                    const bool Lossy = Row.LossyMean > 0 || !Exact;
                    // Colour reductions of many colours: close on average.
                    const double Mean =
                        Exact ? Row.LossyMean : std::max<double>(Row.LossyMean, Row.Form == TForm::Pal16 || Row.Form == TForm::Pal4 ? 40 : 14);
                    const int Tol = K == TSource::Deep ? 1 : 0;
                    if (Lossy ? !(D.Max >= 0 && D.Mean <= Mean) : !(D.Max >= 0 && D.Max <= Tol))
                        ADD_FAILURE() << R.Name << " shows other pixels than were saved: " << Describe(D).toStdString();
                }
                if (HaveOurs) {
                    const TDiff D = Compare(Opaque(Ours), Theirs);
                    if (Row.LossyMean > 0 ? !(D.Max >= 0 && D.Mean <= 2) : !(D.Max >= 0 && D.Max <= 1))
                        ADD_FAILURE() << R.Name << " and our reader disagree: " << Describe(D).toStdString();
                }
            }
        }
}

// Directory 0 of a TIFF file.
tifftest::TDir TiffDir(const QString &File)
{
    tifftest::TDir D;
    EXPECT_TRUE(tifftest::ReadDir(tifftest::ReadFile(File), 0, D));
    return D;
}

std::function<void(TIOParamsVals &)> Tiff(int Bits, int Samples, int Compression, int Photometric = 2,
                                          int JpegColorSpace = 2)
{
    return [=](TIOParamsVals &P) {
        P.BitsPerSample = Bits;
        P.SamplesPerPixel = Samples;
        P.TiffCompression = uint8_t(Compression);
        P.TiffPhotometInterpret = uint8_t(Photometric);
        P.TiffJpegColorSpace = uint8_t(JpegColorSpace);
    };
}

std::function<void(TIOParamsVals &)> Depth(int Bits, int Samples, std::function<void(TIOParamsVals &)> More = nullptr)
{
    return [=](TIOParamsVals &P) {
        P.BitsPerSample = Bits;
        P.SamplesPerPixel = Samples;
        if (More)
            More(P);
    };
}

} // namespace writertable

using namespace writertable;

TEST(WriterTable, Tiff)
{
    using F = TForm;
    using A = TAlphaKeep;
    auto Compression = [](int Code) {
        return [Code](const QString &File) { EXPECT_EQ(TiffDir(File).Get(259, -1), Code); };
    };
    const std::vector<TRow> Rows{
        {"none", Tiff(8, 3, 0), F::Full, A::Full},
        {"lzw", Tiff(8, 3, 5), F::Full, A::Full},
        {"packbits", Tiff(8, 3, 8), F::Full, A::Full},
        {"deflate", Tiff(8, 3, 9), F::Full, A::Full, 0, Compression(8)},
        {"jpeg-rgb", Tiff(8, 3, 7, 2, 0), F::Full, A::None, Lossy},
        {"jpeg-grey", Tiff(8, 3, 7, 2, 1), F::Grey, A::None, Lossy},
        {"jpeg-ycbcr", Tiff(8, 3, 7, 2, 2), F::Full, A::None, Lossy},
        {"jpeg-cmyk", Tiff(8, 3, 7, 2, 3), F::Full, A::None, Lossy},
        {"jpeg-ycck", Tiff(8, 3, 7, 2, 4), F::Full, A::None, Lossy},
        {"old-jpeg", Tiff(8, 3, 6), F::Full, A::None, Lossy, Compression(7)},
        {"bilevel", Tiff(1, 1, 0), F::Bilevel},
        {"bilevel-mh", Tiff(1, 1, 1), F::Bilevel},
        {"bilevel-g3", Tiff(1, 1, 2), F::Bilevel, A::None, 0,
         [](const QString &File) { EXPECT_FALSE(TiffDir(File).Has(293)) << "T6Options in a G3 file"; }},
        {"bilevel-g3-2d", Tiff(1, 1, 3), F::Bilevel},
        {"bilevel-g4", Tiff(1, 1, 4), F::Bilevel},
        {"bilevel-lzw", Tiff(1, 1, 5), F::Bilevel},
        {"bilevel-jpeg", Tiff(1, 1, 7), F::Bilevel, A::None, Lossy},
        {"four-bits", Tiff(4, 1, 0), F::Pal16},
        {"four-bits-lzw", Tiff(4, 1, 5), F::Pal16},
        {"one-sample", Tiff(8, 1, 0), F::Pal256},
        {"one-sample-deflate", Tiff(8, 1, 9), F::Pal256},
        {"one-sample-16", Tiff(16, 1, 0), F::Pal256},
        {"two-bits", Tiff(2, 1, 0), F::Pal4},
        {"two-samples", Tiff(8, 2, 5), F::Full, A::Full},
        {"cmyk", Tiff(8, 3, 0, 5), F::Full, A::None, 2},
        {"cmyk-lzw", Tiff(8, 3, 5, 5), F::Full, A::None, 2},
    };
    RunTable("tif", Rows, {ImageMagick(), Libtiff()});
    // libtiff turns CIELab into colours by an approximation of its own (off
    // by up to 80): it must read these files, ImageMagick shows their pixels.
    RunTable("tif", {{"cielab", Tiff(8, 3, 0, 7), F::Full, A::Full, 2}, {"cielab-lzw", Tiff(8, 3, 5, 7), F::Full, A::Full, 2}},
             {ImageMagick(), Libtiff(false)});
}

// A picture saved as TIFF with the parameters of a CIELab TIFF source (as
// the view window and the batch save with a source file) shows as it was,
// with its alpha too.
TEST(WriterTable, TiffFromCielabSource)
{
    if (!HaveTool("convert") || !HaveTool("tiff2rgba"))
        GTEST_SKIP() << "ImageMagick or libtiff is missing (tools/setup.sh installs them)";
    QTemporaryDir Dir;
    const QString Pam = Dir.filePath("source.pam"), Lab = Dir.filePath("lab.tif"), Out = Dir.filePath("out.tif");
    {
        TPxBitmap Photo;
        MakeSource(TSource::Photo, Photo);
        WritePam(Pam, Photo, false);
        ASSERT_EQ(RunReader("convert", {Pam, "-colorspace", "Lab", "-compress", "none", Lab}).Exit, 0);
    }
    for (TSource K : {TSource::Photo, TSource::Alpha}) {
        SCOPED_TRACE(SourceName(K));
        TPxBitmap Src;
        MakeSource(K, Src);
        TPixKitIO IO;
        IO.ReadParamsFromFile(Lab);
        ASSERT_EQ(IO.Params().TiffPhotometInterpret, 7);
        IO.PxBitmap()->Assign(Src);
        IO.SaveToFile(Out);
        ASSERT_FALSE(IO.Aborting);
        TRgba Want = FromBitmap(Src), Theirs;
        QString Why;
        for (const TReader &R : {ImageMagick(), Libtiff(false)}) {
            ASSERT_TRUE(R.Decode(Out, Theirs, Why)) << R.Name << ": " << Why.toStdString();
            if (Theirs.Px.empty())
                continue;
            const TDiff D = Compare(Want, Theirs);
            EXPECT_TRUE(D.Max >= 0 && D.Mean <= 2) << R.Name << ": " << Describe(D).toStdString();
        }
        TPixKitIO Back;
        Back.LoadFromFile(Out);
        ASSERT_FALSE(Back.Aborting);
        const TDiff D = Compare(Want, FromBitmap(*Back.PxBitmap()));
        EXPECT_TRUE(D.Max >= 0 && D.Mean <= 2) << "our reader: " << Describe(D).toStdString();
    }
}

TEST(WriterTable, Targa)
{
    using F = TForm;
    using A = TAlphaKeep;
    auto Tga = [](int Bits, int Samples, bool Rle, bool Grey = false) {
        return Depth(Bits, Samples, [=](TIOParamsVals &P) {
            P.TgaCompressed = Rle;
            P.TgaGrayLevel = Grey;
        });
    };
    const std::vector<TRow> Rows{
        {"rle", Tga(8, 3, true), F::Full, A::Full},
        {"raw", Tga(8, 3, false), F::Full, A::Full},
        {"palette", Tga(8, 1, true), F::Pal256},
        {"palette-raw", Tga(8, 1, false), F::Pal256},
        {"grey", Tga(8, 1, true, true), F::Grey},
        {"four-bits", Tga(4, 1, false), F::Pal16},
        {"one-bit", Tga(1, 1, false), F::Bilevel},
        {"two-bits", Tga(2, 1, true), F::Full, A::Full},
        {"two-samples", Tga(8, 2, true), F::Full, A::Full},
    };
    RunTable("tga", Rows, {ImageMagick(), Netpbm("tgatoppm")});
}

TEST(WriterTable, Gif)
{
    using F = TForm;
    using A = TAlphaKeep;
    const std::vector<TRow> Rows{
        {"eight-bits", Depth(8, 1), F::Pal256, A::Binary},
        {"four-bits", Depth(4, 1), F::Pal16, A::Binary},
        {"one-bit", Depth(1, 1), F::Bilevel},
        {"interlaced", Depth(8, 1, [](TIOParamsVals &P) { P.GifInterlaced = true; }), F::Pal256, A::Binary},
        {"comment", Depth(8, 1, [](TIOParamsVals &P) { P.GifComments.Add("saved by the table test"); }), F::Pal256,
         A::Binary,  0,
         [](const QString &File) {
             const TRun R = RunReader("giftext", {File});
             EXPECT_NE(QByteArray(reinterpret_cast<const char *>(R.Out.data()), qsizetype(R.Out.size()))
                           .indexOf("saved by the tab"), // giftext shows 16 bytes a line
                       -1);
         }},
        {"version-87a", Depth(8, 1, [](TIOParamsVals &P) { P.GifVersion = "GIF87a"; }), F::Pal256, A::Binary},
    };
    RunTable("gif", Rows, {ImageMagick(), Checker("giflib", "giftext", {})});
}

TEST(WriterTable, Bmp)
{
    using F = TForm;
    using A = TAlphaKeep;
    auto Bmp = [](int Version, int Bits, int Samples, int Rle = 0, bool Alpha = false) {
        return Depth(Bits, Samples, [=](TIOParamsVals &P) {
            P.BmpVersion = uint8_t(Version);
            P.BmpCompression = uint8_t(Rle);
            P.BmpHandleAlpha = Alpha;
        });
    };
    const std::vector<TRow> Rows{
        {"v1-24", Bmp(1, 8, 3), F::Full},
        {"v1-alpha", Bmp(1, 8, 3, 0, true), F::Full, A::Full},
        {"v1-8", Bmp(1, 8, 1), F::Pal256},
        {"v1-8-rle", Bmp(1, 8, 1, 1), F::Pal256},
        {"v1-4", Bmp(1, 4, 1), F::Pal16},
        {"v1-4-rle", Bmp(1, 4, 1, 1), F::Pal16},
        {"v1-1", Bmp(1, 1, 1), F::Bilevel},
        {"v1-two-bits", Bmp(1, 2, 1), F::Pal256},
        {"v1-two-samples", Bmp(1, 8, 2), F::Full},
        {"v2-24", Bmp(2, 8, 3), F::Full},
        {"v2-alpha", Bmp(2, 8, 3, 0, true), F::Full, A::Full},
        {"v2-8", Bmp(2, 8, 1, 1), F::Pal256},
        {"v2-4", Bmp(2, 4, 1), F::Pal16},
        {"v2-1", Bmp(2, 1, 1), F::Bilevel},
        {"v3-24", Bmp(3, 8, 3), F::Full},
        {"v3-8", Bmp(3, 8, 1), F::Pal256},
        {"v3-8-rle", Bmp(3, 8, 1, 1), F::Pal256},
        {"v3-4", Bmp(3, 4, 1), F::Pal16},
        {"v3-1", Bmp(3, 1, 1), F::Bilevel},
    };
    RunTable("bmp", Rows, {ImageMagick(), Netpbm("bmptopnm")});
}

TEST(WriterTable, Psd)
{
    const std::vector<TRow> Rows{{"document", nullptr, TForm::Full, TAlphaKeep::Full}};
    RunTable("psd", Rows, {ImageMagick("[0]")});
}

TEST(WriterTable, Pcx)
{
    using F = TForm;
    auto Pcx = [](int Version, int Bits, int Samples, bool Rle = true) {
        return Depth(Bits, Samples, [=](TIOParamsVals &P) {
            P.PcxVersion = Version;
            P.PcxCompression = Rle;
        });
    };
    const std::vector<TRow> Rows{
        {"v5-24", Pcx(5, 8, 3), F::Full},
        {"v5-24-raw", Pcx(5, 8, 3, false), F::Full},
        {"v5-8", Pcx(5, 8, 1), F::Pal256},
        {"v5-4", Pcx(5, 4, 1), F::Pal16},
        {"v3-8", Pcx(3, 8, 1), F::Pal256},
        {"v3-4", Pcx(3, 4, 1), F::Pal16},
        {"v2-8", Pcx(2, 8, 1), F::Pal256},
        {"v0-24", Pcx(0, 8, 3), F::Full},
        {"two-bits", Pcx(5, 2, 1), F::Full},
        {"two-samples", Pcx(5, 8, 2), F::Full},
    };
    RunTable("pcx", Rows, {ImageMagick(), Netpbm("pcxtoppm")});
    // ImageMagick shows every 1-bit PCX inverted, whatever its palette says
    // (netpbm's own files too): netpbm alone reads these.
    RunTable("pcx", {{"v5-1", Pcx(5, 1, 1), F::Bilevel}, {"v2-1", Pcx(2, 1, 1), F::Bilevel}}, {Netpbm("pcxtoppm")});
}

TEST(WriterTable, PostScriptAndPdf)
{
    using F = TForm;
    auto Ps = [](int Compression) { return [=](TIOParamsVals &P) { P.PsCompression = uint8_t(Compression); }; };
    auto Pdf = [](int Compression) { return [=](TIOParamsVals &P) { P.PdfCompression = uint8_t(Compression); }; };
    // Colour goes as written; a 1-bit picture stays two colours.
    RunTable("ps",
             {{"runlength", Ps(0)}, {"g4", Ps(1)}, {"g3", Ps(2)}, {"jpeg", Ps(3), F::Full, TAlphaKeep::None, Lossy},
              {"four", Ps(4)}},
             {Ghostscript()}, false);
    RunTable("pdf",
             {{"none", Pdf(0)}, {"runlength", Pdf(1)}, {"g4", Pdf(2)}, {"jpeg", Pdf(3), F::Full, TAlphaKeep::None, Lossy},
              {"four", Pdf(4), F::Full, TAlphaKeep::None, Lossy}},
             {Ghostscript()}, false);
}

TEST(WriterTable, Png)
{
    using F = TForm;
    using A = TAlphaKeep;
    const std::vector<TRow> Rows{
        {"rgb", Depth(8, 3), F::Full, A::Full},
        {"interlaced", Depth(8, 3, [](TIOParamsVals &P) { P.PngInterlaced = true; }), F::Full, A::Full},
        {"one-bit", Depth(1, 1), F::Bilevel},
        {"one-sample", Depth(8, 1), F::Pal256, A::Binary},
        {"one-sample-16", Depth(16, 1), F::Pal256, A::Binary},
        {"two-bits", Depth(2, 1), F::Pal4, A::Binary},
        {"two-samples", Depth(8, 2), F::Full, A::Full},
    };
    RunTable("png", Rows, {ImageMagick(), Checker("pngcheck", "pngcheck", {"-q"})});
}

TEST(WriterTable, Jpeg)
{
    using F = TForm;
    using A = TAlphaKeep;
    auto Jpeg = [](int Space, bool Progressive = false) {
        return [=](TIOParamsVals &P) {
            P.JpegColorSpace = uint8_t(Space);
            P.JpegProgressive = Progressive;
            P.JpegQuality = 90;
        };
    };
    // CMYK and YCCK carry no JFIF header, which allows 1 or 3 components only.
    auto NoJfif = [](const QString &File) {
        const std::vector<uint8_t> D = ReadFileBytes(File);
        ASSERT_GT(D.size(), 20u);
        EXPECT_FALSE(D[2] == 0xFF && D[3] == 0xE0 && std::memcmp(&D[6], "JFIF", 4) == 0);
    };
    const std::vector<TRow> Rows{
        {"ycbcr", Jpeg(2), F::Full, A::None, Lossy},
        {"progressive", Jpeg(2, true), F::Full, A::None, Lossy},
        {"grey", Jpeg(1), F::Grey, A::None, Lossy},
        {"rgb", Jpeg(0), F::Full, A::None, Lossy},
    };
    RunTable("jpg", Rows, {ImageMagick(), Checker("jpeginfo", "jpeginfo", {"-c"}, "OK")});
    // jpeginfo decodes to RGB, which the library does not do from CMYK: djpeg checks these.
    RunTable("jpg", {{"cmyk", Jpeg(3), F::Full, A::None, Lossy, NoJfif}, {"ycck", Jpeg(4), F::Full, A::None, Lossy, NoJfif}},
             {ImageMagick(), Checker("djpeg", "djpeg", {"-outfile", "/dev/null"})});
}

TEST(WriterTable, Jpeg2000)
{
    using F = TForm;
    using A = TAlphaKeep;
    auto J2k = [](int Space) {
        return [=](TIOParamsVals &P) {
            P.J2kColorSpace = uint8_t(Space);
            P.J2kRate = 1.0;
        };
    };
    RunTable("jp2", {{"rgb", J2k(1), F::Full, A::Full}, {"grey", J2k(0), F::Grey}}, {OpenJpeg()});
    RunTable("j2k", {{"rgb", J2k(1), F::Full, A::Full}}, {OpenJpeg()});
}

TEST(WriterTable, PortableMapsIconsWbmp)
{
    using F = TForm;
    RunTable("ppm", {{"colour", Depth(8, 3)}}, {Netpbm("pnmtopnm")});
    RunTable("pgm", {{"grey", Depth(8, 1), F::Grey}}, {Netpbm("pnmtopnm")});
    RunTable("pbm", {{"bilevel", Depth(1, 1), F::Bilevel}}, {Netpbm("pnmtopnm")});
    RunTable("wbmp", {{"bilevel", nullptr, F::Bilevel}}, {ImageMagick()});
}
