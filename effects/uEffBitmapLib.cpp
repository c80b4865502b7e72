#include "effects/uEffBitmapLib.h"

#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/uZyCEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

QPoint PointOnCircle(const QPoint &Centre, int Radius, int Angle)
{
    int A = Angle;
    if (A < 0)
        A += 360;
    A %= 360;
    if (A < 0)
        A += 360;
    const int Cx = Centre.x(), Cy = Centre.y();
    switch (A) {
    case 0:
        return {Cx + Radius, Cy};
    case 90:
        return {Cx, Cy - Radius};
    case 180:
        return {Cx - Radius, Cy};
    case 270:
        return {Cx, Cy + Radius};
    default:
        break;
    }
    const double T = std::fabs(std::tan(A * M_PI / 180.0));
    const double F = std::sqrt(double(Radius) * Radius / (T * T + 1));
    const int Dx = EffRound(F), Dy = EffRound(T * F);
    if (A < 90)
        return {Cx + Dx, Cy - Dy};
    if (A < 180)
        return {Cx - Dx, Cy - Dy};
    if (A < 270)
        return {Cx - Dx, Cy + Dy};
    return {Cx + Dx, Cy + Dy};
}

int AngleOfPoint(const QPoint &Centre, int X, int Y)
{
    const int Cx = Centre.x(), Cy = Centre.y();
    if (X == Cx)
        return Y > Cy ? 270 : (Y < Cy ? 90 : 0);
    const double T = std::atan(std::fabs(double(Cy - Y) / double(X - Cx))) * 180.0 / M_PI;
    const int R = EffRound(T);
    if (X > Cx)
        return Y > Cy ? (R == 0 ? 0 : 360 - R) : R;
    return Y > Cy ? R + 180 : 180 - R;
}

void RadialBlurBitmap(TBitmap &Bitmap, int Angle)
{
    if (!EffIs24(Bitmap))
        return;
    TBitmap Copy;
    Copy.Assign(Bitmap);
    const TEffRows Src = EffRows(Copy);
    const TEffRows Dst = EffRows(Bitmap);
    const int W = Src.Width, H = Src.Height;
    const double Theta = Angle * M_PI / 180.0;
    const double Q = Theta * Theta;
    const int64_t K = EffRound64(128.0 * Theta);
    const int64_t Cx = W / 2, Cy = H / 2;
    EffForRows(W, H, [&](int Begin, int End) {
        for (int Y = Begin; Y < End; ++Y) {
            uint8_t *Out = Dst[Y];
            const uint8_t *Own = Src[Y];
            for (int X = 0; X < W; ++X) {
                const int64_t Dx = X - Cx, Dy = Y - Cy;
                const int64_t Rx = EffRound64(double(Dx) * Q), Ry = EffRound64(double(Dy) * Q);
                // C++ division truncates toward zero, as wanted.
                const int64_t S1x = X - (Rx + K * Dy) / 8192, S1y = Y + (K * Dx - Ry) / 8192;
                const int64_t S2x = X + (K * Dy - Rx) / 8192, S2y = Y - (Ry + K * Dx) / 8192;
                int Sum[3] = {0, 0, 0};
                int N = 0;
                for (const auto &[Sx, Sy] : {std::pair{S1x, S1y}, std::pair{S2x, S2y}}) {
                    if (Sx < 0 || Sy < 0 || Sx >= W || Sy >= H)
                        continue;
                    const uint8_t *P = Src[int(Sy)] + Sx * 3;
                    for (int C = 0; C < 3; ++C)
                        Sum[C] += P[C];
                    ++N;
                }
                for (int C = 0; C < 3; ++C)
                    Out[X * 3 + C] = uint8_t(std::min(255, (Own[X * 3 + C] + 64 * Sum[C]) / (1 + 64 * N)));
            }
        }
    });
}

