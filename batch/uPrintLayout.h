#pragma once
// Page layout of photo printing: the print sizes, the grid of equal cells on
// a sheet, the cell of a picture on a page bitmap and how a picture fills its
// cell. Lengths are tenths of a millimetre unless said otherwise.
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/Rounding.h"

#include <QRect>
#include <QString>
#include <QStringList>

// The 22 fixed print sizes: 0 full sheet, 1 two and 2 four per sheet, 3 to
// 21 photo sizes in inches.
const QStringList &PrintSizeNames();
constexpr int FixedPrintSizes = 22;
// Width and height in inches of a photo size's text: the number between "("
// and "*", and the number after "*" up to the next blank.
bool ParsePrintSizeText(const QString &Text, double &Width, double &Height);

// A length in centimetres as tenths of a millimetre (rounded).
inline int CmToLength(double Cm) { return RoundEven(Cm * 100); }
inline int InchToLength(double Inch) { return RoundEven(Inch * 254); }

struct TPrintGrid {
    int CellWidth = 0, CellHeight = 0;
    int Columns = 0, Rows = 0;
    int GapX = 0, GapY = 0;
    int Left = 0, Top = 0;  // the centred grid's top-left corner
    int PerPage() const { return Columns * Rows; }
};
enum TPrintGridResult { pgOk, pgBadParameters, pgTooLarge };
// The cell size by the print size (custom and photo sizes by Width x Height
// inches), the columns and rows that fit the usable area, and the grid
// centred in it.
TPrintGridResult ComputePrintGrid(int PaperWidth, int PaperHeight, int MarginLeft, int MarginTop, int MarginRight,
                                  int MarginBottom, int Gap, int SizeIndex, bool Landscape, double WidthInch,
                                  double HeightInch, TPrintGrid &Grid);
// Cell K of a page on a bitmap that shows the paper scaled by Sx, Sy; right
// and bottom exclusive.
QRect PrintCellRect(const TPrintGrid &Grid, int K, double Sx, double Sy);
// Pages for Count pictures: an empty list gives one blank page.
int PrintPageCount(int Count, int PerPage);

enum TPrintFit { pfFitInside, pfFitWidth, pfFitHeight };
// Draws Picture into Cell of Page (24-bit) by the fit mode. Fit inside
// resizes Picture in place.
void PlacePrintPicture(TBitmap &Page, const QRect &Cell, TBitmap &Picture, TPrintFit Fit);
