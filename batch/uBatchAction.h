#pragma once
// Batch action lines and scheme files.
//
// An action line is a comma text of key=value items whose first item is
// "t=<type>", optionally led by a display text and "$#,". Free-text values
// (file names, text templates, font and frame names) are written quoted with
// doubled quotes; a text template keeps its line breaks as ">`^". Packed
// numeric values split at "/" or "-"; a minus sign right after a separator is
// escaped to "~." before they are split.
//
// Scheme files ("Batch/*.ovcbat", "*.ovcbatu", "上次处理方案.ovcbath") are GBK
// text, one row per line: ticked/caption/type/action. A row GBK cannot hold (a
// text or name in another script) is kept in the stored form of core/uZyWideLib.h.
//
// Everything here is plain data: thread-safe as long as each object belongs
// to one thread.
#include "platform/graphics/Graphics.h"

#include <QList>
#include <QString>
#include <QStringList>

// ---- line syntax ----

// The line-break marker of text templates.
inline constexpr const char *ActionLineBreak = ">`^";
// The marker that ends a display text.
inline constexpr const char *ActionPrefixEnd = "$#,";

// CR LF <-> the line-break marker.
QString EncodeActionLineBreaks(const QString &Text);
QString DecodeActionLineBreaks(const QString &Text);
// "--" -> "-~." and "/-" -> "/~.", left to right.
QString EscapeActionMinus(const QString &Text);
// "~." and then "~" read as "-", then the integer; Default when unreadable.
int ParseActionInt(const QString &Text, int Default = 0);
bool TryParseActionInt(const QString &Text, int &Value);
// The value escaped and split at Separator.
QStringList SplitActionFields(const QString &Value, QChar Separator);
// The item "Key=Value" in quotes, inner quotes doubled.
QString QuoteActionItem(const QString &Key, const QString &Value);

// The display text of a line: the text before its first "$#," when that text
// holds no "=" (an item's value may carry "$#," too). Empty when none.
QString ActionDisplayPrefix(const QString &Line);
// The line without its display text.
QString StripActionPrefix(const QString &Line);
// An action list (lines separated by CR LF, or LF) trimmed and split into
// its lines, each without its own display text; blank lines are dropped.
QStringList SplitActionList(const QString &ActionText);

// One parsed line: its items in order, looked up by key without regard to
// case (the first match). A missing key reads as "".
class TBatchActionLine {
public:
    TBatchActionLine() = default;
    explicit TBatchActionLine(const QString &Line);

    QString Prefix;  // display text, "" when none
    QStringList Keys;
    QStringList Values;

    bool Has(const QString &Key) const;
    QString Value(const QString &Key) const;
    // The "t" item as an integer; -1 when missing or unreadable.
    int Type() const;
    // A plain decimal value; Default when missing or unreadable.
    int IntValue(const QString &Key, int Default) const;
    // A plain decimal value; false when missing or unreadable.
    bool TryIntValue(const QString &Key, int &Value) const;
};

// ---- action types ----

enum TBatchActionType : int {
    batResize = 1,
    batResizePreset = 101,
    batConvert = 2,
    batRotate = 3,
    batText = 4,
    batWatermark = 5,
    batFrame = 6,
    batSizeLimit = 7,
    batCrop = 8,
    batWhiteBalance = 56,
};
// 31-38, 51-55 and 57: corrections without settings.
bool IsCorrectionAction(int Type);

// Convert targets: ".bmp" .. ".emf" for Type 0 .. 12, "" otherwise; display
// names "BMP" .. "EMF".
QString ConvertTypeExtension(int Type);
QString ConvertTypeName(int Type);

// t 1 and 101.
struct TResizeAction {
    int Type = batResize;
    int Size = 0;      // 0 limit a side, 1 percentage, 2 exact size
    int A = 0, B = 0;  // px: a/b (Size 0: count/side; Size 1: a only; Size 2: width/height)
    int SaveQty = -1;  // -1: not written
    bool Limit = false;
    int LimitSize = 0, LimitQty = 0;
    int SaveExif = -1; // -1: not written
    bool WithPrefix = true;

