#include "processing/psfilter/PSFilterHost.h"

#include "processing/psfilter/PSPIPL.h"
#include "platform/files/CommitSaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cfenv>
#include <cstring>
#include <unistd.h>

// Handles and buffers are movable blocks: a size, the bytes and a lock count.
struct PIHandleBlock {
    std::vector<uint8_t> Bytes;
    int Locks = 0;
};
struct PIBufferBlock {
    std::vector<uint8_t> Bytes;
};

namespace {

// The plug-in calls plain procedures: they reach the host running on this thread.
thread_local TPSFilterHost *CurrentHost = nullptr;

constexpr Fixed FixedOne = 0x10000;

int64_t PhysicalMemory()
{
    const long Pages = sysconf(_SC_PHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
    return Pages > 0 && PageSize > 0 ? int64_t(Pages) * PageSize : int64_t(1) << 30;
}

// Plane 0 red, 1 green, 2 blue, 3 alpha in a B, G, R, A pixel; -1 for dummy planes.
int ChannelOf(int Plane)
{
    static const int Channels[4] = {2, 1, 0, 3};
    return Plane >= 0 && Plane < 4 ? Channels[Plane] : -1;
}

// ---- plain callbacks ----
uint8_t AbortStub()
{
    return CurrentHost && CurrentHost->TestAbort() ? 1 : 0;
}
void ProgressStub(int32_t Done, int32_t Total)
{
    if (CurrentHost)
        CurrentHost->Progress(Done, Total);
}
OSErr AdvanceStateStub()
{
    if (!CurrentHost)
        return errPlugInHostInsufficient;
    try {
        return CurrentHost->AdvanceState();
    } catch (...) {
        return memFullErr;
    }
}
OSErr ColorServicesStub(ColorServicesInfo *Info)
{
    return CurrentHost && Info ? CurrentHost->ColorServices(Info) : OSErr(filterBadParameters);
}
OSErr DisplayPixelsStub(const PSPixelMap *Source, const PIRect *SrcRect, int32_t DstRow, int32_t DstCol, void *)
{
    return CurrentHost ? CurrentHost->DisplayPixels(Source, SrcRect, DstRow, DstCol) : OSErr(filterBadParameters);
}
OSErr GetPropertyStub(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t *Simple, Handle *Complex)
{
    return CurrentHost ? CurrentHost->GetProperty(Signature, Key, Index, Simple, Complex) : OSErr(errPlugInHostInsufficient);
}
OSErr SetPropertyStub(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t Simple, Handle Complex)
{
    return CurrentHost ? CurrentHost->SetProperty(Signature, Key, Index, Simple, Complex) : OSErr(errPlugInHostInsufficient);
}

OSErr BufferAllocate(int32_t Size, BufferID *Id)
{
    if (!Id)
        return filterBadParameters;
    *Id = nullptr;
    if (Size <= 0)
        return nilHandleErr;
    try {
        auto *Block = new PIBufferBlock;
        Block->Bytes.assign(size_t(Size), 0);
        *Id = Block;
        return noErr;
    } catch (...) {
        return memFullErr;
    }
}
void *BufferLock(BufferID Id, uint8_t)
{
    return Id ? Id->Bytes.data() : nullptr;
}
void BufferUnlock(BufferID) {}
void BufferFree(BufferID Id)
{
    delete Id;
}
int64_t BufferSpace()
{
    return PhysicalMemory();
}

Handle HandleNew(int32_t Size)
{
    return NewPIHandle(Size);
}
OSErr HandleSetSize(Handle H, int32_t Size)
{
    if (H && Size >= 0) {
        try {
            H->Bytes.resize(size_t(Size), 0);
        } catch (...) {
        }
    }
    return noErr;
}
void *HandleLock(Handle H, uint8_t)
{
    return LockPIHandle(H);
}
void HandleUnlock(Handle H)
{
    if (H && H->Locks > 0)
        --H->Locks;
}
void HandleRecoverSpace(int32_t) {}

int32_t SuiteAcquire(const char *, int32_t, const void **Suite)
{
    if (Suite)
        *Suite = nullptr;
    return errPlugInHostInsufficient;
}
int32_t SuiteRelease(const char *, int32_t)
{
    return 0;
}
uint8_t SuiteIsEqual(const char *A, const char *B)
{
    return A && B && std::strcmp(A, B) == 0;
}
int32_t SuiteAllocate(int32_t, void **Block)
{
    if (Block)
        *Block = nullptr;
    return 0;
}
int32_t SuiteFree(void *)
{
    return 0;
}
int32_t SuiteReallocate(void *, int32_t, void **NewBlock)
{
    if (NewBlock)
        *NewBlock = nullptr;
    return 0;
}
int32_t SuiteUndefined()
{
    return 0;
}

BufferProcs TheBufferProcs = {2, 5, BufferAllocate, BufferLock, BufferUnlock, BufferFree, BufferSpace};
HandleProcs TheHandleProcs = {1,          7,          HandleNew,   DisposePIHandle, PIHandleSize, HandleSetSize,
                              HandleLock, HandleUnlock, HandleRecoverSpace};
PropertyProcs ThePropertyProcs = {1, 2, GetPropertyStub, SetPropertyStub};
SPBasicSuite TheBasicSuite = {SuiteAcquire, SuiteRelease, SuiteIsEqual, SuiteAllocate,
                              SuiteFree,    SuiteReallocate, SuiteUndefined};

PIRect ToPIRect(QRect R)
{
    return {int16_t(R.top()), int16_t(R.left()), int16_t(R.top() + R.height()), int16_t(R.left() + R.width())};
}

} // namespace

Handle NewPIHandle(int32_t Size)
{
    if (Size < 0)
        return nullptr;
    try {
        auto *Block = new PIHandleBlock;
        Block->Bytes.assign(size_t(Size), 0);
        return Block;
    } catch (...) {
        return nullptr;
    }
}

void DisposePIHandle(Handle H)
{
    delete H;
}

int32_t PIHandleSize(Handle H)
{
    return H ? int32_t(H->Bytes.size()) : 0;
}

void *LockPIHandle(Handle H)
{
    if (!H)
        return nullptr;
    ++H->Locks;
    return H->Bytes.data();
}

bool CheckPluginResult(int Result)
{
    if (Result == 0)
        return true;
    if (Result == userCanceledErr || Result > 0)
        return false;
    static const struct {
        int Code;
        const char *Text;
    } Texts[] = {
        {-30901, "A requested property could not be found."},
        {-30900, "The plug-in requires services not provided by this host."},
        {-30101, "The plug-in does not support the current color mode."},
        {-30100, "The plug-in received an erroneous parameter block."},
        {-111, "Attempted to operate on a free block; GetHandleSize failson baseText or substitutionText [WhichZone "
               "failed (applied to free block)]"},
        {-109, "GetHandleSize fails on baseText or substitutionText; NIL master pointer [handle was NIL in HandleZone "
               "or other]"},
        {-108, "Ran out of memory [not enough room in heap zone]"},
        {-50, "Error in user parameter list"},
        {-46, "Volume is locked through software"},
        {-45, "File is locked"},
        {-43, "File not found; Folder not found; Edition container not found; Target not found"},
        {-39, "End of file; no additional data in the format"},
        {-36, "I/O error"},
        {-34, "Disk full"},
        {-23, "Requested read/write permission doesn't match driver's open permission, or Attempt to open RAM serial "
              "Driver failed"},
        {-20, "Driver can't respond to Write call"},
        {-19, "Driver can't respond to Read call"},
    };
    for (const auto &Entry : Texts)
        if (Entry.Code == Result)
            throw EPhotoshopError(QString::fromLatin1(Entry.Text));
    throw EPhotoshopError(QStringLiteral("Unknown plug-in error."));
}

TPSFilterHost::TPSFilterHost()
{
    Backup.SetPixelFormat(pf32bit);
}

TPSFilterHost::~TPSFilterHost()
{
    DisposePIHandle(FSavedParameters);
    UnloadFilter();
}

bool TPSFilterHost::LoadFilter(TPIPLManager *Entry)
{
    UnloadFilter();
    Manager = Entry;
    if (!Entry)
        return false;
    FModule.setFileName(Entry->FileName);
    // Only native modules can be loaded here; Windows modules are only listed.
    QFile File(Entry->FileName);
    if (!File.open(QIODevice::ReadOnly) || !File.peek(4).startsWith("\x7f" "ELF"))
        return false;
    File.close();
    if (!FModule.load())
        return false;
    const AnsiString Name = Entry->GetEntryPoint();
    FEntry = Name.empty() ? nullptr : reinterpret_cast<PluginEntryProc>(FModule.resolve(Name.c_str()));
    return FEntry != nullptr;
}

void TPSFilterHost::UnloadFilter()
{
    FEntry = nullptr;
    if (FModule.isLoaded())
        FModule.unload();
}

bool TPSFilterHost::LoadParameters(const QString &FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Bytes = File.readAll();
    Handle Block = NewPIHandle(int32_t(Bytes.size()));
    if (!Block)
        return false;
    std::memcpy(Block->Bytes.data(), Bytes.constData(), size_t(Bytes.size()));
    DisposePIHandle(FSavedParameters);
    FSavedParameters = Block;
    return true;
}

bool TPSFilterHost::SaveParameters(const QString &FileName) const
{
    if (!FSavedParameters)
        return false;
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    const auto &Bytes = FSavedParameters->Bytes;
    if (File.write(reinterpret_cast<const char *>(Bytes.data()), qint64(Bytes.size())) != qint64(Bytes.size()))
        return false;
    return CommitSaveFile(File);
}

bool TPSFilterHost::WritesOutsideSelection() const
{
    const QByteArray *Info = Manager ? Manager->GetProperty(FourCC("fici")) : nullptr;
    // Records of 4 bytes by filter case (from 1): input, output, flags 1, flags 2.
    const qsizetype Pos = qsizetype(FilterCase - 1) * 4 + 2;
    return Info && FilterCase >= 1 && Pos < Info->size() && (uint8_t(Info->at(Pos)) & 8);
}

void TPSFilterHost::FillRecord(QRect Rect)
{
    const int W = Target->Width(), H = Target->Height();
    if (W > 32767 || H > 32767)
        throw EPhotoshopError(QStringLiteral("The picture is too large for filter plug-ins."));
    const int Flags = Manager ? Manager->Flags : 0;
    const bool FourPlanes = Flags & 4;
    FRecord = FilterRecord{};
    FRecord.abortProc = AbortStub;
    FRecord.progressProc = ProgressStub;
    FRecord.parameters = nullptr;
    FRecord.imageSize = {int16_t(H), int16_t(W)};
    FRecord.wholeSize = FRecord.imageSize;
    FRecord.planes = FourPlanes ? 4 : 3;
    FRecord.filterRect = {0, 0, int16_t(H), int16_t(W)};
    if (Rect.left() + Rect.top() + Rect.right() + Rect.bottom() > 0 && !Rect.isEmpty()) {
        FRecord.filterRect = ToPIRect(Rect);
        FRecord.floatCoord = {int16_t(Rect.top()), int16_t(Rect.left())};
    }
    FRecord.background = {255, 255, 255};
    FRecord.foreground = {0, 0, 0};
    // Fixed colours whatever BackColor and ForeColor hold.
    const uint8_t White[4] = {255, 255, 255, 255}, Black[4] = {0, 0, 0, 255};
    std::memcpy(FRecord.backColor, White, 4);
    std::memcpy(FRecord.foreColor, Black, 4);
    FRecord.maxSpace = PhysicalMemory() / 2;
    FRecord.bufferSpace = 0;
    FRecord.isFloating = 0;
    FRecord.haveMask = Mask != nullptr;
    FRecord.autoMask = Mask != nullptr && !WritesOutsideSelection();
    FRecord.hostSig = FourCC("8BIM");
    FRecord.imageMode = plugInModeRGBColor;
    FRecord.imageHRes = FRecord.imageVRes = 72 * FixedOne;
    FRecord.platformData = &FPlatform;
    FRecord.bufferProcs = &TheBufferProcs;
    FRecord.handleProcs = &TheHandleProcs;
    FRecord.propertyProcs = &ThePropertyProcs;
    FRecord.displayPixels = DisplayPixelsStub;
    FRecord.advanceState = AdvanceStateStub;
    FRecord.colorServices = ColorServicesStub;
    FRecord.sSPBasic = &TheBasicSuite;
    FRecord.supportsDummyChannels = 1;
    FRecord.supportsAlternateLayouts = (Flags & 3) != 3;
    FRecord.filterCase = FourPlanes ? filterCaseEditableTransparencyNoSelection : filterCaseFlatImageNoSelection;
    FRecord.dummyPlaneValue = -1;
    FRecord.inLayerPlanes = FRecord.outLayerPlanes = FRecord.absLayerPlanes = FourPlanes ? 3 : 0;
    FRecord.inTransparencyMask = FRecord.outTransparencyMask = FRecord.absTransparencyMask = FourPlanes ? 1 : 0;
    FRecord.inNonLayerPlanes = FRecord.outNonLayerPlanes = FourPlanes ? 0 : 3;
    FRecord.absNonLayerPlanes = 3;
    FRecord.supportsAbsolute = 1;
    FRecord.wantsAbsolute = 0;
    FRecord.cannotUndo = 1;
    FRecord.supportsPadding = 1;
    FRecord.inputPadding = FRecord.outputPadding = FRecord.maskPadding = filterDataHandlingFillMask;
    FRecord.samplingSupport = 1;
    FRecord.inputRate = FRecord.maskRate = FixedOne;
    FRecord.inTileHeight = FRecord.absTileHeight = FRecord.outTileHeight = FRecord.maskTileHeight = int16_t(H);
    FRecord.inTileWidth = FRecord.absTileWidth = FRecord.outTileWidth = FRecord.maskTileWidth = int16_t(W);
    FRecord.errorString = FErrorString;
    FRecord.depth = 8;
}

void TPSFilterHost::CallEntry(int16_t Selector)
{
    if (!FEntry || !Manager)
        return;
    int16_t Result = 0;
    FEntry(Selector, Selector == filterSelectorAbout ? static_cast<void *>(&FAbout) : &FRecord, &Manager->PluginData,
           &Result);
    if (!CheckPluginResult(Result) || FAbort)
        throw EAbort(QStringLiteral("Operation aborted"));
}

bool TPSFilterHost::Execute(QRect Rect)
{
    if (!Target)
        return false;
    // All floating-point exceptions masked for the plug-in; restored in every case.
    std::fenv_t Saved;
    std::feholdexcept(&Saved);
    struct TRestore {
        std::fenv_t &Env;
        TPSFilterHost *Previous;
        ~TRestore()
        {
            std::fesetenv(&Env);
            CurrentHost = Previous;
        }
    } Restore{Saved, CurrentHost};
    CurrentHost = this;
    Target->SetPixelFormat(pf32bit);
    Backup.SetPixelFormat(pf32bit);

    FInput = TBufferRequest();
    FOutput = TBufferRequest();
    FPendingOutput = TBufferRequest();
    FMaskBuffer.clear();
    FAbort = false;
    std::memset(FErrorString, 0, sizeof FErrorString);
    FillRecord(Rect);
    try {
        if (ExecuteLastFilter) {
            FRecord.parameters = FSavedParameters;
            FSavedParameters = nullptr;
        } else {
            DisposePIHandle(FSavedParameters);
            FSavedParameters = nullptr;
            CallEntry(filterSelectorParameters);
        }
        CallEntry(filterSelectorPrepare);
        if (OnProgress)
            OnProgress(nullptr, 0, 1);
        CallEntry(filterSelectorStart);
        Progress(0, 1);
        auto Empty = [](const PIRect &R) { return R.right <= R.left || R.bottom <= R.top; };
        while (FEntry && !(Empty(FRecord.inRect) && Empty(FRecord.outRect) && Empty(FRecord.maskRect))) {
            if (const OSErr Error = AdvanceState(); Error != noErr)
                CheckPluginResult(Error);
            CallEntry(filterSelectorContinue);
        }
        StoreOutput();
        Progress(1, 1);
        CallEntry(filterSelectorFinish);
    } catch (const EAbort &) {
        Target->Assign(Backup);
        DisposePIHandle(FRecord.parameters);
        FRecord.parameters = nullptr;
        FSavedParameters = nullptr;
        return false;
    } catch (...) {
        // The run's parameters are not kept after a failure.
        DisposePIHandle(FRecord.parameters);
        FRecord.parameters = nullptr;
        throw;
    }
    FSavedParameters = FRecord.parameters;
    return true;
}

QRect TPSFilterHost::RequestRect(const PIRect &R) const
{
    const QRect Asked(QPoint(R.left, R.top), QPoint(R.right - 1, R.bottom - 1));
    return Asked.intersected(QRect(0, 0, Target->Width(), Target->Height()));
}

void TPSFilterHost::FillBuffer(TBufferRequest &Buffer, const PIRect &Request, int LoPlane, int HiPlane, int Rate)
{
    if (LoPlane < 0 || HiPlane < LoPlane || HiPlane > 15)
        throw EPhotoshopError(QStringLiteral("The plug-in received an erroneous parameter block."));
    Buffer.Rect = RequestRect(Request);
    Buffer.LoPlane = LoPlane;
    Buffer.HiPlane = HiPlane;
    Buffer.Rate = Rate;
    Buffer.Valid = true;
    const int Planes = HiPlane - LoPlane + 1;
    const int Columns = (Buffer.Rect.width() + Rate - 1) / Rate, Rows = (Buffer.Rect.height() + Rate - 1) / Rate;
    Buffer.Data.assign(size_t(Planes) * size_t(std::max(Columns, 0)) * size_t(std::max(Rows, 0)), 0);
    uint8_t *Out = Buffer.Data.data();
    for (int Y = 0; Y < Rows; ++Y) {
        const uint8_t *Row = Backup.ScanLine(Buffer.Rect.top() + Y * Rate);
        for (int X = 0; X < Columns; ++X) {
            const uint8_t *Pixel = Row + 4 * (Buffer.Rect.left() + X * Rate);
            for (int P = LoPlane; P <= HiPlane; ++P) {
                const int Channel = ChannelOf(P);
                *Out++ = Channel < 0 ? 0 : Pixel[Channel];
            }
        }
    }
}

OSErr TPSFilterHost::AdvanceState()
{
    if (OnAdvanceState)
        OnAdvanceState();
    auto Empty = [](const PIRect &R) { return R.right <= R.left || R.bottom <= R.top; };
    auto Same = [](const TBufferRequest &B, QRect Rect, int Lo, int Hi, int Rate) {
        return B.Valid && B.Rect == Rect && B.LoPlane == Lo && B.HiPlane == Hi && B.Rate == Rate;
    };
    FRecord.inData = nullptr;
    if (!Empty(FRecord.inRect)) {
        const int Rate = std::max(1, int(FRecord.inputRate >> 16));
        if (!Same(FInput, RequestRect(FRecord.inRect), FRecord.inLoPlane, FRecord.inHiPlane, Rate))
            FillBuffer(FInput, FRecord.inRect, FRecord.inLoPlane, FRecord.inHiPlane, Rate);
        const int Planes = FInput.HiPlane - FInput.LoPlane + 1;
        FRecord.inData = FInput.Data.empty() ? nullptr : FInput.Data.data();
        FRecord.inColumnBytes = Planes;
        FRecord.inPlaneBytes = 1;
        FRecord.inRowBytes = Planes * ((FInput.Rect.width() + Rate - 1) / Rate);
    }
    FRecord.outData = nullptr;
    if (!Empty(FRecord.outRect)) {
        StoreOutput();
        FillBuffer(FPendingOutput, FRecord.outRect, FRecord.outLoPlane, FRecord.outHiPlane, 1);
        const int Planes = FPendingOutput.HiPlane - FPendingOutput.LoPlane + 1;
        FRecord.outData = FPendingOutput.Data.empty() ? nullptr : FPendingOutput.Data.data();
        FRecord.outColumnBytes = Planes;
        FRecord.outPlaneBytes = 1;
        FRecord.outRowBytes = Planes * FPendingOutput.Rect.width();
    }
    FRecord.maskData = nullptr;
    if (!Empty(FRecord.maskRect) && Mask) {
        const int Rate = std::max(1, int(FRecord.maskRate >> 16));
        const QRect Rect = RequestRect(FRecord.maskRect).intersected(QRect(0, 0, Mask->Width, Mask->Height));
        const int Columns = (Rect.width() + Rate - 1) / Rate, Rows = (Rect.height() + Rate - 1) / Rate;
        FMaskBuffer.assign(size_t(std::max(Columns, 0)) * size_t(std::max(Rows, 0)), 0);
        for (int Y = 0; Y < Rows; ++Y)
            for (int X = 0; X < Columns; ++X)
                FMaskBuffer[size_t(Y) * size_t(Columns) + size_t(X)] =
                    Mask->Bytes[size_t(Rect.top() + Y * Rate) * size_t(Mask->Width) + size_t(Rect.left() + X * Rate)];
        FRecord.maskData = FMaskBuffer.empty() ? nullptr : FMaskBuffer.data();
        FRecord.maskRowBytes = Columns;
    }
    return noErr;
}

void TPSFilterHost::StoreOutput()
{
    TBufferRequest &Out = FPendingOutput;
    if (!Out.Valid || Out.Data.empty())
        return;
    const int Planes = Out.HiPlane - Out.LoPlane + 1;
    const bool Blend = FRecord.autoMask && Mask && Mask->Width == Target->Width() && Mask->Height == Target->Height();
    const uint8_t *In = Out.Data.data();
    for (int Y = Out.Rect.top(); Y <= Out.Rect.bottom(); ++Y) {
        uint8_t *Row = Target->ScanLine(Y);
        const uint8_t *Orig = Backup.ScanLine(Y);
        for (int X = Out.Rect.left(); X <= Out.Rect.right(); ++X) {
            uint8_t *Pixel = Row + 4 * X;
            for (int P = Out.LoPlane; P <= Out.HiPlane; ++P, ++In)
                if (const int Channel = ChannelOf(P); Channel >= 0)
                    Pixel[Channel] = *In;
            if (Blend) {
                const int M = Mask->Bytes[size_t(Y) * size_t(Mask->Width) + size_t(X)];
                for (int C = 0; C < 4; ++C)
                    Pixel[C] = uint8_t((Pixel[C] * M + Orig[4 * X + C] * (255 - M) + 127) / 255);
            }
        }
    }
    (void)Planes;
    Out.Valid = false;
    if (DisplayOutput && OnOutputChanged)
        OnOutputChanged();
}

bool TPSFilterHost::TestAbort()
{
    bool Abort = false;
    if (OnTestAbort)
        OnTestAbort(this, Abort);
    FAbort = Abort;
    return Abort;
}

void TPSFilterHost::Progress(int Done, int Total)
{
    if (OnProgress)
        OnProgress(this, Done, Total);
}

OSErr TPSFilterHost::ColorServices(ColorServicesInfo *Info)
{
    if (OnColorServices)
        OnColorServices(this, *Info);
    Info->infoSize = int32_t(sizeof(ColorServicesInfo));
    Info->sourceSpace = Info->resultSpace = 0;  // RGB
    Info->reservedSourceSpaceInfo = Info->reservedResultSpaceInfo = nullptr;
    Info->reserved = nullptr;
    return noErr;
}

OSErr TPSFilterHost::DisplayPixels(const PSPixelMap *Source, const PIRect *SrcRect, int DstRow, int DstCol)
{
    if (OnDisplayPixels && Source && SrcRect)
        OnDisplayPixels(*Source, *SrcRect, DstRow, DstCol);
    return noErr;
}

OSErr TPSFilterHost::GetProperty(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t *Simple, Handle *Complex)
{
    if (!OnGetProperty)
        return errPlugInHostInsufficient;
    OnGetProperty(Signature, Key, Index, Simple, Complex);
    return noErr;
}

OSErr TPSFilterHost::SetProperty(uint32_t Signature, uint32_t Key, int32_t Index, intptr_t Simple, Handle Complex)
{
    if (!OnSetProperty)
        return errPlugInHostInsufficient;
    OnSetProperty(Signature, Key, Index, Simple, Complex);
    return noErr;
}
