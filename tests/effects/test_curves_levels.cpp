// The spline, the curves and levels dialogs and their files, driven offscreen
// through the static library.
#include "EffTestBitmaps.h"
#include "tests/dialogs/ModalDriver.h"
#include "tests/common/OpenCounter.h"

#include "core/ui/MyZyImage.h"
#include "effects/uBSpline.h"
#include "effects/uCurve.h"
#include "effects/uEffLibState.h"
#include "effects/uLevels.h"
#include "processing/effects/uEffFilterLevels.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace effects_test_curves_levels {

namespace {

QStringList Commands;

int32_t RecordCommand(TGraphic *, const char *Text)
{
    Commands << AnsiToWide(AnsiString(Text));
    return -1;
}

class CurvesLevels : public ::testing::Test {
protected:
    void SetUp() override
    {
        Commands.clear();
        SetEffCallbacks(nullptr, nullptr, &RecordCommand);
    }
    void TearDown() override { SetEffCallbacks(nullptr, nullptr, nullptr); }
    QString File(const char *Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    QTemporaryDir Dir;
};

QByteArray Bytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QByteArray Ints(std::initializer_list<int32_t> Values)
{
    QByteArray B;
    for (int32_t V : Values)
        for (int I = 0; I < 4; ++I)
            B.append(char((uint32_t(V) >> (8 * I)) & 0xFF));
    return B;
}

// A grey ramp: pixel x has level x (0..255) in every channel.
TTestBitmap Ramp()
{
    return MakeBitmap(256, 4, [](int X, int) { return Rgb(X, X, X); });
}

} // namespace

TEST(BSpline, InterpolatesThroughItsPointsAndFindsThemAgain)
{
    TBSpline S;
    S.SetInterpolated(true);
    const float Pts[][2] = {{0, 255}, {128, 64}, {200, 40}, {255, 0}};
    for (const auto &P : Pts)
        S.AddPoint(P[0], P[1]);
    ASSERT_EQ(S.NumberOfVertices(), 4);
    // The curve meets every point at its knot; the ends are the end points.
    for (int I = 0; I < 4; ++I) {
        const TVertex2D V = S.Value(I / 3.0f);
        EXPECT_NEAR(V.X, Pts[I][0], 1e-3) << I;
        EXPECT_NEAR(V.Y, Pts[I][1], 1e-3) << I;
    }
    TSplineResults R;
    ASSERT_TRUE(S.KnownX(128, R));
    ASSERT_GE(R.NumberOfSolutions, 1); // a sample at the knot belongs to both its intervals
    EXPECT_NEAR(R.Parameter[0], 1 / 3.0, 1e-3);
    EXPECT_NEAR(R.Point[0].Y, 64, 0.01);
    EXPECT_FALSE(S.KnownX(300, R));
    // Without interpolation the points are the vertices: the curve only nears them.
    S.SetInterpolated(false);
    EXPECT_GT(S.Value(1 / 3.0f).Y, 70);
    // Two points: proportional.
    TBSpline Line;
    Line.AddPoint(0, 0);
    Line.AddPoint(10, 20);
    ASSERT_TRUE(Line.KnownY(5, R));
    EXPECT_FLOAT_EQ(R.Parameter[0], 0.25f);
    EXPECT_EQ(TBSpline().Value(0.5f).X, 0);
}

TEST(BSpline, IndexErrorsNameTheAccessor)
{
    TBSpline S;
    S.AddPoint(1, 2);
    EXPECT_EQ(S.Point(1).Y, 2);
    const struct {
        std::function<void()> Call;
        const char *Text;
    } Cases[] = {
        {[&] { S.Point(2); }, "List index out of bounds in TBSpline.FGetPoint. (2)."},
        {[&] { S.SetPoint(0, {}); }, "List index out of bounds in TBSpline.FSetPoint. (0)."},
        {[&] { S.Knuckle(5); }, "List index out of bounds in TBSpline.FGetKnuckle. (5)."},
        {[&] { S.SetKnuckle(-1, true); }, "List index out of bounds in TBSpline.FSetKnuckle. (-1)."},
        {[&] { S.Vertex(0); }, "List index out of bounds in TBSpline.FGetVertex. (0)."},
    };
    for (const auto &Case : Cases) {
        try {
            Case.Call();
            ADD_FAILURE() << Case.Text;
        } catch (const ESplineError &E) {
            EXPECT_EQ(E.Message(), QString::fromLatin1(Case.Text));
        }
    }
}

TEST_F(CurvesLevels, CurvePointsMoveOrAddByBand)
{
    auto B = Ramp();
    TfmCurve Form(B);
    const auto Identity = Form.ToneTable();
    for (int I = 0; I < 256; ++I)
        ASSERT_EQ(Identity[size_t(I)], I) << I;
    // Column 0 on an empty graph starts the three points; later column-0
    // presses find no pair and move nothing, not even on a drag.
    const struct {
        QPoint Press;
        int Index;
        std::vector<QPoint> Points;
    } Cases[] = {
        {{128, 64}, 1, {{0, 255}, {128, 64}, {255, 0}}},
        {{140, 60}, 1, {{0, 255}, {140, 60}, {255, 0}}},
        {{170, 60}, 2, {{0, 255}, {140, 60}, {170, 60}, {255, 0}}},
        {{20, 200}, 1, {{0, 255}, {20, 200}, {140, 60}, {170, 60}, {255, 0}}},
        {{0, 100}, -1, {{0, 255}, {20, 200}, {140, 60}, {170, 60}, {255, 0}}},
    };
    for (const auto &Case : Cases) {
        Form.ImageCurveMouseDown(Case.Press.x(), Case.Press.y());
        Form.ImageCurveMouseMove(Case.Press.x(), Case.Press.y());
        Form.ImageCurveMouseUp();
        EXPECT_EQ(Form.Points(), Case.Points) << Case.Press.x();
    }
    // A drag moves the picked point within the graph.
    Form.ImageCurveMouseDown(150, 60);
    Form.ImageCurveMouseMove(150, 300);
    EXPECT_EQ(Form.Points()[2], QPoint(150, 255));
}

TEST_F(CurvesLevels, CurveThroughAPressMapsTheLevels)
{
    auto B = Ramp();
    {
        // OK without a point: every level maps to itself.
        TModalDriver Driver({Click("btnOK")});
        EXPECT_TRUE(ShowCurveDialog(B));
        auto Ref = Ramp();
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_EQ(Commands, QStringList({QString::fromUtf8("101,,正在进行曲线调整，请稍候...")}));
    }
    TfmCurve Form(B);
    Form.AddOrMove(128, 64);
    const auto T = Form.ToneTable();
    EXPECT_EQ(T[128], 191);
    EXPECT_EQ(T[0], 0);
    EXPECT_GT(T[64], 64);
    for (int I = 1; I < 256; ++I)
        EXPECT_GE(T[size_t(I)] + 2, T[size_t(I) - 1]) << I; // no dips beyond the pixel grid
    // One channel: only red follows the curve.
    Form.cbSelColor->setCurrentIndex(1);
    EXPECT_EQ(Form.Points().size(), 3u); // a channel change keeps the points
    Form.btnOKClick();
    EXPECT_EQ(At(B, 128, 0), Rgb(191, 128, 128));
    // Reset empties the points: a straight line again.
    Form.btnReset->click();
    EXPECT_TRUE(Form.Points().empty());
    EXPECT_EQ(Form.ToneTable()[128], 128);
}

TEST_F(CurvesLevels, CurveFilesKeepChannelAndPoints)
{
    auto B = Ramp();
    TfmCurve Form(B);
    Form.cbSelColor->setCurrentIndex(1);
    Form.AddOrMove(128, 64);
    Form.SaveToFile(File("red.OvixCV"));
    QByteArray Expected = Ints({9});
    Expected += "OvixCurve";
    Expected += Ints({1, 1, 3, 0, 255, 128, 64, 255, 0});
    EXPECT_EQ(Bytes(File("red.OvixCV")), Expected);
    EXPECT_EQ(Expected.size(), 49);

    TfmCurve Other(B);
    Other.LoadFromFile(File("red.OvixCV"));
    EXPECT_EQ(Other.Channel(), 1);
    EXPECT_EQ(Other.Points(), Form.Points());
    EXPECT_EQ(Other.ToneTable()[128], 191);

    // A file of another kind: the message, the curve kept.
    QFile Wrong(File("levels.OvixLV"));
    ASSERT_TRUE(Wrong.open(QIODevice::WriteOnly));
    Wrong.write(Ints({10}) + "OvixLevels" + Ints({0, 0, 127, 255, 0, 255}));
    Wrong.close();
    QString Text;
    {
        TModalDriver Driver({Message(&Text)});
        Other.LoadFromFile(File("levels.OvixLV"));
    }
    EXPECT_EQ(Text, QString::fromUtf8("选择文件不是合法的Ovix曲线数据文件！"));
    EXPECT_EQ(Other.Points(), Form.Points());
    // Truncated and oversized point counts raise instead of reading on.
    QFile Short(File("short.OvixCV"));
    ASSERT_TRUE(Short.open(QIODevice::WriteOnly));
    Short.write(Expected.left(30));
    Short.close();
    EXPECT_THROW(Other.LoadFromFile(File("short.OvixCV")), EReadError);
    QFile Huge(File("huge.OvixCV"));
    ASSERT_TRUE(Huge.open(QIODevice::WriteOnly));
    Huge.write(Ints({9}) + "OvixCurve" + Ints({0, 1, 0x7FFFFFFF, 1, 2}));
    Huge.close();
    EXPECT_THROW(Other.LoadFromFile(File("huge.OvixCV")), EReadError);
    EXPECT_EQ(Other.Points(), Form.Points());
    // A pipe or an empty file under the name is refused at once in words; the curve stays.
    ASSERT_EQ(::mkfifo(QFile::encodeName(File("pipe.OvixCV")).constData(), 0644), 0);
    QFile(File("empty.OvixCV")).open(QIODevice::WriteOnly);
    const struct {
        const char *Name, *Words;
    } Refused[] = {{"pipe.OvixCV", "不是普通文件（设备、管道或套接字）"}, {"empty.OvixCV", "文件是空的（0 字节）"}};
    for (const auto &R : Refused) {
        try {
            Other.LoadFromFile(File(R.Name));
            ADD_FAILURE() << R.Name;
        } catch (const EFOpenError &E) {
            EXPECT_TRUE(E.Message().contains(QString::fromUtf8(R.Words))) << E.Message().toStdString();
        }
        EXPECT_EQ(Other.Points(), Form.Points());
    }
    // A good one is opened once.
    TOpenCounter Opens(File("red.OvixCV"));
    ASSERT_TRUE(Opens.Valid());
    Other.LoadFromFile(File("red.OvixCV"));
    EXPECT_EQ(Opens.Take(), 1);
}

TEST_F(CurvesLevels, LevelsArithmetic)
{
    // In 50 / 125 / 200 to out 0..255: 50 -> 0, 125 -> the mid output 127; above
    // the grey the slope is round((255 - 127) shl 16 / 75) = 111848 in 16.16, so
    // 200 -> (111848 x 75 + 127 shl 16) div 65536 = 254.
    auto B = MakeBitmap(4, 1, [](int X, int) {
        const int V[] = {50, 125, 200, 20};
        return Rgb(V[X], V[X], 90);
    });
    TLevels L;
    L.InBlack = 50;
    L.InGrey = 125;
    L.InWhite = 200;
    ApplyChannelLevels(B, L, 1); // red only
    EXPECT_EQ(At(B, 0, 0), Rgb(0, 50, 90));
    EXPECT_EQ(At(B, 1, 0), Rgb(127, 125, 90));
    EXPECT_EQ(At(B, 2, 0), Rgb(254, 200, 90));
    EXPECT_EQ(At(B, 3, 0).r, 0);
    EXPECT_FALSE(L.IsDefault());
    EXPECT_TRUE(TLevels().IsDefault());
}

TEST_F(CurvesLevels, LevelsOkAppliesOnlyAChange)
{
    {
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Driver({Click("btnOK")});
        EXPECT_FALSE(ShowLevelsDialog(B));
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_TRUE(Commands.isEmpty());
    }
    {
        // The automatic correction applies although the levels read their defaults.
        auto B = Pattern(), Ref = Pattern();
        TModalDriver Steps({Then([](QWidget *W) { Find<QPushButton>(W, "btnAuto")->click(); }, "btnOK")});
        EXPECT_TRUE(ShowLevelsDialog(B));
        AutoColorBalance(Ref, 100);
        EXPECT_TRUE(SamePixels(B, Ref));
        EXPECT_EQ(Commands, QStringList({QString::fromUtf8("101,,正在进行色阶处理，请稍候...")}));
    }
}

// 自动色阶 shows the levels it maps by: all colours from the lowest black to
// the highest white, each colour its own; a level of the user's own then
// replaces the correction.
TEST_F(CurvesLevels, AutoLevelsShowWhatTheyDo)
{
    // Red 40..200, green 60..220, blue 30..180, in even steps.
    auto Picture = [] { return MakeBitmap(161, 4, [](int X, int) { return Rgb(40 + X, 60 + X, 30 + X * 150 / 160); }); };
    auto B = Picture();
    TfmLevels Form(B);
    Form.cbSelColor->setCurrentIndex(1);
    Form.btnAuto->click();
    EXPECT_EQ(Form.Channel(), 0);
    auto Shown = [&] {
        return std::vector<QString>{Form.EditInput0->text(), Form.EditInput1->text(), Form.EditInput2->text(),
                                    Form.EditOutput0->text(), Form.EditOutput1->text()};
    };
    int IB[3], IM[3], IW[3], OB[3], OW[3];
    ASSERT_TRUE(AutoColorBalanceLevels(B, 100, IB, IM, IW, OB, OW));
    EXPECT_EQ(Shown(), (std::vector<QString>{"30", "125", "220", "0", "255"}));
    EXPECT_EQ(Form.Image1->x(), 30);
    EXPECT_EQ(Form.Image3->x(), 220);
    for (int C = 1; C <= 3; ++C) {
        Form.cbSelColor->setCurrentIndex(C);
        EXPECT_EQ(Shown(), (std::vector<QString>{QString::number(IB[C - 1]), QString::number(IM[C - 1]),
                                                 QString::number(IW[C - 1]), "0", "255"}))
            << C;
    }
    EXPECT_EQ((std::vector<int>{IB[0], IM[0], IW[0], IB[2], IW[2]}), (std::vector<int>{40, 120, 200, 30, 180}));
    // Enter on the shown levels keeps the correction.
    emit Form.EditInput0->returnPressed();
    EXPECT_TRUE(Form.AutoChosen());
    {
        auto Out = Picture(), Ref = Picture();
        TfmLevels Auto(Out);
        Auto.btnAuto->click();
        Auto.btnOK->click();
        AutoColorBalance(Ref, 100);
        EXPECT_TRUE(SamePixels(Out, Ref));
    }
    // Typed over: the user's level on the picture as it is.
    Form.cbSelColor->setCurrentIndex(0);
    Form.EditInput2->setText(QStringLiteral("200"));
    EXPECT_FALSE(Form.AutoChosen());
    {
        auto Out = Picture(), Ref = Picture();
        TfmLevels Typed(Out);
        Typed.btnAuto->click();
        Typed.EditOutput1->setText(QStringLiteral("250"));
        const TLevels L = Typed.ReadLevels();
        EXPECT_EQ(L.InBlack, 30);
        EXPECT_EQ(L.OutWhite, 250);
        Typed.btnOK->click();
        ApplyChannelLevels(Ref, L, 0);
        EXPECT_TRUE(SamePixels(Out, Ref));
    }
    // Reset: the defaults, the correction gone.
    Form.btnAuto->click();
    Form.btnReset->click();
    EXPECT_FALSE(Form.AutoChosen());
    EXPECT_EQ(Form.ReadLevels(), TLevels());
}

// The preview of 自动色阶 maps its panel-sized copy by the levels the fields
// show, read on the whole picture: fine stripes that the reduced copy blends
// into one grey still stretch as the whole picture's do.
TEST_F(CurvesLevels, AutoLevelsPreviewByTheShownLevels)
{
    auto B = MakeBitmap(640, 60, [](int X, int) { return X % 2 ? Rgb(220, 200, 180) : Rgb(20, 40, 60); });
    TfmLevels Form(B);
    Form.btnAuto->click();
    TBitmap Expected;
    FitPreviewBitmap(B, Expected, *Form.ImageAfterChange, *Form.PanelAfter);
    ASSERT_LT(Expected.Width(), B.Width());
    TBitmap Recomputed;
    Recomputed.Assign(Expected);
    AutoColorBalance(Recomputed, 100);
    TLevels Shown[3];
    for (int C = 1; C <= 3; ++C) {
        Form.cbSelColor->setCurrentIndex(C);
        Shown[C - 1] = Form.ReadLevels();
    }
    EXPECT_EQ((std::vector<int>{Shown[0].InBlack, Shown[0].InWhite, Shown[2].InBlack, Shown[2].InWhite}),
              (std::vector<int>{20, 220, 60, 180}));
    const TLevels &R = Shown[0], &G = Shown[1], &Bl = Shown[2];
    AdjustLevelsRGB(Expected, PackRGB(R.InBlack, G.InBlack, Bl.InBlack), PackRGB(R.InGrey, G.InGrey, Bl.InGrey),
                    PackRGB(R.InWhite, G.InWhite, Bl.InWhite), PackRGB(R.OutBlack, G.OutBlack, Bl.OutBlack),
                    PackRGB(R.OutWhite, G.OutWhite, Bl.OutWhite));
    TBitmap &Preview = Form.ImageAfterChange->Picture().Bitmap();
    EXPECT_TRUE(SamePixels(Preview, Expected));
    EXPECT_FALSE(SamePixels(Preview, Recomputed));
}

TEST_F(CurvesLevels, LevelsEditsAreLimitedAndOrdered)
{
    auto B = Pattern();
    TfmLevels Form(B);
    TBitmap Start;
    Start.Assign(Form.ImageAfterChange->Picture().Bitmap());
    // Out of order: nothing previews, the edit keeps what was typed.
    Form.EditInput0->setText(QStringLiteral("200"));
    EXPECT_EQ(Form.EditInput0->text(), QStringLiteral("200"));
    EXPECT_TRUE(SamePixels(Form.ImageAfterChange->Picture().Bitmap(), Start));
    Form.EditInput1->setText(QStringLiteral("220"));
    EXPECT_FALSE(SamePixels(Form.ImageAfterChange->Picture().Bitmap(), Start));
    // Beyond 255: limited and written back.
    Form.EditInput2->setText(QStringLiteral("300"));
    EXPECT_EQ(Form.EditInput2->text(), QStringLiteral("255"));
    // The handles sit over their levels.
    EXPECT_EQ(Form.Image1->x(), 200);
    EXPECT_EQ(Form.Image2->x(), 220);
    // Reset: defaults again.
    Form.btnReset->click();
    EXPECT_EQ(Form.ReadLevels(), TLevels());
}

TEST_F(CurvesLevels, LevelsHandlesKeepTheGreyInProportion)
{
    auto B = Pattern();
    TfmLevels Form(B);
    // A press nearest the white handle moves it; the grey keeps its fraction.
    Form.InputMouseDown(5 + 200);
    Form.TrackMouseUp();
    TLevels L = Form.ReadLevels();
    EXPECT_EQ(L.InWhite, 200);
    EXPECT_EQ(L.InGrey, 100);
    // The black handle drags only while it stays 10 below the white one.
    Form.InputMouseDown(5 + 10);
    EXPECT_EQ(Form.ReadLevels().InBlack, 10);
    EXPECT_EQ(Form.ReadLevels().InGrey, 105);
    Form.InputMouseMove(5 + 195);
    EXPECT_EQ(Form.ReadLevels().InBlack, 10);
    Form.InputMouseMove(5 + 180);
    EXPECT_EQ(Form.ReadLevels().InBlack, 180);
    Form.TrackMouseUp();
    // Output handles: the nearer one, white on a tie.
    Form.OutputMouseDown(5 + 128);
    EXPECT_EQ(Form.ReadLevels().OutWhite, 128);
    Form.OutputMouseMove(5 + 3);
    EXPECT_EQ(Form.ReadLevels().OutWhite, 128);
}

TEST_F(CurvesLevels, LevelFilesRoundTripAndRefuseCurves)
{
    auto B = Pattern();
    TfmLevels Form(B);
    Form.SaveToFile(File("default.OvixLV"));
    QByteArray Expected = Ints({10});
    Expected += "OvixLevels";
    Expected += Ints({0, 0, 127, 255, 0, 255});
    EXPECT_EQ(Bytes(File("default.OvixLV")), Expected);

    Form.cbSelColor->setCurrentIndex(2);
    Form.EditOutput0->setText(QStringLiteral("30"));
    Form.SaveToFile(File("green.OvixLV"));
    Form.btnReset->click();
    Form.LoadFromFile(File("green.OvixLV"));
    EXPECT_EQ(Form.Channel(), 2);
    EXPECT_EQ(Form.ReadLevels().OutBlack, 30);

    TCurveFileData Curve;
    Curve.Points = {{0, 255}, {255, 0}};
    SaveCurveFile(File("c.OvixCV"), Curve);
    QString Text;
    {
        TModalDriver Driver({Message(&Text)});
        Form.LoadFromFile(File("c.OvixCV"));
    }
    EXPECT_EQ(Text, QString::fromUtf8("选择文件不是合法的Ovix曲线数据文件！"));
    EXPECT_EQ(Form.ReadLevels().OutBlack, 30);
}

} // namespace effects_test_curves_levels
