// OvixEff.so through a small host: the module is linked into a temporary
// program folder's "Extend/Effect/", loaded with dlopen, its exports bound by
// name and called as the view window does, with the host's three callbacks.
#include "EffTestBitmaps.h"
#include "tests/dialogs/ModalDriver.h"

#include "effects/uOvixEffApi.h"
#include "platform/rtl/AnsiString.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterColor.h"
#include "processing/effects/uEffFilterLevels.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace effects_test_module {

namespace {

// What the host's callbacks saw and how they answer.
struct THostLog {
    QStringList Commands;
    int32_t CommandResult = -1;
    bool CommandThrows = false;
    int Loads = 0;
};
THostLog Log;

int32_t HostCommand(TGraphic *, const char *Text)
{
    Log.Commands << AnsiToWide(AnsiString(Text ? Text : ""));
    if (Log.CommandThrows)
        throw std::runtime_error("host command failed");
    return Log.CommandResult;
}

int32_t HostLoadImage(TGraphic *Graphic, const char *FileName)
{
    ++Log.Loads;
    try {
        Graphic->LoadFromFile(AnsiToWide(AnsiString(FileName)));
        return -1;
    } catch (...) {
        return 0;
    }
}

int32_t HostFileDialog(char *Buffer, TGraphic *)
{
    std::strncpy(Buffer, "/tmp/none.bmp", EffFileBufferSize - 1);
    return 0;
}

class OvixEffModule : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Program = new QTemporaryDir;
        QDir(Program->path()).mkpath(QStringLiteral("Extend/Effect"));
        const QString Module = Program->filePath(QStringLiteral("Extend/Effect/OvixEff.so"));
        QFile::link(QStringLiteral(OVIX_EFF_MODULE), Module);
        Handle = dlopen(QFile::encodeName(Module).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Handle, nullptr) << dlerror();
        SetAppHandle = Bind<TEffSetAppHandle>("SetAppHandle");
        GetLoadImageFunc = Bind<TEffGetLoadImageFunc>("GetLoadImageFunc");
        GetDevTool = Bind<TEffGetDevTool>("GetDevTool");
        GetEffectName = Bind<TEffGetEffectName>("GetEffectName");
        Execute = Bind<TEffExecute>("Execute");
        MyShowWhiteBalance = Bind<TEffMyShowWhiteBalance>("MyShowWhiteBalance");
    }
    static void TearDownTestSuite()
    {
        if (Handle)
            dlclose(Handle);
        delete Program;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Execute && GetLoadImageFunc && SetAppHandle);
        Log = THostLog();
        // Before effects the host lends its application and callbacks.
        SetAppHandle(qApp);
        GetLoadImageFunc(&HostLoadImage, &HostFileDialog, &HostCommand);
    }
    template <typename Fn>
    static Fn Bind(const char *Name)
    {
        return reinterpret_cast<Fn>(dlsym(Handle, Name));
    }
    static QString File(const char *Name) { return Program->filePath(QString::fromLatin1(Name)); }

    static QTemporaryDir *Program;
    static void *Handle;
    static TEffSetAppHandle SetAppHandle;
    static TEffGetLoadImageFunc GetLoadImageFunc;
    static TEffGetDevTool GetDevTool;
    static TEffGetEffectName GetEffectName;
    static TEffExecute Execute;
    static TEffMyShowWhiteBalance MyShowWhiteBalance;
};
QTemporaryDir *OvixEffModule::Program = nullptr;
void *OvixEffModule::Handle = nullptr;
TEffSetAppHandle OvixEffModule::SetAppHandle = nullptr;
TEffGetLoadImageFunc OvixEffModule::GetLoadImageFunc = nullptr;
TEffGetDevTool OvixEffModule::GetDevTool = nullptr;
TEffGetEffectName OvixEffModule::GetEffectName = nullptr;
TEffExecute OvixEffModule::Execute = nullptr;
TEffMyShowWhiteBalance OvixEffModule::MyShowWhiteBalance = nullptr;

