#include "dialogs/uImageDialogs.h"
#include "dialogs/uImageSize.h"
#include "dialogs/uPromptSave.h"

#include "core/ui/uZyMsgBox.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ImageDialogs, EstimateSizesAreFormatted)
{
    struct Case {
        int64_t Size;
        const char *Text;
    } Cases[] = {{1023, "1023 Byte\r\n"}, {1536, "1.50 KB\r\n"}, {1048576, "1.00 MB\r\n"}, {0, "0 Byte\r\n"}};
    for (const Case &C : Cases)
        EXPECT_EQ(FormatEstimateSize(C.Size), QString::fromLatin1(C.Text));
}

class ImageSizeForm : public ::testing::Test {
protected:
    void Open(int W, int H)
    {
        ImageSizeState = TImageSizeState();
        ImageSizeState.OrigWidth = W;
        ImageSizeState.OrigHeight = H;
        Form = std::make_unique<TfmImageSize>();
        Form->SpinWidth->setValue(100);
        Form->SpinHeight->setValue(100);
        Form->cbKeepScale->setChecked(true);
        Form->rbModeClick(0);
        Form->UpdateCaption();
    }
    std::unique_ptr<TfmImageSize> Form;
};

TEST_F(ImageSizeForm, ModesConvertTheTargetSize)
{
    Open(1600, 1200);
    EXPECT_EQ(Form->GroupBox1->title(), QStringLiteral("调整后：1600*1200"));
    Form->rbModeClick(1);
    EXPECT_EQ(Form->SpinWidth->value(), 1600);
    EXPECT_EQ(Form->SpinHeight->value(), 1200);
    EXPECT_EQ(Form->lblDPI->text(), QStringLiteral("较长边"));
    Form->rbModeClick(3);
    EXPECT_EQ(Form->SpinWidth->text(), QStringLiteral("13.55"));
    EXPECT_EQ(Form->SpinHeight->text(), QStringLiteral("10.16"));
    EXPECT_EQ(Form->Label3->text(), QStringLiteral("cm"));
    Form->rbModeClick(0);
    EXPECT_EQ(Form->SpinWidth->value(), 100);
}

TEST_F(ImageSizeForm, KeepingTheAspectSetsTheOtherSide)
{
    Open(1600, 1200);
    Form->rbModeClick(1);
    Form->SpinWidth->setValue(800);
    EXPECT_EQ(Form->SpinHeight->value(), 600);
    Form->rbModeClick(2);
    Form->SpinWidth->setValue(2.5);
    EXPECT_EQ(Form->SpinHeight->text(), QStringLiteral("1.88"));
    Form->rbModeClick(0);
    Form->SpinHeight->setValue(50);
    EXPECT_EQ(Form->SpinWidth->value(), 50);
}

TEST_F(ImageSizeForm, SmallPicturesKeepTheirSizeInInches)
{
    Open(150, 90);
    Form->rbModeClick(2);
    EXPECT_EQ(Form->SpinWidth->text(), QStringLiteral("0.50"));
    EXPECT_EQ(Form->SpinHeight->text(), QStringLiteral("0.30"));
    Form->UpdateCaption();
    EXPECT_EQ(Form->GroupBox1->title(), QStringLiteral("调整后：150*90"));
}

TEST_F(ImageSizeForm, CommonSizeGoesToTheLongerSide)
{
    Open(1200, 1600);
    Form->rbModeClick(1);
    Form->cbSelPix->setCurrentText(QStringLiteral("1024"));
    Form->cbSelPixChange();
    EXPECT_EQ(Form->SpinHeight->value(), 1024);
    EXPECT_EQ(Form->SpinWidth->value(), 768);
    Form->cbSelPix->setCurrentText(QStringLiteral("---------"));
    Form->cbSelPixChange();
    EXPECT_EQ(Form->SpinHeight->value(), 1024);
}

TEST(ImageDialogs, DegreeCaptionSignsOnlyPositiveValues)
{
    TfmSetDegree Form;
    Form.TrackDegree->setRange(-100, 100);
    struct Case {
        int Value;
        const char *Title;
    } Cases[] = {{-5, "模糊度：-5"}, {0, "模糊度：0"}, {5, "模糊度：+5"}};
    for (const Case &C : Cases) {
        Form.TrackDegree->setValue(C.Value);
        Form.TrackDegreeChange();
        EXPECT_EQ(Form.gbDegree->title(), QString::fromUtf8(C.Title));
    }
}

