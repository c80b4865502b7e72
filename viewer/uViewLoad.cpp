// Loading and showing a picture in the view window, and its status texts.
#include "viewer/uView.h"
#include "online/uNewsWorker.h"
#include "online/uSearchEngines.h"
#include "online/ui/uOnlineSearch.h"
#include "online/ui/uWebAlbumPage.h"
#include "viewer/uViewHost.h"

#include "core/uWebAlbumView.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileLib.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uStartPicture.h"
#include "codecs/JPEG_IO.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/AnsiString.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <optional>
#include <QPixmap>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScreen>
#include <QTextDocument>
#include <thread>

namespace {

constexpr uint8_t FileTypeGif = 2;
constexpr uint8_t FileTypeJpeg = 3;
constexpr uint8_t FileTypePng = 4;
constexpr uint8_t FileTypeFlash = 28;

// A hint that shows Text as written, markup and all.
QString PlainHint(const QString &Text)
{
    return Qt::mightBeRichText(Text) ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(Text.toHtmlEscaped())
                                     : Text;
}

} // namespace

QSize TfmView::ReducedFirstBox() const
{
    // Only the fitting modes show a reduced decode the same as the full picture.
    const QSize Box = ViewBoxSize();
    if ((MyViewContent.SizeMode != 0 && MyViewContent.SizeMode != 2) || Box.width() < 16 || Box.height() < 16)
        return QSize();
    return Box;
}

void TfmView::BeginReducedFirst(const QString &FileName)
{
    // Not beside a whole picture still being made: the open cancels that one
    // first, so the two are never held at once. A hidden window lays its box
    // out when it opens: the screen stands in for it (a decode that comes out
    // otherwise is refused).
    if (FFullPending)
        return;
    QSize Box = ReducedFirstBox();
    if (ViewHidden && (MyViewContent.SizeMode == 0 || MyViewContent.SizeMode == 2))
        if (const QScreen *Screen = QGuiApplication::primaryScreen())
            Box = Screen->availableGeometry().size();
    if (!Box.isEmpty())
        BeginStartPicture(FileName, Box, TStartWhole::KeepAlpha);
}

bool TfmView::LoadReducedFirst(const QString &FileName, int &SourceWidth, int &SourceHeight)
{
    const QSize Box = ReducedFirstBox();
    if (Box.isEmpty())
        return false;
    const int Route = LoadRouteCode(FileName);
    int Width = 0, Height = 0;
    bool KeepAlpha = false;
    // The picture given at start may have been decoded while the windows were made.
    std::unique_ptr<TBitmap> Early = TakeStartPicture(FileName, Box, Width, Height);
    TBitmap &Bitmap = Image1->Picture().Bitmap();
    if (Early) {
        int HeaderWidth = 0, HeaderHeight = 0;
        if (Route == FileTypePng)
            ReadPngHeader(FileName, HeaderWidth, HeaderHeight, KeepAlpha);
    } else if (Route == FileTypeJpeg) {
        if (!IjlGetJpegSize(FileName, Width, Height) || JpegScaleForBox(Width, Height, Box.width(), Box.height()) < 2)
            return false;
        if (!LoadPictureForBoxEx(Bitmap, FileName, Box.width(), Box.height(), Width, Height))
            return false;
    } else if (Route == FileTypePng) {
        // A PNG twice the box or more: its rows shrink as they come. One with transparency
        // shows them on white, as the window shows its alpha; the whole picture keeps it.
        if (!ReadPngHeader(FileName, Width, Height, KeepAlpha) ||
            JpegScaleForBox(Width, Height, Box.width(), Box.height()) < 2 ||
            !LoadPngForBox(Bitmap, FileName, Box.width(), Box.height(), Width, Height))
            return false;
    } else {
        return false;
    }
    if (Early)
        Image1->Picture().SetGraphic(std::move(Early));
    const TBitmap &Shown = Image1->Picture().Bitmap();
    // An EXIF turn swaps the header's sides.
    if ((Shown.Width() > Shown.Height()) != (Width > Height) && Shown.Width() != Shown.Height())
        std::swap(Width, Height);
    SourceWidth = Width;
    SourceHeight = Height;
    FFullSize = QSize(Width, Height);
    FFullPending = true;
    const int Generation = FLoadGeneration;
    CancelFullPicture();
    FFullCancel = std::make_shared<std::atomic<bool>>(false);
    // The whole picture is made on a thread while the window answers; it is then taken
    // over as it is, never copied. A step to another picture or the window's end
    // cancels it and waits for it, so the window outlives the thread.
    // The whole picture is read from the file the reduced one came from.
    FFullThread = std::thread([this, FileName, Generation, KeepAlpha, Cancel = FFullCancel,
                               Held = HeldFileSource(FileName)] {
        TFileSourceScope Source(Held);
        auto Full = std::make_shared<std::unique_ptr<TBitmap>>(std::make_unique<TBitmap>());
        QSize Refused;
        if (!LoadPictureFileCancellable(**Full, FileName, *Cancel, KeepAlpha)) {
            if (*Cancel)
                return;
            // The size the loader refused.
            const TLoadFacts &Facts = (*Full)->LoadFacts;
            if (Facts.TooBig)
                Refused = QSize(Facts.FullWidth, Facts.FullHeight);
            Full->reset();
        }
        // Posted to the window: a window gone before it runs drops it.
        QMetaObject::invokeMethod(
            this, [this, Generation, Full, Refused] { FullPictureDone(Generation, std::move(*Full), Refused); },
            Qt::QueuedConnection);
    });
    return true;
}

