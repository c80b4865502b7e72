#include "processing/imageproc/transitions.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include "platform/rtl/Random.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/resamplekernels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

uint32_t SystemMilliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Round to nearest, halves to even.
inline int RoundInt(double V)
{
    return int(std::nearbyint(V));
}

} // namespace

int PxTransitionProgress(int64_t Elapsed, int Duration, TPxTransitionTiming Timing)
{
    if (Duration <= 0)
        return 1024;
    const double r = double(Elapsed) / Duration;
    double v;
    switch (Timing) {
    case ttExponential:
        v = std::exp(5.0 * r - 2.718) / 10.0 * 1024.0;
        break;
    case ttLogarithmic:
        if (Elapsed <= 0)
            return 0;
        v = (std::log(10.0 * r) + 2.718) / 5.0 * 1024.0;
        break;
    default:
        v = r * 1024.0;
        break;
    }
    v = std::trunc(v);
    return v > 1024.0 ? 1024 : v < 0.0 ? 0 : int(v);
}

TPxTransitionEffects::TPxTransitionEffects(TPxView &Owner)
    : FOwner(Owner)
{
    ShrinkShots();
    FTimer.setInterval(1);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Tick(); });
}

TPxTransitionEffects::~TPxTransitionEffects() = default;

void TPxTransitionEffects::ShrinkShots()
{
    for (TPxBitmap *b : {&FSource, &FTarget, &FFrame})
        b->Allocate(1, 1, px24RGB);
    FWidth = FHeight = 1;
    CacheRows();
}

void TPxTransitionEffects::CacheRows()
{
    FSourceRows = PxRowPointers(FSource);
    FTargetRows = PxRowPointers(FTarget);
    FFrameRows = PxRowPointers(FFrame);
}

TPxRGB TPxTransitionEffects::Background() const
{
    return PxTColorToRGB(FOwner.Background());
}

bool TPxTransitionEffects::Begin(TPxTransitionType Transition, int Width, int Height)
{
    if (Transition == iettNone || int(Transition) >= PxTransitionTypeCount || Width <= 0 || Height <= 0)
        return false;
    Stop();
    const TPxRGB background = Background();
    for (TPxBitmap *b : {&FSource, &FTarget, &FFrame}) {
        b->Allocate(Width, Height, px24RGB);
        b->Fill(background);
    }
    FWidth = Width;
    FHeight = Height;
    CacheRows();
    FTransition = Transition;
    FFullPicture = nullptr;
    FProgress = 0;
    FDotsDone = 0;
    FFrameCount = 0;
    return true;
}

bool TPxTransitionEffects::Start(const TPxBitmap &Source, const TPxBitmap &Target, TPxTransitionType Transition,
                                 int Width, int Height)
{
    if (Transition == iettPanZoom || !Begin(Transition, Width, Height))
        return false;
    Source.CopyRectTo(FSource, 0, 0, 0, 0, Source.Width(), Source.Height());
    Target.CopyRectTo(FTarget, 0, 0, 0, 0, Target.Width(), Target.Height());
    // The first frame shows the source whatever the rule draws at progress 0.
    CopyAll(FSourceRows.data());
    FStartTime = Clock ? Clock() : SystemMilliseconds();
    FRunning = true;
    FOwner.LockPaint();
    FTimer.start();
    return true;
}

bool TPxTransitionEffects::StartPanZoom(const TPxBitmap &FullPicture, const TPxTransitionRect &StartRect,
                                        const TPxTransitionRect &EndRect, int Width, int Height)
{
    if (FullPicture.IsEmpty() || !Begin(iettPanZoom, Width, Height))
        return false;
    FFullPicture = &FullPicture;
    FStartRect = StartRect;
    FEndRect = EndRect;
    FStartTime = Clock ? Clock() : SystemMilliseconds();
    FRunning = true;
    FOwner.LockPaint();
    FTimer.start();
    return true;
}

void TPxTransitionEffects::Stop()
{
    if (!FRunning || FTransition == iettNone)
        return;
    FTimer.stop();
    FRunning = false;
    ShrinkShots();
    FFullPicture = nullptr;
    FOwner.UnlockPaint();
    if (UpdateAtEnd)
        FOwner.Update();
    if (OnTransitionStop)
        OnTransitionStop(&FOwner);
}

