// The colour adjustment dialogs driven offscreen, the library's state, skin
// and dispatch table, through the static library (the module runs the same units).
#include "EffTestBitmaps.h"
#include "tests/dialogs/ModalDriver.h"

#include "core/ui/MyZyImage.h"
#include "effects/uAdjust.h"
#include "effects/uChannelMix.h"
#include "effects/uEffExecute.h"
#include "effects/uEffLibState.h"
#include "effects/uEffSkin.h"
#include "effects/uGamma.h"
#include "effects/uHistogram.h"
#include "effects/uPSAdjust.h"
#include "effects/uWhiteBalance.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/effects/uZyCEffect.h"
#include "platform/rtl/Random.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace effects_test_dialogs {

namespace {

QStringList Commands;

int32_t RecordCommand(TGraphic *, const char *Text)
{
    Commands << AnsiToWide(AnsiString(Text));
    return -1;
}

class EffDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        Commands.clear();
        SetEffCallbacks(nullptr, nullptr, &RecordCommand);
    }
    void TearDown() override { SetEffCallbacks(nullptr, nullptr, nullptr); }
};

QString W(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

template <typename T>
T *Child(QWidget *W, const char *Name)
{
    return W->findChild<T *>(QString::fromLatin1(Name));
}

// Pixels of B where Keep says so come from Source.
void CopyChannelsFrom(TBitmap &B, TBitmap &Source, bool KeepBlue, bool KeepGreen, bool KeepRed)
{
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
            TRGBTriple &P = reinterpret_cast<TRGBTriple *>(B.ScanLine(Y))[X];
            const TRGBTriple S = At(Source, X, Y);
            if (KeepBlue)
                P.b = S.b;
            if (KeepGreen)
                P.g = S.g;
            if (KeepRed)
                P.r = S.r;
        }
}

} // namespace

TEST_F(EffDialogs, BrightnessAppliesOnlyWhatDiffersFromTheStart)
{
    {
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Click("btnOK")});
        EXPECT_FALSE(ShowAdjustDialog(B));
        EXPECT_TRUE(SamePixels(B, Ref));
    }
    {
        // Moved, reset, then OK: nothing left to apply.
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Then(
            [](QWidget *W) {
                Find<QSlider>(W, "tbContrast")->setValue(-30);
                EXPECT_EQ(Find<QLabel>(W, "lblContrast")->text(), QStringLiteral("-30"));
                Find<QPushButton>(W, "btnReset")->click();
                EXPECT_EQ(Find<QSlider>(W, "tbContrast")->value(), 0);
                EXPECT_EQ(Find<QLabel>(W, "lblSaturation")->text(), QStringLiteral("0"));
            },
            "btnOK")});
        EXPECT_FALSE(ShowAdjustDialog(B));
        EXPECT_TRUE(SamePixels(B, Ref));
    }
    {
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Then(
            [](QWidget *W) {
                // Saturation reads from its unchanged middle.
                EXPECT_EQ(Find<QLabel>(W, "lblSaturation")->text(), QStringLiteral("0"));
                Find<QComboBox>(W, "cbbColor")->setCurrentIndex(2);
                Find<QSlider>(W, "tbSaturation")->setValue(300);
                EXPECT_EQ(Find<QLabel>(W, "lblSaturation")->text(), QStringLiteral("+45"));
                Find<QSlider>(W, "tbLight")->setValue(25);
                EXPECT_EQ(Find<QLabel>(W, "lblLight")->text(), QStringLiteral("+25"));
                EXPECT_EQ(Find<QLabel>(W, "lblSaturation")->text(), QStringLiteral("+45"));
                Find<QSlider>(W, "tbSaturation")->setValue(0);
                EXPECT_EQ(Find<QLabel>(W, "lblSaturation")->text(), QStringLiteral("-255"));
                Find<QSlider>(W, "tbSaturation")->setValue(300);
            },
            "btnOK")});
        EXPECT_TRUE(ShowAdjustDialog(B));
        AdjustBrightContrast(Ref, 25, 0, 300, 2, nullptr);
        EXPECT_TRUE(SamePixels(B, Ref));
    }
}

