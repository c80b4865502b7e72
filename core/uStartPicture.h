#pragma once
// The picture given at start, decoded reduced for the screen on a thread of its
// own while the program makes its windows: the view window takes it instead of
// decoding the file again. JPEG and PNG pictures large enough to be reduced only.
#include "platform/graphics/Bitmap.h"

#include <QSize>
#include <QString>
#include <memory>

// Starts the decode of FileName for a box of Screen (one picture at a time: an
// earlier one not taken goes).
void BeginStartPicture(const QString &FileName, QSize Screen);
// FileName's start picture when it suits Box (the same reduction as the view's
// own decode for Box would make, or for a PNG one covering Box): waits for it,
// gives it with the picture's full size and forgets it. Null otherwise (for
// another file it stays until it is taken or dropped).
std::unique_ptr<TBitmap> TakeStartPicture(const QString &FileName, QSize Box, int &Width, int &Height);
// Lets the start picture go when nothing took it (waits for its decode).
void DropStartPicture();
