// Every frame of one slide transition on synthetic pictures:
//   ovixbench transition N W H [--step S] [--repeat R]
// N is 1..70, or 0 for all of them. The frames follow the slideshow's
// protocol (progress rising by the step, 4 by default; the last frame is the
// new picture). Prints frames per second of the best run.
#include "animation/uSlideEffect.h"
#include "bench/ovixbench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TBitmap> Picture(int W, int H, TPixelFormat Format, int Seed)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(Format);
    B->SetSize(W, H);
    const int Bpp = Format == pf32bit ? 4 : 3;
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = B->ScanLine(Y);
        for (int X = 0; X < W * Bpp; ++X)
            Row[X] = uint8_t((X * 7 + Y * 3) ^ Seed);
    }
    return B;
}

int RunOne(int N, int W, int H, int Step, int Repeat)
{
    const TPixelFormat Format = N == 46 ? pf32bit : pf24bit;
    auto Old = Picture(W, H, Format, 0x35);
    auto New = Picture(W, H, Format, 0xA6);
    TBitmap Dest;
    double Best = 1e300;
    int Frames = 0;
    for (int R = 0; R < Repeat; ++R) {
        Dest.Assign(*Old);
        TransitionDirection = R % 4;
        TransitionAxis = (R % 4) / 2;
        TransitionPattern = R % 6;
        Frames = 0;
        const auto T0 = std::chrono::steady_clock::now();
        RunSlideTransition(N, Dest, *New, Step, [&](int) {
            ++Frames;
            return true;
        });
        Best = std::min(Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count());
    }
    std::printf("transition %2d %-24s %dx%d step %d: %d frames, %.1f frames/s\n", N, SlideEffects[N - 1].Name, W, H,
                Step, Frames, Frames / Best);
    return 0;
}

int RunTransition(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "4").toInt());
    const int Step = std::max(1, ovixbench::TakeOption(Args, "--step", "4").toInt());
    bool Ok = Args.size() == 3;
    const int N = Ok ? Args[0].toInt(&Ok) : 0;
    const int W = Ok ? Args[1].toInt(&Ok) : 0;
    const int H = Ok ? Args[2].toInt(&Ok) : 0;
    if (!Ok || N < 0 || N > SlideEffectCount || W < 1 || H < 1) {
        std::fprintf(stderr, "usage: ovixbench transition N W H [--step S] [--repeat R]  (N 1..70, 0 for all)\n");
        return 2;
    }
    if (N > 0)
        return RunOne(N, W, H, Step, Repeat);
    for (int I = 1; I <= SlideEffectCount; ++I)
        RunOne(I, W, H, Step, Repeat);
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("transition", "N W H [--step S] [--repeat R]", RunTransition);
