#pragma once
// The colour focus window: the picture turns grey, blurred, grey and blurred,
// or stays as it is for a mosaic, and the brush paints the source (or the
// mosaic) back in.
#include "viewer/tools/uBrushTool.h"

class QComboBox;

// "Ovix2.ini" [ClrFocus].
struct TColorFocusSettings {
    int Radius = 20;
    int Blur = 5;
};
TColorFocusSettings LoadColorFocusSettings(const QString &IniFile);
void SaveColorFocusSettings(const QString &IniFile, const TColorFocusSettings &Settings);

class TfmColorFocus : public TBrushToolForm {
    Q_OBJECT
public:
    // Type 0 colour brush, 1 background blur, 2 grey background blur, 3 mosaic.
    TfmColorFocus(TBitmap &Source, int Type, QWidget *Parent = nullptr);

    QComboBox *rgType;
    QLabel *LabelHint;

    // Who asked for a rebuild.
    enum TResetSender { rsNone, rsReset, rsStrength };

    void FormCreate(const QString &IniFile);
    void FormDestroy();
    // First activation: fit, stamp, layer, mouse moves.
    void FormActivate();
    void rgTypeClick();
    void rgColorClick();
    void BtnResetClick(TResetSender Sender);
    void tbBlurChange();
    void tbBlurChanged();

    void PrepareStamp(QPoint Pos) override;
    void PixKitVMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Pos) override;
    void PixKitVMouseMove(QPoint Pos) override;
    void PixKitVMouseUp(QPoint Pos) override;
    // Paints the stamp at a view point.
    void PaintFocusDab(QPoint Pos);

    int Type() const { return FType; }
    const TBitmap &Layer() const { return FLayer; }
    // The bitmap the brush paints in now.
    const TBitmap &PaintSource() const;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildLayer();
    int FType;
    TBitmap FLayer;
    int FLayerStrength = 0;
    QString FIniFile;
};

// True when confirmed; Bitmap then holds the result.
bool ShowColorFocusDialog(TBitmap &Bitmap, int Type);
