#pragma once
// Writes a camera recording with its sound: AVI (Motion JPEG at the frames'
// own size, the sound as PCM in the chosen format, interleaved) or ASF
// (WMV 8 video at 320 x 240 and WMA sound, as media players read them).
// Frames are placed by their capture time: a frame that comes late leaves
// the one before on screen, two frames within one frame time keep the first.
// Over libavformat and libavcodec.
#include "platform/camera/AudioSource.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

enum class TCaptureContainer { Avi, Asf };

class TCaptureWriter {
public:
    TCaptureWriter();
    ~TCaptureWriter();
    TCaptureWriter(const TCaptureWriter &) = delete;
    TCaptureWriter &operator=(const TCaptureWriter &) = delete;

    // Creates (replaces) FileName. FrameSize: the size of the AVI's frames
    // (ASF is always 320 x 240). Sound: the PCM format of the samples that
    // WriteSound gets; null for a file without sound. False (ErrorString says
    // why) when the file or an encoder cannot be set up.
    bool Open(const QString &FileName, TCaptureContainer Container, QSize FrameSize, int FrameRate,
              const TAudioFormat *Sound);
    // A frame captured TimeUs microseconds after the recording started; a frame
    // of another size is fitted in.
    bool WriteFrame(const QImage &Frame, int64_t TimeUs);
    // Interleaved PCM in the format given to Open; sound runs on from the start without gaps.
    bool WriteSound(const QByteArray &Samples);
    // Flushes the encoders and writes the index; false when a write failed.
    bool Close();
    bool IsOpen() const;
    // How far the recording has come, in milliseconds.
    int64_t PositionMs() const;
    int Frames() const;
    // Why the last call failed ("磁盘空间不足" for a full disk).
    QString ErrorString() const;

    // ASF's fixed picture size.
    static constexpr int AsfWidth = 320, AsfHeight = 240;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
