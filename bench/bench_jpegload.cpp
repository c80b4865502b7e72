// The two JPEG loads of the view windows, in process: the copy reduced for a
// 1920 x 1080 box (LoadPictureForBoxEx, what the start and OvixQView show
// first) and the whole picture as the view window's thread loads it.
//   ovixbench jpegload FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]
#include "bench/benchio.h"
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

int RunJpegLoad(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "3").toInt());
    const QStringList Box = ovixbench::TakeOption(Args, "--box", "1920x1080").split('x');
    const QString OutBox = ovixbench::TakeOption(Args, "--out-box");
    const QString OutFull = ovixbench::TakeOption(Args, "--out-full");
    if (Args.size() != 1 || Box.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench jpegload FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]\n");
        return 2;
    }
    PxCodecStartup();
    const auto Ms = [](std::chrono::steady_clock::time_point T0) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    };
    const QString File = Args[0];
    double BestBox = 1e300, BestFull = 1e300;
    TBitmap Reduced, Full;
    int W = 0, H = 0;
    bool Ok = true;
    for (int Run = 0; Run < Repeat; ++Run) {
        Reduced.Assign(nullptr);
        auto T0 = std::chrono::steady_clock::now();
        Ok = LoadPictureForBoxEx(Reduced, File, Box[0].toInt(), Box[1].toInt(), W, H) && Ok;
        BestBox = std::min(BestBox, Ms(T0));
        Full.Assign(nullptr);
        std::atomic<bool> Cancel{false};
        T0 = std::chrono::steady_clock::now();
        Ok = LoadPictureFileCancellable(Full, File, Cancel, true) && Ok;
        BestFull = std::min(BestFull, Ms(T0));
    }
    std::printf("jpegload %dx%d: box %dx%d best %.1f ms, full best %.1f ms over %d runs\n", W, H, Reduced.Width(),
                Reduced.Height(), BestBox, BestFull, Repeat);
    if (!OutBox.isEmpty())
        Ok = ovixbench::WritePpm(Reduced, OutBox) && Ok;
    if (!OutFull.isEmpty())
        Ok = ovixbench::WritePpm(Full, OutFull) && Ok;
    return Ok ? 0 : 1;
}

OVIXBENCH_COMMAND("jpegload", "FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]", RunJpegLoad);

} // namespace
