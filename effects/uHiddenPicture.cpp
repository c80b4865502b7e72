#include "effects/uHiddenPicture.h"

#include "processing/effects/uEffFilterRows.h"

#include <algorithm>

namespace {

// Covered target range [Begin, Begin + Count) and the hidden offset on one axis.
struct TSpan {
    int Begin, Count, Offset;
};

TSpan Centred(int Target, int Hidden)
{
    if (Hidden < Target)
        return {(Target - Hidden) / 2, Hidden, 0};
    return {0, Target, (Hidden - Target) / 2};
}

void SetSelection(uint8_t *P)
{
    P[0] = HiddenSelBlue;
    P[1] = HiddenSelGreen;
    P[2] = HiddenSelRed;
}

} // namespace

void EmbedHiddenPicture(TBitmap &Target, TBitmap &Hidden)
{
    if (!EffIs24(Target) || !EffIs24(Hidden))
        return;
    const TEffRows T = EffRows(Target), H = EffRows(Hidden);
    const TSpan Cols = Centred(T.Width, H.Width), Rows = Centred(T.Height, H.Height);
    for (int Y = 0; Y < T.Height; ++Y) {
        uint8_t *Out = T[Y];
        const bool RowIn = Y >= Rows.Begin && Y < Rows.Begin + Rows.Count;
        const uint8_t *In = RowIn ? H[Y - Rows.Begin + Rows.Offset] : nullptr;
        for (int X = (Y + 1) % 2; X < T.Width; X += 2) {
            uint8_t *P = Out + X * 3;
            if (RowIn && X >= Cols.Begin && X < Cols.Begin + Cols.Count) {
                const uint8_t *S = In + (X - Cols.Begin + Cols.Offset) * 3;
                std::copy(S, S + 3, P);
            } else {
                SetSelection(P);
            }
        }
    }
}

int HiddenTone(int G, int Top, int Add)
{
    if (G == 0)
        return 0;
    const int S = std::min(Add + std::max(0, 255 - ((255 - Top) * 256) / G), 255);
    return G + ((S - G) * 140) / 255;
}

void FinishHiddenComposition(TBitmap &Visible, TBitmap &Composition, int Option)
{
    if (!EffIs24(Visible) || !EffIs24(Composition) || Visible.Width() != Composition.Width() ||
        Visible.Height() != Composition.Height())
        return;
    const TEffRows V = EffRows(Visible), C = EffRows(Composition);
    for (int Y = 0; Y < C.Height; ++Y) {
        const uint8_t *Src = V[Y];
        uint8_t *Row = C[Y];
        for (int X = 0; X < C.Width; ++X) {
            uint8_t *P = Row + X * 3;
            if ((X + Y) % 2 == 0) {
                std::copy(Src + X * 3, Src + X * 3 + 3, P);
                continue;
            }
            const int G = (P[0] + P[1] + P[2]) / 3;
            int R = P[2], Gr = P[1], B = P[0];
            switch (Option) {
            case 1: R = Gr = B = G; break;
            case 2: R = HiddenTone(G, 225, 5); Gr = HiddenTone(G, 211, 5); B = HiddenTone(G, 179, 0); break;
            case 3: R = HiddenTone(G, 225, 5); Gr = HiddenTone(G, 179, 0); B = HiddenTone(G, 211, 5); break;
            case 4: R = HiddenTone(G, 179, 0); Gr = HiddenTone(G, 211, 5); B = HiddenTone(G, 225, 5); break;
            default: break;
            }
            P[0] = uint8_t(B);
            P[1] = uint8_t(Gr);
            P[2] = uint8_t(R);
        }
    }
}
