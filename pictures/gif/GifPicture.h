#pragma once
// TGifPicture: the GIF picture class. It owns the header and the frames,
// draws itself as one still frame or as an animation run by painters
// (GifPainter.h), keeps a composite bitmap, turns other pictures into frames,
// exchanges GIF data through MIME data and optimises frames.
//
// Threads: the image, its frames and its caches belong to the main thread.
// Threaded painters do their timing in threads of their own and touch the
// image only through calls that run on the main thread; the painter list is
// guarded by its own lock (shared with the painters, so a painter that
// outlives the image can still leave the list safely).
#include "pictures/gif/GifColorReduction.h"
#include "pictures/gif/GifFrame.h"
#include "pictures/gif/GifPainter.h"
#include "pictures/gif/GifStream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include <cstdint>
#include <functional>
#include <memory>

class QMimeData;

// Paint options.
constexpr uint16_t pbThreaded = 0x0001;
constexpr uint16_t pbTransparent = 0x0002;
constexpr uint16_t pbAnimate = 0x0004;
constexpr uint16_t pbLoop = 0x0008;
constexpr uint16_t pbLoopForever = 0x0010;
constexpr uint16_t pbCheckCanvas = 0x0020;
constexpr uint16_t pbPaintDirect = 0x0040;
constexpr uint16_t pbClearOnRestart = 0x0080;
constexpr uint16_t pbTile = 0x0100;
constexpr uint16_t pbDither = 0x0200;
constexpr uint16_t pbDitherOnPaletteDisplay = 0x0400;
constexpr uint16_t GIFDefaultPaintOptions = 0x068F;

// Options of OptimizeFrames.
constexpr uint8_t ooCrop = 0x01;
constexpr uint8_t ooMerge = 0x02;
constexpr uint8_t ooCleanup = 0x04;
constexpr uint8_t ooColorMap = 0x08;
constexpr uint8_t ooReduceColors = 0x10;

// The GIF data under our own MIME type (the clipboard format "GIF Image").
extern const char *const GIFClipboardMimeType;

// Whether the display shows 256 colours or fewer. Always false on this
// platform unless forced (tests of the dithered paths force it).
bool GIFPaletteDisplay();
void SetGIFPaletteDisplay(bool Value);

using TGIFWarningEvent = std::function<void(void *Sender, int Severity, const QString &Message)>;

class TGifPicture : public TGraphic, public TGIFImageBase {
public:
    TGifPicture();
    // Stops every painter (threaded ones are waited for unless one of them is
    // calling back into this image right now), then frees everything.
    ~TGifPicture() override;

