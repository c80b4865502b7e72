#include "core/uZyScannerSane.h"
#include "platform/classes/OptionalLibrary.h"
#include "platform/classes/LibrarySymbol.h"

#include <sane/sane.h>

#include <algorithm>
#include <dlfcn.h>
#include <memory>
#include <stdexcept>
#include <vector>

// libsane and what it needs are loaded with the first use of a scanner, not
// at the program's start.
struct TSaneApi {
    decltype(&::sane_init) Init = nullptr;
    decltype(&::sane_exit) Exit = nullptr;
    decltype(&::sane_get_devices) GetDevices = nullptr;
    decltype(&::sane_open) Open = nullptr;
    decltype(&::sane_close) Close = nullptr;
    decltype(&::sane_start) Start = nullptr;
    decltype(&::sane_get_parameters) GetParameters = nullptr;
    decltype(&::sane_read) Read = nullptr;
    decltype(&::sane_cancel) Cancel = nullptr;
};

namespace {

// The number of devices SANE lists; SANE is ended again before the answer.
int CountDevices(const TSaneApi &Api)
{
    SANE_Int Version = 0;
    if (Api.Init(&Version, nullptr) != SANE_STATUS_GOOD)
        return 0;
    const SANE_Device **Devices = nullptr;
    int N = 0;
    if (Api.GetDevices(&Devices, SANE_TRUE) == SANE_STATUS_GOOD && Devices)
        while (Devices[N])
            ++N;
    // A backend still loaded when the process exits may crash in its own
    // exit handlers.
    Api.Exit();
    return N;
}

} // namespace

TZySaneScanner::TZySaneScanner(const char *Library) : FLibrary(Library) {}

TZySaneScanner::~TZySaneScanner()
{
    WaitForCount();
    if (FInitialised)
        FApi->Exit();
}

// Null when the library cannot be loaded (FLoadFailure then says why).
const TSaneApi *TZySaneScanner::Api()
{
    std::call_once(FLoadOnce, [this] {
        void *Library = OpenLibrary(FLibrary);
        if (!Library) {
            FLoadFailure = MissingLibraryText(FLibrary, QStringLiteral("使用扫描仪"));
            return;
        }
        auto Table = std::make_unique<TSaneApi>();
        const char *Missing = nullptr;
        const auto Bind = [&](const char *Name, auto &Entry) {
            if (!Missing && !BindSymbol(Library, Name, Entry))
                Missing = Name;
        };
        Bind("sane_init", Table->Init);
        Bind("sane_exit", Table->Exit);
        Bind("sane_get_devices", Table->GetDevices);
        Bind("sane_open", Table->Open);
        Bind("sane_close", Table->Close);
        Bind("sane_start", Table->Start);
        Bind("sane_get_parameters", Table->GetParameters);
        Bind("sane_read", Table->Read);
        Bind("sane_cancel", Table->Cancel);
        if (Missing) {
            FLoadFailure = QStringLiteral("无法使用扫描仪：组件 %1 缺少 %2")
                               .arg(QString::fromUtf8(FLibrary), QString::fromUtf8(Missing));
            return;
        }
        // The library stays loaded for the process: its backends may have
        // left exit handlers.
        FApi = std::move(Table);
    });
    return FApi.get();
}

// Starts SANE; false when it cannot be loaded or started.
bool TZySaneScanner::Start()
{
    const TSaneApi *Sane = Api();
    SANE_Int Version = 0;
    return Sane && Sane->Init(&Version, nullptr) == SANE_STATUS_GOOD;
}

int TZySaneScanner::Count()
{
    // Asked once, off the caller's thread: a menu opening never waits for
    // the scanner service, and SANE is not started at every opening.
    if (!FCountAsked) {
        FCountAsked = true;
        FCounting = std::thread([this] {
            if (const TSaneApi *Sane = Api())
                FKnown = CountDevices(*Sane);
        });
    }
    return FKnown;
}

void TZySaneScanner::WaitForCount()
{
    if (FCounting.joinable())
        FCounting.join();
}

QString TZySaneScanner::Unavailable()
{
    return Api() ? QString() : FLoadFailure;
}

bool TZySaneScanner::Choose()
{
    FChosen.clear();
    // Never two uses of SANE at once.
    WaitForCount();
    FCountAsked = true;
    // The scan follows: SANE stays up until Acquire shuts it down.
    if (FInitialised)
        FApi->Exit();
    FInitialised = Start();
    if (!FInitialised) {
        FKnown = 0;
        return false;
    }
    const SANE_Device **Devices = nullptr;
    int N = 0;
    if (FApi->GetDevices(&Devices, SANE_TRUE) == SANE_STATUS_GOOD && Devices)
        while (Devices[N])
            ++N;
    FKnown = N;
    if (N == 0)
        return false;
    FChosen = Devices[0]->name;
    return true;
}

