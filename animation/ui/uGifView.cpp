#include "animation/ui/uGifView.h"
#include "pictures/gif/GifPicture.h"

#include <QMouseEvent>
#include <QPainter>

TGifView::TGifView(QWidget *Parent) : QWidget(Parent), FShown(std::make_shared<TBitmap>()) {}

TGifView::~TGifView()
{
    StopAnimation();
}

void TGifView::SetBitmap(const TBitmap &Bitmap)
{
    StopAnimation();
    FGif.reset();
    FShown = std::make_shared<TBitmap>();
    FShown->Assign(Bitmap);
    update();
}

void TGifView::SetGif(std::unique_ptr<TGifPicture> Gif)
{
    StopAnimation();
    FGif = std::move(Gif);
    FShown = std::make_shared<TBitmap>();
    if (FGif && !FGif->Empty()) {
        if (TBitmap *First = FGif->CompositeBitmap())
            FShown->Assign(*First);
        FShown->SetPixelFormat(pf24bit);
        StartAnimation();
    }
    update();
}

void TGifView::Clear()
{
    StopAnimation();
    FGif.reset();
    FShown = std::make_shared<TBitmap>();
    update();
}

void TGifView::StopAnimation()
{
    if (FGif)
        FGif->StopAllPainters();
    FPainter = nullptr;
}

void TGifView::StartAnimation()
{
    if (!FGif || FGif->Empty() || FPainter || FGif->Frames().ItemCount() < 2)
        return;
    FGif->OnFramePaint = [this](TGIFPainter *) { update(); };
    try {
        FPainter = FGif->StartPainter(&FPainter, FShown->Canvas(), GIFDefaultPaintOptions,
                                      QRect(0, 0, FShown->Width(), FShown->Height()), FShown);
        if (FPainter)
            FPainter->StartPainting();
    } catch (...) {
        FPainter = nullptr;
    }
}

void TGifView::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    if (FShown->Empty())
        return;
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    P.drawImage(rect(), FShown->ToQImage());
}

void TGifView::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
}
