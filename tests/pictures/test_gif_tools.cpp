// GIF files written by ImageMagick and by giflib's tools decode here to the
// pixels those tools decode, and files written here decode in both tools. The
// tools are part of the test setup: a missing tool fails the test.
#include "test_gif_support.h"
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

using giftest::WriteBytes;

QString Tool(const char *Name)
{
    QString Path = QStandardPaths::findExecutable(QString::fromLatin1(Name));
    if (Path.isEmpty())
        ADD_FAILURE() << Name << " is missing: run tools/setup.sh";
    return Path;
}

// Runs a tool with an argument list (no shell) and returns its standard output.
QByteArray RunTool(const char *Name, const QStringList &Args, const QByteArray &Input = {})
{
    QString Program = Tool(Name);
    if (Program.isEmpty())
        return {};
    QProcess P;
    P.start(Program, Args);
    if (!P.waitForStarted(10000)) {
        ADD_FAILURE() << Name << " did not start";
        return {};
    }
    if (!Input.isEmpty())
        P.write(Input);
    P.closeWriteChannel();
    P.waitForFinished(60000);
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        ADD_FAILURE() << Name << " " << Args.join(' ').toStdString() << " failed: " << P.readAllStandardError().toStdString();
    return P.readAllStandardOutput();
}

QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
    return F.readAll();
}

std::string ToStd(const QByteArray &A)
{
    return std::string(A.constData(), size_t(A.size()));
}

void ReadGif(TTestImage &Image, const QByteArray &Data)
{
    TMemoryStream In;
    LoadBytes(In, ToStd(Data));
    Image.ReadGIFStream(In);
}

QByteArray WriteGif(TTestImage &Image)
{
    TMemoryStream Out;
    Image.WriteGIFStream(Out);
    return QByteArray(static_cast<const char *>(Out.Memory()), int(Out.GetSize()));
}

// The frame's pixels as RGB through its active table.
QByteArray FrameRgb(TTestFrame &Frame)
{
    QByteArray Rgb;
    TGIFColorMap &Table = Frame.ActiveTable();
    for (uint8_t P : Frame.Pixels) {
        Rgb += char(Table.Red(P));
        Rgb += char(Table.Green(P));
        Rgb += char(Table.Blue(P));
    }
    return Rgb;
}

QByteArray Ppm(int W, int H, const QByteArray &Rgb)
{
    return QByteArray("P6\n") + QByteArray::number(W) + ' ' + QByteArray::number(H) + "\n255\n" + Rgb;
}

// ImageMagick's and giflib's own decoding of a single-frame GIF, as RGB.
QByteArray MagickRgb(const QString &File, int Frame = 0)
{
    return RunTool("convert", {File + QString("[%1]").arg(Frame), "-depth", "8", "rgb:-"});
}

QByteArray GiflibRgb(const QString &File, const QString &Out)
{
    RunTool("gif2rgb", {"-1", "-o", Out, File});
    return ReadBytes(Out);
}

QByteArray CubeColours(int W, int H, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    QByteArray Rgb;
    for (int I = 0; I < W * H; ++I)
        for (int C = 0; C < 3; ++C)
            Rgb += char(51 * int(Rng() % 6));
    return Rgb;
}

} // namespace

TEST(GifTools, ImageMagickFilesDecodeToTheSamePixels)
{
    QTemporaryDir Dir;
    const int W = 41, H = 29;
    const QByteArray Known = CubeColours(W, H, 3);
    WriteBytes(Dir.filePath("cube.ppm"), Ppm(W, H, Known));
    std::mt19937 Rng(8);
    QByteArray Many;
    for (int I = 0; I < W * H * 3; ++I)
        Many += char(Rng());
    WriteBytes(Dir.filePath("many.ppm"), Ppm(W, H, Many));
    QByteArray Two;
    for (int I = 0; I < W * H; ++I)
        Two += QByteArray(3, char(I % 7 < 3 ? 0 : 255));
    WriteBytes(Dir.filePath("two.ppm"), Ppm(W, H, Two));

    struct TCase {
        const char *Source;
        QStringList Options;
        QByteArray Expected; // the source pixels where the file keeps them exactly
    };
    const TCase Cases[] = {
        {"cube.ppm", {}, Known},
        {"cube.ppm", {"-interlace", "GIF"}, Known},
        {"two.ppm", {}, Two},
        {"two.ppm", {"-interlace", "GIF"}, Two},
        {"many.ppm", {}, {}},
        {"many.ppm", {"-colors", "13"}, {}},
        {"many.ppm", {"-colors", "30", "-interlace", "GIF"}, {}},
    };
    int N = 0;
    for (const TCase &C : Cases) {
        const QString Gif = Dir.filePath(QString("im%1.gif").arg(N++));
        SCOPED_TRACE(C.Source + (" " + C.Options.join(' ')).toStdString());
        RunTool("convert", QStringList{Dir.filePath(C.Source)} + C.Options + QStringList{Gif});
        TTestImage Image;
        ReadGif(Image, ReadBytes(Gif));
        EXPECT_TRUE(Image.Warnings.isEmpty()) << Image.Warnings.join('|').toStdString();
        ASSERT_EQ(Image.Frames().ItemCount(), 1);
        TTestFrame &Frame = Image.Frame(0);
        ASSERT_EQ(Frame.FrameWidth(), W);
        ASSERT_EQ(Frame.FrameHeight(), H);
        const QByteArray Rgb = FrameRgb(Frame);
        EXPECT_TRUE(Rgb == MagickRgb(Gif));
        if (!C.Expected.isEmpty()) {
            EXPECT_TRUE(Rgb == C.Expected);
        }
        // Written back by both encoders, ImageMagick reads the same pixels.
        for (uint8_t Kind : {0, 1}) {
            Image.EncodingKind = Kind;
            const QString Back = Dir.filePath(QString("back%1-%2.gif").arg(N).arg(Kind));
            WriteBytes(Back, WriteGif(Image));
            EXPECT_TRUE(MagickRgb(Back) == Rgb) << "encoding kind " << int(Kind);
        }
    }
}

