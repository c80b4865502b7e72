// Picture decoding through the load dispatcher: detects the format, decodes,
// and optionally writes the result as PPM (PAM when it has alpha).
#include "bench/ovixbench.h"
#include "codecs/pixkitio.h"

#include <QFile>
#include <cstdio>

namespace {

// Scale divisor 1, 2, 4 or 8 to the JPEG read scale.
int JpegScaleFor(int Divisor)
{
    switch (Divisor) {
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return 1;
    }
}

bool WritePortable(const TPxBitmap &Picture, const QString &Name)
{
    TPxBitmap Rgb;
    Rgb.Assign(Picture);
    Rgb.SetPixelFormat(px24RGB);
    const bool Alpha = Rgb.HasAlphaChannel();
    const int w = Rgb.Width(), h = Rgb.Height();
    QByteArray Out = Alpha ? QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                                 .arg(w)
                                 .arg(h)
                                 .toLatin1()
                           : QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    const int Channels = Alpha ? 4 : 3;
    QByteArray Row(w * Channels, Qt::Uninitialized);
    for (int y = 0; y < h; ++y) {
        const uint8_t *s = Rgb.ScanLine(y);
        const uint8_t *a = Alpha ? Rgb.AlphaChannel().ScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            char *d = Row.data() + x * Channels;
            d[0] = char(s[x * 3 + 2]);
            d[1] = char(s[x * 3 + 1]);
            d[2] = char(s[x * 3]);
            if (a)
                d[3] = char(a[x]);
        }
        Out += Row;
    }
    QFile f(Name);
    return f.open(QIODevice::WriteOnly) && f.write(Out) == Out.size();
}

int RunDecode(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "5").toInt();
    const int Scale = ovixbench::TakeOption(Args, "--scale", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    if (Args.size() != 1 || (Scale != 1 && Scale != 2 && Scale != 4 && Scale != 8)) {
        std::fprintf(stderr, "usage: ovixbench decode FILE [--scale 1|2|4|8] [--out OUT.ppm] [--repeat N]\n");
        return 2;
    }
    TPixKitIO IO;
    bool Failed = false;
    QString Error;
    ovixbench::TimeIt("decode", Repeat, [&] {
        IO.Params().JpegScale = uint8_t(JpegScaleFor(Scale));
        try {
            IO.LoadFromFileByContent(Args[0]);
            Failed = Failed || IO.Aborting;
        } catch (const std::exception &e) {
            Failed = true;
            Error = QString::fromUtf8(e.what());
        }
    });
    if (Failed) {
        std::fprintf(stderr, "cannot decode %s%s%s\n", qPrintable(Args[0]), Error.isEmpty() ? "" : ": ",
                     qPrintable(Error));
        return 1;
    }
    const TPxBitmap &Picture = *IO.PxBitmap();
    std::printf("%s: format %d, %d x %d, pixel format %d%s\n", qPrintable(Args[0]), IO.Params().FileType,
                Picture.Width(), Picture.Height(), int(Picture.PixelFormat()),
                Picture.HasAlphaChannel() ? ", alpha" : "");
    if (!Out.isEmpty() && !WritePortable(Picture, Out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("decode", "FILE [--scale 1|2|4|8] [--out OUT.ppm]", RunDecode);
