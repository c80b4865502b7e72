#include "batch/ui/Preview.h"

#include "platform/rtl/MulDiv.h"
#include "platform/rtl/SysUtils.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {

int UnitsPerInch(TUnits Units)
{
    switch (Units) {
    case mmLoMetric: return 254;
    case mmHiMetric: return 2540;
    case mmLoEnglish: return 10;
    case mmHiEnglish: return 100;
    case mmTWIPS: return 1440;
    case mmPixel: break;
    }
    return 1;
}

int RoundInt(double Value)
{
    return int(std::nearbyint(Value));
}

} // namespace

int ConvertUnits(int Value, int Resolution, TUnits From, TUnits To)
{
    if (From != mmPixel)
        Value = MulDiv(Value, Resolution, UnitsPerInch(From));
    if (To != mmPixel)
        Value = MulDiv(Value, UnitsPerInch(To), Resolution);
    return Value;
}

std::vector<TPaperStrip> PaperStrips(const QSize &Bitmap, const QRect &Sheet)
{
    std::vector<TPaperStrip> Strips;
    const int64_t Area = int64_t(Sheet.width()) * Sheet.height();
    if (Bitmap.isEmpty() || Sheet.isEmpty())
        return Strips;
    if (Area <= 2000000) {
        Strips.push_back({QRect(QPoint(0, 0), Bitmap), Sheet});
        return Strips;
    }
    const int K = int(Area / 2000000) + 1;
    const int StripWidth = RoundInt(double(Bitmap.width()) / K);
    const int DestWidth = RoundInt(double(StripWidth) / Bitmap.width() * Sheet.width());
    int Source = 0, Dest = Sheet.left();
    for (int I = 1; I < K; ++I) {
        Strips.push_back({QRect(Source, 0, StripWidth, Bitmap.height()),
                          QRect(Dest, Sheet.top(), DestWidth, Sheet.height())});
        Source += StripWidth;
        Dest += DestWidth;
    }
    if (Source < Bitmap.width() && Dest <= Sheet.right())
        Strips.push_back({QRect(Source, 0, Bitmap.width() - Source, Bitmap.height()),
                          QRect(QPoint(Dest, Sheet.top()), Sheet.bottomRight())});
    return Strips;
}

// ---- TPaperPreview ----

TPaperPreview::TPaperPreview(QWidget *Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetPaperSize(105, 148);
}

void TPaperPreview::SetPaperColor(TColor Value)
{
    if (Value != FPaperColor) {
        FPaperColor = Value;
        update();
    }
}

void TPaperPreview::SetBorderColor(TColor Value)
{
    if (Value != FBorderColor) {
        FBorderColor = Value;
        update();
    }
}

void TPaperPreview::SetBorderSize(int Value)
{
    if (Value != FBorderSize) {
        FBorderSize = Value;
        update();
    }
}

void TPaperPreview::SetShadowColor(TColor Value)
{
    if (Value != FShadowColor) {
        FShadowColor = Value;
        update();
    }
}

void TPaperPreview::SetShadowSize(int Value)
{
    if (Value != FShadowSize) {
        FShadowSize = Value;
        update();
    }
}

void TPaperPreview::SetPaperSize(int Width, int Height)
{
    resize(Width + 2 * FBorderSize + FShadowSize, Height + 2 * FBorderSize + FShadowSize);
}

QRect TPaperPreview::PageRect() const
{
    return QRect(QPoint(FBorderSize, FBorderSize),
                 QPoint(width() - FShadowSize - FBorderSize - 1, height() - FShadowSize - FBorderSize - 1));
}

QRect TPaperPreview::PrintableFrame() const
{
    TPrinter &Device = Printer();
    if (Device.PrinterIndex() < 0)
        return QRect();
    const int Ox = Device.PhysicalOffsetX(), Oy = Device.PhysicalOffsetY();
    if (Ox <= 0)
        return QRect();
    const int PhysW = Device.PageWidth() + 2 * Ox, PhysH = Device.PageHeight() + 2 * Oy;
    if (PhysW <= 0 || PhysH <= 0)
        return QRect();
    const int W = width(), H = height(), S = FShadowSize, B = FBorderSize;
    const int X = RoundInt(double(Ox) * (W - S - 2 * B) / PhysW);
    const int Y = RoundInt(double(H - S - 2 * B) * Oy / PhysH);
    return QRect(QPoint(B + X, B + Y), QPoint(W - S - B - X - 1, H - S - B - Y - 1));
}

