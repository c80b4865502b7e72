#pragma once
// Camera RAW files for the rest of the program: loading into a 24-bit bitmap
// (the embedded preview when it is large enough, else a full decode), the
// preview alone for thumbnails, the RAW test, the size, maker and model, and
// the shooting-information lines.
//
// Every routine is one self-contained RAW access through a TRawObject and
// holds SharedWorkLock from before the file is opened until it is closed, so
// one RAW access runs in the whole program at a time. Every failure (no
// decoder, a decoder error, an unreadable or damaged file) gives false or
// empty texts; nothing raises.
#include "codecs/rawobject.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <mutex>

class TBitmap;

// Makes every access to the camera-RAW decoder exclusive.
extern std::recursive_mutex SharedWorkLock;

// Rows a full decode may have (the row table's size).
constexpr int RawMaxRows = 50001;

// Loads the picture. Mode 2 asks for half size whatever RAWHalfView says. On
// success Width and Height hold the picture's full size (GetRawImageSize), or
// the preview's size when a kept preview is wider than 80% of that width.
bool LoadRawToBitmap(TBitmap &Bitmap, const QString &FileName, int Mode, int &Width, int &Height);
// Loads the embedded preview, scaled towards Width x Height, turned by the
// camera's orientation; OutWidth and OutHeight receive the preview's size.
// True when the preview was decoded and is at least Width wide or more than
// Height high, or Width is 500 or more.
bool LoadRawPreviewToBitmap(TBitmap &Bitmap, const QString &FileName, int Width, int Height, int &OutWidth,
                            int &OutHeight);
// The full decode (the last step of LoadRawToBitmap): at half size when Half,
// in the camera's orientation when ExifRotate is on. A decoder whose output
// would be wider than the picture gets the preview instead. Pictures taller
// than RawMaxRows or larger than a bitmap may be are refused before anything
// is allocated.
bool DecodeRawToBitmap(TBitmap &Bitmap, const QString &FileName, bool Half);

bool IsRawFile(const QString &FileName);
bool GetRawImageSize(const QString &FileName, int &Width, int &Height);
// Maker and Model: at most 64 characters each.
bool GetRawMakerModel(const QString &FileName, TRawInfo &Info, AnsiString &Maker, AnsiString &Model,
                      int &FirstWidth, int &FirstHeight, int &SecondWidth, int &SecondHeight);
// The information lines and the short summary; both empty on failure.
void GetRawInfoText(const QString &FileName, TStringList &Lines, AnsiString &Summary);
// "0" up to 0, "%.1f" above 0.25 s, else "1/%d" of the rounded reciprocal.
AnsiString FormatShutterTime(double Seconds);
