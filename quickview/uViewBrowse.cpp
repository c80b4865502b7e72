// TfmView: the file list, the two workers, paging, display commands, the
// title, frames, the EXIF panel and full screen.
#include "quickview/uViewMain.h"
#include "quickview/uViewBanner.h"

#include "pictures/gif/GifPicture.h"

#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "platform/files/ShellItems.h"
#include "platform/files/UserPath.h"
#include "quickview/uMyZyShellList.h"
#include "quickview/uViewLib.h"
#include "controls/uFrmFlash.h"
#include "platform/forms/StartupTrace.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <utility>

using namespace QView;

struct TfmView::TLoadResult {
    std::unique_ptr<TBitmap> Bitmap;
    bool Ok = false;
    bool Flash = false;
    QString File;
    int Width = 0, Height = 0;
    int FrameIndex = 0, FrameCount = 1;
    bool Reduced = false;
    TLoadFacts Facts; // what the load learned about the file
    qint64 Size = 0;
};

namespace {

bool IsListedPicture(const QString &FileName)
{
    const int Code = FileTypeCodeOf(FileName);
    return Code != 0 && Code != 29;
}

} // namespace

QString TfmView::FileSizeText(qint64 Size)
{
    if (Size < 1024)
        return QStringLiteral("1 KB");
    QLocale C(QLocale::C);
    C.setNumberOptions(QLocale::DefaultNumberOptions);
    return C.toString(Size / 1024) + QStringLiteral(" KB");
}

bool TfmView::IsFlashFile(const QString &FileName) const { return FileTypeCodeOf(FileName) == 28; }
bool TfmView::IsGifFile(const QString &FileName) const { return FileTypeCodeOf(FileName) == 2; }

// ---- the list ----

void TfmView::BuildFileList(const QString &Folder, QStringList &List) const
{
    List.clear();
    if (IsShellListPath(Folder)) {
        TMyZyShellList Shell;
        Shell.SetObjectTypes(otNonFolders | (ShowHiddenFiles ? otHidden : 0));
        Shell.SetRoot(Folder);
        for (int i = 0; i < Shell.Count(); ++i)
            if (IsListedPicture(Shell.Items(i).Name))
                List.append(Shell.ItemPath(i));
        return;
    }
    TEnumOptions Options;
    Options.Folders = false;
    Options.HiddenFiles = true;
    Options.Sort = TFolderSort::ByName;
    for (const TNamespace &N : EnumerateFolder(Folder, Options))
        if (IsListedPicture(N.NameInFolder))
            List.append(N.FullPath);
}

void TfmView::RemoveListEntry(int Index)
{
    if (Index < 0 || Index >= FFileList.size())
        return;
    FFileList.removeAt(Index);
    if (FFileList.isEmpty())
        FBannerFullRedraw = true;
}

void TfmView::BrowseFolder(const QString &Folder)
{
    FRequest = IncludeTrailingPathDelimiter(QDir(Folder).absolutePath());
    const QString Request = FRequest;
    bgShowImage.Start(this, [this, Request](const std::atomic<bool> &Cancel) -> std::function<void()> {
        QStringList List;
        BuildFileList(Request, List);
        if (Cancel)
            return nullptr;
        return [this, List] {
            if (!List.isEmpty()) {
                if (List.first() != FCurrentFile)
                    FBannerFullRedraw = true;
                FArchivePath.clear();
                FFileList = List;
                FIndex = 0;
                StartLoader();
            }
            emit ListDone();
        };
    });
}

