#include "effects/uEffSkin.h"

#include "dialogs/uDllSkin.h"
#include "effects/uEffLibState.h"

namespace OvixEff {

QString &SkinFile()
{
    static QString File;
    return File;
}

void LoadSkinSetting()
{
    SkinFile() = ChooseSkinFile(EffHostFolder());
}

TColor GetSkinPanelColor(const TSkinData &SkinData)
{
    QRgb Pixel = 0;
    int R = 14670811 & 0xFF, G = (14670811 >> 8) & 0xFF, B = (14670811 >> 16) & 0xFF;
    if (SkinData.ElementCentrePixel(QStringLiteral("panel"), Pixel)) {
        R = qRed(Pixel);
        G = qGreen(Pixel);
        B = qBlue(Pixel);
    }
    return (R + G + B) / 3 >= 128 ? 1052688 : 15790320;
}

void ApplyEffSkin(QWidget *Form, TSkinData &SkinData)
{
    LoadSkinSetting();
    SkinData.LoadFromFile(SkinFile());
    SetFormFontColor(Form, OvixEff::GetSkinPanelColor(SkinData));
}

} // namespace OvixEff
