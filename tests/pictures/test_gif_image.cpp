// The GIF image class: defaults, loading and saving (files are never left
// half-written), assignment, still drawing, MIME data, frame optimisation,
// registration, and hostile or truncated files.
#include "pictures/gif/GifPicture.h"
#include "test_gif_support.h"
#include "tests/common/AllocWatch.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

using giftest::At;
using giftest::Canvas24;
using giftest::ExpectGifError;
using giftest::WriteBytes;

TGIFSubImage &AddFrame(TGifPicture &Gif, const QRect &Bounds, const std::function<int(int, int)> &Pixel,
                       int Delay = -1)
{
    auto *Frame = new TGIFSubImage(&Gif);
    Frame->SetFrameBounds(Bounds.left(), Bounds.top(), Bounds.width(), Bounds.height());
    for (int Y = 0; Y < Bounds.height(); ++Y)
        for (int X = 0; X < Bounds.width(); ++X)
            Frame->IndexRow(Y)[X] = uint8_t(Pixel(X, Y));
    if (Delay >= 0) {
        auto *Control = new TGIFGraphicControlExtension(Frame);
        Frame->ExtensionList().AppendItem(Control);
        Control->SetDelayTime(uint16_t(Delay));
    }
    Gif.AddFrame(Frame);
    return *Frame;
}

// Two 6 x 4 frames on a four-colour global table with a looping block.
std::unique_ptr<TGifPicture> Animation()
{
    auto Gif = std::make_unique<TGifPicture>();
    for (TColor C : {clRed, clLime, clBlue, clWhite})
        Gif->GlobalTable().AddColor(C);
    TGIFSubImage &First = AddFrame(*Gif, QRect(0, 0, 6, 4), [](int X, int Y) { return (X + Y) % 4; }, 10);
    auto *Loop = new TGIFAppExtNSLoop(&First);
    Loop->LoopCount = 2;
    First.ExtensionList().AppendItem(Loop);
    AddFrame(*Gif, QRect(1, 1, 3, 2), [](int X, int) { return X; }, 20);
    return Gif;
}

std::string PictureBytes(TGifPicture &Gif)
{
    TMemoryStream Stream;
    Gif.SaveToStream(Stream);
    return std::string(static_cast<const char *>(Stream.Memory()), size_t(Stream.GetSize()));
}

void Load(TGifPicture &Gif, const std::string &Data)
{
    TCustomMemoryStream Stream(Data.data(), int64_t(Data.size()));
    Gif.LoadFromStream(Stream);
}

QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

TEST(GifImage, Defaults)
{
    TGifPicture Gif;
    EXPECT_EQ(Gif.PaintOptions(), 0x068F);
    EXPECT_EQ(Gif.ReductionMethod, prNetscape);
    EXPECT_EQ(Gif.QuantizeBits, 8);
    EXPECT_EQ(Gif.DitherKind, dtNearest);
    EXPECT_EQ(Gif.EncodingKind, 0);
    EXPECT_EQ(Gif.PainterPriority, 3);
    EXPECT_EQ(Gif.PlaySpeed, 100);
    EXPECT_EQ(Gif.BackdropColor, TColor(0x1FFFFFFF));
    EXPECT_EQ(Gif.StillFrame, -1);
    EXPECT_TRUE(Gif.Empty());
    EXPECT_FALSE(Gif.DitherActive()); // no palette display here
    EXPECT_EQ(Gif.CompositeBitmap(), nullptr);
    EXPECT_TRUE(Gif.Equals(Gif));
    ExpectGifError([&] { PictureBytes(Gif); }, GifText::UnsupportedVersion);
}

