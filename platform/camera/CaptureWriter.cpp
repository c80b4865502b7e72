#include "platform/camera/CaptureWriter.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

// B.601 RGB to planar 4:2:0; Full: JPEG's full range, else the 16..235 video range.
void RgbToYuv420(const QImage &Rgb, AVFrame *Out, bool Full)
{
    const double Ys = Full ? 1.0 : 219.0 / 255.0, Cs = Full ? 1.0 : 224.0 / 255.0, Yo = Full ? 0 : 16;
    const int W = Rgb.width(), H = Rgb.height();
    for (int Y = 0; Y < H; ++Y) {
        const uchar *Row = Rgb.constScanLine(Y);
        uint8_t *Luma = Out->data[0] + ptrdiff_t(Y) * Out->linesize[0];
        for (int X = 0; X < W; ++X) {
            const uchar *P = Row + 3 * X;
            Luma[X] = uint8_t(std::clamp(std::lround(Yo + Ys * (0.299 * P[0] + 0.587 * P[1] + 0.114 * P[2])), 0L, 255L));
        }
    }
    for (int Y = 0; Y < H / 2; ++Y) {
        const uchar *R0 = Rgb.constScanLine(2 * Y), *R1 = Rgb.constScanLine(2 * Y + 1);
        uint8_t *U = Out->data[1] + ptrdiff_t(Y) * Out->linesize[1];
        uint8_t *V = Out->data[2] + ptrdiff_t(Y) * Out->linesize[2];
        for (int X = 0; X < W / 2; ++X) {
            double C[3];
            for (int K = 0; K < 3; ++K)
                C[K] = (R0[6 * X + K] + R0[6 * X + 3 + K] + R1[6 * X + K] + R1[6 * X + 3 + K]) / 4.0;
            U[X] = uint8_t(std::clamp(std::lround(128 + Cs * (-0.168736 * C[0] - 0.331264 * C[1] + 0.5 * C[2])), 0L, 255L));
            V[X] = uint8_t(std::clamp(std::lround(128 + Cs * (0.5 * C[0] - 0.418688 * C[1] - 0.081312 * C[2])), 0L, 255L));
        }
    }
}

} // namespace

struct TCaptureWriter::TImpl {
    AVFormatContext *Fmt = nullptr;
    AVCodecContext *Video = nullptr, *Audio = nullptr;
    AVStream *VideoStream = nullptr, *AudioStream = nullptr;
    AVFrame *Picture = nullptr;
    AVPacket *Packet = nullptr;
    TCaptureContainer Container = TCaptureContainer::Avi;
    int Rate = 10;
    TAudioFormat Sound;
    bool HasSound = false;
    QByteArray Pending;      // sound short of a whole encoder frame
    int SoundFrame = 0;      // samples per encoder frame
    int64_t SoundSamples = 0;
    int64_t LastPts = -1, LastUs = 0;
    int Frames = 0;
    bool HeaderWritten = false, Failed = false;
    QString Error;

    ~TImpl() { Free(); }

    bool Fail(int Code)
    {
        if (!Failed)
            Error = Code == AVERROR(ENOSPC) ? QStringLiteral("磁盘空间不足") : QStringLiteral("无法写入文件");
        Failed = true;
        return false;
    }

