#include "pictures/gif/GifPicture.h"

#include "processing/imageproc/pixkitproc_clipboard.h"
#include "pictures/gif/GifExtensions.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

const char *const GIFClipboardMimeType = "application/x-ovix-gif";

namespace {

const QString CopyingText = QStringLiteral("Copying...");
const QString OptimizingText = QStringLiteral("Optimizing...");

std::atomic<bool> PaletteDisplay{false};

uint8_t Percent(int Value)
{
    return uint8_t(std::clamp(Value, 0, 100));
}

// Rectangles of Size laid from Area's top-left corner over Area, limited to the
// ones that reach the part of Area the device shows.
std::vector<QRect> Tiles(const QRect &Area, const QSize &Size, const QSize &Device)
{
    std::vector<QRect> Result;
    if (Size.width() <= 0 || Size.height() <= 0 || Area.isEmpty())
        return Result;
    QRect Visible = Area;
    if (Device.isValid())
        Visible = Area.intersected(QRect(QPoint(0, 0), Device));
    if (Visible.isEmpty())
        return Result;
    auto First = [](int Origin, int Step, int VisibleStart) {
        const int64_t Skip = (int64_t(VisibleStart) - Origin) / Step;
        return int64_t(Origin) + std::max<int64_t>(Skip, 0) * Step;
    };
    for (int64_t X = First(Area.left(), Size.width(), Visible.left()); X <= Visible.right(); X += Size.width())
        for (int64_t Y = First(Area.top(), Size.height(), Visible.top()); Y <= Visible.bottom(); Y += Size.height())
            Result.push_back(QRect(int(X), int(Y), Size.width(), Size.height()));
    return Result;
}

// Progress "ending" with 100 or 0, whichever way the scope is left.
class TProgressEnd {
public:
    TProgressEnd(std::function<void(int)> End) : FEnd(std::move(End)) {}
    ~TProgressEnd() { FEnd(FDone ? 100 : 0); }
    void Done() { FDone = true; }

private:
    std::function<void(int)> FEnd;
    bool FDone = false;
};

} // namespace

bool GIFPaletteDisplay()
{
    return PaletteDisplay.load();
}

void SetGIFPaletteDisplay(bool Value)
{
    PaletteDisplay.store(Value);
}

// ---- Life ----

TGifPicture::TGifPicture()
    : FHeader(std::make_unique<TGIFHeader>(this)), FFrameList(std::make_unique<TGIFSubImageList>(this)),
      FPainterList(std::make_shared<TGIFPainterList>())
{
    ClearImage();
}

TGifPicture::~TGifPicture()
{
    StopAllPainters();
    {
        // Painters still running (one calling back into us right now) forget us.
        std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
        for (TGIFPainter *Painter : FPainterList->Items) {
            Painter->StopPainting();
            Painter->FImage = nullptr;
            Painter->FOwnerSlot = nullptr;
        }
        FPainterList->Items.clear();
        FMainPainter = nullptr;
    }
    DropCompositeBitmap();
    FFrameList->ClearItems();
}

std::unique_ptr<TGraphic> TGifPicture::NewInstance() const
{
    return std::make_unique<TGifPicture>();
}

TGIFFrameBase *TGifPicture::NewFrame()
{
    return new TGIFSubImage(this);
}

void TGifPicture::ReportWarning(void *Sender, int Severity, const QString &Message)
{
    if (OnWarningReport)
        OnWarningReport(Sender, Severity, Message);
}

void TGifPicture::ReportProgress(void *Sender, TProgressStage Stage, int PercentDone, bool RedrawNow,
                                 const QString &Message)
{
    Progress(Sender, Stage, Percent(PercentDone), RedrawNow, QRect(), Message);
}

void TGifPicture::ChargePixels(int64_t Count)
{
    if (!FLoading)
        return;
    FLoadedPixels += Count;
    if (FLoadedPixels > GIFMaxImagePixelCount)
        RaiseGifError(GifMessage(GifText::InvalidDimensions));
}

void TGifPicture::ClearImage()
{
    StopAllPainters();
    DropCompositeBitmap();
    FFrameList->ClearItems();
    GlobalTable().ClearTable();
    FHeader->SetScreenWidth(0);
    FHeader->SetScreenHeight(0);
    FHeader->PreparePacked();
    SetPalette(nullptr);
}

