// Commands that had nothing to act on, or failed, answer the user: a dropped
// selection takes the preview with it, the view window's save-as names the
// saved file and leaves a folder that refused it, PDF creation names cut-short
// pictures and why a write failed, and the smaller tools ask first.
#include "tests/startup/OvixStartFixture.h"

#include "animation/ui/uGifSlide.h"
#include "batch/ui/uBatchCombine.h"
#include "batch/ui/uBatchOperate.h"
#include "batch/ui/uCreatePDF.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "controls/VirtualExplorerTree.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "viewer/uUndoList.h"
#include "viewer/uView.h"
#include "tests/common/SettleEvents.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace startup_test_commands_answer {

namespace {

// A folder the program may not write in, even run by the administrator.
const QString RefusingFolder = QStringLiteral("/sys");

class CommandsAnswer : public OvixStart {
protected:
    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        QDir().mkpath(Pics);
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(64, 48);
        for (const char *Name : {"a.bmp", "b.png", "c.jpg", "d.jpg"})
            ASSERT_TRUE(SavePictureFile(Picture, Pics + "/" + Name, 0, QString(), 5, 0, 0)) << Name;
        // d.jpg: a photo whose data stops half-way.
        QImage Photo(320, 240, QImage::Format_RGB32);
        for (int Y = 0; Y < Photo.height(); ++Y)
            for (int X = 0; X < Photo.width(); ++X)
                Photo.setPixel(X, Y, qRgb((X * 7 + Y * 3) % 256, (X * Y) % 256, (Y * 5) % 256));
        ASSERT_TRUE(Photo.save(Pics + "/d.jpg", "JPG", 90));
        QFile Cut(Pics + "/d.jpg");
        ASSERT_TRUE(Cut.open(QIODevice::ReadWrite));
        ASSERT_TRUE(Cut.resize(Cut.size() / 2));
    }
    void TearDown() override
    {
        TForm::SetModalHook({});
        OvixStart::TearDown();
    }

    // The main window on the picture folder with Names selected, the first previewed.
    void Select(const QStringList &Names)
    {
        Main->show();
        Main->PageFolder->setCurrentIndex(0);
        Main->VET->BrowseTo(Pics);
        Settle();
        Main->MyFileLB->ClearSelection();
        for (const QString &Name : Names)
            Main->MyFileLB->SetSelected(Node(Name), true);
        Main->MyFileLB->SyncSelection(true);
        Main->MyFileLBChange(Main->MyFileLB, Node(Names.first()));
        Settle();
        ASSERT_EQ(Main->FrameImageView1->FileName, Pics + "/" + Names.first());
    }
    // An edit of the view window's picture, undoable.
    void Edit()
    {
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        Shown.Canvas().Brush.Color = clBlack;
        Shown.Canvas().FillRect(QRect(0, 0, 2, 2));
        PushUndoStep(View->UndoList, Shown, 0);
        ASSERT_TRUE(MyViewContent.Modified);
    }
    // Save as through the program's own save dialog, typing Typed; the folder
    // the dialog opened in.
    QString SaveAsTyping(const QString &Typed)
    {
        QString OpenedIn;
        View->SaveDialog = nullptr;
        TForm::SetModalHook([&](TForm &Form) {
            auto *Dialog = qobject_cast<TfmSavePrompt *>(&Form);
            if (!Dialog)
                return int(mrCancel);
            OpenedIn = QDir::cleanPath(Dialog->FolderPath());
            Dialog->bsFileName->setText(Typed);
            Dialog->bsBtnOK->click();
            return int(mrCancel);
        });
        View->MenuSaveAsClick(View->MenuSave);
        TForm::SetModalHook({});
        return OpenedIn;
    }

    QString Pics;
};

int PdfPages(const QString &File)
{
    QProcess Qpdf;
    Qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), File});
    if (!Qpdf.waitForFinished(60000) || Qpdf.exitCode() != 0)
        return -1;
    return Qpdf.readAllStandardOutput().trimmed().toInt();
}

} // namespace