void TfmView::FullPictureDone(int Generation, std::unique_ptr<TBitmap> Full, QSize Refused)
{
    // A later load or a cleared view makes this result stale.
    if (Generation != FLoadGeneration || !FFullPending)
        return;
    FFullPending = false;
    FFullCancel.reset();
    // The thread ends as it posts this.
    if (FFullThread.joinable())
        FFullThread.join();
    if (!Full) {
        // The full decode failed: the view stays at the reduced picture, not editable.
        MyViewContent.ViewInfo.FrameCount = 0;
        if (Refused.width() > 0) {
            FShownFacts.TooBig = true;
            FShownFacts.FullWidth = Refused.width();
            FShownFacts.FullHeight = Refused.height();
        }
        UpdateStatusTexts(false, QString(), false);
        if (QuickPanelsAwaitWhole)
            RzPageControl1Change();
        if (OnFullPicture)
            OnFullPicture();
        return;
    }
    // The whole picture's facts replace the reduced one's; it may find the
    // file cut where the reduced one did not look.
    {
        TLoadFacts Facts = Full->LoadFacts;
        Facts.Incomplete = Facts.Incomplete || FShownFacts.Incomplete;
        TakeShownFacts(FFactsFile, Facts);
    }
    // The reduced copy goes as the whole picture comes: one picture is held.
    Image1->Picture().SetGraphic(std::move(Full));
    Image1->InvalidateCache();
    ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
    const int Zoom = MyViewContent.ZoomIndex;
    EnableZoomButtons(Zoom != ZoomStepCount - 1, Zoom != 0);
    RzPageControl1Change();
    if (OnFullPicture)
        OnFullPicture();
}

bool TfmView::ShownTooBig() const
{
    return FShownFacts.TooBig && FShownFacts.FullWidth > 0 && !FFactsFile.isEmpty() &&
           MyViewContent.ViewInfo.FileName == FFactsFile && Image1->Picture().Width() < FShownFacts.FullWidth;
}

QSize TfmView::ShownFullSize() const
{
    if (FFullPending)
        return FFullSize;
    if (ShownTooBig() && Image1->Picture().Width() > 0)
        return QSize(FShownFacts.FullWidth, FShownFacts.FullHeight);
    return QSize(Image1->Picture().Width(), Image1->Picture().Height());
}

void TfmView::CancelFullPicture()
{
    if (FFullCancel)
        FFullCancel->store(true);
    FFullCancel.reset();
    if (FFullThread.joinable())
        FFullThread.join();
}

