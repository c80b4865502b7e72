#include "quickview/uViewSeams.h"

namespace {

// Plays nothing: there is no movie player on this system.
class TEmptyFlashFrame : public TViewFlashFrame {
public:
    using TViewFlashFrame::TViewFlashFrame;
    void PlayMovie(const QString &) override {}
    void Stop() override {}
    void FitWindow() override {}
    void ZoomIn() override {}
    void ZoomOut() override {}
};

TViewFlashFrameFactory &Factory()
{
    static TViewFlashFrameFactory F;
    return F;
}

} // namespace

void SetFlashFrameFactory(TViewFlashFrameFactory F) { Factory() = std::move(F); }

TViewFlashFrame *CreateFlashFrame(QWidget *Parent)
{
    if (Factory())
        return Factory()(Parent);
    return new TEmptyFlashFrame(Parent);
}
