#pragma once
// Geometry of the selection rectangle: the base classes of drawing objects,
// the bounds with eight resize handles, and the rules of TRectangle (corners,
// ratio and fixed-size modes, handle flips, limits, moving) without drawing.
// TRectangle itself, with its timer and marching-ants outline, is in
// core/ui/GraphicsClassUnit.h.
//
// Main thread only.
#include "platform/graphics/Canvas.h"

#include <QPoint>
#include <QRect>
#include <Qt>
#include <cstdint>
#include <functional>

// Options of a selection tool, kept by each tool that selects and copied into
// the rectangle it makes.
struct SelectionOptions {
    uint32_t Mode = 0;       // 0 free, 1 fixed ratio, 2 fixed size
    double Ratio = 0.0;      // width / height in mode 1
    int32_t FixedWidth = 0;  // picture pixels, used by the owner in mode 2
    int32_t FixedHeight = 0;
};

// A rectangle by its edges; Right and Bottom are exclusive and may lie left of
// or above Left and Top.
struct TEdgeRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(const QPoint &P) const
    {
        return P.x() >= Left && P.x() < Right && P.y() >= Top && P.y() < Bottom;
    }
    friend bool operator==(const TEdgeRect &, const TEdgeRect &) = default;
};

class TGraphics {
public:
    virtual ~TGraphics() = default;

    bool Selected = false;
    bool Moved = false;     // set by MoveBy
    bool Dragging = false;  // set by the first DragTo
    uint8_t ActiveHandle = 8;  // 0..7 a handle, 8 the body or none

    virtual bool ContainsPoint(const QPoint &P) const = 0;
    virtual bool SelectHandleAt(const QPoint &P) = 0;
    virtual Qt::CursorShape CursorAt(const QPoint &P) const = 0;
    virtual void Refresh(TCanvas &Canvas) = 0;
    virtual void Select() { Selected = true; }
    virtual void Deselect() { Selected = false; }
    virtual void MoveBy(TCanvas &Canvas, int DX, int DY) = 0;
    virtual void DragTo(TCanvas &Canvas, const QPoint &P) = 0;
};

// Bounds and the eight handles: 0 top-left, 1 top centre, 2 top-right,
// 3 middle left, 4 middle right, 5 bottom-left, 6 bottom centre, 7 bottom-right.
class TMultiResizeControlGraphics : public TGraphics {
public:
    TEdgeRect Bounds;
    TEdgeRect Handles[8];

    bool SelectHandleAt(const QPoint &P) override;
    Qt::CursorShape CursorAt(const QPoint &P) const override;
    // Clears the moved and dragging flags.
    void Refresh(TCanvas &Canvas) override;

    // The handle under P without side effects: 8 for none, and always 8 when
    // handles are off (fixed-size mode).
    int HandleAt(const QPoint &P) const;
    void SetBounds(const TEdgeRect &R);

protected:
    // Above 1 (fixed size) the rectangle has no handles.
    virtual uint32_t SelectionMode() const { return 0; }
};

// The marching-ants phase shared by every rectangle: one of 1, 2, 4, ... 128;
// 128 at start.
extern uint8_t MarchingAntsPhase;

// The rules of the selection rectangle.
class TRectangleGeometry : public TMultiResizeControlGraphics {
public:
    explicit TRectangleGeometry(const SelectionOptions &Options) : FOptions(Options) {}

    QPoint StartPoint;
    QPoint EndPoint;
    bool LimitEnabled = false;
    TEdgeRect Limit;

    const SelectionOptions &Options() const { return FOptions; }

    bool ContainsPoint(const QPoint &P) const override { return Bounds.Contains(P); }

    // Sets the rectangle from two corners in any order, within Clip (the
    // surface's clip rectangle); the active handle follows a flip.
    void SetCorners(const QPoint &P1, const QPoint &P2, const QRect &Clip);
    // Resizes by the active handle (picked at P on the first call).
    void DragWithin(const QRect &Clip, const QPoint &P);
    // Moves by DX, DY; ratio and fixed-size rectangles stay on the surface.
    void MoveWithin(const QRect &Clip, int DX, int DY);

    // The canvas forms use the canvas's size as the clip rectangle.
    void MoveBy(TCanvas &Canvas, int DX, int DY) override;
    void DragTo(TCanvas &Canvas, const QPoint &P) override;

    // One marching-ants frame: steps the shared phase back, then walks the
    // outline of the bounds (and of the handles when there are handles), one
    // pixel at a time with its colour.
    void WalkOutline(const std::function<void(int X, int Y, bool Black)> &Pixel) const;

protected:
    uint32_t SelectionMode() const override { return FOptions.Mode; }

private:
    void SetStart(const QPoint &P, const QRect &Clip);
    void SetEnd(const QPoint &P, const QRect &Clip);
    void ApplyRatio();

    SelectionOptions FOptions;
};

// The pixels of the outline of R: (left, top) to (left, bottom - 1), to
// (right - 1, bottom - 1), to (right - 1, top), back to (left, top), each line
// without its end pixel; the phase steps forward before each pixel, which is
// black while the phase is below 32.
void WalkAntsOutline(const TEdgeRect &R, uint8_t &Phase, const std::function<void(int X, int Y, bool Black)> &Pixel);
