// The view window's "画笔" button and menu item open the paint window.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "decorate/ui/uDrawPaint.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace picturefiles;

TEST(ViewPaint, BrushButtonAndMenuOpenThePaintWindow)
{
    PxCodecStartup();
    QTemporaryDir Dir;
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path()));
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
    TBitmap B;
    Blocks(B, 60, 40);
    const QString File = Dir.filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(WritePicture(B, File));
    MyViewContent = TMyViewContent();
    auto View = std::make_unique<TfmView>();
    View->FormCreate();
    View->resize(1000, 700);
    // Opened on the file, as from the command line.
    ASSERT_TRUE(View->ShowViewWindow(-4, File));
    QAction *Brush = View->findChild<QAction *>(QStringLiteral("tBtnBrush"));
    ASSERT_NE(Brush, nullptr);
    ASSERT_NE(View->MenuDrawPaint, nullptr);

    for (QAction *Opener : {View->MenuDrawPaint, Brush}) {
        for (bool Ok : {false, true}) {
            bool Opened = false;
            QTimer::singleShot(0, [&Opened, Ok] {
                auto *Paint = qobject_cast<TfmDrawPaint *>(QApplication::activeModalWidget());
                ASSERT_NE(Paint, nullptr);
                Opened = true;
                Paint->ToolClick(Paint->btnRectangle);
                Paint->SetFillStyle(2);
                Paint->SetBackColor(clRed);
                TvorDrawEngine &E = Paint->Art->Engine;
                E.SetClientSize(QSize(60, 40));
                E.MouseDown(Qt::LeftButton, {}, 0, 0);
                E.MouseMove({}, 60, 40);
                E.MouseUp(Qt::LeftButton, {}, 60, 40);
                (Ok ? Paint->BtnOK : Paint->BtnCancel)->click();
            });
            const bool Before = HasUndoSteps(View->UndoList);
            Opener->trigger();
            EXPECT_TRUE(Opened);
            const QImage Shown = View->Image1->Picture().Bitmap().ToQImage();
            EXPECT_EQ(Shown.pixelColor(30, 20) == QColor(Qt::red), Ok);
            if (!Ok) {
                EXPECT_EQ(HasUndoSteps(View->UndoList), Before);
            }
        }
        EXPECT_TRUE(MyViewContent.Modified);
        EXPECT_TRUE(HasUndoSteps(View->UndoList));
        // Back to the file's own picture for the next opener.
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        Shown.Assign(B);
    }
    View->FormDestroy();
    View.reset();
    SetFolderText(FolderData.WorkFolder, AnsiString());
    SetFolderText(FolderData.ProgramFolder, AnsiString());
}
