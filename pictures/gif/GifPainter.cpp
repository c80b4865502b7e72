#include "pictures/gif/GifPainter.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> RunningThreads{0};

class TSystemClock : public TGIFPainterClock {
public:
    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    bool WaitFor(std::unique_lock<std::mutex> &Lock, std::condition_variable &Cond, int64_t Ms,
                 const std::function<bool()> &Woken) override
    {
        if (Ms < 0) {
            Cond.wait(Lock, Woken);
            return true;
        }
        return Cond.wait_for(Lock, std::chrono::milliseconds(Ms), Woken);
    }

    void Sleep(int64_t Ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }
};

std::unique_ptr<TBitmap> NewBuffer(const QRect &Rect, TColor Brush)
{
    if (int64_t(Rect.width()) * Rect.height() > GIFMaxPixelCount)
        RaiseGifError(QString::fromLatin1(GifText::InvalidDimensions));
    auto Buffer = std::make_unique<TBitmap>();
    Buffer->SetPixelFormat(pf24bit);
    Buffer->SetSize(Rect.width(), Rect.height());
    Buffer->Canvas().Brush.Color = Brush;
    Buffer->Canvas().Brush.Style = bsSolid;
    return Buffer;
}

} // namespace

std::shared_ptr<TGIFPainterClock> GIFSystemClock()
{
    static const std::shared_ptr<TGIFPainterClock> Clock = std::make_shared<TSystemClock>();
    return Clock;
}

QObject *GIFPainterContext()
{
    static std::mutex Lock;
    static QObject *Context = nullptr;
    std::lock_guard<std::mutex> Guard(Lock);
    if (Context)
        return Context;
    QCoreApplication *App = QCoreApplication::instance();
    if (!App || QThread::currentThread() != App->thread())
        return nullptr;
    // Never deleted: a painter thread may post to it at any time.
    Context = new QObject;
    return Context;
}

// ---- Life ----

TGIFPainter::TGIFPainter(TGifPicture *Image, uint16_t Options, const QRect &Rect, TCanvas &Canvas,
                         std::shared_ptr<void> Keep)
    : PaintOptions(Options), TargetRect(Rect), TargetCanvas(&Canvas), PlaySpeed(Image->PlaySpeed), FImage(Image),
      FList(Image->PainterList()), FClock(Image->Clock ? Image->Clock : GIFSystemClock()), FKeep(std::move(Keep)),
      FContext((Options & pbThreaded) ? GIFPainterContext() : nullptr), FThreaded(FContext != nullptr)
{
    FBackgroundColor = Image->BackdropColor;
    if (FBackgroundColor == clNone) {
        if (Image->GlobalTable().EntryCount() > 0)
            FBackgroundColor = Image->ScreenBackgroundRGB();
        else
            FBackgroundColor = ColorToRGB(clWindow);
    }

    bool Restores = Options & pbClearOnRestart; // disposal 2 somewhere
    bool RestoresPrevious = false;              // disposal 3 somewhere
    for (int I = 0; I < Image->Frames().ItemCount(); ++I)
        if (TGIFGraphicControlExtension *Block = Image->FrameAt(I)->ControlBlock()) {
            Restores = Restores || Block->DisposalMethod() == 2;
            RestoresPrevious = RestoresPrevious || Block->DisposalMethod() == 3;
        }
    const QRect Whole(0, 0, Rect.width(), Rect.height());
    if (Restores && (Options & pbTransparent)) {
        FBackdropSnapshot = NewBuffer(Rect, FBackgroundColor);
        FBackdropSnapshot->Canvas().CopyRect(Whole, Canvas, Rect);
    }
    if (Restores || RestoresPrevious) {
        FRestoreBuffer = NewBuffer(Rect, FBackgroundColor);
        FRestoreBuffer->Canvas().CopyRect(Whole, Canvas, Rect);
        FPreviousBuffer = NewBuffer(Rect, FBackgroundColor);
    }
}

TGIFPainter::TGIFPainter(TGIFPainter **Slot, uint16_t Options, const QRect &Rect, TCanvas &Canvas,
                         TGifPicture *Image, std::shared_ptr<void> Keep)
    : TGIFPainter(Image, Options, Rect, Canvas, std::move(Keep))
{
    FOwnerSlot = Slot;
    if (Slot)
        *Slot = this;
}

