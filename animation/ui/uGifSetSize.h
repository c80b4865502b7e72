#pragma once
// The small borderless window that asks for the long side of an animation,
// placed next to the control that opened it. Main thread only.
#include "platform/forms/TForm.h"

class QGroupBox;
class QPushButton;
class QSpinBox;

class TfmGifSetSize : public TForm {
    Q_OBJECT
public:
    explicit TfmGifSetSize(QWidget *Parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QSpinBox *SpinMaxBorder = nullptr;
    QPushButton *btnMaxBorder = nullptr;  // default: OK
    QPushButton *Button1 = nullptr;       // cancel

    // Whole numbers from 10 up to MaxValue, in steps of 10.
    void Setup(int MaxValue, int Value);
    // A key typed into the spin edit; true when it is swallowed.
    bool SpinMaxBorderKeyPress(int Key, const QString &Text);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
};

// The chosen long side when the window closed with OK, else 0.
int ShowGifSetSize(int MaxValue, int Value, int Left, int Top);
