#include "codecs/pxformats.h"

#include "codecs/pixkitio.h"

#include "core/uZyWideLib.h"

#include <QStringList>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

// Start-up of the codec units (codecunits.cpp).
void PxRegisterCodecUnits();

namespace {

std::mutex RegistryLock;
std::vector<std::unique_ptr<TPxFileFormatInfo>> Registry;
std::map<int, TPxStreamProbe> Probes; // by slot, in chain order
thread_local bool InStartup = false;

// Built-in entries only tell whether a format can be read or written; the
// dispatcher never runs these.
void PlaceholderRead(TStream &, TPxBitmap &, TIOParamsVals &, bool, TCodecProgress &Progress)
{
    Progress.Abort();
}

void PlaceholderWrite(TStream &, TPxBitmap &, TIOParamsVals &, TCodecProgress &Progress)
{
    Progress.Abort();
}

void RegisterBuiltIns()
{
    struct TRow {
        int Code;
        const char *Name;
        const char *Exts;
        bool Read, Write;
        uint16_t Page;
    };
    static const TRow Rows[] = {
        {fcTiff, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", true, true, dpTiff},
        {fcGif, "CompuServe Bitmap", "GIF", true, true, dpGif},
        {fcJpeg, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", true, true, dpJpeg},
        {fcPcx, "PaintBrush", "PCX", true, true, dpPcx},
        {fcBmp, "Windows Bitmap", "BMP;DIB;RLE", true, true, dpBmp},
        {fcIco, "Windows Icon", "ICO", true, true, 0},
        {fcCur, "Windows Cursor", "CUR", true, false, 0},
        {fcPng, "Portable Network Graphics", "PNG", true, true, dpPng},
        {fcWmf, "Windows Metafile", "WMF", true, false, 0},
        {fcEmf, "Enhanced Windows Metafile", "EMF", true, false, 0},
        {fcTga, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", true, true, dpTga},
        {fcPnm, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", true, true, 0},
        {fcWbmp, "Wireless Bitmap", "WBMP", true, true, 0},
        {fcJp2, "JPEG2000", "JP2", true, true, dpJ2k},
        {fcJ2k, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true, dpJ2k},
        {fcPs, "PostScript Level 2", "PS;EPS", false, true, 0},
        {fcPdf, "Adobe PDF", "PDF", false, true, 0},
        {fcDcx, "Multipage PCX", "DCX", true, true, 0},
        {fcPsd, "Photoshop PSD", "PSD", true, true, 0},
        // The image view has no vector objects: their files are known by
        // name but cannot be read or written.
        {fcVector, "Vectorial objects", "IEV", false, false, 0},
        {fcLayers, "Layers", "LYR", true, true, 0},
        {fcLayersObjects, "Layers and objects", "ALL", false, false, 0},
    };
    for (const TRow &r : Rows) {
        auto Info = std::make_unique<TPxFileFormatInfo>();
        Info->FileType = r.Code;
        Info->FullName = r.Name;
        Info->Extensions = r.Exts;
        Info->InternalFormat = true;
        Info->DialogPage = r.Page;
        if (r.Read)
            Info->ReadFunction = PlaceholderRead;
        if (r.Write)
            Info->WriteFunction = PlaceholderWrite;
        Registry.push_back(std::move(Info));
    }
}

QStringList ExtensionsOf(const TPxFileFormatInfo &Info)
{
    return QString::fromLatin1(Info.Extensions.c_str()).split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

// The first bytes of Head as text up to a zero byte, at most MaxChars characters.
std::string HeaderText(const uint8_t *Head, int64_t Got, int MaxChars)
{
    std::string s;
    for (int i = 0; i < MaxChars && i < Got && Head[i] != 0; ++i)
        s += char(Head[i]);
    return s;
}

int ProbeRange(TStream &Stream, int64_t Start, int FromSlot, int ToSlot)
{
    std::vector<std::pair<int, TPxStreamProbe>> Chain;
    {
        std::lock_guard<std::mutex> Lock(RegistryLock);
        for (auto it = Probes.lower_bound(FromSlot); it != Probes.end() && it->first < ToSlot; ++it)
            Chain.emplace_back(*it);
    }
    for (const auto &[Slot, Probe] : Chain) {
        Stream.SetPosition(Start);
        const bool Match = Probe(Stream);
        Stream.SetPosition(Start);
        if (Match)
            return PxProbeSlotFormat(TPxProbeSlot(Slot));
    }
    return 0;
}

} // namespace

void PxCodecStartup()
{
    static std::once_flag Once;
    if (InStartup)
        return;
    std::call_once(Once, [] {
        InStartup = true;
        {
            std::lock_guard<std::mutex> Lock(RegistryLock);
            RegisterBuiltIns();
        }
        PxRegisterCodecUnits();
        InStartup = false;
    });
}

const TPxFileFormatInfo *FindFileFormatInfo(int FileType)
{
    PxCodecStartup();
    std::lock_guard<std::mutex> Lock(RegistryLock);
    for (const auto &Info : Registry)
        if (Info->FileType == FileType)
            return Info.get();
    return nullptr;
}

int GetFileFormatExtCount(int FileType)
{
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    return Info ? int(ExtensionsOf(*Info).size()) : 0;
}

AnsiString GetFileFormatExt(int FileType, int Index)
{
    const TPxFileFormatInfo *Info = FindFileFormatInfo(FileType);
    if (!Info)
        return AnsiString();
    const QStringList Exts = ExtensionsOf(*Info);
    return Index >= 0 && Index < Exts.size() ? Exts[Index].toStdString() : AnsiString();
}

const TPxFileFormatInfo *FindFileFormatByExt(const QString &Ext)
{
    PxCodecStartup();
    QString e = Ext.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    std::lock_guard<std::mutex> Lock(RegistryLock);
    for (const auto &Info : Registry)
        for (const QString &x : ExtensionsOf(*Info))
            if (x.toLower() == e)
                return Info.get();
    return nullptr;
}

void RegisterFileFormat(std::unique_ptr<TPxFileFormatInfo> Info)
{
    if (!Info)
        return;
    PxCodecStartup();
    std::lock_guard<std::mutex> Lock(RegistryLock);
    Registry.push_back(std::move(Info));
}

void UnregisterFileFormat(int FileType)
{
    PxCodecStartup();
    std::lock_guard<std::mutex> Lock(RegistryLock);
    for (auto it = Registry.begin(); it != Registry.end(); ++it)
        if ((*it)->FileType == FileType) {
            Registry.erase(it);
            return;
        }
}

bool IsKnownFormat(const QString &FileName)
{
    const TPxFileFormatInfo *Info = FindFileFormatByExt(WideExtractFileExt(FileName));
    if (!Info || !Info->ReadFunction)
        return false;
    if (!Info->InternalFormat || Info->FileType == fcWmf || Info->FileType == fcEmf)
        return true;
    // A built-in format is known once its codec is there.
    TPxCodecRoutines Routines;
    return PxFindCodec(Info->FileType, Routines) && Routines.Read;
}

int PxProbeSlotFormat(TPxProbeSlot Slot)
{
    switch (Slot) {
    case TPxProbeSlot::Tiff: return fcTiff;
    case TPxProbeSlot::Png: return fcPng;
    case TPxProbeSlot::Ico: return fcIco;
    case TPxProbeSlot::Cur: return fcCur;
    case TPxProbeSlot::Tga: return fcTga;
    case TPxProbeSlot::Pnm: return fcPnm;
    case TPxProbeSlot::Jpeg: return fcJpeg;
    case TPxProbeSlot::Jp2: return fcJp2;
    case TPxProbeSlot::J2k: return fcJ2k;
    case TPxProbeSlot::Dcx: return fcDcx;
    case TPxProbeSlot::Wmf: return fcWmf;
    case TPxProbeSlot::Emf: return fcEmf;
    case TPxProbeSlot::Psd: return fcPsd;
    case TPxProbeSlot::Vector: return fcVector;
    case TPxProbeSlot::Layers: return fcLayers;
    case TPxProbeSlot::LayersObjects: return fcLayersObjects;
    }
    return 0;
}

void PxRegisterProbe(TPxProbeSlot Slot, TPxStreamProbe Probe)
{
    PxCodecStartup(); // else the built-in probes would later replace this one
    std::lock_guard<std::mutex> Lock(RegistryLock);
    if (Probe)
        Probes[int(Slot)] = Probe;
    else
        Probes.erase(int(Slot));
}

void PxUnregisterProbe(TPxProbeSlot Slot)
{
    PxRegisterProbe(Slot, nullptr);
}

TPxStreamProbe PxRegisteredProbe(TPxProbeSlot Slot)
{
    PxCodecStartup();
    std::lock_guard<std::mutex> Lock(RegistryLock);
    const auto It = Probes.find(int(Slot));
    return It == Probes.end() ? nullptr : It->second;
}

int FindStreamFormat(TStream &Stream)
{
    PxCodecStartup();
    const int64_t Start = Stream.GetPosition();
    if (Start < 0)
        return 0;
    int Result = 0;
    try {
        const int64_t Size = Stream.GetSize();
        uint8_t Head[12] = {};
        const int64_t Got = Stream.Read(Head, sizeof Head);
        Stream.SetPosition(Start);
        const std::string Text5 = HeaderText(Head, Got, 5);
        if (Size > 12 && Text5 == "JFIF")
            Result = fcJpeg;
        else if (Size > 13 && Got >= 3 && std::memcmp(Head, "GIF", 3) == 0)
            Result = fcGif;
        else if (Size > 12 && Text5 == "PCX2")
            Result = fcPcx;
        else if (Size > 4 && HeaderText(Head, Got, 4) == "PCX")
            Result = fcPcx;
        else if (Size > 14 && Got >= 2 && Head[0] == 'B' && Head[1] == 'M')
            Result = fcBmp;
        else if (Size > 128 && Got >= 2 && Head[0] == 0x0A && Head[1] <= 5)
            Result = fcPcx;
        else if (Size > 12 && Text5 == "TIFF")
            Result = fcTiff;
        else if ((Result = ProbeRange(Stream, Start, 0, 150)) != 0)
            ;
        else if (Got >= 12 && std::memcmp(Head, "RIFF", 4) == 0 && std::memcmp(Head + 8, "AVI ", 4) == 0)
            Result = fcAvi;
        else if ((Result = ProbeRange(Stream, Start, 150, 1000)) != 0)
            ;
        else {
            std::vector<std::pair<int, TPxTryFunction>> Tries;
            {
                std::lock_guard<std::mutex> Lock(RegistryLock);
                for (const auto &Info : Registry)
                    if (Info->TryFunction)
                        Tries.emplace_back(Info->FileType, Info->TryFunction);
            }
            for (const auto &[Code, Try] : Tries) {
                Stream.SetPosition(Start);
                const bool Match = Try(Stream, Code);
                Stream.SetPosition(Start);
                if (Match) {
                    Result = Code;
                    break;
                }
            }
        }
    } catch (...) {
        Result = 0;
    }
    Stream.SetPosition(Start);
    return Result;
}

int FindFileFormat(const QString &FileName, bool VerifyExtension)
{
    // A missing name, a folder or a device fails the open below.
    if (FileName.isEmpty())
        return 0;
    int Content = 0;
    try {
        TWideFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
        Content = FindStreamFormat(Stream);
    } catch (...) {
        return 0;
    }
    const TPxFileFormatInfo *Info = FindFileFormatByExt(WideExtractFileExt(FileName));
    if (Info && !Info->InternalFormat)
        return Info->FileType;
    if (VerifyExtension && Content != 0) {
        if (!Info || Content == fcIco || Content == fcCur)
            return Info ? Info->FileType : 0;
        if (Info->FileType != Content)
            return 0;
    }
    return Content;
}