TGIFPainter::~TGIFPainter()
{
    Finish();
}

int TGIFPainter::LiveThreads()
{
    return RunningThreads.load();
}

void TGIFPainter::StartPainting()
{
    if (!FThreaded || FStarted.exchange(true))
        return;
    ++RunningThreads;
    try {
        std::thread(&TGIFPainter::ThreadMain, this).detach();
    } catch (...) {
        --RunningThreads;
        FStarted = false;
        throw;
    }
}

void TGIFPainter::ThreadMain(TGIFPainter *Painter)
{
    Painter->Execute();
    Painter->Finish();
    // Nobody waits for this thread: an error of its paint loop is logged here.
    if (Painter->FSavedError) {
        try {
            std::rethrow_exception(Painter->FSavedError);
        } catch (const std::exception &E) {
            qWarning("GIF painter stopped: %s", E.what());
        } catch (...) {
            qWarning("GIF painter stopped by an unknown error");
        }
    }
    delete Painter;
    --RunningThreads;
}

void TGIFPainter::StopPainting()
{
    FTerminated = true;
    {
        std::lock_guard<std::mutex> Lock(FWaitLock);
        FWakeSignalled = true;
        FSuspended = false;
    }
    FWaitCond.notify_all();
    // A threaded painter that never ran is let go so it can finish and free itself.
    if (FThreaded && !FStarted.load())
        StartPainting();
}

void TGIFPainter::Suspend()
{
    std::lock_guard<std::mutex> Lock(FWaitLock);
    if (!Terminated())
        FSuspended = true;
}

void TGIFPainter::Finish()
{
    {
        std::lock_guard<std::recursive_mutex> Lock(FList->Lock);
        if (FImage) {
            if (FOwnerSlot && *FOwnerSlot == this)
                *FOwnerSlot = nullptr;
            auto &Items = FList->Items;
            Items.erase(std::remove(Items.begin(), Items.end(), this), Items.end());
            FImage = nullptr;
        }
    }
    FRestoreBuffer.reset();
    FPreviousBuffer.reset();
    FBackdropSnapshot.reset();
    FKeep.reset();
}

// ---- Main-thread calls ----

void TGIFPainter::RunInContext(const std::function<void()> &Step)
{
    if (Terminated())
        return;
    if (!FThreaded || QThread::currentThread() == FContext->thread()) {
        ++FInStep;
        try {
            Step();
        } catch (...) {
            --FInStep;
            throw;
        }
        --FInStep;
        return;
    }
    // The worker waits here until the call has run on the main thread, so the
    // call may use the worker's locals.
    std::exception_ptr Error;
    bool Ran = false;
    const bool Posted = QMetaObject::invokeMethod(
        FContext,
        [this, &Step, &Error, &Ran] {
            Ran = true;
            if (Terminated())
                return;
            ++FInStep;
            try {
                Step();
            } catch (...) {
                Error = std::current_exception();
            }
            --FInStep;
        },
        Qt::BlockingQueuedConnection);
    if (!Posted || !Ran) {
        // The call was dropped (the application is going away): stop here.
        FTerminated = true;
        return;
    }
    if (Error)
        std::rethrow_exception(Error);
}

void TGIFPainter::Fire(const TGIFPainterEvent &Handler)
{
    if (Handler)
        RunInContext([this, &Handler] { Handler(this); });
}

TGIFSubImage *TGIFPainter::PlayedFrame() const
{
    const int Index = FCurrentFrame.load();
    if (!FImage || Index < 0 || Index >= FImage->Frames().ItemCount())
        return nullptr;
    return FImage->FrameAt(Index);
}

// ---- Waiting ----

void TGIFPainter::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> Lock(FWaitLock);
    FWaitCond.wait(Lock, [this] { return !FSuspended || Terminated(); });
}

bool TGIFPainter::WaitWake(int64_t Ms)
{
    std::unique_lock<std::mutex> Lock(FWaitLock);
    auto Released = [this] { return !FSuspended || Terminated(); };
    FWaitCond.wait(Lock, Released);
    const bool Woken = FClock->WaitFor(Lock, FWaitCond, Ms, [this] { return FWakeSignalled || Terminated(); });
    FWakeSignalled = false;
    // A suspension that came during the wait holds the painter before it paints.
    FWaitCond.wait(Lock, Released);
    return Woken;
}

