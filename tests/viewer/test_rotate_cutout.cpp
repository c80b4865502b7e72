// Free rotation, the view window's rotation, wallpaper and slide-show
// commands, the cut-out editor and background removal.
#include "viewer/tools/uDelBackground.h"
#include "viewer/tools/uRecomposit.h"
#include "viewer/tools/uRotate.h"
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/desktop/Wallpaper.h"
#include "processing/views/PixKitView.h"
#include "viewer/uUndoList.h"
#include "controls/VirtualExplorerTree.h"
#include "online/uWebAlbumPlugin.h"
#include "online/ui/uWebAlbumPage.h"
#include "view_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace viewer_test_rotate_cutout {

namespace {

// Every pixel distinct, so a turn or flip shows exactly where each went.
void Gradient(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(x + y * 3);
        }
}

void FillBitmap(TBitmap &B, TColor Color)
{
    B.Canvas().Brush.Color = Color;
    B.Canvas().FillRect(QRect(0, 0, B.Width(), B.Height()));
}

bool SamePixels(const TBitmap &A, const TBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        if (memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0)
            return false;
    return true;
}

// A grey px24RGB picture with a flat value.
void FlatPx(TPxBitmap &P, int W, int H, uint8_t V)
{
    P.Allocate(W, H, px24RGB);
    for (int y = 0; y < H; ++y)
        std::fill_n(P.ScanLine(y), W * 3, V);
}

int PxAt(TPxBitmap &P, int X, int Y, int C = 0) { return P.ScanLine(Y)[X * 3 + C]; }
int AlphaAt(TPxBitmap &P, int X, int Y) { return P.AlphaChannel().ScanLine(Y)[X]; }

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        PxCodecStartup();
        ASSERT_TRUE(Dir.isValid());
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path()));
        SetFolderText(FolderData.WindowsFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/win/")));
        TRegistry::SetStoreFolder(Dir.path() + QStringLiteral("/registry"));
        SetDesktopCommandRunner([this](const QString &, const QStringList &Arguments) {
            DesktopCalls << Arguments.join(' ');
            return true;
        });
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Told << Text;
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetDesktopCommandRunner({});
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.WorkFolder, FolderData.WindowsFolder})
            Field[0] = 0;
    }
    QTemporaryDir Dir;
    QStringList Told, DesktopCalls;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
};

// The view window on a picture file of the list.
class ViewFolder : public Folder {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        Gradient(Source, 60, 40);
        File = Dir.filePath(QStringLiteral("a.bmp"));
        ASSERT_TRUE(picturefiles::WritePicture(Source, File));
        MyViewContent = TMyViewContent();
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->resize(1000, 700);
        ASSERT_TRUE(Host->Show(*View, {File}, 0));
    }
    void TearDown() override
    {
        View->FormDestroy();
        View.reset();
        Host.reset();
        Folder::TearDown();
    }
    TBitmap &Shown() { return View->Image1->Picture().Bitmap(); }
    TBitmap Source;
    QString File;
    std::unique_ptr<TViewTestMain> Host = std::make_unique<TViewTestMain>(Dir.path());
    std::unique_ptr<TfmView> View;
};

} // namespace

// ---- free rotation ----

TEST(FreeRotation, AnglesFromLinesAndSkew)
{
    // A line slightly down to the right is levelled by turning 5.71 degrees
    // counter-clockwise; a steep one is made vertical instead.
    EXPECT_NEAR(AngleAfterLine(0, {10, 10}, {110, 20}), 354.29, 0.01);
    EXPECT_NEAR(AngleAfterLine(0, {10, 10}, {20, 110}), 5.71, 0.01);
    EXPECT_NEAR(AngleAfterLine(358, {0, 0}, {100, -10}), 3.71, 0.01);  // wraps above 360
    struct {
        double Skew, Angle;
    } Cases[] = {{0.05, 0}, {-0.1, 0}, {2.5, 357.5}, {-3, 3}};
    for (const auto &C : Cases)
        EXPECT_DOUBLE_EQ(AngleFromSkew(C.Skew), C.Angle) << C.Skew;
    for (double A : {0.0, 360.0, -360.0})
        EXPECT_TRUE(IsNoTurn(A));
    EXPECT_FALSE(IsNoTurn(0.1));
}

TEST(FreeRotation, PreviewZoomShowsTheFullPictureSizeWhenItFits)
{
    // Reduced by 2 and fits at full size: 200 %.
    EXPECT_DOUBLE_EQ(RotatePreviewZoom({100, 50}, 2, {400, 300}), 200);
    // Too large for the view: fitted.
    EXPECT_DOUBLE_EQ(RotatePreviewZoom({800, 300}, 1, {400, 300}), 50);
    // Fits unscaled but not at Scale: fitted, never above Scale.
    EXPECT_DOUBLE_EQ(RotatePreviewZoom({200, 100}, 4, {400, 300}), 200);
}

