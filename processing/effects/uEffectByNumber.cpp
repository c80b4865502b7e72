#include "processing/effects/uEffectByNumber.h"

#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/ui/uEffFilterUI.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

constexpr int MinFieldCount = 9;
// Largest frame a scale may make.
constexpr int64_t MaxScaledPixels = int64_t(1) << 26;

std::atomic<TEffectMessageHandler> MessageHandler{nullptr};

void ShowFailure(int Number)
{
    const TEffectMessageHandler Handler = MessageHandler.load();
    (Handler ? Handler : ShowEffectMessage)(QString::number(Number));
}

// Typed reads of field N of a split parameter text.
class TFields {
public:
    explicit TFields(const AnsiString &Params) : FList(SplitEffectParams(Params)) {}
    int Int(int N, int Default) const { return StrToIntDef(FList[N], Default); }
    double Real(int N, double Default) const { return StrToFloatDef(FList[N], Default); }
    // An empty or unreadable colour raises EConvertError.
    TColor Color(int N) const { return StringToColor(FList[N]); }

private:
    TStringList FList;
};

// The program's processing instance, or one of our own where no main window
// made it (the effect library, tests).
void WithImageProc(const std::function<void(TZyImageProc &)> &Operation)
{
    if (ImageProc) {
        Operation(*ImageProc);
        return;
    }
    TZyImageProc Own;
    Operation(Own);
}

// round(V) held to 1..Max: sizes and steps from hostile fields never reach 0
// (they divided by it) nor overflow.
int RoundToSize(double V, int Max)
{
    if (!(V >= 1)) // also NaN
        return 1;
    if (V >= Max)
        return Max;
    return std::max(1, int(std::lrint(V)));
}

// Frame drawn centred onto Other, then Frame becomes a copy of Other.
void CentreOnto(TBitmap &Frame, TBitmap &Other)
{
    const int X = (Other.Width() - Frame.Width()) / 2;
    const int Y = (Other.Height() - Frame.Height()) / 2;
    Other.Canvas().Draw(X, Y, Frame);
    Frame.Assign(Other);
}

void RunPreset(TBitmap &B, int Number)
{
    switch (Number) {
    case 1: OldPhotoEffect(B); break;
    case 2: ConvertToGrayscale(B, 0); break;
    case 3: FastBlur(B, 5); break;
    case 4:
        ConvertToGrayscale(B, 0);
        FastBlur(B, 5);
        break;
    case 5: ApplyFrostedGlass(B, 10, nullptr); break;
    case 6: ApplyScanLines(B, 0, 50, 1, 1, 1, clBlack); break;
    case 7: EmbossBitmap(B, 135, 1, 1); break;
    case 8:
        EmbossBitmap(B, 135, 1, 1);
        OldPhotoEffect(B);
        break;
    case 9: BlueToneEffect(B); break;
    case 10: ApplyPurplePhoto(B); break;
    case 11: MakePencilSketch(B); break;
    case 12: ApplyLensBulge(B, nullptr, 2.0); break;
    case 13: {
        const int m = std::min(20, std::max((B.Width() + B.Height()) / 300, 2));
        ApplyWave(B, nullptr, m, m, m);
        break;
    }
    case 14: InvertColors(B); break;
    case 15: SquareChannels(B); break;
    case 16: ApplySolarize(B); break;
    case 17: ApplyGhostEffect(B); break;
    case 18: CrossMultiplyChannels(B); break;
    case 19: SubtractOtherChannels(B); break;
    case 20: AutoFillLight(B); break;
    case 21: Dehaze(B, 50); break;
    case 22: CorrectExposure(B, 0, 25, false); break;
    case 23: CorrectExposure(B, 1, 20, false); break;
    case 24: EqualizeHistogram(B); break;
    case 25: AutoColorBalance(B, 100); break;
    case 26: AutoLevels(B); break;
    case 27:
        if (SepiaToneEffect(B)) {
            AdjustBrightContrast(B, -3, 15, 255, 0);
            WithImageProc([&](TZyImageProc &P) { P.AdjustHSL(B, 0, 15, 0); });
        }
        break;
    case 28: AutoColorLevels(B, 10); break;
    case 29: AutoColorLevels(B, -10); break;
    default: break;
    }
}

