#include "core/uStartPicture.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyImageLoad.h"
#include "platform/classes/Streams.h"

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
    std::shared_ptr<const TFileSource> Source; // the file opened once for every step
    int Route = 0;
    int HeaderWidth = 0, HeaderHeight = 0; // as the file's header gives them
    QSize Screen;
    TStartWhole Whole = TStartWhole::ForBox;
    int Reduction = 1; // 1: decoded whole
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
    // Only the view window's whole load keeps a PNG's alpha: a whole one of
    // those serves TakeWholeStartPicture alone.
    bool KeptWhole() const { return Reduction == 1 && Whole == TStartWhole::KeepAlpha; }
};

// The reduction a decode for Box makes: the JPEG's scale, the PNG's whole
// factor (the largest that leaves it covering the box on one side); 1 for a
// picture under twice the box either way.
int ReductionFor(const TStartPicture &P, QSize Box)
{
    const int W = P.HeaderWidth, H = P.HeaderHeight;
    if (P.Route == StartRouteJpeg)
        return JpegScaleForBox(W, H, Box.width(), Box.height());
    return std::max({1, W / std::max(1, Box.width()), H / std::max(1, Box.height())});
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

// The pending picture when it is FileName's, else null (another file's stays).
std::unique_ptr<TStartPicture> PendingFor(const QString &FileName)
{
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    if (!StartPending || QFileInfo(FileName) != QFileInfo(StartPending->FileName))
        return nullptr;
    return std::move(StartPending);
}

// Let go unwaited (its decode stops early where it can); a later one begun meanwhile stays.
void Retire(std::unique_ptr<TStartPicture> Start)
{
    Start->Cancel = true;
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    StartRetired.push_back(std::move(Start));
}

void PutBack(std::unique_ptr<TStartPicture> Start)
{
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    if (!StartPending)
        StartPending = std::move(Start);
    else
        StartRetired.push_back(std::move(Start));
}

} // namespace

void BeginStartPicture(const QString &FileName, QSize Screen, TStartWhole Whole)
{
    if (FileName.isEmpty() || Screen.width() < 16 || Screen.height() < 16) {
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        RetirePending();
        return;
    }
    auto Start = std::make_unique<TStartPicture>();
    Start->FileName = FileName;
    Start->Screen = Screen;
    Start->Whole = Whole;
    {
        // A decode begun for the file already read it: its opened file serves again.
        std::lock_guard<std::mutex> Guard(StartPictureLock);
        if (StartPending && StartPending->FileName == FileName)
            Start->Source = StartPending->Source;
    }
    if (!Start->Source)
        Start->Source = std::make_shared<const TFileSource>(FileName);
    TFileSourceScope Held(Start->Source);
    Start->Route = LoadRouteCode(FileName);
    bool Transparent = false;
    bool Readable = false;
    if (Start->Route == StartRouteJpeg)
        Readable = IjlGetJpegSize(FileName, Start->HeaderWidth, Start->HeaderHeight);
    else if (Start->Route == StartRoutePng)
        Readable = ReadPngHeader(FileName, Start->HeaderWidth, Start->HeaderHeight, Transparent);
    if (Readable)
        Start->Reduction = ReductionFor(*Start, Screen);
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    if (StartPending && Readable && StartPending->FileName == FileName && StartPending->Route == Start->Route &&
        StartPending->Whole == Whole &&
        (StartPending->Reduction == Start->Reduction ||
         (!StartPending->KeptWhole() && StartPending->Reduction < Start->Reduction)))
        return; // begun for this file already, a decode the taker takes
    RetirePending();
    if (!Readable || Start->HeaderWidth <= 0 || Start->HeaderHeight <= 0) {
        // Nothing is decoded ahead; the window's own load reads the file opened here.
        StartPending = std::move(Start);
        return;
    }
    TStartPicture *P = Start.get();
    P->Worker = std::thread([P] {
        TFileSourceScope Held(P->Source);
        auto Bitmap = std::make_unique<TBitmap>();
        int W = 0, H = 0;
        bool Ok = false;
        try {
            if (P->KeptWhole()) {
                // The view window's own load of a picture it shows whole.
                Ok = LoadPictureFileCancellable(*Bitmap, P->FileName, P->Cancel, true);
                W = Bitmap->LoadFacts.FullWidth;
                H = Bitmap->LoadFacts.FullHeight;
            } else if (P->Route == StartRouteJpeg) {
                Ok = LoadPictureForBoxEx(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H);
            } else {
                Ok = LoadPngForBox(*Bitmap, P->FileName, P->Screen.width(), P->Screen.height(), W, H, &P->Cancel);
            }
        } catch (...) {
            Ok = false; // the window's own decode says what is wrong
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
    std::unique_ptr<TStartPicture> Start = PendingFor(FileName);
    if (!Start)
        return nullptr;
    const int Reduction = ReductionFor(*Start, Box);
    if (Start->KeptWhole() && Reduction == 1) {
        // The window loads it whole: TakeWholeStartPicture gives it.
        PutBack(std::move(Start));
        return nullptr;
    }
    // A decode reduced no more than the taker's own for Box: it covers the box as
    // well (begun for the screen, which the taker's box never exceeds).
    if (Start->KeptWhole() || Start->Reduction > Reduction) {
        Retire(std::move(Start));
        return nullptr;
    }
    // Waited for whatever comes of it: the thread never outlives its record.
    Start->Wait();
    if (!Start->Bitmap)
        return nullptr;
    Width = Start->Width;
    Height = Start->Height;
    return std::move(Start->Bitmap);
}

std::shared_ptr<const TFileSource> StartPictureSource(const QString &FileName)
{
    std::lock_guard<std::mutex> Guard(StartPictureLock);
    return StartPending && StartPending->FileName == FileName ? StartPending->Source : nullptr;
}

std::unique_ptr<TBitmap> TakeWholeStartPicture(const QString &FileName)
{
    std::unique_ptr<TStartPicture> Start = PendingFor(FileName);
    if (!Start)
        return nullptr;
    if (!Start->KeptWhole()) {
        Retire(std::move(Start));
        return nullptr;
    }
    Start->Wait();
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
