// The clipboard's PNG and metafile blocks, read for the image-processing
// component's paste through a load component of their own.
#include "codecs/pixkitio.h"
#include "codecs/pxcodecdefs.h"
#include "platform/graphics/Metafile.h"
#include "processing/imageproc/pixkitproc_clipboard.h"

namespace {

bool LoadPngBlock(const QByteArray &Data, TPxBitmap &Dest)
{
    TPxBitmap picture;
    TPixKitIO io;
    io.AttachPxBitmap(&picture);
    io.LoadFromMemory(Data.constData(), Data.size(), fcPng);
    if (io.Aborting || picture.IsEmpty())
        return false;
    Dest.Assign(picture);
    return true;
}

bool LoadMetafileBlock(const QByteArray &Data, TPxBitmap &Dest)
{
    TMetafile metafile;
    try {
        metafile.LoadFromBytes(Data);
    } catch (const Exception &) {
        return false;
    }
    TPxBitmap picture;
    TPixKitIO io;
    io.AttachPxBitmap(&picture);
    try {
        io.RenderMetafile(metafile, -1, -1, true); // records that cannot be played are refused
    } catch (const Exception &) {
        return false;
    }
    if (io.Aborting || picture.IsEmpty())
        return false;
    Dest.Assign(picture);
    return true;
}

} // namespace

void RegisterClipboardImporters()
{
    PxSetClipboardImporters(LoadPngBlock, LoadMetafileBlock);
}