void TPaperPreview::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    const int W = width(), H = height(), S = FShadowSize, B = FBorderSize;
    if (B != 0) {
        const QColor Border = TColorToQColor(FBorderColor);
        P.fillRect(QRect(0, 0, W - S, B), Border);
        P.fillRect(QRect(0, H - S - B, W - S, B), Border);
        P.fillRect(QRect(0, 0, B, H - S), Border);
        P.fillRect(QRect(W - S - B, 0, B, H - S), Border);
    }
    if (S != 0) {
        const QColor Shadow = TColorToQColor(FShadowColor);
        P.fillRect(QRect(QPoint(W - S, S), QPoint(W - 1, H - 1)), Shadow);
        P.fillRect(QRect(QPoint(S, H - S), QPoint(W - 1, H - 1)), Shadow);
        const QColor Back = palette().color(QPalette::Window);
        P.fillRect(QRect(W - S, 0, S, S), Back);
        P.fillRect(QRect(0, H - S, S, S), Back);
    }
    const QRect Sheet = PageRect();
    P.fillRect(Sheet, TColorToQColor(FPaperColor));
    if (OnPaint) {
        P.save();
        P.setClipRect(Sheet);
        try {
            OnPaint(this, P, Sheet);
        } catch (...) {
        }
        P.restore();
    }
    const QRect Frame = PrintableFrame();
    if (Frame.isValid()) {
        QPen Pen(TColorToQColor(clBtnFace), 1, Qt::DotLine);
        P.setPen(Pen);
        P.setBrush(Qt::NoBrush);
        P.drawRect(Frame.adjusted(0, 0, -1, -1));
    }
}

void TPaperPreview::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (OnResize)
        OnResize(this);
}

// ---- TPrintPreview ----

TPrintPreview::TPrintPreview(QWidget *Parent) : QFrame(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    QFont Arial(QStringLiteral("Arial"));
    Arial.setPointSize(20);
    setFont(Arial);
    auto *Grid = new QGridLayout(this);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->setSpacing(0);
    FInner = new QWidget(this);
    FInner->setObjectName(QStringLiteral("PreviewPanel"));
    FVert = new QScrollBar(Qt::Vertical, this);
    FHorz = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar *Bar : {FVert, FHorz}) {
        Bar->setSingleStep(8);
        Bar->setRange(0, 0);
        Bar->setFocusPolicy(Qt::NoFocus);
        Bar->hide();
    }
    Grid->addWidget(FInner, 0, 0);
    Grid->addWidget(FVert, 0, 1);
    Grid->addWidget(FHorz, 1, 0);
    FPaper = new TPaperPreview(FInner);
    FPaper->hide();
    FPaper->OnPaint = [this](TPaperPreview *Sender, QPainter &Canvas, const QRect &Rect) {
        PaintPage(Sender, Canvas, Rect);
    };
    FInner->installEventFilter(this);
    connect(FHorz, &QScrollBar::valueChanged, this, [this] { ScrollTo(); });
    connect(FVert, &QScrollBar::valueChanged, this, [this] { ScrollTo(); });
    UpdateResolution();
}

TPrintPreview::~TPrintPreview()
{
    FDestroying = true;
    ClearPages();
}

void TPrintPreview::SetResulotion(int Value)
{
    FResolution = Value;
    if (!FUsePrinterRes) {
        UpdateResolution();
        UpdateLayout();
    }
}

void TPrintPreview::SetUsePrinterRes(bool Value)
{
    if (Value != FUsePrinterRes) {
        FUsePrinterRes = Value;
        UpdateResolution();
        UpdateLayout();
    }
}

void TPrintPreview::SetZoomState(TZoomState Value)
{
    if (Value != FZoomState) {
        FZoomState = Value;
        UpdateLayout();
    }
}

void TPrintPreview::SetZoom(int Value)
{
    if (Value != FZoom || FZoomState != zsZoomOther) {
        FZoom = Value;
        FZoomState = zsZoomOther;
        UpdateLayout();
    }
}

void TPrintPreview::SetPaperWidth(int Value)
{
    if (Value != FPaperWidth) {
        FPaperWidth = Value;
        UpdateResolution();
        UpdateLayout();
    }
}

void TPrintPreview::SetPaperHeight(int Value)
{
    if (Value != FPaperHeight) {
        FPaperHeight = Value;
        UpdateResolution();
        UpdateLayout();
    }
}

void TPrintPreview::SetOrientation(TPrinterOrientation Value)
{
    if (Value == FOrientation || FRecording)
        return;
    FOrientation = Value;
    std::swap(FPaperWidth, FPaperHeight);
    UpdateResolution();
    UpdateLayout();
}

