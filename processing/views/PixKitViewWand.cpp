// The image view's magic-wand tool.
#include "processing/imageproc/magicwand.h"
#include "processing/views/PixKitView.h"

#include <algorithm>

void TPixKitView::MagicWandSelect(int X, int Y, bool Extend)
{
    TPxBitmap &picture = IOBitmap();
    if (X < 0 || Y < 0 || X >= picture.Width() || Y >= picture.Height())
        return;
    if (MagicWandMode == 0) {
        std::vector<QPoint> points = PxMagicWandPolygon(picture, X, Y, MagicWandTolerance, MagicWandGrow);
        for (QPoint &p : points)
            p = QPoint(std::clamp(p.x(), 0, picture.Width()), std::clamp(p.y(), 0, picture.Height()));
        SelectPolygon(points, Extend);
        return;
    }
    if (!Extend || !CanExtendSelection())
        PrepareSelectionMask();
    if (MagicWandMode == 1)
        PxMagicWandMask(picture, X, Y, 255, FSelMask, MagicWandTolerance, MagicWandGrow);
    else
        PxSelectColorMask(picture, X, Y, 255, FSelMask, MagicWandTolerance);
    SelectCustom();
}
