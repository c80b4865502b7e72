#pragma once
// TGIFSubImage: one frame of a GIF image. It holds the image descriptor, the
// local colour table, one colour index per pixel and the extension blocks read
// in front of it, and caches its rendered bitmap, transparency mask and palette.
//
// The data side (descriptor, pixels, tables, reading and writing, the two frame
// optimisations) is in GifFrame.cpp; making frames from other pictures and
// rendering and drawing them is in GifFrameImport.cpp.
//
// A frame belongs to its TGifPicture and is used on the image's thread. The
// caches are dropped whenever what they show may change and rebuilt on use.
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifStream.h"
#include "platform/graphics/Bitmap.h"
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class TGifPicture;
class TGIFSubImage;
class TCanvas;
class TPicture;

// The image's frame list with the frames at their own type.
class TGIFSubImageList : public TGifPictureList {
public:
    using TGifPictureList::TGifPictureList;
    // Hides the base's FrameAt: every frame of a TGifPicture is a TGIFSubImage.
    TGIFSubImage *FrameAt(int Index) const;
};

class TGIFSubImage : public TGIFFrameBase {
public:
    // Image may be null for a frame that stands alone (it then has no global
    // table, no screen to grow and nobody to warn).
    explicit TGIFSubImage(TGifPicture *Image);
    // Leaves the image's frame list and frees extensions, tables and caches.
    ~TGIFSubImage() override;

    TGifPicture *Image() const { return FImage; }

    // ---- Stream hooks ----
    TGIFLocalColorMap &LocalTable() override { return FLocalTable; }
    TGIFExtensionList &ExtensionList() override { return FExtensionList; }
    TGIFGraphicControlExtension *ControlBlock() const override { return FControlBlock; }
    void SetControlBlock(TGIFGraphicControlExtension *Block) override { FControlBlock = Block; }
    bool IsTransparent() const override { return FIsTransparent; }
    // A change of transparency makes the mask pending again.
    void SetIsTransparent(bool Value) override;
    void TransparentIndexChanged() override { DropMask(); }
    int FrameLeft() const override { return Word(1); }
    int FrameTop() const override { return Word(3); }
    int FrameWidth() const override { return Word(5); }
    int FrameHeight() const override { return Word(7); }
    bool IsInterlaced() const override { return FDescriptor[9] & 0x40; }
    uint8_t *IndexData() override { return FIndexData.empty() ? nullptr : FIndexData.data(); }
    // Frees the pixel data and allocates width x height zero bytes (none for
    // 0). More than GIFMaxPixelCount pixels raise "Invalid image dimensions".
    void AllocIndexData() override;
    // No pixel data, or width or height 0.
    bool IsEmpty() const override;
    // The local table changed: the frame's palette goes.
    void LocalTableChanged() override { SetFramePalette(nullptr); }

    // 89a when the local table is sorted or the frame has an extension.
    int RequiredVersion() const override;
    // Extensions; then, unless empty, descriptor, local table and image data.
    void SaveToStream(TStream &Stream) override;
    // Extensions, then the image when one follows (see the .cpp).
    void LoadFromStream(TStream &Stream) override;

    // ---- Data ----

    // Frees extensions, local table and pixels, sets the size to 0 and drops
    // transparency, control block and every cache.
    void ClearFrame();

    void SetFrameLeft(int Value) { SetFrameBounds(Value, FrameTop(), FrameWidth(), FrameHeight()); }
    void SetFrameTop(int Value) { SetFrameBounds(FrameLeft(), Value, FrameWidth(), FrameHeight()); }
    void SetFrameWidth(int Value) { SetFrameBounds(FrameLeft(), FrameTop(), Value, FrameHeight()); }
    void SetFrameHeight(int Value) { SetFrameBounds(FrameLeft(), FrameTop(), FrameWidth(), Value); }
    // Values are kept to 0..65535. A new size reallocates the pixels (all 0)
    // and drops the caches; a frame reaching past the image's logical screen
    // grows it, with warnings when the screen had a size.
    void SetFrameBounds(int Left, int Top, int Width, int Height);
    // (left, top, left + width, top + height).
    QRect BoundsRect() const { return QRect(FrameLeft(), FrameTop(), FrameWidth(), FrameHeight()); }

    int TableBits() const { return FLocalTable.TableBits(); }
    int ResolutionBits() const { return TableBits() - 1; }

