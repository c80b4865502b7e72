#include "core/ui/uZySkin.h"

#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace {
TSkinData *ProgramSkin = nullptr;
} // namespace

TColor SkinLabelColor = clBlack;

const TSkinControl *TSkinData::GetControlByName(const QString &Name) const
{
    for (const TSkinControl &C : Controls)
        if (C.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &C;
    return nullptr;
}

bool TSkinData::ElementCentrePixel(const QString &Element, QRgb &Pixel) const
{
    const TSkinControl *C = GetControlByName(Element);
    if (!C)
        return false;
    const QImage &Picture = C->Picture.isNull() ? MainPicture : C->Picture;
    const QRect &R = C->ClientRect;
    const QPoint Centre(R.left() + R.width() / 2, R.top() + R.height() / 2);
    if (!Picture.valid(Centre))
        return false;
    Pixel = Picture.pixel(Centre);
    return true;
}

bool TSkinData::LoadFromFile(const QString &SkinFile)
{
    FileName = SkinFile;
    return QFileInfo(SkinFile).isFile();
}

void SetSkinData(TSkinData *SkinData)
{
    ProgramSkin = SkinData;
}

TSkinData *GetSkinData()
{
    return ProgramSkin;
}

void ApplySkin(QWidget *SkinForm, bool RecolourLabels)
{
    if (!SkinForm)
        return;
    if (ProgramSkin && !ProgramSkin->StyleSheet.isEmpty())
        SkinForm->setStyleSheet(ProgramSkin->StyleSheet);
    if (!RecolourLabels)
        return;
    const QColor Colour = TColorToQColor(SkinLabelColor);
    for (QLabel *Label : SkinForm->findChildren<QLabel *>()) {
        QPalette P = Label->palette();
        P.setColor(QPalette::WindowText, Colour);
        Label->setPalette(P);
    }
}

void GetSkinPanelColors(TColor &Base, TColor &Light, TColor &Contrast)
{
    Base = 0xDFDBDB;
    QRgb Pixel = 0;
    if (ProgramSkin && ProgramSkin->ElementCentrePixel(QStringLiteral("panel"), Pixel))
        Base = QRgbToTColor(Pixel);
    const int R = GetRValue(Base), G = GetGValue(Base), B = GetBValue(Base);
    Light = RGB(std::min(R + 15, 255), std::min(G + 15, 255), std::min(B + 15, 255));
    const int D = (R + G + B) / 3 > 80 ? -15 : 30;
    Contrast = RGB((R + D) & 0xFF, (G + D) & 0xFF, (B + D) & 0xFF);
}
