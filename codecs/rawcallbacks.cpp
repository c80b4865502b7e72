#include "codecs/rawcallbacks.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

std::function<int64_t(const std::string &Folder)> RawDiskFreeSpace = [](const std::string &Folder) -> int64_t {
    struct statvfs S;
    if (::statvfs(Folder.c_str(), &S) != 0)
        return -1;
    return int64_t(S.f_bavail) * int64_t(S.f_frsize);
};

namespace {

constexpr int Bins = RawHistogramBins;

void Progress(TRawCallbackTable *, int32_t, int32_t, int32_t, int32_t, const char *)
{
    TRawFpuKeep Keep;
}

void CurveStore(TRawCallbackTable *Table, const uint16_t *Curve)
{
    TRawFpuKeep Keep;
    if (Table && Table->Owner && Curve)
        std::memcpy(Table->Owner->CurveStore.data(), Curve, sizeof(Table->Owner->CurveStore));
}

void Histogram(TRawCallbackTable *Table, int32_t *Hist, int32_t HistBytes, int32_t Orientation, int32_t Width,
               int32_t Height, int32_t Channels, int32_t Mode, uint16_t **ImageRef, int32_t)
{
    TRawFpuKeep Keep;
    if (!Hist || HistBytes <= 0)
        return;
    std::memset(Hist, 0, size_t(HistBytes));
    const int W0 = Width, H0 = Height;
    if (Orientation == 5 || Orientation == 6)
        std::swap(Width, Height);
    const uint16_t *Image = ImageRef ? *ImageRef : nullptr;
    if (!Image || Width <= 0 || Height <= 0)
        return;
    const int HistChannels = std::min(4, int(HistBytes / int32_t(sizeof(int32_t) * Bins)));
    const int Used = std::clamp(int(Channels), 0, 4);
    // The centre ninth for modes 1 and 2.
    const int CW = Mode == 1 ? W0 : Width, CH = Mode == 1 ? H0 : Height;
    const int Col0 = CW / 3, Col1 = 2 * (CW / 3), Row0 = CH / 3, Row1 = 2 * (CH / 3);
    for (int Row = 0; Row < Height; ++Row) {
        if (Row % 8 == 0 && Table && Table->Progress)
            Table->Progress(Table, 1, Height, Row, Table->UserValue, "Making Histogram");
        const uint16_t *P = Image + size_t(Row) * size_t(Width) * 4;
        if (Mode == 1 || Mode == 2) {
            if (Row < Row0 || Row > Row1 || HistChannels < 1)
                continue;
            for (int Col = std::max(0, Col0); Col <= Col1 && Col < Width; ++Col) {
                const uint16_t *Px = P + size_t(Col) * 4;
                uint16_t Max = 0;
                for (int c = 0; c < Used; ++c)
                    Max = std::max(Max, Px[c]);
                ++Hist[Max >> 3];
            }
            continue;
        }
        const int Count = std::min(Used, HistChannels);
        for (int Col = 0; Col < Width; ++Col)
            for (int c = 0; c < Count; ++c)
                ++Hist[c * Bins + (P[size_t(Col) * 4 + c] >> 3)];
    }
}

uint16_t WhitePointMode1(const int32_t *H, float Fraction)
{
    int64_t N = 0;
    for (int b = 0; b < Bins; ++b)
        N += H[b];
    const int64_t Cut = N / 20;
    int Lo = Bins - 1;
    int64_t Run = 0;
    for (int b = 1; b < Bins; ++b) {
        Run += H[b];
        if (Run > Cut) {
            Lo = b;
            break;
        }
    }
    int Hi = Lo;
    Run = 0;
    for (int b = Lo == Bins - 1 ? Bins - 1 : Bins - 2; b >= Lo; --b) {
        Run += H[b];
        if (Run > Cut) {
            Hi = b;
            break;
        }
    }
    int64_t M = 0;
    for (int b = Lo; b <= Hi; ++b)
        M += H[b];
    int Median = Bins - 1;
    Run = 0;
    for (int b = Lo; b < Bins; ++b) {
        Run += H[b];
        if (Run > M / 2) {
            Median = b;
            break;
        }
    }
    const int Top = Hi == Bins - 1 ? Bins - 1 : Bins - 2;
    int64_t Upper = 0;
    for (int b = Median; b <= Top; ++b)
        Upper += H[b];
    const int64_t T = std::llround(double(Upper) * double(Fraction));
    int Result = Bins - 1;
    Run = 0;
    for (int b = Hi > Bins - 2 ? Hi : Bins - 2; b >= 0; --b) {
        Run += H[b];
        if (Run > T) {
            Result = b;
            break;
        }
    }
    return uint16_t(Result == Bins - 2 ? Bins - 1 : Result);
}

uint16_t WhitePointMode2(const int32_t *H, float Fraction)
{
    int64_t N = 0;
    int Highest = -1;
    for (int b = 0; b < Bins; ++b) {
        N += H[b];
        if (H[b])
            Highest = b;
    }
    const int64_t T = std::llround(double(N / 2) * double(Fraction));
    int Result = Bins - 1;
    int64_t Run = 0;
    for (int b = Highest; b >= 0; --b) {
        Run += H[b];
        if (Run > T)
            break;
        Result = b;
    }
    return uint16_t(Result);
}

uint16_t WhitePoint(TRawCallbackTable *, const int32_t *Hist, int32_t, int32_t, int32_t, int32_t Channels,
                    int32_t Mode, float Fraction, int32_t, int32_t)
{
    TRawFpuKeep Keep;
    if (!Hist)
        return 0;
    switch (Mode) {
    case 1: return WhitePointMode1(Hist, Fraction);
    case 2: return WhitePointMode2(Hist, Fraction);
    case 3: {
        int Result = 30;
        for (int c = 0; c < std::clamp(int(Channels), 0, 4); ++c) {
            const int32_t *H = Hist + c * Bins;
            int b = Bins - 1;
            int64_t Sum = 0;
            for (; b > 30; --b) {
                Sum += H[b];
                if (Sum > 64)
                    break;
            }
            Result = std::max(Result, b);
        }
        return uint16_t(Result);
    }
    default: return 0;
    }
}

void ToneCurve(TRawCallbackTable *Table, uint16_t *Curve, int32_t WhiteLevel, float Brightness, int32_t, int32_t,
               int32_t, int32_t, int32_t, int32_t)
{
    TRawFpuKeep Keep;
    if (!Curve)
        return;
    TRawToneState Defaults;
    const TRawToneState &S = Table && Table->Owner ? *Table->Owner : Defaults;
    const double W = WhiteLevel < 0.00001 ? 0.00001 : double(WhiteLevel);
    const double B = Brightness < 0.00001f ? 0.00001 : double(Brightness);
    const double Scale = W * 8 / B;
    const double G = S.Gamma, T = 0.018;
    const double Slope = 3 / G - 2;
    const double TG = std::pow(T, G);
    double E = 0, Step = 200, K = 0, O = 0;
    do {
        K = E;
        O = E - 1;
        if (TG * K - O > T * Slope)
            E += Step;
        else
            E -= Step;
        Step /= 2;
    } while (Step >= 0.000001);
    for (int i = 0; i < 65536; ++i) {
        const double X = i / Scale;
        double Y = (std::pow(X, G) * K - O) * 65536;
        Y = (Y - 32768) * S.Contrast + 32768 + S.Offset * 65535.0;
        Curve[i] = uint16_t(std::lround(std::clamp(Y, 0.0, 65535.0)));
    }
}

int32_t WhiteBalance(TRawCallbackTable *, void *, int32_t)
{
    TRawFpuKeep Keep;
    return 0;
}

void GreenBalance(uint16_t *Image, int Width, int Height)
{
    const size_t N = size_t(Width) * size_t(Height);
    uint64_t S1 = 0, S3 = 0;
    for (size_t i = 0; i < N; ++i) {
        S1 += Image[i * 4 + 1];
        S3 += Image[i * 4 + 3];
    }
    const double A1 = double(S1) / double(N), A3 = double(S3) / double(N);
    if (!(A1 > 0 && A3 > 0))
        return;
    const double H = (A1 + A3) / 2;
    std::vector<uint16_t> T1(65536), T3(65536);
    for (int v = 0; v < 65536; ++v) {
        T1[size_t(v)] = uint16_t(std::clamp<long>(std::lround(v * (H / A1)), 0, 65535));
        T3[size_t(v)] = uint16_t(std::clamp<long>(std::lround(v * (H / A3)), 0, 65535));
    }
    for (size_t i = 0; i < N; ++i) {
        uint16_t *P = Image + i * 4;
        if (P[1])
            P[1] = T1[P[1]];
        if (P[3])
            P[3] = T3[P[3]];
    }
}

// Source indices and weights (hundredths) of each destination column or row.
struct TSpan {
    std::vector<int> Index;
    std::vector<int> Weight;
};

std::vector<TSpan> Spans(int Src, int Dst)
{
    std::vector<TSpan> Out(static_cast<size_t>(Dst));
    const double Ratio = double(Src) / Dst;
    const int L = int(100 * Ratio);
    for (int x = 0; x < Dst; ++x) {
        const double At = x * Ratio;
        int C = int(At);
        int W = 100 - int((At - C) * 100);
        int Sum = 0;
        while (Sum < L) {
            W = std::min(W, L - Sum);
            if (W > 0) {
                Out[size_t(x)].Index.push_back(std::min(C, Src - 1));
                Out[size_t(x)].Weight.push_back(std::min(W, 127));
            }
            Sum += W;
            ++C;
            W = 100;
        }
    }
    return Out;
}

void PostProcess(TRawCallbackTable *Table, uint16_t **ImageRef, int32_t, int32_t Width, int32_t Height)
{
    TRawFpuKeep Keep;
    TRawDecoderState *State = Table ? Table->DecoderState : nullptr;
    uint16_t *Image = ImageRef ? *ImageRef : nullptr;
    if (!State || !Image || Width <= 0 || Height <= 0) {
        if (State)
            State->SetInt(TRawDecoderState::AbandonOffset, 1);
        return;
    }
    if (std::memcmp(State->Bytes + TRawDecoderState::PatternOffset, "RGBG", 5) == 0 &&
        State->Int(TRawDecoderState::ColorsOffset) == 3)
        GreenBalance(Image, Width, Height);
    if (State->Int(TRawDecoderState::ShrinkOffset) != 0 &&
        !RawShrinkImage(Image, Width, Height, State->Int(TRawDecoderState::ShiftOffset)))
        State->SetInt(TRawDecoderState::AbandonOffset, 1);
}

// ---- parking ----

bool ProbeMemory(size_t Size)
{
    QElapsedTimer Clock;
    Clock.start();
    bool Ok = false;
    if (void *First = std::malloc(Size)) {
        std::memset(First, 0xAC, Size);
        constexpr size_t Extra = 52428800;
        if (void *Second = std::malloc(Extra)) {
            std::memset(Second, 0xAC, Extra);
            std::free(Second);
            Ok = true;
        }
        std::free(First);
    }
    return Ok && Clock.elapsed() <= 2000;
}

void DropFile(TRawImageStore *Store)
{
    if (Store->Stream) {
        TRawStdioTable Ops;
        RawFillStdioTable(Ops);
        Ops.Close(Store->Stream);
        Store->Stream = nullptr;
    }
    if (Store->TempName[0])
        ::unlink(Store->TempName);
    Store->TempName[0] = 0;
}

// Writes the image to the temporary file; false (file dropped) on any failure.
bool StoreInFile(TRawImageStore *Store, const uint8_t *Image, int64_t RowBytes, int32_t Height, int64_t Size)
{
    TRawStdioTable Ops;
    RawFillStdioTable(Ops);
    if (!Store->Stream) {
        const QByteArray Folder = QDir::tempPath().toLocal8Bit();
        if (Folder.isEmpty() || Folder.size() > 1000)
            return false;
        const int64_t Free = RawDiskFreeSpace(Folder.toStdString());
        if (Free < 0 || Size + 104857600 >= Free)
            return false;
        std::string Name = Folder.toStdString() + "/MSdcrawXXXXXX";
        if (Name.size() >= sizeof(Store->TempName))
            return false;
        const int Fd = ::mkstemp(Name.data());
        if (Fd < 0)
            return false;
        ::close(Fd);
        std::memcpy(Store->TempName, Name.c_str(), Name.size() + 1);
        Store->Stream = Ops.Open(Store->TempName, "w+b");
        if (!Store->Stream) {
            DropFile(Store);
            return false;
        }
    }
    bool Whole = Ops.Seek(Store->Stream, 0, 0) == 0 && RowBytes <= INT32_MAX &&
                 Ops.Write(Image, int32_t(RowBytes), Height, Store->Stream) == Height &&
                 Store->Stream->File->Flush();
    if (!Whole)
        DropFile(Store);
    return Whole;
}

void StoreImage(TRawCallbackTable *, uint16_t **ImageRef, int32_t Width, int32_t Height, TRawImageStore *Store)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    const uint8_t *Image = ImageRef ? reinterpret_cast<const uint8_t *>(*ImageRef) : nullptr;
    if (!Store || !Image || Width <= 0 || Height <= 0)
        return;
    const int64_t RowBytes = int64_t(Width) * 8;
    const int64_t Size = RowBytes * Height;
    if (Store->Place == 0 && Store->Held == 0)
        Store->Place = ProbeMemory(size_t(Size)) ? 2 : 1;
    if (Store->Place == 1 && !StoreInFile(Store, Image, RowBytes, Height, Size))
        Store->Place = 2;
    if (Store->Place == 2) {
        if (!Store->Memory)
            Store->Memory = std::malloc(size_t(Size));
        if (Store->Memory)
            std::memcpy(Store->Memory, Image, size_t(Size));
    }
    Store->Held = Store->Memory ? 2 : Store->Stream ? 1 : 0;
}