void TfmView::RequestOpen(const QString &Path, int EntryIndex)
{
    // As the system resolves it: cleaning "link/.." as text would name another file.
    FRequest = ResolveUserPath(Path);
    const QString Request = FRequest;
    const QStringList OldList = FFileList;
    const QString OldArchive = FArchivePath;
    bgShowImage.Start(this, [=, this](const std::atomic<bool> &Cancel) -> std::function<void()> {
        QStringList List = OldList;
        QString Archive, Refused;
        int Index = -1;
        const QFileInfo Info(Request);
        try {
            if (List.isEmpty() && Info.isDir()) {
                BuildFileList(IncludeTrailingPathDelimiter(Request), List);
                Index = 0;
            } else if (List.isEmpty() && FileTypeCodeOf(Request) == 29) {
                TZyZip Zip;
                TStringList Lines;
                Zip.ListImageEntries(Request, Lines, AnsiString());
                for (int i = 0; i < Lines.Count(); ++i)
                    List.append(AnsiToWide(Lines[i]));
                Refused = Zip.Failure();
                Archive = Request;
                Index = EntryIndex >= 0 && EntryIndex < List.size() ? EntryIndex : 0;
            } else if (List.isEmpty()) {
                BuildFileList(Info.absolutePath(), List);
                Index = int(List.indexOf(Request));
            } else {
                Archive = OldArchive;
                Index = int(List.indexOf(Request));
            }
        } catch (...) {
            // An archive or folder that cannot be listed offers nothing.
            Index = -1;
        }
        if (Cancel)
            return nullptr;
        return [=, this] {
            if (Index >= 0 && !List.isEmpty()) {
                if (Request != FCurrentFile)
                    FBannerFullRedraw = true;
                FFileList = List;
                FIndex = Index;
                FArchivePath = Archive;
                StartLoader();
            } else if (FFileList.isEmpty()) {
                // Nothing was showing and the request offers nothing: the
                // load ends with the empty picture instead of waiting, and
                // says why when that is known.
                ClearPicture();
                ShowLoadNote(Refused, true);
                UpdateTitle();
                emit LoadDone();
            }
            emit ListDone();
        };
    });
}

// ---- the loader ----

QSize TfmView::LoadBox() const
{
    if (!FitBox.isEmpty())
        return FitBox;
    QSize S(1024, 768);
    if (const QScreen *Screen = QGuiApplication::primaryScreen())
        S = Screen->size();
    // The reduced copy covers the picture area too, so a fit never enlarges it.
    const QSize Box = ScreenLoadBox(S);
    return QSize(std::max(Box.width(), ImageCC1->width()), std::max(Box.height(), ImageCC1->height()));
}

QString TfmView::EnsureExtractFolder()
{
    QString Folder = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (!Folder.isEmpty())
        return Folder;
    FExtractDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/OvixQView-XXXXXX"));
    if (!FExtractDir->isValid())
        return QString();
    Folder = IncludeTrailingPathDelimiter(FExtractDir->path());
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Folder));
    return Folder;
}