TEST_F(EffDialogs, ThresholdSplitsAtTheLevel)
{
    // Means 127 (sum 381) and 128 (sum 385).
    auto B = MakeBitmap(2, 1, [](int X, int) { return X == 0 ? Rgb(127, 127, 127) : Rgb(128, 128, 129); });
    QString Caption;
    bool OthersHidden = false;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Caption = W->windowTitle();
            OthersHidden = Find<QSlider>(W, "tbS")->isHidden() && Find<QComboBox>(W, "cbbColor")->isHidden();
            EXPECT_EQ(Find<QSlider>(W, "tbH")->value(), 128);
        },
        "btnOK")});
    EXPECT_TRUE(ShowPSAdjustDialog(B, 3));
    EXPECT_EQ(Caption, W("Ovix 阈值"));
    EXPECT_TRUE(OthersHidden);
    EXPECT_EQ(At(B, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(At(B, 1, 0), Rgb(255, 255, 255));
    EXPECT_EQ(Commands, QStringList({W("101,,正在进行图像调整，请稍候...")}));
}

TEST_F(EffDialogs, ColourBalanceIsAGainPerChannel)
{
    {
        auto B = Uniform(4, 4, 200, 100, 50), Ref = Uniform(4, 4, 200, 100, 50);
        TModalDriver Driver({Click("btnOK")});
        EXPECT_FALSE(ShowPSAdjustDialog(B, 6));
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_TRUE(Commands.isEmpty());
    }
    auto B = Uniform(4, 4, 200, 100, 50);
    QString Caption;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Caption = Find<QLabel>(W, "lblH")->text();
            Find<QSlider>(W, "tbH")->setValue(100);
            Find<QSlider>(W, "tbLV")->setValue(-100);
        },
        "btnOK")});
    EXPECT_TRUE(ShowPSAdjustDialog(B, 6));
    EXPECT_EQ(Caption, W("红"));
    EXPECT_EQ(At(B, 2, 2), Rgb(255, 100, 0));
}

TEST_F(EffDialogs, HueSaturationKeepsTheChannelsOutsideTheColourRow)
{
    auto B = Pattern(), Ref = Pattern(), Source = Pattern();
    TModalDriver Driver({Then(
        [](QWidget *W) {
            Find<QComboBox>(W, "cbbColor")->setCurrentIndex(1); // red only
            Find<QSlider>(W, "tbH")->setValue(60);
            Find<QSlider>(W, "tbS")->setValue(20);
        },
        "btnOK")});
    EXPECT_TRUE(ShowPSAdjustDialog(B, 1));
    AdjustHueSaturationLightness(Ref, 60, 20, 0);
    CopyChannelsFrom(Ref, Source, true, true, false);
    EXPECT_TRUE(SamePixels(B, Ref));
}

TEST_F(EffDialogs, HsvGoesThroughTheHost)
{
    auto B = Pattern();
    QString Third;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Third = Find<QLabel>(W, "lblLV")->text();
            Find<QSlider>(W, "tbH")->setValue(-30);
            Find<QSlider>(W, "tbLV")->setValue(15);
        },
        "btnOK")});
    EXPECT_TRUE(ShowPSAdjustDialog(B, 2));
    EXPECT_EQ(Third, W("明　度："));
    // The preview sent its own commands first; OK sends the wait text and the
    // command on the picture.
    ASSERT_GE(Commands.size(), 2);
    EXPECT_EQ(Commands.mid(Commands.size() - 2), QStringList({W("101,,正在进行图像调整，请稍候..."), W("5,-30,0,15")}));
}

TEST_F(EffDialogs, ChannelMixerAtResetAndInGrey)
{
    {
        auto B = MakeBitmap(2, 1, [](int X, int) { return X == 0 ? Rgb(255, 7, 9) : Rgb(128, 7, 9); });
        TModalDriver Driver({Click("btnOK")});
        EXPECT_TRUE(ShowChannelMixDialog(B));
        EXPECT_EQ(At(B, 0, 0), Rgb(254, 7, 9));
        EXPECT_EQ(At(B, 1, 0), Rgb(127, 7, 9));
        EXPECT_EQ(Commands, QStringList({W("101,,正在进行通道混合处理，请稍候...")}));
    }
    auto B = Uniform(3, 3, 100, 200, 50);
    TModalDriver Driver({Then(
        [](QWidget *W) {
            Find<QComboBox>(W, "cbSelColor")->setCurrentIndex(0);
            Find<QSlider>(W, "tbR")->setValue(50);
            Find<QSlider>(W, "tbG")->setValue(50);
            Find<QSlider>(W, "tbB")->setValue(-200);
            EXPECT_EQ(Find<QLabel>(W, "lblB")->text(), QStringLiteral("-200%"));
        },
        "btnOK")});
    EXPECT_TRUE(ShowChannelMixDialog(B));
    const int V = ((50 * 100 + 50 * 200 - 200 * 50) * 655) >> 16;
    EXPECT_EQ(At(B, 1, 1), Rgb(V, V, V));
}

