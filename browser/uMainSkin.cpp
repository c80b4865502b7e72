// Skins of the main window: choosing and loading one, the skin menus, and the
// colours of the controls the style sheet does not reach.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZySkin.h"
#include "platform/forms/Named.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QWidget>

TColor SkinPanelColor = 0xDFDBDB;

namespace {

// The panel colour (and the text colour when given) on one control. A style
// sheet of the control's own, since the skin's sheet would override a palette.
void SetSchemeColours(QWidget *W, TColor Back, const TColor *Text)
{
    if (!W || W->objectName().isEmpty())
        return;
    W->setAttribute(Qt::WA_StyledBackground, true);
    QString Rule = QStringLiteral("background-color: %1;").arg(TColorToQColor(Back).name());
    if (Text)
        Rule += QStringLiteral(" color: %1;").arg(TColorToQColor(*Text).name());
    // Lists that show their items in an inner view colour that view too.
    W->setStyleSheet(QStringLiteral("#%1, #%1 QAbstractScrollArea { %2 }").arg(W->objectName(), Rule));
}

} // namespace

QString TfmMain::SkinFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("SkinQ/");
}

QStringList TfmMain::ListSkinNames()
{
    QStringList Names;
    for (const QFileInfo &Info :
         QDir(SkinFolder()).entryInfoList({QStringLiteral("*.skn")}, QDir::Files | QDir::Readable, QDir::Unsorted))
        if (Info.suffix().compare(QLatin1String("skn"), Qt::CaseInsensitive) == 0)
            Names << Info.completeBaseName();
    Names.sort(Qt::CaseInsensitive);
    return Names;
}

QString TfmMain::SkinFile(const QString &Name)
{
    const QString File = SkinFolder() + Name + QStringLiteral(".skn");
    if (Name.isEmpty() || !QFileInfo(File).isFile())
        return SkinFolder() + QStringLiteral("default.dskn");
    return File;
}

void TfmMain::LoadSkin(const QString &Name)
{
    OvixConfig.Skin2 = Name;
    const QString File = SkinFile(Name);
    if (Name.isEmpty() || File != SkinFolder() + Name + QStringLiteral(".skn"))
        OvixConfig.Skin2.clear();
    // A file that holds no skin leaves the current one in place.
    if (!bsSD.LoadFromFile(File))
        return;
    SetSkinData(&bsSD);
    ApplyApplicationSkin(bsSD);
}

void TfmMain::BuildSkinMenu(QMenu *Menu, QAction *DefaultItem)
{
    if (!Menu)
        return;
    if (Menu->actions().size() < 4) {
        QActionGroup *Group = DefaultItem ? DefaultItem->actionGroup() : nullptr;
        for (const QString &Name : ListSkinNames()) {
            QAction *Item = Menu->addAction(Name);
            Item->setToolTip(Name);
            Item->setStatusTip(Name);
            Item->setCheckable(true);
            if (Group)
                Group->addAction(Item);
            connect(Item, &QAction::triggered, this, [this, Item] { MenuDefSkinClick(Item); });
        }
    }
    const QList<QAction *> Items = Menu->actions();
    if (!OvixConfig.Skin2.isEmpty()) {
        for (int i = 3; i < Items.size(); ++i)
            if (Items[i]->statusTip() == OvixConfig.Skin2) {
                Items[i]->setChecked(true);
                return;
            }
        OvixConfig.Skin2.clear();
    }
    if (DefaultItem)
        DefaultItem->setChecked(true);
}

void TfmMain::MenuDefSkinClick(QAction *Sender)
{
    if (!Sender)
        return;
    // A radio item is checked by the click itself: compare with the skin in use.
    const QString Name = Sender->statusTip();
    if (Name == OvixConfig.Skin2)
        return;
    ChooseSkin(Name);
}

