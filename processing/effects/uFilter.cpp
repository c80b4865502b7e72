#include "processing/effects/uFilter.h"

#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

// Destination area (inclusive bounds) covered by a placed bitmap.
struct TPlacedArea {
    int Left, Top, Right, Bottom;
};

// The area of a W x H bitmap placed at (X, Y) on a DW x DH destination. False
// when the placement counts as outside: X + W <= 0, Y + H <= 0,
// X >= DW - 1 or Y >= DH - 1 (a start on the last column or row is outside).
bool PlaceOn(int DW, int DH, int X, int Y, int W, int H, TPlacedArea &Area)
{
    if (DW < 1 || DH < 1 || W < 1 || H < 1)
        return false;
    if (int64_t(X) + W <= 0 || int64_t(Y) + H <= 0 || X >= DW - 1 || Y >= DH - 1)
        return false;
    Area.Left = std::max(X, 0);
    Area.Top = std::max(Y, 0);
    Area.Right = int(std::min<int64_t>(int64_t(X) + W - 1, DW - 1));
    Area.Bottom = int(std::min<int64_t>(int64_t(Y) + H - 1, DH - 1));
    return true;
}

bool PlaceOn(const TBitmap &Dest, const TBitmap &Placed, int X, int Y, TPlacedArea &Area)
{
    return PlaceOn(Dest.Width(), Dest.Height(), X, Y, Placed.Width(), Placed.Height(), Area);
}

// As PlaceOn; when inside, Dest becomes 24-bit and Placed takes its format.
bool PlaceOn24(TBitmap &Dest, TBitmap &Placed, TPixelFormat PlacedFormat, int X, int Y, TPlacedArea &Area)
{
    if (!PlaceOn(Dest, Placed, X, Y, Area))
        return false;
    Dest.SetPixelFormat(pf24bit);
    Placed.SetPixelFormat(PlacedFormat);
    return true;
}

// Every byte of a 24-bit bitmap through the table.
void ApplyByteTable(TBitmap &Bitmap, const std::array<uint8_t, 256> &Table)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int Bytes = Bitmap.Width() * 3;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        for (int I = 0; I < Bytes; ++I)
            Row[I] = Table[Row[I]];
    }
}

// B, G, R bytes of a platform colour (red in the low byte).
std::array<int, 3> ColourBgr(TColor Colour)
{
    return {GetBValue(Colour), GetGValue(Colour), GetRValue(Colour)};
}

}  // namespace

void ShiftBrightness(TBitmap &Bitmap, int Delta)
{
    std::array<uint8_t, 256> Table;
    for (int V = 0; V < 256; ++V)
        Table[V] = uint8_t(std::clamp(int64_t(V) + Delta, int64_t(0), int64_t(255)));
    ApplyByteTable(Bitmap, Table);
}

void ShiftOrInvertBrightness(TBitmap &Bitmap, int Delta, bool Invert)
{
    std::array<uint8_t, 256> Table;
    for (int V = 0; V < 256; ++V)
        Table[V] = uint8_t(std::clamp(int64_t(Delta) + (Invert ? 255 - V : V), int64_t(0), int64_t(255)));
    ApplyByteTable(Bitmap, Table);
}

void SmoothBitmap(TBitmap &Bitmap, int Passes) { FastBlur(Bitmap, Passes); }

void DownsampleGray(TBitmap &Bitmap, int Factor)
{
    if (Factor < 2 || Factor > 4)
        return;
    Bitmap.SetPixelFormat(pf24bit);
    TBitmap Copy;
    Copy.Assign(Bitmap);
    const int W = Bitmap.Width() / Factor;
    const int H = Bitmap.Height() / Factor;
    Bitmap.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Src[4];
        for (int R = 0; R < Factor; ++R)
            Src[R] = Copy.ScanLine(Y * Factor + R);
        uint8_t *Out = Bitmap.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            // Red byte of the block sample (column C, row R).
            auto P = [&](int C, int R) { return int(Src[R][(X * Factor + C) * 3 + 2]); };
            int G;
            if (Factor == 3)
                G = (P(0, 0) + P(1, 0) + P(2, 0) / 2 + P(0, 1) + P(1, 1) + P(2, 1) + P(0, 2) / 2 + P(1, 2) + P(2, 2)) >> 3;
            else {
                int Sum = 0;
                for (int R = 0; R < Factor; ++R)
                    for (int C = 0; C < Factor; ++C)
                        Sum += P(C, R);
                G = Factor == 2 ? Sum >> 2 : Sum >> 4;
            }
            Out[X * 3] = Out[X * 3 + 1] = Out[X * 3 + 2] = uint8_t(G);
        }
    }
}

