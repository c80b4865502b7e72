#include "processing/imageproc/pixkitproc_formatconv.h"

#include "platform/graphics/Bitmap.h"
#include "processing/imageproc/bilevelskew.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using TBayer = std::array<std::array<int, 8>, 8>;

// Side 2n from side n: four copies times 4, plus 0 top-left, 2 top-right,
// 3 bottom-left and 1 bottom-right.
TBayer MakeBayer()
{
    TBayer m{};
    m[0][0] = 0;
    for (int n = 1; n < 8; n *= 2)
        for (int r = n - 1; r >= 0; --r)
            for (int c = n - 1; c >= 0; --c) {
                const int v = 4 * m[size_t(r)][size_t(c)];
                m[size_t(r)][size_t(c)] = v;
                m[size_t(r)][size_t(c + n)] = v + 2;
                m[size_t(r + n)][size_t(c)] = v + 3;
                m[size_t(r + n)][size_t(c + n)] = v + 1;
            }
    return m;
}

const TBayer &Bayer()
{
    static const TBayer m = MakeBayer();
    return m;
}

void Report(TPxProgressRec &Progress, int Row)
{
    if (Progress.OnProgress)
        Progress.OnProgress(Progress.Sender, int((Row + 1) * Progress.Per));
}

// Row(y) for every row, in bands of the pool or in order on this thread;
// progress after each row, in row order, on this thread.
void ForRows(TPxPath Path, int Height, int RowCost, TPxProgressRec &Progress, const std::function<void(int)> &Row)
{
    Progress.Per = 100.0 / (Height + 0.5);
    int Reported = 0;
    auto Done = [&](int Rows) {
        for (; Reported < Rows; ++Reported)
            Report(Progress, Reported);
    };
    auto Body = [&](int Begin, int End) {
        for (int y = Begin; y < End; ++y)
            Row(y);
    };
    if (Path == TPxPath::Reference) {
        for (int y = 0; y < Height; ++y) {
            Body(y, y + 1);
            Done(y + 1);
        }
        return;
    }
    PxParallelBands(Height, std::max(1, (1 << 15) / std::max(1, RowCost)), Body, Done);
}

} // namespace

const TPxBitToRGBTable &PxBitToRGBTable()
{
    static const TPxBitToRGBTable Table = [] {
        TPxBitToRGBTable t{};
        for (int v = 0; v < 256; ++v)
            for (int i = 0; i < 8; ++i) {
                const uint8_t c = (v & (0x80 >> i)) ? 255 : 0;
                t[size_t(v)][size_t(i)] = TPxRGB{c, c, c};
            }
        return t;
    }();
    return Table;
}

int PxBayerEntry(int X, int Y)
{
    return Bayer()[size_t(X & 7)][size_t(Y & 7)];
}

