#include "animation/uSlideEffect.h"
#include "animation/uSlideRaster.h"
#include "platform/rtl/MulDiv.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::atomic<int> TransitionDirection{0};
std::atomic<int> TransitionAxis{0};
std::atomic<int> TransitionPattern{0};

void RandomizeTransitionVariant()
{
    const int Side = Random(4);
    TransitionDirection = Side;
    TransitionAxis = Side / 2;
    TransitionPattern = Random(6);
}

void SetTransitionVariant(int Orientation, int Side, int Pattern)
{
    TransitionAxis = Orientation;
    TransitionDirection = Side;
    TransitionPattern = Pattern;
}

namespace {

template <int N> void DrawEntry(TBitmap &Dest, const TBitmap &New, const QRect &Rect, int Step, int Progress)
{
    slide::TSlideFrame F(Dest, New, Rect, Step, Progress);
    if (!F.Valid())
        return;
    if (N <= 21)
        slide::DrawRectTransition(N, F);
    else if (N == 45 || N == 46 || N == 49 || N >= 66)
        slide::DrawPixelTransition(N, F);
    else
        slide::DrawRegionTransition(N, F);
}

} // namespace

const TEffect SlideEffects[SlideEffectCount] = {
    {"向对侧展开", DrawEntry<1>},
    {"向对侧飞入", DrawEntry<2>},
    {"向对侧拉幕", DrawEntry<3>},
    {"向对侧收缩", DrawEntry<4>},
    {"两边向中间收缩", DrawEntry<5>},
    {"向两边展开", DrawEntry<6>},
    {"向两边拉幕", DrawEntry<7>},
    {"两边向中间拉幕", DrawEntry<8>},
    {"两边向中间展开", DrawEntry<9>},
    {"向对侧卷开", DrawEntry<10>},
    {"向对侧马赛克状展开", DrawEntry<11>},
    {"对角线展开", DrawEntry<12>},
    {"对角线飞入", DrawEntry<13>},
    {"对角线拉幕", DrawEntry<14>},
    {"对角线收缩", DrawEntry<15>},
    {"向中心收缩", DrawEntry<16>},
    {"中心扩散", DrawEntry<17>},
    {"中心向四周拉幕", DrawEntry<18>},
    {"四周向中心拉幕", DrawEntry<19>},
    {"十字架向中心扩张", DrawEntry<20>},
    {"十字架向中心滑入", DrawEntry<21>},
    {"圆弧形向对侧展开", DrawEntry<22>},
    {"百叶窗向对侧拉伸", DrawEntry<23>},
    {"百叶窗向对侧回转拉伸", DrawEntry<24>},
    {"百叶窗两边向中间拉伸", DrawEntry<25>},
    {"不规则碎布对侧拉伸", DrawEntry<26>},
    {"不规则碎布向两边拉伸", DrawEntry<27>},
    {"不规则碎布向中间拉伸", DrawEntry<28>},
    {"圆弧形对角线展开", DrawEntry<29>},
    {"中心圆形展开", DrawEntry<30>},
    {"中心圆形收缩", DrawEntry<31>},
    {"中心菱形展开", DrawEntry<32>},
    {"中心菱形收缩", DrawEntry<33>},
    {"对角线网状展开", DrawEntry<34>},
    {"对角线网状交替展开", DrawEntry<35>},
    {"多向网状交替展开", DrawEntry<36>},
    {"碎布对角线展开", DrawEntry<37>},
    {"碎布向对侧两边扩散", DrawEntry<38>},
    {"碎布从中心扩散", DrawEntry<39>},
    {"碎布向中心收缩", DrawEntry<40>},
    {"对角线斜向拉幕", DrawEntry<41>},
    {"对角线旋转清除", DrawEntry<42>},
    {"顺时针星形旋转", DrawEntry<43>},
    {"向左上方三角形碎布", DrawEntry<44>},
    {"淡入淡出", DrawEntry<45>},
    {"四角旋转", DrawEntry<46>},
    {"斑点向对侧展开", DrawEntry<47>},
    {"随机方块", DrawEntry<48>},
    {"对侧推出", DrawEntry<49>},
    {"百叶窗", DrawEntry<50>},
    {"向对侧不规则闪入", DrawEntry<51>},
    {"矩形碎布", DrawEntry<52>},
    {"圆形碎布", DrawEntry<53>},
    {"菱形碎布", DrawEntry<54>},
    {"旋转清除", DrawEntry<55>},
    {"百叶窗向对侧消失", DrawEntry<56>},
    {"矩形旋转", DrawEntry<57>},
    {"星形旋转", DrawEntry<58>},
    {"盘旋方块", DrawEntry<59>},
    {"三角形对侧展开", DrawEntry<60>},
    {"蝴蝶结", DrawEntry<61>},
    {"斜向十字交叉", DrawEntry<62>},
    {"星爆式(逆时针)", DrawEntry<63>},
    {"向两边锯齿展开", DrawEntry<64>},
    {"菱形缩放展开", DrawEntry<65>},
    {"扩散收缩", DrawEntry<66>},
    {"溶解", DrawEntry<67>},
    {"随机水平扫描", DrawEntry<68>},
    {"方块旋转扫入", DrawEntry<69>},
    {"渐变马赛克", DrawEntry<70>},
};

