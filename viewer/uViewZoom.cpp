// Size modes and zoom steps of the view window.
#include "viewer/uView.h"

#include "core/uZyConfig.h"
#include "core/uZyImage.h"
#include "core/ui/MyZyImage.h"
#include "processing/effects/uZyCEffect.h"
#include "platform/rtl/Rounding.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <cmath>

const int ZoomSteps[ZoomStepCount] = {5, 10, 20, 30, 40, 50, 60, 80, 100, 120, 150, 200, 300, 400, 500, 800, 1000};

namespace {


} // namespace

bool &EffectRunningFlag()
{
    return EffectRunning;
}

bool TryBeginEffect(bool &Flag)
{
    const bool Was = Flag;
    if (!Was)
        Flag = true;
    return Was;
}

QSize ZoomDisplaySize(QSize Picture, int SizeMode, int BoxWidth, int BoxHeight, int ZoomIndex)
{
    const int W = Picture.width(), H = Picture.height();
    int Width = 0, Height = 0;
    switch (SizeMode) {
    case 0:
        FitPictureSizeDown(W, H, BoxWidth, BoxHeight, Width, Height);
        break;
    case 1:
        Width = W;
        Height = H;
        break;
    case 2:
        FitPictureSize(W, H, BoxWidth, BoxHeight, Width, Height);
        break;
    case 3:
        Width = std::min(W, BoxWidth);
        Height = Width < 1 || W == 0 ? 0 : RoundEven(double(H) * Width / W);
        break;
    case 4:
        Height = std::min(H, BoxHeight);
        Width = Height < 1 || H == 0 ? 0 : RoundEven(double(W) * Height / H);
        break;
    default: {
        const int P = ZoomSteps[std::clamp(ZoomIndex, 0, ZoomStepCount - 1)];
        Width = int((long long)W * P / 100);
        Height = int((long long)H * P / 100);
        break;
    }
    }
    return QSize(Width, Height);
}

int ZoomPercentOf(int DisplayWidth, int PictureWidth)
{
    if (PictureWidth <= 0)
        return 0;
    return RoundEven(double(DisplayWidth) * 20.0 / PictureWidth) * 5;
}

int ZoomInIndex(int Percent)
{
    int Index = 0;
    for (int I = 0; I < ZoomStepCount; ++I)
        if (ZoomSteps[I] <= Percent)
            Index = I;
    return Index == ZoomStepCount - 1 ? -1 : Index + 1;
}

int ZoomOutIndex(int Percent, int PictureWidth, int PictureHeight)
{
    // Above the last step the next lower step is the last one.
    int Index = ZoomStepCount;
    for (int I = ZoomStepCount - 1; I >= 0; --I)
        if (ZoomSteps[I] >= Percent)
            Index = I;
    if (Index == 0)
        return -1;
    const int Candidate = Index - 1;
    const double P = ZoomSteps[Candidate];
    if (RoundEven(double(PictureWidth) * PictureHeight * P * P / 10000.0) < 16)
        return -1;
    return Candidate;
}

QSize TfmView::ViewBoxSize() const
{
    return ScrollBoxView->maximumViewportSize();
}

QRect TfmView::ShownRect() const
{
    const QWidget *Control = !ImageGif->isHidden() ? static_cast<const QWidget *>(ImageGif) : Image1;
    return Control->geometry().translated(-ScrollBoxView->horizontalScrollBar()->value(),
                                          -ScrollBoxView->verticalScrollBar()->value());
}

void TfmView::PlacePictureControl(QWidget *Control, const QSize &Size, bool Force)
{
    // A scroll bar on one axis takes its width from the other axis.
    const QSize Full = ViewBoxSize();
    const int Bar = ScrollBoxView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBoxView);
    bool BarX = Size.width() > Full.width();
    const bool BarY = Size.height() > Full.height() - (BarX ? Bar : 0);
    BarX = Size.width() > Full.width() - (BarY ? Bar : 0);
    const QSize Box(Full.width() - (BarY ? Bar : 0), Full.height() - (BarX ? Bar : 0));
    ScrollBoxContent->resize(std::max(Box.width(), Size.width()), std::max(Box.height(), Size.height()));
    if (Force || Size != Control->size()) {
        const int Left = Size.width() < Box.width() ? (Box.width() - Size.width()) / 2 : 0;
        const int Top = Size.height() < Box.height() ? (Box.height() - Size.height()) / 2 : 0;
        const QRect Bounds(Left, Top, Size.width(), Size.height());
        if (Bounds != Control->geometry())
            Control->setGeometry(Bounds);
    }
    Control->update();
}

