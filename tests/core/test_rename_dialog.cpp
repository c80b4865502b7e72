// The insertion-item dialog of name templates.
#include "core/ui/uRenameMeta.h"
#include "tests/core/dialog_support.h"

#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

TEST(RenameMetaDialog, ItemsGiveTheirInsertedText)
{
    const struct {
        const char *Item, *Text;
    } Cases[] = {
        {"原文件名", "<原文件名>"},          {"文件日期和时间", "<文件日期和时间>"},
        {"宽度", "<图像:宽度>"},             {"高度", "<图像:高度>"},
        {"制造商", "<EXIF:制造商>"},         {"拍摄日期中文", "<EXIF:拍摄日期中文>"},
        {"ISO感光度", "<EXIF:ISO感光度>"},   {"对焦距离", "<EXIF:对焦距离>"},
    };
    for (const auto &C : Cases) {
        TfmRenameMeta Form;
        Form.tvInsertMeta->setCurrentItem(Form.FindNode(QString::fromUtf8(C.Item)));
        Form.BtnOKClick();
        EXPECT_EQ(Form.FChosen, QString::fromUtf8(C.Text)) << C.Item;
        EXPECT_EQ(Form.ModalResult(), mrOk) << C.Item;
    }
}

TEST(RenameMetaDialog, TreeHoldsThreeCategoriesAndNoHiddenItems)
{
    TfmRenameMeta Form;
    EXPECT_EQ(Form.Caption(), QStringLiteral("照片插入项"));
    ASSERT_EQ(Form.tvInsertMeta->topLevelItemCount(), 3);
    EXPECT_EQ(Form.tvInsertMeta->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(Form.tvInsertMeta->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(Form.tvInsertMeta->topLevelItem(2)->childCount(), 16);
    EXPECT_EQ(Form.FindNode(QStringLiteral("序号")), nullptr);
    EXPECT_EQ(Form.FindNode(QStringLiteral("闪光灯")), nullptr);
}

TEST(RenameMetaDialog, CategoriesAndTheButtonOnlyItem)
{
    HookScope Hook(QMessageBox::Ok);
    TfmRenameMeta Form;
    // A category is no item: the message, the dialog stays.
    Form.tvInsertMeta->setCurrentItem(Form.FindNode(QStringLiteral("EXIF属性")));
    Form.tvInsertMetaDblClick(Form.tvInsertMeta->currentItem());
    ASSERT_EQ(Hook.Asked.size(), 1u);
    EXPECT_EQ(Hook.Asked[0].Text, QStringLiteral("请选择插入项！"));
    EXPECT_EQ(Form.ModalResult(), mrNone);
    // "拍摄日期中文" ignores double clicks.
    QTreeWidgetItem *Chinese = Form.FindNode(QStringLiteral("拍摄日期中文"));
    Form.tvInsertMeta->setCurrentItem(Chinese);
    Form.tvInsertMetaDblClick(Chinese);
    EXPECT_TRUE(Form.FChosen.isEmpty());
    EXPECT_EQ(Form.ModalResult(), mrNone);
    // Any other item accepts on a double click.
    QTreeWidgetItem *Model = Form.FindNode(QStringLiteral("相机类型"));
    Form.tvInsertMeta->setCurrentItem(Model);
    Form.tvInsertMetaDblClick(Model);
    EXPECT_EQ(Form.FChosen, QStringLiteral("<EXIF:相机类型>"));
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

TEST(RenameMetaDialog, ChooseRenameTokenRunsTheDialog)
{
    WhenModal([](QWidget *W) {
        auto *Form = qobject_cast<TfmRenameMeta *>(W);
        ASSERT_NE(Form, nullptr);
        // Opens on the first category, fully expanded.
        EXPECT_EQ(Form->tvInsertMeta->currentItem(), Form->tvInsertMeta->topLevelItem(0));
        EXPECT_TRUE(Form->tvInsertMeta->topLevelItem(2)->isExpanded());
        Form->tvInsertMeta->setCurrentItem(Form->FindNode(QStringLiteral("高度")));
        Form->BtnOK->click();
    });
    EXPECT_EQ(ChooseRenameToken(), QStringLiteral("<图像:高度>"));

    WhenModal([](QWidget *W) {
        auto *Form = qobject_cast<TfmRenameMeta *>(W);
        ASSERT_NE(Form, nullptr);
        Form->tvInsertMeta->setCurrentItem(Form->FindNode(QStringLiteral("宽度")));
        Form->BtnCancel->click();
    });
    EXPECT_EQ(ChooseRenameToken(), QString());
}
