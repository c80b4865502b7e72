#pragma once
// What the multi-image parameter component (codecs/pixkitmio.h) needs of the
// multi-image view it is attached to: the images, inserting one, and the
// view's change notifications. The view owns its images; the component
// never owns the view.
#include "platform/pixkit/PxBitmap.h"

#include <functional>

// What the view changed last (kind codes as the view reports them).
enum TPxMViewChange : int { mvcNone = 0, mvcInsert = 1, mvcDelete = 2, mvcMove = 3, mvcSwap = 4 };

class TPxMViewIO {
public:
    virtual ~TPxMViewIO() = default;

    virtual int ImageCount() const = 0;
    // Inserts an empty image at Index (0..ImageCount); the view reports it as
    // an insert change.
    virtual void InsertImage(int Index) = 0;
    // Replaces the picture of image Index with a copy of Bitmap.
    virtual void SetImage(int Index, const TPxBitmap &Bitmap) = 0;
    // The progress shown on image Index, 0..100.
    virtual void SetImageProgress(int Index, int Percent) = 0;

    // The last change: kind, index and second index (move target, swap partner).
    virtual void LastChange(TPxMViewChange &Kind, int &Index, int &Index2) const = 0;

    // Calls Callback(false) after every change of the image list and
    // Callback(true) when the view is being destroyed. Returns a handle.
    virtual int RegisterChange(std::function<void(bool Destroying)> Callback) = 0;
    virtual void UnregisterChange(int Handle) = 0;
};
