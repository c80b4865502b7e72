// The watermark and text action windows: the position grid, their settings,
// the stamp list, the action lines they return, and the preview's scale.
#include "batch/uBatchAction.h"
#include "batch/ui/uBatchPosition.h"
#include "batch/ui/uBatchStamp.h"
#include "batch/ui/uBatchWord.h"
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "decorate/uStampLayer.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uShellFolderTree.h"
#include "platform/forms/TForm.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace batch_test_batch_action_windows {

namespace {

struct ActionWindows : ::testing::Test {
    QTemporaryDir Folder;
    void SetUp() override { SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder.path() + "/")); }
    void TearDown() override { SetFolderText(FolderData.ProgramFolder, AnsiString()); }
    QString Ini() const { return Folder.path() + "/Ovix2.ini"; }
    QString Picture(const QString &Name, int W, int H, QRgb Colour)
    {
        QImage I(W, H, QImage::Format_RGB32);
        I.fill(Colour);
        const QString Path = Folder.path() + "/" + Name;
        EXPECT_TRUE(I.save(Path));
        return Path;
    }
    QStringList Stamps(int N)
    {
        QStringList Files;
        for (int I = 0; I < N; ++I)
            Files << Picture(QStringLiteral("s%1.png").arg(I), 20, 10, 0xFF000000);
        return Files;
    }
};

// The first column of the preview that is not white on row Y.
int FirstDarkColumn(const QImage &Image, int Y)
{
    for (int X = 0; X < Image.width(); ++X)
        if (qGray(Image.pixel(X, Y)) < 128)
            return X;
    return -1;
}

} // namespace

TEST(PositionGrid, ClickChoosesTheCell)
{
    const struct {
        int X, Y, Cell;
    } Cases[] = {{48, 48, 8}, {16, 0, 1}, {0, 0, 0}, {15, 16, 3}, {32, 20, 5}, {100, 100, 8}, {47, 33, 8}};
    for (const auto &C : Cases)
        EXPECT_EQ(PositionGridCell(C.X, C.Y), C.Cell) << C.X << "," << C.Y;
    EXPECT_EQ(PositionCellCaption(0), "左上角");
    EXPECT_EQ(PositionCellCaption(8), "右下角");
}

TEST_F(ActionWindows, StampFileIsLimitedToTheList)
{
    const QStringList Files = Stamps(5);
    ASSERT_TRUE(SaveStampList(StampListFileName(), Files));
    for (const auto &[Stored, Selected] : {std::pair{30, 4}, {-1, 0}, {2, 2}}) {
        {
            TmhQuickIni I(Ini());
            I.WriteInteger("BatchStamp", "StampFile", Stored);
        }
        TfmBatchStamp Form;
        TmhQuickIni I(Ini());
        Form.ReadSettings(I);
        EXPECT_EQ(Form.cbStampSel->currentIndex(), Selected) << Stored;
    }
}

// 25 listed pictures show as 20, and OK writes those 20 back.
TEST_F(ActionWindows, StampListKeepsTwentyEntries)
{
    const QStringList Files = Stamps(25);
    ASSERT_TRUE(SaveStampList(StampListFileName(), Files)); // writes all 25 lines
    TfmBatchStamp Form;
    {
        TmhQuickIni I(Ini());
        Form.ReadSettings(I);
    }
    EXPECT_EQ(Form.cbStampSel->count(), 20);
    TmhQuickIni I(Ini());
    Form.WriteSettings(I);
    EXPECT_EQ(LoadStampList(StampListFileName()), Files.mid(0, 20));
}

// "选择水印" opens the picker in the user's pictures folder, not among the
// program's files; later where the user last chose.
TEST_F(ActionWindows, StampPickerOpensInThePicturesThenTheLastFolder)
{
    const QString Pictures = Folder.path() + "/我的图片", Marks = Folder.path() + "/marks";
    QDir().mkpath(Pictures);
    QDir().mkpath(Marks);
    const QString UserDirs = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("user-dirs.dirs");
    {
        QFile F(UserDirs);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(Pictures) + "\"\n");
    }
    const QString Mark = Picture("marks/logo.png", 20, 10, 0xFF000000);
    // "我的电脑" lists this test's folder, not the machine's volumes.
    const QStringList Volumes = TShellFolderTree::SetComputerVolumes({Folder.path()});
    TfmBatchStamp Form;
    QStringList Opened;
    TForm::SetModalHook([&](TForm &Shown) {
        auto *Picker = qobject_cast<TfmFileSelect *>(&Shown);
        if (!Picker)
            return int(mrCancel);
        Opened << Picker->MyFileLB->RootFolder();
        if (Opened.size() == 1) {
            Picker->VET->SetRootMyComputer();
            Picker->VET->SelectPath(Marks);
            Picker->MyFileLB->SetSelected(Picker->MyFileLB->GetChildByIndex(0), true);
            Picker->BtnOKClick();
        }
        return int(Picker->ModalResult());
    });
    Form.BtnSelStampClick();
    Form.BtnSelStampClick();
    TForm::SetModalHook({});
    TShellFolderTree::SetComputerVolumes(Volumes);
    QFile::remove(UserDirs);
    EXPECT_EQ(Opened, QStringList({Pictures, Marks}));
    ASSERT_GE(Form.StampList.size(), 1);
    EXPECT_EQ(Form.StampList.first(), Mark);
}

