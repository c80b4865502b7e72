#pragma once
// Stamp and text layers of the stamp tool: the layer record, the text field of
// a text layer, the text-layer descriptor, the stamp list "brStamp.ovct", the
// remembered look of the last watermark and text, and the character-code form
// of the typed text in the settings file.
//
// Plain data and file rules: no widgets, main thread (the records are the
// stamp window's own).
#include "platform/graphics/Graphics.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

class TmhQuickIni;

// Resample filters a layer is drawn with at another size (TResampleFilter values).
enum : uint8_t { slfHermite = 2, slfBSpline = 4, slfLanczos3 = 5 };

// One layer of the layer view. Layer 0 is the picture being decorated; layers
// 1 to n are stamps, drawn in list order.
struct TStampLayer {
    // ---- what the layer view draws ----
    TPxBitmap Bitmap; // px24RGB with an alpha channel (255 opaque)
    int PosX = 0;     // top-left corner of the box before rotation, picture pixels
    int PosY = 0;
    int Width = 0; // display size; 0 the bitmap's own
    int Height = 0;
    double Rotation = 0; // degrees, counter-clockwise about the rotation centre
    double CenterX = 0.5;
    double CenterY = 0.5;
    int Transparency = 255; // opacity of the whole layer
    uint8_t Operation = 0;  // 0 normal; 1 to 25 a blend mode
    uint8_t ResampleFilter = slfHermite;
    bool Clipped = true; // nothing drawn outside the picture
    bool Visible = true;

    // ---- the program's own fields ----
    int32_t Kind = 0;               // 1 text layer, 0 picture layer
    QString Source;                 // picture file, or the text field
    AnsiString MaskOrDescriptor;    // mask file, or the text-layer descriptor
    int LastWidth = 0;              // display size after the last size change
    int LastHeight = 0;
    int32_t Effect = 0; // 0 none, 1 soft shadow, 2 border, 3 border with glow
    int32_t Flip = 0;   // 0 none, 1 left-right, 2 top-bottom (already in the bitmap)
    int32_t ShadowRadius = 5;
    int32_t ShadowX = 5;
    int32_t ShadowY = 5;
    int32_t BorderWidth = 5;
    TColor ShadowColor = clBlack;
    TColor BorderColor = clWhite;
    int32_t RenderSize = 150; // text layers: font size of the drawn bitmap
    bool Touched = false;

    // The view's drawing of the bitmap; dropped whenever the bitmap changes.
    mutable QImage Cache;

    int DisplayWidth() const { return Width > 0 ? Width : Bitmap.Width(); }
    int DisplayHeight() const { return Height > 0 ? Height : Bitmap.Height(); }
    // A whole multiple of 360 is kept as exactly 0.
    void SetRotation(double Degrees);
    bool IsText() const { return Kind == 1; }
};

// ---- the text field: typed text + "\r~\n" + drawn text ----

extern const QString StampTextSeparator;
// Drawn in place of an empty text.
extern const QString StampTextPlaceholder;

QString JoinStampText(const QString &Typed, const QString &Drawn);
// Everything before the first separator, and everything after it (the whole
// field and an empty drawn text when there is no separator).
QString StampTypedText(const QString &Field);
QString StampDrawnText(const QString &Field);
// A text layer whose typed text is empty: dropped at composing, not counted.
bool IsPlaceholderLayer(const TStampLayer &Layer);

// ---- the text-layer descriptor ----

struct TTextLayerDescriptor {
    int32_t FontIndex = 0;
    TColor TextColor = clBlack;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int32_t Alignment = 0; // 0 left, 1 centre, 2 right, 3 columns from the left, 4 from the right
    bool Hollow = false;
    bool ArtText = false;
    int32_t ArtStyle = 0;          // 0 gradient, 1 texture, 2 spray
    int32_t GradientDirection = 0; // 0 .. 5
    TColor GradientStart = clFuchsia;
    TColor GradientEnd = TColor(0xFF8000);
    QString TextureFile;      // written only with art text in texture style
    int32_t SprayStrength = 0; // written only with art text in spray style

    bool Vertical() const { return Alignment == 3 || Alignment == 4; }
};

// The fifteen comma-separated fields; the texture path is quoted with any
// double quote in it doubled, so it reads back whole.
AnsiString FormatTextDescriptor(const TTextLayerDescriptor &Descriptor);
// Reads the fields by position (comma text); missing or unreadable fields keep
// their defaults. False for a text with fewer than fifteen fields.
bool ParseTextDescriptor(const AnsiString &Text, TTextLayerDescriptor &Descriptor);

// ---- the stamp list ----

constexpr int StampListMax = 20;
// "brStamp.ovct" in the program folder.
QString StampListFileName();
// One path a line; files that no longer exist are dropped, then all after the
// 20th. A missing file gives an empty list.
QStringList LoadStampList(const QString &FileName);
// The whole list, CR LF after each line, replacing the file safely. False
// when it cannot be written.
bool SaveStampList(const QString &FileName, const QStringList &List);
// Inserts File first unless it is listed already (letter case ignored);
// returns its index in the list.
int AddToStampList(QStringList &List, const QString &File);
// The mask beside a picture: star.png -> star_mask.jpg.
QString StampMaskFileName(const QString &File);

// ---- font lists of the text tools ----

// The screen's font families without the vertical-writing ones (a leading
// "@") and the symbol and script fonts the text tools leave out.
QStringList FilterScreenFonts(const QStringList &Families);

// ---- remembered layer settings ----

constexpr int NoRememberedPlace = -10000;
constexpr int CentreRememberedSize = -10001; // text record only

struct TRememberedLayer {
    double Rotation = 0;
    double WidthShare = 1;
    double ScaleX = 1;
    double ScaleY = 1;
    int32_t Transparency = 255;
    int32_t Operation = 0;
    int32_t PictureWidth = 800;
    int32_t PosX = NoRememberedPlace;
    int32_t PosY = NoRememberedPlace;
    int32_t Effect = 0;
    int32_t ShadowRadius = 5;
    int32_t Flip = 0;
    int32_t ShadowX = 5;
    int32_t ShadowY = 5;
    int32_t BorderWidth = 5;
    TColor ShadowColor = clBlack;
    TColor BorderColor = clWhite;
};

// Section [AddStamp]; the text record's keys carry the prefix "Font".
void ReadRememberedLayer(TmhQuickIni &Ini, bool TextRecord, TRememberedLayer &Record);
void WriteRememberedLayer(TmhQuickIni &Ini, bool TextRecord, const TRememberedLayer &Record);

// ---- typed text in the settings file ----

// "#" and the decimal value of every UTF-16 code unit: AB -> #65#66.
AnsiString EncodeCharCodes(const QString &Text);
// Text before the first "#" is ignored; an item that is no number or below 1 adds nothing.
QString DecodeCharCodes(const AnsiString &Codes);
// [AddWord]: the older key MemoWord (line breaks as ">`^") when it is not
// empty, which is then emptied; otherwise MemoWord1.
QString ReadStampMemoWord(TmhQuickIni &Ini);
void WriteStampMemoWord(TmhQuickIni &Ini, const QString &Text);
