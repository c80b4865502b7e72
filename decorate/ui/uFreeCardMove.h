#pragma once
// "拼图微调位置": four buttons that move the free card's window of the frame
// window one pixel at a time; held down, the step grows by one pixel every
// 300 ms up to 15. Borderless, slightly see-through. Main thread only.
#include "platform/forms/TForm.h"

#include <QPoint>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class TfmFreeCardMove : public TForm {
    Q_OBJECT
public:
    explicit TfmFreeCardMove(QWidget *Parent = nullptr);

    static constexpr int MaxStep = 15;

    QPushButton *BtnUp = nullptr, *BtnDown = nullptr, *BtnLeft = nullptr, *BtnRight = nullptr;
    QPushButton *BtnClose = nullptr;
    QLabel *LabelTopLeft = nullptr, *LabelBottomRight = nullptr;
    QTimer *MoveTimer = nullptr;

    // Moves the window by DX, DY and answers its corners (already divided by
    // the free card scale).
    std::function<void(int DX, int DY, QPoint &TopLeft, QPoint &BottomRight)> OnMove;

    // Handlers: a button pressed (tag 0 up, 1 down, 2 left, 3 right), a timer
    // tick, the button released.
    void MoveButtonDown(int Tag);
    void MoveTimerTick();
    void MoveButtonUp();
    int Step() const { return FStep; }

private:
    void MoveOnce();
    int FTag = -1;
    int FStep = 1;
};
