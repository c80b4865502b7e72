#include "webcam/uRawBinding.h"

#include "codecs/rawfastfile.h"
#include "core/uZyWideLib.h"
#include "webcam/uRecordLib.h"

#include <QFile>
#include <cstring>
#include <dlfcn.h>

const char *const RawLibraryName = "OvixRAW.so";

namespace {

void *Module = nullptr;
TRawLibVersionProc MSDCRAW_Version = nullptr;
TRawLibInfoProc RawInfo = nullptr;
void *FromRawToPSD = nullptr;     // fetched, never called here
void *ExtractThumbnail = nullptr; // fetched, never called here
// The last bind found a library of another interface version.
bool VersionRejected = false;

int32_t LibraryVersion()
{
    int32_t Version = 0;
    if (MSDCRAW_Version)
        MSDCRAW_Version(&Version);
    return Version;
}

AnsiString TextOf(const char *Buffer)
{
    return AnsiString(Buffer, strnlen(Buffer, RawTextSize));
}

} // namespace

void ClearRawEntryPoints()
{
    MSDCRAW_Version = nullptr;
    RawInfo = nullptr;
    FromRawToPSD = nullptr;
    ExtractThumbnail = nullptr;
}

bool BindRawLibrary(const QString &DllName)
{
    if (Module)
        return true;
    VersionRejected = false;
    // The program folder only: no search path can put another library in its place.
    const QString Path = DllName.contains(QLatin1Char('/')) ? DllName : RecordProgramFolder() + DllName;
    Module = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Module)
        return false;
    MSDCRAW_Version = reinterpret_cast<TRawLibVersionProc>(dlsym(Module, "MSDCRAW_Version"));
    RawInfo = reinterpret_cast<TRawLibInfoProc>(dlsym(Module, "RawInfo"));
    FromRawToPSD = dlsym(Module, "FromRawToPSD");
    ExtractThumbnail = dlsym(Module, "ExtractThumbnail");
    if (LibraryVersion() != RawLibraryVersion) {
        FreeRawLibrary();
        VersionRejected = true;
        return false;
    }
    return true;
}

bool LoadRawLibrary()
{
    return BindRawLibrary(QString::fromLatin1(RawLibraryName));
}

void FreeRawLibrary()
{
    if (Module)
        dlclose(Module);
    Module = nullptr;
    ClearRawEntryPoints();
}

bool RawLibraryBound()
{
    return Module != nullptr;
}

void InitStdioCallbacks(TRawStdioTable &Table)
{
    std::memset(&Table, 0, sizeof Table);
    RawFillStdioTable(Table);
    Table.Input = nullptr;
    Table.Output = nullptr;
}

int CallRawInfo(TRawStdioTable &Table, TRawContext &Extra, TRawInfo &Info, const AnsiString &FileName, bool Flag,
                bool DoShift, int Shift, int32_t &A1, int32_t &A2, int32_t &B1, int32_t &B2, char *Text1, char *Text2,
                char *Text3)
{
    if (!LoadRawLibrary())
        return VersionRejected ? -2 : -3;
    if (!RawInfo)
        return -3;
    if (LibraryVersion() != RawLibraryVersion)
        return -2;
    const AnsiString Name = FileName.empty() ? AnsiString(RawNoFileName) : FileName;
    for (char *Text : {Text1, Text2, Text3})
        if (Text)
            std::memset(Text, 0, RawTextSize);
    uint8_t Error = 0;
    int32_t Result;
    {
        const TRawFpuCall Fpu;
        Result = RawInfo(&Table, &Extra, &Info, Name.c_str(), Flag ? 1 : 0, &A1, &A2, &B1, &B2, Text1, Text2, Text3,
                         &Error);
    }
    if (DoShift && Shift > 0 && Shift < 32) {
        for (int32_t *V : {&A1, &A2, &B1, &B2})
            *V = int32_t(uint32_t(*V) >> Shift);
    }
    return Error != 0 ? -1 : Result;
}

bool GetRawFileInfo(const QString &FileName, TRawInfo &Info, AnsiString &Maker, int32_t &A1, int32_t &A2, int32_t &B1,
                    int32_t &B2, AnsiString &Model)
{
    const AnsiString Name = WideToAnsiPath(FileName);
    TRawStdioTable Table;
    InitStdioCallbacks(Table);
    TRawStream Stream;
    Stream.Magic = RawStreamMagic;
    Table.Input = &Stream;
    TRawContext Extra{};
    int Error = 0;
    auto File = std::make_unique<TFastFile>(std::string(QFile::encodeName(FileName).constData()), Error,
                                            ffShareDenyNone);
    if (Error != 0 || !File->IsOpen())
        return false;
    Stream.File = File.get();
    char Text1[RawTextSize], Text2[RawTextSize], Text3[RawTextSize];
    bool Ok = false;
    try {
        A1 = A2 = B1 = B2 = 0;
        if (CallRawInfo(Table, Extra, Info, Name, true, false, 0, A1, A2, B1, B2, Text1, Text2, Text3) == 0) {
            Maker = TextOf(Text1);
            Model = TextOf(Text2);
            Ok = true;
        }
    } catch (...) {
        Ok = false;
    }
    return Ok;
}
