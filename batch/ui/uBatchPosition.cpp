#include "batch/ui/uBatchPosition.h"

#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "decorate/uStampLayer.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/ui/uZySkin.h"
#include "platform/forms/TForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/graphics/FontNames.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

int PositionGridCell(int X, int Y)
{
    return std::clamp(Y / 16, 0, 2) * 3 + std::clamp(X / 16, 0, 2);
}

QString PositionCellCaption(int Cell)
{
    static const char *const Captions[9] = {"左上角", "中上", "右上角", "左中", "居中",
                                            "右中",   "左下角", "中下", "右下角"};
    return Cell >= 0 && Cell < 9 ? QString::fromUtf8(Captions[Cell]) : QString();
}

TPositionGrid::TPositionGrid(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("ImgPos"));
    setFixedSize(49, 49);
    setToolTip(QStringLiteral("点击选择位置"));
    setCursor(Qt::PointingHandCursor);
    ::SetTag(this, 8);
}

int TPositionGrid::Cell() const
{
    return std::clamp(GetTag(this), 0, 8);
}

void TPositionGrid::SetCell(int Cell)
{
    ::SetTag(this, std::clamp(Cell, 0, 8));
    update();
}

void TPositionGrid::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.fillRect(rect(), Qt::white);
    P.setPen(QColor(160, 160, 160));
    for (int I = 0; I <= 3; ++I) {
        P.drawLine(I * 16, 0, I * 16, 48);
        P.drawLine(0, I * 16, 48, I * 16);
    }
    const int C = Cell();
    P.fillRect(QRect((C % 3) * 16 + 3, (C / 3) * 16 + 3, 11, 11), QColor(40, 110, 220));
}

void TPositionGrid::mousePressEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    SetCell(PositionGridCell(std::max(0, At.x()), std::max(0, At.y())));
    if (OnCellChange)
        OnCellChange(Cell());
}

void LoadBatchSample(const QString &FileName, TBitmap &Sample)
{
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile()) {
        try {
            if (LoadPictureFile(Sample, FileName, 1) && !Sample.Empty())
                return;
        } catch (const std::exception &) {
        }
    }
    const QSize Screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    Sample.Assign(nullptr);
    Sample.SetPixelFormat(pf24bit);
    Sample.SetSize(Screen.width(), Screen.height());
    Sample.Canvas().Brush.Color = clWhite;
    Sample.Canvas().FillRect(QRect(0, 0, Screen.width(), Screen.height()));
}

void MakeSamplePreview(TBitmap &Sample, QSize Box, TBitmap &Preview)
{
    int W = Sample.Width(), H = Sample.Height();
    FitPictureSizeDown(Sample, std::max(1, Box.width() - 4), std::max(1, Box.height() - 4), W, H);
    W = std::max(1, W);
    H = std::max(1, H);
    if (W == Sample.Width() && H == Sample.Height()) {
        Preview.Assign(Sample);
        Preview.SetPixelFormat(pf24bit);
        return;
    }
    SafeSmoothResize(Sample, Preview, W, H, 0);
    if (Preview.Empty()) {
        Preview.Assign(Sample);
        StretchBitmap(Preview, W, H);
    }
    Preview.SetPixelFormat(pf24bit);
}

QStringList BatchFontList()
{
    return FilterScreenFonts(ScreenFontNames());
}

QString BatchActionIniFile()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + QStringLiteral("Ovix2.ini");
}

QSpinBox *NewSpin(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value)
{
    auto *S = Named(new QSpinBox(Parent), Name);
    S->setRange(Min, Max);
    S->setSingleStep(Step);
    S->setValue(Value);
    return S;
}

QWidget *NewSamplePanel(QWidget *Parent, QLabel *&Image1)
{
    auto *Panel = Named(new QWidget(Parent), "PanelImage");
    Panel->setMinimumSize(420, 420);
    TColor Base, Light, Contrast;
    GetSkinPanelColors(Base, Light, Contrast);
    Panel->setAutoFillBackground(true);
    QPalette Pal = Panel->palette();
    Pal.setColor(QPalette::Window, TColorToQColor(Light));
    Panel->setPalette(Pal);
    auto *ImageBox = new QVBoxLayout(Panel);
    ImageBox->setContentsMargins(2, 2, 2, 2);
    Image1 = Named(new QLabel(Panel), "Image1");
    Image1->setAlignment(Qt::AlignCenter);
    ImageBox->addWidget(Image1);
    return Panel;
}

QGroupBox *NewPositionGroup(QWidget *Parent, int OffsetMin, TPositionGrid *&Grid, QLabel *&Caption,
                            QSpinBox *&OffsetX, QSpinBox *&OffsetY)
{
    auto *Box = Named(new QGroupBox(QStringLiteral("位置"), Parent), "gbPosition");
    auto *PL = new QGridLayout(Box);
    Grid = new TPositionGrid(Box);
    Caption = Named(new QLabel(Box), "lblPos");
    OffsetX = NewSpin(Box, "SpinOffsetX", OffsetMin, 500, 5, 0);
    OffsetY = NewSpin(Box, "SpinOffsetY", OffsetMin, 500, 5, 0);
    PL->addWidget(Grid, 0, 0, 3, 1);
    PL->addWidget(Caption, 0, 1, 1, 2);
    PL->addWidget(new QLabel(QStringLiteral("横向"), Box), 1, 1);
    PL->addWidget(OffsetX, 1, 2);
    PL->addWidget(new QLabel(QStringLiteral("纵向"), Box), 2, 1);
    PL->addWidget(OffsetY, 2, 2);
    return Box;
}

void AddOkCancel(QWidget *Parent, QBoxLayout *Column, QPushButton *&OK, QPushButton *&Cancel)
{
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    OK = Named(new QPushButton(QStringLiteral("确定"), Parent), "btnOK");
    OK->setDefault(true);
    Cancel = Named(new QPushButton(QStringLiteral("取消"), Parent), "btnCancel");
    SetCancelButton(Cancel);
    Buttons->addWidget(OK);
    Buttons->addWidget(Cancel);
    Column->addLayout(Buttons);
}
