// The main window's slideshow, frame and tool menus, their tool-bar buttons
// and the tray's tool items: each hands the current files (the selection, the
// previewed picture or the current folder) to a tool of another part.
#include "online/ui/uWebAlbumPage.h"
#include "viewer/uView.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser/uSetup.h"
#include "controls/VirtualExplorerTree.h"

#include "animation/uSlideConfig.h"
#include "animation/ui/uAlbumExe.h"
#include "animation/ui/uGifSlide.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/Named.h"
#include "platform/graphics/Bitmap.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

QString WindowsFolderFile(const QString &Name)
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.WindowsFolder))) + Name;
}

} // namespace

bool TfmMain::PreviewHasOneFrame() const
{
    return FrameImageView1 && !FrameImageView1->FileName.isEmpty() && FrameImageView1->FrameCount == 1;
}

bool TfmMain::PreviewHasFile() const
{
    return FrameImageView1 && !FrameImageView1->FileName.isEmpty();
}

void TfmMain::CreateToolMenus()
{
    auto Item = [this](QObject *Parent, const char *Name, const char *Caption, int Tag) {
        auto *A = Named(new QAction(QString::fromUtf8(Caption), Parent), Name);
        ::SetTag(A, Tag);
        return A;
    };
    auto Separator = [](QObject *Parent, const char *Name) {
        auto *A = Named(new QAction(Parent), Name);
        A->setSeparator(true);
        return A;
    };
    auto Slides = [this](QAction *A) { connect(A, &QAction::triggered, this, [this, A] { MenuAutoViewClick(A); }); };
    auto Albums = [this](QAction *A) {
        connect(A, &QAction::triggered, this, [this, A] { MenuFileToAlbumFileClick(A); });
    };
    auto SlideSetup = [this](QAction *A) {
        connect(A, &QAction::triggered, this, [] {
            if (fmView)
                fmView->MenuSlideSetupClick();
        });
    };
    auto ConfigSaver = [this](QAction *A) {
        connect(A, &QAction::triggered, this, [this] { MenuConfigSaverClick(); });
    };
    auto GifTool = [this](QAction *A) { connect(A, &QAction::triggered, this, [this, A] { NGifDoodleClick(A); }); };
    auto SlideGif = [this](QAction *A) { connect(A, &QAction::triggered, this, [this] { MenuSlideGifClick(); }); };

    // 幻灯片(S): the slideshows first, the album builders, the screen saver last.
    MenuAutoView = Item(MenuSlide, "MenuAutoView", "幻灯片", 0);
    MenuAutoView->setShortcut(QKeySequence(Qt::Key_F10));
    MenuAutoSlide = Item(MenuSlide, "MenuAutoSlide", "幻灯片(特效)", 1);
    MenuAutoSlide->setShortcut(QKeySequence(Qt::Key_F11));
    MenuSlideSetup = Item(MenuSlide, "MenuSlideSetup", "幻灯片设置", 0);
    N89 = Separator(MenuSlide, "N89");
    QAction *FirstAlbum = MenuFileToAlbum[0];
    MenuSlide->insertActions(FirstAlbum, {MenuAutoView, MenuAutoSlide, MenuSlideSetup, N89});
    N24 = Separator(MenuSlide, "N24");
    MenuConfigSaver = Item(MenuSlide, "MenuConfigSaver", "Ovix屏保设置", 0);
    MenuSlide->addActions({N24, MenuConfigSaver});
    Slides(MenuAutoView);
    Slides(MenuAutoSlide);
    SlideSetup(MenuSlideSetup);
    ConfigSaver(MenuConfigSaver);
    connect(MenuSlide, &QMenu::aboutToShow, this, [this] { MenuSlideClick(); });

    // 相框娱乐: frames and cards, the character sketch, the GIF tools.
    QAction *FirstGif = NGifDoodle;
    MenuImageFrame = Named(new QMenu(QStringLiteral("相框合成"), MenuCoolZone), "MenuImageFrame");
    struct TFrameItem {
        QAction *&Target;
        const char *Name, *Caption;
        int Tag;
    };
    const TFrameItem Frames[] = {{N40, "N40", "简洁相框", 0},
                                 {MenuAddEdge, "MenuAddEdge", "多彩毛边", 1},
                                 {MenuAddBigHead, "MenuAddBigHead", "大 头 贴", 2},
                                 {MenuAddCalendar, "MenuAddCalendar", "日历", 3},
                                 {MenuAddCard, "MenuAddCard", "卡片", 4}};
    for (const TFrameItem &F : Frames) {
        F.Target = Item(MenuImageFrame, F.Name, F.Caption, F.Tag);
        MenuImageFrame->addAction(F.Target);
    }
    N67 = Item(MenuCoolZone, "N67", "自由拼图", 7);
    MenuConvertToTxt = Item(MenuCoolZone, "MenuConvertToTxt", "字符素描", 0);
    MenuSlideGif = Item(MenuCoolZone, "MenuSlideGif", "幻灯动画", 0);
    MenuCoolZone->insertMenu(FirstGif, MenuImageFrame);
    MenuCoolZone->insertActions(FirstGif, {N67, MenuConvertToTxt, Separator(MenuCoolZone, "N68"), MenuSlideGif});
    for (QAction *A : {N40, MenuAddEdge, MenuAddBigHead, MenuAddCalendar, MenuAddCard, N67})
        connect(A, &QAction::triggered, this, [this, A] { MenuAddFrameClick(A); });
    connect(MenuConvertToTxt, &QAction::triggered, this, [this] { MenuConvertToTxtClick(); });
    SlideGif(MenuSlideGif);
    connect(MenuCoolZone, &QMenu::aboutToShow, this, [this] { MenuCoolZoneClick(); });

    // 工具(T): scanning, mail and the wallpaper of the previewed picture.
    MenuScanner = Item(MenuTool, "MenuScanner", "扫描图像", 0);
    MenuScanner->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_S));
    MenuSendEmail = Item(MenuTool, "MenuSendEmail", "发送邮件", 0);
    MenuSendEmail->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    MenuWallPaper = Named(new QMenu(QStringLiteral("设为桌面壁纸"), MenuTool), "MenuWallPaper");
    MenuWallCenter = Item(MenuWallPaper, "MenuWallCenter", "居中", 0);
    MenuWallTile = Item(MenuWallPaper, "MenuWallTile", "平铺", 1);
    MenuWallStretch = Item(MenuWallPaper, "MenuWallStretch", "拉伸", 2);
    MenuWallPaper->addActions({MenuWallCenter, MenuWallTile, MenuWallStretch});
    QAction *Before = MenuTool->actions().isEmpty() ? nullptr : MenuTool->actions().first();
    MenuTool->insertActions(Before, {MenuScanner, MenuSendEmail});
    MenuTool->insertMenu(Before, MenuWallPaper);
    MenuTool->insertAction(Before, Separator(MenuTool, "N28"));
    connect(MenuScanner, &QAction::triggered, this, [this] { MenuScannerClick(); });
    connect(MenuSendEmail, &QAction::triggered, this, [this] { MenuSendEmailClick(); });
    // The same three in the file pop-up.
    NPopWallPaper = Named(PopupMenuFile->addMenu(QStringLiteral("设为桌面壁纸")), "NPopWallPaper");
    QAction *PopWalls[] = {Item(NPopWallPaper, "NPopWallCenter", "居中", 0), Item(NPopWallPaper, "NPopWallTile", "平铺", 1),
                           Item(NPopWallPaper, "NPopWallStretch", "拉伸", 2)};
    NPopWallPaper->addActions({PopWalls[0], PopWalls[1], PopWalls[2]});
    for (QAction *A : {MenuWallCenter, MenuWallTile, MenuWallStretch, PopWalls[0], PopWalls[1], PopWalls[2]})
        connect(A, &QAction::triggered, this, [this, A] { NSetWallPaperCenterClick(A); });
    connect(MenuTool, &QMenu::aboutToShow, this, [this] { MenuToolsClick(); });
    // 打印 of the file menu in the file pop-up too.
    NPopPrint = Item(PopupMenuFile, "NPopPrint", "打印", 0);
    PopupMenuFile->addAction(NPopPrint);
    connect(NPopPrint, &QAction::triggered, this, [this] { MenuPrintClick(); });

    // The slideshow button's menu.
    PopupCreateAlbum = Named(new QMenu(this), "PopupCreateAlbum");
    N18 = Item(PopupCreateAlbum, "N18", "幻灯片", 0);
    N90 = Item(PopupCreateAlbum, "N90", "幻灯片(特效)", 1);
    N91 = Item(PopupCreateAlbum, "N91", "幻灯片设置", 0);
    N92 = Separator(PopupCreateAlbum, "N92");
    PopupCreateAlbum->addActions({N18, N90, N91, N92});
    const char *const AlbumCaptions[3] = {"合成相册程序", "合成相册屏保", "合成视频相册"};
    for (int Kind = 0; Kind < 3; ++Kind) {
        PopupAlbum[Kind] = Item(PopupCreateAlbum, QString(QStringLiteral("NPopAlbum%1").arg(Kind)).toLatin1().constData(),
                                AlbumCaptions[Kind], Kind);
        Albums(PopupAlbum[Kind]);
        PopupCreateAlbum->addAction(PopupAlbum[Kind]);
    }
    N94 = Separator(PopupCreateAlbum, "N94");
    N95 = Item(PopupCreateAlbum, "N95", "Ovix屏保设置", 0);
    PopupCreateAlbum->addActions({N94, N95});
    Slides(N18);
    Slides(N90);
    SlideSetup(N91);
    ConfigSaver(N95);
    connect(PopupCreateAlbum, &QMenu::aboutToShow, this, [this] { PopupCreateAlbumPopup(); });

    // The animation button's menu.
    PopGif = Named(new QMenu(this), "PopGif");
    MenuItem25 = Item(PopGif, "MenuItem25", "幻灯动画", 0);
    SlideGif(MenuItem25);
    PopGif->addAction(MenuItem25);
    PopGif->addSeparator();
    const char *const GifCaptions[3] = {"动画涂鸦", "非主流闪图", "动效文字"};
    for (int Tag = 1; Tag <= 3; ++Tag) {
        QAction *A = Item(PopGif, QString(QStringLiteral("NPopGif%1").arg(Tag)).toLatin1().constData(),
                          GifCaptions[Tag - 1], Tag);
        GifTool(A);
        PopGif->addAction(A);
    }

    // Tool-bar buttons.
    if (auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"))) {
        tBtnAutoSlide = Item(Bar, "tBtnAutoSlide", "幻灯", 1);
        tBtnAutoSlide->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        tBtnAutoSlide->setMenu(PopupCreateAlbum);
        Slides(tBtnAutoSlide);
        tBtnAddFrame = Item(Bar, "tBtnAddFrame", "相框", -1);
        connect(tBtnAddFrame, &QAction::triggered, this, [this] { MenuAddFrameClick(tBtnAddFrame); });
        tBtnGifSlide = Item(Bar, "tBtnGifSlide", "动画", 0);
        connect(tBtnGifSlide, &QAction::triggered, this, [this, Bar] {
            QWidget *Button = Bar->widgetForAction(tBtnGifSlide);
            PopGif->popup(Button ? Button->mapToGlobal(QPoint(0, Button->height())) : QCursor::pos());
        });
        Bar->addActions({tBtnAutoSlide, tBtnAddFrame, tBtnGifSlide});
        if (auto *Button = qobject_cast<QToolButton *>(Bar->widgetForAction(tBtnAutoSlide)))
            Button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // File pop-up: album builders and the slide animation of the selection.
    QMenu *FileAlbums = Named(PopupMenuFile->addMenu(QStringLiteral("幻灯相册")), "NPopFileAlbum");
    NPopFileAlbum = FileAlbums;
    for (int Kind = 0; Kind < 3; ++Kind) {
        QAction *A = Item(FileAlbums, QString(QStringLiteral("NPopFileAlbum%1").arg(Kind)).toLatin1().constData(),
                          AlbumCaptions[Kind], Kind);
        Albums(A);
        FileAlbums->addAction(A);
    }
    NSlideGif = Item(PopupMenuFile, "NSlideGif", "幻灯动画", 0);
    SlideGif(NSlideGif);
    PopupMenuFile->addAction(NSlideGif);

    // Folder pop-up: album builders on the folder (and below), the screen saver's folder.
    QMenu *FolderAlbums = Named(PopupMenuFolder->addMenu(QStringLiteral("幻灯相册")), "NPopDirAlbum");
    for (int Kind = 0; Kind < 3; ++Kind) {
        QMenu *Sub = FolderAlbums->addMenu(QString::fromUtf8(AlbumCaptions[Kind]));
        Sub->setObjectName(QStringLiteral("NPopDirAlbum%1").arg(Kind));
        for (int Deep = 0; Deep < 2; ++Deep) {
            const int Tag = Kind * 2 + Deep;
            QAction *A = Item(Sub, QString(QStringLiteral("NPopDirAlbum%1").arg(Tag + 10)).toLatin1().constData(),
                              Deep ? "当前文件夹及子文件夹" : "当前文件夹", Tag);
            connect(A, &QAction::triggered, this, [this, A] { MenuFolderToAlbumFileClick(A); });
            Sub->addAction(A);
        }
    }
    MenuScrFolder = Item(PopupMenuFolder, "MenuScrFolder", "设为屏保文件夹", 0);
    connect(MenuScrFolder, &QAction::triggered, this, [this] { MenuScrFolderClick(); });
    PopupMenuFolder->addAction(MenuScrFolder);

    // Tray: album builders, the GIF tools and the options.
    TrayCreateAlbum = Named(new QMenu(QStringLiteral("幻灯相册"), PopupTray), "TrayCreateAlbum");
    for (int Kind = 0; Kind < 3; ++Kind) {
        QAction *A = Item(TrayCreateAlbum, QString(QStringLiteral("NTrayCreateExe%1").arg(Kind)).toLatin1().constData(),
                          AlbumCaptions[Kind], Kind);
        connect(A, &QAction::triggered, this, [this, A] { NTrayCreateExeClick(A); });
        TrayCreateAlbum->addAction(A);
    }
    QMenu *TrayGif = Named(new QMenu(QStringLiteral("动画工具"), PopupTray), "TrayGif");
    QAction *TraySlideGif = Item(TrayGif, "NTraySlideGif", "幻灯动画", 0);
    SlideGif(TraySlideGif);
    TrayGif->addAction(TraySlideGif);
    for (int Tag = 1; Tag <= 3; ++Tag) {
        QAction *A = Item(TrayGif, QString(QStringLiteral("NTrayGif%1").arg(Tag)).toLatin1().constData(),
                          GifCaptions[Tag - 1], Tag);
        GifTool(A);
        TrayGif->addAction(A);
    }
    N48 = Item(PopupTray, "N48", "选项", 0);
    N45 = Item(PopupTray, "N45", "高级选项", 0);
    for (QAction *A : {N48, N45})
        connect(A, &QAction::triggered, this, [this, A] { ShowOptionsDialog(GetTag(A)); });
    PopupTray->insertMenu(NTrayAbout, TrayCreateAlbum);
    PopupTray->insertMenu(NTrayAbout, TrayGif);
    PopupTray->insertActions(NTrayAbout, {N48, N45, Separator(PopupTray, "N49")});
}

