#pragma once
// TPixKitIO: the component through which every picture file is read and
// written. It has one target picture (PxBitmap: its own, a caller's bitmap,
// or the bitmap of an attached image view), one parameter record (Params),
// and operations that pick the reader or writer of a format by extension,
// by content or by format code. It reports progress, can be told to abort,
// applies the resolution rules, keeps an attached view up to date, and can
// run loads and saves in worker threads (Asynchronous).
//
// Failure: a wrong, damaged or unknown stream sets Aborting; the caller tests
// it after the call. Exceptions from opening or creating files and from the
// codecs travel to the caller after the finish event. A file is written
// through a temporary file, so a failed save leaves the old file as it was.
//
// Threads: a component is used from the thread that created it. With
// Asynchronous on and a target the component does not own, each operation
// runs in a worker and returns at once; OnProgress and OnFinishWork then
// arrive as queued calls on the creating thread (which needs an event loop),
// or as IOProgress/IOFinishWork on an attached view that has a parent. The
// caller leaves the target and Params alone until the finish event. The
// destructor waits for running workers.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "codecs/pxformats.h"
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxIOView.h"
#include "platform/pixkit/PxView.h" // TMsgLanguage

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QSaveFile;
class TBitmap;
class TMetafile;
struct TPdfDocument;
class TPixKitIO;
class TPxIOThread;

enum TIOPreviewsParamsItems : uint8_t { ioppDefaultLockPreview = 1, ioppApplyButton = 2 };
using TIOPreviewsParams = uint8_t;
enum TPxDialogsMeasureUnit : uint8_t { ieduInches, ieduCm, ieduSelectableDefInches, ieduSelectableDefCm };

using TIOProgressEvent = std::function<void(TPixKitIO *Sender, int Percent)>;
using TIONotifyEvent = std::function<void(TPixKitIO *Sender)>;
using TIOAcquireBitmapEvent = std::function<void(TPixKitIO *Sender, TPxBitmap &Bitmap, bool &Handled)>;

// ---- Per-format routines ----
// Each codec unit registers the routines of its format codes at start-up;
// the dispatcher's read and write routines (ReadJpegFile, WritePngStream, ...)
// run the common protocol around them.

// What a reader receives. File reads come with the opened file as Stream.
struct TPxReadRequest {
    TPixKitIO &IO;
    TStream &Stream;
    TPxBitmap &Bitmap;
    TIOParamsVals &Params;
    TCodecProgress &Progress;
    bool FromFile;
    bool ParamsOnly; // fill Params only; Bitmap is left alone
    // A transparency the reader returns (px8g, 255 opaque, the picture's
    // size): it becomes the target's alpha channel.
    std::unique_ptr<TPxBitmap> AlphaMask;
};

// What a writer receives. Bitmap is the target, or a 24-bit copy of it when
// the format asked for that; the target itself is never changed by a save.
struct TPxWriteRequest {
    TPixKitIO &IO;
    TStream &Stream;
    TPxBitmap &Bitmap;
    TIOParamsVals &Params;
    TCodecProgress &Progress;
    bool FromFile;
};

// Protocol steps a format leaves out.
enum : unsigned {
    pskNoCheckDpi = 1,
    pskNoAdjustDpi = 2,
    pskNoSyncViewDpi = 4,
};

struct TPxCodecRoutines {
    int FileType = 0;
    // Returns the page or frame count where the format has one, else 0.
    std::function<int(TPxReadRequest &)> Read;
    std::function<void(TPxWriteRequest &)> Write;
    // Pixel formats the writer takes as they are; a picture in any other
    // format is written from a 24-bit copy. 0: every format as it is.
    TPxFormatSet WriteFormatsFile = 0;
    TPxFormatSet WriteFormatsStream = 0;
    // Steps left out (pskNo...) by the file and by the stream routines.
    unsigned FileSkips = 0;
    unsigned StreamSkips = 0;
};

// Replaces the routines of the code. Registration happens at start-up (or in
// tests) while no load or save runs.
void PxRegisterCodec(const TPxCodecRoutines &Routines);
void PxUnregisterCodec(int FileType);
bool PxFindCodec(int FileType, TPxCodecRoutines &Routines);

