#pragma once
// TRawObject: the whole binding to the camera-RAW decoder. It binds the
// decoder's entry points (once per process, kept in RawDecoderCache), builds
// the records the decoder needs (file operations, image callbacks, options,
// information), calls RawInfo and FromRawToPSD with every floating-point
// exception masked, and maps their results: 0 success, -1 when the decoder
// reports an error through its error byte (1 to 254), -3 when the entry point
// cannot be bound, otherwise the decoder's own result.
//
// The object takes no lock; callers hold SharedWorkLock for the whole of a
// RAW operation, which also guards the filling of RawDecoderCache.
#include "codecs/rawcallbacks.h"
#include "codecs/rawfastfile.h"

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
// Shooting information filled by RawInfo (21 bytes).
struct TRawInfo {
    int32_t IsoSpeed;
    float ExposureTime; // seconds
    float FNumber;
    float FocalLength;  // millimetres
    uint8_t Unused;
    int32_t Orientation; // degrees clockwise: 0, 90, 180 or 270
};
#pragma pack(pop)
static_assert(sizeof(TRawInfo) == 21 && offsetof(TRawInfo, Orientation) == 17);

// Decoder options (247 bytes; every byte not set is 0). The host fixes the
// meaning of the named offsets; the decoder gives the others theirs.
struct TRawOptions {
    uint8_t Bytes[247]{};

    static constexpr int Brightness = 46;     // float: output brightness
    static constexpr int AutoBrightMode = 52; // byte: histogram and white-point mode (not read by our decoder)
    static constexpr int HalfSize = 53;       // byte
    static constexpr int PreviewRequest = 56; // byte
    static constexpr int Orientation = 57;    // int32: -1 the camera's, 0 as stored
    static constexpr int WhiteFraction = 69;  // float: share of the brightest pixels clipped (not read by our decoder)
    static constexpr int PreviewKind = 85;    // byte out: 1 JPEG, 2 and 3 bitmaps

    int32_t Int(int At) const
    {
        int32_t V;
        std::memcpy(&V, Bytes + At, 4);
        return V;
    }
    float Float(int At) const
    {
        float V;
        std::memcpy(&V, Bytes + At, 4);
        return V;
    }
    void SetInt(int At, int32_t V) { std::memcpy(Bytes + At, &V, 4); }
    void SetFloat(int At, float V) { std::memcpy(Bytes + At, &V, 4); }
};

// Two words the decoder may use between calls; cleared before each call.
struct TRawContext {
    int32_t Words[2];
};

constexpr int RawTextSize = 64;

// The decoder's entry points (C calling convention, 0 for success).
using TRawInfoProc = int32_t (*)(TRawStdioTable *Stdio, TRawContext *Context, TRawInfo *Info, const char *FileName,
                                 int32_t HalfSize, int32_t *FirstWidth, int32_t *FirstHeight, int32_t *SecondWidth,
                                 int32_t *SecondHeight, char *Maker, char *Model, char *Third, uint8_t *Error);
using TFromRawToPSDProc = int32_t (*)(TRawStdioTable *Stdio, TRawContext *Context, TRawInfo *Info,
                                      TRawCallbackTable *Callbacks, const char *FileName, const char *OutputName,
                                      TRawOptions *Options, uint8_t **Rows, int32_t *Width, int32_t *Height,
                                      char *Text1, char *Text2, char *Text3, uint8_t *Error);
using TRawVersionProc = int32_t (*)();
using TRawExtractThumbnailProc = int32_t (*)(TRawStdioTable *Stdio, const char *FileName, const char *OutputName);

// Where the entry points come from: a lookup by name, null for a missing one.
// The built-in decoder (rawdecoder.h) serves by default; a null resolver
// stands for a program without the decoder.
using TRawDecoderResolver = void *(*)(const char *Name);
extern TRawDecoderResolver RawDecoderResolver;

struct TRawDecoderCache {
    bool Module = false; // the decoder is bound
    TRawVersionProc MSDCRAW_Version = nullptr;
    TRawInfoProc RawInfo = nullptr;
    TFromRawToPSDProc FromRawToPSD = nullptr;
    TRawExtractThumbnailProc ExtractThumbnail = nullptr;
};
extern TRawDecoderCache RawDecoderCache;
// Lets go of the bound decoder (program exit; tests that change the resolver).
void RawReleaseDecoder();

// Stands in for an empty or missing file name.
extern const char RawNoFileName[];

class TRawObject : public TRawToneState {
public:
    TRawObject();

    void ResetToneSettings();
    template <class Proc>
    bool EnsureLoaded(Proc &EntryPoint)
    {
        if (!EntryPoint)
            LoadDecoder();
        return EntryPoint != nullptr;
    }
    void LoadDecoder();

    void InitStdioTable(TRawStdioTable &Table);
    // Zeroes Stream, sets its magic and stores its address into Slot.
    void InitStream(TRawStream &Stream, TRawStream *&Slot);
    void InitCallbackTable(TRawCallbackTable &Table, int32_t UserValue);
    void ClearContext(TRawContext &Context);
    void InitOptions(TRawOptions &Options);

    // The three text buffers hold RawTextSize bytes each and are cleared first.
    int ReadInfo(TRawStdioTable &Stdio, TRawContext &Context, TRawInfo &Info, const char *FileName, int HalfSize,
                 int32_t &FirstWidth, int32_t &FirstHeight, int32_t &SecondWidth, int32_t &SecondHeight,
                 char *Text1, char *Text2, char *Text3);
    int Decode(TRawStdioTable &Stdio, TRawContext &Context, TRawInfo &Info, TRawCallbackTable &Callbacks,
               const char *FileName, const char *OutputName, TRawOptions &Options, uint8_t **Rows, int32_t &Width,
               int32_t &Height, char *Text1, char *Text2, char *Text3);
    // Writes the embedded preview to the table's output stream. 1 with Kind
    // 1 to 3 when one was written, 0 (Kind 0) when the decoder gave none of
    // those kinds, else -3 or -1 as above. OutputName (261 bytes) is passed on.
    int ExtractPreview(int32_t UserValue, TRawStdioTable &Stdio, const char *FileName, char *OutputName, int &Kind);

    // The bound entry points (copies of RawDecoderCache).
    TRawDecoderCache EntryPoints;
};
