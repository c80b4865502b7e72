#include "animation/uGifDoodleCompose.h"

#include "core/uZyImage.h"
#include "pictures/animgif/AnimGifImage.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Rounding.h"

#include <climits>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace {

struct TRgb {
    uint8_t B, G, R;
};

TRgb Rgb(TColor Color)
{
    const uint32_t C = uint32_t(Color);
    return {uint8_t((C >> 16) & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t(C & 0xFF)};
}

bool Near(const uint8_t *P, const TRgb &C, int Limit)
{
    return std::abs(P[0] - C.B) < Limit && std::abs(P[1] - C.G) < Limit && std::abs(P[2] - C.R) < Limit;
}

void Fill(TBitmap &Bitmap, int Width, int Height, const TRgb &C)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width, Height);
    for (int Y = 0; Y < Height; ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Width; ++X, P += 3) {
            P[0] = C.B;
            P[1] = C.G;
            P[2] = C.R;
        }
    }
}

// Source's pixels at (X, Y) of Dest, clipped; with Skip, those within 2 of the
// transparent colour are left out.
void CopyOnto(TBitmap &Dest, const TBitmap &Source, int X, int Y, bool Skip, const TRgb &Transparent)
{
    const QRect Area = QRect(X, Y, Source.Width(), Source.Height()).intersected(QRect(0, 0, Dest.Width(), Dest.Height()));
    for (int Row = Area.top(); Row <= Area.bottom(); ++Row) {
        const uint8_t *S = Source.ScanLine(Row - Y) + (Area.left() - X) * 3;
        uint8_t *D = Dest.ScanLine(Row) + Area.left() * 3;
        for (int Col = 0; Col < Area.width(); ++Col, S += 3, D += 3)
            if (!Skip || !Near(S, Transparent, 3))
                std::copy_n(S, 3, D);
    }
}

} // namespace

int DoodleFrameCount(const std::vector<int> &Counts)
{
    int64_t N = 1;
    for (int Count : Counts) {
        const int64_t B = std::max(Count, 1);
        N = N / std::gcd(N, B) * B;
        if (N >= INT_MAX)
            return INT_MAX;
    }
    return int(N);
}

void EvenOutDelays(std::vector<std::vector<int>> &Delays)
{
    if (Delays.size() < 2)
        return;
    size_t Longest = 0;
    for (const auto &D : Delays)
        Longest = std::max(Longest, D.size());
    for (size_t J = 0; J < Longest; ++J) {
        double Sum = 0;
        for (const auto &D : Delays)
            Sum += D.empty() ? 0 : D[J % D.size()];
        const int Mean = RoundEven(Sum / double(Delays.size()));
        for (auto &D : Delays)
            if (J < D.size())
                D[J] = Mean;
    }
}

int ComposedFrameDelay(const std::vector<int> &DelaysMs)
{
    if (DelaysMs.empty())
        return 0;
    int64_t Sum = 0;
    for (int D : DelaysMs)
        Sum += D;
    return int((Sum / int64_t(DelaysMs.size())) / 10);
}

QPoint FindColourPoint(const TBitmap &Bitmap, TColor Color)
{
    const TRgb C = Rgb(Color);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        const uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3)
            if (P[0] == C.B && P[1] == C.G && P[2] == C.R)
                return QPoint(X, Y);
    }
    return QPoint(0, 0);
}

void KeyColourNear(TBitmap &Bitmap, const QPoint &At, TColor Key)
{
    if (At.x() >= Bitmap.Width() || At.y() >= Bitmap.Height())
        return;
    const uint8_t *A = Bitmap.ScanLine(At.y()) + At.x() * 3;
    const TRgb C{A[0], A[1], A[2]};
    const TRgb K = Rgb(Key);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *P = Bitmap.ScanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X, P += 3)
            if (Near(P, C, 5)) {
                P[0] = K.B;
                P[1] = K.G;
                P[2] = K.R;
            }
    }
}