void TfmView::StartLoader()
{
    if (FFileList.isEmpty())
        return;
    if (FIndex > FFileList.size() - 1)
        FIndex = 0;
    if (FIndex < 0)
        FIndex = int(FFileList.size()) - 1;
    if (FArchivePath.isEmpty()) {
        while (!FFileList.isEmpty() && !QFileInfo::exists(FFileList[FIndex])) {
            FBannerFullRedraw = true;
            RemoveListEntry(FIndex);
            FIndex = std::min(FIndex, int(FFileList.size()) - 1);
        }
        if (FFileList.isEmpty()) {
            FIndex = 0;
            ImageCC1->EndUpdate(true); // a cancelled load may have left it locked
            FCurrentFile.clear();
            ClearPicture();
            UpdateTitle();
            emit LoadDone();
            return;
        }
    } else {
        EnsureExtractFolder();
    }
    ImageCC1->BeginUpdate();
    ImageCC1->SetOffsX(0);
    ImageCC1->SetOffsY(0);
    const QString Archive = FArchivePath;
    const QString Entry = FFileList[FIndex];
    const TImageCCViewStyle Style = ImageCC1->ViewStyle();
    const bool Fitted = Style == ccvsBest || Style == ccvsFitScreen;
    const QSize Box = LoadBox();
    BackgroundWorker.Start(this, [=, this](const std::atomic<bool> &Cancel) -> std::function<void()> {
        auto R = std::make_shared<TLoadResult>();
        R->File = Entry;
        // A file that breaks the extraction or the decoder is a failed load,
        // which still completes (an empty picture), never a silent end.
        const auto Failed = [this, R] {
            R->Ok = false;
            R->Flash = false;
            R->Bitmap.reset();
            return std::function<void()>([this, R] { LoaderComplete(R); });
        };
        try {
            if (!Archive.isEmpty()) {
                TZyZip Zip;
                QString Path;
                Zip.ExtractListedEntry(Archive, Entry, AnsiString(), {}, Path);
                R->File = Path;
                R->Facts.Refusal = Zip.Failure();
            }
            if (Cancel)
                return nullptr;
            if (!R->File.isEmpty() && FileTypeCodeOf(R->File) == 28) {
                R->Flash = true;
                R->Ok = true;
            } else if (!R->File.isEmpty()) {
                // One open of the file gives the picture, its facts and its size.
                TFileSourceScope Source(R->File);
                int64_t Size = 0, Modified = 0;
                R->Size = Source.Source()->Stat(Size, Modified) ? Size : -1;
                if (Fitted) {
                    R->Ok = LoadPictureFitted(R->Bitmap, R->File, Box.width(), Box.height(), R->FrameIndex,
                                              R->FrameCount, R->Width, R->Height);
                    R->Reduced = R->Ok && R->Bitmap->Width() != R->Width;
                } else {
                    R->Bitmap = std::make_unique<TBitmap>();
                    R->Ok = LoadPictureFull(*R->Bitmap, R->File, R->FrameIndex, R->FrameCount, R->Width, R->Height, 1);
                }
                R->Facts = R->Bitmap->LoadFacts;
            }
            // A device or pipe has no size to show.
            if (R->File.isEmpty() || FileTypeCodeOf(R->File) == 28) {
                const QFileInfo Info(R->File);
                R->Size = R->File.isEmpty() ? 0 : Info.isFile() ? Info.size() : -1;
            }
        } catch (...) {
            return Cancel ? nullptr : Failed();
        }
        if (Cancel)
            return nullptr;
        return [this, R] { LoaderComplete(R); };
    });
}

void TfmView::ShowAnimatedGif(const QString &FileName)
{
    // The whole file goes into the control; its painter plays the frames and each
    // finished frame repaints the control. A failure keeps the first frame.
    try {
        auto Gif = std::make_unique<TGifPicture>();
        Gif->LoadFromFile(FileName);
        if (Gif->Empty())
            return;
        Gif->SetAnimateOption(true);
        TImageCC *Control = ImageCC1;
        Gif->OnFrameDone = [Control](TGIFPainter *) { Control->update(); };
        ImageCC1->Picture().SetGraphic(std::move(Gif));
    } catch (...) {
    }
}

