// The load and save dispatcher on the caller's thread: routing by extension,
// content and code, the read and write protocol, resolution rules, failures.
#include "codecs/pixkitio.h"

#include "core/uZyWideLib.h"
#include "platform/graphics/Bitmap.h"
#include "test_codec_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class Dispatcher : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TPixKitIO IO;
    int Finished = 0;
    std::vector<int> Progress;

    void SetUp() override
    {
        IO.OnFinishWork = [this](TPixKitIO *) { ++Finished; };
        IO.OnProgress = [this](TPixKitIO *, int p) { Progress.push_back(p); };
    }
    QString Path(const char *Name) { return Dir.filePath(QString::fromLatin1(Name)); }
    QString Picture(const char *Name, int W, int H, int Dx, int Dy, bool Alpha = false)
    {
        const QString p = Path(Name);
        tstx::WriteFile(p, tstx::Make(W, H, Dx, Dy, Alpha));
        return p;
    }
};

bool SamePixels(const TPxBitmap &B, int W, int H, uint8_t Seed = 0)
{
    if (B.Width() != W || B.Height() != H || B.PixelFormat() != px24RGB)
        return false;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                if (B.ScanLine(y)[x * 3 + c] != tstx::Pixel(x, y, c, Seed))
                    return false;
    return true;
}

} // namespace

TEST_F(Dispatcher, LoadsThroughTheRegisteredRoutines)
{
    tstx::CodecGuard codec(fcWbmp);
    const QString file = Picture("a.wbmp", 5, 3, 72, 96);
    IO.Params().JpegQuality = 42;
    IO.LoadFromFile(file);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 5, 3));
    EXPECT_EQ(IO.Params().FileName, file);
    EXPECT_EQ(IO.Params().FileType, fcWbmp);
    EXPECT_EQ(IO.Params().Width, 5);
    EXPECT_EQ(IO.Params().DpiX, 72);
    EXPECT_EQ(IO.Params().DpiY, 96);
    EXPECT_EQ(IO.Params().JpegQuality, 42); // options survive a load
    EXPECT_EQ(Finished, 1);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);

    TMemoryStream s;
    IO.Params().FileName = QStringLiteral("x");
    const std::vector<uint8_t> data = tstx::Make(2, 2, 50, 50, false, 9);
    s.WriteBuffer(data.data(), int64_t(data.size()));
    s.SetPosition(0);
    IO.LoadFromStreamAs(s, fcWbmp);
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 2, 2, 9));
    EXPECT_TRUE(IO.Params().FileName.isEmpty());
    EXPECT_EQ(IO.Params().DpiX, 50);
}

TEST_F(Dispatcher, ResolutionRules)
{
    tstx::CodecGuard codec(fcWbmp);
    IO.LoadFromFile(Picture("low.wbmp", 4, 4, 1, 0));
    EXPECT_EQ(IO.Params().DpiX, 300);
    EXPECT_EQ(IO.Params().DpiY, 300);
    EXPECT_DOUBLE_EQ(IO.Params().ExifXResolution, 300.0);

    IO.LoadFromFile(Picture("wide.wbmp", 100, 50, 200, 100, true));
    EXPECT_EQ(IO.PxBitmap()->Width(), 100); // AutoAdjustDPI off
    EXPECT_EQ(IO.PxBitmap()->Height(), 50);

    IO.AutoAdjustDPI = true;
    IO.LoadFromFile(Path("wide.wbmp"));
    EXPECT_EQ(IO.PxBitmap()->Width(), 100);
    EXPECT_EQ(IO.PxBitmap()->Height(), 100);
    EXPECT_EQ(IO.Params().DpiX, 200);
    EXPECT_EQ(IO.Params().DpiY, 200);
    EXPECT_EQ(IO.Params().Height, 100);
    ASSERT_TRUE(IO.PxBitmap()->HasAlphaChannel());
    EXPECT_EQ(IO.PxBitmap()->AlphaChannel().Height(), 100);
    EXPECT_EQ(IO.PxBitmap()->AlphaChannel().ScanLine(99)[3], 60); // stretched alpha, column 3
    EXPECT_EQ(IO.PxBitmap()->ScanLine(1)[0], IO.PxBitmap()->ScanLine(0)[0]); // nearest: rows doubled

    IO.LoadFromFile(Picture("tall.wbmp", 30, 60, 100, 300));
    EXPECT_EQ(IO.PxBitmap()->Width(), 90);
    EXPECT_EQ(IO.PxBitmap()->Height(), 60);
    EXPECT_EQ(IO.Params().DpiX, 300);

    IO.FilteredAdjustDPI = true;
    IO.LoadFromFile(Path("wide.wbmp"));
    EXPECT_EQ(IO.PxBitmap()->Height(), 100);
    EXPECT_EQ(IO.PxBitmap()->PixelFormat(), px24RGB);
    EXPECT_TRUE(IO.PxBitmap()->HasAlphaChannel());

    // A resolution pair asking for an absurd picture leaves the picture as it is:
    // beyond a million pixels, one stretched more than four times (a fax's
    // 204 x 98 is twice) costs more than its data.
    IO.LoadFromFile(Picture("hostile.wbmp", 2000, 1000, 65535, 2));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(IO.PxBitmap()->Height(), 1000);
    const struct {
        int W, H, DpiX, DpiY, ShownW, ShownH;
    } Cases[] = {
        {2000, 1000, 400, 100, 2000, 4000}, {2000, 1000, 500, 100, 2000, 1000},
        {1000, 2000, 100, 1200, 1000, 2000}, {100, 50, 1200, 100, 100, 600},
    };
    for (const auto &C : Cases) {
        IO.LoadFromFile(Picture("stretch.wbmp", C.W, C.H, C.DpiX, C.DpiY));
        EXPECT_EQ(IO.PxBitmap()->Width(), C.ShownW) << C.DpiX << " x " << C.DpiY;
        EXPECT_EQ(IO.PxBitmap()->Height(), C.ShownH) << C.DpiX << " x " << C.DpiY;
        int W = 0, H = 0;
        PxAdjustedDpiSize(C.W, C.H, C.DpiX, C.DpiY, W, H);
        EXPECT_EQ(W, C.ShownW);
        EXPECT_EQ(H, C.ShownH);
    }
}