TEST_F(EffDialogs, GammaTableAndOneChannel)
{
    const auto Same = GammaTable(1.0);
    for (int I = 0; I < 256; ++I)
        EXPECT_LE(std::abs(Same[size_t(I)] - I), 1) << I;
    EXPECT_EQ(GammaTable(2.0)[64], std::min(255, int(std::lrint(255 * std::sqrt(64 / 255.0) + 0.5))));

    auto B = Pattern(), Ref = Pattern();
    QString Shown;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Find<QComboBox>(W, "cbSelColor")->setCurrentIndex(3);
            Find<QSlider>(W, "tbGamma")->setValue(25);
            Shown = Find<QLabel>(W, "lblGamma")->text();
        },
        "btnOK")});
    EXPECT_TRUE(ShowGammaDialog(B));
    EXPECT_EQ(Shown, QStringLiteral("2.5"));
    ApplyGammaTable(Ref, GammaTable(2.5), 3);
    EXPECT_TRUE(SamePixels(B, Ref));
    EXPECT_EQ(Commands, QStringList({W("101,,正在进行Gamma调整，请稍候...")}));
}

TEST_F(EffDialogs, HistogramOfABlackPicture)
{
    auto B = Uniform(10, 10, 0, 0, 0);
    TfmHistogram Form(B);
    TBitmap &Curve = Form.ImageCurve->Picture().Bitmap();
    for (int Y = 1; Y < 120; ++Y)
        EXPECT_EQ(At(Curve, 1, Y), Rgb(0, 0, 0)) << Y;
    EXPECT_EQ(At(Curve, 1, 0), Rgb(255, 255, 255));
    for (int Y = 0; Y < 120; ++Y)
        EXPECT_EQ(At(Curve, 2, Y), Rgb(255, 255, 255)) << Y;
    EXPECT_EQ(Form.lblTotal->text(), W("总像素点：100"));
    EXPECT_EQ(Form.lblMax->text(), QStringLiteral("100"));
    EXPECT_EQ(Form.lblHalf->text(), QStringLiteral("50"));
    Form.ImageCurveMouseMove(1);
    EXPECT_EQ(Form.lblLevel->text(), W("色阶：0"));
    EXPECT_EQ(Form.lblCount->text(), W("点数：100"));
    Form.ImageCurveMouseMove(400);
    EXPECT_EQ(Form.lblLevel->text(), W("色阶：255"));
    EXPECT_EQ(Form.lblCount->text(), W("点数：0"));
    Form.GroupMouseMove();
    EXPECT_EQ(Form.lblLevel->text(), W("色阶："));

    // The red channel: the bar runs from black to red.
    Form.cbChannel->setCurrentIndex(1);
    TBitmap &Bar = Form.ImageDown->Picture().Bitmap();
    EXPECT_EQ(At(Bar, 200, 10), Rgb(200, 0, 0));
    EXPECT_EQ(At(Form.ImageCurve->Picture().Bitmap(), 1, 100), Rgb(255, 0, 0));
}

TEST_F(EffDialogs, WhiteBalanceAppliesThePickedOrCorrectedReference)
{
    {
        auto B = Pattern(60, 40), Ref = Pattern(60, 40);
        TModalDriver Driver({Click("btnOK")});
        EXPECT_TRUE(ShowWhiteBalanceDialog(B));
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_TRUE(Commands.isEmpty());
    }
    {
        // A pick, then the RGB correction moves red to 200.
        auto B = Pattern(60, 40), Ref = Pattern(60, 40);
        TModalDriver Driver({[](QWidget *W) {
                                 auto *Form = static_cast<TfmWhiteBalance *>(W);
                                 Form->ImageSrcMouseDown(0, 0);
                                 EXPECT_EQ(Form->RefRed, At(Form->ImageSrc->Picture().Bitmap(), 0, 0).r);
                                 Form->btnRGB->click();
                             },
                             Then([](QWidget *W) { Find<QSlider>(W, "TrackR")->setValue(55); }, "btnOK"),
                             Click("btnOK")});
        EXPECT_TRUE(ShowWhiteBalanceDialog(B));
        const TRGBTriple First = At(Ref, 0, 0);
        WhiteBalanceByColor(Ref, 200, First.g, First.b);
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_EQ(Commands, QStringList({W("101,60000,正在进行图像调整，请稍候...")}));
    }
}

