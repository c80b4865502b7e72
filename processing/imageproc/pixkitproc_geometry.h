#pragma once
// Geometry routines of the image-processing component: filtered resampling of
// every plane, mirrors, quarter and half turns, and the hand-over to the
// processing-previews dialog, which lives in a window target above the engine.
#include "platform/pixkit/PxBitmap.h"
#include "processing/imageproc/resample.h"
#include "processing/imageproc/rotatekernels.h"

#include <QString>
#include <cstdint>
#include <functional>

class TPixKitProc;

// Resamples Source into Dest (already sized): the picture by Filter (rfNone a
// nearest stretch; 1-bit sources by the bilevel resampler, Dest 1-bit for the
// projection filters and 24-bit otherwise) and an alpha channel alongside.
// Fully transparent px24RGB source pixels first take grey 128.
void PxResampleInto(TPxBitmap &Source, TPxBitmap &Dest, TResampleFilter Filter,
                    const TPxProgressEvent &OnProgress = {}, void *Sender = nullptr);
// px24RGB pixels whose alpha is 0 take the colour.
void PxSetTransparentColor(TPxBitmap &Bitmap, const TPxRGB &Colour);
// 0 left-right, 1 top-bottom; the alpha channel is mirrored too. Any format.
void PxFlip(TPxBitmap &Bitmap, int Direction);
// A whole number divisible by 90.
bool PxIsMultipleOf90(double Angle);

// Quarter and half turns into a second bitmap (any pixel size).
inline void PxQuarterTurnCW24(const TPxBitmap &S, TPxBitmap &D) { PxRotateQuarter(S, D, true); }
inline void PxQuarterTurnCW8(const TPxBitmap &S, TPxBitmap &D) { PxRotateQuarter(S, D, true); }
inline void PxQuarterTurnCCW24(const TPxBitmap &S, TPxBitmap &D) { PxRotateQuarter(S, D, false); }
inline void PxQuarterTurnCCW8(const TPxBitmap &S, TPxBitmap &D) { PxRotateQuarter(S, D, false); }
inline void PxHalfTurnInto24(const TPxBitmap &S, TPxBitmap &D) { PxRotateHalf(S, D); }
inline void PxHalfTurnInto8(const TPxBitmap &S, TPxBitmap &D) { PxRotateHalf(S, D); }

// What DoPreviews hands the previews dialog and takes back from it.
struct TPxPreviewsRequest {
    TPixKitProc *Proc = nullptr; // settings, events and applied-steps list
    uint16_t Pages = 1;          // bit 0 every page, bits 1..14 single pages
    bool Sizeable = false;
    int Width = 0, Height = 0;   // below 1: the design size at the screen's resolution
    int Left = -1, Top = -1;     // both negative: centred on the screen
    TPxBitmap Input;             // the selection area, 24-bit, alpha included
    // Filled by the dialog on OK:
    TPxBitmap Result;
    QString Caption; // names of the applied steps, separated by ","
    bool LockPreview = false;
};
// Shows the dialog modally; true for OK. Installed by the window target.
using TPxPreviewsDialogRunner = std::function<bool(TPxPreviewsRequest &Request)>;
void PxSetPreviewsDialogRunner(TPxPreviewsDialogRunner Runner);
