// Cameras through Qt Multimedia: a capture session with a video sink that
// keeps the newest frame.
#include "platform/camera/FrameSource.h"

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>

namespace {

class TQtCamera : public TFrameSource {
public:
    explicit TQtCamera(const QCameraDevice &Device) : FDevice(Device)
    {
        FSession.setVideoSink(&FSink);
        QObject::connect(&FSink, &QVideoSink::videoFrameChanged, &FSink, [this](const QVideoFrame &Frame) {
            FFrame = Frame;
            FFrameTime = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
            if (OnFrame)
                OnFrame();
        });
    }
    ~TQtCamera() override { Stop(); }
    QStringList Formats() const override
    {
        QStringList List;
        for (const QCameraFormat &F : FDevice.videoFormats())
            List << QStringLiteral("%1 x %2, %3 fps")
                        .arg(F.resolution().width())
                        .arg(F.resolution().height())
                        .arg(qRound(F.maxFrameRate()));
        return List;
    }
    void SelectFormat(int Index) override { FFormat = Index; }
    bool Start() override
    {
        Stop();
        FCamera = std::make_unique<QCamera>(FDevice);
        const auto Formats = FDevice.videoFormats();
        if (FFormat >= 0 && FFormat < Formats.size())
            FCamera->setCameraFormat(Formats[FFormat]);
        FSession.setCamera(FCamera.get());
        FCamera->start();
        return FCamera->isActive() || FCamera->error() == QCamera::NoError;
    }
    void Stop() override
    {
        if (!FCamera)
            return;
        FCamera->stop();
        FSession.setCamera(nullptr);
        FCamera.reset();
        FFrame = QVideoFrame();
    }
    bool Active() const override { return FCamera && FCamera->isActive(); }
    QImage LatestFrame() override
    {
        if (!FFrame.isValid())
            return {};
        return FFrame.toImage().convertToFormat(QImage::Format_RGB888);
    }
    int64_t LatestFrameTime() const override { return FFrameTime; }
    int FrameRate() const override
    {
        const auto Formats = FDevice.videoFormats();
        if (FFormat >= 0 && FFormat < Formats.size())
            return std::max(1, qRound(Formats[FFormat].maxFrameRate()));
        return 15;
    }

private:
    QCameraDevice FDevice;
    int FFormat = -1;
    QMediaCaptureSession FSession;
    QVideoSink FSink;
    std::unique_ptr<QCamera> FCamera;
    QVideoFrame FFrame;
    int64_t FFrameTime = 0;
};

} // namespace

std::vector<TCameraDevice> QtVideoDevices()
{
    std::vector<TCameraDevice> Devices;
    for (const QCameraDevice &Device : QMediaDevices::videoInputs())
        Devices.push_back({Device.description(), [Device] { return std::make_unique<TQtCamera>(Device); }});
    return Devices;
}
