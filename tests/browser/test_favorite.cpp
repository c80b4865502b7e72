// The favourites: shortcuts as ".lnk" links in the favourites folder and the
// dialogs that add, create and move them.
#include "controls/VirtualExplorerTree.h"
#include "browser/uFavorite.h"
#include "browser_support.h"
#include "core/ui/uZyMsgBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

struct FavoriteFixture : ::testing::Test {
    QTemporaryDir Dir;
    QStringList Boxes;
    QString Root() const { return Dir.path() + "/收藏夹"; }

    void SetUp() override
    {
        QDir().mkpath(Root() + "/旅行");
        QDir().mkpath(Dir.path() + "/pics/2024");
        Favorites().SetRoot(Root());
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageBoxHook({}); }
};

TEST_F(FavoriteFixture, InsideTheRootComparesWholeComponents)
{
    const QString R = Root();
    for (const auto &[Path, Inside] : {std::pair{R, true},
                                       {R + "/旅行", true},
                                       {R + "/", true},
                                       {R + "2", false},           // a sibling with the same beginning
                                       {R + "2/a", false},
                                       {Dir.path() + "/收藏", false},
                                       {R.toUpper() + "/x", R.toUpper() == R}, // letter case counts
                                       {QString(), false}})
        EXPECT_EQ(Favorites().IsInsideRoot(Path), Inside) << Path.toStdString();
}

TEST_F(FavoriteFixture, ShortcutsAreLinksToTheirTarget)
{
    const QString Target = Dir.path() + "/pics/2024";
    const QString Link = Root() + "/假期.LNK";
    EXPECT_EQ(Favorites().CreateShortcut(Root() + "/旅行", Root() + "/x.lnk"), -1);
    EXPECT_FALSE(QFileInfo(Root() + "/x.lnk").isSymLink());
    EXPECT_EQ(Favorites().CreateShortcut(Target, Link), 1);
    EXPECT_TRUE(TFavorite::IsShortcutFile(Link));
    EXPECT_EQ(Favorites().GetShortcutTarget(Link, true), Target);
    EXPECT_EQ(Favorites().GetShortcutTarget("假期.LNK", false), Target);
    // A name that exists is not replaced.
    EXPECT_EQ(Favorites().CreateShortcut(Dir.path() + "/pics", Link), 0);
    EXPECT_EQ(Favorites().GetShortcutTarget(Link, true), Target);
    // Not a shortcut name, or not a link.
    EXPECT_EQ(Favorites().GetShortcutTarget(Root() + "/旅行", true), "");
    WriteFile(Root() + "/plain.lnk");
    EXPECT_EQ(Favorites().GetShortcutTarget(Root() + "/plain.lnk", true), "");
}

TEST_F(FavoriteFixture, AddDialogRefusesTakenNamesAndFoldersOfTheFavourites)
{
    const QString Target = Dir.path() + "/pics/2024";
    {
        TfmAddtoFavorite Form(Target);
        Form.FormActivate();
        EXPECT_EQ(Form.EdInputName->text(), "2024");
        // The suggested name in the root can be taken as it is.
        EXPECT_TRUE(Form.BtnOK->isEnabled());
        Form.EdInputName->clear();
        EXPECT_FALSE(Form.BtnOK->isEnabled());
        Form.EdInputName->setText("相册");
        EXPECT_TRUE(Form.BtnOK->isEnabled());
        Form.BtnOKClick();
        EXPECT_EQ(Form.ModalResult(), mrOk);
        EXPECT_EQ(Favorites().GetShortcutTarget(Root() + "/相册.lnk", true), Target);
    }
    {
        TfmAddtoFavorite Form(Dir.path() + "/pics");
        Form.FormActivate();
        Form.EdInputName->setText("相册");
        Form.BtnOKClick();
        EXPECT_EQ(Form.ModalResult(), mrNone);
        EXPECT_EQ(Boxes.value(0), "收藏夹名称已存在，请重新输入");
        EXPECT_EQ(Favorites().GetShortcutTarget(Root() + "/相册.lnk", true), Target);
        // A name that is a path is refused before anything is written.
        Form.EdInputName->setText("../escape");
        Form.BtnOKClick();
        EXPECT_FALSE(QFileInfo(Dir.path() + "/escape.lnk").isSymLink());
    }
    {
        TfmAddtoFavorite Form(Root() + "/旅行");
        Form.FormActivate();
        Form.BtnOKClick();
        EXPECT_EQ(Form.ModalResult(), mrNone);
        EXPECT_EQ(Boxes.last(), "收藏文件夹已经是收藏夹中的文件夹，不能重复创建！");
    }
}

TEST_F(FavoriteFixture, NewFoldersTakeTheNextFreeNumber)
{
    EXPECT_EQ(FreeNewFolderName(Root()), Root() + "/新建文件夹");
    QDir().mkpath(Root() + "/新建文件夹");
    QDir().mkpath(Root() + "/新建文件夹1");
    EXPECT_EQ(FreeNewFolderName(Root()), Root() + "/新建文件夹2");

    TfmFavoriteCreateFolder Create;
    Create.VET->BrowseTo(Root() + "/旅行");
    EXPECT_FALSE(Create.BtnCreate->isEnabled());
    Create.EdInputName->setText("海边");
    ASSERT_TRUE(Create.BtnCreate->isEnabled());
    Create.BtnCreateClick();
    EXPECT_TRUE(QFileInfo(Root() + "/旅行/海边").isDir());
    Create.BtnCreateClick();
    EXPECT_EQ(Boxes.value(0), "目录名已存在，请重新输入");
}

TEST_F(FavoriteFixture, MovingOntoItselfIsRefusedAndTheManagerMoves)
{
    TfmFavoriteMove Move(Root() + "/旅行");
    Move.BtnOKClick();
    EXPECT_EQ(Boxes.value(0), "请选择要移动到的目标目录");
    ASSERT_TRUE(Move.VET->BrowseTo(Root() + "/旅行"));
    Move.BtnOKClick();
    EXPECT_EQ(Boxes.value(1), "不能移动，源路径与目标路径一致");
    EXPECT_EQ(Move.ModalResult(), mrNone);

    ASSERT_EQ(Favorites().CreateShortcut(Dir.path() + "/pics", Root() + "/图.lnk"), 1);
    TfmFavoriteManage Manage;
    Manage.BtnMoveClick();
    EXPECT_EQ(Boxes.value(2), "请选择需要移动的目标");
    ASSERT_TRUE(Manage.VET->BrowseTo(Root() + "/图.lnk"));
    EXPECT_TRUE(Manage.LabelInfo1->text().startsWith("收藏夹名称：图　　创建时间："));
    EXPECT_EQ(Manage.LabelInfo2->text(), "指向文件夹：" + Dir.path() + "/pics");
    Manage.ChooseMoveTarget = [&](const QString &, QString &Target) {
        Target = Root() + "/旅行";
        return true;
    };
    Manage.BtnMoveClick();
    EXPECT_TRUE(QFileInfo(Root() + "/旅行/图.lnk").isSymLink());
    EXPECT_FALSE(QFileInfo(Root() + "/图.lnk").isSymLink());
}

} // namespace
