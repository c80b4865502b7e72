#pragma once
// Slides into AVI: a job ini names the pictures, the video size and the output
// file, an effect ini the slideshow settings; each picture is fitted into the
// frame, brought in with a 50-frame transition and held for the interval, at
// 30 frames a second. The work runs frame by frame from the event loop so the
// cancel button stays live.
#include "dialogs/uLibForm.h"
#include "dialogs/uZyAviWriter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/StringList.h"

#include <QTimer>

class QLabel;
class QProgressBar;

// The frame being written, stretched over the control.
class TAviPreview : public QWidget {
public:
    explicit TAviPreview(QWidget *Parent);
    TBitmap Bitmap;

protected:
    void paintEvent(QPaintEvent *Event) override;
};

class TfmCreateSlideAvi : public TLibForm {
    Q_OBJECT
public:
    explicit TfmCreateSlideAvi(const QString &JobFile);
    ~TfmCreateSlideAvi() override;

    QLabel *Label1 = nullptr;
    QWidget *Panel1 = nullptr;
    TAviPreview *Image1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BtnCancel = nullptr;
    QTimer *Timer1 = nullptr;

    QString JobFile, EffectFile, OutFile;
    bool Run = false;
    int MaxW = 640, MaxH = 480, Interval = 3, Order = 0;
    TColor BgColor = clBlack;
    TStringList Pictures;
    TStringList EffectList;
    TAviWriter Writer;
    int FrameCount = 0;
    bool Busy = false;
    bool Cancelled = false;
    bool ValidJob = false;
    // The work's outcome: finished, failed or cancelled; the dialog then closes.
    bool Finished = false;

    void FormActivate();
    void Timer1Timer();
    void BtnCancelClick() { Cancelled = true; }
    // Reads the job and the effect ini; an unknown colour text raises EConvertError.
    void ReadJob();

protected:
    void showEvent(QShowEvent *Event) override;
    void FormCloseQuery(bool &CanClose) override;

private:
    void NextPicture();
    void PrepareFrame(TBitmap &Loaded);
    void TransitionFrame();
    void HoldFrame();
    bool WriteFrame();
    void Schedule(void (TfmCreateSlideAvi::*Step)());
    void EndWork(bool Failed);
    // Text, and why the video file failed when that is known.
    QString WithReason(const QString &Text) const;

    TBitmap FCurrent;  // the picture's frame
    TBitmap FCopy;     // the previous frame for transition 43
    int FPicture = 0, FPicturesTotal = 0, FPrev = 0, FEffect = 0, FProgress = 0, FHold = 0;
    bool FActivated = false;
};

// The body of ShowCreateSlideAvi.
void ShowCreateSlideAviDialog(const QString &JobFile);
