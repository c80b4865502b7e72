// TfmView: the two popup menus, the settings, the skins, the external
// programs and the links to the main program, the updater and OvixLib.
#include "quickview/uViewBanner.h"
#include "quickview/uViewMain.h"
#include "quickview/uThrMsg.h"

#include "core/mhQuickIni.h"
#include "core/uServiceConfig.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyMessageLib.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "core/ui/uZyMsgBox.h"
#include "quickview/uViewLib.h"

#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

using namespace QView;

namespace {

constexpr int MaxPrograms = 5;
// The skins' "panel" colour when the skin names none (BGR 14670811).
const QColor DefaultPanelColor(0xDB, 0xDB, 0xDF);

AnsiString A(const char *Text) { return AnsiString(Text); }

QString OpenFilterText()
{
    static const char *const Entries[] = {
        "所有图片 (*.*)",
        "Windows位图(*.bmp;*.dib;*.rle)",
        "JPEG图形(*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.thm;*.tbi)",
        "JPEG 2000(*.jp2;*.jpx;*.jpk;*.j2k;*.jpc;*.j2c)",
        "CompuServe GIF(*.gif)",
        "Portable网络图形(*.png)",
        "TIFF 图形(*.tif;*.tiff;*.fax;*.g3f;*.g3n)",
        "Photoshop(*.psd;*.pdd)",
        "Paintshop Pro图形(*.psp)",
        "Flash(*.swf)",
        "压缩文件(*.zip;*.rar)",
        "Targa 图形(*.tga)",
        "Canon RAW(*.cr2;*.crw)",
        "Kodak RAW(*.dcr;*.kdc)",
        "Konica Minolta RAW(*.mrw)",
        "Nikon RAW(*.nef)",
        "Olympus RAW(*.orf)",
        "Pentax RAW(*.pef)",
        "Fujifilm RAW(*.raf)",
        "Sony RAW(*.arw;*.srf)",
        "Panasonic RAW(*.rw2;*.raw)",
        "Phase One RAW(*.o32;*.raw)",
        "Casio RAW(*.raw;*.bay)",
        "SIGMA RAW(*.x3f)",
        "Epson RAW(*.erf)",
        "Mamiya RAW(*.mef)",
        "其它RAW格式(*.raw;*.dng;*.mos;*.fff;*.cs1)",
        "ZSoft PCX图形(*.pcx)",
        "Zsoft 多页画笔图形(*.dcx)",
        "Portable位图(*.pbm)",
        "Portable Graymap(*.pgm)",
        "Protable Pixmap(*.ppm)",
        "Kodak Photo-CD(*.pcd)",
        "SGI(*.sgi;*.bw;*.rgb;*.rgba)",
        "SGI Wavefron(*.rla;*.rpf)",
        "Autodesk图形(*.cel;*.pic)",
        "Windows图标(*.ico)",
        "增强型 Meta(*.emf)",
        "Meta文件(*.wmf)",
        "鼠标文件(*.cur)",
        "Wireless BMP(*.wbmp;*.wbm)",
        "Dr. Halo图形(*.cut)",
    };
    QStringList List;
    for (const char *E : Entries)
        List << QString::fromUtf8(E);
    return List.join(QStringLiteral(";;"));
}

} // namespace

QString TfmView::ProgramFolder() const { return AnsiToWide(FolderText(FolderData.ProgramFolder)); }

QString TfmView::IniFileName() const
{
    // Without a program folder nothing is read or written.
    const QString Folder = ProgramFolder();
    return Folder.isEmpty() ? QString() : Folder + QStringLiteral("Ovix.ini");
}