TEST(GifImage, LoadsGrowTheScreenAndSavesReadBack)
{
    auto Source = Animation();
    Source->Header().SetScreenWidth(2); // frames reach beyond the screen as written
    const std::string Data = PictureBytes(*Source);
    ASSERT_EQ(Data.substr(0, 6), "GIF89a");
    ASSERT_EQ(uint8_t(Data[6]), 2);

    TGifPicture Gif;
    QStringList Progress;
    Gif.OnProgress = [&](void *, TProgressStage Stage, uint8_t Percent, bool, const QRect &, const QString &M) {
        if (Stage != psRunning)
            Progress << QString("%1 %2 %3").arg(M).arg(int(Stage)).arg(Percent);
    };
    Load(Gif, Data);
    EXPECT_EQ(Progress, (QStringList{"Loading... 0 0", "Loading... 2 100"}));
    EXPECT_EQ(Gif.Width(), 6);
    EXPECT_EQ(Gif.Height(), 4);
    ASSERT_EQ(Gif.Frames().ItemCount(), 2);
    EXPECT_EQ(Gif.FrameAt(1)->BoundsRect(), QRect(1, 1, 3, 2));
    EXPECT_EQ(Gif.FrameAt(1)->PixelIndex(2, 1), 2);
    EXPECT_EQ(Gif.FrameAt(1)->ControlBlock()->GetDelayTime(), 20);
    EXPECT_EQ(Gif.FrameAt(0)->PixelIndex(5, 3), 0);

    // Two images loaded from the same data are still two images.
    TGifPicture Twin;
    Load(Twin, Data);
    EXPECT_FALSE(Gif.Equals(Twin));

    // A failed load raises and leaves the stream where it was.
    const std::string Broken = "junk" + Data.substr(0, 3) + std::string(40, 'x');
    TCustomMemoryStream Stream(Broken.data(), int64_t(Broken.size()));
    Stream.SetPosition(2);
    EXPECT_THROW(Gif.LoadFromStream(Stream), Exception);
    EXPECT_EQ(Stream.GetPosition(), 2);
}

TEST(GifImage, SaveToWideFileNeverHarmsTheTarget)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Target = Dir.filePath(QStringLiteral("动画.gif"));
    const QByteArray Original("an existing file");
    WriteBytes(Target, Original);

    auto Gif = Animation();
    EXPECT_FALSE(Gif->SaveToWideFile(Dir.filePath("missing/folder/x.gif")));

    TGifPicture Empty;
    EXPECT_FALSE(Empty.SaveToWideFile(Target));
    EXPECT_EQ(FileBytes(Target), Original);

    // A frame whose pixels point past its table fails while being written.
    auto Bad = Animation();
    Bad->FrameAt(1)->IndexRow(0)[0] = 9;
    EXPECT_FALSE(Bad->SaveToWideFile(Target));
    EXPECT_EQ(FileBytes(Target), Original);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("动画.gif")});

    EXPECT_TRUE(Gif->SaveToWideFile(Target));
    TGifPicture Back;
    Back.LoadFromFile(Target);
    EXPECT_EQ(Back.Frames().ItemCount(), 2);
}

TEST(GifImage, AssignmentCopiesFramesAndSettings)
{
    auto Source = Animation();
    int Warnings = 0;
    Source->OnWarningReport = [&](void *, int, const QString &) { ++Warnings; };
    Source->PlaySpeed = 250;
    Source->StillFrame = 1;
    Source->ReductionMethod = prQuantize;
    Source->SetPaintOptions(pbAnimate | pbTile);
    int Started = 0;
    Source->OnPaintStart = [&](TGIFPainter *) { ++Started; };

    TGifPicture Copy;
    Copy.OnProgress = [](void *, TProgressStage, uint8_t, bool, const QRect &, const QString &) {};
    Copy.OnWarningReport = [](void *, int, const QString &) {};
    Copy.Assign(*Source);
    EXPECT_EQ(Copy.PaintOptions(), pbAnimate | pbTile);
    EXPECT_EQ(Copy.StillFrame, 1);
    EXPECT_EQ(Copy.ReductionMethod, prQuantize);
    EXPECT_EQ(Copy.PlaySpeed, 100);
    EXPECT_TRUE(bool(Copy.OnPaintStart));
    EXPECT_FALSE(bool(Copy.OnProgress));
    EXPECT_FALSE(bool(Copy.OnWarningReport));
    ASSERT_EQ(Copy.Frames().ItemCount(), 2);
    EXPECT_NE(Copy.FrameAt(0), Source->FrameAt(0));
    EXPECT_EQ(Copy.FrameAt(0)->Image(), &Copy);
    EXPECT_EQ(PictureBytes(Copy), PictureBytes(*Source));

    // A bitmap becomes the single frame; the image converts back to a bitmap.
    auto Bitmap = Canvas24(3, 2, clBlue);
    TGifPicture FromBitmap;
    FromBitmap.Assign(*Bitmap);
    ASSERT_EQ(FromBitmap.Frames().ItemCount(), 1);
    EXPECT_EQ(FromBitmap.Width(), 3);
    TBitmap Back;
    Back.Assign(FromBitmap);
    EXPECT_EQ(Back.Width(), 3);
    EXPECT_EQ(At(Back, 2, 1), clBlue);

    EXPECT_THROW(Copy.SetWidth(5), GIFException);
    ExpectGifError([&] { Copy.SetHeight(2); }, GifText::ScreenHeightTooSmall);
    Copy.SetWidth(10);
    EXPECT_EQ(Copy.Width(), 10);
}

