#include "batch/uBatchCompose.h"

#include "batch/uStampBitmapOps.h"
#include "core/BlendModes.h"
#include "core/uZyFileType.h"
#include "core/uZyImage.h"
#include "core/uZyImageFont.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Rounding.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numbers>


int SliderToPercent(int Position)
{
    return Position <= 100 ? Position : 2 * Position - 100;
}

int PercentToSlider(int Percent)
{
    return Percent <= 100 ? Percent : 100 + (Percent - 100) / 2;
}

QPoint NineCellPlace(int PictureWidth, int PictureHeight, int BlockWidth, int BlockHeight, int Cell, int OffsetX,
                     int OffsetY)
{
    int X, Y;
    switch (Cell % 3) {
    case 0: X = OffsetX; break;
    case 1: X = (PictureWidth - BlockWidth) / 2; break;
    default: X = PictureWidth - BlockWidth - OffsetX; break;
    }
    switch (Cell / 3) {
    case 0: Y = OffsetY; break;
    case 1: Y = (PictureHeight - BlockHeight) / 2; break;
    default: Y = PictureHeight - BlockHeight - OffsetY; break;
    }
    return QPoint(X, Y);
}

void CompositeStamp(TBitmap &Picture, TBitmap &Stamp, TBitmap &ShadowMask, double S, int BlendMode, int X, int Y,
                    bool TransparencyOn, int Transparency, bool ShadowOn, int ShadowDx, int ShadowDy,
                    TColor ShadowColor)
{
    const int PW = Picture.Width(), PH = Picture.Height();
    const int SW = Stamp.Width(), SH = Stamp.Height();
    if (X + SW - 1 < 0 || X > PW - 1 || Y + SH - 1 < 0 || Y > PH - 1)
        return;
    Picture.SetPixelFormat(pf24bit);
    Stamp.SetPixelFormat(pf32bit);
    const int T = TransparencyOn ? RoundEven(Transparency * 255.0 / 100.0) : 0;

    if (ShadowOn && !ShadowMask.Empty()) {
        ShadowMask.SetPixelFormat(pf24bit);
        const int Border = (ShadowMask.Width() - SW) / 2;
        const int SX = X + RoundEven(S * (ShadowDx - Border));
        const int SY = Y + RoundEven(S * (ShadowDy - Border));
        const int Rgb = ColorToRGB(ShadowColor);
        const int Channel[3] = {(Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF};  // B, G, R
        const int Y0 = std::max(0, SY), Y1 = std::min(PH, SY + ShadowMask.Height());
        const int X0 = std::max(0, SX), X1 = std::min(PW, SX + ShadowMask.Width());
        for (int y = Y0; y < Y1; ++y) {
            uint8_t *Dst = Picture.ScanLine(y);
            const uint8_t *Mask = ShadowMask.ScanLine(y - SY);
            for (int x = X0; x < X1; ++x) {
                const int U = std::max(0, int(Mask[(x - SX) * 3 + 2]) - T);
                uint8_t *P = Dst + x * 3;
                for (int c = 0; c < 3; ++c)
                    P[c] = uint8_t((P[c] * (256 - U) + Channel[c] * U) >> 8);
            }
        }
    }

    const int Mode = BlendMode >= 0 && BlendMode < BlendModeCount ? BlendMode : 0;
    const TBlendFunction Fn[3] = {BlendTableBlue[Mode], BlendTableGreen[Mode], BlendTableRed[Mode]};
    const int Y0 = std::max(0, Y), Y1 = std::min(PH, Y + SH);
    const int X0 = std::max(0, X), X1 = std::min(PW, X + SW);
    for (int y = Y0; y < Y1; ++y) {
        uint8_t *Dst = Picture.ScanLine(y);
        const uint8_t *Src = Stamp.ScanLine(y - Y);
        for (int x = X0; x < X1; ++x) {
            const uint8_t *Q = Src + (x - X) * 4;
            const int M = std::max(0, int(Q[3]) - T);
            if (M == 0)
                continue;
            uint8_t *P = Dst + x * 3;
            for (int c = 0; c < 3; ++c)
                P[c] = uint8_t((M * Fn[c](P[c], Q[c]) + P[c] * (256 - M)) >> 8);
        }
    }
}

QPoint PlaceBatchText(int PictureWidth, int PictureHeight, int MaskWidth, int MaskHeight, int Rotation, int Cell,
                      double Scale, int OffsetX, int OffsetY)
{
    double W = MaskWidth, H = MaskHeight;
    if (Rotation % 360 != 0) {
        const double R = Rotation * std::numbers::pi / 180.0;
        const double C = std::fabs(std::cos(R)), S = std::fabs(std::sin(R));
        W = RoundEven(MaskWidth * C + MaskHeight * S);
        H = RoundEven(MaskWidth * S + MaskHeight * C);
    }
    return NineCellPlace(PictureWidth, PictureHeight, RoundEven(W * Scale), RoundEven(H * Scale), Cell,
                         RoundEven(OffsetX * Scale), RoundEven(OffsetY * Scale));
}

bool DrawBatchText(TBitmap &Picture, const TTextAction &Action, const QString &Text)
{
    if (Text.isEmpty())
        return true;
    try {
        TZyImageFont Font;
        Font.Font.Name = Action.FontName;
        Font.Font.SetSize(Action.FontSize);
        Font.Font.Color = Action.FontColor;
        TFontStyles Styles;
        if (Action.Bold)
            Styles.Include(fsBold);
        if (Action.Italic)
            Styles.Include(fsItalic);
        if (Action.Underline)
            Styles.Include(fsUnderline);
        if (Action.StrikeOut)
            Styles.Include(fsStrikeOut);
        Font.Font.Style = Styles;
        Font.Supersampling = Action.Smooth ? 3 : 1;
        QString Lines = Text;
        if (Action.Align == 3 || Action.Align == 4)
            TZyImageFont::TextToVertical(Text, Action.Align, Lines);
        Font.Alignment = Action.Align;
        Font.Color = Action.FontColor;
        Font.SetTransparency(Action.Transparency);
        Font.Rotated = Action.Rotation % 360 != 0;
        Font.Angle = Action.Rotation;
        Font.SetOutlineMode(Action.Hollow);
        Font.Shadow = Action.Shadow;
        if (Action.Shadow) {
            Font.ShadowX = Action.ShadowDx;
            Font.ShadowY = Action.ShadowDy;
            Font.ShadowColor = Action.ShadowColor;
        }

        double Scale = Action.SrcW > 0 ? double(Picture.Width()) / Action.SrcW : 1.0;
        int OffsetX = Action.OffsetX, OffsetY = Action.OffsetY;
        if (Action.SizeMode == 1) {
            OffsetX = RoundEven(OffsetX * Scale);
            OffsetY = RoundEven(OffsetY * Scale);
            Scale = 1.0;
        }
        Font.PrepareText(Lines);
        const TBitmap &Mask = Font.TextMask();
        if (Mask.Empty())
            return true;
        const QPoint At = PlaceBatchText(Picture.Width(), Picture.Height(), Mask.Width(), Mask.Height(),
                                         Action.Rotation, Action.Cell, Scale, OffsetX, OffsetY);
        Font.X = At.x();
        Font.Y = At.y();
        Font.DrawTo(Picture, 0, Scale, 0, 0, 0);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// ---- stamp engine ----

void TBatchStampEngine::LoadSettings(const TWatermarkAction &Action)
{
    File = Action.File;
    SrcW = Action.SrcW;
    BlendMode = std::clamp(Action.BlendMode, 0, BlendModeCount - 1);
    Transparency = std::clamp(Action.Transparency, 0, 100);
    TransparencyOn = Action.Transparency > 0;
    Rotation = std::clamp(Action.Rotation, -360, 360);
    RotationOn = Action.Rotation != 0;
    FlipOn = Action.FlipOn;
    FlipKind = Action.FlipKind == 1 ? 1 : 0;
    ShadowOn = Action.ShadowOn;
    ShadowDx = std::clamp(Action.ShadowDx, -100, 100);
    ShadowDy = std::clamp(Action.ShadowDy, -100, 100);
    ShadowColor = Action.ShadowColor;
}

QString TBatchStampEngine::MaskFileName(const QString &StampFile)
{
    return ChangeFileExt(StampFile, QString()) + QStringLiteral("_mask.jpg");
}

bool TBatchStampEngine::SelectStamp()
{
    if (FLoadedFile == File && !FStamp.Empty())
        return true;
    FLoadedFile.clear();
    FKeyOn = false;
    if (!LoadPictureWithAlpha(FStamp, File) || FStamp.Empty()) {
        FStamp.Assign(nullptr);
        return false;
    }
    // Only a bitmap file carries a key colour.
    if (GetFileTypeCode(WideToAnsi(File)) == 1) {
        FKeyOn = FStamp.LoadFacts.Keyed;
        FKeyColor = FStamp.LoadFacts.TransparentColor;
    }
    FLoadedFile = File;
    return true;
}

bool TBatchStampEngine::PrepareStamp(const QString &MaskName)
{
    const QString Mask = MaskName.isEmpty() ? FLastMask : MaskName;
    if (FStamp.Empty())
        return false;
    const double Q = SliderToPercent(SizeSlider) / 100.0;
    const int W = FStamp.Width(), H = FStamp.Height();
    double BW, BH;
    if (RotationOn) {
        const double R = -Rotation * std::numbers::pi / 180.0;
        const double S = std::fabs(std::sin(R)), C = std::fabs(std::cos(R));
        BW = RoundEven((H * S + W * C) * Q);
        BH = RoundEven((H * C + W * S) * Q);
    } else {
        BW = RoundEven(W * Q);
        BH = RoundEven(H * Q);
    }
    const double K = BW * BH > double(PixelCap) ? std::sqrt(double(PixelCap) / (BW * BH)) : 1.0;

    try {
        TBitmap Copy;
        Copy.Assign(FStamp);
        if (Copy.PixelFormat() != pf32bit) {
            TBitmap MaskPicture;
            if (QFileInfo(Mask).isFile() && LoadPictureFile(MaskPicture, Mask, 1))
                ApplyAlphaMask(Copy, MaskPicture, false);
            else if (FKeyOn)
                MakeKeyColorTransparent(Copy, FKeyColor, 0);
            else
                MakeBitmapOpaque(Copy);
        }
        const int D = RoundEven(W * Q * K);
        if (D < W)
            FProc.ResizeKeepAlpha(Copy, std::max(1, D), std::max(1, RoundEven(H * Q * K)));
        if (FlipOn) {
            if (FlipKind == 1)
                FlipBitmap32(Copy);
            else
                MirrorBitmap32(Copy);
        }
        if (RotationOn) {
            TBitmap AlphaMask;
            ExtractAlphaMask(Copy, AlphaMask);
            const double Angle = -RoundEven(Rotation);
            FProc.Rotate(AlphaMask, clWhite, Angle, 0);
            FProc.RotateInto(Copy, FPrepared, Angle, clBlack, 0);
            ApplyAlphaMask(FPrepared, AlphaMask, false);
        } else {
            FPrepared.Assign(Copy);
        }
        // Enlarged by the percentage within the pixel cap.
        if (D > W)
            FProc.ResizeKeepAlpha(FPrepared, std::max(1, RoundEven(FPrepared.Width() * Q * K)),
                                  std::max(1, RoundEven(FPrepared.Height() * Q * K)));
        FPrepared.SetPixelFormat(pf32bit);
    } catch (const std::exception &) {
        return false;
    }
    FStampWidth = FPrepared.Width();
    FStampHeight = FPrepared.Height();
    FLastMask = Mask;
    if (ShadowOn)
        MakeShadowMask(FPrepared, FShadow);
    else
        FShadow.Assign(nullptr);
    return true;
}

QPoint TBatchStampEngine::PlaceStamp(const TBitmap &Picture, bool ScaleStamp) const
{
    const double A = SrcW > 0 ? double(Picture.Width()) / SrcW : 1.0;
    int W = FStampWidth, H = FStampHeight;
    if (ScaleStamp) {
        W = RoundEven(W * A);
        H = RoundEven(H * A);
    }
    return NineCellPlace(Picture.Width(), Picture.Height(), W, H, Cell, RoundEven(A * OffsetX),
                         RoundEven(A * OffsetY));
}

bool TBatchStampEngine::ApplyTo(TBitmap &Picture, const TWatermarkAction &Action)
{
    const double G = SrcW > 0 ? double(Picture.Width()) / SrcW : 1.0;
    const double S = Action.SizeMode == 1 ? 1.0 : G;
    SizeSlider = std::clamp(PercentToSlider(RoundEven(Action.Percent * S)), 10, MaxSlider);
    Cell = std::clamp(Action.Cell, 0, 8);
    OffsetX = std::clamp(Action.OffsetX, 0, 500);
    OffsetY = std::clamp(Action.OffsetY, 0, 500);
    if (!SelectStamp() || !PrepareStamp(MaskFileName(File)))
        return false;
    const QPoint At = PlaceStamp(Picture, false);
    CompositeStamp(Picture, FPrepared, FShadow, S, BlendMode, At.x(), At.y(), TransparencyOn, Transparency, ShadowOn,
                   ShadowDx, ShadowDy, ShadowColor);
    return true;
}
