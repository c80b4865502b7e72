#pragma once
// Small DNG files for the camera-RAW tests: a Bayer (RGGB) frame of 12 or 16
// bits over a synthetic scene whose centre block is saturated white, camera
// information in the EXIF directory, and an optional embedded JPEG preview in
// the first directory (the raw frame sits in a sub-directory). The camera's
// colour space is linear sRGB with neutral white balance, so decoders agree
// on colour.
#include "tests/common/TestFiles.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace rawtest {

struct TDngSpec {
    int Width = 96, Height = 64;
    int Bits = 12; // 12 (packed) or 16
    int Orientation = 1; // TIFF orientation tag
    bool Preview = true;
    int PreviewWidth = 80, PreviewHeight = 60;
    std::string Make = "OvixTest", Model = "Bayer One";
    double ExposureTime = 0.004, FNumber = 5.6, FocalLength = 35;
    int Iso = 200;
    bool StripPastEnd = false; // the raw data runs past the end of the file
    bool BitmapPreview = false; // the preview as uncompressed 8-bit RGB in place of a JPEG
    bool Dim = false; // no saturated centre block: the brightest colours stay below 0.8
    // The two greens of the mosaic stored already brought to their common
    // average, as the decoder's green balance brings them (16 bits only).
    bool BalancedGreens = false;
};

// Channel c (0 red, 1 green, 2 blue) of the preview's pixel (x, y).
uint8_t PreviewPixel(int X, int Y, int Width, int Height, int C);

std::vector<uint8_t> MakeDng(const TDngSpec &Spec);
// The embedded preview of MakeDng (a JPEG of PreviewWidth x PreviewHeight).
std::vector<uint8_t> MakePreviewJpeg(int Width, int Height);

using testfiles::ReadFile;
using testfiles::WriteFile;

// A PPM (P6, 8-bit) read into width, height and R,G,B bytes; false when it is not one.
bool ReadPpm(const QString &Name, int &Width, int &Height, std::vector<uint8_t> &Rgb);
// Runs a program; true when it exits with 0 (its output is dropped).
bool Run(const QString &Program, const QStringList &Arguments);

} // namespace rawtest
