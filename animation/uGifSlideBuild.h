#pragma once
// Builds one endlessly looping animated GIF from an ordered list of pictures:
// each picture fitted to the animation size on a background colour and held,
// then a number of frames of a slide transition to the next picture (the last
// leads back to the first). Runs on the calling thread; no widgets.
#include "platform/graphics/Bitmap.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TGifPicture;

struct TGifSlideSettings {
    int Width = 240;
    int Height = 180;
    // 0 centred with margins (never enlarged), 1 centred and cropped to cover, 2 stretched.
    int Fit = 1;
    // Hold time of each picture in tenths of a second.
    int StopTime = 10;
    TColor BackColor = clWhite;
    // Transition frames on (IntervalFrames per change) or off (none).
    bool Effects = false;
    int SecFrames = 10;
    int IntervalFrames = 3;
    // Transition numbers 1..70 to choose from at random; empty: number 1.
    std::vector<int> Transitions;
};

struct TGifSlideEvents {
    // Status texts for the user.
    std::function<void(const QString &Text)> Status;
    // Every frame as it is appended (for a preview).
    std::function<void(const TBitmap &Frame)> ShowFrame;
    // Reduces a frame's colours before the GIF takes it; may be empty.
    std::function<void(TBitmap &Frame)> Quantize;
};

enum TGifSlideResult {
    gsOk,
    // Picture FailedIndex could not be loaded.
    gsLoadFailed,
    // A prepared work file could not be read back.
    gsReadFailed,
    // The file of picture FailedIndex ends before its picture does.
    gsCutShort,
};

// The work file of picture Index: WorkFolder + "~ovix" + Index + ".jpg".
QString GifSlideWorkFile(const QString &WorkFolder, int Index);
// The size a picture of W x H takes in the animation by the fitting.
void GifSlideFittedSize(const TGifSlideSettings &Settings, const TGraphic &Picture, int &Width, int &Height);
// Loads File and writes it fitted onto the background as a JPEG (quality 90);
// false for a file that cannot be read or ends early (then CutShort is set).
bool PrepareGifSlidePicture(const QString &File, const TGifSlideSettings &Settings, const QString &WorkFile,
                            bool *CutShort = nullptr);
// Delays in hundredths of a second: of a transition frame and of a held picture.
int GifSlideTransitionDelay(int SecFrames);
int GifSlideHoldDelay(int StopTime);
// Empties Gif and fills it with the animation of Files (at least two).
TGifSlideResult BuildGifSlide(const QStringList &Files, const TGifSlideSettings &Settings, const QString &WorkFolder,
                              TGifPicture &Gif, int &FailedIndex, const TGifSlideEvents &Events = {});
