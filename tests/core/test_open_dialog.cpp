// The picture open dialog's preview.
#include "core/ui/ExtDlgsZy.h"

#include "core/ui/MyZyImage.h"
#include "tests/core/dialog_support.h"

#include <QDialog>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(OpenPictureDialog, PreviewOfPictureAndOfNothing)
{
    ProgramFolderScope Program;
    const QString Big = Program.Picture("big.jpg", 2000, 1500);
    const QString Small = Program.Picture("small.png", 40, 30);
    const QString Bad = Program.File("bad.png", "not a picture");
    TOpenZyPictureDialog Dlg;
    Dlg.resize(800, 500);
    EXPECT_EQ(Dlg.PictureLabel->text(), QStringLiteral("Picture:"));
    EXPECT_EQ(Dlg.PaintPanel->Caption, QStringLiteral("(None)"));
    EXPECT_FALSE(Dlg.PreviewButton->isEnabled());

    Dlg.DoSelectionChange(Big);
    EXPECT_EQ(Dlg.PictureLabel->text(), QStringLiteral(" (2000x1500)"));
    EXPECT_TRUE(Dlg.PreviewButton->isEnabled());
    EXPECT_TRUE(Dlg.PaintPanel->Caption.isEmpty());
    // From the thumbnail, not the full picture.
    EXPECT_LT(Dlg.PaintBox->Picture().Width(), 2000);

    for (const QString &Nothing : {Program.Dir.path(), Bad, Program.Path("missing.jpg")}) {
        Dlg.DoSelectionChange(Small);
        ASSERT_TRUE(Dlg.PreviewButton->isEnabled());
        Dlg.DoSelectionChange(Nothing);
        EXPECT_EQ(Dlg.PictureLabel->text(), QStringLiteral("Picture:")) << Nothing.toStdString();
        EXPECT_EQ(Dlg.PaintPanel->Caption, QStringLiteral("(None)"));
        EXPECT_FALSE(Dlg.PreviewButton->isEnabled());
        EXPECT_TRUE(Dlg.PaintBox->Picture().Graphic() == nullptr || Dlg.PaintBox->Picture().Graphic()->Empty());
    }
}

TEST(OpenPictureDialog, PreviewWindowSize)
{
    EXPECT_EQ(PreviewClientSize(QSize(40, 30), 12, QSize(1000, 800)), QSize(62, 52));
    EXPECT_EQ(PreviewClientSize(QSize(4000, 3000), 12, QSize(1000, 800)), QSize(750, 600));

    ProgramFolderScope Program;
    TOpenZyPictureDialog Dlg;
    EXPECT_EQ(Dlg.CreatePreviewWindow(), nullptr);
    Dlg.DoSelectionChange(Program.Picture("small.png", 120, 90));
    std::unique_ptr<QDialog> Window(Dlg.CreatePreviewWindow());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Preview"));
    EXPECT_EQ(Window->size(), QSize(120 + 12 + 10, 90 + 12 + 10));
}

TEST(OpenPictureDialog, FilterTextBecomesNameFilters)
{
    TOpenZyPictureDialog Dlg;
    Dlg.SetFilter(QStringLiteral("所有图片|*.jpg;*.png|Autodesk图形(*.cel; *.pic)|*.cel;*.pic"));
    EXPECT_EQ(Dlg.nameFilters(),
              (QStringList{"所有图片 (*.jpg *.png)", "Autodesk图形(*.cel; *.pic) (*.cel *.pic)"}));
}
