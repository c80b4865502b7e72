// The program OvixQView: shows the picture, folder or archive named on the
// command line ("FILE [INDEX]", INDEX the picture inside an archive).
#include "codecs/pxformats.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "pictures/gif/GifPicture.h"
#include "pictures/png/pngpicture.h"
#include "quickview/uViewLib.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewMain.h"
#include "readers/RareFormats.h"

#include <QApplication>

using QView::TfmView;

OVIX_FILE_VERSION("1.0.0.1")

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OvixQView"));
    InitGlobalPaths();
    InstallQViewServices();

    PxCodecStartup();
    RegisterRareGraphics(TRareReaderSet::Viewer);
    RegisterGifPicture();
    RegisterPngPicture();
    // Pictures this viewer saves carry its web address and are stored upright.
    SetExifSoftwareText(ViewerWebAddress);
    ExifRotateSkipsWebSaved = true;

    TfmView View;
    InstallQViewWindow(View);
    View.show();
    const QStringList Args = App.arguments().mid(1);
    if (!Args.isEmpty() && !Args[0].isEmpty()) {
        bool Number = false;
        const int Entry = Args.size() > 1 ? Args[1].toInt(&Number) : 0;
        View.RequestOpen(Args[0], Number ? Entry : 0);
    }
    return App.exec();
}
