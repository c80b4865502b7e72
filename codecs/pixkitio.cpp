#include "codecs/pixkitio.h"

#include "codecs/pdfwriter.h"
#include "codecs/pxiothread.h"
#include "core/uZyWideLib.h"
#include "platform/graphics/Bitmap.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/resample.h"

#include <QHash>
#include <QObject>
#include <QSaveFile>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

// ---- Codec table ----

namespace {

std::mutex CodecLock;
std::map<int, TPxCodecRoutines> &Codecs()
{
    static std::map<int, TPxCodecRoutines> Table;
    return Table;
}

bool IsUrl(const QString &Name)
{
    return Name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           Name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           Name.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

bool OneOf(int Code, std::initializer_list<int> Codes)
{
    for (int c : Codes)
        if (c == Code)
            return true;
    return false;
}

// Built-in codes that have file (and, without WBMP and raw, stream) readers.
bool HasFileReader(int Code)
{
    return OneOf(Code, {fcTiff, fcGif, fcJpeg, fcPcx, fcBmp, fcIco, fcCur, fcPng, fcTga, fcPnm, fcJp2, fcJ2k, fcWbmp,
                        fcDcx, fcPsd, fcLayers});
}

bool HasStreamReader(int Code)
{
    return HasFileReader(Code) && Code != fcWbmp;
}

bool HasStreamWriter(int Code)
{
    return OneOf(Code, {fcTiff, fcGif, fcJpeg, fcPcx, fcBmp, fcIco, fcPng, fcTga, fcPnm, fcJp2, fcJ2k, fcWbmp, fcPs,
                        fcPdf, fcDcx, fcPsd});
}

// Writers chosen by extension before the registry is asked.
int WriterByExtension(const QString &Ext)
{
    static const QHash<QString, int> Table = {
        {".jpg", fcJpeg},  {".jpeg", fcJpeg}, {".jpe", fcJpeg}, {".jif", fcJpeg}, {".jp2", fcJp2},
        {".j2k", fcJ2k},   {".jpc", fcJ2k},   {".j2c", fcJ2k},  {".pcx", fcPcx},  {".dcx", fcDcx},
        {".gif", fcGif},   {".tif", fcTiff},  {".tiff", fcTiff}, {".fax", fcTiff}, {".g3f", fcTiff},
        {".g3n", fcTiff},  {".png", fcPng},   {".bmp", fcBmp},  {".dib", fcBmp},  {".rle", fcBmp},
        {".tga", fcTga},   {".targa", fcTga}, {".vda", fcTga},  {".icb", fcTga},  {".vst", fcTga},
        {".win", fcTga},   {".pxm", fcPnm},   {".pbm", fcPnm},  {".pgm", fcPnm},  {".ppm", fcPnm},
        {".ico", fcIco},   {".wbmp", fcWbmp}, {".ps", fcPs},    {".eps", fcPs},   {".pdf", fcPdf},
        {".psd", fcPsd},
    };
    return Table.value(Ext, 0);
}

std::unique_ptr<TWideFileStream> OpenForReading(const QString &FileName)
{
    return std::make_unique<TWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
}

// A writer's picture: the target, or a 24-bit copy when the format takes
// another set of formats (a save never changes the caller's picture).
TPxBitmap &WriterSource(TPxBitmap &Target, TPxFormatSet Keep, std::unique_ptr<TPxBitmap> &Copy)
{
    if (Keep == 0 || Target.IsEmpty() || PxInFormats(Keep, Target.PixelFormat()))
        return Target;
    Copy = std::make_unique<TPxBitmap>();
    Copy->Assign(Target);
    Copy->SetPixelFormat(px24RGB);
    return *Copy;
}

// Resolution pairs of faxes and scanners stretch a picture at most this many
// times (204 x 98, 300 x 75 dpi); beyond the small pictures a larger stretch
// would cost more than the picture's data.
constexpr double MaxDpiStretch = 4;

// The stretched size as doubles: the shorter side follows the longer one.
// False when the resolution pair asks for an absurd picture, which is left as
// it is.
bool StretchedSize(int w, int h, int dx, int dy, double &nw, double &nh)
{
    nw = w;
    nh = h;
    if (h < w)
        nh = std::max(1.0, std::nearbyint(double(h) / dy * dx));
    else
        nw = std::max(1.0, std::nearbyint(double(w) / dx * dy));
    const double pixels = nw * nh;
    return nw <= INT_MAX && nh <= INT_MAX && pixels <= double(PxMaxPixelCount) &&
           pixels <= std::max(double(PxSmallPictureCount), MaxDpiStretch * w * h);
}

void AdjustDpiOn(TPxBitmap &Bitmap, TIOParamsVals &Params, bool Filtered, bool UseSetters)
{
    const int dx = Params.DpiX, dy = Params.DpiY;
    if (dx == dy || dx <= 0 || dy <= 0 || Bitmap.IsEmpty())
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    double nw, nh;
    if (!StretchedSize(w, h, dx, dy, nw, nh))
        return;
    if (h < w) {
        if (UseSetters)
            Params.SetDpiY(dx);
        else
            Params.DpiY = dx;
    } else {
        if (UseSetters)
            Params.SetDpiX(dy);
        else
            Params.DpiX = dy;
    }
    Params.Width = int(nw);
    Params.Height = int(nh);

    std::unique_ptr<TPxBitmap> Alpha;
    if (Bitmap.HasAlphaChannel()) {
        Alpha = std::make_unique<TPxBitmap>();
        Alpha->Assign(Bitmap.AlphaChannel());
        Bitmap.RemoveAlphaChannel();
    }
    TPxBitmap Scaled;
    if (Filtered) {
        Bitmap.SetPixelFormat(px24RGB);
        Scaled.Allocate(int(nw), int(nh), px24RGB);
        PxResampleBitmap(Bitmap, Scaled, rfFastLinear);
    } else {
        Scaled.Allocate(int(nw), int(nh), Bitmap.PixelFormat());
        PxStretchNearest(Bitmap, Scaled);
    }
    Bitmap.AssignImage(Scaled);
    if (Alpha) {
        TPxBitmap &A = Bitmap.AlphaChannel();
        PxStretchNearest(*Alpha, A);
        A.SyncFull();
    }
}

} // namespace

void PxRegisterCodec(const TPxCodecRoutines &Routines)
{
    std::lock_guard<std::mutex> Lock(CodecLock);
    Codecs()[Routines.FileType] = Routines;
}

void PxUnregisterCodec(int FileType)
{
    std::lock_guard<std::mutex> Lock(CodecLock);
    Codecs().erase(FileType);
}

bool PxFindCodec(int FileType, TPxCodecRoutines &Routines)
{
    PxCodecStartup();
    std::lock_guard<std::mutex> Lock(CodecLock);
    auto it = Codecs().find(FileType);
    if (it == Codecs().end())
        return false;
    Routines = it->second;
    return true;
}

// ---- Stream headers ----

int64_t PxBeginStreamHeader(TStream &Stream)
{
    const int64_t Start = Stream.GetPosition();
    const uint8_t Zero[PxStreamHeaderSize] = {};
    Stream.WriteBuffer(Zero, PxStreamHeaderSize);
    return Start;
}

void PxEndStreamHeader(TStream &Stream, int64_t Start, const char *Signature)
{
    const int64_t End = Stream.GetPosition();
    const uint32_t Length = uint32_t(End - Start - PxStreamHeaderSize);
    uint8_t Header[PxStreamHeaderSize] = {};
    std::memcpy(Header, Signature, std::min<size_t>(8, std::strlen(Signature)));
    for (int i = 0; i < 4; ++i)
        Header[8 + i] = uint8_t(Length >> (8 * i));
    Stream.SetPosition(Start);
    Stream.WriteBuffer(Header, PxStreamHeaderSize);
    Stream.SetPosition(End);
}

bool PxReadStreamHeader(TStream &Stream, AnsiString &Signature, uint32_t &Length)
{
    uint8_t Header[PxStreamHeaderSize];
    if (Stream.Read(Header, PxStreamHeaderSize) != PxStreamHeaderSize)
        return false;
    Signature.assign(reinterpret_cast<const char *>(Header), strnlen(reinterpret_cast<const char *>(Header), 8));
    Length = uint32_t(Header[8]) | uint32_t(Header[9]) << 8 | uint32_t(Header[10]) << 16 |
             uint32_t(Header[11]) << 24;
    return true;
}

void PxAdjustDpi(TPxBitmap &Bitmap, TIOParamsVals &Params, bool Filtered)
{
    AdjustDpiOn(Bitmap, Params, Filtered, true);
}

bool PxAdjustedDpiSize(int Width, int Height, int DpiX, int DpiY, int &ShownWidth, int &ShownHeight)
{
    ShownWidth = Width;
    ShownHeight = Height;
    if (DpiX == DpiY || DpiX <= 0 || DpiY <= 0 || Width <= 0 || Height <= 0)
        return false;
    double nw, nh;
    if (!StretchedSize(Width, Height, DpiX, DpiY, nw, nh))
        return false;
    ShownWidth = int(nw);
    ShownHeight = int(nh);
    return true;
}

// ---- TPixKitIO ----

TPixKitIO::TPixKitIO()
    : FOwnedBitmap(std::make_unique<TPxBitmap>()), FHome(std::make_unique<QObject>())
{
    PxCodecStartup();
    FPxBitmap = FOwnedBitmap.get();
    FParams = std::make_unique<TIOParamsVals>(this);
}

TPixKitIO::~TPixKitIO()
{
    WaitForWorkers(false);
    try {
        EndPDFFile();
    } catch (...) {
        // A destructor cannot report the failed write; the old file stays.
    }
    ForgetView();
    FParams.reset();
    FHome.reset(); // drops events still queued for this component
}

void TPixKitIO::ForgetView()
{
    if (FView && FViewCallbackHandle >= 0)
        FView->UnregisterBitmapChange(FViewCallbackHandle);
    FView = nullptr;
    FViewCallbackHandle = -1;
}

void TPixKitIO::SetAttachedPixKit(TPxIOView *View)
{
    ForgetView();
    FAttachedBitmap = nullptr;
    if (!View) {
        FOwnedBitmap = std::make_unique<TPxBitmap>();
        FPxBitmap = FOwnedBitmap.get();
        return;
    }
    FOwnedBitmap.reset();
    FView = View;
    FPxBitmap = &View->IOBitmap();
    FViewCallbackHandle = View->RegisterBitmapChange([this](bool Destroying) { ViewBitmapChanged(Destroying); });
}

void TPixKitIO::AttachPxBitmap(TPxBitmap *Bitmap)
{
    if (!Bitmap && FView)
        return;
    ForgetView();
    FOwnedBitmap.reset();
    FAttachedBitmap = nullptr;
    FPxBitmap = Bitmap;
}

void TPixKitIO::AttachVclBitmap(TBitmap *Bitmap)
{
    if (!Bitmap && FView)
        return;
    ForgetView();
    FAttachedBitmap = Bitmap;
    if (Bitmap) {
        FOwnedBitmap = std::make_unique<TPxBitmap>();
        FPxBitmap = FOwnedBitmap.get();
    } else {
        FOwnedBitmap.reset();
        FPxBitmap = nullptr;
    }
}

void TPixKitIO::ViewBitmapChanged(bool Destroying)
{
    if (!FView)
        return;
    if (Destroying) {
        FView = nullptr;
        FViewCallbackHandle = -1;
        FOwnedBitmap = std::make_unique<TPxBitmap>();
        FPxBitmap = FOwnedBitmap.get();
        return;
    }
    FPxBitmap = &FView->IOBitmap();
    FParams->SetDpiX(FView->DpiX());
    FParams->SetDpiY(FView->DpiY());
}

TBitmap *TPixKitIO::GetBitmap()
{
    return FAttachedBitmap;
}

TColor TPixKitIO::Background() const
{
    return FView ? FView->Background() : BackgroundColor;
}

void TPixKitIO::SetBackground(TColor Value)
{
    if (!FView)
        BackgroundColor = Value;
}

void TPixKitIO::Post(std::function<void()> Call)
{
    QMetaObject::invokeMethod(FHome.get(), std::move(Call), Qt::QueuedConnection);
}

void TPixKitIO::CallView(std::function<void(TPxIOView &)> Call)
{
    TPxIOView *View = FView;
    if (!View)
        return;
    if (!InIOThread()) {
        Call(*View);
        return;
    }
    if (QObject *Receiver = View->IOReceiver())
        QMetaObject::invokeMethod(Receiver, [View, Call] { Call(*View); }, Qt::QueuedConnection);
}

void TPixKitIO::ViewDpiChanged(bool Horizontal, int Value)
{
    CallView([Horizontal, Value](TPxIOView &View) {
        if (Horizontal)
            View.SetDpiX(Value);
        else
            View.SetDpiY(Value);
    });
}

// ---- Protocol steps ----

TCodecProgress TPixKitIO::MakeProgress(bool WithProcedure)
{
    TCodecProgress P;
    if (WithProcedure)
        P.fnOnProgress = [this](void *Sender, int Percent) { ReportProgress(Sender, Percent); };
    P.Sender = this;
    P.Aborting = &Aborting;
    return P;
}

bool TPixKitIO::PrepareTarget(TPxFormatSet AllowedFormats)
{
    if (!FPxBitmap)
        return false;
    if (FAttachedBitmap)
        FPxBitmap->CopyFromTBitmap(*FAttachedBitmap);
    return AllowedFormats == 0 || PxInFormats(AllowedFormats, FPxBitmap->PixelFormat());
}

void TPixKitIO::CheckDpi()
{
    TIOParamsVals &P = *FParams;
    if (P.DpiX >= 2 && P.DpiY >= 2)
        return;
    // A JFIF header that gave this resolution still gives the one filled in.
    const bool Jfif = P.JfifDensityUnit >= 0 && P.DpiX == P.JfifDpiX && P.DpiY == P.JfifDpiY;
    if (P.DpiX < 2 && P.DpiY < 2) {
        P.SetUnstatedDpi();
    } else {
        if (P.DpiX < 2)
            P.SetDpiX(PxDefaultDpi);
        if (P.DpiY < 2)
            P.SetDpiY(PxDefaultDpi);
    }
    if (Jfif) {
        P.JfifDpiX = P.DpiX;
        P.JfifDpiY = P.DpiY;
    }
}

void TPixKitIO::AdjustDpi()
{
    if (FPxBitmap)
        AdjustDpiOn(*FPxBitmap, *FParams, FilteredAdjustDPI, false);
}

void TPixKitIO::SyncViewDpi()
{
    if (!FView || !FView->IsFullImageView())
        return;
    const int dx = FParams->DpiX, dy = FParams->DpiY;
    CallView([dx, dy](TPxIOView &View) {
        View.LockPaint();
        View.SetDpiX(dx);
        View.SetDpiY(dy);
        View.UnlockPaint();
    });
}

void TPixKitIO::Update()
{
    // A plain bitmap gets the picture as the windows show it: transparent
    // parts (an icon's ground) over white.
    if (FAttachedBitmap && FPxBitmap)
        FPxBitmap->RemoveAlphaChannel(true);
    if (FView) {
        TPxIOView *View = FView;
        if (!InIOThread()) {
            View->Update();
            View->ImageChange();
        } else if (QObject *Receiver = View->IOReceiver()) {
            const bool Refresh = View->HasParent();
            QMetaObject::invokeMethod(
                Receiver,
                [View, Refresh] {
                    if (Refresh)
                        View->Update();
                    View->ImageChange();
                },
                Qt::QueuedConnection);
        }
    } else if (FAttachedBitmap && FPxBitmap) {
        FPxBitmap->CopyToTBitmap(*FAttachedBitmap);
        FAttachedBitmap->SetModified(true);
    }
}

void TPixKitIO::ReportProgress(void *, int Percent)
{
    if (!OnProgress)
        return;
    if (!InIOThread()) {
        OnProgress(this, Percent);
        return;
    }
    if (FView && FView->HasParent()) {
        TPxIOView *View = FView;
        if (QObject *Receiver = View->IOReceiver())
            QMetaObject::invokeMethod(Receiver, [View, Percent] { View->IOProgress(Percent); },
                                      Qt::QueuedConnection);
        return;
    }
    Post([this, Percent] {
        if (OnProgress)
            OnProgress(this, Percent);
    });
}

void TPixKitIO::FinishWork()
{
    ReportProgress(this, 100);
    if (!OnFinishWork)
        return;
    if (!InIOThread()) {
        OnFinishWork(this);
        return;
    }
    if (FView && FView->HasParent()) {
        TPxIOView *View = FView;
        if (QObject *Receiver = View->IOReceiver())
            QMetaObject::invokeMethod(Receiver, [View] { View->IOFinishWork(); }, Qt::QueuedConnection);
        return;
    }
    Post([this] {
        if (OnFinishWork)
            OnFinishWork(this);
    });
}

// ---- Built-in formats: the protocol around a codec ----

int TPixKitIO::RunReader(const TPxCodecRoutines &Routines, TStream &Stream, const QString *FileName)
{
    TCodecProgress Progress = MakeProgress();
    int Result = 0;
    try {
        if (!PrepareTarget()) {
            Aborting = true;
        } else {
            FParams->ClearFileInfo();
            FPxBitmap->RemoveAlphaChannel();
            TPxReadRequest Request{*this, Stream, *FPxBitmap, *FParams, Progress, FileName != nullptr, false, {}};
            Result = Routines.Read(Request);
            const TPxBitmap *Mask = Request.AlphaMask.get();
            if (Mask && Mask->Width() == FPxBitmap->Width() && Mask->Height() == FPxBitmap->Height()) {
                TPxBitmap &A = FPxBitmap->AlphaChannel();
                A.AssignImage(*Mask);
                A.SetPixelFormat(px8g);
                A.SyncFull();
            }
            const unsigned Skips = FileName ? Routines.FileSkips : Routines.StreamSkips;
            if (!(Skips & pskNoCheckDpi))
                CheckDpi();
            if (AutoAdjustDPI && !(Skips & pskNoAdjustDpi))
                AdjustDpi();
            FParams->FileName = FileName ? *FileName : QString();
            FParams->FileType = Routines.FileType;
            if (!(Skips & pskNoSyncViewDpi))
                SyncViewDpi();
            // A plain bitmap loses the alpha channel here: its facts keep that there was one.
            const bool Alpha = FPxBitmap->HasAlphaChannel();
            Update();
            if (FAttachedBitmap) {
                FAttachedBitmap->LoadFacts.Incomplete = FParams->DataIncomplete;
                FAttachedBitmap->LoadFacts.Alpha = Alpha;
            }
        }
    } catch (...) {
        Aborting = true;
        FinishWork();
        throw;
    }
    FinishWork();
    return Result;
}

int TPixKitIO::ReadFormatFile(int FileType, const QString &FileName)
{
    if (HandOff([this, FileType, FileName] { ReadFormatFile(FileType, FileName); }))
        return -1;
    Aborting = true;
    TPxCodecRoutines Routines;
    if (!PxFindCodec(FileType, Routines) || !Routines.Read) {
        FinishWork();
        return 0;
    }
    std::unique_ptr<TWideFileStream> Stream;
    try {
        Stream = OpenForReading(FileName);
    } catch (...) {
        FinishWork();
        throw;
    }
    Aborting = false;
    return RunReader(Routines, *Stream, &FileName);
}

int TPixKitIO::ReadFormatStream(int FileType, TStream &Stream)
{
    TStream *S = &Stream;
    if (HandOff([this, FileType, S] { ReadFormatStream(FileType, *S); }))
        return -1;
    Aborting = false;
    TPxCodecRoutines Routines;
    if (!PxFindCodec(FileType, Routines) || !Routines.Read) {
        Aborting = true;
        FinishWork();
        return 0;
    }
    return RunReader(Routines, Stream, nullptr);
}

void TPixKitIO::RunWriter(const TPxCodecRoutines &Routines, TStream &Stream, bool FromFile)
{
    TCodecProgress Progress = MakeProgress();
    if (!PrepareTarget()) {
        Aborting = true;
        return;
    }
    std::unique_ptr<TPxBitmap> Copy;
    TPxBitmap &Source =
        WriterSource(*FPxBitmap, FromFile ? Routines.WriteFormatsFile : Routines.WriteFormatsStream, Copy);
    TPxWriteRequest Request{*this, Stream, Source, *FParams, Progress, FromFile};
    Routines.Write(Request);
}

void TPixKitIO::WriteFormatFile(int FileType, const QString &FileName)
{
    if (HandOff([this, FileType, FileName] { WriteFormatFile(FileType, FileName); }))
        return;
    Aborting = true;
    TPxCodecRoutines Routines;
    if (!PxFindCodec(FileType, Routines) || !Routines.Write) {
        FinishWork();
        return;
    }
    try {
        // The file is written in one go once the codec succeeded, through a
        // temporary file: a failed save never touches an existing file.
        TMemoryStream Data;
        Aborting = false;
        RunWriter(Routines, Data, true);
        if (FPxBitmap) {
            FParams->FileName = FileName;
            FParams->FileType = FileType;
        }
        if (!Aborting)
            Data.SaveToFile(FileName);
    } catch (...) {
        Aborting = true;
        FinishWork();
        throw;
    }
    FinishWork();
}

void TPixKitIO::WriteFormatStream(int FileType, TStream &Stream)
{
    TStream *S = &Stream;
    if (HandOff([this, FileType, S] { WriteFormatStream(FileType, *S); }))
        return;
    Aborting = false;
    TPxCodecRoutines Routines;
    if (!PxFindCodec(FileType, Routines) || !Routines.Write) {
        Aborting = true;
        FinishWork();
        return;
    }
    try {
        RunWriter(Routines, Stream, false);
    } catch (...) {
        Aborting = true;
        FinishWork();
        throw;
    }
    FinishWork();
}

// ---- Added formats ----

// One body for files and streams: a file routine gets FileName and opens it,
// a stream routine gets Stream.
void TPixKitIO::LoadAdded(const TPxFileFormatInfo &Info, TStream *Stream, const QString *FileName)
{
    FParams->ClearFileInfo();
    FParams->FileName.clear();
    FParams->FileType = 0;
    const int Code = Info.FileType;
    const TPxReadFunction Read = Info.ReadFunction;
    const QString Name = FileName ? *FileName : QString();
    if (HandOff([this, Code, Read, Stream, Name, IsFile = FileName != nullptr] {
            TPxFileFormatInfo Copy;
            Copy.FileType = Code;
            Copy.ReadFunction = Read;
            LoadAdded(Copy, Stream, IsFile ? &Name : nullptr);
        }))
        return;
    if (!PrepareTarget()) {
        Aborting = true;
        FinishWork();
        return;
    }
    std::unique_ptr<TWideFileStream> File;
    if (FileName) {
        Aborting = true;
        try {
            File = OpenForReading(*FileName);
        } catch (...) {
            FinishWork();
            throw;
        }
        Stream = File.get();
        FParams->FileName = *FileName;
    }
    Aborting = false;
    FParams->FileType = Code;
    TCodecProgress Progress = MakeProgress();
    try {
        Read(*Stream, *FPxBitmap, *FParams, false, Progress);
    } catch (...) {
        Aborting = true;
    }
    if (!Aborting) {
        if (AutoAdjustDPI)
            AdjustDpi();
        SyncViewDpi();
    }
    const bool Alpha = FPxBitmap && FPxBitmap->HasAlphaChannel();
    Update();
    if (FAttachedBitmap) {
        FAttachedBitmap->LoadFacts.Incomplete = FParams->DataIncomplete;
        FAttachedBitmap->LoadFacts.Alpha = Alpha;
    }
    FinishWork();
}

void TPixKitIO::SaveAdded(const TPxFileFormatInfo &Info, TStream *Stream, const QString *FileName)
{
    const int Code = Info.FileType;
    const TPxWriteFunction Write = Info.WriteFunction;
    const QString Name = FileName ? *FileName : QString();
    if (HandOff([this, Code, Write, Stream, Name, IsFile = FileName != nullptr] {
            TPxFileFormatInfo Copy;
            Copy.FileType = Code;
            Copy.WriteFunction = Write;
            SaveAdded(Copy, Stream, IsFile ? &Name : nullptr);
        }))
        return;
    if (!PrepareTarget()) {
        Aborting = true;
        FinishWork();
        return;
    }
    try {
        std::unique_ptr<TPxBitmap> Copy;
        TPxBitmap &Source = WriterSource(*FPxBitmap, PxFormats({px24RGB, px1g}), Copy);
        // A file is written in one go once the writer succeeded.
        TMemoryStream Data;
        Aborting = false;
        if (FileName) {
            FParams->FileName = *FileName;
            FParams->FileType = Code;
        }
        TCodecProgress Progress = MakeProgress();
        Write(FileName ? Data : *Stream, Source, *FParams, Progress);
        if (FileName) {
            FParams->FileName = *FileName;
            FParams->FileType = Code;
            if (!Aborting)
                Data.SaveToFile(*FileName);
        }
    } catch (...) {
        Aborting = true;
        FinishWork();
        throw;
    }
    FinishWork();
}

// ---- Generic operations ----

void TPixKitIO::LoadFromFile(const QString &FileName)
{
    if (!FPxBitmap)
        return;
    if (FileName.isEmpty()) {
        Aborting = true;
        FinishWork();
        return;
    }
    if (IsUrl(FileName)) {
        LoadFromWebAddress(FileName);
        return;
    }
    const TPxFileFormatInfo *Info = FindFileFormatByExt(WideExtractFileExt(FileName));
    if (Info && Info->InternalFormat) {
        const int Code = Info->FileType;
        if (Code == fcWmf || Code == fcEmf) {
            RenderMetafile(FileName, -1, -1, true);
            return;
        }
        if (HasFileReader(Code)) {
            ReadFormatFile(Code, FileName);
            return;
        }
    } else if (Info && Info->ReadFunction) {
        LoadAdded(*Info, nullptr, &FileName);
        return;
    }
    Aborting = true;
    FinishWork();
}

void TPixKitIO::LoadFromFileAs(const QString &FileName, int FileType)
{
    if (!FPxBitmap)
        return;
    if (FileType == fcWmf || FileType == fcEmf) {
        RenderMetafile(FileName, -1, -1, true);
        return;
    }
    if (FileType == fcPs || FileType == fcPdf) {
        LoadFromFile(FileName);
        return;
    }
    if (HasFileReader(FileType) || (FileType == fcRaw && FindFileFormatInfo(fcRaw))) {
        ReadFormatFile(FileType, FileName);
        return;
    }
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    if (Info && !Info->InternalFormat && Info->ReadFunction) {
        LoadAdded(*Info, nullptr, &FileName);
        return;
    }
    // An unknown code reads nothing: reported as a failure.
    Aborting = true;
}

void TPixKitIO::LoadFromFileByContent(const QString &FileName)
{
    const int Code = FindFileFormat(FileName, false);
    if (Code != 0)
        LoadFromFileAs(FileName, Code);
    else
        LoadFromFile(FileName);
}

void TPixKitIO::LoadFromStream(TStream &Stream)
{
    if (!FPxBitmap)
        return;
    const int Code = FindStreamFormat(Stream);
    const TPxFileFormatInfo *Info = Code ? FindFileFormatInfo(Code) : nullptr;
    if (Info && Info->InternalFormat) {
        if (HasStreamReader(Info->FileType)) {
            ReadFormatStream(Info->FileType, Stream);
            return;
        }
    } else if (Info && Info->ReadFunction) {
        LoadAdded(*Info, &Stream, nullptr);
        return;
    }
    // Unknown or unreadable content: the target and Params stay as they were,
    // and the load is reported as failed.
    Aborting = true;
}

void TPixKitIO::LoadFromStreamAs(TStream &Stream, int FileType)
{
    if (FileType == 0) {
        LoadFromStream(Stream);
        return;
    }
    if (!FPxBitmap)
        return;
    if (HasFileReader(FileType) || (FileType == fcRaw && FindFileFormatInfo(fcRaw))) {
        ReadFormatStream(FileType, Stream);
        return;
    }
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    if (Info && !Info->InternalFormat && Info->ReadFunction) {
        LoadAdded(*Info, &Stream, nullptr);
        return;
    }
    Aborting = true;
}

void TPixKitIO::LoadFromMemory(const void *Buffer, int64_t Size, int FileType)
{
    // A worker gets its own copy of the data: the caller's buffer and the
    // stream over it may be gone before the worker reads.
    if (Buffer && Size > 0 && !OwnsPxBitmap() && Asynchronous && !InIOThread()) {
        const auto *b = static_cast<const uint8_t *>(Buffer);
        auto Data = std::make_shared<std::vector<uint8_t>>(b, b + Size);
        if (HandOff([this, Data, FileType] { LoadFromMemory(Data->data(), int64_t(Data->size()), FileType); }))
            return;
    }
    TCustomMemoryStream Stream(Buffer, Buffer ? std::max<int64_t>(Size, 0) : 0);
    if (FileType == 0)
        LoadFromStream(Stream);
    else
        LoadFromStreamAs(Stream, FileType);
}

bool TPixKitIO::WritesExtension(const QString &Ext)
{
    if (WriterByExtension(Ext))
        return true;
    const TPxFileFormatInfo *Info = FindFileFormatByExt(Ext);
    return Info && Info->WriteFunction;
}

void TPixKitIO::SaveToFile(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    const QString Ext = WideExtractFileExt(FileName).toLower();
    if (const int Code = WriterByExtension(Ext)) {
        WriteFormatFile(Code, FileName);
        return;
    }
    const TPxFileFormatInfo *Info = FindFileFormatByExt(Ext);
    if (Info && Info->WriteFunction) {
        if (Info->InternalFormat)
            WriteFormatFile(Info->FileType, FileName);
        else
            SaveAdded(*Info, nullptr, &FileName);
        return;
    }
    Aborting = true;
}

void TPixKitIO::SaveToStream(TStream &Stream, int FileType)
{
    if (HasStreamWriter(FileType)) {
        WriteFormatStream(FileType, Stream);
        return;
    }
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    if (Info && !Info->InternalFormat && Info->WriteFunction) {
        SaveAdded(*Info, &Stream, nullptr);
        return;
    }
    Aborting = true;
}

bool TPixKitIO::ReadParamsAs(TStream &Stream, int FileType, const QString *FileName)
{
    TCodecProgress Progress = MakeProgress(false);
    TPxBitmap Scratch;
    TPxBitmap &Bitmap = FPxBitmap ? *FPxBitmap : Scratch;
    TPxCodecRoutines Routines;
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    if (FileType != 0 && PxFindCodec(FileType, Routines) && Routines.Read) {
        TPxReadRequest Request{*this, Stream, Bitmap, *FParams, Progress, FileName != nullptr, true, {}};
        Routines.Read(Request);
    } else if (Info && !Info->InternalFormat && Info->ReadFunction) {
        Info->ReadFunction(Stream, Bitmap, *FParams, true, Progress);
    } else {
        Aborting = true; // nothing can read this code
    }
    return !Aborting;
}

void TPixKitIO::ReadParamsFromFile(const QString &FileName)
{
    try {
        ReadParamsFromFileAs(FileName, FindFileFormat(FileName, true));
    } catch (...) {
        FParams->FileType = 0;
    }
}

bool TPixKitIO::ReadParamsFromFileAs(const QString &FileName, int FileType)
{
    FParams->FileType = FileType;
    FParams->ClearFileInfo();
    Aborting = true;
    try {
        std::unique_ptr<TWideFileStream> Stream = OpenForReading(FileName);
        Aborting = false;
        ReadParamsAs(*Stream, FileType, &FileName);
    } catch (...) {
        FParams->FileType = 0;
    }
    if (Aborting)
        FParams->FileType = 0;
    FParams->FileName = FileName;
    FinishWork();
    return FParams->FileType != 0;
}

void TPixKitIO::ReadParamsFromStream(TStream &Stream)
{
    try {
        ReadParamsFromStreamAs(Stream, FindStreamFormat(Stream));
    } catch (...) {
        FParams->FileType = 0;
    }
}

bool TPixKitIO::ReadParamsFromStreamAs(TStream &Stream, int FileType)
{
    FParams->FileType = FileType;
    FParams->ClearFileInfo();
    Aborting = false;
    try {
        ReadParamsAs(Stream, FileType, nullptr);
    } catch (...) {
        FParams->FileType = 0;
    }
    if (Aborting)
        FParams->FileType = 0;
    FinishWork();
    return FParams->FileType != 0;
}

void TPixKitIO::AcquireBitmap(const TPxBitmap &Bitmap, TIOParamsVals *&Params)
{
    if (!PrepareTarget())
        return;
    TPxBitmap Copy;
    Copy.Assign(Bitmap);
    bool Handled = false;
    DoAcquireBitmapEvent(Copy, Handled);
    if (Handled)
        return;
    Params = FParams.get();
    FPxBitmap->Assign(Copy);
    if (AutoAdjustDPI)
        AdjustDpi();
    Update();
}

void TPixKitIO::DoAcquireBitmapEvent(TPxBitmap &Bitmap, bool &Handled)
{
    if (OnAcquireBitmap)
        OnAcquireBitmap(this, Bitmap, Handled);
}

bool TPixKitIO::AcquireFromScanner(int)
{
    return AcquireBusy;
}

bool TPixKitIO::ChooseScannerSource(int)
{
    return false;
}
