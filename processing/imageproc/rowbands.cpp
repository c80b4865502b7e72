#include "processing/imageproc/rowbands.h"

#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

struct TBandJob {
    const std::function<void(int, int)> *Body = nullptr;
    int Count = 0;
    int Band = 1;
    int Bands = 0;
    std::atomic<int> Next{0};
    std::atomic<int> Done{0};
    std::atomic<bool> Failed{false};
    std::mutex Lock;
    std::condition_variable Idle;
    int Helpers = 0;  // started helpers that have not let go of Body yet
    std::exception_ptr Error;

    // Runs bands until none is left; false once a band has failed.
    void RunBands()
    {
        for (;;) {
            if (Failed.load(std::memory_order_relaxed))
                return;
            int b = Next.fetch_add(1, std::memory_order_relaxed);
            if (b >= Bands)
                return;
            int begin = b * Band;
            int end = std::min(Count, begin + Band);
            try {
                (*Body)(begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> g(Lock);
                if (!Error)
                    Error = std::current_exception();
                Failed.store(true);
                return;
            }
            Done.fetch_add(end - begin, std::memory_order_release);
        }
    }
};

} // namespace

int PxParallelThreads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void PxParallelBands(int Count, int MinBand, const std::function<void(int, int)> &Body,
                     const std::function<void(int)> &OnDone)
{
    if (Count <= 0)
        return;
    int threads = PxParallelThreads();
    MinBand = std::max(1, MinBand);
    // About four bands a thread keeps the threads busy to the end.
    int band = std::max(MinBand, (Count + threads * 4 - 1) / (threads * 4));
    int bands = (Count + band - 1) / band;
    if (bands <= 1 || threads <= 1) {
        for (int begin = 0; begin < Count; begin += band) {
            int end = std::min(Count, begin + band);
            Body(begin, end);
            if (OnDone)
                OnDone(end);
        }
        return;
    }

    auto job = std::make_shared<TBandJob>();
    job->Body = &Body;
    job->Count = Count;
    job->Band = band;
    job->Bands = bands;

    int wanted = std::min(threads - 1, bands - 1);
    for (int i = 0; i < wanted; ++i) {
        {
            std::lock_guard<std::mutex> g(job->Lock);
            ++job->Helpers;
        }
        bool started = QThreadPool::globalInstance()->tryStart([job] {
            job->RunBands();
            std::lock_guard<std::mutex> g(job->Lock);
            if (--job->Helpers == 0)
                job->Idle.notify_all();
        });
        if (!started) {
            std::lock_guard<std::mutex> g(job->Lock);
            --job->Helpers;
            break;
        }
    }

    // The calling thread works band by band and reports between bands.
    int reported = -1;
    for (;;) {
        if (job->Failed.load())
            break;
        int b = job->Next.fetch_add(1);
        if (b >= bands)
            break;
        int begin = b * band;
        int end = std::min(Count, begin + band);
        try {
            Body(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> g(job->Lock);
            if (!job->Error)
                job->Error = std::current_exception();
            job->Failed.store(true);
            break;
        }
        job->Done.fetch_add(end - begin, std::memory_order_release);
        if (OnDone) {
            int done = job->Done.load(std::memory_order_acquire);
            if (done != reported) {
                reported = done;
                OnDone(done);
            }
        }
    }
    {
        std::unique_lock<std::mutex> g(job->Lock);
        job->Idle.wait(g, [&] { return job->Helpers == 0; });
    }
    if (job->Error)
        std::rethrow_exception(job->Error);
    if (OnDone && reported != Count)
        OnDone(Count);
}

namespace {

// Runs Row(i) for 0 <= i < Count and reports Percent(i) after row i, in order
// on the calling thread.
void RunRows(int Count, int Width, const std::function<void(void *, int)> &OnProgress, void *Sender,
             const std::function<void(int)> &Row, const std::function<int(int)> &Percent, TPxPath Path)
{
    if (Count <= 0)
        return;
    int next = 0;
    auto report = [&](int Done) {
        if (!OnProgress)
            return;
        for (; next < Done; ++next)
            OnProgress(Sender, Percent(next));
    };
    if (Path == TPxPath::Reference) {
        for (int i = 0; i < Count; ++i) {
            Row(i);
            report(i + 1);
        }
        return;
    }
    PxParallelBands(
        Count, std::max(1, (1 << 15) / std::max(1, Width)),
        [&](int Begin, int End) {
            for (int i = Begin; i < End; ++i)
                Row(i);
        },
        report);
    report(Count);
}

} // namespace

void PxForRows(int Y1, int Y2, int Width, const std::function<void(void *Sender, int Percent)> &OnProgress,
               void *Sender, const std::function<void(int Y)> &Row, TPxPath Path)
{
    const double step = 100.0 / (Y2 - Y1 - 1 + 0.5);
    RunRows(
        Y2 - Y1, Width, OnProgress, Sender, [&](int i) { Row(Y1 + i); },
        [&](int i) { return int(std::trunc((i + 1) * step)); }, Path);
}

void PxForEachRow(int Height, int Width, const std::function<void(void *Sender, int Percent)> &OnProgress,
                  void *Sender, const std::function<void(int Y)> &Row, TPxPath Path)
{
    RunRows(
        Height, Width, OnProgress, Sender, Row, [&](int i) { return int(std::trunc(double(i) * 100 / Height)); },
        Path);
}
