#pragma once
// Sound input for the capture window: the audio input devices, each with the
// PCM formats it offers and its input lines, and a source that hands over
// the samples captured since it was last asked. Devices come from Qt
// Multimedia; a synthetic microphone stands in for tests and machines
// without sound. Main thread only.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Interleaved PCM: 16-bit signed or 8-bit unsigned samples.
struct TAudioFormat {
    int SampleRate = 44100;
    int Channels = 2;
    int Bits = 16;
    int BytesPerFrame() const { return Channels * Bits / 8; }
    // "PCM: 44100 Hz, 16 位, 立体声"
    QString Description() const;
    bool operator==(const TAudioFormat &) const = default;
};

// A line the device records from; Enabled: switched on in the mixer.
struct TAudioInputLine {
    QString Name;
    bool Enabled = false;
};

class TAudioSource {
public:
    virtual ~TAudioSource() = default;
    // The formats the device offers, its preferred one first.
    virtual std::vector<TAudioFormat> Formats() const = 0;
    virtual std::vector<TAudioInputLine> InputLines() const = 0;
    // Choices for the next Start: an index in Formats (-1: the first) and in
    // InputLines (-1: leave the lines as they are).
    virtual void SelectFormat(int Index) = 0;
    virtual void SelectLine(int Index) = 0;
    virtual TAudioFormat Format() const = 0;
    // Starts capturing; false (ErrorString says why) when the device cannot record.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The samples captured since Start or the previous Read, whole frames of Format.
    virtual QByteArray Read() = 0;
    // Empty while the device works; otherwise why it stopped (device lost).
    virtual QString ErrorString() const = 0;
};

struct TAudioDevice {
    QString Name;
    std::function<std::unique_ptr<TAudioSource>()> Open;
};

// The input line the device should record from: the first whose name holds
// "microphone" (any case) or "麦克风", or that is switched on; -1 when none.
int ChooseInputLine(const std::vector<TAudioInputLine> &Lines);

// A microphone that plays a 440 Hz tone. Each Read delivers the next 100 ms,
// so tests need no timer. Formats: 44100 Hz 16-bit stereo, 22050 Hz 16-bit
// mono, 8000 Hz 8-bit mono; lines "Line In", "Microphone" (tests replace them).
class TSyntheticMicrophone : public TAudioSource {
public:
    std::vector<TAudioFormat> Formats() const override;
    std::vector<TAudioInputLine> InputLines() const override { return Lines; }
    void SelectFormat(int Index) override { FFormat = Index; }
    void SelectLine(int Index) override { FLine = Index; }
    TAudioFormat Format() const override;
    bool Start() override;
    void Stop() override { FActive = false; }
    QByteArray Read() override;
    QString ErrorString() const override { return FError; }

    int SelectedLine() const { return FLine; }
    bool Active() const { return FActive; }
    std::vector<TAudioInputLine> Lines{{QStringLiteral("Line In"), false}, {QStringLiteral("Microphone"), false}};
    // After this many reads the device is gone (-1: never).
    int LoseAfterReads = -1;

private:
    int FFormat = -1, FLine = -1;
    bool FActive = false;
    int FReads = 0;
    int64_t FSamples = 0;
    QString FError;
};
