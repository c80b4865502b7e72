#include "test_readers_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace readertest {

TSamples PatternSamples(int Width, int Height, int Channels, int Depth, unsigned Seed)
{
    TSamples S{Width, Height, Channels, Depth, {}};
    S.Values.resize(size_t(Width) * Height * Channels);
    uint32_t R = Seed * 2654435761u + 1;
    const uint32_t Top = Depth == 16 ? 65535 : 255;
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Channels; ++C) {
                R = R * 1103515245u + 12345u;
                // Left third: one flat run per row; the rest varies from pixel to pixel.
                const uint32_t V = X < Width / 3 ? (uint32_t(Y) * 37 + C * 91) * 0x0101u : R >> 8;
                S.Values[(size_t(Y) * Width + X) * Channels + C] = uint16_t(V % (Top + 1));
            }
    return S;
}

QByteArray ToPam(const TSamples &S)
{
    static const char *Types[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    QByteArray Out = QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH %3\nMAXVAL %4\nTUPLTYPE %5\nENDHDR\n")
                         .arg(S.Width)
                         .arg(S.Height)
                         .arg(S.Channels)
                         .arg(S.Depth == 16 ? 65535 : 255)
                         .arg(QString::fromLatin1(Types[S.Channels]))
                         .toLatin1();
    for (uint16_t V : S.Values) {
        if (S.Depth == 16)
            Out.append(char(V >> 8));
        Out.append(char(V & 0xFF));
    }
    return Out;
}

void Put16LE(Bytes &B, uint16_t V)
{
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}

void Put16BE(Bytes &B, uint16_t V)
{
    B.push_back(uint8_t(V >> 8));
    B.push_back(uint8_t(V));
}

void Put32BE(Bytes &B, uint32_t V)
{
    Put16BE(B, uint16_t(V >> 16));
    Put16BE(B, uint16_t(V));
}

std::vector<TRun> SplitRuns(const std::vector<uint16_t> &Row)
{
    std::vector<TRun> Runs;
    size_t I = 0;
    auto RepeatAt = [&](size_t K) { return K + 2 < Row.size() && Row[K] == Row[K + 1] && Row[K] == Row[K + 2]; };
    while (I < Row.size()) {
        size_t N = 1;
        if (RepeatAt(I)) {
            while (I + N < Row.size() && N < 127 && Row[I + N] == Row[I])
                ++N;
            Runs.push_back({true, I, N});
        } else {
            while (I + N < Row.size() && N < 127 && !RepeatAt(I + N))
                ++N;
            Runs.push_back({false, I, N});
        }
        I += N;
    }
    return Runs;
}

namespace {

void PutSample(Bytes &B, uint16_t V, int Depth)
{
    if (Depth == 16)
        Put16BE(B, V);
    else
        B.push_back(uint8_t(V));
}

// One run-length row, zero-terminated.
Bytes EncodeSgiRow(const std::vector<uint16_t> &Row, int Depth, int Padding)
{
    Bytes Out;
    auto Control = [&](unsigned C) { PutSample(Out, uint16_t(C), Depth); };
    for (const TRun &R : SplitRuns(Row)) {
        Control(R.Repeat ? unsigned(R.Length) : 0x80 | unsigned(R.Length));
        for (size_t K = 0; K < (R.Repeat ? 1 : R.Length); ++K)
            PutSample(Out, Row[R.Start + K], Depth);
    }
    if (Padding > 0) {
        Control(unsigned(Padding));
        PutSample(Out, 0x7777, Depth);
    }
    Control(0);
    return Out;
}

}  // namespace

Bytes MakeSgi(const TSamples &S, bool RunLength, int RowPadding)
{
    Bytes Out;
    Put16BE(Out, 0x01DA);
    Out.push_back(RunLength ? 1 : 0);
    Out.push_back(uint8_t(S.Depth / 8));
    Put16BE(Out, S.Channels == 1 ? 2 : 3);
    Put16BE(Out, uint16_t(S.Width));
    Put16BE(Out, uint16_t(S.Height));
    Put16BE(Out, uint16_t(S.Channels));
    Out.resize(512, 0);
    auto RowOf = [&](int C, int FileRow) {
        std::vector<uint16_t> Row(size_t(S.Width));
        for (int X = 0; X < S.Width; ++X)
            Row[X] = S.At(X, S.Height - 1 - FileRow, C);
        return Row;
    };
    if (!RunLength) {
        for (int C = 0; C < S.Channels; ++C)
            for (int R = 0; R < S.Height; ++R)
                for (uint16_t V : RowOf(C, R))
                    PutSample(Out, V, S.Depth);
        return Out;
    }
    const size_t Rows = size_t(S.Height) * S.Channels;
    std::vector<Bytes> Packed;
    for (int C = 0; C < S.Channels; ++C)
        for (int R = 0; R < S.Height; ++R)
            Packed.push_back(EncodeSgiRow(RowOf(C, R), S.Depth, RowPadding));
    uint32_t Offset = uint32_t(512 + Rows * 8);
    for (const Bytes &P : Packed) {
        Put32BE(Out, Offset);
        Offset += uint32_t(P.size());
    }
    for (const Bytes &P : Packed)
        Put32BE(Out, uint32_t(P.size()));
    for (const Bytes &P : Packed)
        Out.insert(Out.end(), P.begin(), P.end());
    return Out;
}

QByteArray RunTool(const char *Name, const QStringList &Args)
{
    const QString Program = QStandardPaths::findExecutable(QString::fromLatin1(Name));
    if (Program.isEmpty()) {
        ADD_FAILURE() << Name << " is missing: run tools/setup.sh";
        return {};
    }
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForStarted(10000) || !P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit ||
        P.exitCode() != 0)
        ADD_FAILURE() << Name << " " << Args.join(' ').toStdString()
                      << " failed: " << P.readAllStandardError().toStdString();
    return P.readAllStandardOutput();
}

