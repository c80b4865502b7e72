#pragma once
// A minimal image and frame over the GIF stream hooks, so the stream model, the
// extension blocks and the image data can be read and written whole in tests.
// The frame reads and writes itself the way GIF frames are laid out: extension
// blocks, image descriptor, local table, image data.
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifLZW.h"
#include "pictures/gif/GifStream.h"
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class TTestFrame : public TGIFFrameBase {
public:
    explicit TTestFrame(TGIFImageBase *Image) : TGIFFrameBase(Image), Local(this), Extensions(Image)
    {
        Descriptor[0] = 0x2C;
    }
    ~TTestFrame() override { Extensions.ClearItems(); }

    TGIFLocalColorMap &LocalTable() override { return Local; }
    TGIFExtensionList &ExtensionList() override { return Extensions; }
    TGIFGraphicControlExtension *ControlBlock() const override { return Control; }
    void SetControlBlock(TGIFGraphicControlExtension *Block) override { Control = Block; }
    bool IsTransparent() const override { return Transparent; }
    void SetIsTransparent(bool Value) override { Transparent = Value; }
    int FrameLeft() const override { return Word(1); }
    int FrameTop() const override { return Word(3); }
    int FrameWidth() const override { return Word(5); }
    int FrameHeight() const override { return Word(7); }
    bool IsInterlaced() const override { return Descriptor[9] & 0x40; }
    uint8_t *IndexData() override { return Pixels.empty() ? nullptr : Pixels.data(); }
    void AllocIndexData() override { Pixels.assign(size_t(FrameWidth()) * size_t(FrameHeight()), 0); }
    bool IsEmpty() const override { return Pixels.empty() || FrameWidth() == 0 || FrameHeight() == 0; }
    void LocalTableChanged() override { ++TableChanges; }

    int RequiredVersion() const override
    {
        return Local.IsSorted || Extensions.ItemCount() > 0 ? gv89a : gv87a;
    }

    void SaveToStream(TStream &Stream) override
    {
        Extensions.SaveToStream(Stream);
        if (IsEmpty())
            return;
        if (Local.EntryCount() > 0)
            Descriptor[9] = uint8_t(0x80 | (Descriptor[9] & 0x40) | (Local.IsSorted ? 0x20 : 0) |
                                    ((Local.TableBits() - 1) & 7));
        else
            Descriptor[9] &= 0x58;
        Stream.WriteBuffer(Descriptor, 10);
        Local.WriteTable(Stream);
        EncodePixels(*this, Stream);
    }

    void LoadFromStream(TStream &Stream) override
    {
        Extensions.LoadFromStream(Stream, this);
        uint8_t Next;
        if (!GetByte(Stream, Next))
            return;
        Stream.Seek(-1, TSeekOrigin::soCurrent);
        if (Next == 0x3B || Next == 0)
            return;
        ReadExact(Stream, Descriptor, 10);
        if (Descriptor[9] & 0x80)
            Local.ReadTable(Stream, 2 << (Descriptor[9] & 7));
        DecodePixels(*this, Stream);
    }

    void SetBounds(int Left, int Top, int Width, int Height)
    {
        SetWord(1, Left);
        SetWord(3, Top);
        SetWord(5, Width);
        SetWord(7, Height);
        AllocIndexData();
    }
    void SetInterlaced(bool On) { Descriptor[9] = uint8_t(On ? Descriptor[9] | 0x40 : Descriptor[9] & ~0x40); }

    uint8_t Descriptor[10] = {};
    std::vector<uint8_t> Pixels;
    TGIFLocalColorMap Local;
    TGIFExtensionList Extensions;
    TGIFGraphicControlExtension *Control = nullptr;
    bool Transparent = false;
    int TableChanges = 0;

private:
    int Word(int At) const { return Descriptor[At] | (Descriptor[At + 1] << 8); }
    void SetWord(int At, int Value)
    {
        Descriptor[At] = uint8_t(Value);
        Descriptor[At + 1] = uint8_t(Value >> 8);
    }
};

class TTestImage : public TGIFImageBase {
public:
    TTestImage() : FHeader(this), FFrames(this) {}
    ~TTestImage() override { FFrames.ClearItems(); }

    TGIFHeader &Header() const override { return FHeader; }
    TGifPictureList &Frames() const override { return FFrames; }
    TGIFFrameBase *NewFrame() override { return new TTestFrame(this); }
    void ReportWarning(void *, int, const QString &Message) override { Warnings << Message; }
    void ReportProgress(void *, TProgressStage, int PercentDone, bool, const QString &Message) override
    {
        Progress << Message + QString::number(PercentDone);
    }
    void GlobalTableChanged() override { ++GlobalChanges; }

    TTestFrame &Frame(int Index) const { return *static_cast<TTestFrame *>(FFrames.FrameAt(Index)); }
    TTestFrame &AddFrame(int Width, int Height)
    {
        auto *F = new TTestFrame(this);
        F->SetBounds(0, 0, Width, Height);
        FFrames.AppendItem(F);
        return *F;
    }

    QStringList Warnings;
    QStringList Progress;
    int GlobalChanges = 0;

private:
    mutable TGIFHeader FHeader;
    mutable TGifPictureList FFrames;
};

inline std::string StreamBytes(TMemoryStream &Stream)
{
    return std::string(static_cast<const char *>(Stream.Memory()), size_t(Stream.GetSize()));
}

inline void LoadBytes(TMemoryStream &Stream, const std::string &Bytes)
{
    Stream.Clear();
    Stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    Stream.SetPosition(0);
}

// Helpers the GIF tests share.
namespace giftest {

// The bytes as a string.
inline std::string ByteString(std::initializer_list<int> Values)
{
    std::string S;
    for (int V : Values)
        S += char(V);
    return S;
}

// Action must throw a GIFException with the message Text.
inline void ExpectGifError(const std::function<void()> &Action, const char *Text)
{
    try {
        Action();
        ADD_FAILURE() << "no exception, expected " << Text;
    } catch (const GIFException &E) {
        EXPECT_EQ(E.Message(), QString::fromLatin1(Text));
    }
}

// Writes Data as the whole file.
inline void WriteBytes(const QString &Name, const QByteArray &Data)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

// A pf24bit bitmap filled with Fill.
inline std::unique_ptr<TBitmap> Canvas24(int W, int H, TColor Fill)
{
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetSize(W, H);
    B->Canvas().Brush.Color = Fill;
    B->Canvas().FillRect(QRect(0, 0, W, H));
    B->Canvas().FreeContext();
    return B;
}

// The colour of a pixel, after any painting still pending on the canvas.
inline TColor At(TBitmap &B, int X, int Y)
{
    B.Canvas().FreeContext();
    return QRgbToTColor(B.ToQImage().pixel(X, Y));
}

} // namespace giftest
