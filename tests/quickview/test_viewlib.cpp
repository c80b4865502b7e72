#include "qview_support.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "codecs/pixkitio.h"
#include "core/uZyImageLoad.h"
#include "core/uStartPicture.h"
#include "core/uZyImageSave.h"
#include "quickview/uViewLib.h"
#include "tests/pictures/test_png_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

TEST(ViewLib, FitRectInBoxTable)
{
    struct Case {
        int W, H, BW, BH;
        QSize Expect;
    } Cases[] = {
        {4000, 3000, 600, 450, {600, 450}}, {100, 50, 600, 450, {100, 50}},  {3000, 1000, 600, 450, {600, 200}},
        {1000, 3000, 600, 450, {150, 450}}, {1, 1, 600, 450, {2, 2}},        {10000, 1, 100, 100, {100, 2}},
        {601, 450, 600, 450, {600, 449}},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(FitRectInBox(C.W, C.H, C.BW, C.BH).size(), C.Expect) << C.W << "x" << C.H;
    EXPECT_TRUE(FitRectInBox(0, 10, 5, 5).isEmpty());
    EXPECT_TRUE(FitRectInBox(10, -1, 5, 5).isEmpty());
}

TEST(ViewLib, FittedJpegDecodesScaledAndReportsTheFullSize)
{
    QTemporaryDir Dir;
    const QString F = Dir.path() + "/big.jpg";
    WriteJpeg(F, 4000, 3000);
    TBitmap B;
    int Index = 0, Count = 1, W = 0, H = 0;
    ASSERT_TRUE(LoadPictureFitted(B, F, 600, 450, Index, Count, W, H));
    EXPECT_EQ(B.Width(), 1000); // ratio 6: a quarter
    EXPECT_EQ(B.Height(), 750);
    EXPECT_EQ(W, 4000);
    EXPECT_EQ(H, 3000);
    EXPECT_EQ(B.PixelFormat(), pf24bit);

    ASSERT_TRUE(LoadPictureFull(B, F, Index, Count, W, H, 1));
    EXPECT_EQ(B.Width(), 4000);
    EXPECT_EQ(W, 4000);
    ASSERT_TRUE(LoadPictureFull(B, F, Index, Count, W, H, 4));
    EXPECT_EQ(B.Width(), 500);
    EXPECT_EQ(W, 4000);
    EXPECT_EQ(H, 3000);
}

namespace {

// A picture whose every part differs from the others (alpha too when asked).
QImage Gradient(QSize Size, bool Alpha)
{
    QImage Picture(Size, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int Y = 0; Y < Size.height(); ++Y)
        for (int X = 0; X < Size.width(); ++X)
            Picture.setPixel(X, Y, qRgba(X / 8, Y / 6, (X + Y) / 12, Alpha ? 40 + X % 200 : 255));
    return Picture;
}

bool SamePixels(const TBitmap &A, const TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    const size_t Bytes = size_t(A.Width()) * (A.PixelFormat() == pf32bit ? 4 : 3);
    for (int Row = 0; Row < A.Height(); ++Row)
        if (std::memcmp(A.ScanLine(Row), B.ScanLine(Row), Bytes) != 0)
            return false;
    return true;
}

} // namespace

// The picture decoded at start goes to the viewer's fitted load as it is: the
// pixels, full size and load facts its own decode gives, and only once;
// reduced for a large picture, whole (a PNG's transparency on white) for one
// under twice the box, in each form a picture may come in.
TEST(ViewLib, FittedLoadTakesTheStartPictureOnce)
{
    QuickViewTestStartup();
    QTemporaryDir Dir;
    struct Case {
        const char *Name;
        int ColorType; // -1: a gradient saved by Qt (Alpha for its alpha); else a PNG by libpng
        bool Alpha;
        int Depth, Interlace;
        QSize Full;
    } Cases[] = {
        {"start.jpg", -1, false, 8, 0, QSize(2400, 1800)},     {"start.png", -1, false, 8, 0, QSize(2400, 1800)},
        {"alpha.png", -1, true, 8, 0, QSize(2400, 1800)},      {"laced.png", 6, true, 8, 1, QSize(1700, 1300)},
        {"deep.png", 2, false, 16, 0, QSize(1650, 1250)},      {"small.jpg", -1, false, 8, 0, QSize(1500, 1000)},
        {"small.png", -1, false, 8, 0, QSize(900, 700)},       {"small-alpha.png", -1, true, 8, 0, QSize(700, 500)},
        {"small-laced.png", 6, true, 8, 1, QSize(501, 333)},   {"small-deep.png", 6, true, 16, 0, QSize(640, 480)},
        {"small-grey.png", 0, false, 16, 1, QSize(320, 200)},
    };
    const QSize Screen(800, 600), Box(800, 560);
    unsigned Seed = 3;
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Dir.path() + "/" + C.Name;
        if (C.ColorType < 0) {
            ASSERT_TRUE(Gradient(C.Full, C.Alpha).save(File, nullptr, 90));
        } else {
            const pngtest::Bytes Bytes = pngtest::LibpngEncode(pngtest::RandomSamples(
                C.ColorType, C.Depth, C.Full.width(), C.Full.height(), C.Interlace, Seed++));
            QFile Out(File);
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
            ASSERT_EQ(Out.write(reinterpret_cast<const char *>(Bytes.data()), qint64(Bytes.size())),
                      qint64(Bytes.size()));
        }
        TBitmap Own;
        int OwnIndex = 0, OwnCount = 0, OwnW = 0, OwnH = 0;
        ASSERT_TRUE(LoadPictureFitted(Own, File, Box.width(), Box.height(), OwnIndex, OwnCount, OwnW, OwnH));
        const bool Reduced = C.Full.width() >= 2 * Box.width() || C.Full.height() >= 2 * Box.height();
        EXPECT_EQ(Own.Width() < C.Full.width(), Reduced);

        BeginStartPicture(File, Screen, TStartWhole::ForBox);
        // Not the view window's whole load.
        EXPECT_EQ(TakeWholeStartPicture(File), nullptr);
        BeginStartPicture(File, Screen, TStartWhole::ForBox);
        std::unique_ptr<TBitmap> Taken;
        int Index = 5, Count = 0, W = 0, H = 0;
        ASSERT_TRUE(LoadPictureFitted(Taken, File, Box.width(), Box.height(), Index, Count, W, H));
        ASSERT_TRUE(Taken);
        EXPECT_EQ(QSize(W, H), C.Full);
        EXPECT_EQ(Index, 0);
        EXPECT_EQ(Count, 1);
        EXPECT_TRUE(SamePixels(*Taken, Own));
        const TLoadFacts &F = Taken->LoadFacts;
        EXPECT_EQ(QSize(F.FullWidth, F.FullHeight), QSize(Own.LoadFacts.FullWidth, Own.LoadFacts.FullHeight));
        EXPECT_EQ(F.Reduced, Own.LoadFacts.Reduced);
        EXPECT_EQ(F.Alpha, Own.LoadFacts.Alpha);
        EXPECT_EQ(F.Incomplete, Own.LoadFacts.Incomplete);
        EXPECT_EQ(F.BitsPerSample, Own.LoadFacts.BitsPerSample);
        EXPECT_EQ(F.FrameCount, Own.LoadFacts.FrameCount);
        EXPECT_EQ(F.TooBig, Own.LoadFacts.TooBig);
        EXPECT_EQ(TakeStartPicture(File, Box, W, H), nullptr);
    }
// A thumbnail's box leaves it for the window's picture.
    const QString File = Dir.path() + "/start.png";
    BeginStartPicture(File, Screen, TStartWhole::ForBox);
    std::unique_ptr<TBitmap> Thumb;
    int Index = 0, Count = 0, W = 0, H = 0;
    ASSERT_TRUE(LoadPictureFitted(Thumb, File, 26, 26, Index, Count, W, H));
    EXPECT_LT(Thumb->Width(), 200);
    EXPECT_NE(TakeStartPicture(File, Box, W, H), nullptr);
    DropStartPicture();
}