void RemoveRedEyeByColor(TBitmap &Bitmap, TColor EyeColour, int Tolerance)
{
    if (!EffIs24(Bitmap))
        return;
    TBitmap Blurred;
    Blurred.Assign(Bitmap);
    FastBlur(Blurred, 1);
    const TEffRows Src = EffRows(Blurred);
    const TEffRows Dst = EffRows(Bitmap);
    const int EyeR = EyeColour & 0xFF, EyeG = (EyeColour >> 8) & 0xFF, EyeB = (EyeColour >> 16) & 0xFF;
    for (int Y = 0; Y < Dst.Height; ++Y) {
        uint8_t *P = Dst[Y];
        const uint8_t *B = Src[Y];
        for (int X = 0; X < Dst.Width; ++X, P += 3, B += 3) {
            const int R = P[2];
            if (R <= 100 || R - std::max(P[1], P[0]) <= Tolerance)
                continue;
            const int L = ((19661 * B[2] + 38666 * B[1] + 7209 * B[0]) >> 16) * 7;
            P[2] = uint8_t((EyeR * L / 255 + B[2]) >> 3);
            P[1] = uint8_t((EyeG * L / 255 + B[1]) >> 3);
            P[0] = uint8_t((EyeB * L / 255 + B[0]) >> 3);
        }
    }
}

void BlendTransparentImage(TBitmap &Bitmap, TBitmap &Overlay, int Percent, TEffectProgress *Bar)
{
    if (!EffIs24(Bitmap) || Overlay.Empty())
        return;
    if (Overlay.PixelFormat() != pf24bit)
        Overlay.SetPixelFormat(pf24bit);
    const int Wo = (100 - Percent) * 256 / 100, Wb = Percent * 256 / 100;
    const TEffRows Dst = EffRows(Bitmap);
    const TEffRows Ovl = EffRows(Overlay);
    if (Bar) {
        Bar->SetMax(EffRound(Dst.Height / 2.0));
        Bar->SetPosition(0);
        Bar->SetStep(1);
    }
    const int W = std::min(Dst.Width, Ovl.Width), H = std::min(Dst.Height, Ovl.Height);
    for (int Y = 0; Y < Dst.Height; ++Y) {
        if (Y < H) {
            uint8_t *P = Dst[Y];
            const uint8_t *O = Ovl[Y];
            for (int I = 0; I < W * 3; ++I)
                P[I] = ClampToByte((Wo * O[I] + Wb * P[I]) >> 8);
        }
        if (Bar)
            Bar->StepIt();
    }
}

void AdjustHueSatLight(TBitmap &Bitmap, int Red, int Green, int Blue)
{
    if (!EffIs24(Bitmap))
        return;
    const int Fr = EffRound((Red + 100) * 256 / 100.0);
    const int Fg = EffRound((Green + 100) * 256 / 100.0);
    const int Fb = EffRound((Blue + 100) * 256 / 100.0);
    uint8_t Tr[256], Tg[256], Tb[256];
    for (int V = 0; V < 256; ++V) {
        Tr[V] = ClampToByte((V * Fr) >> 8);
        Tg[V] = ClampToByte((V * Fg) >> 8);
        Tb[V] = ClampToByte((V * Fb) >> 8);
    }
    EffApplyTables(Bitmap, Tr, Tg, Tb);
}

namespace {

constexpr int HlsMax = 240;
constexpr int RgbMax = 255;
constexpr int HueUndefined = HlsMax * 2 / 3;

int HueToRGB(int N1, int N2, int Hue)
{
    if (Hue < 0)
        Hue += HlsMax;
    if (Hue > HlsMax)
        Hue -= HlsMax;
    if (Hue < HlsMax / 6)
        return N1 + ((N2 - N1) * Hue + HlsMax / 12) / (HlsMax / 6);
    if (Hue < HlsMax / 2)
        return N2;
    if (Hue < HlsMax * 2 / 3)
        return N1 + ((N2 - N1) * (HlsMax * 2 / 3 - Hue) + HlsMax / 12) / (HlsMax / 6);
    return N1;
}

} // namespace

void RGBToHLS240(int R, int G, int B, int &H, int &L, int &S)
{
    const int Max = std::max({R, G, B}), Min = std::min({R, G, B});
    L = ((Max + Min) * HlsMax + RgbMax) / (2 * RgbMax);
    if (Max == Min) {
        S = 0;
        H = HueUndefined;
        return;
    }
    const int Delta = Max - Min;
    if (L <= HlsMax / 2)
        S = (Delta * HlsMax + (Max + Min) / 2) / (Max + Min);
    else
        S = (Delta * HlsMax + (2 * RgbMax - Max - Min) / 2) / (2 * RgbMax - Max - Min);
    const int Rd = ((Max - R) * (HlsMax / 6) + Delta / 2) / Delta;
    const int Gd = ((Max - G) * (HlsMax / 6) + Delta / 2) / Delta;
    const int Bd = ((Max - B) * (HlsMax / 6) + Delta / 2) / Delta;
    if (R == Max)
        H = Bd - Gd;
    else if (G == Max)
        H = HlsMax / 3 + Rd - Bd;
    else
        H = 2 * HlsMax / 3 + Gd - Rd;
    if (H < 0)
        H += HlsMax;
    if (H > HlsMax)
        H -= HlsMax;
}