// Stream headers (StreamHeaders on): 8 bytes of signature padded with zeros
// ("JFIF", "TIFF", "PCX2"), then the length of the data after the header.
constexpr int PxStreamHeaderSize = 12;
// Writes 12 zero bytes and returns where they start.
int64_t PxBeginStreamHeader(TStream &Stream);
// Goes back to Start, writes Signature and the length of what was written
// after the header, and returns to the end.
void PxEndStreamHeader(TStream &Stream, int64_t Start, const char *Signature);
// Reads 12 bytes at the position: false when fewer are there.
bool PxReadStreamHeader(TStream &Stream, AnsiString &Signature, uint32_t &Length);

// Resamples Bitmap so that its horizontal and vertical resolution agree (the
// higher one wins), through Params' setters. Nothing when they agree, when
// either is 0 or less, or for an empty picture. Filtered uses the fast linear
// filter on a 24-bit copy, otherwise a nearest stretch in the picture's own
// format; an alpha channel is always stretched by nearest neighbour.
void PxAdjustDpi(TPxBitmap &Bitmap, TIOParamsVals &Params, bool Filtered);
// The size PxAdjustDpi stretches a Width x Height picture of these
// resolutions to; false (the size as it is) when it leaves the picture.
bool PxAdjustedDpiSize(int Width, int Height, int DpiX, int DpiY, int &ShownWidth, int &ShownHeight);

class TPixKitIO {
public:
    TPixKitIO();
    virtual ~TPixKitIO();
    TPixKitIO(const TPixKitIO &) = delete;
    TPixKitIO &operator=(const TPixKitIO &) = delete;

    // ---- Target ----
    TPxBitmap *PxBitmap() const { return FPxBitmap; }
    bool OwnsPxBitmap() const { return FPxBitmap && FPxBitmap == FOwnedBitmap.get(); }
    TPxIOView *AttachedPixKit() const { return FView; }
    TBitmap *AttachedBitmap() const { return FAttachedBitmap; }
    // Attaches a view (its bitmap becomes the target) or, with nullptr,
    // detaches and gives the component a new bitmap of its own.
    void SetAttachedPixKit(TPxIOView *View);
    // The bitmap becomes the target (not owned) and a view is forgotten;
    // nullptr while a view is attached changes nothing, otherwise leaves no target.
    void AttachPxBitmap(TPxBitmap *Bitmap);
    // Like AttachPxBitmap for a platform bitmap: it is copied into the
    // target before each operation and the loaded picture copied back.
    void AttachVclBitmap(TBitmap *Bitmap);
    // The attached view's notification (Destroying: the view is going away).
    void ViewBitmapChanged(bool Destroying);
    // The platform bitmap behind the target, or none.
    virtual TBitmap *GetBitmap();

    // With a view the view's background (writes are ignored), else BackgroundColor.
    TColor Background() const;
    void SetBackground(TColor Value);
    bool NativePixelFormat() const { return FParams->NativePixelFormat; }
    void SetNativePixelFormat(bool Value) { FParams->NativePixelFormat = Value; }

    TIOParamsVals &Params() { return *FParams; }
    const TIOParamsVals &Params() const { return *FParams; }

    // ---- Settings ----
    TColor BackgroundColor = 0;
    TMsgLanguage MsgLanguage = msSystem;
    TIOPreviewsParams PreviewsParams = 0;
    bool SimplifiedParamsDialogs = true;
    TPxDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
    // JPEG, TIFF and PCX streams carry the 12-byte stream header.
    bool StreamHeaders = false;
    // After a load, resample so that the horizontal and vertical resolution agree.
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    bool Asynchronous = false;
    bool AcquireBusy = false;
    QString ProxyAddress, ProxyUser, ProxyPassword;

    // Set by the caller to stop; set by readers and writers on failure.
    std::atomic<bool> Aborting{false};

    TIOProgressEvent OnProgress;
    TIONotifyEvent OnFinishWork;
    TIOAcquireBitmapEvent OnAcquireBitmap;