// ---- The paint loop ----

void TGIFPainter::Execute()
{
    try {
        FCurrentFrame = 0;
        Fire(OnPaintStart);
        FHasPainted = false;
        int LoopsLeft = 1;
        int LoopStart = 0;
        bool LoopSeen = false;
        int64_t Delay = FThreaded ? 0 : 1; // units before the first frame, then milliseconds
        FPreviousDisposal = 1;
        int64_t LastTime = FClock->NowMs();
        int64_t Carry = 0;
        const bool Forever = PaintOptions & pbLoopForever;

        while ((LoopsLeft != 0 || Forever) && !Terminated()) {
            FCurrentFrame = LoopStart;
            if (FHasPainted)
                Fire(OnLoopStart);
            for (;;) {
                if (FThreaded)
                    WaitWhileSuspended();
                bool Ready = false;
                RunInContext([this, &Ready] {
                    TGIFSubImage *Frame = PlayedFrame();
                    Ready = Frame && !Frame->IsEmpty();
                });
                if (!Ready || Terminated())
                    break;

                if (Delay > 0) {
                    // Rendered ahead so the wait absorbs the work.
                    RunInContext([this] {
                        if (TGIFSubImage *Frame = PlayedFrame())
                            Frame->RenderBitmap();
                    });
                    const int64_t Now = FClock->NowMs();
                    if (PlaySpeed > 0) {
                        const int64_t Elapsed = (Now - LastTime - Carry) / 2;
                        Delay = MulDivRound(Delay * GIFDelayExp - Elapsed, 100, PlaySpeed);
                        Carry = Delay;
                    } else {
                        Delay = FThreaded ? -1 : 12000;
                    }
                    LastTime = Now;
                    if (FThreaded) {
                        if ((Delay > 0 || PlaySpeed == 0) && WaitWake(PlaySpeed == 0 ? -1 : Delay)) {
                            Carry = 0;
                            LastTime = FClock->NowMs();
                        }
                    } else {
                        Delay = std::max<int64_t>(Delay, 1);
                        while (Delay > 0 && !Terminated()) {
                            const int64_t Start = FClock->NowMs();
                            FClock->Sleep(std::min<int64_t>(Delay, GIFDelaySlice));
                            Delay -= std::max<int64_t>(FClock->NowMs() - Start, 1);
                        }
                    }
                } else {
                    std::this_thread::yield();
                }

                if (Terminated())
                    break;
                Fire(OnFramePaint);
                if (Terminated())
                    break;

                RunInContext([&] {
                    TGIFSubImage *Frame = PlayedFrame();
                    if (!Frame)
                        return;
                    FDisposal = 1;
                    TGIFExtensionList &List = Frame->ExtensionList();
                    for (int I = 0; I < List.ItemCount(); ++I) {
                        TGIFExtension *Block = List.ExtensionAt(I);
                        if (auto *Loop = dynamic_cast<TGIFAppExtNSLoop *>(Block)) {
                            if (!LoopSeen) {
                                LoopSeen = true;
                                LoopsLeft = FThreaded && (Loop->LoopCount == 0 || Forever) ? -1 : Loop->LoopCount;
                                LoopStart = FCurrentFrame;
                            }
                        } else if (auto *Control = dynamic_cast<TGIFGraphicControlExtension *>(Block)) {
                            FDisposal = Control->DisposalMethod();
                        }
                    }
                    if (FRestoreBuffer)
                        PaintWithBuffers(*Frame);
                    else
                        PaintSimple(*Frame);
                    FFirstPaintDone = true;
                });
                FPreviousDisposal = FDisposal;
                if (Terminated())
                    break;

                int Units = GIFDefaultDelay;
                RunInContext([this, &Units] {
                    TGIFSubImage *Frame = PlayedFrame();
                    TGIFGraphicControlExtension *Block = Frame ? Frame->ControlBlock() : nullptr;
                    if (Block && Block->GetDelayTime() > 0) {
                        Units = std::max<int>(Block->GetDelayTime(), GIFMinimumDelay);
                        if (!FThreaded)
                            Units = std::min(Units, GIFMaximumDelay);
                    }
                });
                Delay = Units;

                const int Before = FCurrentFrame;
                Fire(OnFrameDone);
                if (Terminated())
                    break;
                if (FCurrentFrame == Before)
                    ++FCurrentFrame;

                int Count = 0;
                RunInContext([this, &Count] { Count = FImage ? FImage->Frames().ItemCount() : 0; });
                if (!(PaintOptions & pbAnimate) || FCurrentFrame >= Count)
                    break;
            }
            if (LoopsLeft > 0)
                --LoopsLeft;
            if (!((PaintOptions & pbAnimate) && (PaintOptions & pbLoop)))
                break;
        }
        FCurrentFrame = -1;
        Fire(OnPaintEnd);
    } catch (...) {
        FTerminated = true;
        FSavedError = std::current_exception();
    }
}

