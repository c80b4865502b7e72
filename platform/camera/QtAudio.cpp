// Microphones through Qt Multimedia: an audio source per device whose pushed
// samples are kept until the next Read. Qt offers no mixer lines, so each
// device is its own single, switched-on input line.
#include "platform/camera/AudioSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

namespace {

QAudioFormat ToQt(const TAudioFormat &F)
{
    QAudioFormat Format;
    Format.setSampleRate(F.SampleRate);
    Format.setChannelCount(F.Channels);
    Format.setSampleFormat(F.Bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return Format;
}

class TQtMicrophone : public TAudioSource {
public:
    explicit TQtMicrophone(const QAudioDevice &Device) : FDevice(Device) {}
    ~TQtMicrophone() override { Stop(); }

    std::vector<TAudioFormat> Formats() const override
    {
        std::vector<TAudioFormat> List;
        auto Add = [&](const TAudioFormat &F) {
            if (F.SampleRate < FDevice.minimumSampleRate() || F.SampleRate > FDevice.maximumSampleRate() ||
                F.Channels < FDevice.minimumChannelCount() || F.Channels > FDevice.maximumChannelCount() ||
                F.Channels > 2 || !FDevice.supportedSampleFormats().contains(ToQt(F).sampleFormat()))
                return;
            for (const TAudioFormat &Old : List)
                if (Old == F)
                    return;
            List.push_back(F);
        };
        const QAudioFormat Preferred = FDevice.preferredFormat();
        Add({Preferred.sampleRate(), Preferred.channelCount(), 16});
        for (const int Rate : {48000, 44100, 22050, 11025, 8000})
            for (const int Channels : {2, 1})
                for (const int Bits : {16, 8})
                    Add({Rate, Channels, Bits});
        return List;
    }
    std::vector<TAudioInputLine> InputLines() const override { return {{FDevice.description(), true}}; }
    void SelectFormat(int Index) override { FFormat = Index; }
    void SelectLine(int) override {}
    TAudioFormat Format() const override
    {
        const auto List = Formats();
        if (List.empty())
            return {};
        return FFormat >= 0 && FFormat < int(List.size()) ? List[size_t(FFormat)] : List.front();
    }
    bool Start() override
    {
        Stop();
        FError.clear();
        const TAudioFormat F = Format();
        if (!FDevice.isFormatSupported(ToQt(F))) {
            FError = QStringLiteral("音频设备不支持所选格式");
            return false;
        }
        FSource = std::make_unique<QAudioSource>(FDevice, ToQt(F));
        FSource->setBufferSize(F.SampleRate * F.BytesPerFrame()); // one second
        FInput = FSource->start();
        if (!FInput || FSource->error() != QAudio::NoError) {
            FError = QStringLiteral("无法打开音频设备");
            Stop();
            return false;
        }
        FBytesPerFrame = F.BytesPerFrame();
        return true;
    }
    void Stop() override
    {
        if (FSource)
            FSource->stop();
        FSource.reset();
        FInput = nullptr;
        FPending.clear();
    }
    QByteArray Read() override
    {
        if (!FSource)
            return {};
        if (FInput)
            FPending += FInput->readAll();
        // Whole frames only; a split frame waits for its rest.
        const qsizetype Whole = FPending.size() / FBytesPerFrame * FBytesPerFrame;
        QByteArray Out = FPending.left(Whole);
        FPending.remove(0, Whole);
        const QAudio::Error Error = FSource->error();
        if ((Error != QAudio::NoError && Error != QAudio::UnderrunError) ||
            !QMediaDevices::audioInputs().contains(FDevice)) {
            FError = QStringLiteral("音频设备已断开");
            Stop();
        }
        return Out;
    }
    QString ErrorString() const override { return FError; }

private:
    QAudioDevice FDevice;
    int FFormat = -1;
    std::unique_ptr<QAudioSource> FSource;
    QIODevice *FInput = nullptr;
    QByteArray FPending;
    int FBytesPerFrame = 1;
    QString FError;
};

} // namespace

std::vector<TAudioDevice> QtAudioDevices()
{
    std::vector<TAudioDevice> Devices;
    for (const QAudioDevice &Device : QMediaDevices::audioInputs())
        Devices.push_back({Device.description(), [Device] { return std::make_unique<TQtMicrophone>(Device); }});
    return Devices;
}
