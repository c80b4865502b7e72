// File commands of the view window: open, new, scan, save, save as, delete,
// print, mail, image size, shell verbs, file attributes and the wheel.
#include "viewer/uView.h"

#include "core/uWebAlbumView.h"
#include "core/uZyBaseLib.h"
#include "platform/files/ShellItems.h"
#include "core/uZyConfig.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "batch/ui/uPrintPreview.h"
#include "viewer/uViewHost.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uPortalQueue.h"
#include "pictures/exif/ExifReader.h"
#include "platform/forms/HeldInput.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QWheelEvent>
#include <functional>

namespace {

// A save that failed says why; the edit stays unsaved.
void ReportSaveFailure(const QString &Target)
{
    const QString Reason = LastSaveFailure();
    if (!Reason.isEmpty())
        ShowInfoBox(QStringLiteral("保存失败：") + Reason + QStringLiteral("\r\n\r\n出错文件：") + Target);
}

// A save through the picture saver, whose BMP writer raises when the file
// cannot be made; a failure is reported.
bool SaveReported(const QString &Target, const std::function<bool()> &Save)
{
    bool Saved = false;
    try {
        Saved = Save();
    } catch (...) {
        Saved = false;
    }
    if (!Saved)
        ReportSaveFailure(Target);
    return Saved;
}

// Source: the file the picture was read from, whose samples an unedited
// picture is written from; KeepExif: its metadata goes along. PixelsTurned:
// the picture holds turns or flips since it was loaded. Read: the file the
// picture was read from when Target is that file; it is replaced only while
// it is still that file.
bool SaveReported(const TBitmap &Picture, const QString &Target, int Option, const QString &Source, bool KeepExif,
                  bool PixelsTurned, const TFileStamp *Read = nullptr)
{
    const TSourceMetadata Metadata = KeepExif ? TSourceMetadata::Kept : TSourceMetadata::Dropped;
    return SaveReported(Target, [&] {
        return Read ? SavePictureOver(Picture, Target, *Read, Option, Source, 5, 0, 0, PixelsTurned, Metadata)
                    : SavePictureFile(Picture, Target, Option, Source, 5, 0, 0, PixelsTurned, Metadata);
    });
}

// The view window keeps a picture's alpha through the edits that can; one
// that flattened it asks before a save in a type that could have kept it,
// and the answer Cancel keeps the edit unsaved.
bool ConfirmTransparencyLoss(const TBitmap &Picture, const QString &Source, const QString &Target)
{
    if (Picture.PixelFormat() == pf32bit && Picture.AlphaFormat() != afIgnored)
        return true;
    if (!SaveTypeKeepsAlpha(Target) || !FileHasTransparency(Source))
        return true;
    return ConfirmOkCancel(QStringLiteral("原图的透明部分在编辑时不能保留，保存后将以白色填充。\r\n\r\n请确定是否继续保存？")) ==
           QMessageBox::Ok;
}

// The view window edits with 8 bits a sample: saving a deeper picture in a
// type that could keep its depth asks first, unless the picture is the
// file's, turned or mirrored at most, which the save writes from its samples.
bool ConfirmDepthLoss(const TBitmap &Picture, const QString &Source, const QString &Target)
{
    if (!SaveTypeKeepsDeepSamples(Target) || !FileHasDeepSamples(Source) ||
        SaveKeepsSourceSamples(Picture, Source, Target))
        return true;
    return ConfirmOkCancel(QStringLiteral("原图每个颜色通道为16位，编辑后只能以8位保存。\r\n\r\n请确定是否继续保存？")) ==
           QMessageBox::Ok;
}

// What a save would lose, asked before it: transparency, then depth.
bool ConfirmSaveLosses(const TBitmap &Picture, const QString &Source, const QString &Target)
{
    return ConfirmTransparencyLoss(Picture, Source, Target) && ConfirmDepthLoss(Picture, Source, Target);
}

QString FolderOf(const QString &FileName)
{
    return QFileInfo(FileName).absolutePath();
}

// Whether A and B name one existing file (device and inode).
bool SameName(const QString &A, const QString &B) { return IsSameFile(A, B); }

QString WritableFilter()
{
    return SavePictureFilter;
}

bool IsSavable(const QString &FileName)
{
    return IsSavableFileType(WideToAnsiPath(FileName));
}

// The orientation tag's text of a JPEG's EXIF, empty without one.
QString KeptOrientationText(const QString &FileName)
{
    try {
        TimgData Reader(255);
        if (!Reader.ProcessFile(FileName) || !Reader.HasExif() || !Reader.ExifInfo)
            return QString();
        return Reader.ExifInfo->LookUpTagText(QStringLiteral("Orientation")).trimmed();
    } catch (...) {
        return QString();
    }
}

} // namespace

QString FirstFreeName(const QString &Folder, const QString &Base)
{
    const QString Stem = Folder + QLatin1Char('/') + Base;
    QString Name = Stem + QStringLiteral(".jpg");
    for (int N = 1; QFileInfo::exists(Name); ++N)
        Name = Stem + QString::number(N) + QStringLiteral(".jpg");
    return Name;
}

