// Portrait retouch, colour focus and border extension: their pixel routines,
// their windows driven offscreen, and the view window's items that open them.
#include "viewer/tools/uColorFocus.h"
#include "viewer/tools/uColoration.h"
#include "viewer/tools/uExtendBorder.h"
#include "viewer/tools/uExtendRender.h"
#include "viewer/tools/uRetouchLayers.h"
#include "viewer/uView.h"
#include "tests/common/TestBitmaps.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace viewer_test_retouch {

namespace {

using testbitmaps::FillSolid;

// A grey stamp whose red channel is T everywhere.
void Stamp(TBitmap &B, int Side, uint8_t T) { FillSolid(B, Side, Side, T, T, T); }

int Px(const TBitmap &B, int X, int Y, int C = 0) { return B.ScanLine(Y)[X * 3 + C]; }
int MaskAt(const TBitmap &M, int X, int Y) { return M.ScanLine(Y)[X]; }

// Left half dark, right half light, with a little texture.
void Photo(TBitmap &B, int W, int H)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = uint8_t((x * 7 + y * 3) % 256);
            p[1] = uint8_t(x < W / 2 ? 40 : 200);
            p[2] = uint8_t((y * 11) % 256);
        }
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

// The view point showing picture point P.
QPoint ViewPointOf(TBrushView &V, QPoint P)
{
    return QPoint(int(P.x() * V.Zoom() / 100), int(P.y() * V.Zoom() / 100)) - V.ScrollPos() + V.Offset();
}

class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        PxCodecStartup();
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path()));
    }
    void TearDown() override { SetMessageBoxHook({}); }
    QString Ini() const { return Dir.filePath(QStringLiteral("Ovix2.ini")); }
    QTemporaryDir Dir;
};

} // namespace

// ---- pixel routines ----

TEST(RetouchLayers, MaskDabTakesTheMinimumAndBlendsBaseOverEffect)
{
    TBitmap Work, Base, Effect, Source, Mask, S;
    FillSolid(Work, 4, 4, 200, 200, 200);
    FillSolid(Base, 4, 4, 200, 200, 200);
    FillSolid(Effect, 4, 4, 50, 50, 50);
    FillSolid(Source, 4, 4, 10, 10, 10);
    MakeMask(Mask, 4, 4, 255);
    Stamp(S, 2, 100);
    PaintMaskDab(Work, Base, Effect, Source, Mask, S, 1, 1, false);
    EXPECT_EQ(MaskAt(Mask, 1, 1), 100);
    EXPECT_EQ(Px(Work, 1, 1), (100 * 200 + 155 * 50) / 255);
    EXPECT_EQ(MaskAt(Mask, 0, 0), 255);
    EXPECT_EQ(Px(Work, 0, 0), 200);
    // A weaker second dab keeps the stronger mask value.
    Stamp(S, 2, 180);
    PaintMaskDab(Work, Base, Effect, Source, Mask, S, 1, 1, false);
    EXPECT_EQ(MaskAt(Mask, 1, 1), 100);
    // The eraser paints the source back and leaves the mask alone; the stamp
    // is clipped at the picture's corner.
    Stamp(S, 3, 60);
    const int Before = Px(Work, 0, 0);
    PaintMaskDab(Work, Base, Effect, Source, Mask, S, -1, -1, true);
    EXPECT_EQ(Px(Work, 0, 0), (195 * 10 + 60 * Before) / 255);
    EXPECT_EQ(MaskAt(Mask, 0, 0), 255);
    EXPECT_EQ(MaskAt(Mask, 1, 1), 100);
}

TEST(RetouchLayers, FocusDabRecordsBrushAndEraserInTheMask)
{
    TBitmap Work, Paint, Mask, S;
    FillSolid(Work, 3, 3, 100, 100, 100);
    FillSolid(Paint, 3, 3, 250, 250, 250);
    MakeMask(Mask, 3, 3, 255);
    Stamp(S, 3, 51);
    PaintFocusDab(Work, Paint, Mask, S, 0, 0, false);
    EXPECT_EQ(Px(Work, 1, 1), (204 * 250 + 51 * 100) / 255);
    EXPECT_EQ(MaskAt(Mask, 1, 1), 255 * 51 / 255);
    PaintFocusDab(Work, Paint, Mask, S, 0, 0, true);
    EXPECT_EQ(MaskAt(Mask, 1, 1), 255 - 51 * (255 - 51) / 255);
    // Repainting through the mask.
    TBitmap W2;
    FillSolid(W2, 3, 3, 0, 0, 0);
    RepaintStrokes(W2, Paint, Mask);
    EXPECT_EQ(Px(W2, 1, 1), (255 - MaskAt(Mask, 1, 1)) * 250 / 255);
}