TEST(ImageDialogs, CropPreviewBlendsTheCutOutIntoEachQuadrant)
{
    TBitmap Cut;
    Cut.SetPixelFormat(pf32bit);
    Cut.SetSize(100, 100);
    for (int Y = 0; Y < 100; ++Y)
        for (int X = 0; X < 100; ++X) {
            uint8_t *P = Cut.ScanLine(Y) + X * 4;
            P[0] = 0, P[1] = 255, P[2] = 0;       // green
            P[3] = X < 50 ? 255 : (X < 99 ? 0 : 128); // opaque left half, clear right, half at the edge
        }
    TBitmap Preview;
    BuildCropPreview(Cut, Preview);
    ASSERT_EQ(Preview.Width(), 660);
    ASSERT_EQ(Preview.Height(), 500);
    EXPECT_EQ(Preview.PixelFormat(), pf24bit);
    auto Pixel = [&](int X, int Y) {
        const uint8_t *P = Preview.ScanLine(Y) + X * 3;
        return std::array<int, 3>{P[0], P[1], P[2]};
    };
    const QPoint Origins[] = {{115, 75}, {445, 75}, {115, 325}, {445, 325}};
    const std::array<int, 3> Backgrounds[] = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 0, 0}};
    for (int Q = 0; Q < 4; ++Q) {
        const QPoint O = Origins[Q];
        EXPECT_EQ(Pixel(O.x(), O.y()), (std::array<int, 3>{0, 255, 0})) << Q;
        EXPECT_EQ(Pixel(O.x() - 1, O.y()), Backgrounds[Q]) << Q;
        EXPECT_EQ(Pixel(O.x() + 60, O.y() + 10), Backgrounds[Q]) << Q;
        const auto &B = Backgrounds[Q];
        EXPECT_EQ(Pixel(O.x() + 99, O.y()),
                  (std::array<int, 3>{(127 * B[0]) / 255, (128 * 255 + 127 * B[1]) / 255, (127 * B[2]) / 255}))
            << Q;
    }
}

TEST(ImageDialogs, CropPreviewClipsALargeCutOut)
{
    TBitmap Cut;
    Cut.SetPixelFormat(pf32bit);
    Cut.SetSize(700, 3);
    std::fill(Cut.ScanLine(0), Cut.ScanLine(0) + 700 * 4, uint8_t(255));
    TBitmap Preview;
    BuildCropPreview(Cut, Preview); // spills over every quadrant's edge without writing outside
    EXPECT_EQ(Preview.ScanLine(124)[0], 255);
}

TEST(ImageDialogs, SavePromptModeZeroHidesTheCopyRow)
{
    TfmPromptSave Full(1), Plain(0), SaveAs(2);
    EXPECT_FALSE(Full.BtnCopy->isHidden());
    EXPECT_TRUE(Plain.BtnCopy->isHidden());
    EXPECT_TRUE(Plain.cbKeepOri->isHidden());
    EXPECT_EQ(Plain.BtnOverwrite->text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(SaveAs.BtnOverwrite->text(), QStringLiteral("另存为"));
    Plain.cbKeepOri->setChecked(true);
    Plain.BtnOverwriteClick();
    EXPECT_EQ(Plain.Answer, 6);
}

namespace {
QStringList EstimatedFrom;
int32_t RecordEstimate(void *, const char *, const char *SrcFile, int32_t, int32_t, int32_t)
{
    EstimatedFrom << AnsiToWide(SrcFile ? SrcFile : "");
    return 2048;
}
} // namespace

// The estimate is handed a name that reaches the picture, whatever script it is named
// in, so its EXIF is counted.
TEST_F(ImageSizeForm, EstimateReachesAPictureNamedInAnyScript)
{
    QTemporaryDir Dir;
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    for (const QString &Name : {QStringLiteral("사진 Größe 🌸.jpg"), QStringLiteral("照片.bmp")}) {
        SCOPED_TRACE(Name.toStdString());
        const QString File = Dir.filePath(Name);
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write("x");
        }
        Open(64, 48);
        ImageSizeState.FileName = File;
        ImageSizeState.EstimateFunc = &RecordEstimate;
        EstimatedFrom.clear();
        Form->BtnEvaluateClick();
        ASSERT_FALSE(EstimatedFrom.isEmpty());
        for (const QString &Source : EstimatedFrom)
            EXPECT_EQ(Source, File);
    }
    SetMessageBoxHook({});
}
