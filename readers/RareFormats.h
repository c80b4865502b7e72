#pragma once
// Registration of the extra readers with the picture-class registry. A
// program calls RegisterRareGraphics once at start (further calls only count)
// and UnregisterRareGraphics as often at the end; the last one removes what
// the first added.
#include "readers/RareGraphic.h"
#include "readers/RareReaderSet.h"
#include <vector>

struct TRareFormatRow {
    const char *Extension;
    TGraphicClassRef Class;
    const char *CommonText;  // "" for none
    const char *OwnText;     // "" for none
    TFormatKinds Kinds;
    bool FullSetOnly;
    bool Reader;  // a reader of this family (false: a platform class registered again)
};

// The table in registration order.
const std::vector<TRareFormatRow> &RareFormatTable();

void RegisterRareGraphics(TRareReaderSet Set = TRareReaderSet::Viewer);
void UnregisterRareGraphics();
