#pragma once
// Lossless JPEG transforms and marker rewriting on files. Files are changed
// through a temporary file in the same folder that replaces the original
// only when the work succeeded, so a failure leaves the original as it was.
// Nothing here raises: every operation answers with its result.
#include "platform/classes/Streams.h"

#include <QRect>
#include <QString>

class TPixKitIO;

// Transform codes and CopyMarkers values are those of jpegcodec.h.
// UseExifOrientation: the transform is combined with the file's EXIF
// orientation; a rotation that undoes it only rewrites the markers with
// orientation 1. SameFile: Dest will replace Source afterwards. Dest must
// not exist; a failed transform leaves none. (The in-place transform replaces
// the file through the saver's temporary file: core/uZyImageSave.h.)
bool JpegLosslessTransformFile(const QString &Source, const QString &Dest, int Transform, bool SameFile,
                               bool UseExifOrientation, const QRect &CropRect, int CopyMarkers, bool ToGrey);
// The same into a stream; Dest holds a whole JPEG only when true.
bool JpegLosslessTransformToStream(const QString &Source, TStream &Dest, int Transform, bool UseExifOrientation,
                                   const QRect &CropRect, int CopyMarkers, bool ToGrey);
// The transform between two streams with a private abort flag; true when it
// did not abort.
bool JpegTransformStreams(TStream &Source, TStream &Dest, int Transform, bool UpdateExif, const QRect &CropRect,
                          int CopyMarkers, bool ToGrey);
// The transform after combining Requested with an EXIF orientation (3, 6, 8).
int JpegCombineOrientation(int Requested, int Orientation);

// Rewrites the file's JPEG with the markers built from IO's Params (its EXIF
// block); runs IO's finish event. The file is replaced only on success.
bool RewriteJpegMarkers(TPixKitIO &IO, const QString &FileName);
// The same between two streams, without progress; with UprightXmp the XMP
// packet's orientation goes to 1 as well.
bool RewriteJpegMarkersStream(TPixKitIO &IO, TStream &Source, TStream &Dest, bool UprightXmp = false);

// True when the name exists (file or folder).
bool WideFileExistsByFind(const QString &FileName);
