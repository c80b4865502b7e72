#pragma once
// TPixKitView: the image view. It shows a picture made of layers over its
// background colour, keeps a selection with its mask (1 or 8 bits a pixel,
// the size of the picture), and makes its image-processing component on first
// request. Its whole state can be driven without a screen.
//
// The picture the engine works on is the current layer's bitmap. Replacing it
// (another current layer, a removed layer) and destroying the view are told
// to every registered bitmap-change callback.
//
// Main thread only.
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxLayer.h"
#include "platform/pixkit/PxMask.h"
#include "platform/pixkit/PxView.h"
#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/transitions.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TPixKitView : public QWidget, public TPxView {
public:
    using TViewNotifyEvent = std::function<void(TPixKitView *Sender)>;

    // One empty 24-bit layer, no selection, black background.
    explicit TPixKitView(QWidget *Parent = nullptr);
    ~TPixKitView() override;

    // ---- Picture ----
    TPxBitmap &IOBitmap() override;
    TColor Background() const override { return FBackground; }
    void SetBackground(TColor Value) override;
    int DpiX() const override { return FDpiX; }
    int DpiY() const override { return FDpiY; }
    void SetDpiX(int Value) override { FDpiX = Value; }
    void SetDpiY(int Value) override { FDpiY = Value; }
    bool IsFullImageView() const override { return true; }
    // Painting is held while the lock count is above 0.
    void LockPaint() override { ++FPaintLock; }
    void UnlockPaint() override;
    int PaintLockCount() const { return FPaintLock; }
    void Update() override;
    // Fires OnImageChange and repaints.
    void ImageChange() override;

    QObject *IOReceiver() override { return this; }
    bool HasParent() const override { return parentWidget() != nullptr; }
    void IOProgress(int Percent) override;
    void IOFinishWork() override;
    int RegisterBitmapChange(std::function<void(bool Destroying)> Callback) override;
    void UnregisterBitmapChange(int Handle) override;

    // The image-processing component, made on first request with the view as
    // owner (AutoUndo on), attached to the view, reporting through the view's
    // OnProgress, OnFinishWork and OnSaveUndo.
    TPixKitProc &Proc();

    // ---- Selection ----
    bool IsImageView() const override { return true; }
    bool Selected() const override { return FSelected; }
    TPxMask *SelectionMask() override { return &FSelMask; }
    std::vector<QPoint> PolySel() const override { return FPolySel; }
    // 1 (hard) or 8 (soft); changing it drops the selection.
    int SelectionMaskDepth() const { return FSelDepth; }
    void SetSelectionMaskDepth(int Bits);
    // Rectangle [X1, X2) x [Y1, Y2), clipped to the picture; an empty one deselects.
    void Select(int X1, int Y1, int X2, int Y2);
    // Free selection; fewer than 3 points deselect. With Extend the polygon is
    // added to a selection the view has.
    void SelectPolygon(const std::vector<QPoint> &Points, bool Extend = false);
    // The mask as the caller filled it through SelectionMask() (sized by
    // PrepareSelectionMask) becomes the selection; an empty mask deselects.
    void PrepareSelectionMask();
    void SelectCustom();
    void DeSelect();
    void SaveSelectionToStream(TStream &Stream) override;
    bool LoadSelectionFromStream(TStream &Stream) override;

    // ---- Magic wand ----
    // 0: the outline of the clicked region becomes a free selection; 1: the
    // region goes into the mask; 2: every pixel of a similar colour does.
    int MagicWandMode = 0;
    // Largest difference of red, green and blue from the clicked colour.
    int MagicWandTolerance = 15;
    // The selection grows by one pixel around the region.
    bool MagicWandGrow = false;
    // Selects at picture point (X, Y); without Extend the old selection goes
    // first. A point outside the picture selects nothing.
    void MagicWandSelect(int X, int Y, bool Extend = false);

    // ---- Selection editing (PixKitViewTools.cpp) ----
    // Rectangle or ellipse [X1, X2) x [Y1, Y2); with Extend added to the selection.
    void SelectRect(int X1, int Y1, int X2, int Y2, bool Extend);
    void SelectEllipse(int X1, int Y1, int X2, int Y2, bool Extend);
    // Selected becomes unselected; an empty result deselects.
    void InvertSelection();
    // Softens the mask's edge by a Gaussian of Radius (the mask becomes 8-bit).
    void FeatherSelection(double Radius);
    // Moves the selection by whole picture pixels (what leaves the picture is lost).
    void MoveSelection(int Dx, int Dy);

    // ---- Zoom and mouse tools (PixKitViewTools.cpp) ----
    enum TMouseTool { mtNone, mtRectangle, mtEllipse, mtPolygon, mtMagicWand };
    // Percent; the picture is centred when smaller than the view, else
    // scrolled by ScrollTo. Clamped to 1..10000.
    double Zoom() const { return FZoom; }
    void SetZoom(double Percent);
    // Zoom keeping picture point under view point Anchor.
    void ZoomAt(double Percent, QPoint Anchor);
    // Fits the picture into the view (never above 100 with SmallAtFull).
    void ZoomFit(bool SmallAtFull);
    QPoint ScrollPos() const { return FScroll; }
    void ScrollTo(QPoint Pos);
    // View pixel to picture pixel (truncated) and back.
    QPoint ToPicture(QPoint ViewPos) const;
    QPoint ToView(QPoint PicturePos) const;
    TMouseTool MouseTool() const { return FTool; }
    void SetMouseTool(TMouseTool Tool);
    // Height / width a drawn rectangle keeps; 0 for none.
    double SelectionAspectRatio = 0;
    // The picture is centred when smaller than the view (else at the top left).
    bool CenterPicture = false;
    // The wheel zooms around the pointer (else it scrolls).
    bool WheelZoom = false;
    // A polygon being drawn and its points (picture pixels).
    bool PolygonDrawing() const { return FPolyDrawing; }
    const std::vector<QPoint> &PolygonPoints() const { return FPolyPoints; }
    // Ends the polygon being drawn as a selection (added with Extend).
    void ClosePolygon(bool Extend);
    void CancelPolygon();
    // Mouse in view pixels: what a pressed button, a move and a release do
    // with the current tool (Shift adds, Alt keeps a rectangle's proportions,
    // a press inside the selection moves it). Double: a double click.
    void ToolMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint ViewPos, bool Double = false);
    void ToolMouseMove(QPoint ViewPos);
    void ToolMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint ViewPos);
    // Told before the tool handles the press or release (view pixels).
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnViewMouseDown, OnViewMouseUp;
    // Zoom changes (wheel, fit).
    TViewNotifyEvent OnZoomChange;

    // ---- Layers ----
    int LayersCount() const override { return int(FLayers.size()); }
    int LayersCurrent() const override { return FCurrent; }
    // Outside 0..LayersCount-1 nothing happens.
    void SetLayersCurrent(int Index) override;
    // A new layer on top with an empty picture of the current one's format; it
    // becomes current. Returns its index.
    int LayersAdd() override;
    // One empty 24-bit layer remains, current (a new identity).
    void LayersClear() override;
    // The last remaining layer is never removed.
    void LayersRemove(int Index);
    // Raises ERangeError outside 0..LayersCount-1.
    TPxLayer &Layers(int Index);
    TPxLayer *Layer(int Index) override;
    TPxBitmap *LayerBitmap(int Index) override;
    TPxLayerId LayerId(int Index) const override;
    void SaveLayerToStream(int Index, TStream &Stream, bool WithBitmap) override;
    bool LoadLayerFromStream(int Index, TStream &Stream, int64_t Size) override;

    // ---- Transitions ----
    // The transition effects, made when a transition event is first set
    // (nullptr before). Updating the view stops a running transition.
    TPxTransitionEffects *TransitionEffects() const { return FTransitions.get(); }
    void SetOnTransitionStop(TPxTransitionStopEvent Handler);
    void SetOnTransitionStep(TPxTransitionStepEvent Handler);
    void PaintTransitionFrame(const TPxBitmap &Frame) override;

    // ---- Events ----
    TPxProgressEvent OnProgress;
    TViewNotifyEvent OnFinishWork;
    TPxSaveUndoEvent OnSaveUndo;
    TViewNotifyEvent OnImageChange;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    void BitmapChanged(bool Destroying);
    void ClearMask();
    // The selection exists and its mask fits the picture.
    bool CanExtendSelection() const;

    std::vector<std::unique_ptr<TPxLayer>> FLayers;
    int FCurrent = 0;
    TColor FBackground = clBlack;
    int FDpiX = 96;
    int FDpiY = 96;
    int FPaintLock = 0;

    TPxMask FSelMask;
    int FSelDepth = 1;
    bool FSelected = false;
    std::vector<QPoint> FPolySel;

    // Zoom, scrolling and the mouse tools.
    QPoint Origin() const;
    void PaintTools(class QPainter &Painter);
    QImage OutlineImage() const;
    double FZoom = 100;
    QPoint FScroll;
    TMouseTool FTool = mtNone;
    int FDrag = 0; // 0 none, 1 drawing a shape, 2 moving the selection, 3 panning
    bool FDragExtend = false, FDragKeep = false;
    QPoint FDragStart, FDragNow, FPanStart; // picture pixels (panning: view pixels)
    bool FPolyDrawing = false;
    std::vector<QPoint> FPolyPoints;
    QPoint FPolyHover;
    mutable QImage FOutline;
    mutable bool FOutlineDirty = true;

    std::map<int, std::function<void(bool)>> FBitmapCallbacks;
    int FNextHandle = 0;
    TPixKitProc *FProc = nullptr; // a child QObject; deleted first in the destructor
    std::unique_ptr<TPxTransitionEffects> FTransitions;
    QImage FTransitionFrame; // shown in place of the layers until the next Update
};