void TPrintPreview::SetUnits(TUnits Value)
{
    if (Value == FUnits)
        return;
    const TUnits Old = FUnits;
    auto H = [&](int V) { return ConvertUnits(V, FResX, Old, Value); };
    auto V = [&](int Val) { return ConvertUnits(Val, FResY, Old, Value); };
    FMinMargin = H(FMinMargin);
    FMargins[0] = H(FMargins[0]);
    FMargins[2] = H(FMargins[2]);
    FMargins[1] = V(FMargins[1]);
    FMargins[3] = V(FMargins[3]);
    FPaperWidth = H(FPaperWidth);
    FPaperHeight = V(FPaperHeight);
    QFont F = font();
    F.setPointSize(std::max(1, V(F.pointSize())));
    setFont(F);
    if (FPagePainter) {
        QFont PageFont = FPagePainter->font();
        PageFont.setPointSize(std::max(1, V(PageFont.pointSize())));
        FPagePainter->setFont(PageFont);
        QPen Pen = FPagePainter->pen();
        Pen.setWidth(H(Pen.width()));
        FPagePainter->setPen(Pen);
    }
    FUnits = Value;
    UpdateResolution();
}

void TPrintPreview::UpdateResolution()
{
    TPrinter &Device = Printer();
    if (FUsePrinterRes && Device.PrinterIndex() >= 0 && !Device.Printing()) {
        Device.SetOrientation(FOrientation);
        FResX = Device.LogPixelsX();
        FResY = Device.LogPixelsY();
    } else {
        FResX = FResY = FResolution;
    }
    FPaperPixels = QSize(ConvertUnits(FPaperWidth, FResX, FUnits, mmPixel),
                         ConvertUnits(FPaperHeight, FResY, FUnits, mmPixel));
}

void TPrintPreview::UpdateLayout()
{
    if (FLayingOut)
        return;
    FLayingOut = true;
    for (QScrollBar *Bar : {FHorz, FVert}) {
        const QSignalBlocker Quiet(Bar);
        Bar->setRange(0, 0);
        Bar->setValue(0);
    }
    const int Extra = 2 * FPaper->BorderSize() + FPaper->ShadowSize();
    const int SheetW = std::max(1, FPaperPixels.width()), SheetH = std::max(1, FPaperPixels.height());
    const int PanelW = FInner->width(), PanelH = FInner->height();
    int CtlW = 0, CtlH = 0;
    auto ToWidth = [&] {
        CtlW = PanelW - 12;
        CtlH = MulDiv(CtlW - Extra, SheetH, SheetW) + Extra;
    };
    auto ToHeight = [&] {
        CtlH = PanelH - 12;
        CtlW = MulDiv(CtlH - Extra, SheetW, SheetH) + Extra;
    };
    switch (FZoomState) {
    case zsZoomOther:
        CtlW = MulDiv(SheetW, logicalDpiX() * FZoom, FResX * 100) + Extra;
        CtlH = MulDiv(SheetH, logicalDpiY() * FZoom, FResY * 100) + Extra;
        break;
    case zsZoomToWidth: ToWidth(); break;
    case zsZoomToHeight: ToHeight(); break;
    case zsZoomToFit:
        if (int64_t(PanelH) * SheetW > int64_t(SheetH) * PanelW)
            ToWidth();
        else
            ToHeight();
        break;
    }
    CtlW = std::max(CtlW, Extra + 1);
    CtlH = std::max(CtlH, Extra + 1);
    FPaper->resize(CtlW, CtlH);
    int Left = 6, Top = 6;
    if (CtlW < PanelW - 12)
        Left = (PanelW - CtlW) / 2;
    else
        FHorz->setRange(0, CtlW - PanelW + 12);
    if (CtlH < PanelH - 12)
        Top = (PanelH - CtlH) / 2;
    else
        FVert->setRange(0, CtlH - PanelH + 12);
    FPaper->move(Left, Top);
    FPaper->update();
    FHorz->setVisible(FHorz->maximum() != 0);
    FVert->setVisible(FVert->maximum() != 0);
    FLayingOut = false;
}

void TPrintPreview::ScrollTo()
{
    QPoint Pos = FPaper->pos();
    if (FHorz->maximum() != 0)
        Pos.setX(6 - FHorz->value());
    if (FVert->maximum() != 0)
        Pos.setY(6 - FVert->value());
    FPaper->move(Pos);
}

bool TPrintPreview::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FInner && Event->type() == QEvent::Resize) {
        FHorz->setPageStep(FInner->width());
        FVert->setPageStep(FInner->height());
        UpdateLayout();
    }
    return QFrame::eventFilter(Watched, Event);
}

void TPrintPreview::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
}

