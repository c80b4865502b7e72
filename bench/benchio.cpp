#include "bench/benchio.h"

#include "codecs/pixkitio.h"
#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"

#include <QFile>
#include <cstdio>
#include <cstring>

namespace ovixbench {

bool LoadPicture24(const QString &Name, TPxBitmap &B)
{
    QString Error;
    try {
        TPixKitIO io;
        io.AttachPxBitmap(&B);
        io.LoadFromFileByContent(Name);
        if (!io.Aborting && !B.IsEmpty()) {
            B.RemoveAlphaChannel();
            B.SetPixelFormat(px24RGB);
            return true;
        }
    } catch (const std::exception &e) {
        Error = QString::fromUtf8(e.what());
    }
    // No other reader stands in: a codec that fails must show as a failed run.
    int W = 0, H = 0;
    if (ReadHeaderSize(Name, W, H) && int64_t(W) * H > PxMaxPixelCount)
        Error = PictureTooBigText(W, H);
    std::fprintf(stderr, "cannot read %s%s%s\n", qPrintable(Name), Error.isEmpty() ? "" : ": ", qPrintable(Error));
    return false;
}

bool LoadPicture24(const QString &Name, TBitmap &Bitmap)
{
    TPxBitmap Picture;
    if (!LoadPicture24(Name, Picture))
        return false;
    Picture.CopyToTBitmap(Bitmap);
    return true;
}

namespace {

// B,G,R pixels as R,G,B; with AVX2 the loop becomes byte shuffles.
__attribute__((target("avx2"), optimize("tree-vectorize"))) void BgrToRgbAvx2(const uint8_t *S, char *D, int Count)
{
    for (int x = 0; x < Count; ++x) {
        D[x * 3] = char(S[x * 3 + 2]);
        D[x * 3 + 1] = char(S[x * 3 + 1]);
        D[x * 3 + 2] = char(S[x * 3]);
    }
}

void BgrToRgb(const uint8_t *S, char *D, int Count)
{
    static const bool Avx2 = __builtin_cpu_supports("avx2");
    if (Avx2) {
        BgrToRgbAvx2(S, D, Count);
        return;
    }
    for (int x = 0; x < Count; ++x) {
        D[x * 3] = char(S[x * 3 + 2]);
        D[x * 3 + 1] = char(S[x * 3 + 1]);
        D[x * 3 + 2] = char(S[x * 3]);
    }
}

// Rows of B,G,R bytes (and an optional alpha row) as R,G,B[,A] after Header.
template <typename RowFn>
bool WriteRows(const QString &Name, const QByteArray &Header, int Width, int Height, bool Alpha, RowFn Rows)
{
    QFile f(Name);
    if (!f.open(QIODevice::WriteOnly) || f.write(Header) != Header.size())
        return false;
    const int Channels = Alpha ? 4 : 3;
    QByteArray Row(Width * Channels, Qt::Uninitialized);
    for (int y = 0; y < Height; ++y) {
        const uint8_t *a = nullptr;
        const uint8_t *s = Rows(y, a);
        if (!Alpha) {
            BgrToRgb(s, Row.data(), Width);
            if (f.write(Row) != Row.size())
                return false;
            continue;
        }
        for (int x = 0; x < Width; ++x) {
            char *d = Row.data() + x * Channels;
            d[0] = char(s[x * 3 + 2]);
            d[1] = char(s[x * 3 + 1]);
            d[2] = char(s[x * 3]);
            if (a)
                d[3] = char(a[x]);
        }
        if (f.write(Row) != Row.size())
            return false;
    }
    return true;
}

QByteArray PpmHeader(int W, int H)
{
    return QStringLiteral("P6\n%1 %2\n255\n").arg(W).arg(H).toLatin1();
}

} // namespace

bool WritePortable(const TPxBitmap &Picture, const QString &Name)
{
    // A 24-bit picture without alpha is written as it is; others through a converted copy.
    if (Picture.PixelFormat() == px24RGB && !Picture.HasAlphaChannel())
        return WriteRows(Name, PpmHeader(Picture.Width(), Picture.Height()), Picture.Width(), Picture.Height(), false,
                         [&](int y, const uint8_t *&) { return static_cast<const uint8_t *>(Picture.ScanLine(y)); });
    TPxBitmap Rgb;
    Rgb.Assign(Picture);
    Rgb.SetPixelFormat(px24RGB);
    const bool Alpha = Rgb.HasAlphaChannel();
    const int w = Rgb.Width(), h = Rgb.Height();
    const QByteArray Header =
        Alpha ? QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n").arg(w).arg(h).toLatin1()
              : PpmHeader(w, h);
    return WriteRows(Name, Header, w, h, Alpha, [&](int y, const uint8_t *&a) {
        if (Alpha)
            a = Rgb.AlphaChannel().ScanLine(y);
        return static_cast<const uint8_t *>(Rgb.ScanLine(y));
    });
}

bool WritePpm(const TBitmap &B, const QString &Name)
{
    return WriteRows(Name, PpmHeader(B.Width(), B.Height()), B.Width(), B.Height(), false,
                     [&](int y, const uint8_t *&) { return static_cast<const uint8_t *>(B.ScanLine(y)); });
}

} // namespace ovixbench
