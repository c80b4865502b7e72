#include "controls/thumblist/ThumbThread.h"
#include "controls/thumblist/ThumbsCache.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/MyZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyThumbLoad.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/Rounding.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

// ---------------------------------------------------------------- JPEG data

QByteArray EncodeThumbnailJpeg(const QImage &Bitmap)
{
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    if (Bitmap.isNull() || !Bitmap.convertToFormat(QImage::Format_RGB888).save(&Buffer, "JPG", 82))
        Jpeg.clear();
    return Jpeg;
}

QImage DecodeThumbnailJpeg(const QByteArray &Jpeg)
{
    if (Jpeg.isEmpty())
        return QImage();
    QImage Image;
    Image.loadFromData(Jpeg, "JPG");
    return Image;
}

// ---------------------------------------------------------------- geometry

QRect FitRect(int W, int H, int BoxW, int BoxH, bool Center, bool Stretch)
{
    if (W <= 0 || H <= 0)
        return QRect();
    int w = W, h = H;
    if (BoxW < W || BoxH < H || Stretch) {
        w = RoundEven(double(W) * BoxH / H);
        if (BoxW < w) {
            w = BoxW;
            h = RoundEven(double(H) * BoxW / W);
        } else {
            h = BoxH;
        }
    }
    int l = 0, t = 0;
    if (Center) {
        l = (BoxW - w) / 2;
        t = (BoxH - h) / 2;
    }
    int r = l + w, b = t + h;
    if (r <= 1)
        r = 2;
    if (b <= 1)
        b = 2;
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

void CutExifBars(TBitmap &Bitmap, int W, int H, bool Stretch)
{
    const int TW = Bitmap.Width(), TH = Bitmap.Height();
    const QRect Area = FitRect(W, H, TW, TH, false, Stretch);
    if (Area.isEmpty())
        return;
    const int d = std::max(1, Area.width() - 2), e = std::max(1, Area.height() - 3);
    if (d == TW && e == TH)
        return;
    const int x0 = RoundEven((TW - d) / 2.0 + 0.01), y0 = RoundEven((TH - e) / 2.0 + 0.01);
    TBitmap Cut;
    ZyCopyBitmapRect(Bitmap, QRect(x0, y0, d, e), Cut);
    Bitmap.Assign(Cut);
}

// ---------------------------------------------------------------- folder and archive mosaics

namespace {

bool HasPixels(const TBitmap &Bitmap) { return Bitmap.Width() > 0 && Bitmap.Height() > 0; }

QString LowerExtension(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf('.');
    const qsizetype Sep = FileName.lastIndexOf('/');
    return Dot > Sep ? FileName.mid(Dot).toLower() : QString();
}

struct TMosaic {
    int CellW, CellH, OriginX, OriginY;
};

// The background from the program folder's icon folder, or a white 160 x 120.
TMosaic LoadMosaicBackground(TBitmap &Bitmap, const char *IconName)
{
    Bitmap.Assign(nullptr);
    const QString Path = AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("icon/") +
                         QLatin1String(IconName);
    if (QFileInfo(Path).isFile() && LoadPictureFile(Bitmap, Path, 1)) {
        Bitmap.SetPixelFormat(pf24bit);
        return {78, 55, 2, 8};
    }
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(160, 120);
    for (int y = 0; y < 120; ++y)
        std::fill_n(Bitmap.ScanLine(y), 160 * 3, uint8_t(255));
    return {76, 56, 3, 4};
}

// Picture i (0 to 3) of the mosaic, fitted without enlarging into the cell
// less the margins.
void DrawMosaicPicture(TBitmap &Target, TBitmap &Picture, int i, const TMosaic &M, int MarginW, int MarginH)
{
    const QRect Fit = FitRect(Picture.Width(), Picture.Height(), M.CellW - MarginW, M.CellH - MarginH, false, false);
    if (Fit.isEmpty())
        return;
    const int x = (i % 2) * M.CellW + (M.CellW - Fit.width()) / 2 + ((i + 1) % 2);
    const int y = (i / 2) * M.CellH + (M.CellH - Fit.height()) / 2;
    Picture.SetPixelFormat(pf24bit);
    TBitmap Small;
    SmoothResize(Small, Picture, Fit.width(), Fit.height(), 0);
    Target.Canvas().Draw(M.OriginX + x, M.OriginY + y, Small);
}

bool LoadMosaicPicture(const QString &FileName, TBitmap &Picture)
{
    int W = 0, H = 0, Exif = esNone;
    return LoadListThumbnail(Picture, FileName, 160, 120, false, W, H, Exif) && HasPixels(Picture);
}

std::atomic<TArchiveEntrySource *> GArchiveSource{nullptr};

// An entry's extension made safe for a file name (letters and digits only).
QString SafeExtension(const QString &Entry)
{
    const QString Ext = LowerExtension(QString(Entry).replace('\\', '/'));
    if (Ext.size() < 2 || Ext.size() > 8)
        return QString();
    for (qsizetype i = 1; i < Ext.size(); ++i)
        if (!Ext[i].isLetterOrNumber() || Ext[i].unicode() > 127)
            return QString();
    return Ext;
}

} // namespace

void SetArchiveEntrySource(TArchiveEntrySource *Source) { GArchiveSource = Source; }

TArchiveEntrySource *ArchiveEntrySource() { return GArchiveSource; }

bool MakeFolderThumbnail(const QString &Folder, TBitmap &Bitmap, int &Files, int &Signature)
{
    const TMosaic M = LoadMosaicBackground(Bitmap, "Folder160.gif");
    int Drawn = 0;
    const TFolderSignature S = WalkFolderSignature(Folder, [&](const QString &Path, const TFolderSignature &) {
        TBitmap Picture;
        try {
            if (LoadMosaicPicture(Path, Picture))
                DrawMosaicPicture(Bitmap, Picture, Drawn++, M, 4, 2);
        } catch (...) {
        }
        return Drawn >= 4;
    });
    Files = S.Files;
    Signature = S.Signature();
    return true;
}

bool MakeArchiveThumbnail(const QString &Archive, TBitmap &Bitmap, int &Files, int &Signature)
{
    const TMosaic M = LoadMosaicBackground(Bitmap, "Zip160.gif");
    Files = 0;
    Signature = 0;
    TArchiveEntrySource *Source = ArchiveEntrySource();
    if (!Source)
        return true;
    // Entries are written to files with names of our own in the work folder
    // (the loader picks its route by extension); never by their stored names.
    QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (Work.isEmpty() || !QFileInfo(Work).isDir())
        Work = QDir::tempPath();
    constexpr qint64 MaxEntryBytes = 256ll << 20;
    const QStringList Entries = Source->ListPictureEntries(Archive, 4);
    for (int i = 0; i < std::min<int>(4, int(Entries.size())); ++i) {
        try {
            const QString Ext = SafeExtension(Entries[i]);
            QByteArray Data;
            if (Ext.isEmpty() || !Source->ReadEntry(Archive, Entries[i], Data, MaxEntryBytes) || Data.isEmpty())
                continue;
            QTemporaryFile Temp(QDir(Work).filePath(QStringLiteral("ovixthumb_XXXXXX") + Ext));
            if (!Temp.open() || Temp.write(Data) != Data.size())
                continue;
            Temp.flush();
            TBitmap Picture;
            if (LoadMosaicPicture(Temp.fileName(), Picture))
                DrawMosaicPicture(Bitmap, Picture, i, M, 2, 2);
        } catch (...) {
        }
    }
    return true;
}

// ---------------------------------------------------------------- desktop thumbnails

QImage DesktopThumbnail(const QString &FileName)
{
    const QFileInfo Info(FileName);
    if (!Info.isFile())
        return QImage();
    const QByteArray Uri = QUrl::fromLocalFile(Info.absoluteFilePath()).toEncoded();
    const QString Name =
        QString::fromLatin1(QCryptographicHash::hash(Uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const QString Root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/thumbnails/");
    const QString MTime = QString::number(Info.lastModified().toSecsSinceEpoch());
    for (const char *Size : {"large", "normal", "x-large", "xx-large"}) {
        QImageReader Reader(Root + QLatin1String(Size) + '/' + Name, "png");
        if (!Reader.canRead() || Reader.size().width() > 1024 || Reader.size().height() > 1024)
            continue;
        const QImage Image = Reader.read();
        // Only a thumbnail of the file as it is now.
        if (Image.isNull() || Image.text(QStringLiteral("Thumb::URI")).toUtf8() != Uri ||
            Image.text(QStringLiteral("Thumb::MTime")) != MTime)
            continue;
        return Image.convertToFormat(QImage::Format_RGB32);
    }
    return QImage();
}

// ---------------------------------------------------------------- the worker

TThumbThread::TThumbThread(TCustomVirtualExplorerListviewEx *List, int Workers)
    : TVirtualImageThread(Workers > 0 ? Workers : int(std::max(1u, std::thread::hardware_concurrency()))), FList(List)
{
    UpdateOptions();
}

TThumbThread::~TThumbThread()
{
    // The workers must stop before the subclass parts they call go away.
    Terminate();
    WaitFor();
}

void TThumbThread::UpdateOptions()
{
    std::lock_guard<std::recursive_mutex> Guard(QueueLock());
    const TThumbsOptions &O = FList->ThumbsOptions();
    FStretch = O.Stretch();
    FUseSubsampling = O.UseSubsampling();
    FColor = FList->Color();
    // Thumbnails that go into a cache file always have the 160 x 120 box.
    if (O.CacheOptions().AutoLoad && FList->Active()) {
        FBoxWidth = 160;
        FBoxHeight = 120;
    } else {
        FBoxWidth = O.Width();
        FBoxHeight = O.Height();
    }
}

TColor TThumbThread::Ground()
{
    std::lock_guard<std::recursive_mutex> Guard(QueueLock());
    return FColor;
}

void TThumbThread::CurrentOptions(bool &Stretch, int &BoxWidth, int &BoxHeight)
{
    std::lock_guard<std::recursive_mutex> Guard(QueueLock());
    Stretch = FStretch;
    BoxWidth = FBoxWidth;
    BoxHeight = FBoxHeight;
}

bool TThumbThread::ExtractThumbnail(const QString &FileName, QImage &Bitmap, int &PictureWidth, int &PictureHeight,
                                    bool &OwnFlag)
{
    bool Stretch = false;
    int BoxW = 160, BoxH = 120;
    CurrentOptions(Stretch, BoxW, BoxH);
    TBitmap Scratch;
    int PW = 0, PH = 0, ExifState = esNone;
    bool Filled = false;
    const QFileInfo Info(FileName);
    try {
        if (Info.isDir()) {
            Filled = MakeFolderThumbnail(FileName, Scratch, PW, PH);
        } else if (Info.isFile() && GetFileTypeCode(WideToAnsiPath(FileName)) == 29) {
            int Files = 0, Signature = 0;
            Filled = MakeArchiveThumbnail(FileName, Scratch, Files, Signature);
        } else {
            // One opened file gives the picture; a pipe or device under the name is refused unread.
            Filled = LoadListThumbnail(Scratch, FileName, BoxW, BoxH, true, PW, PH, ExifState);
        }
    } catch (...) {
        Filled = false;
    }
    bool Result = false;
    if (Filled && HasPixels(Scratch)) {
        try {
            if (ExifState == esBars)
                CutExifBars(Scratch, PW, PH, Stretch);
            const QRect R = FitRect(Scratch.Width(), Scratch.Height(), BoxW, BoxH, false, Stretch);
            // Transparency shows the list's ground, as it lies under the cell.
            BlendOverColour(Scratch, Ground());
            Scratch.SetPixelFormat(pf24bit);
            TBitmap Target;
            SmoothResize(Target, Scratch, R.width(), R.height(), 0);
            Bitmap = Target.ToQImage();
            Result = !Bitmap.isNull();
        } catch (...) {
            Result = false;
        }
    }
    PictureWidth = PW;
    PictureHeight = PH;
    OwnFlag = Result;
    return Result;
}

void TThumbThread::ProcessRequest(TImageRequest &Request)
{
    auto &R = static_cast<TThumbRequest &>(Request);
    R.Result = std::make_unique<TThumbResult>();
    QImage Bitmap;
    int W = 0, H = 0;
    bool Own = false;
    try {
        bool Made = !R.ShellFlag && ExtractThumbnail(R.FileName, Bitmap, W, H, Own) && !Bitmap.isNull();
        if (!Made) {
            // What the desktop made for a type we cannot read.
            Bitmap = DesktopThumbnail(R.FileName);
            Made = !Bitmap.isNull();
            if (Made) {
                if (Bitmap.hasAlphaChannel()) {
                    QImage OnGround(Bitmap.size(), QImage::Format_RGB32);
                    OnGround.fill(TColorToQColor(Ground()));
                    QPainter Painter(&OnGround);
                    Painter.drawImage(0, 0, Bitmap);
                    Painter.end();
                    Bitmap = OnGround;
                }
                bool Stretch = false;
                int BoxW = 160, BoxH = 120;
                CurrentOptions(Stretch, BoxW, BoxH);
                const QRect Fit = FitRect(Bitmap.width(), Bitmap.height(), BoxW, BoxH, false, false);
                if (Fit.size() != Bitmap.size())
                    Bitmap = Bitmap.scaled(Fit.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                Own = false;
            }
        }
        if (Made) {
            R.Result->Thumbnail = EncodeThumbnailJpeg(Bitmap);
            R.Result->PictureWidth = W;
            R.Result->PictureHeight = H;
            R.Result->OwnFlag = Own;
            R.Result->State = 2;
        }
    } catch (...) {
        *R.Result = TThumbResult();
    }
}
