// Photo frames and torn edges on small pictures: corners, edges, tiles, modes.
#include "decorate/uFrameCompose.h"
#include "core/uZyImage.h"
#include "frame_fixtures.h"
#include "tests/common/OpenCounter.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace decorate_test_frame_compose {

using namespace frametest;

namespace {

int G(QRgb C) { return qGreen(C); }

class FrameCompose : public FrameTest {
protected:
    QString Frame(const std::string &Extra = "", const QImage *Mask = nullptr)
    {
        return MakeMaterial(Root + "src", "frame", NinePatchImage(), NinePatchLines(Extra), Mask);
    }
    // A 20 x 14 picture framed in place: canvas 26 x 20, the picture at (3, 3).
    void Framed(TBitmap &B, const QString &Material)
    {
        MakePhoto(B, 20, 14);
        EXPECT_TRUE(ComposePhotoFrame(B, B, Material));
    }
};

// The frame view the window will be: records what the composers show.
class RecordingView : public TFrameComposeView {
public:
    void ShowBestSize(const QString &Text) override { Status = Text; }
    void SyncTransparentCheck(bool Checked) override { Transparent = Checked; }
    void EnableKeepRatioCheck(bool Enabled) override { KeepRatioEnabled = Enabled; }
    bool KeepRatioChecked() const override { return true; }
    void ShowPreviewMessage(const QString &Text) override { Caption = Text; }
    QString Status, Caption;
    int Transparent = -1, KeepRatioEnabled = -1;
};

} // namespace

TEST_F(FrameCompose, NinePatchPutsCornersEdgesAndPictureInPlace)
{
    TBitmap B;
    Framed(B, Frame());
    ASSERT_EQ(B.Width(), 26);
    ASSERT_EQ(B.Height(), 20);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 2, 2), White)) << "key colour is see-through";
    EXPECT_TRUE(NearColour(PixelAt(B, 25, 0), Blue));
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 19), Orange));
    EXPECT_TRUE(NearColour(PixelAt(B, 25, 19), Black));
    EXPECT_TRUE(NearColour(PixelAt(B, 24, 10), Cyan));
    EXPECT_TRUE(NearColour(PixelAt(B, 12, 18), Grey));
    EXPECT_TRUE(NearColour(PixelAt(B, 13, 10), Photo));
    EXPECT_TRUE(NearColour(PixelAt(B, 3, 3), Photo));
    // Left edge: gap 13 over tiles of 6 gives 2 tiles, starting at rows 3 and 10.
    EXPECT_LT(G(PixelAt(B, 1, 3)), 200);
    EXPECT_LT(G(PixelAt(B, 1, 10)), 200);
    EXPECT_GT(G(PixelAt(B, 1, 6)), 200);
    EXPECT_GT(G(PixelAt(B, 1, 14)), 200);
}

TEST_F(FrameCompose, TopEdgeTilesRepeatOrStretch)
{
    struct Case {
        const char *Extra;
        std::vector<int> Dark, Bright;  // columns of the top edge
    };
    // Gap 19 over tiles of 6: 3 tiles starting at 3, 9 and 16; stretched: one.
    const Case Cases[] = {
        {"", {3, 9, 16}, {6, 12, 19}},
        {"Stretch=1\r\n", {3}, {9, 12, 16, 19}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Extra);
        TBitmap B;
    Framed(B, Frame(C.Extra));
        for (int X : C.Dark)
            EXPECT_LT(G(PixelAt(B, X, 1)), 200) << X;
        for (int X : C.Bright)
            EXPECT_GT(G(PixelAt(B, X, 1)), 200) << X;
    }
}

TEST_F(FrameCompose, ZeroLengthEdgeTileDrawsNothingOnItsSide)
{
    TBitmap B;
    Framed(B, Frame("UpMid=0,3\r\n"));
    for (int X = 3; X < 23; ++X)
        ASSERT_TRUE(NearColour(PixelAt(B, X, 1), White)) << X;
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 12, 18), Grey));
}

