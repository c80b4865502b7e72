// The effect parameter dialog and the hidden-picture effects, driven offscreen
// through the static library.
#include "EffTestBitmaps.h"
#include "tests/dialogs/ModalDriver.h"

#include "core/mhQuickIni.h"
#include "core/uZyImageLoad.h"
#include "core/ui/MyZyImage.h"
#include "effects/uDazzleIE.h"
#include "effects/uEffBitmapLib.h"
#include "effects/uEffConfig.h"
#include "effects/uEffExecute.h"
#include "effects/uEffLibState.h"
#include "effects/uHiddenPicture.h"
#include "processing/effects/uEffFilterArt.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterDistort.h"
#include "processing/effects/uZyCEffect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace effects_test_effect_config {

namespace {

QStringList Commands;
QString PickedFile;   // what the host's picker answers ("" = cancelled)
QString SavedFilter;  // the filter the host's save dialog got
int Saves = 0;

// Runs the commands the library sends: "4,h,0,0" turns the hue, "4,0,0,l"
// is recorded only; everything is logged.
int32_t HostCommand(TGraphic *Graphic, const char *Text)
{
    const QString C = AnsiToWide(AnsiString(Text));
    Commands << C;
    const QStringList F = C.split(',');
    if (F.size() == 4 && F[0] == QStringLiteral("4") && F[1] != QStringLiteral("0"))
        ShiftHue(*static_cast<TBitmap *>(Graphic), F[1].toInt());
    return -1;
}

QString LoadAsked;       // the last file the library asked the host to load
QString TextureStandIn;  // loaded in place of the woven-tape texture when set

int32_t HostLoad(TGraphic *Graphic, const char *FileName)
{
    LoadAsked = AnsiToWide(AnsiString(FileName));
    const bool Texture = LoadAsked.endsWith(QStringLiteral("/EffLib/interTexture.gif"));
    try {
        // The program's host reads every picture type, GIF included.
        if (Texture && !TextureStandIn.isEmpty())
            return LoadPictureFile(*static_cast<TBitmap *>(Graphic), TextureStandIn, 1) ? -1 : 0;
        Graphic->LoadFromFile(LoadAsked);
        return -1;
    } catch (...) {
        return 0;
    }
}

int32_t HostDialog(char *Buffer, TGraphic *Graphic)
{
    if (Graphic) {
        SavedFilter = AnsiToWide(AnsiString(Buffer));
        ++Saves;
        std::strncpy(Buffer, "/tmp/saved.png", EffFileBufferSize - 1);
        return -1;
    }
    if (PickedFile.isEmpty())
        return 0;
    std::strncpy(Buffer, WideToAnsi(PickedFile).c_str(), EffFileBufferSize - 1);
    return -1;
}

QString W(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

class EffConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        Commands.clear();
        PickedFile.clear();
        SavedFilter.clear();
        Saves = 0;
        SetEffCallbacks(&HostLoad, &HostDialog, &HostCommand);
        SetEffHostFolder(Dir.path() + '/');
    }
    void TearDown() override { SetEffCallbacks(nullptr, nullptr, nullptr); }
    QString File(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    static TEffConfigParams Params(int Number, int W = 23, int H = 17)
    {
        TEffConfigParams P;
        EXPECT_TRUE(FindEffectConfig(Number, W, H, P)) << Number;
        return P;
    }
    QString Ini(const char *Key)
    {
        TmhQuickIni I(Dir.filePath(QStringLiteral("OvixEff.ini")));
        return AnsiToWide(I.ReadString("AdjustEff", Key, "<none>"));
    }
    QTemporaryDir Dir;
};

// The form for Number, set up and previewed as the runner does.
struct TConfigForm {
    TConfigForm(TBitmap &B, const TEffConfigParams &P) : Form(B, P)
    {
        Ok = Form.Prepare();
        if (Ok)
            Form.FirstPreview();
    }
    TfmEffConfig Form;
    bool Ok = false;
};

} // namespace