QString W(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

void Press(QWidget *Target, int X, int Y)
{
    QMouseEvent Event(QEvent::MouseButtonPress, QPointF(X, Y), Target->mapToGlobal(QPointF(X, Y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Event);
}

} // namespace

TEST_F(OvixEffModule, DevToolAndMenuTextAreConstant)
{
    EXPECT_EQ(GetDevTool(), 'D');
    const char *Text = GetEffectName(nullptr);
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(GetEffectName("9.9"), Text);
    const QString Menu = AnsiToWide(AnsiString(Text));
    ASSERT_TRUE(Menu.endsWith(QStringLiteral("\r\n")));
    const QStringList Lines = Menu.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(Lines.size(), 99);
    EXPECT_EQ(Lines[0], QStringLiteral("EFF"));
    EXPECT_EQ(Lines[1], QStringLiteral(">-"));
    EXPECT_EQ(Lines[2], W(">锐化"));
    EXPECT_EQ(Lines[98], W("腐蚀=112"));
    // Bytes in the ANSI code page, not UTF-8.
    EXPECT_NE(std::strstr(Text, WideToAnsi(W("白平衡点点通=225")).c_str()), nullptr);
    EXPECT_EQ(std::strstr(Text, "白平衡"), nullptr);
    // Every other line is a submenu, a separator or "caption=number".
    int Items = 0;
    for (const QString &Line : Lines.mid(1)) {
        if (Line.startsWith('>') || Line == QStringLiteral("-"))
            continue;
        bool Number = false;
        Line.section('=', -1).toInt(&Number);
        EXPECT_TRUE(Number && Line.contains('=')) << Line.toStdString();
        ++Items;
    }
    EXPECT_EQ(Items, 76);
    EXPECT_EQ(Lines.count(W("经典怀旧=25")) + Lines.count(W("褐色照片=25")), 2);
}

TEST_F(OvixEffModule, BadBitmapsAndUnknownNumbersGiveZeroAndTouchNothing)
{
    EXPECT_EQ(Execute(nullptr, 10), 0);
    TBitmap Empty;
    EXPECT_EQ(Execute(&Empty, 28), 0);
    TBitmap Wide;
    Wide.SetPixelFormat(pf32bit);
    Wide.SetSize(4, 4);
    EXPECT_EQ(Execute(&Wide, 28), 0);
    EXPECT_EQ(Wide.PixelFormat(), pf32bit);
    EXPECT_EQ(Wide.ScanLine(0)[0], 0);

    auto B = Pattern(), Ref = Pattern();
    for (int Id : {36, 100, -1, 9999, 47000})
        EXPECT_EQ(Execute(&B, Id), 0) << Id;
    EXPECT_TRUE(SamePixels(B, Ref));
    EXPECT_TRUE(Log.Commands.isEmpty());
    // A null file name: the empty text, no load.
    const char *Text = MyShowWhiteBalance(nullptr);
    ASSERT_NE(Text, nullptr);
    EXPECT_STREQ(Text, "");
    EXPECT_EQ(Log.Loads, 0);
}

TEST_F(OvixEffModule, WithoutCallbacksEffectsThatNeedTheHostFail)
{
    GetLoadImageFunc(nullptr, nullptr, nullptr);
    auto B = Pattern(), Ref = Pattern();
    EXPECT_EQ(Execute(&B, 28), 0); // its wait text has nowhere to go
    EXPECT_TRUE(SamePixels(B, Ref));
    EXPECT_EQ(Execute(&B, 86), -1); // no wait text: runs
    EXPECT_STREQ(MyShowWhiteBalance(File("any.bmp").toUtf8().constData()), "");
}

TEST_F(OvixEffModule, SharpeningStrengthFollowsThePictureSize)
{
    const struct {
        int Id, W, H;
        const char *Command;
    } Cases[] = {{1, 2000, 1500, "6,30"}, {1, 400, 300, "6,3"}, {1, 10, 10, "6,2"},
                 {2, 2000, 1500, "6,60"}, {2, 400, 300, "6,6"}, {2, 160, 120, "6,2"},
                 {5, 40, 30, "106"}};
    for (const auto &Case : Cases) {
        Log.Commands.clear();
        auto B = Uniform(Case.W, Case.H, 1, 2, 3);
        EXPECT_EQ(Execute(&B, Case.Id), -1);
        ASSERT_EQ(Log.Commands.size(), 2);
        EXPECT_TRUE(Log.Commands[0].startsWith(QStringLiteral("101,,"))) << Log.Commands[0].toStdString();
        EXPECT_EQ(Log.Commands[1], QString::fromLatin1(Case.Command)) << Case.Id << " " << Case.W;
    }
    EXPECT_EQ(Log.Commands[0], W("101,,正在进行“自动锐化”处理，请稍候..."));
}

TEST_F(OvixEffModule, BlurPassesFollowThePictureSize)
{
    const struct {
        int W, H, Passes;
    } Cases[] = {{100, 100, 1}, {6900, 100, 3}};
    for (const auto &Case : Cases) {
        auto B = Pattern(Case.W, Case.H), Ref = Pattern(Case.W, Case.H), Fewer = Pattern(Case.W, Case.H);
        EXPECT_EQ(Execute(&B, 10), -1);
        FastBlur(Ref, Case.Passes);
        FastBlur(Fewer, Case.Passes + 1);
        EXPECT_TRUE(SamePixels(B, Ref)) << Case.W;
        EXPECT_FALSE(SamePixels(B, Fewer)) << Case.W;
    }
}

TEST_F(OvixEffModule, HostOperationsAnswerWithTheHostsResult)
{
    const struct {
        int Id;
        const char *Wait;
        const char *Command;
    } Cases[] = {{221, "101,400000,正在进行“图像增强”处理，请稍候...", "1,1"},
                 {224, "101,400000,正在进行“自动白平衡”处理，请稍候...", "1,4"},
                 {23, "101,,正在进行“自动去红眼”处理，请稍候...", "7"},
                 {304, "101,,正在进行“均衡化”处理，请稍候...", "3"}};
    for (const auto &Case : Cases)
        for (int32_t HostResult : {0, -1, 1}) {
            Log.Commands.clear();
            Log.CommandResult = HostResult;
            auto B = Pattern();
            EXPECT_EQ(Execute(&B, Case.Id), HostResult) << Case.Id;
            EXPECT_EQ(Log.Commands, QStringList({W(Case.Wait), QString::fromLatin1(Case.Command)}));
        }
}

TEST_F(OvixEffModule, AHostExceptionIsCaughtAndGivesZero)
{
    Log.CommandThrows = true;
    auto B = Pattern();
    EXPECT_EQ(Execute(&B, 221), 0);
    EXPECT_EQ(Execute(&B, 30), 0);
    // Inside a dialog too: the failing wait message ends it as cancelled.
    for (const auto &[Id, Button] : {std::pair{11, "BtnOK"}, std::pair{309, "btnOK"}}) {
        TModalDriver Driver({Click(Button)});
        EXPECT_EQ(Execute(&B, Id), 0) << Id;
        EXPECT_TRUE(Driver.Done()) << Id;
    }
}

TEST_F(OvixEffModule, ReversalColourRunsSepiaContrastAndTheSaturationCommand)
{
    auto B = Pattern(), Ref = Pattern();
    EXPECT_EQ(Execute(&B, 312), -1);
    EXPECT_EQ(Log.Commands,
              QStringList({W("101,400000,正在进行“反转负冲”效果合成，请稍候..."), QStringLiteral("4,0,15,0")}));
    SepiaToneEffect(Ref);
    AdjustBrightContrast(Ref, -3, 15, 255, 0, nullptr);
    EXPECT_TRUE(SamePixels(B, Ref));
}

TEST_F(OvixEffModule, DialogsRunInsideExecute)
{
    {
        // Histogram: closed with its only button, nothing changed, 0.
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Click("btnOK")});
        EXPECT_EQ(Execute(&B, 305), 0);
        EXPECT_TRUE(Driver.Done());
        EXPECT_TRUE(SamePixels(B, Ref));
    }
    {
        // Brightness: a slider moved and OK.
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Then([](QWidget *W) { Find<QSlider>(W, "tbLight")->setValue(40); }, "btnOK")});
        EXPECT_EQ(Execute(&B, 0), -1);
        AdjustBrightContrast(Ref, 40, 0, 255, 0, nullptr);
        EXPECT_TRUE(SamePixels(B, Ref));
    }
    {
        // Gamma cancelled.
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Then([](QWidget *W) { Find<QSlider>(W, "tbGamma")->setValue(20); }, "btnCancel")});
        EXPECT_EQ(Execute(&B, 311), 0);
        EXPECT_TRUE(SamePixels(B, Ref));
    }
}

