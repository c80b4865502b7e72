#pragma once
// The fast JPEG path: measuring, decoding and encoding JPEG files on 24-bit
// platform bitmaps without the parameter machinery of the codec framework.
// Decoding can scale by 1/2, 1/4 or 1/8 inside the decoder (only the DCT
// coefficients needed are used), which makes thumbnails and previews of
// large photos cheap. Files this path refuses (other channel counts, damage,
// early end) are for the general codec (jpegcodec.h), which gives the same
// pixels for what this path takes.
//
// Every call works on its own decoder or encoder and may run on any thread,
// on a bitmap that thread owns.
#include <QString>
#include <atomic>

class TBitmap;

// Colour codes of IjlGetJpegColor.
enum : int {
    jccRGB = 1,       // three channels stored as red, green, blue
    jccYCbCr = 3,     // three channels, luminance and chrominance
    jccGrey = 4,
    jccFourChannel = 6, // YCCK or CMYK
    jccOther = 255,
};

// Width and height from the file's header. False for a missing, unreadable or
// non-JPEG file (Width and Height are then 0 unless the frame was reached).
bool IjlGetJpegSize(const QString &FileName, int &Width, int &Height);
// The file's colour code (above), -1 when its header cannot be read.
int IjlGetJpegColor(const QString &FileName);

// Decodes a JPEG of one, three or four channels into Bitmap (made pf24bit,
// B,G,R; grey as three equal channels, CMYK and YCCK through the program's
// CMYK conversion, as the general codec shows them) at Scale 0
// full, 1 half, 2 quarter, 3 eighth (any other value: full); the size is the
// JPEG's divided by 2, 4 or 8, rounded up. Results: 0 decoded; -1 failure
// (missing file, not a JPEG, damaged or cut short, including data the
// decoder filled in or damage after the last row: the bitmap may hold the
// rows done, and once decoding began its LoadFacts.Incomplete is set, clear
// after a whole decode); -2 a frame more than a bitmap may hold at this scale
// or more than the decoder may keep (a progressive frame is kept whole,
// whatever its channels); 5 files of another channel count.
// -2 and 5 are not decoded and leave the bitmap alone. Platform
// exceptions (a bitmap that cannot be had) reach the caller. Once Cancel is
// set the decode stops between rows (-1).
int IjlLoadJpegScaled(TBitmap &Bitmap, const QString &FileName, int Scale,
                      const std::atomic<bool> *Cancel = nullptr);
// The same, but every exception gives -1.
int IjlLoadJpegScaledSafe(TBitmap &Bitmap, const QString &FileName, int Scale,
                          const std::atomic<bool> *Cancel = nullptr);

// Writes Bitmap (made pf24bit first) as a YCbCr JPEG of Quality 1 to 100;
// Subsample halves the chrominance both ways, otherwise it keeps full
// resolution. The file is replaced only once it was written whole. True on
// success; never raises.
bool IjlSaveBitmapToJpeg(TBitmap &Bitmap, const QString &FileName, int Quality, bool Subsample);