    // GIFException "Invalid pixel coordinates" outside the frame; "Image is
    // empty" for a frame of size 0.
    uint8_t PixelIndex(int X, int Y);
    uint8_t *IndexRow(int Y);
    void EnsureIndexData();
    void FreeIndexData() { FIndexData.clear(); FIndexData.shrink_to_fit(); }
    int64_t IndexDataSize() const { return int64_t(FIndexData.size()); }

    // The descriptor bytes as they will be written (separator, left, top,
    // width, height, packed byte).
    const uint8_t *Descriptor() const { return FDescriptor; }
    void SetInterlaced(bool Value);
    // Rebuilds the packed byte from the local table.
    void PreparePacked();

    // ---- Palette and caches ----

    // The palette the frame renders with (see the .cpp); may raise "No global
    // or local color table defined" when neither frame nor image has colours.
    TPaletteHandle FramePalette();
    void SetFramePalette(TPaletteHandle Palette);

    bool HasCachedBitmap() const { return FCachedBitmap != nullptr; }
    // Replaces the cached bitmap by a new empty one and returns it.
    TBitmap &NewCachedBitmap();
    void DropCachedBitmap();
    // Monochrome, 1 bits mark transparent pixels; null without one.
    const TBitmap *TransparencyMask() const { return FTransparencyMask.get(); }
    bool MaskPending() const { return FMaskPending; }
    void DropMask();
    // Renders again when a transparent frame's mask is pending; true when the
    // frame has a mask.
    bool EnsureMask();
    // Drops the cached bitmap, then assigns Bitmap when given.
    void ReplaceBitmap(const TBitmap *Bitmap);

    // A TBitmap destination takes the rendered frame; others raise the
    // platform's conversion error.
    void AssignTo(TGraphic &Dest);

    // ---- Optimisation ----

    // Cuts away transparent border rows and columns (a frame left with nothing
    // becomes empty). Only for non-empty transparent frames.
    void CropToOpaque();
    // Makes transparent the pixels that show what Previous already shows.
    void HideUnchangedPixels(TGIFSubImage *Previous);

    // ---- Import and rendering (GifFrameImport.cpp) ----

    // Null clears the frame; another frame is copied; a TBitmap or any other
    // graphic becomes the frame's pixels and colours (reduced by the image's
    // settings when it has more than 8 bits per pixel).
    void Assign(std::nullptr_t) { ClearFrame(); }
    void Assign(const TGIFSubImage &Source);
    void Assign(const TGraphic &Source);
    void Assign(const TPicture &Source);

    // The cached rendering, made on first use; null for an empty frame.
    TBitmap *RenderBitmap();
    // A new 8-bit rendering of the pixels (and the mask when it is pending).
    std::unique_ptr<TBitmap> RenderPlain();
    // The same dithered to the 216-colour web palette.
    std::unique_ptr<TBitmap> RenderDithered();

    // Draws the frame as if the logical screen filled Rect: into
    // ScaledBounds(Rect), or tiled over Rect.
    void DrawFrame(TCanvas &Canvas, const QRect &Rect, bool Transparent, bool Tiled);
    // The frame's place when the logical screen is mapped onto Rect.
    QRect ScaledBounds(const QRect &Rect) const;
    // The rendering stretched into Rect, or tiled over it at its own size.
    void StretchDrawFrame(TCanvas &Canvas, const QRect &Rect, bool Transparent, bool Tiled);

private:
    int Word(int At) const { return FDescriptor[At] | (FDescriptor[At + 1] << 8); }
    void SetWord(int At, int Value);
    void ReportProgress(TProgressStage Stage, int Percent, bool Redraw, const QString &Message);
    void AssignBitmap(const TBitmap &Source);
    void ImportRows(TBitmap &Bitmap);
    // Marks the pixels set in Mask (one byte per pixel, non-zero = transparent).
    void AddMask(const std::vector<uint8_t> &Mask);
    std::unique_ptr<TBitmap> Render(bool Dithered);

    TGifPicture *FImage; // not owned
    std::unique_ptr<TBitmap> FCachedBitmap;
    TPaletteHandle FCachedPalette; // the palette the cached bitmap was made with
    std::unique_ptr<TBitmap> FTransparencyMask;
    bool FMaskPending = true;
    TPaletteHandle FPaletteHandle;
    std::vector<uint8_t> FIndexData;
    TGIFLocalColorMap FLocalTable;
    uint8_t FDescriptor[10] = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TGIFExtensionList FExtensionList;
    bool FIsTransparent = false;
    TGIFGraphicControlExtension *FControlBlock = nullptr; // owned by FExtensionList
};
