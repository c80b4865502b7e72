// Check boxes on the rows of the file list: given by the node-init event,
// shown in both views, toggled by a click on the box in the thumbnail cell.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

void Click(QWidget *Target, QPoint Pos)
{
    for (QEvent::Type T : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent E(T, Pos, Target->mapToGlobal(Pos), Qt::LeftButton,
                      T == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &E);
    }
}

} // namespace

TEST(ThumbChecks, InitEventGivesBoxesAndClicksToggleThem)
{
    QTemporaryDir Dir;
    for (const char *N : {"a.jpg", "b.jpg"})
        WriteFile(Dir.filePath(N));
    QDir(Dir.path()).mkdir("sub");
    TVirtualExplorerListviewEx List;
    List.resize(600, 400);
    List.OnInitNode = [](TCustomVirtualExplorerListviewEx *, TExplorerNode *N) { N->CheckBox = !N->NS.Folder; };
    int Toggled = 0;
    List.OnChecked = [&Toggled](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { ++Toggled; };
    List.SetViewStyle(vsxThumbs);
    ASSERT_TRUE(List.BrowseTo(Dir.path()));
    ASSERT_EQ(List.RootChildCount(), 3);
    TExplorerNode *Sub = List.GetChildByIndex(0), *A = List.GetChildByIndex(1);
    EXPECT_FALSE(Sub->CheckBox);
    ASSERT_TRUE(A->CheckBox);

    // Both models answer the state; only boxed rows are checkable.
    EXPECT_FALSE(List.TreeModel()->index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(List.TreeModel()->flags(List.TreeModel()->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(List.TreeModel()->flags(List.TreeModel()->index(1, 0)) & Qt::ItemIsUserCheckable);
    List.SetChecked(A, true);
    EXPECT_EQ(List.ListView()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Toggled, 0); // set by code: no event

    List.show();
    ASSERT_TRUE(WaitFor([&] { return List.ListView()->visualRect(List.ListView()->model()->index(1, 0)).isValid(); }));
    const QRect Item = List.ListView()->visualRect(List.ListView()->model()->index(1, 0));
    QWidget *Viewport = List.ListView()->viewport();
    // A click on the picture selects without toggling; one on the box toggles.
    Click(Viewport, Item.center());
    EXPECT_TRUE(A->Checked);
    Click(Viewport, List.ThumbCheckRect(Item).center());
    EXPECT_FALSE(A->Checked);
    EXPECT_EQ(Toggled, 1);
    Click(Viewport, List.ThumbCheckRect(Item).center());
    EXPECT_TRUE(A->Checked);
    // A folder row has no box to click.
    const QRect SubItem = List.ListView()->visualRect(List.ListView()->model()->index(0, 0));
    Click(Viewport, List.ThumbCheckRect(SubItem).center());
    EXPECT_FALSE(Sub->Checked);
    EXPECT_EQ(Toggled, 2);
}