// ---- Size ----

void TGifPicture::SetWidth(int Value)
{
    for (int I = 0; I < FFrameList->ItemCount(); ++I) {
        TGIFSubImage *Frame = FrameAt(I);
        if (Frame->FrameLeft() + Frame->FrameWidth() > Value)
            RaiseGifError(GifMessage(GifText::ScreenWidthTooSmall));
    }
    if (Value != Width())
        SetScreenSize(Value, Height());
}

void TGifPicture::SetHeight(int Value)
{
    for (int I = 0; I < FFrameList->ItemCount(); ++I) {
        TGIFSubImage *Frame = FrameAt(I);
        if (Frame->FrameTop() + Frame->FrameHeight() > Value)
            RaiseGifError(GifMessage(GifText::ScreenHeightTooSmall));
    }
    if (Value != Height())
        SetScreenSize(Width(), Value);
}

void TGifPicture::SetScreenSize(int NewWidth, int NewHeight)
{
    FHeader->SetScreenWidth(NewWidth);
    FHeader->SetScreenHeight(NewHeight);
    DropCompositeBitmap();
    Changed();
}

// ---- Options and palette ----

bool TGifPicture::DitherActive() const
{
    return (FPaintOptions & pbDither) && (!(FPaintOptions & pbDitherOnPaletteDisplay) || GIFPaletteDisplay());
}

void TGifPicture::SetPaintOptions(uint16_t Value)
{
    if (Value == FPaintOptions)
        return;
    {
        std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
        if (FMainPainter)
            FMainPainter->StopPainting();
    }
    FPaintOptions = Value;
    ReleaseCaches();
    Changed();
}

void TGifPicture::SetAnimateOption(bool On)
{
    SetPaintOptions(On ? uint16_t(FPaintOptions | pbAnimate) : uint16_t(FPaintOptions & ~pbAnimate));
}

TPaletteHandle TGifPicture::Palette()
{
    if (FInPaletteQuery)
        RaiseGifError(GifMessage(GifText::NoColorTable));
    FInPaletteQuery = true;
    struct TReset {
        bool &Flag;
        ~TReset() { Flag = false; }
    } Reset{FInPaletteQuery};

    if (FCachedBitmap && FCompositePalette)
        return FCompositePalette;
    if (FGlobalPaletteHandle)
        return FGlobalPaletteHandle;
    if (DitherActive()) {
        FGlobalPaletteHandle = MakeWebSafePalette();
        return FGlobalPaletteHandle;
    }
    if (GlobalTable().EntryCount() == 0)
        return Empty() ? nullptr : FrameAt(0)->FramePalette();
    FGlobalPaletteHandle = GlobalTable().MakePalette();
    return FGlobalPaletteHandle;
}

void TGifPicture::SetPalette(TPaletteHandle Value)
{
    if (Value == FGlobalPaletteHandle)
        return;
    FGlobalPaletteHandle = std::move(Value);
    if (FCachedBitmap && FCompositePalette != FGlobalPaletteHandle) {
        DropCompositeBitmap();
        PaletteModified = true;
        Changed();
    }
}

void TGifPicture::ReleaseCaches()
{
    DropCompositeBitmap();
    SetPalette(nullptr);
    for (int I = 0; I < FFrameList->ItemCount(); ++I) {
        TGIFSubImage *Frame = FrameAt(I);
        Frame->DropCachedBitmap();
        Frame->SetFramePalette(nullptr);
    }
    if (GlobalTable().EntryCount() == 0 && FFrameList->ItemCount() == 1) {
        TGIFLocalColorMap &Local = FrameAt(0)->LocalTable();
        GlobalTable().Assign(Local);
        Local.ClearTable();
    }
}

// ---- Frames ----

int TGifPicture::AddFrame(const TGraphic &Source)
{
    auto *Frame = new TGIFSubImage(this);
    try {
        Frame->Assign(Source);
    } catch (...) {
        delete Frame;
        throw;
    }
    return AddFrame(Frame);
}

