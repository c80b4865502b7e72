// The paint window: its size, tools and widths, colours, zoom, settings and modal run.
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "decorate/ui/uDrawPaint.h"
#include "paint_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct PaintWindow : ::testing::Test {
    QTemporaryDir Folder;
    std::unique_ptr<TfmDrawPaint> Form;

    void SetUp() override
    {
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder.path() + QLatin1Char('/')));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Folder.path()));
        Form = std::make_unique<TfmDrawPaint>();
        Form->Art->Picture().SetGraphic(WhiteBitmap(200, 100));
        Form->resize(920, 640);
        TmhQuickIni Ini(PaintIniFile());
        Form->ReadSettings(Ini);
    }
    void TearDown() override
    {
        Form.reset();
        SetFolderText(FolderData.ProgramFolder, AnsiString());
        SetFolderText(FolderData.WorkFolder, AnsiString());
    }
    TCanvas &Canvas() { return Form->Art->Engine.Canvas(); }
};

} // namespace

TEST(PaintWindowSize, PlannedBoundsAndZoom)
{
    int W, H, L, T;
    GetPaintWindowBounds(QSize(1024, 768), W, H, L, T);
    EXPECT_EQ(QRect(L, T, W, H), QRect(52, 64, 920, 640));
    GetPaintWindowBounds(QSize(1000, 800), W, H, L, T);
    EXPECT_EQ(QRect(L, T, W, H), QRect(0, 0, 0, 0));
    GetPaintWindowBounds(QSize(1280, 1024), W, H, L, T);
    EXPECT_EQ(QRect(L, T, W, H), QRect(160, 182, 960, 660));

    double Zoom = 0;
    bool Max = false;
    // Shrinks by 1.5 in the planned window: maximised.
    ASSERT_TRUE(GetPaintZoom(QSize(1280, 1024), 1500, 1000, 960, 660, Zoom, Max));
    EXPECT_TRUE(Max);
    // Shrinks by 1.3: the window grows to 1152 x 792.
    ASSERT_TRUE(GetPaintZoom(QSize(1280, 1024), 1300, 1000, 960, 660, Zoom, Max));
    EXPECT_FALSE(Max);
    EXPECT_DOUBLE_EQ(Zoom, 1.2);
    EXPECT_EQ(int(std::lrint(960 * Zoom)), 1152);
    EXPECT_EQ(int(std::lrint(660 * Zoom)), 792);
    // Fits well enough, or no screen to grow on: the plan stays.
    EXPECT_FALSE(GetPaintZoom(QSize(1280, 1024), 1190, 1000, 960, 660, Zoom, Max));
    EXPECT_FALSE(GetPaintZoom(QSize(999, 1024), 3000, 1000, 960, 660, Zoom, Max));
    EXPECT_FALSE(GetPaintZoom(QSize(1280, 1024), 3000, 0, 960, 660, Zoom, Max));
    // A short screen limits the growth by its height, never below 1.
    ASSERT_TRUE(GetPaintZoom(QSize(1280, 700), 1300, 1000, 960, 660, Zoom, Max));
    EXPECT_DOUBLE_EQ(Zoom, 1.0);
}