// ---- menus opening ----

// The album program and album screen saver need the outside album program;
// videos are OvixLib's own.
static void ShowAlbumBuilders(QAction *Separator, QAction *const (&Builders)[3])
{
    const bool Album = AlbumBuilderPresent();
    for (int Kind = 0; Kind < 2; ++Kind)
        Builders[Kind]->setVisible(Album);
    Builders[2]->setVisible(true);
    Separator->setVisible(true);
}

void TfmMain::MenuSlideClick()
{
    const bool Saver = ScreenSaverPresent();
    ShowAlbumBuilders(N89, MenuFileToAlbum);
    N24->setVisible(Saver);
    MenuConfigSaver->setVisible(Saver);
}

void TfmMain::MenuCoolZoneClick()
{
    MenuImageFrame->setEnabled(PreviewHasOneFrame());
    N67->setEnabled(PreviewHasOneFrame());
    MenuConvertToTxt->setEnabled(PreviewHasFile());
    N18->setEnabled(IsLocalFilePage());
}

void TfmMain::MenuToolsClick()
{
    N37->setEnabled(IsLocalFilePage());
    const bool One = PreviewHasOneFrame();
    for (QAction *A : {MenuWallCenter, MenuWallTile, MenuWallStretch, MenuSendEmail})
        A->setEnabled(One);
    // Screen capture is the program's own here (no hook library to look for).
    MenuCaptureScreen->setVisible(true);
}

