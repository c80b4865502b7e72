// The view window's mouse tools: the scroll tool pans a large picture, the
// selection tool draws, moves and resizes one rectangle; crop, copy, cut,
// fill and the floating paste work on that rectangle.
#include "viewer/uView.h"

#include "core/uZyConfig.h"
#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyMsgBox.h"
#include "viewer/uCropDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

namespace {

// Corners to a rectangle whose far corner lies just outside it.
QRect Normalized(QPoint A, QPoint B)
{
    return QRect(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::abs(A.x() - B.x()), std::abs(A.y() - B.y()));
}

qint64 MonotonicMs()
{
    static QElapsedTimer Clock;
    if (!Clock.isValid())
        Clock.start();
    return Clock.elapsed();
}

QRect ToPicture(QPoint A, QPoint B, QSize Display, QSize Picture, bool CeilStart)
{
    const QRect Whole(QPoint(0, 0), Picture);
    if (Display.width() <= 0 || Display.height() <= 0)
        return Whole;
    const double Sx = double(Picture.width()) / Display.width();
    const double Sy = double(Picture.height()) / Display.height();
    // Halves round to the even neighbour.
    auto Start = [CeilStart](double V) { return CeilStart ? int(std::ceil(V)) : int(std::nearbyint(V)); };
    const int Left = std::max(Start(std::min(A.x(), B.x()) * Sx), 0);
    const int Top = std::max(Start(std::min(A.y(), B.y()) * Sy), 0);
    const int Right = std::min(int(std::max(A.x(), B.x()) * Sx), Picture.width());
    const int Bottom = std::min(int(std::max(A.y(), B.y()) * Sy), Picture.height());
    if (Right <= Left || Bottom <= Top)
        return Whole;
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

} // namespace

QRect SelectionToPicture(QPoint A, QPoint B, QSize Display, QSize Picture)
{
    return ToPicture(A, B, Display, Picture, false);
}

QRect SelectionToPictureCeil(QPoint A, QPoint B, QSize Display, QSize Picture)
{
    return ToPicture(A, B, Display, Picture, true);
}

QRect FixedSizeRect(QRect Rect, int Width, int Height, QSize Picture)
{
    Width = std::clamp(Width, 1, std::max(1, Picture.width()));
    Height = std::clamp(Height, 1, std::max(1, Picture.height()));
    auto Fit = [](int Start, int Span, int Limit) {
        // Start + Span must stay inside the picture.
        return Start + Span <= Limit ? Start : std::max(0, Limit - Span);
    };
    return QRect(Fit(Rect.left(), Width, Picture.width()), Fit(Rect.top(), Height, Picture.height()), Width, Height);
}

void TfmView::CreateSelectMenu()
{
    if (!TickCount)
        TickCount = MonotonicMs;
    MenuEdit->addSeparator();
    auto Add = [this](QAction *&Action, const char *Name, const char *Caption, const QKeySequence &Key) {
        Action = MenuEdit->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            Action->setShortcut(Key);
        return Action;
    };
    Add(MenuScrollTool, "MenuScrollTool", "滚动工具", QKeySequence());
    Add(MenuSelTool, "MenuSelTool", "选取工具", QKeySequence());
    ::SetTag(MenuScrollTool, 1);
    ::SetTag(MenuSelTool, 0);
    MenuScrollTool->setCheckable(true);
    MenuSelTool->setCheckable(true);
    Add(MenuSelFrmNormal, "MenuSelFrmNormal", "任意选取框(&N)", QKeySequence());
    Add(MenuSelFrmSize, "MenuSelFrmSize", "指定选取框(&F)", QKeySequence());
    ::SetTag(MenuSelFrmNormal, 0);
    ::SetTag(MenuSelFrmSize, 2);
    auto *Frames = new QActionGroup(this);
    for (QAction *Item : {MenuSelFrmNormal, MenuSelFrmSize}) {
        Item->setCheckable(true);
        Frames->addAction(Item);
    }
    MenuSelFrmNormal->setChecked(true);
    Add(MenuSelAll, "MenuSelAll", "全选", QKeySequence(Qt::CTRL | Qt::Key_A));
    MenuEdit->addSeparator();
    Add(MenuImageCrop, "MenuImageCrop", "裁剪", QKeySequence());
    Add(MenuImageCopy, "MenuImageCopy", "复制", QKeySequence(Qt::CTRL | Qt::Key_C));
    Add(MenuImageCut, "MenuImageCut", "剪切", QKeySequence(Qt::CTRL | Qt::Key_X));
    Add(MenuImagePaste, "MenuImagePaste", "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V));
    Add(MenuImageFill, "MenuImageFill", "填充", QKeySequence(Qt::SHIFT | Qt::Key_F));
    Add(MenuImageDelete, "MenuImageDelete", "删除", QKeySequence(Qt::SHIFT | Qt::Key_D));
    ::SetTag(MenuImageDelete, 1);
    Add(MenuDelPaste, "MenuDelPaste", "删除粘贴内容", QKeySequence(Qt::Key_D));

    connect(MenuScrollTool, &QAction::triggered, this, [this] { tBtnScrollClick(MenuScrollTool); });
    connect(MenuSelTool, &QAction::triggered, this, [this] { tBtnScrollClick(MenuSelTool); });
    connect(MenuSelFrmNormal, &QAction::triggered, this, [this] { MenuSelFrmNormalClick(MenuSelFrmNormal); });
    connect(MenuSelFrmSize, &QAction::triggered, this, [this] { MenuSelFrmNormalClick(MenuSelFrmSize); });
    connect(MenuSelAll, &QAction::triggered, this, [this] { MenuSelAllClick(); });
    connect(MenuImageCrop, &QAction::triggered, this, [this] { MenuImageCropClick(); });
    connect(MenuImageCopy, &QAction::triggered, this, [this] { MenuImageCopyClick(); });
    connect(MenuImageCut, &QAction::triggered, this, [this] { MenuImageCutClick(); });
    connect(MenuImagePaste, &QAction::triggered, this, [this] { MenuImagePasteClick(); });
    connect(MenuImageFill, &QAction::triggered, this, [this] { MenuImageDeleteClick(MenuImageFill); });
    connect(MenuImageDelete, &QAction::triggered, this, [this] { MenuImageDeleteClick(MenuImageDelete); });
    connect(MenuDelPaste, &QAction::triggered, this, [this] { MenuDelPasteClick(); });
    // The crop button opens the crop dialog on the shown picture.
    connect(tBtnCrop, &QAction::triggered, this, [this] {
        if (!HasStillPicture())
            return;
        CommitFloatingPaste();
        TBitmap &Picture = Image1->Picture().Bitmap();
        if (!ShowCropDialog(Picture))
            return;
        RemoveSelection();
        Image1->InvalidateCache();
        PushUndoStep(UndoList, Picture, 0);
        ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
    });
}

void TfmView::tBtnScrollClick(QObject *Sender)
{
    if (!HasStillPicture()) {
        if (OvixConfig.SelMode != 1)
            return;
        Sender = tBtnScroll;
    }
    bool WantSelect = OvixConfig.SelMode == 1;
    if (Sender == MenuScrollTool || Sender == MenuSelTool)
        WantSelect = GetTag(Sender) == 0;
    else if (Sender == tBtnScroll)
        WantSelect = false;
    else if (Sender == tBtnSel)
        WantSelect = true;
    if (Sender && (OvixConfig.SelMode == 1) == WantSelect) {
        tBtnScroll->setChecked(!WantSelect);
        tBtnSel->setChecked(WantSelect);
        return;
    }
    if (!WantSelect) {
        RemoveSelection();
        CommitFloatingPaste();
        SetSelectionTool(false);
        PaintBox1->setGeometry(QRect(QPoint(0, 0), ScrollBoxContent->size()));
    } else {
        SetSelectionTool(true);
        SelectionOptions.Mode = skFree;
    }
}

void TfmView::CreateSelection(QPoint Start, QPoint End)
{
    RemoveSelection();
    const QSize Layer = PaintBox1->size();
    End.setX(std::clamp(End.x(), 0, Layer.width()));
    End.setY(std::clamp(End.y(), 0, Layer.height()));
    // The rectangle trims a ratio selection to its ratio.
    Selection = std::make_unique<TRectangle>(Start, End, PaintBox1, SelectionOptions);
    Selection->Select();
    HasSelection = true;
    TakeSelectionCorners();
    PaintBox1->update();
}

void TfmView::RemoveSelection()
{
    Selection.reset();
    if (!HasSelection)
        return;
    HasSelection = false;
    PaintBox1->update();
    SelectionOptions.Mode = skFree;
    MenuSelFrmNormal->setChecked(true);
}

void TfmView::TakeSelectionCorners()
{
    if (!Selection)
        return;
    SelStart = Selection->StartPoint;
    SelEnd = Selection->EndPoint;
}

void TfmView::SyncSelection()
{
    if (!HasSelection) {
        Selection.reset();
        return;
    }
    const QPoint Start(std::min(SelStart.x(), SelEnd.x()), std::min(SelStart.y(), SelEnd.y()));
    const QPoint End(std::max(SelStart.x(), SelEnd.x()), std::max(SelStart.y(), SelEnd.y()));
    if (!Selection || Selection->Options().Mode != SelectionOptions.Mode) {
        Selection = std::make_unique<TRectangle>(Start, End, PaintBox1, SelectionOptions);
        Selection->Select();
    } else if (Selection->StartPoint != Start || Selection->EndPoint != End) {
        // Scaled by the zoom: the body keeps the ratio, centred.
        Selection->ActiveHandle = 8;
        Selection->SetCorners(Start, End, PaintBox1->rect());
    }
    TakeSelectionCorners();
}

bool TfmView::GetSelectionRect(QRect &Rect) const
{
    const TPicture &Picture = Image1->Picture();
    const QSize Size(Picture.Width(), Picture.Height());
    Rect = HasSelection ? SelectionToPicture(SelStart, SelEnd, PaintBox1->size(), Size) : QRect(QPoint(0, 0), Size);
    return true;
}

void TfmView::ShowSelectionSize(int Width, int Height)
{
    Panel_7->setText(QStringLiteral("选取范围：%1 x %2").arg(Width).arg(Height));
}

void TfmView::ScrollViewBy(int Dx, int Dy)
{
    QScrollBar *H = ScrollBoxView->horizontalScrollBar();
    QScrollBar *V = ScrollBoxView->verticalScrollBar();
    H->setValue(H->value() - Dx);
    V->setValue(V->value() - Dy);
    Image1->update();
    ImagePaste->update();
}

void TfmView::PaintSelection()
{
    // The rubber band while drawing: a dotted line that inverts what lies
    // under it, so it shows on any picture.
    if (MouseState == 1 && !HasSelection) {
        QPainter Painter(PaintBox1);
        Painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        QPen Pen(QColor(255, 128, 64));
        Pen.setStyle(Qt::DotLine);
        Painter.setPen(Pen);
        Painter.drawRect(Normalized(SelStart, SelEnd));
        return;
    }
    SyncSelection();
    if (Selection) {
        TCanvas Canvas(PaintBox1);
        Selection->Refresh(Canvas);
    }
}

void TfmView::LblMoveImageMouseDown(Qt::MouseButton Button, QPoint Pos, QPoint ScreenPos, qint64 When)
{
    FSavedStatus = Panel_7->text();
    if (Button != Qt::LeftButton)
        return;
    CommitFloatingPaste();
    if (OvixConfig.SelMode == 1) {
        FPressPos = Pos;
        MouseState = 1;
        SyncSelection();
        if (Selection) {
            // Handles resize, the inside moves, outside starts a new selection.
            const QSize Picture(Image1->Picture().Width(), Image1->Picture().Height());
            const QRect P = SelectionToPicture(SelStart, SelEnd, PaintBox1->size(), Picture);
            ShowSelectionSize(P.width(), P.height());
            if (Selection->SelectHandleAt(Pos)) {
                MouseState = 3;
                Selection->DragWithin(PaintBox1->rect(), Pos);
                TakeSelectionCorners();
            } else if (Selection->ContainsPoint(Pos)) {
                MouseState = 2;
            } else {
                RemoveSelection();
            }
        }
        if (MouseState == 1) {
            SelStart = SelEnd = Pos;
            FPressTick = When < 0 ? TickCount() : When;
        }
        return;
    }
    const QSize Box = ViewBoxSize();
    if (Image1->width() > Box.width() || Image1->height() > Box.height()) {
        PanActive = true;
        PanLast = ScreenPos;
    }
}

void TfmView::LblMoveImageMouseMove(QPoint Pos, QPoint ScreenPos)
{
    // Scrolls the box so that the span (layer pixels) comes into view on the
    // sides it moves toward: DirX, DirY -1 left/up, 1 right/down, 0 none.
    auto AutoScroll = [this](QRect Span, int DirX, int DirY) {
        Span = Span.intersected(QRect(QPoint(0, 0), PaintBox1->size()));
        const QPoint TopLeft = PaintBox1->mapTo(ScrollBoxView->viewport(), Span.topLeft());
        const QSize Box = ScrollBoxView->viewport()->size();
        int Dx = 0, Dy = 0;
        if (DirX < 0 && TopLeft.x() < 0)
            Dx = -TopLeft.x();
        else if (DirX > 0 && TopLeft.x() + Span.width() > Box.width())
            Dx = Box.width() - TopLeft.x() - Span.width();
        if (DirY < 0 && TopLeft.y() < 0)
            Dy = -TopLeft.y();
        else if (DirY > 0 && TopLeft.y() + Span.height() > Box.height())
            Dy = Box.height() - TopLeft.y() - Span.height();
        if (Dx != 0 || Dy != 0)
            ScrollViewBy(Dx, Dy);
    };
    if (OvixConfig.SelMode == 1) {
        const QSize Picture(Image1->Picture().Width(), Image1->Picture().Height());
        switch (MouseState) {
        case 1: {
            // Drawing and resizing scroll toward the top and left only.
            AutoScroll(QRect(Pos, QSize(1, 1)), -1, -1);
            SelEnd = Pos;
            const QRect R = SelectionToPictureCeil(FPressPos, Pos, PaintBox1->size(), Picture);
            ShowSelectionSize(R.width(), R.height());
            PaintBox1->update();
            break;
        }
        case 2: {
            SyncSelection();
            if (!Selection)
                break;
            // Ratio and fixed-size selections stay on the layer.
            const QPoint Delta = Pos - FPressPos;
            Selection->MoveWithin(PaintBox1->rect(), Delta.x(), Delta.y());
            TakeSelectionCorners();
            AutoScroll(Normalized(SelStart, SelEnd), Delta.x() < 0 ? -1 : Delta.x() > 0 ? 1 : 0,
                       Delta.y() < 0 ? -1 : Delta.y() > 0 ? 1 : 0);
            FPressPos = Pos;
            PaintBox1->update();
            break;
        }
        case 3: {
            SyncSelection();
            if (!Selection)
                break;
            AutoScroll(QRect(Pos, QSize(1, 1)), -1, -1);
            const QPoint P(std::clamp(Pos.x(), 0, PaintBox1->width()), std::clamp(Pos.y(), 0, PaintBox1->height()));
            Selection->DragWithin(PaintBox1->rect(), P);
            TakeSelectionCorners();
            const QRect R = SelectionToPicture(SelStart, SelEnd, PaintBox1->size(), Picture);
            ShowSelectionSize(R.width(), R.height());
            PaintBox1->update();
            break;
        }
        default:
            SyncSelection();
            if (Selection) {
                PaintBox1->setCursor(Selection->CursorAt(Pos));
            } else if (Picture.width() > 0 && PaintBox1->width() > 0 && PaintBox1->height() > 0) {
                const int X = std::clamp(int(std::lround(double(Pos.x()) * Picture.width() / PaintBox1->width())), 0,
                                         Picture.width() - 1);
                const int Y = std::clamp(int(std::lround(double(Pos.y()) * Picture.height() / PaintBox1->height())),
                                         0, Picture.height() - 1);
                const QColor C = QColor::fromRgb(Image1->Picture().Bitmap().ToQImage().pixel(X, Y));
                Panel_7->setText(QStringLiteral("X:%1, Y:%2, 红:%3, 绿:%4, 蓝:%5, 亮度:%6")
                                     .arg(X)
                                     .arg(Y)
                                     .arg(C.red())
                                     .arg(C.green())
                                     .arg(C.blue())
                                     .arg((C.red() + C.green() + C.blue()) / 3));
                PaintBox1->setCursor(Qt::CrossCursor);
            }
            break;
        }
        return;
    }
    if (PanActive) {
        QPoint D = ScreenPos - PanLast;
        const QRect Shown = ShownRect();
        const QSize Box = ViewBoxSize();
        const int NewLeft = Shown.left() + D.x(), NewTop = Shown.top() + D.y();
        if (NewLeft > 0 || NewLeft < Box.width() - Shown.width())
            D.setX(0);
        if (NewTop > 0 || NewTop < Box.height() - Shown.height())
            D.setY(0);
        PanLast = ScreenPos;
        ScrollViewBy(D.x(), D.y());
    }
}

void TfmView::LblMoveImageMouseUp(QPoint Pos, qint64 When)
{
    PanActive = false;
    if (!FSavedStatus.isNull())
        Panel_7->setText(FSavedStatus);
    if (OvixConfig.SelMode != 1) {
        MouseState = 0;
        return;
    }
    if (MouseState == 1) {
        // A quick release is a click: no selection.
        if ((When < 0 ? TickCount() : When) - FPressTick > 100) {
            const QPoint End(std::clamp(Pos.x(), 0, PaintBox1->width()), std::clamp(Pos.y(), 0, PaintBox1->height()));
            if (End.x() != FPressPos.x() && End.y() != FPressPos.y())
                CreateSelection(FPressPos, End);
            else
                HasSelection = false;
        } else {
            HasSelection = false;
        }
        PaintBox1->update();
    } else if (MouseState == 2 || MouseState == 3) {
        TakeSelectionCorners();
        PaintBox1->update();
    }
    MouseState = 0;
}

bool TfmView::LayerEvent(QObject *Watched, QEvent *Event)
{
    if (Watched == PaintBox1 && Event->type() == QEvent::Paint) {
        PaintSelection();
        return true;
    }
    if (Watched == ScrollBoxView->viewport() && Event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(Event));
        return true;
    }
    const bool Layer = Watched == PaintBox1 || Watched == Image1 || Watched == ImageGif;
    const bool Paste = Watched == ImagePaste;
    const bool Back = Watched == ScrollBoxView->viewport() || Watched == ScrollBoxContent;
    if (!Layer && !Paste && !Back)
        return false;
    auto *Mouse = dynamic_cast<QMouseEvent *>(Event);
    if (!Mouse)
        return false;
    const QPoint Screen = Mouse->globalPosition().toPoint();
    if (Paste) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (Mouse->button() == Qt::LeftButton) {
                PanActive = true;
                PanLast = Screen;
            }
            return true;
        case QEvent::MouseMove:
            if (PanActive) {
                const QPoint D = Screen - PanLast;
                const QRect Picture = Image1->geometry();
                QRect R = ImagePaste->geometry();
                const QRect MovedX = R.translated(D.x(), 0), MovedY = R.translated(0, D.y());
                if (MovedX.left() >= Picture.left() && MovedX.right() <= Picture.right())
                    R = MovedX;
                if (MovedY.top() >= Picture.top() && MovedY.bottom() <= Picture.bottom())
                    R.moveTop(MovedY.top());
                ImagePaste->move(R.topLeft());
                PanLast = Screen;
            }
            return true;
        case QEvent::MouseButtonRelease:
            PanActive = false;
            return true;
        default:
            return false;
        }
    }
    if (Back) {
        if (Event->type() == QEvent::MouseButtonPress && Mouse->button() == Qt::LeftButton &&
            OvixConfig.SelMode == 1) {
            CommitFloatingPaste();
            RemoveSelection();
            return true;
        }
        return false;
    }
    // Layer points: the picture's own pixels on screen.
    const QPoint Pos = Watched == PaintBox1 ? Mouse->position().toPoint()
                                            : static_cast<QWidget *>(Watched)->mapTo(PaintBox1->parentWidget(),
                                                                                     Mouse->position().toPoint()) -
                                                  PaintBox1->pos();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        LblMoveImageMouseDown(Mouse->button(), Pos, Screen, qint64(Mouse->timestamp()));
        return true;
    case QEvent::MouseMove:
        LblMoveImageMouseMove(Pos, Screen);
        return true;
    case QEvent::MouseButtonRelease:
        LblMoveImageMouseUp(Pos, qint64(Mouse->timestamp()));
        return true;
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

