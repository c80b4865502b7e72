#pragma once
// The photo-frame step of batch runs: the frame choice of a type 6 action
// line composed onto a picture by the decoration tools.
#include "batch/uBatchAction.h"
#include "decorate/uFrameCompose.h"
#include "platform/graphics/Bitmap.h"

#include <QString>
#include <functional>

// Composes the frame of the action line onto the picture in place; false
// when the frame could not be put on (the picture then stays as it was), with
// what went wrong in Message.
using TBatchFrameHandler =
    std::function<bool(TBitmap &Picture, const TBatchActionLine &Action, QString &Message)>;
// The frame choice of a type 6 action line, through the decoration tools' reader.
void ReadFrameLine(const TBatchActionLine &Action, TFrameProperty &Property);
// Replaces the step (tests); an empty handler restores the decoration tools' one.
void SetBatchFrameHandler(TBatchFrameHandler Handler);
// Runs the step. The frame settings are one program-wide record, so calls
// from the runner's worker threads run one at a time; the composers' messages
// come back in Message instead of message boxes.
bool ApplyBatchFrameAction(TBitmap &Picture, const TBatchActionLine &Action, QString &Message);
