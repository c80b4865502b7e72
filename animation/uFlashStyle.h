#pragma once
// Flashing styles: a text file of numbered frame blocks ("[Frame1]" ...
// "[/Frame1]") of name=value lines, run on one picture into an animated GIF.
// Each block prepares a working picture, applies an effect by number or draws
// one transition frame, and may append the result as a frame. Main thread only
// (the effects share the transition variants).
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TGifPicture;

// Blocks beyond this are not run, whatever "FrameNum" says.
inline constexpr int MaxFlashStyleFrames = 1000;

// One block's keys.
struct TGifCommand {
    int SrcBmp = 0;    // how the working picture is prepared
    int UseBmp = 0;    // the second picture of a transition frame
    int Eff = 0;       // below 400 an effect, 400 and above a transition frame
    int Interval = 10; // delay of the appended frame, 1/100 s
    bool Save = true;  // only the value 1 (or none, or no number) appends
    AnsiString Params;
    AnsiString SrcColor, UseColor; // colour texts for modes 2
};

class TFlashStyle {
public:
    // Lines as read from the file (line ends may hold a CR).
    void SetLines(const QStringList &Lines);
    void Clear() { SetLines({}); }
    bool Empty() const { return FLines.isEmpty(); }
    const QStringList &Lines() const { return FLines; }
    // "FrameNum" (0 when missing or not a number), limited to the highest
    // block number present and to MaxFlashStyleFrames.
    int FrameNum() const;
    // The name=value lines of block K, leading and trailing blank lines
    // dropped; empty without an end line after the start line.
    QStringList Block(int K) const;
    TGifCommand Command(int K) const;
    // A block of 1..FrameNum prepares a picture from the auxiliary picture.
    bool NeedsAuxiliaryPicture() const;

private:
    QStringList FLines;
    QHash<QString, int> FFirstLine; // lower-case trimmed line -> first index
    int FHighestBlock = 0;
};

// Reads a block's keys (names without regard to case, first match).
TGifCommand ParseGifCommand(const QStringList &Block);
// Delay d (1/100 s) of "加快" (Faster) or "减慢": × 0.8 / 1.25 above 3, × 0.5 / 2
// for 3 or less, rounded, at least 1 and at most 65535.
int ScaledGifDelay(int Delay, bool Faster);
// Every frame's delay of the GIF scaled so.
void ScaleGifDelays(TGifPicture &Gif, bool Faster);
// Target becomes a 24-bit Width x Height picture with Tile drawn at
// (col × tile width, row × tile height), row by row; the tile origins drawn.
std::vector<QPoint> TileBitmap(const TBitmap &Tile, TBitmap &Target, int Width, int Height);

// Runs a style on a base picture.
class TFlashStyleRunner {
public:
    explicit TFlashStyleRunner(const TBitmap &Base) : FBase(Base) {}

    // The auxiliary picture file (empty: a copy of the base stands in).
    QString AuxiliaryFile;
    // Gauge position after each step (maximum 3n + 1).
    std::function<void(int Position)> OnProgress;
    // Reduces a frame's colours before the GIF takes it.
    std::function<void(TBitmap &Frame)> Quantize;

    // The style's frames appended to Gif; false on any error (Gif then holds
    // what was appended so far).
    bool Run(const TFlashStyle &Style, TGifPicture &Gif);
    // One block on the working picture; appends to Gif when it saves (Gif
    // may be null to only prepare and draw). Throws on errors.
    void ApplyGifCommand(const TGifCommand &Command, TGifPicture *Gif);
    // The auxiliary picture at the base's size for modes 3, 4 and 5.
    void LoadAuxiliaryPicture(int Mode, TBitmap &Out) const;

    TBitmap Work; // W: the working picture

private:
    void Prepare(int Mode, const AnsiString &ColorText, bool Second, TBitmap &Out);
    const TBitmap &FBase;
    int FPosition = 0;
};
