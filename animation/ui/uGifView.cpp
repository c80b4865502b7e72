#include "animation/ui/uGifView.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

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
        if (!FShown->Empty())
            std::copy_n(FShown->ScanLine(0), 3, FGround);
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
    // Frames that restore to the background restore to what the view holds
    // when the painter starts: a plain ground then, not an earlier frame.
    bool Restores = false;
    for (int I = 0; I < FGif->Frames().ItemCount(); ++I)
        if (TGIFGraphicControlExtension *Block = FGif->FrameAt(I)->ControlBlock())
            Restores = Restores || Block->DisposalMethod() == 2;
    for (int Y = 0; Restores && Y < FShown->Height(); ++Y) {
        uint8_t *Row = FShown->ScanLine(Y);
        for (int X = 0; X < FShown->Width(); ++X)
            std::copy_n(FGround, 3, Row + X * 3);
    }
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
    if (!FCornerTransparent) {
        P.drawImage(rect(), FShown->ToQImage());
        return;
    }
    // The colour of the top-left pixel lets the parent show through.
    QImage Image = FShown->ToQImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb Key = Image.pixel(0, 0);
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto *Row = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (Row[X] == Key)
                Row[X] = 0;
    }
    P.drawImage(rect(), Image);
}

void TGifView::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
}
