#include "test_palette_tools.h"

#include "codecs/giflzw.h"

#include <QFile>
#include <random>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace paltest {

bool RunConvert(const QStringList &Args, std::vector<uint8_t> *Output, QString &Error)
{
    return RunTool(QStringLiteral("convert"), Args, Output, Error);
}

bool RunTool(const QString &Program, const QStringList &Args, std::vector<uint8_t> *Output, QString &Error)
{
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForStarted(10000)) {
        Error = Program + QStringLiteral(" is not available: ") + P.errorString();
        return false;
    }
    P.closeWriteChannel();
    QByteArray Out;
    while (!P.waitForFinished(100))
        Out += P.readAllStandardOutput();
    Out += P.readAllStandardOutput();
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
        Error = QStringLiteral("%1 %2 failed: %3")
                    .arg(Program, Args.join(' '), QString::fromLocal8Bit(P.readAllStandardError()));
        return false;
    }
    if (Output)
        Output->assign(Out.begin(), Out.end());
    return true;
}

namespace {

// Parses one PAM image at Pos; false at the end or on a format it does not know.
bool ParsePam(const std::vector<uint8_t> &D, size_t &Pos, TRgba &Out)
{
    auto line = [&]() {
        std::string s;
        while (Pos < D.size() && D[Pos] != '\n')
            s += char(D[Pos++]);
        if (Pos < D.size())
            ++Pos;
        return s;
    };
    if (line() != "P7")
        return false;
    int w = 0, h = 0, depth = 0, maxv = 0;
    for (;;) {
        if (Pos >= D.size())
            return false;
        const std::string s = line();
        if (s == "ENDHDR")
            break;
        if (s.rfind("WIDTH ", 0) == 0)
            w = std::atoi(s.c_str() + 6);
        else if (s.rfind("HEIGHT ", 0) == 0)
            h = std::atoi(s.c_str() + 7);
        else if (s.rfind("DEPTH ", 0) == 0)
            depth = std::atoi(s.c_str() + 6);
        else if (s.rfind("MAXVAL ", 0) == 0)
            maxv = std::atoi(s.c_str() + 7);
    }
    if (maxv != 255 || depth < 1 || depth > 4 || size_t(w) * h * depth > D.size() - Pos)
        return false;
    Out.W = w;
    Out.H = h;
    Out.Px.assign(size_t(w) * h * 4, 255);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t *s = D.data() + Pos + i * depth;
        uint8_t *d = Out.Px.data() + i * 4;
        if (depth <= 2) {
            d[0] = d[1] = d[2] = s[0];
            if (depth == 2)
                d[3] = s[1];
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (depth == 4)
                d[3] = s[3];
        }
    }
    Pos += size_t(w) * h * depth;
    return true;
}

} // namespace

bool ImDecodeAll(const QString &File, std::vector<TRgba> &Out, QString &Error, const QStringList &Extra)
{
    std::vector<uint8_t> D;
    QStringList Args{File};
    Args << Extra << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("pam:-");
    if (!RunConvert(Args, &D, Error))
        return false;
    Out.clear();
    size_t Pos = 0;
    TRgba One;
    while (Pos < D.size() && ParsePam(D, Pos, One))
        Out.push_back(One);
    if (Out.empty()) {
        Error = QStringLiteral("no PAM output for ") + File;
        return false;
    }
    return true;
}

bool ImDecode(const QString &File, TRgba &Out, QString &Error, const QStringList &Extra)
{
    std::vector<TRgba> All;
    if (!ImDecodeAll(File, All, Error, Extra))
        return false;
    Out = All.front();
    return true;
}

TRgba FromBitmap(const TPxBitmap &B)
{
    TRgba R;
    R.W = B.Width();
    R.H = B.Height();
    R.Px.assign(size_t(R.W) * R.H * 4, 255);
    const TPxBitmap *A = B.HasAlphaChannel() ? &const_cast<TPxBitmap &>(B).AlphaChannel() : nullptr;
    for (int y = 0; y < R.H; ++y)
        for (int x = 0; x < R.W; ++x) {
            const TPxRGB c = B.GetPixelRGB(x, y);
            uint8_t *d = R.Px.data() + (size_t(y) * R.W + x) * 4;
            d[0] = c.r;
            d[1] = c.g;
            d[2] = c.b;
            if (A)
                d[3] = A->ScanLine(y)[x];
        }
    return R;
}

