#include "viewer/uView.h"

#include "animation/ui/uGifWord.h"
#include "core/ui/MyZyImage.h"
#include "viewer/uViewHost.h"

#include <QAction>
#include <QMenu>

void TfmView::CreateGifCommands()
{
    MenuGifWord = MenuDazzle->addAction(QStringLiteral("动效文字"));
    MenuGifWord->setObjectName(QStringLiteral("MenuGifWord"));
    connect(MenuGifWord, &QAction::triggered, this, [this] { MenuGifWordClick(); });
}

void TfmView::MenuGifWordClick()
{
    if (!HasStillPicture())
        return;
    CommitFloatingPaste();
    ShowGifWordDialog(Image1->Picture().Bitmap());
    // The window may have saved files into the browsed folder.
    if (ViewMode == vmBrowse)
        ViewHostCalls.RefreshMainList();
}
