#pragma once
// The layer view of the stamp tool: shows a stamp layer list at its zoom and
// lets the mouse pick a stamp, move it, size it by its corners (keeping its
// proportions) and turn it by the handle above its top edge.
//
// The view draws through the engine (RenderStampView) and repaints whenever
// the list reports a change. Main thread only.
#include "decorate/uStampCompose.h"

#include <QImage>
#include <QWidget>
#include <functional>

class TStampLayerView : public QWidget {
public:
    explicit TStampLayerView(TStampLayerList &Layers, QWidget *Parent = nullptr);
    ~TStampLayerView() override;

    TStampLayerList &Layers() { return FLayers; }
    // Zoom in per cent (5 .. 1000).
    int Zoom() const { return FLayers.Zoom; }
    void SetZoom(int Percent);
    // The largest zoom up to 100 % that shows the whole picture.
    void Fit();
    // Moving, sizing and turning with the mouse; off, a click only picks.
    bool LayerMouse = true;

    // Picture coordinates of a point of the widget, and back.
    QPointF ToPicture(QPointF Widget) const;
    QPointF ToWidget(QPointF Picture) const;

    // The current layer changed by a click.
    std::function<void()> OnCurrentChange;
    // The current layer was moved, sized or turned (it is touched).
    std::function<void()> OnLayerChange;
    // While the current layer is being turned, with its rotation.
    std::function<void(double Rotation)> OnRotating;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    enum TDrag { dgNone, dgMove, dgSize, dgTurn };
    double Scale() const { return FLayers.Zoom / 100.0; }
    QPointF Origin() const;
    QPointF TurnHandle(const TStampLayer &L) const; // widget coordinates
    void ListChanged();

    TStampLayerList &FLayers;
    QImage FDrawn; // the list as drawn at the zoom; null when stale
    TDrag FDrag = dgNone;
    QPointF FStart;     // picture point where the drag began
    QPointF FAnchor;    // sizing: the opposite corner (picture)
    QPoint FStartPos;   // layer position at the start
    QSize FStartSize;   // display size at the start
    double FStartRotation = 0;
    double FStartAngle = 0;
    int FCorner = 0;
};