TEST(RetouchLayers, MosaicCellSize)
{
    struct Case {
        int W, H, Strength, Cell;
    } Cases[] = {{300, 200, 1, 5}, {2000, 1500, 1, 15}, {300, 200, 10, 20}, {4, 3, 10, 5}};
    for (const Case &C : Cases)
        EXPECT_EQ(MosaicCellSize(C.W, C.H, C.Strength), C.Cell) << C.W << "x" << C.H << " s" << C.Strength;
}

TEST(RetouchLayers, SpotRemovalLiftsADarkSpotAndKeepsFarPixels)
{
    TBitmap Work;
    FillSolid(Work, 40, 40, 200, 200, 200);
    for (int y = 18; y <= 21; ++y)
        for (int x = 18; x <= 21; ++x)
            std::fill_n(Work.ScanLine(y) + x * 3, 3, uint8_t(20));
    TZyCEffect Effect;
    RemoveSpotAt(Work, Effect, 20, 20, 12, 5);
    EXPECT_GT(Px(Work, 20, 20), 60);
    EXPECT_EQ(Px(Work, 0, 0), 200);
    // Near a corner the rectangle is clipped; nothing breaks.
    RemoveSpotAt(Work, Effect, 0, 0, 12, 5);
    RemoveSpotAt(Work, Effect, 39, 39, 12, 5);
    EXPECT_EQ(Work.Width(), 40);
}

// ---- border extension ----

TEST(ExtendBorder, SizesAndUnits)
{
    TExtendSettings S;  // defaults: 100 above and below
    EXPECT_EQ(ExtendedSize(S, 800, 600), QSize(800, 800));
    TBitmap Source, Dest, None;
    FillSolid(Source, 80, 60, 0, 0, 255);
    RenderExtendedBorder(Source, Dest, 1, S, None);
    EXPECT_EQ(QSize(Dest.Width(), Dest.Height()), QSize(80, 260));
    EXPECT_EQ(Px(Dest, 0, 0, 2), 255);  // white fill
    EXPECT_EQ(Px(Dest, 0, 0, 1), 255);
    EXPECT_EQ(Px(Dest, 0, 100, 1), 0);  // the picture (red) below the margin

    S.Unit = 1;
    S.Up = S.Down = S.Left = S.Right = 10;
    EXPECT_EQ(ExtendedSize(S, 800, 600), QSize(960, 720));
    EXPECT_EQ(ConvertMarginUnit(60, 600, true), 10);
    EXPECT_EQ(ConvertMarginUnit(80, 800, true), 10);
    EXPECT_EQ(ConvertMarginUnit(10, 600, false), 60);
    EXPECT_EQ(ConvertMarginUnit(10, 800, false), 80);

    // A 1-pixel margin stays in a reduced preview.
    TExtendSettings One;
    One.Up = One.Down = 0;
    One.Left = 1;
    EXPECT_EQ(ExtendMargins(One, 80, 60, 0.1).Left, 1);
    TExtendSettings Zero;
    Zero.Up = Zero.Down = 0;
    EXPECT_TRUE(ExtendIsEmpty(Zero));
}

TEST(ExtendBorder, ShadowKeepsThePictureInPlaceAndFollowsTheOffsets)
{
    TBitmap Source, Dest, None;
    // No margins: the picture covers the whole result.
    TExtendSettings S;
    S.Up = S.Down = 0;
    S.Shadow = true;
    FillSolid(Source, 30, 20, 0, 200, 0);
    RenderExtendedBorder(Source, Dest, 1, S, None);
    ASSERT_EQ(QSize(Dest.Width(), Dest.Height()), QSize(30, 20));
    EXPECT_EQ(Px(Dest, 0, 0, 1), 200);
    EXPECT_EQ(Px(Dest, 29, 19, 1), 200);

    // Negative offsets put the shadow left of and above the picture.
    S.Up = S.Down = S.Left = S.Right = 20;
    S.OfsX = S.OfsY = -8;
    FillSolid(Source, 30, 20, 0, 200, 0);
    RenderExtendedBorder(Source, Dest, 1, S, None);
    ASSERT_EQ(QSize(Dest.Width(), Dest.Height()), QSize(70, 60));
    EXPECT_EQ(Px(Dest, 20, 20, 1), 200);  // picture at (left, top)
    EXPECT_LT(Px(Dest, 16, 30, 0), 200);  // darker on the left
    EXPECT_GE(Px(Dest, 53, 30, 0), 250);  // (almost) untouched on the right
    EXPECT_LT(Px(Dest, 35, 16, 0), 200);
    EXPECT_GE(Px(Dest, 35, 43, 0), 250);
}

