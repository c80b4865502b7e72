// The main file list as the online image search fills it.
#include "browser/uMain.h"
#include "browser/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"

#include <QFileInfo>

void TfmMain::ClearFileList()
{
    ClearPreview();
    MyFileLB->Clear();
    MyViewContent.ListCount = 0;
    SetStatusCount(0);
}

void TfmMain::AddSearchResultToList(const QString &File)
{
    // A result that comes in after the list went on to other work is dropped.
    if (!IsOnlinePage() || !MyFileLB->RootFolder().isEmpty() || !QFileInfo::exists(File) ||
        MyFileLB->IsShownPath(File))
        return;
    MyFileLB->AddCustomItem(TNamespace::FromPath(File));
    ++MyViewContent.ListCount;
    SetStatusCount(MyViewContent.ListCount);
}
