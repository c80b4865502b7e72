#include "core/uStartPicture.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyImageLoad.h"

#include <QFileInfo>
#include <future>
#include <mutex>

namespace {

constexpr int StartRouteJpeg = 3, StartRoutePng = 4;

struct TStartPicture {
    QString FileName;
    int Route = 0;
    int HeaderWidth = 0, HeaderHeight = 0; // as the file's header gives them
    QSize Screen;
    std::future<void> Done;
    std::unique_ptr<TBitmap> Bitmap; // null when the decode failed
    int Width = 0, Height = 0;       // the full size as shown
};

std::mutex StartPictureLock;
std::unique_ptr<TStartPicture> StartPending;

} // namespace

void BeginStartPicture(const QString &FileName, QSize Screen)
{
    DropStartPicture();
    if (FileName.isEmpty() || Screen.width() < 16 || Screen.height() < 16)
        return;
    auto Start = std::make_unique<TStartPicture>();
    Start->FileName = FileName;
    Start->Screen = Screen;
    Start->Route = LoadRouteCode(FileName);
    bool Transparent = false;
    // Only a picture the view window would show reduced at first.
    if (Start->Route == StartRouteJpeg) {
        if (!IjlGetJpegSize(FileName, Start->HeaderWidth, Start->HeaderHeight))
            return;
    } else if (Start->Route == StartRoutePng) {
        if (!ReadPngHeader(FileName, Start->HeaderWidth, Start->HeaderHeight, Transparent))
            return;
    } else {
        return;
    }
    if (JpegScaleForBox(Start->HeaderWidth, Start->HeaderHeight, Screen.width(), Screen.height()) < 2)
        return;
    TStartPicture *P = Start.get();
    P->Done = std::async(std::launch::async, [P] {
        auto Bitmap = std::make_unique<TBitmap>();
        int W = 0, H = 0;
        const bool Ok = P->Route == StartRouteJpeg
                            ? LoadPictureForBoxEx(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H)
                            : LoadPngForBox(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H);
        if (Ok && !Bitmap->Empty()) {
            P->Bitmap = std::move(Bitmap);
            P->Width = W;
            P->Height = H;
        }
    });
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    StartPending = std::move(Start);
}

std::unique_ptr<TBitmap> TakeStartPicture(const QString &FileName, QSize Box, int &Width, int &Height)
{
    std::unique_ptr<TStartPicture> Start;
    {
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        Start = std::move(StartPending);
    }
    if (!Start)
        return nullptr;
    if (QFileInfo(FileName) != QFileInfo(Start->FileName)) {
        // Not waited for here: another picture opens at once, this one goes later.
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        if (!StartPending)
            StartPending = std::move(Start);
        return nullptr;
    }
    // Waited for whatever comes of it: the thread never outlives its record.
    Start->Done.wait();
    if (!Start->Bitmap)
        return nullptr;
    const int W = Start->HeaderWidth, H = Start->HeaderHeight;
    const int ViewScale = JpegScaleForBox(W, H, Box.width(), Box.height());
    if (ViewScale < 2)
        return nullptr;
    if (Start->Route == StartRouteJpeg) {
        // The same reduction the view's own decode makes.
        if (ViewScale != JpegScaleForBox(W, H, Start->Screen.width(), Start->Screen.height()))
            return nullptr;
    } else if (Start->Bitmap->Width() < Box.width() && Start->Bitmap->Height() < Box.height()) {
        return nullptr; // reduced more than the box allows
    }
    Width = Start->Width;
    Height = Start->Height;
    return std::move(Start->Bitmap);
}

void DropStartPicture()
{
    std::unique_ptr<TStartPicture> Start;
    {
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        Start = std::move(StartPending);
    }
    if (Start && Start->Done.valid())
        Start->Done.wait();
}