void TfmView::BuildMenus()
{
    auto Item = [this](QMenu *Menu, QAction *&Action, const char *Name, const char *Caption, const QString &Keys,
                       std::function<void()> Handler) {
        Action = Menu->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
        if (!Keys.isEmpty())
            Action->setShortcut(QKeySequence(Keys));
        Action->setShortcutContext(Qt::WidgetShortcut);
        connect(Action, &QAction::triggered, this, std::move(Handler));
        return Action;
    };
    auto Sub = [](QMenu *Parent, const char *Name, const char *Caption) {
        QMenu *M = Parent->addMenu(QString::fromUtf8(Caption));
        M->setObjectName(QString::fromLatin1(Name));
        M->menuAction()->setObjectName(QString::fromLatin1(Name));
        return M;
    };
    auto Radio = [this](QMenu *Menu, QActionGroup *Group, const char *Caption, int Tag, std::function<void(int)> Set) {
        QAction *R = Menu->addAction(QString::fromUtf8(Caption));
        R->setCheckable(true);
        ::SetTag(R, Tag);
        Group->addAction(R);
        connect(R, &QAction::triggered, this, [Set, Tag] { Set(Tag); });
        return R;
    };

    PopMenuAll = new QMenu(this);
    PopMenuAll->setObjectName(QStringLiteral("PopMenuAll"));
    MenuSkins = Sub(PopMenuAll, "MenuSkins", "换肤");
    N27 = Sub(PopMenuAll, "N27", "文件");
    Item(N27, MenuOpen, "MenuOpen", "打开图片", "Ctrl+O", [this] { MenuOpenClick(); });
    Item(N27, MenuSave, "MenuSave", "保存", "Ctrl+S", [this] { MenuSaveClick(); });
    Item(N27, MenuSaveAs, "MenuSaveAs", "另存为", "Ctrl+Alt+S", [this] { MenuSaveAsClick(); });
    N27->addSeparator();
    Item(N27, MenuCopyTo, "MenuCopyTo", "复制到", "Ctrl+Alt+C", [this] { MenuCopyToClick(0); });
    Item(N27, MenuMoveTo, "MenuMoveTo", "移动到", "Ctrl+Alt+M", [this] { MenuCopyToClick(1); });
    N27->addSeparator();
    Item(N27, MenuFileDel, "MenuFileDel", "移到回收站", "Del", [this] { MenuFileDelDirectClick(0); });
    Item(N27, MenuFileDelDirect, "MenuFileDelDirect", "彻底删除", "Shift+Del", [this] { MenuFileDelDirectClick(1); });
    N28 = Sub(PopMenuAll, "N28", "查看");
    Item(N28, MenuFirstPage, "MenuFirstPage", "第一张", "Home", [this] { tBtnFirstImageClick(0); });
    Item(N28, MenuPreImage, "MenuPreImage", "上一张", "PgUp", [this] { tBtnFirstImageClick(1); });
    Item(N28, MenuNextImage, "MenuNextImage", "下一张", "PgDown", [this] { tBtnFirstImageClick(2); });
    Item(N28, MenuLastPage, "MenuLastPage", "最后一张", "End", [this] { tBtnFirstImageClick(3); });
    Item(N28, MenuViewPage, "MenuViewPage", "指定页码", "Ctrl+G", [this] { tBtnFirstImageClick(4); });
    MenuViewPage->setVisible(false);
    N28->addSeparator();
    Item(N28, MenuZoomIn, "MenuZoomIn", "放大", "=", [this] { NFitScreenClick(8); });
    Item(N28, MenuZoomOut, "MenuZoomOut", "缩小", "-", [this] { NFitScreenClick(9); });
    Item(N28, MenuFitScreen, "MenuFitScreen", "最佳显示", "\\", [this] { NFitScreenClick(7); });
    Item(N28, MenuFitMax, "MenuFitMax", "适应屏幕", "Ctrl+\\", [this] { NFitScreenClick(11); });
    Item(N28, MenuOrigin, "MenuOrigin", "原始大小", "Ctrl+/", [this] { NFitScreenClick(10); });
    Item(N28, MenuFitW, "MenuFitW", "适应宽度", "Alt+Right", [this] { NFitScreenClick(12); });
    Item(N28, MenuFitH, "MenuFitH", "适应高度", "Alt+Down", [this] { NFitScreenClick(13); });
    const std::pair<const char *, int> Arrows[] = {
        {"MenuUp", Qt::Key_Up}, {"MenuDown", Qt::Key_Down}, {"MenuLeft", Qt::Key_Left}, {"MenuRight", Qt::Key_Right}};
    const char *const ArrowCaptions[] = {"上", "下", "左", "右"};
    for (int i = 0; i < 4; ++i) {
        QAction *Hidden = nullptr;
        const int Key = Arrows[i].second;
        Item(N28, Hidden, Arrows[i].first, ArrowCaptions[i], QString(), [this, Key] { FormKeyDown(Key, Qt::NoModifier); });
        Hidden->setVisible(false);
    }
    N17 = Sub(PopMenuAll, "N17", "旋转");
    Item(N17, MenuRotate270, "MenuRotate270", "逆时针90°", "Shift+1", [this] { NRotate270Click(1); });
    Item(N17, MenuRotate90, "MenuRotate90", "顺时针90°", "Shift+2", [this] { NRotate270Click(3); });
    Item(N17, MenuRotate180, "MenuRotate180", "180°旋转", "Shift+3", [this] { NRotate270Click(2); });
    N17->addSeparator();
    Item(N17, MenuRotateH, "MenuRotateH", "左右翻转", "Shift+4", [this] { NRotate270Click(4); });
    Item(N17, MenuRotateV, "MenuRotateV", "上下翻转", "Shift+5", [this] { NRotate270Click(5); });
    Item(PopMenuAll, MenuProperty, "MenuProperty", "EXIF", "F9", [this] { MenuPropertyClick(); });
    MenuProperty->setCheckable(true);
    Item(PopMenuAll, MenuFullScreen, "MenuFullScreen", "全屏", "Ctrl+F", [this] { MenuFullScreenClick(); });
    PopMenuAll->addSeparator();

    N32 = Sub(PopMenuAll, "N32", "设置");
    QMenu *Wheel = Sub(N32, "N33", "鼠标滚轮习惯");
    GroupWheel = new QActionGroup(this);
    auto SetCommon = [this](const char *Key, int Value) {
        TmhQuickIni Ini(IniFileName());
        Ini.WriteInteger(A("Common"), A(Key), Value);
    };
    auto SetWheel = [this, SetCommon](int Tag) { WheelAct = Tag; SetCommon("WheelAct", Tag); };
    Radio(Wheel, GroupWheel, "鼠标滚轮切换图片", 0, SetWheel);
    Radio(Wheel, GroupWheel, "鼠标滚轮缩放图片", 1, SetWheel);
    QMenu *Click = Sub(N32, "N34", "鼠标单击习惯");
    GroupClick = new QActionGroup(this);
    auto SetClick = [this, SetCommon](int Tag) {
        ClickAct = Tag;
        SetCommon("ClickAct", Tag);
        ImageCC1->SetMoveStyle(Tag == 0 ? ccmsZoomInView : ccmsScroll);
    };
    Radio(Click, GroupClick, "鼠标单击放大,松开恢复", 0, SetClick);
    Radio(Click, GroupClick, "鼠标单击不做操作", 1, SetClick);
    QMenu *Dbl = Sub(N32, "N35", "鼠标双击习惯");
    GroupDbl = new QActionGroup(this);
    auto SetDbl = [this, SetCommon](int Tag) { DblAct = Tag; SetCommon("DblAct", Tag); };
    Radio(Dbl, GroupDbl, "鼠标双击退出", 0, SetDbl);
    Radio(Dbl, GroupDbl, "鼠标双击切换全屏模式", 1, SetDbl);
    Radio(Dbl, GroupDbl, "鼠标双击不做操作", 2, SetDbl);
    QMenu *Start = Sub(N32, "N36", "启动速览精灵");
    GroupStart = new QActionGroup(this);
    auto SetStart = [this, SetCommon](int Tag) { QvNum = Tag; SetCommon("qvNum", Tag); };
    Radio(Start, GroupStart, "只启动一个速览精灵", 0, SetStart);
    Radio(Start, GroupStart, "可启动多个速览精灵", 1, SetStart);
    N32->addSeparator();
    Item(N32, MenuCycView, "MenuCycView", "循环浏览", QString(), [this] {
        CyclicBrowse = MenuCycView->isChecked();
        TmhQuickIni Ini(IniFileName());
        Ini.WriteBool(A("Browser"), A("Cycview"), CyclicBrowse);
    });
    MenuCycView->setCheckable(true);
    Item(N32, MenuTop, "MenuTop", "总在最前", QString(), [this] { MenuTopClick(); });
    MenuTop->setCheckable(true);
    Item(N32, MenuShowLR, "MenuShowLR", "显示左右图标按钮", QString(), [this] { MenuShowLRClick(); });
    MenuShowLR->setCheckable(true);
    N32->addSeparator();
    Item(N32, MenuFileAssociation, "MenuFileAssociation", "文件关联", QString(), [this] { MenuFileAssociationClick(); });
    auto WallMenu = [this, Sub](QMenu *Parent, const char *Name) {
        QMenu *W = Sub(Parent, Name, "设置壁纸");
        const char *const Captions[] = {"居中", "平铺", "拉伸"};
        for (int Tag = 0; Tag < 3; ++Tag) {
            QAction *I = W->addAction(QString::fromUtf8(Captions[Tag]));
            I->setObjectName(QStringLiteral("%1Style%2").arg(QString::fromLatin1(Name)).arg(Tag));
            ::SetTag(I, Tag);
            connect(I, &QAction::triggered, this, [this, Tag] { MenuClickSetWallPaper(Tag); });
        }
        W->addSeparator();
        QAction *Cancel = W->addAction(QStringLiteral("取消壁纸"));
        Cancel->setObjectName(QStringLiteral("%1Cancel").arg(QString::fromLatin1(Name)));
        ::SetTag(Cancel, 1);
        connect(Cancel, &QAction::triggered, this, [this] { MenuCancelWallPaperClick(); });
        return W;
    };
    MenuWallPaper = WallMenu(N32, "MenuWallPaper");

    MenuHelp = Sub(PopMenuAll, "MenuHelp", "帮助");
    Item(MenuHelp, MenuUpdate, "MenuUpdate", "智能升级", "Ctrl+U", [this] { MenuUpdateClick(); });
    Item(MenuHelp, MenuWeb, "MenuWeb", "Ovix官网", QString(), [this] { MenuWebClick(); });
    ::SetTag(MenuWeb, 4);
    Item(MenuHelp, MenuAbout, "MenuAbout", "关于", QString(), [this] { MenuAboutClick(); });
    PopMenuAll->addSeparator();
    Item(PopMenuAll, NExit, "NExit", "退出", "Ctrl+Q", [this] { Image1DblClick(1); });

    // The picture's own menu.
    bsSkinPopupMenu1 = new QMenu(this);
    bsSkinPopupMenu1->setObjectName(QStringLiteral("bsSkinPopupMenu1"));
    MenuSkins2 = Sub(bsSkinPopupMenu1, "MenuSkins2", "换肤");
    bsSkinPopupMenu1->addSeparator();
    QAction *Tmp = nullptr;
    Item(bsSkinPopupMenu1, Tmp, "MenuOpen2", "打开图片", QString(), [this] { MenuOpenClick(); });
    Item(bsSkinPopupMenu1, Tmp, "MenuCopyTo2", "复制到", QString(), [this] { MenuCopyToClick(0); });
    Item(bsSkinPopupMenu1, Tmp, "MenuMoveTo2", "移动到", QString(), [this] { MenuCopyToClick(1); });
    Item(bsSkinPopupMenu1, Tmp, "MenuFileDel2", "移到回收站", QString(), [this] { MenuFileDelDirectClick(0); });
    Item(bsSkinPopupMenu1, Tmp, "MenuFileDelDirect2", "彻底删除", QString(), [this] { MenuFileDelDirectClick(1); });
    bsSkinPopupMenu1->addSeparator();
    Item(bsSkinPopupMenu1, MenuEdit, "MenuEdit", "编辑美化", QString(), [this] { tBtnEditClick(); });
    MenuWallPaper2 = WallMenu(bsSkinPopupMenu1, "MenuWallPaper2");
    MenuExtern = Sub(bsSkinPopupMenu1, "MenuExtern", "外部命令");
    Item(MenuExtern, MenuSelProgram, "MenuSelProgram", "选择程序", QString(), [this] { MenuSelProgramClick(); });
    MenuExtern->addSeparator();
    bsSkinPopupMenu1->addSeparator();
    Item(bsSkinPopupMenu1, MenuProperty2, "MenuProperty2", "EXIF", QString(), [this] { MenuPropertyClick(); });
    MenuProperty2->setCheckable(true);
    Item(bsSkinPopupMenu1, MenuFullScreen2, "MenuFullScreen2", "全屏", QString(), [this] { MenuFullScreenClick(); });

    for (QMenu *Skins : {MenuSkins, MenuSkins2})
        connect(Skins, &QMenu::aboutToShow, this, [this, Skins] { FillSkinMenu(Skins); });
    connect(PopMenuAll, &QMenu::aboutToShow, this, [this] { PopMenuAllPopup(); });
    connect(bsSkinPopupMenu1, &QMenu::aboutToShow, this, [this] { PopMenuAllPopup(); });
    ImageCC1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageCC1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { bsSkinPopupMenu1->popup(ImageCC1->mapToGlobal(P)); });
}

