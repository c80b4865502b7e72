#pragma once
// TAnimGifImage: the lighter GIF picture class of the animated-GIF control. It
// keeps each frame's LZW data exactly as read (code-size byte, sub-blocks,
// terminator) and decodes a frame into a bitmap only when the bitmap is asked
// for. Damaged image data is tolerated: the frame is marked Corrupted and shows
// what could be decoded.
//
// Its classes live in namespace AnimGif; they are unrelated to the GIF stream
// model of pictures/gif (whose TGIFItem is a different class). Image-wide data
// and frame data are shared between images and frames assigned from each other
// and are never changed in place while shared.
//
// Errors raise EInvalidGraphicOperation with fixed English texts, or the
// platform's "Stream read error" for data that ends inside a block.
// Not thread-safe: an image belongs to one thread at a time.
#include "platform/classes/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/rtl/StringList.h"
#include <QPoint>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QMimeData;

namespace AnimGif {

// Loop counts above this are read as this.
constexpr uint16_t MaxLoopCount = 30000;

struct ColorTable {
    int32_t Count = 0;                                  // 0..256
    std::array<std::array<uint8_t, 3>, 256> Entries{}; // red, green, blue

    TColor Color(int Index) const;
    // The first entry equal to Color, or -1.
    int IndexOf(TColor Color) const;
};

// Image-wide data.
class TGIFData {
public:
    TStringList Comments;
    uint8_t AspectRatio = 0;
    uint8_t GlobalBits = 0;      // entries = 2^bits
    uint8_t ColorResolution = 0; // read, not written back
    ColorTable GlobalColors;
};

// One frame's image data.
class TGIFItem {
public:
    std::unique_ptr<TMemoryStream> CompressedData; // as in the file; none before encoding
    QPoint Size;
    uint8_t DescriptorFlags = 0;
    uint8_t BitsPerPixel = 0; // 1..8
    ColorTable Colors;        // the local table, or a copy of the global one
};

enum TExtType : uint8_t { etGraphicControl, etPlainText, etApplication, etComment };

// One extension block kept with a frame.
class TExtension {
public:
    explicit TExtension(TExtType AType) : ExtType(AType) {}
    TExtType ExtType;
    std::unique_ptr<TStringList> Data; // sub-blocks, one line each
    // The bytes after the label: graphic control 6 (block size 4, packed,
    // delay word, transparent index, terminator), plain text 13, application 12,
    // comment none.
    std::array<uint8_t, 13> Header{};

    int HeaderSize() const;
    uint8_t Label() const;
};

class TAnimGifImage;

class TGIFFrame {
public:
    explicit TGIFFrame(TAnimGifImage *AOwner);
    TGIFFrame(const TGIFFrame &) = delete;
    TGIFFrame &operator=(const TGIFFrame &) = delete;

    // A fresh item and default fields; the bitmap stays.
    void NewImage();
    // Decoded on first use; a frame without data gives an empty bitmap. Raises
    // "Wrong number of colors; must be a power of 2" for a bit depth outside 1..8.
    TBitmap &FrameBitmap();
    bool HasBitmap() const { return Bitmap != nullptr; }
    // 0 when the frame has neither bitmap nor data, else the bitmap's size.
    int FrameWidth();
    int FrameHeight();
    // Milliseconds; a non-zero delay makes the owner a 89a image.
    void SetDelayInterval(uint16_t Milliseconds);

    void Assign(std::nullptr_t);
    void Assign(const TGIFFrame &Source);
    // TAnimGifImage: its current frame; any other graphic becomes the bitmap.
    void Assign(const TGraphic &Source);
    // TAnimGifImage takes this frame; TBitmap takes the bitmap (and the
    // transparent colour); other graphics take the bitmap.
    void AssignTo(TGraphic &Dest);
    // Stretched into Rect; with Transparent, the transparent colour is left out.
    void Draw(TCanvas &Canvas, const QRect &Rect, bool Transparent);

    // The lines of the frame's comment block, made when missing.
    TStringList &GetComment();
    void SetComment(const TStringList &Lines);

