// Asynchronous loads and saves: work in a worker, results on the caller's thread.
#include "codecs/pixkitio.h"

#include "test_codec_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace {

// Runs the event loop until Done() or five seconds have passed.
bool PumpUntil(const std::function<bool()> &Done)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Done();
}

class Async : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    tstx::CodecGuard Codec{fcWbmp};
    TPxBitmap Target;
    QString File;

    void SetUp() override
    {
        File = Dir.filePath(QStringLiteral("a.wbmp"));
        tstx::WriteFile(File, tstx::Make(16, 12, 72, 72));
    }
};

} // namespace

TEST_F(Async, LoadRunsInAWorkerAndFinishesOnTheCallersThread)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::thread::id readerThread;
    tstx::BeforeRead = [&](TPxReadRequest &r) {
        readerThread = std::this_thread::get_id();
        EXPECT_TRUE(r.IO.InIOThread());
        gate.wait();
    };

    TPixKitIO io;
    io.AttachPxBitmap(&Target);
    io.Asynchronous = true;
    int finished = 0;
    std::thread::id finishThread, progressThread;
    io.OnFinishWork = [&](TPixKitIO *) {
        ++finished;
        finishThread = std::this_thread::get_id();
    };
    io.OnProgress = [&](TPixKitIO *, int) { progressThread = std::this_thread::get_id(); };

    io.LoadFromFile(File);
    EXPECT_EQ(io.WorkerCount(), 1); // returned while the reader waits
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(io.InIOThread());
    release.set_value();

    ASSERT_TRUE(PumpUntil([&] { return finished == 1; }));
    EXPECT_EQ(finishThread, std::this_thread::get_id());
    EXPECT_EQ(progressThread, std::this_thread::get_id());
    EXPECT_NE(readerThread, std::this_thread::get_id());
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(Target.Width(), 16);
    EXPECT_EQ(io.Params().FileName, File);
    io.WaitForWorkers(false);
    EXPECT_EQ(io.WorkerCount(), 0);
}

TEST_F(Async, AComponentThatOwnsItsBitmapWorksSynchronously)
{
    TPixKitIO io;
    io.Asynchronous = true;
    int finished = 0;
    io.OnFinishWork = [&](TPixKitIO *) { ++finished; };
    io.LoadFromFile(File);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(io.WorkerCount(), 0);
    EXPECT_EQ(io.PxBitmap()->Width(), 16);
}

TEST_F(Async, OperationsStartedInsideAWorkerStayThere)
{
    TPixKitIO io;
    io.AttachPxBitmap(&Target);
    io.Asynchronous = true;
    int workersSeen = -1;
    bool nested = false;
    tstx::BeforeRead = [&](TPxReadRequest &r) {
        if (nested || r.FromFile)
            return;
        nested = true;
        // A reader that loads a second stream through its own component.
        TMemoryStream inner;
        const std::vector<uint8_t> d = tstx::Make(3, 3, 72, 72);
        inner.WriteBuffer(d.data(), int64_t(d.size()));
        inner.SetPosition(0);
        r.IO.LoadFromStreamAs(inner, fcWbmp);
        workersSeen = r.IO.WorkerCount();
    };
    TMemoryStream outer;
    const std::vector<uint8_t> d = tstx::Make(5, 5, 72, 72);
    outer.WriteBuffer(d.data(), int64_t(d.size()));
    outer.SetPosition(0);
    io.LoadFromStreamAs(outer, fcWbmp);
    io.WaitForWorkers(false);
    EXPECT_EQ(workersSeen, 1);
    EXPECT_EQ(Target.Width(), 5);
}

TEST_F(Async, AReaderThatRaisesLeavesTheAbortFlagAndNoWorker)
{
    TPixKitIO io;
    io.AttachPxBitmap(&Target);
    io.Asynchronous = true;
    tstx::BeforeRead = [](TPxReadRequest &) { throw std::runtime_error("broken"); };
    io.LoadFromFile(File);
    io.WaitForWorkers(false);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.WorkerCount(), 0);

    io.Aborting = false;
    io.LoadFromFile(Dir.filePath(QStringLiteral("missing.wbmp"))); // the open fails in the worker
    io.WaitForWorkers(false);
    EXPECT_TRUE(io.Aborting);
}

TEST_F(Async, DestroyingTheComponentWaitsForItsWorker)
{
    std::atomic<bool> readerDone{false};
    tstx::BeforeRead = [&](TPxReadRequest &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        readerDone = true;
    };
    bool finishedAfterDestruction = false;
    {
        auto io = std::make_unique<TPixKitIO>();
        io->AttachPxBitmap(&Target);
        io->Asynchronous = true;
        io->OnFinishWork = [&](TPixKitIO *) { finishedAfterDestruction = true; };
        io->LoadFromFile(File);
        io.reset();
        EXPECT_TRUE(readerDone);
    }
    EXPECT_EQ(Target.Width(), 16);
    // The finish event queued for the destroyed component is dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finishedAfterDestruction);
}

TEST_F(Async, WaitingWithAbortStopsTheCodec)
{
    std::atomic<bool> sawAbort{false};
    tstx::BeforeRead = [&](TPxReadRequest &r) {
        for (int i = 0; i < 500 && !r.Progress.Aborted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawAbort = r.Progress.Aborted();
    };
    TPixKitIO io;
    io.AttachPxBitmap(&Target);
    io.Asynchronous = true;
    io.LoadFromFile(File);
    io.WaitForWorkers(true);
    EXPECT_TRUE(sawAbort);
    EXPECT_TRUE(io.Aborting);
}

TEST_F(Async, AParentedViewGetsProgressFinishAndRefreshOnItsThread)
{
    TFakeView view;
    TPixKitIO io;
    io.SetAttachedPixKit(&view);
    io.Asynchronous = true;
    int direct = 0;
    io.OnFinishWork = [&](TPixKitIO *) { ++direct; };
    io.OnProgress = [](TPixKitIO *, int) {};
    io.LoadFromFile(File);
    ASSERT_TRUE(PumpUntil([&] { return view.Finishes == 1 && view.Changes == 1; }));
    EXPECT_EQ(view.CalledOn, std::this_thread::get_id());
    EXPECT_EQ(view.Updates, 1);
    ASSERT_FALSE(view.Progress.empty());
    EXPECT_EQ(view.Progress.back(), 100);
    EXPECT_EQ(view.Bitmap.Width(), 16);
    EXPECT_EQ(view.FDpiX, 72); // the resolution reached the view as a queued call
    EXPECT_EQ(direct, 0);      // the view passes the finish on
    io.WaitForWorkers(false);
}

TEST_F(Async, MemoryLoadsCopyTheCallersBuffer)
{
    TPixKitIO io;
    io.AttachPxBitmap(&Target);
    io.Asynchronous = true;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    tstx::BeforeRead = [gate](TPxReadRequest &) { gate.wait(); };
    {
        std::vector<uint8_t> data = tstx::Make(7, 2, 72, 72);
        io.LoadFromMemory(data.data(), int64_t(data.size()), fcWbmp);
        std::fill(data.begin(), data.end(), 0);
    } // the caller's buffer is gone before the worker reads
    release.set_value();
    io.WaitForWorkers(false);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(Target.Width(), 7);
}