TEST_F(PaintWindow, EachToolKeepsItsWidth)
{
    EXPECT_TRUE(Form->btnLine->isChecked());
    Form->ToolClick(Form->btnairbrush);
    EXPECT_EQ(Form->SpinWidth->value(), 30);
    EXPECT_EQ(Form->LabelWidth->text(), QStringLiteral("喷笔大小"));
    Form->SpinWidth->setValue(4);
    EXPECT_EQ(Form->SpinWidth->value(), 10);
    EXPECT_EQ(Canvas().Pen.Width, 10);
    EXPECT_EQ(Form->Art->Engine.AirBrush.Size(), 10);
    EXPECT_EQ(Form->PageSettings->currentWidget(), Form->TabAirbrush);

    Form->ToolClick(Form->btnfreehand);
    EXPECT_EQ(Form->SpinWidth->value(), 2);
    Form->SpinWidth->setValue(1);
    EXPECT_EQ(Form->SpinWidth->value(), 1);
    EXPECT_EQ(Form->Art->Engine.Shape(), tsFreehand);
    Form->ToolClick(Form->btnairbrush);
    EXPECT_EQ(Form->SpinWidth->value(), 10);

    // Tools without a width hide the width panel; the eraser paints in the back colour.
    Form->ToolClick(Form->BtnFluoroPaint);
    EXPECT_TRUE(Form->PanelWidth->isHidden());
    Form->SetBackColor(clYellow);
    Form->ToolClick(Form->BtnEraser);
    EXPECT_EQ(Canvas().Pen.Color, clYellow);
    EXPECT_EQ(Canvas().Pen.Width, 10);
    Form->ToolClick(Form->BtnStar);
    EXPECT_EQ(Canvas().Brush.Style, bsClear);
}

TEST_F(PaintWindow, FillStylesAndColourSwap)
{
    Form->SetForeColor(clRed);
    Form->SetBackColor(clBlue);
    Form->ToolClick(Form->btnRectangle);
    EXPECT_EQ(Form->PageSettings->currentWidget(), Form->TabFill);
    EXPECT_EQ(Form->GroupFill->title(), QStringLiteral("矩形"));
    Form->SetFillStyle(2);
    EXPECT_EQ(Canvas().Pen.Color, clBlue);
    EXPECT_EQ(Canvas().Brush.Style, bsSolid);
    Form->SetFillStyle(1);
    EXPECT_EQ(Canvas().Pen.Color, clRed);
    EXPECT_EQ(Canvas().Brush.Color, clBlue);
    Form->SwapColorsClick();
    EXPECT_EQ(Canvas().Pen.Color, clBlue);
    EXPECT_EQ(Canvas().Brush.Color, clRed);
    EXPECT_EQ(Form->Art->Engine.AirBrush.Color(), clBlue);
}

TEST_F(PaintWindow, ColourPickerWithAndWithoutAlt)
{
    SetPixelAt(Form->Art->Engine.Bitmap(), 20, 10, clGreen);
    Form->Art->resize(400, 200);
    Form->ToolClick(Form->BtnGetColor);
    EXPECT_EQ(Form->Art->Engine.Shape(), tsNoOperate);
    const TColor Pen = Canvas().Pen.Color;
    Form->Art->OnMouseDown(Form->Art, Qt::LeftButton, Qt::AltModifier, 40, 20);
    EXPECT_EQ(Form->BackColor, clGreen);
    EXPECT_EQ(Canvas().Pen.Color, Pen);
    Form->Art->OnMouseUp(Form->Art, Qt::LeftButton, Qt::NoModifier, 40, 20);
    EXPECT_EQ(Form->ForeColor, clGreen);
    EXPECT_EQ(Canvas().Pen.Color, clGreen);
    // Another tool takes the picker's mouse handling away again.
    Form->ToolClick(Form->btnLine);
    EXPECT_FALSE(Form->Art->OnMouseDown);
}

TEST_F(PaintWindow, ZoomStaysBetweenAFifthAndFiveTimes)
{
    for (int I = 0; I < 10; ++I)
        Form->ZoomOutClick();
    EXPECT_DOUBLE_EQ(Form->ZoomFactor, 0.2);
    EXPECT_EQ(Form->Art->size(), QSize(40, 20));
    Form->ZoomFactor = 4;
    Form->ZoomInClick();
    EXPECT_DOUBLE_EQ(Form->ZoomFactor, 5);
    EXPECT_EQ(Form->Art->size(), QSize(1000, 500));
    Form->ActualSizeClick();
    EXPECT_DOUBLE_EQ(Form->ZoomFactor, 1);
    EXPECT_EQ(Form->Art->size(), QSize(200, 100));
}

