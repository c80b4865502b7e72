#include "codecs/pngdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

inline uint8_t Paeth(int A, int B, int C)
{
    const int PA = std::abs(B - C), PB = std::abs(A - C), PC = std::abs(A + B - 2 * C);
    if (PA <= PB && PA <= PC)
        return uint8_t(A);
    return uint8_t(PB <= PC ? B : C);
}

// The bytes of a filtered row read as signed, summed in magnitude.
size_t SignedSum(const uint8_t *Row, size_t Length)
{
    size_t Sum = 0;
    for (size_t I = 0; I < Length; ++I)
        Sum += Row[I] < 128 ? Row[I] : 256 - Row[I];
    return Sum;
}

// One band: its rows filtered, then deflated as a raw stream that ends on a
// byte (a sync flush) or, for the last band, with the final block.
struct TBand {
    std::vector<uint8_t> Above, Raw; // the row before the first, then Rows rows of RowBytes
    int Rows = 0;
    bool Last = false;
    std::vector<uint8_t> Filtered, Out;
    uLong Adler = 1;
    bool Ok = false;
    bool Finished = false; // set under the driver's lock

    void Run(const TPngDeflateSetup &S, std::vector<uint8_t> &Scratch)
    {
        const size_t N = S.RowBytes, Stride = N + 1;
        Filtered.resize(Stride * size_t(Rows));
        if (S.Filter < 0)
            Scratch.resize(N * 4);
        for (int R = 0; R < Rows; ++R) {
            const uint8_t *Row = Raw.data() + N * size_t(R);
            const uint8_t *Prev = R == 0 ? Above.data() : Row - N;
            uint8_t *Dest = Filtered.data() + Stride * size_t(R);
            if (S.Filter >= 0) {
                Dest[0] = uint8_t(S.Filter);
                PngFilterRow(S.Filter, Row, Prev, Dest + 1, N, S.Unit);
                continue;
            }
            // None first; a later filter only when its sum is smaller.
            int Best = 0;
            size_t BestSum = SignedSum(Row, N);
            for (int F = 1; F <= 4; ++F) {
                uint8_t *Try = Scratch.data() + N * size_t(F - 1);
                PngFilterRow(F, Row, Prev, Try, N, S.Unit);
                const size_t Sum = SignedSum(Try, N);
                if (Sum < BestSum)
                    Best = F, BestSum = Sum;
            }
            Dest[0] = uint8_t(Best);
            std::memcpy(Dest + 1, Best == 0 ? Row : Scratch.data() + N * size_t(Best - 1), N);
        }
        Raw = std::vector<uint8_t>();
        // A band holds some MB (a row at most 8 MB): within zlib's counts.
        if (Filtered.size() > size_t(1) << 31)
            return;
        Adler = adler32(1, Filtered.data(), uInt(Filtered.size()));
        z_stream Z{};
        // As libpng: filtered rows take the filtered strategy, rows left as they are the default.
        const int Strategy = S.Filter == 0 ? Z_DEFAULT_STRATEGY : Z_FILTERED;
        if (deflateInit2(&Z, S.Level, Z_DEFLATED, -15, 8, Strategy) != Z_OK)
            return;
        Out.resize(deflateBound(&Z, uLong(Filtered.size())) + 64);
        Z.next_in = Filtered.data();
        Z.avail_in = uInt(Filtered.size());
        size_t Used = 0;
        for (;;) {
            Z.next_out = Out.data() + Used;
            Z.avail_out = uInt(Out.size() - Used);
            const int Result = deflate(&Z, Last ? Z_FINISH : Z_SYNC_FLUSH);
            Used = Out.size() - Z.avail_out;
            if (Result == Z_STREAM_ERROR)
                break;
            if (Last ? Result == Z_STREAM_END : Z.avail_in == 0 && Z.avail_out > 0) {
                Ok = true;
                break;
            }
            if (Z.avail_out > 0)
                break; // no progress with room left
            Out.resize(Out.size() * 2);
        }
        Out.resize(Used);
        deflateEnd(&Z);
        Filtered = std::vector<uint8_t>();
    }
};

} // namespace

void PngFilterRow(int Type, const uint8_t *Raw, const uint8_t *Previous, uint8_t *Out, size_t Length, int Unit)
{
    const size_t U = std::min(size_t(std::max(Unit, 1)), Length);
    switch (Type) {
    case 1:
        std::memcpy(Out, Raw, U);
        for (size_t I = U; I < Length; ++I)
            Out[I] = uint8_t(Raw[I] - Raw[I - U]);
        break;
    case 2:
        for (size_t I = 0; I < Length; ++I)
            Out[I] = uint8_t(Raw[I] - Previous[I]);
        break;
    case 3:
        for (size_t I = 0; I < U; ++I)
            Out[I] = uint8_t(Raw[I] - (Previous[I] >> 1));
        for (size_t I = U; I < Length; ++I)
            Out[I] = uint8_t(Raw[I] - ((Raw[I - U] + Previous[I]) >> 1));
        break;
    case 4:
        for (size_t I = 0; I < U; ++I)
            Out[I] = uint8_t(Raw[I] - Previous[I]);
        for (size_t I = U; I < Length; ++I)
            Out[I] = uint8_t(Raw[I] - Paeth(Raw[I - U], Previous[I], Previous[I - U]));
        break;
    default:
        std::memcpy(Out, Raw, Length);
        break;
    }
}