QString MakeMailFolder()
{
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (Work.isEmpty())
        return QString();
    const QDir Folder(Work);
    for (int N = 1; N < 100000; ++N) {
        const QString Name = QStringLiteral("OvixEmail") + QString::number(N);
        if (Folder.exists(Name))
            continue;
        return Folder.mkdir(Name) ? Folder.absoluteFilePath(Name) : QString();
    }
    return QString();
}

QString MailAttachmentName(const QString &Folder, const QString &Picture)
{
    QString Base = QFileInfo(Picture).completeBaseName();
    if (Base.isEmpty())
        Base = QStringLiteral("图片");
    const QDir Dir(Folder);
    QString Name = Dir.absoluteFilePath(Base + QStringLiteral(".jpg"));
    for (int N = 2; QFileInfo::exists(Name); ++N)
        Name = Dir.absoluteFilePath(Base + QLatin1Char('_') + QString::number(N) + QStringLiteral(".jpg"));
    return Name;
}

bool MailSizeFits(int Width, int Height)
{
    return Width > 0 && Height > 0 && Width <= 65500 && Height <= 65500;
}

void TfmView::CreateFileMenu()
{
    auto Add = [this](QAction *&Action, const char *Name, const char *Caption, const QKeySequence &Key) {
        Action = MenuFile->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            Action->setShortcut(Key);
        return Action;
    };
    QAction *First = MenuFile->actions().isEmpty() ? nullptr : MenuFile->actions().first();
    QMenu Holder;
    // Built at the end, then moved in front of the window's return and exit items.
    Add(MenuNewImg, "MenuNewImg", "新建图片", QKeySequence(Qt::CTRL | Qt::Key_N));
    Add(MenuOpen, "MenuOpen", "打开", QKeySequence(Qt::CTRL | Qt::Key_O));
    Add(MenuScanner, "MenuScanner", "扫描图像", QKeySequence(Qt::SHIFT | Qt::Key_S));
    Add(MenuSaveAs, "MenuSaveAs", "保存(另存)", QKeySequence(Qt::CTRL | Qt::Key_S));
    Add(MenuSave, "MenuSave", "覆盖保存", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S));
    Add(MenuCopyTo, "MenuCopyTo", "复制到", QKeySequence());
    Add(MenuFileDel, "MenuFileDel", "到回收站", QKeySequence(Qt::Key_Delete));
    Add(MenuFileDelDirect, "MenuFileDelDirect", "彻底删除", QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    Add(MenuShellOpen, "MenuShellOpen", "打开", QKeySequence());
    Add(MenuShellEdit, "MenuShellEdit", "编辑", QKeySequence());
    QAction *N54 = nullptr;
    Add(N54, "N54", "选择程序", QKeySequence());
    Add(MenuEmail, "MenuEmail", "发送邮件", QKeySequence(Qt::CTRL | Qt::Key_E));
    Add(MenuPrint, "MenuPrint", "打印", QKeySequence(Qt::CTRL | Qt::Key_P));
    Add(MenuImageSize, "MenuImageSize", "调整图像大小", QKeySequence(Qt::CTRL | Qt::Key_I));
    QAction *Separator = new QAction(MenuFile);
    Separator->setSeparator(true);
    const QList<QAction *> Items{MenuNewImg, MenuOpen,      MenuScanner,   Separator, MenuSaveAs, MenuSave,
                                 MenuCopyTo, MenuFileDel,   MenuFileDelDirect, MenuShellOpen, MenuShellEdit,
                                 N54,        MenuEmail,     MenuPrint,     MenuImageSize};
    for (QAction *Item : Items) {
        MenuFile->removeAction(Item);
        MenuFile->insertAction(First, Item);
    }
    if (First)
        MenuFile->insertSeparator(First);
    MenuCopyTo->setVisible(false);

    connect(MenuNewImg, &QAction::triggered, this, [this] { MenuNewImgClick(MenuNewImg); });
    connect(MenuOpen, &QAction::triggered, this, [this] { MenuOpenClick(); });
    connect(tBtnOpen, &QAction::triggered, this, [this] { MenuOpenClick(); });
    connect(MenuScanner, &QAction::triggered, this, [this] { MenuScannerClick(); });
    connect(MenuSaveAs, &QAction::triggered, this, [this] { MenuSaveAsClick(MenuSaveAs); });
    connect(tBtnSave, &QAction::triggered, this, [this] { MenuSaveAsClick(tBtnSave); });
    connect(MenuSave, &QAction::triggered, this, [this] { MenuSaveClick(); });
    connect(MenuFileDel, &QAction::triggered, this, [this] {
        // The Delete key discards a floating picture before it reaches the file.
        if (!ImagePaste->isHidden()) {
            MenuDelPasteClick();
            return;
        }
        MenuFileDelDirectClick(0);
    });
    connect(MenuFileDelDirect, &QAction::triggered, this, [this] { MenuFileDelDirectClick(1); });
    connect(MenuShellOpen, &QAction::triggered, this, [this] { MenuShellOpenClick(); });
    connect(MenuShellEdit, &QAction::triggered, this, [this] { MenuShellEditClick(); });
    connect(N54, &QAction::triggered, this,
            [this] {
                if (Host)
                    Host->ChooseProgramFor(MyViewContent.ViewInfo.FileName);
            });
    connect(MenuEmail, &QAction::triggered, this, [this] { MenuEmailClick(); });
    connect(MenuPrint, &QAction::triggered, this, [this] { MenuPrintClick(); });
    connect(MenuImageSize, &QAction::triggered, this, [this] { MenuImageSizeClick(); });
    connect(tBtnSize, &QAction::triggered, this, [this] { MenuImageSizeClick(); });
    connect(MenuFile, &QMenu::aboutToShow, this, [this] { MenuFileClick(); });
    CreatePrintCommands();

    // The metadata page of the right-hand panel.
    AddPageBuilder(GetTag(bsBtn[0]), [this] { CreatePropertyPage(); });
    connect(NotebookProperty, &QStackedWidget::currentChanged, this, [this] { NotebookPropertyPageChanged(); });
}

