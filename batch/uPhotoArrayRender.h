#pragma once
// Photo layouts: a layout file places photo slots (each shown in one or more
// cells) and dividing lines on a sheet; the sheet is rendered at a print
// resolution (print mode, units of 1/100 inch) or at a pixel size (pixel
// mode, the layout giving only proportions and a cell inset).
#include "platform/graphics/Bitmap.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

// An edge list l, t, r, b as read from the file.
struct TLayoutEdges {
    int L = 0, T = 0, R = 0, B = 0;
};

struct TPhotoLayout {
    QString Name;
    int Width = 0, Height = 0;
    int Border = 2;
    std::vector<TLayoutEdges> Lines;
    std::vector<std::vector<TLayoutEdges>> Slots;
    // Width of 99 or less: only proportions, the size comes from the pixel edit.
    bool PixelMode() const { return Width <= 99; }
};

// Reads [Main], [Line] and [Pic%d] of a layout file; false when it cannot be read.
bool LoadPhotoLayout(const QString &FileName, TPhotoLayout &Layout);

enum TPhotoCrop { pcCentreCrop, pcFitMargins, pcStretch };
enum TPhotoSide { psLongSide, psWidth, psHeight };
enum TDivideLine { dlNone, dlDotted, dlSolid };

struct TPhotoSheetOptions {
    TPhotoSide Side = psLongSide;
    TPhotoCrop Crop = pcCentreCrop;
    TColor BgColor = clWhite;
    TDivideLine DivideLine = dlDotted;
    TColor DivideColor = clBtnFace;
    bool Fit = true;
};

// Sheet size and inset: print mode at DPI A (f = A / 100), pixel mode at the
// pixel size V on the chosen side.
QSize PhotoSheetSize(const TPhotoLayout &Layout, const TPhotoSheetOptions &Options, double A, double V,
                     int *Inset = nullptr, double *Scale = nullptr);

// Renders the sheet into Target (24-bit). Photos are paths in slot order (an
// empty path stands for the default picture); Default may be null or empty.
// A photo that cannot be read or whose file ends early takes the default's
// place and is named once in Unreadable: "path（无法读取）", "path（文件不完整）".
void RenderPhotoSheet(const TPhotoLayout &Layout, const TPhotoSheetOptions &Options, double A, double V,
                      const QStringList &Photos, const TBitmap *Default, TBitmap &Target,
                      QStringList *Unreadable = nullptr);