// A decode begun for a first guess at the screen is kept when the real screen
// wants the same reduction or a stronger one, begun again when it wants a weaker
// one, and let go for another file.
TEST(ViewLib, StartPictureBegunAgainForTheRealScreen)
{
    QuickViewTestStartup();
    QTemporaryDir Dir;
    const QString Jpeg = Dir.path() + "/a.jpg", Png = Dir.path() + "/b.png";
    ASSERT_TRUE(Gradient(QSize(2400, 1800), false).save(Jpeg, "JPEG", 90));
    ASSERT_TRUE(Gradient(QSize(2400, 1800), false).save(Png, "PNG"));
    struct Case {
        const char *What;
        QString First;
        QSize Guess;
        QString File;
        QSize Screen;
        bool Kept; // the first decode is the one taken
    } Cases[] = {
        {"a JPEG guessed larger", Jpeg, QSize(1200, 900), Jpeg, QSize(500, 400), true},
        {"a JPEG guessed the same", Jpeg, QSize(820, 610), Jpeg, QSize(800, 600), true},
        {"a JPEG guessed smaller", Jpeg, QSize(300, 200), Jpeg, QSize(800, 600), false},
        {"a PNG guessed larger", Png, QSize(1200, 900), Png, QSize(500, 400), true},
        {"a PNG guessed smaller", Png, QSize(300, 200), Png, QSize(800, 600), false},
        {"another file first", Png, QSize(800, 600), Jpeg, QSize(800, 600), false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        BeginStartPicture(C.First, C.Guess, TStartWhole::ForBox);
        BeginStartPicture(C.File, C.Screen, TStartWhole::ForBox);
        int W = 0, H = 0;
        if (C.First != C.File) {
            EXPECT_EQ(TakeStartPicture(C.First, C.Screen, W, H), nullptr);
        }
        std::unique_ptr<TBitmap> Taken = TakeStartPicture(C.File, C.Screen, W, H);
        ASSERT_TRUE(Taken);
        const QSize For = C.Kept ? C.Guess : C.Screen;
        TBitmap Own;
        int OW = 0, OH = 0;
        ASSERT_TRUE(C.File.endsWith(".png") ? LoadPngForBox(Own, C.File, For.width(), For.height(), OW, OH)
                                            : LoadPictureForBoxEx(Own, C.File, For.width(), For.height(), OW, OH));
        EXPECT_TRUE(SamePixels(*Taken, Own));
        EXPECT_EQ(QSize(W, H), QSize(OW, OH));
    }
    DropStartPicture();
}

TEST(ViewLib, FailedLoadsAnswerFalseWithNoFrames)
{
    QTemporaryDir Dir;
    const QString Bad = Dir.path() + "/bad.jpg";
    QFile F(Bad);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("\xFF\xD8\xFF\xE0 not a picture");
    F.close();
    for (const QString &Name : {Bad, Dir.path() + "/missing.png", Dir.path() + "/movie.swf"}) {
        TBitmap B;
        int Index = 0, Count = 1, W = 7, H = 7;
        EXPECT_FALSE(LoadPictureFull(B, Name, Index, Count, W, H, 1)) << Name.toStdString();
        EXPECT_EQ(Count, 0);
        EXPECT_EQ(W, 0);
        Count = 1;
        EXPECT_FALSE(LoadPictureFitted(B, Name, 800, 600, Index, Count, W, H)) << Name.toStdString();
    }
}

TEST(ViewLib, ResizeInPlaceAndTheWheelQuestionWithoutTheModule)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(30, 20);
    ResizeBitmapInPlace(B, 15, 10, 1);
    EXPECT_EQ(B.Width(), 15);
    EXPECT_EQ(B.Height(), 10);

    QTemporaryDir Program; // a program folder without "dll/"
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Program.path() + "/"));
    // Habits chosen already: nothing is loaded, so no missing-module message.
    int Messages = 0;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
        ++Messages;
        return QMessageBox::Ok;
    });
    int Wheel = 1, Dbl = 1, Click = 0;
    CallPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(Messages, 0);
    // Not chosen yet: the module is needed, and it is not installed here.
    Wheel = 2;
    CallPromptWheelAct(Wheel, Dbl, Click);
    EXPECT_EQ(Messages, 1);
    EXPECT_EQ(Wheel, 2);
    EXPECT_EQ(CallPromptSave("a", "b", 0), 2);
    EXPECT_EQ(CallShowPrompt("a", "b", 1, 0), 2);
    SetMessageBoxHook({});
}


