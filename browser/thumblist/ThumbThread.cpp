#include "browser/thumblist/ThumbThread.h"
#include "browser/thumblist/VirtualExplorerListviewEx.h"

#include <QBuffer>

QByteArray EncodeThumbnailJpeg(const QImage &Bitmap)
{
    QByteArray Jpeg;
    QBuffer Buffer(&Jpeg);
    Buffer.open(QIODevice::WriteOnly);
    if (!Bitmap.convertToFormat(QImage::Format_RGB888).save(&Buffer, "JPG", 82))
        Jpeg.clear();
    return Jpeg;
}

TThumbThread::TThumbThread(TCustomVirtualExplorerListviewEx *List) : FList(List)
{
    UpdateOptions();
}

TThumbThread::~TThumbThread()
{
    // The worker must stop before the subclass parts it calls go away.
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

bool TThumbThread::ExtractThumbnail(const QString &, QImage &, int &, int &, bool &OwnFlag)
{
    OwnFlag = false;
    return false;
}

void TThumbThread::ProcessRequest(TImageRequest &Request)
{
    auto &R = static_cast<TThumbRequest &>(Request);
    R.Result = std::make_unique<TThumbResult>();
    QImage Bitmap;
    int W = 0, H = 0;
    bool Own = false;
    try {
        if (!R.ShellFlag && ExtractThumbnail(R.FileName, Bitmap, W, H, Own) && !Bitmap.isNull()) {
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
