#pragma once
// What the load and save component (codecs/pixkitio.h) needs of an image view
// it is attached to. The image views implement it; the component never owns
// the view.
//
// Threads: the component calls these members on the view's thread, directly
// when it runs there and otherwise as calls queued on IOReceiver(). Only
// IOBitmap(), Background() and the resolution getters may be read from the
// component's worker threads while a load or save runs, and the view must not
// change its bitmap while it has an asynchronous operation going.
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"

#include <functional>

class QObject;

class TPxIOView {
public:
    virtual ~TPxIOView() = default;

    // The picture the view shows; the view owns it and keeps it while attached.
    virtual TPxBitmap &IOBitmap() = 0;
    virtual TColor Background() const = 0;

    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    virtual void SetDpiX(int Value) = 0;
    virtual void SetDpiY(int Value) = 0;

    // True for a full image view (one that keeps the picture's resolution and
    // layers), false for views such as thumbnail lists.
    virtual bool IsFullImageView() const = 0;
    virtual void LockPaint() = 0;
    virtual void UnlockPaint() = 0;

    // Repaint now.
    virtual void Update() = 0;
    // The bitmap's content or size changed.
    virtual void ImageChange() = 0;

    // The object, living on the view's thread, that receives queued calls.
    virtual QObject *IOReceiver() = 0;
    // A view without a parent is not sent progress, finish or refresh calls
    // from worker threads.
    virtual bool HasParent() const = 0;
    // Progress of an operation running in a worker, and its end.
    virtual void IOProgress(int Percent) = 0;
    virtual void IOFinishWork() = 0;

    // Calls Callback(false) after the view replaced or changed its bitmap and
    // Callback(true) when the view is being destroyed (the component then
    // forgets it). Returns a handle for UnregisterBitmapChange.
    virtual int RegisterBitmapChange(std::function<void(bool Destroying)> Callback) = 0;
    virtual void UnregisterBitmapChange(int Handle) = 0;
};
