#pragma once
// The program-wide skin: a style sheet and palette that every form wears, and
// the panel colours derived from it for windows that paint their own
// backgrounds. Two small controls of the suite complete the set.
//
// Main thread only.
#include "platform/graphics/Graphics.h"

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

// One named element of a skin: its picture (none: the skin's main picture)
// and the client rectangle inside that picture.
struct TSkinControl {
    QString Name;
    QImage Picture;
    QRect ClientRect;
};

// A skin: what the forms wear (style sheet) and the elements colours are
// sampled from. Owned by the main window.
struct TSkinData {
    QString StyleSheet;
    QImage MainPicture;
    std::vector<TSkinControl> Controls;
    // The text colour the skin gives check boxes (invalid: not set).
    QColor CheckBoxText;
    // The colours controls without a style-sheet rule paint with (the header
    // keys Window, WindowText, Base, Text, Button, ButtonText, Highlight,
    // HighlightedText); false: the style's own palette.
    bool HasPalette = false;
    QPalette Palette;
    // The skin file last loaded (empty: none).
    QString FileName;
    // The element of that name, nullptr when the skin has none.
    const TSkinControl *GetControlByName(const QString &Name) const;
    // The centre pixel of the element's client area in its picture (the main
    // picture when it has none); false when there is no such element.
    bool ElementCentrePixel(const QString &Element, QRgb &Pixel) const;
    // Reads a skin file (format in README: "[OvixSkin]" header keys, then the
    // style sheet after "[Style]"). A file that cannot be read or holds no skin
    // leaves the skin as it was and gives false, with the reason in LoadError.
    bool LoadFromFile(const QString &SkinFile);
    // Why the last LoadFromFile gave false, in words (empty after a load).
    QString LoadError;
};

// The program-wide skin (none at start; the pointer is not owned).
void SetSkinData(TSkinData *SkinData);
// Makes the skin the application's look: its style sheet and its palette (the
// style's standard palette for a skin without one).
void ApplyApplicationSkin(const TSkinData &SkinData);
TSkinData *GetSkinData();
// The program-wide label colour, set by the main window from the skin.
extern TColor SkinLabelColor;

// Gives the form the skin's style sheet (when a skin is set) and, with
// RecolourLabels, sets the text colour of every label on the form to the
// program-wide label colour.
void ApplySkin(QWidget *SkinForm, bool RecolourLabels);

// Base: the centre pixel of the skin's "panel" element ($DFDBDB without one);
// Light: each channel + 15, at most 255; Contrast: each channel - 15 when the
// average is above 80, else + 30, kept to its low 8 bits.
void GetSkinPanelColors(TColor &Base, TColor &Light, TColor &Contrast);

// A panel for swatches, picture areas and tool strips.
class TPanelZy : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
};

// A combo box that keeps three members for the forms that set them; no
// behaviour is attached to them.
class TComboBoxZy : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    bool Complete = true;
    int16_t MinLengthComplete = 0;
    std::function<void(TComboBoxZy *Sender)> OnComplete;
};
