#pragma once
// The video writer of the slides-into-AVI dialog over our RIFF writer: the
// frame size, the compressor the user chooses (full frames or Motion JPEG)
// and frames taken from bitmaps of exactly that size.
#include "platform/avi/AviFile.h"
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

class TAviWriter {
public:
    int Width = 320, Height = 240;
    TAviCodec Codec = TAviCodec::Mjpeg;  // the choice offered first
    int Quality = 75;
    // Asks for the compressor; false when the user cancels. Default: the choice dialog.
    std::function<bool(TAviCodec &Codec, int &Quality)> ChooseCodec;
    // The window the choice dialog belongs to; it opens beside it, never over it.
    QWidget *ParentWindow = nullptr;

    // Takes the target's name; an existing file there is replaced only when
    // CloseFile completes the new one. False when its folder takes no file.
    bool OpenFile(const QString &FileName);
    // 0 ready, 1 failed, 2 the file could not be written, 3 the compressor
    // choice was cancelled.
    int BeginStream(const TBitmap &FirstFrame, int FrameRate);
    // Writes Bitmap as frame Index (gaps become empty frames). False for a
    // bitmap of another size, an index already written or a failed write.
    bool AddFrame(const TBitmap &Bitmap, int Index);
    void CloseStreams();
    // False when no file was written: a write failed, or no frame came (the
    // file is then removed).
    bool CloseFile();
    // Drops an unfinished file; the target stays as it was.
    void DiscardFile();
    int FramesWritten() const { return FAvi.FrameCount(); }
    // Why creating or writing the file failed (a full disk ...); empty when unknown.
    QString ErrorText() const;

private:
    TAviFile FAvi;
    QString FFileName;
    int FError = 0;
    std::vector<uint8_t> FBits;
};

// The compressor choice dialog, beside Owner when given; false when cancelled.
bool ShowAviCodecDialog(TAviCodec &Codec, int &Quality, QWidget *Owner = nullptr);
// Where a window of Size goes beside Owner inside Area without covering it:
// right of it, else left, below, above; when no side has room, the corner of
// Area farthest from Owner.
QPoint PlaceBesideWindow(const QRect &Owner, const QSize &Size, const QRect &Area);
