#pragma once
// Test-side TIFF helpers: a small tag and strip extractor that fills the
// pixel decoder's reading state, a writer of plain uncompressed TIFF files
// for the libtiff command-line tools, and those tools as oracles.
#include "codecs/tiffpixels.h"
#include "tests/common/TestFiles.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tifftest {

using Bytes = std::vector<uint8_t>;

using testfiles::ReadFile;
using testfiles::WriteFile;

// One directory: every tag's values as integers (SHORT, LONG, BYTE; the
// numerator for RATIONAL) and its raw bytes in file order.
struct TDir {
    bool LittleEndian = true;
    std::map<int, std::vector<int64_t>> Values;
    std::map<int, Bytes> Raw;
    int64_t Get(int Tag, int64_t Default, size_t Index = 0) const;
    bool Has(int Tag) const { return Values.count(Tag) != 0; }
};
// Directory Index of the file; false when it is not there.
bool ReadDir(const Bytes &File, int Index, TDir &Dir);
// The reading state of a directory, as the directory reader fills it.
void FillVars(const TDir &Dir, TTIFFVars &Vars);

struct TDecoded {
    TPxBitmap Bitmap;
    std::unique_ptr<TPxMask> Mask;
    bool Aborted = false;
};
// Extracts directory 0 of File and runs the pixel decoder over it.
void Decode(const Bytes &File, TDecoded &Out, bool NativePixelFormat = false, bool IgnoreAlpha = false,
            int TileIndex = -1);

// One extra directory entry for MakeTiff (type 3 SHORT, 4 LONG, 2 ASCII, 7 UNDEFINED).
struct TTag {
    int Tag;
    int Type;
    std::vector<uint32_t> Values; // SHORT and LONG
    Bytes Data = {};              // ASCII and UNDEFINED
};
// A little-endian TIFF with one strip of the given rows (packed as stored).
// BitsPerSample is repeated per sample.
Bytes MakeTiff(int Width, int Height, int Samples, int Bits, int Photometric, const Bytes &Pixels,
               int Compression = 1, const std::vector<TTag> &Extra = {});

// Runs a libtiff tool; true on exit code 0.
bool Tool(const QString &Program, const QStringList &Args);
// Pixels of File as libtiff shows them: tiff2rgba, R, G, B, A top-down
// (colours premultiplied by alpha).
bool LibtiffRgba(const QString &File, int &Width, int &Height, Bytes &Rgba);
// The strips of directory 0 of an uncompressed file, one after the other.
Bytes FirstStrip(const Bytes &File);

} // namespace tifftest
