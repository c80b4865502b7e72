#include "batch/uBatchFrameStep.h"

#include "decorate/uBatchFrame.h"
#include "decorate/uFrameCompose.h"
#include "platform/rtl/AnsiString.h"

#include <mutex>

namespace {

std::mutex FrameLock;
TBatchFrameHandler FrameHandler;

bool ComposeFrame(TBitmap &Picture, const TBatchActionLine &Action, QString &Message)
{
    ReadFrameLine(Action, FrameProperty);
    const TFrameMessageHandler Previous = SetFrameMessageHandler([&](const QString &Text) {
        Message += (Message.isEmpty() ? QString() : QStringLiteral("；")) + Text;
    });
    bool Ok = false;
    try {
        Ok = ApplyBatchFrame(Picture, FrameProperty.FrameFile);
    } catch (const std::exception &) {
        Ok = false;
    }
    SetFrameMessageHandler(Previous);
    return Ok;
}

} // namespace

void ReadFrameLine(const TBatchActionLine &Action, TFrameProperty &Property)
{
    ReadFrameAction([&](const AnsiString &Key) { return Action.Value(AnsiToWide(Key)); }, Property);
}

void SetBatchFrameHandler(TBatchFrameHandler Handler)
{
    std::lock_guard<std::mutex> Lock(FrameLock);
    FrameHandler = std::move(Handler);
}

bool ApplyBatchFrameAction(TBitmap &Picture, const TBatchActionLine &Action, QString &Message)
{
    std::lock_guard<std::mutex> Lock(FrameLock);
    return FrameHandler ? FrameHandler(Picture, Action, Message) : ComposeFrame(Picture, Action, Message);
}
