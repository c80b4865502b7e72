#pragma once
// The bitmap helpers that need widgets: the colour picker and the refresh of
// a picture control. Main thread only.
#include "platform/graphics/Graphics.h"

class TZyImage;

// The colour dialog, owned by the application's active window, with Color
// preselected; true and the chosen colour in Chosen when confirmed.
bool PickColor(TColor Color, TColor &Chosen);
// Drops the control's resized cache and repaints it at once.
void RefreshZyImage(TZyImage &Image);
