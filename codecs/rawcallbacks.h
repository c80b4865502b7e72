#pragma once
// The image steps the camera-RAW decoder hands back to the host while it
// decodes: histogram, white point, output tone curve, a final pass (green
// balance and size reduction) and the parking of large intermediate images in
// memory or in a temporary file.
//
// The decoder's working image is 16 bits a channel, four channels a pixel
// (8 bytes), rows without gaps; callbacks that touch it receive the address of
// a variable holding the image's address. Every callback keeps the decoder's
// floating-point settings; the parking callbacks hold RawStdioLock.
//
// Records that cross to the decoder keep the order and widths of their fields;
// address slots are pointer-wide. The decoder's own state record keeps its
// byte offsets.
#include "codecs/rawfastfile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

// Tone settings and curve store of a decoder session (the binding's object
// derives from it; the callbacks find it through the table's owner field).
struct TRawToneState {
    float Gamma = 0.45f;
    float Contrast = 1.0f;
    float Offset = 0.0f;
    std::array<uint16_t, 65536> CurveStore{};
};

// The decoder's description of the running decode. The host reads the shrink
// flag and shift, the colour count and the colour pattern at their offsets,
// and sets Abandon (offset 0) from the final pass to make the decode fail.
struct TRawDecoderState {
    uint8_t Bytes[128]{};

    int32_t Int(int Offset) const
    {
        int32_t V;
        std::memcpy(&V, Bytes + Offset, 4);
        return V;
    }
    void SetInt(int Offset, int32_t V) { std::memcpy(Bytes + Offset, &V, 4); }
    static constexpr int AbandonOffset = 0;
    static constexpr int ShrinkOffset = 77;
    static constexpr int ShiftOffset = 81;
    static constexpr int ColorsOffset = 106;
    static constexpr int PatternOffset = 110; // five characters
};

// A parked image (provided by the decoder, managed by the callbacks only).
struct TRawImageStore {
    TRawStream *Stream = nullptr;
    void *Memory = nullptr;
    uint8_t Place = 0;  // decided place: 0 undecided, 1 temporary file, 2 memory
    uint8_t Held = 0;   // where the image is: 0 nowhere, 1 file, 2 memory
    char TempName[1000]{};
};

// What the decoder offers the white-balance callback before it processes the
// picture: the camera's as-shot multipliers (red, green, blue, second green)
// and its daylight ones. A callback that returns non-zero has put its own
// multipliers into Multipliers, and the decoder uses them; 0 keeps the camera's.
struct TRawWhiteBalance {
    float Multipliers[4];
    float Daylight[4];
    int32_t Colors;
    int32_t Reserved;
};
static_assert(sizeof(TRawWhiteBalance) == 40);

struct TRawCallbackTable;
using TRawProgressProc = void (*)(TRawCallbackTable *Table, int32_t Stage, int32_t Total, int32_t Current,
                                  int32_t UserValue, const char *Text);

struct TRawCallbackTable {
    int32_t Size;
    TRawProgressProc Progress;
    int32_t UserValue;
    TRawDecoderState *DecoderState; // filled in by the decoder
    TRawToneState *Owner;
    void (*CurveStore)(TRawCallbackTable *Table, const uint16_t *Curve);
    void (*Histogram)(TRawCallbackTable *Table, int32_t *Histogram, int32_t HistogramBytes, int32_t Orientation,
                      int32_t Width, int32_t Height, int32_t Channels, int32_t Mode, uint16_t **Image,
                      int32_t Ignored);
    uint16_t (*WhitePoint)(TRawCallbackTable *Table, const int32_t *Histogram, int32_t Orientation, int32_t Width,
                           int32_t Height, int32_t Channels, int32_t Mode, float Fraction, int32_t Ignored1,
                           int32_t Ignored2);
    void (*ToneCurve)(TRawCallbackTable *Table, uint16_t *Curve, int32_t WhiteLevel, float Brightness, int32_t,
                      int32_t, int32_t, int32_t, int32_t, int32_t);
    int32_t (*WhiteBalance)(TRawCallbackTable *Table, void *Record40, int32_t Value);
    void (*PostProcess)(TRawCallbackTable *Table, uint16_t **Image, int32_t Ignored, int32_t Width, int32_t Height);
    void (*StoreImage)(TRawCallbackTable *Table, uint16_t **Image, int32_t Width, int32_t Height,
                       TRawImageStore *Store);
    void (*RestoreImage)(TRawCallbackTable *Table, uint16_t **Image, int32_t Width, int32_t Height,
                         TRawImageStore *Store);
    void (*ReleaseImage)(TRawCallbackTable *Table, TRawImageStore *Store);
    void (*ResetStore)(TRawCallbackTable *Table, TRawImageStore *Store);
    int32_t Reserved[12];
};

// Fills the table with the host callbacks, the owner and the user value
// (decoder state cleared, reserved words zero).
void RawFillCallbackTable(TRawCallbackTable &Table, TRawToneState *Owner, int32_t UserValue);

constexpr int RawHistogramBins = 8192;

// Free bytes of the folder's drive; replaceable so tests can stand in a full
// disk. The default asks the file system (-1 when it cannot).
extern std::function<int64_t(const std::string &Folder)> RawDiskFreeSpace;

// The algorithms behind the callbacks, for the decoder and the tests.
// Reduces a Width x Height image to (Width >> Shift) x (Height >> Shift) by
// area averaging, in place at the start of Image. False when a size is 0.
bool RawShrinkImage(uint16_t *Image, int Width, int Height, int Shift);
