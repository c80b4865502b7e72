#include "readers/RareFormats.h"

#include "readers/SimpleReaders.h"
#include <mutex>

namespace {

std::mutex StartLock;
int StartCount = 0;

}  // namespace

const std::vector<TRareFormatRow> &RareFormatTable()
{
    static const std::vector<TRareFormatRow> Table = {
        {"bmp", GraphicClassOf<TBitmap>(), "Windows bitmaps", "", fkRaster, false, false},
        {"rle", GraphicClassOf<TBitmap>(), "Windows bitmaps", "Run length encoded Windows bitmaps", fkRaster, false,
         false},
        {"dib", GraphicClassOf<TBitmap>(), "", "Device independant Windows bitmaps", fkRaster, false, false},
        {"sgi", GraphicClassOf<TSGIGraphic>(), "SGI images", "SGI true color images", fkRaster, false, true},
        {"rgba", GraphicClassOf<TSGIGraphic>(), "", "SGI true color images with alpha", fkRaster, false, true},
        {"rgb", GraphicClassOf<TSGIGraphic>(), "", "SGI true color images", fkRaster, false, true},
        {"bw", GraphicClassOf<TSGIGraphic>(), "", "SGI black/white images", fkRaster, false, true},
        {"cel", GraphicClassOf<TAutodeskGraphic>(), "Autodesk images", "", fkRaster, false, true},
        {"pic", GraphicClassOf<TAutodeskGraphic>(), "Autodesk images", "", fkRaster, false, true},
        {"cut", GraphicClassOf<TCUTGraphic>(), "Dr. Halo images", "", fkRaster, false, true},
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
