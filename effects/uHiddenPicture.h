#pragma once
// Pixel work of the hidden-picture tricks: a browser that selects a page
// draws its selection colour over every second pixel of a picture. Even
// pixels (row + column even) carry the visible picture, odd pixels the hidden
// content. 24-bit pictures; others, and empty ones, are left alone. Engine
// code: no widgets.
#include "platform/graphics/Bitmap.h"

#include <cstdint>

// The selection colour written into odd pixels the hidden picture leaves.
constexpr uint8_t HiddenSelRed = 10, HiddenSelGreen = 36, HiddenSelBlue = 106;

// Writes Hidden, centred, into the odd pixels of Target: a smaller hidden
// picture leaves the selection colour around it, a larger one is cut
// centrally. Even pixels are not touched.
void EmbedHiddenPicture(TBitmap &Target, TBitmap &Hidden);
// One channel of a toned grey: 0 for G = 0, else G moved 140/255 of the way
// towards min(Add + max(0, 255 - (255 - Top) * 256 div G), 255).
int HiddenTone(int G, int Top, int Add);
// Even pixels of Composition take Visible's pixel (same size); odd pixels keep
// theirs, toned by Option: 0 unchanged, 1 grey, 2 brown, 3 purple, 4 lake blue.
void FinishHiddenComposition(TBitmap &Visible, TBitmap &Composition, int Option);
