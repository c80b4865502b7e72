// The two loads of the view windows, in process: the copy reduced for a
// 1920 x 1080 box (what the start and OvixQView show first; LoadPngForBox for a
// PNG, the loader's LoadPictureForBoxEx for a JPEG) and the whole picture as the
// view window's thread loads it (a PNG's alpha kept when the header says the
// picture has transparency).
//   ovixbench pngload FILE [--box WxH] [--repeat N] [--box-only] [--out-box F.ppm] [--out-full F.ppm]
//   ovixbench jpegload FILE [...the same options]
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// PPM of a 24-bit bitmap, PAM (RGB_ALPHA) of a 32-bit one.
bool Dump(TBitmap &B, const QString &Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    const bool Alpha = B.PixelFormat() == pf32bit;
    const int N = Alpha ? 4 : 3;
    F.write(Alpha ? QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                        .arg(B.Width()).arg(B.Height()).toLatin1()
                  : QStringLiteral("P6\n%1 %2\n255\n").arg(B.Width()).arg(B.Height()).toLatin1());
    QByteArray Row(B.Width() * N, 0);
    for (int Y = 0; Y < B.Height(); ++Y) {
        const uint8_t *S = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X) {
            Row[N * X] = char(S[N * X + 2]), Row[N * X + 1] = char(S[N * X + 1]), Row[N * X + 2] = char(S[N * X]);
            if (Alpha)
                Row[N * X + 3] = char(S[N * X + 3]);
        }
        F.write(Row);
    }
    return true;
}

// CPU time of the calling thread (which inflates a PNG's box load) and of the process, in ms.
double CpuMs(clockid_t Clock)
{
    timespec T{};
    clock_gettime(Clock, &T);
    return double(T.tv_sec) * 1e3 + double(T.tv_nsec) / 1e6;
}

double Ms(std::chrono::steady_clock::time_point T0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

// One picture's two view-window loads, best of --repeat: the reduced copy by
// the PNG decoder's own box road or the loader's.
int RunViewLoads(const QStringList &ArgsIn, const char *Command, bool Png)
{
    QStringList Args = ArgsIn;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "3").toInt());
    const QStringList Box = ovixbench::TakeOption(Args, "--box", "1920x1080").split('x');
    const QString OutBox = ovixbench::TakeOption(Args, "--out-box");
    const QString OutFull = ovixbench::TakeOption(Args, "--out-full");
    const bool BoxOnly = Args.removeAll(QStringLiteral("--box-only")) > 0;
    if (Args.size() != 1 || Box.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench %s FILE [--box WxH] [--repeat N] [--box-only] [--out-box F.ppm] [--out-full F.ppm]\n",
                     Command);
        return 2;
    }
    PxCodecStartup();
    const QString File = Args[0];
    int W = 0, H = 0;
    bool Transparent = false;
    if (Png && !ReadPngHeader(File, W, H, Transparent)) {
        std::fprintf(stderr, "not a PNG: %s\n", qPrintable(File));
        return 1;
    }
    // The view window keeps a JPEG's whole load as the start does (alpha asked for, none found).
    const bool KeepAlpha = Png ? Transparent : true;
    double BestBox = 1e300, BestFull = 1e300, BoxThread = 1e300, BoxProcess = 1e300;
    TBitmap Reduced, Full;
    bool Ok = true;
    for (int Run = 0; Run < Repeat; ++Run) {
        int BW = 0, BH = 0;
        Reduced.Assign(nullptr);
        const double Thread0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), Process0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        auto T0 = std::chrono::steady_clock::now();
        Ok = (Png ? LoadPngForBox(Reduced, File, Box[0].toInt(), Box[1].toInt(), BW, BH)
                  : LoadPictureForBoxEx(Reduced, File, Box[0].toInt(), Box[1].toInt(), BW, BH)) &&
             Ok;
        BestBox = std::min(BestBox, Ms(T0));
        BoxThread = std::min(BoxThread, CpuMs(CLOCK_THREAD_CPUTIME_ID) - Thread0);
        BoxProcess = std::min(BoxProcess, CpuMs(CLOCK_PROCESS_CPUTIME_ID) - Process0);
        if (!Png)
            W = BW, H = BH;
        if (BoxOnly)
            continue;
        Full.Assign(nullptr);
        std::atomic<bool> Cancel{false};
        T0 = std::chrono::steady_clock::now();
        Ok = LoadPictureFileCancellable(Full, File, Cancel, KeepAlpha) && Ok;
        BestFull = std::min(BestFull, Ms(T0));
    }
    std::printf("%s %dx%d%s: box %dx%d best %.1f ms, full best %.1f ms over %d runs\n", Command, W, H,
                Transparent ? " (transparent)" : "", Reduced.Width(), Reduced.Height(), BestBox, BoxOnly ? 0.0 : BestFull, Repeat);
    // CPU times do not depend on the machine's load as the wall times do.
    std::printf("box CPU: least %.1f ms on the calling thread, %.1f ms in all\n", BoxThread, BoxProcess);
    if (!OutBox.isEmpty())
        Ok = Dump(Reduced, OutBox) && Ok;
    if (!OutFull.isEmpty())
        Ok = Dump(Full, OutFull) && Ok;
    return Ok ? 0 : 1;
}

int RunPngLoad(const QStringList &Args) { return RunViewLoads(Args, "pngload", true); }

// A JPEG (or any other picture) through the loader's own box road.
int RunJpegLoad(const QStringList &Args) { return RunViewLoads(Args, "jpegload", false); }

OVIXBENCH_COMMAND("pngload", "FILE [--box WxH] [--repeat N] [--box-only] [--out-box F.ppm] [--out-full F.ppm]", RunPngLoad);
OVIXBENCH_COMMAND("jpegload", "FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]", RunJpegLoad);

} // namespace
