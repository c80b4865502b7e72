#pragma once
// Runs one filter plug-in on a 32-bit picture (B, G, R, A) through the filter
// record, the selectors and the host's callback suites (platform/psfilter).
// One host serves one run at a time, on the thread that calls Execute; the
// plug-in runs synchronously inside the entry-point calls.
#include "platform/graphics/Bitmap.h"
#include "platform/psfilter/PIFilter.h"
#include "platform/rtl/SysUtils.h"

#include <QLibrary>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPIPLManager;

// A failing plug-in result, with the interface's text for it.
class EPhotoshopError : public Exception {
public:
    using Exception::Exception;
};

// The selection mask: one byte per pixel, 255 = selected.
struct TByteMap {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Bytes;
    void SetSize(int W, int H, uint8_t Value)
    {
        Width = W;
        Height = H;
        Bytes.assign(size_t(W) * size_t(H), Value);
    }
};

// 0 passes; -128 and positive results give false (the run is aborted);
// known errors raise EPhotoshopError with their text, others "Unknown plug-in error.".
bool CheckPluginResult(int Result);

class TPSFilterHost {
public:
    TPSFilterHost();
    ~TPSFilterHost();
    TPSFilterHost(const TPSFilterHost &) = delete;
    TPSFilterHost &operator=(const TPSFilterHost &) = delete;

    // Events. Sender is nullptr for the first progress report of a run.
    std::function<void()> OnAdvanceState;
    std::function<void(TPSFilterHost *Sender, int Done, int Total)> OnProgress;
    std::function<void(TPSFilterHost *Sender, bool &Abort)> OnTestAbort;
    std::function<void(TPSFilterHost *Sender, ColorServicesInfo &Info)> OnColorServices;
    std::function<void(const PSPixelMap &Source, const PIRect &SrcRect, int DstRow, int DstCol)> OnDisplayPixels;
    std::function<void(uint32_t Signature, uint32_t Key, int Index, intptr_t *Simple, Handle *Complex)> OnGetProperty;
    std::function<void(uint32_t Signature, uint32_t Key, int Index, intptr_t Simple, Handle Complex)> OnSetProperty;
    // Called after each stored output tile with DisplayOutput.
    std::function<void()> OnOutputChanged;

    bool DisplayOutput = false;
    TPIPLManager *Manager = nullptr;
    const TByteMap *Mask = nullptr;
    uint32_t ForeColor = 0, BackColor = 0;
    bool ExecuteLastFilter = false;
    int FilterCase = 3;

    // The picture the run changes (pf32bit) and the copy it starts from; the
    // caller fills both before Execute.
    TBitmap *Target = nullptr;
    TBitmap Backup;

    // Loads the entry's module; true when its entry point was found.
    bool LoadFilter(TPIPLManager *Entry);
    void UnloadFilter();
    // True when the plug-in finished; false when aborted (Target then equals
    // Backup). Plug-in errors raise EPhotoshopError.
    bool Execute(QRect Rect);
    // The saved parameters from a file (replacing the previous ones); false
    // when the file cannot be read.
    bool LoadParameters(const QString &FileName);
    // False when there are no parameters or the file cannot be written.
    bool SaveParameters(const QString &FileName) const;
    bool HasSavedParameters() const { return FSavedParameters != nullptr; }
    void SetPlatformWindow(intptr_t Window) { FPlatform.hwnd = Window; }

    // What the last run put into the record (for inspection).
    const FilterRecord &Record() const { return FRecord; }

    // Callback suites; public so the plain callbacks can reach them.
    OSErr AdvanceState();
    void StoreOutput();
    bool TestAbort();
    void Progress(int Done, int Total);
    OSErr ColorServices(ColorServicesInfo *Info);
    OSErr DisplayPixels(const PSPixelMap *Source, const PIRect *SrcRect, int DstRow, int DstCol);
    OSErr GetProperty(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t *Simple, Handle *Complex);
    OSErr SetProperty(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t Simple, Handle Complex);

private:
    struct TBufferRequest {
        std::vector<uint8_t> Data;
        QRect Rect;  // picture pixels, clipped
        int LoPlane = 0, HiPlane = -1, Rate = 1;
        bool Valid = false;
    };
    void FillRecord(QRect Rect);
    void CallEntry(int16_t Selector);
    void FillBuffer(TBufferRequest &Buffer, const PIRect &Request, int LoPlane, int HiPlane, int Rate);
    QRect RequestRect(const PIRect &Request) const;
    bool WritesOutsideSelection() const;

    QLibrary FModule;
    PluginEntryProc FEntry = nullptr;
    FilterRecord FRecord{};
    FilterRecord FAbout{};
    PlatformData FPlatform{};
    Handle FSavedParameters = nullptr;
    TBufferRequest FInput, FOutput, FPendingOutput;
    std::vector<uint8_t> FMaskBuffer;
    char FErrorString[256] = {};
    bool FAbort = false;
};

// Buffers and handles the plug-in gets from the suites; exposed for tests.
Handle NewPIHandle(int32_t Size);
void DisposePIHandle(Handle H);
int32_t PIHandleSize(Handle H);
void *LockPIHandle(Handle H);