void TfmView::LoaderComplete(const std::shared_ptr<TLoadResult> &R)
{
    FCurrentFile = R->File.isEmpty() ? FFileList.value(FIndex) : R->File;
    FLoadedStamp = TFileStamp::Of(FCurrentFile);
    FFrameIndex = R->FrameIndex;
    FFrameCount = std::max(R->FrameCount, 1);
    FSizeText = R->Size < 0 ? QString() : FileSizeText(R->Size);
    // A failed load keeps what it learned: the full size of a picture refused for it.
    FLoadFacts = R->Facts;
    // Why nothing shows: a component the program lacks (for the picture or
    // its archive), the picture's size, or its data.
    ShowLoadNote(R->Ok                         ? QString()
                 : !R->Facts.Refusal.isEmpty() ? R->Facts.Refusal
                 : R->File.isEmpty()           ? QString()
                 : R->Facts.TooBig             ? PictureTooBigText(R->Facts.FullWidth, R->Facts.FullHeight)
                                               : QStringLiteral("无法显示该图片：文件已损坏，或不是能识别的图片格式。"),
                 true);
    if (FLoadFacts.Incomplete)
        ShowLoadNote(QStringLiteral("该图片文件不完整，只显示了能读出的部分。"), false);
    if (!R->Ok) {
        ImageCC1->Clear();
        FPicWidth = FPicHeight = 0;
        FReduced = false;
        FFrameCount = 1;
        if (FrameFlash1)
            FrameFlash1->StopMovie(false);
        ImageCC1->show();
        ImagePlayer->hide();
    } else if (R->Flash) {
        ImageCC1->Clear();
        ImageCC1->hide();
        FPicWidth = FPicHeight = 0;
        FReduced = false;
        MovieFrame()->show();
        FrameFlash1->PlayMovie(WideToAnsiPath(FCurrentFile), true);
        ImagePlayer->hide();
    } else {
        FPicWidth = R->Width;
        FPicHeight = R->Height;
        FReduced = R->Reduced;
        if (FrameFlash1)
            FrameFlash1->StopMovie(false);
        ImageCC1->show();
        ImageCC1->SetBitmap(std::move(R->Bitmap));
        if (FFrameCount > 1 && IsGifFile(FCurrentFile)) {
            ShowAnimatedGif(FCurrentFile);
            // The animation plays on its whole screen: the size and the zoom
            // are the screen's, not those of the first frame alone.
            if (const TGraphic *Gif = ImageCC1->Picture().Graphic(); Gif && !Gif->Empty()) {
                FPicWidth = Gif->Width();
                FPicHeight = Gif->Height();
            }
        }
        RefreshView(false);
        ImagePlayer->setVisible(FFrameCount > 1 && !IsGifFile(FCurrentFile));
        ImageCC1->SetSrcImgWidth(FPicWidth);
    }
    ImageCC1->EndUpdate(true);
    ImageCC1->update();
    UpdateTitle();
    FModified = false;
    FTurnTags.clear();
    NotebookPropertyPageChanged();
    const bool PictureShown = R->Ok && !R->Flash;
    if (RedrawBanner && PictureShown && std::exchange(BannerAfterFirstPaint, false)) {
        // The picture reaches the screen first; a later load draws the banner itself.
        FBannerDeferred = true;
        FBannerDeferredFull = FBannerFullRedraw;
        AfterNextPaint(ImageCC1, [this] {
            if (std::exchange(FBannerDeferred, false) && RedrawBanner)
                RedrawBanner(FIndex, FBannerDeferredFull);
        });
    } else if (RedrawBanner) {
        FBannerDeferred = false;
        RedrawBanner(FIndex, FBannerFullRedraw);
    }
    FBannerFullRedraw = false;
    emit LoadDone();
}

void TfmView::RestartLoader()
{
    BackgroundWorker.CancelAndWait();
    StartLoader();
}

void TfmView::ShowLoadNote(const QString &Text, bool Centred)
{
    LblNote->setText(Text);
    if (auto *Area = qobject_cast<QGridLayout *>(ScrollBoxView->layout()))
        Area->setAlignment(LblNote, Centred ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignTop);
    LblNote->setVisible(!Text.isEmpty());
}

void TfmView::ClearPicture()
{
    ShowLoadNote(QString(), true);
    ImageCC1->Clear();
    FPicWidth = FPicHeight = 0;
    FReduced = false;
}