int TGifPicture::AddFrame(TGIFSubImage *Frame)
{
    if (!Frame || Frame->Image() != this)
        RaiseGifError(GifMessage(GifText::UnsupportedClass));
    const int Index = FFrameList->AppendItem(Frame);
    DropCompositeBitmap();
    Changed();
    return Index;
}

// ---- Composite ----

TBitmap *TGifPicture::CompositeBitmap()
{
    if (Empty())
        return nullptr;
    if (FCachedBitmap)
        return FCachedBitmap.get();
    if (int64_t(Width()) * Height() > GIFMaxPixelCount)
        RaiseGifError(GifMessage(GifText::InvalidDimensions));
    auto Bitmap = std::make_shared<TBitmap>();
    TPaletteHandle Palette;
    TGIFSubImage *First = FrameAt(0);
    if (First->FrameWidth() == Width() && First->FrameHeight() == Height()) {
        if (TBitmap *Rendered = First->RenderBitmap()) {
            Bitmap->Assign(*Rendered);
            Palette = First->FramePalette();
        }
    } else {
        Palette = this->Palette();
        Bitmap->SetPixelFormat(pf24bit);
        Bitmap->SetSize(Width(), Height());
        First->DrawFrame(Bitmap->Canvas(), QRect(0, 0, Width(), Height()), false, false);
    }
    Bitmap->OnChange = [this](void *) { Changed(); };
    FCachedBitmap = std::move(Bitmap);
    FCompositePalette = std::move(Palette);
    return FCachedBitmap.get();
}

TBitmap &TGifPicture::NewCompositeBitmap()
{
    if (FCachedBitmap)
        return *FCachedBitmap;
    if (int64_t(Width()) * Height() > GIFMaxPixelCount)
        RaiseGifError(GifMessage(GifText::InvalidDimensions));
    TPaletteHandle Palette = this->Palette();
    auto Bitmap = std::make_shared<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetSize(Width(), Height());
    Bitmap->OnChange = [this](void *) { Changed(); };
    FCachedBitmap = std::move(Bitmap);
    FCompositePalette = std::move(Palette);
    return *FCachedBitmap;
}

void TGifPicture::DropCompositeBitmap()
{
    {
        std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
        if (FMainPainter)
            FMainPainter->StopPainting();
    }
    if (FCachedBitmap) {
        // A painter may still hold the bitmap; it must not call back into us.
        FCachedBitmap->OnChange = nullptr;
        FCachedBitmap.reset();
    }
    FCompositePalette = nullptr;
}

// ---- Streams and files ----

void TGifPicture::LoadFromStream(TStream &Stream)
{
    ReportProgress(this, psStarting, 0, false, GifText::Loading);
    TProgressEnd End([this](int P) { ReportProgress(this, psEnding, P, true, GifText::Loading); });
    ClearImage();
    const int64_t Start = Stream.GetPosition();
    FLoading = true;
    FLoadedPixels = 0;
    LoadFacts = {};
    try {
        ReadGIFStream(Stream);
    } catch (...) {
        // An error met at the end of the data: the file was cut.
        LoadFacts.Incomplete = DataIncomplete || Stream.GetPosition() >= Stream.GetSize();
        FLoading = false;
        Stream.SetPosition(Start);
        throw;
    }
    LoadFacts.Incomplete = DataIncomplete;
    FLoading = false;
    End.Done();
}

void TGifPicture::SaveToStream(TStream &Stream)
{
    ReportProgress(this, psStarting, 0, false, GifText::Saving);
    TProgressEnd End([this](int P) { ReportProgress(this, psEnding, P, true, GifText::Saving); });
    if (Empty())
        RaiseGifError(GifMessage(GifText::UnsupportedVersion));
    WriteGIFStream(Stream);
    End.Done();
}