void TPxTransitionEffects::Tick()
{
    if (!FRunning)
        return;
    if (OnTransitionStep)
        OnTransitionStep(&FOwner, FProgress);
    if (!FRunning) // the handler ended it
        return;
    ++FFrameCount;
    ComposeFrame(FProgress);
    FOwner.PaintTransitionFrame(FFrame);
    const uint32_t now = Clock ? Clock() : SystemMilliseconds();
    const int64_t elapsed = int64_t(uint32_t(now - FStartTime));
    if (elapsed >= Duration) {
        if (UpdateAtEnd && FTransition != iettPanZoom)
            FOwner.PaintTransitionFrame(FTarget);
        Stop();
        return;
    }
    FProgress = PxTransitionProgress(elapsed, Duration, Timing);
}

// ---- Frame rules ----

void TPxTransitionEffects::Mix(uint8_t *const *A, const TPxRGB *AColour, uint8_t *const *B, const TPxRGB *BColour,
                               int Progress)
{
    const int wa = 1024 - Progress, wb = Progress;
    const uint8_t ac[3] = {AColour ? AColour->b : uint8_t(0), AColour ? AColour->g : uint8_t(0),
                           AColour ? AColour->r : uint8_t(0)};
    const uint8_t bc[3] = {BColour ? BColour->b : uint8_t(0), BColour ? BColour->g : uint8_t(0),
                           BColour ? BColour->r : uint8_t(0)};
    const int n = FWidth * 3;
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *a = A ? A[y] : nullptr;
        const uint8_t *b = B ? B[y] : nullptr;
        uint8_t *f = FFrameRows[size_t(y)];
        for (int i = 0; i < n; ++i) {
            const int va = a ? a[i] : ac[i % 3];
            const int vb = b ? b[i] : bc[i % 3];
            f[i] = uint8_t((va * wa + vb * wb) >> 10);
        }
    }
}

// Copies a Width x Height block of a frame-sized picture to (ToX, ToY) of the
// frame, clipped to both.
void TPxTransitionEffects::Blit(const uint8_t *const *From, int FromX, int FromY, int ToX, int ToY, int Width, int Height)
{
    auto clip = [](int &From, int &To, int &Length, int Limit) {
        if (From < 0) {
            To -= From;
            Length += From;
            From = 0;
        }
        if (To < 0) {
            From -= To;
            Length += To;
            To = 0;
        }
        Length = std::min({Length, Limit - From, Limit - To});
    };
    clip(FromX, ToX, Width, FWidth);
    clip(FromY, ToY, Height, FHeight);
    if (Width <= 0 || Height <= 0)
        return;
    for (int r = 0; r < Height; ++r)
        std::memcpy(FFrameRows[size_t(ToY + r)] + size_t(ToX) * 3, From[FromY + r] + size_t(FromX) * 3,
                    size_t(Width) * 3);
}

void TPxTransitionEffects::RedColumn(int X)
{
    if (X < 0 || X >= FWidth)
        return;
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *p = FFrameRows[size_t(y)] + size_t(X) * 3;
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
    }
}

void TPxTransitionEffects::RedRow(int Y)
{
    if (Y < 0 || Y >= FHeight)
        return;
    uint8_t *p = FFrameRows[size_t(Y)];
    for (int x = 0; x < FWidth; ++x, p += 3) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
    }
}

// The whole of a 24-bit picture scaled (area average) into the block.
void TPxTransitionEffects::StretchInto(const TPxBitmap &Picture, int X, int Y, int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || Picture.IsEmpty())
        return;
    TPxBitmap scaled;
    const TPxBitmap *from = &Picture;
    if (Picture.Width() != Width || Picture.Height() != Height) {
        scaled.Allocate(Width, Height, px24RGB);
        PxResampleArea(Picture, scaled, false, {}, nullptr);
        from = &scaled;
    }
    std::vector<const uint8_t *> rows(static_cast<size_t>(Height));
    for (int y = 0; y < Height; ++y)
        rows[size_t(y)] = from->ScanLine(y);
    Blit(rows.data(), 0, 0, X, Y, Width, Height);
}