void TfmView::PopMenuAllPopup()
{
    const QString Full = FFullScreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏");
    MenuFullScreen->setText(Full);
    MenuFullScreen2->setText(Full);
    const bool ExifShown = PanelProperty->isVisibleTo(this);
    for (QAction *P : {MenuProperty, MenuProperty2}) {
        P->setVisible(!FFullScreen);
        P->setChecked(ExifShown);
    }
    N32->menuAction()->setVisible(!FFullScreen);
    MenuHelp->menuAction()->setVisible(!FFullScreen);
    N17->menuAction()->setVisible(FFrameCount == 1);
    MenuSave->setVisible(FModified);
    auto Check = [](QActionGroup *Group, int Value) {
        for (QAction *R : Group->actions())
            R->setChecked(GetTag(R) == Value);
    };
    Check(GroupWheel, WheelAct);
    Check(GroupClick, ClickAct);
    Check(GroupDbl, DblAct);
    Check(GroupStart, QvNum);
    MenuZoomIn->setEnabled(ImageCC1->CanZoomIn());
    MenuZoomOut->setEnabled(ImageCC1->CanZoomOut());
    if (!FProgramsLoaded)
        LoadExternalPrograms();
}

// ---- settings ----

void TfmView::ReadSettings()
{
    TmhQuickIni Ini(IniFileName());
    QvNum = Ini.ReadInteger(A("Common"), A("qvNum"), 0);
    RAWHalfView = Ini.ReadBool(A("Common"), A("RAWHalfView"), true);
    WheelAct = Ini.ReadInteger(A("Common"), A("WheelAct"), 2);
    DblAct = Ini.ReadInteger(A("Common"), A("DblAct"), 3);
    ClickAct = Ini.ReadInteger(A("Common"), A("ClickAct"), 0);
    CyclicBrowse = Ini.ReadBool(A("Browser"), A("Cycview"), true);
    ShowHiddenFiles = Ini.ReadBool(A("Browser"), A("BrowHideFile"), false);
    ViewLR = Ini.ReadBool(A("QView"), A("ViewLR"), true);
    const bool Exif = Ini.ReadBool(A("QView"), A("ViewExif"), false);
    Maxed = Ini.ReadBool(A("QView"), A("Maxed"), true);
    FStartOnTop = Ini.ReadBool(A("QView"), A("bTop"), false);
    SkinName = Ini.ReadWideString(A("QView"), A("Skin4"), QStringLiteral("黑色静怡"));
    SaveQuality = Ini.ReadInteger(A("Save"), A("SaveQuality"), 3);
    if (!Maxed) {
        QSize Screen(1024, 768);
        if (const QScreen *S = QGuiApplication::primaryScreen())
            Screen = S->size();
        const int W = Ini.ReadInteger(A("QView"), A("Width"), width());
        const int H = Ini.ReadInteger(A("QView"), A("Height"), height());
        const int T = Ini.ReadInteger(A("QView"), A("Top"), (Screen.height() - H) / 2);
        const int L = Ini.ReadInteger(A("QView"), A("Left"), (Screen.width() - W) / 2);
        // Left and Top are the frame's corner (as saved); the title bar stays reachable.
        resize(std::max(W, 200), std::max(H, 150));
        const QScreen *Desk = QGuiApplication::primaryScreen();
        move(Desk ? PlaceOnScreen(QRect(QPoint(L, T), size()), Desk->availableGeometry()) : QPoint(L, T));
    }
    if (ClickAct == 0)
        ImageCC1->SetMoveStyle(ccmsZoomInView);
    MenuCycView->setChecked(CyclicBrowse);
    MenuShowLR->setChecked(ViewLR);
    ShowPropertyPanel(Exif);
    LoadSkin();
    // The message thread asks about versions other than the one asked about last.
    if (Ini.ReadBool(A("Common"), A("AutoUpdate"), true))
        StartMessageThread(ProgramFolder(), AnsiToWide(Ini.ReadString(A("Common"), A("UpdatePromptVer"), A(""))));
    SettingsFailure = Ini.CheckWritable() ? QString() : SettingsWriteFailureText(Ini, true);
}

