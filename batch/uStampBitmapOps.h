#pragma once
// Two bitmap operations of the stamp composition that the batch watermark
// uses on its stamp copy. Plain routines: any thread, on bitmaps it owns.
#include "platform/graphics/Bitmap.h"

// The bitmap becomes 32-bit: pixels equal to KeyColor get alpha 0, all others
// 255, the edge feathered over Feather passes. False, unchanged, when
// 2 x Feather is at least the width or the height.
bool MakeKeyColorTransparent(TBitmap &Bitmap, TColor KeyColor, int Feather);
// The bitmap becomes 32-bit with every alpha byte 255. True.
bool MakeBitmapOpaque(TBitmap &Bitmap);