void TfmView::CreatePropertyPage()
{
    QWidget *Page = NotebookProperty->widget(GetTag(bsBtn[0]));
    auto *Column = static_cast<QVBoxLayout *>(Page->layout());
    GridExif = new QPlainTextEdit(Page);
    GridExif->setObjectName(QStringLiteral("GridExif"));
    GridExif->setReadOnly(true);
    GridExif->setLineWrapMode(QPlainTextEdit::NoWrap);
    Column->insertWidget(1, GridExif, 1);
    auto *Boxes = new QHBoxLayout;
    cbSXFileReadOnly = new QCheckBox(QStringLiteral("只读"), Page);
    cbSXFileHide = new QCheckBox(QStringLiteral("隐藏"), Page);
    bsSkintBtnCopyExif = new QPushButton(QStringLiteral("复制"), Page);
    bsSkintBtnDelExif = new QPushButton(QStringLiteral("清除"), Page);
    for (QWidget *W : std::initializer_list<QWidget *>{cbSXFileReadOnly, cbSXFileHide})
        Boxes->addWidget(W);
    Boxes->addStretch(1);
    Boxes->addWidget(bsSkintBtnCopyExif);
    Boxes->addWidget(bsSkintBtnDelExif);
    Column->insertLayout(2, Boxes);
    if (QLayoutItem *Stretch = Column->itemAt(Column->count() - 1); Stretch && Stretch->spacerItem()) {
        Column->removeItem(Stretch);
        delete Stretch;
    }
    connect(bsSkintBtnCopyExif, &QPushButton::clicked, this, [this] { bsSkintBtnCopyExifClick(); });
    connect(bsSkintBtnDelExif, &QPushButton::clicked, this, [this] { bsSkintBtnDelExifClick(); });
    for (QCheckBox *Box : {cbSXFileReadOnly, cbSXFileHide})
        connect(Box, &QCheckBox::clicked, this, [this] {
            SetFileAttributes(MyViewContent.ViewInfo.FileName, cbSXFileReadOnly->isChecked(),
                              cbSXFileHide->isChecked());
        });
}

void TfmView::ClearPropertyPage()
{
    BuildPropertyPage(GetTag(bsBtn[0]));
    GridExif->clear();
    cbSXFileReadOnly->setChecked(false);
    cbSXFileHide->setChecked(false);
}

void TfmView::NotebookPropertyPageChanged()
{
    if (NotebookProperty->currentIndex() != GetTag(bsBtn[0]))
        return;
    BuildPropertyPage(GetTag(bsBtn[0]));
    const QString Name = MyViewContent.ViewInfo.FileName;
    const QFileInfo Info(Name);
    if (Name.isEmpty() || !Info.exists()) {
        ClearPropertyPage();
        return;
    }
    const QString Format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QString Text = QStringLiteral("文件名=%1\n位置=%2\n类型=%3 文件\n大小=%4 字节\n图像大小=%5\n创建时间=%6\n修改时间=%7")
                       .arg(Info.fileName(), GetCaptureDisplayPath(Info.absolutePath()), Info.suffix().toUpper())
                       .arg(quint32(Info.size()))
                       .arg(Panel_3->text(), Info.birthTime().isValid() ? Info.birthTime().toString(Format)
                                                                        : Info.metadataChangeTime().toString(Format),
                            Info.lastModified().toString(Format));
    QStringList Lines;
    QString Summary;
    GetPictureMetadata(Name, Lines, Summary);
    Text += QLatin1Char('\n');
    for (const QString &Line : Lines)
        Text += QLatin1Char('\n') + Line;
    // A photo whose camera facts were cleared keeps the orientation it is
    // shown by: the page says so.
    if (Lines.isEmpty() && GetFileTypeCode(WideToAnsiPath(Name)) == 3) {
        const QString Orientation = KeptOrientationText(Name);
        if (!Orientation.isEmpty())
            Text += QStringLiteral("\n方向=") + Orientation;
    }
    GridExif->setPlainText(Text);
    cbSXFileReadOnly->setChecked(!Info.isWritable());
    cbSXFileHide->setChecked(Info.isHidden());
}

void TfmView::bsSkintBtnCopyExifClick()
{
    QGuiApplication::clipboard()->setText(GridExif->toPlainText());
    ShowInfoBox(QStringLiteral("已成功复制EXIF信息到剪贴板！"));
    GridExif->setFocus();
}