TEST(GifImage, StillDrawingShowsTheChosenFrame)
{
    struct TCase {
        int StillFrame;
        TColor Expect;
    };
    for (const TCase &C : {TCase{-1, clRed}, TCase{1, clBlue}, TCase{7, clRed}}) {
        TGifPicture Gif;
        Gif.GlobalTable().AddColor(clRed);
        Gif.GlobalTable().AddColor(clBlue);
        AddFrame(Gif, QRect(0, 0, 2, 2), [](int, int) { return 0; });
        AddFrame(Gif, QRect(0, 0, 2, 2), [](int, int) { return 1; });
        Gif.SetAnimateOption(false);
        Gif.StillFrame = C.StillFrame;
        auto Target = Canvas24(4, 4, clWhite);
        Target->Canvas().StretchDraw(QRect(0, 0, 4, 4), Gif);
        EXPECT_EQ(At(*Target, 3, 3), C.Expect) << C.StillFrame;
        EXPECT_EQ(Gif.MainPainter(), nullptr);
    }
}

TEST(GifImage, MimeDataCarriesGifAndPng)
{
    auto Gif = Animation();
    QMimeData Data;
    Gif->SaveToClipboardFormat(Data);
    ASSERT_TRUE(Data.hasFormat(GIFClipboardMimeType));
    ASSERT_TRUE(Data.hasFormat("image/png"));
    const QImage Png = QImage::fromData(Data.data("image/png"), "PNG");
    EXPECT_EQ(Png.size(), QSize(6, 4));
    EXPECT_EQ(QRgbToTColor(Png.pixel(0, 0)), clRed);

    TGifPicture Back;
    Back.LoadFromClipboardFormat(Data);
    EXPECT_EQ(Back.Frames().ItemCount(), 2);

    QMimeData PngOnly;
    PngOnly.setData("image/png", Data.data("image/png"));
    TGifPicture FromPng;
    FromPng.LoadFromClipboardFormat(PngOnly);
    EXPECT_EQ(FromPng.Frames().ItemCount(), 1);
    EXPECT_EQ(FromPng.Width(), 6);

    QMimeData Text;
    Text.setText("not a picture");
    ExpectGifError([&] { Back.LoadFromClipboardFormat(Text); }, GifText::UnsupportedClipboardFormat);

    QMimeData Nothing;
    TGifPicture Empty;
    Empty.SaveToClipboardFormat(Nothing);
    EXPECT_TRUE(Nothing.formats().isEmpty());
}

TEST(GifImage, OptimisingMergesAndCropsRepeatedFrames)
{
    TGifPicture Gif;
    Gif.GlobalTable().AddColor(clRed);
    Gif.GlobalTable().AddColor(clBlue);
    AddFrame(Gif, QRect(0, 0, 4, 4), [](int, int) { return 0; }, 10);
    AddFrame(Gif, QRect(0, 0, 4, 4), [](int, int) { return 0; }, 20);
    AddFrame(Gif, QRect(0, 0, 4, 4), [](int X, int Y) { return X == 2 && Y == 1; }, 30);

    QStringList Stages;
    Gif.OnProgress = [&](void *, TProgressStage Stage, uint8_t Percent, bool, const QRect &, const QString &M) {
        if (Stage != psRunning)
            Stages << QString("%1 %2").arg(M).arg(Percent);
    };
    Gif.OptimizeFrames(ooMerge | ooCrop, prNone);
    EXPECT_EQ(Stages, (QStringList{"Optimizing... 0", "Optimizing... 100"}));

    // The repeat vanished; the last frame is the one changed pixel.
    ASSERT_EQ(Gif.Frames().ItemCount(), 2);
    TGIFSubImage *Last = Gif.FrameAt(1);
    EXPECT_EQ(Last->BoundsRect(), QRect(2, 1, 1, 1));
    EXPECT_EQ(Last->PixelIndex(0, 0), 1);
    EXPECT_EQ(Last->ControlBlock()->GetDelayTime(), 30);
    EXPECT_EQ(Gif.FrameAt(0)->BoundsRect(), QRect(0, 0, 4, 4));

    // Cleaning drops blocks that do nothing.
    TGifPicture Single;
    Single.GlobalTable().AddColor(clRed);
    TGIFSubImage &Only = AddFrame(Single, QRect(0, 0, 2, 2), [](int, int) { return 0; }, 10);
    auto *Comment = new TGIFCommentExtension(&Only);
    Comment->CommentLines.Add("hello");
    Only.ExtensionList().AppendItem(Comment);
    Single.OptimizeFrames(ooCleanup, prNone);
    EXPECT_EQ(Only.ExtensionList().ItemCount(), 0);
    EXPECT_EQ(PictureBytes(Single).substr(0, 6), "GIF87a");
}