void TfmMain::PopupCreateAlbumPopup()
{
    const bool Saver = ScreenSaverPresent();
    ShowAlbumBuilders(N92, PopupAlbum);
    N94->setVisible(Saver);
    N95->setVisible(Saver);
}

// ---- commands ----

void TfmMain::MenuAutoViewClick(QObject *Sender)
{
    QString Start;
    const bool WebAlbum = PageFolder->currentIndex() == 2;
    if (WebAlbum) {
        const int Entry = PreviewHasFile() ? GetWebAlbumPhotoIndex(FrameImageView1->FileName) : -1;
        TWebAlbumPhotoItem Photo;
        QString Cache;
        if (Entry < 0 || !WebAlbumPage || !WebAlbumPage->GetWebAlbumPhotoFile(Entry, Photo, Cache))
            return;
        Start = Photo.PhotoUrl;
    } else if (PreviewHasFile()) {
        Start = AnsiToWide(WideToAnsiPath(FrameImageView1->FileName));
    }
    if (!fmView)
        return;
    fmView->ViewMode = WebAlbum ? vmWebAlbum : vmBrowse;
    try {
        fmView->StartSlideShow(Sender, Start);
    } catch (...) {
    }
    fmView->ViewMode = vmBrowse;
}

void TfmMain::MenuFolderToAlbumFileClick(QObject *Sender)
{
    if (RefuseUnreadableFolder())
        return;
    QString Folder;
    GetCurrentFolder(Folder);
    if (Folder.isEmpty())
        return;
    const int Tag = GetTag(Sender);
    TStringList Found;
    QStringList Unreadable;
    CollectFolderPictures(WideAddTrailingBackslash(Folder), Found, Tag % 2 == 1, {}, &Unreadable);
    if (!Unreadable.isEmpty()) {
        ShowInfoBox(UnreadableNamesMessage(Unreadable));
        return;
    }
    QStringList Names;
    for (int I = 0; I < Found.Count(); ++I)
        Names << AnsiToWide(Found[I]);
    ShowAlbumExeDialog(Tag / 2, Names.join(QLatin1Char('\n')).trimmed());
}

