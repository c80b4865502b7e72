#pragma once
// The thumbnail worker of a file list: one per list, created on its first
// request. It turns each request into a JPEG thumbnail (state 2) or a failure
// (state 3) and hands it back to the list on the main thread.
//
// Making thumbnails of pictures, folders and archives belongs to the
// extraction unit; until it is built ExtractThumbnail answers False for every
// item, so each request comes back failed and the list keeps the item's icon.
// A subclass supplied through the list's OnThumbThreadClass may override it.
#include "platform/files/ImageThread.h"
#include "platform/graphics/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>

class TCustomVirtualExplorerListviewEx;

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
    explicit TThumbThread(TCustomVirtualExplorerListviewEx *List);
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
    bool FStretch = false;
    bool FUseSubsampling = true;
    TColor FColor = clWhite;
    int FBoxWidth = 160, FBoxHeight = 120;

private:
    TCustomVirtualExplorerListviewEx *FList;
};

// The thumbnail as a JPEG file of quality 82 (empty when it cannot be encoded).
QByteArray EncodeThumbnailJpeg(const QImage &Bitmap);

// Makes the worker of a list; the list's OnThumbThreadClass may supply another.
using TThumbThreadClass = std::function<TThumbThread *(TCustomVirtualExplorerListviewEx *List)>;
