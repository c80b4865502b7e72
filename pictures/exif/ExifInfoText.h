#pragma once
// Chinese display texts of EXIF values and dates, and the labelled EXIF rows of a
// JPEG or TIFF file for the picture-information panels.
//
// Texts are UTF-16. The string-list forms of the row builders fill the ANSI
// (GBK) TStringList the core library passes and give an ANSI summary; the writer
// forms hand each row to the caller (a list view, say) as UTF-16 text.
//
// Every routine keeps its state on the stack and may run on any thread.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

#include <QString>
#include <functional>

// ---- Value texts ----
QString OrientationText(int Orientation);
// "0 秒", "2.50 秒" above a second, otherwise "1/250 秒" (1 s gives "1/1 秒").
QString ExposureTimeText(double Seconds);
QString FNumberText(double Value);
QString MaxApertureText(double Value);
QString ExposureBiasText(double Value);
QString FocalLengthText(double Value);
QString IsoText(int Iso);
QString WhiteBalanceText(int WhiteBalance);
QString ExposureProgramText(int Program);
QString LightSourceText(int LightSource);
QString MeteringModeText(int Mode);
QString FlashText(int Flash);
QString YCbCrPositionText(int Position);
QString ColorSpaceText(int ColorSpace);
// A version of four characters ("0220") as "2.20".
QString ExifVersionText(const QString &Version);

// ---- Date texts of an EXIF date-time ("2008:05:06 10:20:30") ----
QString ExifDateDashes(const QString &DateTime);      // 2008-05-06 10:20:30
QString ExifDateTimeChinese(const QString &DateTime); // 2008年05月06日10时20分30秒
QString ExifDateOnlyDashes(const QString &DateTime);  // 2008-05-06
QString ExifDateChinese(const QString &DateTime);     // 2008年05月06日

// ---- Files ----
// Whether the image library's parameter read of the file finds EXIF data.
bool FileHasExif(const QString &FileName);
// The EXIF date-time of the file: tag 306, else 36867, else 36868, the first
// of more than 10 characters; false when it has none. A text that is no valid
// date gives the current time.
bool GetExifDateTime(const QString &FileName, TDateTime &Value);

// Receives one labelled row; rows with an empty value are never passed.
using TExifRowWriter = std::function<void(const QString &Label, const QString &Value)>;

// Adds "Label=Value" with the value trimmed; nothing when that is empty.
void AddNameValueLine(TStringList &List, const QString &Label, const QString &Value);

// The EXIF rows of a JPEG file, read with the EXIF reader, and the summary
// "model, f-number, exposure, ISO" on four lines. No rows and an empty summary
// when the file has no EXIF data or lacks the camera make or model.
void GetJpegExifInfo(const QString &FileName, TStringList &List, AnsiString &Summary);
void GetJpegExifInfo(const QString &FileName, const TExifRowWriter &AddRow, QString &Summary);
// The same rows of any file the image library reads (TIFF), from its parameters;
// without EXIF make and model no rows and Summary unchanged.
void GetTiffExifInfo(const QString &FileName, TStringList &List, AnsiString &Summary);
void GetTiffExifInfo(const QString &FileName, const TExifRowWriter &AddRow, QString &Summary);
