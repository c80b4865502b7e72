#include "test_raw_support.h"

#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>

namespace rawtest {

namespace {

enum : uint16_t { tByte = 1, tAscii = 2, tShort = 3, tLong = 4, tRational = 5, tSRational = 10 };

struct TEntry {
    uint16_t Type;
    uint32_t Count;
    std::vector<uint8_t> Bytes;
};
using TIfd = std::map<uint16_t, TEntry>;

void Le(std::vector<uint8_t> &B, uint32_t V, int N)
{
    for (int i = 0; i < N; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

void Shorts(TIfd &D, uint16_t Tag, std::vector<uint32_t> V)
{
    TEntry E{tShort, uint32_t(V.size()), {}};
    for (uint32_t x : V)
        Le(E.Bytes, x, 2);
    D[Tag] = E;
}

void Longs(TIfd &D, uint16_t Tag, std::vector<uint32_t> V)
{
    TEntry E{tLong, uint32_t(V.size()), {}};
    for (uint32_t x : V)
        Le(E.Bytes, x, 4);
    D[Tag] = E;
}

void Bytes(TIfd &D, uint16_t Tag, std::vector<uint8_t> V)
{
    D[Tag] = TEntry{tByte, uint32_t(V.size()), V};
}

void Ascii(TIfd &D, uint16_t Tag, const std::string &S)
{
    std::vector<uint8_t> V(S.begin(), S.end());
    V.push_back(0);
    D[Tag] = TEntry{tAscii, uint32_t(V.size()), V};
}

void Rationals(TIfd &D, uint16_t Tag, std::vector<double> V, bool Signed = false)
{
    TEntry E{Signed ? tSRational : tRational, uint32_t(V.size()), {}};
    for (double x : V) {
        Le(E.Bytes, uint32_t(int32_t(std::lround(x * 10000))), 4);
        Le(E.Bytes, 10000, 4);
    }
    D[Tag] = E;
}

// Appends the directory (out-of-line values after it) and returns its offset.
uint32_t PutIfd(std::vector<uint8_t> &B, const TIfd &D)
{
    if (B.size() % 2)
        B.push_back(0);
    const uint32_t At = uint32_t(B.size());
    uint32_t Extra = At + 2 + 12 * uint32_t(D.size()) + 4;
    std::vector<uint8_t> Tail;
    Le(B, uint32_t(D.size()), 2);
    for (const auto &[Tag, E] : D) {
        Le(B, Tag, 2);
        Le(B, E.Type, 2);
        Le(B, E.Count, 4);
        if (E.Bytes.size() <= 4) {
            std::vector<uint8_t> V = E.Bytes;
            V.resize(4, 0);
            B.insert(B.end(), V.begin(), V.end());
        } else {
            Le(B, Extra + uint32_t(Tail.size()), 4);
            Tail.insert(Tail.end(), E.Bytes.begin(), E.Bytes.end());
            if (Tail.size() % 2)
                Tail.push_back(0);
        }
    }
    Le(B, 0, 4);
    B.insert(B.end(), Tail.begin(), Tail.end());
    return At;
}

// Linear scene colour (0..1); the centre block is white unless the scene is dim.
void Scene(int X, int Y, int W, int H, bool Dim, double Rgb[3])
{
    if (!Dim && X >= W * 35 / 100 && X < W * 65 / 100 && Y >= H * 35 / 100 && Y < H * 65 / 100) {
        Rgb[0] = Rgb[1] = Rgb[2] = 1.0;
        return;
    }
    Rgb[0] = 0.08 + 0.5 * X / W;
    Rgb[1] = 0.08 + 0.5 * Y / H;
    Rgb[2] = 0.08 + 0.25 * (X + Y) / (W + H) + ((X / 8 + Y / 8) % 2) * 0.2;
}

} // namespace

uint8_t PreviewPixel(int X, int Y, int Width, int Height, int C)
{
    switch (C) {
    case 0: return uint8_t(((X / 10 + Y / 10) % 2) * 200);
    case 1: return uint8_t(Y * 255 / Height);
    default: return uint8_t(X * 255 / Width);
    }
}

std::vector<uint8_t> MakePreviewJpeg(int Width, int Height)
{
    PxCodecStartup();
    TPixKitIO IO;
    TPxBitmap &B = *IO.PxBitmap();
    B.Allocate(Width, Height, px24RGB);
    for (int y = 0; y < Height; ++y) {
        uint8_t *Row = B.ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            for (int c = 0; c < 3; ++c)
                Row[x * 3 + 2 - c] = PreviewPixel(x, y, Width, Height, c);
        }
    }
    IO.Params().JpegQuality = 95;
    TMemoryStream S;
    IO.SaveToStream(S, fcJpeg);
    const auto *P = static_cast<const uint8_t *>(S.Memory());
    return std::vector<uint8_t>(P, P + S.GetSize());
}

std::vector<uint8_t> MakeDng(const TDngSpec &Spec)
{
    const int W = Spec.Width, H = Spec.Height;
    const uint32_t White = Spec.Bits == 16 ? 65535 : 4095;
    // Raw strip: RGGB mosaic, 16-bit little-endian words or 12-bit packed
    // big-endian bits with byte-aligned rows.
    std::vector<uint32_t> Mosaic(size_t(W) * size_t(H));
    uint64_t Greens[2] = {0, 0};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double Rgb[3];
            Scene(x, y, W, H, Spec.Dim, Rgb);
            const int C = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            const uint32_t V = uint32_t(std::lround(std::clamp(Rgb[C], 0.0, 1.0) * White));
            Mosaic[size_t(y) * size_t(W) + size_t(x)] = V;
            if (C == 1)
                Greens[y % 2] += V;
        }
    if (Spec.BalancedGreens && Greens[0] > 0 && Greens[1] > 0) {
        // Each green scaled by (mean of both) / its own sum, rounded.
        const double Half = (double(Greens[0]) + double(Greens[1])) / 2;
        for (int y = 0; y < H; ++y)
            for (int x = (y + 1) % 2; x < W; x += 2) {
                uint32_t &V = Mosaic[size_t(y) * size_t(W) + size_t(x)];
                if (V)
                    V = uint32_t(std::clamp<long>(std::lround(V * (Half / double(Greens[y % 2]))), 0, long(White)));
            }
    }
    std::vector<uint8_t> Strip;
    for (int y = 0; y < H; ++y) {
        uint32_t Acc = 0;
        int Have = 0;
        for (int x = 0; x < W; ++x) {
            const uint32_t V = Mosaic[size_t(y) * size_t(W) + size_t(x)];
            if (Spec.Bits == 16) {
                Le(Strip, V, 2);
                continue;
            }
            Acc = (Acc << 12) | V;
            Have += 12;
            while (Have >= 8) {
                Strip.push_back(uint8_t(Acc >> (Have - 8)));
                Have -= 8;
            }
        }
        if (Have > 0)
            Strip.push_back(uint8_t(Acc << (8 - Have)));
    }
    std::vector<uint8_t> Jpeg;
    if (Spec.Preview && Spec.BitmapPreview) {
        for (int y = 0; y < Spec.PreviewHeight; ++y)
            for (int x = 0; x < Spec.PreviewWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    Jpeg.push_back(PreviewPixel(x, y, Spec.PreviewWidth, Spec.PreviewHeight, c));
    } else if (Spec.Preview) {
        Jpeg = MakePreviewJpeg(Spec.PreviewWidth, Spec.PreviewHeight);
    }

    std::vector<uint8_t> B;
    B.reserve(Strip.size() + Jpeg.size() + 4096);
    for (uint8_t Byte : std::initializer_list<uint8_t>{'I', 'I', 42, 0, 0, 0, 0, 0})
        B.push_back(Byte);
    const uint32_t StripAt = uint32_t(B.size());
    B.insert(B.end(), Strip.begin(), Strip.end());
    if (B.size() % 2)
        B.push_back(0);
    const uint32_t JpegAt = uint32_t(B.size());
    B.insert(B.end(), Jpeg.begin(), Jpeg.end());

    TIfd Exif;
    Rationals(Exif, 33434, {Spec.ExposureTime});
    Rationals(Exif, 33437, {Spec.FNumber});
    Shorts(Exif, 34855, {uint32_t(Spec.Iso)});
    Rationals(Exif, 37386, {Spec.FocalLength});
    const uint32_t ExifAt = PutIfd(B, Exif);

    TIfd Raw;
    Longs(Raw, 254, {0});
    Longs(Raw, 256, {uint32_t(W)});
    Longs(Raw, 257, {uint32_t(H)});
    Shorts(Raw, 258, {uint32_t(Spec.Bits)});
    Shorts(Raw, 259, {1});
    Shorts(Raw, 262, {32803});
    Longs(Raw, 273, {Spec.StripPastEnd ? uint32_t(Strip.size() + Jpeg.size()) : StripAt});
    Shorts(Raw, 277, {1});
    Longs(Raw, 278, {uint32_t(H)});
    Longs(Raw, 279, {uint32_t(Strip.size())});
    Shorts(Raw, 284, {1});
    Shorts(Raw, 33421, {2, 2});
    Bytes(Raw, 33422, {0, 1, 1, 2});
    Longs(Raw, 50717, {White});
    const uint32_t RawAt = PutIfd(B, Raw);

    TIfd Main;
    Longs(Main, 254, {1});
    Longs(Main, 256, {uint32_t(Spec.PreviewWidth)});
    Longs(Main, 257, {uint32_t(Spec.PreviewHeight)});
    Shorts(Main, 258, {8, 8, 8});
    Shorts(Main, 259, {Spec.BitmapPreview ? 1u : 6u});
    Shorts(Main, 262, {Spec.BitmapPreview ? 2u : 6u});
    Ascii(Main, 271, Spec.Make);
    Ascii(Main, 272, Spec.Model);
    Shorts(Main, 274, {uint32_t(Spec.Orientation)});
    Shorts(Main, 277, {3});
    Longs(Main, 330, {RawAt});
    if (Spec.Preview && Spec.BitmapPreview) {
        Longs(Main, 273, {JpegAt});
        Longs(Main, 278, {uint32_t(Spec.PreviewHeight)});
        Longs(Main, 279, {uint32_t(Jpeg.size())});
    } else if (Spec.Preview) {
        Longs(Main, 513, {JpegAt});
        Longs(Main, 514, {uint32_t(Jpeg.size())});
    }
    Longs(Main, 34665, {ExifAt});
    Bytes(Main, 50706, {1, 4, 0, 0});
    Bytes(Main, 50707, {1, 1, 0, 0});
    Ascii(Main, 50708, Spec.Make + " " + Spec.Model);
    // XYZ (D65) to linear sRGB: the camera sees sRGB.
    Rationals(Main, 50721,
              {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570}, true);
    Rationals(Main, 50728, {1, 1, 1});
    Shorts(Main, 50778, {21});
    const uint32_t MainAt = PutIfd(B, Main);
    for (int i = 0; i < 4; ++i)
        B[4 + size_t(i)] = uint8_t(MainAt >> (8 * i));
    return B;
}

bool ReadPpm(const QString &Name, int &Width, int &Height, std::vector<uint8_t> &Rgb)
{
    const std::vector<uint8_t> D = ReadFile(Name);
    size_t At = 0;
    auto Token = [&]() {
        std::string T;
        while (At < D.size()) {
            if (D[At] == '#')
                while (At < D.size() && D[At] != '\n')
                    ++At;
            else if (std::isspace(D[At]))
                ++At;
            else
                break;
        }
        while (At < D.size() && !std::isspace(D[At]))
            T += char(D[At++]);
        return T;
    };
    if (Token() != "P6")
        return false;
    Width = std::atoi(Token().c_str());
    Height = std::atoi(Token().c_str());
    const int Max = std::atoi(Token().c_str());
    ++At;
    const size_t N = size_t(Width) * size_t(Height) * 3;
    if (Max != 255 || Width <= 0 || Height <= 0 || D.size() < At + N)
        return false;
    Rgb.assign(D.begin() + ptrdiff_t(At), D.begin() + ptrdiff_t(At + N));
    return true;
}

bool Run(const QString &Program, const QStringList &Arguments)
{
    QProcess P;
    P.start(Program, Arguments);
    if (!P.waitForStarted(30000))
        return false;
    P.waitForFinished(120000);
    const bool Ok = P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    if (!Ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(Program), P.readAllStandardError().constData());
    return Ok;
}

} // namespace rawtest
