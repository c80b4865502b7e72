#include "quickview/ImageCC.h"

#include "core/MyZyImage.h"
#include "platform/graphics/Canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <utility>
#include <cstring>
#include <algorithm>
#include <cmath>

const int ImageCCZoomSteps[ImageCCZoomStepCount] = {5,   10,  20,  30,  40,  50,  60,  80,  100,
                                                     120, 150, 200, 300, 400, 500, 800, 1000};

namespace {

int Round(double V) { return int(std::lround(V)); }

// The press-to-zoom snapshot; one per program.
struct TZoomInViewSnapshot {
    double Zoom = 1;
    TImageCCViewStyle Style = ccvsBest;
    int OffsX = 0, OffsY = 0, Width = 0, Height = 0;
    bool Active = false;
};
TZoomInViewSnapshot ZoomInViewState;

// One axis of the placement: size W shown as D in a control of C.
void PlaceAxis(int W, int C, int D, int &Offs, int &SrcFrom, int &SrcTo, int &DestFrom, int &DestTo)
{
    const int Margin = (C - D) / 2;
    if (Margin >= 0) {
        Offs = -Margin;
        SrcFrom = 0;
        SrcTo = W;
        DestFrom = Margin;
        DestTo = Margin + D;
    } else {
        Offs = std::clamp(Offs, 0, int(int64_t(W) * (D - C) / D));
        SrcFrom = Offs;
        SrcTo = int(int64_t(W) * C / D) + Offs;
        DestFrom = 0;
        DestTo = C;
    }
}

} // namespace

QSize CCDisplaySize(TImageCCViewStyle Style, int W, int H, int CW, int CH, double Zoom)
{
    if (W <= 0 || H <= 0)
        return QSize();
    switch (Style) {
    case ccvsFree:
        return QSize(Round(W * Zoom), Round(H * Zoom));
    case ccvsBest:
        if (CW >= W && CH >= H)
            return QSize(W, H);
        [[fallthrough]];
    case ccvsFitScreen: {
        if (CW <= 0 || CH <= 0)
            return QSize();
        const double R = double(H) / W;
        if (R > double(CH) / CW)
            return QSize(Round(CH / R), CH);
        return QSize(CW, Round(CW * R));
    }
    case ccvsFitWidth: {
        const int DW = std::min(W, CW);
        return QSize(DW, Round(double(DW) * H / W));
    }
    case ccvsFitHeight: {
        const int DH = std::min(H, CH);
        return QSize(Round(double(DH) * W / H), DH);
    }
    case ccvsStretch:
        return QSize(CW, CH);
    case ccvsFitMaxWidth:
        return QSize(CW, int(int64_t(CW) * H / W));
    case ccvsFitMaxHeight:
        return QSize(int(int64_t(CH) * W / H), CH);
    case ccvsPicSize:
        return QSize(W, H);
    }
    return QSize();
}

TCCPlacement CCPlace(int W, int H, int CW, int CH, int DW, int DH, int &OffsX, int &OffsY)
{
    TCCPlacement P;
    if (W <= 0 || H <= 0 || DW <= 0 || DH <= 0)
        return P;
    int SL, SR, DL, DR, ST, SB, DT, DB;
    PlaceAxis(W, CW, DW, OffsX, SL, SR, DL, DR);
    PlaceAxis(H, CH, DH, OffsY, ST, SB, DT, DB);
    P.Source = QRect(QPoint(SL, ST), QPoint(SR - 1, SB - 1));
    P.Dest = QRect(QPoint(DL, DT), QPoint(DR - 1, DB - 1));
    return P;
}

