#pragma once
// Effects addressed by a number and a comma-separated parameter text, as the
// frame-effect and decoration tools store them.
//
// ApplyEffectByNumber changes a 24-bit bitmap in place: 1..29 are fixed
// presets, 201..229 read their arguments from the text, any other number does
// nothing. RenderFrameEffectByNumber renders one frame of a two-picture
// effect: n = Number mod 400 (sign of Number), 0 sets the transition variant,
// 1..70 draws a slide transition, 201 scales and 202 turns or flips the frame
// onto the other picture.
//
// Both run on the calling thread (the TZyImageProc operations they use are
// main-thread only) and keep no state; the transition variant is process-wide.
#include "animation/uSlideEffect.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

#include <QString>

// The fields of a parameter text split by the comma-text rules, padded with
// empty fields to at least 9 (more are kept). A NUL ends the text.
TStringList SplitEffectParams(const AnsiString &Params);

// Numbers 201..399 run guarded: a failure (an empty or unreadable colour
// field, a failing routine) shows the number as the message text and returns.
// Numbers 1..29 let exceptions through.
void ApplyEffectByNumber(TBitmap &Bitmap, int Number, const AnsiString &Params);

// Frame holds the current frame and receives the result; Other is the
// incoming picture of a transition, or the background a scaled or turned
// frame is centred on. Frame ends 32-bit for n = 46, else 24-bit, and Other
// takes Frame's format, for every number. Exceptions pass to the caller.
void RenderFrameEffectByNumber(TBitmap &Frame, TBitmap &Other, int Number, const AnsiString &Params);

// RandomizeTransitionVariant and SetTransitionVariant: animation/uSlideEffect.h.

// Where the failure message of a guarded effect goes. The default shows the
// effect library's message box; tests put their own handler in. nullptr
// restores the default. Returns the handler that was set before.
using TEffectMessageHandler = void (*)(const QString &Text);
TEffectMessageHandler SetEffectMessageHandler(TEffectMessageHandler Handler);