TEST(GifTools, ImageMagickAnimationKeepsLoopCommentAndFrames)
{
    QTemporaryDir Dir;
    const int W = 20, H = 16;
    WriteBytes(Dir.filePath("a.ppm"), Ppm(W, H, CubeColours(W, H, 1)));
    WriteBytes(Dir.filePath("b.ppm"), Ppm(W, H, CubeColours(W, H, 2)));
    const QString Gif = Dir.filePath("anim.gif");
    const QString Comment(300, 'k');
    RunTool("convert", {"-delay", "7", "-comment", Comment, Dir.filePath("a.ppm"), Dir.filePath("b.ppm"), "-loop", "0", Gif});

    TTestImage Image;
    ReadGif(Image, ReadBytes(Gif));
    ASSERT_EQ(Image.Frames().ItemCount(), 2);
    bool Looping = false;
    for (int F = 0; F < 2; ++F) {
        QStringList Lines;
        TTestFrame &Frame = Image.Frame(F);
        for (int I = 0; I < Frame.Extensions.ItemCount(); ++I) {
            TGIFExtension *E = Frame.Extensions.ExtensionAt(I);
            if (auto *Loop = dynamic_cast<TGIFAppExtNSLoop *>(E))
                Looping = F == 0 && Loop->LoopCount == 0;
            if (auto *Text = dynamic_cast<TGIFCommentExtension *>(E))
                for (int L = 0; L < Text->CommentLines.Count(); ++L)
                    Lines << QString::fromStdString(Text->CommentLines[L]);
        }
        ASSERT_NE(Frame.ControlBlock(), nullptr);
        EXPECT_EQ(Frame.ControlBlock()->GetDelayTime(), 7);
        EXPECT_TRUE(FrameRgb(Frame) == MagickRgb(Gif, F)) << "frame " << F;
        // Every frame carries the comment, split into blocks of 255.
        EXPECT_EQ(Lines, (QStringList{QString(255, 'k'), QString(45, 'k')}));
    }
    EXPECT_TRUE(Looping);

    // Written back, the stream reads back to the same blocks and pixels.
    const QString Back = Dir.filePath("back.gif");
    WriteBytes(Back, WriteGif(Image));
    EXPECT_TRUE(MagickRgb(Back, 1) == FrameRgb(Image.Frame(1)));
    TTestImage Again;
    ReadGif(Again, ReadBytes(Back));
    EXPECT_TRUE(WriteGif(Again) == WriteGif(Image));
}

