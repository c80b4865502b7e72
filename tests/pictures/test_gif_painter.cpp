// GIF animation painters driven by a fake clock: the delay arithmetic, delay
// limits, loop counts, handlers that move the play position, disposal methods,
// and threaded painters that are stopped, suspended or fail without blocking
// the main thread.
#include "pictures/gif/GifPicture.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Time moves only when a painter waits or sleeps, or when a test moves it.
class TFakeClock : public TGIFPainterClock {
public:
    int64_t NowMs() override
    {
        std::lock_guard<std::mutex> Lock(FLock);
        return FNow;
    }

    bool WaitFor(std::unique_lock<std::mutex> &Lock, std::condition_variable &Cond, int64_t Ms,
                 const std::function<bool()> &Woken) override
    {
        if (Woken())
            return true;
        {
            std::lock_guard<std::mutex> Guard(FLock);
            FWaits.push_back(Ms);
            if (Ms >= 0)
                FNow += Ms;
        }
        if (Ms >= 0)
            return false;
        Cond.wait(Lock, Woken); // without end: only a stop ends it
        return true;
    }

    void Sleep(int64_t Ms) override
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FNow += Ms;
    }

    void Advance(int64_t Ms)
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FNow += Ms;
    }

    std::vector<int64_t> Waits()
    {
        std::lock_guard<std::mutex> Lock(FLock);
        return FWaits;
    }

    static constexpr int64_t Start = 5000;

private:
    std::mutex FLock;
    int64_t FNow = Start;
    std::vector<int64_t> FWaits;
};

struct TFrameSpec {
    TColor Color = clBlue;
    int Delay = 0;
    int Disposal = 0;
    QRect Bounds = QRect(0, 0, 4, 4);
    int Loop = -1; // a looping block with this count
};

std::unique_ptr<TGifPicture> Animation(const std::vector<TFrameSpec> &Specs)
{
    auto Gif = std::make_unique<TGifPicture>();
    Gif->Header().SetScreenWidth(4);
    Gif->Header().SetScreenHeight(4);
    for (const TFrameSpec &Spec : Specs) {
        auto *Frame = new TGIFSubImage(Gif.get());
        Frame->SetFrameBounds(Spec.Bounds.left(), Spec.Bounds.top(), Spec.Bounds.width(), Spec.Bounds.height());
        Frame->LocalTable().AddColor(Spec.Color);
        if (Spec.Loop >= 0) {
            auto *Loop = new TGIFAppExtNSLoop(Frame);
            Loop->LoopCount = uint16_t(Spec.Loop);
            Frame->ExtensionList().AppendItem(Loop);
        }
        auto *Control = new TGIFGraphicControlExtension(Frame);
        Control->SetDelayTime(uint16_t(Spec.Delay));
        Control->SetDisposalMethod(Spec.Disposal);
        Frame->ExtensionList().AppendItem(Control);
        Gif->AddFrame(Frame);
    }
    return Gif;
}

std::unique_ptr<TBitmap> Target(TColor Fill)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(4, 4);
    B->Canvas().Brush.Color = Fill;
    B->Canvas().FillRect(QRect(0, 0, 4, 4));
    B->Canvas().FreeContext();
    return B;
}

TColor PixelOf(TBitmap &B, int X, int Y)
{
    B.Canvas().FreeContext();
    return QRgbToTColor(B.ToQImage().pixel(X, Y));
}

