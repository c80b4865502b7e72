#pragma once
// The thumbnail of a file for the thumbnail list and its folder mosaics, and
// a picture taken as a layer: each made from one opened source (a regular
// file, never waited on) that every reader of the file reads.
#include "platform/graphics/Bitmap.h"

#include <QString>

class TPxBitmap;

// EXIF thumbnail states of LoadListThumbnail.
enum : int {
    esNone = 0,
    esStretch = 1,  // a camera whose thumbnail is stored squeezed
    esBars = 2,     // proportions differ from the picture's: bars to cut
    esSame = 3,     // proportions of the picture
};

// The cheapest picture good enough for a list thumbnail of the box: with
// KeepAlpha a type that may be transparent with its alpha; the EXIF thumbnail
// (ExifState tells how it stands, esNone otherwise) or a scaled decode of a
// JPEG; a camera RAW's stored preview; a full decode; a PNG too big to hold
// whole reduced for the box. Width and Height get the picture's size. False
// when nothing reads it: the bitmap's LoadFacts then say why (a name that is
// no regular file, an empty file ...).
bool LoadListThumbnail(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, bool KeepAlpha,
                       int &Width, int &Height, int &ExifState);

// A picture as a px24RGB layer: the alpha channel the file carries for the
// types the codec framework reads, other types without alpha. False when it
// does not load.
bool LoadLayerPicture(TPxBitmap &Bitmap, const QString &FileName);