void TfmView::ReloadFullPicture()
{
    if (!FReduced || FCurrentFile.isEmpty())
        return;
    auto B = std::make_unique<TBitmap>();
    int Index = FFrameIndex, Count = FFrameCount, W = 0, H = 0;
    if (LoadPictureFull(*B, FCurrentFile, Index, Count, W, H, 1)) {
        // Turns not yet in the file are shown on the full picture too.
        for (const int Tag : FTurnTags)
            TurnBitmapByKind(*B, Tag);
        FLoadFacts = B->LoadFacts;
        ImageCC1->SetBitmap(std::move(B));
        FReduced = false;
    } else if (B->LoadFacts.TooBig) {
        // The fitted copy stays; the whole picture cannot be had.
        ShowLoadNote(PictureTooBigText(B->LoadFacts.FullWidth, B->LoadFacts.FullHeight), false);
    }
}

// ---- paging and display ----

int TfmView::AskSaveChanges()
{
    if (!FModified)
        return 7;
    return OnAskSaveChanges ? OnAskSaveChanges() : 7;
}

void TfmView::tBtnFirstImageClick(int Tag)
{
    if (FBusy || AskSaveChanges() == 2)
        return;
    FModified = false;
    FBusy = true;
    const int Count = int(FFileList.size());
    if (Count >= 2) {
        int Target = FIndex;
        bool Go = true;
        switch (Tag) {
        case 0: Target = 0; break;
        case 1: Target = FIndex - 1; break;
        case 2: Target = FIndex + 1; break;
        case 3: Target = Count - 1; break;
        case -1: case 4: {
            const QString Prompt = QStringLiteral("请输入要查看的页码（%1~%2）：").arg(1).arg(Count);
            QString Answer;
            bool Ok = false;
            if (InputPageNumber)
                Ok = InputPageNumber(ViewAppTitle, Prompt, Answer);
            else
                Answer = QInputDialog::getText(this, ViewAppTitle, Prompt, QLineEdit::Normal, QString(), &Ok);
            bool Number = false;
            const int Page = Answer.trimmed().toInt(&Number);
            Go = Ok && Number && Page >= 1 && Page <= Count && Page - 1 != FIndex;
            Target = Page - 1;
            break;
        }
        default:
            if (Tag >= 7)
                Target = Tag - 7;
            else
                Go = false;
            break;
        }
        if (Go) {
            if (Target < 0)
                Target = CyclicBrowse ? Count - 1 : 0;
            else if (Target > Count - 1)
                Target = CyclicBrowse ? 0 : Count - 1;
            if (Target != FIndex) {
                FIndex = Target;
                RestartLoader();
            }
        }
    }
    FBusy = false;
}

void TfmView::NFitScreenClick(int Tag)
{
    if (FBusy)
        return;
    FBusy = true;
    if (MovieShowing()) {
        switch (Tag) {
        case 8: FrameFlash1->NViewZoomInClick(FrameFlash1->NViewZoomIn); break;
        case 9: FrameFlash1->NViewZoomInClick(FrameFlash1->nViewOut); break;
        default: FrameFlash1->NViewZoomInClick(FrameFlash1->NViewFitScr); break;
        }
        FBusy = false;
        return;
    }
    ImageCC1->BeginUpdate();
    switch (Tag) {
    case 7: ImageCC1->SetViewStyle(ccvsBest); break;
    case 8: ImageCC1->ZoomIn(); break;
    case 9: ImageCC1->ZoomOut(); break;
    case 10: ImageCC1->SetViewStyle(ccvsPicSize); break;
    case 11: ImageCC1->SetViewStyle(ccvsFitScreen); break;
    case 12: ImageCC1->SetViewStyle(ccvsFitWidth); break;
    case 13: ImageCC1->SetViewStyle(ccvsFitHeight); break;
    default: break;
    }
    RefreshView(false);
    ImageCC1->EndUpdate();
    UpdateTitle();
    FBusy = false;
}

void TfmView::RefreshView(bool DoTitle)
{
    if (MovieShowing()) {
        FrameFlash1->setFocus();
        return;
    }
    const TImageCCViewStyle Style = ImageCC1->ViewStyle();
    if (FReduced && Style != ccvsBest && Style != ccvsFitScreen) {
        // The zoom relative to the full picture stays the same across the reload.
        const double Zoom = ImageCC1->GetZoom();
        ReloadFullPicture();
        if (Style == ccvsFree)
            ImageCC1->SetZoom(Zoom);
        else
            ImageCC1->SetViewStyle(Style);
    }
    if (DoTitle)
        UpdateTitle();
}

