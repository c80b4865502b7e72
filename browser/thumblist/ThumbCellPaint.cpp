// Painting of one thumbnail cell: the picture area with the thumbnail or the
// item's type icon, and the caption under it. Detail texts and picture hints
// are added by the cell-painting unit through OnThumbsDrawAfter and
// OnThumbsGetDetails.
#include "browser/thumblist/OLEListview.h"
#include "browser/thumblist/VirtualExplorerListviewEx.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionViewItem>

void TCustomVirtualExplorerListviewEx::DrawThumbCell(QPainter *Canvas, const QStyleOptionViewItem &Option, int Index)
{
    TExplorerNode *Node = GetChildByIndex(Index);
    if (!Node)
        return;
    const TThumbsOptions &O = *FThumbsOptions;
    const QSize CellSize = ThumbCellSize();
    const int D = O.Details() ? O.DetailsHeight() : 0;
    const QRect Cell(Option.rect.left() + (Option.rect.width() - CellSize.width()) / 2, Option.rect.top() + 2,
                     CellSize.width(), CellSize.height());
    const QRect ImageRect(Cell.left(), Cell.top(), Cell.width(), Cell.height() - D);
    const QRect DetailsRect(Cell.left(), ImageRect.bottom() + 1, Cell.width(), D);
    PThumbnailData Data = &Node->Thumb;
    const bool Selected = Option.state & QStyle::State_Selected;
    const bool HasThumb = Data->State == 2;

    Canvas->save();
    if (Node->NS.Ghosted() || IsCutMarked(Node))
        Canvas->setOpacity(0.5);
    if (DoThumbsDrawBefore(Canvas, Index, Data, ImageRect, DetailsRect)) {
        QColor Back;
        const QString Ext = Node->NS.Extension();
        if (O.Highlight() == thSingleColor && FExtensionsList.Contains(Ext))
            Back = TColorToQColor(O.HighlightColor());
        else if (O.Highlight() == thMultipleColors && FExtensionsList.Color(Ext) != clNone)
            Back = TColorToQColor(FExtensionsList.Color(Ext));
        if (Selected)
            Back = Option.palette.color(QPalette::Highlight).lighter(160);
        if (Back.isValid() && (HasThumb || O.BorderOnFiles() || Selected))
            Canvas->fillRect(Cell, Back);
        const QRect Inner = ImageRect.adjusted(O.BorderSize(), O.BorderSize(), -O.BorderSize(), -O.BorderSize());
        QImage Thumb;
        if (HasThumb && Data->CachePos >= 0)
            Thumb = FThumbsOptions->CacheOptions().Cache.DecodedBitmap(Data->CachePos);
        if (!Thumb.isNull()) {
            QSize S = Thumb.size();
            if (S.width() > Inner.width() || S.height() > Inner.height())
                S.scale(Inner.size(), Qt::KeepAspectRatio);
            const QRect Target(Inner.left() + (Inner.width() - S.width()) / 2,
                               Inner.top() + (Inner.height() - S.height()) / 2, S.width(), S.height());
            Canvas->setRenderHint(QPainter::SmoothPixmapTransform);
            Canvas->drawImage(Target, Thumb);
        } else if (!HasThumb || Data->CachePos >= 0) {
            // No thumbnail (yet): the type icon.
            const int Side = O.ShowXLIcons() && Inner.width() >= 48 && Inner.height() >= 48 ? 48 : 32;
            const QRect IconRect(Inner.left() + (Inner.width() - Side) / 2, Inner.top() + (Inner.height() - Side) / 2,
                                 Side, Side);
            NodeIcon(Node).paint(Canvas, IconRect);
        }
        if (O.Border() != tbNone && (HasThumb || O.BorderOnFiles())) {
            Canvas->setPen(Option.palette.color(QPalette::Mid));
            Canvas->drawRect(ImageRect.adjusted(0, 0, -1, -1));
        }
        if (!ListView()->HideCaptions() && ListView()->EditIndex() != Index) {
            const int Top = Cell.bottom() + 2;
            const QRect TextRect(Option.rect.left() + 2, Top, Option.rect.width() - 4, Option.rect.bottom() - Top);
            Canvas->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
            if (Selected)
                Canvas->fillRect(TextRect, Option.palette.color(QPalette::Highlight));
            const QString Caption = Option.fontMetrics.elidedText(NodeCaption(Node), Qt::ElideMiddle, TextRect.width());
            Canvas->drawText(TextRect, Qt::AlignHCenter | Qt::AlignTop, Caption);
        }
        if (Option.state & QStyle::State_HasFocus) {
            Canvas->setPen(QPen(Option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            Canvas->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
    }
    DoThumbsDrawAfter(Canvas, Index, Data, ImageRect, DetailsRect);
    Canvas->restore();
}
