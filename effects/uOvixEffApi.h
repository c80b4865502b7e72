#pragma once
// The interface of an effect library (OvixEff.so and its kin in the program
// folder's "Extend/Effect/"): the exports a host binds by name and the three
// callbacks it lends. C linkage, 32-bit integer results; a callback answers -1
// for success and 0 for failure. Bitmaps and graphics are the host's TBitmap
// and TGraphic objects (host and library are built together); texts are
// zero-terminated ANSI (GBK).
#include <cstdint>

class TBitmap;
class TGraphic;

// Size of the character buffer the library hands to TFileDialogFunc; the host
// writes at most this many bytes, terminator included.
constexpr int EffFileBufferSize = 1024;

// Loads the first picture of FileName into Graphic (a bitmap) as 24 bits.
using TLoadImageFunc = int32_t (*)(TGraphic *Graphic, const char *FileName);
// With a graphic: Buffer holds a "description|pattern|..." filter; the host
// saves the graphic under the chosen name and copies it into Buffer. With
// null: the host's picture picker copies the chosen file name into Buffer.
using TFileDialogFunc = int32_t (*)(char *Buffer, TGraphic *Graphic);
// Runs a host command text ("6,10") on Graphic in place.
using TImageCommandFunc = int32_t (*)(TGraphic *Graphic, const char *Command);

extern "C" {
using TEffSetAppHandle = void (*)(void *HostApplication);
using TEffGetLoadImageFunc = void (*)(TLoadImageFunc LoadImage, TFileDialogFunc FileDialog,
                                      TImageCommandFunc Command);
using TEffGetDevTool = char (*)(void);
using TEffGetEffectName = const char *(*)(const char *HostVersion);
using TEffExecute = int32_t (*)(TBitmap *Bitmap, int32_t EffectId);
using TEffMyShowWhiteBalance = const char *(*)(const char *FileName);
}