void TfmView::MenuSelFrmNormalClick(QObject *Sender)
{
    if (!HasStillPicture())
        return;
    const TPicture &Picture = Image1->Picture();
    int Kind = int(SelectionOptions.Mode), W = Picture.Width(), H = Picture.Height();
    const bool SizeItem = GetTag(Sender) == 2;
    if (SizeItem && !ShowSelectionSizeDialog(Kind, W, H))
        return;
    if (MenuSelFrmSize->isChecked() && Sender == MenuSelFrmNormal)
        RemoveSelection();
    tBtnScrollClick(nullptr);
    if (!SizeItem || OvixConfig.SelMode != 1)
        return;
    RemoveSelection();
    MenuSelFrmSize->setChecked(true);
    SelectionOptions.Mode = uint32_t(Kind);
    if (Kind == skRatio) {
        SelectionOptions.Ratio = H > 0 ? double(W) / H : 1.0;
        CreateSelection(QPoint(0, 0), QPoint(PaintBox1->width(), PaintBox1->height()));
    } else {
        SelectionOptions.FixedWidth = W / 100;
        SelectionOptions.FixedHeight = H / 100;
        const double S = Picture.Width() > 0 ? double(PaintBox1->width()) / Picture.Width() : 1.0;
        CreateSelection(QPoint(0, 0), QPoint(int(std::lround(SelectionOptions.FixedWidth * S)),
                                             int(std::lround(SelectionOptions.FixedHeight * S))));
    }
}

