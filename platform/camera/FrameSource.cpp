#include "platform/camera/FrameSource.h"

#include <QPainter>
#include <QtGlobal>

#ifdef OVIX_HAVE_QT_MULTIMEDIA
std::vector<TCameraDevice> QtVideoDevices();
std::vector<TAudioDevice> QtAudioDevices();
#endif

namespace {

bool SyntheticWanted()
{
    return qEnvironmentVariable("OVIX_CAMERA").compare(QStringLiteral("synthetic"), Qt::CaseInsensitive) == 0;
}

TCameraProvider DefaultProvider()
{
    if (SyntheticWanted())
        return SyntheticCameraProvider();
#ifdef OVIX_HAVE_QT_MULTIMEDIA
    return {&QtVideoDevices, &QtAudioDevices};
#else
    return {[] { return std::vector<TCameraDevice>(); }, [] { return std::vector<TAudioDevice>(); }};
#endif
}

TCameraProvider &ProviderSlot()
{
    static TCameraProvider Provider = DefaultProvider();
    return Provider;
}

} // namespace

TCameraProvider &CameraProvider()
{
    return ProviderSlot();
}

void SetCameraProvider(const TCameraProvider &Provider)
{
    ProviderSlot() = Provider.VideoDevices ? Provider : DefaultProvider();
    if (!ProviderSlot().AudioDevices)
        ProviderSlot().AudioDevices = [] { return std::vector<TAudioDevice>(); };
}

QStringList TSyntheticCamera::Formats() const
{
    return {QStringLiteral("640 x 480"), QStringLiteral("320 x 240")};
}

QSize TSyntheticCamera::Size() const
{
    return FFormat == 1 ? QSize(320, 240) : QSize(640, 480);
}

bool TSyntheticCamera::Start()
{
    FActive = true;
    return true;
}

void TSyntheticCamera::Stop()
{
    FActive = false;
}

QImage TSyntheticCamera::LatestFrame()
{
    if (!FActive)
        return {};
    const QSize S = Size();
    QImage Image(S, QImage::Format_RGB888);
    const int Shift = (FFrame * 7) % S.width();
    for (int Y = 0; Y < S.height(); ++Y) {
        uchar *Row = Image.scanLine(Y);
        for (int X = 0; X < S.width(); ++X) {
            const int U = (X + Shift) % S.width();
            Row[3 * X] = uchar(255 * U / S.width());
            Row[3 * X + 1] = uchar(255 * Y / S.height());
            Row[3 * X + 2] = uchar(128);
        }
    }
    QPainter Painter(&Image);
    Painter.fillRect(QRect(0, S.height() - 24, S.width(), 24), Qt::black);
    Painter.setPen(Qt::white);
    Painter.drawText(QRect(4, S.height() - 24, S.width() - 8, 24), Qt::AlignVCenter, QString::number(FFrame));
    Painter.end();
    ++FFrame;
    if (OnFrame)
        OnFrame();
    return Image;
}

int64_t TSyntheticCamera::LatestFrameTime() const
{
    return FFrame > 0 ? int64_t(FFrame - 1) * 1000000 / FrameRate() : 0;
}

TCameraProvider SyntheticCameraProvider()
{
    TCameraProvider Provider;
    Provider.VideoDevices = [] {
        return std::vector<TCameraDevice>{
            {QStringLiteral("Ovix 虚拟摄像头"), [] { return std::make_unique<TSyntheticCamera>(); }}};
    };
    Provider.AudioDevices = [] {
        return std::vector<TAudioDevice>{
            {QStringLiteral("Ovix 虚拟麦克风"), [] { return std::make_unique<TSyntheticMicrophone>(); }}};
    };
    return Provider;
}
