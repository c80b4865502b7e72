// The main file list as the online image search fills it, and what the online
// pages and the album window ask of the main and view windows.
#include "browser/uMain.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "core/uZyConfig.h"
#include "online/uSearchEngines.h"
#include "online/ui/uTravel.h"
#include "platform/forms/TimerPool.h"
#include "viewer/uView.h"

#include <QAction>
#include <QFileInfo>
#include <QTabWidget>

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

// ---------------------------------------------------------------- the online windows' host

int TfmMain::FolderPage() const
{
    return PageFolder->currentIndex();
}

QString TfmMain::PreviewFile() const
{
    return FrameImageView1->FileName;
}

void TfmMain::EnableTimerItem(int Item)
{
    tpTimer->Enable(Item);
}

void TfmMain::DisableTimerItem(int Item)
{
    tpTimer->Disable(Item);
}

void TfmMain::AwaitPicture(const QString &File)
{
    AwaitedFile = File;
}

void TfmMain::PictureArrived(const QString &File, int ViewMode)
{
    if (File != AwaitedFile)
        return;
    DownloadedFile = File;
    tpTimer->Enable(fmView && fmView->ViewMode == ViewMode ? 13 : 12);
}

QMenu *TfmMain::ViewEffectMenu()
{
    if (!fmView)
        return nullptr;
    fmView->MenuEffectClick();
    return fmView->MenuEffect;
}

void TfmMain::HideProgramWindows(QWidget *Owner)
{
    if (!Owner || (Owner != this && Owner != fmView))
        return;
    if (fmView)
        fmView->hide();
    Owner->hide();
}

void TfmMain::SetLogoutEnabled(bool Enabled)
{
    if (MenuLogout)
        MenuLogout->setEnabled(Enabled);
}

void TfmMain::RebuildWebAlbumMenu(const QStringList &Albums)
{
    if (fmView)
        fmView->RebuildWebAlbumMenu(Albums);
}

void TfmMain::ShowAlbumWindow(const QString &Url, QWidget *Owner)
{
    if (AskAlbumWindow)
        AskAlbumWindow(Url, Owner);
    else
        ShowTravelWindow(*this, Url, Owner);
}

TOnlineSearchWidgets TfmMain::OnlineSearchWidgets()
{
    TOnlineSearchWidgets W;
    W.Window = this;
    W.BrowserPane = OvixBrowser;
    W.FileMenu = PopupMenuFile;
    W.PreviewMenu = PopupPreview;
    W.OriginalPageCaption = lblSearchOriHTML;
    W.FileList = MyFileLB;
    return W;
}

TWebAlbumPageWidgets TfmMain::WebAlbumPageWidgets()
{
    TWebAlbumPageWidgets W;
    W.Window = this;
    W.btnWebAlbumView = btnWebAlbumView;
    W.BtnReviewThumb = BtnReviewThumb;
    W.btnSaveWebAlbum = btnSaveWebAlbum;
    W.EditWebAlbumUser = EditWebAlbumUser;
    W.lvWebAlbumFolder = lvWebAlbumFolder;
    W.lblWebAlbumGroup = lblWebAlbumGroup;
    W.VETFavorite = VETFavorite;
    W.MyFileLB = MyFileLB;
    return W;
}
