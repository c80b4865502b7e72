#include "decorate/paint/vorPaintFX.h"

#include "decorate/paint/vorDrawPixels.h"
#include "platform/rtl/Rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One axis of the wrapping bilinear sample: the two indexes and their weights.
struct TAxis {
    int I0, I1;
    double W0, W1;
};

TAxis SampleAxis(double S, int N)
{
    S = std::clamp(S, -1e7, 1e7);
    int I = int(S);
    TAxis A;
    if (S >= 0) {
        const double F = S - I;
        A.W0 = 1 - F;
        A.W1 = F;
    } else {
        const double F = I - S;
        A.W0 = F;
        A.W1 = 1 - F;
    }
    if (I < 0)
        I = N - ((-I) % N) - 1;
    else if (I >= N)
        I = I % N;
    A.I0 = I;
    A.I1 = I + 1 >= N ? N - I - 1 : I + 1;
    return A;
}

void SampleWrap(const TBitmap &Source, double SX, double SY, uint8_t *Out)
{
    const TAxis X = SampleAxis(SX, Source.Width());
    const TAxis Y = SampleAxis(SY, Source.Height());
    const uint8_t *R0 = Source.ScanLine(Y.I0);
    const uint8_t *R1 = Source.ScanLine(Y.I1);
    for (int C = 0; C < 3; ++C) {
        const double V = X.W0 * Y.W0 * R0[X.I0 * 3 + C] + X.W1 * Y.W0 * R0[X.I1 * 3 + C] +
                         X.W0 * Y.W1 * R1[X.I0 * 3 + C] + X.W1 * Y.W1 * R1[X.I1 * 3 + C];
        Out[C] = TvorPaintFX::ClampByte(RoundEven(V));
    }
}

// Nearest-pixel stretch of a source row into the columns Left .. Right
// (exclusive) of a dest row; Right < Left mirrors. Columns outside the dest
// are cut off.
void StretchSpan(const uint8_t *Src, int SourceWidth, uint8_t *Dst, int DestWidth, int Left, int Right)
{
    const bool Mirror = Right < Left;
    const int L = std::min(Left, Right), Span = std::abs(Right - Left);
    if (Span == 0 || SourceWidth <= 0)
        return;
    for (int X = std::max(L, 0); X < std::min(L + Span, DestWidth); ++X) {
        const int64_t DX = X - L;
        int SX = int(std::min<int64_t>((2 * DX + 1) * SourceWidth / (2 * int64_t(Span)), SourceWidth - 1));
        if (Mirror)
            SX = SourceWidth - 1 - SX;
        std::copy_n(Src + SX * 3, 3, Dst + X * 3);
    }
}

void PrepareDest(TBitmap &Source, TBitmap &Dest)
{
    Make24(Source);
    Make24(Dest);
    if (Dest.Width() != Source.Width() || Dest.Height() != Source.Height())
        Dest.SetSize(Source.Width(), Source.Height());
}

// y / (H - 1) with a one-row bitmap taken as 0.
double RowRatio(int Y, int H)
{
    return H > 1 ? double(Y) / (H - 1) : 0.0;
}

void MaskColour(TBitmap &Bitmap, TColor Colour, bool Keep)
{
    Make24(Bitmap);
    const uint8_t B = uint8_t(GetBValue(Colour)), G = uint8_t(GetGValue(Colour)), R = uint8_t(GetRValue(Colour));
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3) {
            const bool Same = P[0] == B && P[1] == G && P[2] == R;
            if (Same != Keep)
                P[0] = P[1] = P[2] = 0;
        }
    }
    Bitmap.SetTransparentColor(clBlack);
    Bitmap.SetTransparent(true);
}

} // namespace

uint8_t TvorPaintFX::ClampByte(int Value)
{
    return uint8_t(Value > 255 ? 255 : Value < 0 ? 0 : Value);
}

int TvorPaintFX::ClampRange(int Value, int Min, int Max)
{
    return Value > Max ? Max : Value < Min ? Min : Value;
}

double TvorPaintFX::PolarAngle(float Y, float X)
{
    if (X > 0)
        return std::atan(double(Y) / X);
    if (X < 0)
        return std::atan(double(Y) / X) + std::numbers::pi;
    return Y > 0 ? double(1.5707964f) : double(-1.5707964f);
}

void TvorPaintFX::ApplyLightness(TBitmap &Bitmap, int Amount)
{
    Make24(Bitmap);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int I = 0; I < Bitmap.Width() * 3; ++I)
            P[I] = ClampByte(Amount + ((255 - Amount) * P[I]) / 255);
    }
}

