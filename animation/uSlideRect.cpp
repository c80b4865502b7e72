// Transitions 1 to 21: moving, stretching and wiping rectangles.
#include "animation/uSlideRaster.h"

#include <algorithm>

namespace slide {

namespace {

// Transition 10: New is uncovered from one edge with a mirrored roll ahead of
// the uncovered part.
void Roll(TSlideFrame &F, int d)
{
    const bool Horizontal = d <= 1;
    const int Size = Horizontal ? F.W : F.H;
    const int e = Horizontal ? F.w : F.h;
    const int z = int((int64_t(Size) * 13107) >> 16);
    const int r = e < z ? e / 2 : Size - e < z ? (Size - e) / 2 : z / 2;
    // Roll span [R0, R1), source span [S0, S1) cut to the picture, then the
    // uncovered part [U0, U1).
    int R0, R1, S0, S1, U0, U1;
    if (d == 0 || d == 2) {
        R0 = e, R1 = e + r, S0 = e + r, S1 = e + 2 * r, U0 = 0, U1 = e;
    } else {
        R0 = Size - e - r, R1 = Size - e, S0 = Size - e - 2 * r, S1 = Size - e - r, U0 = Size - e, U1 = Size;
    }
    S0 = std::max(S0, 0);
    S1 = std::min(S1, Size);
    if (S1 > S0 && r > 0) {
        if (Horizontal)
            F.Copy({R0 - 1, 0, R1 + 1, F.H}, {S0, 0, S1, F.H}, true, false);
        else
            F.Copy({0, R0 - 1, F.W, R1 + 1}, {0, S0, F.W, S1}, false, true);
    }
    if (Horizontal)
        F.Copy1to1({U0, 0, U1, F.H});
    else
        F.Copy1to1({0, U0, F.W, U1});
}

} // namespace

void DrawRectTransition(int Number, TSlideFrame &F)
{
    const int W = F.W, H = F.H, w = F.w, h = F.h, g = AtLeast1(F.g);
    const int d = F.d, a = F.a;
    switch (Number) {
    case 1: {
        const TEdges D[4] = {{W - w, 0, W, H}, {0, 0, w, H}, {0, H - h, W, H}, {0, 0, W, h}};
        F.Copy(D[d]);
        break;
    }
    case 2: {
        const TEdges D[4] = {{W - w, 0, 2 * W - w, H}, {w - W, 0, w, H}, {0, H - h, W, 2 * H - h}, {0, h - H, W, h}};
        F.Copy(D[d]);
        break;
    }
    case 3: {
        const TEdges R[4] = {{0, 0, w, H}, {W - w, 0, W, H}, {0, 0, W, h}, {0, H - h, W, H}};
        F.Copy1to1(R[d]);
        break;
    }
    case 4: {
        const TEdges D[4] = {{0, 0, 2 * W - w, H}, {w - W, 0, W, H}, {0, 0, W, 2 * H - h}, {0, h - H, W, H}};
        const TEdges S[4] = {{0, 0, w, H}, {W - w, 0, W, H}, {0, 0, W, h}, {0, H - h, W, H}};
        F.Copy(D[d], S[d]);
        break;
    }
    case 5:
        if (a == 0)
            F.Copy({w - W, 0, 2 * W - w, H}, {(W - w) / 2, 0, (W + w) / 2, H});
        else
            F.Copy({0, h - H, W, 2 * H - h}, {0, (H - h) / 2, W, (H + h) / 2});
        break;
    case 6:
        F.Copy(a == 0 ? TEdges{(W - w) / 2, 0, (W + w) / 2, H} : TEdges{0, (H - h) / 2, W, (H + h) / 2});
        break;
    case 7:
        F.Copy1to1(a == 0 ? TEdges{(W - w) / 2, 0, (W + w) / 2, H} : TEdges{0, (H - h) / 2, W, (H + h) / 2});
        break;
    case 8:
        if (a == 0) {
            F.Copy1to1({0, 0, w / 2 + 1, H});
            F.Copy1to1({W - (w / 2 + 1), 0, W, H});
        } else {
            F.Copy1to1({0, 0, W, h / 2 + 1});
            F.Copy1to1({0, H - (h / 2 + 1), W, H});
        }
        break;
    case 9:
        if (a == 0) {
            F.Copy({0, 0, w / 2 + 1, H}, {0, 0, W / 2 + 1, H});
            F.Copy({W - w / 2 - 1, 0, W, H}, {W / 2, 0, W, H});
        } else {
            F.Copy({0, 0, W, h / 2 + 1}, {0, 0, W, H / 2 + 1});
            F.Copy({0, H - h / 2 - 1, W, H}, {0, H / 2, W, H});
        }
        break;
    case 10:
        Roll(F, d);
        break;
    case 11:
        switch (d) {
        case 0:
            F.Copy1to1({0, 0, w, H});
            F.Copy({w, 0, W, H}, {w, 0, std::min(w + W / g, W), H});
            break;
        case 1:
            F.Copy1to1({W - w, 0, W, H});
            F.Copy({0, 0, W - w, H}, {std::max(W - w - W / g, 0), 0, W - w, H});
            break;
        case 2:
            F.Copy1to1({0, 0, W, h});
            F.Copy({0, h, W, H}, {0, h, W, std::min(h + H / g, H)});
            break;
        default:
            F.Copy1to1({0, H - h, W, H});
            F.Copy({0, 0, W, H - h}, {0, std::max(H - h - H / g, 0), W, H - h});
            break;
        }
        break;
    case 12: {
        const TEdges D[4] = {{W - w, H - h, W, H}, {W - w, 0, W, h}, {0, 0, w, h}, {0, H - h, w, H}};
        F.Copy(D[d]);
        break;
    }
    case 13: {
        const TEdges D[4] = {{W - w, H - h, 2 * W - w, 2 * H - h},
                             {W - w, h - H, 2 * W - w, h},
                             {w - W, h - H, w, h},
                             {w - W, H - h, w, 2 * H - h}};
        F.Copy(D[d]);
        break;
    }
    case 14: {
        const TEdges R[4] = {{0, 0, w, h}, {0, H - h, w, H}, {W - w, H - h, W, H}, {W - w, 0, W, h}};
        F.Copy1to1(R[d]);
        break;
    }
    case 15: {
        const TEdges D[4] = {{0, 0, 2 * W - w, 2 * H - h},
                             {0, h - H, 2 * W - w, H},
                             {w - W, h - H, W, H},
                             {w - W, 0, W, 2 * H - h}};
        const TEdges S[4] = {{0, 0, w, h}, {0, H - h, w, H}, {W - w, H - h, W, H}, {W - w, 0, W, h}};
        F.Copy(D[d], S[d]);
        break;
    }
    case 16:
        F.Copy({w - W, h - H, 2 * W - w, 2 * H - h}, {(W - w) / 2, (H - h) / 2, (W + w) / 2, (H + h) / 2});
        break;
    case 17:
        F.Copy({(W - w) / 2, (H - h) / 2, (W + w) / 2, (H + h) / 2});
        break;
    case 18:
        F.Copy1to1({(W - w) / 2, (H - h) / 2, (W + w) / 2, (H + h) / 2});
        break;
    case 19:
        F.Copy1to1({0, 0, W, h / 2});
        F.Copy1to1({0, H - h / 2, W, H});
        F.Copy1to1({0, 0, w / 2, H});
        F.Copy1to1({W - w / 2, 0, W, H});
        break;
    case 20:
        if (a == 0) {
            F.Copy1to1({0, 0, w / 2 + 1, h / 2 + 1});
            F.Copy1to1({0, H - h / 2 - 1, w / 2 + 1, H});
            F.Copy1to1({W - w / 2 - 1, H - h / 2 - 1, W, H});
            F.Copy1to1({W - w / 2 - 1, 0, W, h / 2 + 1});
        } else {
            F.Copy({0, 0, w / 2 + 1, h / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
            F.Copy({0, H - h / 2, w / 2 + 1, H}, {0, H / 2 + 1, W / 2 + 1, H});
            F.Copy({W - w / 2, H - h / 2, W, H}, {W / 2 + 1, H / 2 + 1, W, H});
            F.Copy({W - w / 2, 0, W, h / 2 + 1}, {W / 2 + 1, 0, W, H / 2 + 1});
        }
        break;
    case 21:
        F.Copy({-((W - w) / 2), 0, w / 2 + 1, H / 2 + 1}, {0, 0, W / 2 + 1, H / 2 + 1});
        F.Copy({W / 2 - 1, -((H - h) / 2), W, h / 2 + 1}, {W / 2 - 1, 0, W, H / 2 + 1});
        F.Copy({W - w / 2, H / 2 - 1, W + (W - w) / 2, H}, {W / 2 + 1, H / 2 - 1, W, H});
        F.Copy({0, H - h / 2, W / 2 + 1, H + (H - h) / 2}, {0, H / 2 + 1, W / 2 + 1, H});
        break;
    default:
        break;
    }
}

} // namespace slide