TEST_F(ToolFolder, BorderDialogConvertsUnitsAndClosesWithoutChange)
{
    TBitmap Picture;
    FillSolid(Picture, 800, 600, 10, 20, 30);
    TfmExtendBorder Dialog(Picture);
    Dialog.FormCreate(Ini());
    Dialog.Prepare();
    Dialog.SpinUp->setValue(60);
    Dialog.SpinLeft->setValue(80);
    EXPECT_EQ(Dialog.GroupSize->title(), QStringLiteral("扩边大小 - 从 800*600 扩到 880*760"));
    Dialog.rbPercent->setChecked(true);
    Dialog.rgUnitClick();
    EXPECT_EQ(Dialog.SpinUp->value(), 10);
    EXPECT_EQ(Dialog.SpinLeft->value(), 10);
    Dialog.rbPixel->setChecked(true);
    Dialog.rgUnitClick();
    EXPECT_EQ(Dialog.SpinUp->value(), 60);
    EXPECT_EQ(Dialog.SpinLeft->value(), 80);
    // Keeping the four sides equal copies a change into the others.
    Dialog.cbKeepSame->setChecked(true);
    Dialog.cbKeepSameClick(Dialog.cbKeepSame);
    Dialog.SpinRight->setValue(30);
    EXPECT_EQ(Dialog.SpinUp->value(), 30);
    EXPECT_EQ(Dialog.SpinDown->value(), 30);
    EXPECT_FALSE(Dialog.PreviewPicture().Empty());

    // No margins and no shadow: Cancel, picture and settings untouched.
    Dialog.cbKeepSame->setChecked(false);
    for (QSpinBox *S : {Dialog.SpinUp, Dialog.SpinDown, Dialog.SpinLeft, Dialog.SpinRight})
        S->setValue(0);
    Dialog.btnOKClick();
    EXPECT_EQ(Dialog.ModalResult(), int(mrCancel));
    Dialog.FormDestroy();
    EXPECT_EQ(Picture.Width(), 800);
    EXPECT_FALSE(QFile::exists(Ini()));

    // The defaults on OK: 800 x 800, and the settings are written.
    TfmExtendBorder Again(Picture);
    Again.FormCreate(Ini());
    Again.Prepare();
    Again.SpinUp->setValue(110);
    Again.btnOKClick();
    EXPECT_EQ(Again.ModalResult(), int(mrOk));
    Again.FormDestroy();
    EXPECT_EQ(QSize(Picture.Width(), Picture.Height()), QSize(800, 810));
    EXPECT_EQ(LoadExtendSettings(Ini()).Up, 110);
}

// ---- colour focus window ----

TEST_F(ToolFolder, ColorFocusStrengthChangeRepaintsStrokesAndResetClears)
{
    TBitmap Picture;
    Photo(Picture, 300, 200);
    TBitmap Original;
    Original.Assign(Picture);
    TfmColorFocus Form(Picture, 3);
    Form.FormCreate(Ini());
    Form.resize(1000, 700);
    Form.show();
    Form.FormActivate();
    ASSERT_TRUE(Form.Ready());
    EXPECT_TRUE(SamePixels(Form.Work(), Original));  // the mosaic waits for the brush

    const QPoint At = ViewPointOf(*Form.PixKitV, QPoint(150, 100));
    Form.PixKitVMouseDown(Qt::LeftButton, {}, At);
    Form.PixKitVMouseUp(At);
    EXPECT_EQ(MaskAt(Form.Mask(), 150, 100), 0);
    EXPECT_EQ(Px(Form.Work(), 150, 100), Px(Form.Layer(), 150, 100));

    // Another strength: a new mosaic in the stroke, the source elsewhere.
    Form.tbBlur->setValue(8);
    EXPECT_EQ(Px(Form.Work(), 150, 100), Px(Form.Layer(), 150, 100));
    EXPECT_EQ(Px(Form.Work(), 5, 5), Px(Original, 5, 5));
    TBitmap Expected;
    BuildFocusLayer(Original, Expected, 3, 8);
    EXPECT_TRUE(SamePixels(Form.Layer(), Expected));

    Form.BtnReset->click();
    EXPECT_TRUE(SamePixels(Form.Work(), Original));
    EXPECT_EQ(MaskAt(Form.Mask(), 150, 100), 255);
    // Cancel leaves the caller's picture alone; OK hands the work over.
    Form.BtnCancel->click();
    EXPECT_TRUE(SamePixels(Picture, Original));
}

