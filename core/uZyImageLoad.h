#pragma once
// The program's one picture loader: a picture file into a 24-bit bitmap,
// routed by the file-type code (uZyFileType.h): the fast JPEG path with EXIF
// auto-rotation, the PNG class, the registered picture classes, the camera
// RAW loader, and the codec dispatcher as the fallback of every route. Around
// it: loaders for a box, a thumbnail, a picture with alpha, and information
// queries.
//
// Nothing raises: a failed load answers false and the bitmap is not to be
// used. What a load learned about the file travels with the bitmap in its
// LoadFacts (Graphic.h): every load function below sets them, a failed one
// too (a picture refused for its size: TooBig and its full size): its full
// size, frames, transparency, depth and whether it was cut, each from the
// file's content and the same whichever function loaded it. Loads on
// different bitmaps may run on different threads.
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <QIODevice>
#include <QRect>
#include <atomic>
#include <QString>
#include <QStringList>

class TIOParamsVals;

// The note for a picture refused for its size: "图片太大（20000x20000，超过
// 268,435,456 像素的上限）".
QString PictureTooBigText(int Width, int Height);
// Why a load with these facts gave no picture: the refusal the facts name
// (a missing component), PictureTooBigText for a picture refused for its
// size, else "无法读取图片文件".
QString PictureLoadFailureText(const TLoadFacts &Facts);
// Why the file is refused before its data is decoded: a component its kind
// needs is missing, or PictureTooBigText when the header gives a size over
// the bitmap limit; empty otherwise (also when the header cannot be read).
QString PictureSizeRefusal(const QString &FileName);
// The picture's size from the file's header alone (JPEG, PNG, and what the
// codec framework reads without decoding); false when it cannot be read.
bool ReadHeaderSize(const QString &FileName, int &Width, int &Height);
// The quick viewer's EXIF Software text: "OvixQView", or a web address
// ("www.") in pictures it saved earlier.
bool IsViewerSaved(const AnsiString &ExifSoftware);
// An EXIF pixel size says the stored pixels were already turned upright when
// it has the shape of the stored picture turned (landscape against portrait):
// software that turned the pixels leaves the old size behind. A size with the
// stored shape (a scaled copy), a square picture or an absent size (0) says
// nothing, and the picture is turned by its orientation.
bool ExifSizeSaysTurned(int ExifWidth, int ExifHeight, int Width, int Height);
bool ExifSizeAllowsTurn(int ExifWidth, int ExifHeight, int Width, int Height);
// The EXIF orientation (3, 6 or 8) by which LoadPictureFrame turns a JPEG
// with these parameters (read from the file) upright, or 0 when it leaves
// the pixels as they are stored (ExifRotate off, no turning orientation, an
// EXIF size that no longer matches, a file the quick viewer saved: its
// saver writes the pixels upright, and every program shows it so).
int ExifLoadTurn(const TIOParamsVals &Params);
// The EXIF thumbnail of these parameters (which the EXIF block reader turns
// by the orientation, mirrors included) shows the picture as LoadPictureFrame
// shows it: the orientation turns neither, or turns both alike.
bool ExifThumbnailTurnedAsShown(const TIOParamsVals &Params);
// The type code the loader routes a file by: its extension's code
// (uZyFileType.h), but 3 (JPEG) for a picture file whose bytes begin a JPEG
// whatever its extension says, so that a renamed photo shows as a photo.
int LoadRouteCode(const QString &FileName);

// Scale: 1 full, 2 half, 3 quarter, 4 eighth (JPEG; camera RAW: 2 is half
// size; other types ignore it). FrameIndex: frame or page to load. FrameCount:
// set to the number of frames the file holds by its content (as
// Bitmap.LoadFacts.FrameCount, at least 1), 0 on failure. True when the bitmap
// holds a picture (then pf24bit). A cut JPEG comes at the scale asked for,
// the rows its data lacks filled in (Incomplete).
bool LoadPictureFrame(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount, int Scale);
// Frame 0 at a scale.
bool LoadPictureFile(TBitmap &Bitmap, const QString &FileName, int Scale);
// LoadPictureFile at full scale (with KeepAlpha, LoadPictureFrameKeepAlpha's
// frame 0) that gives up (false, the bitmap empty) once Cancel is set: a PNG
// or JPEG decode stops between rows, and no slower reader is tried after it.
// For a worker whose result may stop being wanted.
bool LoadPictureFileCancellable(TBitmap &Bitmap, const QString &FileName, const std::atomic<bool> &Cancel,
                                bool KeepAlpha = false);
// Frame 0; a JPEG decoded at the strongest reduction that still covers the box
// (full size when its header cannot be read).
bool LoadPictureForBox(const QString &FileName, TBitmap &Bitmap, int BoxWidth, int BoxHeight);
// The same, giving the picture's full size as loaded (a JPEG's from its
// header, sides swapped by a quarter EXIF turn; false without loading when
// that header cannot be read). A PNG too big to hold whole loads reduced as
// LoadPngForBox loads it (LoadFacts.TooBig set).
bool LoadPictureForBoxEx(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &Width,
                         int &Height);
