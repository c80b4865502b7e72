#include "decorate/uStampLayer.h"
#include "core/uZyWideLib.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <string>

void TStampLayer::SetRotation(double Degrees)
{
    Rotation = std::fmod(Degrees, 360.0) == 0 ? 0.0 : Degrees;
}

// ---- text field ----

const QString StampTextSeparator = QStringLiteral("\r~\n");
const QString StampTextPlaceholder = QStringLiteral("请输入文字");

QString JoinStampText(const QString &Typed, const QString &Drawn)
{
    return Typed + StampTextSeparator + Drawn;
}

QString StampTypedText(const QString &Field)
{
    const int At = Field.indexOf(StampTextSeparator);
    return At < 0 ? Field : Field.left(At);
}

QString StampDrawnText(const QString &Field)
{
    const int At = Field.indexOf(StampTextSeparator);
    return At < 0 ? QString() : Field.mid(At + StampTextSeparator.size());
}

bool IsPlaceholderLayer(const TStampLayer &Layer)
{
    return Layer.IsText() && StampTypedText(Layer.Source).isEmpty();
}

// ---- descriptor ----

namespace {

AnsiString BoolText(bool Value)
{
    return Value ? "-1" : "0";
}

AnsiString Quoted(const AnsiString &Text)
{
    AnsiString R = "\"";
    for (char C : Text) {
        R += C;
        if (C == '"')
            R += '"';
    }
    return R + "\"";
}

int IntField(const AnsiString &Text, int Default)
{
    return StrToIntDef(Trim(Text), Default);
}

bool BoolField(const AnsiString &Text, bool Default)
{
    const AnsiString T = Trim(Text);
    int V = 0;
    if (TryStrToInt(T, V))
        return V != 0;
    if (SameText(T, "True"))
        return true;
    if (SameText(T, "False"))
        return false;
    return Default;
}

TColor ColorField(const AnsiString &Text, TColor Default)
{
    try {
        return StringToColor(Trim(Text));
    } catch (const std::exception &) {
        return Default;
    }
}

} // namespace

AnsiString FormatTextDescriptor(const TTextLayerDescriptor &D)
{
    const bool Texture = D.ArtText && D.ArtStyle == 1;
    const bool Spray = D.ArtText && D.ArtStyle == 2;
    AnsiString R;
    R += std::to_string(D.FontIndex) + ",";
    R += ColorToString(D.TextColor) + ",";
    R += BoolText(D.Bold) + "," + BoolText(D.Italic) + "," + BoolText(D.Underline) + "," +
         BoolText(D.StrikeOut) + ",";
    R += std::to_string(D.Alignment) + ",";
    R += BoolText(D.Hollow) + "," + BoolText(D.ArtText) + ",";
    R += std::to_string(D.ArtStyle) + "," + std::to_string(D.GradientDirection) + ",";
    R += ColorToString(D.GradientStart) + "," + ColorToString(D.GradientEnd) + ",";
    R += Quoted(Texture ? PathToStoredText(D.TextureFile) : AnsiString()) + ",";
    R += std::to_string(Spray ? D.SprayStrength : 0);
    return R;
}

bool ParseTextDescriptor(const AnsiString &Text, TTextLayerDescriptor &D)
{
    TStringList Fields;
    Fields.SetCommaText(Text);
    if (Fields.Count() < 15)
        return false;
    const TTextLayerDescriptor Def;
    D.FontIndex = IntField(Fields[0], Def.FontIndex);
    D.TextColor = ColorField(Fields[1], Def.TextColor);
    D.Bold = BoolField(Fields[2], false);
    D.Italic = BoolField(Fields[3], false);
    D.Underline = BoolField(Fields[4], false);
    D.StrikeOut = BoolField(Fields[5], false);
    D.Alignment = IntField(Fields[6], 0);
    D.Hollow = BoolField(Fields[7], false);
    D.ArtText = BoolField(Fields[8], false);
    D.ArtStyle = IntField(Fields[9], 0);
    D.GradientDirection = IntField(Fields[10], 0);
    D.GradientStart = ColorField(Fields[11], Def.GradientStart);
    D.GradientEnd = ColorField(Fields[12], Def.GradientEnd);
    D.TextureFile = StoredTextToPath(Fields[13]);
    D.SprayStrength = IntField(Fields[14], 0);
    return true;
}