// Delivers the painters' main-thread calls until Done or the time is up.
bool PumpUntil(const std::function<bool()> &Done, int TimeoutMs = 10000)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Done()) {
        if (Timer.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::sendPostedEvents(GIFPainterContext(), QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ThreadsDone()
{
    return PumpUntil([] { return TGIFPainter::LiveThreads() == 0; });
}

// Plays Gif to the end, recording the frame and the clock at each paint.
struct TRun {
    std::vector<int> Frames;
    std::vector<int64_t> Times;
};

TRun Play(TGifPicture &Gif, TFakeClock &Clock, uint16_t Options, int PaintCost = 0, int StopAfter = 0)
{
    TRun Run;
    Gif.OnFramePaint = [&](TGIFPainter *Sender) {
        Run.Frames.push_back(Sender->CurrentFrame());
        Run.Times.push_back(Clock.NowMs());
        Clock.Advance(PaintCost);
        if (StopAfter > 0 && int(Run.Frames.size()) >= StopAfter)
            Sender->StopPainting();
    };
    auto Bitmap = Target(clWhite);
    TGIFPainter *Painter = Gif.StartPainter(nullptr, Bitmap->Canvas(), Options, QRect(0, 0, 4, 4));
    if (Painter) {
        Painter->StartPainting();
        EXPECT_TRUE(ThreadsDone());
    }
    Gif.OnFramePaint = nullptr;
    return Run;
}

std::vector<int64_t> Gaps(const TRun &Run)
{
    std::vector<int64_t> Result;
    int64_t Last = TFakeClock::Start;
    for (int64_t T : Run.Times) {
        Result.push_back(T - Last);
        Last = T;
    }
    return Result;
}

constexpr uint16_t Threaded = pbThreaded | pbAnimate | pbLoop;
constexpr uint16_t Unthreaded = pbAnimate | pbLoop;

} // namespace

TEST(GifPainter, WaitsFollowTheDelaysAndTheSpeed)
{
    struct TCase {
        uint16_t Options;
        int Speed;
        int PaintCost;
        std::vector<int64_t> Waits; // threaded: the waits; unthreaded: time between paints
    };
    const TCase Cases[] = {
        {Threaded, 100, 0, {600, 120, 600}},
        {Threaded, 200, 0, {300, 60, 300}},
        // Half the time spent painting comes off the next wait.
        {Threaded, 100, 40, {580, 100, 580}},
        {Unthreaded, 100, 0, {12, 600, 120, 600}},
        {Unthreaded, 50, 0, {24, 1200, 240, 1200}},
    };
    for (const TCase &C : Cases) {
        auto Gif = Animation({{clRed, 50, 0, QRect(0, 0, 4, 4), 2}, {clBlue, 0}});
        auto Clock = std::make_shared<TFakeClock>();
        Gif->Clock = Clock;
        Gif->PlaySpeed = C.Speed;
        const TRun Run = Play(*Gif, *Clock, C.Options, C.PaintCost);
        EXPECT_EQ(Run.Frames, (std::vector<int>{0, 1, 0, 1})) << C.Speed;
        if (C.Options & pbThreaded)
            EXPECT_EQ(Clock->Waits(), C.Waits) << C.Speed << " " << C.PaintCost;
        else
            EXPECT_EQ(Gaps(Run), C.Waits) << C.Speed;
    }
}

TEST(GifPainter, DelaysAreKeptWithinLimits)
{
    for (uint16_t Options : {Threaded, Unthreaded}) {
        auto Gif = Animation({{clRed, 1, 0, QRect(0, 0, 4, 4), 2}, {clBlue, 5000}});
        auto Clock = std::make_shared<TFakeClock>();
        Gif->Clock = Clock;
        const TRun Run = Play(*Gif, *Clock, Options);
        if (Options & pbThreaded)
            EXPECT_EQ(Clock->Waits(), (std::vector<int64_t>{36, 60000, 36}));
        else
            EXPECT_EQ(Gaps(Run), (std::vector<int64_t>{12, 36, 12000, 36}));
    }
}

TEST(GifPainter, LoopCounts)
{
    struct TCase {
        const char *Name;
        std::vector<TFrameSpec> Frames;
        uint16_t Options;
        int StopAfter;
        std::vector<int> Played;
    };
    const TFrameSpec A{clRed, 10}, B{clBlue, 10};
    auto LoopOn = [](TFrameSpec Spec, int Count) {
        Spec.Loop = Count;
        return Spec;
    };
    const TCase Cases[] = {
        {"three", {LoopOn(A, 3), B}, Threaded, 0, {0, 1, 0, 1, 0, 1}},
        {"for ever threaded", {LoopOn(A, 0), B}, Threaded, 7, {0, 1, 0, 1, 0, 1, 0}},
        {"zero unthreaded", {LoopOn(A, 0), B}, Unthreaded, 0, {0, 1}},
        {"forever option", {A, B}, Unthreaded | pbLoopForever, 5, {0, 1, 0, 1, 0}},
        {"no loop option", {LoopOn(A, 3), B}, pbThreaded | pbAnimate, 0, {0, 1}},
        {"no animation", {A, B}, pbThreaded | pbLoop, 0, {0}},
        {"block on frame 2", {A, B, LoopOn(A, 2), B}, Threaded, 0, {0, 1, 2, 3, 2, 3}},
    };
    for (const TCase &C : Cases) {
        auto Gif = Animation(C.Frames);
        auto Clock = std::make_shared<TFakeClock>();
        Gif->Clock = Clock;
        EXPECT_EQ(Play(*Gif, *Clock, C.Options, 0, C.StopAfter).Frames, C.Played) << C.Name;
    }
}

TEST(GifPainter, HandlersMoveThePlayPositionAndSeeEveryStage)
{
    for (uint16_t Options : {Threaded, Unthreaded}) {
        auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
        auto Clock = std::make_shared<TFakeClock>();
        Gif->Clock = Clock;
        QStringList Events;
        bool Restarted = false;
        Gif->OnPaintStart = [&](TGIFPainter *) { Events << "start"; };
        Gif->OnLoopStart = [&](TGIFPainter *) { Events << "loop"; };
        Gif->OnPaintEnd = [&](TGIFPainter *P) { Events << QString("end %1").arg(P->CurrentFrame()); };
        Gif->OnFrameDone = [&](TGIFPainter *P) {
            Events << QString("done %1").arg(P->CurrentFrame());
            if (P->CurrentFrame() == 1 && !Restarted) {
                Restarted = true;
                P->SetCurrentFrame(0);
            }
        };
        const TRun Run = Play(*Gif, *Clock, Options);
        EXPECT_EQ(Run.Frames, (std::vector<int>{0, 1, 0, 1})) << Options;
        EXPECT_EQ(Events, (QStringList{"start", "done 0", "done 1", "done 0", "done 1", "end -1"})) << Options;
    }
}

TEST(GifPainter, DisposalMethods)
{
    struct TCase {
        const char *Name;
        int Disposal;
        uint16_t Extra;
        TColor Expect; // at (1, 1) after the third frame
    };
    const TCase Cases[] = {
        {"none", 1, 0, clBlue},
        {"background", 2, 0, clRed},
        {"backdrop", 2, pbTransparent, clYellow},
        {"previous", 3, 0, clLime},
    };
    for (const TCase &C : Cases) {
        auto Gif = Animation({{clLime, 10},
                              {clBlue, 10, C.Disposal, QRect(1, 1, 2, 2)},
                              {clWhite, 10, 1, QRect(0, 0, 1, 1)}});
        Gif->BackdropColor = clRed;
        Gif->Clock = std::make_shared<TFakeClock>();
        auto Bitmap = Target(clYellow);
        std::vector<TColor> Seen;
        bool Buffered = false;
        Gif->OnPaintStart = [&](TGIFPainter *P) { Buffered = P->RestoreBuffer() != nullptr; };
        Gif->OnFrameDone = [&](TGIFPainter *) { Seen.push_back(PixelOf(*Bitmap, 1, 1)); };
        EXPECT_EQ(Gif->StartPainter(nullptr, Bitmap->Canvas(), pbAnimate | C.Extra, QRect(0, 0, 4, 4)), nullptr);
        EXPECT_EQ(Buffered, C.Disposal >= 2) << C.Name;
        EXPECT_EQ(Seen, (std::vector<TColor>{clLime, clBlue, C.Expect})) << C.Name;
        EXPECT_EQ(PixelOf(*Bitmap, 0, 0), clWhite) << C.Name;
        EXPECT_EQ(PixelOf(*Bitmap, 3, 3), clLime) << C.Name;
    }
}

TEST(GifPainter, UnthreadedErrorsReachTheCaller)
{
    auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
    Gif->Clock = std::make_shared<TFakeClock>();
    Gif->OnFramePaint = [](TGIFPainter *P) {
        if (P->CurrentFrame() == 1)
            throw EInvalidGraphic(QStringLiteral("boom"));
    };
    auto Bitmap = Target(clWhite);
    try {
        Gif->StartPainter(nullptr, Bitmap->Canvas(), Unthreaded, QRect(0, 0, 4, 4));
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic &E) {
        EXPECT_EQ(E.Message(), "boom");
    }
    EXPECT_TRUE(Gif->PainterList()->Items.empty());

    // A threaded painter's error ends only the painter.
    Gif->Clock = std::make_shared<TFakeClock>();
    TGIFPainter *Painter = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4));
    ASSERT_NE(Painter, nullptr);
    Painter->StartPainting();
    EXPECT_TRUE(ThreadsDone());
    EXPECT_TRUE(Gif->PainterList()->Items.empty());
}