void TfmView::bsSkintBtnDelExifClick()
{
    const QString Name = MyViewContent.ViewInfo.FileName;
    // JPEG files only (type code 3).
    if (GetFileTypeCode(WideToAnsiPath(Name)) == 3 &&
        DllShowPrompt(WideToAnsi(QStringLiteral("Ovix提示")), WideToAnsi(QStringLiteral("选择确定将清除EXIF信息，并无法恢复！")), 3, 1) == 1) {
        // A file changed elsewhere since it was read keeps that news for 覆盖保存.
        const bool Unchanged = TFileStamp::Of(Name) == FLoadedStamp;
        if (RemoveJpegExif(Name)) {
            if (Unchanged)
                TakeShownFileStamp();
            AfterSaveShowPosition();
            ShowInfoBox(QStringLiteral("已成功清除当前图片的EXIF信息！"));
        } else {
            ShowInfoBox(QStringLiteral("清除EXIF信息失败：") + LastSaveFailure() +
                        QStringLiteral("\r\n\r\n图片未改变：") + Name);
        }
    }
    GridExif->setFocus();
}

void TfmView::MenuFileClick()
{
    MenuFileDel->setVisible(ViewMode < vmWebPage);
    MenuCopyTo->setVisible(!HasUndoSteps(UndoList));
    // The count known so far: SANE is not asked at each opening.
    MenuScanner->setVisible(ImageProc && ImageProc->GetScannerCount() > 0);
    MenuEmail->setEnabled(!MyViewContent.ViewInfo.FileName.isEmpty());
}

void TfmView::MenuOpenClick()
{
    // The picker lists every picture type and starts in the shown picture's folder.
    QString Name;
    const QString Shown = MyViewContent.ViewInfo.FileName;
    const QString Start = Shown.isEmpty() ? QString() : QFileInfo(Shown).absolutePath();
    TStringList Files;
    if (SelectPictureFiles(Start, OpenPictureFilter, false, Files, 2) && Files.Count() > 0)
        Name = AnsiToWide(Files[0]).trimmed();
    if (Name.isEmpty())
        return;
    FrameFlash1->hide();
    OpenPictureFile(Name, 0);
}

void TfmView::OpenPictureFile(const QString &FileName, int Caller)
{
    if (FileName.isEmpty())
        return;
    if (!ViewHidden && ConfirmDiscardEdits(true) == 2)
        return;
    const QString Cache = AnsiToWide(FolderText(FolderData.BrowserCacheFolder));
    const bool InCache = !Cache.isEmpty() && FileName.startsWith(Cache, Qt::CaseInsensitive);
    ViewMode = InCache ? vmCache : vmBrowse;
    if (!InCache)
        BrowseFileFolder(FileName);
    if (!ViewHidden) {
        FileList = InCache ? QStringList{FileName} : BrowsedFiles();
        const QString Path = QFileInfo(FileName).absoluteFilePath();
        const int Index = int(FileList.indexOf(Path));
        MyViewContent.FileIndex = Index >= 0 ? Index : 0;
        if (Index < 0) {
            // A file outside the browsed list (or one the list has not picked up
            // yet) is still the one shown.
            FileList.append(Path);
            MyViewContent.FileIndex = int(FileList.size()) - 1;
        }
        LoadAndShowPicture(FileName, false);
        SayWhenNotOpened(FileName);
    } else if (Caller != -99) {
        LocateInMainWindow(FileName);
    }
}

void TfmView::MenuNewImgClick(QObject *Sender)
{
    const bool WasModified = MyViewContent.Modified;
    if (ConfirmDiscardEdits(true) == 2)
        return;
    bool &Guard = EffectRunningFlag();
    if (TryBeginEffect(Guard))
        return;
    tBtnScrollClick(tBtnScroll);
    const QString Folder = Sender ? FolderOf(MyViewContent.ViewInfo.FileName)
                                  : AnsiToWide(FolderText(FolderData.CaptureFolder));
    const QString Name = FirstFreeName(Folder, QStringLiteral("新建图片"));
    QSize Screen(800, 600);
    if (QScreen *S = QGuiApplication::primaryScreen())
        Screen = S->size();
    int Width = Screen.width(), Height = Screen.height();
    TBitmap Pasted;
    bool HavePaste = false;
    if (ClipboardHasPicture() && ImageProc && ImageProc->PasteFromClipboard(Pasted) && !Pasted.Empty()) {
        HavePaste = true;
        Width = Pasted.Width() > 10000 ? Screen.width() : Pasted.Width();
        Height = Pasted.Height() > 10000 ? Screen.height() : Pasted.Height();
    }
    uint32_t Color = 0xFFFFFF;
    if (Sender && !DllShowNewImgSet(Width, Height, Color)) {
        MyViewContent.Modified = WasModified;
        Guard = false;
        return;
    }
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    Info.FileName = Name;
    Info.FrameIndex = 0;
    Info.FrameCount = 1;
    RemoveSelection();
    ImageGif->hide();
    PanelPlayer->hide();
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (Sender || !HavePaste) {
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(Width, Height);
        Picture.Canvas().Brush.Color = TColor(Color);
        Picture.Canvas().Brush.Style = bsSolid;
        Picture.Canvas().FillRect(QRect(0, 0, Width, Height));
    } else {
        Picture.Assign(Pasted);
    }
    Image1->InvalidateCache();
    Image1->show();
    ApplyZoom(MyViewContent.SizeMode, true, true, true, QString());
    ResetUndoList(UndoList);
    PushUndoStep(UndoList, Picture, 0);
    Guard = false;
    RzPageControl1Change();
}

