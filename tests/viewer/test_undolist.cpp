// The view window's undo store: step files by picture size, redo branches,
// restore and the failed-write path.
#include "viewer/uUndoList.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(UndoStore, StepFormatFollowsPixelCount)
{
    struct Case {
        int Width, Height;
        bool Jpeg;
    } const Cases[] = {{8, 4, false}, {1999999, 1, false}, {2000, 1000, true}};
    for (const Case &C : Cases) {
        ResetUndoList(Store);
        Fill(Picture, C.Width, C.Height, 50);
        PushUndoStep(Store, Picture, 0);
        EXPECT_EQ(QFile::exists(UndoStepFileName(Store, 1, true)), C.Jpeg) << C.Width;
        EXPECT_EQ(QFile::exists(UndoStepFileName(Store, 1, false)), !C.Jpeg) << C.Width;
        EXPECT_EQ(Store.StepCount, 1);
    }
    // The JPEG step is written at quality 95: the first luminance quantizer
    // of the standard table (16) scaled by 10 % is 2.
    const QByteArray Jpeg = ReadBytes(UndoStepFileName(Store, 1, true));
    const qsizetype Dqt = Jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(Dqt, 0);
    EXPECT_EQ(uint8_t(Jpeg[Dqt + 5]), 2);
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
    EXPECT_TRUE(QFile::exists(UndoStepFileName(Store, 3, false)));  // left over, never redone
    ASSERT_TRUE(UndoStep(Store, Picture));
    EXPECT_EQ(Level(Picture), 20);
}

TEST_F(UndoStore, PushRemovesTheOtherExtensionOfItsStep)
{
    Fill(Picture, 2000, 1000, 70);
    PushUndoStep(Store, Picture, 0);
    ASSERT_TRUE(QFile::exists(UndoStepFileName(Store, 1, true)));
    ResetUndoList(Store);
    Push(20);
    EXPECT_FALSE(QFile::exists(UndoStepFileName(Store, 1, true)));
    Push(30);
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
    QFile::remove(UndoStepFileName(Store, 2, false));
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

} // namespace