TEST(FreeRotation, FixedTurnsAreExactAndOtherAnglesResample)
{
    TBitmap A, B;
    Gradient(A, 30, 20);
    B.Assign(A);
    ApplyFreeRotation(A, -90, clWhite, true);
    RotateLeftBitmap(B);
    EXPECT_TRUE(SamePixels(A, B)) << "-90 is the exact counter-clockwise turn, not cropped";

    Gradient(A, 30, 20);
    ApplyFreeRotation(A, 10, clRed, false);
    EXPECT_GT(A.Width(), 30);
    EXPECT_GT(A.Height(), 20);
    // The uncovered corner takes the fill colour.
    EXPECT_EQ(A.ScanLine(0)[2], 255);
    EXPECT_EQ(A.ScanLine(0)[0], 0);
    Gradient(B, 30, 20);
    ApplyFreeRotation(B, 10, clRed, true);
    EXPECT_LT(B.Width(), 30);
    EXPECT_LT(B.Height(), 20);
}

TEST_F(Folder, RotationDialogAppliesOnOkOnly)
{
    TBitmap Picture, Turned, Right, Half;
    Gradient(Picture, 40, 30);
    Turned.Assign(Picture);
    RotateLeftBitmap(Turned);
    Right.Assign(Picture);
    RotateRightBitmap(Right);
    Half.Assign(Picture);
    Rotate180Bitmap(Half);
    QTimer::singleShot(0, [&] {
        TfmRotate *D = RotateDialog();
        ASSERT_NE(D, nullptr);
        // A small picture is previewed unreduced.
        EXPECT_DOUBLE_EQ(D->Scale(), 1);
        // The right angles preview as the exact turns, every pixel.
        for (const auto &[Angle, Want] : {std::pair<double, TBitmap *>{90, &Right}, {180, &Half}, {270, &Turned},
                                          {-90, &Turned}}) {
            D->SpinAngle->setValue(Angle);
            D->SpinAngleChange();
            EXPECT_TRUE(SamePixels(D->ShownPreview(), *Want)) << Angle;
        }
        D->SpinAngle->setValue(-90);
        // With auto-crop a right-angle preview is not cropped.
        D->cbAutoCrop->setChecked(true);
        D->SpinAngleChange();
        EXPECT_EQ(QSize(D->ShownPreview().Width(), D->ShownPreview().Height()), QSize(30, 40));
        D->BtnOK->click();
    });
    ASSERT_TRUE(RotatePicture(QStringLiteral("/x/a.jpg"), Picture, 0, 0));
    EXPECT_TRUE(SamePixels(Picture, Turned));

    // 360 closes as cancelled and leaves the picture alone; the settings are kept.
    Gradient(Picture, 40, 30);
    TBitmap Before;
    Before.Assign(Picture);
    QTimer::singleShot(0, [] {
        TfmRotate *D = RotateDialog();
        ASSERT_NE(D, nullptr);
        EXPECT_TRUE(D->cbAutoCrop->isChecked());
        EXPECT_EQ(D->windowTitle(), QStringLiteral("旋转图像 - a.jpg"));
        D->SpinAngle->setValue(360);
        D->BtnOK->click();
    });
    EXPECT_FALSE(RotatePicture(QStringLiteral("/x/a.jpg"), Picture, 0, 0));
    EXPECT_TRUE(SamePixels(Picture, Before));
}