void RestoreImage(TRawCallbackTable *, uint16_t **ImageRef, int32_t Width, int32_t Height, TRawImageStore *Store)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    uint8_t *Image = ImageRef ? reinterpret_cast<uint8_t *>(*ImageRef) : nullptr;
    if (!Store || !Image || Width <= 0 || Height <= 0)
        return;
    const int64_t RowBytes = int64_t(Width) * 8;
    if (Store->Place == 1 && Store->Stream) {
        TRawStdioTable Ops;
        RawFillStdioTable(Ops);
        if (Ops.Seek(Store->Stream, 0, 0) == 0 && RowBytes <= INT32_MAX)
            Ops.Read(Image, int32_t(RowBytes), Height, Store->Stream);
    } else if (Store->Memory) {
        std::memcpy(Image, Store->Memory, size_t(RowBytes * Height));
    }
}

void ReleaseImage(TRawCallbackTable *, TRawImageStore *Store)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    if (!Store)
        return;
    std::free(Store->Memory);
    Store->Memory = nullptr;
    DropFile(Store);
    Store->Held = 0;
}

void ResetStore(TRawCallbackTable *, TRawImageStore *Store)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    if (Store)
        *Store = TRawImageStore{};
}

} // namespace

bool RawShrinkImage(uint16_t *Image, int Width, int Height, int Shift)
{
    if (Shift < 0 || Shift > 30)
        return false;
    const int W2 = Width >> Shift, H2 = Height >> Shift;
    if (W2 <= 0 || H2 <= 0 || Width <= 0 || Height <= 0)
        return false;
    const std::vector<TSpan> Cols = Spans(Width, W2), Rows = Spans(Height, H2);
    const double Q = 3.27685 / ((double(Width) / W2 + 1) * (double(Height) / H2 + 1));
    // On the heap: a table this size kept per thread would be cleared for every thread the program starts.
    std::vector<std::array<int, 128>> P(128);
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b) {
            const int V = int(a * b * Q);
            P[size_t(a)][size_t(b)] = V == 0 ? 1 : V;
        }
    std::vector<uint16_t> Out(size_t(W2) * size_t(H2) * 4, 0xFFFF);
    for (int y = 0; y < H2; ++y) {
        const TSpan &R = Rows[size_t(y)];
        for (int x = 0; x < W2; ++x) {
            const TSpan &C = Cols[size_t(x)];
            uint64_t Sum[4] = {0, 0, 0, 0};
            uint64_t Total = 0;
            for (size_t r = 0; r < R.Index.size(); ++r) {
                const uint16_t *Row = Image + size_t(R.Index[r]) * size_t(Width) * 4;
                const auto &PR = P[size_t(R.Weight[r])];
                for (size_t c = 0; c < C.Index.size(); ++c) {
                    const uint64_t Wt = uint64_t(PR[size_t(C.Weight[c])]);
                    const uint16_t *Px = Row + size_t(C.Index[c]) * 4;
                    for (int k = 0; k < 4; ++k)
                        Sum[k] += Px[k] * Wt;
                    Total += Wt;
                }
            }
            uint16_t *D = Out.data() + (size_t(y) * size_t(W2) + size_t(x)) * 4;
            for (int k = 0; k < 4; ++k)
                D[k] = uint16_t((Sum[k] + Total / 2) / Total);
        }
    }
    std::memcpy(Image, Out.data(), Out.size() * sizeof(uint16_t));
    return true;
}

void RawFillCallbackTable(TRawCallbackTable &Table, TRawToneState *Owner, int32_t UserValue)
{
    Table = TRawCallbackTable{};
    Table.Size = int32_t(sizeof(TRawCallbackTable));
    Table.Progress = Progress;
    Table.UserValue = UserValue;
    Table.DecoderState = nullptr;
    Table.Owner = Owner;
    Table.CurveStore = CurveStore;
    Table.Histogram = Histogram;
    Table.WhitePoint = WhitePoint;
    Table.ToneCurve = ToneCurve;
    Table.WhiteBalance = WhiteBalance;
    Table.PostProcess = PostProcess;
    Table.StoreImage = StoreImage;
    Table.RestoreImage = RestoreImage;
    Table.ReleaseImage = ReleaseImage;
    Table.ResetStore = ResetStore;
}
