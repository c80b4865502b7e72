#pragma once
// The stamp window's layer operations: putting picture and text layers on the
// picture, giving them the window's look (rotation, transparency, blend,
// shadow or border, flip), first size and place, the size slider, and
// composing every layer into the picture on OK.
//
// The window owns one composer over its layer view's list and mirrors its
// controls in Look, TextSettings and TypedText; OnShowLayer asks it to show
// the current layer in its controls. Main thread only.
#include "decorate/uStampCompose.h"

#include <QString>
#include <QStringList>
#include <functional>

class TGraphic;

// Which button asked for a text layer.
enum TStampSender { ssNone, ssAddText, ssEdit };

// What the window's layer controls show.
struct TStampLook {
    int Rotation = 0;        // rotation slider, 0 .. 360
    int Transparency = 0;    // transparency slider, 0 .. 100
    bool Blend = false;      // "融合效果"
    int BlendMode = 0;       // mode list index
    bool Shadow = false;     // "启用阴影效果"
    TColor ShadowColor = clBlack;
    int ShadowRadius = 5;
    int ShadowX = 5;
    int ShadowY = 5;
    bool Border = false;     // "启用描边效果"
    bool Glow = false;       // "边缘发光"
    TColor BorderColor = clWhite;
    int BorderWidth = 5;
    bool Flip = false;       // "翻转效果"
    int FlipDirection = 0;   // direction list index
};

class TStampComposer {
public:
    explicit TStampComposer(TStampLayerList &Layers);

    TStampLayerList &Layers;

    // ---- the window's state ----
    int Mode = 0; // 0 and 10 watermark modes, others doodle modes
    bool TextPageShown = false;
    TStampLook Look;
    TTextLayerDescriptor TextSettings;
    QStringList FontList; // families of the font list
    QString TypedText;    // the text box
    // The decorated picture and its file, for the name tokens of texts.
    QString PictureFile;
    const TGraphic *Picture = nullptr;
    QStringList StampList;
    int StampIndex = -1;
    TRememberedLayer PictureRecord;
    TRememberedLayer TextRecord;
    QString lsFn;
    bool FirstWatermark = true;
    bool FirstText = true;
    bool Composing = false;
    int LastBitmapWidth = 0;
    int LastBitmapHeight = 0;
    int SizeSliderPos = 100;
    int FontSizeBox = 0;
    // Show the current layer in the controls (Look is already updated).
    std::function<void()> OnShowLayer;
    // The view's mouse mode: moving, sizing and turning while a stamp is current.
    std::function<void(bool LayerMouse)> OnMouseMode;

    bool IsDoodleMode() const { return Mode != 0 && Mode != 10; }
    // Stamp layers that count as something added (not empty texts).
    int CountedStamps() const;

    // A picture file (with its mask beside it, ignored when missing) as a
    // picture layer; an untouched current stamp is replaced. False, layers as
    // they were, when the file does not load.
    bool AddPictureLayer(const QString &File, const QString &MaskFile);
    // The drawn text for a typed text: its name tokens expanded, the
    // placeholder when that gives nothing.
    QString DrawnTextFor(const QString &Typed) const;
    // "添加新的文字" (ssAddText) or "修改" (ssEdit) with the text box's text.
    void StoreText(TStampSender Sender);
    void RenderTextLayer(TStampSender Sender, const QString &DrawnText, bool RebuildOnly);
    void ApplyLayerSettings(bool Edit);
    void ApplyLayerEffect(bool Tint);
    void RebuildLayer();
    void BtnResetClick(TStampSender Sender);
    void PlaceLayer(int Where);
    // The flip controls changed.
    void FlipChanged();
    // The size slider settled at a position; a size typed into the font size box.
    void SizeSliderChanged(int Pos);
    void FontSizeTyped(int Size);
    // Composes the layers into Picture. True: the window closes with OK.
    // False: a message was shown and the window stays open with its layers
    // (nothing added, or the picture could not be composed).
    bool BtnOKClick(TBitmap &Picture);

    // The controls show the current layer.
    void ShowLayer();

private:
    void TakeLook(TStampLayer &L) const;
    static void TakeRecord(TStampLayer &L, const TRememberedLayer &R);
    void Remember(const TStampLayer &L, TRememberedLayer &R) const;
    bool SelectedIsLsFn() const;
    void SetRecordSize(TStampLayer &L, const TRememberedLayer &R, bool Position);
};