double CCZoomInStep(int C, double F, int StoredPercent)
{
    const int S = C <= 300 ? 2 : C / 100 - 1;
    const int T = std::max(C + S, 5);
    for (int i = 0; i < ImageCCZoomStepCount; ++i) {
        if (ImageCCZoomSteps[i] <= T)
            continue;
        if (i == 0)
            return ImageCCZoomSteps[0] / 100.0;
        const int Prev = ImageCCZoomSteps[i - 1];
        if (Prev == StoredPercent && Round(F) != Prev && F > Prev && F < ImageCCZoomSteps[i])
            return F / 100;
        return ImageCCZoomSteps[i] / 100.0;
    }
    return 10.0;
}

double CCZoomOutStep(int C, double F, int StoredPercent)
{
    const int S = C <= 300 ? 2 : C / 100 - 1;
    const int T = std::min(C - S, 1000);
    for (int i = ImageCCZoomStepCount - 1; i >= 0; --i) {
        if (ImageCCZoomSteps[i] >= T)
            continue;
        if (i == ImageCCZoomStepCount - 1)
            return ImageCCZoomSteps[i] / 100.0;
        const int Next = ImageCCZoomSteps[i + 1];
        if (Next == StoredPercent && Round(F) != Next && F > ImageCCZoomSteps[i] && F < Next)
            return F / 100;
        return ImageCCZoomSteps[i] / 100.0;
    }
    return 0.05;
}

void ResizeBitmapCC(TBitmap &Dest, TBitmap &Source, int Width, int Mode, int Height)
{
    // Tiny pictures and equal sizes keep the source's pixel format: a plain
    // copy or stretch.
    if (Source.Width() < 3 || Source.Height() < 3 || Width < 3 || Height < 3 ||
        (Width == Source.Width() && Height == Source.Height())) {
        SmoothResize(Dest, Source, Width, Height, Mode);
        return;
    }
    const bool Own = Mode == 1 || (Mode >= 3 && Mode <= 8) || Mode == 11;
    if (!Own) {
        Source.SetPixelFormat(pf24bit);
        Mode = 0;
    }
    SmoothResize(Dest, Source, Width, Height, Mode);
    Dest.SetPixelFormat(pf24bit);
}

TImageCC::TImageCC(QWidget *Owner) : QWidget(Owner), FPicture(std::make_unique<TPicture>())
{
    resize(105, 105);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    FPicture->OnChange = [this](void *) { Refresh(true); };
    FCache.SetPixelFormat(pf24bit);
}

TImageCC::~TImageCC() = default;

void TImageCC::SetBitmap(std::unique_ptr<TBitmap> Bitmap) { FPicture->SetGraphic(std::move(Bitmap)); }

void TImageCC::PictureChanged() { Refresh(true); }

int TImageCC::PictureWidth() const { return FPicture->Width(); }
int TImageCC::PictureHeight() const { return FPicture->Height(); }

void TImageCC::SetViewStyle(TImageCCViewStyle Value)
{
    if (Value == FViewStyle)
        return;
    FViewStyle = Value;
    Refresh(true);
}

void TImageCC::SetMoveStyle(TImageCCMoveStyle Value)
{
    FMoveStyle = Value;
    unsetCursor();
}

void TImageCC::SetViewResampleFilter(TViewResampleFilter Value)
{
    if (Value == FFilter)
        return;
    FFilter = Value;
    Refresh(true);
}

void TImageCC::SetOffsX(int Value)
{
    if (Value == FOffsX)
        return;
    FOffsX = Value;
    Refresh(true);
}

void TImageCC::SetOffsY(int Value)
{
    if (Value == FOffsY)
        return;
    FOffsY = Value;
    Refresh(true);
}

void TImageCC::SetSrcImgWidth(int Value)
{
    if (Value == FSrcImgWidth)
        return;
    FSrcImgWidth = Value;
    Refresh(true);
}

void TImageCC::SetTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    Refresh(true);
}

double TImageCC::GetZoom() const
{
    double Z = FZoom;
    if (FSrcImgWidth >= 1)
        Z = PictureWidth() * FZoom / FSrcImgWidth;
    if (Z > 3)
        Z = std::round(Z * 10) / 10;
    return Z;
}