void DrawStickerFrame(TAnimGifImage &Gif, int F, TBitmap &Frame, const QRect &Place)
{
    const int Count = Gif.FrameCount();
    if (F < 0 || F >= Count || Gif.ScreenWidth() < 1)
        return;
    AnimGif::TGIFFrame *Own = Gif.FrameAt(F);
    TBitmap &P = Own->FrameBitmap();
    if (P.Empty())
        return;
    const double S = double(Place.width()) / Gif.ScreenWidth();
    const bool HasKey = Own->TransparentColor != clNone;
    const TRgb Transparent = Rgb(HasKey ? Own->TransparentColor : clBlack);
    const int Fx = Own->TopLeft.x(), Fy = Own->TopLeft.y();
    const int PrevDisposal = Gif.FrameAt(F == 0 ? Count - 1 : F - 1)->Disposal;
    TBitmap Picture;
    int Left, Top, Right, Bottom;
    if (PrevDisposal == 1 || PrevDisposal == 3) {
        Picture.Assign(Gif.FrameAt(0)->FrameBitmap());
        Picture.SetPixelFormat(pf24bit);
        TBitmap Own24;
        Own24.Assign(P);
        Own24.SetPixelFormat(pf24bit);
        CopyOnto(Picture, Own24, Fx, Fy, HasKey, Transparent);
        Left = Place.left();
        Top = Place.top();
        Right = Left + RoundEven(Picture.Width() * S);
        Bottom = Top + RoundEven(Picture.Height() * S);
    } else {
        Picture.Assign(P);
        Picture.SetPixelFormat(pf24bit);
        Left = Place.left() + RoundEven(Fx * S);
        Top = Place.top() + RoundEven(Fy * S);
        Right = Place.left() + RoundEven((Fx + P.Width()) * S);
        Bottom = Place.top() + RoundEven((Fy + P.Height()) * S);
    }
    Right = std::min(Right, Place.left() + Place.width() - 1);
    Bottom = std::min(Bottom, Place.top() + Place.height() - 1);
    const bool Transparent1 = Gif.Transparent();
    const int W = Right - Left + (Transparent1 ? 1 : 0), H = Bottom - Top + (Transparent1 ? 1 : 0);
    if (W < 1 || H < 1 || Picture.Empty())
        return;
    StretchBitmap(Picture, W, H);
    Picture.SetPixelFormat(pf24bit);
    CopyOnto(Frame, Picture, Left, Top, Transparent1, Transparent);
}

bool TDoodleComposition::Compose(const TBitmap &Base, const std::vector<TDoodleSticker> &Stickers, int Frames,
                                 TGifPicture &Gif)
{
    if (Stickers.empty() || Base.Empty())
        return false;
    TBitmap Base24;
    Base24.Assign(Base);
    Base24.SetPixelFormat(pf24bit);
    std::vector<std::unique_ptr<TAnimGifImage>> Reading;
    for (const TDoodleSticker &S : Stickers) {
        auto G = std::make_unique<TAnimGifImage>();
        G->LoadFromFile(S.File);
        if (G->FrameCount() < 1)
            return false;
        Reading.push_back(std::move(G));
    }
    for (int K = 0; K < Frames; ++K) {
        try {
            TAnimGifImage &First = *Reading[0];
            TColor Key = clBlack;
            if (First.Transparent()) {
                const TColor T = First.FrameAt(K % First.FrameCount())->TransparentColor;
                if (T != clNone)
                    Key = T;
            }
            TBitmap Frame;
            Fill(Frame, Base24.Width(), Base24.Height(), Rgb(Key));
            for (const TDoodleSticker &S : Stickers) {
                const QRect Area = S.Place.intersected(QRect(0, 0, Base24.Width(), Base24.Height()));
                for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
                    std::copy_n(Base24.ScanLine(Y) + Area.left() * 3, Area.width() * 3, Frame.ScanLine(Y) + Area.left() * 3);
            }
            std::vector<int> Delays;
            for (size_t I = 0; I < Stickers.size(); ++I) {
                TAnimGifImage &G = *Reading[I];
                const int F = K % G.FrameCount();
                const std::vector<int> &Own = Stickers[I].Delays;
                Delays.push_back(F < int(Own.size()) ? Own[size_t(F)] : G.FrameAt(F)->Delay);
                DrawStickerFrame(G, F, Frame, Stickers[I].Place);
            }
            const int D = ComposedFrameDelay(Delays);
            bool Added;
            if (K == 0) {
                const TRgb C = Rgb(Key);
                for (int Y = 0; Y < Frame.Height(); ++Y) {
                    uint8_t *P = Frame.ScanLine(Y);
                    const uint8_t *B = Base24.ScanLine(Y);
                    for (int X = 0; X < Frame.Width() * 3; X += 3)
                        if (P[X] == C.B && P[X + 1] == C.G && P[X + 2] == C.R)
                            std::copy_n(B + X, 3, P + X);
                }
                if (Quantize)
                    Quantize(Frame);
                Frame.SetPixelFormat(pf24bit);
                Added = AddGifFrame(Frame, Gif, D, false, 0, 1);
            } else {
                const QPoint At = FindColourPoint(Frame, Key);
                if (Quantize)
                    Quantize(Frame);
                Frame.SetPixelFormat(pf24bit);
                KeyColourNear(Frame, At, Key);
                Added = AddGifFrameTransparentAt(Frame, Gif, D, true, At, 3);
            }
            if (!Added)
                return false;
        } catch (...) {
            // One frame's error leaves that frame out.
        }
        if (OnProgress)
            OnProgress(K + 3);
    }
    return true;
}
