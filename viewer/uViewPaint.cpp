#include "viewer/uView.h"

#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "decorate/ui/uDrawPaint.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

void TfmView::CreatePaintCommands()
{
    MenuDrawPaint = MenuDazzle->addAction(QStringLiteral("画笔"));
    MenuDrawPaint->setObjectName(QStringLiteral("MenuDrawPaint"));
    connect(MenuDrawPaint, &QAction::triggered, this, [this] { MenuDrawPaintClick(); });
    if (QAction *Brush = findChild<QAction *>(QStringLiteral("tBtnBrush")))
        connect(Brush, &QAction::triggered, this, [this] { MenuDrawPaintClick(); });
}

void TfmView::MenuDrawPaintClick()
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (!ShowPaintDialog(Picture))
        return;
    RefreshZyImage(*Image1);
    PushUndoStep(UndoList, Picture, 0);
}
