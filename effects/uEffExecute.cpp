#include "effects/uEffExecute.h"

#include "effects/uAdjust.h"
#include "effects/uChannelMix.h"
#include "effects/uCurve.h"
#include "effects/uDazzleIE.h"
#include "effects/uEffLibState.h"
#include "effects/uGamma.h"
#include "effects/uHistogram.h"
#include "effects/uLevels.h"
#include "effects/uPSAdjust.h"
#include "effects/uWhiteBalance.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uEffFilterRows.h"
#include "processing/effects/uZyCEffect.h"

#include <algorithm>
#include <cstdio>

namespace {

using efftext::T;
using efftext::Fmt;

// Thresholds of the wait message: the host's default (1000000 pixels) or 400000.
constexpr const char *AnySize = "";
constexpr const char *Large = "400000";

// Rows of the parameter-dialog table; Max (and for 44 Default) of -12 and -44
// stand for M12 = max(S div 8, 5) and M44 = max(S div 100, 5), S = W + H.
struct TConfigRow {
    int Number;
    int DialogNumber;
    const char *ValueCaption;
    const char *EffectName;
    int Min, Default, Max;
};

constexpr int M12 = -12, M44 = -44;

const TConfigRow ConfigRows[] = {
    {3, 3, "锐化强度", "精细锐化", 0, 10, 100},
    {4, 4, "锐化强度", "USM 锐化", 0, 10, 100},
    {11, 11, "模糊度：", "高斯模糊", 0, 1, 50},
    {12, 12, "马赛克", "马赛克", 0, 1, M12},
    {13, 13, "雪花/杂点", "雪花/杂点", 0, 100, 500},
    {14, 14, "雨丝", "雨丝", 0, 20, 100},
    {16, 16, "距离", "运动模糊", 1, 10, 100},
    {17, 17, "距离(无用参数)", "径向模糊", 1, 1, 1},
    {18, 18, "下雪效果", "下雪效果", 0, 300, 500},
    {19, 19, "雨滴", "雨滴", 0, 50, 100},
    {22, 22, "去红眼", "去红眼", 10, 50, 100},
    {24, 24, "柔化力度", "柔光艺术照", 0, 2, 10},
    {31, 31, "调节幅度", "浮雕效果", 0, 1, 2},
    {32, 32, "调节幅度", "浮雕效果", 0, 1, 2},
    {33, 33, "抖动贴图", "抖动贴图", 0, 0, 1},
    {34, 34, "水平抖动", "水平抖动", 0, 1, 100},
    {35, 35, "垂直抖动", "垂直抖动", 0, 1, 100},
    {37, 37, "柔光镜", "柔光镜", 0, 1, 100},
    {40, 40, "旋涡", "旋涡效果", -100, 40, 100},
    {41, 41, "鱼眼", "鱼眼", 0, 10, 20},
    {42, 42, "磨沙玻璃", "磨沙玻璃", 0, 5, 100},
    {43, 43, "海拔地图", "海拔地图", 0, 10, 100},
    {44, 44, "波浪", "波浪", 0, M44, M44},
    {45, 45, "交织带", "交织带", 0, 20, 100},
    {46, 26, "镜像(锯齿/三角波纹)", "镜像(锯齿/三角波纹)", 0, 30, 100},
    {47, 47, "挤压幅度", "挤压效果", 0, 10, 100},
    {48, 48, "分散拼图", "分散拼图", 0, 20, 100},
    {49, 49, "画笔宽度：", "油画", 0, 3, 10},
    {53, 53, "色调变换", "色调变换", -180, 0, 180},
    {60, 60, "红色通道", "红色通道", -255, 0, 255},
    {61, 61, "绿色通道", "绿色通道", -255, 0, 255},
    {62, 62, "蓝色通道", "蓝色通道", -255, 0, 255},
    {63, 63, "黄色通道", "黄色通道", -255, 0, 255},
    {64, 64, "紫色通道", "紫色通道", -255, 0, 255},
    {70, 70, "抽丝", "抽丝", 0, 0, 1},
    {72, 72, "透明合并图像", "透明合并", 1, 50, 100},
    {80, 80, "去雾力度", "去雾镜", 0, 6, 10},
    {81, 81, "曝光修复", "曝光修复", 10, 50, 100},
    {110, 110, "玻璃格", "玻璃格", 0, 1, 100},
    {113, 113, "镜头光晕", "镜头光晕", 0, 300, 500},
    {114, 114, "变形校正", "变形校正", -100, 0, 100},
    {115, 115, "水滴", "水滴", 0, 0, 100},
    {116, 116, "立体派", "立体派", 1, 10, 100},
    {117, 117, "反转片", "反转片", 1, 10, 100},
    {118, 118, "阴影/高光", "阴影/高光", 0, 50, 100},
    {161, 161, "模糊度：", "收缩模糊", 0, 10, 30},
    {162, 162, "模糊度：", "旋转模糊", 0, 15, 90},
    {441, 441, "波纹", "波纹", 0, 30, 100},
};

// round(V), kept within Low..High.
int RoundedIn(double V, int Low, int High)
{
    return std::clamp(EffRound(V), Low, High);
}

// The effects that run at once. Handled is false for numbers not in that table.
int32_t RunDirectEffect(TBitmap &B, int Id, bool &Handled)
{
    Handled = true;
    const int W = B.Width(), H = B.Height(), S = W + H;
    auto Wait = [&B](const char *Text, const char *Threshold = AnySize) { SendWaitText(B, Threshold, T(Text)); };
    auto Command = [&B](const AnsiString &Text) { return HostImageCommand(B, Text); };
    switch (Id) {
    // The host halves the strength: at least 2, so a small picture is sharpened too.
    case 1:
        Wait("正在进行“轻微锐化”处理，请稍候...");
        Command(Fmt("6,%d", RoundedIn(double(W) * H * 10 / 400000, 2, 30)));
        return -1;
    case 2:
        Wait("正在进行“加强锐化”处理，请稍候...");
        Command(Fmt("6,%d", RoundedIn(double(W) * H * 20 / 400000, 2, 60)));
        return -1;
    case 5:
        Wait("正在进行“自动锐化”处理，请稍候...");
        Command("106");
        return -1;
    case 10:
        Wait("正在进行“轻微模糊”处理，请稍候...");
        FastBlur(B, RoundedIn(S / 1800.0, 1, 3));
        return -1;
    case 15:
        Wait("正在进行“更多模糊”处理，请稍候...");
        FastBlur(B, RoundedIn(S / 600.0, 1, 8));
        return -1;
    case 20:
        Wait("正在进行“自动补光”处理，请稍候...");
        AutoFillLight(B);
        return -1;
    case 21:
        Wait("正在进行“暗色调”处理，请稍候...");
        SquareChannels(B);
        return -1;
    case 23:
        Wait("正在进行“自动去红眼”处理，请稍候...");
        return Command("7");
    case 25:
        Wait("正在生成“经典怀旧照”，请稍候...");
        OldPhotoEffect(B);
        return -1;
    case 26:
        Wait("正在生成“黑白照片”，请稍候...");
        ConvertToGrayscale(B, 0);
        return -1;
    case 27:
        Wait("正在进行“亮色调”处理，请稍候...");
        ScreenChannels(B);
        return -1;
    case 28:
        Wait("正在进行“底片效果”处理，请稍候...");
        InvertColors(B);
        return -1;
    case 29:
        Wait("正在进行“人像美容”效果合成，请稍候...", Large);
        BeautifyPortrait(B, 5, -10);
        return -1;
    case 30:
        Wait("正在生成“素描画”，请稍候...");
        MakePencilSketch(B);
        return -1;
    case 50:
        Wait("正在进行“红绿交换”处理，请稍候...");
        SwapRedGreen(B);
        return -1;
    case 51:
        Wait("正在进行“红蓝交换”处理，请稍候...");
        SwapRedBlue(B);
        return -1;
    case 52:
        Wait("正在进行“蓝绿交换”处理，请稍候...");
        SwapBlueGreen(B);
        return -1;
    case 71:
        Wait("正在进行“曝光”处理，请稍候...");
        ApplySolarize(B);
        return -1;
    case 82:
        Wait("正在进行“自动降噪”处理，请稍候...");
        if (W > 799 || H > 799)
            MedianFilter5x5(B, true);
        else
            MedianFilter3x3(B, true);
        return -1;
    case 83:
        Wait("正在进行“自动去雾”处理，请稍候...");
        Dehaze(B, 50);
        return -1;
    case 84:
    case 87:
        Wait("正在进行“数码补光”修复，请稍候...");
        AutoColorLevels(B, 25);
        return -1;
    case 85:
    case 88:
        Wait("正在进行“数码减光”修复，请稍候...");
        AutoColorLevels(B, -25);
        return -1;
    case 86:
        ConvertToGrayscale(B, 0);
        return -1;
    case 111:
    case 112: {
        Wait(Id == 111 ? "正在进行“膨胀效果”处理，请稍候..." : "正在进行“腐蚀效果”处理，请稍候...");
        const int Size = std::min(H / 512, 10) + 2;
        TZyCEffect Effect;
        if (Id == 111)
            Effect.Dilate(B, Size);
        else
            Effect.Erode(B, Size);
        return -1;
    }
    case 221:
    case 222:
        Wait("正在进行“图像增强”处理，请稍候...", Large);
        return Command(Fmt("1,%d", Id - 220));
    case 223:
    case 224:
        Wait("正在进行“自动白平衡”处理，请稍候...", Large);
        return Command(Fmt("1,%d", Id - 220));
    case 232:
        Wait("正在进行“湖蓝色”处理，请稍候...");
        BlueToneEffect(B);
        return -1;
    case 233:
        Wait("正在进行“紫色”处理，请稍候...");
        ApplyPurplePhoto(B);
        return -1;
    case 234:
        Wait("正在进行“幽灵效果”处理，请稍候...");
        ApplyGhostEffect(B);
        return -1;
    case 250:
        Wait("正在进行“色彩对调”，请稍候...");
        CrossMultiplyChannels(B);
        return -1;
    case 251:
        Wait("正在进行“蓝色冰冻”处理，请稍候...");
        SubtractOtherChannels(B);
        return -1;
    case 304:
        Wait("正在进行“均衡化”处理，请稍候...");
        return Command("3");
    case 308:
        // The colour balance reports no failure of its own: the picture is a
        // non-empty 24-bit one here.
        Wait("正在进行“自动色阶”处理，请稍候...");
        AutoColorBalance(B, 100);
        return -1;
    case 312:
        Wait("正在进行“反转负冲”效果合成，请稍候...", Large);
        if (!SepiaToneEffect(B))
            return 0;
        AdjustBrightContrast(B, -3, 15, 255, 0, nullptr);
        SendColorBalanceCommand(B, 0, 15, 0);
        return -1;
    case 313:
        Wait("正在进行“自动曝光”处理，请稍候...");
        return AutoLevels(B) ? -1 : 0;
    case 1171:
        ApplyReversalFilm(B, 30, 0, 0, 0, 200);
        return -1;
    default:
        Handled = false;
        return 0;
    }
}

// The dialogs of their own.
int32_t RunDialogEffect(TBitmap &B, int Id, bool &Handled)
{
    Handled = true;
    switch (Id) {
    case 0:
        return ShowAdjustDialog(B) ? -1 : 0;
    case 202:
    case 203:
        ShowDazzleIEDialog(Id, B);
        return 0;
    case 225:
        return ShowWhiteBalanceDialog(B) ? -1 : 0;
    case 301:
    case 302:
    case 303:
    case 306:
        return ShowPSAdjustDialog(B, Id - 300) ? -1 : 0;
    case 305:
        ShowHistogramDialog(B);
        return 0;
    case 307:
        return ShowLevelsDialog(B) ? -1 : 0;
    case 309:
        return ShowCurveDialog(B) ? -1 : 0;
    case 310:
        return ShowChannelMixDialog(B) ? -1 : 0;
    case 311:
        return ShowGammaDialog(B) ? -1 : 0;
    default:
        Handled = false;
        return 0;
    }
}

} // namespace

