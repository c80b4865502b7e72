// SmoothResize of one picture: ovixbench resize IN W H MODE [--out FILE.ppm] [--repeat N]
// A height of 0 keeps the aspect ratio. The picture is read through QImage and
// handed over as a 24-bit TBitmap; only SmoothResize is timed.
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "core/MyZyImage.h"
#include "platform/graphics/Bitmap.h"
#include "processing/imageproc/rowbands.h"

#include <QFile>
#include <QImageReader>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <sys/mman.h>
#include <vector>

struct TBigBuffer {
    uchar *Data = nullptr;
    explicit TBigBuffer(size_t Size)
    {
        constexpr size_t huge = size_t(2) << 20;
        const size_t bytes = (Size + huge - 1) / huge * huge;
        void *p = nullptr;
        if (Size == 0 || posix_memalign(&p, huge, bytes) != 0)
            return;
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        Data = static_cast<uchar *>(p);
    }
    ~TBigBuffer() { std::free(Data); }
};

// The decoded picture into a 24-bit bitmap, row by row on all cores (the
// general conversions through other formats cost more than the resize).
static void FillFromImage(TBitmap &B, QImage &Image)
{
    if (Image.format() != QImage::Format_RGB32 && Image.format() != QImage::Format_ARGB32)
        Image = Image.convertToFormat(QImage::Format_RGB32);
    B.SetPixelFormat(pf24bit);
    B.SetSize(Image.width(), Image.height());
    std::vector<uint8_t *> rows(static_cast<size_t>(B.Height()));
    for (int y = 0; y < B.Height(); ++y)
        rows[size_t(y)] = B.ScanLine(y);
    const QImage &src = Image;
    PxParallelBands(B.Height(), 16, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            uint8_t *d = rows[size_t(y)];
            for (int x = 0; x < src.width(); ++x) {
                d[3 * x] = uint8_t(qBlue(s[x]));
                d[3 * x + 1] = uint8_t(qGreen(s[x]));
                d[3 * x + 2] = uint8_t(qRed(s[x]));
            }
        }
    });
}

static int RunResize(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = ovixbench::TakeOption(args, "--repeat", "5").toInt();
    const QString out = ovixbench::TakeOption(args, "--out");
    bool okW = false, okH = false, okM = false;
    const int w = args.size() == 4 ? args[1].toInt(&okW) : 0;
    int h = args.size() == 4 ? args[2].toInt(&okH) : 0;
    const int mode = args.size() == 4 ? args[3].toInt(&okM) : 0;
    if (!okW || !okH || !okM || w <= 0 || h < 0) {
        std::fprintf(stderr, "usage: ovixbench resize IN W H MODE [--out FILE.ppm] [--repeat N]\n");
        return 2;
    }
    // Decoded into a buffer of our own in huge pages (Qt reuses an image of the
    // right size and format): on some machines faulting in a fresh 100 MB
    // image costs more than decoding it.
    QImageReader reader(args[0]);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    TBigBuffer buffer(size.isValid() ? size_t(size.width()) * 4 * size_t(size.height()) : 0);
    QImage image;
    if (buffer.Data && reader.imageFormat() == QImage::Format_RGB32)
        image = QImage(buffer.Data, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
    if (!reader.read(&image)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args[0]), qPrintable(reader.errorString()));
        return 1;
    }
    TBitmap source;
    FillFromImage(source, image);
    image = QImage();
    if (h == 0)
        h = std::max(1, int(std::lround(double(w) * source.Height() / source.Width())));

    TBitmap dest;
    ovixbench::TimeIt(QStringLiteral("resize %1x%2 -> %3x%4 mode %5")
                          .arg(source.Width())
                          .arg(source.Height())
                          .arg(w)
                          .arg(h)
                          .arg(mode)
                          .toStdString(),
                      repeat, [&] { SmoothResize(dest, source, w, h, mode); });
    if (!out.isEmpty()) {
        dest.SetPixelFormat(pf24bit);
        if (!ovixbench::WritePpm(dest, out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}

OVIXBENCH_COMMAND("resize", "IN W H MODE [--out FILE.ppm]  (H 0 keeps the aspect ratio)", RunResize);