void TImageCC::SetZoom(double Value)
{
    if (Value == FZoom)
        return;
    FZoom = FSrcImgWidth > 0 && PictureWidth() > 0 ? FSrcImgWidth * Value / PictureWidth() : Value;
    FViewStyle = ccvsFree;
    Refresh(true);
}

void TImageCC::BeginUpdate() { ++FLock; }

void TImageCC::EndUpdate(bool Reset)
{
    if (FLock <= 0)
        return;
    if (Reset) {
        FLock = 0;
        FPainting = false;
    } else {
        --FLock;
    }
    Refresh(true);
}

void TImageCC::ShowActualSize()
{
    BeginUpdate();
    SetViewStyle(ccvsPicSize);
    EndUpdate();
}

QSize TImageCC::DisplaySize() const
{
    const int W = PictureWidth(), H = PictureHeight();
    // A reduced copy fits by the picture's own size, as a full decode of any
    // type would: the styles that compare the picture with the control see it.
    if (FSrcImgWidth > W && W > 0 && H > 0 &&
        (FViewStyle == ccvsBest || FViewStyle == ccvsFitWidth || FViewStyle == ccvsFitHeight)) {
        const int SH = std::max(1, Round(double(H) * FSrcImgWidth / W));
        return CCDisplaySize(FViewStyle, FSrcImgWidth, SH, width(), height(), FZoom);
    }
    return CCDisplaySize(FViewStyle, W, H, width(), height(), FZoom);
}

TCCPlacement TImageCC::Placement()
{
    const QSize D = DisplaySize();
    return CCPlace(PictureWidth(), PictureHeight(), width(), height(), D.width(), D.height(), FOffsX, FOffsY);
}

int TImageCC::CurrentPercent(int Base) const { return Base > 0 ? DisplaySize().width() * 100 / Base : 0; }

double TImageCC::FitPercent(int Base) const
{
    const int W = PictureWidth(), H = PictureHeight(), CW = width(), CH = height();
    if (Base <= 0 || W <= 0 || H <= 0 || CW <= 0 || CH <= 0)
        return 0;
    if (double(W) / CW > double(H) / CH)
        return CW * 100.0 / Base;
    return double(W) * CH * 100 / (double(H) * Base);
}

void TImageCC::ZoomIn()
{
    const int Base = FSrcImgWidth > 0 ? FSrcImgWidth : PictureWidth();
    if (Base <= 0)
        return;
    SetZoom(CCZoomInStep(CurrentPercent(Base), FitPercent(Base), Round(FZoom * 100)));
}

void TImageCC::ZoomOut()
{
    const int Base = FSrcImgWidth > 0 ? FSrcImgWidth : PictureWidth();
    if (Base <= 0)
        return;
    SetZoom(CCZoomOutStep(CurrentPercent(Base), FitPercent(Base), Round(FZoom * 100)));
}

bool TImageCC::CanZoomIn() const
{
    if (PictureWidth() <= 0)
        return false;
    const double P = DisplaySize().width() * 100.0 / PictureWidth();
    return P + 2 < 1000;
}

bool TImageCC::CanZoomOut() const
{
    if (PictureWidth() <= 0)
        return false;
    const double P = DisplaySize().width() * 100.0 / PictureWidth();
    return 5 < P - 2;
}

bool TImageCC::CanScroll() const
{
    const QSize D = DisplaySize();
    return D.width() > width() || D.height() > height();
}

void TImageCC::Clear()
{
    FPicture->SetGraphic(nullptr);
    FCache.SetSize(0, 0);
    FCacheDirty = false;
}

void TImageCC::Refresh(bool Dirty)
{
    if (FLock > 0)
        return;
    if (Dirty)
        FCacheDirty = true;
    // The stored zoom follows the fitted styles at once, not only at the next paint.
    if (FViewStyle != ccvsFree && PictureWidth() > 0) {
        const QSize D = DisplaySize();
        if (D.width() > 0)
            FZoom = double(D.width()) / PictureWidth();
    }
    TGraphic *G = FPicture->Graphic();
    if (G)
        G->SetTransparent(FTransparent);
    if (!FPainting)
        update();
}

