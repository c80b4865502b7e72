// The view window's undo store: lossless steps with alpha, redo branches,
// restore and the failed-write path.
#include "viewer/uUndoList.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"

#include <QAction>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace viewer_test_undolist {

using namespace picturefiles;

namespace {

void Fill(TBitmap &Bitmap, int Width, int Height, uint8_t Level)
{
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width, Height);
    for (int y = 0; y < Height; ++y)
        std::memset(Bitmap.ScanLine(y), Level, size_t(Width) * 3);
}

int Level(TBitmap &Bitmap)
{
    return Bitmap.ScanLine(0)[0];
}

class UndoStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/work/")));
        QDir().mkpath(Dir.path() + QStringLiteral("/work"));
        // The shown file: level 10.
        Shown = Dir.path() + QStringLiteral("/shown.bmp");
        TBitmap B;
        Fill(B, 8, 4, 10);
        ASSERT_TRUE(WritePicture(B, Shown));
        MyViewContent.ViewInfo.FileName = Shown;
        Store.UndoButton = &Undo;
        Store.RedoButton = &Redo;
        Store.RestoreButton = &Restore;
        ResetUndoList(Store);
    }
    void TearDown() override { SetMessageBoxHook({}); }
    // Pushes an edit of the given level.
    void Push(uint8_t Value)
    {
        Fill(Picture, 8, 4, Value);
        PushUndoStep(Store, Picture, 0);
    }

    QTemporaryDir Dir;
    QString Shown;
    TUndoList Store;
    TBitmap Picture;
    QAction Undo, Redo, Restore;
};

// A noisy picture with every alpha value, in the given format.
void Noise(TBitmap &Bitmap, int Width, int Height, TPixelFormat Format, TAlphaFormat Alpha)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf32bit);
    Bitmap.SetSize(Width, Height);
    uint32_t Seed = 12345;
    for (int y = 0; y < Height; ++y) {
        uint8_t *Row = Bitmap.ScanLine(y);
        for (int i = 0; i < Width * 4; ++i) {
            Seed = Seed * 1103515245u + 12345u;
            Row[i] = uint8_t(Seed >> 16);
        }
    }
    if (Format != pf32bit)
        Bitmap.SetPixelFormat(Format);
    else
        Bitmap.SetAlphaFormat(Alpha);
}

bool SamePixels(TBitmap &A, TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat() ||
        A.AlphaFormat() != B.AlphaFormat() || A.Palette() != B.Palette())
        return false;
    const size_t Bytes = (size_t(A.Width()) * PixelFormatBits(A.PixelFormat()) + 7) / 8;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), Bytes) != 0)
            return false;
    return true;
}

TEST_F(UndoStore, StepsComeBackLosslessWithTheirAlpha)
{
    // Large pictures (2,000,000 pixels and more) are no exception: every
    // step returns the very pixels pushed, alpha and pixel format included.
    struct Case {
        int Width, Height;
        TPixelFormat Format;
        TAlphaFormat Alpha;
    } const Cases[] = {
        {2000, 1000, pf32bit, afDefined},   {2000, 1000, pf24bit, afIgnored}, {37, 11, pf32bit, afPremultiplied},
        {37, 11, pf32bit, afIgnored},       {37, 11, pf8bit, afIgnored},      {37, 11, pf1bit, afIgnored},
    };
    for (const Case &C : Cases) {
        ResetUndoList(Store);
        TBitmap First, Second;
        Noise(First, C.Width, C.Height, C.Format, C.Alpha);
        Noise(Second, C.Width, C.Height, C.Format, C.Alpha);
        Second.ScanLine(0)[0] ^= 0xFF;
        Picture.Assign(First);
        PushUndoStep(Store, Picture, 0);
        Picture.Assign(Second);
        PushUndoStep(Store, Picture, 0);
        EXPECT_TRUE(QFile::exists(UndoStepFileName(Store, 1))) << C.Width;

        ASSERT_TRUE(UndoStep(Store, Picture)) << C.Width;
        EXPECT_TRUE(SamePixels(Picture, First)) << C.Width << " format " << int(C.Format) << " alpha " << int(C.Alpha);
        ASSERT_TRUE(RedoStep(Store, Picture)) << C.Width;
        EXPECT_TRUE(SamePixels(Picture, Second)) << C.Width << " format " << int(C.Format) << " alpha " << int(C.Alpha);
    }
}