void TfmView::SaveSettings()
{
    {
        TmhQuickIni Ini(IniFileName());
        Ini.WriteBool(A("QView"), A("ViewLR"), ViewLR);
        Ini.WriteBool(A("QView"), A("ViewExif"), PanelProperty->isVisibleTo(this));
        Ini.WriteBool(A("QView"), A("Maxed"), isMaximized());
        if (!isMaximized() && !FFullScreen) {
            Ini.WriteInteger(A("QView"), A("Width"), width());
            Ini.WriteInteger(A("QView"), A("Height"), height());
            Ini.WriteInteger(A("QView"), A("Left"), x());
            Ini.WriteInteger(A("QView"), A("Top"), y());
        }
        Ini.WriteBool(A("QView"), A("bTop"), StayOnTop);
        if (FProgramsLoaded) {
            const QStringList Programs = ExternalPrograms();
            const int Count = int(Programs.size());
            Ini.WriteInteger(A("ShellOpen"), A("Count"), Count);
            for (int k = 1; k <= Count; ++k)
                Ini.WriteString(A("ShellOpen"), WideToAnsi(QStringLiteral("File%1").arg(Count - k + 1)),
                                PathToStoredText(Programs[k - 1]));
        }
        if (!Ini.UpdateFile())
            ShowInfoBox(SettingsWriteFailureText(Ini, false));
    }
    FreeArchiveAccess();
}