TEST(AdjustDpi, FunctionUsesTheSettersAndSkipsEqualOrMissingResolution)
{
    TFakeView view;
    TPixKitIO io;
    io.SetAttachedPixKit(&view);
    view.Bitmap.Allocate(100, 50, px8g);
    io.Params().DpiX = 200;
    io.Params().DpiY = 100;
    PxAdjustDpi(view.Bitmap, io.Params(), false);
    EXPECT_EQ(view.Bitmap.Height(), 100);
    EXPECT_EQ(view.Bitmap.PixelFormat(), px8g);
    EXPECT_EQ(view.FDpiY, 200); // through the setter to the view

    TPxBitmap b(10, 10, px24RGB);
    TIOParamsVals p;
    p.DpiX = 0;
    p.DpiY = 100;
    PxAdjustDpi(b, p, true);
    EXPECT_EQ(b.Width(), 10);
    p.DpiX = p.DpiY = 50;
    PxAdjustDpi(b, p, true);
    EXPECT_EQ(b.Height(), 10);
}

TEST_F(Dispatcher, AReaderThatFailsSetsTheAbortFlagButNamesTheFile)
{
    tstx::CodecGuard codec(fcWbmp);
    const QString bad = Path("bad.wbmp");
    tstx::WriteFile(bad, {'N', 'O', 'P', 'E', 0, 0});
    IO.LoadFromFile(bad);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(IO.Params().FileName, bad);
    EXPECT_EQ(IO.Params().FileType, fcWbmp);
    EXPECT_EQ(Finished, 1);
}

TEST_F(Dispatcher, UnknownInputIsAFailureNotThePreviousPicture)
{
    tstx::CodecGuard codec(fcWbmp);
    IO.LoadFromFile(Picture("a.wbmp", 3, 3, 72, 72));
    ASSERT_FALSE(IO.Aborting);
    Finished = 0;

    IO.LoadFromFile(Path("x.win")); // TGA writes it; nobody reads it
    EXPECT_TRUE(IO.Aborting);

    IO.Aborting = false;
    TMemoryStream junk;
    junk.WriteBuffer("this is not a picture at all....", 32);
    junk.SetPosition(5);
    IO.LoadFromStream(junk);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(junk.GetPosition(), 5);
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 3, 3)); // target and parameters untouched
    EXPECT_EQ(IO.Params().FileType, fcWbmp);

    IO.Aborting = false;
    IO.LoadFromMemory("short", 5, 0);
    EXPECT_TRUE(IO.Aborting);

    IO.Aborting = false;
    IO.LoadFromFileAs(Path("a.wbmp"), 99);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(Finished, 1); // only the unknown extension finished
}

TEST_F(Dispatcher, AFormatWithoutItsCodecFails)
{
    TPxCodecRoutines old;
    const bool had = PxFindCodec(fcVector, old);
    PxUnregisterCodec(fcVector);
    const QString f = Picture("a.iev", 2, 2, 72, 72);
    IO.LoadFromFile(f);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(Finished, 1);
    IO.Aborting = false;
    IO.PxBitmap()->Allocate(2, 2, px24RGB);
    IO.SaveToFile(Path("out.iev"));
    EXPECT_TRUE(IO.Aborting);
    EXPECT_FALSE(QFile::exists(Path("out.iev")));
    if (had)
        PxRegisterCodec(old);
}