void TfmView::ClearShownPictures()
{
    ++FLoadGeneration;
    FFullPending = false;
    CancelFullPicture();
    Image1->Clear();
    if (GifMovie) {
        ImageGif->setMovie(nullptr);
        delete GifMovie;
        GifMovie = nullptr;
    }
    ImageGif->clear();
}

void TfmView::AddFileToList(const QString &FileName)
{
    FileList.append(FileName);
}

void TfmView::DeleteFileFromList(int Index)
{
    if (Index >= 0 && Index < FileList.size())
        FileList.removeAt(Index);
}

void TfmView::DeleteListedFile(const QString &FileName)
{
    const int Index = int(FileList.indexOf(FileName));
    if (Index < 0)
        return;
    DeleteFileFromList(Index);
    if (Index < MyViewContent.FileIndex)
        --MyViewContent.FileIndex;
}

void TfmView::SetBrowsedFiles(const QStringList &Files)
{
    FileList = Files;
    const int Shown = int(Files.indexOf(MyViewContent.ViewInfo.FileName));
    if (Shown >= 0)
        MyViewContent.FileIndex = Shown;
}

bool TfmView::ReadFileInfo(const QString &FileName)
{
    // The file a load holds tells its own size and date.
    if (const std::shared_ptr<const TFileSource> Held = HeldFileSource(FileName)) {
        int64_t Size = 0, Modified = 0;
        if (!Held->Stat(Size, Modified)) {
            // A device or pipe has no size or date: the last picture's go.
            MyViewContent.FileDateText.clear();
            MyViewContent.FileSizeText.clear();
            return false;
        }
        MyViewContent.FileDateText = QDateTime::fromSecsSinceEpoch(Modified).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        MyViewContent.FileSizeText = FormatSizeText(Size);
        return true;
    }
    const QFileInfo Info(FileName);
    if (!Info.exists() || !Info.isFile())
        return false;
    MyViewContent.FileDateText = Info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    MyViewContent.FileSizeText = FormatSizeText(Info.size());
    return true;
}