    // ---- Loading and saving ----
    virtual void LoadFromFile(const QString &FileName);
    virtual void LoadFromFileByContent(const QString &FileName);
    virtual void SaveToFile(const QString &FileName);
    // Whether SaveToFile writes a file of the lower-case extension Ext (".png").
    static bool WritesExtension(const QString &Ext);
    virtual void LoadFromFileAs(const QString &FileName, int FileType);
    virtual void LoadFromMemory(const void *Buffer, int64_t Size, int FileType);
    // Never raise; failure shows as Params().FileType 0.
    virtual void ReadParamsFromFile(const QString &FileName);
    // True when the parameters were read (FileType is not 0).
    virtual bool ReadParamsFromFileAs(const QString &FileName, int FileType);
    virtual void ReadParamsFromStream(TStream &Stream);
    virtual bool ReadParamsFromStreamAs(TStream &Stream, int FileType);
    // Streams are read from their position and not owned; an asynchronous
    // operation uses the stream after the call returns.
    virtual void LoadFromStream(TStream &Stream);
    virtual void LoadFromStreamAs(TStream &Stream, int FileType);
    virtual void SaveToStream(TStream &Stream, int FileType);

    // An acquisition source hands over a picture; Params then points to this
    // component's record.
    virtual void AcquireBitmap(const TPxBitmap &Bitmap, TIOParamsVals *&Params);
    virtual void DoAcquireBitmapEvent(TPxBitmap &Bitmap, bool &Handled);
    // There is no scanner acquisition on this platform: AcquireFromScanner
    // answers true only while AcquireBusy, ChooseScannerSource false.
    bool AcquireFromScanner(int Api);
    bool ChooseScannerSource(int Api);

    // Downloads the picture at an HTTP, HTTPS or FTP address and loads it by
    // content. A failed transfer, an HTTP status of 400 or more, an abort or
    // a body of no known format sets Aborting and loads nothing.
    virtual void LoadFromWebAddress(const QString &Url);
    // Plays a metafile into the target as a 24-bit picture. Width and Height
    // in pixels: 0 in either does nothing, a negative one keeps the
    // metafile's proportions, both negative its own size; the longer side is
    // held to 8000. WithAlpha: what the metafile leaves unpainted becomes
    // transparent. The object form changes the metafile's size and raises
    // no finish event; the file form raises EInvalidGraphic (after the finish
    // event) for a file that is no metafile.
    void RenderMetafile(TMetafile &Metafile, int Width, int Height, bool WithAlpha);
    virtual void RenderMetafile(const QString &FileName, int Width, int Height, bool WithAlpha);

    // ---- Per-format routines ----
    // File routines open the file (read: writers shut out) and set
    // Params().FileName; stream routines work from the stream's position.
    // Read routines with a result return the page or frame count, -1 when the
    // work was handed to a worker. A format whose codec is not built sets Aborting.
    int ReadTiffFile(const QString &FileName) { return ReadFormatFile(fcTiff, FileName); }
    int ReadTiffStream(TStream &Stream) { return ReadFormatStream(fcTiff, Stream); }
    int ReadGifFile(const QString &FileName) { return ReadFormatFile(fcGif, FileName); }
    int ReadGifStream(TStream &Stream) { return ReadFormatStream(fcGif, Stream); }
    void ReadJpegFile(const QString &FileName) { ReadFormatFile(fcJpeg, FileName); }
    void ReadJpegStream(TStream &Stream) { ReadFormatStream(fcJpeg, Stream); }
    void ReadPcxFile(const QString &FileName) { ReadFormatFile(fcPcx, FileName); }
    void ReadPcxStream(TStream &Stream) { ReadFormatStream(fcPcx, Stream); }
    void ReadBmpFile(const QString &FileName) { ReadFormatFile(fcBmp, FileName); }
    void ReadBmpStream(TStream &Stream) { ReadFormatStream(fcBmp, Stream); }
    void ReadIcoFile(const QString &FileName) { ReadFormatFile(fcIco, FileName); }
    void ReadIcoStream(TStream &Stream) { ReadFormatStream(fcIco, Stream); }
    void ReadCurFile(const QString &FileName) { ReadFormatFile(fcCur, FileName); }
    void ReadCurStream(TStream &Stream) { ReadFormatStream(fcCur, Stream); }
    void ReadPngFile(const QString &FileName) { ReadFormatFile(fcPng, FileName); }
    void ReadPngStream(TStream &Stream) { ReadFormatStream(fcPng, Stream); }
    void ReadTgaFile(const QString &FileName) { ReadFormatFile(fcTga, FileName); }
    void ReadTgaStream(TStream &Stream) { ReadFormatStream(fcTga, Stream); }
    void ReadPnmFile(const QString &FileName) { ReadFormatFile(fcPnm, FileName); }
    void ReadPnmStream(TStream &Stream) { ReadFormatStream(fcPnm, Stream); }
    void ReadJp2File(const QString &FileName) { ReadFormatFile(fcJp2, FileName); }
    void ReadJ2kFile(const QString &FileName) { ReadFormatFile(fcJ2k, FileName); }
    void ReadJp2Stream(TStream &Stream) { ReadFormatStream(fcJp2, Stream); }
    void ReadJ2kStream(TStream &Stream) { ReadFormatStream(fcJ2k, Stream); }
    void ReadWbmpFile(const QString &FileName) { ReadFormatFile(fcWbmp, FileName); }
    void ReadWbmpStream(TStream &Stream) { ReadFormatStream(fcWbmp, Stream); }
    void ReadDcxFile(const QString &FileName) { ReadFormatFile(fcDcx, FileName); }
    void ReadDcxStream(TStream &Stream) { ReadFormatStream(fcDcx, Stream); }
    // The target must already have the picture's size and pixel format.
    void ReadRawFile(const QString &FileName)
    {
        if (!FileName.isEmpty())
            ReadFormatFile(fcRaw, FileName);
    }
    void ReadRawStream(TStream &Stream) { ReadFormatStream(fcRaw, Stream); }
    void ReadPsdFile(const QString &FileName) { ReadFormatFile(fcPsd, FileName); }
    void ReadPsdStream(TStream &Stream) { ReadFormatStream(fcPsd, Stream); }

