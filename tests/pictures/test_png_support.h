#pragma once
// Test support for the PNG picture class: libpng as the independent encoder and decoder,
// a chunk-level file editor with its own CRCs (zlib's), and our picture in PNG sample terms.
#include "pictures/png/pngpicture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// A picture in the file's own sample terms: one 16-bit value per channel (palette index,
// grey, R, G, B, alpha), as the file holds it.
struct TSamples {
    int Width = 0, Height = 0, ColorType = 0, Depth = 0, Interlace = 0;
    std::vector<uint16_t> Values;  // Height x Width x Channels
    std::vector<std::array<uint8_t, 3>> Palette;
    std::vector<uint8_t> Trns;     // palette alphas, or the key colour bytes as stored
    uint32_t Gamma = 0;            // 0: no gAMA chunk
    struct TText {
        std::string Keyword, Text;
        bool Compressed = false;
    };
    std::vector<TText> Texts;
    int IdatSize = 8192;           // encoder's IDAT chunk size

    int Channels() const;
    uint16_t At(int X, int Y, int C) const { return Values[(size_t(Y) * Width + X) * Channels() + C]; }
    uint16_t &At(int X, int Y, int C) { return Values[(size_t(Y) * Width + X) * Channels() + C]; }
};

// Random samples for a colour type and depth (seeded); palette pictures get a random palette
// of 2^depth entries (at most 256).
TSamples RandomSamples(int ColorType, int Depth, int Width, int Height, int Interlace, unsigned Seed);

// libpng's file for Samples (every filter allowed), and libpng's reading of a file without
// transformations. Decoding raises std::runtime_error with libpng's message.
Bytes LibpngEncode(const TSamples &Samples);
TSamples LibpngDecode(const Bytes &File);

// The display table our class builds from a gAMA value (identity for 0).
std::array<uint8_t, 256> DisplayGamma(uint32_t Gamma);

// Our decoded picture in the file's sample terms (what saving should reproduce). 16-bit
// alpha comes back as its high byte repeated.
uint16_t OurSample(TPngPicture &Picture, int X, int Y, int C);

// Checks every pixel of Picture against libpng's reading of the same file. Colour samples and
// palette entries are compared after the file's gamma; grey and alpha as stored.
void ExpectSamePixels(TPngPicture &Picture, const TSamples &Expected);

struct TFileChunk {
    std::string Name;
    Bytes Data;
};
std::vector<TFileChunk> SplitChunks(const Bytes &File);
// The chunk names of a PNG file, in file order.
inline std::vector<std::string> ChunkNames(const Bytes &File)
{
    std::vector<std::string> Names;
    for (const TFileChunk &C : SplitChunks(File))
        Names.push_back(C.Name);
    return Names;
}
// Signature, chunks and CRCs computed by zlib.
Bytes JoinChunks(const std::vector<TFileChunk> &Chunks);

Bytes Deflate(const Bytes &Data, int Level = 9);
Bytes Inflate(const Bytes &Data);

void Load(TPngPicture &Picture, const Bytes &File);
Bytes Save(TPngPicture &Picture);

} // namespace pngtest
