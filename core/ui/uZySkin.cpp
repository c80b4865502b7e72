#include "core/ui/uZySkin.h"
#include "platform/classes/SmallFile.h"
#include "platform/classes/Streams.h"
#include "platform/files/FileErrors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {
TSkinData *ProgramSkin = nullptr;

QColor Mix(const QColor &A, const QColor &B)
{
    return QColor((A.red() + B.red()) / 2, (A.green() + B.green()) / 2, (A.blue() + B.blue()) / 2);
}

// A whole palette from the roles a skin names: the bevel shades follow its
// button and window colours, disabled text lies halfway to its background.
QPalette SkinPalette(const std::vector<std::pair<QPalette::ColorRole, QColor>> &Colours)
{
    QPalette Standard = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    auto Given = [&](QPalette::ColorRole Role, const QColor &Otherwise) {
        for (const auto &[R, C] : Colours)
            if (R == Role)
                return C;
        return Otherwise;
    };
    const QColor Window = Given(QPalette::Window, Standard.color(QPalette::Window));
    const QColor Button = Given(QPalette::Button, Window);
    QPalette P(Button, Window);
    const QColor WindowText = Given(QPalette::WindowText, Standard.color(QPalette::WindowText));
    const QColor Base = Given(QPalette::Base, Standard.color(QPalette::Base));
    const QColor Text = Given(QPalette::Text, WindowText);
    const QColor ButtonText = Given(QPalette::ButtonText, WindowText);
    P.setColor(QPalette::WindowText, WindowText);
    P.setColor(QPalette::Base, Base);
    P.setColor(QPalette::AlternateBase, Mix(Base, Window));
    P.setColor(QPalette::Text, Text);
    P.setColor(QPalette::ButtonText, ButtonText);
    P.setColor(QPalette::ToolTipBase, Base);
    P.setColor(QPalette::ToolTipText, Text);
    P.setColor(QPalette::PlaceholderText, Mix(Text, Base));
    P.setColor(QPalette::Highlight, Given(QPalette::Highlight, Standard.color(QPalette::Highlight)));
    P.setColor(QPalette::HighlightedText, Given(QPalette::HighlightedText, Standard.color(QPalette::HighlightedText)));
    P.setColor(QPalette::Disabled, QPalette::WindowText, Mix(WindowText, Window));
    P.setColor(QPalette::Disabled, QPalette::Text, Mix(Text, Base));
    P.setColor(QPalette::Disabled, QPalette::ButtonText, Mix(ButtonText, Button));
    return P;
}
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

namespace {

// Skins are small; anything bigger is not one of ours.
constexpr int64_t SkinFileLimit = 1024 * 1024;
constexpr int64_t PanelFileLimit = 16 * 1024 * 1024;

} // namespace

bool TSkinData::LoadFromFile(const QString &SkinFile)
{
    QByteArray Bytes;
    if (const int Error = ReadSmallFile(SkinFile, SkinFileLimit, Bytes)) {
        LoadError = QStringLiteral("无法读取皮肤：") + FileReadErrorText(Error);
        return false;
    }
    const QString Text = QString::fromUtf8(Bytes);
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    LoadError = QStringLiteral("无法读取皮肤：不是皮肤文件");
    if (Lines.isEmpty() || Lines.first().trimmed() != QLatin1String("[OvixSkin]"))
        return false;
    const QDir Folder = QFileInfo(SkinFile).absoluteDir();
    QString Sheet, PanelName;
    QColor CheckText;
    // Palette roles by their header key.
    static const std::pair<const char *, QPalette::ColorRole> Roles[] = {
        {"Window", QPalette::Window},       {"WindowText", QPalette::WindowText},
        {"Base", QPalette::Base},           {"Text", QPalette::Text},
        {"Button", QPalette::Button},       {"ButtonText", QPalette::ButtonText},
        {"Highlight", QPalette::Highlight}, {"HighlightedText", QPalette::HighlightedText}};
    std::vector<std::pair<QPalette::ColorRole, QColor>> Colours;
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
        else
            for (const auto &[Name, Role] : Roles)
                if (Key.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0 && QColor::fromString(Value).isValid())
                    Colours.emplace_back(Role, QColor::fromString(Value));
    }
    if (Sheet.trimmed().isEmpty() && PanelName.isEmpty())
        return false;
    std::vector<TSkinControl> NewControls;
    // The panel picture lies beside the skin: a bare file name, never a path.
    if (!PanelName.isEmpty() && !PanelName.contains(QLatin1Char('/')) && !PanelName.contains(QLatin1Char('\\')) &&
        PanelName != QLatin1String("..")) {
        QByteArray PanelBytes;
        QImage Panel;
        if (ReadSmallFile(Folder.filePath(PanelName), PanelFileLimit, PanelBytes) == 0)
            Panel.loadFromData(PanelBytes);
        if (!Panel.isNull())
            NewControls.push_back({QStringLiteral("panel"), Panel, Panel.rect()});
    }
    // Style sheets name their pictures relative to the skin folder.
    Sheet.replace(QLatin1String("%SKINDIR%"), Folder.absolutePath());
    StyleSheet = Sheet;
    MainPicture = QImage();
    Controls = std::move(NewControls);
    CheckBoxText = CheckText;
    HasPalette = !Colours.empty();
    Palette = SkinPalette(Colours);
    FileName = SkinFile;
    LoadError.clear();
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

void ApplyApplicationSkin(const TSkinData &SkinData)
{
    if (!qApp)
        return;
    const QPalette Palette = SkinData.HasPalette ? SkinData.Palette : QApplication::style()->standardPalette();
    // The same look again (a skin put on before the windows were made) restyles nothing.
    if (qApp->styleSheet() == SkinData.StyleSheet && QApplication::palette() == Palette)
        return;
    QApplication::setPalette(Palette);
    qApp->setStyleSheet(SkinData.StyleSheet);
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
