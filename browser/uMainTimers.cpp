// Actions of the main window's timer pool: workers and commands arm a numbered
// one-shot timer, and its action runs here on the main thread.
#include "online/uPortalQueue.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uWebAlbumPage.h"
#include "viewer/uView.h"
#include "browser/uMain.h"
#include "core/uZyBaseLib.h"
#include "platform/forms/TimerPool.h"

#include <QTabWidget>
#include <QTimer>

bool TfmMain::IsOnlinePage() const
{
    const int Page = PageFolder->currentIndex();
    return (Page == 1 && IsOnlineSearch()) || Page == 2;
}

void TfmMain::tpTimerTimer(TLMDTimerPool *Sender, int Ident, int Counter)
{
    Q_UNUSED(Counter);
    switch (Ident) {
    case 12:
        // The view window paces the switch; then the preview is rebuilt from the download.
        if (IsOnlinePage()) {
            const int Delay = fmView ? fmView->PaceImageSwitch() : 0;
            if (Delay <= 0)
                MyFileLBChange(nullptr, nullptr);
            else
                QTimer::singleShot(Delay, this, [this] {
                    if (IsOnlinePage())
                        MyFileLBChange(nullptr, nullptr);
                });
        }
        break;
    case 13:
        // The view window shows the online list: it paces the switch, then shows
        // the awaited picture (on the search page only when it is the download)
        // without starting another download.
        if (IsOnlinePage() && fmView) {
            const auto ShowAwaited = [this] {
                if (!IsOnlinePage() || !fmView)
                    return;
                if (PageFolder->currentIndex() == 2 || DownloadedFile == AwaitedFile)
                    fmView->LoadAndShowPicture(AwaitedFile, true);
            };
            const int Delay = fmView->PaceImageSwitch();
            if (Delay <= 0)
                ShowAwaited();
            else
                QTimer::singleShot(Delay, this, ShowAwaited);
        }
        break;
    case 11:
        // The search page has loaded: its engines are set up.
        if (IsOnlinePage() && OnlineSearchPage)
            OnlineSearchPage->InitEngines();
        break;
    case 16:
        if (IsOnlinePage() && OnlineSearchPage)
            OnlineSearchPage->SearchPageDone();
        break;
    case 18:
        if (IsOnlinePage() && OnlineSearchPage)
            OnlineSearchPage->StartOnlineSearch();
        break;
    case 20:
        if (fmView)
            fmView->ShowViewWindow(Sender ? Sender->Tag : 0, QString());
        break;
    case 21:
        NudgePortalQueues();
        break;
    case 26:
        // The file named by the hint (the export's temporary file); gone already is fine.
        if (!PanelPromptBigImg->toolTip().isEmpty())
            ForceDeleteFile(PanelPromptBigImg->toolTip());
        break;
    case 31:
        // An album was selected on the web-album page.
        if (WebAlbumPage)
            WebAlbumPage->OpenSelectedWebAlbum();
        break;
    default:
        break;
    }
}
