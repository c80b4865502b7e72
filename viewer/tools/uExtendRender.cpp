#include "viewer/tools/uExtendRender.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "viewer/tools/uRetouchLayers.h"

#include <algorithm>
#include <cmath>

namespace {

const AnsiString ExtendSection = "Extend";

TColor ReadColor(TmhQuickIni &Ini, const AnsiString &Key, const AnsiString &Default, TColor Fallback)
{
    try {
        return StringToColor(Ini.ReadString(ExtendSection, Key, Default));
    } catch (...) {
        return Fallback;
    }
}

int PixelMargin(int Value, double Scale) { return Value > 0 ? std::max(RoundEven(Value * Scale), 1) : 0; }

} // namespace

TExtendSettings LoadExtendSettings(const QString &IniFile)
{
    TExtendSettings S;
    try {
        TmhQuickIni Ini(IniFile);
        S.Unit = Ini.ReadInteger(ExtendSection, "Unit", 0) == 1 ? 1 : 0;
        S.KeepSame = Ini.ReadBool(ExtendSection, "KeepSame", false);
        S.Up = std::clamp(Ini.ReadInteger(ExtendSection, "UpB", 100), 0, 2000);
        S.Down = std::clamp(Ini.ReadInteger(ExtendSection, "UpD", 100), 0, 2000);
        S.Left = std::clamp(Ini.ReadInteger(ExtendSection, "UpL", 0), 0, 2000);
        S.Right = std::clamp(Ini.ReadInteger(ExtendSection, "UpR", 0), 0, 2000);
        S.FillColor = Ini.ReadBool(ExtendSection, "bFillClr", true);
        S.FillClr = ReadColor(Ini, "FillClr", "clWhite", clWhite);
        S.FillImg = AnsiToWide(Ini.ReadString(ExtendSection, "FillImg", ""));
        S.Shadow = Ini.ReadBool(ExtendSection, "Shadow", false);
        S.ShadowClr = ReadColor(Ini, "ShadowClr", "clBlack", clBlack);
        S.Radius = std::clamp(Ini.ReadInteger(ExtendSection, "Radius", 5), 1, 100);
        S.OfsX = std::clamp(Ini.ReadInteger(ExtendSection, "OfsX", 5), -100, 100);
        S.OfsY = std::clamp(Ini.ReadInteger(ExtendSection, "OfsY", 5), -100, 100);
    } catch (...) {
    }
    return S;
}

void SaveExtendSettings(const QString &IniFile, const TExtendSettings &S)
{
    try {
        TmhQuickIni Ini(IniFile);
        Ini.WriteInteger(ExtendSection, "Unit", S.Unit);
        Ini.WriteBool(ExtendSection, "KeepSame", S.KeepSame);
        Ini.WriteInteger(ExtendSection, "UpB", S.Up);
        Ini.WriteInteger(ExtendSection, "UpD", S.Down);
        Ini.WriteInteger(ExtendSection, "UpL", S.Left);
        Ini.WriteInteger(ExtendSection, "UpR", S.Right);
        Ini.WriteBool(ExtendSection, "bFillClr", S.FillColor);
        Ini.WriteString(ExtendSection, "FillClr", ColorToString(S.FillClr));
        Ini.WriteString(ExtendSection, "FillImg", PathToStoredText(S.FillImg));
        Ini.WriteBool(ExtendSection, "Shadow", S.Shadow);
        Ini.WriteString(ExtendSection, "ShadowClr", ColorToString(S.ShadowClr));
        Ini.WriteInteger(ExtendSection, "Radius", S.Radius);
        Ini.WriteInteger(ExtendSection, "OfsX", S.OfsX);
        Ini.WriteInteger(ExtendSection, "OfsY", S.OfsY);
    } catch (...) {
    }
}

TExtendMargins ExtendMargins(const TExtendSettings &S, int W, int H, double Scale)
{
    TExtendMargins M;
    if (S.Unit == 1) {
        M.Left = RoundEven(W * S.Left / 100.0);
        M.Right = RoundEven(W * S.Right / 100.0);
        M.Top = RoundEven(H * S.Up / 100.0);
        M.Bottom = RoundEven(H * S.Down / 100.0);
    } else {
        M.Left = PixelMargin(S.Left, Scale);
        M.Right = PixelMargin(S.Right, Scale);
        M.Top = PixelMargin(S.Up, Scale);
        M.Bottom = PixelMargin(S.Down, Scale);
    }
    return M;
}

