#pragma once
// Reference JPEG data for the JPEG tests, made and read by libjpeg itself
// with plain settings, so that the codec's results can be held against the
// library's own.
#include "platform/classes/Streams.h"

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace jt {

using Bytes = std::vector<uint8_t>;

// Interleaved samples without row padding.
struct Raster {
    int W = 0, H = 0, C = 0;
    Bytes Px;
    const uint8_t *Row(int Y) const { return Px.data() + size_t(Y) * size_t(W) * size_t(C); }
};

// Gradients, hard edges and noise; the same for the same arguments.
Raster Pattern(int W, int H, int C, unsigned Seed = 1);

struct Marker {
    int Code;
    std::string Data;
    friend bool operator==(const Marker &, const Marker &) = default;
};

struct EncodeOptions {
    J_COLOR_SPACE In = JCS_RGB;        // what the raster holds
    J_COLOR_SPACE Space = JCS_UNKNOWN; // colour space of the file; JCS_UNKNOWN: the library's choice
    int Quality = 90;
    int HSamp = 2, VSamp = 2; // of the first component of a YCbCr file
    bool Progressive = false;
    int RestartRows = 0;
    int Smoothing = 0;
    bool Optimize = false;
    int DensityUnit = -1; // -1: the library's defaults
    int XDensity = 1, YDensity = 1;
    bool ForceJfif = false, NoJfif = false;
    std::vector<Marker> Markers; // written after the library's own header
};
Bytes Encode(const Raster &R, const EncodeOptions &O = {});

// libjpeg's decode to Out (JCS_EXT_BGR, JCS_GRAYSCALE, JCS_CMYK ...) at 1/Denom.
Raster Decode(const Bytes &Jpeg, J_COLOR_SPACE Out, int Denom = 1);

struct Header {
    int W = 0, H = 0, Components = 0;
    J_COLOR_SPACE Space = JCS_UNKNOWN;
    int HSamp = 0, VSamp = 0;
    bool Progressive = false;
    bool Jfif = false, Adobe = false;
    int DensityUnit = 0, XDensity = 0, YDensity = 0;
    int Restart = 0;
    uint16_t Quant0[64] = {};
    std::vector<Marker> Markers; // COM and APPn in file order
};
Header ReadHeader(const Bytes &Jpeg);

// Stream helpers.
void Put(TMemoryStream &S, const Bytes &B);
Bytes Take(TMemoryStream &S);
Bytes Concat(const Bytes &A, const Bytes &B);

} // namespace jt
