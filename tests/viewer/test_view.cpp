// The view window: opening modes, closing paths, list upkeep, multi-frame
// pictures and zoom.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "browser/uMainStart.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "pictures/gif/GifPicture.h"
#include "core/ui/uSavePrompt.h"
#include "view_main.h"
#include "tests/common/FakeLibrary.h"
#include "core/ui/uFileSelect.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "processing/effects/uEffFilter.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace picturefiles;

namespace {

class ViewWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PxCodecStartup();
        RegisterGifPicture();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.path() + QStringLiteral("/work"));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/work/")));
        // Settings the dialogs write land here, never in the current folder.
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        MyViewContent = TMyViewContent();
        OvixConfig.SelMode = 0;
        StartPath.clear();
        ExitMode = 0;
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->setWindowState(Qt::WindowNoState);
        View->resize(1000, 700);
        for (const char *Name : {"a.bmp", "b.bmp", "c.bmp"})
            Browsed.append(Picture(Name, 40, 20));
    }
    void TearDown() override
    {
        View->FormDestroy();
        View.reset();
        FreeDllModule();
        SetFolderText(FolderData.ProgramFolder, AnsiString());
    }
    QString Picture(const char *Name, int Width, int Height)
    {
        TBitmap B;
        Blocks(B, Width, Height);
        const QString Path = Dir.filePath(QString::fromUtf8(Name));
        EXPECT_TRUE(WritePicture(B, Path));
        return Path;
    }
    int Percent() const { return ZoomPercentOf(View->Image1->width(), View->Image1->Picture().Width()); }
    void Zoom(int Tag)
    {
        QAction Sender;
        SetTag(&Sender, Tag);
        View->NFitScreenClick(&Sender);
    }

    // The main window's list shows Browsed; the window opens on Index.
    bool Show(int Index, const QString &FileName = QString()) { return Host.Show(*View, Browsed, Index, FileName); }
    // The main window was closed (which ends the program); the mark is cleared.
    bool MainClosed()
    {
        TfmMain &Main = Host.Main(*View);
        const bool Closed = Main.Tag() == -1;
        Main.SetTag(0);
        return Closed;
    }
    // The main window came back on screen; it is hidden again.
    bool MainShown()
    {
        TfmMain &Main = Host.Main(*View);
        const bool Shown = Main.isVisible();
        Main.hide();
        return Shown;
    }

    QTemporaryDir Dir;
    QStringList Browsed;
    TViewTestMain Host{Dir.path()};
    std::unique_ptr<TfmView> View;
};