    bool Encode(AVCodecContext *Ctx, AVStream *Stream, const AVFrame *Frame)
    {
        int R = avcodec_send_frame(Ctx, Frame);
        if (R < 0 && R != AVERROR_EOF)
            return Fail(R);
        for (;;) {
            R = avcodec_receive_packet(Ctx, Packet);
            if (R == AVERROR(EAGAIN) || R == AVERROR_EOF)
                return true;
            if (R < 0)
                return Fail(R);
            av_packet_rescale_ts(Packet, Ctx->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            R = av_interleaved_write_frame(Fmt, Packet);
            if (R < 0)
                return Fail(R);
        }
    }

    // Count whole frames of Data (interleaved PCM of Sound) to the sound encoder.
    bool EncodeSound(const char *Data, int Count)
    {
        AVFrame *F = av_frame_alloc();
        F->nb_samples = Count;
        F->format = Audio->sample_fmt;
        F->sample_rate = Audio->sample_rate;
        av_channel_layout_copy(&F->ch_layout, &Audio->ch_layout);
        if (av_frame_get_buffer(F, 0) < 0) {
            av_frame_free(&F);
            Error = QStringLiteral("内存不足");
            Failed = true;
            return false;
        }
        const int Channels = Sound.Channels;
        if (Audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            for (int C = 0; C < Channels; ++C) {
                auto *Out = reinterpret_cast<float *>(F->data[C]);
                for (int I = 0; I < Count; ++I) {
                    const int K = I * Channels + C;
                    if (Sound.Bits == 8) {
                        Out[I] = (uint8_t(Data[K]) - 128) / 128.0f;
                    } else {
                        int16_t S;
                        std::memcpy(&S, Data + 2 * K, 2);
                        Out[I] = S / 32768.0f;
                    }
                }
            }
        } else {
            std::memcpy(F->data[0], Data, size_t(Count) * size_t(Sound.BytesPerFrame()));
        }
        F->pts = SoundSamples;
        SoundSamples += Count;
        const bool Ok = Encode(Audio, AudioStream, F);
        av_frame_free(&F);
        return Ok;
    }

    void Free()
    {
        if (Fmt && Fmt->pb)
            avio_closep(&Fmt->pb);
        avformat_free_context(Fmt);
        Fmt = nullptr;
        avcodec_free_context(&Video);
        avcodec_free_context(&Audio);
        av_frame_free(&Picture);
        av_packet_free(&Packet);
        VideoStream = AudioStream = nullptr;
    }
};

TCaptureWriter::TCaptureWriter() : FImpl(std::make_unique<TImpl>()) {}

TCaptureWriter::~TCaptureWriter()
{
    if (IsOpen())
        Close();
}

bool TCaptureWriter::Open(const QString &FileName, TCaptureContainer Container, QSize FrameSize, int FrameRate,
                          const TAudioFormat *Sound)
{
    if (IsOpen())
        Close();
    FImpl = std::make_unique<TImpl>();
    TImpl &D = *FImpl;
    D.Container = Container;
    D.Rate = std::clamp(FrameRate, 1, 120);
    const bool Avi = Container == TCaptureContainer::Avi;
    auto SetupFailed = [&](const QString &Why) {
        D.Error = Why;
        const bool Created = D.Fmt && D.Fmt->pb;
        D.Free();
        if (Created)
            QFile::remove(FileName);
        return false;
    };
    const QByteArray Path = QFile::encodeName(FileName);
    if (avformat_alloc_output_context2(&D.Fmt, nullptr, Avi ? "avi" : "asf", Path.constData()) < 0 || !D.Fmt)
        return SetupFailed(QStringLiteral("无法创建视频文件"));
    D.Packet = av_packet_alloc();

    // Picture.
    const AVCodec *VideoCodec = avcodec_find_encoder(Avi ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_WMV2);
    if (!VideoCodec)
        return SetupFailed(QStringLiteral("没有视频编码器"));
    const QSize Size = Avi ? QSize(std::max(2, FrameSize.width() & ~1), std::max(2, FrameSize.height() & ~1))
                           : QSize(AsfWidth, AsfHeight);
    D.VideoStream = avformat_new_stream(D.Fmt, nullptr);
    D.Video = avcodec_alloc_context3(VideoCodec);
    D.Video->width = Size.width();
    D.Video->height = Size.height();
    // Frame times count in frames; WMV's header holds at most 31 frames a second.
    if (!Avi)
        D.Rate = std::min(D.Rate, 30);
    D.Video->time_base = AVRational{1, D.Rate};
    D.Video->framerate = AVRational{D.Rate, 1};
    if (Avi) {
        D.Video->pix_fmt = AV_PIX_FMT_YUVJ420P;
        D.Video->color_range = AVCOL_RANGE_JPEG;
        D.Video->flags |= AV_CODEC_FLAG_QSCALE;
        D.Video->global_quality = FF_QP2LAMBDA * 3;
    } else {
        D.Video->pix_fmt = AV_PIX_FMT_YUV420P;
        D.Video->bit_rate = 1000000;
        D.Video->gop_size = 2 * D.Rate;
        D.Video->max_b_frames = 0;
    }
    if (D.Fmt->oformat->flags & AVFMT_GLOBALHEADER)
        D.Video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(D.Video, VideoCodec, nullptr) < 0 ||
        avcodec_parameters_from_context(D.VideoStream->codecpar, D.Video) < 0)
        return SetupFailed(QStringLiteral("无法打开视频编码器"));
    D.VideoStream->time_base = D.Video->time_base;
    D.Picture = av_frame_alloc();
    D.Picture->format = D.Video->pix_fmt;
    D.Picture->width = Size.width();
    D.Picture->height = Size.height();
    if (av_frame_get_buffer(D.Picture, 0) < 0)
        return SetupFailed(QStringLiteral("内存不足"));

    // Sound.
    if (Sound && Sound->SampleRate > 0 && Sound->Channels > 0 && (Sound->Bits == 8 || Sound->Bits == 16)) {
        D.Sound = *Sound;
        D.HasSound = true;
        const AVCodecID Id = !Avi ? AV_CODEC_ID_WMAV2 : Sound->Bits == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
        const AVCodec *SoundCodec = avcodec_find_encoder(Id);
        if (!SoundCodec)
            return SetupFailed(QStringLiteral("没有音频编码器"));
        D.AudioStream = avformat_new_stream(D.Fmt, nullptr);
        D.Audio = avcodec_alloc_context3(SoundCodec);
        D.Audio->sample_rate = Sound->SampleRate;
        av_channel_layout_default(&D.Audio->ch_layout, Sound->Channels);
        D.Audio->time_base = AVRational{1, Sound->SampleRate};
        D.Audio->sample_fmt = !Avi ? AV_SAMPLE_FMT_FLTP : Sound->Bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        if (!Avi)
            D.Audio->bit_rate = Sound->Channels > 1 ? 128000 : 64000;
        if (D.Fmt->oformat->flags & AVFMT_GLOBALHEADER)
            D.Audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(D.Audio, SoundCodec, nullptr) < 0 ||
            avcodec_parameters_from_context(D.AudioStream->codecpar, D.Audio) < 0)
            return SetupFailed(QStringLiteral("无法打开音频编码器"));
        D.AudioStream->time_base = D.Audio->time_base;
        D.SoundFrame = D.Audio->frame_size > 0 ? D.Audio->frame_size : std::max(1, Sound->SampleRate / 10);
    }

    const int R = avio_open(&D.Fmt->pb, Path.constData(), AVIO_FLAG_WRITE);
    if (R < 0) {
        D.Fail(R);
        D.Free();
        D.Error = QStringLiteral("无法创建视频文件");
        return false;
    }
    if (avformat_write_header(D.Fmt, nullptr) < 0)
        return SetupFailed(QStringLiteral("无法写入文件"));
    D.HeaderWritten = true;
    return true;
}

