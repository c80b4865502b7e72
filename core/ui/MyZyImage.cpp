#include "core/ui/MyZyImage.h"

#include "platform/rtl/SysUtils.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <utility>

TZyImage::TZyImage(QWidget *Owner) : QWidget(Owner), FPicture(std::make_unique<TPicture>())
{
    FPicture->OnChange = [this](void *) { PictureChanged(); };
    FPicture->OnProgress = [this](void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                                  const QRect &R, const QString &Msg) {
        Progress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    };
    resize(105, 105);
    FCache.SetPixelFormat(pf24bit);
}

TZyImage::~TZyImage()
{
    // The picture goes last; its events must not reach a half-destroyed control.
    FPicture->OnChange = nullptr;
    FPicture->OnProgress = nullptr;
}

TCanvas &TZyImage::Canvas()
{
    if (!FPicture->Graphic()) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(width(), height());
        FPicture->SetGraphic(std::move(bitmap));
    }
    if (auto *bitmap = dynamic_cast<TBitmap *>(FPicture->Graphic()))
        return bitmap->Canvas();
    throw EInvalidOperation(QStringLiteral("Can only modify an image if it contains a bitmap"));
}

void TZyImage::SetCenter(bool Value)
{
    if (FCenter != Value) {
        FCenter = Value;
        PictureChanged();
    }
}

void TZyImage::SetStretch(bool Value)
{
    if (FStretch != Value) {
        FStretch = Value;
        PictureChanged();
    }
}

void TZyImage::SetTransparent(bool Value)
{
    if (FTransparent != Value) {
        FTransparent = Value;
        PictureChanged();
    }
}

void TZyImage::SetProportional(bool Value)
{
    if (FProportional != Value) {
        FProportional = Value;
        PictureChanged();
    }
}

void TZyImage::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    if (Value) {
        int w = width(), h = height();
        if (FPicture->Width() > 0 && FPicture->Height() > 0 && CanAutoSize(w, h))
            resize(w, h);
    }
}

void TZyImage::InvalidateCache()
{
    FCacheDirty = true;
    FCache.SetSize(1, 1);
}

void TZyImage::Clear()
{
    FPicture->SetGraphic(nullptr);
    FCache.Assign(nullptr);
    FCache.SetPixelFormat(pf24bit);
    FCachedWidth = 0;
    FCachedHeight = 0;
    FCacheDirty = false;
}

bool TZyImage::CanAutoSize(int &NewWidth, int &NewHeight) const
{
    switch (FAlign) {
    case alNone:
        NewWidth = FPicture->Width();
        NewHeight = FPicture->Height();
        break;
    case alTop:
    case alBottom:
        NewHeight = FPicture->Height();
        break;
    case alLeft:
    case alRight:
        NewWidth = FPicture->Width();
        break;
    default:
        break;
    }
    return true;
}

QRect TZyImage::DestRect() const
{
    return ZyDestRect(FPicture->Width(), FPicture->Height(), width(), height(), FStretch, FProportional, FCenter);
}