void TPxTransitionEffects::RandomPoints(int Progress)
{
    if (Progress == 0) {
        CopyAll(FSourceRows.data());
        return;
    }
    const double p = Progress;
    const int total = RoundInt(p * FWidth * (p / 180.0) / 1024.0);
    const int fresh = std::max(0, total - FDotsDone);
    FDotsDone = total;
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *f = FFrameRows[size_t(y)];
        const uint8_t *t = FTargetRows[size_t(y)];
        for (int i = 0; i < fresh; ++i) {
            const size_t x = size_t(Random(FWidth)) * 3;
            std::memcpy(f + x, t + x, 3);
        }
    }
}

void TPxTransitionEffects::RandomBoxes(int Progress)
{
    if (Progress == 0) {
        CopyAll(FSourceRows.data());
        return;
    }
    const double p = Progress;
    const int64_t boxesPerFrame = int64_t(FWidth) * FHeight / 64;
    const int total = RoundInt(p * double(boxesPerFrame) * (p / 180.0) / 1024.0);
    const int fresh = std::max(0, total - FDotsDone);
    FDotsDone = total;
    for (int i = 0; i < fresh; ++i) {
        const int x = Random(FWidth) & ~7;
        const int y = Random(FHeight) & ~7;
        Blit(FTargetRows.data(), x, y, x, y, 8, 8);
    }
}

void TPxTransitionEffects::PanZoom(int Progress)
{
    if (!FFullPicture)
        return;
    const TPxBitmap &full = *FFullPicture;
    auto edge = [Progress](int Start, int End) {
        return int(std::trunc(Start - Progress * double(Start - End) / 1024.0));
    };
    const int left = edge(FStartRect.Left, FEndRect.Left), top = edge(FStartRect.Top, FEndRect.Top);
    const int right = edge(FStartRect.Right, FEndRect.Right), bottom = edge(FStartRect.Bottom, FEndRect.Bottom);
    int w = left < 0 ? right : right - left;
    int h = top < 0 ? bottom : bottom - top;
    bool limited = false;
    if (w > full.Width()) {
        w = full.Width();
        limited = true;
    }
    if (h > full.Height()) {
        h = full.Height();
        limited = true;
    }
    const TPxRGB background = Background();
    int x = 0, y = 0, dw = FWidth, dh = FHeight;
    if (limited || left < 0 || top < 0) {
        FFrame.Fill(background);
        if (w <= 0 || h <= 0)
            return;
        const double scale = double(w) / FWidth > double(h) / FHeight ? double(FWidth) / w : double(FHeight) / h;
        dw = RoundInt(w * scale);
        dh = RoundInt(h * scale);
        x = int(std::trunc(FWidth / 2.0 - dw / 2.0));
        y = int(std::trunc(FHeight / 2.0 - dh / 2.0));
    }
    if (w <= 0 || h <= 0)
        return;
    // The part as a 24-bit picture; where it reaches past the picture it
    // shows the background.
    TPxBitmap part(w, h, px24RGB);
    part.Fill(background);
    full.CopyRectTo(part, std::max(left, 0), std::max(top, 0), 0, 0, w, h);
    StretchInto(part, x, y, dw, dh);
}