TEST_F(EffDialogs, WhiteBalanceZoomAndReadouts)
{
    auto B = Pattern(200, 100);
    TfmWhiteBalance Form(B);
    Form.btnActualClick();
    EXPECT_EQ(Form.ImageSrc->width(), 200);
    Form.btnZoomInClick();
    EXPECT_EQ(Form.ImageSrc->width(), 240);
    for (int I = 0; I < 30; ++I)
        Form.btnZoomInClick();
    EXPECT_EQ(Form.ImageSrc->width(), 1000); // at most 5 times
    Form.btnFitClick();
    EXPECT_EQ(Form.ImageSrc->width(), Form.ImageDes->width());
    // The readout names the source pixel under the mouse.
    Form.btnActualClick();
    Form.ImageSrcMouseMove(10, 20);
    const TRGBTriple P = At(B, 10, 20);
    EXPECT_EQ(Form.Label1->text(), QStringLiteral("X：10　Y：20　 红：%1　绿：%2　蓝：%3").arg(P.r).arg(P.g).arg(P.b));
}

TEST(EffLibState, OwnHandleIsKeptOnceAndFileBufferStaysTerminated)
{
    void *Own = EffOwnAppHandle();
    int A = 0, B = 0;
    SetEffAppHandle(&A);
    SetEffAppHandle(&B);
    EXPECT_EQ(EffAppHandle(), &B);
    EXPECT_EQ(EffOwnAppHandle(), Own);
    RestoreEffAppHandle();
    EXPECT_EQ(EffAppHandle(), Own);

    // A host that fills the whole buffer without a terminator.
    SetEffCallbacks(nullptr, [](char *Buffer, TGraphic *) -> int32_t {
        std::memset(Buffer, 'a', EffFileBufferSize);
        return -1;
    }, nullptr);
    QString Text = QStringLiteral("位图|*.bmp");
    EXPECT_TRUE(HostFileDialog(Text, nullptr));
    EXPECT_EQ(Text.size(), EffFileBufferSize - 1);
    SetEffCallbacks(nullptr, nullptr, nullptr);
    EXPECT_THROW(HostFileDialog(Text, nullptr), EEffNoHost);
}

TEST(EffLibSkin, SkinFileComesFromTheHostSettings)
{
    QTemporaryDir Host;
    const QString Folder = Host.path() + '/';
    SetEffHostFolder(Folder);
    OvixEff::LoadSkinSetting();
    EXPECT_EQ(OvixEff::SkinFile(), Folder + QStringLiteral("SkinQ/default.dskn"));
    QDir(Host.path()).mkpath(QStringLiteral("SkinQ"));
    QFile Skin(Folder + QStringLiteral("SkinQ/Blue.skn"));
    ASSERT_TRUE(Skin.open(QIODevice::WriteOnly));
    Skin.close();
    QFile Ini(Folder + QStringLiteral("Ovix.ini"));
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("[Browser]\r\nSkin2=Blue\r\n");
    Ini.close();
    OvixEff::LoadSkinSetting();
    EXPECT_EQ(OvixEff::SkinFile(), Folder + QStringLiteral("SkinQ/Blue.skn"));
    // A skin without a panel element counts as light: dark labels.
    EXPECT_EQ(OvixEff::GetSkinPanelColor(TSkinData()), 1052688);
}

TEST(EffDispatch, ParameterDialogSettingsFollowThePictureSize)
{
    TEffConfigParams P;
    ASSERT_TRUE(FindEffectConfig(12, 400, 300, P));
    EXPECT_EQ(P.Max, 87);
    ASSERT_TRUE(FindEffectConfig(12, 10, 10, P));
    EXPECT_EQ(P.Max, 5);
    ASSERT_TRUE(FindEffectConfig(44, 1000, 1000, P));
    EXPECT_EQ(P.Max, 20);
    EXPECT_EQ(P.Default, 7);
    ASSERT_TRUE(FindEffectConfig(46, 10, 10, P));
    EXPECT_EQ(P.DialogNumber, 26);
    EXPECT_EQ(P.EffectName, W("镜像(锯齿/三角波纹)"));
    ASSERT_TRUE(FindEffectConfig(49, 10, 10, P));
    EXPECT_EQ(P.ValueCaption, W("画笔宽度："));
    EXPECT_EQ(P.Default, 3);
    EXPECT_FALSE(FindEffectConfig(10, 10, 10, P));
    EXPECT_FALSE(FindEffectConfig(305, 10, 10, P));
}

