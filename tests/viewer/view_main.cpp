#include "view_main.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/classes/Registry.h"
#include "platform/files/ShellItems.h"
#include "viewer/uView.h"

#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>

TViewTestMain::~TViewTestMain()
{
    if (!FMain)
        return;
    FMain.reset();
    TRegistry::SetStoreFolder(QString());
}

TfmMain &TViewTestMain::Main(TfmView &View)
{
    if (!FMain) {
        TRegistry::SetStoreFolder(FFolder + "/registry");
        const TWindowFolder Folders = FolderData;
        const TOvixConfig Config = OvixConfig;
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(FFolder + "/docs"));
        OvixConfig.BrowseFolder = FFolder;
        FMain = std::make_unique<TfmMain>();
        FMain->FormCreate();
        FMain->resize(800, 600);
        FolderData = Folders;
        OvixConfig = Config;
    }
    View.Host = FMain.get();
    return *FMain;
}

bool TViewTestMain::Show(TfmView &View, const QStringList &Files, int Index, const QString &FileName)
{
    TfmMain &M = Main(View);
    // The files' folder when it lists just them, else a list of its own.
    QStringList Listed;
    if (!Files.isEmpty() && M.MyFileLB->BrowseTo(QFileInfo(Files.first()).absolutePath()))
        M.CollectBrowsedFiles(Listed);
    if (Listed != Files) {
        M.MyFileLB->Clear();
        for (const QString &File : Files)
            M.MyFileLB->AddCustomItem(TNamespace::FromPath(File));
    }
    return View.ShowViewWindow(Index, FileName);
}

void TViewTestMain::SetPage(TfmView &View, int Page, bool Online)
{
    TfmMain &M = Main(View);
    {
        const QSignalBlocker Quiet(M.PageFolder);
        M.PageFolder->setCurrentIndex(Page);
    }
    (Online ? M.rgSearchTypeWeb : M.rgSearchTypeLocal)->setChecked(true);
}
