#pragma once
// Composition of animated stickers over a still picture into one GIF: as many
// frames as the least common multiple of the stickers' frame counts; the
// first frame is the whole picture, later ones carry only the sticker areas
// and are transparent elsewhere. Main thread only.
#include "platform/graphics/Bitmap.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class TGifPicture;
namespace AnimGif {
class TAnimGifImage;
}

// The least common multiple of the counts (counts below 1 count as 1), in
// list order; stays at INT_MAX once it gets there.
int DoodleFrameCount(const std::vector<int> &Counts);
// Per frame position j up to the largest count: the rounded mean of the
// delays of frame (j mod count) of every sticker goes to every sticker that
// has a frame j. Nothing with fewer than two stickers.
void EvenOutDelays(std::vector<std::vector<int>> &Delays);
// A composed frame's delay in 1/100 s from the stickers' frame delays in
// milliseconds: (sum div count) div 10.
int ComposedFrameDelay(const std::vector<int> &DelaysMs);
// The first pixel of the colour, rows from the top, each from the left;
// (0, 0) when there is none.
QPoint FindColourPoint(const TBitmap &Bitmap, TColor Color);
// Every pixel whose channels each differ from the colour at At by less than
// 5 becomes Key.
void KeyColourNear(TBitmap &Bitmap, const QPoint &At, TColor Key);
// Draws frame F of the sticker into Place (left, top, right, bottom in the
// frame picture's pixels; right and bottom exclusive) of the 24-bit Frame.
void DrawStickerFrame(AnimGif::TAnimGifImage &Gif, int F, TBitmap &Frame, const QRect &Place);

struct TDoodleSticker {
    QString File;
    QRect Place;             // in the base picture's pixels
    std::vector<int> Delays; // milliseconds, one per frame (the evened delays)
};

struct TDoodleComposition {
    // Gauge position (frame k done: k + 3).
    std::function<void(int Position)> OnProgress;
    std::function<void(TBitmap &Frame)> Quantize;
    // Frames frames of the stickers over Base appended to Gif; false when a
    // frame could not be appended or a sticker file did not load.
    bool Compose(const TBitmap &Base, const std::vector<TDoodleSticker> &Stickers, int Frames, TGifPicture &Gif);
};
