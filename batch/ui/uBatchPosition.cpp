#include "batch/ui/uBatchPosition.h"

#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "decorate/uStampLayer.h"
#include "platform/forms/TForm.h"

#include <QFileInfo>
#include <QFontDatabase>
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
    return FilterScreenFonts(QFontDatabase::families());
}