TEST_F(EffConfig, MissingSettingsGiveDefaultsAndCancelStillWrites)
{
    auto B = Pattern(), Ref = Pattern();
    bool MonoShown = false, MonoChecked = false;
    int Value = 0;
    QString Caption;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            MonoShown = !Find<QCheckBox>(W, "cbMono")->isHidden();
            MonoChecked = Find<QCheckBox>(W, "cbMono")->isChecked();
            Value = Find<QSlider>(W, "TrackBarEffect")->value();
            Caption = W->windowTitle();
        },
        "BtnCancel")});
    EXPECT_FALSE(RunEffectConfig(B, Params(13)));
    EXPECT_TRUE(MonoShown);
    EXPECT_TRUE(MonoChecked);
    EXPECT_EQ(Value, 100);
    EXPECT_EQ(Caption, W("Ovix - 雪花/杂点"));
    EXPECT_TRUE(SamePixels(B, Ref));
    EXPECT_EQ(Ini("EffMono"), QStringLiteral("1"));
    EXPECT_EQ(Ini("Eff13"), QStringLiteral("100"));
    EXPECT_EQ(Ini("SilkColor"), QStringLiteral("clBlack"));
}

TEST_F(EffConfig, SettingsComeBackInTheNextDialog)
{
    auto B = Pattern(), Ref = Pattern();
    TModalDriver First({Then([](QWidget *W) { Find<QSlider>(W, "SliderSoft")->setValue(70); }, "BtnOK")});
    EXPECT_TRUE(RunEffectConfig(B, Params(37)));
    ApplySoftFocus(Ref, 70, 30, 100);
    EXPECT_TRUE(SamePixels(B, Ref));
    EXPECT_EQ(Commands.value(0), W("101,60000,正在进行“柔光镜”处理，请稍候..."));
    EXPECT_EQ(Ini("Soft37"), QStringLiteral("70"));
    auto C = Pattern();
    TConfigForm Again(C, Params(37));
    EXPECT_EQ(Again.Form.SliderSoft->value(), 70);
    EXPECT_EQ(Again.Form.lblSoft->text(), W("柔和度：70"));
}

TEST_F(EffConfig, EffectsApplyWithTheirControls)
{
    using TRef = std::function<void(TBitmap &)>;
    const struct {
        int Number, W, H;
        std::function<void(TfmEffConfig &)> Set;
        TRef Ref;
    } Cases[] = {
        {11, 23, 17, nullptr, [](TBitmap &B) { FastBlur(B, 1); }},
        {4, 23, 17, nullptr, [](TBitmap &B) { UnsharpMask(B, 3, 0, 0.5f); }},
        {40, 600, 400, [](TfmEffConfig &F) { F.TrackBarEffect->setValue(100); }, [](TBitmap &B) { ApplySwirl(B, 10); }},
        {40, 600, 400, [](TfmEffConfig &F) { F.TrackBarEffect->setValue(-100); }, [](TBitmap &B) { ApplySwirl(B, -10); }},
        {46, 23, 17, nullptr, [](TBitmap &B) { ApplyMirrorRipple(B, 0, 0, -1, -1, 10); }},
        {117, 23, 17, [](TfmEffConfig &F) { F.tbFZDark->setValue(-20); },
         [](TBitmap &B) { ApplyReversalFilm(B, -20, 0, 0, 0, 200); }},
        {31, 23, 17, [](TfmEffConfig &F) { F.cbEmbossColor->setChecked(true); },
         [](TBitmap &B) { EmbossBitmap(B, 135, 1, 32); }},
        // Unticked "彩色浮雕": the grey relief.
        {31, 23, 17, [](TfmEffConfig &F) { F.cbEmbossColor->setChecked(false); },
         [](TBitmap &B) { EmbossBitmap(B, 135, 1, 1); }},
        {70, 23, 17, nullptr, [](TBitmap &B) { ApplyScanLines(B, 0, 70, 1, 1, 1, clBlack); }},
        {47, 23, 17, nullptr, [](TBitmap &) {}},
    };
    for (const auto &Case : Cases) {
        auto B = Pattern(Case.W, Case.H), Ref = Pattern(Case.W, Case.H);
        TConfigForm C(B, Params(Case.Number, Case.W, Case.H));
        ASSERT_TRUE(C.Ok) << Case.Number;
        if (Case.Set)
            Case.Set(C.Form);
        C.Form.BtnOKClick();
        EXPECT_EQ(C.Form.ModalResult(), mrOk) << Case.Number;
        Case.Ref(Ref);
        EXPECT_TRUE(SamePixels(B, Ref)) << Case.Number << " " << Case.W;
    }
}

