// Frames and torn edges over captured photos: the chooser's lists, the
// composition on the photo's own size with the host's resize, the live
// overlay's shape and the preview fit.
#include "record_fixture.h"
#include "tests/decorate/frame_fixtures.h"

#include "webcam/uRecordFrame.h"

#include <QCheckBox>
#include <QTreeWidget>

using namespace recordtest;
using namespace frametest;

namespace {

class RecordFrameTest : public RecordTest {
protected:
    // A nine-part frame "f" (and optionally its package) in the class "01简单" of Type.
    QString MakeFrame(int Type, const std::string &Extra = "")
    {
        const QString Folder = Root + FrameTypeFolder(Type) + "01简单";
        return MakeMaterial(Folder, "f", NinePatchImage(), NinePatchLines(Extra));
    }
};

} // namespace

TEST_F(RecordFrameTest, ClassesAndItemsAreListedOncePerName)
{
    const QString Base = Root + FrameTypeFolder(0);
    const QString Ini = MakeMaterial(Base + "05Misc", "a", NinePatchImage(), NinePatchLines(""));
    ASSERT_TRUE(PackMaterial(Ini, pkBigHeadFrame, Base + "05Misc/a.ovpet"));
    MakeMaterial(Base + "05Misc", "b", NinePatchImage(), NinePatchLines(""));
    ASSERT_TRUE(PackMaterial(Base + "05Misc/b.ini", pkTornEdge, Base + "05Misc/edge.ovpet"));
    QDir().mkpath(Base + "Misc");
    QStringList Folders, Captions;
    ListRecordFrameClasses(0, Folders, Captions);
    EXPECT_EQ(Folders, QStringList({"05Misc"}));
    EXPECT_EQ(Captions, QStringList({"Misc"}));
    const auto Items = ScanFrameFolder(0, "05Misc");
    // "a" once (its package), "b" from its description; the torn edge is not a frame.
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].Name, "a");
    EXPECT_EQ(Items[0].RelativePath, "05Misc\\a.ovpet");
    EXPECT_EQ(Items[0].Author, "t");
    EXPECT_EQ(Items[1].RelativePath, "05Misc\\b.ini");
}

TEST_F(RecordFrameTest, NinePartFrameIsScaledByTheHostAndLaidOnThePhotosOwnSize)
{
    MakeFrame(0);
    const struct {
        int W, H;
        const char *Command;  // nullptr: no resize asked
    } Cases[] = {{40, 30, "10,24,24"}, {20, 16, nullptr}, {60, 20, "10,36,36"}};
    for (const auto &Case : Cases) {
        Host.Commands.clear();
        ChooseRecordFrame("f", "01简单\\f.ini", 0, 0, 0);
        TBitmap Photo;
        MakePhoto(Photo, Case.W, Case.H);
        ASSERT_TRUE(ApplyPhotoFrame(Photo, FrameProperty.FrameFile)) << Case.W;
        EXPECT_EQ(Photo.Width(), Case.W);
        EXPECT_EQ(Photo.Height(), Case.H);
        EXPECT_EQ(Host.Commands, Case.Command ? QStringList({Case.Command}) : QStringList()) << Case.W;
        EXPECT_TRUE(NearColour(PixelAt(Photo, 0, 0), Red));
        EXPECT_TRUE(NearColour(PixelAt(Photo, Case.W - 1, Case.H - 1), Black));
        EXPECT_TRUE(NearColour(PixelAt(Photo, Case.W / 2, Case.H / 2), frametest::Photo)) << "the photo shows inside";
    }
    // A missing frame leaves the photo as it was.
    ChooseRecordFrame("x", "01简单\\none.ini", 0, 0, 0);
    TBitmap Photo;
    MakePhoto(Photo, 20, 16);
    EXPECT_FALSE(ApplyPhotoFrame(Photo, FrameProperty.FrameFile));
    EXPECT_TRUE(NearColour(PixelAt(Photo, 0, 0), frametest::Photo, 0));
}

