#pragma once
// Base of the effects library's dialogs: a library form owned by the host's
// window, the library's skin, a form colour, and the preview helpers every
// adjustment dialog shares.
#include "dialogs/uLibForm.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"

#include <functional>

class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QSlider;
class QWidget;
class TPanelZy;
class TZyImage;

class TEffForm : public TLibForm {
    Q_OBJECT
public:
    // Client size and form colour (a TColor) as designed.
    TEffForm(const QString &Name, const QString &Caption, int ClientWidth, int ClientHeight,
             TColor Colour = 15458785);

protected:
    // Asks for a settings file to save or open; empty when cancelled. A name
    // saved under the first filter gets DefaultExt.
    QString AskSettingsFile(const QString &Caption, const QString &Filter, bool Save, const QString &DefaultExt = {});
    // Runs Step; a failure is shown to the user.
    static void ShowingErrors(const std::function<void()> &Step);
    // After the controls exist: the library's skin and label colour.
    void ApplyEffSkin();
    // A named label, slider or panel with its design size.
    QLabel *NewLabel(const QString &Name, const QString &Caption);
    QSlider *NewTrack(const QString &Name, int Min, int Max, int Position, int Step = 1);
    // The preview panel PanelAfter (Width x Height) holding ImageAfterChange.
    void NewPreviewPanel(int Width, int Height);
    // The reset, OK (default) and Cancel buttons and their row: reset on the
    // left, OK and Cancel on the right.
    QHBoxLayout *NewResetOkCancel(QPushButton *&Reset, QPushButton *&OK, QPushButton *&Cancel);
    // The body: a column of Top, Group and Buttons beside the preview panel.
    void LayOutBesidePreview(QLayout *Top, QWidget *Group, QLayout *Buttons);

public:
    TPanelZy *PanelAfter = nullptr;
    TZyImage *ImageAfterChange = nullptr;
};

// Fits Source into Panel less 4 pixels each way (never enlarging): Image's
// picture becomes the resized 24-bit copy, Image is sized to it and centred
// in Panel, and Preview becomes the same copy. Nothing for an empty source.
void FitPreviewBitmap(TBitmap &Source, TBitmap &Preview, TZyImage &Image, QWidget &Panel);
// Shows Bitmap in Image (a copy) and repaints it.
void ShowPreviewBitmap(TZyImage &Image, TBitmap &Bitmap);
// "+%d" for positive values, the number otherwise.
QString SignedText(int Value);
// (R, G, B) as a colour swatch of the panel.
void SetPanelColour(QWidget &Panel, int R, int G, int B);