TEST_F(FrameCompose, ScaleFollowsTheLongSideOverMatchWidth)
{
    struct Case {
        int W, H, MatchWidth, CanvasWidth;
    };
    const Case Cases[] = {
        {80, 56, 40, 92},   // c = 2: margins doubled
        {50, 30, 40, 56},   // 1.25 rounds to 1
        {20, 14, 40, 26},   // 0.5 rounds to 0, never below 1
        {100, 40, 40, 112}, // 2.5 rounds to the even 2
        {20, 14, 0, 26},    // no match width
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.W);
        const QString M = Frame("MatchWidth=" + std::to_string(C.MatchWidth) + "\r\n");
        TBitmap B;
        MakePhoto(B, C.W, C.H);
        ASSERT_TRUE(ComposePhotoFrame(B, B, M));
        EXPECT_EQ(B.Width(), C.CanvasWidth);
        const int Scale = (C.CanvasWidth - C.W) / 6;
        EXPECT_EQ(B.Height(), C.H + 6 * Scale);
        EXPECT_TRUE(NearColour(PixelAt(B, 3 * Scale, 3 * Scale), Photo));
        EXPECT_TRUE(NearColour(PixelAt(B, 3 * Scale - 1, 0), Red)) << "corner tile spans the scaled margin";
    }
}

TEST_F(FrameCompose, KeepSizeDrawsTheFrameOverThePicture)
{
    FrameProperty.KeepSize = true;
    TBitmap B;
    Framed(B, Frame());
    ASSERT_EQ(B.Width(), 20);
    ASSERT_EQ(B.Height(), 14);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 2, 2), Photo));
    EXPECT_TRUE(NearColour(PixelAt(B, 19, 13), Black));
    EXPECT_TRUE(NearColour(PixelAt(B, 10, 7), Photo));
}

TEST_F(FrameCompose, SeeThroughColourComesFromPositionTransparentOrClearRect)
{
    struct Case {
        const char *Extra;
        QRgb At00, At22;
    };
    const Case Cases[] = {
        {"TransColorPos=0,0\r\n", White, Key},  // red is the key now
        {"TransColorPos=-1,0\r\n", Red, White}, // -1: from Transparent
        {"ClearRect=0,0,2,1\r\n", White, White},
        {"ClearRect=0,0,0,1\r\n", Red, White},  // left = right: no rectangle
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Extra);
        TBitmap B;
    Framed(B, Frame(C.Extra));
        EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), C.At00));
        EXPECT_TRUE(NearColour(PixelAt(B, 2, 2), C.At22));
    }
}

TEST_F(FrameCompose, PackageMaskDecidesWhatShows)
{
    QImage Mask(12, 12, QImage::Format_RGB32);
    Mask.fill(Black);
    Mask.setPixel(0, 0, White);
    const QString Package = Root + "frame.ovpet";
    ASSERT_TRUE(PackMaterial(Frame("", &Mask), pkPhotoFrame, Package));
    ASSERT_TRUE(QFile::remove(Root + "src/frame_m.png"));

    TBitmap B;
    // The package is opened once for the frame and its mask.
    TOpenCounter Opens(Package);
    ASSERT_TRUE(Opens.Valid());
    Framed(B, Package);
    EXPECT_EQ(Opens.Take(), 1);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), White));
    EXPECT_TRUE(NearColour(PixelAt(B, 1, 1), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 2, 2), Key)) << "with a mask the key colour is drawn";

    // Fully transparent frame: the mask is raised to white everywhere.
    FrameProperty.TransparentFrame = true;
    FrameProperty.Transparency = 100;
    Framed(B, Package);
    EXPECT_TRUE(NearColour(PixelAt(B, 1, 1), White));
    EXPECT_TRUE(NearColour(PixelAt(B, 13, 10), Photo));
}