void TfmView::UpdateTitle()
{
    // The desktop shows the program's name (the application title) with every
    // window title, so the caption starts at the position.
    const QString Position = FFileList.isEmpty() ? QStringLiteral("0/0")
                                                  : QStringLiteral("%1/%2").arg(FIndex + 1).arg(FFileList.size());
    const QString Name = QFileInfo(FCurrentFile).fileName();
    QString Title;
    if (FCurrentFile.isEmpty()) {
        // Nothing shown: no size or dimensions of a picture gone.
        Title = Position;
    } else if (MovieShowing()) {
        if (GridExif && GridExif->rowCount() > 6 && GridExif->item(4, 1))
            GridExif->item(4, 1)->setText(QStringLiteral("0x0"));
        Title = QStringLiteral("%1  %2  %3").arg(Position, Name, FSizeText);
    } else {
        if (GridExif && GridExif->rowCount() > 6 && GridExif->item(4, 1))
            GridExif->item(4, 1)->setText(QStringLiteral("%1x%2").arg(FPicWidth).arg(FPicHeight));
        // A picture refused for its size is named by the size its file gives.
        const bool Shown = FPicWidth > 0;
        Title = QStringLiteral("%1  %2  %3x%4  %5")
                    .arg(Position, Name)
                    .arg(Shown ? FPicWidth : FLoadFacts.FullWidth)
                    .arg(Shown ? FPicHeight : FLoadFacts.FullHeight)
                    .arg(FSizeText);
        if (FPicWidth > 0)
            Title += QStringLiteral("  %1%").arg(std::lround(ImageCC1->GetZoom() * 100));
        if (ImagePlayer->isVisibleTo(ScrollBoxView))
            Title = QStringLiteral("%1  第%2/%3帧").arg(Title).arg(FFrameIndex + 1).arg(FFrameCount);
    }
    SetCaption(Title);
}

void TfmView::tBtnFrmFirstClick(int Tag)
{
    if (FFrameCount <= 1 || FCurrentFile.isEmpty())
        return;
    int Target = FFrameIndex;
    switch (Tag) {
    case 0: Target = 0; break;
    case 1: if (FFrameIndex == 0) return; Target = FFrameIndex - 1; break;
    case 2: if (FFrameIndex >= FFrameCount - 1) return; Target = FFrameIndex + 1; break;
    case 3: Target = FFrameCount - 1; break;
    default: return;
    }
    ImageCC1->BeginUpdate();
    auto B = std::make_unique<TBitmap>();
    int Count = FFrameCount, W = 0, H = 0;
    if (LoadPictureFull(*B, FCurrentFile, Target, Count, W, H, 1)) {
        FFrameIndex = Target;
        FPicWidth = W;
        FPicHeight = H;
        FReduced = false;
        FTurnTags.clear();
        ImageCC1->SetBitmap(std::move(B));
        ImageCC1->SetSrcImgWidth(W);
        ImageCC1->EndUpdate();
        ImagePlayer->setVisible(FFrameCount >= 2 && !IsGifFile(FCurrentFile));
        RefreshView(true);
    } else {
        ImageCC1->EndUpdate();
    }
}

// ---- EXIF panel ----

