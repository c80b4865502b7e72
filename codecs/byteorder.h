#pragma once
// Numbers of a TIFF or EXIF stream read and written in its byte order.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TByteOrder {
    bool LE = true;

    uint16_t U16(const uint8_t *p) const { return LE ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
    uint32_t U32(const uint8_t *p) const
    {
        return LE ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                  : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    }
    void Put16(std::vector<uint8_t> &b, uint32_t v) const
    {
        b.push_back(uint8_t(LE ? v : v >> 8));
        b.push_back(uint8_t(LE ? v >> 8 : v));
    }
    void Put32(std::vector<uint8_t> &b, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(LE ? v >> (8 * i) : v >> (24 - 8 * i)));
    }
    void Set32(std::vector<uint8_t> &b, size_t At, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i)
            b[At + size_t(i)] = uint8_t(LE ? v >> (8 * i) : v >> (24 - 8 * i));
    }
};