    void WriteTiffFile(const QString &FileName) { WriteFormatFile(fcTiff, FileName); }
    void WriteTiffStream(TStream &Stream) { WriteFormatStream(fcTiff, Stream); }
    void WriteGifFile(const QString &FileName) { WriteFormatFile(fcGif, FileName); }
    void WriteGifStream(TStream &Stream) { WriteFormatStream(fcGif, Stream); }
    void WriteJpegFile(const QString &FileName) { WriteFormatFile(fcJpeg, FileName); }
    void WriteJpegStream(TStream &Stream) { WriteFormatStream(fcJpeg, Stream); }
    void WritePcxFile(const QString &FileName) { WriteFormatFile(fcPcx, FileName); }
    void WritePcxStream(TStream &Stream) { WriteFormatStream(fcPcx, Stream); }
    void WriteBmpFile(const QString &FileName) { WriteFormatFile(fcBmp, FileName); }
    void WriteBmpStream(TStream &Stream) { WriteFormatStream(fcBmp, Stream); }
    void WriteIcoFile(const QString &FileName) { WriteFormatFile(fcIco, FileName); }
    void WriteIcoStream(TStream &Stream) { WriteFormatStream(fcIco, Stream); }
    void WritePngFile(const QString &FileName) { WriteFormatFile(fcPng, FileName); }
    void WritePngStream(TStream &Stream) { WriteFormatStream(fcPng, Stream); }
    void WriteTgaFile(const QString &FileName) { WriteFormatFile(fcTga, FileName); }
    void WriteTgaStream(TStream &Stream) { WriteFormatStream(fcTga, Stream); }
    void WritePnmFile(const QString &FileName) { WriteFormatFile(fcPnm, FileName); }
    void WritePnmStream(TStream &Stream) { WriteFormatStream(fcPnm, Stream); }
    void WriteJp2File(const QString &FileName) { WriteFormatFile(fcJp2, FileName); }
    void WriteJ2kFile(const QString &FileName) { WriteFormatFile(fcJ2k, FileName); }
    void WriteJp2Stream(TStream &Stream) { WriteFormatStream(fcJp2, Stream); }
    void WriteJ2kStream(TStream &Stream) { WriteFormatStream(fcJ2k, Stream); }
    void WriteWbmpFile(const QString &FileName) { WriteFormatFile(fcWbmp, FileName); }
    void WriteWbmpStream(TStream &Stream) { WriteFormatStream(fcWbmp, Stream); }
    void WritePsFile(const QString &FileName) { WriteFormatFile(fcPs, FileName); }
    void WritePsStream(TStream &Stream) { WriteFormatStream(fcPs, Stream); }
    void WritePdfFile(const QString &FileName) { WriteFormatFile(fcPdf, FileName); }
    void WritePdfStream(TStream &Stream) { WriteFormatStream(fcPdf, Stream); }
    void WriteDcxFile(const QString &FileName) { WriteFormatFile(fcDcx, FileName); }
    void WriteDcxStream(TStream &Stream) { WriteFormatStream(fcDcx, Stream); }
    void WritePsdFile(const QString &FileName) { WriteFormatFile(fcPsd, FileName); }
    void WritePsdStream(TStream &Stream) { WriteFormatStream(fcPsd, Stream); }

