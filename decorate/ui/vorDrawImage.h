#pragma once
// TvorDrawImage: the paint engine's picture control. It stretches its picture
// over itself, hands the mouse to the engine after its own mouse events have
// fired, and shows the engine's messages in the program's message boxes.
#include "core/ui/MyZyImage.h"
#include "decorate/paint/vorDrawEngine.h"

class TvorDrawImage : public TZyImage {
public:
    // 256 x 256, stretched.
    explicit TvorDrawImage(QWidget *Owner = nullptr);

    TvorDrawEngine Engine;

    // The picture becomes a 256 x 256 white bitmap, brush clear, pen black.
    void Loaded();

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
};