Bytes ImageMagickSgi(const TSamples &S, bool RunLength)
{
    QTemporaryDir Dir;
    const QString In = Dir.filePath(QStringLiteral("in.pam")), Out = Dir.filePath(QStringLiteral("out.sgi"));
    QFile F(In);
    if (!F.open(QIODevice::WriteOnly))
        return {};
    F.write(ToPam(S));
    F.close();
    static const char *Types[] = {"", "Grayscale", "GrayscaleAlpha", "TrueColor", "TrueColorAlpha"};
    RunTool("convert", {In, QStringLiteral("-type"), QString::fromLatin1(Types[S.Channels]), QStringLiteral("-compress"),
                        RunLength ? QStringLiteral("RLE") : QStringLiteral("None"), QStringLiteral("-depth"),
                        QString::number(S.Depth), Out});
    QFile R(Out);
    if (!R.open(QIODevice::ReadOnly))
        return {};
    const QByteArray Data = R.readAll();
    return Bytes(Data.begin(), Data.end());
}

void WriteFile(const QString &Name, const Bytes &Data)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Name.toStdString();
    F.write(reinterpret_cast<const char *>(Data.data()), qint64(Data.size()));
}

}  // namespace readertest

#include "readers/RareCompression.h"
#include <QImage>

namespace readertest {

Bytes ToBytes(const QByteArray &Data)
{
    return Bytes(Data.begin(), Data.end());
}

TReference ParsePam(const QByteArray &Pam)
{
    TReference R;
    qsizetype Pos = 0;
    int Depth = 0;
    while (Pos < Pam.size()) {
        const qsizetype End = Pam.indexOf('\n', Pos);
        if (End < 0)
            return {};
        const QByteArray Line = Pam.mid(Pos, End - Pos).trimmed();
        Pos = End + 1;
        if (Line == "ENDHDR")
            break;
        const QList<QByteArray> Parts = Line.split(' ');
        if (Parts.size() < 2)
            continue;
        if (Parts[0] == "WIDTH")
            R.Width = Parts[1].toInt();
        else if (Parts[0] == "HEIGHT")
            R.Height = Parts[1].toInt();
        else if (Parts[0] == "DEPTH")
            Depth = Parts[1].toInt();
        else if (Parts[0] == "MAXVAL")
            R.MaxVal = Parts[1].toInt();
    }
    R.Channels = Depth;
    const size_t Count = size_t(R.Width) * R.Height * Depth;
    const int Bytes = R.MaxVal > 255 ? 2 : 1;
    if (Pam.size() - Pos < qsizetype(Count * Bytes)) {
        ADD_FAILURE() << "short PAM";
        return {};
    }
    R.Values.resize(Count);
    const auto *P = reinterpret_cast<const uint8_t *>(Pam.constData() + Pos);
    for (size_t I = 0; I < Count; ++I)
        R.Values[I] = Bytes == 2 ? uint16_t(P[2 * I] << 8 | P[2 * I + 1]) : P[I];
    return R;
}

namespace {

QString WriteTemp(const QTemporaryDir &Dir, const char *Name, const Bytes &Data)
{
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    WriteFile(Path, Data);
    return Path;
}

Bytes ReadAll(const QString &Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << Path.toStdString();
        return {};
    }
    return ToBytes(F.readAll());
}

}  // namespace

