// Painting of the file list's items: the thumbnail cell (background, picture
// or icon, small icon, border or focus mark, detail strip), the colours of
// highlighted picture types in every style, the detail texts, and the large
// picture hint over picture files.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/ThumbThread.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/MyZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <cmath>
#include <cstdlib>

// A hint window that shows a bitmap instead of text.
class TBitmapHint : public QWidget {
public:
    explicit TBitmapHint(QWidget *Parent) : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        FHide.setSingleShot(true);
        QObject::connect(&FHide, &QTimer::timeout, this, &QWidget::hide);
    }
    // Shown with its top-left corner at TopLeft, 2 pixels narrower and lower
    // than the bitmap; hides after HideMs.
    void ActivateHint(const QPoint &TopLeft, const QImage &Bitmap, const QString &Caption, int HideMs)
    {
        FBitmap = Bitmap;
        setToolTip(QString());
        setWindowTitle(Caption);
        setGeometry(QRect(TopLeft, QSize(std::max(1, Bitmap.width() - 2), std::max(1, Bitmap.height() - 2))));
        show();
        raise();
        update();
        FHide.start(HideMs);
    }
    const QImage &Bitmap() const { return FBitmap; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.drawImage(0, 0, FBitmap);
    }

private:
    QImage FBitmap;
    QTimer FHide;
};

namespace {

// The last file a picture hint was made for, program-wide.
QString GHintFile;

constexpr TColor HintBackColor = 6314576;

QColor Colour(TColor C) { return TColorToQColor(C); }

// Lower-case text from the last "." of the name ("" when none).
QString ExtOf(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf('.');
    return Dot > FileName.lastIndexOf('/') ? FileName.mid(Dot).toLower() : QString();
}

QString SizePart(qint64 Size, int Width)
{
    const QString Ideographic = QStringLiteral("\u3000");
    if (Size < 1024)
        return Width <= 90 ? QStringLiteral(" 1K") : Width <= 110 ? QStringLiteral("  1KB") : Ideographic + "1 KB";
    if (Size < 1048576) {
        if (Width <= 90)
            return QStringLiteral(" %1K").arg(Size / 1024);
        if (Width <= 110)
            return QStringLiteral("  %1KB").arg(Size / 1024);
        // Whole kilobytes as the status bar counts them, so both show the same number.
        return Ideographic + QStringLiteral("%1 KB").arg(Size / 1024);
    }
    const double M = double(Size) / 1048576;
    if (Width <= 90)
        return QString::asprintf(" %.1fM", M);
    if (Width <= 110)
        return QString::asprintf("  %.1fMB", M);
    return Ideographic + QString::asprintf("%.2f MB", M);
}

// Edges of the border kinds: light and dark lines, outer then inner.
void DrawEdge(QPainter &P, const QRect &R, QColor TopLeft, QColor BottomRight)
{
    P.setPen(TopLeft);
    P.drawLine(R.topLeft(), R.topRight());
    P.drawLine(R.topLeft(), R.bottomLeft());
    P.setPen(BottomRight);
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomRight());
}

void DrawThumbBorder(QPainter &P, const QRect &Cell, TThumbnailBorder Border)
{
    const QColor Light = Colour(clBtnHighlight), Shadow = Colour(clBtnShadow), Dark = Colour(cl3DDkShadow),
                 Face = Colour(clBtnFace);
    const QRect Outer = Cell.adjusted(0, 0, -1, -1), Inner = Outer.adjusted(1, 1, -1, -1);
    switch (Border) {
    case tbNone: break;
    case tbRaised: DrawEdge(P, Outer, Light, Shadow); break;
    case tbDoubleRaised:
        DrawEdge(P, Outer, Face, Dark);
        DrawEdge(P, Inner, Light, Shadow);
        break;
    case tbSunken: DrawEdge(P, Outer, Shadow, Light); break;
    case tbDoubleSunken:
        DrawEdge(P, Outer, Shadow, Light);
        DrawEdge(P, Inner, Dark, Face);
        break;
    case tbBumped:
        DrawEdge(P, Outer, Light, Shadow);
        DrawEdge(P, Inner, Shadow, Light);
        break;
    case tbEtched:
        DrawEdge(P, Outer, Shadow, Light);
        DrawEdge(P, Inner, Light, Shadow);
        break;
    case tbFramed:
        P.setPen(Face);
        P.setBrush(Qt::NoBrush);
        P.drawRect(Outer);
        break;
    }
}

} // namespace

// ---------------------------------------------------------------- colours

bool TCustomVirtualExplorerListviewEx::IsHighlightedExtension(const QString &FileName) const
{
    const QString Ext = ExtOf(FileName);
    return !Ext.isEmpty() && !FExtensionsExclusionList.Contains(Ext) && FExtensionsList.Contains(Ext);
}