TEST_F(ViewWindow, IndexChoosesModeAndList)
{
    struct Case {
        int Index, Page;
        bool Online;
        int Mode;
        int Count;
        const char *Shown;
    } const Cases[] = {
        {1, 0, false, vmBrowse, 3, "b.bmp"},
        {7, 3, false, vmBrowse, 3, "c.bmp"},  // beyond the list: the last entry
        // The online lists hold no search result or album photo here: the
        // previous picture stays.
        {0, 1, true, vmOnlineSearch, 3, "c.bmp"},
        {0, 1, false, vmBrowse, 3, "a.bmp"},
        {0, 2, false, vmWebAlbum, 3, "a.bmp"},
        {-1, 0, false, vmCache, 1, "b.bmp"},
        {-3, 0, false, vmWebPage, 1, "b.bmp"},
        {-4, 0, false, vmBrowse, 3, "b.bmp"},
    };
    for (const Case &C : Cases) {
        Host.SetPage(*View, C.Page, C.Online);
        ASSERT_TRUE(Show(C.Index, Browsed[1])) << C.Index;
        EXPECT_EQ(View->ViewMode, C.Mode) << C.Index;
        EXPECT_EQ(View->FileList.size(), C.Count) << C.Index;
        EXPECT_TRUE(MyViewContent.ViewInfo.FileName.endsWith(QLatin1String(C.Shown))) << C.Index;
        EXPECT_EQ(View->MenuReturn->isVisible(), C.Index != -1) << C.Index;
        EXPECT_FALSE(View->ViewHidden);
        View->tBtnReturnBrowModeClick(nullptr);
        EXPECT_TRUE(View->ViewHidden);
    }
    // A command-line file not among its folder's pictures is said, then the
    // program ends.
    Host.SetPage(*View, 0);
    MainClosed();
    QStringList Said;
    SetMessageBoxHook([&Said](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    EXPECT_FALSE(Show(-4, Dir.filePath(QStringLiteral("nothing.txt"))));
    SetMessageBoxHook({});
    EXPECT_EQ(Said, QStringList{UnopenablePictureMessage(Dir.filePath(QStringLiteral("nothing.txt")))});
    EXPECT_TRUE(MainClosed());
    // A new picture refused while another command runs leaves the window hidden.
    {
        const TEffectGuard Running;
        EXPECT_FALSE(Show(-2, QString()));
        EXPECT_TRUE(View->ViewHidden);
    }
    // Otherwise a white one of the screen's size.
    ASSERT_TRUE(Show(-2, QString()));
    EXPECT_EQ(View->ViewMode, vmNewPicture);
    EXPECT_GT(View->Image1->Picture().Width(), 0);
    View->tBtnReturnBrowModeClick(nullptr);
    // A stored zoom step is not carried into a new showing.
    MyViewContent.SizeMode = 5;
    Show(0, QString());
    EXPECT_EQ(MyViewContent.SizeMode, 0);
}

TEST_F(ViewWindow, ClosePathsFollowExitMode)
{
    // The question goes to the shared library; it answers "no" first.
    ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
    FakeLibraryAnswer(2);
    // A command-line start asks once; "no" goes back to the main window with
    // the file selected in its list.
    MainClosed();
    StartPath = Browsed[2];
    ASSERT_TRUE(Show(-4, Browsed[2]));
    EXPECT_EQ(ExitMode, 2);
    View->close();
    EXPECT_EQ(FakeLibraryPromptCount(), 1);
    const QStringList Question = FakeLibraryLastPrompt();
    ASSERT_EQ(Question.size(), 3);
    EXPECT_EQ(Question[0], "3 4");
    EXPECT_EQ(Question[1], QStringLiteral("Ovix关闭提示"));
    EXPECT_TRUE(MainShown());
    EXPECT_EQ(Host.Main(*View).MyFileLB->SelectedPaths(), QStringList{Browsed[2]});
    EXPECT_TRUE(StartPath.isEmpty());

    // "Yes" ends the program.
    StartPath = Browsed[2];
    ASSERT_TRUE(Show(-4, Browsed[2]));
    FakeLibraryAnswer(1);
    View->close();
    EXPECT_TRUE(MainClosed());

    // Returning to the browser clears the question; the cache mode keeps it.
    StartPath = Browsed[0];
    ASSERT_TRUE(Show(-4, Browsed[0]));
    View->tBtnReturnBrowModeClick(View->MenuReturn);
    EXPECT_EQ(FakeLibraryPromptCount(), 2);
    StartPath = Browsed[0];
    ASSERT_TRUE(Show(-1, Browsed[0]));
    EXPECT_FALSE(View->MenuReturn->isVisible());
    FakeLibraryAnswer(2);
    View->tBtnReturnBrowModeClick(View->MenuReturn);
    EXPECT_EQ(FakeLibraryPromptCount(), 3);
    EXPECT_FALSE(MainClosed());

    // Exit with an edited picture: a cancelled question keeps the window open.
    StartPath.clear();
    ASSERT_TRUE(Show(0, QString()));
    // The save question: cancelled, then "do not save".
    int Asked = 0;
    View->SaveDialog = [&Asked](auto &&...) { return ++Asked == 1 ? int(spCancel) : int(spDontSave); };
    MyViewContent.Modified = true;
    View->NExitClick();
    EXPECT_FALSE(View->ViewHidden);
    View->NExitClick();
    EXPECT_EQ(ExitMode, 1);
    EXPECT_TRUE(View->ViewHidden);
    EXPECT_EQ(Asked, 2);
    EXPECT_TRUE(MainClosed());
}

TEST_F(ViewWindow, VanishedFilesDropOut)
{
    ASSERT_TRUE(Show(0, QString()));
    QFile::remove(Browsed[1]);
    MyViewContent.FileIndex = 1;
    View->LoadAndShowPicture(QString(), false);
    EXPECT_EQ(View->FileList.size(), 2);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Browsed[2]);
    EXPECT_EQ(View->Panel_0->text(), QStringLiteral("2/2"));
    // Every entry gone: an empty view at "0/0".
    QFile::remove(Browsed[0]);
    QFile::remove(Browsed[2]);
    View->LoadAndShowPicture(QString(), false);
    EXPECT_TRUE(View->FileList.isEmpty());
    EXPECT_EQ(View->Panel_0->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(View->HasStillPicture());
}

TEST_F(ViewWindow, FileSizeTextUsesTheWholeSize)
{
    // Sparse files: only the size counts. A file past 4 GiB must not wrap
    // to its low 32 bits (1 KB here).
    const QString Big = Dir.filePath(QStringLiteral("big.bmp"));
    struct Case {
        qint64 Size;
        const char *Text;
    } const Cases[] = {{1000, "1 KB"}, {(qint64(1) << 32) + 1024, "4096.00 MB"}};
    for (const Case &C : Cases) {
        QFile File(Big);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_TRUE(File.resize(C.Size));
        File.close();
        ASSERT_TRUE(View->ReadFileInfo(Big));
        EXPECT_EQ(MyViewContent.FileSizeText, QString::fromUtf8(C.Text)) << C.Size;
    }
    EXPECT_FALSE(View->ReadFileInfo(Dir.filePath(QStringLiteral("none.bmp"))));
}

TEST_F(ViewWindow, MultiFramePicturesUseTheScrollTool)
{
    TBitmap B;
    Blocks(B, 32, 16);
    const QString Tiff = Dir.filePath(QStringLiteral("pages.tif"));
    ASSERT_TRUE(WriteMultiPage(B, Tiff, 3));
    const QString Gif = Dir.filePath(QStringLiteral("moving.gif"));
    WriteAnimatedGif(Gif, 2, -1, clWhite);
    Browsed = QStringList{Browsed[0], Tiff, Gif};
    OvixConfig.SelMode = 1;
    ASSERT_TRUE(Show(1, QString()));
    EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 3);
    EXPECT_TRUE(View->ScrollToolForced);
    EXPECT_EQ(OvixConfig.SelMode, 0);
    EXPECT_FALSE(View->PanelPlayer->isHidden());
    EXPECT_TRUE(View->Panel_7->text().endsWith(QStringLiteral(" - 第1/3帧")));
    EXPECT_FALSE(View->HasStillPicture());

    MyViewContent.FileIndex = 2;
    View->LoadAndShowPicture(QString(), false);
    EXPECT_EQ(MyViewContent.ViewInfo.FrameCount, 2);
    EXPECT_FALSE(View->ImageGif->isHidden());
    EXPECT_TRUE(View->Image1->isHidden());
    EXPECT_TRUE(View->PanelPlayer->isHidden());
    // Placed and reported like a still picture: centred, with its zoom.
    const QRect Shown = View->ImageGif->geometry();
    const QSize Box = View->ViewBoxSize();
    EXPECT_GT(Shown.width(), 0);
    EXPECT_EQ(Shown.topLeft(), QPoint((Box.width() - Shown.width()) / 2, (Box.height() - Shown.height()) / 2));
    EXPECT_EQ(View->Panel_5->text(), QString::number(qRound(Shown.width() * 100.0 / 4)) + "%");
    View->ApplyZoom(1, true, false, false, QString()); // actual size
    EXPECT_EQ(View->ImageGif->size(), QSize(4, 2));
    EXPECT_EQ(View->Panel_5->text(), "100%");

    // The next still picture brings the selection tool back.
    MyViewContent.FileIndex = 0;
    View->LoadAndShowPicture(QString(), false);
    EXPECT_FALSE(View->ScrollToolForced);
    EXPECT_EQ(OvixConfig.SelMode, 1);
    EXPECT_TRUE(View->HasStillPicture());
}

// "打开" lists every picture type, starting in the shown picture's folder.
TEST_F(ViewWindow, OpenDialogStartsInThePicturesFolderWithTheTypes)
{
    QDir().mkpath(Dir.path() + "/pics");
    const QString Other = Dir.filePath("pics/d.bmp");
    ASSERT_TRUE(QFile::copy(Browsed[0], Other));
    Browsed = QStringList{Other};
    ASSERT_TRUE(Show(0, QString()));
    QString Root, Filter;
    QStringList Listed;
    QTimer::singleShot(0, [&] {
        auto *Open = qobject_cast<TfmFileSelect *>(QApplication::activeModalWidget());
        ASSERT_NE(Open, nullptr);
        Root = Open->MyFileLB->RootFolder();
        Filter = Open->cbFilter->currentText();
        for (int i = 0; i < Open->MyFileLB->RootChildCount(); ++i)
            Listed << Open->MyFileLB->GetChildByIndex(i)->NS.NameInFolder;
        Open->BtnCancel->click();
    });
    View->MenuOpenClick();
    EXPECT_EQ(Root, Dir.filePath("pics"));
    EXPECT_FALSE(Filter.isEmpty());
    EXPECT_EQ(Listed, QStringList{"d.bmp"});
}

TEST_F(ViewWindow, ZoomStepsFromTheTable)
{
    EXPECT_EQ(ZoomInIndex(100), 9);
    EXPECT_EQ(ZoomOutIndex(100, 100, 100), 7);
    EXPECT_EQ(ZoomSteps[ZoomInIndex(35)], 40);
    EXPECT_EQ(ZoomSteps[ZoomOutIndex(35, 100, 100)], 30);
    EXPECT_EQ(ZoomInIndex(1000), -1);
    EXPECT_EQ(ZoomOutIndex(5, 100, 100), -1);
    // Above the last step, zooming out goes to the last step.
    EXPECT_EQ(ZoomOutIndex(1200, 100, 100), 16);
    // 3 x 3 at 120 % would have 13 pixels.
    EXPECT_EQ(ZoomOutIndex(150, 3, 3), -1);
    EXPECT_EQ(ZoomOutIndex(200, 3, 3), 10);

    // In the window: 100 % in and out, and the buttons at the ends.
    Browsed[0] = Picture("big.bmp", 400, 300);
    MyViewContent.SizeMode = 1;
    ASSERT_TRUE(Show(0, QString()));
    EXPECT_EQ(Percent(), 100);
    Zoom(8);
    EXPECT_EQ(Percent(), 120);
    Zoom(9);
    Zoom(9);
    EXPECT_EQ(Percent(), 80);
    for (int I = 0; I < 20; ++I)
        Zoom(9);
    EXPECT_EQ(Percent(), 5);
    EXPECT_FALSE(View->tBtnZoomOut->isEnabled());
    EXPECT_TRUE(View->tBtnZoomIn->isEnabled());
    for (int I = 0; I < 20; ++I)
        Zoom(8);
    EXPECT_EQ(Percent(), 1000);
    EXPECT_FALSE(View->tBtnZoomIn->isEnabled());
}

TEST_F(ViewWindow, SizeModesAndTheSelectionFollowTheZoom)
{
    Browsed[0] = Picture("wide.bmp", 400, 100);
    Browsed[1] = Picture("tiny.bmp", 20, 10);
    ASSERT_TRUE(Show(1, QString()));
    const QSize Box = View->ViewBoxSize();
    // Best fit never enlarges a small picture; fit window does.
    EXPECT_EQ(View->Image1->size(), QSize(20, 10));
    Zoom(11);
    EXPECT_TRUE(View->Image1->width() == Box.width() || View->Image1->height() == Box.height());
    EXPECT_GT(View->Image1->width(), 20);

    MyViewContent.FileIndex = 0;
    View->LoadAndShowPicture(QString(), false);
    Zoom(10);
    ASSERT_EQ(View->Image1->size(), QSize(400, 100));
    // Centred while smaller than the box.
    EXPECT_EQ(View->Image1->x(), (Box.width() - 400) / 2);
    View->HasSelection = true;
    View->SelStart = QPoint(40, 20);
    View->SelEnd = QPoint(120, 60);
    Zoom(8);  // 120 %
    EXPECT_EQ(View->SelStart, QPoint(48, 24));
    EXPECT_EQ(View->SelEnd, QPoint(144, 72));
    Zoom(9);
    Zoom(9);  // 80 %
    EXPECT_EQ(View->SelStart, QPoint(32, 16));
    EXPECT_EQ(View->SelEnd, QPoint(96, 48));
    EXPECT_EQ(View->Panel_5->text(), QStringLiteral("80%"));
}

} // namespace

