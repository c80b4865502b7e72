#include "core/uZyConfig.h"

#include "platform/rtl/AnsiString.h"

TOvixConfig OvixConfig;
TBrowseOptions BrowseOptions;
TUpdateConfig UpdateConfig;
TMyViewContent MyViewContent;
TActiveWallPaper ActiveWallPaper;
int WheelAct = 2;
int DblAct = 3;
int ClickAct = 0;
QRect MainRect;
QRect ViewRect;
int ViewPicture = 5;

bool ParseRectText(const AnsiString &Text, QRect &Rect)
{
    Rect = QRect();
    const QStringList Fields = AnsiToWide(Text).split(QLatin1Char(','));
    if (Fields.size() != 4)
        return false;
    int Values[4];
    for (int I = 0; I < 4; ++I) {
        bool Ok = false;
        Values[I] = Fields[I].trimmed().toInt(&Ok);
        if (!Ok)
            return false;
    }
    Rect = QRect(Values[0], Values[1], Values[2], Values[3]);
    return Values[2] != 0 && Values[3] != 0;
}

AnsiString RectToText(const QRect &Rect)
{
    return WideToAnsi(QStringLiteral("%1,%2,%3,%4").arg(Rect.x()).arg(Rect.y()).arg(Rect.width()).arg(Rect.height()));
}
