#pragma once
// TZyImage: the picture control of the suite's windows. It behaves as the
// platform's picture control, and paints a bitmap through a cached copy
// resized smoothly to the displayed size; at 200 % and more it stretches only
// the part of the picture that the paint exposes.
//
// Main thread only.
#include "core/MyZyImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QWidget>
#include <functional>
#include <memory>

class TZyImage : public QWidget {
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
    using TNotifyEvent = std::function<void(TZyImage *Sender)>;
    using TMouseEvent = std::function<void(TZyImage *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(TZyImage *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

    // 105 x 105 pixels, an empty picture, a 24-bit cache.
    explicit TZyImage(QWidget *Owner = nullptr);
    ~TZyImage() override;

    TPicture &Picture() { return *FPicture; }
    // Copies Value's graphic into the owned picture (which fires its change).
    void SetPicture(const TPicture &Value) { FPicture->Assign(Value); }

    // The picture's bitmap canvas. An empty picture first gets a 24-bit
    // bitmap of the control's size; a picture holding another kind of graphic
    // raises EInvalidOperation "Can only modify an image if it contains a bitmap".
    TCanvas &Canvas();

    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool Value) { FIncrementalDisplay = Value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value) { FAlign = Value; }

    // Marks the cache dirty and shrinks it to 1 x 1. Editing code calls it
    // after changing a picture's pixels in place.
    void InvalidateCache();
    // Empties the picture and the cache (24-bit again, cached size 0).
    void Clear();
    // The size auto-sizing gives: by Align, the picture's width and/or height.
    bool CanAutoSize(int &NewWidth, int &NewHeight) const;
    QRect DestRect() const;

    // Cache state, for the paint engine of the decoration tools and for tests.
    const TBitmap &CacheBitmap() const { return FCache; }
    int CachedWidth() const { return FCachedWidth; }
    int CachedHeight() const { return FCachedHeight; }
    bool CacheDirty() const { return FCacheDirty; }
    // The next resized copy is a quick bilinear one (a 24-bit picture only); the
    // smooth one replaces it in the paint right after.
    void DraftNextScale() { FDraftScale = true; }

    TProgressEvent OnProgress;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

    virtual void PictureChanged();
    virtual void Progress(void *Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                          const QRect &R, const QString &Msg);

private:
    void Paint(const QRect &Exposed);

    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FIncrementalDisplay = false;
    bool FTransparent = false;
    bool FDrawing = false;
    bool FProportional = false;
    bool FAutoSize = false;
    TAlign FAlign = alNone;
    TBitmap FCache;
    int FCachedWidth = 0;
    int FCachedHeight = 0;
    bool FCacheDirty = false;
    bool FDraftScale = false;
    bool FLeftPressed = false;
};