TEST_F(FrameCompose, DirectStretchCoversThePlacementWithTheWholeFrame)
{
    // Base 12 - 3 - 3 = 6: a 12 x 12 picture doubles the frame. No feathering,
    // so the key's edge stays sharp.
    const QString M = Frame("DirectStretch=1\r\nSetMask=0\r\n");
    TBitmap B;
    MakePhoto(B, 12, 12);
    ASSERT_TRUE(ComposePhotoFrame(B, B, M));
    ASSERT_EQ(B.Width(), 24);
    ASSERT_EQ(B.Height(), 24);
    EXPECT_TRUE(NearColour(PixelAt(B, 1, 1), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 22, 1), Blue));
    EXPECT_TRUE(NearColour(PixelAt(B, 22, 22), Black));
    EXPECT_TRUE(NearColour(PixelAt(B, 12, 12), Photo));
    EXPECT_TRUE(NearColour(PixelAt(B, 8, 8), Photo));
}

TEST_F(FrameCompose, TransparentFrameLetsTheBackgroundThrough)
{
    FrameProperty.TransparentFrame = true;
    FrameProperty.Transparency = 30;
    TBitmap B;
    Framed(B, Frame());
    const QRgb C = PixelAt(B, 0, 0);
    EXPECT_EQ(qRed(C), 255);
    EXPECT_GT(qGreen(C), 20);
    EXPECT_LT(qGreen(C), 235);
    EXPECT_TRUE(NearColour(PixelAt(B, 13, 10), Photo));
}

TEST_F(FrameCompose, PreviewFitsTheBoxAndTalksToTheWindow)
{
    RecordingView View;
    FrameComposeState.View = &View;
    FrameComposeState.Preview = true;
    FrameProperty.KeepFrameRatio = true;
    FrameProperty.TransparentFrame = true;

    FrameComposeState.PreviewBox = QSize(26, 20);
    TBitmap Work, Shown;
    MakePhoto(Work, 20, 14);
    ASSERT_TRUE(ComposePhotoFrame(Work, Shown, Frame("MatchWidth=0\r\n")));
    ASSERT_EQ(Shown.Width(), 26);
    EXPECT_TRUE(NearColour(PixelAt(Shown, 0, 0), Red));
    EXPECT_TRUE(NearColour(PixelAt(Shown, 2, 2), White));
    EXPECT_TRUE(NearColour(PixelAt(Shown, 13, 10), Photo));
    EXPECT_EQ(Work.Width(), 20) << "the working copy is left alone";
    EXPECT_EQ(View.Status, QStringLiteral("最佳图像大小：0*0"));
    EXPECT_EQ(View.Transparent, 1);
    EXPECT_EQ(View.KeepRatioEnabled, 0);
    EXPECT_FALSE(FrameProperty.KeepFrameRatio);

    // A smaller box: the canvas is fitted into it, and the rectangle's surface noted.
    FrameComposeState.PreviewBox = QSize(13, 13);
    ASSERT_TRUE(ComposePhotoFrame(Work, Shown, Frame()));
    EXPECT_EQ(Shown.Width(), 13);
    EXPECT_EQ(Shown.Height(), 10);
    EXPECT_EQ(FrameComposeState.PlacementSurface, QSize(13, 10));

    // Stretched frames: the ratio box follows the window.
    ASSERT_TRUE(ComposePhotoFrame(Work, Shown, Frame("DirectStretch=1\r\n")));
    EXPECT_EQ(View.Status, QStringLiteral("最佳图像大小：6*6"));
    EXPECT_EQ(View.KeepRatioEnabled, 1);
    EXPECT_TRUE(FrameProperty.KeepFrameRatio);

    // No room: the message goes to the preview caption, the target stays.
    FrameComposeState.PreviewBox = QSize(0, 0);
    const int Before = Shown.Width();
    EXPECT_FALSE(ComposePhotoFrame(Work, Shown, Frame()));
    EXPECT_EQ(View.Caption, QStringLiteral("原图太小，无法使用该相框！"));
    EXPECT_EQ(Shown.Width(), Before);
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(FrameCompose, PlacementRectangleCropsOnApplyAndKeepsTheRatioInPreview)
{
    SelectionOptions Options;
    FrameComposeState.Placement = std::make_unique<TRectangleGeometry>(Options);
    FrameComposeState.Placement->StartPoint = QPoint(13, 10);
    FrameComposeState.Placement->EndPoint = QPoint(0, 0);
    FrameComposeState.PlacementSurface = QSize(26, 20);
    TBitmap B;
    Framed(B, Frame());
    ASSERT_EQ(B.Width(), 13);
    ASSERT_EQ(B.Height(), 10);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Red));
    EXPECT_TRUE(NearColour(PixelAt(B, 12, 9), Black));
    EXPECT_TRUE(NearColour(PixelAt(B, 6, 5), Photo));

    // Preview of a square stretched frame on a 20 x 14 photo: its 6 x 6 hole
    // scaled to lie within the photo (14 / 6), so the canvas is 28 x 28; the
    // rectangle covers it and keeps it square.
    FrameComposeState.Placement->StartPoint = QPoint(0, 0);
    FrameComposeState.Placement->EndPoint = QPoint(26, 20);
    FrameComposeState.Preview = true;
    FrameComposeState.PreviewBox = QSize(100, 100);
    FrameProperty.KeepFrameRatio = true;
    TBitmap Work, Shown;
    MakePhoto(Work, 20, 14);
    ASSERT_TRUE(ComposePhotoFrame(Work, Shown, Frame("DirectStretch=1\r\nMatchWidth=0\r\n")));
    EXPECT_EQ(FrameComposeState.RememberedPlacement, QRect(0, 0, 28, 28));
}