void PaintColorThroughMask(TBitmap &Dest, TBitmap &Mask, int X, uint8_t Blue, uint8_t Green, uint8_t Red, int Y)
{
    TPlacedArea A;
    if (!PlaceOn24(Dest, Mask, pf24bit, X, Y, A))
        return;
    const int Colour[3] = {Blue, Green, Red};
    for (int Row = A.Top; Row <= A.Bottom; ++Row) {
        uint8_t *D = Dest.ScanLine(Row);
        const uint8_t *M = Mask.ScanLine(Row - Y);
        for (int Col = A.Left; Col <= A.Right; ++Col)
            for (int C = 0; C < 3; ++C) {
                const int V = D[Col * 3 + C];
                D[Col * 3 + C] = uint8_t(V + (255 - M[(Col - X) * 3 + C]) * (Colour[C] - V) / 255);
            }
    }
}

void InvertBitmapArea(TBitmap &Bitmap)
{
    if (Bitmap.Empty())
        return;
    const TPixelFormat Format = Bitmap.PixelFormat();
    if (Format == pf24bit || Format == pf32bit || Format == pfDevice) {
        // Colour bytes only; a 32-bit alpha byte stays.
        Bitmap.ScanLine(0);  // settles pfDevice as pf32bit
        const int Bpp = Bitmap.PixelFormat() == pf24bit ? 3 : 4;
        for (int Y = 0; Y < Bitmap.Height(); ++Y) {
            uint8_t *P = Bitmap.ScanLine(Y);
            for (int X = 0; X < Bitmap.Width(); ++X, P += Bpp) {
                P[0] = uint8_t(~P[0]);
                P[1] = uint8_t(~P[1]);
                P[2] = uint8_t(~P[2]);
            }
        }
        return;
    }
    TCanvas &Canvas = Bitmap.Canvas();
    const TCopyMode Saved = Canvas.CopyMode;
    const QRect All = Rect(0, 0, Bitmap.Width(), Bitmap.Height());
    Canvas.CopyMode = cmDstInvert;
    Canvas.CopyRect(All, Canvas, All);
    Canvas.CopyMode = Saved;
}

