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

    std::map<int, std::function<void(bool)>> FBitmapCallbacks;
    int FNextHandle = 0;
    TPixKitProc *FProc = nullptr; // a child QObject; deleted first in the destructor
    std::unique_ptr<TPxTransitionEffects> FTransitions;
    QImage FTransitionFrame; // shown in place of the layers until the next Update
};
