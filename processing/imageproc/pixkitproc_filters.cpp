// Operations of the component: convolution-based, tone, neighbourhood and
// enhancement filters.
#include "processing/imageproc/autoenhance.h"
#include "processing/imageproc/convolution.h"
#include "processing/imageproc/gaussblur.h"
#include "processing/imageproc/lenswave.h"
#include "processing/imageproc/neighbourhood.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/shencastan.h"
#include "processing/imageproc/tone.h"

#include <QString>

namespace {

constexpr TPxFormatSet Formats(std::initializer_list<TPxPixelFormat> List)
{
    TPxFormatSet s = 0;
    for (TPxPixelFormat f : List)
        s = TPxFormatSet(s | (1u << f));
    return s;
}

} // namespace

void TPixKitProc::BumpMapping(int X, int Y, int Width, int Height, int Mix, const TPxRGB &Colour)
{
    RunRectOperation(PxFormats24, "BumpMapping", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        TPxProgressRec progress{OnProgress, this};
        PxBumpMapping(B, X, Y, Width, Height, Mix, Colour, X1, Y1, X2, Y2, progress);
    });
}

void TPixKitProc::Blur(double Radius)
{
    const AnsiString caption = "Blur " + QString::number(Radius, 'g', 15).toStdString();
    RunRectOperation(Formats({px8g, px24RGB}), caption,
                     [&](TPxBitmap &B, int, int, int, int) { PxGaussBlur(B, this, Radius, OnProgress); });
}

void TPixKitProc::AddSoftShadow(double Radius, int OffsetX, int OffsetY, bool Enlarge, TColor ShadowColor,
                                int Intensity, bool Standalone, bool EnlargeToOffset)
{
    if (Standalone) {
        if (!ValidateBitmap(PxAnyFormat))
            return;
        if (AutoUndo)
            SaveUndoCaptioned("AddSoftShadow", ieuImage);
    }
    TPxBitmap *work = WorkBitmap();
    if (!work)
        return;
    if (work->PixelFormat() != px24RGB && work->PixelFormat() != px1g && !work->IsEmpty())
        work->SetPixelFormat(px24RGB);
    PxAddSoftShadow(*work, OffsetX, OffsetY, Radius, Intensity, Enlarge, PxTColorToRGB(ShadowColor),
                    EnlargeToOffset, OnProgress, this);
    if (Standalone) {
        RefreshTarget();
        DoFinishWork();
    }
}

void TPixKitProc::GammaCorrect(int Channels, double Gamma)
{
    RunRectOperation(Formats({px24RGB, px48RGB}), "GammaCorrect", [&](TPxBitmap &B, int, int, int, int) {
        if (B.PixelFormat() == px48RGB)
            PxGammaCorrect48(B, Channels, this, Gamma, OnProgress);
        else
            PxGammaCorrect24(B, Channels, this, Gamma, OnProgress);
    });
}

void TPixKitProc::AdjustTint(int Amount)
{
    RunRectOperation(PxFormats24, "AdjustTint",
                     [&](TPxBitmap &B, int, int, int, int) { PxAdjustTint(B, Amount, this, OnProgress); });
}

void TPixKitProc::WhiteBalance_GrayWorld()
{
    RunRectOperation(PxFormats24, "WhiteBalance_GrayWorld",
                     [&](TPxBitmap &B, int, int, int, int) { PxGrayWorldBalance(B, this, OnProgress); });
}

void TPixKitProc::WhiteBalance_AutoWhite()
{
    RunRectOperation(PxFormats24, "WhiteBalance_AutoWhite",
                     [&](TPxBitmap &B, int, int, int, int) { PxAutoWhiteBalance(B, this, OnProgress); });
}

void TPixKitProc::RemoveRedEyes()
{
    RunRectOperation(PxFormats24, "RemoveRedEyes", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        PxRemoveRedEyes(B, X1, Y1, X2, Y2, OnProgress, this);
    });
}

void TPixKitProc::WallisFilter(int WinWidth, int WinHeight, int TargetMean, int TargetDev, int Gain, int Brightness,
                               int MaxDev, bool Bilevel)
{
    RunRectOperation(PxFormats24, "WallisFilter", [&](TPxBitmap &B, int, int, int, int) {
        PxWallisFilter(B, WinWidth, WinHeight, TargetMean, TargetDev, Gain, Brightness, MaxDev, Bilevel, OnProgress,
                       this);
    });
}

void TPixKitProc::Sharpen(int Intensity, int Neighbourhood)
{
    RunRectOperation(PxFormats24, "Sharpen", [&](TPxBitmap &B, int X1, int Y1, int X2, int Y2) {
        PxSharpen(B, X1, Y1, X2, Y2, Intensity, Neighbourhood, OnProgress, this);
    });
}

void TPixKitProc::Sobel()
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("Sobel", ieuImage);
    PxSobel(*WorkBitmap(), this, OnProgress, AttachedBitmap() != nullptr);
    RefreshTarget();
}

void TPixKitProc::EdgeDetect(double Ratio, double Smooth, int WindowSize, int ThinFactor, bool Hysteresis)
{
    if (!ValidateBitmap(PxFormats24))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("EdgeDetect", ieuImage);
    TPxBitmap &b = *WorkBitmap();
    PxEdgeDetectShenCastan(b, b, WindowSize, OnProgress, this, Hysteresis, ThinFactor, Smooth, Ratio);
    RefreshTarget();
    DoFinishWork();
}

void TPixKitProc::AutoImageEnhance1(int WorkWidth, int SlopeAngle, int LimitPercent, int Window)
{
    RunRectOperation(PxFormats24, "AutoImageEnhance1", [&](TPxBitmap &B, int, int, int, int) {
        PxAutoEnhanceACE(B, WorkWidth, SlopeAngle, LimitPercent, Window, OnProgress, this);
    });
}

void TPixKitProc::AutoImageEnhance2(int Scales, int Distribution, double Dynamic, int MaxScale, bool LuminanceOnly)
{
    RunRectOperation(PxFormats24, "AutoImageEnhance2", [&](TPxBitmap &B, int, int, int, int) {
        PxAutoEnhanceMSR(B, Scales, Distribution, float(Dynamic), MaxScale, LuminanceOnly, OnProgress, this);
    });
}

void TPixKitProc::Wave(int Amplitude, int WaveLength, int Phase, bool Reflective)
{
    RunRectOperation(PxFormats24, "Wave", [&](TPxBitmap &B, int, int, int, int) {
        PxWave(B, Amplitude, WaveLength, OnProgress, Reflective, Phase, this);
    });
}