void TfmMain::NTrayCreateExeClick(QObject *Sender)
{
    ShowAlbumExeDialog(GetTag(Sender), QString());
}

void TfmMain::MenuConfigSaverClick()
{
    DllConfigScreenSaver(); // OvixLib's saver shows the folder "设为屏保文件夹" chose
}

void TfmMain::MenuScrFolderClick()
{
    if (RefuseUnreadableFolder())
        return;
    QString Folder;
    GetCurrentFolder(Folder);
    if (Folder.isEmpty())
        return;
    {
        TmhQuickIni Ini(WindowsFolderFile(QStringLiteral("OvixScr.ini")));
        // The saver cannot say what it leaves out: a picture it could not reach is named now.
        TStringList Found;
        QStringList Unreadable;
        ListFolderPictures(Folder, Found, Ini.ReadBool("ScreenSaver", "ShowSubFolder", false),
                           [](const AnsiString &Name) { return IsPictureFile(Name); }, &Unreadable);
        if (!Unreadable.isEmpty()) {
            ShowInfoBox(UnreadableNamesMessage(Unreadable));
            return;
        }
        Ini.WriteString("ScreenSaver", "ViewFolder", WideToAnsiPath(WideAddTrailingBackslash(Folder)));
    }
    ShowInfoBox(QStringLiteral("设置成功！"));
}