namespace {

// A window that goes while its whole picture is being made cancels the
// thread and waits for it: nothing of the window is used after it.
TEST_F(ViewWindow, TheWholePictureThreadEndsWithTheWindow)
{
    Browsed[0] = Picture("large.jpg", 2400, 1800);
    ASSERT_TRUE(Show(0, QString()));
    ASSERT_TRUE(View->FullPicturePending());
    const auto Cancel = View->FullPictureCancel();
    ASSERT_TRUE(Cancel);
    View->FormDestroy();
    View.reset();
    EXPECT_TRUE(*Cancel);
    EXPECT_EQ(Cancel.use_count(), 1);
    // A result it posted went with the window.
    QCoreApplication::sendPostedEvents();
    View = std::make_unique<TfmView>();
    View->FormCreate();
}

TEST_F(ViewWindow, LargeJpegShowsReducedThenFull)
{
    Browsed[0] = Picture("large.jpg", 2400, 1800);
    bool Arrived = false;
    QEventLoop Loop;
    View->OnFullPicture = [&] {
        Arrived = true;
        Loop.quit();
    };
    // Waits for the full picture, at most 30 s.
    auto WaitForFull = [&] {
        QTimer::singleShot(30000, &Loop, &QEventLoop::quit);
        if (!Arrived)
            Loop.exec();
    };
    ASSERT_TRUE(Show(0, QString()));
    const QSize Box = View->ViewBoxSize();
    ASSERT_LE(Box.width(), 1200);
    EXPECT_TRUE(View->FullPicturePending());
    EXPECT_LT(View->Image1->Picture().Width(), 2400);
    EXPECT_EQ(View->Panel_3->text(), QStringLiteral("2400x1800"));
    EXPECT_FALSE(View->HasStillPicture());
    const QSize Fitted = View->Image1->size();
    Zoom(8);  // ignored until the full picture is there
    EXPECT_EQ(View->Image1->size(), Fitted);

    WaitForFull();
    ASSERT_TRUE(Arrived);
    EXPECT_EQ(View->Image1->Picture().Width(), 2400);
    EXPECT_TRUE(View->HasStillPicture());
    EXPECT_LE(std::abs(View->Image1->width() - Fitted.width()), 1);
    Zoom(10);
    EXPECT_EQ(View->Image1->size(), QSize(2400, 1800));

    // A result that arrives after the next picture is dropped: the full
    // picture of a second large file is the one that arrives.
    Browsed[1] = Picture("other.jpg", 1800, 2400);
    Zoom(7);
    Arrived = false;
    ASSERT_TRUE(Show(0, QString()));
    // The step on cancels the first picture's whole-picture thread.
    const auto FirstCancel = View->FullPictureCancel();
    ASSERT_TRUE(FirstCancel);
    EXPECT_FALSE(*FirstCancel);
    MyViewContent.FileIndex = 1;
    View->LoadAndShowPicture(QString(), false);
    EXPECT_TRUE(*FirstCancel);
    // And waited for: the thread's share of the flag went with it.
    EXPECT_EQ(FirstCancel.use_count(), 1);
    ASSERT_TRUE(View->FullPictureCancel());
    EXPECT_FALSE(*View->FullPictureCancel());
    ASSERT_TRUE(View->FullPicturePending());
    WaitForFull();
    ASSERT_TRUE(Arrived);
    EXPECT_EQ(View->Image1->Picture().Width(), 1800);
    EXPECT_EQ(View->Image1->Picture().Height(), 2400);

    // An opaque PNG as large shows its rows shrunk first, then the whole picture.
    Browsed[2] = Picture("large.png", 2400, 1800);
    Arrived = false;
    ASSERT_TRUE(Show(2, QString()));
    ASSERT_TRUE(View->FullPicturePending());
    EXPECT_LT(View->Image1->Picture().Width(), 2400);
    EXPECT_EQ(View->Panel_3->text(), QStringLiteral("2400x1800"));
    WaitForFull();
    ASSERT_TRUE(Arrived);
    ASSERT_EQ(View->Image1->Picture().Width(), 2400);
    TBitmap &Full = View->Image1->Picture().Bitmap();
    const uint8_t *P = Full.ScanLine(450) + 3 * 300; // block (0, 0)
    EXPECT_EQ(RGB(P[2], P[1], P[0]), BlockColor(0, 0));

    // A PNG with alpha as large shows reduced first too (its see-through parts on
    // white, as the window shows them), then the whole picture with its alpha.
    {
        TBitmap B;
        Blocks(B, 2400, 1800);
        B.SetPixelFormat(pf32bit);
        for (int Y = 0; Y < 1800; ++Y)
            for (int X = 0; X < 2400; ++X)
                B.ScanLine(Y)[4 * X + 3] = X < 1200 ? 255 : 0;
        B.SetAlphaFormat(afDefined);
        Browsed[2] = Dir.filePath(QStringLiteral("alpha.png"));
        ASSERT_TRUE(WritePicture(B, Browsed[2]));
    }
    Arrived = false;
    ASSERT_TRUE(Show(2, QString()));
    ASSERT_TRUE(View->FullPicturePending());
    ASSERT_LT(View->Image1->Picture().Width(), 2400);
    {
        TBitmap &Reduced = View->Image1->Picture().Bitmap();
        const uint8_t *Seen = Reduced.ScanLine(Reduced.Height() / 4) + 3 * (Reduced.Width() * 7 / 8);
        EXPECT_EQ(RGB(Seen[2], Seen[1], Seen[0]), clWhite);
    }
    WaitForFull();
    ASSERT_TRUE(Arrived);
    ASSERT_EQ(View->Image1->Picture().Width(), 2400);
    EXPECT_EQ(View->Image1->Picture().Bitmap().PixelFormat(), pf32bit);
    EXPECT_EQ(View->Image1->Picture().Bitmap().ScanLine(100)[4 * 2000 + 3], 0);

    // One over the cap shows reduced; the whole picture is refused with its size.
    const QString Huge = Dir.filePath(QStringLiteral("huge.png"));
    ASSERT_TRUE(picturefiles::WriteClaimedSize(Huge, 20000, 20000));
    Browsed[2] = Huge;
    Arrived = false;
    ASSERT_TRUE(Show(2, QString()));
    ASSERT_TRUE(View->FullPicturePending());
    WaitForFull();
    ASSERT_TRUE(Arrived);
    EXPECT_FALSE(View->FullPicturePending());
    EXPECT_FALSE(View->HasStillPicture());
    EXPECT_EQ(View->Panel_7->text(), PictureTooBigText(20000, 20000));
}

// A picture over the bitmap limit is shown from a reduced copy of every type
// the box load reduces: the zoom figure is of the picture's full size, the
// note names the size in every size mode and after every zoom step, and the
// zoom steps are steps of the full size.
TEST_F(ViewWindow, APictureOverTheLimitShowsItsFullSizeZoomAndNote)
{
    const QString Note = PictureTooBigText(20000, 16000);
    for (const char *Name : {"huge.jpg", "huge.png"}) {
        SCOPED_TRACE(Name);
        const QString Huge = Dir.filePath(QString::fromLatin1(Name));
        ASSERT_TRUE(picturefiles::WriteClaimedSize(Huge, 20000, 16000));
        Browsed[2] = Huge;
        bool Arrived = false;
        QEventLoop Loop;
        View->OnFullPicture = [&] {
            Arrived = true;
            Loop.quit();
        };
        MyViewContent.SizeMode = 0;
        ASSERT_TRUE(Show(2, QString()));
        if (View->FullPicturePending()) {
            QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
            Loop.exec();
            ASSERT_TRUE(Arrived);
        }
        ASSERT_FALSE(View->FullPicturePending());
        const int Held = View->Image1->Picture().Width();
        ASSERT_GT(Held, 0);
        ASSERT_LT(Held, 20000);
        EXPECT_EQ(View->Panel_3->text(), QStringLiteral("20000x16000"));
        // Fitted: the shown width against the full width, about 5 %.
        const int Shown = View->Image1->width();
        ASSERT_GT(Shown, 100);
        EXPECT_EQ(View->Panel_5->text(), QString::number(qRound(Shown * 100.0 / 20000)) + "%");
        EXPECT_EQ(View->Panel_7->text(), Note);
        // Steps of the full size: in from about 5 % is 10 % of 20000.
        Zoom(8);
        EXPECT_EQ(View->Image1->width(), 2000);
        EXPECT_EQ(View->Panel_5->text(), QStringLiteral("10%"));
        EXPECT_EQ(View->Panel_7->text(), Note);
        Zoom(9);
        EXPECT_EQ(View->Image1->width(), 1000);
        EXPECT_EQ(View->Panel_5->text(), QStringLiteral("5%"));
        // Fitted again, and the 100 % mode is the full size.
        Zoom(7);
        EXPECT_EQ(View->Image1->width(), Shown);
        EXPECT_EQ(View->Panel_7->text(), Note);
        Zoom(10);
        EXPECT_EQ(View->Image1->size(), QSize(20000, 16000));
        EXPECT_EQ(View->Panel_5->text(), QStringLiteral("100%"));
        EXPECT_EQ(View->Panel_7->text(), Note);
        Zoom(7);
        // A picture within the limit after it has its own figure and line.
        MyViewContent.FileIndex = 0;
        View->LoadAndShowPicture(QString(), false);
        EXPECT_NE(View->Panel_7->text(), Note);
        EXPECT_EQ(View->Panel_3->text(), QStringLiteral("40x20"));
    }
}

} // namespace