TEST(GifPainter, SingleFramesPaintAtOnce)
{
    auto Gif = Animation({{clRed, 10}});
    auto Bitmap = Target(clWhite);
    TGIFPainter *Slot = reinterpret_cast<TGIFPainter *>(&Slot);
    EXPECT_EQ(Gif->StartPainter(&Slot, Bitmap->Canvas(), GIFDefaultPaintOptions, QRect(0, 0, 4, 4)), nullptr);
    EXPECT_EQ(Slot, nullptr);
    EXPECT_EQ(PixelOf(*Bitmap, 2, 2), clRed);
    EXPECT_EQ(TGIFPainter::LiveThreads(), 0);
    EXPECT_EQ(Gif->StartPainter(&Slot, Bitmap->Canvas(), GIFDefaultPaintOptions, QRect()), nullptr);
}

TEST(GifPainter, StoppingNeverWaitsForEver)
{
    // Speed 0: the painter waits until it is stopped.
    {
        auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
        auto Clock = std::make_shared<TFakeClock>();
        Gif->Clock = Clock;
        Gif->PlaySpeed = 0;
        auto Bitmap = Target(clWhite);
        TGIFPainter *Painter = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4));
        ASSERT_NE(Painter, nullptr);
        Painter->StartPainting();
        ASSERT_TRUE(PumpUntil([&] {
            const auto W = Clock->Waits();
            return !W.empty() && W.back() == -1;
        }));
        Gif->StopAllPainters();
        EXPECT_TRUE(Gif->PainterList()->Items.empty());
        EXPECT_TRUE(ThreadsDone());
    }
    // Stopped while its first main-thread call is still waiting to be delivered.
    {
        auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
        auto Bitmap = Target(clWhite);
        TGIFPainter *Painter = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4));
        ASSERT_NE(Painter, nullptr);
        Painter->StartPainting();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Gif->StopAllPainters();
        EXPECT_TRUE(Gif->PainterList()->Items.empty());
        EXPECT_TRUE(ThreadsDone());
    }
    // A painter that was never started, and an image destroyed while playing.
    {
        auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
        auto Bitmap = Target(clWhite);
        ASSERT_NE(Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4)), nullptr);
        int Painted = 0;
        Gif->OnFramePaint = [&](TGIFPainter *) { ++Painted; };
        TGIFPainter *Playing = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4));
        Playing->StartPainting();
        PumpUntil([&] { return Painted > 0; }, 2000);
        Gif.reset();
        EXPECT_TRUE(ThreadsDone());
    }
    // A handler on the main thread stops every painter of its image.
    {
        auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
        Gif->Clock = std::make_shared<TFakeClock>();
        int Done = 0;
        Gif->OnFrameDone = [&](TGIFPainter *P) {
            ++Done;
            P->OwnerImage()->StopAllPainters();
        };
        auto Bitmap = Target(clWhite);
        TGIFPainter *Painter = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded, QRect(0, 0, 4, 4));
        Painter->StartPainting();
        EXPECT_TRUE(ThreadsDone());
        EXPECT_EQ(Done, 1);
        EXPECT_TRUE(Gif->PainterList()->Items.empty());
    }
}

