#pragma once
// Colours the picture tests share; TPxRGB keeps blue first.
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>

namespace PxTestColors {

inline const TPxRGB Red{0, 0, 255};
inline const TPxRGB Green{0, 255, 0};
inline const TPxRGB Blue{255, 0, 0};
inline const TPxRGB White{255, 255, 255};
inline const TPxRGB Black{0, 0, 0};

inline TPxRGB Grey(int V) { return TPxRGB{uint8_t(V), uint8_t(V), uint8_t(V)}; }

} // namespace PxTestColors