TEST_F(EffConfig, PagesFollowTheEffect)
{
    auto B = Pattern();
    const struct {
        int Number, Page;
        const char *Tab;
    } Cases[] = {{13, 0, "雪花/杂点"}, {33, 1, "抖动贴图"}, {46, 3, "镜像(锯齿/三角波纹)"}, {16, 4, "运动模糊"},
                 {441, 5, "波纹"}, {48, 7, "分散拼图"}, {114, 12, "变形校正"}, {118, 15, "阴影/高光"}};
    for (const auto &Case : Cases) {
        TConfigForm C(B, Params(Case.Number));
        EXPECT_EQ(C.Form.Page(), Case.Page) << Case.Number;
        EXPECT_EQ(C.Form.PageControl1->currentIndex(), Case.Page);
        EXPECT_EQ(C.Form.PageControl1->tabText(Case.Page), W(Case.Tab));
        int Shown = 0;
        for (int I = 0; I < 17; ++I)
            Shown += C.Form.PageControl1->isTabVisible(I);
        EXPECT_EQ(Shown, 1) << Case.Number;
        EXPECT_EQ(C.Form.BtnReset->isHidden(), Case.Number != 114);
    }
    // 46 keeps its settings under 26's keys.
    TConfigForm Mirror(B, Params(46));
    EXPECT_EQ(Mirror.Form.Effect(), 26);
    Mirror.Form.WriteSettings();
    EXPECT_EQ(Ini("MirrorPos"), QStringLiteral("10"));
}

TEST_F(EffConfig, ZeroOnTheMainSliderPreviewsTheUnchangedPicture)
{
    auto B = Pattern(60, 40);
    TConfigForm Blur(B, Params(11, 60, 40));
    Blur.Form.TrackBarEffect->setValue(0);
    EXPECT_TRUE(SamePixels(Blur.Form.ImageAfterChange->Picture().Bitmap(), Blur.Form.PreviewSource()));
    EXPECT_EQ(Blur.Form.lblEffectValue->text(), QStringLiteral("0"));
    Blur.Form.TrackBarEffect->setValue(3);
    EXPECT_EQ(Blur.Form.lblEffectValue->text(), QStringLiteral("+3"));
    EXPECT_FALSE(SamePixels(Blur.Form.ImageAfterChange->Picture().Bitmap(), Blur.Form.PreviewSource()));
    TConfigForm Tiles(B, Params(110, 60, 40));
    Tiles.Form.TrackBarEffect->setValue(0);
    EXPECT_FALSE(SamePixels(Tiles.Form.ImageAfterChange->Picture().Bitmap(), Tiles.Form.PreviewSource()));
}

TEST_F(EffConfig, HueZeroEndsWithCancel)
{
    auto B = Pattern(), Ref = Pattern();
    TModalDriver Driver({Click("BtnOK")});
    EXPECT_EQ(ExecuteEffect(&B, 53), 0);
    EXPECT_TRUE(SamePixels(B, Ref));
}

