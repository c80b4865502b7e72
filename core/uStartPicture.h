#pragma once
// The picture given at start, decoded reduced for the screen on a thread of its
// own while the program makes its windows: the view window takes it instead of
// decoding the file again. JPEG and PNG pictures large enough to be reduced only.
#include "platform/graphics/Bitmap.h"

#include <QSize>
#include <QString>
#include <memory>

// Starts the decode of FileName for a box of Screen. One picture at a time: a
// decode already begun for FileName that comes out the same for Screen (a
// first guess at the screen, made before the application) is kept; any other
// is let go without waiting for it (a PNG's stops early).
void BeginStartPicture(const QString &FileName, QSize Screen);
// FileName's start picture when it suits Box (the same reduction as the view's
// own decode for Box would make, or for a PNG one covering Box): waits for it,
// gives it with the picture's full size and forgets it. Null otherwise (for
// another file it stays until it is taken or dropped).
std::unique_ptr<TBitmap> TakeStartPicture(const QString &FileName, QSize Box, int &Width, int &Height);
// Lets the start picture go when nothing took it, and waits for every decode
// begun (the program calls it before it ends).
void DropStartPicture();
