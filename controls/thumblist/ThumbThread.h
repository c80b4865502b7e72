#pragma once
// The thumbnail worker of a file list: one per list, created on its first
// request, with a bounded pool of threads (as many as cores) that take the
// newest request first. It turns each request into a JPEG thumbnail (state 2)
// or a failure (state 3) and hands it back to the list on the main thread.
//
// Pictures are read through the program-wide loader (LoadListThumbnail: the
// EXIF thumbnail or a scaled decode for JPEG files, the embedded preview for
// camera RAW files, each file opened once);
// folders and archives get a mosaic of their first pictures on a background.
// A type we cannot read may still have a thumbnail made by the desktop: the
// freedesktop thumbnail folder is read for it. A subclass supplied through
// the list's OnThumbThreadClass may replace ExtractThumbnail.
#include "core/uZyThumbLoad.h"
#include "platform/files/ImageThread.h"
#include "platform/graphics/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <functional>
#include <memory>

class TCustomVirtualExplorerListviewEx;
class TBitmap;

constexpr int WM_VETTHUMBREADY = 0x8097;

struct TThumbResult {
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    uint8_t State = 3; // 2 made, 3 failed
    QByteArray Thumbnail; // JPEG, quality 82; empty on failure
    bool OwnFlag = false;
};

struct TThumbRequest : TImageRequest {
    std::unique_ptr<TThumbResult> Result;
};

class TThumbThread : public TVirtualImageThread {
public:
    // Workers 0: one per core.
    explicit TThumbThread(TCustomVirtualExplorerListviewEx *List, int Workers = 0);
    ~TThumbThread() override;
    TCustomVirtualExplorerListviewEx *List() const { return FList; }
    // Copies Stretch, UseSubsampling, the list's colour and the thumbnail box
    // under the queue lock.
    void UpdateOptions();

    // Worker thread: fills Bitmap with the thumbnail of FileName (at most the
    // box), the full picture's size and whether our own extraction made it.
    virtual bool ExtractThumbnail(const QString &FileName, QImage &Bitmap, int &PictureWidth,
                                  int &PictureHeight, bool &OwnFlag);

protected:
    void ProcessRequest(TImageRequest &Request) override;
    // Stretch and the box, read under the queue lock.
    void CurrentOptions(bool &Stretch, int &BoxWidth, int &BoxHeight);
    // The list's ground colour, read under the queue lock.
    TColor Ground();
    bool FStretch = false;
    bool FUseSubsampling = true;
    TColor FColor = clWhite;
    int FBoxWidth = 160, FBoxHeight = 120;

private:
    TCustomVirtualExplorerListviewEx *FList;
};

// The thumbnail as a JPEG file of quality 82 (empty when it cannot be encoded).
QByteArray EncodeThumbnailJpeg(const QImage &Bitmap);
// A thumbnail's JPEG data decoded for speed; null when it cannot be decoded.
QImage DecodeThumbnailJpeg(const QByteArray &Jpeg);

// The picture of W x H fitted into the box: shrunk (or with Stretch also
// enlarged) with its proportions kept, each side at least 2; with Center
// placed in the middle of the box, otherwise at (0, 0). Empty for W or H <= 0.
QRect FitRect(int W, int H, int BoxW, int BoxH, bool Center, bool Stretch);

// Cuts the bars of an EXIF thumbnail of a W x H picture away.
void CutExifBars(TBitmap &Bitmap, int W, int H, bool Stretch);
// Folder and archive mosaics; always true.
bool MakeFolderThumbnail(const QString &Folder, TBitmap &Bitmap, int &Files, int &Signature);
bool MakeArchiveThumbnail(const QString &Archive, TBitmap &Bitmap, int &Files, int &Signature);
// The desktop's own thumbnail of a file from the freedesktop thumbnail folder
// (only one made for the file as it is now); null when there is none.
QImage DesktopThumbnail(const QString &FileName);

// Picture entries of archives, served by the archive lister. Until one is
// installed no entry is listed and archives get the bare background.
class TArchiveEntrySource {
public:
    virtual ~TArchiveEntrySource() = default;
    // Names of the first Max picture entries, in archive order.
    virtual QStringList ListPictureEntries(const QString &Archive, int Max) = 0;
    // The entry's bytes (at most MaxBytes); false when it cannot be read.
    virtual bool ReadEntry(const QString &Archive, const QString &Entry, QByteArray &Data, qint64 MaxBytes) = 0;
};
// Installs the source (not owned; nullptr removes it). Any thread may read it.
void SetArchiveEntrySource(TArchiveEntrySource *Source);
TArchiveEntrySource *ArchiveEntrySource();

// Makes the worker of a list; the list's OnThumbThreadClass may supply another.
using TThumbThreadClass = std::function<TThumbThread *(TCustomVirtualExplorerListviewEx *List)>;