// A PNG for a box: its rows averaged as they are decoded, by the largest whole
// factor that leaves the picture covering the box on one side (its own size when
// it is no larger), so that only the reduced copy is ever held; Width and Height
// get the picture's size. False when the file does not read so, or as soon as
// Cancel is set.
bool LoadPngForBox(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &Width, int &Height,
                   const std::atomic<bool> *Cancel = nullptr);
// The cheapest picture good enough for a thumbnail of the box (the EXIF
// thumbnail, a scaled JPEG decode, a RAW preview; a PNG too big to hold whole
// reduced while it is decoded), with the full size.
bool LoadThumbnailPicture(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &FrameIndex,
                          int &FrameCount, int &Width, int &Height);
// Bitmap, PNG and Photoshop files with their alpha channel (pf32bit when they
// have one); other types as LoadPictureFile at full scale.
bool LoadPictureWithAlpha(TBitmap &Bitmap, const QString &FileName);
// The load of a picture for editing or writing back: LoadPictureFrame that
// keeps the transparency. A PNG, TIFF, Photoshop, icon, Targa or SGI picture
// that has an alpha channel loads at full size as pf32bit with straight alpha
// (afDefined), its frame count set as LoadPictureFrame sets it; frame 0 of a
// GIF (whatever its name) whose pixels have its transparent colour loads
// with them at alpha 0 (transparent pixels white). Every other picture loads
// as LoadPictureFrame loads it.
bool LoadPictureFrameKeepAlpha(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount,
                               int Scale);
// A PNG file whose header or a chunk before its data gives it transparency
// (an alpha channel or a transparent colour).
bool PngHasTransparency(const QString &FileName);
// A PNG's size and transparency (as PngHasTransparency) from one read of its
// first chunks; false for a file that is no PNG or whose size no bitmap takes.
bool ReadPngHeader(const QString &FileName, int &Width, int &Height, bool &Transparent);
// The file's picture has transparency (an alpha channel or a transparent
// colour): a PNG by its header, a TGA, TIFF, PSD or icon by a load that keeps alpha.
bool FileHasTransparency(const QString &FileName);
// A picture file with more than 8 bits a sample (a 16-bit PNG, TIFF, PNM or
// Photoshop picture); pictures load with 8 bits a sample.
bool FileHasDeepSamples(const QString &FileName);

// A device reading FileName for a reader that wants one (an animation player):
// the file a load holds on this thread when it holds it (TFileSourceScope),
// else the regular file opened now; an unopened device when neither opens.
// Owned by Parent.
QIODevice *OpenPictureDevice(const QString &FileName, QObject *Parent);

// ---- information ----

// 0 for non-GIF names and on any error.
int GetGifFrameCount(const QString &FileName);
// The logical screen of a GIF file (by its bytes) on which its frames play.
bool ReadGifScreenSize(const QString &FileName, int &Width, int &Height);
// A JPEG's from its header; false for Flash movies and archives; other types
// by loading frame 0.
bool GetPictureDimensions(const QString &FileName, int &Width, int &Height);
// The same as LoadPictureFrame shows the picture: a JPEG that its EXIF
// orientation turns a quarter gives its sides swapped.
bool GetShownPictureDimensions(const QString &FileName, int &Width, int &Height);
// A four-channel (YCCK or CMYK) JPEG.
bool IsFourChannelJpeg(const QString &FileName);
// The estimated quality of a JPEG; 90 for other types and on any error.
int GetJpegQuality(const QString &FileName);
// Lines gets the metadata rows (EXIF of JPEG and TIFF, RAW information);
// Summary the short summary, empty for other types.
void GetPictureMetadata(const QString &FileName, TStringList &Lines, AnsiString &Summary);
// The same rows as "Label=Value" texts in UTF-16 for the windows that show
// them, with texts the ANSI code page lacks (a make "Kameraß") whole.
void GetPictureMetadata(const QString &FileName, QStringList &Lines, QString &Summary);
// A picture whose reader finds EXIF data (JPEG, PNG, TIFF ...), or a camera RAW
// file the decoder reads.
bool HasExifData(const QString &FileName);

// ---- internal routes, open for tests and the thumbnail workers ----

// The picture's size when it fits the box, else the box-fitted size keeping
// the proportions (rounded), each side at least 2; empty for a width or
// height of 0 or less.
QRect FitSizeRect(int Width, int Height, int BoxWidth, int BoxHeight);
// The JPEG scale (1 to 4) that still covers the box for a picture of the size.
int JpegScaleForBox(int Width, int Height, int BoxWidth, int BoxHeight);
// The EXIF thumbnail of a JPEG fitted to the picture's proportions; Width and
// Height get the picture's size as displayed, and so do its facts (one frame,
// Reduced; whether the picture is whole is not known). False when the file
// has none, when its EXIF size does not match, or when it is not stored upright.
bool LoadExifThumbnail(TBitmap &Bitmap, const QString &FileName, int &Width, int &Height);
