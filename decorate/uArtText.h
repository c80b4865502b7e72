#pragma once
// Anti-aliased text of the stamp tool: one line of text drawn in black into a
// white 24-bit canvas through a painter path, supersampled, as thin outlines
// if asked, and scattered ("spray") by a strength of 0 to 100; and the two-colour
// gradient that art text is filled with.
//
// Any thread with a Gui application; the spray draws from the process-wide
// generator, so a seeded run is reproducible.
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"

#include <QFont>
#include <QSize>
#include <QString>

class TArtTextRenderer {
public:
    QFont Font;
    // 0, or -90 for a vertical-writing font whose lines run downwards.
    int Angle = 0;
    // A line written downwards with any font: its characters stand upright,
    // one below the other, centred in a column.
    bool Stacked = false;
    // Drawn at 2, 3 or 4 times the size and reduced.
    int Supersample = 2;
    bool Outline = false;
    int Spray = 0;

    // The font's size in pixels.
    void SetSize(int Pixels);
    int Size() const;
    // Width and height of the line as drawn (at the angle).
    QSize MeasureLine(const QString &Line) const;
    // Draws the line with its box's top-left at (X, Y) into a px24RGB canvas,
    // darkening what is there. Effects may reach MarginX and MarginY beyond
    // the box; nothing is drawn outside the canvas.
    void DrawLine(TPxBitmap &Canvas, int X, int Y, const QString &Line, int MarginX, int MarginY) const;
};

// Fills a px24RGB bitmap with the gradient from Start to End in one of six
// directions: 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to
// top, 4 from the middle to left and right, 5 from the middle up and down.
void FillTextGradient(TPxBitmap &Bitmap, int Direction, TColor Start, TColor End);