// A right click beside the thumbnails lets go of the selection: the preview
// and the status bar let go of the picture too, and the commands on it say
// that nothing is selected instead of acting on the picture no longer shown.
TEST_F(CommandsAnswer, DroppedSelectionTakesThePreviewAndCommandsSaySo)
{
    Select({"a.bmp"});
    ASSERT_FALSE(Main->Panel_1->text().isEmpty());
    QAbstractItemView *List = Main->MyFileLB->ListView();
    const QPoint Empty(List->viewport()->width() - 3, List->viewport()->height() - 3);
    ASSERT_FALSE(List->indexAt(Empty).isValid());
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Empty, List->viewport()->mapToGlobal(Empty));
    QApplication::sendEvent(List->viewport(), &Event);
    Settle();
    if (QWidget *Popup = QApplication::activePopupWidget())
        Popup->close();
    ASSERT_TRUE(Main->MyFileLB->SelectedPaths().isEmpty());
    EXPECT_TRUE(Main->FrameImageView1->FileName.isEmpty());
    EXPECT_TRUE(Main->Panel_1->text().isEmpty()) << Main->Panel_1->text().toStdString();
    EXPECT_TRUE(Main->Panel_3->text().isEmpty()) << Main->Panel_3->text().toStdString();

    QApplication::clipboard()->clear();
    Boxes.clear();
    Main->QQ2->trigger();
    const QMimeData *Copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!Copied || !Copied->hasImage());
    Main->NPopPrint->trigger();
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("请先选择要分享到QQ的图片！"), QStringLiteral("请先选择要打印的图片！")}));

    // The filter page's "上次操作" before any filter was used.
    Boxes.clear();
    View->btnLastPSFilter->click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("还没有使用过滤镜"))) << Boxes[0].toStdString();
}

// An edit saved as another file: the window names that file in its status
// bar with its size. A folder that refused a save is not where the next
// save dialog opens; it opens where the last good save went.
TEST_F(CommandsAnswer, SaveAsNamesTheSavedFileAndLeavesARefusingFolder)
{
    ShowSmallPicture();
    const QString Other = Dir.path() + "/其他";
    QDir().mkpath(Other);
    Edit();
    const QString Saved = Other + "/新的.png";
    SaveAsTyping(Saved);
    ASSERT_TRUE(QFileInfo(Saved).isFile()) << Boxes.join('\n').toStdString() << QDir(Other).entryList().join(',').toStdString();
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Saved);
    EXPECT_EQ(View->Panel_1->text(), QStringLiteral("新的.png"));
    EXPECT_TRUE(View->Panel_7->text().contains(QStringLiteral("其他/新的.png"))) << View->Panel_7->text().toStdString();
    EXPECT_EQ(View->Panel_2->text(), FormatSizeText(QFileInfo(Saved).size()));

    // Into a folder that takes no file: said, and not offered again.
    ASSERT_FALSE(QFile(RefusingFolder + "/x.png").open(QIODevice::WriteOnly));
    Edit();
    Boxes.clear();
    SaveAsTyping(RefusingFolder + "/x.png");
    EXPECT_TRUE(MyViewContent.Modified);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("保存失败："))) << Boxes[0].toStdString();
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Saved);
    EXPECT_EQ(SaveAsTyping(Other + "/再存.png"), Other);
    EXPECT_TRUE(QFileInfo(Other + "/再存.png").isFile());
}

// 创建PDF on the selection: a cut-short JPEG gets no grey page and is named
// with the pictures left out, as the batch says "文件不完整"; a document that
// cannot be written says why.
TEST_F(CommandsAnswer, PdfNamesCutShortPicturesAndWhyAWriteFailed)
{
    Select({"a.bmp", "d.jpg", "c.jpg"});
    QString Target;
    bool Opened = false;
    TForm::SetModalHook([&](TForm &Form) {
        auto *Pdf = qobject_cast<TfmCreatePDF *>(&Form);
        if (!Pdf)
            return int(mrCancel);
        Pdf->ChooseTarget = [&](const QString &) { return Target; };
        Pdf->OpenDocument = [&](const QString &) { Opened = true; };
        Pdf->OKClick();
        return Pdf->ModalResult();
    });
    Target = Dir.path() + "/album.pdf";
    Boxes.clear();
    Main->CreatePDF->trigger();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("以下图片无法读取，未放入PDF文件：\r\n") + Pics +
                                 QStringLiteral("/d.jpg（文件不完整）")})
        << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Opened);
    // Two small pictures share one page.
    EXPECT_EQ(PdfPages(Target), 1);

    Target = RefusingFolder + "/album.pdf";
    Boxes.clear();
    Opened = false;
    Main->CreatePDF->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("未创建PDF文件！\r\n无法在目标文件夹中写入文件，请检查文件夹的写入权限\r\n\r\n出错文件：") +
                            Target);
    EXPECT_FALSE(Opened);
}