void TvorPaintFX::ApplyContrast(TBitmap &Bitmap, int Amount)
{
    Make24(Bitmap);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int I = 0; I < Bitmap.Width() * 3; ++I)
            P[I] = ClampByte(((Amount + 255) * P[I] - 127 * Amount) / 255);
    }
}

void TvorPaintFX::ApplySaturation(TBitmap &Bitmap, int Amount)
{
    Make24(Bitmap);
    // Signed throughout: amounts above 255 give a negative grey share and so
    // push the channels away from grey.
    const int64_t K = (int64_t(255 - Amount) * 65536) / 3;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3) {
            const int64_t Gray = ((P[0] + P[1] + P[2]) * K) >> 16;
            for (int C = 0; C < 3; ++C)
                P[C] = ClampByte(int((P[C] * int64_t(Amount) + Gray) / 255));
        }
    }
}

void TvorPaintFX::FishEyeMap(TBitmap &Source, TBitmap &Dest, double Strength)
{
    PrepareDest(Source, Dest);
    if (Source.Empty())
        return;
    const double CX = Source.Width() / 2.0, CY = Source.Height() / 2.0;
    const double R = Strength * Dest.Width();
    for (int Y = 0; Y < Dest.Height(); ++Y) {
        uint8_t *D = Dest.ScanLine(Y);
        for (int X = 0; X < Dest.Width(); ++X) {
            const double DX = X - CX, DY = Y - CY, Rad = std::sqrt(DX * DX + DY * DY);
            double SX = CX, SY = CY;
            if (Rad != 0) {
                const double Below = (R - Rad) * 2;
                const double Q = Below != 0 ? Rad * R / Below : 1e7;
                SX = CX + DX * Q / Rad;
                SY = CY + DY * Q / Rad;
            }
            SampleWrap(Source, SX, SY, D + X * 3);
        }
    }
}

void TvorPaintFX::TwistMap(TBitmap &Source, TBitmap &Dest, int Amount)
{
    PrepareDest(Source, Dest);
    if (Source.Empty())
        return;
    if (Amount == 0)
        Amount = 1;
    const double CX = (Source.Width() - 1) / 2.0, CY = (Source.Height() - 1) / 2.0;
    for (int Y = 0; Y < Dest.Height(); ++Y) {
        uint8_t *D = Dest.ScanLine(Y);
        for (int X = 0; X < Dest.Width(); ++X) {
            const double DX = X - CX, DY = Y - CY, Rad = std::sqrt(DX * DX + DY * DY);
            double SX = CX, SY = CY;
            if (Rad != 0) {
                const double T = PolarAngle(float(DY), float(DX)) - Rad / Amount + std::numbers::pi / 2;
                SX = CX + Rad * std::cos(T);
                SY = CY + Rad * std::sin(T);
            }
            SampleWrap(Source, SX, SY, D + X * 3);
        }
    }
}

void TvorPaintFX::RotateBilinear(TBitmap &Source, TBitmap &Dest, double Angle, int CenterY, int CenterX)
{
    Make24(Source);
    Make24(Dest);
    const int SW = Source.Width(), SH = Source.Height();
    if (SW == 0 || SH == 0)
        return;
    const double T = -Angle * std::numbers::pi / 180, CosT = std::cos(T), SinT = std::sin(T);
    const int OX = (Dest.Width() - SW) / 2, OY = (Dest.Height() - SH) / 2;
    for (int J = 0; J < Dest.Height(); ++J) {
        uint8_t *D = Dest.ScanLine(J);
        for (int I = 0; I < Dest.Width(); ++I) {
            const double U = 2.0 * I - 2.0 * CenterX + 1, V = 2.0 * J - 2.0 * CenterY + 1;
            const double X = (CosT * U - SinT * V - 1) / 2 + CenterX - OX;
            const double Y = (SinT * U + CosT * V - 1) / 2 + CenterY - OY;
            const int X0 = RoundEven(X), Y0 = RoundEven(Y);
            if (X0 < 0 || Y0 < 0 || X0 >= SW || Y0 >= SH)
                continue;
            const int X1 = ClampRange(X0 + 1, 0, SW - 1), Y1 = ClampRange(Y0 + 1, 0, SH - 1);
            const double FX = X - X0, FY = Y - Y0;
            const uint8_t *R0 = Source.ScanLine(Y0), *R1 = Source.ScanLine(Y1);
            for (int C = 0; C < 3; ++C) {
                const double Top = R0[X0 * 3 + C] + FX * (R0[X1 * 3 + C] - R0[X0 * 3 + C]);
                const double Bottom = R1[X0 * 3 + C] + FX * (R1[X1 * 3 + C] - R1[X0 * 3 + C]);
                D[I * 3 + C] = ClampByte(RoundEven(Top + FY * (Bottom - Top)));
            }
        }
    }
}

