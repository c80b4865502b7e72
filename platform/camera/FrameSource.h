#pragma once
// Camera access for the capture window: a list of video and audio input
// devices and, per video device, a frame source that keeps the latest frame.
// Devices come from Qt Multimedia when it is built in; the environment
// variable OVIX_CAMERA=synthetic (or SetCameraProvider) puts a synthetic
// camera in their place, so the window runs where no camera exists.
// Main thread only.
#include "platform/camera/AudioSource.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TFrameSource {
public:
    virtual ~TFrameSource() = default;
    // Descriptions of the picture formats the device offers ("640 x 480, 30 fps").
    virtual QStringList Formats() const = 0;
    // Chooses the format for the next Start (-1: the device's default).
    virtual void SelectFormat(int Index) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    // The newest frame, 24-bit; null when none has arrived yet.
    virtual QImage LatestFrame() = 0;
    // When the frame LatestFrame returned was captured, in microseconds on
    // the source's own steady clock.
    virtual int64_t LatestFrameTime() const = 0;
    // Frames per second of the chosen format (for recordings).
    virtual int FrameRate() const { return 15; }
    // Called on each new frame while active (may be unset).
    std::function<void()> OnFrame;
};

struct TCameraDevice {
    QString Name;
    std::function<std::unique_ptr<TFrameSource>()> Open;
};

// What the machine offers; the provider can be replaced (tests).
struct TCameraProvider {
    std::function<std::vector<TCameraDevice>()> VideoDevices;
    std::function<std::vector<TAudioDevice>()> AudioDevices;
};
TCameraProvider &CameraProvider();
// Replaces the provider; an empty one restores the default.
void SetCameraProvider(const TCameraProvider &Provider);

// A camera that draws a moving test picture: a colour ramp with a frame
// counter bar. Each LatestFrame call draws the next frame, so tests need no
// timer; frame n is stamped n / FrameRate seconds. Formats: "640 x 480" and
// "320 x 240".
class TSyntheticCamera : public TFrameSource {
public:
    QStringList Formats() const override;
    void SelectFormat(int Index) override { FFormat = Index; }
    bool Start() override;
    void Stop() override;
    bool Active() const override { return FActive; }
    QImage LatestFrame() override;
    int64_t LatestFrameTime() const override;
    int FrameRate() const override { return 10; }
    QSize Size() const;
    int Frames() const { return FFrame; }

private:
    int FFormat = 0;
    int FFrame = 0;
    bool FActive = false;
};

// The synthetic provider: one video device "Ovix 虚拟摄像头" and one
// synthetic microphone "Ovix 虚拟麦克风".
TCameraProvider SyntheticCameraProvider();
