// Photo frames applied to a photo:
//   ovixbench frame [WIDTH HEIGHT] [--repeat N]
// Times an ordinary tiled frame, a stretched big-head frame and a torn edge,
// each beside a description whose MatchWidth of 16 and margins as large as its
// frame picture ask for a far larger scale; the sizes made are printed too,
// so that the cost of each can be set against the photo's.
#include "bench/ovixbench.h"
#include "decorate/uFrameCompose.h"
#include "platform/graphics/Bitmap.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool WriteMaterialText(const QString &Name, const QByteArray &Text)
{
    QFile F(Name);
    return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size();
}

} // namespace

static int RunFrame(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const int repeat = ovixbench::TakeOption(args, "--repeat", "3").toInt();
    const int W = args.size() > 0 ? args[0].toInt() : 3000;
    const int H = args.size() > 1 ? args[1].toInt() : 2000;
    if (W <= 0 || H <= 0) {
        std::fprintf(stderr, "usage: ovixbench frame [WIDTH HEIGHT] [--repeat N]\n");
        return 2;
    }
    QTemporaryDir Dir;
    const QString Folder = Dir.path() + QLatin1Char('/');
    // A 200 x 200 tile sheet, a 400 x 300 big-head frame with its hole and mask,
    // and the 96 x 64 picture of the oversized descriptions.
    QImage Tiles(200, 200, QImage::Format_RGB32);
    Tiles.fill(QColor(120, 70, 30));
    QPainter(&Tiles).fillRect(40, 40, 120, 120, QColor(255, 0, 255));
    QImage Head(400, 300, QImage::Format_RGB32), Mask(400, 300, QImage::Format_RGB32);
    Head.fill(QColor(180, 215, 240));
    Mask.fill(Qt::black);
    QPainter(&Head).fillRect(106, 36, 188, 228, QColor(255, 0, 255));
    QPainter(&Mask).fillRect(106, 36, 188, 228, Qt::white);
    QImage Small(96, 64, QImage::Format_RGB32);
    Small.fill(Qt::blue);
    QPainter(&Small).fillRect(8, 8, 80, 48, QColor(255, 0, 255));
    const bool Saved = Tiles.save(Folder + "tiles.png") && Head.save(Folder + "head.png") &&
                       Mask.save(Folder + "head_m.png") && Small.save(Folder + "main.bmp", "BMP");
    const QByteArray Nine = "UpLeft=40,40\r\nUpMid=120,40\r\nUpRight=40,40\r\nMidLeft=40,120\r\nMidRight=40,120\r\n"
                            "BtLeft=40,40\r\nBtMid=120,40\r\nBtRight=40,40\r\nTransparent=255,0,255\r\n";
    const QByteArray Oversized = "File=main.bmp\r\nLeftTop=96,64\r\nRightBottom=96,64\r\nMatchWidth=16\r\n";
    const struct {
        const char *Label, *File;
        int Kind;
        QByteArray Main;
    } Materials[] = {
        {"tiled frame", "frame.ini", fkPhotoFrame,
         "File=tiles.png\r\n" + Nine + "LeftTop=40,40\r\nRightBottom=40,40\r\nMatchWidth=800\r\n"},
        {"tiled frame, oversized numbers", "frame-big.ini", fkPhotoFrame, Oversized},
        {"big-head frame", "head.ini", fkBigHeadFrame,
         "File=head.png\r\nMaskFile=head_m.png\r\nDirectStretch=1\r\nLeftTop=32,24\r\nRightBottom=32,24\r\n"},
        {"big-head frame, oversized numbers", "head-big.ini", fkBigHeadFrame, Oversized + "DirectStretch=1\r\n"},
        {"torn edge", "edge.ini", fkTornEdge,
         "File=tiles.png\r\nLeftTop=20,20\r\nRightBottom=20,20\r\nMatchWidth=800\r\n"},
        {"torn edge, oversized numbers", "edge-big.ini", fkTornEdge, Oversized},
    };
    bool Ok = Saved;
    const TFrameMessageHandler Kept =
        SetFrameMessageHandler([](const QString &Text) { std::fprintf(stderr, "%s\n", qPrintable(Text)); });
    for (const auto &M : Materials) {
        const QString Ini = Folder + QLatin1String(M.File);
        Ok = WriteMaterialText(Ini, "[Title]\r\nName=bench\r\n[Main]\r\n" + M.Main) && Ok;
        FrameProperty = TFrameProperty();
        FrameProperty.FrameKind = M.Kind;
        ResetFramePlacement();
        FrameComposeState.Batch = true;
        QSize Made;
        ovixbench::TimeIt(M.Label, repeat, [&] {
            TBitmap Photo;
            Photo.SetPixelFormat(pf24bit);
            Photo.SetSize(W, H);
            const bool Composed = M.Kind == fkTornEdge ? ComposeTornEdge(Photo, Photo, Ini)
                                                       : ComposePhotoFrame(Photo, Photo, Ini);
            Ok = Composed && Ok;
            Made = QSize(Photo.Width(), Photo.Height());
        });
        std::printf("  %s: %d x %d\n", M.Label, Made.width(), Made.height());
    }
    FrameComposeState.Batch = false;
    SetFrameMessageHandler(Kept);
    return Ok ? 0 : 1;
}

OVIXBENCH_COMMAND("frame", "[WIDTH HEIGHT]  (frames, big-head frames and torn edges, ordinary and oversized)", RunFrame);
