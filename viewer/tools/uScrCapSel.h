#pragma once
// The region picker of the screen capture: the user drags a rectangle over a
// frozen picture of the screen.
#include "platform/forms/TForm.h"

#include <QImage>
#include <QRect>
#include <functional>

class TBitmap;

// The rectangle between two dragged corners, the end point kept inside the
// picture, corners ordered top-left first; empty when it has no width or height.
QRect OrderedRegion(QPoint Start, QPoint End, QSize Picture);

class TfmScrCapSel : public TForm {
    Q_OBJECT
public:
    explicit TfmScrCapSel(const QImage &Screen, QWidget *Parent = nullptr);
    void ImageMouseDown(QPoint Pos);
    void ImageMouseMove(QPoint Pos);
    // Ends the pick: OK with a rectangle, cancel without one.
    void ImageMouseUp(QPoint Pos);

    QImage Screen;
    QRect Chosen;
    bool Selecting = false;
    QPoint StartPoint, EndPoint;
    QWidget *Image1 = nullptr;
};

// Shows the picker on the screen picture in Bitmap; on OK the bitmap is cut
// to the chosen rectangle (24-bit). False when cancelled or on an error.
bool SelectScreenRegion(TBitmap &Bitmap);
// Tests answer the picker with a rectangle (empty: cancelled).
extern std::function<QRect(const QImage &Screen)> ScreenRegionPicker;