void TfmMain::MenuAddFrameClick(QObject *Sender)
{
    if (!PreviewHasOneFrame())
        return;
    if (fmView)
        fmView->PendingFrameKind = GetTag(Sender) + 2;
    FileLBDblClick();
}

void TfmMain::MenuConvertToTxtClick()
{
    if (!PreviewHasFile() || !FrameImageView1->Image1)
        return;
    try {
        DllShowBmpToTxt(&FrameImageView1->Image1->Picture().Bitmap());
    } catch (...) {
    }
}

void TfmMain::MenuSlideGifClick()
{
    if (RefuseUnreadableSelection())
        return;
    QStringList Files;
    GetSelectedFilesW(Files);
    ShowGifSlideDialog(Files);
}

void TfmMain::MenuScannerClick()
{
    if (PageFolder->currentIndex() != 0)
        return;
    TBitmap Scanned;
    TZyImageProc Proc;
    const int Result = Proc.AcquireFromScanner(Scanned);
    if (Result == -1) {
        ShowInfoBox(QStringLiteral("扫描时出现错误，请以后重新尝试！"));
    } else if (Result == 0) {
        ShowInfoBox(QStringLiteral("请检查是否正确连接扫描仪设备！"));
    } else if (Result == 2) {
        // No source to choose from: the desktop's scanner service lists none,
        // or a part of it is missing.
        const QString Missing = Proc.ScannerUnavailable();
        ShowInfoBox(Missing.isEmpty() ? QStringLiteral("没有找到扫描仪，请检查是否正确连接扫描仪设备！") : Missing);
    } else if (Result == 1) {
        const QString Name = MakeFreePictureName(WideAddTrailingBackslash(VET->SelectedPath()), QStringLiteral("扫描图片"));
        SaveWithBigPicturePrompt(Name, &Scanned);
        MenuRefreshClick(nullptr);
    }
}

