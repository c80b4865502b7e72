// Rotation, straightening, wallpaper, slide show and the cut-out editor's
// item of the view window.
#include "viewer/uView.h"

#include "animation/ui/uSlideShow.h"
#include "controls/VirtualExplorerTree.h"
#include "viewer/uViewHost.h"
#include "core/uWebAlbumView.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyImageProc.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyImageUI.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "online/ui/uWebAlbumPage.h"
#include "platform/forms/Named.h"
#include "processing/effects/uEffFilter.h"
#include "viewer/tools/uRecomposit.h"
#include "viewer/tools/uRotate.h"
#include "viewer/uUndoList.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

namespace {

// The straightening gauge: the status bar's progress bar.
class TStatusGauge : public TZyProgressGauge {
public:
    explicit TStatusGauge(QProgressBar *Bar) : FBar(Bar) {}
    void Show() override
    {
        if (FBar)
            FBar->show();
    }
    void Hide() override
    {
        if (FBar)
            FBar->hide();
    }
    void SetPosition(int Percent) override
    {
        if (FBar)
            FBar->setValue(Percent);
    }

private:
    QProgressBar *FBar;
};

// The digit of Shift+1 .. Shift+7, whatever the layout reports.
int ShiftDigit(int Key)
{
    switch (Key) {
    case Qt::Key_1: case Qt::Key_Exclam: return 1;
    case Qt::Key_2: case Qt::Key_At: return 2;
    case Qt::Key_3: case Qt::Key_NumberSign: return 3;
    case Qt::Key_4: case Qt::Key_Dollar: return 4;
    case Qt::Key_5: case Qt::Key_Percent: return 5;
    case Qt::Key_6: case Qt::Key_AsciiCircum: return 6;
    case Qt::Key_7: case Qt::Key_Ampersand: return 7;
    default: return 0;
    }
}

QSize ScreenSize()
{
    if (const QScreen *S = QGuiApplication::primaryScreen())
        return S->size();
    return QSize(1024, 768);
}

} // namespace

bool WallpaperTargetSize(const TGraphic &Graphic, int Style, QSize Screen, int &Width, int &Height)
{
    Width = Height = 0;
    const bool Sized = Style == 0 ? FitGraphicSize(Graphic, Screen.width(), Screen.height(), Width, Height)
                                  : ScaleGraphicToBox(Graphic, Screen.width(), Screen.height(), Width, Height);
    return Sized && Width > 0 && Height > 0;
}

