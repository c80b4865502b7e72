// Metafile import: the dispatcher plays a WMF or EMF into a 24-bit picture,
// optionally with an alpha channel from a second rendering on a key colour.
#include "codecs/pixkitio.h"

#include "platform/graphics/Metafile.h"
#include "platform/pixkit/PxBitmap.h"

#include <QImage>
#include <QPainter>

namespace {

// Longest side of an imported metafile, in pixels.
constexpr int MetafileSizeLimit = 8000;
// The key colour of the alpha rendering: red 3, green 2, blue 1.
constexpr QRgb MetafileKey = 0xFF030201u;

QImage Render(const TMetafile &Metafile, int Width, int Height, QRgb Fill)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    if (Image.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    Image.fill(Fill);
    QPainter Painter(&Image);
    // Never a picture of the fill alone in place of the drawing.
    if (!Metafile.Draw(Painter, QRect(0, 0, Width, Height)))
        throw EInvalidGraphic(QStringLiteral("Invalid metafile"));
    return Image;
}

} // namespace

void TPixKitIO::RenderMetafile(TMetafile &Metafile, int Width, int Height, bool WithAlpha)
{
    Aborting = false;
    if (Width == 0 || Height == 0 || !PrepareTarget())
        return;
    FParams->ClearFileInfo();

    const int64_t w = Metafile.Width(), h = Metafile.Height();
    int64_t NewW = w, NewH = h;
    if (Width >= 0 && Height >= 0) {
        NewW = Width;
        NewH = Height;
    } else if (Width < 0 && Height > 0) {
        NewW = h > 0 ? Height * w / h : 0;
        NewH = Height;
    } else if (Height < 0 && Width > 0) {
        NewH = w > 0 ? Width * h / w : 0;
        NewW = Width;
    }
    if (NewW <= 0 || NewH <= 0) {
        Metafile.SetWidth(int(std::max<int64_t>(NewW, 0)));
        Metafile.SetHeight(int(std::max<int64_t>(NewH, 0)));
        Aborting = true;
        return;
    }
    if (NewW > MetafileSizeLimit || NewH > MetafileSizeLimit) {
        if (NewW < NewH) {
            NewW = NewW * MetafileSizeLimit / NewH;
            NewH = MetafileSizeLimit;
        } else {
            NewH = NewH * MetafileSizeLimit / NewW;
            NewW = MetafileSizeLimit;
        }
        NewW = std::max<int64_t>(NewW, 1);
        NewH = std::max<int64_t>(NewH, 1);
    }
    Metafile.SetWidth(int(NewW));
    Metafile.SetHeight(int(NewH));
    const int W = int(NewW), H = int(NewH);

    FParams->FileName.clear();
    FParams->FileType = Metafile.Enhanced() ? fcEmf : fcWmf;
    FParams->BitsPerSample = 8;
    FParams->SamplesPerPixel = 3;
    FParams->Width = W;
    FParams->Height = H;
    FParams->SetUnstatedDpi();
    FParams->ColorMap.clear();
    SyncViewDpi();

    const QImage Picture = Render(Metafile, W, H, TColorToQRgb(Background()));
    TPxBitmap &Target = *FPxBitmap;
    Target.RemoveAlphaChannel();
    Target.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y) {
        const auto *Src = reinterpret_cast<const QRgb *>(Picture.constScanLine(y));
        uint8_t *Dst = Target.ScanLine(y);
        for (int x = 0; x < W; ++x, Dst += 3) {
            Dst[0] = uint8_t(qBlue(Src[x]));
            Dst[1] = uint8_t(qGreen(Src[x]));
            Dst[2] = uint8_t(qRed(Src[x]));
        }
    }

    if (WithAlpha) {
        const QImage Keyed = Render(Metafile, W, H, MetafileKey);
        TPxBitmap &Alpha = Target.AlphaChannel();
        bool AllOpaque = true;
        for (int y = 0; y < H; ++y) {
            const auto *Src = reinterpret_cast<const QRgb *>(Keyed.constScanLine(y));
            uint8_t *Dst = Alpha.ScanLine(y);
            for (int x = 0; x < W; ++x) {
                const bool Key = (Src[x] & 0xFFFFFFu) == (MetafileKey & 0xFFFFFFu);
                Dst[x] = Key ? 0 : 255;
                AllOpaque = AllOpaque && !Key;
            }
        }
        Alpha.Full = AllOpaque;
    }
    Update();
}

void TPixKitIO::RenderMetafile(const QString &FileName, int Width, int Height, bool WithAlpha)
{
    if (HandOff([this, FileName, Width, Height, WithAlpha] { RenderMetafile(FileName, Width, Height, WithAlpha); }))
        return;
    try {
        TMetafile Metafile;
        Metafile.LoadFromFile(FileName);
        RenderMetafile(Metafile, Width, Height, WithAlpha);
        FParams->FileName = FileName;
    } catch (...) {
        FinishWork();
        throw;
    }
    FinishWork();
}