void TfmView::MenuScannerClick()
{
    const bool WasModified = MyViewContent.Modified;
    if (ConfirmDiscardEdits(true) == 2)
        return;
    bool &Guard = EffectRunningFlag();
    if (TryBeginEffect(Guard))
        return;
    tBtnScrollClick(tBtnScroll);
    const QString Name = FirstFreeName(FolderOf(MyViewContent.ViewInfo.FileName), QStringLiteral("扫描图片"));
    TBitmap Scanned;
    const int Result = ImageProc ? ImageProc->AcquireFromScanner(Scanned) : 0;
    if (Result == 1) {
        TImageViewInfo &Info = MyViewContent.ViewInfo;
        Info.FileName = Name;
        Info.FrameIndex = 0;
        Info.FrameCount = 1;
        RemoveSelection();
        ImageGif->hide();
        PanelPlayer->hide();
        Image1->Picture().Bitmap().Assign(Scanned);
        Image1->InvalidateCache();
        Image1->show();
        ApplyZoom(MyViewContent.SizeMode, true, true, true, QString());
        ResetUndoList(UndoList);
        PushUndoStep(UndoList, Image1->Picture().Bitmap(), 0);
    } else {
        if (Result == 0)
            ShowInfoBox(QStringLiteral("请检查是否正确连接扫描仪设备！"));
        else if (Result == 2) {
            const QString Missing = ImageProc->ScannerUnavailable();
            ShowInfoBox(Missing.isEmpty() ? QStringLiteral("没有找到扫描仪，请检查是否正确连接扫描仪设备！") : Missing);
        }
        else if (Result == -1)
            ShowInfoBox(QStringLiteral("扫描时出现错误，请以后重新尝试！"));
        MyViewContent.Modified = WasModified;
    }
    Guard = false;
}

void TfmView::RefreshMainList()
{
    if (Host && ViewMode == vmBrowse && MainPage() == 0)
        Host->RefreshList();
}

QString TfmView::OverwriteRefusal(const QString &Target) const
{
    if (FFactsFile.isEmpty() || (Target != FFactsFile && !SameName(Target, FFactsFile)))
        return QString();
    // Transparency and depth are asked about before the save (ConfirmSaveLosses).
    return RewriteRefusal(Image1->Picture().Bitmap(), FShownFacts, Target, true);
}

bool TfmView::RefusedOverwriteOffersSaveAs(const QString &Why)
{
    return ConfirmOkCancel(QStringLiteral("%1，不能覆盖原图。\r\n\r\n请确定是否另存为其他文件？").arg(Why)) ==
           QMessageBox::Ok;
}

bool TfmView::SaveShownPicture(const QString &Source, const QString &Target, bool KeepExif, bool Refresh)
{
    // Every save over the picture's own file passes here.
    const QString Why = OverwriteRefusal(Target);
    if (!Why.isEmpty()) {
        ShowInfoBox(QStringLiteral("%1，不能覆盖原图。").arg(Why));
        return false;
    }
    CommitFloatingPaste();
    const TBitmap &Picture = Image1->Picture().Bitmap();
    // The questions and the save learn of the file once.
    TSourceSampleScope Scope(Source);
    if (!ConfirmSaveLosses(Picture, Source, Target))
        return false;
    // Over the shown file: the file agreed to here is the one replaced, or nothing is.
    const bool Over = Target == MyViewContent.ViewInfo.FileName;
    TFileStamp Read;
    if (Over && !ConfirmOverwriteChanged(Target, FLoadedStamp, Read))
        return false;
    if (!SaveReported(Picture, Target, QualityLevelToSetting(Target, SaveQualityLevel), Source, KeepExif,
                      UndoList.Turn != 0, Over ? &Read : nullptr))
        return false;
    if (Target == MyViewContent.ViewInfo.FileName)
        TakeSavedFile();
    DiscardEdits();
    ImagePaste->Clear();
    if (Refresh)
        RefreshMainList();
    return true;
}

void TfmView::AfterSaveShowPosition()
{
    const QString &Name = MyViewContent.ViewInfo.FileName;
    if (ReadFileInfo(Name)) {
        Panel_2->setText(MyViewContent.FileSizeText);
        Panel_4->setText(MyViewContent.FileDateText);
    }
    NotebookPropertyPageChanged();
}

void TfmView::TakeShownFileStamp()
{
    FLoadedStamp = TFileStamp::Of(MyViewContent.ViewInfo.FileName);
}

