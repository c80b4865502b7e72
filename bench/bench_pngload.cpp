// The two PNG loads of the view windows, in process: the copy reduced for a
// 1920 x 1080 box (LoadPngForBox, what the start and OvixQView show first) and
// the whole picture as the view window's thread loads it (alpha kept when the
// header says the picture has transparency).
//   ovixbench pngload FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]
#include "bench/ovixbench.h"
#include "codecs/pxformats.h"
#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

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

double Ms(std::chrono::steady_clock::time_point T0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

int RunPngLoad(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = std::max(1, ovixbench::TakeOption(Args, "--repeat", "3").toInt());
    const QStringList Box = ovixbench::TakeOption(Args, "--box", "1920x1080").split('x');
    const QString OutBox = ovixbench::TakeOption(Args, "--out-box");
    const QString OutFull = ovixbench::TakeOption(Args, "--out-full");
    if (Args.size() != 1 || Box.size() != 2) {
        std::fprintf(stderr, "usage: ovixbench pngload FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]\n");
        return 2;
    }
    PxCodecStartup();
    const QString File = Args[0];
    int W = 0, H = 0;
    bool Transparent = false;
    if (!ReadPngHeader(File, W, H, Transparent)) {
        std::fprintf(stderr, "not a PNG: %s\n", qPrintable(File));
        return 1;
    }
    double BestBox = 1e300, BestFull = 1e300;
    TBitmap Reduced, Full;
    bool Ok = true;
    for (int Run = 0; Run < Repeat; ++Run) {
        int BW = 0, BH = 0;
        auto T0 = std::chrono::steady_clock::now();
        Ok = LoadPngForBox(Reduced, File, Box[0].toInt(), Box[1].toInt(), BW, BH) && Ok;
        BestBox = std::min(BestBox, Ms(T0));
        Full.Assign(nullptr);
        std::atomic<bool> Cancel{false};
        T0 = std::chrono::steady_clock::now();
        Ok = LoadPictureFileCancellable(Full, File, Cancel, Transparent) && Ok;
        BestFull = std::min(BestFull, Ms(T0));
    }
    std::printf("pngload %dx%d%s: box %dx%d best %.1f ms, full best %.1f ms over %d runs\n", W, H,
                Transparent ? " (transparent)" : "", Reduced.Width(), Reduced.Height(), BestBox, BestFull, Repeat);
    if (!OutBox.isEmpty())
        Dump(Reduced, OutBox);
    if (!OutFull.isEmpty())
        Dump(Full, OutFull);
    return Ok ? 0 : 1;
}

OVIXBENCH_COMMAND("pngload", "FILE [--box WxH] [--repeat N] [--out-box F.ppm] [--out-full F.ppm]", RunPngLoad);

} // namespace
