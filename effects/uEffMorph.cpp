#include "effects/uEffMorph.h"

// The artistic effect object is not in this build yet: report "not done".
bool EffDilate(TBitmap &, int)
{
    return false;
}

bool EffErode(TBitmap &, int)
{
    return false;
}