TEST_F(EffDialogs, DirectEffectsRunTheirRoutines)
{
    using TRef = std::function<void(TBitmap &)>;
    const struct {
        int Id;
        TRef Ref;
    } Cases[] = {
        {20, AutoFillLight},
        {21, SquareChannels},
        {25, OldPhotoEffect},
        {26, [](TBitmap &B) { ConvertToGrayscale(B, 0); }},
        {27, ScreenChannels},
        {28, InvertColors},
        {29, [](TBitmap &B) { BeautifyPortrait(B, 5, -10); }},
        {30, MakePencilSketch},
        {50, SwapRedGreen},
        {51, SwapRedBlue},
        {52, SwapBlueGreen},
        {71, ApplySolarize},
        {82, [](TBitmap &B) { MedianFilter3x3(B, true); }},
        {83, [](TBitmap &B) { Dehaze(B, 50); }},
        {84, [](TBitmap &B) { AutoColorLevels(B, 25); }},
        {88, [](TBitmap &B) { AutoColorLevels(B, -25); }},
        {86, [](TBitmap &B) { ConvertToGrayscale(B, 0); }},
        {232, BlueToneEffect},
        {233, ApplyPurplePhoto},
        {234, ApplyGhostEffect},
        {250, CrossMultiplyChannels},
        {251, SubtractOtherChannels},
        {308, [](TBitmap &B) { AutoColorBalance(B, 100); }},
        {313, [](TBitmap &B) { AutoLevels(B); }},
        {1171, [](TBitmap &B) { ApplyReversalFilm(B, 30, 0, 0, 0, 200); }},
        {111, [](TBitmap &B) { TZyCEffect().Dilate(B, 2); }},
        {112, [](TBitmap &B) { TZyCEffect().Erode(B, 2); }},
    };
    for (const auto &Case : Cases) {
        auto B = Pattern(), Ref = Pattern();
        // The same random draws for the effects with noise.
        SetRandSeed(7);
        EXPECT_EQ(ExecuteEffect(&B, Case.Id), -1) << Case.Id;
        SetRandSeed(7);
        Case.Ref(Ref);
        EXPECT_TRUE(SamePixels(B, Ref)) << Case.Id;
    }
    // Noise reduction switches to the sparse 5 x 5 median on large pictures.
    auto Large = Pattern(800, 3), LargeRef = Pattern(800, 3);
    EXPECT_EQ(ExecuteEffect(&Large, 82), -1);
    MedianFilter5x5(LargeRef, true);
    EXPECT_TRUE(SamePixels(Large, LargeRef));
    // Dilation and erosion grow with the picture height: size H div 512 + 2, at most 12.
    auto Tall = Pattern(8, 1100), TallRef = Pattern(8, 1100), Smaller = Pattern(8, 1100);
    EXPECT_EQ(ExecuteEffect(&Tall, 112), -1);
    TZyCEffect().Erode(TallRef, 4);
    TZyCEffect().Erode(Smaller, 2);
    EXPECT_TRUE(SamePixels(Tall, TallRef));
    EXPECT_FALSE(SamePixels(Tall, Smaller));
}

TEST_F(EffDialogs, HuePreviewFollowsTheSlidersAfterAnEarlierDialog)
{
    // A first dialog previews hue 40 and is cancelled; in the next one the
    // same value must preview again rather than count as already shown.
    auto B = Pattern(), Ref = Pattern();
    {
        TModalDriver Driver({Then([](QWidget *W) { Find<QSlider>(W, "tbH")->setValue(40); }, "btnCancel")});
        EXPECT_FALSE(ShowPSAdjustDialog(B, 1));
        EXPECT_TRUE(SamePixels(B, Ref));
    }
    TfmPSAdjust Form(B, 1);
    TBitmap Before;
    Before.Assign(Form.ImageAfterChange->Picture().Bitmap());
    Form.tbH->setValue(40);
    EXPECT_FALSE(SamePixels(Form.ImageAfterChange->Picture().Bitmap(), Before));
    EXPECT_EQ(Form.lblHValue->text(), QStringLiteral("+40"));
}

} // namespace effects_test_dialogs