TTransitionExtents ComputeTransitionExtents(const QRect &Rect, int Step, int Progress)
{
    TTransitionExtents X;
    X.W = Rect.width();
    X.H = Rect.height();
    if (X.W <= 0 || X.H <= 0)
        return X;
    if (X.W >= X.H) {
        X.w = MulDiv(X.W, Progress, 100);
        X.h = MulDiv(X.w, X.H, X.W);
        X.g = MulDiv(X.W, Step, 90);
    } else {
        X.h = MulDiv(X.H, Progress, 100);
        X.w = MulDiv(X.h, X.W, X.H);
        X.g = MulDiv(X.H, Step, 90);
    }
    return X;
}

void DrawSlideTransition(int Number, TBitmap &Dest, const TBitmap &New, int Step, int Progress)
{
    if (Number < 1 || Number > SlideEffectCount)
        return;
    SlideEffects[Number - 1].Draw(Dest, New, QRect(0, 0, Dest.Width(), Dest.Height()), Step, Progress);
}

void RunSlideTransition(int Number, TBitmap &Dest, const TBitmap &New, int Step,
                        const std::function<bool(int Progress)> &OnFrame)
{
    Step = std::max(1, Step);
    int Progress = 0;
    while (Progress < 100) {
        Progress = std::min(100, Progress + Step);
        if (Progress < 100) {
            DrawSlideTransition(Number, Dest, New, Step, Progress);
        } else {
            slide::TSlideFrame F(Dest, New, QRect(0, 0, Dest.Width(), Dest.Height()), Step, Progress);
            if (F.Valid())
                F.Copy1to1({0, 0, F.W, F.H});
        }
        if (OnFrame && !OnFrame(Progress))
            return;
    }
}

