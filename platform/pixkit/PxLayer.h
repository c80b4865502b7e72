#pragma once
// One layer of a layered picture: a bitmap with its place, opacity, name and
// flags. The image view keeps its layers in this form and the PSD codec reads
// and writes it.
#include "platform/pixkit/PxBitmap.h"
#include "platform/pixkit/PxView.h"

#include <QString>
#include <memory>
#include <vector>

struct TPxLayer {
    TPxLayerId Id{};
    TPxBitmap Bitmap;
    int PosX = 0;
    int PosY = 0;
    bool Visible = true;
    int Transparency = 255; // 0 transparent .. 255 opaque
    QString Name;
    bool Clipping = false;  // clipped to the layer below
    bool IsMask = false;    // the user mask of the layer before it
    // Displayed size; 0 means the bitmap's own. A writer resamples a bitmap
    // of another size to it.
    int Width = 0;
    int Height = 0;
    int ResampleFilter = 0; // the filter for that, 0 the writer's choice
};

using TPxLayerList = std::vector<std::unique_ptr<TPxLayer>>;