// ---- skins ----

void TfmView::FillSkinMenu(QMenu *Menu)
{
    if (Menu->actions().size() < 3) {
        Menu->clear();
        auto *Group = new QActionGroup(Menu);
        QAction *Default = Menu->addAction(QStringLiteral("默认"));
        Default->setCheckable(true);
        Default->setToolTip(QString());
        Group->addAction(Default);
        connect(Default, &QAction::triggered, this, [this] { MenuSkinClick(QString()); });
        Menu->addSeparator();
        QStringList Names = QDir(ProgramFolder() + QStringLiteral("SkinQ")).entryList({QStringLiteral("*.skn")}, QDir::Files);
        Names.sort();
        for (const QString &File : Names) {
            const QString Name = QFileInfo(File).completeBaseName();
            QAction *S = Menu->addAction(Name);
            S->setCheckable(true);
            S->setData(Name);
            Group->addAction(S);
            connect(S, &QAction::triggered, this, [this, Name] { MenuSkinClick(Name); });
        }
    }
    for (QAction *S : Menu->actions())
        if (S->isCheckable())
            S->setChecked(S->data().toString() == SkinName);
}

void TfmView::MenuSkinClick(const QString &Name)
{
    SkinName = Name;
    TmhQuickIni Ini(IniFileName());
    Ini.WriteWideString(A("QView"), A("Skin4"), Name);
    LoadSkin();
}

