#pragma once
// A picture control for the GIF tools: shows a still bitmap, or plays an
// animated GIF through the GIF picture class's own painter. The picture is
// stretched over the control. Main thread only.
#include "platform/graphics/Bitmap.h"

#include <QWidget>
#include <functional>
#include <memory>

class TGifPicture;
class TGIFPainter;

class TGifView : public QWidget {
public:
    explicit TGifView(QWidget *Parent = nullptr);
    ~TGifView() override;

    // A still picture (the GIF, if any, is dropped).
    void SetBitmap(const TBitmap &Bitmap);
    // Takes the GIF and plays it (frame 0 when it cannot be animated).
    void SetGif(std::unique_ptr<TGifPicture> Gif);
    // Empties the control.
    void Clear();
    TGifPicture *Gif() const { return FGif.get(); }
    bool HasPicture() const { return !FShown->Empty(); }
    // The picture on screen now (the current frame of a GIF).
    const TBitmap &Shown() const { return *FShown; }
    void StopAnimation();
    void StartAnimation();
    bool Animating() const { return FPainter != nullptr; }
    int PictureWidth() const { return FShown->Width(); }
    int PictureHeight() const { return FShown->Height(); }

    // Pixels of the top-left pixel's colour are not drawn.
    void SetCornerTransparent(bool On)
    {
        FCornerTransparent = On;
        update();
    }
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    std::unique_ptr<TGifPicture> FGif;
    std::shared_ptr<TBitmap> FShown;
    TGIFPainter *FPainter = nullptr;
    bool FCornerTransparent = false;
    // The first frame's top-left colour (B, G, R): the plain ground a new
    // painter starts from.
    uint8_t FGround[3] = {255, 255, 255};
};