namespace slide {


namespace {

TSurface SurfaceOf(const TBitmap &B)
{
    TSurface S;
    if (B.Empty())
        return S;
    S.Bits = const_cast<uint8_t *>(B.ScanLine(0));
    S.Stride = B.ScanLineSize();
    S.Width = B.Width();
    S.Height = B.Height();
    S.Bpp = B.PixelFormat() == pf24bit ? 3 : B.PixelFormat() == pf32bit ? 4 : 0;
    return S;
}

// Source positions of the target span [D0, D1) over the source span [S0, S1),
// sampled at target pixel centres; entries for targets in [V0, V1) only.
void MapSpan(int D0, int D1, int S0, int S1, int V0, int V1, int Limit, bool Mirror, std::vector<int> &Out)
{
    const int64_t Dn = int64_t(D1) - D0, Sn = int64_t(S1) - S0;
    Out.resize(size_t(std::max(0, V1 - V0)));
    for (int T = V0; T < V1; ++T) {
        int64_t I = ((2 * (int64_t(T) - D0) + 1) * Sn) / (2 * Dn);
        if (Mirror)
            I = Sn - 1 - I;
        const int64_t V = std::clamp<int64_t>(S0 + I, 0, Limit - 1);
        Out[size_t(T - V0)] = int(V);
    }
}

} // namespace

void StretchCopy(const TSurface &Source, const TEdges &S, const TSurface &Dest, const TEdges &D, int ClipW,
                 int ClipH, bool MirrorX, bool MirrorY)
{
    if (S.Empty() || D.Empty() || Source.Bpp != Dest.Bpp || Source.Bpp == 0)
        return;
    const int X0 = std::max(D.L, 0), X1 = std::min({D.R, ClipW, Dest.Width});
    const int Y0 = std::max(D.T, 0), Y1 = std::min({D.B, ClipH, Dest.Height});
    if (X0 >= X1 || Y0 >= Y1)
        return;
    const int Bpp = Dest.Bpp;
    thread_local std::vector<int> Cols, Rows;
    MapSpan(D.L, D.R, S.L, S.R, X0, X1, Source.Width, MirrorX, Cols);
    MapSpan(D.T, D.B, S.T, S.B, Y0, Y1, Source.Height, MirrorY, Rows);
    // Unscaled and unmirrored along x with the source inside: whole row spans.
    const bool Straight = !MirrorX && S.Width() == D.Width() && Cols.front() == S.L + (X0 - D.L) &&
                          Cols.back() == S.L + (X1 - 1 - D.L);
    const size_t Bytes = size_t(X1 - X0) * size_t(Bpp);
    int PrevRow = -1;
    uint8_t *PrevOut = nullptr;
    for (int Y = Y0; Y < Y1; ++Y) {
        const int SY = Rows[size_t(Y - Y0)];
        uint8_t *Out = Dest.Row(Y) + int64_t(X0) * Bpp;
        if (SY == PrevRow) {
            std::memcpy(Out, PrevOut, Bytes);
        } else if (Straight) {
            std::memcpy(Out, Source.Row(SY) + int64_t(Cols.front()) * Bpp, Bytes);
        } else {
            const uint8_t *In = Source.Row(SY);
            if (Bpp == 3) {
                for (size_t I = 0; I < Cols.size(); ++I) {
                    const uint8_t *P = In + Cols[I] * 3;
                    Out[I * 3] = P[0];
                    Out[I * 3 + 1] = P[1];
                    Out[I * 3 + 2] = P[2];
                }
            } else {
                for (size_t I = 0; I < Cols.size(); ++I)
                    std::memcpy(Out + I * 4, In + Cols[I] * 4, 4);
            }
        }
        PrevRow = SY;
        PrevOut = Out;
    }
}

TSlideFrame::TSlideFrame(TBitmap &Dest, const TBitmap &New, const QRect &Rect, int AStep, int Progress)
{
    if (Dest.Empty() || New.Empty() || Dest.Width() != New.Width() || Dest.Height() != New.Height() ||
        Dest.PixelFormat() != New.PixelFormat() ||
        (Dest.PixelFormat() != pf24bit && Dest.PixelFormat() != pf32bit))
        return;
    const QRect Area(0, 0, std::min(Rect.width(), Dest.Width()), std::min(Rect.height(), Dest.Height()));
    if (Area.isEmpty())
        return;
    Step = AStep;
    P = std::clamp(Progress, 0, 100);
    X = ComputeTransitionExtents(Area, Step, P);
    W = X.W;
    H = X.H;
    w = X.w;
    h = X.h;
    g = X.g;
    cx = W / 2;
    cy = H / 2;
    const int Dir = TransitionDirection.load(std::memory_order_relaxed);
    const int Pat = TransitionPattern.load(std::memory_order_relaxed);
    d = Dir >= 0 && Dir <= 3 ? Dir : 0;
    a = TransitionAxis.load(std::memory_order_relaxed) == 1 ? 1 : 0;
    t = Pat >= 0 && Pat <= 5 ? Pat : 0;
    Dst = SurfaceOf(Dest);
    Src = SurfaceOf(New);
    FValid = true;
}

void TSlideFrame::Copy1to1(const TEdges &R)
{
    const int X0 = std::max(R.L, 0), X1 = std::min(R.R, W);
    const int Y0 = std::max(R.T, 0), Y1 = std::min(R.B, H);
    if (X0 >= X1 || Y0 >= Y1)
        return;
    const size_t Bytes = size_t(X1 - X0) * size_t(Dst.Bpp);
    for (int Y = Y0; Y < Y1; ++Y)
        std::memcpy(Dst.Row(Y) + int64_t(X0) * Dst.Bpp, Src.Row(Y) + int64_t(X0) * Src.Bpp, Bytes);
}

void TSlideFrame::Copy(const TEdges &D, const TEdges &S, bool MirrorX, bool MirrorY)
{
    StretchCopy(Src, S, Dst, D, W, H, MirrorX, MirrorY);
}

void TSlideFrame::CopyThrough(const QRegion &Region)
{
    for (const QRect &R : Region)
        Copy1to1({R.left(), R.top(), R.left() + R.width(), R.top() + R.height()});
}

} // namespace slide
