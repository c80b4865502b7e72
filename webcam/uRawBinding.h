#pragma once
// The plug-in's own binding to the camera-RAW decoder library "OvixRAW.so"
// in the program folder: loaded on first use, accepted only when it reports
// interface version 5, asked for a RAW file's maker, model and sizes. The
// decoder reads through the core's C-stdio style table over TFastFile.
// Main thread only.
#include "codecs/rawobject.h"
#include "platform/rtl/AnsiString.h"

#include <QString>
#include <cstdint>

extern "C" {
// The library's exports as this binding calls them.
using TRawLibVersionProc = void (*)(int32_t *Version);
using TRawLibInfoProc = TRawInfoProc;
}

// The interface version the plug-in works with.
inline constexpr int32_t RawLibraryVersion = 5;
// The library's file in the program folder.
extern const char *const RawLibraryName; // "OvixRAW.so"

void ClearRawEntryPoints();
// True when the library is (now) bound; a missing library, a missing export
// or another version leaves nothing loaded.
bool BindRawLibrary(const QString &DllName);
bool LoadRawLibrary();
void FreeRawLibrary();
bool RawLibraryBound();

// Fills the file-operation table (stream slots empty).
void InitStdioCallbacks(TRawStdioTable &Table);

// -3 no library or no RawInfo, -2 another version (the library is unloaded again), -1 the decoder's error
// flag, else RawInfo's result (0 success). DoShift shifts the four sizes
// right by Shift bits.
int CallRawInfo(TRawStdioTable &Table, TRawContext &Extra, TRawInfo &Info, const AnsiString &FileName, bool Flag,
                bool DoShift, int Shift, int32_t &A1, int32_t &A2, int32_t &B1, int32_t &B2, char *Text1, char *Text2,
                char *Text3);

// Maker, model and the two size pairs of a RAW file; false when the file
// cannot be read or the decoder fails.
bool GetRawFileInfo(const QString &FileName, TRawInfo &Info, AnsiString &Maker, int32_t &A1, int32_t &A2, int32_t &B1,
                    int32_t &B2, AnsiString &Model);