void TvorPaintFX::StretchRows(TBitmap &Source, TBitmap &Dest, int Kind, int Amount)
{
    PrepareDest(Source, Dest);
    const int W = Source.Width(), H = Source.Height();
    if (W == 0 || H == 0)
        return;
    const int A = std::min(Amount, W / 2), C = W / 2;
    std::vector<uint8_t> Row(size_t(W) * 3);
    for (int Y = 0; Y < H; ++Y) {
        std::copy_n(Source.ScanLine(Y), Row.size(), Row.begin());
        int Left = 0, Right = W;
        switch (Kind) {
        case 7: Left = A; Right = W - A; break;
        case 8: Left = RoundEven(double(A) * (H - Y - 1) / H); Right = W - Left; break;
        case 9: Left = RoundEven(double(A) * Y / H); Right = W - Left; break;
        case 10: Left = RoundEven(A * std::abs(std::cos(RowRatio(Y, H) * std::numbers::pi))); Right = W - Left; break;
        case 11: Left = RoundEven(A * std::abs(std::sin(RowRatio(Y, H) * std::numbers::pi))); Right = W - Left; break;
        case 12: {
            const int E = RoundEven(A * std::abs(std::sin(RowRatio(Y, H) * std::numbers::pi)));
            Left = C - E;
            Right = C + E;
            break;
        }
        case 13: {
            const int E = RoundEven(std::abs(std::sin(RowRatio(Y, H) * 2 * std::numbers::pi)) * A);
            Left = C - E;
            Right = C + E;
            break;
        }
        default: break;
        }
        StretchSpan(Row.data(), W, Dest.ScanLine(Y), W, Left, Right);
    }
}

void TvorPaintFX::SqueezeHalves(TBitmap &Source, TBitmap &Dest, int Kind, int Amount)
{
    PrepareDest(Source, Dest);
    const int W = Source.Width(), H = Source.Height();
    if (W == 0 || H == 0)
        return;
    if (Amount == 0) {
        for (int Y = 0; Y < H; ++Y)
            std::copy_n(Source.ScanLine(Y), W * 3, Dest.ScanLine(Y));
        return;
    }
    const int Half = W / 2, A = std::min(Amount, Half);
    std::vector<uint8_t> LeftRow(size_t(Half) * 3), RightRow(size_t(W - Half) * 3);
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *S = Source.ScanLine(Y);
        std::copy_n(S, LeftRow.size(), LeftRow.begin());
        std::copy_n(S + Half * 3, RightRow.size(), RightRow.begin());
        const double Wave = Kind == 14 ? std::abs(std::sin(RowRatio(Y, H) * std::numbers::pi)) : std::abs(std::cos(RowRatio(Y, H) * std::numbers::pi));
        const int C = RoundEven(A * Wave);
        uint8_t *D = Dest.ScanLine(Y);
        StretchSpan(LeftRow.data(), Half, D, W, 0, C);
        StretchSpan(RightRow.data(), W - Half, D, W, W - C - 1, W - 1);
    }
}

void TvorPaintFX::FourPointBlur(TBitmap &Bitmap, int Offset)
{
    if (Offset == 0)
        return;
    Make24(Bitmap);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    // The mirrored indexes of tiny bitmaps are kept inside the bitmap.
    auto Inside = [](int V, int N) { return std::clamp(V, 0, N - 1); };
    for (int Y = 0; Y < H; ++Y) {
        int Up = Y - Offset, Down = Y + Offset;
        if (Up < 0)
            Up = Y;
        if (Down >= H)
            Down = H - Y;
        const uint8_t *U = Bitmap.ScanLine(Inside(Up, H));
        const uint8_t *L = Bitmap.ScanLine(Inside(Down, H));
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            int Lf = X - Offset, Rt = X + Offset;
            if (Lf < 0)
                Lf = X;
            if (Rt >= W)
                Rt = W - X;
            Lf = Inside(Lf, W) * 3;
            Rt = Inside(Rt, W) * 3;
            for (int C = 0; C < 3; ++C)
                P[X * 3 + C] = uint8_t((U[Lf + C] + L[Lf + C] + U[Rt + C] + L[Rt + C]) >> 2);
        }
    }
}

void TvorPaintFX::BlurPasses(TBitmap &Bitmap, int Count)
{
    for (int I = 0; I <= Count; ++I)
        FourPointBlur(Bitmap, 3);
}

void TvorPaintFX::MaskKeepColour(TBitmap &Bitmap, TColor Colour)
{
    MaskColour(Bitmap, Colour, true);
}

void TvorPaintFX::MaskDropColour(TBitmap &Bitmap, TColor Colour)
{
    MaskColour(Bitmap, Colour, false);
}