void TPrintPreview::keyPressEvent(QKeyEvent *Event)
{
    const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
    auto Step = [](QScrollBar *Bar, int Delta) { Bar->setValue(Bar->value() + Delta); };
    switch (Event->key()) {
    case Qt::Key_Home: {
        QScrollBar *Bar = Ctrl ? FVert : FHorz;
        Bar->setValue(Bar->minimum());
        break;
    }
    case Qt::Key_End: {
        QScrollBar *Bar = Ctrl ? FVert : FHorz;
        Bar->setValue(Bar->maximum());
        break;
    }
    case Qt::Key_Left: Step(FHorz, Ctrl ? FHorz->pageStep() : FHorz->singleStep()); break;
    case Qt::Key_Right: Step(FHorz, -(Ctrl ? FHorz->pageStep() : FHorz->singleStep())); break;
    case Qt::Key_Up: Step(FVert, -(Ctrl ? FVert->pageStep() : FVert->singleStep())); break;
    case Qt::Key_Down: Step(FVert, Ctrl ? FVert->pageStep() : FVert->singleStep()); break;
    case Qt::Key_PageUp: SetCurrentPage(Ctrl ? 1 : FCurrentPage - 1); break;
    case Qt::Key_PageDown: SetCurrentPage(Ctrl ? PageCount() : FCurrentPage + 1); break;
    default: break;
    }
    QFrame::keyPressEvent(Event);
}

void TPrintPreview::OpenPageCanvas()
{
    auto Page = std::make_unique<QPicture>();
    auto Painter = std::make_unique<QPainter>();
    if (!Painter->begin(Page.get()))
        throw EOutOfMemory(QStringLiteral("Not enough memory to create a new page"));
    Painter->setFont(font());
    FRecordingPage = std::move(Page);
    FPagePainter = std::move(Painter);
}

void TPrintPreview::ClosePageCanvas()
{
    if (!FPagePainter)
        return;
    FPagePainter->end();
    FPagePainter.reset();
    std::unique_ptr<QPicture> Page = std::move(FRecordingPage);
    if (!Page)
        throw EOutOfMemory(QStringLiteral("Not enough memory to create a new page"));
    Page->setBoundingRect(QRect(QPoint(0, 0), FPaperPixels));
    FPages.push_back(std::move(Page));
    if (FPages.size() == 1)
        ShowFirstPage();
}

void TPrintPreview::ShowFirstPage()
{
    FCurrentPage = 1;
    FPaper->show();
    FPaper->repaint();
}

void TPrintPreview::BeginDoc()
{
    if (FRecording)
        return;
    ClearPages();
    UpdateResolution();
    FRecording = true;
    if (OnBeginDoc)
        OnBeginDoc();
    NewPage();
}

void TPrintPreview::NewPage()
{
    if (!FRecording)
        return;
    if (FPagePainter) {
        ClosePageCanvas();
        if (OnChange)
            OnChange();
    }
    OpenPageCanvas();
    if (OnNewPage)
        OnNewPage();
}

void TPrintPreview::EndDoc()
{
    if (!FRecording)
        return;
    ClosePageCanvas();
    if (OnChange)
        OnChange();
    if (OnEndDoc)
        OnEndDoc();
    FRecording = false;
}

void TPrintPreview::ClearPages()
{
    if (FPagePainter) {
        FPagePainter->end();
        FPagePainter.reset();
    }
    FRecordingPage.reset();
    FPages.clear();
    FRecording = false;
    FCurrentPage = 0;
    if (!FDestroying) {
        FPaper->hide();
        if (OnChange)
            OnChange();
    }
}

QPainter *TPrintPreview::PageCanvas()
{
    if (FRecording && FPagePainter)
        return FPagePainter.get();
    return Printer().Canvas();
}

void TPrintPreview::SetCurrentPage(int Value)
{
    if (FPages.empty())
        return;
    Value = std::clamp(Value, 1, PageCount());
    if (Value == FCurrentPage)
        return;
    FCurrentPage = Value;
    FPaper->update();
    if (OnChange)
        OnChange();
}

const QPicture *TPrintPreview::Page(int Index) const
{
    return Index >= 1 && Index <= PageCount() ? FPages[Index - 1].get() : nullptr;
}

void TPrintPreview::PaintPage(TPaperPreview *, QPainter &Canvas, const QRect &PageRect)
{
    const QPicture *Current = Page(FCurrentPage);
    if (!Current || PageRect.isEmpty())
        return;
    QImage Bitmap(PageRect.size(), QImage::Format_RGB888);
    Bitmap.fill(Qt::white);
    {
        QPainter P(&Bitmap);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!FPaperPixels.isEmpty())
            P.scale(double(PageRect.width()) / FPaperPixels.width(),
                    double(PageRect.height()) / FPaperPixels.height());
        P.drawPicture(0, 0, *Current);
    }
    for (const TPaperStrip &Strip : PaperStrips(Bitmap.size(), PageRect))
        Canvas.drawImage(Strip.DestRect, Bitmap, Strip.SourceRect);
}