void TfmView::MenuSelAllClick()
{
    if (OvixConfig.SelMode == 1 && HasStillPicture())
        CreateSelection(QPoint(0, 0), QPoint(PaintBox1->width(), PaintBox1->height()));
}

void TfmView::MenuImageCropClick()
{
    if (!HasStillPicture())
        return;
    if (OvixConfig.SelMode == 1 && !HasSelection) {
        const int W = PaintBox1->width(), H = PaintBox1->height();
        CreateSelection(QPoint(int(std::lround(W / 6.0)), int(std::lround(H / 6.0))),
                        QPoint(int(std::lround(W * 5 / 6.0)), int(std::lround(H * 5 / 6.0))));
        return;
    }
    if (!HasSelection)
        return;
    TBitmap &Picture = Image1->Picture().Bitmap();
    QRect R;
    GetSelectionRect(R);
    if (SelectionOptions.Mode == skFixed)
        R = FixedSizeRect(R, SelectionOptions.FixedWidth, SelectionOptions.FixedHeight,
                          QSize(Picture.Width(), Picture.Height()));
    // A picture with alpha keeps it.
    const bool Alpha = Picture.PixelFormat() == pf32bit && Picture.AlphaFormat() != afIgnored;
    const QImage Part = Picture.ToQImage().copy(R);
    Picture.FromQImage(Part.convertToFormat(Alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888));
    if (Alpha)
        Picture.SetAlphaFormat(afDefined);
    Image1->InvalidateCache();
    RemoveSelection();
    PushUndoStep(UndoList, Picture, 0);
    ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
}