void TfmView::CreateRotateCommands()
{
    auto Item = [this](QMenu *Menu, QAction *&Action, const char *Name, const char *Caption, int Tag,
                       const QKeySequence &Key, void (TfmView::*Handler)(QObject *)) {
        Action = Named(Menu->addAction(QString::fromUtf8(Caption)), Name);
        ::SetTag(Action, Tag);
        if (!Key.isEmpty())
            Action->setShortcut(Key);
        QAction *Self = Action;
        connect(Action, &QAction::triggered, this, [this, Self, Handler] { (this->*Handler)(Self); });
    };
    using K = QKeySequence;
    const auto Rot = &TfmView::NRotate270Click;
    const auto Auto = &TfmView::NRotateAutoClick;

    MenuTool = Named(new QMenu(QStringLiteral("工具(&T)"), this), "MenuTool");
    menuBar()->insertMenu(MenuHelp->menuAction(), MenuTool);
    MenuRotate = Named(MenuTool->addMenu(QStringLiteral("旋转")), "MenuRotate");
    Item(MenuRotate, MenuRotate270, "MenuRotate270", "逆时针90°", 1, K(Qt::SHIFT | Qt::Key_1), Rot);
    Item(MenuRotate, MenuRotate90, "MenuRotate90", "顺时针90°", 3, K(Qt::SHIFT | Qt::Key_2), Rot);
    Item(MenuRotate, MenuRotate180, "MenuRotate180", "180°旋转", 2, K(Qt::SHIFT | Qt::Key_3), Rot);
    Item(MenuRotate, MenuRotateH, "MenuRotateH", "左右翻转", 4, K(Qt::SHIFT | Qt::Key_4), Rot);
    Item(MenuRotate, MenuRotateV, "MenuRotateV", "上下翻转", 5, K(Qt::SHIFT | Qt::Key_5), Rot);
    MenuRotate->addSeparator();
    Item(MenuRotate, MenuRotateRandom, "MenuRotateRandom", "任意旋转", 0, K(Qt::SHIFT | Qt::Key_R), Rot);
    MenuRotate->addSeparator();
    Item(MenuRotate, MenuRotateAuto, "MenuRotateAuto", "自动旋转", 0, K(Qt::SHIFT | Qt::Key_6), Auto);
    Item(MenuRotate, N97, "N97", "自动旋转+裁剪", 1, K(Qt::SHIFT | Qt::Key_7), Auto);

    // The rotate button's drop-down.
    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    Item(PopupMenu2, NRotate270, "NRotate270", "逆时针90°", 1, K(), Rot);
    Item(PopupMenu2, NRotate90, "NRotate90", "顺时针90°", 3, K(), Rot);
    Item(PopupMenu2, NRotate180, "NRotate180", "180°旋转", 2, K(), Rot);
    Item(PopupMenu2, NRotateH, "NRotateH", "左右翻转", 4, K(), Rot);
    Item(PopupMenu2, NRotateV, "NRotateV", "上下翻转", 5, K(), Rot);
    PopupMenu2->addSeparator();
    Item(PopupMenu2, NRotateRandom, "NRotateRandom", "任意旋转", 0, K(), Rot);
    Item(PopupMenu2, NRotateAuto, "NRotateAuto", "自动旋转", 0, K(), Auto);
    Item(PopupMenu2, N96, "N96", "自动旋转+裁剪", 1, K(), Auto);
    ::SetTag(tBtnRotate, 3);
    tBtnRotate->setText(QStringLiteral("右旋"));
    connect(tBtnRotate, &QAction::triggered, this, [this] { NRotate270Click(tBtnRotate); });
    if (auto *Button = qobject_cast<QToolButton *>(bsSkinToolBar1->widgetForAction(tBtnRotate))) {
        Button->setMenu(PopupMenu2);
        Button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tBtnRotate_90 = Named(new QAction(QStringLiteral("左旋"), this), "tBtnRotate_90");
    ::SetTag(tBtnRotate_90, 1);
    bsSkinToolBar1->insertAction(tBtnRotate, tBtnRotate_90);
    connect(tBtnRotate_90, &QAction::triggered, this, [this] { NRotate270Click(tBtnRotate_90); });

    // Wallpaper: the tool menu's, the picture pop-up's and PopWallpaper.
    const auto Set = &TfmView::MenuClickSetWallPaper;
    const auto Cancel = &TfmView::MenuCancelWallPaperClick;
    const auto Active = [](TfmView *View, QObject *) { View->MenuActiveWallpaperClick(); };
    auto Wallpapers = [&](QMenu *Menu, QAction *&Center, const char *CenterName, QAction *&Tiled,
                          const char *TiledName, QAction *&Stretch, const char *StretchName, QAction *&Off,
                          const char *OffName, QAction *&Live, const char *LiveName) {
        Item(Menu, Center, CenterName, "居中", 0, K(), Set);
        Item(Menu, Tiled, TiledName, "平铺", 1, K(), Set);
        Item(Menu, Stretch, StretchName, "拉伸", 2, K(), Set);
        Menu->addSeparator();
        Item(Menu, Off, OffName, "取消壁纸", 1, K(), Cancel);
        Live = Named(Menu->addAction(QStringLiteral("活动壁纸")), LiveName);
        QAction *Self = Live;
        connect(Live, &QAction::triggered, this, [this, Active, Self] { Active(this, Self); });
    };
    N3 = Named(MenuTool->addMenu(QStringLiteral("设置壁纸")), "N3");
    Wallpapers(N3, MenuSetWallPaperCenter, "MenuSetWallPaperCenter", NSetWallPaperTitled, "NSetWallPaperTitled",
               MenuSetWallPaperStretch, "MenuSetWallPaperStretch", MenuCancelWallPaper, "MenuCancelWallPaper",
               MenuActiveWallpaper, "MenuActiveWallpaper");
    N40 = Named(MainMenu1->addMenu(QStringLiteral("设置壁纸")), "N40");
    Wallpapers(N40, N45, "N45", N44, "N44", N43, "N43", N9, "N9", N11, "N11");
    PopWallpaper = Named(new QMenu(this), "PopWallpaper");
    Wallpapers(PopWallpaper, N21, "N21", N22, "N22", N31, "N31", N39, "N39", N18, "N18");
    // Setting a wallpaper needs a still picture; cancelling does not.
    for (QMenu *Menu : {N3, N40, PopWallpaper})
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] {
            const bool Still = HasStillPicture();
            for (QAction *A : Menu->actions().mid(0, 3))
                A->setEnabled(Still);
        });
    // The skin menu, filled by the main window whenever the tools menu opens.
    MenuSkins = Named(MenuTool->addMenu(QStringLiteral("更换皮肤")), "MenuSkins");
    QAction *GetSkin = Named(MenuSkins->addAction(QStringLiteral("获取皮肤")), "N141");
    ::SetTag(GetSkin, 104);
    connect(GetSkin, &QAction::triggered, this, [this, GetSkin] { MenuCommendClick(GetSkin); });
    MenuDefSkin = Named(MenuSkins->addAction(QStringLiteral("默认皮肤")), "MenuDefSkin");
    MenuDefSkin->setCheckable(true);
    MenuDefSkin->setChecked(true);
    (new QActionGroup(MenuSkins))->addAction(MenuDefSkin);
    connect(MenuDefSkin, &QAction::triggered, this, [this] {
        if (Host)
            Host->UseDefaultSkin(MenuDefSkin);
    });
    MenuSkins->addSeparator();
    connect(MenuTool, &QMenu::aboutToShow, this, [this] { MenuToolClick(); });

    // Slide show: the slide menu and the slide button's drop-down.
    if (!PlaySlides)
        PlaySlides = [](const QString &Folder, int Source, const QString &StartFile, TStringList *Files, TColor Back) {
            AnsiString Last;
            PlaySlideShow(Folder, Source, StartFile, Last, true, Files, Back, QString());
        };
    const auto Slide = &TfmView::PopMenuSlideClick;
    const auto Setup = [](TfmView *View, QObject *) { View->MenuSlideSetupClick(); };
    MenuSlide = Named(new QMenu(QStringLiteral("幻灯片(&S)"), this), "MenuSlide");
    menuBar()->insertMenu(MenuTool->menuAction(), MenuSlide);
    Item(MenuSlide, N24, "N24", "幻灯片", 0, K(), Slide);
    Item(MenuSlide, N27, "N27", "幻灯片(特效)", 1, K(), Slide);
    MenuSlide->addSeparator();
    N28 = Named(MenuSlide->addAction(QStringLiteral("幻灯片设置(&O)")), "N28");
    connect(N28, &QAction::triggered, this, [this, Setup] { Setup(this, N28); });
    PopSlidePlay = Named(new QMenu(this), "PopSlidePlay");
    Item(PopSlidePlay, Play1, "Play1", "幻灯片", 0, K(), Slide);
    Item(PopSlidePlay, PlayFX1, "PlayFX1", "幻灯片(特效)", 1, K(), Slide);
    PopSlidePlay->addSeparator();
    PlaySettings1 = Named(PopSlidePlay->addAction(QStringLiteral("幻灯片设置(&O)")), "PlaySettings1");
    connect(PlaySettings1, &QAction::triggered, this, [this, Setup] { Setup(this, PlaySettings1); });
    ::SetTag(tBtnSlide, 1);
    connect(tBtnSlide, &QAction::triggered, this, [this] { PopMenuSlideClick(tBtnSlide); });
    if (auto *Button = qobject_cast<QToolButton *>(bsSkinToolBar1->widgetForAction(tBtnSlide))) {
        Button->setMenu(PopSlidePlay);
        Button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // "亮度/对比度": effect 0 of the effect library.
    MenuAdjustRGB = Named(new QAction(QStringLiteral("亮度/对比度"), this), "MenuAdjustRGB");
    MenuAdjustRGB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    MenuAdjustRGB->setProperty("Hint", QStringLiteral("Effect/OvixEff.so,0"));
    const QList<QAction *> Adjust = MenuAdjust->actions();
    MenuAdjust->insertAction(Adjust.isEmpty() ? nullptr : Adjust.first(), MenuAdjustRGB);
    connect(MenuAdjustRGB, &QAction::triggered, this, [this] { RunEffectMenuItem(MenuAdjustRGB); });

    // The cut-out editor, from the edit menu and the picture pop-up.
    MenuRecomposit = Named(MenuEdit->addAction(QStringLiteral("抠图/去背景")), "MenuRecomposit");
    NRecomposit = Named(MainMenu1->addAction(QStringLiteral("抠图/去背景")), "NRecomposit");
    for (QAction *A : {MenuRecomposit, NRecomposit})
        connect(A, &QAction::triggered, this, [this] { MenuRecompositClick(); });
}