void TPxTransitionEffects::ComposeFrame(int Progress)
{
    const int p = std::clamp(Progress, 0, 1024);
    const int64_t W = FWidth, H = FHeight;
    uint8_t *const *S = FSourceRows.data();
    uint8_t *const *T = FTargetRows.data();
    const TPxRGB background = Background();
    auto atStart = [&] {
        if (p == 0)
            CopyAll(S);
    };
    // The centred block of the centre transitions at progress Q.
    struct TBlock {
        int X, Y, W, H;
    };
    auto centred = [&](int64_t Q) {
        return TBlock{int(W / 2 - ((Q * (W / 2)) >> 10)), int(H / 2 - ((Q * (H / 2)) >> 10)), int((Q * W) >> 10),
                      int((Q * H) >> 10)};
    };

    switch (FTransition) {
    case iettNone:
        break;
    case iettCrossDissolve:
        Mix(S, nullptr, T, nullptr, p);
        break;
    case iettFadeOut:
        Mix(S, nullptr, nullptr, &background, p);
        break;
    case iettFadeIn:
        Mix(nullptr, &background, T, nullptr, p);
        break;
    case iettFadeOutIn:
        if (p < 512)
            Mix(S, nullptr, nullptr, &background, 2 * p);
        else
            Mix(nullptr, &background, T, nullptr, 2 * p - 1024);
        break;
    case iettLeftRight1:
    case iettLeftRight2: {
        atStart();
        const int x = int((p * W) >> 10);
        Blit(T, 0, 0, 0, 0, x, int(H));
        if (FTransition == iettLeftRight2)
            RedColumn(x);
        break;
    }
    case iettRightLeft1:
    case iettRightLeft2: {
        atStart();
        const int x = RoundInt(W * (1024 - p) / 1024.0);
        Blit(T, x, 0, x, 0, RoundInt(p * W / 1024.0), int(H));
        if (FTransition == iettRightLeft2)
            RedColumn(x);
        break;
    }
    case iettUpDown1:
    case iettUpDown2: {
        atStart();
        const int y = RoundInt(p * H / 1024.0);
        Blit(T, 0, 0, 0, 0, int(W), y);
        if (FTransition == iettUpDown2)
            RedRow(y);
        break;
    }
    case iettDownUp1:
    case iettDownUp2: {
        atStart();
        const int y = RoundInt(H * (1024 - p) / 1024.0);
        Blit(T, 0, y, 0, y, int(W), RoundInt(p * H / 1024.0));
        if (FTransition == iettDownUp2)
            RedRow(y);
        break;
    }
    case iettFromUpLeft:
    case iettFromUpRight:
    case iettFromBottomLeft:
    case iettFromBottomRight: {
        if (FTransition == iettFromUpLeft)
            atStart();
        const int dx = int(((1024 - p) * W) >> 10), dy = int(((1024 - p) * H) >> 10);
        const bool right = FTransition == iettFromUpRight || FTransition == iettFromBottomRight;
        const bool bottom = FTransition == iettFromBottomLeft || FTransition == iettFromBottomRight;
        Blit(T, 0, 0, right ? dx : -dx, bottom ? dy : -dy, int(W), int(H));
        break;
    }
    case iettMoveLeftRight1:
    case iettMoveLeftRight2: {
        const int c = int((p * W) >> 10);
        Blit(T, FTransition == iettMoveLeftRight1 ? int(W) - c : 0, 0, 0, 0, c, int(H));
        Blit(S, 0, 0, c, 0, int(W) - c, int(H));
        break;
    }
    case iettMoveRightLeft1:
    case iettMoveRightLeft2: {
        const int c = int(((1024 - p) * W) >> 10);
        Blit(S, FTransition == iettMoveRightLeft1 ? int(W) - c : 0, 0, 0, 0, c, int(H));
        Blit(T, 0, 0, c, 0, int(W) - c, int(H));
        break;
    }
    case iettMoveUpDown1:
    case iettMoveUpDown2: {
        const int n = int((p * H) >> 10);
        Blit(T, 0, FTransition == iettMoveUpDown1 ? int(H) - n : 0, 0, 0, int(W), n);
        Blit(S, 0, 0, 0, n, int(W), int(H) - n);
        break;
    }
    case iettMoveDownUp1:
    case iettMoveDownUp2: {
        const int n = int(((1024 - p) * H) >> 10);
        Blit(S, 0, int(H) - n, 0, 0, int(W), n);
        Blit(T, 0, FTransition == iettMoveDownUp1 ? 0 : n, 0, n, int(W), int(H) - n);
        break;
    }
    case iettRandomPoints:
        RandomPoints(p);
        break;
    case iettRandomBoxes:
        RandomBoxes(p);
        break;
    case iettCenter1:
    case iettCenterZoom1: {
        atStart();
        const TBlock b = centred(p);
        if (FTransition == iettCenter1)
            Blit(T, b.X, b.Y, b.X, b.Y, b.W, b.H);
        else
            StretchInto(FTarget, b.X, b.Y, b.W, b.H);
        break;
    }
    case iettCenter2:
    case iettCenterZoom2: {
        CopyAll(T);
        const TBlock b = centred(1024 - p);
        if (FTransition == iettCenter2)
            Blit(S, b.X, b.Y, b.X, b.Y, b.W, b.H);
        else
            StretchInto(FSource, b.X, b.Y, b.W, b.H);
        break;
    }
    case iettPanZoom:
        PanZoom(p);
        break;
    }
}
