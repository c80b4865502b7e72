#pragma once
// TGIFPainter plays the frames of a TGifPicture onto a canvas rectangle: it
// waits each frame's delay (scaled by the image's speed), carries out the
// frames' disposal methods with off-screen buffers, loops as the looping block
// and the paint options say, and reports through five events.
//
// A threaded painter does its timing in a thread of its own. Everything that
// touches the image, its frames, the canvas or the handlers runs on the main
// thread as a blocking queued call (RunInContext); a painter that has been
// stopped runs no further calls, so stopping on the main thread is enough to
// keep it away from the image. A threaded painter frees itself when its thread
// ends. An unthreaded painter plays inside the caller's Draw and dispatches no
// events meanwhile.
#include "platform/graphics/Graphics.h"
#include <QRect>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TBitmap;
class TCanvas;
class TGifPicture;
class TGIFPainter;
class TGIFSubImage;

using TGIFPainterEvent = std::function<void(TGIFPainter *Sender)>;

// The painters' time source. Painters take the image's clock at their start;
// tests give the image a fake one.
class TGIFPainterClock {
public:
    virtual ~TGIFPainterClock() = default;
    // Milliseconds from any fixed point.
    virtual int64_t NowMs() = 0;
    // A threaded painter's wait: blocks on Cond (Lock held by the caller and
    // released meanwhile) until Woken() is true or Ms milliseconds have passed;
    // Ms < 0 waits without end. True when woken.
    virtual bool WaitFor(std::unique_lock<std::mutex> &Lock, std::condition_variable &Cond, int64_t Ms,
                         const std::function<bool()> &Woken) = 0;
    // An unthreaded painter's sleep of one slice.
    virtual void Sleep(int64_t Ms) = 0;
};

// The steady clock of the system.
std::shared_ptr<TGIFPainterClock> GIFSystemClock();

// The receiver of the painters' main-thread calls: made on first use from the
// main thread and kept for the life of the process; null without an
// application object (painters then run unthreaded).
QObject *GIFPainterContext();

// An image's painters, with the lock that guards the list and every painter's
// link to the image. Shared by the image and its painters.
struct TGIFPainterList {
    std::recursive_mutex Lock;
    std::vector<TGIFPainter *> Items;
};

// Timing: 12 ms per 1/100 s at speed 100; a frame without delay shows for 10
// units; no frame shows for less than 3, and an unthreaded painter waits at
// most 1000 units per frame; an unthreaded painter sleeps in slices of 100 ms.
constexpr int GIFDelayExp = 12;
constexpr int GIFDefaultDelay = 10;
constexpr int GIFMinimumDelay = 3;
constexpr int GIFMaximumDelay = 1000;
constexpr int GIFDelaySlice = 100;

class TGIFPainter {
public:
    // Runs on the main thread. Reads the image's speed, backdrop colour and
    // frames' disposal methods and grabs the buffers the disposal methods need
    // from Canvas under Rect. Keep (may be null) keeps the target's owner alive
    // as long as the painter.
    TGIFPainter(TGifPicture *Image, uint16_t Options, const QRect &Rect, TCanvas &Canvas,
                std::shared_ptr<void> Keep = nullptr);
    // The same; Slot then holds the painter until it finishes.
    TGIFPainter(TGIFPainter **Slot, uint16_t Options, const QRect &Rect, TCanvas &Canvas, TGifPicture *Image,
                std::shared_ptr<void> Keep = nullptr);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter &) = delete;
    TGIFPainter &operator=(const TGIFPainter &) = delete;

    // Starts a threaded painter's thread; nothing for an unthreaded one.
    void StartPainting();
    // Marks the painter terminated and ends any wait; a suspended or not yet
    // started threaded painter is let go so it can finish.
    void StopPainting();
    // Holds a threaded painter at its next wait until it is stopped.
    void Suspend();
    // The paint loop; the image calls it directly for an unthreaded painter.
    // Errors are kept in SavedError.
    void Execute();
    // Leaves the image's painter list, clears the slot, frees the buffers.
    void Finish();
    // Runs Step on the main thread (directly when on it or unthreaded);
    // nothing once terminated. An error of the step passes on here.
    void RunInContext(const std::function<void()> &Step);

    bool Threaded() const { return FThreaded; }
    bool Terminated() const { return FTerminated.load(); }
    bool HasPainted() const { return FHasPainted.load(); }
    // The first frame's paint call has run (painted or not).
    bool FirstPaintDone() const { return FFirstPaintDone.load(); }
    // Whether one of this painter's main-thread calls is running right now (on
    // the main thread, so a caller there is inside it).
    bool InStep() const { return FInStep.load() > 0; }
    int CurrentFrame() const { return FCurrentFrame.load(); }
    // Handlers may move the play position.
    void SetCurrentFrame(int Value) { FCurrentFrame.store(Value); }
    int Disposal() const { return FDisposal; }
    int PreviousDisposal() const { return FPreviousDisposal; }
    TGifPicture *OwnerImage() const { return FImage; }
    const std::exception_ptr &SavedError() const { return FSavedError; }
    // The backup of the target (null unless a frame restores).
    const TBitmap *RestoreBuffer() const { return FRestoreBuffer.get(); }

    // Painter threads still running in this process.
    static int LiveThreads();

    const uint16_t PaintOptions;
    const QRect TargetRect;
    TCanvas *const TargetCanvas;
    const int PlaySpeed;

    TGIFPainterEvent OnPaintStart;
    TGIFPainterEvent OnFramePaint;
    TGIFPainterEvent OnFrameDone;
    TGIFPainterEvent OnLoopStart;
    TGIFPainterEvent OnPaintEnd;

private:
    friend class TGifPicture;

    void Fire(const TGIFPainterEvent &Handler);
    // Blocks until woken, stopped or Ms passed; true when woken early.
    bool WaitWake(int64_t Ms);
    void WaitWhileSuspended();
    // The frame being played (main thread only); null when there is none.
    TGIFSubImage *PlayedFrame() const;
    void PaintSimple(TGIFSubImage &Frame);
    void PaintWithBuffers(TGIFSubImage &Frame);
    void RestoreFrameArea(TGIFSubImage &Frame);
    bool CanvasGone();
    static void ThreadMain(TGIFPainter *Painter);

    TGifPicture *FImage; // not owned; cleared under the list lock
    std::shared_ptr<TGIFPainterList> FList;
    std::shared_ptr<TGIFPainterClock> FClock;
    std::shared_ptr<void> FKeep;
    QObject *FContext = nullptr; // receiver of the main-thread calls; lives as long as the process
    TGIFPainter **FOwnerSlot = nullptr;
    const bool FThreaded;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FHasPainted{false};
    std::atomic<bool> FFirstPaintDone{false};
    std::atomic<int> FInStep{0};
    std::atomic<int> FCurrentFrame{-1};
    int FDisposal = 1;
    int FPreviousDisposal = 1;
    TColor FBackgroundColor = 0;
    std::unique_ptr<TBitmap> FRestoreBuffer;
    std::unique_ptr<TBitmap> FPreviousBuffer;
    std::unique_ptr<TBitmap> FBackdropSnapshot;
    std::exception_ptr FSavedError;

    // Wake, suspension and stop signalling.
    std::mutex FWaitLock;
    std::condition_variable FWaitCond;
    bool FWakeSignalled = false;
    bool FSuspended = false;
};