void RunParameterised(TBitmap &B, int Number, const TFields &F)
{
    switch (Number) {
    case 201: FastBlur(B, F.Int(0, 5)); break;
    case 202: MotionBlur(B, F.Int(0, 135), F.Int(1, 5)); break;
    case 203: {
        // A cell of 0 or less would divide by zero: one pixel at least.
        const int Cell = std::max(1, F.Int(0, 5));
        Pixelate(B, Cell, Cell, nullptr);
        break;
    }
    case 204: AddMonoNoise(B, F.Int(0, 100), nullptr); break;
    case 205: AddColorNoise(B, F.Int(0, 100), nullptr); break;
    case 206: ApplySoftGlow(B, F.Int(0, 2), 1); break;
    case 207: ApplyElevationMap(B, F.Int(0, 10)); break;
    case 208: JitterRowsHorizontally(B, F.Int(0, 1)); break;
    case 209: JitterColumnsVertically(B, F.Int(0, 1)); break;
    case 210: {
        const int X = F.Int(0, -1), Y = F.Int(1, -1), Level = F.Int(2, 0);
        const TColor Light = F.Color(3);
        WithImageProc([&](TZyImageProc &P) { P.BumpMap(B, X, Y, Level, Light); });
        break;
    }
    case 211: MirrorWithSawtooth(B, F.Int(0, 30)); break;
    case 212: MirrorWithTriangle(B, F.Int(0, 30)); break;
    case 213: AdjustRedChannel(B, F.Int(0, 30), nullptr); break;
    case 214: AdjustGreenChannel(B, F.Int(0, 30), nullptr); break;
    case 215: AdjustBlueChannel(B, F.Int(0, 30), nullptr); break;
    case 216: AdjustYellowChannel(B, F.Int(0, 30), nullptr); break;
    case 217: AdjustPurpleChannel(B, F.Int(0, 30), nullptr); break;
    case 218:
        // Grey mapped from black to the colour.
        ApplyTwoTone(B, uint8_t(F.Int(0, 255)), uint8_t(F.Int(1, 255)), uint8_t(F.Int(2, 255)), 0, 0, 0);
        break;
    case 219: BeautifyPortrait(B, F.Int(0, 5), F.Int(1, -10)); break;
    case 220: AutoColorLevels(B, F.Int(0, 10)); break;
    case 221: ThresholdToTwoColors(B, uint8_t(F.Int(0, 128)), 255, 255, 255, 0, 0, 0); break;
    case 222: {
        const int H = F.Int(0, 0), S = F.Int(1, 0), L = F.Int(2, 0);
        WithImageProc([&](TZyImageProc &P) { P.AdjustHSL(B, H, S, L); });
        break;
    }
    case 223: AdjustBrightContrastQuiet(B, F.Int(0, 0), F.Int(1, 0), F.Int(2, 0), F.Int(3, 0)); break;
    case 224: {
        const int TapeWidth = F.Int(0, 20), Gap = F.Int(1, 10);
        const TColor Colour = F.Color(2);
        const int OffsetX = F.Int(3, 0), OffsetY = F.Int(4, 0);
        TBitmap Texture;
        // A missing texture leaves it empty; the weave then leaves the picture.
        if (!LoadPictureFile(Texture, AnsiToWide(FolderText(FolderData.ProgramFolder)) +
                                          QStringLiteral("EffLib/interTexture.gif"),
                             1))
            Texture.SetSize(0, 0);
        ApplyInterweave(B, Texture, TapeWidth, Gap, Colour, OffsetX, OffsetY);
        break;
    }
    case 225: {
        const int Tile = F.Int(0, 20), Shift = F.Int(1, 10);
        ScatterPuzzle(B, Tile, Shift, F.Color(2));
        break;
    }
    case 226: AddRainStreaks(B, F.Int(0, 60), F.Int(1, 20), F.Int(2, 20), F.Int(3, 0) == 1); break;
    case 227: AddRaindrops(B, F.Int(0, 60), F.Int(1, 5), F.Int(2, 10), F.Int(3, 50), F.Int(4, 30), F.Int(5, 0)); break;
    case 228: AddSnowfall(B, F.Int(0, 60), F.Int(1, 300), F.Int(2, 20), F.Int(3, 5)); break;
    case 229:
        ApplyRippleInEllipse(B, F.Int(0, 50), F.Int(1, 50), F.Int(2, 80), F.Int(3, 80), F.Int(4, 30),
                             F.Int(5, 1) == 1);
        break;
    default: break; // 230..399: split, nothing more
    }
}

} // namespace

