#include "core/uZyScannerSane.h"
#include "platform/classes/LibrarySymbol.h"

#include <sane/sane.h>

#include <algorithm>
#include <dlfcn.h>
#include <stdexcept>
#include <vector>

namespace {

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

// Null when the library cannot be loaded: there is then no scanner.
const TSaneApi *SaneApi()
{
    static const TSaneApi *const Api = []() -> const TSaneApi * {
        void *Library = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!Library)
            return nullptr;
        static TSaneApi Table;
        if (!BindSymbol(Library, "sane_init", Table.Init) ||
            !BindSymbol(Library, "sane_exit", Table.Exit) ||
            !BindSymbol(Library, "sane_get_devices", Table.GetDevices) ||
            !BindSymbol(Library, "sane_open", Table.Open) ||
            !BindSymbol(Library, "sane_close", Table.Close) ||
            !BindSymbol(Library, "sane_start", Table.Start) ||
            !BindSymbol(Library, "sane_get_parameters", Table.GetParameters) ||
            !BindSymbol(Library, "sane_read", Table.Read) ||
            !BindSymbol(Library, "sane_cancel", Table.Cancel))
            return nullptr;
        return &Table;
    }();
    return Api;
}

// Starts SANE; false when it cannot be loaded or started.
bool StartSane()
{
    const TSaneApi *Api = SaneApi();
    SANE_Int Version = 0;
    return Api && Api->Init(&Version, nullptr) == SANE_STATUS_GOOD;
}

} // namespace

TZySaneScanner::~TZySaneScanner()
{
    if (FInitialised)
        SaneApi()->Exit();
}

int TZySaneScanner::Count()
{
    if (FInitialised)
        SaneApi()->Exit();
    FInitialised = StartSane();
    if (!FInitialised)
        return 0;
    const TSaneApi *Api = SaneApi();
    const SANE_Device **Devices = nullptr;
    int N = 0;
    if (Api->GetDevices(&Devices, SANE_TRUE) == SANE_STATUS_GOOD && Devices)
        while (Devices[N])
            ++N;
    // Shut down again: a backend still loaded when the process exits may
    // crash in its own exit handlers.
    Api->Exit();
    FInitialised = false;
    return N;
}

bool TZySaneScanner::Choose()
{
    FChosen.clear();
    // The scan follows: SANE stays up until Acquire shuts it down.
    if (FInitialised)
        SaneApi()->Exit();
    FInitialised = StartSane();
    if (!FInitialised)
        return false;
    const SANE_Device **Devices = nullptr;
    if (SaneApi()->GetDevices(&Devices, SANE_TRUE) != SANE_STATUS_GOOD || !Devices || !Devices[0])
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
        FInitialised = StartSane();
        if (!FInitialised)
            return false;
    }
    const TSaneApi &Api = *SaneApi();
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