bool TfmView::CopySelectionToClipboard()
{
    if (!FrameFlash1->isHidden() || !ImageProc)
        return false;
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (Picture.Empty())
        return false;
    TBitmap Copy;
    QRect R;
    GetSelectionRect(R);
    if (!ImageGif->isHidden() && GifMovie)
        Copy.FromQImage(GifMovie->currentImage().convertToFormat(QImage::Format_BGR888));
    else
        Copy.FromQImage(Picture.ToQImage().copy(R));
    BlendOverWhite(Copy);
    Copy.SetPixelFormat(pf24bit);
    if (!ImageProc->CopyToClipboard(Copy)) {
        ShowInfoBox(QStringLiteral("复制失败：复制到剪贴板的图片尺寸太大！"));
        return false;
    }
    return true;
}

void TfmView::MenuImageCutClick()
{
    if (CopySelectionToClipboard())
        MenuImageDeleteClick(MenuImageDelete);
}

void TfmView::MenuImageDeleteClick(QObject *Sender)
{
    if (!HasStillPicture())
        return;
    TBitmap &Picture = Image1->Picture().Bitmap();
    QRect R;
    GetSelectionRect(R);
    TColor Color = clWhite;
    if (GetTag(Sender) != 1 && !PickColor(Picture.Canvas().Brush.Color, Color))
        return;
    Picture.Canvas().Brush.Color = Color;
    Picture.Canvas().Brush.Style = bsSolid;
    Picture.Canvas().FillRect(R);
    Image1->InvalidateCache();
    Image1->update();
    PushUndoStep(UndoList, Picture, 0);
}

