#include "qview_support.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "codecs/pixkitio.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "quickview/uViewLib.h"

#include <QTemporaryDir>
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
