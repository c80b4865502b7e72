#include "codecs/rawobject.h"

#include "codecs/rawdecoder.h"

TRawDecoderResolver RawDecoderResolver = RawDecoderEntryPoint;
TRawDecoderCache RawDecoderCache;
const char RawNoFileName[] = "*:\\***.***";

void RawReleaseDecoder()
{
    RawDecoderCache = TRawDecoderCache{};
}

namespace {

const char *NameOrStandIn(const char *FileName)
{
    return FileName && FileName[0] ? FileName : RawNoFileName;
}

int MapResult(int32_t Result, uint8_t Error)
{
    return Error >= 1 && Error <= 254 ? -1 : Result;
}

void SetDefaults(TRawOptions &O)
{
    O = TRawOptions{};
    O.SetInt(0, int32_t(sizeof(O.Bytes)));
    O.SetInt(4, -1);
    O.SetInt(34, -1);
    O.Bytes[54] = 1;
    O.SetInt(TRawOptions::Orientation, -1);
    O.SetInt(65, 1);
    O.SetFloat(TRawOptions::WhiteFraction, 0.02f);
}

} // namespace

TRawObject::TRawObject()
{
    EntryPoints = RawDecoderCache;
    if (!EntryPoints.MSDCRAW_Version)
        LoadDecoder();
    RawDecoderCache = EntryPoints;
    ResetToneSettings();
}

void TRawObject::ResetToneSettings()
{
    Gamma = 0.45f;
    Contrast = 1.0f;
    Offset = 0.0f;
}

void TRawObject::LoadDecoder()
{
    if (EntryPoints.Module || !RawDecoderResolver)
        return;
    EntryPoints.MSDCRAW_Version = reinterpret_cast<TRawVersionProc>(RawDecoderResolver("MSDCRAW_Version"));
    EntryPoints.RawInfo = reinterpret_cast<TRawInfoProc>(RawDecoderResolver("RawInfo"));
    EntryPoints.FromRawToPSD = reinterpret_cast<TFromRawToPSDProc>(RawDecoderResolver("FromRawToPSD"));
    EntryPoints.ExtractThumbnail =
        reinterpret_cast<TRawExtractThumbnailProc>(RawDecoderResolver("ExtractThumbnail"));
    EntryPoints.Module = EntryPoints.MSDCRAW_Version || EntryPoints.RawInfo || EntryPoints.FromRawToPSD;
}

void TRawObject::InitStdioTable(TRawStdioTable &Table)
{
    RawFillStdioTable(Table);
}

void TRawObject::InitStream(TRawStream &Stream, TRawStream *&Slot)
{
    Stream = TRawStream{};
    Stream.Magic = RawStreamMagic;
    Slot = &Stream;
}

void TRawObject::InitCallbackTable(TRawCallbackTable &Table, int32_t UserValue)
{
    RawFillCallbackTable(Table, this, UserValue);
}

void TRawObject::ClearContext(TRawContext &Context)
{
    Context = TRawContext{};
}

void TRawObject::InitOptions(TRawOptions &Options)
{
    SetDefaults(Options);
}

int TRawObject::ReadInfo(TRawStdioTable &Stdio, TRawContext &Context, TRawInfo &Info, const char *FileName,
                         int HalfSize, int32_t &FirstWidth, int32_t &FirstHeight, int32_t &SecondWidth,
                         int32_t &SecondHeight, char *Text1, char *Text2, char *Text3)
{
    if (!EnsureLoaded(EntryPoints.RawInfo))
        return -3;
    for (char *T : {Text1, Text2, Text3})
        if (T)
            std::memset(T, 0, RawTextSize);
    uint8_t Error = 0;
    int32_t Result;
    {
        TRawFpuCall Masked;
        Result = EntryPoints.RawInfo(&Stdio, &Context, &Info, NameOrStandIn(FileName), HalfSize, &FirstWidth,
                                     &FirstHeight, &SecondWidth, &SecondHeight, Text1, Text2, Text3, &Error);
    }
    return MapResult(Result, Error);
}

int TRawObject::Decode(TRawStdioTable &Stdio, TRawContext &Context, TRawInfo &Info, TRawCallbackTable &Callbacks,
                       const char *FileName, const char *OutputName, TRawOptions &Options, uint8_t **Rows,
                       int32_t &Width, int32_t &Height, char *Text1, char *Text2, char *Text3)
{
    if (!EnsureLoaded(EntryPoints.FromRawToPSD))
        return -3;
    std::memset(Callbacks.Reserved, 0, sizeof(Callbacks.Reserved));
    for (char *T : {Text1, Text2, Text3})
        if (T)
            std::memset(T, 0, RawTextSize);
    uint8_t Error = 0;
    int32_t Result;
    {
        TRawFpuCall Masked;
        Result = EntryPoints.FromRawToPSD(&Stdio, &Context, &Info, &Callbacks, NameOrStandIn(FileName), OutputName,
                                          &Options, Rows, &Width, &Height, Text1, Text2, Text3, &Error);
    }
    return MapResult(Result, Error);
}

int TRawObject::ExtractPreview(int32_t UserValue, TRawStdioTable &Stdio, const char *FileName, char *OutputName,
                               int &Kind)
{
    Kind = 0;
    if (!EnsureLoaded(EntryPoints.FromRawToPSD))
        return -3;
    TRawCallbackTable Callbacks;
    InitCallbackTable(Callbacks, UserValue);
    TRawContext Context;
    ClearContext(Context);
    TRawOptions Options;
    InitOptions(Options);
    Options.Bytes[TRawOptions::PreviewRequest] = 1;
    TRawInfo Info{};
    char Texts[3][RawTextSize];
    uint8_t *Rows[1] = {nullptr};
    int32_t Scratch = 0;
    uint8_t Error = 0;
    int32_t Result;
    {
        TRawFpuCall Masked;
        Result = EntryPoints.FromRawToPSD(&Stdio, &Context, &Info, &Callbacks, NameOrStandIn(FileName), OutputName,
                                          &Options, Rows, &Scratch, &Scratch, Texts[0], Texts[1], Texts[2], &Error);
    }
    if (MapResult(Result, Error) == -1)
        return -1;
    const int Got = Options.Bytes[TRawOptions::PreviewKind];
    if (Got >= 1 && Got <= 3) {
        Kind = Got;
        return 1;
    }
    return 0;
}
