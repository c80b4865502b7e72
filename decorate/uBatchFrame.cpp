#include "decorate/uBatchFrame.h"

#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <string>

namespace {

AnsiString FlagText(bool Value) { return Value ? "-1" : "0"; }

AnsiString NumberText(int32_t Value) { return AnsiString(std::to_string(Value)); }

} // namespace

AnsiString FormatFrameAction(const TFrameProperty &Property)
{
    QString Ini = Property.FrameFile;
    Ini.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString Names = AnsiQuotedStr(QStringLiteral("Name=") + Property.FrameName, QLatin1Char('"')) + ',' +
                          AnsiQuotedStr(QStringLiteral("ini=") + Ini, QLatin1Char('"'));
    const AnsiString Rest = ",frmType=" + NumberText(Property.FrameKind) +
                            ",frmCls=" + NumberText(Property.ClassIndex) + ",FrmIdx=" + NumberText(Property.ItemIndex) +
                            ",KeepS=" + FlagText(Property.KeepSize) + ",KeepFrm=" + FlagText(Property.KeepFrameRatio) +
                            ",Trans=" + FlagText(Property.TransparentFrame) + ",Du=" + NumberText(Property.Transparency) +
                            ",fClr=" + ColorToString(Property.FillColor) + ",Filter=" + NumberText(Property.FillMode);
    return PathToStoredText(QStringLiteral("t=%1,").arg(FrameActionType) + Names + AnsiToWide(Rest));
}

void ReadFrameAction(const TActionValue &Value, TFrameProperty &Property)
{
    auto Number = [&](const char *Key) { return StrToIntDef(Trim(WideToAnsi(Value(Key))), 0); };
    Property.FrameName = Value("Name").left(TFrameProperty::FrameNameMax);
    // The whole relative path: a shortened one names no frame.
    Property.FrameFile = Value("ini").replace(QLatin1Char('\\'), QLatin1Char('/'));
    Property.FrameKind = Number("frmType");
    Property.ClassIndex = Number("frmCls");
    Property.ItemIndex = Number("frmIdx");
    Property.KeepSize = Number("KeepS") != 0;
    Property.KeepFrameRatio = Number("KeepFrm") != 0;
    Property.TransparentFrame = Number("Trans") != 0;
    Property.Transparency = Number("Du");
    try {
        Property.FillColor = StringToColor(Trim(WideToAnsi(Value("fClr"))));
    } catch (const std::exception &) {
        Property.FillColor = clWhite;
    }
    Property.FillMode = Number("Filter");
}

bool ParseFrameAction(const AnsiString &Line, TFrameProperty &Property)
{
    // A line in stored form: its items are UTF-8 behind the mark.
    const bool Utf8 = IsUtf8PathText(Line);
    TStringList Items;
    Items.SetCommaText(Utf8 ? Line.substr(5) : Line);
    if (StrToIntDef(Trim(Items.Values("t")), -1) != FrameActionType)
        return false;
    ReadFrameAction(
        [&](const AnsiString &Key) {
            const AnsiString V = Items.Values(Key);
            return Utf8 ? QString::fromUtf8(V.data(), qsizetype(V.size())) : AnsiToWide(V);
        },
        Property);
    return true;
}

bool ApplyBatchFrame(TBitmap &Bitmap, const QString &FrameFile)
{
    FrameComposeState.Batch = true;
    switch (FrameProperty.FrameKind) {
    case fkPhotoFrame:
    case fkBigHeadFrame:
        return ComposePhotoFrame(Bitmap, Bitmap, FrameFile);
    case fkTornEdge:
        return ComposeTornEdge(Bitmap, Bitmap, FrameFile);
    default:
        return false;
    }
}