void TfmMain::ChooseSkin(const QString &Name)
{
    {
        TmhQuickIni Ini(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
        Ini.WriteWideString("Browser", "Skin2", Name);
    }
    LoadSkin(Name);
    ApplyColorScheme();
}

void TfmMain::CreateSkinMenus()
{
    auto Build = [this](QMenu *Parent, const char *MenuName, const char *GetName, const char *DefName,
                        QMenu *&Menu, QAction *&DefItem) {
        Menu = Named(Parent->addMenu(QStringLiteral("更换皮肤")), MenuName);
        QAction *Get = Named(Menu->addAction(QStringLiteral("获取皮肤")), GetName);
        ::SetTag(Get, 104);
        connect(Get, &QAction::triggered, this, [this, Get] { MenuCommendClick(Get); });
        DefItem = Named(Menu->addAction(QStringLiteral("默认皮肤")), DefName);
        DefItem->setCheckable(true);
        DefItem->setChecked(true);
        auto *Group = new QActionGroup(Menu);
        Group->addAction(DefItem);
        connect(DefItem, &QAction::triggered, this, [this, Item = DefItem] { MenuDefSkinClick(Item); });
        Menu->addSeparator();
    };
    Build(MenuTool, "MenuSkins", "N83", "MenuDefSkin", MenuSkins, MenuDefSkin);
    connect(MenuTool, &QMenu::aboutToShow, this, [this] { BuildSkinMenu(MenuSkins, MenuDefSkin); });
    // The settings menu's skins, then the folder moves and the options.
    Build(PopupMenu2, "NSkins", "N33", "NDefSkin", NSkins, NDefSkin);
    PopupMenu2->addSeparator();
    auto Item = [this](const char *Name, const QString &Caption, int Tag) {
        QAction *A = Named(PopupMenu2->addAction(Caption), Name);
        ::SetTag(A, Tag);
        return A;
    };
    QAction *MoveDb = Item("NPopMoveDbCache", QStringLiteral("迁移数据库和缓冲区"), 3);
    QAction *MoveFav = Item("NPopMoveFavorite", QStringLiteral("迁移收藏夹"), 2);
    for (QAction *A : {MoveDb, MoveFav})
        connect(A, &QAction::triggered, this, [this, A] { MenuMoveAlbumFolderClick(A); });
    PopupMenu2->addSeparator();
    QAction *Options = Item("NPopSetup", QStringLiteral("选项(&O)..."), 0);
    connect(Options, &QAction::triggered, this, [this, Options] { ShowOptionsDialog(GetTag(Options)); });
}

void TfmMain::ApplyColorScheme()
{
    OvixConfig.TextColor = bsSD.CheckBoxText.isValid()
                               ? QRgbToTColor(bsSD.CheckBoxText.rgb())
                               : QRgbToTColor(cbSXFileReadOnly->palette().color(QPalette::WindowText).rgb());
    GetSkinPanelColors(SkinPanelColor, OvixConfig.ThumbBackColor, OvixConfig.ThumbLineColor);
    const TColor Text = OvixConfig.TextColor;
    if (MyFileLB) {
        // Kept as the list's colour too: lists that borrow it (the save dialog's) match.
        MyFileLB->SetColor(SkinPanelColor);
        MyFileLB->Colors.CompressedTextColor = Text;
        MyFileLB->Colors.FolderTextColor = Text;
        MyFileLB->Colors.FileTextColor = Text;
    }
    for (QWidget *W : std::initializer_list<QWidget *>{MyFileLB, VET, VETComboBox, VETFavorite, VETSystem, GridExif})
        SetSchemeColours(W, SkinPanelColor, &Text);
    for (QWidget *W : std::initializer_list<QWidget *>{lvWebAlbumFolder, PanelView, FrameImageView1})
        SetSchemeColours(W, SkinPanelColor, nullptr);
    if (MyFileLB)
        MyFileLB->update();
    if (ApplyViewColors)
        ApplyViewColors(SkinPanelColor, Text);
}
