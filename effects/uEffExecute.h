#pragma once
// Effects by number on the host's 24-bit bitmap: what the library's Execute
// runs. Host UI thread only.
#include "effects/uEffConfig.h"
#include "platform/graphics/Bitmap.h"

#include <cstdint>

// -1 when the effect was applied or its dialog confirmed, 0 when it was
// cancelled, failed, raised or the number is unknown. A null, empty or
// non-24-bit bitmap gives 0 and nothing is called.
int32_t ExecuteEffect(TBitmap *Bitmap, int32_t EffectId);

// The parameter-dialog settings of an effect number for a W x H picture;
// false for numbers that do not use the parameter dialog.
bool FindEffectConfig(int Number, int Width, int Height, TEffConfigParams &Params);