// A 32-bit picture with alpha stays one through the exact turns and a
// cancelled dialog; only a free angle, whose corners are filled, makes it 24-bit.
TEST_F(Folder, RotationKeepsDepthAndAlpha)
{
    auto Translucent = [](TBitmap &B) {
        B.SetPixelFormat(pf32bit);
        B.SetSize(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t *p = B.ScanLine(y) + x * 4;
                p[0] = uint8_t(x * 6);
                p[1] = uint8_t(y * 8);
                p[2] = 90;
                p[3] = uint8_t(x < 20 ? 0 : 40 + y * 7);
            }
        B.SetAlphaFormat(afDefined);
    };
    auto Same32 = [](const TBitmap &A, const TBitmap &B) {
        if (A.PixelFormat() != pf32bit || B.PixelFormat() != pf32bit || A.AlphaFormat() != B.AlphaFormat() ||
            A.Width() != B.Width() || A.Height() != B.Height())
            return false;
        for (int y = 0; y < A.Height(); ++y)
            if (memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 4) != 0)
                return false;
        return true;
    };
    TBitmap Picture, Before;
    Translucent(Picture);
    Before.Assign(Picture);
    QTimer::singleShot(0, [] {
        TfmRotate *D = RotateDialog();
        ASSERT_NE(D, nullptr);
        D->SpinAngle->setValue(30);
        D->SpinAngleChange();
        D->BtnCancel->click();
    });
    EXPECT_FALSE(RotatePicture(QStringLiteral("/x/a.png"), Picture, 0, 0));
    EXPECT_TRUE(Same32(Picture, Before));

    // Kinds 1 to 5 and the dialog's right angles turn all four bytes.
    const struct {
        int Kind;
        void (*Turn)(TBitmap &);
    } Turns[] = {{1, RotateLeftBitmap32}, {2, Rotate180Bitmap32}, {3, RotateRightBitmap32},
                 {4, MirrorBitmap32},     {5, FlipBitmap32}};
    for (const auto &T : Turns) {
        Translucent(Picture);
        Translucent(Before);
        T.Turn(Before);
        EXPECT_TRUE(RotatePicture(QStringLiteral("/x/a.png"), Picture, 0, T.Kind));
        EXPECT_TRUE(Same32(Picture, Before)) << T.Kind;
    }
    Translucent(Picture);
    Translucent(Before);
    RotateLeftBitmap32(Before);
    QTimer::singleShot(0, [] {
        TfmRotate *D = RotateDialog();
        ASSERT_NE(D, nullptr);
        D->SpinAngle->setValue(-90);
        D->BtnOK->click();
    });
    EXPECT_TRUE(RotatePicture(QStringLiteral("/x/a.png"), Picture, 0, 0));
    EXPECT_TRUE(Same32(Picture, Before));

    ApplyFreeRotation(Picture, 10, clWhite, false);
    EXPECT_EQ(Picture.PixelFormat(), pf24bit);
}

TEST_F(Folder, ReferenceLineSetsTheAngleAndAClickDoesNot)
{
    TBitmap Picture;
    Gradient(Picture, 40, 30);
    TfmRotate D(Picture, Dir.filePath(QStringLiteral("Ovix.ini")));
    ASSERT_TRUE(D.Prepare(QSize(400, 300)));
    D.PaintBox1MouseDown(Qt::LeftButton, {30, 30});
    D.PaintBox1MouseUp(Qt::LeftButton, {30, 30});
    EXPECT_EQ(D.Angle(), 0);
    D.PaintBox1MouseDown(Qt::RightButton, {10, 10});
    EXPECT_FALSE(D.Dragging());
    D.PaintBox1MouseDown(Qt::LeftButton, {10, 10});
    D.PaintBox1MouseMove({60, 15});
    D.PaintBox1MouseUp(Qt::LeftButton, {110, 20});
    EXPECT_NEAR(D.Angle(), 354.29, 0.01);
    EXPECT_EQ(D.SlideAngle->value(), 354);
    EXPECT_FALSE(D.Dragging());
}

// ---- view window commands ----

TEST_F(ViewFolder, TurnsWithKeysMenusAndButtonRecordUndoSteps)
{
    ASSERT_TRUE(View->tBtnRotate->isEnabled());
    EXPECT_EQ(GetTag(View->tBtnRotate), 3);
    // Shift+1 turns counter-clockwise at once.
    TBitmap Expected;
    Expected.Assign(Source);
    RotateLeftBitmap(Expected);
    ASSERT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_Exclam, Qt::ShiftModifier));
    EXPECT_TRUE(SamePixels(Shown(), Expected));
    EXPECT_TRUE(HasUndoSteps(View->UndoList));
    EXPECT_TRUE(MyViewContent.Modified);
    // The button turns clockwise: back to the start.
    View->tBtnRotate->trigger();
    EXPECT_TRUE(SamePixels(Shown(), Source));
    View->MenuRotateH->trigger();
    Expected.Assign(Source);
    MirrorBitmap(Expected);
    EXPECT_TRUE(SamePixels(Shown(), Expected));

    // Shift+R opens the free rotation; cancelled, nothing changes.
    bool Opened = false;
    QTimer::singleShot(0, [&Opened] {
        TfmRotate *D = RotateDialog();
        ASSERT_NE(D, nullptr);
        Opened = true;
        D->BtnCancel->click();
    });
    EXPECT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_R, Qt::ShiftModifier));
    EXPECT_TRUE(Opened);
    EXPECT_TRUE(SamePixels(Shown(), Expected));
}

TEST_F(ViewFolder, StraighteningTellsWhenNothingIsToBeDone)
{
    // A flat picture has nothing to straighten.
    TBitmap Flat;
    Flat.SetPixelFormat(pf24bit);
    Flat.SetSize(60, 40);
    FillBitmap(Flat, clWhite);
    Shown().Assign(Flat);
    View->MenuRotateAuto->trigger();
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told[0] == QStringLiteral("该图不需要进行旋转操作！") || Told[0] == QStringLiteral("该图无法使用自动旋转功能！"))
        << Told[0].toStdString();
    EXPECT_FALSE(HasUndoSteps(View->UndoList));
}

