// OvixRAW.so: the camera-RAW decoder library in the program folder, with
// interface version 5, over the core's LibRaw decoder.
#include "codecs/rawdecoder.h"
#include "codecs/rawobject.h"

#define OVIXRAW_EXPORT extern "C" __attribute__((visibility("default")))

OVIXRAW_EXPORT void MSDCRAW_Version(int32_t *Version)
{
    if (Version)
        *Version = 5;
}

OVIXRAW_EXPORT int32_t RawInfo(TRawStdioTable *Stdio, TRawContext *Context, TRawInfo *Info, const char *FileName,
                               int32_t Flag, int32_t *FirstWidth, int32_t *FirstHeight, int32_t *SecondWidth,
                               int32_t *SecondHeight, char *Maker, char *Model, char *Third, uint8_t *Error)
{
    const auto Proc = reinterpret_cast<TRawInfoProc>(RawDecoderEntryPoint("RawInfo"));
    if (!Proc) {
        if (Error)
            *Error = 1;
        return 1;
    }
    return Proc(Stdio, Context, Info, FileName, Flag, FirstWidth, FirstHeight, SecondWidth, SecondHeight, Maker,
                Model, Third, Error);
}

OVIXRAW_EXPORT int32_t FromRawToPSD(TRawStdioTable *Stdio, TRawContext *Context, TRawInfo *Info,
                                    TRawCallbackTable *Callbacks, const char *FileName, const char *OutputName,
                                    TRawOptions *Options, uint8_t **Rows, int32_t *Width, int32_t *Height,
                                    char *Text1, char *Text2, char *Text3, uint8_t *Error)
{
    const auto Proc = reinterpret_cast<TFromRawToPSDProc>(RawDecoderEntryPoint("FromRawToPSD"));
    if (!Proc) {
        if (Error)
            *Error = 1;
        return 1;
    }
    return Proc(Stdio, Context, Info, Callbacks, FileName, OutputName, Options, Rows, Width, Height, Text1, Text2,
                Text3, Error);
}

OVIXRAW_EXPORT int32_t ExtractThumbnail(TRawStdioTable *Stdio, const char *FileName, const char *OutputName)
{
    const auto Proc = reinterpret_cast<TRawExtractThumbnailProc>(RawDecoderEntryPoint("ExtractThumbnail"));
    return Proc ? Proc(Stdio, FileName, OutputName) : 1;
}