TEST_F(Dispatcher, MissingFileRaisesAfterTheFinishEvent)
{
    tstx::CodecGuard codec(fcWbmp);
    EXPECT_ANY_THROW(IO.LoadFromFile(Path("missing.wbmp")));
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(Finished, 1);
    IO.Aborting = false;
    IO.LoadFromFile(QString());
    EXPECT_TRUE(IO.Aborting);
}

TEST_F(Dispatcher, CodecExceptionsTravelAfterTheFinishEvent)
{
    tstx::CodecGuard codec(fcWbmp);
    tstx::BeforeRead = [](TPxReadRequest &) { throw std::runtime_error("codec library failed"); };
    EXPECT_THROW(IO.LoadFromFile(Picture("a.wbmp", 2, 2, 72, 72)), std::runtime_error);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(Finished, 1);
}

TEST_F(Dispatcher, SavingPicksTheWriterByExtension)
{
    tstx::CodecGuard codec(fcWbmp);
    IO.PxBitmap()->Allocate(4, 2, px24RGB);
    IO.Params().SetDpiX(123);
    const QString out = Path("OUT.WBMP");
    IO.SaveToFile(out);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(IO.Params().FileName, out);
    EXPECT_EQ(IO.Params().FileType, fcWbmp);
    TPixKitIO back;
    back.LoadFromFile(out);
    EXPECT_EQ(back.PxBitmap()->Width(), 4);
    EXPECT_EQ(back.Params().DpiX, 123);

    IO.SaveToFile(Path("out.nobody"));
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(Finished, 1); // no finish event for an unknown extension
    EXPECT_FALSE(QFile::exists(Path("out.nobody")));
    IO.SaveToFile(QString());
}

TEST_F(Dispatcher, AFailedSaveKeepsTheOldFileAndASaveNeverChangesThePicture)
{
    tstx::CodecGuard codec(fcWbmp);
    const QString out = Picture("keep.wbmp", 3, 3, 72, 72);
    const std::vector<uint8_t> before = tstx::ReadFile(out);
    IO.PxBitmap()->Allocate(9, 9, px48RGB);
    tstx::BeforeWrite = [](TPxWriteRequest &r) { r.Progress.Abort(); };
    IO.SaveToFile(out);
    EXPECT_TRUE(IO.Aborting);
    EXPECT_EQ(tstx::ReadFile(out), before);

    tstx::BeforeWrite = nullptr;
    IO.SaveToFile(out);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(tstx::LastWriteFormat, px24RGB);          // the writer got a 24-bit copy
    EXPECT_EQ(IO.PxBitmap()->PixelFormat(), px48RGB);   // the picture stayed as it was
    EXPECT_NE(tstx::ReadFile(out), before);
}

TEST_F(Dispatcher, AlphaFromTheReaderBecomesTheAlphaChannel)
{
    tstx::CodecGuard codec(fcWbmp);
    IO.PxBitmap()->Allocate(1, 1, px24RGB);
    IO.PxBitmap()->AlphaChannel();
    IO.LoadFromFile(Picture("a.wbmp", 4, 2, 72, 72, true));
    ASSERT_TRUE(IO.PxBitmap()->HasAlphaChannel());
    EXPECT_EQ(IO.PxBitmap()->AlphaChannel().ScanLine(1)[2], 40);
    EXPECT_FALSE(IO.PxBitmap()->AlphaChannel().Full);
    IO.LoadFromFile(Picture("b.wbmp", 4, 2, 72, 72, false));
    EXPECT_FALSE(IO.PxBitmap()->HasAlphaChannel()); // dropped before the read
}

TEST_F(Dispatcher, AddedFormatsUseTheirOwnProcedures)
{
    tstx::FormatGuard format;
    const QString f = Picture("a.tstx", 3, 2, 80, 80);
    IO.LoadFromFile(f);
    EXPECT_FALSE(IO.Aborting);
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 3, 2));
    EXPECT_EQ(IO.Params().FileType, tstx::AddedCode);
    EXPECT_EQ(IO.Params().FileName, f);

    const std::vector<uint8_t> data = tstx::Make(5, 1, 72, 72, false, 3);
    IO.LoadFromMemory(data.data(), int64_t(data.size()), 0); // found by its probe
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 5, 1, 3));

    IO.LoadFromFileByContent(f);
    EXPECT_TRUE(SamePixels(*IO.PxBitmap(), 3, 2));

    IO.PxBitmap()->Allocate(6, 6, px8g);
    IO.SaveToFile(Path("b.tstx"));
    EXPECT_FALSE(IO.Aborting);
    EXPECT_EQ(tstx::ReadFile(Path("b.tstx")).size(), 4u + 9u + 6u * 6u * 3u);
    TMemoryStream s;
    IO.SaveToStream(s, tstx::AddedCode);
    EXPECT_EQ(s.GetSize(), 4 + 9 + 6 * 6 * 3);
    IO.SaveToStream(s, 99);
    EXPECT_TRUE(IO.Aborting);
}