void TfmMain::MenuSendEmailClick()
{
    if (!PreviewHasFile())
        return;
    const QString Name = FrameImageView1->FileName;
    QStringList Selected;
    GetSelectedFilesW(Selected);
    if (MyFileLB->SelectedNodes().size() > 1 && RefuseUnreadableSelection())
        return;
    if (Selected.size() > 1) {
        SendSelectionByEmail(Selected);
        return;
    }
    if (!IsPictureFile(WideToAnsiPath(Name))) {
        DllSendEmail(WideToAnsiPath(Name));
        return;
    }
    try {
        static int MailCounter = 0;
        bool SendOriginal = false;
        int Quality = 80;
        int Width = FrameImageView1->GetPictureWidth(), Height = FrameImageView1->GetPictureHeight();
        if (!DllShowSendEmail(SendOriginal, Quality, Width, Height, MailCounter))
            return;
        if (SendOriginal) {
            DllSendEmail(WideToAnsiPath(Name));
            return;
        }
        // A size no JPEG can hold is refused before the picture is made.
        if ((Width > 0 || Height > 0) && !MailSizeFits(Width, Height)) {
            ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！"));
            return;
        }
        // A file that ends early would go out grey where data is missing, as in a selection.
        if (FrameImageView1->LoadFacts().Incomplete) {
            ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！\r\n%1")
                            .arg(QFileInfo(Name).fileName() + QStringLiteral("（文件不完整）")));
            return;
        }
        TBitmap Picture;
        FrameImageView1->GetBitmap(Picture);
        if (Width > 0 && Height > 0 && (Width != Picture.Width() || Height != Picture.Height()))
            ResizeGraphic(Picture, Width, Height, 0);
        // The attachment is named after the picture.
        const QString Folder = MakeMailFolder();
        const QString Mail = Folder.isEmpty() ? QString() : MailAttachmentName(Folder, Name);
        if (Mail.isEmpty() || !SavePictureFile(Picture, Mail, Quality, QString(), 5, 0, 0)) {
            ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！"));
            return;
        }
        DllSendEmail(WideToAnsiPath(Mail));
    } catch (...) {
    }
}