void TfmView::MenuImagePasteClick()
{
    if (!HasStillPicture() || !ImageProc)
        return;
    QPoint Place = HasSelection ? QPoint(std::min(SelStart.x(), SelEnd.x()), std::min(SelStart.y(), SelEnd.y()))
                                : QPoint(std::max(Image1->x(), 0), std::max(Image1->y(), 0));
    ImagePaste->Clear();
    if (!ClipboardHasPicture())
        return;
    TBitmap &Pasted = ImagePaste->Picture().Bitmap();
    if (!ImageProc->PasteFromClipboard(Pasted) || Pasted.Empty()) {
        ImagePaste->Clear();
        ShowInfoBox(QStringLiteral("粘贴失败：粘贴的图像尺寸太大！"));
        return;
    }
    const TPicture &Picture = Image1->Picture();
    const double Scale = Picture.Width() > 0 ? double(Image1->width()) / Picture.Width() : 1.0;
    const QSize Size(int(std::lround(Pasted.Width() * Scale)), int(std::lround(Pasted.Height() * Scale)));
    if (HasSelection) {
        Place.setX(std::max(0, std::min(Place.x(), PaintBox1->width() - Size.width())));
        Place.setY(std::max(0, std::min(Place.y(), PaintBox1->height() - Size.height())));
        Place += PaintBox1->pos();
        RemoveSelection();
    }
    ImagePaste->InvalidateCache();
    ImagePaste->setGeometry(QRect(Place, Size));
    ImagePaste->show();
    ImagePaste->raise();
    if (Size.width() >= Image1->width() && Size.height() >= Image1->height())
        CommitFloatingPaste();
    else
        ImagePaste->update();
}

void TfmView::MenuDelPasteClick()
{
    ImagePaste->Clear();
    ImagePaste->hide();
}

void TfmView::CommitFloatingPaste()
{
    const bool Holds = !ImagePaste->isHidden() && !ImagePaste->Picture().Bitmap().Empty();
    ImagePaste->hide();
    if (!Holds)
        return;
    TBitmap &Picture = Image1->Picture().Bitmap();
    TBitmap &Pasted = ImagePaste->Picture().Bitmap();
    if (Image1->width() <= 0 || Image1->height() <= 0)
        return;
    const int X = int(double(ImagePaste->x() - Image1->x()) * Picture.Width() / Image1->width());
    const int Y = int(double(ImagePaste->y() - Image1->y()) * Picture.Height() / Image1->height());
    // The paste flattens the picture: its transparent parts over white.
    BlendOverWhite(Picture);
    QImage Target = Picture.ToQImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter Painter(&Target);
        Painter.drawImage(QPoint(X, Y), Pasted.ToQImage());
    }
    Picture.FromQImage(Target.convertToFormat(QImage::Format_BGR888));
    ImagePaste->Clear();
    Image1->InvalidateCache();
    Image1->update();
    PushUndoStep(UndoList, Picture, 0);
}
