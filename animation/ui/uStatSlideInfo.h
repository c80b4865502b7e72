#pragma once
// The prompt window shown while a slideshow is being prepared: a message and a
// cancel button that sets SlideCancelled. One window at a time, created on
// demand and freed when it closes. Main thread only; the flag itself may be
// read from any thread.
#include "platform/forms/TForm.h"
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class TfmStatSlideInfo : public TForm {
    Q_OBJECT
public:
    explicit TfmStatSlideInfo(QWidget *Parent = nullptr);

    QLabel *Label1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QPushButton *Button1 = nullptr;  // also Esc
    QTimer *Timer1 = nullptr;        // closes the window with AutoClose

    void FormCreate();
    void Button1Click();
    void Timer1Timer();
};

// The window, or nullptr when none is shown.
TfmStatSlideInfo *StatSlideInfoWindow();
// Shows the window (created when there is none) with its current texts.
void ShowCountingPrompt();
// Shows the window with Msg and the button caption; with AutoClose it closes
// itself 2 seconds later. The window is painted before this returns.
void ShowStatSlideInfo(const QString &Msg, const QString &ButtonCaption, bool AutoClose);
// Frees the window; nothing when there is none.
void CloseStatSlideInfo();