// ---- Painting (main thread) ----

bool TGIFPainter::CanvasGone()
{
    return (PaintOptions & pbCheckCanvas) && TargetCanvas->DeviceSize().isEmpty();
}

void TGIFPainter::PaintSimple(TGIFSubImage &Frame)
{
    Frame.DrawFrame(*TargetCanvas, TargetRect, PaintOptions & pbTransparent, PaintOptions & pbTile);
    FHasPainted = true;
}

void TGIFPainter::PaintWithBuffers(TGIFSubImage &Frame)
{
    if (CanvasGone())
        return;
    const QRect Whole(0, 0, TargetRect.width(), TargetRect.height());
    try {
        TBitmap *Surface = nullptr;
        TCanvas *Target = TargetCanvas;
        QRect Area = TargetRect;
        switch (FDisposal) {
        case 0:
        case 1:
        case 2:
            Surface = FRestoreBuffer.get();
            break;
        case 3:
            if (FPreviousDisposal == 0 || FPreviousDisposal == 1) {
                break; // straight onto the target
            } else if (FPreviousDisposal == 2 || FPreviousDisposal == 3) {
                FPreviousBuffer->Canvas().CopyRect(Whole, FRestoreBuffer->Canvas(), Whole);
                Surface = FPreviousBuffer.get();
                break;
            }
            FHasPainted = false;
            return;
        default:
            FHasPainted = false;
            return;
        }
        if (Surface) {
            Target = &Surface->Canvas();
            Area = Whole;
        }
        if ((PaintOptions & pbClearOnRestart) && FCurrentFrame == 0)
            RestoreFrameArea(Frame);
        Frame.DrawFrame(*Target, Area, PaintOptions & pbTransparent, PaintOptions & pbTile);
        if (Surface) {
            TargetCanvas->CopyMode = cmSrcCopy;
            TargetCanvas->CopyRect(TargetRect, Surface->Canvas(), Whole);
        }
        if (FDisposal == 2)
            RestoreFrameArea(Frame);
        FHasPainted = true;
    } catch (...) {
        // One frame that fails to paint does not end the animation.
        FHasPainted = false;
    }
}

void TGIFPainter::RestoreFrameArea(TGIFSubImage &Frame)
{
    TCanvas &Canvas = FRestoreBuffer->Canvas();
    const QRect Whole(0, 0, FRestoreBuffer->Width(), FRestoreBuffer->Height());
    std::vector<QRect> Areas;
    if (PaintOptions & pbTile) {
        const int SW = FImage ? FImage->Width() : 0, SH = FImage ? FImage->Height() : 0;
        if (SW > 0 && SH > 0)
            for (int X = 0; X < Whole.width(); X += SW)
                for (int Y = 0; Y < Whole.height(); Y += SH)
                    Areas.push_back(QRect(X + Frame.FrameLeft(), Y + Frame.FrameTop(), Frame.FrameWidth(),
                                          Frame.FrameHeight()));
    } else {
        Areas.push_back(Frame.ScaledBounds(Whole));
    }
    for (const QRect &Area : Areas) {
        if ((PaintOptions & pbTransparent) && FBackdropSnapshot) {
            Canvas.CopyRect(Area, FBackdropSnapshot->Canvas(), Area);
        } else {
            Canvas.Brush.Color = FBackgroundColor;
            Canvas.Brush.Style = bsSolid;
            Canvas.FillRect(Area);
        }
    }
}