TEST(ViewLib, PicturesSavedWithAWebAddressAreNotTurnedTwice)
{
    QTemporaryDir Dir;
    auto Write = [&](const QString &Name, const char *Software) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(64, 32);
        TPixKitIO IO;
        TIOParamsVals &P = IO.Params();
        P.ExifHasData = true;
        P.ExifSoftware = Software;
        P.SetOrientation(6);
        P.ExifPixelXDimension = 64;
        P.ExifPixelYDimension = 32;
        IO.PxBitmap()->CopyFromTBitmap(B);
        IO.WriteJpegFile(Dir.path() + "/" + Name);
        ASSERT_FALSE(IO.Aborting);
    };
    Write("web.jpg", "www.example.com");
    Write("camera.jpg", "Camera 1.0");
    struct Case {
        const char *Name;
        int Scale;
        QSize Expect, Full;
    } Cases[] = {{"web.jpg", 1, {64, 32}, {64, 32}},
                 {"camera.jpg", 1, {32, 64}, {32, 64}},
                 {"camera.jpg", 2, {16, 32}, {32, 64}},
                 {"web.jpg", 2, {32, 16}, {64, 32}}};
    for (const Case &C : Cases) {
        TBitmap B;
        int Index = 0, Count = 1, W = 0, H = 0;
        ASSERT_TRUE(LoadPictureFull(B, Dir.path() + "/" + C.Name, Index, Count, W, H, C.Scale)) << C.Name;
        EXPECT_EQ(QSize(B.Width(), B.Height()), C.Expect) << C.Name << " " << C.Scale;
        EXPECT_EQ(QSize(W, H), C.Full) << C.Name << " " << C.Scale;
        // Fitted into a box that needs no reduction: the size as shown too.
        Index = 0;
        Count = 1;
        if (C.Scale == 1) {
            ASSERT_TRUE(LoadPictureFitted(B, Dir.path() + "/" + C.Name, 800, 600, Index, Count, W, H)) << C.Name;
            EXPECT_EQ(QSize(W, H), C.Full) << C.Name << " fitted";
        }
    }
    // The viewer's own saves carry its name, no web address.
    SetExifSoftwareText(ViewerSoftwareName);
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(40, 20);
    const QString Out = Dir.path() + "/saved.jpg";
    ASSERT_TRUE(SaveViewerPicture(B, Out, 90, Dir.path() + "/camera.jpg", 5, 0, 0));
    SetExifSoftwareText("Ovix");
    TPixKitIO IO;
    IO.ReadParamsFromFile(Out);
    EXPECT_EQ(IO.Params().ExifSoftware, "OvixQView");
    TBitmap Again;
    int Index = 0, Count = 1, W = 0, H = 0;
    ASSERT_TRUE(LoadPictureFull(Again, Out, Index, Count, W, H, 1));
    EXPECT_EQ(QSize(Again.Width(), Again.Height()), QSize(40, 20));
}