void TfmView::LoadAndShowPicture(const QString &FileName, bool Direct)
{
    LastLoadTick.start();
    // The compare panel follows every load.
    struct TCompareAfterLoad {
        TfmView *View;
        ~TCompareAfterLoad()
        {
            if (View->MenuCompareMode && View->MenuCompareMode->isChecked())
                View->MenuCompareModeClick(nullptr);
        }
    } CompareAfterLoad{this};
    HasSelection = false;
    // The quick lists' samples belong to the picture shown before.
    ++PictureVersion;
    TImageViewInfo &Info = MyViewContent.ViewInfo;
    if (!Direct && FileList.isEmpty())
        return;
    auto ClampIndex = [this] {
        MyViewContent.FileIndex = std::clamp(MyViewContent.FileIndex, 0, std::max(0, int(FileList.size()) - 1));
    };
    ClampIndex();
    // The end of every path: nothing to undo, the property page follows.
    auto EndLoad = [this] {
        tBtnUndo->setEnabled(false);
        tBtnRedo->setEnabled(false);
        tBtnRestore->setEnabled(false);
        if (!MyViewContent.FullScreen)
            PanelOri->hide();
        NotebookPropertyPageChanged();
    };
    // The wait picture stands in while Big downloads; nothing can be edited.
    auto AwaitDownload = [this, &Info](const QString &Big) {
        ShowWaitPicture();
        FWaiting = true;
        Info.FileName = Big;
        Info.FrameCount = 0;
        MyViewContent.FileSizeText.clear();
        MyViewContent.FileDateText.clear();
        Panel_3->clear();
        UpdateStatusTexts(true, QString(), false);
    };
    FWaiting = false;

    QString Name = FileName;
    QString NameText;
    if (ViewMode == vmWebPage) {
        // The web-page picture as given.
    } else if (Direct && ViewMode != vmOnlineSearch && ViewMode != vmWebAlbum) {
        if (Name.isEmpty())
            Name = Info.FileName;
    } else {
        // Entries whose file vanished drop out of the list.
        Name.clear();
        while (!FileList.isEmpty()) {
            const QString Entry = FileList[MyViewContent.FileIndex];
            if (WideFileExists(Entry)) {
                Name = Entry;
                break;
            }
            DeleteFileFromList(MyViewContent.FileIndex);
            ClampIndex();
        }
        if (ViewMode == vmOnlineSearch && !Name.isEmpty()) {
            // The list holds the small pictures; the result's big one is shown.
            const int Result = Host ? Host->SearchResultIndex(Name) : -1;
            TSearchResultItem Item;
            const QString BigName = Result < 0 ? QString() : GetSearchBigCacheName(Result);
            if (BigName.isEmpty() || !GetSearchResult(Result, Item)) {
                EndLoad();
                return;
            }
            const QString Folder = SearchCacheFolder() + QLatin1Char('/');
            const QString Big = Folder + BigName;
            OnlineTitle = Item.Title.trimmed();
            if (WideFileExists(Big)) {
                Host->AwaitSearchPicture(Result, Big, Item.Title, false);
                Name = Big;
                NameText = Item.Title;
            } else if (!Direct) {
                AwaitDownload(Big);
                Host->AwaitSearchPicture(Result, Big, Item.Title, true);
                EndLoad();
                return;
            } else {
                // The download failed: the small picture stands in.
                NameText = Item.Title;
                const QString Thumb = GetSearchThumbCacheName(Result);
                Name = Thumb.isEmpty() ? Name : Folder + Thumb;
            }
        } else if (ViewMode == vmWebAlbum) {
            TWebAlbumPhotoItem Photo;
            QString Big;
            if (Name.isEmpty() || !Host || !Host->ResolveWebAlbumEntry(MyViewContent.FileIndex, Photo, Big)) {
                EndLoad();
                return;
            }
            OnlineTitle = Photo.Title.trimmed();
            if (Direct) {
                Name = Big;
                NameText = Photo.Title;
            } else {
                // The photo's page may carry the album's password: kept for the
                // command, never shown as a hint.
                NAccessOriHtml->setProperty("OriUrl", WebAlbumPhotoOriUrl(Photo));
                AwaitDownload(Big);
                Host->StartWebAlbumPhoto(MyViewContent.FileIndex, Photo, Big);
                EndLoad();
                return;
            }
        }
    }

    // The file is opened once: the picture, its facts, its size and date and
    // its animation are all read from that one opened file.
    // The start picture's opened file serves when the picture is that one.
    std::optional<TFileSourceScope> Source;
    if (!Name.isEmpty()) {
        if (std::shared_ptr<const TFileSource> Start = StartPictureSource(Name))
            Source.emplace(std::move(Start));
        else
            Source.emplace(Name);
    }
    bool Loaded = false;
    bool Movie = false;
    int SourceWidth = 0, SourceHeight = 0;
    TLoadFacts RefusedFacts;
    TakeShownFacts(QString(), TLoadFacts());
    uint8_t Type = 0;
    if (!Name.isEmpty()) {
        Info.FileName = Name;
        FLoadedStamp = TFileStamp::OfHeld(Name);
        Type = GetFileTypeCode(WideToAnsiPath(Name));
        if (Type == FileTypeFlash) {
            // Movies cannot play here: the frame says so in place of the picture.
            Info.FrameCount = 0;
            Movie = true;
            ClearShownPictures();
            FrameFlash1->setGeometry(QRect(QPoint(0, 0), ViewBoxSize()));
            FrameFlash1->show();
        } else {
            Info.FrameIndex = 0;
            Info.FrameCount = 1;
            ++FLoadGeneration;
            FFullPending = false;
            CancelFullPicture();
            Loaded = LoadReducedFirst(Name, SourceWidth, SourceHeight);
            if (!Loaded) {
                // The picture given at start may have been loaded whole while the windows were made.
                if (std::unique_ptr<TBitmap> Early = TakeWholeStartPicture(Name)) {
                    Info.FrameCount = Early->LoadFacts.FrameCount;
                    Image1->Picture().SetGraphic(std::move(Early));
                    Loaded = true;
                } else {
                    Loaded = LoadPictureFrameKeepAlpha(Image1->Picture().Bitmap(), Name, Info.FrameIndex,
                                                       Info.FrameCount, 1);
                }
                if (Loaded) {
                    SourceWidth = Image1->Picture().Bitmap().LoadFacts.FullWidth;
                    SourceHeight = Image1->Picture().Bitmap().LoadFacts.FullHeight;
                }
            }
            RefusedFacts = Image1->Picture().Bitmap().LoadFacts;
            // A picture refused for its size keeps the facts that say so.
            TakeShownFacts(Name, Loaded || RefusedFacts.TooBig || !RefusedFacts.Refusal.isEmpty() ? RefusedFacts
                                                                                                  : TLoadFacts());
            Image1->InvalidateCache();
        }
        ReadFileInfo(Name);
    } else {
        Info.FileName.clear();
        Info.FrameCount = 0;
    }

    QString MovieNote;
    if (!Movie && !Loaded) {
        // An empty view with the name, position and size texts.
        ClearShownPictures();
        Image1->hide();
        ImageGif->hide();
        PanelPlayer->hide();
        FrameFlash1->hide();
        UpdateStatusTexts(true, Name, true);
        Panel_5->clear();
    } else {
        if (Movie) {
            Image1->hide();
            PanelPlayer->hide();
            ImageGif->hide();
            ScrollToolForced = false;
        } else {
            Image1->show();
            PanelPlayer->hide();
            ImageGif->hide();
            if (GifMovie) {
                ImageGif->setMovie(nullptr);
                delete GifMovie;
                GifMovie = nullptr;
            }
            FrameFlash1->hide();
            if (Info.FrameCount < 2) {
                if (ScrollToolForced) {
                    SetSelectionTool(true);
                    ScrollToolForced = false;
                }
            } else {
                if (OvixConfig.SelMode == 1) {
                    ScrollToolForced = true;
                    SetSelectionTool(false);
                    OvixConfig.SelMode = 0;
                }
                if (Type == FileTypeGif) {
                    // The animation runs in the plain image control.
                    GifMovie = new QMovie(ImageGif);
                    GifMovie->setDevice(OpenPictureDevice(Name, GifMovie));
                    // A screen over Qt's image allocation limit gives the movie no
                    // frame: the first frame stays shown still, and the note says why.
                    const bool Playable = GifMovie->isValid() && GifMovie->jumpToFrame(0) &&
                                          !GifMovie->currentImage().isNull();
                    int ScreenW = 0, ScreenH = 0;
                    if (!Playable && ReadGifScreenSize(Name, ScreenW, ScreenH))
                        MovieNote = QStringLiteral("动画画面太大（%1x%2），无法播放，只显示第一帧").arg(ScreenW).arg(ScreenH);
                    if (Playable) {
                        const QSize GifSize = GifMovie->currentImage().size();
                        SourceWidth = GifSize.width();
                        SourceHeight = GifSize.height();
                        ImageGif->setMovie(GifMovie);
                        // Placed and sized by the zoom below, like a still picture.
                        ImageGif->resize(0, 0);
                        GifMovie->start();
                        Image1->hide();
                        ImageGif->show();
                    } else {
                        delete GifMovie;
                        GifMovie = nullptr;
                    }
                } else {
                    PanelPlayer->show();
                }
            }
            Panel_3->setText(QStringLiteral("%1x%2").arg(SourceWidth).arg(SourceHeight));
        }

        // The frame panel: the link tools belong to the online modes.
        if (!Movie)
            LayoutPlayerPanel(!PanelPlayer->isHidden());
        ApplyZoom(MyViewContent.SizeMode, true, false, false, NameText);
        if (!MovieNote.isEmpty())
            Panel_7->setText(MovieNote);
    }

    // Compare mode ends with a new picture.
    EndLoad();
    // The visible quick-effect list shows samples of the new picture.
    RzPageControl1Change();
}