TEST_F(EffConfig, PointsGoToTheSourceScaled)
{
    // A picture larger than the preview: the flare's first point, scaled.
    auto B = Pattern(1262, 400), Ref = Pattern(1262, 400);
    TConfigForm Flare(B, Params(113, 1262, 400));
    const int PW = Flare.Form.PreviewSource().Width(), PH = Flare.Form.PreviewSource().Height();
    ASSERT_EQ(PW, 629);
    const int M = std::min(PW, PH);
    EXPECT_EQ(Flare.Form.ClickedPoint(), QPoint(PW - M / 4, M / 4));
    Flare.Form.BtnOKClick();
    TZyCEffect().LensFlare(Ref, QPoint((PW - M / 4) * 1262 / PW, (M / 4) * 400 / PH), 19);
    EXPECT_TRUE(SamePixels(B, Ref));

    // The light effect goes to the host with the point, the transparency and the colour.
    Commands.clear();
    auto L = Pattern(46, 34);
    TConfigForm Light(L, Params(33, 46, 34));
    Light.Form.PreviewMouseDown(10, 6);
    EXPECT_EQ(Commands.last(), QStringLiteral("2,10,6,30,4227327"));
    Light.Form.cbFreeTrans->setChecked(false);
    Light.Form.BtnOKClick();
    EXPECT_EQ(Commands.mid(Commands.size() - 2),
              QStringList({W("101,60000,正在进行“抖动贴图”处理，请稍候..."), QStringLiteral("2,10,6,0,4227327")}));
}

TEST_F(EffConfig, MergeNeedsAPictureAndBlendsIt)
{
    auto B = Uniform(40, 20, 200, 200, 200);
    auto Merge = Uniform(20, 20, 0, 0, 0);
    Merge.SaveToFile(File("merge.bmp"));
    TConfigForm C(B, Params(72, 40, 20)); // the picker opens at once and is cancelled
    EXPECT_FALSE(C.Form.TrackBarEffect->isEnabled());
    QString Text;
    {
        TModalDriver Driver({Message(&Text)});
        C.Form.BtnOKClick();
    }
    EXPECT_EQ(Text, W("没有选择合并的图像！"));
    EXPECT_EQ(C.Form.ModalResult(), mrNone);
    {
        TModalDriver Driver({Message(&Text)});
        EXPECT_FALSE(C.Form.ChooseMergePicture(File("missing.bmp")));
    }
    EXPECT_EQ(Text, W("无法打开选择的图片文件！"));
    ASSERT_TRUE(C.Form.ChooseMergePicture(File("merge.bmp")));
    EXPECT_TRUE(C.Form.TrackBarEffect->isEnabled());
    C.Form.BtnOKClick();
    EXPECT_EQ(C.Form.ModalResult(), mrOk);
    // 50 %: black centred on white, blended with the grey picture.
    EXPECT_EQ(At(B, 0, 0), Rgb(227, 227, 227));
    EXPECT_EQ(At(B, 20, 10), Rgb(100, 100, 100));
}

TEST_F(EffConfig, InterweaveWithoutItsTextureDoesNotOpen)
{
    auto B = Pattern(), Ref = Pattern();
    QString Text;
    TModalDriver Driver({Message(&Text)});
    EXPECT_EQ(ExecuteEffect(&B, 45), 0);
    EXPECT_EQ(Text, W("无法打开库文件，请检查是否正常安装Ovix！"));
    EXPECT_TRUE(SamePixels(B, Ref));
}

// The texture the program ships: the tapes cover the picture in the tape
// colour between them and let it show along them.
TEST_F(EffConfig, InterweaveDrawsTapesWithTheShippedTexture)
{
    TextureStandIn = QStringLiteral(OVIX_SOURCE_DIR "/effects/data/EffLib/interTexture.gif");
    auto B = Uniform(400, 300, 250, 250, 250);
    TModalDriver Driver({Click("BtnOK")});
    const int Result = ExecuteEffect(&B, 45);
    TextureStandIn.clear();
    EXPECT_NE(Result, 0);
    EXPECT_TRUE(LoadAsked.endsWith("/EffLib/interTexture.gif")) << LoadAsked.toStdString();
    int Shown = 0, Covered = 0;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X) {
            const int V = At(B, X, Y).r;
            Shown += V > 200;
            Covered += V < 60;
        }
    const int All = B.Width() * B.Height();
    EXPECT_GT(Shown, All / 3);
    EXPECT_GT(Covered, All / 20);
}

