#pragma once
// The process-wide registry of picture formats (code, name, extensions, read
// and write capability, parameter-dialog page) and detection of a format
// from the content of a stream or file.
//
// The registry is filled once at framework start-up (PxCodecStartup, run on
// first use) and read from any thread afterwards. RegisterFileFormat,
// UnregisterFileFormat and the probe registration are meant for start-up or
// for the main thread while no load or save runs: an entry returned by a
// lookup stays valid until its format is unregistered.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Procedures of an added format. A reader reports a wrong or damaged stream
// through Progress.Abort(); ReadParamsOnly fills Params and leaves Bitmap alone.
using TPxReadFunction = std::function<void(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params,
                                           bool ReadParamsOnly, TCodecProgress &Progress)>;
using TPxWriteFunction =
    std::function<void(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)>;
// Content probe: reads from the stream's position (set to where detection began).
using TPxTryFunction = std::function<bool(TStream &Stream, int FileType)>;

// Parameter-dialog page bits.
enum : uint16_t {
    dpJpeg = 1 << 2,
    dpTiff = 1 << 3,
    dpGif = 1 << 4,
    dpBmp = 1 << 5,
    dpPcx = 1 << 6,
    dpPng = 1 << 7,
    dpTga = 1 << 8,
    dpJ2k = 1 << 9,
};

struct TPxFileFormatInfo {
    int FileType = 0;
    AnsiString FullName;
    AnsiString Extensions; // upper case, without dots, separated by ';'
    // Built-in formats are read and written by the dispatcher's own routines;
    // their procedures below only tell whether the format can be read or written.
    bool InternalFormat = false;
    uint16_t DialogPage = 0;
    TPxReadFunction ReadFunction;   // empty: cannot be read
    TPxWriteFunction WriteFunction; // empty: cannot be written
    TPxTryFunction TryFunction;     // content probe of an added format
};

// Runs the framework's start-up once per process: registry, codec units
// (their routines, probes and LZW hooks). Lookups call it themselves.
void PxCodecStartup();

const TPxFileFormatInfo *FindFileFormatInfo(int FileType);
int GetFileFormatExtCount(int FileType);
// The Index-th extension (from 0) as written in Extensions, or "".
AnsiString GetFileFormatExt(int FileType, int Index);
// The entry owning the extension, compared in small letters with one leading
// dot removed; the first match in registration order wins.
const TPxFileFormatInfo *FindFileFormatByExt(const QString &Ext);
// Appends an entry; the registry owns it.
void RegisterFileFormat(std::unique_ptr<TPxFileFormatInfo> Info);
// Removes the first entry with the code; nothing for an unknown code.
void UnregisterFileFormat(int FileType);
// True when the extension's entry exists and can be read: an added format
// with a read procedure, or a built-in one whose codec is there.
bool IsKnownFormat(const QString &FileName);

// Format code from the content at the stream's position, 0 when nothing
// matches or the stream cannot be read. The position is the same afterwards.
int FindStreamFormat(TStream &Stream);
// Format code of a file: 0 for an empty name, a missing or unreadable file.
// The extension decides for added formats; with VerifyExtension a content code
// that disagrees with the extension's gives 0 (an icon and a cursor are told
// apart by the extension).
int FindFileFormat(const QString &FileName, bool VerifyExtension);

// Places in the detection chain for the probes of the codec units, in chain
// order; each gives its format code. A codec unit registers its probe with
// one line: PxRegisterProbe(TPxProbeSlot::Png, PngStreamCheck).
enum class TPxProbeSlot : int {
    Tiff = 80,        // a TIFF that is not camera RAW
    Png = 90,
    Ico = 100,
    Cur = 101,
    Tga = 110,
    Pnm = 120,
    Jpeg = 130,       // a start of image found anywhere
    Jp2 = 140,
    J2k = 141,
    Dcx = 160,
    Wmf = 170,
    Emf = 171,
    Psd = 180,
    Vector = 190,     // the image view's own files
    Layers = 191,
    LayersObjects = 192,
};
int PxProbeSlotFormat(TPxProbeSlot Slot);
// A probe reads from the stream's position; the chain puts the position back
// after it. It may raise: detection then ends with 0.
using TPxStreamProbe = bool (*)(TStream &Stream);
void PxRegisterProbe(TPxProbeSlot Slot, TPxStreamProbe Probe);
void PxUnregisterProbe(TPxProbeSlot Slot);
// The probe registered in Slot, or nullptr.
TPxStreamProbe PxRegisteredProbe(TPxProbeSlot Slot);
