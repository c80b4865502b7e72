#pragma once
// The screen saver inside the host: a full-screen window showing the pictures
// of the configured folder, framed or brought in with a transition, until the
// mouse moves, a button or a key is pressed. Remembers the last picture per
// host program in "OvixScrView.ini" and pauses a running slideshow meanwhile.
// Everything runs on the main thread but the folder search; timing goes
// through SlideClock.
#include "animation/ui/uSlideClock.h"
#include "animation/ui/uSlideShow.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/StringList.h"

#include <QPoint>
#include <QStringList>
#include <memory>
#include <thread>

class TMainForm : public TForm {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    TSlideImage *Image1 = nullptr;
    TStringList Pictures;   // sorted
    TStringList EffectList; // enabled transitions, shuffled
    QStringList ModeList;   // "0" framed, "1" with a transition
    std::unique_ptr<TSlideTimer> Timer;
    int Index = -1;
    AnsiString CurrentFile;
    TColor FrameColour = clWhite;
    bool Busy = false;
    // The settings were read; otherwise the window is not shown.
    bool Initialised = false;
    // The number of the last transition started (0: framed).
    int LastEffect = 0;

    void FormActivate();
    void TimerTimer();
    // A button, a key or a large mouse movement.
    void EndSaver();
    void MouseMoved(const QPoint &Pos);
    // Min pixel count of the big-picture filter.
    int MinPixelCount() const;
    bool Collecting() const { return FCollector.joinable(); }
    // What the error screen says is missing: no folder chosen, the folder
    // gone, or no picture in it.
    QString MissingPicturesText() const;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void FormCloseQuery(bool &CanClose) override;

private:
    void CollectDone(const TStringList &Found);
    void StepIndex(bool Advance);
    bool FindPicture(TBitmap &Picture);
    void ShowPicture(TBitmap &Picture);
    void TransitionStep();
    void FinishStep();
    void DrawErrorScreen();
    void DrawCentred(const QString &Text, int Size, int Y);

    std::shared_ptr<TSlideClock> FClock;
    std::thread FCollector;
    bool FActivated = false;
    bool FFirstTick = true;
    bool FCloseWhenIdle = false;
    TBitmap FFrame;
    int FProgress = 0, FStep = 4, FPending = 0;
};

// The whole run, modal; nothing when the settings cannot be read.
void RunScreenSaverWindow();
// "OvixScrView.ini" in the Windows folder.
QString ScreenSaverViewIniName();
// Pauses (0x1402) or resumes (0x2567) a running slideshow, in this process or another.
void PostToSlideShow(int Message);