TEST(GifPainter, SuspendedPaintersHoldUntilStopped)
{
    auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
    Gif->Clock = std::make_shared<TFakeClock>();
    int Painted = 0;
    Gif->OnFramePaint = [&](TGIFPainter *) { ++Painted; };
    Gif->OnFrameDone = [&](TGIFPainter *P) { P->OwnerImage()->SuspendPainters(); };
    auto Bitmap = Target(clWhite);
    TGIFPainter *Painter = Gif->StartPainter(nullptr, Bitmap->Canvas(), Threaded | pbLoopForever, QRect(0, 0, 4, 4));
    Painter->StartPainting();
    ASSERT_TRUE(PumpUntil([&] { return Painted == 1; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Painted, 1);
    Gif->StopAllPainters();
    EXPECT_TRUE(ThreadsDone());
}

TEST(GifPainter, DrawShowsTheFirstFrameAndKeepsAnimating)
{
    auto Gif = Animation({{clRed, 10}, {clBlue, 10}});
    Gif->Clock = std::make_shared<TFakeClock>();
    Gif->SetPaintOptions(GIFDefaultPaintOptions | pbLoopForever);
    auto Bitmap = Target(clWhite);
    Bitmap->Canvas().StretchDraw(QRect(0, 0, 4, 4), *Gif);
    EXPECT_EQ(PixelOf(*Bitmap, 1, 1), clRed);
    ASSERT_NE(Gif->MainPainter(), nullptr);
    EXPECT_TRUE(Gif->MainPainter()->Threaded());
    ASSERT_NE(Gif->CompositeBitmap(), nullptr);

    // The painter goes on painting into the composite; each step reports a change.
    int Changes = 0;
    Gif->OnChange = [&](void *) { ++Changes; };
    EXPECT_TRUE(PumpUntil([&] { return Changes > 3; }));
    Gif->OnChange = nullptr;

    // Paint options change: the painter is stopped; nothing waits for ever.
    Gif->SetAnimateOption(false);
    EXPECT_TRUE(PumpUntil([&] { return Gif->MainPainter() == nullptr; }));
    Bitmap->Canvas().StretchDraw(QRect(0, 0, 4, 4), *Gif);
    EXPECT_EQ(PixelOf(*Bitmap, 1, 1), clRed);
    Gif.reset();
    EXPECT_TRUE(ThreadsDone());
}
