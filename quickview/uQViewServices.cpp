#include "quickview/uQViewServices.h"

#include "browser/uFrmFlash.h"
#include "core/uZyWideLib.h"
#include "core/ui/uUpdownInfo.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "quickview/uViewMain.h"
#include "quickview/uViewSeams.h"

#include <QAction>
#include <QResizeEvent>

namespace {

// The program's movie frame: it names the movie and says that it cannot play it.
class TQViewFlashFrame : public TViewFlashFrame {
public:
    explicit TQViewFlashFrame(QWidget *Parent) : TViewFlashFrame(Parent), FFrame(new TFrameFlash(this))
    {
        QObject::connect(FFrame->NExit, &QAction::triggered, this, [this] {
            if (OnExit)
                OnExit();
        });
    }
    void PlayMovie(const QString &FileName) override { FFrame->PlayMovie(WideToAnsiPath(FileName), true); }
    void Stop() override { FFrame->StopMovie(true); }
    void FitWindow() override { FFrame->NViewZoomInClick(FFrame->NViewFitScr); }
    void ZoomIn() override { FFrame->NViewZoomInClick(FFrame->NViewZoomIn); }
    void ZoomOut() override { FFrame->NViewZoomInClick(FFrame->nViewOut); }

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        TViewFlashFrame::resizeEvent(Event);
        FFrame->setGeometry(rect());
    }

private:
    TFrameFlash *FFrame;
};

} // namespace

void InstallQViewServices()
{
    static TQtChineseTexts Texts;
    SetFlashFrameFactory([](QWidget *Parent) -> TViewFlashFrame * { return new TQViewFlashFrame(Parent); });
    InstallWaitNoteWindow();
}

void InstallQViewWindow(QView::TfmView &View)
{
    DisableUnservedCommands(&View);
}
