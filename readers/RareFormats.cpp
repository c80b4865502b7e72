#include "readers/RareFormats.h"

#include "readers/PCDPPMReaders.h"
#include "readers/RLAPSPReaders.h"
#include "readers/SimpleReaders.h"
#include "readers/TIFFReader.h"
#include <mutex>

namespace {

std::mutex StartLock;
int StartCount = 0;

}  // namespace

// The platform has no icon, metafile or JPEG picture classes to register again
// for ico, wmf, emf, jfif, jpg, jpe and jpeg: those files go to the codec
// framework, so the table has no rows for them.
const std::vector<TRareFormatRow> &RareFormatTable()
{
    static const std::vector<TRareFormatRow> Table = {
        {"bmp", GraphicClassOf<TBitmap>(), "Windows bitmaps", "", fkRaster, false, false},
        {"rle", GraphicClassOf<TBitmap>(), "Windows bitmaps", "Run length encoded Windows bitmaps", fkRaster, false,
         false},
        {"dib", GraphicClassOf<TBitmap>(), "", "Device independant Windows bitmaps", fkRaster, false, false},
        {"tiff", GraphicClassOf<TTIFFGraphic>(), "Tagged image file format images", "Macintosh TIFF images",
         fkMultiImage | fkRaster, true, true},
        {"tif", GraphicClassOf<TTIFFGraphic>(), "", "PC TIF images", fkMultiImage | fkRaster, true, true},
        {"fax", GraphicClassOf<TTIFFGraphic>(), "", "GFI fax images", fkMultiImage | fkRaster, true, true},
        {"rpf", GraphicClassOf<TRLAGraphic>(), "Alias/Wavefront images", "", fkRaster, false, true},
        {"rla", GraphicClassOf<TRLAGraphic>(), "", "", fkRaster, false, true},
        {"sgi", GraphicClassOf<TSGIGraphic>(), "SGI images", "SGI true color images", fkRaster, false, true},
        {"rgba", GraphicClassOf<TSGIGraphic>(), "", "SGI true color images with alpha", fkRaster, false, true},
        {"rgb", GraphicClassOf<TSGIGraphic>(), "", "SGI true color images", fkRaster, false, true},
        {"bw", GraphicClassOf<TSGIGraphic>(), "", "SGI black/white images", fkRaster, false, true},
        {"ppm", GraphicClassOf<TPPMGraphic>(), "Portable map images", "Portable pixel map images", fkRaster, true, true},
        {"pgm", GraphicClassOf<TPPMGraphic>(), "", "Portable gray map images", fkRaster, true, true},
        {"pbm", GraphicClassOf<TPPMGraphic>(), "", "Portable bitmap images", fkRaster, true, true},
        {"cel", GraphicClassOf<TAutodeskGraphic>(), "Autodesk images", "", fkRaster, false, true},
        {"pic", GraphicClassOf<TAutodeskGraphic>(), "Autodesk images", "", fkRaster, false, true},
        {"pcd", GraphicClassOf<TPCDGraphic>(), "Kodak Photo-CD images", "", fkRaster, false, true},
        {"cut", GraphicClassOf<TCUTGraphic>(), "Dr. Halo images", "", fkRaster, false, true},
        {"psp", GraphicClassOf<TPSPGraphic>(), "Paintshop Pro images", "", fkRaster | fkVector, false, true},
    };
    return Table;
}

void RegisterRareGraphics(TRareReaderSet Set)
{
    std::lock_guard<std::mutex> G(StartLock);
    if (StartCount++ > 0)
        return;
    auto List = std::make_unique<TFileFormatList>();
    for (const TRareFormatRow &Row : RareFormatTable())
        if (!Row.FullSetOnly || Set == TRareReaderSet::Full)
            List->RegisterFormat(QString::fromLatin1(Row.Extension), QString::fromLatin1(Row.CommonText),
                                 QString::fromLatin1(Row.OwnText), Row.Kinds, false, Row.Class);
    SetFormatRegistry(std::move(List));
}

void UnregisterRareGraphics()
{
    std::lock_guard<std::mutex> G(StartLock);
    if (StartCount == 0 || --StartCount > 0)
        return;
    TFileFormatList *List = FormatRegistry();
    if (!List)
        return;
    for (const TRareFormatRow &Row : RareFormatTable())
        if (Row.Reader)
            List->UnregisterFormat(QString(), Row.Class.Key);  // a class seen again is already gone
    List->UnregisterFormat(QStringLiteral("rle"), typeid(TBitmap));
    List->UnregisterFormat(QStringLiteral("dib"), typeid(TBitmap));
    SetFormatRegistry(nullptr);
}