    QString ClassName() const override { return QStringLiteral("TGifPicture"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    // ---- TGIFImageBase ----
    TGIFHeader &Header() const override { return *FHeader; }
    TGIFSubImageList &Frames() const override { return *FFrameList; }
    TGIFFrameBase *NewFrame() override;
    void ReportWarning(void *Sender, int Severity, const QString &Message) override;
    void ReportProgress(void *Sender, TProgressStage Stage, int PercentDone, bool RedrawNow,
                        const QString &Message) override;
    void GlobalTableChanged() override { SetPalette(nullptr); }

    // ---- Graphic ----

    // Another TGifPicture: a copy of its frames and settings; any other
    // graphic becomes the single frame.
    void Assign(const TGraphic &Source) override;
    void Assign(std::nullptr_t) { ClearImage(); }
    bool Empty() const override { return FFrameList->ItemCount() == 0; }
    // The logical screen.
    int Width() const override { return FHeader->ScreenWidth(); }
    int Height() const override { return FHeader->ScreenHeight(); }
    // GIFException "Image width too small for contained frames" ("... height
    // ...") when a frame reaches past the new value.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // True only for this same object.
    bool Equals(const TGraphic &Other) const { return &Other == this; }

    // The image's palette (see the .cpp); "No global or local color table
    // defined" when a frame asks back while the image is asking it.
    TPaletteHandle Palette();
    void SetPalette(TPaletteHandle Value);

    // Header and frames; the screen grows to cover every frame. On failure the
    // stream is set back and the exception passes on (the image keeps what was read).
    void LoadFromStream(TStream &Stream) override;
    // GIFException "Unsupported GIF version" for an image without frames.
    void SaveToStream(TStream &Stream) override;
    // Writes the GIF through a temporary file renamed over the target; false
    // (target untouched) on any failure, also for an image without frames.
    bool SaveToWideFile(const QString &FileName);
    // The picture stored as data: its GIF stream.
    void WriteData(TStream &Stream) { SaveToStream(Stream); }

    // MIME data: GIF data under GIFClipboardMimeType plus the composite as
    // image/png. Loading prefers GIF data, then a picture; anything else raises
    // GIFException "Unsupported clipboard format".
    void SaveToClipboardFormat(QMimeData &Data);
    void LoadFromClipboardFormat(const QMimeData &Data);

    // ---- Image ----

    // Stops the painters, drops caches and frames, empties the screen.
    void ClearImage();
    TColor ScreenBackgroundRGB() { return FHeader->ScreenBackgroundRGB(); }
    bool DitherActive() const;

    uint16_t PaintOptions() const { return FPaintOptions; }
    void SetPaintOptions(uint16_t Value);
    void SetAnimateOption(bool On);

    // A graphic becomes a new frame (a frame that fails to take it is freed and
    // the error passes on). Returns the new index.
    int AddFrame(const TGraphic &Source);
    // Takes ownership of Frame and appends it as it is.
    int AddFrame(TGIFSubImage *Frame);
    TGIFSubImage *FrameAt(int Index) const { return FFrameList->FrameAt(Index); }

    void ReleaseCaches();
    // Frame 0 on a bitmap of the screen's size, kept; null for an empty image.
    TBitmap *CompositeBitmap();
    TBitmap &NewCompositeBitmap();
    void DropCompositeBitmap();

    // ---- Painters ----

    // A painter for Canvas and Rect. A threaded one is returned not yet
    // running; an unthreaded one plays at once and null is returned (its error,
    // if any, passes on). Slot (may be null) holds the painter while it lives.
    // Keep (may be null) is held by the painter as long as it lives (the
    // composite bitmap it paints on).
    TGIFPainter *StartPainter(TGIFPainter **Slot, TCanvas &Canvas, uint16_t Options, const QRect &Rect,
                              std::shared_ptr<void> Keep = nullptr);
    void StopMainPainter();
    void StopAllPainters();
    void SuspendPainters();
    TGIFPainter *MainPainter() const { return FMainPainter; }
    const std::shared_ptr<TGIFPainterList> &PainterList() const { return FPainterList; }

    // Runs the chosen steps over the frames (options ooCrop ... ooReduceColors).
    void OptimizeFrames(uint8_t Options, TPaletteReduction Reduction);

    // ---- Settings ----
    TPaletteReduction ReductionMethod = prNetscape;
    int QuantizeBits = 8;
    TDitherMethod DitherKind = dtNearest;
    int PainterPriority = 3;
    int PlaySpeed = 100;
    int StillFrame = -1;
    TColor BackdropColor = clNone;
    bool PaletteModified = false;
    // The painters' clock; tests put a fake one here.
    std::shared_ptr<TGIFPainterClock> Clock;

    TGIFWarningEvent OnWarningReport;
    TGIFPainterEvent OnPaintStart;
    TGIFPainterEvent OnFramePaint;
    TGIFPainterEvent OnFrameDone;
    TGIFPainterEvent OnLoopStart;
    TGIFPainterEvent OnPaintEnd;

protected:
    friend class TGIFSubImage;
    friend class TGIFPainter;

    void Draw(TCanvas &ACanvas, const QRect &Rect) override;
    // A TBitmap destination takes the composite bitmap.
    void AssignTo(TGraphic &Dest) const override;
    using TGraphic::Changed;

private:
    // Grows or shrinks the screen without the frame check (frames growing it).
    void SetScreenSize(int NewWidth, int NewHeight);
    // Counts pixel data allocated while a stream is loaded; beyond
    // GIFMaxImagePixelCount the load fails with "Invalid image dimensions".
    void ChargePixels(int64_t Count);
    void AssignImage(const TGifPicture &Source);
    void DrawComposite(TCanvas &Canvas, const QRect &Rect);
    // Delivers the painters' pending main-thread calls, then yields.
    void HandlePainterCalls();

    std::unique_ptr<TGIFHeader> FHeader;
    std::unique_ptr<TGIFSubImageList> FFrameList;
    TPaletteHandle FGlobalPaletteHandle;
    std::shared_ptr<TGIFPainterList> FPainterList;
    uint16_t FPaintOptions = GIFDefaultPaintOptions;
    std::shared_ptr<TBitmap> FCachedBitmap;
    TPaletteHandle FCompositePalette; // the palette the composite was made with
    bool FLoading = false;
    int64_t FLoadedPixels = 0;
    TGIFPainter *FMainPainter = nullptr;
    bool FInDraw = false;
    bool FInPaletteQuery = false;
};

// Registers TGifPicture for "gif" ("GIF Image"). Call once at program or test
// start (a static initialiser in a static library may never run); safe to call
// again.
void RegisterGifPicture();
void UnregisterGifPicture();
