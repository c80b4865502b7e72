#include "processing/imageproc/dibimport.h"

#include "platform/rtl/SysUtils.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace {

uint32_t U32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }
uint16_t U16(const uint8_t *P) { return uint16_t(P[0] | P[1] << 8); }

struct TDibHeader {
    int64_t HeaderSize = 0;
    int Width = 0;
    int64_t Height = 0; // negative: rows stored top-down
    int Bits = 0;
    uint32_t Compression = 0;
    int64_t TableEntries = 0;
    int EntrySize = 4;
    uint32_t Masks[3] = {0x7C00, 0x03E0, 0x001F};
    int64_t MaskBytes = 0; // masks stored after the header
};

bool ReadHeader(const uint8_t *S, int64_t Size, TDibHeader &H)
{
    if (Size < 12)
        return false;
    H.HeaderSize = U32(S);
    if (H.HeaderSize == 12) { // core header: 16-bit sizes, 3-byte table entries
        H.Width = U16(S + 4);
        H.Height = U16(S + 6);
        H.Bits = U16(S + 10);
        H.EntrySize = 3;
        H.TableEntries = H.Bits <= 8 ? int64_t(1) << H.Bits : 0;
        return true;
    }
    if (H.HeaderSize < 16 || H.HeaderSize > Size)
        return false;
    // Fields a shorter OS/2 header leaves out are 0.
    auto field = [&](int Offset) { return Offset + 4 <= H.HeaderSize ? U32(S + Offset) : 0u; };
    H.Width = int32_t(field(4));
    H.Height = int32_t(field(8));
    H.Bits = U16(S + 14);
    H.Compression = field(16);
    const uint32_t used = field(32);
    H.TableEntries = used ? int64_t(used) : H.Bits <= 8 ? int64_t(1) << H.Bits : 0;
    if (H.Compression == 3 && (H.Bits == 16 || H.Bits == 32)) {
        // Masks lie inside headers of 52 bytes and more, else after the header.
        const uint8_t *m = S + 40;
        if (H.HeaderSize < 52) {
            if (H.HeaderSize + 12 > Size)
                return false;
            m = S + H.HeaderSize;
            H.MaskBytes = 12;
        }
        for (int i = 0; i < 3; ++i)
            H.Masks[i] = U32(m + 4 * i);
    }
    return true;
}

bool Supported(const TDibHeader &H)
{
    switch (H.Bits) {
    case 1:
    case 4:
    case 8:
        return H.Compression == 0 || H.Compression == 3; // run-length rows are not decoded
    case 16:
    case 32:
        return H.Compression == 0 || H.Compression == 3;
    case 24:
        return H.Compression == 0;
    default:
        return false;
    }
}

// One channel of a 16-bit pixel through its mask, scaled to 8 bits.
uint8_t MaskChannel(uint32_t Pixel, uint32_t Mask)
{
    if (Mask == 0)
        return 0;
    const int shift = std::countr_zero(Mask);
    const int bits = std::countr_one(Mask >> shift);
    uint32_t v = (Pixel & Mask) >> shift;
    v = bits > 8 ? v >> (bits - 8) : v << (8 - bits);
    return uint8_t(v);
}

} // namespace

int PxCopyDIBToBitmap(const void *Source, int64_t Size, TPxBitmap &Destination, const void *Pixels,
                      int64_t PixelsSize)
{
    const auto *s = static_cast<const uint8_t *>(Source);
    TDibHeader h;
    if (!s || !ReadHeader(s, Size, h) || !Supported(h))
        return 0;
    if (h.Width <= 0 || h.Height == 0 || h.Height == INT_MIN)
        return 0;
    const bool topDown = h.Height < 0;
    const int height = int(topDown ? -h.Height : h.Height);
    if (int64_t(h.Width) * height > PxMaxPixelCount)
        return 0;

    const int64_t tableAt = h.HeaderSize + h.MaskBytes;
    const int64_t tableBytes = h.TableEntries * h.EntrySize;
    if (tableAt + tableBytes > Size)
        return 0;
    const uint8_t *rows = s + tableAt + tableBytes;
    int64_t rowsSize = Size - (tableAt + tableBytes);
    if (Pixels) {
        rows = static_cast<const uint8_t *>(Pixels);
        rowsSize = PixelsSize;
    }
    const int64_t rowlen = (int64_t(h.Width) * h.Bits + 31) / 32 * 4;
    if (rowsSize < rowlen * height)
        return 0;

    // Colour table as triples; indexes past its end take the last entry.
    std::array<TPxRGB, 256> table{};
    const int entries = int(std::min<int64_t>(h.TableEntries, 256));
    for (int i = 0; i < entries; ++i) {
        const uint8_t *e = s + tableAt + int64_t(i) * h.EntrySize;
        table[size_t(i)] = TPxRGB{e[0], e[1], e[2]};
    }
    for (int i = std::max(entries, 1); i < 256; ++i)
        table[size_t(i)] = table[size_t(entries > 0 ? entries - 1 : 0)];

    TPxBitmap out;
    try {
        out.Allocate(h.Width, height, h.Bits == 1 ? px1g : px24RGB);
    } catch (const EOutOfMemory &) {
        return 0;
    }
    const bool invert1 = h.Bits == 1 && entries >= 2
                         && 21 * table[0].r + 71 * table[0].g + 8 * table[0].b
                                > 21 * table[1].r + 71 * table[1].g + 8 * table[1].b;
    for (int k = 0; k < height; ++k) {
        const uint8_t *src = rows + rowlen * k;
        uint8_t *dst = out.ScanLine(topDown ? k : height - 1 - k);
        switch (h.Bits) {
        case 1:
            std::memcpy(dst, src, size_t(std::min<int64_t>(rowlen, out.Rowlen())));
            if (invert1)
                for (int i = 0; i < out.Rowlen(); ++i)
                    dst[i] = uint8_t(~dst[i]);
            break;
        case 4:
        case 8:
            for (int x = 0; x < h.Width; ++x) {
                const int index = h.Bits == 8 ? src[x] : (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
                const TPxRGB &c = table[size_t(index)];
                dst[3 * x] = c.b;
                dst[3 * x + 1] = c.g;
                dst[3 * x + 2] = c.r;
            }
            break;
        case 16:
            for (int x = 0; x < h.Width; ++x) {
                const uint32_t p = U16(src + 2 * x);
                dst[3 * x] = MaskChannel(p, h.Masks[2]);
                dst[3 * x + 1] = MaskChannel(p, h.Masks[1]);
                dst[3 * x + 2] = MaskChannel(p, h.Masks[0]);
            }
            break;
        case 24:
            std::memcpy(dst, src, size_t(3) * size_t(h.Width));
            break;
        case 32:
            for (int x = 0; x < h.Width; ++x)
                std::memcpy(dst + 3 * x, src + 4 * x, 3);
            break;
        }
    }
    Destination.Assign(out);
    return h.Bits;
}
