// Camera RAW loading: the embedded preview as the thumbnail list asks for it
// (160 x 120), the half-size decode and the full decode, optionally written
// as PPM. "--make-dng OUT" writes a synthetic 6000 x 4000 16-bit DNG with a
// 1600 x 1066 JPEG preview to time on when no camera file is at hand.
#include "bench/benchio.h"
#include "bench/ovixbench.h"
#include "codecs/rawload.h"
#include "platform/graphics/Bitmap.h"
#include "tests/codecs/test_raw_support.h"

#include <cstdio>

namespace {

int RunRaw(const QStringList &ArgsIn)
{
    QStringList Args = ArgsIn;
    const QString Make = ovixbench::TakeOption(Args, "--make-dng");
    if (!Make.isEmpty()) {
        rawtest::TDngSpec Spec;
        Spec.Width = 6000;
        Spec.Height = 4000;
        Spec.Bits = 16;
        Spec.PreviewWidth = 1600;
        Spec.PreviewHeight = 1066;
        rawtest::WriteFile(Make, rawtest::MakeDng(Spec));
        return 0;
    }
    const int Repeat = ovixbench::TakeOption(Args, "--repeat", "5").toInt();
    const QString Out = ovixbench::TakeOption(Args, "--out");
    QString Mode = QStringLiteral("--preview");
    for (const QString &M : {QStringLiteral("--preview"), QStringLiteral("--half"), QStringLiteral("--full")})
        if (Args.removeAll(M) > 0)
            Mode = M;
    if (Args.size() != 1) {
        std::fprintf(stderr, "usage: ovixbench raw FILE [--preview|--half|--full] [--out OUT.ppm] [--repeat N]\n"
                             "       ovixbench raw --make-dng OUT.dng\n");
        return 2;
    }
    TBitmap Bitmap;
    bool Ok = true;
    ovixbench::TimeIt(("raw " + Mode.mid(2)).toStdString(), Repeat, [&] {
        if (Mode == QLatin1String("--preview")) {
            int W = 0, H = 0;
            Ok = LoadRawPreviewToBitmap(Bitmap, Args[0], 160, 120, W, H) && Ok;
        } else {
            Ok = DecodeRawToBitmap(Bitmap, Args[0], Mode == QLatin1String("--half")) && Ok;
        }
    });
    if (!Ok) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(Args[0]));
        return 1;
    }
    std::printf("%s: %d x %d\n", qPrintable(Args[0]), Bitmap.Width(), Bitmap.Height());
    if (!Out.isEmpty() && !ovixbench::WritePpm(Bitmap, Out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Out));
        return 1;
    }
    return 0;
}

} // namespace

OVIXBENCH_COMMAND("raw", "FILE [--preview|--half|--full] [--out OUT.ppm] | --make-dng OUT.dng", RunRaw);
