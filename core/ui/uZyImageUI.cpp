#include "core/ui/uZyImageUI.h"

#include "core/ui/MyZyImage.h"

#include <QApplication>
#include <QColorDialog>

bool PickColor(TColor Color, TColor &Chosen)
{
    QColorDialog Dialog(TColorToQColor(Color), QApplication::activeWindow());
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    Chosen = QRgbToTColor(Dialog.selectedColor().rgb());
    return true;
}

void RefreshZyImage(TZyImage &Image)
{
    Image.InvalidateCache();
    Image.repaint();
}
