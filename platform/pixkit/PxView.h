#pragma once
// TPxView: what the engine needs of an image view, on top of what the load and
// save component needs (TPxIOView). The image-processing component sees views
// only through it; the image view widget (processing/views) implements it.
//
// A view of the full kind (IsImageView) has a selection with its mask and a
// list of layers; a vector view (IsVectorView) can also save and restore its
// objects. The defaults describe a view that has none of these.
//
// Threads: main thread only, like the widgets behind it.
#include "platform/pixkit/PxIOView.h"
#include "platform/pixkit/PxMask.h"

#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

class TBitmap;
class TStream;
struct TPxLayer;

// Language of the library's dialogs.
enum TMsgLanguage : uint8_t { msSystem, msEnglish, msChinese, msChineseTraditional };

// The 16-byte identity of a layer, unique within a process run.
using TPxLayerId = std::array<uint8_t, 16>;

class TPxView : public TPxIOView {
public:
    // The view's picture (the current layer's bitmap), or nullptr for a view
    // that shows a platform bitmap only.
    virtual TPxBitmap *PxBitmap() { return &IOBitmap(); }
    // The platform bitmap of a view without a TPxBitmap, else nullptr. The
    // view keeps it while attached.
    virtual TBitmap *VclBitmap() { return nullptr; }
    virtual void SetBackground(TColor Value) = 0;

    // ---- Selection and layers (full image views) ----
    virtual bool IsImageView() const { return false; }
    // There is a selection; its mask has the picture's size.
    virtual bool Selected() const { return false; }
    virtual TPxMask *SelectionMask() { return nullptr; }
    // Points of a free (polygon) selection; empty for other selections.
    virtual std::vector<QPoint> PolySel() const { return {}; }
    // The selection (mask, flag and polygon) in the view's own stream form.
    virtual void SaveSelectionToStream(TStream &) {}
    // Returns false, changing nothing, for a stream that is not well formed.
    virtual bool LoadSelectionFromStream(TStream &) { return false; }

    virtual int LayersCount() const { return 0; }
    virtual int LayersCurrent() const { return -1; }
    // nullptr outside 0..LayersCount-1.
    virtual TPxBitmap *LayerBitmap(int) { return nullptr; }
    virtual TPxLayerId LayerId(int) const { return {}; }
    // The layer's own record (its properties, and its bitmap with WithBitmap)
    // written from the stream's position.
    virtual void SaveLayerToStream(int, TStream &, bool /*WithBitmap*/) {}
    // Reads a record SaveLayerToStream wrote, at most Size bytes from the
    // stream's position. Returns false, changing nothing, for a record that
    // is not well formed.
    virtual bool LoadLayerFromStream(int, TStream &, int64_t /*Size*/) { return false; }
    // The layer itself; nullptr outside 0..LayersCount-1. Like IOBitmap(),
    // a save running on a worker may read the layers.
    virtual TPxLayer *Layer(int) { return nullptr; }
    // A new empty layer on top, made current; its index, -1 for a view
    // without layers.
    virtual int LayersAdd() { return -1; }
    // Leaves one empty 24-bit layer, current.
    virtual void LayersClear() {}
    // Outside 0..LayersCount-1 nothing happens.
    virtual void SetLayersCurrent(int) {}

    // ---- Transitions ----
    // Shows Frame (a 24-bit picture) at the view's top left in place of what
    // it paints, until the view is next updated. The view keeps a copy.
    virtual void PaintTransitionFrame(const TPxBitmap &) {}

    // ---- Vector views ----
    virtual bool IsVectorView() const { return false; }
    virtual void SaveObjectsToStream(TStream &) {}
    virtual bool LoadObjectsFromStream(TStream &) { return false; }
    virtual void SaveObjectsAndLayersToStream(TStream &) {}
    virtual bool LoadObjectsAndLayersFromStream(TStream &) { return false; }
};

// The frequency-domain image of the processing-previews dialog's FFT page, as
// it hands its pictures to the image-processing component.
class TPxFrequencyImage {
public:
    virtual ~TPxFrequencyImage() = default;
    // The spectrum: a square 24-bit picture of the transform's size.
    virtual void GetSpectrum(TPxBitmap &Dest) = 0;
    // The inverse transform: a 24-bit picture of the size of the picture the
    // transform was made from.
    virtual void GetResult(TPxBitmap &Dest) = 0;
};