void PxDitherToBilevel(TPxBitmap &Bitmap, TPxProgressRec &Progress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    TPxBitmap Bits(w, h, px1g);
    ForRows(Path, h, w * 3, Progress, [&](int y) {
        const uint8_t *s = Bitmap.ScanLine(y);
        uint8_t *d = Bits.ScanLine(y);
        for (int x = 0; x < w; ++x, s += 3) {
            const int Level = (s[0] > 250 && s[1] > 250 && s[2] > 250)
                                  ? 64
                                  : ((s[2] * 21 + s[1] * 71 + s[0] * 8) / 100) / 4;
            if (Level > PxBayerEntry(x, y))
                d[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    });
    Bitmap.AssignImage(Bits);
}

void PxThresholdToBilevel(TPxBitmap &Bitmap, int Threshold, TPxProgressRec &Progress, TPxPath Path)
{
    if (Bitmap.PixelFormat() != px24RGB)
        return;
    TPxBitmap Bits(Bitmap.Width(), Bitmap.Height(), px1g);
    PxConvertToBilevel(Bitmap, Bits, Threshold, Progress, Path);
    Bitmap.AssignImage(Bits);
}

namespace {

// One 1-bit row of Width pixels into 24-bit triples through the table.
void ExpandBits(const uint8_t *Source, uint8_t *Destination, int Width)
{
    const TPxBitToRGBTable &Table = PxBitToRGBTable();
    const int Full = Width / 8;
    for (int i = 0; i < Full; ++i, Destination += 24)
        std::memcpy(Destination, Table[Source[i]].data(), 24);
    for (int i = 0; i < Width % 8; ++i, Destination += 3)
        std::memcpy(Destination, &Table[Source[Full]][size_t(i)], 3);
}

} // namespace

void PxBilevelToRGB24(const TPxBitmap &Source, TPxBitmap &Destination, TPxProgressRec &Progress, TPxPath Path)
{
    if (Source.PixelFormat() != px1g || &Source == &Destination)
        return;
    const int w = Source.Width(), h = Source.Height();
    Destination.Allocate(w, h, px24RGB);
    ForRows(Path, h, w * 3, Progress,
            [&](int y) { ExpandBits(Source.ScanLine(y), Destination.ScanLine(y), w); });
}

void PxBilevelBitmapToRGB(const TBitmap &Source, TBitmap &Destination, TPxProgressRec &Progress, TPxPath Path)
{
    if (Source.PixelFormat() != pf1bit || &Source == &Destination)
        return;
    const int w = Source.Width(), h = Source.Height();
    Destination.SetSize(1, 1);
    Destination.SetPixelFormat(pf24bit);
    Destination.SetSize(w, h);
    // Row pointers first: the platform bitmap's row access is not for threads.
    std::vector<const uint8_t *> From(static_cast<size_t>(h));
    std::vector<uint8_t *> To(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        From[size_t(y)] = Source.ScanLine(y);
        To[size_t(y)] = Destination.ScanLine(y);
    }
    ForRows(Path, h, w * 3, Progress, [&](int y) { ExpandBits(From[size_t(y)], To[size_t(y)], w); });
}

void PxCopyVclBitmapInto(const TBitmap &Source, TBitmap &Destination)
{
    if (&Source == &Destination)
        return;
    const int w = Source.Width(), h = Source.Height();
    const TPixelFormat f = Source.PixelFormat();
    if (w == 0 || h == 0) {
        Destination.SetSize(1, 1);
        Destination.SetPixelFormat(f);
        return;
    }
    if (Destination.Width() != w || Destination.Height() != h || Destination.PixelFormat() != f) {
        Destination.SetSize(1, 1);
        Destination.SetPixelFormat(f);
        Destination.SetSize(w, h);
    }
    // Indexed pixels mean nothing without their palette.
    const std::vector<TColor> Palette = Source.Palette();
    if (!Palette.empty())
        Destination.SetPalette(Palette);
    const size_t RowBytes = size_t(BytesPerScanline(w, PixelFormatBits(f), 32));
    for (int y = 0; y < h; ++y)
        std::memcpy(Destination.ScanLine(y), Source.ScanLine(y), RowBytes);
}

std::unique_ptr<TBitmap> PxCopyVclBitmap(const TBitmap &Source)
{
    auto Copy = std::make_unique<TBitmap>();
    PxCopyVclBitmapInto(Source, *Copy);
    return Copy;
}

bool PxBitmapsEqual(const TPxBitmap &A, const TPxBitmap &B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat() ||
        A.HasAlphaChannel() != B.HasAlphaChannel())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Rowlen())) != 0)
            return false;
    if (A.HasAlphaChannel()) {
        const TPxBitmap &Aa = const_cast<TPxBitmap &>(A).AlphaChannel();
        const TPxBitmap &Ba = const_cast<TPxBitmap &>(B).AlphaChannel();
        for (int y = 0; y < Aa.Height(); ++y)
            if (std::memcmp(Aa.ScanLine(y), Ba.ScanLine(y), size_t(Aa.Rowlen())) != 0)
                return false;
    }
    return true;
}
