#pragma once
// Test support for the extra readers: sample pictures, small writers of the
// SGI, Autodesk and Dr. Halo layouts, ImageMagick as the outside SGI writer,
// and helpers to load bytes through a reader.
#include "platform/classes/Streams.h"
#include "readers/RareGraphic.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace readertest {

using Bytes = std::vector<uint8_t>;

// Samples of a picture, one value per channel, rows top first.
struct TSamples {
    int Width = 0, Height = 0, Channels = 0, Depth = 8;  // Depth 8 or 16
    std::vector<uint16_t> Values;
    uint16_t At(int X, int Y, int C) const { return Values[(size_t(Y) * Width + X) * Channels + C]; }
};

// A picture with runs and busy stretches in every row, so run-length writers
// use both kinds of run.
TSamples PatternSamples(int Width, int Height, int Channels, int Depth, unsigned Seed);

// PAM file of the samples.
QByteArray ToPam(const TSamples &S);

// Runs of a row as simple run-length writers cut it: a repeat for three or
// more equal samples, literal stretches between; at most 127 samples each.
struct TRun {
    bool Repeat;
    size_t Start, Length;
};
std::vector<TRun> SplitRuns(const std::vector<uint16_t> &Row);

// SGI file of the samples (planes, bottom row first), run-length or verbatim.
// RowPadding appends that many junk samples after each run-length row's runs
// but before its zero count, so the row overruns its width.
Bytes MakeSgi(const TSamples &S, bool RunLength, int RowPadding = 0);

// Runs a tool (no shell) and fails the test when it is missing or fails.
QByteArray RunTool(const char *Name, const QStringList &Args);

// ImageMagick's SGI file of the samples.
Bytes ImageMagickSgi(const TSamples &S, bool RunLength);

// Loads Data with a fresh reader of type T through a memory stream.
template <class T>
void LoadBytes(T &Reader, const Bytes &Data)
{
    TCustomMemoryStream S(Data.data(), int64_t(Data.size()));
    Reader.LoadFromStream(S);
}

void WriteFile(const QString &Name, const Bytes &Data);

// Little-endian writers of the simple formats.
void Put16LE(Bytes &B, uint16_t V);
void Put16BE(Bytes &B, uint16_t V);
void Put32BE(Bytes &B, uint32_t V);

}  // namespace readertest

namespace readertest {

// A picture decoded by an outside tool: samples per pixel as in its PAM file
// (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA), values up to MaxVal, rows top first.
struct TReference {
    int Width = 0, Height = 0, Channels = 0, MaxVal = 255;
    std::vector<uint16_t> Values;
    uint16_t At(int X, int Y, int C) const { return Values[(size_t(Y) * Width + X) * Channels + C]; }
};

// Writes Data to a temporary file with the given suffix and has ImageMagick
// decode it to PAM (Frame is appended to the file name: "[0]" the first image,
// "" its own default).
TReference ImageMagickDecode(const Bytes &Data, const char *Suffix, const char *Frame = "[0]");
TReference ParsePam(const QByteArray &Pam);

// Runs ImageMagick convert with Args between the input written from In (a
// file with suffix InSuffix) and an output file with suffix OutSuffix, then
// the optional tiffcp arguments on that output; returns the final file.
Bytes ConvertFile(const Bytes &In, const char *InSuffix, const QStringList &Args, const char *OutSuffix,
                  const QStringList &TiffcpArgs = {});

// Compares every pixel of B (through its colours, palette included) with the
// reference scaled to 8 bits (v * 255 / MaxVal, truncated); alpha only when
// both carry it. Differences above Tolerance fail, the first few reported.
void ExpectMatchesReference(const TBitmap &B, const TReference &R, int Tolerance = 0);

Bytes ToBytes(const QByteArray &Data);

// Calls Load on every prefix of Data shorter than its size in steps of Step,
// and on copies with bytes overwritten; every load must end in a picture or in
// one of the readers' exceptions, never in a crash.
void ExpectSafeOnDamage(const Bytes &Data, const std::function<void(const Bytes &)> &Load, size_t Step,
                        unsigned Seed);

// Loads Data with a fresh T unless its header declares more than a million
// pixels: damaged headers that declare big pictures only cost time and memory
// up to the readers' pixel limit, which is tested on its own.
template <class T>
void LoadUnlessHuge(const Bytes &Data)
{
    {
        T Probe;
        TCustomMemoryStream S(Data.data(), int64_t(Data.size()));
        try {
            if (Probe.ReadProperties(S, 0) &&
                uint64_t(Probe.Properties().PixelWidth) * Probe.Properties().PixelHeight > (1u << 20))
                return;
        } catch (...) {
        }
    }
    T Reader;
    LoadBytes(Reader, Data);
}

}  // namespace readertest