TEST_F(OvixEffModule, ParameterCurveLevelsAndHiddenPictureDialogsOpenFromExecute)
{
    const struct {
        int Id;
        QString Caption;
        const char *Button;
        int32_t Result;
        bool Changed;
    } Cases[] = {
        {11, W("Ovix - 高斯模糊"), "BtnOK", -1, true},
        {46, W("Ovix - 镜像(锯齿/三角波纹)"), "BtnCancel", 0, false},
        {309, W("Ovix曲线调节"), "btnOK", -1, false}, // no point: every level kept
        {307, W("Ovix 色阶"), "btnOK", 0, false},    // default levels: nothing to apply
        {203, W("Ovix - IE 隐藏图"), "BtnExit", 0, false},
    };
    for (const auto &Case : Cases) {
        auto B = Pattern(), Ref = Pattern();
        QString Caption;
        TModalDriver Driver({Then([&](QWidget *W) { Caption = W->windowTitle(); }, Case.Button)});
        EXPECT_EQ(Execute(&B, Case.Id), Case.Result) << Case.Id;
        EXPECT_TRUE(Driver.Done()) << Case.Id;
        EXPECT_EQ(Caption, Case.Caption) << Case.Id;
        EXPECT_EQ(!SamePixels(B, Ref), Case.Changed) << Case.Id;
    }
    // The parameter dialog keeps its settings beside the program.
    EXPECT_TRUE(QFile::exists(File("OvixEff.ini")));
}