    TAnimGifImage *Owner; // not owned
    std::unique_ptr<TBitmap> Bitmap;
    std::shared_ptr<TGIFItem> Item;
    std::vector<std::unique_ptr<TExtension>> Extensions;
    QPoint TopLeft;
    bool Interlaced = false;
    bool Corrupted = false;
    bool Grayscale = false;
    TColor TransparentColor = clNone;
    uint16_t Delay = 0; // milliseconds
    uint8_t Disposal = 0;
    bool LocalColors = false;
};

class TAnimGifImage : public TGraphic {
public:
    TAnimGifImage();
    ~TAnimGifImage() override;

    QString ClassName() const override { return QStringLiteral("TAnimGifImage"); }
    std::unique_ptr<TGraphic> NewInstance() const override;

    void Assign(const TGraphic &Source) override;
    void Assign(std::nullptr_t);
    void Assign(const TGIFFrame &Source);
    // Same class and the same image data.
    bool Equals(const TGraphic &Other) const;

    bool Empty() const override;
    // The current frame's bitmap size; 0 when empty or without a current frame.
    int Width() const override;
    int Height() const override;
    // Both raise "Cannot change the Size of a GIF image".
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // The Transparent property and a frame with a transparent colour.
    bool Transparent() const override;
    // The current frame's bitmap palette (empty without frames).
    std::vector<TColor> Palette();

    // Everything from the position to the end, decoding the first frame.
    void LoadFromStream(TStream &Stream) override;
    void SaveToStream(TStream &Stream) override;
    // Data stored as a property: a 4-byte length, then the GIF. Reading swallows errors.
    void ReadData(TStream &Stream);
    void WriteData(TStream &Stream);

    // image/png of the first frame's bitmap; loading takes a picture.
    void SaveToClipboardFormat(QMimeData &Data);
    void LoadFromClipboardFormat(const QMimeData &Data);

    void NewImage();
    int FrameCount() const { return int(Frames.size()); }
    TGIFFrame *FrameAt(int Index) const { return Frames.at(size_t(Index)).get(); }
    // A new frame assigned from Graphic becomes the current one.
    int AddFrame(const TGraphic &Graphic);
    // The current frame's bitmap (frame 0 when there is no current one); an
    // image without frames gets an empty one.
    TBitmap &GetBitmap();
    int ScreenWidth() const { return Frames.empty() ? 0 : FScreenWidth; }
    int ScreenHeight() const { return Frames.empty() ? 0 : FScreenHeight; }
    // The largest TopLeft + size over the frames.
    void RecalcScreenSize();

    // Size bytes of Stream (an exact read) parsed into frames.
    void ReadGif(int64_t Size, TStream &Stream, bool DecodeFirst);
    // "No GIF Data to write" without frames; frames without data are encoded
    // from their bitmaps first.
    void WriteGif(TStream &Stream, bool WithLength);

    std::shared_ptr<TGIFData> ImageData;
    uint8_t Version = 0; // 0 none, 1 87a, 2 89a
    std::vector<std::unique_ptr<TGIFFrame>> Frames;
    int FrameIndex = -1;
    TColor BackgroundColor = clNone;
    bool Looping = false;
    uint16_t LoopCount = 1;

protected:
    friend class TGIFFrame;
    void Draw(TCanvas &ACanvas, const QRect &Rect) override;
    void AssignTo(TGraphic &Dest) const override;
    using TGraphic::Changed;

private:
    void EncodeFrames();
    void UpdateExtensions();
    TGIFFrame *CurrentFrame() const;

    uint16_t FScreenWidth = 0;
    uint16_t FScreenHeight = 0;
};

} // namespace AnimGif

using AnimGif::TAnimGifImage;

// Registers TAnimGifImage for "gif" ("GIF Image"), for a program that opens GIF
// files with the animated-GIF control's class. The system's programs register
// TGifPicture instead; whichever registers last wins the extension.
void RegisterAnimGifImage();
void UnregisterAnimGifImage();