void TfmView::TakeSavedFile()
{
    const QString Name = MyViewContent.ViewInfo.FileName;
    if (!Name.isEmpty() && HasStillPicture()) {
        // One open of the file gives the picture, its facts and its stamp.
        TFileSourceScope Source(Name);
        auto Saved = std::make_unique<TBitmap>();
        int Frame = 0, Frames = 0;
        if (LoadPictureFrameKeepAlpha(*Saved, Name, Frame, Frames, 1) && Frames == 1 && !Saved->Empty()) {
            const bool Resized = Saved->Width() != Image1->Picture().Width() ||
                                 Saved->Height() != Image1->Picture().Height();
            const TLoadFacts Facts = Saved->LoadFacts;
            FLoadedStamp = TFileStamp::OfHeld(Name);
            ++PictureVersion;
            Image1->Picture().SetGraphic(std::move(Saved));
            Image1->InvalidateCache();
            TakeShownFacts(Name, Facts);
            if (Resized)
                ApplyZoom(MyViewContent.SizeMode, false, true, false, QString());
            else
                Image1->update();
            return;
        }
    }
    TakeShownFileStamp();
}

void TfmView::TakeShownFacts(const QString &File, const TLoadFacts &Facts)
{
    FFactsFile = File;
    FShownFacts = File.isEmpty() ? TLoadFacts() : Facts;
    // The title says it as long as the picture from that file is shown.
    SetCaption(FShownFacts.Incomplete ? QStringLiteral("Ovix彩图坊 - 图片文件不完整") : QStringLiteral("Ovix彩图坊"));
    if (FShownFacts.Incomplete && MyViewContent.ViewInfo.FileName == File) {
        const QString Line = Panel_7->text();
        if (!Line.endsWith(QStringLiteral(" - 图片文件不完整")) && !Line.isEmpty())
            Panel_7->setText(Line + QStringLiteral(" - 图片文件不完整"));
    }
}