TEST(Wallpaper, CentredFitsAndTiledOrStretchedCoverTheScreen)
{
    TBitmap Small, Large;
    Small.SetPixelFormat(pf24bit);
    Small.SetSize(400, 300);
    Large.SetPixelFormat(pf24bit);
    Large.SetSize(3000, 1000);
    const QSize Screen(1600, 1200);
    struct {
        TBitmap *Picture;
        int Style;
        QSize Size;
    } Cases[] = {{&Small, 0, {400, 300}},   {&Small, 1, {1600, 1200}}, {&Small, 2, {1600, 1200}},
                 {&Large, 0, {1600, 533}},  {&Large, 2, {3600, 1200}}};
    for (const auto &C : Cases) {
        int W = 0, H = 0;
        ASSERT_TRUE(WallpaperTargetSize(*C.Picture, C.Style, Screen, W, H)) << C.Style;
        EXPECT_EQ(QSize(W, H), C.Size) << C.Picture->Width() << " style " << C.Style;
    }
    TBitmap Empty;
    int W = 0, H = 0;
    EXPECT_FALSE(WallpaperTargetSize(Empty, 0, Screen, W, H));
}

TEST_F(ViewFolder, WallpaperIsWrittenToTheWindowsFolder)
{
    // Another desktop has no command for it: the user is told, the file is kept.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    View->MenuSetWallPaperCenter->trigger();
    EXPECT_TRUE(Told.value(0).startsWith(QStringLiteral("当前桌面不支持设置壁纸"))) << Told.value(0).toStdString();
    Told.clear();
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const auto Unset = qScopeGuard([] { qunsetenv("XDG_CURRENT_DESKTOP"); });
    View->MenuSetWallPaperCenter->trigger();
    const QString Wall = Dir.filePath(QStringLiteral("win/OvixWallPaper.bmp"));
    ASSERT_TRUE(QFileInfo::exists(Wall));
    TBitmap Back;
    ASSERT_TRUE(LoadPictureFile(Back, Wall, 1));
    // Smaller than any screen: centred at its own size.
    EXPECT_EQ(QSize(Back.Width(), Back.Height()), QSize(60, 40));
    EXPECT_TRUE(Told.isEmpty());
    // Cancelling needs no picture.
    View->ClearShownPictures();
    View->MenuCancelWallPaper->trigger();
    EXPECT_TRUE(Told.isEmpty());
}

TEST_F(ViewFolder, SlideShowFollowsTheModeAndThePage)
{
    struct TCall {
        QString Folder;
        int Source;
        QString Start;
        int Listed;
    };
    std::vector<TCall> Calls;
    View->PlaySlides = [&Calls](const QString &Folder, int Source, const QString &Start, TStringList *Files, TColor) {
        Calls.push_back({Folder, Source, Start, Files ? Files->Count() : -1});
    };
    // The main window's folder tree on the picture's folder.
    TfmMain &Main = Host->Main(*View);
    Host->SetPage(*View, 0);
    ASSERT_TRUE(Main.VET->BrowseTo(Dir.path()));
    for (int Mode : {vmCache, vmOnlineSearch}) {
        View->ViewMode = Mode;
        View->tBtnSlide->trigger();
        EXPECT_TRUE(Calls.empty()) << "mode " << Mode;
    }
    View->ViewMode = vmBrowse;
    View->tBtnSlide->trigger();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Folder, Dir.path() + QStringLiteral("/"));
    EXPECT_EQ(Calls[0].Source, 1);
    EXPECT_EQ(QFileInfo(Calls[0].Start).fileName(), QStringLiteral("a.bmp"));
    View->N24->trigger();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Source, 0);
    // The search page has no folder to show.
    Host->SetPage(*View, 1);
    View->N24->trigger();
    EXPECT_EQ(Calls.size(), 2u);

    // A web album: the photo addresses of the main window's web-album page, or none.
    View->ViewMode = vmWebAlbum;
    View->N24->trigger();
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_TRUE(Told.isEmpty());
    InstallWebAlbumPage(Main, Main.WebAlbumPageWidgets());
    CreateWebAlbumLists();
    for (const char *Url : {"http://a/1.jpg", "http://a/2.jpg"}) {
        TWebAlbumPhoto Photo{};
        Photo.PhotoUrl.Set(Url);
        PhotoSink(&Photo);
    }
    View->N24->trigger();
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[2].Source, 4);
    EXPECT_EQ(Calls[2].Listed, 2);
    FreePhotoRecords();
    View->N24->trigger();
    EXPECT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Told.value(0), QStringLiteral("没有可用于幻灯片浏览的图片！"));
    FreeWebAlbumLists();
}

// ---- cut-out editor ----