TEST_F(PaintWindow, SettingsRoundTripAndThePickerKeepsTheToolName)
{
    Form->ToolClick(Form->BtnEraser);
    Form->SpinWidth->setValue(24);
    Form->SetForeColor(RGB(1, 2, 3));
    Form->SpinIntensity->setValue(35);
    Form->ComboShape->setCurrentIndex(3);
    Form->SetFillStyle(2);
    {
        TmhQuickIni Ini(PaintIniFile());
        Form->WriteSettings(Ini);
    }
    Form->ToolClick(Form->BtnGetColor);
    {
        TmhQuickIni Ini(PaintIniFile());
        Form->WriteSettings(Ini);
        EXPECT_EQ(Ini.ReadString("Paint", "BtnName", ""), AnsiString("BtnEraser"));
        EXPECT_EQ(Ini.ReadString("Paint", "ForeColor", ""), AnsiString("$00030201"));
        EXPECT_EQ(Ini.ReadString("Paint", "BackColor", ""), AnsiString("clWhite"));
    }
    TfmDrawPaint Again;
    Again.Art->Picture().SetGraphic(WhiteBitmap(50, 50));
    TmhQuickIni Ini(PaintIniFile());
    Again.ReadSettings(Ini);
    EXPECT_TRUE(Again.BtnEraser->isChecked());
    EXPECT_EQ(Again.SpinWidth->value(), 24);
    EXPECT_EQ(Again.ForeColor, RGB(1, 2, 3));
    EXPECT_EQ(Again.SpinIntensity->value(), 35);
    EXPECT_EQ(Again.ComboShape->currentIndex(), 3);
    EXPECT_EQ(Again.FillStyle(), 2);
    EXPECT_EQ(Again.Art->Engine.CornerSize, 20);
    EXPECT_EQ(GetTag(Again.btnairbrush), 30);
}

TEST_F(PaintWindow, ModalRunPutsThePaintingBackOnlyOnOK)
{
    auto Picture = WhiteBitmap(120, 80);
    for (bool Ok : {false, true}) {
        QTimer::singleShot(0, [Ok] {
            auto *Open = qobject_cast<TfmDrawPaint *>(QApplication::activeModalWidget());
            ASSERT_NE(Open, nullptr);
            Open->ToolClick(Open->btnLine);
            TvorDrawEngine &E = Open->Art->Engine;
            E.SetClientSize(QSize(120, 80));
            E.MouseDown(Qt::LeftButton, {}, 0, 40);
            E.MouseMove({}, 119, 40);
            E.MouseUp(Qt::LeftButton, {}, 119, 40);
            EXPECT_EQ(E.StepCount(), 2);
            (Ok ? Open->BtnOK : Open->BtnCancel)->click();
        });
        EXPECT_EQ(ShowPaintDialog(*Picture), Ok);
        EXPECT_EQ(PixelAt(*Picture, 60, 40), Ok ? clBlack : clWhite);
    }
}

TEST_F(PaintWindow, WindowSizeFollowsThePicture)
{
    // A picture that fits the planned window keeps the planned size and place.
    Form->Art->Picture().SetGraphic(WhiteBitmap(800, 600));
    Form->show();
    Form->SizeWindow(QSize(1600, 1000));
    EXPECT_FALSE(Form->MaximiseFlag);
    EXPECT_EQ(Form->geometry().size(), QSize(960, 660));
    // One that would shrink by a factor of 2 opens maximised.
    Form->resize(920, 640);
    Form->Art->Picture().SetGraphic(WhiteBitmap(1800, 1200));
    Form->SizeWindow(QSize(1600, 1000));
    EXPECT_TRUE(Form->MaximiseFlag);
    // Small screens open maximised.
    Form->SizeWindow(QSize(1000, 800));
    EXPECT_TRUE(Form->MaximiseFlag);
}
