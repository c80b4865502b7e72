#pragma once
// The free card: a background and a piece placed, sized, turned and flipped
// freely over it, seen through an optional mask; the result is at most 2048 by
// 2048 pixels. Preview and apply mode, with the state of uFrameCompose.h.
// Main thread only.
#include "decorate/uFrameCompose.h"

// Either the window's picture is the background and File the piece, or File is
// the background and the picture the piece (FrameComposeState.FreeCard). A
// background that cannot be loaded gives the plain picture fitted into the
// preview box, and true.
bool ComposeFreeCard(TBitmap &Picture, TBitmap &Target, const QString &File);

// The largest result of a free card.
inline constexpr int FreeCardMaxSide = 2048;