QSize ExtendedSize(const TExtendSettings &S, int W, int H)
{
    if (S.Unit == 1)
        return QSize(W + RoundEven(W * S.Left / 100.0) + RoundEven(W * S.Right / 100.0),
                     H + RoundEven(H * S.Up / 100.0) + RoundEven(H * S.Down / 100.0));
    return QSize(W + S.Left + S.Right, H + S.Up + S.Down);
}

int ConvertMarginUnit(int Value, int Dimension, bool ToPercent)
{
    if (ToPercent)
        return Dimension > 0 ? RoundEven(Value * 100.0 / Dimension) : 0;
    return RoundEven(Dimension * Value / 100.0);
}

bool ExtendIsEmpty(const TExtendSettings &S)
{
    return S.Up + S.Down + S.Left + S.Right == 0 && (!S.Shadow || S.Radius <= 0);
}

void RenderExtendedBorder(TBitmap &Source, TBitmap &Dest, double Scale, const TExtendSettings &S,
                          TBitmap &Pattern)
{
    if (Source.Empty())
        return;
    const TExtendMargins M = ExtendMargins(S, Source.Width(), Source.Height(), Scale);
    const int DW = Source.Width() + M.Left + M.Right, DH = Source.Height() + M.Top + M.Bottom;
    Dest.SetPixelFormat(pf24bit);
    Dest.SetSize(DW, DH);
    TCanvas &C = Dest.Canvas();
    if (S.FillColor || Pattern.Empty()) {
        C.Brush.Color = S.FillColor ? S.FillClr : clWhite;
        C.Brush.Style = bsSolid;
        C.FillRect(QRect(0, 0, DW, DH));
    } else {
        const int PW = Pattern.Width(), PH = Pattern.Height();
        for (int Row = 0; Row < (DH + PH - 1) / PH; ++Row)
            for (int Col = 0; Col < (DW + PW - 1) / PW; ++Col)
                C.Draw(Col * PW, Row * PH, Pattern);
    }
    if (!S.Shadow) {
        C.Draw(M.Left, M.Top, Source);
        return;
    }
    TZyImageProc Own;
    TZyImageProc &Proc = ImageProc ? *ImageProc : Own;
    Proc.AddSoftShadow(Source, RoundEven(S.OfsX * Scale), S.Radius * Scale, RoundEven(S.OfsY * Scale),
                       S.ShadowClr);
    if (Source.PixelFormat() != pf32bit) {
        C.Draw(M.Left, M.Top, Source);
        return;
    }
    const TColor Shade = ColorToRGB(S.ShadowClr);
    const uint8_t SB = uint8_t(Shade >> 16), SG = uint8_t(Shade >> 8), SR = uint8_t(Shade);
    int Ox = -1, Oy = -1;
    for (int y = 0; y < Source.Height(); ++y) {
        uint8_t *p = Source.ScanLine(y);
        for (int x = 0; x < Source.Width(); ++x, p += 4) {
            if (p[3] != 255) {
                p[0] = SB;
                p[1] = SG;
                p[2] = SR;
            } else if (Ox < 0) {
                Ox = x;
                Oy = y;
            }
        }
    }
    if (Ox < 0)
        Ox = Oy = 0;
    const int X0 = M.Left - Ox, Y0 = M.Top - Oy;
    for (int y = std::max(0, -Y0); y < Source.Height() && y + Y0 < DH; ++y) {
        const uint8_t *s = Source.ScanLine(y);
        uint8_t *d = Dest.ScanLine(y + Y0);
        for (int x = std::max(0, -X0); x < Source.Width() && x + X0 < DW; ++x) {
            const int a = s[x * 4 + 3];
            uint8_t *dp = d + (x + X0) * 3;
            for (int c = 0; c < 3; ++c)
                dp[c] = uint8_t(((255 - a) * dp[c] + a * s[x * 4 + c]) / 255);
        }
    }
}