TEST_F(ToolFolder, ColorFocusTypesAndCtrlResizeLimits)
{
    TBitmap Picture;
    Photo(Picture, 60, 40);
    TfmColorFocus Grey(Picture, 0);
    EXPECT_EQ(Grey.Caption(), QStringLiteral("彩色棒"));
    EXPECT_EQ(Grey.BtnColor->text(), QStringLiteral("着色棒"));
    EXPECT_TRUE(Grey.tbBlur->isHidden());
    TfmColorFocus Blur(Picture, 2);
    EXPECT_EQ(Blur.Caption(), QStringLiteral("黑白背景虚化"));
    EXPECT_EQ(Blur.lblBlurAmount->text(), QStringLiteral("背景模糊力度"));

    Blur.resize(900, 600);
    Blur.show();
    Blur.FormActivate();
    struct Case {
        int Start;
        Qt::MouseButton Button;
        int Result;
    } Cases[] = {{100, Qt::LeftButton, 100}, {1, Qt::RightButton, 1}, {20, Qt::LeftButton, 23}, {20, Qt::RightButton, 17}};
    for (const Case &C : Cases) {
        Blur.tbRadius->setValue(C.Start);
        Blur.PixKitVMouseDown(C.Button, Qt::ControlModifier, QPoint(10, 10));
        EXPECT_EQ(Blur.tbRadius->value(), C.Result) << C.Start;
        EXPECT_EQ(Blur.DrawState(), 2);
        Blur.PixKitVMouseUp(QPoint(10, 10));
    }
    // The grey blurred picture is shown; the brush brings the colour back.
    int Grey0 = Px(Blur.Work(), 1, 1, 0);
    EXPECT_EQ(Grey0, Px(Blur.Work(), 1, 1, 2));
}

// ---- portrait retouch window ----

TEST_F(ToolFolder, RetouchSettingsShareSuffixZeroAndDefaultByMode)
{
    EXPECT_EQ(LoadColorationSettings(Ini(), 0).Blur, 6);
    EXPECT_EQ(LoadColorationSettings(Ini(), 6).Blur, 20);
    EXPECT_EQ(LoadColorationSettings(Ini(), 2).Blur, 3);
    TColorationSettings S;
    S.Radius = 45;
    S.Color = 0x123456;
    SaveColorationSettings(Ini(), -1, 5, S);
    const TColorationSettings Back = LoadColorationSettings(Ini(), 0);
    EXPECT_EQ(Back.Radius, 45);
    EXPECT_EQ(Back.Color, 0x123456);
    EXPECT_EQ(Back.HSLIdx, 5);
    EXPECT_EQ(ColorationPage(0, Back.HSLIdx), 5);
    EXPECT_EQ(ColorationPage(9, 5), 9);
}

TEST_F(ToolFolder, RetouchBrushPaintsTheEffectAndOneClickCancels)
{
    TBitmap Picture;
    Photo(Picture, 200, 150);
    TBitmap Original;
    Original.Assign(Picture);
    TfmColoration Form(Picture, 3, LoadColorationSettings(Ini(), 3));
    EXPECT_EQ(Form.Caption(), QStringLiteral("人像美容笔 - 美白笔"));
    Form.resize(1000, 700);
    Form.show();
    Form.FormActivate();
    const QPoint At = ViewPointOf(*Form.PixKitV, QPoint(100, 75));
    Form.PixKitVMouseDown(Qt::LeftButton, {}, At);
    Form.PixKitVMouseUp(At);
    EXPECT_EQ(MaskAt(Form.Mask(), 100, 75), 0);
    EXPECT_EQ(Px(Form.Work(), 100, 75, 1), Px(Form.Effect(), 100, 75, 1));
    EXPECT_EQ(Px(Form.Work(), 2, 2, 1), Px(Original, 2, 2, 1));
    Form.BtnAutoWhiteClick();
    EXPECT_TRUE(SamePixels(Form.Work(), Form.Effect()));
    Form.BtnCancel->click();
    EXPECT_TRUE(SamePixels(Picture, Original));
}

