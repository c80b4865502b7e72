#pragma once
// The table of the 70 numbered slide transitions shared by the slideshow, the
// GIF maker, the frame-effect renderer and the album builder.
//
// A transition paints into Dest, which shows the old picture, the state of the
// change at Progress 0..100 towards New (same size, read only). Callers call it
// again and again with rising Progress and draw New whole themselves at the
// end (RunSlideTransition does exactly that). Several transitions build on
// what the previous call left in Dest.
//
// Both bitmaps are pf24bit, or pf32bit for transition 46 (the others accept
// pf32bit too). Other formats, or bitmaps of different sizes or formats, are
// left alone. Transitions draw on the calling thread; a bitmap belongs to one
// thread at a time.
#include "platform/graphics/Bitmap.h"
#include <QRect>
#include <atomic>
#include <functional>

// Variant values chosen by the callers before each transition (process-wide,
// initially 0): the direction 0..3, the axis 0..1 and the pattern 0..5. The
// routines read them at every call and never change them.
extern std::atomic<int> TransitionDirection;
extern std::atomic<int> TransitionAxis;
extern std::atomic<int> TransitionPattern;

// Side := Random(4), orientation := side div 2, pattern := Random(6).
void RandomizeTransitionVariant();
void SetTransitionVariant(int Orientation, int Side, int Pattern);

using TSlideDrawProc = void (*)(TBitmap &Dest, const TBitmap &New, const QRect &Rect, int Step, int Progress);

struct TEffect {
    const char *Name;  // display name, UTF-8
    TSlideDrawProc Draw;
};

inline constexpr int SlideEffectCount = 70;
// Entry k is transition number k + 1.
extern const TEffect SlideEffects[SlideEffectCount];

// Values every transition derives from its arguments. W, H: the rectangle's
// size; w, h: the covered extents at Progress (the longer side first); g: the
// grain taken from Step.
struct TTransitionExtents {
    int W = 0, H = 0, w = 0, h = 0, g = 0;
};
TTransitionExtents ComputeTransitionExtents(const QRect &Rect, int Step, int Progress);

// Draws transition Number (1..70) at Progress; nothing for other numbers.
void DrawSlideTransition(int Number, TBitmap &Dest, const TBitmap &New, int Step, int Progress);

// The callers' protocol over one transition: Progress rises by Step from 0;
// below 100 the transition draws, at 100 Dest becomes a copy of New. OnFrame
// sees Dest after every step and may return false to stop early. Dest must
// already hold the old picture in the format the transition needs.
void RunSlideTransition(int Number, TBitmap &Dest, const TBitmap &New, int Step,
                        const std::function<bool(int Progress)> &OnFrame = {});
