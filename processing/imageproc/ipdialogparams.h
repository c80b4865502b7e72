#pragma once
// The values of every page of the processing-previews dialog, kept by each
// component (in memory only) so that the dialog opens as the user left it.
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/convolution.h"

#include <cstdint>

class TIPDialogParams {
public:
    TIPDialogParams() { Reset(); }

    // Every field back to its default; the frequency picture is cleared.
    void Reset();

    // "FFT": the selection on the frequency picture (-1 none). Setting a
    // coordinate clears FftImage.
    int32_t FftSelX1() const { return FFftSel[0]; }
    int32_t FftSelY1() const { return FFftSel[1]; }
    int32_t FftSelX2() const { return FFftSel[2]; }
    int32_t FftSelY2() const { return FFftSel[3]; }
    void SetFftSelX1(int32_t Value) { SetSel(0, Value); }
    void SetFftSelY1(int32_t Value) { SetSel(1, Value); }
    void SetFftSelX2(int32_t Value) { SetSel(2, Value); }
    void SetFftSelY2(int32_t Value) { SetSel(3, Value); }

    int32_t Contrast = 0, Brightness = 0;
    int32_t HsvHue = 0, HsvSat = 0, HsvVal = 0;
    int32_t HslHue = 0, HslSat = 0, HslLum = 0;
    int32_t RgbRed = 0, RgbGreen = 0, RgbBlue = 0;
    TPxConvolutionFilter UserFilter;
    TPxRGB ThresholdLow{0, 0, 0}, ThresholdHigh{255, 255, 255};
    TPxRGB EqualizeLow{0, 0, 0}, EqualizeHigh{255, 255, 255};
    int32_t BumpX = 0, BumpY = 0, BumpWidth = 150, BumpHeight = 150;
    TPxRGB BumpColor{255, 255, 255};
    int32_t BumpParam = 0;
    bool BumpAutoCentre = true;
    int32_t LensX = 0, LensY = 0, LensWidth = 150, LensHeight = 150;
    double LensRefraction = 1.7;
    bool LensAutoCentre = true;
    int32_t WaveAmplitude = 10, WaveLength = 10, WavePhase = 0;
    bool WaveReflective = false;
    int32_t MorphFilter = 0, MorphWindow = 1;
    double RotateAngle = 0;
    double GammaValue = 1.0;
    int32_t SharpenIntensity = 1, SharpenNeighbourhood = 4;
    bool FftGrayScale = true;
    // The frequency picture as the dialog last saved it.
    TMemoryStream FftImage;

private:
    void SetSel(int Index, int32_t Value)
    {
        FFftSel[Index] = Value;
        FftImage.Clear();
    }
    int32_t FFftSel[4] = {-1, -1, -1, -1};
};
