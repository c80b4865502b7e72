#pragma once
// The image library's mask: a selection mask or a transparency mask of one
// picture, 1 or 8 bits a pixel, rows top-down, padded to 32 bits.
//
// As a selection, 0 is outside, 255 (or a set bit) fully inside and values in
// between partly selected. As a transparency mask from a decoder, 255 is
// opaque and Full tells that every value is 255.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>
#include <memory>

class TPxMask {
public:
    TPxMask() = default;
    TPxMask(const TPxMask &) = delete;
    TPxMask &operator=(const TPxMask &) = delete;

    // Sizes the mask (BitsPerPixel 1 or 8); all values 0, Full cleared.
    // Raises like TPxBitmap::Allocate on absurd sizes, EInvalidGraphicOperation
    // for another bit depth.
    void AllocateBits(int Width, int Height, int BitsPerPixel);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int BitsPerPixel() const { return FBitsPerPixel; }
    int Rowlen() const { return FRowlen; }
    // Row Row, 0 the top; ERangeError outside the mask. Writing through it is
    // allowed: the bounding box is recomputed on the next request.
    uint8_t *ScanLine(int Row);
    const uint8_t *ScanLine(int Row) const;

    // Value 0..255 (a 1-bit mask gives 0 or 255); 0 outside the mask.
    int GetPixel(int X, int Y) const;
    // A 1-bit mask sets the bit for any value but 0. Outside the mask nothing happens.
    void SetPixel(int X, int Y, int Value);
    // Every value (1-bit: every bit set for a value other than 0).
    void Fill(int Value);
    // Selected becomes unselected: 255 - value, bits inverted.
    void Invert();

    // No value other than 0.
    bool IsEmpty() const;
    // Inclusive bounding box of the values other than 0; 0, 0, -1, -1 when empty.
    int X1() const;
    int Y1() const;
    int X2() const;
    int Y2() const;

    // Transparency-mask flag: every value is 255. SyncFull recomputes it.
    bool Full = false;
    void SyncFull();

    // Copies Source into Dest through the mask, over the bounding box. With
    // DestIsBox Dest holds only the box (its pixel (0, 0) lies at (X1, Y1)),
    // else it is full size; SourceIsBox likewise. Where a 1-bit mask is set the
    // pixel is copied; an 8-bit value m blends dest + m x (src - dest) / 256
    // per channel and copies exactly at 255 (px1g and px8p pixels are copied
    // where m is 128 or more). A Source of another format is converted first.
    // With CopyAlpha the alpha channels are blended the same way (a missing
    // source channel counts as opaque) and Dest's alpha channel is marked not full.
    void CopyBitmap(TPxBitmap &Dest, const TPxBitmap &Source, bool DestIsBox, bool SourceIsBox,
                    bool CopyAlpha = false) const;

    // Makes the mask the alpha channel of Bitmap (1-bit values as 0 or 255;
    // where the sizes differ the channel keeps 255) with this mask's Full flag.
    void CopyToAlphaChannel(TPxBitmap &Bitmap) const;

private:
    void SyncRect() const;

    int FWidth = 0;
    int FHeight = 0;
    int FBitsPerPixel = 8;
    int FRowlen = 0;
    std::unique_ptr<uint8_t[]> FBits;
    // Bounding box cache; recomputed when FRectDirty.
    mutable bool FRectDirty = false;
    mutable int FX1 = 0, FY1 = 0, FX2 = -1, FY2 = -1;
};