void DrawAlphaBitmapStretched(TBitmap &Dest, TBitmap &Source, const QRect &Rect)
{
    const int Left = Rect.x(), Top = Rect.y();
    const int Right = RectRight(Rect), Bottom = RectBottom(Rect);
    const int DW = Dest.Width(), DH = Dest.Height();
    if (Right < 1 || Bottom < 1 || Left >= DW || Top >= DH || Right <= Left || Bottom <= Top)
        return;
    const int SW = Source.Width(), SH = Source.Height();
    if (SW < 1 || SH < 1)
        return;
    Dest.SetPixelFormat(pf24bit);
    Source.SetPixelFormat(pf32bit);
    const int X0 = std::max(Left, 0), Y0 = std::max(Top, 0);
    const int X1 = std::min(Right, DW - 1), Y1 = std::min(Bottom, DH - 1);
    const int64_t StepX = (int64_t(SW - 1) << 15) / (int64_t(Right) - Left);
    const int64_t StepY = (int64_t(SH - 1) << 15) / (int64_t(Bottom) - Top);
    // Every source column and row read is held inside the source (a one-pixel
    // source and the last column or row of a rectangle reaching past the
    // destination would read outside it).
    auto Column = [SW](int64_t I) { return int(std::clamp<int64_t>(I, 0, SW - 1)); };
    auto SourceRow = [SH](int64_t I) { return int(std::clamp<int64_t>(I, 0, SH - 1)); };
    const int LastX = Column(int64_t(double(SW) / DW * (X1 - Left)));
    const int LastY = SourceRow(int64_t(double(SH) / DH * (Y1 - Top)));

    // One destination row: upper and lower source rows with the vertical fraction.
    auto DrawRow = [&](int Row, const uint8_t *Upper, const uint8_t *Lower, int Fy) {
        uint8_t *D = Dest.ScanLine(Row);
        auto Blend = [&](int Col, int LeftX, int RightX, int Fx) {
            const int UR = (Fx * (32768 - Fy)) >> 15;
            const int UL = (32768 - Fy) - UR;
            const int LR = (Fx * Fy) >> 15;
            const int LL = Fy - LR;
            const uint8_t *PUL = Upper + LeftX * 4, *PUR = Upper + RightX * 4;
            const uint8_t *PLL = Lower + LeftX * 4, *PLR = Lower + RightX * 4;
            int S[4];
            for (int C = 0; C < 4; ++C)
                S[C] = (PUL[C] * UL + PUR[C] * UR + PLL[C] * LL + PLR[C] * LR) >> 15;
            const int Alpha = S[3];
            uint8_t *P = D + Col * 3;
            for (int C = 0; C < 3; ++C)
                P[C] = uint8_t(((255 - Alpha) * P[C] + S[C] * Alpha) >> 8);
        };
        int64_t PosX = X0;
        int Fx = int(PosX & 0x7FFF);
        for (int Col = X0; Col < X1; ++Col, PosX += StepX) {
            Fx = int(PosX & 0x7FFF);
            const int IX = Column(PosX >> 15);
            Blend(Col, IX, Column(int64_t(IX) + 1), Fx);
        }
        Blend(X1, LastX, Column(int64_t(LastX) - 1), Fx);
    };

    int64_t PosY = Y0;
    int Fy = int(PosY & 0x7FFF);
    for (int Row = Y0; Row < Y1; ++Row, PosY += StepY) {
        Fy = int(PosY & 0x7FFF);
        const int IY = SourceRow(PosY >> 15);
        DrawRow(Row, Source.ScanLine(IY), Source.ScanLine(SourceRow(int64_t(IY) + 1)), Fy);
    }
    DrawRow(Y1, Source.ScanLine(LastY), Source.ScanLine(SourceRow(int64_t(LastY) - 1)), Fy);
}