TEST_F(FrameCompose, UnusableMaterialIsReportedAndTheTargetKept)
{
    QDir().mkpath(Root + "src");
    const QString Broken = Root + "src/broken.ini";
    WriteText(Root + "src/broken.png", "not a picture");
    WriteText(Broken, "[Title]\r\nKey=0\r\n[Main]\r\nFile=broken.png\r\n");
    // A pipe under a material's name is never waited on; an empty package is named as such.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Root + "src/pipe.ovpet").constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Root + "src/pipe.ini").constData(), 0644), 0);
    WriteText(Root + "src/empty.ovpet", "");
    struct Case {
        QString Material;
        QString Message;
    };
    const Case Cases[] = {
        {Root + "nothing.ovpet", QStringLiteral("该相框插件不存在，请选择其它相框！")},
        {"07x/nothing.ini", QStringLiteral("该相框插件不存在，请选择其它相框！")},
        {Broken, QStringLiteral("不能加载该相框，可能是相框图片已破坏！")},
        {Root + "src/pipe.ovpet", QStringLiteral("无法读取相框插件：不是普通文件（设备、管道或套接字），请选择其它相框！")},
        {Root + "src/pipe.ini", QStringLiteral("无法读取相框插件：不是普通文件（设备、管道或套接字），请选择其它相框！")},
        {Root + "src/empty.ovpet", QStringLiteral("无法读取相框插件：文件是空的（0 字节），请选择其它相框！")},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Material.toStdString());
        Messages.clear();
        TBitmap B;
        MakePhoto(B, 20, 14);
        EXPECT_FALSE(ComposePhotoFrame(B, B, C.Material));
        EXPECT_EQ(Messages, QStringList{C.Message});
        EXPECT_EQ(B.Width(), 20);
        EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Photo));
    }
}

TEST(FrameMaterialTexts, PairsColoursAndRectangles)
{
    EXPECT_EQ(ParseFramePair("5,7"), QPoint(5, 7));
    EXPECT_EQ(ParseFramePair("x,7,9"), QPoint(0, 0)) << "the second side is \"7,9\"";
    EXPECT_EQ(ParseFramePair("4"), QPoint(4, 0));
    struct ColourCase {
        const char *Text;
        TColor Colour;  // 00BBGGRR
    };
    const ColourCase Colours[] = {
        {"0,128", 0x80FF00}, {"100", 0x64FFFF}, {"1,2,3", 0x030201}, {"255,255,255", 0xFFFFFF}};
    for (const ColourCase &C : Colours)
        EXPECT_EQ(ParseFrameColour(C.Text), C.Colour) << C.Text;
    QRect R;
    EXPECT_TRUE(ParseRectEdges("4,5,1,2", R));
    EXPECT_EQ(R, QRect(1, 2, 3, 3));
    EXPECT_FALSE(ParseRectEdges("1,2,1,5", R));
    EXPECT_FALSE(ParseRectEdges("", R));
    EXPECT_FALSE(ParseRectEdges("1,2,3", R));
}