void HLS240ToRGB(int H, int L, int S, int &R, int &G, int &B)
{
    if (S == 0) {
        R = G = B = L * RgbMax / HlsMax;
    } else {
        const int M2 = L <= HlsMax / 2 ? (L * (HlsMax + S) + HlsMax / 2) / HlsMax
                                        : L + S - (L * S + HlsMax / 2) / HlsMax;
        const int M1 = 2 * L - M2;
        R = (HueToRGB(M1, M2, H + HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
        G = (HueToRGB(M1, M2, H) * RgbMax + HlsMax / 2) / HlsMax;
        B = (HueToRGB(M1, M2, H - HlsMax / 3) * RgbMax + HlsMax / 2) / HlsMax;
    }
    R = ClampValue(R, 0, 255);
    G = ClampValue(G, 0, 255);
    B = ClampValue(B, 0, 255);
}

void AdjustShadowHighlight(TBitmap &Bitmap, int Amount)
{
    if (!EffIs24(Bitmap))
        return;
    const TEffRows Rows = EffRows(Bitmap);
    EffForRows(Rows.Width, Rows.Height, [&](int Begin, int End) {
        for (int Y = Begin; Y < End; ++Y) {
            uint8_t *P = Rows[Y];
            for (int X = 0; X < Rows.Width; ++X, P += 3) {
                int H, L, S;
                RGBToHLS240(P[2], P[1], P[0], H, L, S);
                if (S >= 160)
                    continue;
                int R, G, B;
                HLS240ToRGB(H, ClampValue(L + Amount, 0, HlsMax), S, R, G, B);
                P[2] = uint8_t(R);
                P[1] = uint8_t(G);
                P[0] = uint8_t(B);
            }
        }
    });
}

namespace {

double CatmullRom(int I, double T)
{
    const double T2 = T * T, T3 = T2 * T;
    switch (I) {
    case 0:
        return -0.5 * T3 + T2 - 0.5 * T;
    case 1:
        return 1.5 * T3 - 2.5 * T2 + 1;
    case 2:
        return -1.5 * T3 + 2 * T2 + 0.5 * T;
    default:
        return 0.5 * T3 - 0.5 * T2;
    }
}

} // namespace

void LensCorrect(TBitmap &Bitmap, double Square, double FourthPower, double Scale, double Brightness,
                 double XShift, double YShift)
{
    if (!EffIs24(Bitmap) || Bitmap.Height() < 2)
        return;
    if (Square > 0 || FourthPower > 0)
        Brightness = -Brightness;
    TBitmap Copy;
    Copy.Assign(Bitmap);
    const TEffRows Src = EffRows(Copy);
    const TEffRows Dst = EffRows(Bitmap);
    const int W = Src.Width, H = Src.Height;
    const double Cx = (XShift + 100) * W / 200, Cy = (YShift + 100) * H / 200;
    const double N = 4.0 / (double(W) * W + double(H) * H);
    const double K1 = Square / 200, K2 = FourthPower / 200;
    const double Zoom = std::pow(2.0, -Scale / 100);
    const double Bright = -Brightness / 10;
    EffForRows(W, H, [&](int Begin, int End) {
        for (int Y = Begin; Y < End; ++Y) {
            uint8_t *Out = Dst[Y];
            for (int X = 0; X < W; ++X) {
                const double Dx = X - Cx, Dy = Y - Cy;
                const double R2 = (Dx * Dx + Dy * Dy) * N;
                const double D = K1 * R2 + K2 * R2 * R2;
                const double E = (D + 1) * Zoom;
                const double Sx = Cx + Dx * E, Sy = Cy + Dy * E;
                const double Gain = 1 + D * Bright;
                // Far outside positions sample only white; keep the indexes in range.
                const double Fx0 = std::floor(Sx), Fy0 = std::floor(Sy);
                const double Fx = Sx - Fx0, Fy = Sy - Fy0;
                const bool Far = !(std::fabs(Fx0) < 1e9 && std::fabs(Fy0) < 1e9);
                const int64_t X0 = Far ? -10 : int64_t(Fx0) - 1, Y0 = Far ? -10 : int64_t(Fy0) - 1;
                double Col[4][3];
                for (int J = 0; J < 4; ++J) {
                    const int64_t Sxj = X0 + J;
                    for (int C = 0; C < 3; ++C) {
                        double V = 0;
                        for (int I = 0; I < 4; ++I) {
                            const int64_t Syi = Y0 + I;
                            const int P = (Far || Sxj < 0 || Syi < 0 || Sxj >= W || Syi >= H)
                                              ? 255
                                              : Src[int(Syi)][Sxj * 3 + C];
                            V += P * CatmullRom(I, Fy);
                        }
                        Col[J][C] = V;
                    }
                }
                for (int C = 0; C < 3; ++C) {
                    double V = 0;
                    for (int J = 0; J < 4; ++J)
                        V += Col[J][C] * CatmullRom(J, Fx);
                    V *= Gain;
                    Out[X * 3 + C] = V < 0 ? 0 : uint8_t(std::min(255.0, std::trunc(V)));
                }
            }
        }
    }, [](int) { PumpMessagesIfBusy(); });
}

namespace {

void DrawGradientBar(TBitmap &Bitmap, bool Horizontal, int R, int G, int B, int Rs, int Gs, int Bs, int Length)
{
    if (!EffIs24(Bitmap))
        return;
    const TEffRows Rows = EffRows(Bitmap);
    const int Count = Horizontal ? Rows.Width : Rows.Height;
    const int Span = std::clamp(Length, 0, Horizontal ? Rows.Height : Rows.Width);
    for (int I = 0; I < Count; ++I) {
        // A line from 0 to Length leaves its end point out.
        for (int J = 0; J < Span; ++J) {
            uint8_t *P = Horizontal ? Rows[J] + I * 3 : Rows[I] + J * 3;
            P[0] = uint8_t(B);
            P[1] = uint8_t(G);
            P[2] = uint8_t(R);
        }
        R = ClampValue(R + Rs, 0, 255);
        G = ClampValue(G + Gs, 0, 255);
        B = ClampValue(B + Bs, 0, 255);
    }
}

} // namespace

void DrawGradientBarH(TBitmap &Bitmap, int Red0, int Green0, int Blue0, int RedStep, int GreenStep, int BlueStep,
                      int Length)
{
    DrawGradientBar(Bitmap, true, ClampValue(Red0, 0, 255), ClampValue(Green0, 0, 255), ClampValue(Blue0, 0, 255),
                    RedStep, GreenStep, BlueStep, Length);
}

void DrawGradientBarV(TBitmap &Bitmap, int Red0, int Green0, int Blue0, int RedStep, int GreenStep, int BlueStep,
                      int Length)
{
    DrawGradientBar(Bitmap, false, ClampValue(Red0, 0, 255), ClampValue(Green0, 0, 255), ClampValue(Blue0, 0, 255),
                    RedStep, GreenStep, BlueStep, Length);
}

int32_t ReadStreamInt(TStream &Stream)
{
    uint8_t B[4];
    Stream.ReadBuffer(B, 4);
    return int32_t(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
}

void WriteStreamInt(TStream &Stream, int32_t Value)
{
    const uint32_t V = uint32_t(Value);
    const uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    Stream.WriteBuffer(B, 4);
}

AnsiString ReadStreamString(TStream &Stream)
{
    const int32_t Count = ReadStreamInt(Stream);
    // A damaged file must not make us allocate what it does not hold.
    if (Count < 0 || Count > Stream.GetSize() - Stream.GetPosition())
        throw EReadError(QStringLiteral("Stream read error"));
    AnsiString Text(size_t(Count), '\0');
    if (Count > 0)
        Stream.ReadBuffer(Text.data(), Count);
    return Text;
}

void WriteStreamString(TStream &Stream, const AnsiString &Text)
{
    WriteStreamInt(Stream, int32_t(Text.size()));
    if (!Text.empty())
        Stream.WriteBuffer(Text.data(), int64_t(Text.size()));
}