TColor TCustomVirtualExplorerListviewEx::HighlightColorOf(const QString &FileName) const
{
    const QString Ext = ExtOf(FileName);
    return Ext.isEmpty() || FExtensionsExclusionList.Contains(Ext) ? clNone : FExtensionsList.Color(Ext);
}

QColor TCustomVirtualExplorerListviewEx::ItemHighlightColor(const TExplorerNode *Node) const
{
    if (!Node || Node->NS.Folder)
        return QColor();
    const TThumbsOptions &O = *FThumbsOptions;
    if (O.Highlight() == thSingleColor && IsHighlightedExtension(Node->NS.FullPath))
        return Colour(O.HighlightColor());
    if (O.Highlight() == thMultipleColors) {
        const TColor C = HighlightColorOf(Node->NS.FullPath);
        if (C != clNone)
            return Colour(C);
    }
    return QColor();
}

QColor TCustomVirtualExplorerListviewEx::ItemTextColor(const TExplorerNode *Node, QColor Beneath) const
{
    QColor Text;
    if (FOptions & toNoUseVETColorsProp)
        Text = palette().color(QPalette::Text);
    else if (GetFileTypeCode(WideToAnsiPath(Node->NS.FullPath)) == 29)
        Text = Colour(Colors.CompressedTextColor);
    else
        Text = Colour(Node->NS.Folder ? Colors.FolderTextColor : Colors.FileTextColor);
    // A caption too close to what it is drawn on turns black or white.
    if (!Beneath.isValid())
        Beneath = ItemHighlightColor(Node);
    if (!Beneath.isValid())
        Beneath = Colour(FColor);
    if (std::abs(qGray(Text.rgb()) - qGray(Beneath.rgb())) < 96)
        Text = qGray(Beneath.rgb()) >= 128 ? QColor(Qt::black) : QColor(Qt::white);
    return Text;
}

// ---------------------------------------------------------------- detail texts

bool TCustomVirtualExplorerListviewEx::DoThumbsGetDetails(TExplorerNode *Node, bool HintDetails, QString &Details)
{
    Details.clear();
    if (!Node)
        return false;
    const TNamespace &NS = Node->NS;
    QString Dimensions;
    qint64 S = 0;
    if (NS.HostPictureHeight != 0) {
        if (NS.HostPictureHeight == 999999) {
            S = NS.Folder ? 0 : NS.Size;
        } else if (!NS.Folder) {
            Dimensions = QStringLiteral("%1x%2").arg(NS.HostPictureWidth).arg(NS.HostPictureHeight);
            S = -1;
        }
    } else if (!NS.Folder) {
        const TThumbsCacheItem *Item =
            Node->Thumb.State == 2 ? FThumbsOptions->CacheOptions().Cache.Read(Node->Thumb.CachePos) : nullptr;
        if (Item && Item->PictureWidth > 0 && Item->PictureHeight > 0)
            Dimensions = QStringLiteral("%1x%2").arg(Item->PictureWidth).arg(Item->PictureHeight);
        S = NS.Size; // the whole 64-bit size
    }
    QString SizeText;
    if (S == -1)
        SizeText = QStringLiteral("  ") + NS.HostExtraText;
    else if (S > 0)
        SizeText = SizePart(S, FThumbsOptions->Width());
    QString Date;
    if (NS.FileSystem && NS.LastWriteMs != 0) {
        Date = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), DateTimeFromQ(NS.LastWrite()));
        Date = Date.left(Date.lastIndexOf(':'));
    }
    if (!Dimensions.isEmpty() || !SizeText.isEmpty() || !Date.isEmpty())
        Details = Dimensions + SizeText + '\r' + Date;
    if (OnThumbsGetDetails)
        OnThumbsGetDetails(this, Node, HintDetails, Details);
    return true;
}

// ---------------------------------------------------------------- the cell

void TCustomVirtualExplorerListviewEx::DrawThumbBackground(QPainter &Canvas, const QRect &Cell, TExplorerNode *Node,
                                                           bool Selected, bool Editing, QColor &Brush)
{
    if (Selected && !Editing)
        Brush = Colour(FListView->hasFocus() ? Colors.FocusedSelectionColor : Colors.UnfocusedSelectionColor);
    if (Node->Thumb.State == 2 || FThumbsOptions->BorderOnFiles())
        Canvas.fillRect(Cell, Brush);
}