// The slide animation asks for two pictures before its save dialog opens.
TEST_F(CommandsAnswer, SlideAnimationAsksForTwoPicturesFirst)
{
    Select({"a.bmp"});
    QStringList Forms;
    TForm::SetModalHook([&](TForm &Form) {
        Forms << Form.metaObject()->className();
        if (auto *Slide = qobject_cast<TfmGifSlide *>(&Form))
            Slide->BtnSaveClick();
        return int(mrCancel);
    });
    Boxes.clear();
    Main->MenuSlideGif->trigger();
    EXPECT_EQ(Forms, QStringList{"TfmGifSlide"});
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("请至少选择两张图片！")});
}

// Batch processing: a typed output folder that does not exist is named as
// missing; a combined scheme whose file was deleted says so and keeps the
// steps shown.
TEST_F(CommandsAnswer, BatchNamesAMissingFolderAndADeletedScheme)
{
    Select({"a.bmp", "b.png"});
    const QString Missing = Dir.path() + "/没有";
    int CombineRows = -1;
    TForm::SetModalHook([&](TForm &Form) {
        if (auto *Batch = qobject_cast<TfmBatchOperate *>(&Form)) {
            Batch->rbFreePath->setChecked(true);
            Batch->EditDesPath->setText(Missing);
            Batch->StartAction(2);
            Batch->rbOriPath->setChecked(true);
            Batch->StartAction(50);
            return int(mrCancel);
        }
        if (auto *Combine = qobject_cast<TfmBatchCombine *>(&Form)) {
            QDir().mkpath(TfmBatchCombine::SchemeFolder());
            Combine->AddAction(QStringLiteral("灰度"), QStringLiteral("效果"), true, QStringLiteral("t=7,Type=1"));
            const QString File = TfmBatchCombine::SchemeFolder() + QStringLiteral("旧方案.ovcbatu");
            EXPECT_TRUE(Combine->SaveScheme(File));
            Combine->FillSchemeList();
            Combine->LoadScheme(File);
            EXPECT_TRUE(QFile::remove(File));
            Combine->SchemeEntryClick(QStringLiteral("旧方案/用户"));
            Settle();
            CombineRows = Combine->RowCount();
            EXPECT_TRUE(Combine->ListICB->findItems(QStringLiteral("旧方案/用户"), Qt::MatchExactly).isEmpty());
        }
        return int(mrCancel);
    });
    Boxes.clear();
    Main->tBtnBatchClick(0);
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('\n').toStdString();
    EXPECT_EQ(Boxes[0], QStringLiteral("指定的文件夹“%1”不存在，请选择需要保存的指定文件夹！").arg(Missing));
    EXPECT_EQ(Boxes[1], QStringLiteral("方案“旧方案”的文件已不存在！"));
    EXPECT_EQ(CombineRows, 1);
}

// "获取皮肤" without the site's address names the setting the README gives
// for it.
TEST_F(CommandsAnswer, GetSkinNamesTheSettingTheReadmeGives)
{
    QAction *Get = Main->findChild<QAction *>(QStringLiteral("N83"));
    ASSERT_NE(Get, nullptr);
    Boxes.clear();
    Get->trigger();
    ASSERT_EQ(Boxes.size(), 1);
    const QRegularExpression Key(QStringLiteral("\\[(\\w+)\\][^A-Za-z]*([A-Za-z]+)"));
    const QRegularExpressionMatch Said = Key.match(Boxes[0]);
    ASSERT_TRUE(Said.hasMatch()) << Boxes[0].toStdString();
    QFile Readme(QStringLiteral(OVIX_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(Readme.open(QIODevice::ReadOnly));
    // The README entry that names "获取皮肤", up to its next entry.
    const QString Text = QString::fromUtf8(Readme.readAll());
    const qsizetype At = Text.indexOf(QStringLiteral("\"获取皮肤\""));
    ASSERT_GE(At, 0);
    const qsizetype Next = Text.indexOf(QStringLiteral("\n- "), At);
    const QString Entry = Text.mid(At, Next - At).simplified();
    EXPECT_TRUE(Entry.contains(QStringLiteral("`[%1]` `%2`").arg(Said.captured(1), Said.captured(2))))
        << Entry.toStdString() << " / " << Boxes[0].toStdString();
}

} // namespace startup_test_commands_answer