TEST(CutOut, HelpersOfSizesZoomAndLists)
{
    EXPECT_EQ(CutOutSaveSize({3000, 1000}), QSize(2048, 683));
    EXPECT_EQ(CutOutSaveSize({1000, 3000}), QSize(683, 2048));
    EXPECT_EQ(CutOutSaveSize({2048, 100}), QSize(2048, 100));
    // Within 8 screen pixels of the start at any zoom.
    struct {
        QPoint Release;
        double Zoom;
        bool Closes;
    } Polygon[] = {{{7, 0}, 100, true}, {{8, 0}, 100, false}, {{1, 1}, 400, true},
                   {{2, 0}, 400, false}, {{70, -70}, 10, true}, {{80, 0}, 10, false}};
    for (const auto &C : Polygon)
        EXPECT_EQ(PolygonCloses({0, 0}, C.Release, C.Zoom), C.Closes) << C.Release.x() << " at " << C.Zoom;
    EXPECT_EQ(ParseQuickValues(QStringLiteral("640 * 480"), '*', true), QSize(640, 480));
    EXPECT_EQ(ParseQuickValues(QStringLiteral("640 * 480"), '*', false), QSize(480, 640));
    EXPECT_EQ(ParseQuickValues(QStringLiteral("26:32"), ':', true), QSize(32, 26));
    EXPECT_EQ(ParseQuickValues(QStringLiteral("x:3"), ':', true), QSize(10000, 3));
    // Fit (0) then 10 .. 1000 percent (1 .. 13).
    struct {
        int Index;
        double Zoom;
        bool In;
        int Next;
    } Zoom[] = {{1, 10, true, 2}, {13, 1000, true, -1}, {1, 10, false, -1}, {0, 100, true, 7},
                {0, 60, true, 5},  {0, 60, false, 4},    {0, 5, true, 1},    {0, 2000, false, 13}};
    for (const auto &C : Zoom)
        EXPECT_EQ(StepZoomIndex(C.Index, C.Zoom, C.In), C.Next) << C.Index << " " << C.Zoom << " " << C.In;
    EXPECT_TRUE(CutOutFilterListed(QStringLiteral("3,12,"), 12));
    EXPECT_TRUE(CutOutFilterListed(QStringLiteral("3,12,"), 3));
    EXPECT_FALSE(CutOutFilterListed(QStringLiteral("3,12,"), 2));
    // Fixed size grows a narrow selection to the width (held by the picture);
    // the ratio keeps the width.
    EXPECT_EQ(ReshapeSelection(QRect(QPoint(10, 10), QPoint(20, 20)), 2, 50, 25, 40), QRect(QPoint(10, 10), QPoint(39, 24)));  // 10 + round(14.5)
    EXPECT_EQ(ReshapeSelection(QRect(QPoint(0, 0), QPoint(40, 5)), 1, 4, 3, 100), QRect(QPoint(0, 0), QPoint(40, 30)));
}

TEST_F(Folder, WatermarkIsLimitedTo2048AndPlainPngKeepsItsSize)
{
    TPxBitmap P;
    FlatPx(P, 3000, 1000, 90);
    P.AlphaChannel();
    for (int y = 0; y < 1000; ++y)
        std::fill_n(P.AlphaChannel().ScanLine(y), 1500, uint8_t(0));
    P.AlphaChannel().SyncFull();
    const QString Mark = Dir.filePath(QStringLiteral("mark.png")), Plain = Dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(SaveCutOutPng(P, Mark, true));
    ASSERT_TRUE(SaveCutOutPng(P, Plain, false));
    const QImage M(Mark), N(Plain);
    EXPECT_EQ(M.size(), QSize(2048, 683));
    EXPECT_EQ(N.size(), QSize(3000, 1000));
    EXPECT_TRUE(M.hasAlphaChannel());
    EXPECT_EQ(qAlpha(N.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(N.pixel(2990, 10)), 255);
}

// The editor on a 100 x 80 grey picture with a white square in the middle.
class EditorTest : public Folder {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        Form = std::make_unique<TfmRecomposit>(-1);
        Form->FormCreate(Dir.filePath(QStringLiteral("Ovix2.ini")));
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(100, 80);
        FillBitmap(B, TColor(0x808080));
        B.Canvas().Brush.Color = clWhite;
        B.Canvas().FillRect(QRect(40, 30, 20, 20));
        Form->LoadPicture(B);
        Form->resize(1000, 700);
        V = Form->PixKitView1;
    }
    void TearDown() override
    {
        Form.reset();
        Folder::TearDown();
    }
    TPxBitmap &P() { return V->IOBitmap(); }
    std::unique_ptr<TfmRecomposit> Form;
    TPixKitView *V = nullptr;
};