void TCustomVirtualExplorerListviewEx::DrawItemIcon(QPainter &Canvas, TExplorerNode *Node, const QRect &Area, int Side,
                                                    bool SelectedFocused)
{
    const QRect R(Area.left() + (Area.width() - Side) / 2, Area.top() + (Area.height() - Side) / 2, Side, Side);
    NodeIcon(Node).paint(&Canvas, R);
    QColor Blend;
    if (Node->NS.Ghosted() || IsCutMarked(Node))
        Blend = Colour(FColor);
    else if (SelectedFocused && !(FViewStyle == vsxThumbs && FThumbsOptions->BorderOnFiles()))
        Blend = Colour(clHighlight);
    if (Blend.isValid()) {
        // A 25 % blend over the icon's own pixels.
        QImage Mask = NodeIcon(Node).pixmap(Side, Side).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage Tint(Mask.size(), QImage::Format_ARGB32);
        Tint.fill(Blend);
        QPainter T(&Tint);
        T.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        T.drawImage(0, 0, Mask);
        T.end();
        Canvas.save();
        Canvas.setOpacity(0.25);
        Canvas.drawImage(R, Tint);
        Canvas.restore();
    }
}

void TCustomVirtualExplorerListviewEx::DrawThumbContent(QPainter &Canvas, TExplorerNode *Node,
                                                        const QRect &PictureRect, const QRect &DetailsRect,
                                                        bool SelectedFocused)
{
    const TThumbsOptions &O = *FThumbsOptions;
    if (O.Details() && DetailsRect.height() > 0) {
        QString Text;
        DoThumbsGetDetails(Node, false, Text);
        if (!Text.isEmpty()) {
            QFont F = Canvas.font();
            F.setPointSize(8);
            Canvas.setFont(F);
            Canvas.setPen(SelectedFocused ? Colour(clHighlightText) : Colour(Colors.FileTextColor));
            if (SelectedFocused)
                Canvas.fillRect(DetailsRect, Colour(clHighlight));
            Text.replace('\r', '\n');
            Canvas.drawText(DetailsRect, Qt::AlignCenter, Text);
        }
    }
    if (Node->Thumb.State == 2) {
        QImage Picture;
        bool Have = false;
        if (OnThumbsCacheItemRead) {
            bool DoDefault = true;
            OnThumbsCacheItemRead(this, Node->NS.FullPath, Picture, DoDefault);
            Have = !DoDefault && !Picture.isNull();
            if (!DoDefault && Picture.isNull())
                return;
        }
        if (!Have && !FThumbsOptions->CacheOptions().Cache.ReadThumbnail(Node->Thumb.CachePos, Picture))
            return;
        if (Picture.isNull())
            return;
        Canvas.drawImage(PictureRect.left() + (PictureRect.width() - Picture.width()) / 2,
                         PictureRect.top() + (PictureRect.height() - Picture.height()) / 2, Picture);
        return;
    }
    const int Side = O.ShowXLIcons() && O.Width() >= 48 && O.Height() >= 48 ? 48 : 32;
    DrawItemIcon(Canvas, Node, PictureRect, Side, SelectedFocused);
}