TEST_F(ActionWindows, WatermarkLineCarriesTheControls)
{
    const QString Stamp = Picture("logo.png", 40, 20, 0xFF000000);
    ASSERT_TRUE(SaveStampList(StampListFileName(), {Stamp}));
    TfmBatchStamp Form;
    {
        TmhQuickIni I(Ini());
        Form.ReadSettings(I);
    }
    Form.LoadSample(Picture("sample.jpg", 600, 400, 0xFFFFFFFF));
    Form.FirstShow();
    EXPECT_EQ(Form.SrcW, 600);
    Form.ImgPos->SetCell(4);
    Form.SpinOffsetX->setValue(25);
    Form.SpinRotateDegree->setValue(30); // its box is off: 0 in the line
    Form.cbTransparency->setChecked(true);
    Form.SpinCalTransparency->setValue(40);
    Form.cbMode->setCurrentIndex(3);
    const TBatchActionLine Line(Form.ActionLine());
    TWatermarkAction A;
    ASSERT_TRUE(A.Parse(Line));
    EXPECT_EQ(A.File, Stamp);
    EXPECT_EQ(A.SrcW, 600);
    EXPECT_EQ(A.Cell, 4);
    EXPECT_EQ(A.OffsetX, 25);
    EXPECT_EQ(A.Percent, 100);
    EXPECT_EQ(A.Rotation, 0);
    EXPECT_EQ(A.Transparency, 40);
    EXPECT_EQ(A.BlendMode, 3);

    TfmBatchStamp Empty;
    EXPECT_TRUE(Empty.ActionLine().isEmpty());
}

// An offset of 100 on a 2000-pixel sample lands 15 pixels in on a 303-pixel preview.
TEST_F(ActionWindows, PreviewScalesTheOffsets)
{
    const QString Stamp = Picture("logo.png", 200, 200, 0xFF000000);
    ASSERT_TRUE(SaveStampList(StampListFileName(), {Stamp}));
    TfmBatchStamp Form;
    {
        TmhQuickIni I(Ini());
        Form.ReadSettings(I);
    }
    Form.ImgPos->SetCell(0);
    Form.SpinOffsetX->setValue(100);
    Form.SpinOffsetY->setValue(100);
    Form.LoadSample(Picture("sample.png", 2000, 1000, 0xFFFFFFFF));
    Form.PanelImage->setMinimumSize(0, 0);
    Form.PanelImage->resize(307, 307);
    Form.FirstShow();
    const QImage Shown = Form.Image1->pixmap().toImage();
    ASSERT_EQ(Shown.width(), 303);
    EXPECT_EQ(FirstDarkColumn(Shown, 20), 15);
}

TEST_F(ActionWindows, TextLineDoublesQuotesAndMarksLineBreaks)
{
    TfmBatchWord Form;
    Form.LoadSample(QString()); // missing: a white picture of the screen's size
    Form.FirstShow();
    Form.MemoTemplate->setPlainText("\nsay \"hi\"\nline two\n\n");
    Form.btnBold->setChecked(true);
    Form.btnAlign[4]->setChecked(true);
    Form.cbFontSize->setCurrentText("x");
    const QString Line = Form.ActionLine();
    EXPECT_TRUE(Line.contains(QStringLiteral("\"Word=say \"\"hi\"\">`^line two\""))) << Line.toStdString();
    const TBatchActionLine Parsed(Line);
    TTextAction A;
    ASSERT_TRUE(A.Parse(Parsed));
    EXPECT_EQ(A.Word, "say \"hi\"\r\nline two");
    EXPECT_EQ(A.FontSize, 24);
    EXPECT_TRUE(A.Bold);
    EXPECT_EQ(A.Align, 4);
    EXPECT_EQ(A.SrcW, Form.SrcW);
}

// Reading stops at the first unreadable value; what follows keeps its default.
TEST_F(ActionWindows, TextSettingsStopAtAnUnreadableValue)
{
    {
        TmhQuickIni I(Ini());
        I.WriteInteger("BatchWord", "TextPosition", 2);
        I.WriteString("BatchWord", "OffsetX", "abc");
        I.WriteInteger("BatchWord", "OffsetY", 7);
    }
    TfmBatchWord Form;
    TmhQuickIni I(Ini());
    Form.ReadSettings(I);
    EXPECT_EQ(Form.ImgPos->Cell(), 2);
    EXPECT_EQ(Form.SpinOffsetY->value(), 0);
    EXPECT_EQ(Form.FontColor, clBlue);
}

// Settings and the line come back only through OK.
TEST_F(ActionWindows, TextDialogWritesOnOkOnly)
{
    auto Run = [](bool Ok) {
        QTimer::singleShot(0, [Ok] {
            for (QWidget *W : QApplication::topLevelWidgets())
                if (auto *F = dynamic_cast<TfmBatchWord *>(W); F && F->isVisible()) {
                    F->MemoTemplate->setPlainText("Ovix");
                    F->SetModalResult(Ok ? mrOk : mrCancel);
                }
        });
        return ShowBatchWordDialog(QString());
    };
    EXPECT_TRUE(Run(false).isEmpty());
    EXPECT_FALSE(QFile::exists(Ini()));
    EXPECT_TRUE(Run(true).startsWith("t=4,\"Word=Ovix\""));
    TmhQuickIni I(Ini());
    EXPECT_EQ(I.ReadString("BatchWord", "Template", ""), "Ovix");
}

} // namespace batch_test_batch_action_windows
