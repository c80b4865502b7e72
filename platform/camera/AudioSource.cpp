#include "platform/camera/AudioSource.h"

#include <cmath>
#include <cstring>

QString TAudioFormat::Description() const
{
    return QStringLiteral("PCM: %1 Hz, %2 位, %3")
        .arg(SampleRate)
        .arg(Bits)
        .arg(Channels == 1   ? QStringLiteral("单声道")
             : Channels == 2 ? QStringLiteral("立体声")
                             : QStringLiteral("%1 声道").arg(Channels));
}

int ChooseInputLine(const std::vector<TAudioInputLine> &Lines)
{
    for (size_t I = 0; I < Lines.size(); ++I) {
        const QString &Name = Lines[I].Name;
        if (Name.toLower().contains(QStringLiteral("microphone")) || Name.contains(QStringLiteral("麦克风")) ||
            Lines[I].Enabled)
            return int(I);
    }
    return -1;
}

std::vector<TAudioFormat> TSyntheticMicrophone::Formats() const
{
    return {{44100, 2, 16}, {22050, 1, 16}, {8000, 1, 8}};
}

TAudioFormat TSyntheticMicrophone::Format() const
{
    const auto List = Formats();
    return FFormat >= 0 && FFormat < int(List.size()) ? List[size_t(FFormat)] : List.front();
}

bool TSyntheticMicrophone::Start()
{
    if (!FError.isEmpty())
        return false;
    FActive = true;
    FSamples = 0;
    return true;
}

QByteArray TSyntheticMicrophone::Read()
{
    if (!FActive)
        return {};
    if (LoseAfterReads >= 0 && FReads >= LoseAfterReads) {
        FActive = false;
        FError = QStringLiteral("音频设备已断开");
        return {};
    }
    ++FReads;
    const TAudioFormat F = Format();
    const int Frames = F.SampleRate / 10;
    QByteArray Data(Frames * F.BytesPerFrame(), Qt::Uninitialized);
    auto *Out = reinterpret_cast<uint8_t *>(Data.data());
    for (int I = 0; I < Frames; ++I, ++FSamples) {
        const double V = 0.5 * std::sin(2 * M_PI * 440.0 * double(FSamples) / F.SampleRate);
        for (int C = 0; C < F.Channels; ++C) {
            if (F.Bits == 8) {
                *Out++ = uint8_t(128 + std::lround(V * 127));
            } else {
                const int16_t S = int16_t(std::lround(V * 32767));
                std::memcpy(Out, &S, 2);
                Out += 2;
            }
        }
    }
    return Data;
}
