#pragma once
// TZyImageFont: multi-line text drawn into 24-bit pictures with smoothing, an
// optional soft shadow, transparency, outline lettering, rotation, vertical
// writing and alignment in a box. The text is rendered once into two grey
// masks (text and shadow) at Supersampling times the final size and shrunk;
// drawing pulls the picture's pixels toward the colour by each mask's
// darkness (white leaves the pixel, black sets the colour).
//
// One object per text: set the fields, PrepareText, DrawTo once. Preparing
// scales the font and the shadow offsets in place, and drawing with rotation
// replaces the stored masks by rotated ones.
//
// Main thread only (fonts).
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QString>
#include <QStringList>

class TZyImageFont {
public:
    TZyImageFont();
    ~TZyImageFont();
    TZyImageFont(const TZyImageFont &) = delete;
    TZyImageFont &operator=(const TZyImageFont &) = delete;

    int TextWidth = 0;  // widest line at the supersampled size
    int LineHeight = 0; // height of "test" at the supersampled size
    int X = 0, Y = 0;   // top-left corner in the target picture
    bool ApplyRotation = true;
    int Alignment = 0; // 0 left, 1 centre, 2 right; 3 and 4 (vertical) as left
    int ShadowX = 1, ShadowY = 1;
    bool Hollow = false;
    QStringList Lines;
    TFont Font;
    TColor Color = clBlack;
    int Supersampling = 3; // 2, 3 or 4; any other value renders at final size
    bool Shadow = false;
    TColor ShadowColor;
    int Transparency = 0; // added to the mask brightness, 0..256
    bool Rotated = false;
    double Angle = 0;
    bool FastRotation = true;   // nearest pixel; false: bicubic
    double PositionScale = 1.0; // applied to X and Y when drawing at scale 1

    const TBitmap &TextMask() const { return FTextMask; }
    const TBitmap &ShadowMask() const { return FShadowMask; }
    int PenWidth() const { return FPenWidth; }

    // Transparency := round(Percent x 256 / 100).
    void SetTransparency(int Percent);
    // Outline lettering; the mask pen becomes 6 wide (2 otherwise).
    void SetOutlineMode(bool On);
    // Direction 3: columns read left to right, 4: right to left; short lines
    // are padded with the ideographic space. Other directions: Text as it is.
    static void TextToVertical(const QString &Text, int Direction, QString &Result);
    // Sets Lines and renders both masks; an empty text does nothing.
    void PrepareText(const QString &Text);
    // Lays the prepared text onto Bitmap (made 24-bit). HAlign, VAlign: 0 keep
    // the position, 1 centre, 2 right or bottom of the box; a box side of 0 or
    // less leaves that axis. Exceptions are swallowed.
    void DrawTo(TBitmap &Bitmap, int BoxWidth, double Scale, int BoxHeight, int HAlign, int VAlign);

private:
    void RenderLines(TBitmap &Mask, TColor Colour, bool IsShadow, int Height);
    void RotateMask(TBitmap &Mask, TBitmap &Into);

    TBitmap FTextMask;
    TBitmap FShadowMask;
    int FPenWidth = 2;
};