void WritePam(const QString &File, const TPxBitmap &B, bool WithAlpha)
{
    const TRgba R = FromBitmap(B);
    std::string Head = "P7\nWIDTH " + std::to_string(R.W) + "\nHEIGHT " + std::to_string(R.H) + "\nDEPTH " +
                       (WithAlpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " + (WithAlpha ? "RGB_ALPHA" : "RGB") +
                       "\nENDHDR\n";
    std::vector<uint8_t> D(Head.begin(), Head.end());
    for (size_t i = 0; i < size_t(R.W) * R.H; ++i)
        D.insert(D.end(), R.Px.begin() + int64_t(i) * 4, R.Px.begin() + int64_t(i) * 4 + (WithAlpha ? 4 : 3));
    WriteFileBytes(File, D);
}

int MaxDiff(const TRgba &A, const TRgba &B, bool CompareAlpha)
{
    if (A.W != B.W || A.H != B.H)
        return -1;
    int m = 0;
    for (size_t i = 0; i < A.Px.size(); i += 4) {
        const bool hidden = A.Px[i + 3] == 0 && B.Px[i + 3] == 0;
        for (int c = 0; c < 4; ++c) {
            if ((c < 3 && hidden) || (c == 3 && !CompareAlpha))
                continue;
            m = std::max(m, std::abs(int(A.Px[i + c]) - int(B.Px[i + c])));
        }
    }
    return m;
}

std::vector<uint8_t> StreamBytes(TMemoryStream &S)
{
    const uint8_t *p = static_cast<const uint8_t *>(S.Memory());
    return std::vector<uint8_t>(p, p + S.GetSize());
}

void Load(TMemoryStream &S, const std::vector<uint8_t> &Data)
{
    S.Clear();
    if (!Data.empty())
        S.WriteBuffer(Data.data(), int64_t(Data.size()));
    S.SetPosition(0);
}

std::vector<uint8_t> ReadFileBytes(const QString &Name)
{
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

void WriteFileBytes(const QString &Name, const std::vector<uint8_t> &Data)
{
    QFile f(Name);
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char *>(Data.data()), qint64(Data.size()));
}

void RandomPicture(TPxBitmap &B, int W, int H, unsigned Seed, int Levels)
{
    std::mt19937 Rng(Seed);
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W * 3; ++i)
            B.ScanLine(y)[i] = uint8_t(Rng() % Levels * (255 / std::max(1, Levels - 1)));
}


void FillCycle(TPxBitmap &B, int W, int H, const std::vector<TPxRGB> &Colours)
{
    B.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y) {
        uint8_t *p = B.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            const TPxRGB &c = Colours[size_t(x + y * W) % Colours.size()];
            p[x * 3] = c.b;
            p[x * 3 + 1] = c.g;
            p[x * 3 + 2] = c.r;
        }
    }
}

std::vector<TPxRGB> DistinctColours(int N)
{
    std::vector<TPxRGB> v;
    for (int i = 0; i < N; ++i)
        v.push_back(TPxRGB{uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), uint8_t((i * 13 + i / 256 * 7) % 256)});
    return v;
}

// ---- GIF building ----

namespace {

int TableBits(size_t N)
{
    int b = 1;
    while ((size_t(1) << b) < N)
        ++b;
    return b;
}

void Put16(std::vector<uint8_t> &D, int V)
{
    D.push_back(uint8_t(V));
    D.push_back(uint8_t(V >> 8));
}

void PutTable(std::vector<uint8_t> &D, const std::vector<TPxRGB> &T, int Bits)
{
    for (int i = 0; i < (1 << Bits); ++i) {
        const TPxRGB c = size_t(i) < T.size() ? T[size_t(i)] : TPxRGB{};
        D.push_back(c.r);
        D.push_back(c.g);
        D.push_back(c.b);
    }
}

} // namespace

TGifBuilder::TGifBuilder(int ScreenW, int ScreenH, const std::vector<TPxRGB> &Global, int BackIndex)
{
    const char *sig = "GIF89a";
    Data.assign(sig, sig + 6);
    Put16(Data, ScreenW);
    Put16(Data, ScreenH);
    const int bits = TableBits(Global.size());
    Data.push_back(Global.empty() ? 0 : uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)));
    Data.push_back(uint8_t(BackIndex));
    Data.push_back(0);
    if (!Global.empty())
        PutTable(Data, Global, bits);
}

void TGifBuilder::Control(int Disposal, int Delay, int TranspIndex)
{
    Data.insert(Data.end(), {'!', 0xF9, 4});
    Data.push_back(uint8_t((Disposal << 2) | (TranspIndex >= 0 ? 1 : 0)));
    Put16(Data, Delay);
    Data.push_back(uint8_t(TranspIndex >= 0 ? TranspIndex : 0));
    Data.push_back(0);
}

void TGifBuilder::Comment(const std::string &Text)
{
    Data.insert(Data.end(), {'!', 0xFE});
    for (size_t at = 0; at < Text.size(); at += 255) {
        const size_t n = std::min<size_t>(255, Text.size() - at);
        Data.push_back(uint8_t(n));
        Data.insert(Data.end(), Text.begin() + int64_t(at), Text.begin() + int64_t(at + n));
    }
    Data.push_back(0);
}

void TGifBuilder::Frame(int X, int Y, int W, int H, const std::vector<uint8_t> &Index, int Bits,
                        const std::vector<TPxRGB> *Local, bool Interlaced)
{
    Data.push_back(',');
    Put16(Data, X);
    Put16(Data, Y);
    Put16(Data, W);
    Put16(Data, H);
    uint8_t flags = Interlaced ? 0x40 : 0;
    int lbits = 0;
    if (Local) {
        lbits = TableBits(Local->size());
        flags |= uint8_t(0x80 | (lbits - 1));
    }
    Data.push_back(flags);
    if (Local)
        PutTable(Data, *Local, lbits);
    TMemoryStream S;
    GifLzwEncode(S, H, W, Bits, Index.data(), Interlaced);
    const std::vector<uint8_t> L = StreamBytes(S);
    Data.insert(Data.end(), L.begin(), L.end());
}

std::vector<uint8_t> TGifBuilder::Finish()
{
    Data.push_back(';');
    return Data;
}

} // namespace paltest