void TCustomVirtualExplorerListviewEx::DrawThumbFrame(QPainter &Canvas, const QRect &Cell, TExplorerNode *Node,
                                                      bool Focused)
{
    if (Node->Thumb.State != 2 && !FThumbsOptions->BorderOnFiles())
        return;
    if (Focused && FListView->hasFocus()) {
        QPen Pen(Qt::black, 1, Qt::DotLine);
        Canvas.setPen(Pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setBackground(Qt::white);
        Canvas.setBackgroundMode(Qt::OpaqueMode);
        Canvas.drawRect(Cell.adjusted(0, 0, -1, -1));
        Canvas.setBackgroundMode(Qt::TransparentMode);
        return;
    }
    DrawThumbBorder(Canvas, Cell, FThumbsOptions->Border());
}

void TCustomVirtualExplorerListviewEx::DrawThumbCell(QPainter *Canvas, const QStyleOptionViewItem &Option, int Index)
{
    TExplorerNode *Node = GetChildByIndex(Index);
    if (!Node)
        return;
    try {
        const TThumbsOptions &O = *FThumbsOptions;
        const QSize CellSize = ThumbCellSize();
        const QPoint Origin(Option.rect.left() + (Option.rect.width() - CellSize.width()) / 2, Option.rect.top() + 2);
        const QRect Cell(QPoint(0, 0), CellSize);
        const int D = O.Details() ? O.DetailsHeight() : 0;
        const QRect PictureRect(0, 0, Cell.width(), Cell.height() - D);
        const QRect DetailsRect(0, PictureRect.bottom() + 1, Cell.width(), D);
        const bool Selected = Option.state & QStyle::State_Selected;
        const bool Editing = ListView()->EditIndex() == Index;
        const bool SelectedFocused = Selected && FListView->hasFocus();
        const bool Focused = FListView->currentIndex().row() == Index;

        // The cell is composed off screen and drawn in one operation.
        QImage Bitmap(CellSize, QImage::Format_RGB32);
        Bitmap.fill(Colour(FColor));
        QColor Brush = ItemHighlightColor(Node);
        if (!Brush.isValid())
            Brush = Colour(FColor);
        {
            QPainter P(&Bitmap);
            P.setFont(Option.font);
            PThumbnailData Data = &Node->Thumb;
            DrawThumbBackground(P, Cell, Node, Selected, Editing, Brush);
            if (DoThumbsDrawBefore(&P, Index, Data, PictureRect, DetailsRect))
                DrawThumbContent(P, Node, PictureRect, DetailsRect, SelectedFocused);
            if (DoThumbsDrawAfter(&P, Index, Data, PictureRect, DetailsRect)) {
                if (O.ShowSmallIcon() && Data->State == 2)
                    NodeIcon(Node).paint(&P, QRect(PictureRect.width() - 16 - 2, 2, 16, 16));
                DrawThumbFrame(P, Cell, Node, Focused);
            }
            if (Node->CheckBox) {
                QStyleOptionViewItem Box;
                Box.initFrom(FListView);
                Box.rect = QRect(4, 4, 16, 16);
                Box.state = QStyle::State_Enabled | (Node->Checked ? QStyle::State_On : QStyle::State_Off);
                style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Box, &P, FListView);
            }
        }
        Canvas->save();
        if (Node->NS.Ghosted() || IsCutMarked(Node))
            Canvas->setOpacity(0.5);
        Canvas->drawImage(Origin, Bitmap);
        Canvas->restore();

        // The caption under the cell, as the list view draws it.
        if (!ListView()->HideCaptions() && !Editing) {
            const int Top = Origin.y() + CellSize.height() + 2;
            const QRect TextRect(Option.rect.left() + 2, Top, Option.rect.width() - 4, Option.rect.bottom() - Top);
            if (Selected)
                Canvas->fillRect(TextRect, Option.palette.color(QPalette::Highlight));
            // The caption lies on the list, below the cell that carries the highlight.
            Canvas->setPen(Selected ? Option.palette.color(QPalette::HighlightedText)
                                    : ItemTextColor(Node, Colour(FColor)));
            const QString Caption = Option.fontMetrics.elidedText(NodeCaption(Node), Qt::ElideMiddle, TextRect.width());
            Canvas->drawText(TextRect, Qt::AlignHCenter | Qt::AlignTop, Caption);
        }
    } catch (...) {
        // Painting never raises to the list view.
    }
}

// ---------------------------------------------------------------- picture hints

bool TCustomVirtualExplorerListviewEx::DoPictureHint(const QPoint &ViewportPos, const QPoint &GlobalPos)
{
    if (!FThumbsOptions->DetailedHints() || FViewStyle == vsxReport)
        return false;
    const QModelIndex I = FListView->indexAt(ViewportPos);
    TExplorerNode *Node = I.isValid() ? GetChildByIndex(I.row()) : nullptr;
    if (!Node)
        return true; // no item: no hint at all
    if (FViewStyle == vsxThumbs && Node->NS.Folder)
        return true;
    if (Node->NS.UnreadableName())
        return false; // its path would reach another file
    const QString File = Node->NS.FullPath;
    if (!IsPictureFile(WideToAnsiPath(File)))
        return false;
    if (File != GHintFile) {
        GHintFile = File;
        FHintBitmap = QImage();
        try {
            TBitmap Picture, Small;
            int Frame = 0, Frames = 1, W = 0, H = 0;
            if (LoadThumbnailPicture(Picture, File, 260, 260, Frame, Frames, W, H) && Picture.Width() > 0) {
                const QRect Fit = FitRect(Picture.Width(), Picture.Height(), 260, 260, false, false);
                SmoothResize(Small, Picture, Fit.width(), Fit.height(), 1);
                QImage Hint(Small.Width() + 10, Small.Height() + 6, QImage::Format_RGB32);
                Hint.fill(Colour(HintBackColor));
                QPainter P(&Hint);
                P.drawImage(3, 3, Small.ToQImage());
                P.end();
                FHintBitmap = Hint;
            }
        } catch (...) {
            FHintBitmap = QImage();
        }
    }
    if (FHintBitmap.isNull() || FHintBitmap.width() == 0)
        return false;
    if (!FHint)
        FHint = new TBitmapHint(FListView);
    FHint->ActivateHint(GlobalPos + QPoint(0, 20), FHintBitmap, NodeCaption(Node), 60000);
    return true;
}

QWidget *TCustomVirtualExplorerListviewEx::PictureHintWindow() const
{
    return FHint;
}