namespace {

TEST(HostCommand, WaveCommandReachesTheComponent)
{
    TBitmap Bitmap;
    Blocks(Bitmap, 16, 8);
    auto Saved = ZyProcOperations().Wave;
    struct Case {
        const char *Text;
        int Result;
        int Amplitude, WaveLength, Phase;
        bool Reflective;
    } const Cases[] = {
        {"", -1, -1, 0, 0, false},           // nothing to run
        {"14", 0, -1, 0, 0, false},          // items missing
        {"14,x,y,z,w", -1, 10, 5, 0, false}, // defaults
        {"14,20,7,3,1", -1, 20, 7, 3, true},
        {"15,1,2", 0, -1, 0, 0, false},      // unknown code
    };
    for (const Case &C : Cases) {
        int Amplitude = -1, WaveLength = 0, Phase = 0;
        bool Reflective = false;
        ZyProcOperations().Wave = [&](TPixKitProc &, int A, int W, int P, bool R) {
            Amplitude = A;
            WaveLength = W;
            Phase = P;
            Reflective = R;
        };
        EXPECT_EQ(HostImageCommand(&Bitmap, C.Text), C.Result) << C.Text;
        EXPECT_EQ(Amplitude, C.Amplitude) << C.Text;
        if (C.Amplitude >= 0) {
            EXPECT_EQ(WaveLength, C.WaveLength) << C.Text;
            EXPECT_EQ(Phase, C.Phase) << C.Text;
            EXPECT_EQ(Reflective, C.Reflective) << C.Text;
        }
    }
    // Without the component's wave the command reports that nothing ran.
    ZyProcOperations().Wave = nullptr;
    EXPECT_EQ(HostImageCommand(&Bitmap, "14,10,5,0,0"), 0);
    ZyProcOperations().Wave = Saved;
    // The view window is the effect libraries' host.
    TfmView View;
    View.FormCreate();
    EXPECT_EQ(EffectImageCommand.load(), &HostImageCommand);
    View.FormDestroy();
    EXPECT_EQ(EffectImageCommand.load(), nullptr);
}

} // namespace
