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