bool MakeColorKeyAlpha(TBitmap &Bitmap, TColor KeyColour, bool AdjustAlpha, bool KeyOpaque, bool Feather,
                       int FeatherSize, int AlphaPercent)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (!(int64_t(FeatherSize) * 2 < W && int64_t(FeatherSize) * 2 < H))
        return false;
    try {
        Bitmap.SetPixelFormat(pf32bit);
        const int KB = GetBValue(KeyColour), KG = GetGValue(KeyColour), KR = GetRValue(KeyColour);
        const uint8_t KeyAlpha = KeyOpaque ? 255 : 0, OtherAlpha = KeyOpaque ? 0 : 255;
        for (int Y = 0; Y < H; ++Y) {
            uint8_t *P = Bitmap.ScanLine(Y);
            for (int X = 0; X < W; ++X, P += 4)
                P[3] = (P[0] == KB && P[1] == KG && P[2] == KR) ? KeyAlpha : OtherAlpha;
        }
        if (Feather && FeatherSize >= 1) {
            std::vector<uint8_t *> Rows(static_cast<size_t>(H));
            for (int Y = 0; Y < H; ++Y)
                Rows[size_t(Y)] = Bitmap.ScanLine(Y);
            auto A = [&](int X, int Y) -> uint8_t & {
                return Rows[size_t(std::clamp(Y, 0, H - 1))][std::clamp(X, 0, W - 1) * 4 + 3];
            };
            // In place: later pixels see the values already changed in this pass.
            for (int B = FeatherSize; B >= 1; --B)
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X)
                        A(X, Y) = uint8_t((A(X - B, Y - B) + A(X + B, Y - B) + A(X - B, Y + B) + A(X + B, Y + B)) >> 2);
        }
        if (AdjustAlpha) {
            const int D = EffRound(255.0 * AlphaPercent / 100);
            for (int Y = 0; Y < H; ++Y) {
                uint8_t *P = Bitmap.ScanLine(Y);
                for (int X = 0; X < W; ++X, P += 4)
                    P[3] = uint8_t(KeyOpaque ? std::min(P[3] + D, 255) : std::max(P[3] - D, 0));
            }
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void SetAlphaFromMask(TBitmap &Bitmap, TBitmap &Mask, int X, int Y)
{
    Bitmap.SetPixelFormat(pf32bit);
    TPlacedArea A;
    const bool Inside = PlaceOn(Bitmap, Mask, X, Y, A);
    if (Inside)
        Mask.SetPixelFormat(pf24bit);
    for (int Row = 0; Row < Bitmap.Height(); ++Row) {
        uint8_t *P = Bitmap.ScanLine(Row);
        const bool MaskRow = Inside && Row >= A.Top && Row <= A.Bottom;
        const uint8_t *M = MaskRow ? Mask.ScanLine(Row - Y) : nullptr;
        for (int Col = 0; Col < Bitmap.Width(); ++Col)
            P[Col * 4 + 3] = (MaskRow && Col >= A.Left && Col <= A.Right) ? M[(Col - X) * 3 + 2] : 255;
    }
}

void BlendAlphaBitmapAt(TBitmap &Dest, TBitmap &Source, int X, int Y)
{
    TPlacedArea A;
    if (!PlaceOn24(Dest, Source, pf32bit, X, Y, A))
        return;
    for (int Row = A.Top; Row <= A.Bottom; ++Row) {
        uint8_t *D = Dest.ScanLine(Row);
        const uint8_t *S = Source.ScanLine(Row - Y);
        for (int Col = A.Left; Col <= A.Right; ++Col) {
            const uint8_t *SP = S + (Col - X) * 4;
            const int F = 255 - SP[3];
            for (int C = 0; C < 3; ++C)
                D[Col * 3 + C] = uint8_t((SP[C] * F + D[Col * 3 + C] * (256 - F)) >> 8);
        }
    }
}

void ApplyMaskedEffectAt(TBitmap &Dest, TBitmap &Mask, int X, int Type, TColor Colour, int Y)
{
    TPlacedArea A;
    if (!PlaceOn24(Dest, Mask, pf24bit, X, Y, A))
        return;
    const bool Effect = Type == 1 || (Type >= 3 && Type <= 8);
    if (!Effect) {
        // Type 2 pulls every third row (row mod 3 = 1), the others every row.
        const std::array<int, 3> C = ColourBgr(Colour);
        for (int Row = A.Top; Row <= A.Bottom; ++Row) {
            if (Type == 2 && Row % 3 != 1)
                continue;
            uint8_t *D = Dest.ScanLine(Row);
            const uint8_t *M = Mask.ScanLine(Row - Y);
            for (int Col = A.Left; Col <= A.Right; ++Col) {
                const int Mv = M[(Col - X) * 3 + 2];
                for (int I = 0; I < 3; ++I) {
                    uint8_t &V = D[Col * 3 + I];
                    V = uint8_t(C[size_t(I)] - Mv * (C[size_t(I)] - V) / 255);
                }
            }
        }
        return;
    }
    try {
        // The temporary holds the destination from the clipped top-left corner
        // on (black beyond the destination) and is read at the same offset.
        TBitmap Temp;
        Temp.SetPixelFormat(pf24bit);
        Temp.SetSize(Mask.Width(), Mask.Height());
        const int CopyW = std::min(Mask.Width(), Dest.Width() - A.Left);
        const int CopyH = std::min(Mask.Height(), Dest.Height() - A.Top);
        for (int J = 0; J < CopyH; ++J)
            std::copy_n(Dest.ScanLine(A.Top + J) + A.Left * 3, CopyW * 3, Temp.ScanLine(J));
        switch (Type) {
        case 1: ApplyFrostedGlass(Temp, 10, nullptr); break;
        case 6: ApplySolarize(Temp); break;
        case 7: ScreenChannels(Temp); break;
        case 8: SquareChannels(Temp); break;
        default:  // 3, 4 and 5
            if (Type == 4)
                ConvertToGrayscale(Temp, 0);
            else if (Type == 5)
                InvertBitmapArea(Temp);
            FastBlur(Temp, 5);
            break;
        }
        Temp.SetPixelFormat(pf24bit);
        for (int Row = A.Top; Row <= A.Bottom; ++Row) {
            uint8_t *D = Dest.ScanLine(Row);
            const uint8_t *M = Mask.ScanLine(Row - Y);
            const uint8_t *E = Temp.ScanLine(Row - A.Top);
            for (int Col = A.Left; Col <= A.Right; ++Col) {
                const int Mv = M[(Col - X) * 3 + 2];
                for (int I = 0; I < 3; ++I) {
                    const int Ev = E[(Col - A.Left) * 3 + I];
                    uint8_t &V = D[Col * 3 + I];
                    V = uint8_t(Ev - Mv * (Ev - V) / 255);
                }
            }
        }
    } catch (const std::exception &) {
        // the picture stays as far as it got
    }
}

void BlendBitmapAtOpacity(TBitmap &Dest, TBitmap &Source, int X, bool UseOpacity, int Percent, int Y)
{
    TPlacedArea A;
    if (!PlaceOn24(Dest, Source, pf24bit, X, Y, A))
        return;
    // Shares beyond 0..100 would wrap the bytes.
    const int H = UseOpacity ? std::clamp(Percent & 0xFFFFFF, 0, 100) : 0;
    const int O = EffRound(256.0 * H / 100), T = EffRound(256.0 * (100 - H) / 100);
    for (int Row = A.Top; Row <= A.Bottom; ++Row) {
        uint8_t *D = Dest.ScanLine(Row);
        const uint8_t *S = Source.ScanLine(Row - Y);
        for (int Col = A.Left; Col <= A.Right; ++Col)
            for (int C = 0; C < 3; ++C) {
                uint8_t &V = D[Col * 3 + C];
                V = uint8_t((O * V + T * S[(Col - X) * 3 + C]) >> 8);
            }
    }
}

void CompositeFrameWithMask(TBitmap &Dest, TBitmap &Frame, TBitmap &Mask, TColor ColourB, TColor ColourG, int MaskY,
                            int MaskX, int Y, int X)
{
    TPlacedArea InFrame, FrameArea;
    if (!PlaceOn(Frame, Mask, MaskX, MaskY, InFrame) || !PlaceOn(Dest, Frame, X, Y, FrameArea))
        return;
    // The mask's area in the frame, moved into Dest and clipped to the frame's
    // part of Dest (which lies inside Dest).
    const int Left = std::max(int(int64_t(InFrame.Left) + X), FrameArea.Left);
    const int Right = std::min(int(int64_t(InFrame.Right) + X), FrameArea.Right);
    const int Top = std::max(int(int64_t(InFrame.Top) + Y), FrameArea.Top);
    const int Bottom = std::min(int(int64_t(InFrame.Bottom) + Y), FrameArea.Bottom);
    if (Left > Right || Top > Bottom)
        return;
    Dest.SetPixelFormat(pf24bit);
    Frame.SetPixelFormat(pf24bit);
    Mask.SetPixelFormat(pf24bit);
    const std::array<int, 3> CB = ColourBgr(ColourB), CG = ColourBgr(ColourG);
    for (int Row = Top; Row <= Bottom; ++Row) {
        uint8_t *D = Dest.ScanLine(Row);
        const uint8_t *F = Frame.ScanLine(Row - Y);
        const uint8_t *M = Mask.ScanLine(Row - Y - MaskY);
        for (int Col = Left; Col <= Right; ++Col) {
            const uint8_t *MP = M + (Col - X - MaskX) * 3;
            const int Mb = MP[0], Mg = MP[1], Mr = MP[2];
            for (int C = 0; C < 3; ++C) {
                uint8_t &V = D[Col * 3 + C];
                V = uint8_t(V + (255 - Mg) * (CG[size_t(C)] - V) / 255);
                V = uint8_t(V + (255 - Mr) * (F[(Col - X) * 3 + C] - V) / 255);
                V = uint8_t(V + (255 - Mb) * (CB[size_t(C)] - V) / 255);
            }
        }
    }
}

void TintBitmap(TBitmap &Bitmap, int Red, int Green, int KeepPercent, int Blue)
{
    Bitmap.SetPixelFormat(pf24bit);
    // Out-of-range arguments would wrap the bytes.
    const int Keep = std::clamp(KeepPercent, 0, 100);
    const int E = 256 * Keep / 100, F = 256 * (100 - Keep) / 100;
    const int Colour[3] = {std::clamp(Blue, 0, 255), std::clamp(Green, 0, 255), std::clamp(Red, 0, 255)};
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3)
            for (int C = 0; C < 3; ++C)
                P[C] = uint8_t((E * P[C] + F * Colour[C]) >> 8);
    }
}
