// The image view's transition effects.
#include "processing/views/PixKitView.h"

void TPixKitView::SetOnTransitionStop(TPxTransitionStopEvent Handler)
{
    if (!FTransitions)
        FTransitions = std::make_unique<TPxTransitionEffects>(*this);
    FTransitions->OnTransitionStop = std::move(Handler);
}

void TPixKitView::SetOnTransitionStep(TPxTransitionStepEvent Handler)
{
    if (!FTransitions)
        FTransitions = std::make_unique<TPxTransitionEffects>(*this);
    FTransitions->OnTransitionStep = std::move(Handler);
}

void TPixKitView::PaintTransitionFrame(const TPxBitmap &Frame)
{
    FTransitionFrame = Frame.ToQImage();
    QWidget::update();
}