void TfmView::UpdateStatusTexts(bool ShowName, const QString &NameText, bool ShowSize)
{
    const TImageViewInfo &Info = MyViewContent.ViewInfo;
    if (ViewMode == vmWebPage && ViewWebAlbum.Total > 0)
        Panel_0->setText(QStringLiteral("%1/%2").arg(ViewWebAlbum.Order).arg(ViewWebAlbum.Total));
    else
        Panel_0->setText(FileList.isEmpty()
                             ? QStringLiteral("0/0")
                             : QStringLiteral("%1/%2").arg(MyViewContent.FileIndex + 1).arg(FileList.size()));
    const bool Online = ViewMode == vmOnlineSearch || ViewMode == vmWebAlbum;
    // Names from the album and search services are shown as written.
    const QString ServiceName = ViewMode == vmWebPage ? ViewWebAlbum.Name : OnlineTitle;
    if (ShowName) {
        if (ViewMode == vmWebPage || Online) {
            Panel_1->setText(ServiceName);
            Panel_1->setToolTip(PlainHint(ServiceName));
        } else if (!NameText.isEmpty()) {
            Panel_1->setText(NameText);
            Panel_1->setToolTip(PlainHint(NameText));
        } else {
            Panel_1->setText(QFileInfo(Info.FileName).fileName());
            Panel_1->setToolTip(PlainHint(Info.FileName));
        }
    }
    Panel_4->setText(Online ? QString() : MyViewContent.FileDateText);
    QString Line;
    if (ViewMode == vmWebPage)
        Line = QStringLiteral("用户ID：%1，相册ID：%2，图片名称：%3")
                   .arg(ViewWebAlbum.UserID)
                   .arg(ViewWebAlbum.AlbumID)
                   .arg(ServiceName);
    else if (Online)
        Line = QStringLiteral("图片名称：%1").arg(ServiceName);
    else {
        Line = GetCaptureDisplayPath(Info.FileName);
        if (!PanelPlayer->isHidden()) {
            Line += QStringLiteral(" - 第%1/%2帧").arg(Info.FrameIndex + 1).arg(Info.FrameCount);
            ImagePlayer->setToolTip(QStringLiteral("这是多帧图像，单击选择图像帧，当前显示第%1/%2帧")
                                       .arg(Info.FrameIndex + 1)
                                       .arg(Info.FrameCount));
        }
        if (FShownFacts.Incomplete && Info.FileName == FFactsFile)
            Line += QStringLiteral(" - 图片文件不完整");
        // A picture over the bitmap limit is named by its size, whatever its type
        // and however much of it is shown.
        if (ShownTooBig())
            Line = PictureTooBigText(FShownFacts.FullWidth, FShownFacts.FullHeight);
        // Why nothing is shown (an empty file, a device): the load's reason.
        else if (!FShownFacts.Refusal.isEmpty() && Info.FileName == FFactsFile && Image1->Picture().Width() == 0)
            Line = FShownFacts.Refusal;
    }
    Panel_7->setText(Line);
    const bool Incomplete = FShownFacts.Incomplete && Info.FileName == FFactsFile;
    SetCaption(Incomplete ? QStringLiteral("Ovix彩图坊 - 图片文件不完整") : QStringLiteral("Ovix彩图坊"));
    Panel_2->setText(MyViewContent.FileSizeText);
    const QSize Full = ShownFullSize();
    if (ShowSize)
        Panel_3->setText(QStringLiteral("%1x%2").arg(Full.width()).arg(Full.height()));
    const int PictureWidth = Full.width();
    // An animated GIF is measured on its own control (its first frame is in Image1).
    const QWidget *Shown = !ImageGif->isHidden() && GifMovie ? static_cast<const QWidget *>(ImageGif) : Image1;
    if (PictureWidth > 0 && !Shown->isHidden())
        Panel_5->setText(QString::number(qRound(Shown->width() * 100.0 / PictureWidth)) + QLatin1Char('%'));
    else
        Panel_5->clear();
}