bool FindEffectConfig(int Number, int Width, int Height, TEffConfigParams &Params)
{
    const int S = Width + Height;
    const auto Resolve = [S](int V) {
        if (V == M12)
            return std::max(S / 8, 5);
        if (V == M44)
            return std::max(S / 100, 5);
        return V;
    };
    for (const TConfigRow &Row : ConfigRows) {
        if (Row.Number != Number)
            continue;
        Params.Number = Number;
        Params.DialogNumber = Row.DialogNumber;
        Params.ValueCaption = T(Row.ValueCaption);
        Params.EffectName = T(Row.EffectName);
        Params.Min = Row.Min;
        Params.Max = Resolve(Row.Max);
        Params.Default = Row.Default == M44 ? Resolve(M44) / 3 + 1 : Row.Default;
        return true;
    }
    return false;
}

int32_t ExecuteEffect(TBitmap *Bitmap, int32_t EffectId)
{
    if (!Bitmap || Bitmap->Empty() || Bitmap->PixelFormat() != pf24bit)
        return 0;
    try {
        bool Handled = false;
        int32_t Result = RunDirectEffect(*Bitmap, EffectId, Handled);
        if (Handled)
            return Result;
        Result = RunDialogEffect(*Bitmap, EffectId, Handled);
        if (Handled)
            return Result;
        TEffConfigParams Params;
        if (FindEffectConfig(EffectId, Bitmap->Width(), Bitmap->Height(), Params))
            return RunEffectConfig(*Bitmap, Params) ? -1 : 0;
        return 0;
    } catch (...) {
        return 0;
    }
}