// ---- stamp list ----

QString StampListFileName()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("brStamp.ovct");
}

QStringList LoadStampList(const QString &FileName)
{
    QStringList R;
    if (!QFileInfo::exists(FileName))
        return R;
    TStringList Lines;
    try {
        Lines.LoadFromFile(FileName);
    } catch (const std::exception &) {
        return R;
    }
    for (int I = 0; I < Lines.Count() && R.size() < StampListMax; ++I) {
        QString Path = StoredTextToPath(Lines[I]);
        Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!Path.isEmpty() && QFileInfo(Path).isFile())
            R << Path;
    }
    return R;
}

bool SaveStampList(const QString &FileName, const QStringList &List)
{
    TStringList Lines;
    // Names GBK cannot hold are kept in UTF-8 behind their mark.
    for (const QString &Path : List)
        Lines.Add(PathToStoredText(Path));
    try {
        Lines.SaveToFile(FileName);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

int AddToStampList(QStringList &List, const QString &File)
{
    for (int I = 0; I < List.size(); ++I)
        if (List[I].compare(File, Qt::CaseInsensitive) == 0)
            return I;
    List.prepend(File);
    return 0;
}

QStringList FilterScreenFonts(const QStringList &Families)
{
    static const QString Excluded = QStringLiteral(
        "BookShelf Symbol 7|Estrangelo Edessa|Gautami|Latha|Mangal|Marlett|MS Reference Specialty|MV Boli|Raavi|"
        "Shruti|Symbol|System|Tunga|Webdings|Wingdings|Wingdings 2|Wingdings 3|宋体-PUA|");
    QStringList Result;
    for (const QString &Name : Families)
        if (!Name.startsWith(QLatin1Char('@')) && !Excluded.contains(Name + QLatin1Char('|')))
            Result << Name;
    return Result;
}

QString StampMaskFileName(const QString &File)
{
    const int Slash = std::max(File.lastIndexOf(QLatin1Char('/')), File.lastIndexOf(QLatin1Char('\\')));
    const int Dot = File.lastIndexOf(QLatin1Char('.'));
    const QString Stem = Dot > Slash ? File.left(Dot) : File;
    return Stem + QStringLiteral("_mask.jpg");
}

// ---- remembered layers ----

namespace {

constexpr const char *Section = "AddStamp";

AnsiString Key(bool Text, const char *Name)
{
    return Text ? AnsiString("Font") + Name : AnsiString(Name);
}

} // namespace

void ReadRememberedLayer(TmhQuickIni &Ini, bool T, TRememberedLayer &R)
{
    const TRememberedLayer Def;
    R.Rotation = Ini.ReadInteger(Section, Key(T, "lsRotate"), 0);
    R.WidthShare = Ini.ReadFloat(Section, Key(T, "lsW"), Def.WidthShare);
    R.ScaleX = Ini.ReadFloat(Section, Key(T, "LyrScaleW"), Def.ScaleX);
    R.ScaleY = Ini.ReadFloat(Section, Key(T, "LyrScaleH"), Def.ScaleY);
    R.Transparency = Ini.ReadInteger(Section, Key(T, "lsTrans"), Def.Transparency);
    R.Operation = Ini.ReadInteger(Section, Key(T, "lsOperation"), Def.Operation);
    R.PictureWidth = Ini.ReadInteger(Section, Key(T, "OldImgW"), Def.PictureWidth);
    R.PosX = Ini.ReadInteger(Section, Key(T, "lsPosX"), Def.PosX);
    R.PosY = Ini.ReadInteger(Section, Key(T, "lsPosY"), Def.PosY);
    R.Effect = Ini.ReadInteger(Section, Key(T, "lsBorderEff"), Def.Effect);
    R.ShadowRadius = Ini.ReadInteger(Section, Key(T, "lsRadius"), Def.ShadowRadius);
    R.Flip = Ini.ReadInteger(Section, Key(T, "lsHV"), Def.Flip);
    R.ShadowX = Ini.ReadInteger(Section, Key(T, "lsShdX"), Def.ShadowX);
    R.ShadowY = Ini.ReadInteger(Section, Key(T, "lsShdY"), Def.ShadowY);
    R.BorderWidth = Ini.ReadInteger(Section, Key(T, "lsBorderW"), Def.BorderWidth);
    R.ShadowColor = ColorField(Ini.ReadString(Section, Key(T, "lsShdClr"), "clBlack"), clBlack);
    R.BorderColor = ColorField(Ini.ReadString(Section, Key(T, "lsBorderClr"), "clWhite"), clWhite);
}

void WriteRememberedLayer(TmhQuickIni &Ini, bool T, const TRememberedLayer &R)
{
    Ini.WriteInteger(Section, Key(T, "lsRotate"), int32_t(std::nearbyint(R.Rotation)));
    Ini.WriteFloat(Section, Key(T, "lsW"), R.WidthShare);
    Ini.WriteFloat(Section, Key(T, "LyrScaleW"), R.ScaleX);
    Ini.WriteFloat(Section, Key(T, "LyrScaleH"), R.ScaleY);
    Ini.WriteInteger(Section, Key(T, "lsTrans"), R.Transparency);
    Ini.WriteInteger(Section, Key(T, "lsOperation"), R.Operation);
    Ini.WriteInteger(Section, Key(T, "OldImgW"), R.PictureWidth);
    Ini.WriteInteger(Section, Key(T, "lsPosX"), R.PosX);
    Ini.WriteInteger(Section, Key(T, "lsPosY"), R.PosY);
    Ini.WriteInteger(Section, Key(T, "lsBorderEff"), R.Effect);
    Ini.WriteInteger(Section, Key(T, "lsRadius"), R.ShadowRadius);
    Ini.WriteInteger(Section, Key(T, "lsHV"), R.Flip);
    Ini.WriteInteger(Section, Key(T, "lsShdX"), R.ShadowX);
    Ini.WriteInteger(Section, Key(T, "lsShdY"), R.ShadowY);
    Ini.WriteInteger(Section, Key(T, "lsBorderW"), R.BorderWidth);
    Ini.WriteString(Section, Key(T, "lsShdClr"), ColorToString(R.ShadowColor));
    Ini.WriteString(Section, Key(T, "lsBorderClr"), ColorToString(R.BorderColor));
}

// ---- character codes ----

AnsiString EncodeCharCodes(const QString &Text)
{
    AnsiString R;
    for (QChar C : Text)
        R += "#" + std::to_string(int(C.unicode()));
    return R;
}

QString DecodeCharCodes(const AnsiString &Codes)
{
    QString R;
    size_t At = Codes.find('#');
    while (At != AnsiString::npos) {
        const size_t Next = Codes.find('#', At + 1);
        const AnsiString Item = Codes.substr(At + 1, Next == AnsiString::npos ? AnsiString::npos : Next - At - 1);
        int V = 0;
        if (TryStrToInt(Item, V) && V >= 1 && V <= 0xFFFF)
            R += QChar(char16_t(V));
        At = Next;
    }
    return R;
}

QString ReadStampMemoWord(TmhQuickIni &Ini)
{
    const AnsiString Old = Ini.ReadString("AddWord", "MemoWord", "");
    if (!Old.empty()) {
        QString Text = AnsiToWide(Old);
        Text.replace(QStringLiteral(">`^"), QStringLiteral("\r\n"));
        Ini.WriteString("AddWord", "MemoWord", "");
        return Text;
    }
    return DecodeCharCodes(Ini.ReadString("AddWord", "MemoWord1", ""));
}

void WriteStampMemoWord(TmhQuickIni &Ini, const QString &Text)
{
    Ini.WriteString("AddWord", "MemoWord1", EncodeCharCodes(Text));
}