bool TfmView::ShowWaitFile(const QString &Wait)
{
    // The wait picture alone fills the box: no picture sizes the scroll area.
    const QSize Box = ViewBoxSize();
    ScrollBoxContent->resize(Box);
    GifMovie = new QMovie(Wait, QByteArray(), ImageGif);
    if (GifMovie->isValid()) {
        GifMovie->jumpToFrame(0);
        const QSize Size = GifMovie->currentImage().size();
        ImageGif->setMovie(GifMovie);
        ImageGif->setGeometry((Box.width() - Size.width()) / 2, (Box.height() - Size.height()) / 2, Size.width(),
                              Size.height());
        GifMovie->start();
        ImageGif->show();
        return true;
    }
    delete GifMovie;
    GifMovie = nullptr;
    // A still picture from the service's list.
    const QPixmap Still(Wait);
    if (Still.isNull())
        return false;
    ImageGif->setPixmap(Still);
    ImageGif->setGeometry((Box.width() - Still.width()) / 2, (Box.height() - Still.height()) / 2, Still.width(),
                          Still.height());
    ImageGif->show();
    return true;
}

void TfmView::ShowWaitPicture()
{
    ClearShownPictures();
    // The service's loading-time pictures in turn; the program's own
    // "download.gif" while none of them has arrived.
    const QString Program = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.ProgramFolder)));
    const QString Wait = GetAdWaitPictureFile(Program);
    const QString Own = Program + QStringLiteral("download.gif");
    if (!ShowWaitFile(Wait) && Wait != Own)
        ShowWaitFile(Own);
    FrameFlash1->hide();
    PanelPlayer->hide();
    Image1->hide();
    LastLoadTick.start();
}

int TfmView::PaceImageSwitch()
{
    // Between 300 ms and 1 s after the last load the next switch waits until
    // about a second has passed; the caller posts the switch after that delay.
    const qint64 Since = LastLoadTick.isValid() ? LastLoadTick.elapsed() : 100000;
    if (Since < 300 || Since > 1000)
        return 0;
    return int((1000 - Since + 99) / 100 * 100);
}