TEST_F(Dispatcher, ReadingParametersOnly)
{
    tstx::CodecGuard codec(fcWbmp);
    const QString f = Picture("p.wbmp", 7, 5, 150, 150);
    IO.PxBitmap()->Allocate(1, 1, px24RGB);
    EXPECT_TRUE(IO.ReadParamsFromFileAs(f, fcWbmp));
    EXPECT_EQ(IO.Params().Width, 7);
    EXPECT_EQ(IO.Params().DpiX, 150);
    EXPECT_EQ(IO.Params().FileName, f);
    EXPECT_EQ(IO.PxBitmap()->Width(), 1); // pixels left alone

    IO.ReadParamsFromFile(Path("missing.wbmp"));
    EXPECT_EQ(IO.Params().FileType, 0);
    IO.ReadParamsFromFile(f); // nothing detects this content
    EXPECT_EQ(IO.Params().FileType, 0);

    tstx::FormatGuard format;
    TMemoryStream s;
    const std::vector<uint8_t> data = tstx::Make(9, 4, 60, 60);
    s.WriteBuffer(data.data(), int64_t(data.size()));
    s.SetPosition(0);
    IO.ReadParamsFromStream(s);
    EXPECT_EQ(IO.Params().FileType, tstx::AddedCode);
    EXPECT_EQ(IO.Params().Height, 4);
    EXPECT_FALSE(IO.ReadParamsFromStreamAs(s, 99));
    EXPECT_EQ(IO.Params().FileType, 0);
}

TEST_F(Dispatcher, PlatformBitmapTarget)
{
    tstx::CodecGuard codec(fcWbmp);
    TBitmap vcl;
    IO.AttachVclBitmap(&vcl);
    EXPECT_EQ(IO.GetBitmap(), &vcl);
    IO.LoadFromFile(Picture("a.wbmp", 6, 4, 72, 72, true));
    EXPECT_EQ(vcl.Width(), 6);
    EXPECT_EQ(vcl.Height(), 4);
    EXPECT_EQ(vcl.PixelFormat(), pf24bit); // the alpha channel is dropped for a plain bitmap
    EXPECT_TRUE(vcl.Modified());

    vcl.SetSize(3, 3);
    IO.SaveToFile(Path("v.wbmp"));
    EXPECT_EQ(tstx::ReadFile(Path("v.wbmp")).size(), 13u + 27u); // saved what the bitmap held

    IO.AttachPxBitmap(nullptr); // no target: loads do nothing
    Finished = 0;
    IO.LoadFromFile(Path("a.wbmp"));
    EXPECT_EQ(Finished, 0);
}

TEST(DispatcherView, TheViewsBitmapIsTheTarget)
{
    tstx::CodecGuard codec(fcWbmp);
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("a.wbmp"));
    tstx::WriteFile(f, tstx::Make(8, 8, 144, 144));
    auto view = std::make_unique<TFakeView>();
    TPixKitIO io;
    io.SetAttachedPixKit(view.get());
    EXPECT_EQ(io.PxBitmap(), &view->Bitmap);
    EXPECT_FALSE(io.OwnsPxBitmap());
    io.SetBackground(0x00FF00);
    EXPECT_EQ(io.Background(), 0x123456); // the view's; setting has no effect
    EXPECT_EQ(io.BackgroundColor, 0);

    io.LoadFromFile(f);
    EXPECT_EQ(view->Bitmap.Width(), 8);
    EXPECT_EQ(view->FDpiX, 144);
    EXPECT_GE(view->Locks, 1);
    EXPECT_EQ(view->Updates, 1);
    EXPECT_EQ(view->Changes, 1);

    view->FDpiX = 50;
    view->Callback(false); // the view replaced its bitmap
    EXPECT_EQ(io.Params().DpiX, 50);

    view.reset(); // the view goes away: the component forgets it
    EXPECT_EQ(io.AttachedPixKit(), nullptr);
    EXPECT_TRUE(io.OwnsPxBitmap());
    io.LoadFromFile(f);
    EXPECT_EQ(io.PxBitmap()->Width(), 8);
}