TEST_F(OvixEffModule, WhiteBalancePickerGivesTheClickedColourAsText)
{
    // A file the host cannot load: the empty text, no dialog.
    EXPECT_STREQ(MyShowWhiteBalance(File("missing.bmp").toLocal8Bit().constData()), "");
    EXPECT_EQ(Log.Loads, 1);

    auto Picture = Uniform(60, 40, 200, 100, 50);
    Picture.SaveToFile(File("pick.bmp"));
    auto Pick = [](QWidget *W) {
        QWidget *Source = W->findChild<QWidget *>(QStringLiteral("ImageSrc"));
        ASSERT_NE(Source, nullptr);
        Press(Source, 5, 5);
    };
    {
        TModalDriver Driver({Then(Pick, "btnOK")});
        const char *Text = MyShowWhiteBalance(File("pick.bmp").toLocal8Bit().constData());
        EXPECT_STREQ(Text, "$003264C8");
        EXPECT_TRUE(Driver.Done());
    }
    {
        TModalDriver Driver({Then(Pick, "btnCancel")});
        EXPECT_STREQ(MyShowWhiteBalance(File("pick.bmp").toLocal8Bit().constData()), "");
    }
    {
        // OK without a pick: the neutral grey, the empty text.
        TModalDriver Driver({Click("btnOK")});
        EXPECT_STREQ(MyShowWhiteBalance(File("pick.bmp").toLocal8Bit().constData()), "");
    }
}

} // namespace effects_test_module