TEST_F(EditorTest, OperationsNeedASelection)
{
    EXPECT_EQ(Form->FixedW, 50);
    EXPECT_EQ(Form->FixedH, 40);
    Form->BtnCropClick(Form->BtnCrop);
    EXPECT_EQ(Told.value(0), QStringLiteral("请先选取操作区域！"));
    EXPECT_EQ(P().Width(), 100);
}

TEST_F(EditorTest, DeleteMakesExactlyTheSelectionTransparentAndFeatherSoftensIt)
{
    V->Select(10, 10, 30, 20);
    Form->BtnCropClick(Form->BtnDelete);
    ASSERT_TRUE(P().HasAlphaChannel());
    EXPECT_EQ(AlphaAt(P(), 10, 10), 0);
    EXPECT_EQ(AlphaAt(P(), 29, 19), 0);
    EXPECT_EQ(AlphaAt(P(), 30, 19), 255);
    EXPECT_EQ(AlphaAt(P(), 9, 10), 255);
    EXPECT_TRUE(V->Selected()) << "the selection stays";

    // A feathered selection gives partly transparent edges.
    V->Select(50, 50, 80, 70);
    V->FeatherSelection(4);
    Form->BtnCropClick(Form->BtnDelete);
    const int Edge = AlphaAt(P(), 50, 60);
    EXPECT_GT(Edge, 0);
    EXPECT_LT(Edge, 255);
    EXPECT_LE(AlphaAt(P(), 65, 60), 5);
}

TEST_F(EditorTest, FixedSizeCropResamplesAndUndoRestoresPictureAndSelection)
{
    Form->rbRectFixed->setChecked(true);
    Form->rbRectTypeClick();
    Form->SpinW->setValue(20);
    Form->SpinH->setValue(10);
    Form->SpinWChange(true);
    V->Select(5, 5, 65, 45);
    Form->BtnCropClick(Form->BtnCrop);
    EXPECT_EQ(QSize(P().Width(), P().Height()), QSize(20, 10));
    EXPECT_FALSE(V->Selected());

    Form->tBtnUndoClick();
    EXPECT_EQ(QSize(P().Width(), P().Height()), QSize(100, 80));
    ASSERT_TRUE(V->Selected());
    EXPECT_EQ(QRect(QPoint(V->SelectionMask()->X1(), V->SelectionMask()->Y1()),
                    QPoint(V->SelectionMask()->X2(), V->SelectionMask()->Y2())),
              QRect(QPoint(5, 5), QPoint(64, 44)));
    Form->tBtnRedoClick();
    EXPECT_EQ(QSize(P().Width(), P().Height()), QSize(20, 10));
}

TEST_F(EditorTest, QuickSizesLargerThanThePictureAreNotOffered)
{
    Form->rbRectFixed->setChecked(true);
    Form->rbRectTypeClick();
    EXPECT_FALSE(Form->PopFastSetFixWHPopup());
    EXPECT_EQ(Told.value(0), QStringLiteral("图片太小，没有可供使用的快速设置选项！"));
    TBitmap Big;
    Big.SetPixelFormat(pf24bit);
    Big.SetSize(700, 900);  // portrait: sizes are turned
    Form->LoadPicture(Big);
    ASSERT_TRUE(Form->PopFastSetFixWHPopup());
    QStringList Offered;
    for (QAction *A : Form->PopFastSetFixWH->actions())
        if (A->isVisible())
            Offered << A->text();
    EXPECT_EQ(Offered, (QStringList{QStringLiteral("320 * 240"), QStringLiteral("640 * 480"), QStringLiteral("800 * 600")}));
}

TEST_F(EditorTest, PolygonClosesOnAReleaseNearItsStart)
{
    Form->tBtnRectangleClick(Form->tBtnLasso);
    V->ZoomFit(true);  // 100 %
    auto Click = [this](QPoint Picture) {
        const QPoint At = V->ToView(Picture);
        Form->PixKitView1MouseDown(Qt::LeftButton, {}, At);
        V->ToolMouseDown(Qt::LeftButton, {}, At);
        Form->PixKitView1MouseUp(Qt::LeftButton, {}, At);
        V->ToolMouseUp(Qt::LeftButton, {}, At);
    };
    Click({10, 10});
    Click({50, 10});
    Click({50, 50});
    EXPECT_TRUE(V->PolygonDrawing());
    Click({13, 12});
    EXPECT_FALSE(V->PolygonDrawing());
    ASSERT_TRUE(V->Selected());
    EXPECT_GT(V->SelectionMask()->GetPixel(40, 15), 0);
    EXPECT_EQ(V->SelectionMask()->GetPixel(15, 45), 0);
}