void TImageCC::paintEvent(QPaintEvent *)
{
    const int W = PictureWidth(), H = PictureHeight();
    if (W <= 0 || H <= 0 || FLock > 0)
        return;
    FPainting = true;
    QPainter Painter(this);
    TGraphic *G = FPicture->Graphic();
    auto *Bitmap = dynamic_cast<TBitmap *>(G);
    const TCCPlacement P = Placement();
    FDestRect = P.Dest;
    const int SW = P.Source.width(), SH = P.Source.height(), DW = P.Dest.width(), DH = P.Dest.height();
    if (!Bitmap) {
        const QSize D = DisplaySize();
        QRect R(P.Dest.topLeft(), D);
        if (D.width() > width())
            R.moveLeft(-int(int64_t(D.width()) * FOffsX / W));
        if (D.height() > height())
            R.moveTop(-int(int64_t(D.height()) * FOffsY / H));
        TBitmap Drawn;
        Drawn.SetPixelFormat(pf32bit);
        Drawn.SetSize(R.width(), R.height());
        // Transparent parts show white, never black.
        for (int Y = 0; Y < Drawn.Height(); ++Y)
            std::memset(Drawn.ScanLine(Y), 0xFF, size_t(Drawn.Width()) * 4);
        Drawn.Canvas().StretchDraw(QRect(0, 0, R.width(), R.height()), *G);
        Painter.drawImage(R, Drawn.ToQImage());
        FZoom = double(R.width()) / W;
        FPainting = false;
        return;
    }
    if (SW <= 0 || SH <= 0) {
        FPainting = false;
        return;
    }
    FZoom = double(DW) / SW;
    if (DW >= 2 * SW || DH >= 2 * SH) {
        Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        Painter.drawImage(P.Dest, ZyBitmapImage(*Bitmap, P.Source));
    } else if (SW == DW && SH == DH) {
        Painter.drawImage(P.Dest.topLeft(), ZyBitmapImage(*Bitmap, P.Source));
    } else {
        const int CW = std::max(1, Round(W * FZoom)), CH = std::max(1, Round(double(H) * DH / SH));
        if (FCacheDirty || FCache.Width() != CW || FCache.Height() != CH) {
            const bool Enlarged = SW < DW || SH < DH;
            if (std::exchange(FDraftScale, false) && !Enlarged && Bitmap->PixelFormat() == pf24bit) {
                // A draft, scaled straight onto the window (bilinear): no copy is made
                // (a fresh one costs more than the scaling); the filtered copy follows.
                FCacheDirty = true;
                Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                Painter.drawImage(QRectF(P.Dest), ZyBitmapImage(*Bitmap, P.Source));
                QTimer::singleShot(0, this, [this] { update(); });
                FPainting = false;
                return;
            }
            try {
                ResizeBitmapCC(FCache, *Bitmap, CW, Enlarged ? 1 : int(FFilter), CH);
            } catch (...) {
                FCache.SetSize(0, 0);
            }
            FCacheDirty = false;
            ++FCacheBuilds;
        }
        if (FCache.Width() > 0 && FCache.Height() > 0) {
            const double FX = double(FCache.Width()) / W, FY = double(FCache.Height()) / H;
            const QRect Src(Round(P.Source.left() * FX), Round(P.Source.top() * FY), DW, DH);
            const QRect Dst = P.Dest.intersected(rect());
            Painter.drawImage(Dst.topLeft(), ZyBitmapImage(FCache, Src.intersected(QRect(0, 0, FCache.Width(),
                                                                                           FCache.Height()))));
        }
    }
    FPainting = false;
}

void TImageCC::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    Refresh(true);
    if (OnResize)
        OnResize(this);
}

