#pragma once
// The picture view of the brush tools: shows a bitmap at a zoom, scrolls,
// reports mouse presses, moves and releases in its own pixels, shows the
// brush outline and lets the tool draw an overlay.
#include "platform/graphics/Bitmap.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>

// The zoom a tool shows after asking for Requested percent: below 100 it is
// raised so the picture still fills the view on its limiting side (100 for a
// picture smaller than the view).
double FitRequestedZoom(double Requested, QSize Picture, QSize View);
// "最佳显示": 100 when the picture is smaller than the view both ways, else fitted.
double BestZoom(QSize Picture, QSize View);

class TBrushView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TBrushView(QWidget *Parent = nullptr);

    // The shown picture is a copy of Bitmap.
    void ShowBitmap(const TBitmap &Bitmap);
    QSize PictureSize() const { return FImage.size(); }
    double Zoom() const { return FZoom; }
    void SetZoom(double Percent);
    void SetBackground(TColor Color);
    // Fast linear scaling instead of smooth.
    bool FastFilter = false;

    // Picture pixel of a view point: Round((point + scroll - offset) x 100 / zoom).
    QPoint ToPicture(QPoint Pos) const;
    QPoint ScrollPos() const;
    QPoint Offset() const;

    // The elliptic brush outline (view pixels); Diameter 0 hides it.
    void ShowOutline(QPoint Centre, int Diameter);
    void HideOutline() { ShowOutline(QPoint(), 0); }

    std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos)> OnMouseDown;
    std::function<void(QPoint Pos)> OnMouseMove;
    std::function<void(QPoint Pos)> OnMouseUp;
    // Painted over the picture.
    std::function<void(class QPainter &Painter)> OnPaint;
    // Wheel with Ctrl: +1 in, -1 out.
    std::function<void(int Step)> OnZoomIn;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    void UpdateBars();
    QSize Shown() const;
    QImage FImage;
    double FZoom = 100;
    QColor FBack = Qt::darkGray;
    QPoint FOutlineCentre;
    int FOutline = 0;
};
