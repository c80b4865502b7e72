// The main file list as the online image search fills it.
#include "browser/uMain.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "online/uSearchEngines.h"

#include <QFileInfo>

void TfmMain::ClearFileList()
{
    ClearPreview();
    MyFileLB->Clear();
    MyViewContent.ListCount = 0;
    SetStatusCount(0);
}

void TfmMain::AddSearchResultToList(const QString &File, int Index)
{
    // A result that comes in after the list went on to other work is dropped.
    if (!IsOnlinePage() || !MyFileLB->RootFolder().isEmpty() || !QFileInfo::exists(File) ||
        MyFileLB->IsShownPath(File))
        return;
    TNamespace NS = TNamespace::FromPath(File);
    TSearchImageItem Item;
    if (SearchImageItem(Index, Item)) {
        // The first 12 bytes of the title's GBK form, no character cut in two.
        const QString Whole = AnsiToWide(SEARCH_FIELD(Item, Title));
        QString Title;
        for (int Bytes = 0, I = 0; I < Whole.size();) {
            const int Step = Whole[I].isHighSurrogate() && I + 1 < Whole.size() ? 2 : 1;
            const int Size = int(WideToAnsi(Whole.mid(I, Step)).size());
            if (Bytes + Size > 12)
                break;
            Bytes += Size;
            Title += Whole.mid(I, Step);
            I += Step;
        }
        Title = Title.trimmed();
        NS.NameInFolder = Title.isEmpty() ? QStringLiteral("-") : Title;
        NS.HostPictureWidth = Item.Width;
        NS.HostPictureHeight = Item.Height;
        NS.HostExtraText = AnsiToWide(SEARCH_FIELD(Item, SizeText)).trimmed();
    }
    MyFileLB->AddCustomItem(NS);
    ++MyViewContent.ListCount;
    SetStatusCount(MyViewContent.ListCount);
}
