#include "processing/imageproc/ipdialogparams.h"

void TIPDialogParams::Reset()
{
    SetFftSelX1(-1);
    SetFftSelY1(-1);
    SetFftSelX2(-1);
    SetFftSelY2(-1);
    Contrast = Brightness = 0;
    HsvHue = HsvSat = HsvVal = 0;
    HslHue = HslSat = HslLum = 0;
    RgbRed = RgbGreen = RgbBlue = 0;
    UserFilter = TPxConvolutionFilter{};
    ThresholdLow = EqualizeLow = TPxRGB{0, 0, 0};
    ThresholdHigh = EqualizeHigh = TPxRGB{255, 255, 255};
    BumpX = BumpY = 0;
    BumpWidth = BumpHeight = 150;
    BumpColor = TPxRGB{255, 255, 255};
    BumpParam = 0;
    BumpAutoCentre = true;
    LensX = LensY = 0;
    LensWidth = LensHeight = 150;
    LensRefraction = 1.7;
    LensAutoCentre = true;
    WaveAmplitude = 10;
    WaveLength = 10;
    WavePhase = 0;
    WaveReflective = false;
    MorphFilter = 0;
    MorphWindow = 1;
    RotateAngle = 0;
    GammaValue = 1.0;
    SharpenIntensity = 1;
    SharpenNeighbourhood = 4;
    FftGrayScale = true;
    FftImage.Clear();
}
