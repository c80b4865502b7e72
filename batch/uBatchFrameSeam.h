#pragma once
// The photo-frame step of batch runs, served by the decoration tools. Until
// they register a handler, a frame action is "not available": the picture
// stays as it is and the runner notes it.
#include "batch/uBatchAction.h"
#include "platform/graphics/Bitmap.h"

#include <functional>

// Composes the frame of the action line (type 6; TFrameAction reads its keys)
// onto the picture in place; false when the frame could not be put on (the
// picture then stays as it was). The runner calls it from its worker threads,
// one call at a time.
using TBatchFrameHandler = std::function<bool(TBitmap &Picture, const TBatchActionLine &Action)>;
void SetBatchFrameHandler(TBatchFrameHandler Handler);
// True when a handler is registered.
bool BatchFrameAvailable();
// The registered handler's answer; false without one. Serialised.
bool ApplyBatchFrameAction(TBitmap &Picture, const TBatchActionLine &Action);