void TImageCC::ZoomInView(int X, int Y)
{
    const double Z = FZoom;
    if (!(Z < 1 && Z != 0))
        return;
    const TCCPlacement P = Placement();
    FDestRect = P.Dest;
    if (!P.Dest.contains(X, Y))
        return;
    if (FViewStyle == ccvsFree && CanScroll())
        return;
    ZoomInViewState = {FZoom, FViewStyle, FOffsX, FOffsY, PictureWidth(), PictureHeight(), true};
    const int W0 = PictureWidth(), H0 = PictureHeight();
    const int OldX = FOffsX, OldY = FOffsY;
    BeginUpdate();
    if (ReLoadPic)
        ReLoadPic(this);
    const int W1 = PictureWidth(), H1 = PictureHeight();
    if (W0 > 0 && H0 > 0) {
        FOffsX = Round(Round((X + OldX) / Z) * double(W1) / W0) - X;
        FOffsY = Round(double(H1) * Round((Y + OldY) / Z) / H0) - Y;
    }
    FZoom = 1;
    FViewStyle = ccvsFree;
    EndUpdate();
}

void TImageCC::DoMouseDown(Qt::MouseButton Button, bool Double, int X, int Y)
{
    if (Button != Qt::LeftButton || Double || (FMoveStyle != ccmsScroll && FMoveStyle != ccmsZoomInView)) {
        FMouseOperate = ccmoNone;
        return;
    }
    FMouseOperate = ccmoNone;
    ZoomInViewState.Active = false;
    if (FMoveStyle == ccmsZoomInView)
        ZoomInView(X, Y);
    if (CanScroll()) {
        FLastPos = QPoint(X, Y);
        FMouseOperate = ccmoMoving;
        const int DW = DisplaySize().width();
        FDragSpeed = std::max(1.0, DW > 0 ? double(PictureWidth()) / DW : 1.0);
    }
}

void TImageCC::DoMouseMove(Qt::MouseButtons Buttons, int X, int Y)
{
    if (!(Buttons & Qt::LeftButton) || FMouseOperate != ccmoMoving ||
        (FMoveStyle != ccmsScroll && FMoveStyle != ccmsZoomInView)) {
        FMouseOperate = ccmoNone;
        return;
    }
    FOffsX += Round((FLastPos.x() - X) * FDragSpeed);
    FOffsY += Round((FLastPos.y() - Y) * FDragSpeed);
    FLastPos = QPoint(X, Y);
    if (!FPainting)
        repaint();
}

void TImageCC::DoMouseUp(Qt::MouseButton, int, int)
{
    if (FMoveStyle == ccmsZoomInView && ZoomInViewState.Active) {
        ZoomInViewState.Active = false;
        FZoom = ZoomInViewState.Zoom;
        FViewStyle = ZoomInViewState.Style;
        FOffsX = ZoomInViewState.OffsX;
        FOffsY = ZoomInViewState.OffsY;
        Refresh(false);
    }
    FMouseOperate = ccmoNone;
}

void TImageCC::mousePressEvent(QMouseEvent *Event)
{
    DoMouseDown(Event->button(), false, int(Event->position().x()), int(Event->position().y()));
    QWidget::mousePressEvent(Event);
}

void TImageCC::mouseDoubleClickEvent(QMouseEvent *Event)
{
    DoMouseDown(Event->button(), true, int(Event->position().x()), int(Event->position().y()));
    QWidget::mouseDoubleClickEvent(Event);
}

void TImageCC::mouseMoveEvent(QMouseEvent *Event)
{
    DoMouseMove(Event->buttons(), int(Event->position().x()), int(Event->position().y()));
    QWidget::mouseMoveEvent(Event);
}

void TImageCC::mouseReleaseEvent(QMouseEvent *Event)
{
    DoMouseUp(Event->button(), int(Event->position().x()), int(Event->position().y()));
    QWidget::mouseReleaseEvent(Event);
}