TEST_F(EditorTest, MagicWandAndShiftAddToTheSelection)
{
    Form->tBtnRectangleClick(Form->tBtnMagicWand);
    V->ZoomFit(true);
    V->ToolMouseDown(Qt::LeftButton, {}, V->ToView({45, 35}));
    ASSERT_TRUE(V->Selected());
    EXPECT_EQ(V->SelectionMask()->X1(), 40);
    EXPECT_EQ(V->SelectionMask()->X2(), 59);
    Form->tBtnRectangleClick(Form->tBtnRectangle);
    V->ToolMouseDown(Qt::LeftButton, Qt::ShiftModifier, V->ToView({0, 0}));
    V->ToolMouseUp(Qt::LeftButton, Qt::ShiftModifier, V->ToView({5, 5}));
    EXPECT_GT(V->SelectionMask()->GetPixel(2, 2), 0);
    EXPECT_GT(V->SelectionMask()->GetPixel(45, 35), 0);
}

// ---- background removal ----

TEST_F(EditorTest, BackgroundRemovalTurnsTheSelectionByModeAndArea)
{
    // The square (40..59, 30..49) is selected each time.
    struct {
        int Mode, Zone;
        QSize Size;         // picture afterwards
        int InsideAlpha;    // alpha at the square's centre (-1: no alpha)
        int OutsideValue;   // grey at (5, 5) of the original picture (-1: cropped away)
        int InsideValue;
        bool Selected;      // a selection is left
    } Cases[] = {
        {0, 1, {20, 20}, 255, -1, 255, false},   // cut away the rest: the square stays
        {0, 0, {100, 80}, 0, 128, -1, false},    // cut away the square: the rest stays
        {1, 1, {100, 80}, -1, 0, 255, true},     // fill the rest
        {1, 0, {100, 80}, -1, 128, 0, true},     // fill the square
    };
    for (const auto &C : Cases) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(100, 80);
        FillBitmap(B, TColor(0x808080));
        B.Canvas().Brush.Color = clWhite;
        B.Canvas().FillRect(QRect(40, 30, 20, 20));
        Form->LoadPicture(B);
        V->Select(40, 30, 60, 50);
        TDelBackgroundSettings S;
        S.Mode = C.Mode;
        S.Zone = C.Zone;
        S.Feather = true;
        S.FeatherRadius = 0;  // ticked with 0: no feathering
        S.FillColor = clBlack;
        ApplyDelBackground(*V, S);
        const std::string Name = "mode " + std::to_string(C.Mode) + " zone " + std::to_string(C.Zone);
        EXPECT_EQ(QSize(P().Width(), P().Height()), C.Size) << Name;
        if (C.Size == QSize(20, 20)) {
            EXPECT_EQ(PxAt(P(), 10, 10), 255) << Name;
        } else {
            EXPECT_EQ(PxAt(P(), 5, 5), C.OutsideValue) << Name;
            if (C.InsideValue >= 0 && C.InsideAlpha != 0) {
                EXPECT_EQ(PxAt(P(), 50, 40), C.InsideValue) << Name;
            }
        }
        if (C.InsideAlpha >= 0 && P().HasAlphaChannel()) {
            const QPoint Centre = C.Size == QSize(20, 20) ? QPoint(10, 10) : QPoint(50, 40);
            EXPECT_EQ(AlphaAt(P(), Centre.x(), Centre.y()), C.InsideAlpha) << Name;
        }
        EXPECT_EQ(V->Selected(), C.Selected) << Name;
        if (C.Selected) {
            // The selection is left as it was: the square, hard-edged.
            EXPECT_EQ(V->SelectionMask()->GetPixel(50, 40), 255) << Name;
            EXPECT_EQ(V->SelectionMask()->GetPixel(5, 5), 0) << Name;
            EXPECT_EQ(V->SelectionMask()->GetPixel(40, 30), 255) << Name;
        }
    }
}

TEST_F(EditorTest, BackgroundDialogTakesEnterAndEsc)
{
    const auto Unhook = qScopeGuard([] { TForm::SetModalHook({}); });
    for (const auto &[Key, Applied] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
        TBitmap B;
        B.SetPixelFormat(pf24bit);
        B.SetSize(100, 80);
        FillBitmap(B, TColor(0x808080));
        Form->LoadPicture(B);
        V->Select(40, 30, 60, 50);
        // The key as the user presses it: at the focused option, passed up to the dialog.
        TForm::SetModalHook([Key = Key](TForm &Dialog) {
            QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
            QCoreApplication::sendEvent(Dialog.findChild<QRadioButton *>(), &Press);
            return int(mrNone);
        });
        EXPECT_EQ(ShowDelBackgroundDialog(*V), Applied) << Key;
        // Cut away (the stored default): the picture shrinks to the selection.
        EXPECT_EQ(P().Width() < 100, Applied) << Key;
    }
}

