// Picture decoding through the load dispatcher: detects the format, decodes,
// and optionally writes the result as PPM (PAM when it has alpha). With
// --memory the file is read once before timing and each run decodes it from
// memory (as libjpeg-turbo's own benchmark does); otherwise each run reads it.
#include "bench/ovixbench.h"
#include "bench/benchio.h"
#include "codecs/pixkitio.h"
#include "platform/classes/Streams.h"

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

int RunDecode(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "5").toInt();
    const int Scale = ovixbench::TakeOption(Args, "--scale", "1").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    const bool FromMemory = Args.removeAll(QStringLiteral("--memory")) > 0;
    if (Args.size() != 1 || (Scale != 1 && Scale != 2 && Scale != 4 && Scale != 8)) {
        std::fprintf(stderr, "usage: ovixbench decode FILE [--scale 1|2|4|8] [--memory] [--out OUT.ppm] [--repeat N]\n");
        return 2;
    }
    TMemoryStream Data;
    if (FromMemory) {
        try {
            Data.LoadFromFile(Args[0]);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(Args[0]), e.what());
            return 1;
        }
    }
    TPixKitIO IO;
    bool Failed = false;
    QString Error;
    ovixbench::TimeIt("decode", Repeat, [&] {
        IO.Params().JpegScale = uint8_t(JpegScaleFor(Scale));
        try {
            if (FromMemory) {
                Data.SetPosition(0);
                IO.LoadFromStream(Data);
            } else {
                IO.LoadFromFileByContent(Args[0]);
            }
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
    if (!Out.isEmpty() && !ovixbench::WritePortable(Picture, Out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("decode", "FILE [--scale 1|2|4|8] [--memory] [--out OUT.ppm]", RunDecode);