void TfmView::MenuSaveClick()
{
    if (!MyViewContent.Modified)
        return;
    const QString Name = MyViewContent.ViewInfo.FileName;
    // A picture of the user's own web album is saved in place and goes up
    // over the album's picture.
    if (OwnWebAlbumPicture() && IsSavable(Name)) {
        if (const QString Why = OverwriteRefusal(Name); !Why.isEmpty()) {
            if (RefusedOverwriteOffersSaveAs(Why))
                SaveWithDialog(QStringLiteral("该图片已经修改，设置图片的保存方式"), false);
            return;
        }
        if (!SaveShownPicture(Name, Name, OvixConfig.SaveExif, true))
            return;
        AfterSaveShowPosition();
        if (!Host || !Host->UploadToAlbumWindow(ViewWebAlbum.AlbumID, ViewWebAlbum.PicID, Name))
            QueueUploadPicture(ViewWebAlbum.AlbumID, ViewWebAlbum.PicID, 0, Name);
        return;
    }
    // Other web pictures and search results are saved under a name.
    if (ViewMode >= vmWebPage || !IsSavable(Name)) {
        MenuSaveAsClick(MenuSave);
        return;
    }
    if (const QString Why = OverwriteRefusal(Name); !Why.isEmpty()) {
        if (RefusedOverwriteOffersSaveAs(Why))
            SaveWithDialog(QStringLiteral("该图片已经修改，设置图片的保存方式"), false);
        return;
    }
    if (DllShowPrompt(WideToAnsi(QStringLiteral("Ovix保存提示")),
                      WideToAnsi(QStringLiteral("警示：选择确定将保存覆盖原图，并无法恢复！")), 1, 1) != 1)
        return;
    if (SaveShownPicture(Name, Name, OvixConfig.SaveExif, true))
        AfterSaveShowPosition();
}

void TfmView::MenuSaveAsClick(QObject *Sender)
{
    if (MyViewContent.ViewInfo.FrameCount == 0)
        return;
    const QString Caption = MyViewContent.Modified ? QStringLiteral("该图片已经修改，设置图片的保存方式")
                                                   : QStringLiteral("将图片另存为...");
    SaveWithDialog(Caption, Sender == nullptr);
}

int TfmView::SaveWithDialog(const QString &Caption, bool Leaving, bool Ask)
{
    const QString Reference = FileList.isEmpty() ? QString() : FolderOf(FileList.first()).toLower();
    const bool OwnAlbum = OwnWebAlbumPicture();
    const int Kind = OwnAlbum ? 1 : ViewMode == vmWebPage || ViewMode == vmOnlineSearch || ViewMode == vmWebAlbum ? 2 : 0;
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    const QString Shown = Info.FileName;
    // A new picture has a name but no file yet; it counts as a picture.
    if (!Shown.isEmpty() && !IsPictureFile(WideToAnsiPath(Shown)))
        return spDontSave;
    if (MyViewContent.Modified)
        CommitFloatingPaste();
    TBitmap &Picture = Image1->Picture().Bitmap();
    QString Chosen;
    int Quality = SaveQualityLevel.load();
    bool KeepExif = OvixConfig.SaveExif;
    if (!SaveDialog)
        SaveDialog = ShowSavePictureDialog;
    const int Result = SaveDialog(&Picture, Caption, QString(), WritableFilter(), Shown, Leaving && Ask,
                                             Leaving, Kind, Chosen, Quality, KeepExif);
    const bool Turned = UndoList.Turn != 0;
    // The shown picture came from a file that ended early: what is written
    // elsewhere holds the part that was read, and the user is told so.
    const bool FromIncomplete = FShownFacts.Incomplete && !FFactsFile.isEmpty() && Shown == FFactsFile;
    const auto SayIncomplete = [FromIncomplete](const QString &Written) {
        if (FromIncomplete)
            ShowInfoBox(IncompletePartSavedText(Written));
    };
    switch (Result) {
    case spSaveAs: {
        if (Chosen.isEmpty())
            return Result;
        const bool Edited = MyViewContent.Modified;
        const bool Still = HasStillPicture();
        if (MyViewContent.Modified || Still) {
            TSourceSampleScope Scope(Shown);
            if (!ConfirmSaveLosses(Picture, Shown, Chosen))
                return Result;
            if (const QString Why = OverwriteRefusal(Chosen); !Why.isEmpty()) {
                // 确定 goes to the file dialog, not back to the question.
                if (RefusedOverwriteOffersSaveAs(Why))
                    return SaveWithDialog(Caption, Leaving, false);
                return spCancel;
            }
            // Under the shown file's own name: only over the file that was read.
            const bool Over = SameName(Chosen, Shown) && !FLoadedStamp.Empty();
            if (!SaveReported(Picture, Chosen, QualityLevelToSetting(Chosen, Quality), Shown, KeepExif, Turned,
                              Over ? &FLoadedStamp : nullptr))
                return Result;
            SayIncomplete(Chosen);
        } else {
            // An unmodified multi-frame picture: its own bytes when the type stays.
            if (QFileInfo::exists(Chosen) && SameName(Chosen, Shown))
                return Result;
            if (GetFileTypeCode(WideToAnsiPath(Chosen)) == GetFileTypeCode(WideToAnsiPath(Shown))) {
                QString Why;
                if (!CopyFileAs(Shown, Chosen, &Why)) {
                    ShowInfoBox(QStringLiteral("另存失败：") + Why);
                    return Result;
                }
            } else if (!SaveReported(Picture, Chosen, QualityLevelToSetting(Chosen, Quality), Shown, KeepExif,
                                     Turned)) {
                return Result;
            } else {
                SayIncomplete(Chosen);
            }
        }
        RefreshMainList();
        // The edit now lives in the chosen file: the window names that file.
        if (!QFileInfo::exists(Shown) || (Edited && ViewMode < vmWebPage))
            Info.FileName = Chosen;
        // The window's file is the one just written.
        if (QFileInfo(Chosen).absoluteFilePath() == QFileInfo(Info.FileName).absoluteFilePath())
            TakeSavedFile();
        break;
    }
    case spSaveCopy: {
        const QString Copy = GetCopyFileName(Shown);
        if (!SaveShownPicture(Shown, Copy, KeepExif, true))
            return Result;
        SayIncomplete(Copy);
        Info.FileName = Copy;
        TakeSavedFile();
        break;
    }
    case spOverwrite:
        if (const QString Why = OverwriteRefusal(Shown); !Why.isEmpty()) {
            // Another name is offered in the file dialog once; the edits
            // stay unsaved otherwise.
            if (!Ask)
                ShowInfoBox(QStringLiteral("%1，不能覆盖原图。").arg(Why));
            else if (RefusedOverwriteOffersSaveAs(Why))
                return SaveWithDialog(Caption, Leaving, false);
            return spCancel;
        }
        if (!SaveShownPicture(Shown, Shown, KeepExif, true))
            return Result;
        break;
    default:
        return Result;
    }
    DiscardEdits();
    const int Page = MainPage();
    if ((Page == 0 || Page == 3) && FolderOf(Info.FileName).toLower() == Reference && ViewMode < vmWebPage) {
        const int Index = int(FileList.indexOf(QFileInfo(Info.FileName).absoluteFilePath()));
        if (Index >= 0)
            MyViewContent.FileIndex = Index;
        Panel_0->setText(QStringLiteral("%1/%2").arg(MyViewContent.FileIndex + 1).arg(FileList.size()));
    }
    // What is shown of the file comes from the file written; the web modes'
    // status texts are not the file's.
    if (ViewMode < vmWebPage)
        AfterSaveShowPosition();
    else
        NotebookPropertyPageChanged();
    // Saved under another name: the status bar names the new file and its size.
    if (Info.FileName != Shown && ReadFileInfo(Info.FileName))
        UpdateStatusTexts(true, QString(), false);
    // Saved over the user's own album picture: it goes up in its place.
    if (Result == spOverwrite && OwnAlbum)
        QueueUploadPicture(ViewWebAlbum.AlbumID, ViewWebAlbum.PicID, 0, Info.FileName);
    return Result;
}