void TfmView::ApplyZoom(int SizeMode, bool ShowName, bool Force, bool ShowSize, const QString &NameText)
{
    if (!FrameFlash1->isHidden()) {
        FrameFlash1->setFocus();
        UpdateStatusTexts(ShowName, NameText, ShowSize);
        return;
    }
    MyViewContent.SizeMode = uint8_t(SizeMode);
    const bool Gif = !ImageGif->isHidden();
    QWidget *Control = Gif ? static_cast<QWidget *>(ImageGif) : Image1;
    const TPicture &Picture = Image1->Picture();
    if (Picture.Height() == 0) {
        if (!Gif)
            Control->resize(Control->width(), 0);
        return;
    }
    const int OldHeight = Control->height();
    const QPoint PasteOffset = ImagePaste->pos() - Image1->pos();

    const QSize Box = ViewBoxSize();
    const QSize Size = ZoomDisplaySize(ShownFullSize(), SizeMode, Box.width(), Box.height(), MyViewContent.ZoomIndex);
    if (SizeMode == 1)
        MyViewContent.ZoomIndex = 8;
    if (!Image1->isHidden())
        Image1->InvalidateCache();
    PlacePictureControl(Control, Size, Force);

    if (OvixConfig.SelMode == 1)
        PaintBox1->setGeometry(Control->geometry());
    else
        PaintBox1->setGeometry(QRect(QPoint(0, 0), ScrollBoxContent->size()));

    if (OldHeight > 0) {
        const double F = double(Control->height()) / OldHeight;
        if (HasSelection) {
            const QPoint First(RoundEven(SelStart.x() * F), RoundEven(SelStart.y() * F));
            SelEnd = First + QPoint(RoundEven((SelEnd.x() - SelStart.x()) * F), RoundEven((SelEnd.y() - SelStart.y()) * F));
            SelStart = First;
            PaintBox1->update();
        }
        if (!ImagePaste->isHidden() && ImagePaste->Picture().Width() > 0) {
            const double Scale = double(Control->width()) / Picture.Width();
            ImagePaste->resize(RoundEven(ImagePaste->Picture().Width() * Scale),
                               RoundEven(ImagePaste->Picture().Height() * Scale));
            ImagePaste->move(Control->pos() + QPoint(RoundEven(PasteOffset.x() * F), RoundEven(PasteOffset.y() * F)));
        }
    }
    UpdateStatusTexts(ShowName, NameText, ShowSize);
}

void TfmView::EnableZoomButtons(bool ZoomIn, bool ZoomOut)
{
    MenuZoomIn->setEnabled(ZoomIn);
    NZoomIn->setEnabled(ZoomIn);
    tBtnZoomIn->setEnabled(ZoomIn);
    NFit_2->setChecked(ZoomIn);
    MenuZoomOut->setEnabled(ZoomOut);
    NZoomOut->setEnabled(ZoomOut);
    tBtnZoomOut->setEnabled(ZoomOut);
    NFit_3->setChecked(ZoomOut);
}

void TfmView::NFitScreenClick(QObject *Sender)
{
    bool &Running = EffectRunningFlag();
    if (TryBeginEffect(Running))
        return;
    const int Tag = GetTag(Sender);
    // Zoom steps are measured on the full picture.
    if (FFullPending) {
        Running = false;
        return;
    }
    if (!FrameFlash1->isHidden()) {
        // A movie zooms itself; this system cannot play one, so only the
        // buttons follow.
        if (Tag == 8 || Tag == 9)
            EnableZoomButtons(true, true);
        Running = false;
        return;
    }

    const QSize Box = ViewBoxSize();
    const QRect Old = ShownRect();
    const bool WasLarger = Old.width() > Box.width() || Old.height() > Box.height();
    const QPoint Centre(Box.width() / 2 - Old.left(), Box.height() / 2 - Old.top());
    const QWidget *Measured = !ImageGif->isHidden() ? static_cast<QWidget *>(ImageGif) : Image1;
    const QSize Full = ShownFullSize();
    const int Percent = ZoomPercentOf(Measured->width(), Full.width());

    bool Applied = true;
    try {
        switch (Tag) {
        case 7:
            ApplyZoom(0, true, false, true, QString());
            break;
        case 8: {
            const int Index = ZoomInIndex(Percent);
            if (Index < 0) {
                MyViewContent.ZoomIndex = ZoomStepCount - 1;
                Applied = false;
            } else {
                MyViewContent.ZoomIndex = Index;
                ApplyZoom(5, true, false, true, QString());
            }
            break;
        }
        case 9: {
            const int Index = ZoomOutIndex(Percent, Full.width(), Full.height());
            if (Index < 0) {
                Applied = false;
                if (Percent <= ZoomSteps[0])
                    MyViewContent.ZoomIndex = 0;
            } else {
                MyViewContent.ZoomIndex = Index;
                ApplyZoom(5, true, false, true, QString());
            }
            break;
        }
        case 10:
            ApplyZoom(1, true, false, true, QString());
            break;
        case 11:
            ApplyZoom(2, true, false, true, QString());
            break;
        case 12:
            ApplyZoom(3, true, false, true, QString());
            break;
        case 13:
            ApplyZoom(4, true, false, true, QString());
            break;
        default:
            Applied = false;
            break;
        }
        // Keep the point under the box centre in place.
        if (Applied && WasLarger && Tag != 7 && Tag != 11 && Old.width() > 0) {
            const QRect New = ShownRect();
            const double D = double(New.width()) / Old.width();
            if (New.width() > Box.width()) {
                const int Left = std::clamp(Box.width() / 2 - RoundEven(Centre.x() * D), Box.width() - New.width(), 0);
                ScrollBoxView->horizontalScrollBar()->setValue(-Left);
            }
            if (New.height() > Box.height()) {
                const int Top = std::clamp(Box.height() / 2 - RoundEven(Centre.y() * D), Box.height() - New.height(), 0);
                ScrollBoxView->verticalScrollBar()->setValue(-Top);
            }
        }
    } catch (...) {
    }
    if (Tag == 8 || Tag == 9) {
        const int Zoom = MyViewContent.ZoomIndex;
        EnableZoomButtons(Zoom != ZoomStepCount - 1, Zoom != 0);
    } else {
        EnableZoomButtons(true, true);
    }
    Running = false;
}