TStringList SplitEffectParams(const AnsiString &Params)
{
    TStringList List;
    List.SetCommaText(Params);
    while (List.Count() < MinFieldCount)
        List.Add(AnsiString());
    return List;
}

void ApplyEffectByNumber(TBitmap &Bitmap, int Number, const AnsiString &Params)
{
    if (Number >= 1 && Number <= 29) {
        RunPreset(Bitmap, Number);
        return;
    }
    if (Number < 201 || Number > 399)
        return;
    try {
        const TFields Fields(Params);
        RunParameterised(Bitmap, Number, Fields);
    } catch (...) {
        ShowFailure(Number);
    }
}

void RenderFrameEffectByNumber(TBitmap &Frame, TBitmap &Other, int Number, const AnsiString &Params)
{
    const int n = Number % 400;
    Frame.SetPixelFormat(n == 46 ? pf32bit : pf24bit);
    Other.SetPixelFormat(Frame.PixelFormat());
    const QRect R(0, 0, Other.Width(), Other.Height());
    const TFields F(Params);
    if (n == 0) {
        SetTransitionVariant(F.Int(0, 0), F.Int(1, 0), F.Int(2, 0));
    } else if (n >= 1 && n <= SlideEffectCount) {
        const double s = F.Real(0, 10.0);
        // A step of 0 or less is one pixel.
        const int Step = RoundToSize(s < 1 ? Frame.Height() * s : s, 1 << 24);
        SlideEffects[n - 1].Draw(Frame, Other, R, Step, F.Int(1, 50));
    } else if (n == 201) {
        const double k = F.Real(0, 1.0);
        const int W = Frame.Width(), H = Frame.Height();
        if (W > 0 && H > 0) {
            // A scale of 0 or less leaves one pixel. An enlargement stops at 8
            // times Other's size (only a few source pixels would show beyond)
            // and at MaxScaledPixels.
            const int MaxW = int(std::clamp<int64_t>(int64_t(8) * Other.Width(), 1, 1 << 30));
            const int MaxH = int(std::clamp<int64_t>(int64_t(8) * Other.Height(), 1, 1 << 30));
            const double Scale =
                std::isfinite(k) ? std::min({k, double(MaxW) / W, double(MaxH) / H,
                                             std::sqrt(double(MaxScaledPixels) / (double(W) * H))})
                                 : 1.0;
            ResizeGraphic(Frame, RoundToSize(W * Scale, MaxW), RoundToSize(H * Scale, MaxH), 0);
        }
        CentreOnto(Frame, Other);
    } else if (n == 202) {
        switch (F.Int(0, 0)) {
        case 0: RotateLeftBitmap(Frame); break;
        case 1: Rotate180Bitmap(Frame); break;
        case 2: RotateRightBitmap(Frame); break;
        case 3: MirrorBitmap(Frame); break;
        case 4: FlipBitmap(Frame); break;
        default: {
            const double Angle = 360.0 - F.Int(1, 0);
            WithImageProc([&](TZyImageProc &P) { P.Rotate(Frame, TColor(0xFFFFFF), Angle, 1); });
            break;
        }
        }
        if (F.Int(2, 0) == 1 && !Frame.Empty()) {
            int W = 0, H = 0;
            FitGraphicSize(Frame, Other.Width(), Other.Height(), W, H);
            ResizeGraphic(Frame, std::max(1, W), std::max(1, H), 0);
        }
        CentreOnto(Frame, Other);
    }
}

TEffectMessageHandler SetEffectMessageHandler(TEffectMessageHandler Handler)
{
    return MessageHandler.exchange(Handler);
}