namespace {

// One frame's bytes, read until the end of the frame; false on an error or
// when the data would pass the pixel limit.
bool ReadFrame(const TSaneApi &Api, SANE_Handle Handle, const SANE_Parameters &P, std::vector<uint8_t> &Data)
{
    const int64_t Limit = PxMaxPixelCount * 6;
    uint8_t Buffer[32768];
    for (;;) {
        SANE_Int Got = 0;
        const SANE_Status Status = Api.Read(Handle, Buffer, sizeof Buffer, &Got);
        if (Status == SANE_STATUS_EOF)
            return true;
        if (Status != SANE_STATUS_GOOD)
            return false;
        Data.insert(Data.end(), Buffer, Buffer + Got);
        if (int64_t(Data.size()) > Limit || P.bytes_per_line <= 0)
            return false;
    }
}

// Sample X of a row as 8 bits.
int Sample(const uint8_t *Row, int X, int Depth)
{
    if (Depth == 1)
        return (Row[X / 8] >> (7 - X % 8)) & 1 ? 0 : 255; // set bit = black
    if (Depth == 16)
        return Row[X * 2 + 1]; // little-endian high byte
    return Row[X];
}

} // namespace

bool TZySaneScanner::Acquire(TPxBitmap &Bitmap)
{
    if (FChosen.isEmpty())
        return false;
    if (!FInitialised) {
        FInitialised = Start();
        if (!FInitialised)
            return false;
    }
    const TSaneApi &Api = *FApi;
    SANE_Handle Handle = nullptr;
    if (Api.Open(FChosen.constData(), &Handle) != SANE_STATUS_GOOD)
        return false;
    bool Ok = false;
    try {
        // Frames: one grey or RGB frame, or separate red, green and blue ones.
        std::vector<uint8_t> Planes[3];
        SANE_Parameters P{};
        bool Last = false;
        while (!Last) {
            if (Api.Start(Handle) != SANE_STATUS_GOOD || Api.GetParameters(Handle, &P) != SANE_STATUS_GOOD)
                break;
            const int Index = P.format == SANE_FRAME_GREEN ? 1 : P.format == SANE_FRAME_BLUE ? 2 : 0;
            if (!ReadFrame(Api, Handle, P, Planes[Index]))
                break;
            Last = P.last_frame;
        }
        const int Depth = P.depth;
        if (Last && P.pixels_per_line > 0 && P.bytes_per_line > 0 && (Depth == 1 || Depth == 8 || Depth == 16)) {
            const int Width = P.pixels_per_line;
            const int Height = int(Planes[0].size() / size_t(P.bytes_per_line));
            const bool Separate = P.format != SANE_FRAME_GRAY && P.format != SANE_FRAME_RGB;
            const int64_t RowBits = int64_t(Width) * (P.format == SANE_FRAME_RGB ? 3 : 1) * Depth;
            if ((RowBits + 7) / 8 > P.bytes_per_line)
                throw std::runtime_error("short rows");
            if (Separate)
                for (const auto &Plane : Planes)
                    if (Plane.size() < Planes[0].size())
                        throw std::runtime_error("short frame");
            Bitmap.Allocate(Width, Height, px24RGB);
            for (int Y = 0; Y < Height; ++Y) {
                uint8_t *Out = Bitmap.ScanLine(Y);
                const size_t Offset = size_t(Y) * P.bytes_per_line;
                for (int X = 0; X < Width; ++X) {
                    int R, G, B;
                    if (P.format == SANE_FRAME_RGB) {
                        const uint8_t *Row = Planes[0].data() + Offset;
                        R = Sample(Row, X * 3, Depth), G = Sample(Row, X * 3 + 1, Depth), B = Sample(Row, X * 3 + 2, Depth);
                    } else if (Separate) {
                        R = Sample(Planes[0].data() + Offset, X, Depth);
                        G = Sample(Planes[1].data() + Offset, X, Depth);
                        B = Sample(Planes[2].data() + Offset, X, Depth);
                    } else {
                        R = G = B = Sample(Planes[0].data() + Offset, X, Depth);
                    }
                    Out[X * 3] = uint8_t(B), Out[X * 3 + 1] = uint8_t(G), Out[X * 3 + 2] = uint8_t(R);
                }
            }
            Ok = Height > 0;
        }
    } catch (const std::exception &) {
        Ok = false;
    }
    Api.Cancel(Handle);
    Api.Close(Handle);
    // Backends keep buffers of a scan until SANE is shut down.
    Api.Exit();
    FInitialised = false;
    return Ok;
}