bool TfmView::OwnWebAlbumPicture() const
{
    // Only a logged-in user owns albums.
    const int User = UserInfo().UserID;
    return ViewMode == vmWebPage && User != 0 && ViewWebAlbum.UserID == User;
}

void TfmView::MenuFileDelDirectClick(int Tag)
{
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    const QString Name = Info.FileName;
    if (Tag == 1 && ViewMode == vmWebPage) {
        // The user's own album picture is deleted online; the window stays as it is.
        if (!OwnWebAlbumPicture() ||
            ConfirmOkCancel(QStringLiteral("即将彻底删除图片：%1\r\n\r\n请确定是否继续？").arg(ViewWebAlbum.Name)) !=
                QMessageBox::Ok)
            return;
        QueueDeletePicture(ViewWebAlbum.AlbumID, ViewWebAlbum.PicID);
        return;
    }
    // Online pictures leave only for good: the shown file is the cached copy.
    if (Name.isEmpty() || (ViewMode >= vmWebPage && Tag == 0))
        return;
    if (Tag == 1) {
        if (ConfirmOkCancel(QStringLiteral("即将彻底删除图片：%1\r\n\r\n请确定是否继续？").arg(Name)) != QMessageBox::Ok)
            return;
        QString Why;
        if (!ForceDeleteFile(Name, &Why))
            ShowInfoBox(DeleteFailedMessage(Why, {QFileInfo(Name).fileName()}));
    } else {
        QString Why;
        if (!TrashOneFile(Name, false, Why)) {
            // The trash refused it (a read-only folder, say): the picture stays.
            if (!Why.isEmpty()) {
                ShowInfoBox(Why);
                activateWindow();
            }
            return;
        }
    }
    if (!QFileInfo::exists(Name)) {
        RefreshMainList();
        Info.FileName.clear();
        ClearShownPictures();
        ResetUndoList(UndoList);
        MyViewContent.Modified = false;
        LoadAndShowPicture(QString(), false);
        if (FileList.isEmpty())
            UpdateStatusTexts(true, QString(), true);
    }
    activateWindow();
}

void TfmView::MenuPrintClick()
{
    if (MyViewContent.Modified) {
        const int Answer = ConfirmDiscardEdits(false);
        if (Answer == 2)
            return;
        // The file on disk is printed; unsaved edits stay marked.
        if (Answer == 7)
            MyViewContent.Modified = true;
    }
    const QString Name = MyViewContent.ViewInfo.FileName;
    if (!Name.isEmpty() && QFileInfo::exists(Name))
        ShowPrintPreviewDialog(QStringList{Name});
}