bool TfmView::RotateShortcut(int Key, Qt::KeyboardModifiers Shift)
{
    if ((Shift & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    if (Key == Qt::Key_R) {
        NRotate270Click(MenuRotateRandom);
        return true;
    }
    static QAction *TfmView::*const Items[] = {nullptr,
                                                &TfmView::MenuRotate270,
                                                &TfmView::MenuRotate90,
                                                &TfmView::MenuRotate180,
                                                &TfmView::MenuRotateH,
                                                &TfmView::MenuRotateV,
                                                &TfmView::MenuRotateAuto,
                                                &TfmView::N97};
    const int Digit = ShiftDigit(Key);
    if (Digit == 0)
        return false;
    QAction *Command = this->*Items[Digit];
    if (Digit <= 5)
        NRotate270Click(Command);
    else
        NRotateAutoClick(Command);
    return true;
}

void TfmView::ShowEditedPicture()
{
    RefreshZyImage(*Image1);
    // The status bar shows the new size.
    ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
}

void TfmView::EditStillPicture(const std::function<void(TBitmap &Picture)> &Edit)
{
    if (!HasStillPicture()) {
        SayWhyNotEditable();
        return;
    }
    const TEffectGuard Guard;
    if (Guard.Busy)
        return;
    CommitFloatingPaste();
    Edit(Image1->Picture().Bitmap());
}

void TfmView::SayWhyNotEditable()
{
    // Shown reduced with the whole picture refused for its size, or a picture
    // of several frames: the edit says why, in the words of every rewrite.
    if (FFullPending || FFactsFile.isEmpty() || MyViewContent.ViewInfo.FileName != FFactsFile)
        return;
    TLoadFacts Facts = FShownFacts;
    Facts.Incomplete = false;
    const TBitmap None;
    const QString Why = RewriteRefusal(None, Facts, FFactsFile, true);
    if (!Why.isEmpty())
        ShowInfoBox(Why);
}

void TfmView::ReshapeStillPicture(const std::function<bool(TBitmap &Picture)> &Edit)
{
    EditStillPicture([this, &Edit](TBitmap &Picture) {
        if (!Edit(Picture))
            return;
        RemoveSelection();
        ShowEditedPicture();
        PushUndoStep(UndoList, Picture, 0);
    });
}

void TfmView::NRotate270Click(QObject *Sender)
{
    ReshapeStillPicture([this, Sender](TBitmap &Picture) {
        int Turned = 0;
        if (!RotatePicture(MyViewContent.ViewInfo.FileName, Picture, int(clWhite), GetTag(Sender), &Turned))
            return false;
        UndoList.Turn = AddPictureTurn(UndoList.Turn, Turned);
        return true;
    });
}

void TfmView::NRotateAutoClick(QObject *Sender)
{
    EditStillPicture([this, Sender](TBitmap &Picture) { StraightenPicture(Picture, GetTag(Sender) == 1); });
}

void TfmView::StraightenPicture(TBitmap &Picture, bool Crop)
{
    TStatusGauge Gauge(StatusGauge());
    int Result = -1;
    if (ImageProc) {
        Result = ImageProc->AutoStraightenWithGauge(Picture, Crop, &Gauge);
    } else {
        TZyImageProc Proc;
        Result = Proc.AutoStraightenWithGauge(Picture, Crop, &Gauge);
    }
    Gauge.Hide();
    if (Result == -1)
        ShowInfoBox(QStringLiteral("该图无法使用自动旋转功能！"));
    else if (Result == 0)
        ShowInfoBox(QStringLiteral("该图不需要进行旋转操作！"));
    else {
        RemoveSelection();
        PushUndoStep(UndoList, Picture, 0);
    }
    ShowEditedPicture();
}

void TfmView::MenuClickSetWallPaper(QObject *Sender)
{
    if (!HasStillPicture())
        return;
    TBitmap Work;
    SetAsWallpaper(Image1->Picture().Bitmap(), Work, GetTag(Sender));
}

void TfmView::MenuCancelWallPaperClick(QObject *Sender)
{
    SetUserWallpaper(GetTag(Sender) == 1, QString(), QString(), 1);
}

void TfmView::MenuActiveWallpaperClick()
{
    if (Host)
        Host->ShowActiveWallpaperSetup();
}

bool TfmView::SetAsWallpaper(TBitmap &Graphic, TBitmap &Bitmap, int Style)
{
    try {
        int W = 0, H = 0;
        const bool Sized = WallpaperTargetSize(Graphic, Style, ScreenSize(), W, H);
        if (!Sized || (W == Graphic.Width() && H == Graphic.Height())) {
            if (&Bitmap != &Graphic)
                Bitmap.Assign(Graphic);
        } else if (&Bitmap == &Graphic) {
            ResizeBitmap(Bitmap, W, H);
        } else {
            ResizeBitmapTo(Graphic, Bitmap, W, H);
        }
        QString Folder = AnsiToWide(FolderText(FolderData.WindowsFolder));
        if (Folder.isEmpty())
            Folder = AnsiToWide(FolderText(FolderData.ProgramFolder));
        const QString File = QDir(Folder).absoluteFilePath(QStringLiteral("OvixWallPaper.bmp"));
        QDir().mkpath(Folder);
        Bitmap.SaveToFile(File);
        if (!QFileInfo::exists(File))
            throw Exception(QStringLiteral("wallpaper not written"));
        // Recorded in any case; applied where the desktop offers a command.
        if (SetUserWallpaper(true, File, File, Style))
            return true;
        ShowInfoBox(WallpaperNotAppliedText(File));
        return false;
    } catch (...) {
        ShowInfoBox(QStringLiteral("设置壁纸或Windows登录背景时出现错误：无法复制图片到系统目录！"));
        return false;
    }
}

void TfmView::PopMenuSlideClick(QObject *Sender)
{
    if (ViewMode == vmCache)
        return;
    // The name in its ANSI-safe form.
    QString StartFile = AnsiToWide(WideToAnsiPath(MyViewContent.ViewInfo.FileName));
    if (ViewMode == vmWebAlbum) {
        // The shown album photo's address; none without one.
        TWebAlbumPhotoItem Photo;
        QString Cache;
        const bool Shown = Host && Host->ResolveWebAlbumEntry(MyViewContent.FileIndex, Photo, Cache);
        StartFile = Shown ? Photo.PhotoUrl : QString();
    }
    StartSlideShow(Sender, StartFile);
}

void TfmView::StartSlideShow(QObject *Sender, const QString &StartFile)
{
    if (ViewMode == vmOnlineSearch)
        return;
    int Kind = GetTag(Sender);
    if (ViewMode == vmWebPage)
        Kind += 2;
    else if (ViewMode == vmWebAlbum)
        Kind += 4;
    const int Source = Kind >= 1 && Kind <= 7 ? Kind : 0;
    TColor Back = clBlack, Light = clWhite, Contrast = clBlack;
    GetSkinPanelColors(Back, Light, Contrast);
    if (Kind == 2 || Kind == 3) {
        const TViewWebAlbum Saved = ViewWebAlbum;
        PlaySlides(QString(), Source, StartFile, nullptr, Back);
        ViewWebAlbum = Saved;
        return;
    }
    if (Kind == 4 || Kind == 5) {
        QStringList Urls;
        // The big-photo addresses of the shown web album; none when cancelled.
        if (!WebAlbumPage || !WebAlbumPage->CollectWebAlbumPhotoUrls(Urls))
            return;
        if (Urls.isEmpty()) {
            ShowInfoBox(QStringLiteral("没有可用于幻灯片浏览的图片！"));
            return;
        }
        TStringList List;
        for (const QString &U : Urls)
            List.Add(WideToAnsi(U));
        PlaySlides(QString(), Source, StartFile, &List, Back);
        return;
    }
    QString Folder;
    switch (MainPage()) {
    case 0: Folder = Host ? Host->TreeFolder() : QString(); break;
    case 3: Folder = Host ? Host->ListFolder() : QString(); break;
    case 2: break;
    default: return;
    }
    if (Folder.isEmpty())
        return;
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    PlaySlides(Folder, Source, StartFile, nullptr, Back);
}

void TfmView::MenuSlideSetupClick()
{
    DllShowSlideSetup();
}

void TfmView::MenuToolClick()
{
    if (Host)
        Host->FillSkinMenu(MenuSkins, MenuDefSkin);
    N3->setEnabled(HasStillPicture());
    // A text sketch of one picture: not of a multi-frame one.
    if (MenuConvertToTxt)
        MenuConvertToTxt->setEnabled(HasStillPicture());
}

void TfmView::MenuRecompositClick()
{
    ReshapeStillPicture([](TBitmap &Picture) { return ShowRecompositDialog(Picture); });
}