void TfmView::LoadSkin()
{
    // The skin packs carry no colour this program reads: the panel colour is the
    // skins' default one.
    SkinColor = DefaultPanelColor;
    QPalette P = palette();
    P.setColor(QPalette::Window, SkinColor);
    setPalette(P);
    if (Banner) {
        QPalette B = Banner->palette();
        B.setColor(QPalette::Window, SkinColor);
        Banner->setPalette(B);
    }
}

// ---- external programs ----

QStringList TfmView::ExternalPrograms() const
{
    QStringList List;
    const QList<QAction *> Items = MenuExtern->actions();
    for (int i = 2; i < Items.size(); ++i)
        List << Items[i]->toolTip();
    return List;
}

void TfmView::AddProgramItem(const QString &Program, bool Top)
{
    const QList<QAction *> Items = MenuExtern->actions();
    QAction *Before = Items.size() > 2 ? Items[2] : nullptr;
    auto *I = new QAction(QFileInfo(Program).fileName(), MenuExtern);
    I->setToolTip(Program);
    I->setObjectName(QStringLiteral("MenuProgram"));
    connect(I, &QAction::triggered, this, [this, Program] { MenuShellOpenClick(Program); });
    if (Top && Before)
        MenuExtern->insertAction(Before, I);
    else
        MenuExtern->addAction(I);
}

