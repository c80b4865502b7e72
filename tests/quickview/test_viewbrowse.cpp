#include "qview_support.h"

#include "controls/uFrmFlash.h"
#include "core/uZyGlobal.h"
#include "platform/rtl/AnsiString.h"
#include "quickview/uViewBanner.h"
#include "quickview/uViewMain.h"
#include "pictures/gif/GifPicture.h"
#include "../core/test_picture_files.h"
#include "tests/common/HeldLibrary.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTableWidget>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quickview_test_viewbrowse {

using QView::TfmView;

namespace {

// Waits (bounded) for the next emission of a signal of View; Start runs
// after the connection is made.
template <typename Signal>
bool WaitFor(TfmView &View, Signal S, const std::function<void()> &Start = {})
{
    QEventLoop Loop;
    bool Fired = false;
    auto C = QObject::connect(&View, S, &Loop, [&] {
        Fired = true;
        Loop.quit();
    });
    QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
    if (Start)
        Start();
    if (!Fired)
        Loop.exec();
    QObject::disconnect(C);
    return Fired;
}

class ViewBrowse : public ::testing::Test {
protected:
    void SetUp() override
    {
        QuickViewTestStartup();
        D = Dir.path() + "/";
        View.FitBox = QSize(800, 600);
        // The picture area 1000 x 750 above the banner; paging stops at the ends.
        View.resize(1000, 750 + View.Banner->height());
        View.CyclicBrowse = false;
        View.show();
    }
    // Waits for the next completed load.
    // Opens and waits for the load.
    bool Open(const QString &Path, int Entry = 0)
    {
        return WaitFor(View, &TfmView::LoadDone, [&] { View.RequestOpen(Path, Entry); });
    }
    bool Page(int Tag)
    {
        return WaitFor(View, &TfmView::LoadDone, [&] { View.tBtnFirstImageClick(Tag); });
    }
    QString Name() const { return QFileInfo(View.CurrentFile()).fileName(); }

    QTemporaryDir Dir;
    QString D;
    TfmView View;
};

} // namespace