TEST_F(ToolFolder, RetouchWarpBrushes)
{
    TBitmap Picture;
    Photo(Picture, 200, 150);
    TBitmap Original;
    Original.Assign(Picture);
    // Eye enlarging at strength 0 changes nothing.
    {
        TColorationSettings S;
        S.Blur = 0;
        TfmColoration Eye(Picture, 6, S);
        Eye.resize(1000, 700);
        Eye.show();
        Eye.FormActivate();
        EXPECT_EQ(Eye.tbBlur->minimum(), -100);
        const QPoint At = ViewPointOf(*Eye.PixKitV, QPoint(100, 75));
        Eye.PixKitVMouseDown(Qt::LeftButton, {}, At);
        Eye.PixKitVMouseUp(At);
        EXPECT_TRUE(SamePixels(Eye.Work(), Original));
    }
    // Face slimming at a high zoom with the smallest brush: the radius would
    // round to 0. A drag along the edge (coordinate 0) does nothing; a drag
    // inside pushes pixels.
    TfmColoration Face(Picture, 9, TColorationSettings{});
    Face.resize(1000, 700);
    Face.show();
    Face.FormActivate();
    Face.tbRadius->setValue(1);
    Face.ApplyZoom(1000);
    EXPECT_EQ(Face.ArrowSize(), 0);
    Face.PixKitVMouseDown(Qt::LeftButton, {}, ViewPointOf(*Face.PixKitV, QPoint(0, 5)));
    Face.PixKitVMouseMove(ViewPointOf(*Face.PixKitV, QPoint(0, 9)));
    Face.PixKitVMouseUp(ViewPointOf(*Face.PixKitV, QPoint(0, 9)));
    EXPECT_TRUE(SamePixels(Face.Work(), Original));
    Face.ApplyZoom(100);
    Face.tbRadius->setValue(60);
    EXPECT_GT(Face.ArrowSize(), 16);
    const QPoint From = ViewPointOf(*Face.PixKitV, QPoint(90, 75)), To = ViewPointOf(*Face.PixKitV, QPoint(110, 75));
    Face.PixKitVMouseDown(Qt::LeftButton, {}, From);
    Face.PixKitVMouseMove(To);
    Face.PixKitVMouseUp(To);
    EXPECT_FALSE(SamePixels(Face.Work(), Original));
}

TEST_F(ToolFolder, RestoreBrushRefusesAPictureOfAnotherSize)
{
    TBitmap Small, Picture;
    Photo(Small, 40, 30);
    const QString File = Dir.filePath(QStringLiteral("r.bmp"));
    ASSERT_TRUE(picturefiles::WritePicture(Small, File));
    EXPECT_TRUE(RestoreLayerFits(Small, 40, 30));
    EXPECT_FALSE(RestoreLayerFits(Small, 41, 30));
    Photo(Picture, 50, 30);
    QString Shown;
    QTimer::singleShot(0, [&Shown] {
        if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            Shown = Box->text();
            Box->accept();
        }
    });
    EXPECT_FALSE(ShowColorationDialog(Picture, 8, File));
    EXPECT_EQ(Shown, QStringLiteral("该图大小已经修改，无法使用还原笔！"));
}

// ---- the view window's items ----

TEST_F(ToolFolder, ViewWindowItemsOpenTheTools)
{
    TBitmap B;
    picturefiles::Blocks(B, 80, 60);
    const QString File = Dir.filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(picturefiles::WritePicture(B, File));
    MyViewContent = TMyViewContent();
    auto View = std::make_unique<TfmView>();
    View->FormCreate();
    View->resize(1000, 700);
    // Opened on the file, as from the command line.
    ASSERT_TRUE(View->ShowViewWindow(-4, File));

    // The restore brush on an unedited picture only tells so.
    QString Told;
    SetMessageBoxHook([&Told](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Told = Text;
        return QMessageBox::Ok;
    });
    View->findChild<QAction *>(QStringLiteral("N88"))->trigger();
    EXPECT_EQ(Told, QStringLiteral("该图未做修改，无需还原！"));

    // "扩边(&B)" with the defaults: 100 pixels above and below, one undo step.
    ASSERT_NE(View->NExtendBorder, nullptr);
    QTimer::singleShot(0, [] {
        auto *Dialog = qobject_cast<TfmExtendBorder *>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Dialog->btnOK->click();
    });
    View->NExtendBorder->trigger();
    TBitmap &Shown = View->Image1->Picture().Bitmap();
    EXPECT_EQ(QSize(Shown.Width(), Shown.Height()), QSize(80, 260));
    EXPECT_TRUE(HasUndoSteps(View->UndoList));

    // Colour focus on the picture: confirmed, so a second undo step.
    for (const char *Name : {"N4", "MenuColoration"}) {
        bool Opened = false;
        QTimer::singleShot(0, [&Opened] {
            auto *Form = qobject_cast<TBrushToolForm *>(QApplication::activeModalWidget());
            ASSERT_NE(Form, nullptr);
            Opened = true;
            Form->Button2->click();
        });
        View->findChild<QAction *>(QString::fromLatin1(Name))->trigger();
        EXPECT_TRUE(Opened) << Name;
    }
    View->FormDestroy();
}

} // namespace viewer_test_retouch
