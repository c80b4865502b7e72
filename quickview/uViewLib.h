#pragma once
// The quick viewer's binding of the shared dialogs module and its picture
// helpers: loading one frame at full size or fitted to a box with the
// cheapest decode that suffices, the EXIF rows, lossless JPEG turns and the
// small version helpers. The loaders sit on the program's picture loader
// (core/uZyImageLoad.h) and never raise; they may run on worker threads on
// bitmaps the caller owns. The module wrappers run on the main thread.
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// ---- module binding ----

extern const QString ViewLibMissingText; // "无法加载库组件，请检查是否正常安装Ovix！"
// Loads "dll/<DllName>" under the program folder once and registers the
// program's folders with it; on failure shows ErrorText (unless empty).
bool LoadOvixLib(const QString &ErrorText, const char *DllName);
int CallPromptSave(const AnsiString &Caption, const AnsiString &Text, int Mode);
// Asks only while WheelAct is 2 or DblAct is 3; otherwise the module is not loaded.
void CallPromptWheelAct(int &WheelAct, int &DblAct, int &ClickAct);
int CallShowPrompt(const AnsiString &Caption, const AnsiString &Text, int PromptId, int Kind);
// No message when the module is missing.
void CallShowAbout(int Reserved, const AnsiString &TitleSuffix, const AnsiString &Version);
// The slideshow over Files (as ANSI-safe paths); the index in Files of the picture it showed last, -1 when none.
int CallMySlideShow(const QStringList &Files, const QString &StartFile);

// ---- pictures ----

// One frame at a scale (1 full, 2 half, 3 quarter, 4 eighth) as 24 bits per
// pixel. Width and Height get the full size before any scaling. True when a
// picture of non-zero size was loaded; on failure FrameCount is 0.
bool LoadPictureFull(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount, int &Width,
                     int &Height, int Scale);
// The cheapest picture that fills the box: an EXIF thumbnail for small boxes,
// a JPEG decoded at the strongest reduction that still covers the box, a RAW
// or TIFF preview, a PNG shrunk row by row as it is decoded; Width and Height
// get the full size. A load whose Cancel becomes set may end early (false).
bool LoadPictureFitted(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &FrameIndex,
                       int &FrameCount, int &Width, int &Height, const std::atomic<bool> *Cancel = nullptr);
// The same into a bitmap of the caller's (made when null); for a box larger
// than a thumbnail the picture decoded at start (core/uStartPicture.h) is
// taken over as it is, never copied.
bool LoadPictureFitted(std::unique_ptr<TBitmap> &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight,
                       int &FrameIndex, int &FrameCount, int &Width, int &Height,
                       const std::atomic<bool> *Cancel = nullptr);
// The program's saver (core/uZyImageSave.h); the viewer's JPEGs carry the
// program's name as their EXIF Software text (set at start, ViewerSoftwareName),
// so its loader knows them as stored upright.
extern const char *const ViewerSoftwareName;
// PixelsTurned: the picture was turned or mirrored since it was read from SourceFile.
bool SaveViewerPicture(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile,
                       int BitDepthCode, int DpiX, int DpiY, bool PixelsTurned = false);
// A JPEG's EXIF thumbnail fitted to the picture's proportions.
bool LoadExifThumbnail(TBitmap &Bitmap, const QString &FileName);
// The size of a picture shrunk to fit the box (whole-number divisions), each
// side at least 2; empty for a width or height of 0 or less.
QRect FitRectInBox(int Width, int Height, int BoxWidth, int BoxHeight);
// The photo information rows of JPEG, TIFF and camera RAW files.
void ListExifLines(const QString &FileName, QStringList &List, QString &Summary);
// Resizes in place (24 bits per pixel) with the viewer's resize; errors ignored.
void ResizeBitmapInPlace(TBitmap &Bitmap, int Width, int Height, int Mode);
// Kind 2 turn 180, 3 turn right, 4 mirror left-right, 5 mirror top-bottom,
// any other turn left; without recompression.
bool LosslessJpegTurn(const QString &FileName, int Kind);

// ---- versions ----

// "%d.%d.%d.%d" of a program or module; empty on failure.
QString GetFileVersionTextW(const QString &FileName);
// "%d.%d%d%d": 3.9.0.12 gives "3.9012"; empty on failure.
QString GetShortVersionText(const QString &FileName);