    // The protocol around a registered codec's routines.
    int ReadFormatFile(int FileType, const QString &FileName);
    int ReadFormatStream(int FileType, TStream &Stream);
    void WriteFormatFile(int FileType, const QString &FileName);
    void WriteFormatStream(int FileType, TStream &Stream);

    // ---- PDF collection ----
    // Several pictures into one PDF file, one page each, in the caller's
    // thread. BeginPDFFile raises when the file cannot be created (an open
    // collection is finished first); AddPDFPage adds the target (converted
    // to 24 bits in place unless 1-bit or 24-bit) with the Params of the
    // moment; EndPDFFile writes the file, replacing an existing one only once
    // the document is complete. CancelPDFFile drops an open collection and
    // leaves the target as it was. The destructor finishes an open collection.
    TPdfDocument *BeginPDFFile(const QString &FileName);
    void AddPDFPage();
    void EndPDFFile();
    void CancelPDFFile();
    TPdfDocument *PdfDocument() const { return FPdfDocument.get(); }

    // ---- Protocol steps (also used by the codec units) ----
    // False without a target; copies an attached platform bitmap in; false
    // when the target's format is not in a non-empty AllowedFormats.
    bool PrepareTarget(TPxFormatSet AllowedFormats = 0);
    // A resolution below 2 DPI becomes the default (300).
    void CheckDpi();
    // PxAdjustDpi on the target, writing the resolution directly.
    void AdjustDpi();
    // The attached full image view takes DpiX and DpiY.
    virtual void SyncViewDpi();
    // Hands the loaded picture to an attached platform bitmap or view.
    void Update();
    virtual void ReportProgress(void *Sender, int Percent);
    // Progress 100, then OnFinishWork.
    virtual void FinishWork();
    // A progress record bound to ReportProgress and Aborting.
    TCodecProgress MakeProgress(bool WithProcedure = true);
    // Runs Call on the attached view: at once on the view's thread, queued
    // to it from a worker. Nothing without a view.
    void CallView(std::function<void(TPxIOView &)> Call);

    // ---- Workers ----
    // True on one of this component's worker threads.
    bool InIOThread() const;
    // Waits until no worker runs; with Abort, sets Aborting first. Call it
    // from the creating thread only.
    void WaitForWorkers(bool Abort);
    int WorkerCount() const;

    // Passes a resolution set through Params to the attached view.
    void ViewDpiChanged(bool Horizontal, int Value);

private:
    friend class TPxIOThread;

    // True when the operation must go to a new worker (and was started there).
    bool HandOff(std::function<void()> Job);
    void Post(std::function<void()> Call);
    void ForgetView();
    // Added formats, from and to a file (FileName) or a stream (Stream).
    void LoadAdded(const TPxFileFormatInfo &Info, TStream *Stream, const QString *FileName);
    void SaveAdded(const TPxFileFormatInfo &Info, TStream *Stream, const QString *FileName);
    int RunReader(const TPxCodecRoutines &Routines, TStream &Stream, const QString *FileName);
    void RunWriter(const TPxCodecRoutines &Routines, TStream &Stream, bool FromFile);
    bool ReadParamsAs(TStream &Stream, int FileType, const QString *FileName);

    TPxBitmap *FPxBitmap = nullptr;
    std::unique_ptr<TPxBitmap> FOwnedBitmap;
    TBitmap *FAttachedBitmap = nullptr;
    TPxIOView *FView = nullptr;
    int FViewCallbackHandle = -1;
    std::unique_ptr<TIOParamsVals> FParams;
    std::unique_ptr<QObject> FHome; // lives on the creating thread; receives queued events
    std::unique_ptr<TPdfDocument> FPdfDocument;
    std::unique_ptr<QSaveFile> FPdfStream; // the open collection's file

    mutable std::mutex FThreadLock; // guards FThreads
    std::condition_variable FThreadsDone;
    std::vector<std::unique_ptr<TPxIOThread>> FThreads;
};
