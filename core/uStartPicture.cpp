#include "core/uStartPicture.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyImageLoad.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int StartRouteJpeg = 3, StartRoutePng = 4;

struct TStartPicture {
    QString FileName;
    int Route = 0;
    int HeaderWidth = 0, HeaderHeight = 0; // as the file's header gives them
    QSize Screen;
    std::atomic<bool> Cancel{false};
    std::thread Worker;              // joined before the record goes
    std::unique_ptr<TBitmap> Bitmap; // null when the decode failed or was let go
    int Width = 0, Height = 0;       // the full size as shown

    ~TStartPicture() { Wait(); }
    void Wait()
    {
        if (Worker.joinable())
            Worker.join();
    }
};

// The reduction a decode for Box makes: the JPEG's scale, the PNG's whole
// factor (the largest that leaves it covering the box on one side).
int ReductionFor(const TStartPicture &P, QSize Box)
{
    if (P.Route == StartRouteJpeg)
        return JpegScaleForBox(P.HeaderWidth, P.HeaderHeight, Box.width(), Box.height());
    return std::max({1, P.HeaderWidth / std::max(1, Box.width()), P.HeaderHeight / std::max(1, Box.height())});
}

std::mutex StartPictureLock;
std::unique_ptr<TStartPicture> StartPending;
// Let go while their decode ran on; joined by DropStartPicture.
std::vector<std::unique_ptr<TStartPicture>> StartRetired;

void RetirePending()
{
    if (!StartPending)
        return;
    StartPending->Cancel = true;
    StartRetired.push_back(std::move(StartPending));
}

} // namespace

void BeginStartPicture(const QString &FileName, QSize Screen)
{
    if (FileName.isEmpty() || Screen.width() < 16 || Screen.height() < 16) {
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        RetirePending();
        return;
    }
    auto Start = std::make_unique<TStartPicture>();
    Start->FileName = FileName;
    Start->Screen = Screen;
    Start->Route = LoadRouteCode(FileName);
    bool Transparent = false;
    bool Readable = false;
    if (Start->Route == StartRouteJpeg)
        Readable = IjlGetJpegSize(FileName, Start->HeaderWidth, Start->HeaderHeight);
    else if (Start->Route == StartRoutePng)
        Readable = ReadPngHeader(FileName, Start->HeaderWidth, Start->HeaderHeight, Transparent);
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    if (StartPending && Readable && StartPending->FileName == FileName && StartPending->Route == Start->Route &&
        ReductionFor(*StartPending, StartPending->Screen) == ReductionFor(*Start, Screen))
        return; // begun for this file already, the same decode
    RetirePending();
    // Only a picture the view window would show reduced at first.
    if (!Readable || JpegScaleForBox(Start->HeaderWidth, Start->HeaderHeight, Screen.width(), Screen.height()) < 2)
        return;
    TStartPicture *P = Start.get();
    P->Worker = std::thread([P] {
        auto Bitmap = std::make_unique<TBitmap>();
        int W = 0, H = 0;
        bool Ok = false;
        try {
            Ok = P->Route == StartRouteJpeg
                     ? LoadPictureForBoxEx(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H)
                     : LoadPngForBox(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H, &P->Cancel);
        } catch (...) {
            Ok = false; // the view's own decode says what is wrong
        }
        if (Ok && !Bitmap->Empty() && !P->Cancel) {
            P->Bitmap = std::move(Bitmap);
            P->Width = W;
            P->Height = H;
        }
    });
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
        else
            StartRetired.push_back(std::move(Start));
        return nullptr;
    }
    // Waited for whatever comes of it: the thread never outlives its record.
    Start->Wait();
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
    std::vector<std::unique_ptr<TStartPicture>> Retired;
    {
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        Start = std::move(StartPending);
        Retired.swap(StartRetired);
    }
    // Each record joins its thread as it goes.
}
