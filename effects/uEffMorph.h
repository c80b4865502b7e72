#pragma once
// Dilation and erosion of Execute 111 and 112 through the artistic effect
// object; false when the effect object is not available (nothing changed).
#include "platform/graphics/Bitmap.h"

bool EffDilate(TBitmap &Bitmap, int Size);
bool EffErode(TBitmap &Bitmap, int Size);