bool TCaptureWriter::IsOpen() const
{
    return FImpl->Fmt != nullptr;
}

bool TCaptureWriter::WriteFrame(const QImage &Frame, int64_t TimeUs)
{
    TImpl &D = *FImpl;
    if (!D.Fmt || D.Failed || Frame.isNull())
        return false;
    TimeUs = std::max<int64_t>(0, TimeUs);
    const int64_t Pts = (TimeUs * D.Rate + 500000) / 1000000;
    if (Pts <= D.LastPts)
        return true; // the same frame time as the frame before: it stays
    const QSize Size(D.Video->width, D.Video->height);
    QImage Rgb = Frame.convertToFormat(QImage::Format_RGB888);
    if (Rgb.size() != Size) {
        QImage Fitted(Size, QImage::Format_RGB888);
        Fitted.fill(Qt::black);
        const QImage Scaled = Rgb.scaled(Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter Painter(&Fitted);
        Painter.drawImage((Size.width() - Scaled.width()) / 2, (Size.height() - Scaled.height()) / 2, Scaled);
        Painter.end();
        Rgb = Fitted;
    }
    if (av_frame_make_writable(D.Picture) < 0)
        return D.Fail(AVERROR(ENOMEM));
    RgbToYuv420(Rgb, D.Picture, D.Container == TCaptureContainer::Avi);
    D.Picture->pts = Pts;
    if (!D.Encode(D.Video, D.VideoStream, D.Picture))
        return false;
    D.LastPts = Pts;
    D.LastUs = TimeUs;
    ++D.Frames;
    return true;
}

bool TCaptureWriter::WriteSound(const QByteArray &Samples)
{
    TImpl &D = *FImpl;
    if (!D.Fmt || D.Failed)
        return false;
    if (!D.HasSound)
        return true;
    D.Pending += Samples;
    const int Bytes = D.SoundFrame * D.Sound.BytesPerFrame();
    qsizetype Done = 0;
    while (D.Pending.size() - Done >= Bytes) {
        if (!D.EncodeSound(D.Pending.constData() + Done, D.SoundFrame))
            return false;
        Done += Bytes;
    }
    D.Pending.remove(0, Done);
    return true;
}

bool TCaptureWriter::Close()
{
    TImpl &D = *FImpl;
    if (!D.Fmt)
        return false;
    if (D.HasSound && !D.Failed) {
        const int Left = int(D.Pending.size() / D.Sound.BytesPerFrame());
        if (Left > 0) {
            // An encoder with fixed frames gets the last one filled with silence.
            if (!(D.Audio->codec->capabilities &
                  (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME)))
                D.Pending.append(QByteArray((D.SoundFrame - Left) * D.Sound.BytesPerFrame(),
                                            D.Sound.Bits == 8 ? char(128) : char(0)));
            D.EncodeSound(D.Pending.constData(), int(D.Pending.size() / D.Sound.BytesPerFrame()));
        }
        D.Pending.clear();
        if (!D.Failed)
            D.Encode(D.Audio, D.AudioStream, nullptr);
    }
    if (!D.Failed)
        D.Encode(D.Video, D.VideoStream, nullptr);
    if (D.HeaderWritten) {
        const int R = av_write_trailer(D.Fmt);
        if (R < 0)
            D.Fail(R);
    }
    if (D.Fmt->pb && D.Fmt->pb->error < 0)
        D.Fail(D.Fmt->pb->error);
    if (D.Fmt->pb && avio_closep(&D.Fmt->pb) < 0)
        D.Fail(AVERROR(EIO));
    const bool Ok = !D.Failed;
    D.Free();
    return Ok;
}

int64_t TCaptureWriter::PositionMs() const
{
    const TImpl &D = *FImpl;
    int64_t Ms = D.LastUs / 1000;
    if (D.HasSound && D.Sound.SampleRate > 0)
        Ms = std::max<int64_t>(Ms, (D.SoundSamples + D.Pending.size() / D.Sound.BytesPerFrame()) * 1000 / D.Sound.SampleRate);
    return Ms;
}

int TCaptureWriter::Frames() const
{
    return FImpl->Frames;
}

QString TCaptureWriter::ErrorString() const
{
    return FImpl->Error;
}
