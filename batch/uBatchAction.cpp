#include "batch/uBatchAction.h"

#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "platform/classes/SmallFile.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/files/CommitSaveFile.h"
#include "platform/files/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString ColorText(TColor Color)
{
    return AnsiToWide(ColorToString(Color));
}

bool TryColor(const QString &Text, TColor &Color)
{
    try {
        Color = StringToColor(WideToAnsi(Text.trimmed()));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int FieldInt(const QStringList &Fields, int Index, int Default = 0)
{
    return Index < Fields.size() ? ParseActionInt(Fields[Index], Default) : Default;
}

QString Flag(bool On)
{
    return On ? QStringLiteral("1") : QStringLiteral("0");
}

// "%s%s" of the writers: the display text and its end marker, or nothing.
QString PrefixPart(bool WithPrefix, const QString &Prefix)
{
    return WithPrefix ? Prefix + QLatin1String(ActionPrefixEnd) : QString();
}

} // namespace

// ---- line syntax ----

QString EncodeActionLineBreaks(const QString &Text)
{
    QString Result = Text;
    Result.replace(CrLf, QLatin1String(ActionLineBreak));
    return Result;
}

QString DecodeActionLineBreaks(const QString &Text)
{
    QString Result = Text;
    Result.replace(QLatin1String(ActionLineBreak), CrLf);
    return Result;
}

QString EscapeActionMinus(const QString &Text)
{
    QString Result = Text;
    Result.replace(QStringLiteral("--"), QStringLiteral("-~."));
    Result.replace(QStringLiteral("/-"), QStringLiteral("/~."));
    return Result;
}

bool TryParseActionInt(const QString &Text, int &Value)
{
    QString T = Text;
    T.replace(QStringLiteral("~."), QStringLiteral("-"));
    T.replace(QLatin1Char('~'), QLatin1Char('-'));
    return TryStrToInt(T.trimmed(), Value);
}

int ParseActionInt(const QString &Text, int Default)
{
    int Value;
    return TryParseActionInt(Text, Value) ? Value : Default;
}

QStringList SplitActionFields(const QString &Value, QChar Separator)
{
    return EscapeActionMinus(Value).split(Separator);
}

QString QuoteActionItem(const QString &Key, const QString &Value)
{
    QString Item = Key + QLatin1Char('=') + Value;
    Item.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + Item + QLatin1Char('"');
}

QString ActionDisplayPrefix(const QString &Line)
{
    const int End = Line.indexOf(QLatin1String(ActionPrefixEnd));
    if (End < 0)
        return QString();
    const QString Before = Line.left(End);
    return Before.contains(QLatin1Char('=')) ? QString() : Before;
}

QString StripActionPrefix(const QString &Line)
{
    const int End = Line.indexOf(QLatin1String(ActionPrefixEnd));
    if (End < 0 || Line.left(End).contains(QLatin1Char('=')))
        return Line;
    return Line.mid(End + int(qstrlen(ActionPrefixEnd)));
}

QStringList SplitActionList(const QString &ActionText)
{
    QStringList Result;
    QString Text = ActionText.trimmed();
    Text.replace(CrLf, QStringLiteral("\n"));
    for (const QString &Line : Text.split(QLatin1Char('\n'))) {
        const QString Action = StripActionPrefix(Line.trimmed());
        if (!Action.isEmpty())
            Result.append(Action);
    }
    return Result;
}

TBatchActionLine::TBatchActionLine(const QString &Line)
{
    Prefix = ActionDisplayPrefix(Line);
    TWideStringList Items;
    Items.SetCommaText(StripActionPrefix(Line));
    for (int i = 0; i < Items.Count(); ++i) {
        const QString &Item = Items[i];
        const int Eq = Item.indexOf(QLatin1Char('='));
        Keys.append(Eq < 0 ? Item : Item.left(Eq));
        Values.append(Eq < 0 ? QString() : Item.mid(Eq + 1));
    }
}

bool TBatchActionLine::Has(const QString &Key) const
{
    for (const QString &K : Keys)
        if (K.compare(Key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TBatchActionLine::Value(const QString &Key) const
{
    for (int i = 0; i < Keys.size(); ++i)
        if (Keys[i].compare(Key, Qt::CaseInsensitive) == 0)
            return Values[i];
    return QString();
}

int TBatchActionLine::Type() const
{
    return IntValue(QStringLiteral("t"), -1);
}

int TBatchActionLine::IntValue(const QString &Key, int Default) const
{
    return StrToIntDef(Value(Key).trimmed(), Default);
}

bool TBatchActionLine::TryIntValue(const QString &Key, int &Result) const
{
    return Has(Key) && TryStrToInt(Value(Key).trimmed(), Result);
}

// ---- action types ----

bool IsCorrectionAction(int Type)
{
    return (Type >= 31 && Type <= 38) || (Type >= 51 && Type <= 55) || Type == 57;
}

namespace {
const char *const ConvertNames[] = {"BMP", "JPEG", "GIF", "PNG", "TIF", "TGA", "PCX",
                                    "PBM", "PGM",  "PPM", "ICO", "WMF", "EMF"};
const char *const ConvertExts[] = {".bmp", ".jpg", ".gif", ".png", ".tif", ".tga", ".pcx",
                                   ".pbm", ".pgm", ".ppm", ".ico", ".wmf", ".emf"};
} // namespace

QString ConvertTypeExtension(int Type)
{
    return Type >= 0 && Type <= 12 ? QString::fromLatin1(ConvertExts[Type]) : QString();
}

QString ConvertTypeName(int Type)
{
    return Type >= 0 && Type <= 12 ? QString::fromLatin1(ConvertNames[Type]) : QString();
}

QString TResizeAction::SideName(int Side)
{
    switch (Side) {
    case 0: return QStringLiteral("长边");
    case 1: return QStringLiteral("短边");
    case 2: return QStringLiteral("宽度");
    case 3: return QStringLiteral("高度");
    }
    return QString();
}

QString TResizeAction::Format() const
{
    const QString T = QStringLiteral("t=%1").arg(Type);
    QString Line;
    switch (Size) {
    case 0:
        Line = PrefixPart(WithPrefix, SideName(B) + QString::number(A)) + T +
               QStringLiteral(",Size=0,px=%1/%2").arg(A).arg(B);
        break;
    case 1:
        Line = PrefixPart(WithPrefix, QString::number(A) + QLatin1Char('%')) + T +
               QStringLiteral(",Size=1,px=%1").arg(A);
        break;
    default:
        Line = PrefixPart(WithPrefix, QStringLiteral("%1*%2").arg(A).arg(B)) + T +
               QStringLiteral(",Size=%1,px=%2/%3").arg(Size).arg(A).arg(B);
        break;
    }
    if (SaveQty >= 0)
        Line += QStringLiteral(",SaveQty=%1").arg(SaveQty);
    if (Limit)
        Line += QStringLiteral(",LimitSize=%1,LimitQty=%2").arg(LimitSize).arg(LimitQty);
    if (SaveExif >= 0)
        Line += QStringLiteral(",SaveExif=%1").arg(SaveExif);
    return Line;
}

bool TResizeAction::Parse(const TBatchActionLine &Line)
{
    Type = Line.Type();
    WithPrefix = !Line.Prefix.isEmpty();
    if (!Line.TryIntValue(QStringLiteral("Size"), Size))
        return false;
    const QString Px = Line.Value(QStringLiteral("px"));
    if (Size == 1) {
        A = StrToIntDef(Px.trimmed(), 0);
        B = 0;
    } else {
        const int Slash = Px.indexOf(QLatin1Char('/'));
        A = StrToIntDef((Slash < 0 ? Px : Px.left(Slash)).trimmed(), 0);
        B = Slash < 0 ? 0 : StrToIntDef(Px.mid(Slash + 1).trimmed(), 0);
    }
    SaveQty = Line.Has(QStringLiteral("SaveQty")) ? Line.IntValue(QStringLiteral("SaveQty"), 0) : -1;
    Limit = Line.Has(QStringLiteral("LimitSize"));
    LimitSize = Line.IntValue(QStringLiteral("LimitSize"), 0);
    LimitQty = Line.IntValue(QStringLiteral("LimitQty"), 0);
    SaveExif = Line.Has(QStringLiteral("SaveExif")) ? Line.IntValue(QStringLiteral("SaveExif"), 0) : -1;
    return true;
}

QString TConvertAction::Format() const
{
    return PrefixPart(WithPrefix, ConvertTypeName(Type)) + QStringLiteral("t=2,Type=%1").arg(Type);
}

bool TConvertAction::Parse(const TBatchActionLine &Line)
{
    WithPrefix = !Line.Prefix.isEmpty();
    return Line.TryIntValue(QStringLiteral("Type"), Type);
}

QString TRotateAction::TypeName(int Type)
{
    switch (Type) {
    case 0: return QStringLiteral("左旋90°");
    case 1: return QStringLiteral("180°");
    case 2: return QStringLiteral("右旋90°");
    case 3: return QStringLiteral("左右翻转");
    case 4: return QStringLiteral("上下翻转");
    }
    return QString();
}

QString TRotateAction::Format() const
{
    return PrefixPart(WithPrefix, TypeName(Type)) + QStringLiteral("t=3,Type=%1,UnLoss=%2").arg(Type).arg(UnLoss);
}

bool TRotateAction::Parse(const TBatchActionLine &Line)
{
    WithPrefix = !Line.Prefix.isEmpty();
    UnLoss = Line.IntValue(QStringLiteral("UnLoss"), 0);
    return Line.TryIntValue(QStringLiteral("Type"), Type);
}

QString TTextAction::Format() const
{
    QString Style = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9/")
                        .arg(Flag(Smooth))
                        .arg(Align)
                        .arg(Flag(Bold))
                        .arg(Flag(Italic))
                        .arg(Flag(Underline))
                        .arg(Flag(StrikeOut))
                        .arg(Transparency)
                        .arg(Rotation)
                        .arg(Flag(Hollow));
    Style += Flag(Shadow);
    if (Shadow)
        Style += QStringLiteral("-%1-%2-%3").arg(ShadowDx).arg(ShadowDy).arg(ColorText(ShadowColor));
    return QStringLiteral("t=4,") + QuoteActionItem(QStringLiteral("Word"), EncodeActionLineBreaks(Word)) +
           QStringLiteral(",Pos=%1/%2/%3/%4,SrcW=%5,").arg(Cell).arg(OffsetX).arg(OffsetY).arg(SizeMode).arg(SrcW) +
           QuoteActionItem(QStringLiteral("Font"),
                           FontName + QLatin1Char('/') + QString::number(FontSize) + QLatin1Char('/') + ColorText(FontColor)) +
           QLatin1Char(',') + QuoteActionItem(QStringLiteral("FontStyle"), Style);
}

bool TTextAction::Parse(const TBatchActionLine &Line)
{
    // Free text is read as written; only packed numbers are unescaped.
    Word = DecodeActionLineBreaks(Line.Value(QStringLiteral("Word")));
    const QStringList Pos = SplitActionFields(Line.Value(QStringLiteral("Pos")), QLatin1Char('/'));
    Cell = FieldInt(Pos, 0);
    OffsetX = FieldInt(Pos, 1);
    OffsetY = FieldInt(Pos, 2);
    SizeMode = FieldInt(Pos, 3);
    SrcW = Line.IntValue(QStringLiteral("SrcW"), 0);
    // Font: name/size/colour; the name may hold "/", so the last two fields
    // are taken from the right.
    const QString Font = Line.Value(QStringLiteral("Font"));
    const int Last = Font.lastIndexOf(QLatin1Char('/'));
    const int Middle = Last > 0 ? Font.lastIndexOf(QLatin1Char('/'), Last - 1) : -1;
    if (Middle >= 0) {
        FontName = Font.left(Middle);
        FontSize = StrToIntDef(Font.mid(Middle + 1, Last - Middle - 1).trimmed(), 24);
        if (!TryColor(Font.mid(Last + 1), FontColor))
            FontColor = clBlack;
    } else {
        FontName = Font;
        FontSize = 24;
    }
    const QStringList Style = SplitActionFields(Line.Value(QStringLiteral("FontStyle")), QLatin1Char('/'));
    Smooth = FieldInt(Style, 0) == 1;
    Align = FieldInt(Style, 1);
    Bold = FieldInt(Style, 2) == 1;
    Italic = FieldInt(Style, 3) == 1;
    Underline = FieldInt(Style, 4) == 1;
    StrikeOut = FieldInt(Style, 5) == 1;
    Transparency = FieldInt(Style, 6);
    Rotation = FieldInt(Style, 7);
    Hollow = FieldInt(Style, 8) == 1;
    const QStringList Shade = Style.size() > 9 ? Style[9].split(QLatin1Char('-')) : QStringList();
    Shadow = FieldInt(Shade, 0) == 1;
    ShadowDx = FieldInt(Shade, 1);
    ShadowDy = FieldInt(Shade, 2);
    if (Shade.size() < 4 || !TryColor(Shade[3], ShadowColor))
        ShadowColor = clBlack;
    return true;
}

QString TWatermarkAction::Format() const
{
    return QStringLiteral("t=5,") + QuoteActionItem(QStringLiteral("File"), File) +
           QStringLiteral(",SrcW=%1,Attr=%2/%3/%4/%5/%6,")
               .arg(SrcW)
               .arg(SizeMode)
               .arg(Percent)
               .arg(Cell)
               .arg(OffsetX)
               .arg(OffsetY) +
           QStringLiteral("Eff=%1/%2/%3/%4-%5/%6-%7-%8-%9/")
               .arg(BlendMode)
               .arg(Transparency)
               .arg(Rotation)
               .arg(Flag(FlipOn))
               .arg(FlipKind)
               .arg(Flag(ShadowOn))
               .arg(ShadowDx)
               .arg(ShadowDy)
               .arg(ColorText(ShadowColor)) +
           QStringLiteral("%1-%2").arg(Flag(KeyOn)).arg(ColorText(KeyColor));
}

bool TWatermarkAction::Parse(const TBatchActionLine &Line)
{
    File = Line.Value(QStringLiteral("File"));
    SrcW = Line.IntValue(QStringLiteral("SrcW"), 0);
    const QStringList Attr = SplitActionFields(Line.Value(QStringLiteral("Attr")), QLatin1Char('/'));
    SizeMode = FieldInt(Attr, 0);
    Percent = FieldInt(Attr, 1);
    Cell = FieldInt(Attr, 2);
    OffsetX = FieldInt(Attr, 3);
    OffsetY = FieldInt(Attr, 4);
    const QStringList Eff = SplitActionFields(Line.Value(QStringLiteral("Eff")), QLatin1Char('/'));
    BlendMode = FieldInt(Eff, 0);
    Transparency = FieldInt(Eff, 1);
    Rotation = FieldInt(Eff, 2);
    const QStringList Flip = Eff.size() > 3 ? Eff[3].split(QLatin1Char('-')) : QStringList();
    FlipOn = FieldInt(Flip, 0) == 1;
    FlipKind = FieldInt(Flip, 1);
    const QStringList Shade = Eff.size() > 4 ? Eff[4].split(QLatin1Char('-')) : QStringList();
    ShadowOn = FieldInt(Shade, 0) == 1;
    ShadowDx = FieldInt(Shade, 1);
    ShadowDy = FieldInt(Shade, 2);
    if (Shade.size() < 4 || !TryColor(Shade[3], ShadowColor))
        ShadowColor = clBlack;
    const QStringList Key = Eff.size() > 5 ? Eff[5].split(QLatin1Char('-')) : QStringList();
    KeyOn = FieldInt(Key, 0) == 1;
    if (Key.size() < 2 || !TryColor(Key[1], KeyColor))
        KeyColor = clWhite;
    return true;
}

QString TSizeLimitAction::Format() const
{
    return PrefixPart(WithPrefix, QStringLiteral("%1KB").arg(LimitSize)) +
           QStringLiteral("t=7,LimitSize=%1,LimitQty=%2").arg(LimitSize).arg(LimitQty);
}

bool TSizeLimitAction::Parse(const TBatchActionLine &Line)
{
    WithPrefix = !Line.Prefix.isEmpty();
    LimitSize = Line.IntValue(QStringLiteral("LimitSize"), 0);
    LimitQty = Line.IntValue(QStringLiteral("LimitQty"), 0);
    return true;
}

QString TCropAction::Format() const
{
    return QStringLiteral("t=8,w=%1,h=%2").arg(W).arg(H);
}

bool TCropAction::Parse(const TBatchActionLine &Line)
{
    return Line.TryIntValue(QStringLiteral("w"), W) && Line.TryIntValue(QStringLiteral("h"), H);
}

QString TWhiteBalanceAction::ModeName(int WB)
{
    switch (WB) {
    case 0: return QStringLiteral("自动白平衡");
    case 1: return QStringLiteral("自动白平衡++");
    case 2: return QStringLiteral("指定白平衡");
    }
    return QString();
}

QString TWhiteBalanceAction::Format() const
{
    return PrefixPart(WithPrefix, ModeName(WB)) + QStringLiteral("t=56,WB=%1,Clr=%2").arg(WB).arg(ColorText(Clr));
}

bool TWhiteBalanceAction::Parse(const TBatchActionLine &Line)
{
    WithPrefix = !Line.Prefix.isEmpty();
    if (!TryColor(Line.Value(QStringLiteral("Clr")), Clr))
        Clr = clWhite;
    return Line.TryIntValue(QStringLiteral("WB"), WB);
}

QString FormatCorrectionAction(int Type)
{
    return QStringLiteral("t=%1").arg(Type);
}

// ---- schemes ----

bool ParseSchemeLine(const QString &Line, TBatchSchemeRow &Row)
{
    const QString T = Line.trimmed();
    const int S1 = T.indexOf(QLatin1Char('/'));
    const int S2 = S1 < 0 ? -1 : T.indexOf(QLatin1Char('/'), S1 + 1);
    const int S3 = S2 < 0 ? -1 : T.indexOf(QLatin1Char('/'), S2 + 1);
    if (S3 < 0)
        return false;
    const QString Ticked = T.left(S1), Caption = T.mid(S1 + 1, S2 - S1 - 1),
                  Type = T.mid(S2 + 1, S3 - S2 - 1), Action = T.mid(S3 + 1);
    if (Ticked.isEmpty() || Caption.isEmpty() || Type.isEmpty() || Action.isEmpty())
        return false;
    Row.Ticked = Ticked == QLatin1String("1");
    Row.Caption = Caption;
    Row.TypeText = Type;
    Row.Action = Action;
    return true;
}

QString FormatSchemeLine(const TBatchSchemeRow &Row)
{
    return (Row.Ticked ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('/') + Row.Caption +
           QLatin1Char('/') + Row.TypeText + QLatin1Char('/') + Row.Action;
}

QList<TBatchSchemeRow> LoadSchemeRows(const QString &FileName, QString *Error)
{
    QList<TBatchSchemeRow> Rows;
    QByteArray Bytes;
    // A scheme is a few lines of actions.
    if (const int Failed = ReadSmallFile(FileName, 4 * 1024 * 1024, Bytes)) {
        if (Error)
            *Error = FileReadErrorText(Failed);
        return Rows;
    }
    for (QByteArray Stored : Bytes.split('\n')) {
        if (Stored.endsWith('\r'))
            Stored.chop(1);
        // A line GBK cannot hold is kept in UTF-8 behind its mark.
        const QString Line = StoredTextToPath(Stored.toStdString());
        TBatchSchemeRow Row;
        if (ParseSchemeLine(Line, Row))
            Rows.append(Row);
    }
    return Rows;
}

bool SaveSchemeRows(const QString &FileName, const QList<TBatchSchemeRow> &Rows)
{
    if (Rows.isEmpty())
        return false;
    AnsiString Bytes;
    for (const TBatchSchemeRow &Row : Rows)
        Bytes += PathToStoredText(FormatSchemeLine(Row)) + "\r\n";
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    if (F.write(Bytes.data(), qint64(Bytes.size())) != qint64(Bytes.size())) {
        F.cancelWriting();
        return false;
    }
    return CommitSaveFile(F);
}

QString LoadSchemeActions(const QString &SchemeFile)
{
    return SchemeActions(LoadSchemeRows(SchemeFile));
}

QString SchemeActions(const QList<TBatchSchemeRow> &Rows)
{
    QString Result;
    for (const TBatchSchemeRow &Row : Rows)
        if (Row.Ticked)
            Result += Row.Action + CrLf;
    return Result.trimmed();
}

QStringList ListSchemes(const QString &BatchFolder)
{
    QStringList Result;
    const QFileInfoList Entries =
        QDir(BatchFolder).entryInfoList({QStringLiteral("*.ovcbat"), QStringLiteral("*.ovcbatu")}, QDir::Files,
                                        QDir::Name);
    for (const QFileInfo &Info : Entries) {
        const QString Base = Info.completeBaseName();
        if (Base == QString::fromUtf8(LastSchemeBaseName))
            continue;
        const QString Ext = Info.suffix().toLower();
        if (Ext == QLatin1String("ovcbat"))
            Result.append(Base + QStringLiteral("/系统"));
        else if (Ext == QLatin1String("ovcbatu"))
            Result.append(Base + QStringLiteral("/用户"));
    }
    return Result;
}

QString SchemeEntryToFileName(const QString &Entry)
{
    const int Slash = Entry.lastIndexOf(QLatin1Char('/'));
    const QString Name = Slash < 0 ? Entry : Entry.left(Slash);
    const QString Kind = Slash < 0 ? QString() : Entry.mid(Slash + 1);
    return Name + (Kind == QStringLiteral("用户") ? QStringLiteral(".ovcbatu") : QStringLiteral(".ovcbat"));
}
