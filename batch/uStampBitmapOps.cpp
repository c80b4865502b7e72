#include "batch/uStampBitmapOps.h"

#include "core/uZyImage.h"
#include "processing/effects/uFilter.h"

bool MakeKeyColorTransparent(TBitmap &Bitmap, TColor KeyColor, int Feather)
{
    return MakeColorKeyAlpha(Bitmap, KeyColor, false, false, true, Feather, 0);
}

bool MakeBitmapOpaque(TBitmap &Bitmap)
{
    SetBitmapAlpha(Bitmap, 255);
    return true;
}
