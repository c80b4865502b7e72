#pragma once
// TRectangle: the selection rectangle drawn over a picture, with eight resize
// handles and a marching-ants outline that moves every 300 ms. Its geometry is
// TRectangleGeometry (core/GraphicsClassUnit.h); this class adds the outline
// timer and the drawing.
//
// The owner forwards its mouse events (SelectHandleAt, ContainsPoint, MoveBy,
// DragTo, CursorAt) and, in the surface's paint event, repaints the picture and
// calls Refresh with a canvas on the surface (with no other painter active on
// it). Each timer tick asks the surface to repaint the outline's area.
// Main thread only.
#include "core/GraphicsClassUnit.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class TRectangle : public TRectangleGeometry {
public:
    // Colour of the first, solid outline (blue-green-red bytes 40 80 FF: orange).
    static constexpr TColor FirstOutlineColor = 0x4080FF;

    // Sets the corners within the surface, schedules the first (solid) outline
    // and starts the outline timer. The owner calls Select right after.
    TRectangle(const QPoint &StartPoint, const QPoint &EndPoint, QWidget *Surface, const SelectionOptions &Options);
    ~TRectangle() override;

    // Stops the timer, draws the outline once (marching ants, or the solid
    // first outline right after creation) and restarts the timer.
    void Refresh(TCanvas &Canvas) override;

    QWidget *Surface() const { return FSurface; }
    QTimer &OutlineTimer() { return *FTimer; }

private:
    void RequestOutline();  // the surface repaints the outline's area

    QPointer<QWidget> FSurface;
    std::unique_ptr<QTimer> FTimer;
    bool FFirstOutline = true;
};
