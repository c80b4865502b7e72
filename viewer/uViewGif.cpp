#include "viewer/uView.h"

#include "animation/ui/uAddGifDoodle.h"
#include "animation/ui/uGifAbnormality.h"
#include "animation/ui/uGifWord.h"
#include "viewer/uViewHost.h"
#include "core/ui/MyZyImage.h"

#include <QAction>
#include <QMenu>

void TfmView::CreateGifCommands()
{
    MenuGifWord = MenuDazzle->addAction(QStringLiteral("动效文字"));
    MenuGifWord->setObjectName(QStringLiteral("MenuGifWord"));
    connect(MenuGifWord, &QAction::triggered, this, [this] { MenuGifWordClick(); });
    MenuGifDoodle = MenuDazzle->addAction(QStringLiteral("动画涂鸦"));
    MenuGifDoodle->setObjectName(QStringLiteral("MenuGifDoodle"));
    connect(MenuGifDoodle, &QAction::triggered, this, [this] { MenuGifDoodleClick(); });
    NGifAbnormality = MenuDazzle->addAction(QStringLiteral("非主流闪图"));
    NGifAbnormality->setObjectName(QStringLiteral("NGifAbnormality"));
    connect(NGifAbnormality, &QAction::triggered, this, [this] { NGifAbnormalityClick(); });
}

void TfmView::MenuGifWordClick()
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    ShowGifWordDialog(Image1->Picture().Bitmap());
    // The window may have saved files into the browsed folder.
    if (ViewMode == vmBrowse && Host)
        Host->RefreshList();
}

void TfmView::MenuGifDoodleClick()
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    ShowAddGifDoodleDialog(Image1->Picture().Bitmap());
    if (ViewMode == vmBrowse && Host)
        Host->RefreshList();
}

void TfmView::NGifAbnormalityClick()
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    ShowGifAbnormalityDialog(Image1->Picture().Bitmap());
    if (ViewMode == vmBrowse && Host)
        Host->RefreshList();
}
