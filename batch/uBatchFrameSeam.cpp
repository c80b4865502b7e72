#include "batch/uBatchFrameSeam.h"

#include <mutex>

namespace {
std::mutex FrameLock;
TBatchFrameHandler FrameHandler;
} // namespace

void SetBatchFrameHandler(TBatchFrameHandler Handler)
{
    std::lock_guard<std::mutex> Lock(FrameLock);
    FrameHandler = std::move(Handler);
}

bool BatchFrameAvailable()
{
    std::lock_guard<std::mutex> Lock(FrameLock);
    return bool(FrameHandler);
}

bool ApplyBatchFrameAction(TBitmap &Picture, const TBatchActionLine &Action)
{
    // The frame settings are one program-wide record: one frame at a time.
    std::lock_guard<std::mutex> Lock(FrameLock);
    return FrameHandler ? FrameHandler(Picture, Action) : false;
}
