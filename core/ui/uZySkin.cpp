#include "core/ui/uZySkin.h"

#include <QDir>
#include <QFile>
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
    QFile File(SkinFile);
    // Skins are small; anything bigger is not one of ours.
    if (!File.open(QIODevice::ReadOnly) || File.size() > 1024 * 1024)
        return false;
    const QString Text = QString::fromUtf8(File.readAll());
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    if (Lines.isEmpty() || Lines.first().trimmed() != QLatin1String("[OvixSkin]"))
        return false;
    const QDir Folder = QFileInfo(SkinFile).absoluteDir();
    QString Sheet, PanelName;
    QColor CheckText;
    bool InStyle = false;
    for (int i = 1; i < Lines.size(); ++i) {
        const QString Line = Lines[i];
        if (InStyle) {
            Sheet += Line + QLatin1Char('\n');
            continue;
        }
        const QString T = Line.trimmed();
        if (T == QLatin1String("[Style]")) {
            InStyle = true;
            continue;
        }
        const int Eq = T.indexOf(QLatin1Char('='));
        if (T.startsWith(QLatin1Char(';')) || Eq <= 0)
            continue;
        const QString Key = T.left(Eq).trimmed(), Value = T.mid(Eq + 1).trimmed();
        if (Key.compare(QLatin1String("Panel"), Qt::CaseInsensitive) == 0)
            PanelName = Value;
        else if (Key.compare(QLatin1String("CheckBoxText"), Qt::CaseInsensitive) == 0)
            CheckText = QColor::fromString(Value);
    }
    if (Sheet.trimmed().isEmpty() && PanelName.isEmpty())
        return false;
    std::vector<TSkinControl> NewControls;
    // The panel picture lies beside the skin: a bare file name, never a path.
    if (!PanelName.isEmpty() && !PanelName.contains(QLatin1Char('/')) && !PanelName.contains(QLatin1Char('\\')) &&
        PanelName != QLatin1String("..")) {
        QImage Panel(Folder.filePath(PanelName));
        if (!Panel.isNull())
            NewControls.push_back({QStringLiteral("panel"), Panel, Panel.rect()});
    }
    // Style sheets name their pictures relative to the skin folder.
    Sheet.replace(QLatin1String("%SKINDIR%"), Folder.absolutePath());
    StyleSheet = Sheet;
    MainPicture = QImage();
    Controls = std::move(NewControls);
    CheckBoxText = CheckText;
    FileName = SkinFile;
    return true;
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