TEST(GifTools, GiflibFilesDecodeToTheSameIndexes)
{
    QTemporaryDir Dir;
    std::mt19937 Rng(21);
    for (int Bits = 1; Bits <= 8; ++Bits) {
        const int Colors = 1 << Bits, W = 9 + Bits, H = 7 + 2 * Bits;
        const bool Interlaced = Bits % 2 == 0;
        QByteArray Script = "screen width " + QByteArray::number(W) + "\nscreen height " + QByteArray::number(H) +
                          "\nscreen colors " + QByteArray::number(Colors) + "\nscreen map\n";
        for (int I = 0; I < Colors; ++I)
            Script += "\trgb " + QByteArray::number(I) + " " + QByteArray::number(255 - I) + " " +
                    QByteArray::number(I * 7 % 256) + "\n";
        Script += "end\n\nnetscape loop 3\n\ncomment\nmade by gifbuild\nend\n\n"
                "graphics control\n\tdisposal mode 1\n\tdelay 12\n\ttransparent index 1\nend\n\nimage\n";
        if (Interlaced)
            Script += "image interlaced\n";
        Script += "image bits " + QByteArray::number(W) + " by " + QByteArray::number(H) + " hex\n";
        std::vector<uint8_t> Indexes;
        for (int Y = 0; Y < H; ++Y) {
            for (int X = 0; X < W; ++X) {
                // Runs and noise, so both short and long strings occur.
                uint8_t V = uint8_t(X < W / 2 ? (Y % Colors) : Rng() % unsigned(Colors));
                Indexes.push_back(V);
                Script += QByteArray::number(V, 16).rightJustified(2, '0');
            }
            Script += "\n";
        }
        const QString Gif = Dir.filePath(QString("gb%1.gif").arg(Bits));
        WriteBytes(Gif, RunTool("gifbuild", {}, Script));
        SCOPED_TRACE(testing::Message() << "colours " << Colors);

        TTestImage Image;
        ReadGif(Image, ReadBytes(Gif));
        EXPECT_TRUE(Image.Warnings.isEmpty()) << Image.Warnings.join('|').toStdString();
        ASSERT_EQ(Image.Frames().ItemCount(), 1);
        TTestFrame &Frame = Image.Frame(0);
        EXPECT_EQ(Frame.IsInterlaced(), Interlaced);
        EXPECT_EQ(Frame.Pixels, Indexes);
        ASSERT_EQ(Frame.Extensions.ItemCount(), 3);
        auto *Loop = dynamic_cast<TGIFAppExtNSLoop *>(Frame.Extensions.ExtensionAt(0));
        ASSERT_TRUE(Loop);
        EXPECT_EQ(Loop->LoopCount, 3);
        ASSERT_TRUE(Frame.ControlBlock());
        EXPECT_EQ(Frame.ControlBlock()->DisposalMethod(), 1);
        EXPECT_EQ(Frame.ControlBlock()->GetDelayTime(), 12);
        EXPECT_TRUE(Frame.IsTransparent());

        // Written back by both encoders, giflib decodes the same picture.
        const QByteArray Expected = GiflibRgb(Gif, Dir.filePath("expected.rgb"));
        for (uint8_t Kind : {0, 1}) {
            Image.EncodingKind = Kind;
            const QString Back = Dir.filePath(QString("gbback%1-%2.gif").arg(Bits).arg(Kind));
            WriteBytes(Back, WriteGif(Image));
            EXPECT_TRUE(GiflibRgb(Back, Dir.filePath("back.rgb")) == Expected) << "encoding kind " << int(Kind);
        }
    }

    // giflib's own encoder over its own colour quantizer.
    QByteArray Rgb;
    for (int I = 0; I < 30 * 20 * 3; ++I)
        Rgb += char(Rng());
    WriteBytes(Dir.filePath("in.rgb"), Rgb);
    for (int Bits : {2, 5, 8}) {
        const QString Gif = Dir.filePath(QString("q%1.gif").arg(Bits));
        WriteBytes(Gif, RunTool("gif2rgb", {"-1", "-c", QString::number(Bits), "-s", "30", "20", Dir.filePath("in.rgb")}));
        TTestImage Image;
        ReadGif(Image, ReadBytes(Gif));
        ASSERT_EQ(Image.Frames().ItemCount(), 1);
        EXPECT_TRUE(FrameRgb(Image.Frame(0)) == GiflibRgb(Gif, Dir.filePath("q.rgb"))) << Bits;
    }
}

TEST(GifTools, OurFilesDecodeInBothTools)
{
    QTemporaryDir Dir;
    std::mt19937 Rng(77);
    struct TShape {
        int W, H;
        bool Runs;
    };
    for (int Bits = 1; Bits <= 8; ++Bits)
        for (TShape Shape : {TShape{23, 17, false}, TShape{64, 48, true}, TShape{150, 120, false}})
            for (bool Interlaced : {false, true})
                for (uint8_t Kind : {0, 1}) {
                    if (Shape.W == 150 && Bits != 8)
                        continue; // the large random picture fills the LZW table many times
                    TTestImage Image;
                    Image.EncodingKind = Kind;
                    Image.Header().SetScreenWidth(Shape.W);
                    Image.Header().SetScreenHeight(Shape.H);
                    for (int I = 0; I < (1 << Bits); ++I)
                        Image.GlobalTable().AddColor(RGB(int(Rng() % 256), int(Rng() % 256), int(Rng() % 256)));
                    TTestFrame &Frame = Image.AddFrame(Shape.W, Shape.H);
                    Frame.SetInterlaced(Interlaced);
                    int Run = 0;
                    uint8_t Value = 0;
                    for (uint8_t &P : Frame.Pixels) {
                        if (Shape.Runs && Run-- > 0) {
                            P = Value;
                            continue;
                        }
                        Run = int(Rng() % 300);
                        P = Value = uint8_t(Rng() % (1u << Bits));
                    }
                    SCOPED_TRACE(testing::Message() << "bits " << Bits << " size " << Shape.W << " interlaced "
                                                    << Interlaced << " kind " << int(Kind));
                    const QString Gif = Dir.filePath("ours.gif");
                    WriteBytes(Gif, WriteGif(Image));
                    const QByteArray Expected = FrameRgb(Frame);
                    EXPECT_TRUE(MagickRgb(Gif) == Expected);
                    EXPECT_TRUE(GiflibRgb(Gif, Dir.filePath("ours.rgb")) == Expected);
                }
}
