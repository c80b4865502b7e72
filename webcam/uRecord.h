#pragma once
// The capture window: live camera picture; single photos, timed photo series,
// videos with sound (ASF or AVI) and animated GIFs from timed or manual frames,
// into a folder the user chooses; photos and GIF frames may get a frame or a
// torn edge. Settings in "Ovix.ini" [Record] of the program folder.
// Single-threaded, on the host's main thread.
#include "platform/camera/CaptureWriter.h"
#include "platform/camera/FrameSource.h"
#include "platform/forms/TForm.h"
#include "platform/graphics/Bitmap.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTreeWidget;
class TFrameCameraAddFrm;

// The camera picture, drawn from the newest frame.
class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *Parent);
    void SetFrame(const QImage &Frame);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QImage FFrame;
};

class TfmRecord : public TForm {
    Q_OBJECT
public:
    // Devices: the video and audio input devices found by ShowRecordWindow.
    explicit TfmRecord(std::vector<TCameraDevice> VideoDevices = {}, std::vector<TAudioDevice> AudioDevices = {});
    ~TfmRecord() override;

    // Controls.
    QWidget *PanelSetting;
    QGroupBox *rgCameraType;
    QButtonGroup *CameraTypeButtons;
    QLineEdit *EditSaveDir;
    QPushButton *BtnSelPath, *BtnNameFormat, *BtnRecord, *BtnCancelMulti, *BtnAdvance, *BtnExit, *BtnEsc;
    QComboBox *cbbSaveFormat;
    QWidget *PanelGif;
    QSlider *SlideSpeed;
    QLabel *LabelSpeed;
    QGroupBox *GroupDelay, *GroupCamera, *GroupFrame, *GroupInfo;
    QSpinBox *udSingleDelay, *udInterval;
    QComboBox *VideoCapFilters, *VideoFormats, *AudioCapFilters, *AudioFormats, *InputLines;
    QCheckBox *cbAddFrame;
    QComboBox *cbFrameType, *cbFrameClass;
    QTreeWidget *lvFrameList;
    QLabel *LabelStatus, *LabelCapNum, *lblSize;
    QProgressBar *SaveGifProgress;
    TVideoWindow *VideoWindow;
    TFrameCameraAddFrm *FrameCameraAddFrm1;
    QLabel *PanelPreview;  // the shot preview (ImgPreview)
    QTimer Timer, TimerSleep;
    QTimer TimerShotPreview;  // hides the shot preview, so the live picture comes back
    int TimerTag = 0;

    // Fields.
    QString PhotoPrefix, VideoPrefix, AnimationPrefix;
    bool Capturing = false;
    QStringList GifFrames;
    QStringList FrameClasses;
    int LastFrameIndex = -1;
    int SavedFrameClass = 0, SavedFrame = 0;
    // The picture of the preview panel (shots and GIF frames pass through it).
    TBitmap PreviewPicture;

    int CameraType() const;
    void SetCameraType(int Kind);
    QString SaveFolder() const;

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void BtnCapMultiClick();
    void BtnCancelMultiClick();
    void BtnExitClick();
    void BtnAdvanceClick();
    void BtnSelPathClick();
    void BtnNameFormatClick();
    void rgCameraTypeClick(bool BySender);
    void cbbSaveFormatSelect();
    void SlideSpeedChange();
    void VideoCapFiltersSelect(bool BySender);
    void VideoFormatsSelect();
    void AudioCapFiltersSelect();
    void TimerTimer();
    void TimerSleepTimer();
    void cbAddFrameClick();
    void cbFrameTypeChange();
    void cbFrameClassClick();
    void lvFrameListChange();

    // Steps.
    void StartPreview();
    void StopGraph();
    // The chosen sound format and input line, and the chosen picture format, to the devices.
    void ApplyStreamFormats();
    void SelectDefaultVideoFormat();
    bool CheckSaveFolder();
    // False when the recording could not start (already reported).
    bool StartVideoRecording();
    bool StartAviCapture(const QString &FileName);
    bool StartAsfCapture(const QString &FileName);
    void HideShotPreview();
    void TakeSnapshot();
    void ShowShotPreview();
    void ShowFramePreview();
    void ListFrameClasses();
    void ListFrames();
    // Name of a new product: folder + prefix + time + running number + extension.
    QString NewFileName(const QString &Prefix, const QString &TimePattern, const QString &Extension) const;
    // One tick of the live picture: the newest frame shown (and recorded).
    void PreviewTick();

    // The clock used for names (tests fix it).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    TFrameSource *Source() const { return FSource.get(); }
    TAudioSource *AudioSource() const { return FAudio.get(); }
    bool Recording() const { return FWriter.IsOpen(); }
    QString VideoFileName() const { return FVideoName; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    void BuildControls();
    void SetFormatList(const QStringList &Items);
    void SetRunControls(bool Running);
    QString IniFileName() const;
    int ShotCount() const;
    bool StartCapture(const QString &FileName, TCaptureContainer Container);
    // Closes the recording; a failure (or Problem, when given) is shown.
    void EndVideoRecording();

    std::vector<TCameraDevice> FVideoDevices;
    std::vector<TAudioDevice> FAudioDevices;
    std::unique_ptr<TFrameSource> FSource;
    std::unique_ptr<TAudioSource> FAudio;
    QTimer FPreviewTimer;
    TCaptureWriter FWriter;
    QString FVideoName;
    int64_t FRecordStart = 0;  // capture time of the recording's first frame
    QString FRecordProblem;    // why a recording stopped by itself
    bool FFormatEventsOff = false;
    bool FFrameEventsOff = false;
    QPoint FDragOffset;
    bool FDestroyed = false;
};

// Finds the devices, runs the capture window modally and frees it; without a
// camera shows the message and returns.
void ShowRecordWindow();
