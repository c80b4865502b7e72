// Skin helpers: panel colours from the skin, labels recoloured on request.
#include "core/ui/uZySkin.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
struct SkinScope {
    ~SkinScope() { SetSkinData(nullptr); }
};
} // namespace

TEST(Skin, PanelColoursWithoutAndWithPanelElement)
{
    SkinScope Restore;
    TColor Base, Light, Contrast;
    SetSkinData(nullptr);
    GetSkinPanelColors(Base, Light, Contrast);
    EXPECT_EQ(Base, 0xDFDBDB);
    EXPECT_EQ(Light, 0xEEEAEA);
    EXPECT_EQ(Contrast, 0xD0CCCC);

    // A skin without a "panel" element gives the same.
    TSkinData Skin;
    Skin.Controls.push_back({QStringLiteral("button"), QImage(), QRect(0, 0, 4, 4)});
    SetSkinData(&Skin);
    GetSkinPanelColors(Base, Light, Contrast);
    EXPECT_EQ(Base, 0xDFDBDB);

    // The centre pixel of the element's client rectangle in its own picture;
    // the corners differ so a wrong pixel shows.
    QImage Panel(10, 10, QImage::Format_RGB32);
    Panel.fill(Qt::white);
    Panel.setPixel(6, 5, qRgb(0, 0, 0));
    Skin.Controls.push_back({QStringLiteral("panel"), Panel, QRect(2, 2, 8, 6)});
    GetSkinPanelColors(Base, Light, Contrast);
    EXPECT_EQ(Base, RGB(0, 0, 0));
    EXPECT_EQ(Light, RGB(15, 15, 15));
    EXPECT_EQ(Contrast, RGB(30, 30, 30));

    // No picture of its own: the skin's main picture; bright colours saturate
    // in Light and lose 15 in Contrast.
    QImage Main(10, 10, QImage::Format_RGB32);
    Main.fill(qRgb(250, 100, 90));
    Skin.MainPicture = Main;
    Skin.Controls.back().Picture = QImage();
    GetSkinPanelColors(Base, Light, Contrast);
    EXPECT_EQ(Base, RGB(250, 100, 90));
    EXPECT_EQ(Light, RGB(255, 115, 105));
    EXPECT_EQ(Contrast, RGB(235, 85, 75));
}

TEST(Skin, ApplySkinRecoloursLabelsOnlyWhenAsked)
{
    SkinScope Restore;
    TSkinData Skin;
    Skin.StyleSheet = QStringLiteral("QWidget { background: #102030; }");
    SetSkinData(&Skin);
    const TColor Saved = SkinLabelColor;
    SkinLabelColor = RGB(200, 10, 20);
    QWidget Form;
    auto *Label = new QLabel(QStringLiteral("文字"), &Form);
    const QColor Before = Label->palette().color(QPalette::WindowText);

    ApplySkin(&Form, false);
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), Before);
    EXPECT_EQ(Form.styleSheet(), Skin.StyleSheet);

    ApplySkin(&Form, true);
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(200, 10, 20));
    SkinLabelColor = Saved;
}

TEST(Skin, SmallControlsKeepTheirMembers)
{
    TComboBoxZy Box;
    EXPECT_TRUE(Box.Complete);
    EXPECT_EQ(Box.MinLengthComplete, 0);
    EXPECT_FALSE(Box.OnComplete);
}