// ---- torn edges ----

namespace {

class TornEdge : public FrameTest {
protected:
    // A 10 x 10 edge picture: black (the effect) on the left, white on the right.
    QString Edge(const std::string &Extra = "")
    {
        QImage I(10, 10, QImage::Format_RGB32);
        I.fill(White);
        FillImage(I, QRect(0, 0, 5, 10), Black);
        return MakeMaterial(Root + "edge", "edge", I,
                            Extra + "LeftTop=2,2\r\nRightBottom=2,2\r\nMatchWidth=20\r\n");
    }
};

} // namespace

TEST_F(TornEdge, FillModesWorkInsideTheEdge)
{
    // A 40 x 20 picture: s = 2, margins 4, canvas 48 x 28; the edge's left half
    // covers x < 24.
    struct Case {
        int Mode;
        const char *Extra;
        bool Transparent;
        QRgb Margin, RightMargin, PictureLeft, PictureRight;
        int Tolerance;  // the blurred modes mix in their surroundings
    };
    const QRgb Inverted = 0xF5EBE1;
    const Case Cases[] = {
        {0, "", false, Red, White, Red, Photo, 2},
        {5, "", false, Black, White, Inverted, Photo, 100},
        {0, "Negate=1\r\n", false, White, Red, Photo, Red, 2},
        {0, "", true, White, White, Photo, Photo, 2},  // 100 % transparent: no edge at all
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Mode);
        SCOPED_TRACE(C.Extra);
        FrameProperty.FillMode = C.Mode;
        FrameProperty.FillColor = clRed;
        FrameProperty.TransparentFrame = C.Transparent;
        FrameProperty.Transparency = 100;
        TBitmap B;
        MakePhoto(B, 40, 20);
        ASSERT_TRUE(ComposeTornEdge(B, B, Edge(C.Extra)));
        ASSERT_EQ(B.Width(), 48);
        ASSERT_EQ(B.Height(), 28);
        EXPECT_TRUE(NearColour(PixelAt(B, 1, 1), C.Margin, C.Tolerance));
        EXPECT_TRUE(NearColour(PixelAt(B, 46, 26), C.RightMargin, 2));
        EXPECT_TRUE(NearColour(PixelAt(B, 12, 14), C.PictureLeft, C.Tolerance));
        EXPECT_TRUE(NearColour(PixelAt(B, 36, 14), C.PictureRight, 2));
    }
}

TEST_F(TornEdge, GreyModeTurnsTheCoveredPictureGrey)
{
    FrameProperty.FillMode = 4;
    TBitmap B;
    MakePhoto(B, 40, 20, 0x2080C0);
    ASSERT_TRUE(ComposeTornEdge(B, B, Edge()));
    const QRgb C = PixelAt(B, 12, 14);
    EXPECT_LE(std::abs(qRed(C) - qGreen(C)), 2);
    EXPECT_LE(std::abs(qGreen(C) - qBlue(C)), 2);
    EXPECT_TRUE(NearColour(PixelAt(B, 36, 14), 0x2080C0u));
}

TEST_F(TornEdge, MarginsScaleByARealFactor)
{
    // 10 pixels against MatchWidth 20: s = 0.5, margins 2 + 2 (a whole-number
    // factor would keep 4 + 4).
    TBitmap B;
    MakePhoto(B, 10, 6);
    ASSERT_TRUE(ComposeTornEdge(B, B, Edge()));
    EXPECT_EQ(B.Width(), 12);
    EXPECT_EQ(B.Height(), 8);
}

