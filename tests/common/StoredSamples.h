#pragma once
// Pictures whose samples a turn keeps as stored (a fax page of unequal
// resolution, bilevel, palette, grey and 16-bit PNG, TIFF and PNM), made by
// ImageMagick, and what the outside readers (tiffinfo, pngcheck, pnmfile,
// ImageMagick) say of them.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace storedsamples {

inline QString Output(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    P.waitForFinished(120000);
    return QString::fromLocal8Bit(P.readAll());
}

// What the outside readers say of a picture file: tiffinfo of a TIFF,
// pngcheck of a PNG, pnmfile of a PNM; ImageMagick's depth of each.
struct TStoredFacts {
    int W = 0, H = 0;
    QString Samples;     // bits and kind: "1 min-is-white", "16-bit grayscale", "PGM raw 65535"
    QString Compression; // TIFF only
    QString ResX, ResY;  // as stated; empty when none
    int Depth = 0;       // ImageMagick's bits a sample
    friend bool operator==(const TStoredFacts &, const TStoredFacts &) = default;
};

inline std::ostream &operator<<(std::ostream &Out, const TStoredFacts &F)
{
    return Out << F.W << "x" << F.H << " [" << F.Samples.toStdString() << "] [" << F.Compression.toStdString()
               << "] res " << F.ResX.toStdString() << "," << F.ResY.toStdString() << " depth " << F.Depth;
}

inline QString Match(const QString &Text, const char *Pattern, int Group = 1)
{
    const QRegularExpressionMatch M = QRegularExpression(QString::fromLatin1(Pattern)).match(Text);
    return M.hasMatch() ? M.captured(Group).trimmed() : QString();
}

inline TStoredFacts ReadStoredFacts(const QString &File)
{
    TStoredFacts F;
    const QString Suffix = QFileInfo(File).suffix();
    if (Suffix == "tif") {
        const QString T = Output("tiffinfo", {File});
        F.W = Match(T, R"(Image Width: (\d+))").toInt();
        F.H = Match(T, R"(Image Length: (\d+))").toInt();
        F.Samples = Match(T, R"(Bits/Sample: (\d+))") + " " + Match(T, R"(Samples/Pixel: (\d+))") + " " +
                    Match(T, R"(Photometric Interpretation: ([^\n]+))");
        F.Compression = Match(T, R"(Compression Scheme: ([^\n]+))");
        // 1:1 without a unit states no resolution.
        if (!Match(T, R"(Resolution: ([^\n]+))").contains("unitless")) {
            F.ResX = Match(T, R"(Resolution: ([\d.]+), ([\d.]+))", 1);
            F.ResY = Match(T, R"(Resolution: ([\d.]+), ([\d.]+))", 2);
        }
    } else if (Suffix == "png") {
        const QString T = Output("pngcheck", {"-v", File});
        EXPECT_TRUE(T.contains("No errors detected")) << T.toStdString();
        F.W = Match(T, R"((\d+) x (\d+) image)", 1).toInt();
        F.H = Match(T, R"((\d+) x (\d+) image)", 2).toInt();
        F.Samples = Match(T, R"(image, ([^,]+),)");
        F.ResX = Match(T, R"((\d+)x(\d+) pixels/meter)", 1);
        F.ResY = Match(T, R"((\d+)x(\d+) pixels/meter)", 2);
    } else {
        const QString T = Output("pnmfile", {File});
        F.W = Match(T, R"((\d+) by (\d+))", 1).toInt();
        F.H = Match(T, R"((\d+) by (\d+))", 2).toInt();
        F.Samples = Match(T, R"(\t(P.M \w+),)") + " " + Match(T, R"(maxval (\d+))");
    }
    F.Depth = Output("identify", {"-format", "%z", File}).trimmed().toInt();
    return F;
}

// The facts of a picture turned by a kind: sides and resolutions swapped by a quarter turn.
inline TStoredFacts TurnedFacts(TStoredFacts F, int Kind)
{
    if (Kind == 1 || Kind == 3) {
        std::swap(F.W, F.H);
        std::swap(F.ResX, F.ResY);
    }
    return F;
}

// ImageMagick's count of pixels in which B differs from A turned by the kind
// (by more than Fuzz).
inline QString PixelsDiffering(const QString &A, int Kind, const QString &B, const QString &Work,
                        const QString &Fuzz = "0")
{
    static const char *const Ops[][2] = {{"-rotate", "0"}, {"-rotate", "-90"}, {"-rotate", "180"},
                                         {"-rotate", "90"}, {"-flop", nullptr}, {"-flip", nullptr}};
    QStringList Args{A};
    Args << Ops[Kind][0];
    if (Ops[Kind][1])
        Args << Ops[Kind][1];
    Args << "+repage" << Work;
    EXPECT_EQ(QProcess::execute("convert", Args), 0);
    return Output("compare", {"-metric", "AE", "-fuzz", Fuzz, Work, B, "null:"}).trimmed();
}

struct TStoredSource {
    const char *Name;
    QStringList Make; // convert's arguments before the file name
    const char *Fuzz = "0";
};

// The sources: a fax page of unequal resolution, bilevel, palette, grey and 16-bit pictures.
inline std::vector<TStoredSource> StoredSources()
{
    const QStringList Plasma{"-size", "64x48", "-seed", "3", "plasma:fractal", "-blur", "0x1"};
    const QStringList Fax{"-size", "200x100", "pattern:checkerboard", "-fill", "black", "-draw",
                          "rectangle 10,10 60,30", "-monochrome", "-units", "PixelsPerInch", "-density", "204x98"};
    return {
        {"g3.tif", Fax + QStringList{"-compress", "Fax"}},
        {"g4.tif", Fax + QStringList{"-compress", "Group4"}},
        {"pal.png", Plasma + QStringList{"-colors", "200", "-define", "png:bit-depth=8", "-units",
                                         "PixelsPerInch", "-density", "150x75", "PNG8:"}},
        {"grey.png", Plasma + QStringList{"-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"}},
        {"pal.tif", Plasma + QStringList{"-colors", "200", "-type", "Palette", "-compress", "LZW"}},
        {"grey.tif", Plasma + QStringList{"-colorspace", "Gray", "-depth", "8", "-compress", "Zip"}},
        {"rgb16.png", Plasma + QStringList{"-depth", "16", "-define", "png:color-type=2"}},
        {"grey16.png", Plasma + QStringList{"-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0"}},
        {"rgb16.tif", Plasma + QStringList{"-depth", "16", "-compress", "LZW", "-units", "PixelsPerInch",
                                           "-density", "300x150"}},
        {"rgb16.ppm", Plasma + QStringList{"-depth", "16"}},
        {"grey16.pgm", Plasma + QStringList{"-colorspace", "Gray", "-depth", "16"}},
    };
}


// Makes the source S as File (a prefix such as "PNG8:" goes before the name).
inline void MakeStoredSource(const TStoredSource &S, const QString &File)
{
    const bool Prefixed = S.Make.last().endsWith(':');
    QStringList Args = S.Make.mid(0, Prefixed ? S.Make.size() - 1 : -1);
    Args << (Prefixed ? S.Make.last() + File : File);
    ASSERT_EQ(QProcess::execute("convert", Args), 0) << S.Name;
}

} // namespace storedsamples