bool TGifPicture::SaveToWideFile(const QString &FileName)
{
    // Refused before the file is touched; the save itself goes through a
    // temporary file, so a failure never harms an existing file.
    if (Empty())
        return false;
    try {
        SaveToFile(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Assignment ----

void TGifPicture::Assign(const TGraphic &Source)
{
    if (&Source == this)
        return;
    if (auto *Gif = dynamic_cast<const TGifPicture *>(&Source)) {
        AssignImage(*Gif);
        Changed();
        return;
    }
    ClearImage();
    auto *Frame = new TGIFSubImage(this);
    try {
        Frame->Assign(Source);
    } catch (const EConvertError &) {
        delete Frame;
        TGraphic::Assign(Source);
        return;
    } catch (...) {
        delete Frame;
        throw;
    }
    AddFrame(Frame);
}

void TGifPicture::AssignImage(const TGifPicture &Source)
{
    ClearImage();
    OnProgress = Source.OnProgress;
    OnWarningReport = Source.OnWarningReport;
    ReportProgress(this, psStarting, 0, false, CopyingText);
    std::exception_ptr Error;
    try {
        FHeader->Assign(*Source.FHeader);
        PainterPriority = Source.PainterPriority;
        BackdropColor = Source.BackdropColor;
        FPaintOptions = Source.FPaintOptions;
        ReductionMethod = Source.ReductionMethod;
        DitherKind = Source.DitherKind;
        StillFrame = Source.StillFrame;
        OnPaintStart = Source.OnPaintStart;
        OnFramePaint = Source.OnFramePaint;
        OnFrameDone = Source.OnFrameDone;
        OnLoopStart = Source.OnLoopStart;
        OnPaintEnd = Source.OnPaintEnd;
        const int Count = Source.FFrameList->ItemCount();
        for (int I = 0; I < Count; ++I) {
            auto *Frame = new TGIFSubImage(this);
            try {
                Frame->Assign(*Source.FrameAt(I));
            } catch (...) {
                delete Frame;
                throw;
            }
            AddFrame(Frame);
            ReportProgress(this, psRunning, GifPercentOf(I + 1, Count), false, CopyingText);
        }
        int W = Width(), H = Height();
        for (int I = 0; I < FFrameList->ItemCount(); ++I) {
            W = std::max(W, FrameAt(I)->FrameLeft() + FrameAt(I)->FrameWidth());
            H = std::max(H, FrameAt(I)->FrameTop() + FrameAt(I)->FrameHeight());
        }
        if (W != Width() || H != Height())
            SetScreenSize(W, H);
    } catch (...) {
        Error = std::current_exception();
    }
    ReportProgress(this, psEnding, Error ? 0 : 100, true, CopyingText);
    // The copy leaves the image without progress and warning handlers.
    OnProgress = nullptr;
    OnWarningReport = nullptr;
    if (Error)
        std::rethrow_exception(Error);
}

void TGifPicture::AssignTo(TGraphic &Dest) const
{
    if (auto *Bitmap = dynamic_cast<TBitmap *>(&Dest)) {
        // The composite is a cache; making it does not change the picture.
        TBitmap *Composite = const_cast<TGifPicture *>(this)->CompositeBitmap();
        if (Composite)
            Bitmap->Assign(*Composite);
        else
            Bitmap->Assign(nullptr);
        return;
    }
    TGraphic::AssignTo(Dest);
}

// ---- MIME data ----

void TGifPicture::SaveToClipboardFormat(QMimeData &Data)
{
    if (Empty())
        return;
    if (TBitmap *Composite = CompositeBitmap()) {
        QByteArray Png;
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        Composite->ToQImage().save(&Buffer, "PNG");
        Data.setData(PxPngMimeType, Png);
    }
    TMemoryStream Stream;
    SaveToStream(Stream);
    Data.setData(QString::fromLatin1(GIFClipboardMimeType),
                 QByteArray(static_cast<const char *>(Stream.Memory()), int(Stream.GetSize())));
}

void TGifPicture::LoadFromClipboardFormat(const QMimeData &Data)
{
    if (Data.hasFormat(QString::fromLatin1(GIFClipboardMimeType))) {
        const QByteArray Bytes = Data.data(QString::fromLatin1(GIFClipboardMimeType));
        TCustomMemoryStream Stream(Bytes.constData(), Bytes.size());
        LoadFromStream(Stream);
        Changed();
        return;
    }
    QImage Image;
    if (Data.hasFormat(PxPngMimeType))
        Image = QImage::fromData(Data.data(PxPngMimeType), "PNG");
    else if (Data.hasImage())
        Image = qvariant_cast<QImage>(Data.imageData());
    if (Image.isNull())
        RaiseGifError(GifMessage(GifText::UnsupportedClipboardFormat));
    TBitmap Bitmap;
    Bitmap.FromQImage(Image);
    Assign(Bitmap);
}

// ---- Drawing ----

void TGifPicture::Draw(TCanvas &ACanvas, const QRect &Rect)
{
    if (FInDraw || Empty())
        return;
    FInDraw = true;
    struct TReset {
        bool &Flag;
        ~TReset() { Flag = false; }
    } Reset{FInDraw};

    const int Count = FFrameList->ItemCount();
    const bool Transparent = FPaintOptions & pbTransparent;
    const bool Tile = FPaintOptions & pbTile;
    // A declared screen far beyond what the frames cover is not composed at
    // its own size: the drawing then costs the target's size, as a still.
    int64_t FramePixels = 0;
    for (int I = 0; I < Count; ++I)
        FramePixels += int64_t(FrameAt(I)->FrameWidth()) * FrameAt(I)->FrameHeight();
    const bool ScreenBeyondFrames = !PxDataCanFill(int64_t(Width()) * Height(), FramePixels * 16);
    if (Count == 1 || !(FPaintOptions & pbAnimate) || ScreenBeyondFrames) {
        const int Index = StillFrame >= 0 && StillFrame < Count ? StillFrame : 0;
        FrameAt(Index)->DrawFrame(ACanvas, Rect, Transparent, Tile);
        return;
    }
    const bool Direct = FPaintOptions & pbPaintDirect;
    if (FCachedBitmap && !Direct) {
        DrawComposite(ACanvas, Rect);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
        if (FMainPainter && FMainPainter->TargetCanvas == &ACanvas && FMainPainter->TargetRect == Rect)
            return; // it keeps animating
    }
    StopMainPainter();

    TCanvas *Target = &ACanvas;
    QRect TargetRect = Rect;
    std::shared_ptr<void> Keep;
    if (!Direct) {
        TBitmap &Composite = NewCompositeBitmap();
        TargetRect = QRect(0, 0, Composite.Width(), Composite.Height());
        Composite.Canvas().CopyRect(TargetRect, ACanvas, Rect);
        Target = &Composite.Canvas();
        Keep = FCachedBitmap;
    }
    TGIFPainter *Painter = StartPainter(&FMainPainter, *Target, FPaintOptions, TargetRect, std::move(Keep));
    if (!Painter)
        return;
    Painter->StartPainting();
    if (Direct)
        return;
    // Until the first frame is on the composite, delivering only the painters'
    // own main-thread calls (no other events run here).
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
            if (FMainPainter != Painter || Painter->FirstPaintDone() || Painter->Terminated())
                break;
        }
        HandlePainterCalls();
    }
    DrawComposite(ACanvas, Rect);
}

void TGifPicture::DrawComposite(TCanvas &Canvas, const QRect &Rect)
{
    if (!FCachedBitmap || FCachedBitmap->Empty())
        return;
    const TCanvas::TPixelFetch Fetch = FCachedBitmap->PixelFetch();
    const QSize Size(FCachedBitmap->Width(), FCachedBitmap->Height());
    if (FPaintOptions & pbTile) {
        for (const QRect &Tile : Tiles(Rect, QSize(Width(), Height()), Canvas.DeviceSize()))
            Canvas.DrawPixels(Tile, Size, Fetch, false);
    } else {
        Canvas.DrawPixels(Rect, Size, Fetch, false);
    }
}

// ---- Painters ----

TGIFPainter *TGifPicture::StartPainter(TGIFPainter **Slot, TCanvas &Canvas, uint16_t Options, const QRect &Rect,
                                       std::shared_ptr<void> Keep)
{
    if (Empty() || Rect.isEmpty()) {
        if (Slot)
            *Slot = nullptr;
        return nullptr;
    }
    if (FFrameList->ItemCount() == 1)
        Options &= uint16_t(~(pbThreaded | pbAnimate));
    auto *Painter = Slot ? new TGIFPainter(Slot, Options, Rect, Canvas, this, std::move(Keep))
                         : new TGIFPainter(this, Options, Rect, Canvas, std::move(Keep));
    {
        std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
        FPainterList->Items.push_back(Painter);
    }
    Painter->OnPaintStart = OnPaintStart;
    Painter->OnFramePaint = OnFramePaint;
    Painter->OnFrameDone = OnFrameDone;
    Painter->OnLoopStart = OnLoopStart;
    Painter->OnPaintEnd = OnPaintEnd;
    if (Painter->Threaded())
        return Painter;

    std::exception_ptr Error;
    {
        std::unique_ptr<TGIFPainter> Owner(Painter);
        Painter->Execute();
        Painter->Finish();
        Error = Painter->SavedError();
    }
    if (Slot)
        *Slot = nullptr;
    if (Error)
        std::rethrow_exception(Error);
    return nullptr;
}

void TGifPicture::HandlePainterCalls()
{
    QObject *Context = GIFPainterContext();
    if (Context && QThread::currentThread() == Context->thread())
        QCoreApplication::sendPostedEvents(Context, QEvent::MetaCall);
    std::this_thread::yield();
}

void TGifPicture::StopMainPainter()
{
    for (;;) {
        std::unique_lock<std::recursive_mutex> Lock(FPainterList->Lock);
        TGIFPainter *Painter = FMainPainter;
        if (!Painter)
            break;
        Painter->StopPainting();
        // A painter calling back into us right now finishes after we return.
        if (!Painter->Threaded() || Painter->InStep())
            break;
        Lock.unlock();
        HandlePainterCalls();
    }
    DropCompositeBitmap();
}

void TGifPicture::StopAllPainters()
{
    for (;;) {
        std::unique_lock<std::recursive_mutex> Lock(FPainterList->Lock);
        if (FPainterList->Items.empty())
            break;
        bool Wait = false;
        for (auto It = FPainterList->Items.rbegin(); It != FPainterList->Items.rend(); ++It) {
            (*It)->StopPainting();
            if ((*It)->Threaded() && !(*It)->InStep())
                Wait = true;
        }
        Lock.unlock();
        if (!Wait)
            break;
        HandlePainterCalls();
    }
    DropCompositeBitmap();
}

void TGifPicture::SuspendPainters()
{
    std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
    for (TGIFPainter *Painter : FPainterList->Items)
        Painter->Suspend();
}

// ---- Optimisation ----

void TGifPicture::OptimizeFrames(uint8_t Options, TPaletteReduction Reduction)
{
    if (Empty())
        return;
    StopAllPainters();
    std::lock_guard<std::recursive_mutex> Lock(FPainterList->Lock);
    const int64_t Total = 6 * int64_t(FFrameList->ItemCount());
    int64_t Steps = 0;
    auto Tick = [&](int64_t Count) {
        Steps += Count;
        ReportProgress(this, psRunning, GifPercentOf(Steps, Total), false, OptimizingText);
    };
    ReportProgress(this, psStarting, 0, false, OptimizingText);
    TProgressEnd End([this](int P) { ReportProgress(this, psEnding, P, true, OptimizingText); });
    auto FrameCount = [&] { return FFrameList->ItemCount(); };
    auto DisposalOf = [](TGIFSubImage *Frame) {
        return Frame->ControlBlock() ? Frame->ControlBlock()->DisposalMethod() : 0;
    };

    // Colour tables in order of use.
    if (Options & ooColorMap) {
        if (GlobalTable().EntryCount() > 0)
            GlobalTable().Sort();
        for (int I = 0; I < FrameCount(); ++I) {
            if (FrameAt(I)->LocalTable().EntryCount() > 0)
                FrameAt(I)->LocalTable().Sort();
            Tick(1);
        }
    } else {
        Tick(FrameCount());
    }

    // Transparency nobody uses, and disposals the next frame makes pointless.
    if (Options & ooCleanup) {
        for (int I = 0; I < FrameCount(); ++I) {
            TGIFSubImage *Frame = FrameAt(I);
            if (Frame->IsTransparent() && Frame->ControlBlock() && !Frame->IsEmpty()) {
                const uint8_t T = uint8_t(Frame->TransparentIndex());
                const uint8_t *P = Frame->IndexData();
                if (std::find(P, P + Frame->IndexDataSize(), T) == P + Frame->IndexDataSize())
                    Frame->ControlBlock()->SetTransparencyFlag(false);
            }
            Tick(1);
        }
        for (int I = 0; I + 1 < FrameCount(); ++I) {
            TGIFSubImage *Frame = FrameAt(I);
            TGIFSubImage *Next = FrameAt(I + 1);
            const QRect Own = Frame->BoundsRect(), Later = Next->BoundsRect();
            if (!Own.intersects(Later))
                continue;
            const int Disposal = DisposalOf(Frame);
            if ((Disposal == 2 || Disposal == 3) && !Next->IsTransparent() && Later.contains(Own))
                Frame->ControlBlock()->SetDisposalMethod(0);
            Tick(1);
        }
    } else {
        Tick(2 * int64_t(FrameCount()));
    }

    // Pixels that repeat what the previous visible frame shows.
    if (Options & ooMerge) {
        for (int I = FrameCount() - 1; I >= 1; --I) {
            int Previous = I - 1;
            while (Previous > 0 && DisposalOf(FrameAt(Previous)) == 3)
                --Previous;
            FrameAt(I)->HideUnchangedPixels(FrameAt(Previous));
            Tick(1);
        }
    } else {
        Tick(FrameCount());
    }

    // Transparent borders.
    if (Options & ooCrop) {
        for (int I = FrameCount() - 1; I >= 0; --I) {
            TGIFSubImage *Frame = FrameAt(I);
            if (!Frame->IsEmpty() && Frame->IsTransparent()) {
                const uint16_t Delay = Frame->ControlBlock() ? Frame->ControlBlock()->GetDelayTime() : 0;
                Frame->CropToOpaque();
                if (Frame->IsEmpty()) {
                    if (I > 0 && FrameAt(I - 1)->IsTransparent() && FrameAt(I - 1)->ControlBlock()) {
                        TGIFGraphicControlExtension *Block = FrameAt(I - 1)->ControlBlock();
                        Block->SetDelayTime(uint16_t(Block->GetDelayTime() + Delay));
                    }
                    delete Frame;
                }
            }
            Tick(1);
        }
    } else {
        Tick(FrameCount());
    }

    // Blocks that do nothing, and frames left with nothing.
    if (Options & ooCleanup) {
        for (int I = FrameCount() - 1; I >= 0; --I) {
            TGIFSubImage *Frame = FrameAt(I);
            TGIFExtensionList &List = Frame->ExtensionList();
            for (int E = List.ItemCount() - 1; E >= 0; --E) {
                TGIFExtension *Block = List.ExtensionAt(E);
                const bool Single = FrameCount() == 1;
                bool Remove = false;
                if (dynamic_cast<TGIFCommentExtension *>(Block) || dynamic_cast<TGIFTextExtension *>(Block) ||
                    dynamic_cast<TGIFUnknownAppExtension *>(Block)) {
                    Remove = true;
                } else if (dynamic_cast<TGIFAppExtNSLoop *>(Block)) {
                    Remove = !(I == 0 && !Single);
                } else if (auto *Control = dynamic_cast<TGIFGraphicControlExtension *>(Block)) {
                    Remove = (Control->GetDelayTime() == 0 || Single) && !Control->HasTransparencyFlag() &&
                             !Control->NeedsUserInput() && (Control->DisposalMethod() < 2 || Single);
                }
                if (Remove)
                    List.DeleteItem(E);
            }
            if (Frame->IsEmpty() && List.ItemCount() == 0)
                delete Frame;
        }
        Tick(1);
    } else if ((Options & ooReduceColors) && Reduction == prCustomPalette) {
        RaiseGifError(GifMessage(GifText::InvalidReduction));
    }

    End.Done();
    DropCompositeBitmap();
    Changed();
}

// ---- Registration ----

void RegisterGifPicture()
{
    TPicture::RegisterFileFormat<TGifPicture>(QStringLiteral("gif"), QStringLiteral("GIF Image"));
}

void UnregisterGifPicture()
{
    TPicture::UnregisterGraphicClass<TGifPicture>();
}
