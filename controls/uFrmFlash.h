#pragma once
// TFrameFlash: the movie frame of the preview and the view window, with its
// control bar (menu, play, pause, stop, capture, volume, position) and popup
// menu. No Flash player exists on this system: the frame holds no player, so
// a movie asked for is named in the frame with the notice that it cannot play,
// it reports no frames, and every player command does nothing.
#include "platform/rtl/AnsiString.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QTimer;
class QToolButton;

// The wave-out volume of device 0 as a percentage (0 to 100, truncated).
int GetWaveVolume();
// Sets both channels of device 0 to Percent (0 to 100).
void SetWaveVolume(int Percent);

class TFrameFlash : public QWidget {
public:
    explicit TFrameFlash(QWidget *Parent = nullptr);
    ~TFrameFlash() override;

    void PlayMovie(const AnsiString &FileName, bool Visible);
    void StopMovie(bool Visible);
    void FocusMovie(bool FocusFrame);
    // No player can be made here.
    bool HasPlayer() const { return false; }
    // Frames of the loaded movie: none without a player.
    int TotalFrames() const { return 0; }
    bool Playing() const { return false; }

    // Handlers of the bar and the popup menu.
    void BtnPlayFlashClick();
    void BtnPauseFlashClick();
    void BtnStopFlashClick();
    void TrackBar1Change();
    void BtnFlashMenuClick();
    void NViewZoomInClick(QAction *Sender);
    void NQualityBestClick(QAction *Sender);
    void NSelBgClick();
    void NCancelBgClick();
    void VolImgMouseDown(Qt::MouseButton Button, int X);
    void VolLblMouseDown(Qt::MouseButton Button, int X);
    void BtnFlashCaptureClick();
    void ShowPosition();

    AnsiString MovieFile;
    bool Active = false;
    QTimer *PositionTimer = nullptr;

    QWidget *PanelProgress = nullptr, *PanelFlashControl = nullptr, *PanelVolume = nullptr;
    QToolButton *BtnFlashMenu = nullptr, *BtnPlayFlash = nullptr, *BtnPauseFlash = nullptr,
                *BtnStopFlash = nullptr, *BtnFlashCapture = nullptr;
    QLabel *VolImg = nullptr, *VolLbl = nullptr;
    QSlider *TrackBar1 = nullptr;
    QLabel *LabelNoPlayer = nullptr;
    QMenu *PopFlash = nullptr;
    QAction *N1 = nullptr, *N9 = nullptr, *N2 = nullptr, *N3 = nullptr, *NViewZoomIn = nullptr,
            *nViewOut = nullptr, *NViewFitScr = nullptr, *NViewStretch = nullptr, *NQualityBest = nullptr,
            *NQualityGood = nullptr, *NNQualityNormal = nullptr, *NSelBg = nullptr, *NCancelBg = nullptr,
            *NExit = nullptr;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetVolumeMark(int Left);
};