TEST_F(TornEdge, MaterialMarginsBeyondItsPictureAreRefusedAndSaid)
{
    // Margins from a downloaded package that no canvas could hold.
    const std::string Huge = "LeftTop=2000000000,2000000000\r\nRightBottom=2000000000,-5\r\n";
    TBitmap B;
    MakePhoto(B, 20, 14);
    EXPECT_FALSE(ComposeTornEdge(B, B, Edge(Huge)));
    EXPECT_FALSE(ComposePhotoFrame(B, B, MakeMaterial(Root + "src", "frame", NinePatchImage(), NinePatchLines(Huge))));
    EXPECT_EQ(B.Width(), 20);
    EXPECT_TRUE(NearColour(PixelAt(B, 0, 0), Photo));
    EXPECT_EQ(Messages, (QStringList{BadMarginsText, BadMarginsText}));
}

// Descriptions from the hostile set (MatchWidth 16, margins as large as the
// frame picture) around a photo: the margins add at most the photo's own size
// and the frame picture is scaled to about its placement, whatever the
// numbers ask for.
TEST_F(FrameCompose, HostileScalesStayInProportionToThePhoto)
{
    const QString Folder = Root + "hostile/";
    QDir().mkpath(Folder);
    QImage Main(96, 64, QImage::Format_RGB32);
    Main.fill(Blue);
    FillImage(Main, QRect(8, 8, 80, 48), Key);
    ASSERT_TRUE(Main.save(Folder + "main.bmp", "BMP"));
    ASSERT_TRUE(Filled(64, 48, White).save(Folder + "mask.bmp", "BMP"));
    QSize Scaled;
    const TFrameResizer Kept = SetFrameResizer([&Scaled](TBitmap &Frame, int W, int H) {
        Scaled = Scaled.expandedTo(QSize(W, H));
        ResizeGraphic(Frame, W, H, 0);
    });
    const struct {
        const char *File;
        bool Edge;
        QSize Made;
    } Cases[] = {
        // 600 / 192 and 400 / 128 allow a margin scale of 3 (3.125 for the real factor of the edge).
        {"frame-max-scale.ini", false, {600 + 3 * 192, 400 + 3 * 128}},
        {"frame-max-scale-mask.ini", false, {600 + 3 * 192, 400 + 3 * 128}},
        {"tornedge-max-scale.ini", true, {1200, 800}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        const QString Ini = Folder + C.File;
        QFile::remove(Ini);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/") + C.File, Ini));
        FrameProperty.FrameKind = C.Edge ? fkTornEdge : fkPhotoFrame;
        Scaled = QSize();
        TBitmap B;
        MakePhoto(B, 600, 400);
        ASSERT_TRUE(C.Edge ? ComposeTornEdge(B, B, Ini) : ComposePhotoFrame(B, B, Ini));
        ASSERT_EQ(QSize(B.Width(), B.Height()), C.Made);
        EXPECT_LE(B.Width(), 2 * 600);
        EXPECT_LE(B.Height(), 2 * 400);
        // The photo in the middle, the margins around it.
        const QPoint At((C.Made.width() - 600) / 2, (C.Made.height() - 400) / 2);
        EXPECT_TRUE(NearColour(PixelAt(B, At.x() + 300, At.y() + 200), Photo));
        EXPECT_TRUE(NearColour(PixelAt(B, At.x() + 1, At.y() + 1), Photo));
        EXPECT_FALSE(NearColour(PixelAt(B, At.x() - 2, At.y() - 2), Photo, 20));
        EXPECT_FALSE(NearColour(PixelAt(B, B.Width() - 2, B.Height() - 2), Photo, 20));
        if (!C.Edge) {
            ASSERT_TRUE(Scaled.isValid());
            EXPECT_LE(Scaled.width(), B.Width()) << Scaled.width() << "x" << Scaled.height();
            EXPECT_LE(Scaled.height(), B.Height()) << Scaled.width() << "x" << Scaled.height();
        }
    }
    SetFrameResizer(Kept);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
}

} // namespace decorate_test_frame_compose