void TfmView::MenuEmailClick()
{
    const QString Name = MyViewContent.ViewInfo.FileName;
    if (Name.isEmpty())
        return;
    if (!HasStillPicture() || !IsPictureFile(WideToAnsiPath(Name))) {
        DllSendEmail(WideToAnsiPath(Name));
        return;
    }
    if (MyViewContent.Modified) {
        const int Answer = ConfirmDiscardEdits(false);
        if (Answer == 2)
            return;
        if (Answer == 7)
            MyViewContent.Modified = true;
    }
    // A copy saved at the question is the file shown now, and the one mailed.
    const QString Shown = MyViewContent.ViewInfo.FileName;
    static int MailCounter = 0;
    TBitmap &Picture = Image1->Picture().Bitmap();
    bool SendOriginal = false;
    int Quality = 80, Width = Picture.Width(), Height = Picture.Height();
    if (!DllShowSendEmail(SendOriginal, Quality, Width, Height, MailCounter))
        return;
    if (SendOriginal) {
        DllSendEmail(WideToAnsiPath(Shown));
        return;
    }
    // A size no JPEG can hold is refused before the picture is made.
    if (!MailSizeFits(Width, Height)) {
        ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！"));
        return;
    }
    TBitmap Sized;
    if (Width == Picture.Width() && Height == Picture.Height())
        Sized.Assign(Picture);
    else
        SafeSmoothResize(Picture, Sized, Width, Height, 0);
    // The attachment is named after the picture.
    const QString Folder = MakeMailFolder();
    const QString Mail = Folder.isEmpty() ? QString() : MailAttachmentName(Folder, Shown);
    if (Mail.isEmpty() || !SavePictureFile(Sized, Mail, Quality, QString(), 5, 0, 0)) {
        ShowInfoBox(QStringLiteral("保存转换图片失败，已取消发送！"));
        return;
    }
    DllSendEmail(WideToAnsiPath(Mail));
}

void TfmView::MenuImageSizeClick()
{
    if (!HasStillPicture())
        return;
    TBitmap &Picture = Image1->Picture().Bitmap();
    if (Picture.Width() == 0 || Picture.Height() == 0)
        return;
    int Width = Picture.Width(), Height = Picture.Height();
    const int Code = DllShowImageSize(&Picture, WideToAnsiPath(MyViewContent.ViewInfo.FileName), Width, Height);
    if (Code == -2) {
        tBtnBatchClick(1);
        return;
    }
    if (Code < 0 || Width <= 0 || Height <= 0 || (Width == Picture.Width() && Height == Picture.Height()))
        return;
    if (Picture.PixelFormat() == pf32bit && Picture.AlphaFormat() == afDefined) {
        // Filtered on premultiplied pixels, so no colour bleeds from transparent ones.
        const QImage Scaled = Picture.ToQImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                  .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Picture.FromQImage(Scaled.convertToFormat(QImage::Format_ARGB32));
        WhitenTransparentPixels(Picture);
    } else {
        ResizeGraphic(Picture, Width, Height, Code == 0 ? 11 : 0);
    }
    Image1->InvalidateCache();
    ApplyZoom(MyViewContent.SizeMode, false, true, true, QString());
    PushUndoStep(UndoList, Picture, 0);
}

void TfmView::MenuShellOpenClick()
{
    ExecuteFileW(MyViewContent.ViewInfo.FileName, QStringLiteral("open"), QString(), QString(), 1);
}

void TfmView::MenuShellEditClick()
{
    ExecuteFileW(MyViewContent.ViewInfo.FileName, QStringLiteral("edit"), QString(), QString(), 1);
}

void TfmView::SetFileAttributes(const QString &FileName, bool ReadOnly, bool Hidden)
{
    // Hidden files are named with a leading dot here; only the write bits follow.
    Q_UNUSED(Hidden);
    const TFileStamp Before = TFileStamp::Of(FileName);
    if (!SetFileReadOnly(FileName, ReadOnly))
        return;
    // The shown file's mode changed here, not its picture: a save over it goes on.
    if (FileName == MyViewContent.ViewInfo.FileName)
        FLoadedStamp = TFileStamp::AfterOwnChange(FLoadedStamp, Before, FileName);
}

void TfmView::WheelAction(int Code, qint64 Came, bool Late)
{
    // Measured from when the step was turned; a step that comes while the
    // last one runs is dropped. Steps held back by the start count by the
    // user's own turns: they did not come while the others ran.
    const qint64 Began = TickCount();
    if (Came < 0)
        Came = Began;
    if (Came >= LastWheelCame && Came - LastWheelTick < 20)
        return;
    switch (Code) {
    case 7:
        NFitScreenClick(MenuZoomOut);
        break;
    case 8:
        NFitScreenClick(MenuZoomIn);
        break;
    case 9:
    case 10: {
        if (FileList.isEmpty() || ConfirmDiscardEdits(true) == 2)
            break;
        const int Step = Code == 9 ? 1 : -1;
        const int Index = MyViewContent.FileIndex + Step;
        if (Index >= 0 && Index < FileList.size()) {
            MyViewContent.FileIndex = Index;
            LoadAndShowPicture(QString(), false);
        }
        break;
    }
    default:
        break;
    }
    LastWheelCame = Came;
    LastWheelTick = Late ? Came : Came + (TickCount() - Began);
}

void TfmView::wheelEvent(QWheelEvent *Event)
{
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        TForm::wheelEvent(Event);
        return;
    }
    const bool Down = Delta < 0;
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    const qint64 Came = qint64(Event->timestamp());
    const bool Late = THeldInput::IsHandedOnNow(Event);
    Event->accept();
    if (Mods == Qt::ControlModifier) {
        WheelAction(Down ? 7 : 8, Came, Late);
    } else if (Mods == Qt::NoModifier) {
        DllPromptWheelAct(::WheelAct, ::DblAct, ::ClickAct);
        if (::WheelAct == 1)
            WheelAction(Down ? 7 : 8, Came, Late);
        else
            WheelAction(Down ? 9 : 10, Came, Late);
    }
}