    // Side name of Size 0: "长边", "短边", "宽度", "高度".
    static QString SideName(int Side);
    QString Format() const;
    // False when Size is missing or not a number.
    bool Parse(const TBatchActionLine &Line);
};

// t 2.
struct TConvertAction {
    int Type = 1;
    bool WithPrefix = true;
    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// t 3.
struct TRotateAction {
    int Type = 0;  // 0 left 90, 1 180, 2 right 90, 3 mirror, 4 flip
    int UnLoss = 0;
    bool WithPrefix = true;
    static QString TypeName(int Type);
    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// t 4.
struct TTextAction {
    QString Word;  // the template with CR LF
    int Cell = 0, OffsetX = 0, OffsetY = 0, SizeMode = 0;
    int SrcW = 0;
    QString FontName;
    int FontSize = 24;
    TColor FontColor = clBlack;
    bool Smooth = true;
    int Align = 0;  // 0 left, 1 centre, 2 right, 3 and 4 vertical columns
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int Transparency = 0;
    int Rotation = 0;
    bool Hollow = false;
    bool Shadow = false;
    int ShadowDx = 0, ShadowDy = 0;
    TColor ShadowColor = clBlack;

    QString Format() const;
    // Unreadable numbers read as 0 (the font size as 24).
    bool Parse(const TBatchActionLine &Line);
};

// t 5.
struct TWatermarkAction {
    QString File;
    int SrcW = 0;
    int SizeMode = 0, Percent = 100, Cell = 0, OffsetX = 0, OffsetY = 0;
    int BlendMode = 0, Transparency = 0, Rotation = 0;
    bool FlipOn = false;
    int FlipKind = 0;
    bool ShadowOn = false;
    int ShadowDx = 0, ShadowDy = 0;
    TColor ShadowColor = clBlack;
    bool KeyOn = false;
    TColor KeyColor = clWhite;

    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// t 6: read and written by the decoration tools (uBatchFrameStep.h).

// t 7.
struct TSizeLimitAction {
    int LimitSize = 100, LimitQty = 70;
    bool WithPrefix = true;
    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// t 8.
struct TCropAction {
    int W = 0, H = 0;
    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// t 56.
struct TWhiteBalanceAction {
    int WB = 0;  // 0 automatic, 1 stronger, 2 by Clr
    TColor Clr = clWhite;
    bool WithPrefix = true;
    static QString ModeName(int WB);
    QString Format() const;
    bool Parse(const TBatchActionLine &Line);
};

// Corrections: "t=%d".
QString FormatCorrectionAction(int Type);

// ---- schemes ----

struct TBatchSchemeRow {
    bool Ticked = true;
    QString Caption;
    QString TypeText;  // the action's type number as written
    QString Action;    // without display text
};

// A trimmed line split at its first three "/"; false when a field is empty.
bool ParseSchemeLine(const QString &Line, TBatchSchemeRow &Row);
QString FormatSchemeLine(const TBatchSchemeRow &Row);
// The valid rows of a scheme file (GBK), read through one checked open; empty
// when it cannot be read, with the reason in words (FileReadErrorText) in Error.
QList<TBatchSchemeRow> LoadSchemeRows(const QString &FileName, QString *Error = nullptr);
// Writes the rows (GBK, CR LF after each line) through a temporary file; an
// empty list writes nothing. False when nothing was written.
bool SaveSchemeRows(const QString &FileName, const QList<TBatchSchemeRow> &Rows);
// The actions of the ticked rows, each followed by CR LF, all trimmed; ""
// when the file cannot be read.
QString LoadSchemeActions(const QString &SchemeFile);
// The same of rows already read.
QString SchemeActions(const QList<TBatchSchemeRow> &Rows);

// The file of the last combined run and of the default scheme.
inline constexpr const char *LastSchemeBaseName = "上次处理方案";
inline constexpr const char *DefaultSchemeFileName = "缺省方案.ovcbat";
// "name/系统" for "*.ovcbat" and "name/用户" for "*.ovcbatu" files of the
// folder, by file name; the last-run file and folders are never listed.
QStringList ListSchemes(const QString &BatchFolder);
// A list entry back into its file name: "name.ovcbatu" after "/用户",
// otherwise "name.ovcbat".
QString SchemeEntryToFileName(const QString &Entry);