TEST_F(UndoStore, UndoRedoAndRestoreWalkTheSteps)
{
    Push(20);
    Push(30);
    Push(40);
    EXPECT_TRUE(MyViewContent.Modified);
    EXPECT_TRUE(Undo.isEnabled());
    EXPECT_FALSE(Redo.isEnabled());

    ASSERT_TRUE(UndoStep(Store, Picture));  // step 3 -> file 2
    EXPECT_EQ(Level(Picture), 30);
    ASSERT_TRUE(UndoStep(Store, Picture));
    ASSERT_TRUE(UndoStep(Store, Picture));  // the only step left: the shown file
    EXPECT_EQ(Level(Picture), 10);
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_FALSE(UndoStep(Store, Picture));
    EXPECT_FALSE(Undo.isEnabled());
    EXPECT_TRUE(Redo.isEnabled());

    // Redo walks forward to the last pushed step and stops.
    for (int Want : {20, 30, 40}) {
        ASSERT_TRUE(RedoStep(Store, Picture));
        EXPECT_EQ(Level(Picture), Want);
    }
    EXPECT_FALSE(RedoStep(Store, Picture));
    EXPECT_FALSE(Redo.isEnabled());

    // Restore goes back to the file; redo walks forward again.
    ASSERT_TRUE(RestoreOriginalPicture(Store, Picture));
    EXPECT_EQ(Level(Picture), 10);
    EXPECT_EQ(Store.StepCount, 0);
    EXPECT_FALSE(MyViewContent.Modified);
    for (int Want : {20, 30, 40}) {
        ASSERT_TRUE(RedoStep(Store, Picture));
        EXPECT_EQ(Level(Picture), Want);
    }
}

TEST_F(UndoStore, PushAfterUndoDropsTheRedoBranch)
{
    Push(20);
    Push(30);
    Push(40);
    ASSERT_TRUE(UndoStep(Store, Picture));
    ASSERT_TRUE(UndoStep(Store, Picture));
    Push(60);
    EXPECT_EQ(Store.StepCount, 2);
    EXPECT_EQ(Store.RedoLimit, 3);
    EXPECT_FALSE(HasRedoSteps(Store));
    EXPECT_FALSE(RedoStep(Store, Picture));
    EXPECT_TRUE(QFile::exists(UndoStepFileName(Store, 3)));  // left over, never redone
    ASSERT_TRUE(UndoStep(Store, Picture));
    EXPECT_EQ(Level(Picture), 20);
}

TEST_F(UndoStore, MissingSourcesChangeNothing)
{
    // A new picture has no file yet: undo of its only step does nothing.
    MyViewContent.ViewInfo.FileName = Dir.path() + QStringLiteral("/never.bmp");
    Push(20);
    EXPECT_TRUE(Undo.isEnabled());
    EXPECT_FALSE(UndoStep(Store, Picture));
    EXPECT_EQ(Store.StepCount, 1);
    EXPECT_EQ(Level(Picture), 20);
    EXPECT_FALSE(RestoreOriginalPicture(Store, Picture));
    // A vanished step file: redo fails and the counters stay.
    MyViewContent.ViewInfo.FileName = Shown;
    Push(30);
    ASSERT_TRUE(UndoStep(Store, Picture));
    QFile::remove(UndoStepFileName(Store, 2));
    EXPECT_FALSE(RedoStep(Store, Picture));
    EXPECT_EQ(Store.StepCount, 1);
}

TEST_F(UndoStore, FailedWriteStillMarksModifiedAndTellsOnce)
{
    int Told = 0;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
        ++Told;
        return QMessageBox::Ok;
    });
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/missing/")));
    Undo.setEnabled(false);
    ResetUndoList(Store);
    Push(20);
    Push(30);
    EXPECT_TRUE(MyViewContent.Modified);
    EXPECT_EQ(Store.StepCount, 0);
    EXPECT_FALSE(Undo.isEnabled());
    EXPECT_EQ(Told, 1);
    // The next picture is told again.
    ResetUndoList(Store);
    Push(40);
    EXPECT_EQ(Told, 2);
}

// The turn a picture holds after any turns and flips: two series with the
// same turn give the same pixels, and only series that give the picture
// back hold none.
TEST(PictureTurn, SeriesOfTurnsAndFlipsComposeAsThePixelsDo)
{
    TBitmap Start;
    Start.SetPixelFormat(pf24bit);
    Start.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::memset(Start.ScanLine(y) + 3 * x, 40 * (3 * y + x) + 10, 3);
    const auto Bytes = [](const TBitmap &B) {
        QByteArray Out = QByteArray::number(B.Width()) + "x" + QByteArray::number(B.Height());
        for (int y = 0; y < B.Height(); ++y)
            Out += QByteArray(reinterpret_cast<const char *>(B.ScanLine(y)), B.Width() * 3);
        return Out;
    };
    QMap<int, QByteArray> ByTurn;
    for (int a = 0; a <= 5; ++a)
        for (int b = 0; b <= 5; ++b)
            for (int c = 0; c <= 5; ++c) {
                TBitmap B;
                B.Assign(Start);
                int Turn = 0;
                for (int Kind : {a, b, c})
                    if (Kind) {
                        TurnBitmapByKind(B, Kind);
                        Turn = AddPictureTurn(Turn, Kind);
                    }
                ASSERT_GE(Turn, 0);
                ASSERT_LE(Turn, 7);
                const QByteArray Pixels = Bytes(B);
                EXPECT_EQ(Turn == 0, Pixels == Bytes(Start)) << a << b << c;
                if (ByTurn.contains(Turn)) {
                    EXPECT_EQ(ByTurn[Turn], Pixels) << a << b << c;
                } else {
                    ByTurn[Turn] = Pixels;
                }
            }
    EXPECT_EQ(ByTurn.size(), 8);
}

} // namespace

} // namespace viewer_test_undolist