TEST_F(EditorTest, GreyBlurTouchesOnlyTheBackground)
{
    // Colour the picture so grey shows.
    TPxBitmap &Pic = P();
    for (int y = 0; y < Pic.Height(); ++y)
        for (int x = 0; x < Pic.Width(); ++x) {
            uint8_t *p = Pic.ScanLine(y) + x * 3;
            p[0] = 20;
            p[1] = 200;
            p[2] = 60;
        }
    V->Select(40, 30, 60, 50);
    TDelBackgroundSettings S;
    S.Mode = 2;
    S.Zone = 1;
    S.Feather = false;
    S.Blur = 3;
    S.ColorBlur = false;
    ApplyDelBackground(*V, S);
    EXPECT_EQ(PxAt(P(), 5, 5, 0), PxAt(P(), 5, 5, 1)) << "background grey";
    EXPECT_EQ(PxAt(P(), 50, 40, 0), 20) << "selection untouched";
    EXPECT_EQ(PxAt(P(), 50, 40, 1), 200);
}

TEST_F(Folder, DialogsOfTheEditorRunModallyAndReturnTheirResults)
{
    // A screen narrower than 1024 pixels is refused.
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(60, 40);
    FillBitmap(B, TColor(0x404040));
    RecompositScreenWidth = [] { return 800; };
    EXPECT_FALSE(ShowRecompositDialog(B));
    EXPECT_EQ(Told.value(0), QStringLiteral("屏幕分辨率至少使用1024*768，否则无法使用此功能！"));
    Told.clear();
    RecompositScreenWidth = [] { return 1280; };
    const auto Reset = qScopeGuard([] { RecompositScreenWidth = nullptr; });

    // From the view window: OK lays the result over the background colour.
    QTimer::singleShot(0, [] {
        TfmRecomposit *F = RecompositDialog();
        ASSERT_NE(F, nullptr);
        F->PixKitView1->Select(0, 0, 30, 40);
        F->BtnCropClick(F->BtnDelete);
        // The background removal dialog on the editor, cancelled: nothing changes.
        QTimer::singleShot(0, [] {
            ASSERT_NE(DelBackgroundDialog(), nullptr);
            DelBackgroundDialog()->btnCancel->click();
        });
        F->BtnCropClick(F->BtnDelBg);
        F->PixKitView1->DeSelect();
        F->tBtnOK->trigger();
    });
    ASSERT_TRUE(ShowRecompositDialog(B));
    EXPECT_EQ(B.ScanLine(0)[0], 255) << "transparent part shows the white background";
    EXPECT_EQ(B.ScanLine(0)[40 * 3], 0x40);

    // From the stamp window: a watermark file, its name returned.
    const QString Picture = Dir.filePath(QStringLiteral("s.bmp"));
    ASSERT_TRUE(picturefiles::WritePicture(B, Picture));
    const QString Mark = Dir.filePath(QStringLiteral("mark.png"));
    QTimer::singleShot(0, [Mark] {
        TfmRecomposit *F = RecompositDialog();
        ASSERT_NE(F, nullptr);
        EXPECT_FALSE(F->tBtnSave->isVisible());
        F->SaveFileDialog = [Mark](const QString &Title, const QString &Filter) {
            EXPECT_EQ(Title, QStringLiteral("保存水印图片..."));
            EXPECT_EQ(Filter, QStringLiteral("PNG水印格式|*.png"));
            return Mark;
        };
        F->tBtnOK->trigger();
    });
    QString Result;
    ShowCutStampDialog(Picture, 0, Result);
    EXPECT_EQ(QFileInfo(Result).fileName(), QStringLiteral("mark.png"));
    EXPECT_EQ(QImage(Mark).size(), QSize(60, 40));

    ShowCutStampDialog(Dir.filePath(QStringLiteral("missing.bmp")), 1, Result);
    EXPECT_TRUE(Result.isEmpty());
    EXPECT_EQ(Told.value(0), QStringLiteral("无法打开指定的图片文件！"));
}

TEST_F(Folder, ClosingAnEditedPictureAsksFirst)
{
    TfmRecomposit Form(-1);
    Form.FormCreate(Dir.filePath(QStringLiteral("Ovix2.ini")));
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(20, 20);
    Form.LoadPicture(B);
    Form.PixKitView1->Select(0, 0, 5, 5);
    Form.BtnCropClick(Form.BtnCrop);
    Answer = QMessageBox::No;
    bool CanClose = true;
    Form.FormCloseQuery(CanClose);
    EXPECT_FALSE(CanClose);
    EXPECT_EQ(Told.value(0), QStringLiteral("当前图片已修改，是否取消当前操作并退出抠图？"));
    Form.FormDestroy();
    // The settings were written.
    EXPECT_EQ(LoadRecompositSettings(Dir.filePath(QStringLiteral("Ovix2.ini"))).SelType, 0);
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("Ovix2.ini"))));
}

} // namespace viewer_test_rotate_cutout
