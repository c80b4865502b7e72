#pragma once
// Border extension: the dialog's settings ("Ovix2.ini" [Extend]), the margin
// arithmetic and the rendering of the extended picture with its fill and
// optional drop shadow. No widgets; main thread only.
#include "platform/graphics/Bitmap.h"

#include <QSize>
#include <QString>

struct TExtendSettings {
    int Unit = 0;  // 0 pixels, 1 percent
    bool KeepSame = false;
    int Up = 100, Down = 100, Left = 0, Right = 0;
    bool FillColor = true;  // false: tile the pattern picture
    TColor FillClr = clWhite;
    QString FillImg;
    bool Shadow = false;
    TColor ShadowClr = clBlack;
    int Radius = 5, OfsX = 5, OfsY = 5;
};

TExtendSettings LoadExtendSettings(const QString &IniFile);
void SaveExtendSettings(const QString &IniFile, const TExtendSettings &Settings);

struct TExtendMargins {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Margins in pixels of a source of W x H; Scale shrinks pixel values for a
// reduced preview (a pixel margin above 0 stays at least 1).
TExtendMargins ExtendMargins(const TExtendSettings &Settings, int W, int H, double Scale);
// The size the caption reports for a source of W x H.
QSize ExtendedSize(const TExtendSettings &Settings, int W, int H);
// A margin in the other unit: to percent Round(Value x 100 / Dimension), to
// pixels Round(Dimension x Value / 100).
int ConvertMarginUnit(int Value, int Dimension, bool ToPercent);
// Nothing to do: no margin and no shadow (or a shadow of no radius).
bool ExtendIsEmpty(const TExtendSettings &Settings);

// Dest := Source extended by the margins, filled with the colour or the
// tiled Pattern (white when the pattern is empty), with Source drawn at
// (left, top), over a soft shadow when the settings ask for one. Source is
// changed by the shadow step (it becomes the shadowed 32-bit picture).
void RenderExtendedBorder(TBitmap &Source, TBitmap &Dest, double Scale, const TExtendSettings &Settings,
                          TBitmap &Pattern);
