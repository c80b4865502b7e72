// Thumbnails through the picture loader's thumbnail route, as the browser's
// workers make them: one worker per core takes the next file, loads it for
// the box, fits it into the box and, with --out, writes it as a JPEG.
#include "bench/ovixbench.h"
#include "codecs/JPEG_IO.h"
#include "core/MyZyImage.h"
#include "core/uZyImageLoad.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

int RunThumbnail(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Size = ovixbench::TakeOption(Args, "--size", "160").toInt();
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    int Threads = ovixbench::TakeOption(Args, "--threads", "0").toInt();
    if (Args.isEmpty() || Size < 8) {
        std::fprintf(stderr, "usage: ovixbench thumbnail FILE... [--size N] [--threads N] [--out DIR]\n");
        return 2;
    }
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    Threads = std::min<int>(Threads, int(Args.size()));
    if (!Out.isEmpty())
        QDir().mkpath(Out);

    std::atomic<int> Failed{0};
    ovixbench::TimeIt("thumbnail", Repeat, [&] {
        std::atomic<int> Next{0};
        std::vector<std::thread> Workers;
        for (int t = 0; t < Threads; ++t)
            Workers.emplace_back([&] {
                TBitmap Picture, Thumb;
                for (int i = Next++; i < int(Args.size()); i = Next++) {
                    int Index = 0, Count = 1, W = 0, H = 0;
                    if (!LoadThumbnailPicture(Picture, Args[i], Size, Size, Index, Count, W, H)) {
                        ++Failed;
                        continue;
                    }
                    const QRect R = FitSizeRect(Picture.Width(), Picture.Height(), Size, Size);
                    SmoothResize(Thumb, Picture, R.width(), R.height(), 0);
                    if (!Out.isEmpty())
                        IjlSaveBitmapToJpeg(Thumb, Out + "/" + QFileInfo(Args[i]).completeBaseName() + ".jpg", 85,
                                            true);
                }
            });
        for (std::thread &T : Workers)
            T.join();
    });
    std::printf("%d files, %d threads, box %d, %d failed\n", int(Args.size()), Threads, Size, Failed.load());
    return Failed ? 1 : 0;
}

} // namespace

OVIXBENCH_COMMAND("thumbnail", "FILE... [--size N] [--threads N] [--out DIR]", RunThumbnail);
