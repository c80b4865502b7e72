// Start-up of the codec units, run once by PxCodecStartup after the format
// registry is filled. Each codec unit adds one call here: its start-up
// registers its routines (PxRegisterCodec), its probe (PxRegisterProbe) and,
// for the LZW units, the default hooks of the parameter record.
#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"

#include "codecs/bmpcodec.h"
#include "codecs/gifanim.h"
#include "codecs/pngcodec.h"
#include "codecs/pdfwriter.h"
#include "codecs/psdcodec.h"
#include "codecs/pswriter.h"
#include "codecs/tifflzw.h"
#include "codecs/tiffcodec.h"
#include "codecs/pnmcodec.h"
#include "codecs/rawcodec.h"
#include "codecs/tgacodec.h"
#include "codecs/pcxcodec.h"
#include "codecs/icocodec.h"
#include "codecs/j2000codec.h"
#include "codecs/pxlayerfile.h"

void RegisterClipboardImporters();

void PxRegisterCodecUnits()
{
    // LZW codecs (TIFF, GIF)
    InstallTiffLzwCodec();
    // JPEG
    JpegRegisterCodec();
    // GIF, PNG, BMP, ICO, CUR, PNM, WBMP
    RegisterGifCodec();
    RegisterPngCodec();
    RegisterBmpCodec();
    // TIFF
    RegisterTiffCodec();
    // other formats
    RegisterPnmCodec();
    RegisterRawCodec();
    RegisterTgaCodec();
    RegisterPcxCodec();
    RegisterIcoCodec();
    RegisterJ2kCodec();
    RegisterPsdCodec();
    RegisterLayerFileCodec();
    RegisterPsWriter();
    RegisterPdfWriter();
    // the image-processing component's clipboard paste (PNG, metafiles)
    RegisterClipboardImporters();
}