void TfmMain::SendSelectionByEmail(const QStringList &Files)
{
    const QString Shown = FrameImageView1->FileName;
    QList<int> Pictures;  // indexes in Files
    QList<QSize> Sizes;
    for (int I = 0; I < Files.size(); ++I) {
        if (!IsPictureFile(WideToAnsiPath(Files[I])))
            continue;
        int Width = 0, Height = 0;
        if (Files[I] == Shown) {
            Width = FrameImageView1->GetPictureWidth();
            Height = FrameImageView1->GetPictureHeight();
        } else if (!GetShownPictureDimensions(Files[I], Width, Height)) {
            Width = Height = 0;
        }
        Pictures << I;
        Sizes << QSize(Width, Height);
    }
    QList<AnsiString> Attachments;
    QStringList Failed;
    try {
        static int MailCounter = 0;
        bool SendOriginal = false;
        int Quality = 80;
        if (!Pictures.isEmpty() && !DllShowSendEmailSizes(SendOriginal, Quality, Sizes, MailCounter))
            return;
        // Each attachment is named after its picture, in a folder of this mail.
        const QString Folder = SendOriginal || Pictures.isEmpty() ? QString() : MakeMailFolder();
        for (int I = 0; I < Files.size(); ++I) {
            const int K = int(Pictures.indexOf(I));
            if (K < 0 || SendOriginal) {
                Attachments << WideToAnsiPath(Files[I]);
                continue;
            }
            const QSize Size = Sizes[K];
            // A size no JPEG can hold: that picture is not made.
            if ((Size.width() > 0 || Size.height() > 0) && !MailSizeFits(Size.width(), Size.height())) {
                Failed << QFileInfo(Files[I]).fileName();
                continue;
            }
            TBitmap Picture;
            bool Loaded = true;
            bool Incomplete = false;
            if (Files[I] == Shown) {
                FrameImageView1->GetBitmap(Picture);
                Incomplete = FrameImageView1->LoadFacts().Incomplete;
            } else {
                Loaded = LoadPictureFile(Picture, Files[I], 1);
                Incomplete = Loaded && Picture.LoadFacts.Incomplete;
            }
            // A file that ends early would go out grey where data is missing.
            if (Incomplete) {
                Failed << QFileInfo(Files[I]).fileName() + QStringLiteral("（文件不完整）");
                continue;
            }
            Loaded = Loaded && !Picture.Empty();
            if (Loaded && Size.width() > 0 && Size.height() > 0 &&
                (Size.width() != Picture.Width() || Size.height() != Picture.Height()))
                ResizeGraphic(Picture, Size.width(), Size.height(), 0);
            const QString Mail = Folder.isEmpty() ? QString() : MailAttachmentName(Folder, Files[I]);
            if (Loaded && !Mail.isEmpty() && SavePictureFile(Picture, Mail, Quality, QString(), 5, 0, 0))
                Attachments << WideToAnsiPath(Mail);
            else
                Failed << QFileInfo(Files[I]).fileName();
        }
    } catch (...) {
        return;
    }
    if (Attachments.isEmpty()) {
        ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！\r\n%1").arg(Failed.join(QStringLiteral("\r\n"))));
        return;
    }
    // The rest still goes; the user learns which pictures are missing.
    if (!Failed.isEmpty())
        ShowInfoBox(QStringLiteral("以下图片未能转换，没有附加到邮件中：\r\n%1").arg(Failed.join(QStringLiteral("\r\n"))));
    DllSendEmailFiles(Attachments);
}

void TfmMain::ShowOptionsDialog(int Page)
{
    BrowseOptions.BrowFileType = MyFileLB->ThumbsOptions().ShowSmallIcon();
    const bool Histogram = BrowseOptions.BrowHist;
    if (!ShowSetupDialog(Page, QString(), false))
        return;
    MyFileLB->ThumbsOptions().SetDetailedHints(BrowseOptions.BrowVPreviewHint && IsLocalFilePage());
    MyFileLB->ThumbsOptions().SetShowSmallIcon(BrowseOptions.BrowFileType);
    if (Histogram != BrowseOptions.BrowHist)
        UpdateHistogram();
}