TEST_F(RecordFrameTest, TornEdgeWhitensWhereItsPictureIsBlack)
{
    QImage Edge(10, 10, QImage::Format_RGB32);
    Edge.fill(White);
    FillImage(Edge, QRect(0, 0, 5, 10), Black);
    for (const bool Negate : {false, true}) {
        MakeMaterial(Root + "PhotoEdg/01e", "e", Edge, Negate ? "Negate=1\r\n" : "");
        ChooseRecordFrame("e", "01e\\e.ini", 2, 0, 0);
        TBitmap Photo;
        MakePhoto(Photo, 20, 20);
        ASSERT_TRUE(ApplyPhotoFrame(Photo, FrameProperty.FrameFile));
        EXPECT_TRUE(NearColour(PixelAt(Photo, 2, 10), Negate ? frametest::Photo : White)) << Negate;
        EXPECT_TRUE(NearColour(PixelAt(Photo, 17, 10), Negate ? White : frametest::Photo)) << Negate;
    }
}

TEST_F(RecordFrameTest, ShotsGetTheChosenFrameAndTheOverlayShowsIt)
{
    MakeFrame(0);
    TfmRecord &F = Open(0);
    F.cbAddFrame->setChecked(true);
    F.ListFrameClasses();
    F.Timer.setInterval(1000);
    F.cbFrameClassClick();
    ASSERT_EQ(F.lvFrameList->topLevelItemCount(), 1);
    EXPECT_EQ(FrameProperty.FrameFile, "01简单\\f.ini");
    // The overlay: frame pixels opaque, the key colour see-through.
    EXPECT_TRUE(F.FrameCameraAddFrm1->isVisibleTo(&F));
    const QRegion Shape = F.FrameCameraAddFrm1->mask();
    EXPECT_TRUE(Shape.contains(QPoint(1, 1)));
    EXPECT_FALSE(Shape.contains(QPoint(210, 157)));
    Host.Commands.clear();
    F.BtnCapMultiClick();
    const QStringList Files = FilesIn(Out);
    ASSERT_EQ(Files.size(), 1);
    const QImage Saved = LoadImage(Out + "/" + Files[0]);
    EXPECT_EQ(Saved.width(), 640);
    EXPECT_TRUE(NearColour(Saved.pixel(5, 5) & 0xFFFFFF, Red, 12));
    EXPECT_EQ(Host.Commands, QStringList({"10,384,384"}));
    // Video hides the overlay.
    F.SetCameraType(2);
    F.rgCameraTypeClick(true);
    EXPECT_FALSE(F.FrameCameraAddFrm1->isVisibleTo(&F));
}

TEST(RecordFrameRegion, HoldsExactlyThePixelsThatDifferFromTheKey)
{
    QImage Image(60, 4, QImage::Format_RGB32);
    Image.fill(0xFF00FF);
    Image.setPixel(0, 0, 0x000000);
    Image.setPixel(0, 3, 0x000000);
    Image.setPixel(55, 1, 0x123456);
    Image.setPixel(55, 2, 0x123456);
    const QRegion R = BuildFrameRegion(Image, qRgb(255, 0, 255));
    int Count = 0;
    for (const QRect &Rect : R)
        Count += Rect.width() * Rect.height();
    EXPECT_EQ(Count, 4);
    for (QPoint P : {QPoint(0, 0), QPoint(0, 3), QPoint(55, 1), QPoint(55, 2)})
        EXPECT_TRUE(R.contains(P));
}

TEST(RecordFitSize, FitsWithoutEnlarging)
{
    const struct {
        int PW, PH, BW, BH, W, H;
        bool Ok;
    } Cases[] = {{640, 480, 416, 311, 415, 311, true},  {100, 50, 416, 311, 100, 50, true},
                 {480, 640, 416, 311, 233, 311, true},  {1000, 100, 416, 311, 416, 42, true},
                 {10, 0, 416, 311, 0, 0, false}};
    for (const auto &C : Cases) {
        int W = -1, H = -1;
        EXPECT_EQ(CalcFitSize(C.PW, C.PH, C.BW, C.BH, W, H), C.Ok);
        EXPECT_EQ(W, C.W) << C.PW << "x" << C.PH;
        EXPECT_EQ(H, C.H) << C.PW << "x" << C.PH;
    }
}
