#pragma once
// What the watermark and text action windows share: the 3 x 3 position grid
// with its cell captions, and the sample picture with its preview copy.
#include "platform/graphics/Bitmap.h"
#include "platform/forms/Named.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;

// The cell of a click at (X, Y) on the 49 x 49 grid of 16-pixel cells.
int PositionGridCell(int X, int Y);
// "左上角" .. "右下角" for the cells 0 to 8.
QString PositionCellCaption(int Cell);

// The position grid `ImgPos`: its Tag holds the chosen cell.
class TPositionGrid : public QWidget {
public:
    explicit TPositionGrid(QWidget *Parent = nullptr);
    int Cell() const;
    void SetCell(int Cell);
    // A click chose a cell.
    std::function<void(int Cell)> OnCellChange;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
};

// The sample at full size; a file that is missing or does not load gives a
// white 24-bit picture of the screen's size.
void LoadBatchSample(const QString &FileName, TBitmap &Sample);
// The sample fitted (never enlarged) into Box less 4 pixels, smoothly resized.
void MakeSamplePreview(TBitmap &Sample, QSize Box, TBitmap &Preview);
// The fonts of the action windows' font lists.
QStringList BatchFontList();

// "Ovix2.ini" of the program folder, where both windows keep their settings.
QString BatchActionIniFile();

// Window pieces both windows build the same way.
QSpinBox *NewSpin(QWidget *Parent, const char *Name, int Min, int Max, int Step, int Value);
// The sample panel `PanelImage` in the skin's light colour holding `Image1`.
QWidget *NewSamplePanel(QWidget *Parent, QLabel *&Image1);
// The "位置" group: the grid, its caption and the two offsets (Min..500, step 5).
QGroupBox *NewPositionGroup(QWidget *Parent, int OffsetMin, TPositionGrid *&Grid, QLabel *&Caption,
                            QSpinBox *&OffsetX, QSpinBox *&OffsetY);
// The OK (default) and Cancel buttons, right-aligned, added to Column.
void AddOkCancel(QWidget *Parent, QBoxLayout *Column, QPushButton *&OK, QPushButton *&Cancel);
