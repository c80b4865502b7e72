#pragma once
// Calls into the parts of the effects library that are built elsewhere: the
// effect parameter dialog, the hidden-picture effects, the curve and levels
// dialogs. Until a part fills its slot the call does nothing and reports
// "not done" (false), so Execute answers 0 and leaves the picture unchanged.
#include "platform/graphics/Bitmap.h"

#include <QString>
#include <functional>

// What Execute hands the parameter dialog for one effect number.
struct TEffConfigParams {
    int Number = 0;        // the effect number Execute got
    int DialogNumber = 0;  // the page and the settings key
    QString ValueCaption;  // shown before the value
    QString EffectName;    // also the window title after "Ovix - "
    int Min = 0;
    int Default = 0;
    int Max = 0;
};

struct TEffPartServices {
    // The parameter dialog: true when it ended with OK (the picture changed).
    std::function<bool(TBitmap &Bitmap, const TEffConfigParams &Params)> RunEffectConfig;
    // Black-and-white magic picture (Kind 202) and hidden picture (203).
    std::function<void(TBitmap &Bitmap, int Kind)> ShowHiddenPicture;
    // Levels and curves: true on OK.
    std::function<bool(TBitmap &Bitmap)> ShowLevelsDialog;
    std::function<bool(TBitmap &Bitmap)> ShowCurveDialog;
};

// The slots, empty at start; the parts that serve them fill them once.
TEffPartServices &EffPartServices();
