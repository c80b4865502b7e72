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

// Ctrl-drags of the window apart from the piece (preview coordinates; the
// piece's rectangle stays). A drag that starts on the window first gives each
// axis without its own adjustment the window's extent as the piece's.
void BeginFreeCardMaskDrag(const QRect &Window);
// The window resized (scales and shifts follow it) or moved (only the
// shifts); an axis whose piece has no extent resets to scale 1.0, shift 0.
void AdjustFreeCardMask(const QRect &Window, bool Resized);