TEST(GifImage, RegisteredForGifFiles)
{
    RegisterGifPicture();
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("a.GIF");
    auto Gif = Animation();
    ASSERT_TRUE(Gif->SaveToWideFile(Name));
    TPicture Picture;
    Picture.LoadFromFile(Name);
    auto *Loaded = dynamic_cast<TGifPicture *>(Picture.Graphic());
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Frames().ItemCount(), 2);
    UnregisterGifPicture();
    EXPECT_EQ(TPicture::CreateGraphicForExtension("gif"), nullptr);
}

TEST(GifImage, HostileAndTruncatedFilesNeverCrash)
{
    auto Source = Animation();
    const std::string Data = PictureBytes(*Source);
    auto Exercise = [](const std::string &PictureBytes) {
        TGifPicture Gif;
        try {
            Load(Gif, PictureBytes);
        } catch (const Exception &) {
        }
        try {
            for (int I = 0; I < Gif.Frames().ItemCount(); ++I)
                Gif.FrameAt(I)->RenderBitmap();
            // A mutated screen may be legal but large: the composite is only
            // made for small ones to keep the test quick.
            if (int64_t(Gif.Width()) * Gif.Height() <= 1 << 20) {
                TBitmap Composite;
                Composite.Assign(Gif);
            }
            auto Target = Canvas24(8, 8, clWhite);
            Gif.SetAnimateOption(false);
            Target->Canvas().StretchDraw(QRect(0, 0, 8, 8), Gif);
            TMemoryStream Out;
            if (!Gif.Empty())
                Gif.SaveToStream(Out);
        } catch (const Exception &) {
        }
    };
    for (size_t Size = 0; Size < Data.size(); ++Size)
        Exercise(Data.substr(0, Size));
    std::mt19937 Random(12345);
    for (int Round = 0; Round < 400; ++Round) {
        std::string Mutated = Data;
        const int Flips = 1 + int(Random() % 4);
        for (int I = 0; I < Flips; ++I)
            Mutated[Random() % Mutated.size()] = char(Random());
        Exercise(Mutated);
    }

    // A huge screen with a frame that takes its size is refused, not allocated.
    const std::string Huge = std::string("GIF89a\xff\xff\xff\xff\x80\x00\x00", 13) + std::string(6, '\0') +
                             std::string("\x2c\0\0\0\0\0\0\0\0\0\x02\x02\x44\x01\0;", 16);
    TGifPicture Gif;
    ExpectGifError([&] { Load(Gif, Huge); }, GifText::InvalidDimensions);
}

// A 2048 x 2048 frame drawn onto a 16 x 16 target: the drawing converts what
// reaches the target, never a 32-bit copy of the whole frame (the frame's
// own rendering, one byte a pixel, is the largest block).
TEST(GifImage, DrawingCostFollowsTheVisibleArea)
{
    TGifPicture Gif;
    for (TColor C : {clRed, clLime, clBlue, clWhite})
        Gif.GlobalTable().AddColor(C);
    const int Side = 2048;
    AddFrame(Gif, QRect(0, 0, Side, Side), [](int X, int Y) { return (X / 7 + Y / 5) % 4; });
    Gif.FrameAt(0)->RenderBitmap();
    Gif.SetAnimateOption(false);
    auto Target = Canvas24(16, 16, clWhite);
    const size_t Most = LargestAllocation([&] { Target->Canvas().StretchDraw(QRect(0, 0, 16, 16), Gif); });
    EXPECT_LE(Most, size_t(Side) * Side + 65536);
    // Target pixel (x, y) shows the frame's pixel at the centre of its 128 x 128 cell.
    const TColor Colours[] = {clRed, clLime, clBlue, clWhite};
    for (int Y : {0, 7, 15})
        for (int X : {0, 9, 15})
            EXPECT_EQ(At(*Target, X, Y), Colours[((X * 128 + 64) / 7 + (Y * 128 + 64) / 5) % 4]) << X << "," << Y;
}