void TZyImage::PictureChanged()
{
    FCacheDirty = true;
    if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
        resize(FPicture->Width(), FPicture->Height());
    TGraphic *g = FPicture->Graphic();
    if (g) {
        const QString kind = g->ClassName();
        if (kind != QLatin1String("TMetafile") && kind != QLatin1String("TIcon") && g->Transparent() != FTransparent)
            g->SetTransparent(FTransparent);  // fires the change once more, with nothing left to change
        const QRect r = DestRect();
        setAttribute(Qt::WA_OpaquePaintEvent,
                     !g->Transparent() && r.left() <= 0 && r.top() <= 0 && RectRight(r) >= width() &&
                         RectBottom(r) >= height());
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    if (!FDrawing)
        update();
}

void TZyImage::Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const QRect &R,
                        const QString &Msg)
{
    if (FIncrementalDisplay && RedrawNow && !FDrawing)
        repaint();
    if (OnProgress)
        OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

void TZyImage::paintEvent(QPaintEvent *Event)
{
    const bool wasDrawing = FDrawing;
    FDrawing = true;
    try {
        Paint(Event->rect());
    } catch (...) {
        FDrawing = wasDrawing;
        throw;
    }
    FDrawing = wasDrawing;
}

void TZyImage::Paint(const QRect &Exposed)
{
    const QRect display = DestRect();
    TGraphic *graphic = FPicture->Graphic();
    // A graphic of another kind is drawn as it is; it is never replaced by a bitmap.
    TBitmap *bitmap = dynamic_cast<TBitmap *>(graphic);
    const int bw = bitmap ? bitmap->Width() : 0, bh = bitmap ? bitmap->Height() : 0;
    // An opaque control shows a picture's transparent parts on white, as the
    // picture flattened would show them.
    if (bitmap && !FTransparent && bitmap->PixelFormat() == pf32bit && bitmap->AlphaFormat() != afIgnored) {
        QPainter p(this);
        p.fillRect(display.intersected(Exposed), Qt::white);
    }

    switch (ZyPaintPath(FCenter, bitmap != nullptr, display, bw, bh)) {
    case TZyPaintPath::Graphic:
        if (graphic && !graphic->Empty()) {
            TCanvas canvas(this);
            canvas.StretchDraw(display, *graphic);
            canvas.FreeContext();
        }
        break;
    case TZyPaintPath::OneToOne: {
        TZyVisiblePart part;
        if (ZyVisiblePart(bw, bh, display, Exposed, part)) {
            QPainter p(this);
            p.drawImage(part.Dest.topLeft(), ZyBitmapImage(*bitmap, part.Source));
        }
        break;
    }
    case TZyPaintPath::Cached: {
        if (FCacheDirty || display.width() != FCachedWidth || display.height() != FCachedHeight) {
            if (std::exchange(FDraftScale, false) && bitmap->PixelFormat() == pf24bit) {
                // A draft, scaled straight onto the window (bilinear): no copy is made
                // (a fresh one costs more than the scaling); the smooth copy follows.
                FCacheDirty = true;
                QPainter p(this);
                p.setClipRect(Exposed);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRect(0, 0, display.width(), display.height()),
                            ZyBitmapImage(*bitmap, QRect(0, 0, bw, bh)));
                QTimer::singleShot(0, this, [this] { update(); });
                break;
            }
            FCachedWidth = display.width();
            FCachedHeight = display.height();
            SmoothResize(FCache, *bitmap, FCachedWidth, FCachedHeight, 0);
            FCacheDirty = false;
        }
        const QRect part = Exposed.intersected(QRect(0, 0, FCache.Width(), FCache.Height()));
        if (!part.isEmpty()) {
            QPainter p(this);
            p.drawImage(part.topLeft(), ZyBitmapImage(FCache, part));
        }
        break;
    }
    case TZyPaintPath::Enlarged: {
        // Only the exposed part is copied and stretched (pixels show as blocks).
        TZyVisiblePart part;
        if (!ZyVisiblePart(bw, bh, display, Exposed, part))
            break;
        ZyCopyBitmapRect(*bitmap, part.Source, FCache);
        FCacheDirty = true;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(part.Dest, ZyBitmapImage(FCache, QRect(0, 0, FCache.Width(), FCache.Height())));
        break;
    }
    }
}

void TZyImage::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FLeftPressed = true;
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                    Event->position().toPoint().y());
}

void TZyImage::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    const bool click = Event->button() == Qt::LeftButton && FLeftPressed && rect().contains(p);
    if (Event->button() == Qt::LeftButton)
        FLeftPressed = false;
    if (click && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TZyImage::mouseMoveEvent(QMouseEvent *Event)
{
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TZyImage::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                    Event->position().toPoint().y());
}