void TfmView::LoadExternalPrograms()
{
    FProgramsLoaded = true;
    if (MenuExtern->actions().size() > 2)
        return;
    TmhQuickIni Ini(IniFileName());
    const int Count = Ini.ReadInteger(A("ShellOpen"), A("Count"), 0);
    for (int n = 1; n <= Count; ++n) {
        const QString File =
            AnsiToWide(Ini.ReadString(A("ShellOpen"), WideToAnsi(QStringLiteral("File%1").arg(n)), AnsiString()));
        if (!File.isEmpty() && QFileInfo::exists(File))
            AddProgramItem(File, true);
    }
}

void TfmView::MenuSelProgramClick()
{
    if (!FProgramsLoaded)
        LoadExternalPrograms();
    const QString Program =
        AskOpenFile ? AskOpenFile(QStringLiteral("选择打开程序"), QString())
                    : QFileDialog::getOpenFileName(this, QStringLiteral("选择打开程序"), QString(),
                                                   QStringLiteral("所有程序(*)"));
    if (Program.isEmpty())
        return;
    if (!ExternalPrograms().contains(Program)) {
        AddProgramItem(Program, true);
        const QList<QAction *> Items = MenuExtern->actions();
        if (Items.size() - 2 > MaxPrograms)
            delete Items.last();
    }
    MenuShellOpenClick(Program);
}

void TfmView::MenuShellOpenClick(const QString &Program)
{
    if (!FArchivePath.isEmpty() || FCurrentFile.isEmpty() || !QFileInfo::exists(Program))
        return;
    StartProgram(Program, {FCurrentFile});
}

// ---- links ----

void TfmView::MenuOpenClick()
{
    ImageCC1->SetMoveStyle(ccmsScroll);
    ClearSwipe();
    const QString File = AskOpenFile ? AskOpenFile(QStringLiteral("打开图片"), OpenFilterText())
                                     : QFileDialog::getOpenFileName(this, QStringLiteral("打开图片"), QString(),
                                                                    OpenFilterText());
    if (!File.isEmpty() && QFileInfo::exists(File))
        OpenByPath(File);
    ::SetTag(Timer1, 1);
    Timer1->start();
}