TEST(HiddenPicture, EmbedsCentredAndFillsTheRest)
{
    const auto Sel = Rgb(HiddenSelRed, HiddenSelGreen, HiddenSelBlue);
    {
        // A 2 x 2 hidden picture in a 6 x 4 target covers columns 2..3 and rows 1..2.
        auto T = Uniform(6, 4, 1, 1, 1);
        auto H = MakeBitmap(2, 2, [](int X, int Y) { return Rgb(100 + X, 200 + Y, 0); });
        EmbedHiddenPicture(T, H);
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 6; ++X) {
                const bool Odd = (X + Y) % 2 == 1, In = X >= 2 && X <= 3 && Y >= 1 && Y <= 2;
                const TRGBTriple Want = !Odd ? Rgb(1, 1, 1) : In ? Rgb(100 + X - 2, 200 + Y - 1, 0) : Sel;
                EXPECT_EQ(At(T, X, Y), Want) << X << "," << Y;
            }
    }
    {
        // A larger one is cut centrally: offset (5 - 3) div 2 = 1 on both axes.
        auto T = Uniform(3, 3, 1, 1, 1);
        auto H = MakeBitmap(5, 5, [](int X, int Y) { return Rgb(X, Y, 9); });
        EmbedHiddenPicture(T, H);
        EXPECT_EQ(At(T, 1, 0), Rgb(2, 1, 9));
        EXPECT_EQ(At(T, 0, 1), Rgb(1, 2, 9));
        EXPECT_EQ(At(T, 0, 0), Rgb(1, 1, 1));
    }
}

TEST(HiddenPicture, TonesOnlyTheOddPixels)
{
    EXPECT_EQ(HiddenTone(0, 225, 5), 0);
    EXPECT_EQ(HiddenTone(128, 225, 5), 167); // s = min(5 + 255 - 7680 div 128, 255) = 200
    EXPECT_EQ(HiddenTone(255, 179, 0), 214); // s = 179, 255 + (-76 x 140) div 255
    auto Visible = Uniform(2, 1, 9, 9, 9);
    const struct {
        int Option;
        TRGBTriple Odd;
    } Cases[] = {{0, Rgb(128, 130, 126)}, {1, Rgb(128, 128, 128)}, {2, Rgb(167, 152, 115)},
                 {3, Rgb(167, 115, 152)}, {4, Rgb(115, 152, 167)}};
    for (const auto &Case : Cases) {
        auto C = Uniform(2, 1, 128, 130, 126);
        FinishHiddenComposition(Visible, C, Case.Option);
        EXPECT_EQ(At(C, 0, 0), Rgb(9, 9, 9)) << Case.Option;
        EXPECT_EQ(At(C, 1, 0), Case.Odd) << Case.Option;
    }
}

TEST_F(EffConfig, BlackWhiteMagicTurnsTheEvenPixels)
{
    // The test host turns the hue with ShiftHue: red becomes a cyan.
    auto B = Uniform(4, 2, 255, 0, 0), Turned = Uniform(4, 2, 255, 0, 0);
    ShiftHue(Turned, 180);
    const TRGBTriple Cyan = At(Turned, 0, 0);
    EXPECT_TRUE(Cyan.r < Cyan.g && Cyan.g == Cyan.b);
    ASSERT_TRUE(MakeBlackWhiteMagic(B));
    EXPECT_EQ(Commands, QStringList({QStringLiteral("4,180,0,0")}));
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(At(B, X, Y), (X + Y) % 2 ? Rgb(255, 0, 0) : Cyan) << X << "," << Y;
    SetEffCallbacks(nullptr, nullptr, nullptr);
    EXPECT_FALSE(MakeBlackWhiteMagic(B));
}

