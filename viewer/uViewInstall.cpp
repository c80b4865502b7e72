#include "viewer/uViewInstall.h"

#include "viewer/uView.h"
#include "pictures/gif/GifPicture.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "viewer/tools/uScreenCapture.h"
#include "online/uPortalQueue.h"

#include "core/uZyConfig.h"

TfmView *InstallViewWindow(TViewHost *Host)
{
    // Animated GIFs reach the window through their picture class.
    RegisterGifPicture();
    // The program-wide work object of the clipboard, scanner and straightening commands.
    static TZyImageProc WorkProc;
    ImageProc = &WorkProc;
    // The window works with the main window's list, page and trees.
    auto *View = new TfmView(Host);
    fmView = View;
    View->FormCreate();
    View->CreateStampCommands();

    if (QAction *Batch = View->findChild<QAction *>(QStringLiteral("tBtnBatch")))
        QObject::connect(Batch, &QAction::triggered, View, [View] { View->tBtnBatchClick(0); });
    return View;
}

void FreeViewWindow()
{
    TfmView *View = fmView;
    if (!View)
        return;
    StopScreenCapture();
    delete fmScreenCapture;
    View->FormDestroy();
    fmView = nullptr;
    delete View;
}