TReference ImageMagickDecode(const Bytes &Data, const char *Suffix, const char *Frame)
{
    QTemporaryDir Dir;
    const QString In = WriteTemp(Dir, (std::string("in.") + Suffix).c_str(), Data);
    // 16 bits keep every level exact, whatever depth ImageMagick would pick.
    return ParsePam(
        RunTool("convert", {In + QString::fromLatin1(Frame), QStringLiteral("-colorspace"), QStringLiteral("sRGB"), QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("PAM:-")}));
}

Bytes ConvertFile(const Bytes &In, const char *InSuffix, const QStringList &Args, const char *OutSuffix,
                  const QStringList &TiffcpArgs)
{
    QTemporaryDir Dir;
    const QString Source = WriteTemp(Dir, (std::string("in.") + InSuffix).c_str(), In);
    const QString Out = Dir.filePath(QStringLiteral("out.") + QString::fromLatin1(OutSuffix));
    RunTool("convert", QStringList{Source} + Args + QStringList{Out});
    if (TiffcpArgs.isEmpty())
        return ReadAll(Out);
    const QString Copy = Dir.filePath(QStringLiteral("copy.tif"));
    RunTool("tiffcp", TiffcpArgs + QStringList{Out, Copy});
    return ReadAll(Copy);
}

void ExpectMatchesReference(const TBitmap &B, const TReference &R, int Tolerance)
{
    ASSERT_EQ(B.Width(), R.Width);
    ASSERT_EQ(B.Height(), R.Height);
    const QImage Img = B.ToQImage().convertToFormat(QImage::Format_ARGB32);
    const bool RefAlpha = R.Channels == 2 || R.Channels == 4;
    const bool OwnAlpha = B.PixelFormat() == pf32bit && B.AlphaFormat() != afIgnored;
    auto Scale = [&](uint16_t V) { return int(uint32_t(V) * 255 / uint32_t(R.MaxVal)); };
    int Bad = 0, Worst = 0;
    for (int Y = 0; Y < R.Height; ++Y)
        for (int X = 0; X < R.Width; ++X) {
            const QRgb P = Img.pixel(X, Y);
            const int Grey = R.Channels <= 2;
            const int Want[3] = {Scale(R.At(X, Y, 0)), Scale(R.At(X, Y, Grey ? 0 : 1)), Scale(R.At(X, Y, Grey ? 0 : 2))};
            int D = std::max({std::abs(qRed(P) - Want[0]), std::abs(qGreen(P) - Want[1]), std::abs(qBlue(P) - Want[2])});
            if (RefAlpha && OwnAlpha)
                D = std::max(D, std::abs(qAlpha(P) - Scale(R.At(X, Y, R.Channels - 1))));
            Worst = std::max(Worst, D);
            if (D > Tolerance && ++Bad <= 5)
                ADD_FAILURE() << "pixel " << X << "," << Y << ": " << qRed(P) << "," << qGreen(P) << "," << qBlue(P)
                              << " != " << Want[0] << "," << Want[1] << "," << Want[2];
        }
    EXPECT_EQ(Bad, 0) << "worst difference " << Worst;
}

void ExpectSafeOnDamage(const Bytes &Data, const std::function<void(const Bytes &)> &Load, size_t Step, unsigned Seed)
{
    auto Try = [&](const Bytes &D) {
        try {
            Load(D);
        } catch (const EInvalidGraphic &) {
        } catch (const EReadError &) {
        } catch (const EColorConversionError &) {
        } catch (const ERareCompression &) {
        } catch (const EInvalidGraphicOperation &) {
        }
    };
    for (size_t N = 0; N < Data.size(); N += Step)
        Try(Bytes(Data.begin(), Data.begin() + ptrdiff_t(N)));
    uint32_t R = Seed * 2654435761u + 7;
    for (int K = 0; K < 60; ++K) {
        Bytes D = Data;
        for (int J = 0; J < 4; ++J) {
            R = R * 1103515245u + 12345u;
            const size_t At = (R >> 8) % D.size();
            R = R * 1103515245u + 12345u;
            D[At] = uint8_t(R >> 16);
        }
        Try(D);
    }
}

}  // namespace readertest