void TfmView::NotebookPropertyPageChanged()
{
    if (!PanelProperty->isVisibleTo(this) || !GridExif)
        return;
    const QFileInfo Info(FCurrentFile);
    GridExif->setRowCount(0);
    if (FCurrentFile.isEmpty() || !Info.isFile())
        return;
    const QString Stamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QStringList Lines = {
        QStringLiteral("文件名=") + Info.fileName(),
        QStringLiteral("位置=") + IncludeTrailingPathDelimiter(Info.absolutePath()),
        QStringLiteral("类型=%1 文件").arg(Info.suffix().toUpper()),
        QStringLiteral("大小=%1 字节").arg(quint32(Info.size())),
        QStringLiteral("图像大小=%1x%2").arg(FPicWidth).arg(FPicHeight),
        QStringLiteral("创建时间=") + Info.birthTime().toLocalTime().toString(Stamp),
        QStringLiteral("修改时间=") + Info.lastModified().toLocalTime().toString(Stamp),
    };
    if (!Info.birthTime().isValid())
        Lines[5] = QStringLiteral("创建时间=") + Info.metadataChangeTime().toLocalTime().toString(Stamp);
    QStringList Exif;
    QString Summary;
    ListExifLines(FCurrentFile, Exif, Summary);
    Lines.append(Exif);
    GridExif->setRowCount(int(Lines.size()));
    for (int Row = 0; Row < Lines.size(); ++Row) {
        const int Eq = int(Lines[Row].indexOf(QLatin1Char('=')));
        GridExif->setItem(Row, 0, new QTableWidgetItem(Eq < 0 ? Lines[Row] : Lines[Row].left(Eq)));
        GridExif->setItem(Row, 1, new QTableWidgetItem(Eq < 0 ? QString() : Lines[Row].mid(Eq + 1)));
    }
}

void TfmView::MenuPropertyClick()
{
    if (FPropertyChanging)
        return;
    FPropertyChanging = true;
    const bool Show = !PanelProperty->isVisibleTo(this);
    PanelProperty->setChecked(true);
    ShowPropertyPanel(Show);
    FPropertyChanging = false;
    NotebookPropertyPageChanged();
}

void TfmView::ShowPropertyPanel(bool Show)
{
    if (Show && !GridExif) {
        GridExif = new QTableWidget(0, 2, PanelProperty);
        GridExif->setObjectName(QStringLiteral("GridExif"));
        GridExif->horizontalHeader()->hide();
        GridExif->verticalHeader()->hide();
        GridExif->setColumnWidth(0, 56);
        GridExif->setColumnWidth(1, 207);
        GridExif->horizontalHeader()->setStretchLastSection(true);
        GridExif->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        GridExif->verticalHeader()->setDefaultSectionSize(GridExif->fontMetrics().height() + 6);
        GridExif->setEditTriggers(QAbstractItemView::NoEditTriggers);
        GridExif->installEventFilter(this);
        PanelProperty->layout()->addWidget(GridExif);
    }
    PanelProperty->setVisible(Show);
}

// ---- full screen ----

void TfmView::MenuFullScreenClick()
{
    if (FFullScreen) {
        LeaveFullScreen();
        return;
    }
    ImageCC1->BeginUpdate();
    PanelProperty->hide();
    FMaximizedBeforeFull = isMaximized();
    if (!FMaximizedBeforeFull)
        FNormalBounds = geometry();
    showFullScreen();
    // The banner shows only when the pointer nears the bottom edge.
    if (Banner)
        Banner->hide();
    if (ImageCC1->ViewStyle() != ccvsFitScreen)
        ImageCC1->SetViewStyle(ccvsBest);
    FFullScreen = true;
    ImageCC1->EndUpdate();
}

void TfmView::LeaveFullScreen()
{
    if (!FFullScreen)
        return;
    if (RedrawBanner)
        RedrawBanner(FIndex, false);
    ImageCC1->BeginUpdate();
    if (Banner)
        Banner->show();
    // A window maximized before goes back to maximized, not to a normal size.
    if (FMaximizedBeforeFull) {
        showMaximized();
    } else {
        showNormal();
        if (FNormalBounds.isValid())
            setGeometry(FNormalBounds);
    }
    RefreshView(false);
    ImageCC1->EndUpdate();
    UpdateTitle();
    FFullScreen = false;
}