TEST_F(ViewBrowse, OpensAFileInItsFolderInFileManagerOrder)
{
    WritePng(D + "b2.png", 40, 30);
    WritePng(D + "a10.png", 40, 30);
    WriteJpeg(D + "A1.jpg", 64, 48);
    QFile(D + "notes.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(Open(D + "a10.png"));
    QStringList Names;
    for (const QString &F : View.FileList())
        Names << QFileInfo(F).fileName();
    EXPECT_EQ(Names, QStringList({"A1.jpg", "a10.png", "b2.png"}));
    EXPECT_EQ(View.CurrentIndex(), 1);
    EXPECT_EQ(Name(), "a10.png");
    EXPECT_EQ(View.PictureWidth(), 40);
    EXPECT_EQ(View.Caption(), QStringLiteral("2/3  a10.png  40x30  1 KB  100%"));
}

// No movie player here: a movie shows the movie frame, which names it and
// says that it cannot play; the next picture hides the frame again.
TEST_F(ViewBrowse, AMovieSaysThatItCannotPlay)
{
    WritePng(D + "a.png", 40, 30);
    {
        QFile Movie(D + "clip.swf");
        ASSERT_TRUE(Movie.open(QIODevice::WriteOnly));
        Movie.write("FWS");
    }
    // The frame is made with the first movie, over the picture and under the
    // arrows and the note.
    EXPECT_FALSE(View.FrameFlash1);
    ASSERT_TRUE(Open(D + "clip.swf"));
    ASSERT_TRUE(View.FrameFlash1);
    const QObjectList &Stack = View.ScrollBoxView->children();
    EXPECT_GT(Stack.indexOf(View.FrameFlash1), Stack.indexOf(View.ImageCC1));
    const QWidget *const Above[] = {View.ImageLeft, View.ImageRight, View.ImagePlayer, View.LblNote};
    for (const QWidget *Over : Above)
        EXPECT_LT(Stack.indexOf(View.FrameFlash1), Stack.indexOf(Over)) << Over->objectName().toStdString();
    EXPECT_TRUE(View.FrameFlash1->isVisible());
    EXPECT_FALSE(View.ImageCC1->isVisible());
    EXPECT_EQ(View.FrameFlash1->LabelNoPlayer->text(), QStringLiteral("clip.swf\n\n没有Flash播放器，无法播放此动画"));
    ASSERT_TRUE(Open(D + "a.png"));
    EXPECT_FALSE(View.FrameFlash1->isVisible());
    EXPECT_TRUE(View.ImageCC1->isVisible());
}

TEST_F(ViewBrowse, PagingWrapsOnlyWhenCyclic)
{
    for (const char *N : {"p1.png", "p2.png", "p3.png"})
        WritePng(D + N, 20, 20);
    ASSERT_TRUE(Open(D + "p3.png"));
    View.tBtnFirstImageClick(2); // last, not cyclic: nothing
    EXPECT_EQ(View.CurrentIndex(), 2);
    View.CyclicBrowse = true;
    ASSERT_TRUE(Page(2));
    EXPECT_EQ(Name(), "p1.png");
    ASSERT_TRUE(Page(1));
    EXPECT_EQ(Name(), "p3.png");
    View.CyclicBrowse = false;
    ASSERT_TRUE(Page(0));
    EXPECT_EQ(Name(), "p1.png");
    View.tBtnFirstImageClick(1);
    EXPECT_EQ(View.CurrentIndex(), 0);
    ASSERT_TRUE(Page(3));
    EXPECT_EQ(Name(), "p3.png");
    ASSERT_TRUE(Page(7 + 1));
    EXPECT_EQ(Name(), "p2.png");
}

TEST_F(ViewBrowse, PageNumberBox)
{
    for (const char *N : {"p1.png", "p2.png", "p3.png"})
        WritePng(D + N, 20, 20);
    ASSERT_TRUE(Open(D + "p1.png"));
    QString Prompt;
    struct Case {
        const char *Answer;
        bool Ok;
        int Expect;
    } Cases[] = {{"0", true, 0}, {"4", true, 0}, {"1", true, 0}, {"abc", true, 0}, {"3", false, 0}, {"3", true, 2}};
    for (const Case &C : Cases) {
        View.InputPageNumber = [&](const QString &, const QString &P, QString &Answer) {
            Prompt = P;
            Answer = QString::fromUtf8(C.Answer);
            return C.Ok;
        };
        const bool Changes = C.Expect != View.CurrentIndex();
        if (Changes)
            ASSERT_TRUE(Page(4));
        else
            View.tBtnFirstImageClick(-1);
        EXPECT_EQ(View.CurrentIndex(), C.Expect) << C.Answer;
    }
    EXPECT_EQ(Prompt, QStringLiteral("请输入要查看的页码（1~3）："));
}

TEST_F(ViewBrowse, AFileOutsideTheListChangesNothing)
{
    WritePng(D + "one.png", 20, 20);
    WritePng(D + "two.png", 20, 20);
    QDir(D).mkdir("other");
    WritePng(D + "other/three.png", 20, 20);
    ASSERT_TRUE(Open(D + "two.png"));
    ASSERT_TRUE(WaitFor(View, &TfmView::ListDone, [&] { View.RequestOpen(D + "other/three.png"); }));
    EXPECT_EQ(View.FileList().size(), 2);
    EXPECT_EQ(Name(), "two.png");
    // Browsing the other folder replaces the list.
    ASSERT_TRUE(WaitFor(View, &TfmView::LoadDone, [&] { View.BrowseFolder(D + "other"); }));
    EXPECT_EQ(View.FileList().size(), 1);
    EXPECT_EQ(Name(), "three.png");
}

TEST_F(ViewBrowse, AVanishedFileIsSkippedAndTheBannerRedrawnWhole)
{
    for (const char *N : {"p1.png", "p2.png", "p3.png"})
        WritePng(D + N, 20, 20);
    int Full = 0;
    View.RedrawBanner = [&](int, bool WholeBanner) { Full += WholeBanner ? 1 : 0; };
    ASSERT_TRUE(Open(D + "p1.png"));
    Full = 0;
    QFile::remove(D + "p2.png");
    ASSERT_TRUE(Page(2));
    EXPECT_EQ(Name(), "p3.png");
    EXPECT_EQ(View.FileList().size(), 2);
    EXPECT_EQ(View.CurrentIndex(), 1);
    EXPECT_EQ(Full, 1);
    // Every listed file gone: an empty list, an empty picture, the control usable.
    QFile::remove(D + "p1.png");
    QFile::remove(D + "p3.png");
    ASSERT_TRUE(WaitFor(View, &TfmView::LoadDone, [&] { View.RestartLoader(); }));
    EXPECT_TRUE(View.FileList().isEmpty());
    EXPECT_EQ(View.ImageCC1->Picture().Graphic(), nullptr);
    EXPECT_FALSE(View.ImageCC1->Locked());
    EXPECT_EQ(View.Caption(), QStringLiteral("0/0"));
}

// At the start the picture is painted before the banner around it is drawn,
// once, around the picture shown then; later loads draw it at once.
TEST_F(ViewBrowse, TheStartBannerFollowsThePicturesFirstPaint)
{
    for (const char *N : {"p1.png", "p2.png", "p3.png"})
        WritePng(D + N, 20, 20);
    QList<int> Drawn;
    QEventLoop Loop;
    View.RedrawBanner = [&](int Index, bool) {
        Drawn.append(Index);
        Loop.quit();
    };
    View.BannerAfterFirstPaint = true;
    ASSERT_TRUE(Open(D + "p2.png"));
    EXPECT_TRUE(Drawn.isEmpty());
    QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
    if (Drawn.isEmpty())
        Loop.exec();
    EXPECT_EQ(Drawn, QList<int>{1});
    ASSERT_TRUE(Page(2));
    EXPECT_EQ(Drawn, QList<int>({1, 2}));
}

// A file that does not decode shows an empty picture, its position and a
// note; a JPEG cut short shows what could be read, with a note at the top.
TEST_F(ViewBrowse, DamagedFilesShowTheirPositionAndANote)
{
    WritePng(D + "a.png", 20, 20);
    QFile F(D + "b.jpg");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("\xFF\xD8\xFF\xDB broken");
    F.close();
    TBitmap Sharp;
    picturefiles::Blocks(Sharp, 256, 192);
    ASSERT_TRUE(picturefiles::WritePicture(Sharp, D + "c.jpg"));
    QFile Cut(D + "c.jpg");
    ASSERT_TRUE(Cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(Cut.resize(Cut.size() * 2 / 3));
    Cut.close();

    ASSERT_TRUE(Open(D + "b.jpg"));
    EXPECT_EQ(View.ImageCC1->Picture().Graphic(), nullptr);
    EXPECT_EQ(View.PictureWidth(), 0);
    EXPECT_EQ(View.Caption(), QStringLiteral("2/3  b.jpg  0x0  1 KB"));
    EXPECT_TRUE(View.LblNote->isVisibleTo(&View));
    EXPECT_TRUE(View.LblNote->text().startsWith(QStringLiteral("无法显示该图片"))) << View.LblNote->text().toStdString();

    ASSERT_TRUE(Page(2));
    EXPECT_EQ(Name(), "c.jpg");
    EXPECT_EQ(View.PictureWidth(), 256);
    EXPECT_TRUE(View.LblNote->isVisibleTo(&View));
    EXPECT_TRUE(View.LblNote->text().contains(QStringLiteral("不完整"))) << View.LblNote->text().toStdString();

    ASSERT_TRUE(Page(0));
    EXPECT_EQ(View.PictureWidth(), 20);
    EXPECT_FALSE(View.LblNote->isVisibleTo(&View));
}

// A picture larger than a bitmap may be says so where it is refused.
TEST_F(ViewBrowse, APictureOverTheCapSaysItsSize)
{
    ASSERT_TRUE(picturefiles::WriteClaimedSize(D + "huge.png", 20000, 20000));
    View.ImageCC1->SetViewStyle(ccvsPicSize);
    ASSERT_TRUE(Open(D + "huge.png"));
    EXPECT_EQ(View.PictureWidth(), 0);
    EXPECT_TRUE(View.LblNote->isVisibleTo(&View));
    EXPECT_EQ(View.LblNote->text(), QStringLiteral("图片太大（20000x20000，超过 268,435,456 像素的上限）"));

    // Fitted, it shows: only the reduced copy is made. The full picture is refused with the note.
    View.ImageCC1->SetViewStyle(ccvsBest);
    ASSERT_TRUE(WaitFor(View, &TfmView::LoadDone, [&] { View.RestartLoader(); }));
    EXPECT_EQ(View.PictureWidth(), 20000);
    EXPECT_TRUE(View.Reduced());
    EXPECT_EQ(View.ImageCC1->Picture().Width(), 607); // a 33rd each way still covers the 600 high box
    // The file's data is only a header's worth: its note says so, not that it is too big.
    EXPECT_TRUE(View.LblNote->text().contains(QStringLiteral("不完整"))) << View.LblNote->text().toStdString();
    View.NFitScreenClick(10);
    EXPECT_TRUE(View.Reduced());
    EXPECT_TRUE(View.LblNote->text().startsWith(QStringLiteral("图片太大（20000x20000"))) << View.LblNote->text().toStdString();
}

// Hostile files end their load like any damaged one: an empty picture, the
// load's end announced.
TEST_F(ViewBrowse, HostileFilesEndTheirLoad)
{
    const struct {
        const char *Name, *As;
    } Files[] = {{"loader-cut-12x65286-blt-rows.bin", "rows.cut"},
                 {"archive-zip-lzma-1GiB-dictionary.zip", "lzma.zip"}};
    for (const auto &[Name, As] : Files) {
        const QString Target = D + As;
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/") + Name, Target)) << Name;
        TfmView Fresh;
        Fresh.FitBox = QSize(800, 600);
        ASSERT_TRUE(WaitFor(Fresh, &TfmView::LoadDone, [&] { Fresh.RequestOpen(Target, 0); })) << Name;
        EXPECT_EQ(Fresh.PictureWidth(), 0) << Name;
    }
}

TEST_F(ViewBrowse, SteppingThroughAnArchive)
{
    WritePng(D + "x.png", 30, 20);
    WritePng(D + "y.png", 40, 20);
    WriteJpeg(D + "z.jpg", 50, 20);
    WriteZip(D + "pics.zip", {{"x.png", ReadBytes(D + "x.png")},
                              {"readme.txt", "text"},
                              {"sub/y.png", ReadBytes(D + "y.png")},
                              {"z.jpg", ReadBytes(D + "z.jpg")}});
    ASSERT_TRUE(Open(D + "pics.zip", 1));
    EXPECT_EQ(View.ArchivePath(), D + "pics.zip");
    EXPECT_EQ(View.FileList().size(), 3);
    EXPECT_EQ(View.CurrentIndex(), 1);
    EXPECT_EQ(View.PictureWidth(), 40);
    ASSERT_TRUE(Page(2));
    EXPECT_EQ(View.PictureWidth(), 50);
    EXPECT_EQ(Name(), "z.jpg");
    ASSERT_TRUE(Page(0));
    EXPECT_EQ(View.PictureWidth(), 30);
    // An entry index beyond the list starts at the first picture.
    TfmView Other;
    ASSERT_TRUE(WaitFor(Other, &TfmView::LoadDone, [&] { Other.RequestOpen(D + "pics.zip", 9); }));
    EXPECT_EQ(Other.CurrentIndex(), 0);
}

// Without the archive library the archive's list and a picture inside it
// say which component is missing, in place of an empty window; a metafile
// without its renderer likewise.
TEST_F(ViewBrowse, AMissingLibraryIsNamedInPlaceOfThePicture)
{
    WritePng(D + "held1.png", 30, 20);
    WritePng(D + "held2.png", 40, 20);
    WriteZip(D + "held.zip", {{"held1.png", ReadBytes(D + "held1.png")}, {"held2.png", ReadBytes(D + "held2.png")}});
    const QString Said = QStringLiteral("无法读取压缩包：缺少组件 libarchive（libarchive.so.13），请安装后再试。");
    ASSERT_TRUE(Open(D + "held.zip"));
    EXPECT_EQ(View.PictureWidth(), 30);
    EXPECT_FALSE(View.LblNote->isVisible());
    // The bar's thumbnails extract the next entry too: that copy would be shown.
    View.Banner->WaitForThumbnails();
    QFile::remove(QDir(AnsiToWide(FolderText(FolderData.WorkFolder))).filePath("held2.png"));
    {
        // Listed before: the next picture cannot be extracted.
        const THeldLibrary Held({"libarchive.so.13"});
        ASSERT_TRUE(Page(2));
        EXPECT_EQ(View.PictureWidth(), 0);
        EXPECT_TRUE(View.LblNote->isVisible());
        EXPECT_EQ(View.LblNote->text(), Said);
        // Opened afresh: nothing can be listed.
        TfmView Fresh;
        Fresh.FitBox = QSize(800, 600);
        Fresh.show();
        ASSERT_TRUE(WaitFor(Fresh, &TfmView::LoadDone, [&] { Fresh.RequestOpen(D + "held.zip", 1); }));
        EXPECT_TRUE(Fresh.FileList().isEmpty());
        EXPECT_TRUE(Fresh.LblNote->isVisible());
        EXPECT_EQ(Fresh.LblNote->text(), Said);
    }
    // With the library back the picture shows and the note goes.
    ASSERT_TRUE(Page(1));
    ASSERT_TRUE(Page(2));
    EXPECT_EQ(View.PictureWidth(), 40);
    EXPECT_FALSE(View.LblNote->isVisible());

    // A metafile without its renderer is named alike, not called damaged.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_TESTDATA_DIR "/hostile/metafile-wmf-textout-leak.wmf"), D + "m.wmf"));
    const THeldLibrary Held({"libwmf-0.2.so.7"});
    TfmView Meta;
    Meta.FitBox = QSize(800, 600);
    ASSERT_TRUE(WaitFor(Meta, &TfmView::LoadDone, [&] { Meta.RequestOpen(D + "m.wmf", 0); }));
    EXPECT_EQ(Meta.PictureWidth(), 0);
    EXPECT_EQ(Meta.LblNote->text(),
              QStringLiteral("无法显示WMF图元文件：缺少组件 libwmf-0.2（libwmf-0.2.so.7），请安装后再试。"));
}

TEST_F(ViewBrowse, FittedLargePictureTitleAndFullReloadForActualSize)
{
    WriteJpeg(D + "big.jpg", 4000, 3000);
    ASSERT_TRUE(Open(D + "big.jpg"));
    ASSERT_EQ(View.ImageCC1->size(), QSize(1000, 750));
    EXPECT_TRUE(View.Reduced());
    EXPECT_EQ(View.ImageCC1->Picture().Width(), 1000); // a quarter of the picture
    EXPECT_TRUE(View.Caption().contains("4000x3000"));
    EXPECT_TRUE(View.Caption().endsWith("  25%")) << View.Caption().toStdString();
    View.NFitScreenClick(10); // actual size needs the full picture
    EXPECT_FALSE(View.Reduced());
    EXPECT_EQ(View.ImageCC1->Picture().Width(), 4000);
    EXPECT_TRUE(View.Caption().endsWith("  100%"));
    View.NFitScreenClick(9); // zoom out one step from 100
    EXPECT_TRUE(View.Caption().endsWith("  80%"));
}

// One fit rule for every type: a picture larger than the picture area shows
// fitted to it at the same size whatever its type, however far its decode was
// reduced (a PNG shrunk to the 800 x 600 box fits as the JPEG decoded at half
// size and the BMP decoded whole do).
TEST_F(ViewBrowse, AFittedPictureShowsAtOneSizeWhateverItsType)
{
    TBitmap Picture;
    picturefiles::Blocks(Picture, 2400, 1800);
    QString Percent;
    for (const char *Name : {"p.jpg", "p.png", "p.bmp", "p.gif", "p.tif"}) {
        SCOPED_TRACE(Name);
        ASSERT_TRUE(picturefiles::WritePicture(Picture, D + Name));
        // A window each, as the fixture's: the picture area 1000 x 750, the box 800 x 600.
        TfmView Fresh;
        Fresh.FitBox = QSize(800, 600);
        Fresh.resize(1000, 750 + Fresh.Banner->height());
        Fresh.show();
        ASSERT_TRUE(WaitFor(Fresh, &TfmView::LoadDone, [&] { Fresh.RequestOpen(D + Name, 0); }));
        ASSERT_EQ(Fresh.ImageCC1->size(), QSize(1000, 750));
        EXPECT_EQ(Fresh.PictureWidth(), 2400);
        EXPECT_EQ(Fresh.ImageCC1->DisplaySize(), QSize(1000, 750));
        // The title's zoom too.
        const QString Shown = Fresh.Caption().section(QLatin1Char(' '), -1);
        if (Percent.isEmpty())
            Percent = Shown;
        EXPECT_EQ(Shown, Percent);
    }
}

TEST_F(ViewBrowse, MultiPageTiffShowsTheFramePlayer)
{
    WritePng(D + "f1.png", 30, 20);
    WritePng(D + "f2.png", 30, 20);
    WritePng(D + "f3.png", 30, 20);
    // ImageMagick (tools/setup.sh) writes the three-page file.
    ASSERT_EQ(QProcess::execute("convert", {D + "f1.png", D + "f2.png", D + "f3.png", D + "pages.tif"}), 0);
    ASSERT_TRUE(Open(D + "pages.tif"));
    EXPECT_EQ(View.FrameCount(), 3);
    EXPECT_TRUE(View.ImagePlayer->isVisibleTo(View.ScrollBoxView));
    EXPECT_TRUE(View.Caption().endsWith(QStringLiteral("第1/3帧"))) << View.Caption().toStdString();
    View.tBtnFrmFirstClick(1); // previous at the first frame: nothing
    EXPECT_EQ(View.FrameIndex(), 0);
    View.tBtnFrmFirstClick(3);
    EXPECT_EQ(View.FrameIndex(), 2);
    EXPECT_TRUE(View.Caption().endsWith(QStringLiteral("第3/3帧")));
}

TEST_F(ViewBrowse, ExifPanelListsTheFile)
{
    WriteJpeg(D + "photo.jpg", 64, 48);
    View.MenuPropertyClick();
    ASSERT_TRUE(Open(D + "photo.jpg"));
    ASSERT_GE(View.GridExif->rowCount(), 7);
    EXPECT_EQ(View.GridExif->item(0, 1)->text(), "photo.jpg");
    EXPECT_EQ(View.GridExif->item(2, 1)->text(), QStringLiteral("JPG 文件"));
    EXPECT_EQ(View.GridExif->item(4, 1)->text(), "64x48");
    View.MenuPropertyClick();
    EXPECT_FALSE(View.PanelProperty->isVisibleTo(&View));
}

TEST_F(ViewBrowse, EscLeavesFullScreenThenCloses)
{
    WritePng(D + "a.png", 20, 20);
    ASSERT_TRUE(Open(D + "a.png"));
    auto Esc = [this] {
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(View.ImageCC1, &Key);
    };
    View.MenuFullScreenClick();
    ASSERT_TRUE(View.FullScreen());
    Esc();
    EXPECT_FALSE(View.FullScreen());
    EXPECT_TRUE(View.isVisible());
    Esc();
    EXPECT_FALSE(View.isVisible());
}

TEST_F(ViewBrowse, LeavingFullScreenRestoresTheWindowState)
{
    WritePng(D + "a.png", 20, 20);
    ASSERT_TRUE(Open(D + "a.png"));
    View.showMaximized();
    View.MenuFullScreenClick();
    View.LeaveFullScreen();
    EXPECT_TRUE(View.isMaximized());
    EXPECT_FALSE(View.isFullScreen());

    View.showNormal();
    View.setGeometry(40, 50, 900, 650);
    const QRect Bounds = View.geometry();
    View.MenuFullScreenClick();
    View.LeaveFullScreen();
    EXPECT_FALSE(View.isMaximized());
    EXPECT_EQ(View.geometry(), Bounds);
}

// An animated GIF goes to the control whole and plays through the GIF painter.
TEST_F(ViewBrowse, AnimatedGifPlays)
{
    picturefiles::WriteAnimatedGif(D + "moving.gif", 3, -1, clWhite);
    WritePng(D + "still.png", 20, 20);
    ASSERT_TRUE(Open(D + "moving.gif"));
    EXPECT_EQ(View.FrameCount(), 3);
    EXPECT_FALSE(View.ImagePlayer->isVisibleTo(View.ScrollBoxView));
    auto *Gif = dynamic_cast<TGifPicture *>(View.ImageCC1->Picture().Graphic());
    ASSERT_NE(Gif, nullptr);
    EXPECT_TRUE(Gif->PaintOptions() & pbAnimate);
    View.ImageCC1->grab(); // the first paint starts the painter
    EXPECT_NE(Gif->MainPainter(), nullptr);
    // The next, still picture ends it.
    ASSERT_TRUE(Page(2));
    ASSERT_EQ(Name(), "still.png");
    EXPECT_EQ(dynamic_cast<TGifPicture *>(View.ImageCC1->Picture().Graphic()), nullptr);
}

TEST(ViewTitle, SizeText)
{
    EXPECT_EQ(TfmView::FileSizeText(0), "1 KB");
    EXPECT_EQ(TfmView::FileSizeText(1023), "1 KB");
    EXPECT_EQ(TfmView::FileSizeText(2047), "1 KB");
    EXPECT_EQ(TfmView::FileSizeText(1234567890), "1,205,632 KB");
}

// The arrows and Space belong to the picture: no button of the window may take
// the keyboard focus when the window opens, or it would eat them.
TEST_F(ViewBrowse, NoButtonTakesTheKeyboardFocus)
{
    for (QAbstractButton *B : View.findChildren<QAbstractButton *>())
        EXPECT_FALSE(B->focusPolicy() & Qt::TabFocus) << B->objectName().toStdString() << " " << B->text().toStdString();
}

} // namespace quickview_test_viewbrowse