void TfmView::PopMenuSlideClick()
{
    // The viewer stays on the picture the show ended on.
    const int Last = CallMySlideShow(FFileList, FCurrentFile);
    if (Last >= 0 && Last < FFileList.size() && Last != FIndex) {
        FIndex = Last;
        RestartLoader();
    }
}

void TfmView::BtnViewMenuClick()
{
    QWidget *B = Banner ? static_cast<QWidget *>(Banner->BtnViewMenu) : this;
    PopMenuAll->popup(B->mapToGlobal(QPoint(B->width(), 0)));
}

void TfmView::HandToMainProgram(const QString &Path)
{
    // A running main program gets every name, whole; a new one starts only
    // when none runs, so two main windows never open side by side.
    const QString Main = QStringLiteral("OvixMain");
    bool Start = FindWindowByClass(Main).isEmpty();
    if (!Start && !SendCopyDataString(Main, PathToCopyDataText(Path))) {
        Start = FindWindowByClass(Main).isEmpty(); // it ended meanwhile
        if (!Start) {
            // It runs but refuses (a dialog open, edits not saved): the viewer stays.
            ShowInfoBox(QStringLiteral("Ovix正忙（有打开的对话框或未保存的编辑），请处理后再试！"));
            return;
        }
    }
    if (Start)
        StartProgram(ProgramFolder() + QStringLiteral("Ovix"), {Path});
    close();
}

void TfmView::tBtnEditClick()
{
    if (!FArchivePath.isEmpty()) {
        ShowInfoBox(QStringLiteral("正在浏览压缩文件中图片，无法进行编辑处理！"));
        return;
    }
    if (!FCurrentFile.isEmpty())
        HandToMainProgram(FCurrentFile);
}

void TfmView::tBtnOvixClick()
{
    const QString Path = !FArchivePath.isEmpty() ? FArchivePath : FCurrentFile;
    if (Path.isEmpty())
        return;
    HandToMainProgram(FolderOfPath(Path));
}

void TfmView::MenuFileAssociationClick()
{
    if (!FindWindowByClass(QStringLiteral("OvixMain")).isEmpty() &&
        SendCopyDataString(QStringLiteral("OvixMain"), AnsiString("#")))
        return;
    StartProgram(ProgramFolder() + QStringLiteral("Ovix"), {QStringLiteral("FA"), QStringLiteral("1")});
}

void TfmView::MenuUpdateClick() { StartProgram(ProgramFolder() + QStringLiteral("OvixMan"), {QStringLiteral("0")}); }

void TfmView::MenuWebClick()
{
    // The site's pages live on the album service's host, read from Ovix.ini.
    const QString Folder = ProgramFolder();
    if (!IsServiceConfigured(TOnlineService::osSite, Folder)) {
        ShowInfoBox(ServiceNotConfiguredText(TOnlineService::osSite));
        return;
    }
    QString Base = ReadServiceValue(Folder, QStringLiteral("Ovix.ini"), QStringLiteral("WebAlbum"), QStringLiteral("Address"));
    while (Base.endsWith(QLatin1Char('/')))
        Base.chop(1);
    OpenUrlInBrowser(WideToAnsi(QStringLiteral("%1/OvixFunc/OvixSoftSign.asp?t=%2").arg(Base).arg(GetTag(MenuWeb))));
}

void TfmView::MenuAboutClick()
{
    CallShowAbout(0, AnsiString(), WideToAnsi(GetFileVersionTextW(ProgramFolder() + QStringLiteral("Ovix"))));
}

void TfmView::MenuTopClick()
{
    StayOnTop = !StayOnTop;
    MenuTop->setChecked(StayOnTop);
    const QRect Bounds = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
    setGeometry(Bounds);
    show();
}

void TfmView::MenuShowLRClick()
{
    ViewLR = !ViewLR;
    MenuShowLR->setChecked(ViewLR);
    if (!ViewLR) {
        ImageLeft->hide();
        ImageRight->hide();
    }
}