bool PngDeflateRows(const TPngDeflateSetup &Setup, int Rows, const std::function<bool(int Y, uint8_t *Row)> &Build,
                    const std::function<bool(const uint8_t *Data, size_t Size)> &Put,
                    const std::function<void(int Done)> &Done)
{
    TPngDeflateSetup S = Setup;
    S.Level = std::clamp(S.Level, 0, 9);
    S.Unit = std::max(S.Unit, 1);
    if (S.Filter > 4)
        S.Filter = -1;
    const size_t N = S.RowBytes;
    if (N == 0 || Rows <= 0)
        return false;
    const int BandRows = int(std::clamp<size_t>(S.BandBytes / N, 1, size_t(Rows)));
    const int Bands = (Rows + BandRows - 1) / BandRows;
    const int Threads = std::clamp(S.Threads > 0 ? S.Threads : int(std::thread::hardware_concurrency()), 1,
                                   std::max(1, Bands));

    // The zlib header (deflate, a window of 32 KB, the level's flag as zlib writes it).
    const int LevelFlag = S.Level < 2 ? 0 : S.Level < 6 ? 1 : S.Level == 6 ? 2 : 3;
    uint8_t Head[2] = {0x78, uint8_t(LevelFlag << 6)};
    Head[1] = uint8_t(Head[1] + (31 - (Head[0] * 256 + Head[1]) % 31) % 31);
    if (!Put(Head, 2))
        return false;

    // Bands are built here in order and handed to the workers; at most
    // 2 x Threads are held at once, each written out in order when done.
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TBand *> Queue;
    bool Stop = false;
    auto Work = [&] {
        std::vector<uint8_t> Scratch;
        for (;;) {
            TBand *B = nullptr;
            {
                std::unique_lock<std::mutex> Hold(Lock);
                Changed.wait(Hold, [&] { return Stop || !Queue.empty(); });
                if (Stop)
                    return;
                B = Queue.front();
                Queue.pop_front();
            }
            try {
                B->Run(S, Scratch);
            } catch (...) {
                B->Ok = false; // out of memory: the write fails
            }
            std::lock_guard<std::mutex> Hold(Lock);
            B->Finished = true;
            Changed.notify_all();
        }
    };
    // Declared before the workers' join: no band goes while a worker may hold it.
    std::deque<std::unique_ptr<TBand>> Held;
    std::vector<std::thread> Workers;
    for (int I = 0; I < Threads; ++I)
        Workers.emplace_back(Work);
    struct TJoin {
        std::mutex &Lock;
        std::condition_variable &Changed;
        bool &Stop;
        std::vector<std::thread> &Workers;
        ~TJoin()
        {
            {
                std::lock_guard<std::mutex> Hold(Lock);
                Stop = true;
            }
            Changed.notify_all();
            for (std::thread &T : Workers)
                T.join();
        }
    } Join{Lock, Changed, Stop, Workers};

    uLong Adler = 1;
    int Written = 0;
    // The oldest band, once done, into the stream.
    auto PutOldest = [&] {
        TBand &B = *Held.front();
        {
            std::unique_lock<std::mutex> Hold(Lock);
            Changed.wait(Hold, [&] { return B.Finished; });
        }
        if (!B.Ok || !Put(B.Out.data(), B.Out.size()))
            return false;
        Adler = adler32_combine(Adler, B.Adler, z_off_t(size_t(B.Rows) * (N + 1)));
        Written += B.Rows;
        Held.pop_front();
        Done(Written);
        return true;
    };
    std::vector<uint8_t> Above(N, 0);
    for (int Next = 0; Next < Rows;) {
        if (int(Held.size()) >= 2 * Threads && !PutOldest())
            return false;
        auto B = std::make_unique<TBand>();
        B->Rows = std::min(BandRows, Rows - Next);
        B->Raw.resize(N * size_t(B->Rows));
        B->Above = Above;
        for (int R = 0; R < B->Rows; ++R)
            if (!Build(Next + R, B->Raw.data() + N * size_t(R)))
                return false;
        std::memcpy(Above.data(), B->Raw.data() + N * size_t(B->Rows - 1), N);
        Next += B->Rows;
        B->Last = Next >= Rows;
        Held.push_back(std::move(B));
        {
            std::lock_guard<std::mutex> Hold(Lock);
            Queue.push_back(Held.back().get());
        }
        Changed.notify_all();
    }
    while (!Held.empty())
        if (!PutOldest())
            return false;
    const uint8_t Tail[4] = {uint8_t(Adler >> 24), uint8_t(Adler >> 16), uint8_t(Adler >> 8), uint8_t(Adler)};
    return Put(Tail, 4);
}