TEST_F(EffConfig, HiddenPictureDialogBuildsPreviewsAndSaves)
{
    auto Source = Uniform(40, 30, 200, 50, 50), Ref = Uniform(40, 30, 200, 50, 50);
    Uniform(20, 10, 0, 0, 250).SaveToFile(File("blue.bmp"));
    TfmDazIEConfig Form(Source, 1);
    EXPECT_EQ(Form.Caption(), W("Ovix - IE 隐藏图"));
    QString Text;
    {
        TModalDriver Driver({Message(&Text)});
        Form.BtnSaveClick();
    }
    EXPECT_EQ(Text, W("还没有选择另一图片！"));
    // Lightness 0: no lightness command.
    Form.tbHideLight->setValue(0);
    ASSERT_TRUE(Form.ChoosePicture(File("blue.bmp")));
    EXPECT_TRUE(Form.Ready());
    EXPECT_EQ(Form.lblEffectValue->text(), W("亮度：-0"));
    EXPECT_TRUE(Commands.isEmpty());
    // The chosen picture is visible: even pixels blue, odd the source where it lies.
    TBitmap &C = Form.Composition();
    EXPECT_EQ(At(C, 0, 0), Rgb(0, 0, 250));
    EXPECT_EQ(At(C, 1, 0), Rgb(200, 50, 50));
    // Hiding the chosen one swaps the roles.
    Form.rbHideSelected->setChecked(true);
    EXPECT_EQ(At(Form.Composition(), 0, 0), Rgb(200, 50, 50));
    // A lightness goes to the host; the colour option tones the preview.
    Form.tbHideLight->setValue(20);
    EXPECT_EQ(Commands.last(), QStringLiteral("4,0,0,-20"));
    Form.cbbSilk->setCurrentIndex(1);
    const TRGBTriple Odd = At(Form.ImageAfterChange->Picture().Bitmap(), 1, 0);
    EXPECT_TRUE(Odd.r == Odd.g && Odd.g == Odd.b);
    // Save: the host's dialog with the PNG and GIF filter; the host's picture unchanged.
    Form.cbRunIE->setChecked(false);
    Form.BtnSaveClick();
    EXPECT_EQ(Saves, 1);
    EXPECT_EQ(SavedFilter, W("Portable 网络图形(*.png)|*.png|CompuServe GIF 图形(*.gif)|*.gif"));
    EXPECT_EQ(Form.ModalResult(), mrNone); // stays open for more
    EXPECT_TRUE(SamePixels(Source, Ref));
    // The demonstration page names the saved file; it links the community site
    // only when the host configured one.
    EXPECT_EQ(TfmDazIEConfig::DemoPage(1, QStringLiteral("/tmp/a\"b.png")),
              W("<html><body><center><h2>IE 趣味图片效果演示</h2>使用Ctrl+A全选网页后即可看到隐藏图片"
                "<hr><img src=\"/tmp/a&quot;b.png\"></center></body></html>"));
    QFile Ini(EffHostFolder() + QStringLiteral("Ovix.ini"));
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.write("[WebAlbum]\r\nCommunityAddress=https://club.example/?a=1&b=2\r\n");
    Ini.close();
    EXPECT_TRUE(TfmDazIEConfig::DemoPage(2, QStringLiteral("x.png"))
                    .contains(W("彩色图片，欢迎访问<a href=\"https://club.example/?a=1&amp;b=2\">Ovix部落</a><hr>")));
}

TEST_F(EffConfig, MagicPictureSavesAndCloses)
{
    auto Source = Uniform(10, 10, 255, 0, 0), Ref = Uniform(10, 10, 255, 0, 0);
    QString Caption, Button;
    TModalDriver Driver({Then(
        [&](QWidget *W) {
            Caption = W->windowTitle();
            Button = Find<QPushButton>(W, "BtnSave")->text();
            Find<QCheckBox>(W, "cbRunIE")->setChecked(false);
        },
        "BtnSave")});
    EXPECT_EQ(ExecuteEffect(&Source, 202), 0);
    EXPECT_EQ(Caption, W("Ovix - IE 黑白魔图"));
    EXPECT_EQ(Button, W("保存退出"));
    EXPECT_EQ(Saves, 1);
    EXPECT_TRUE(SamePixels(Source, Ref));
}

} // namespace effects_test_effect_config
