#pragma once
// The picture given at start, decoded on a thread of its own while the program
// makes its windows: the window takes it instead of decoding the file again.
// JPEG and PNG pictures: reduced for the screen when large enough, else whole,
// as the taking window's own load would make it.
#include "platform/graphics/Bitmap.h"

#include <QSize>
#include <QString>
#include <memory>

class TFileSource;

// How the taker loads a picture too small to be reduced for its box.
enum class TStartWhole {
    KeepAlpha, // the view window: the whole picture with its alpha (TakeWholeStartPicture)
    ForBox,    // OvixQView: its load for the box, a PNG's transparency on white (TakeStartPicture)
};

// Starts the decode of FileName for a box of Screen. One picture at a time: a
// decode already begun for FileName that comes out the same for Screen, or
// reduced less (begun for the whole screen before the window had its box), is
// kept; any other is let go without waiting for it (a PNG's stops early).
void BeginStartPicture(const QString &FileName, QSize Screen, TStartWhole Whole);
// FileName's start picture when it is the taker's own decode for Box or one
// reduced less (a smaller JPEG scale or PNG factor; a whole one begun ForBox):
// waits for it, gives it with the picture's full size and forgets it. Null
// otherwise (for another file, or a whole one begun KeepAlpha for a box that
// reduces nothing, it stays until it is taken or dropped).
std::unique_ptr<TBitmap> TakeStartPicture(const QString &FileName, QSize Box, int &Width, int &Height);
// FileName's start picture decoded whole with its alpha (begun KeepAlpha for a
// picture too small to reduce), with its load facts: waits for it, gives it and
// forgets it. Null otherwise (another file's stays).
std::unique_ptr<TBitmap> TakeWholeStartPicture(const QString &FileName);
// The file FileName's start picture was read from, opened once, while it is
// pending: the taking window's load reads that one (TFileSourceScope). Null
// otherwise.
std::shared_ptr<const TFileSource> StartPictureSource(const QString &FileName);
// Lets the start picture go when nothing took it, and waits for every decode
// begun (the program calls it before it ends).
void DropStartPicture();
