// The second GIF decoder (TAnimGifImage): versions, looping blocks, control
// blocks, frame decoding (bit depths, interlace, damaged data), writing, and
// hostile files.
#include "pictures/animgif/AnimGifImage.h"
#include "test_gif_support.h"
#include "pictures/gif/GifLZW.h"
#include <QImage>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

using giftest::At;

// A GIF file put together block by block.
class TGifBytes {
public:
    TGifBytes(const char *Version, int W, int H, const std::vector<TColor> &Global = {}, int Background = 0)
    {
        Data = std::string("GIF") + Version;
        Word(W);
        Word(H);
        const int Bits = TableBits(int(Global.size()));
        Byte(Global.empty() ? 0 : 0x80 | ((Bits - 1) << 4) | (Bits - 1));
        Byte(Background);
        Byte(0);
        Table(Global, Bits);
    }

    TGifBytes &Control(int Delay, int Disposal = 0, int Transparent = -1)
    {
        Data += "\x21\xF9\x04";
        Byte((Disposal << 2) | (Transparent >= 0 ? 1 : 0));
        Word(Delay);
        Byte(std::max(Transparent, 0));
        Byte(0);
        return *this;
    }

    TGifBytes &Loop(int Count, const char *Id = "NETSCAPE2.0")
    {
        Data += "\x21\xFF\x0B";
        Data += Id;
        Data += "\x03\x01";
        Word(Count);
        Byte(0);
        return *this;
    }

    TGifBytes &Comment(const std::string &Text)
    {
        Data += "\x21\xFE";
        Byte(int(Text.size()));
        Data += Text;
        Byte(0);
        return *this;
    }

    // Pixels are W x H, row by row; the descriptor may say other sizes.
    TGifBytes &Image(int L, int T, int W, int H, const std::vector<uint8_t> &Pixels, int Bits,
                     const std::vector<TColor> &Local = {}, bool Interlaced = false, int DescW = -1, int DescH = -1)
    {
        Byte(0x2C);
        Word(L);
        Word(T);
        Word(DescW >= 0 ? DescW : W);
        Word(DescH >= 0 ? DescH : H);
        const int LocalBits = TableBits(int(Local.size()));
        Byte((Local.empty() ? 0 : 0x80 | (LocalBits - 1)) | (Interlaced ? 0x40 : 0));
        Table(Local, LocalBits);
        TMemoryStream S;
        TLZWEncoder Encoder;
        Encoder.Encode(S, Bits, 1 << Bits, Pixels.data(), Interlaced, H, W);
        Data.append(static_cast<const char *>(S.Memory()), size_t(S.GetSize()));
        return *this;
    }

    TGifBytes &End()
    {
        Data += ';';
        return *this;
    }

    std::string Data;

private:
    static int TableBits(int Count)
    {
        int Bits = 1;
        while ((1 << Bits) < Count)
            ++Bits;
        return Bits;
    }
    void Byte(int V) { Data += char(V); }
    void Word(int V)
    {
        Byte(V & 0xFF);
        Byte((V >> 8) & 0xFF);
    }
    void Table(const std::vector<TColor> &Colors, int Bits)
    {
        if (Colors.empty())
            return;
        for (int I = 0; I < (1 << Bits); ++I) {
            const TColor C = I < int(Colors.size()) ? Colors[size_t(I)] : clBlack;
            Byte(GetRValue(C));
            Byte(GetGValue(C));
            Byte(GetBValue(C));
        }
    }
};

std::vector<uint8_t> Pattern(int W, int H, int Colors)
{
    std::vector<uint8_t> P(size_t(W) * size_t(H));
    for (size_t I = 0; I < P.size(); ++I)
        P[I] = uint8_t((I * 7 + I / 3) % size_t(Colors));
    return P;
}

void Load(TAnimGifImage &Gif, const std::string &Data)
{
    TCustomMemoryStream Stream(Data.data(), int64_t(Data.size()));
    Gif.LoadFromStream(Stream);
}

std::string Save(TAnimGifImage &Gif)
{
    TMemoryStream Stream;
    Gif.SaveToStream(Stream);
    return std::string(static_cast<const char *>(Stream.Memory()), size_t(Stream.GetSize()));
}

void ExpectMessage(const std::function<void()> &Action, const QString &Text)
{
    try {
        Action();
        ADD_FAILURE() << "no exception, expected " << Text.toStdString();
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), Text);
    }
}

const std::vector<TColor> Four = {clRed, clLime, clBlue, clWhite};

} // namespace

TEST(AnimGif, VersionsAndSignatures)
{
    const std::vector<uint8_t> Pixels = Pattern(2, 2, 4);
    struct TCase {
        const char *Version;
        int Expect; // -1: refused
    };
    for (const TCase &C : {TCase{"89a", 2}, TCase{"89A", 2}, TCase{"87a", 1}, TCase{"90a", -1}}) {
        TAnimGifImage Gif;
        const std::string Data = TGifBytes(C.Version, 2, 2, Four).Image(0, 0, 2, 2, Pixels, 2).End().Data;
        if (C.Expect < 0) {
            ExpectMessage([&] { Load(Gif, Data); }, "Unknown GIF version");
        } else {
            Load(Gif, Data);
            EXPECT_EQ(Gif.Version, C.Expect) << C.Version;
            EXPECT_EQ(Gif.FrameCount(), 1);
        }
    }
    TAnimGifImage Gif;
    ExpectMessage([&] { Load(Gif, "XIF89a" + std::string(20, '\0')); }, "Unknown GIF version");
    ExpectMessage([&] { Load(Gif, "GIF"); }, "Unknown GIF version");
    ExpectMessage([&] { Load(Gif, "GIF89a\x01"); }, "Stream read error");
}

TEST(AnimGif, LoopingBlocks)
{
    struct TCase {
        int Count;
        const char *Id;
        bool Looping;
        int LoopCount;
    };
    const std::vector<uint8_t> Pixels = Pattern(2, 2, 4);
    for (const TCase &C : {TCase{0, "NETSCAPE2.0", true, 0}, TCase{40000, "NETSCAPE2.0", true, 30000},
                           TCase{5, "ANIMEXTS1.0", true, 5}, TCase{5, "SOMEBODY1.0", false, 1}}) {
        TAnimGifImage Gif;
        Load(Gif, TGifBytes("89a", 2, 2, Four).Loop(C.Count, C.Id).Image(0, 0, 2, 2, Pixels, 2).End().Data);
        EXPECT_EQ(Gif.Looping, C.Looping) << C.Id << " " << C.Count;
        EXPECT_EQ(Gif.LoopCount, C.LoopCount) << C.Id << " " << C.Count;
    }
}

TEST(AnimGif, ControlBlocksGiveDelayDisposalAndTransparency)
{
    const std::vector<uint8_t> Pixels = Pattern(2, 2, 4);
    TAnimGifImage Gif;
    Load(Gif, TGifBytes("89a", 4, 4, Four)
                  .Control(7, 2, 1)
                  .Image(0, 0, 2, 2, Pixels, 2)
                  .Control(7)
                  .Control(12, 3)
                  .Comment("kept")
                  .Image(2, 2, 2, 2, Pixels, 2)
                  .Control(5, 0, 9) // index beyond the table
                  .Image(0, 0, 2, 2, Pixels, 2)
                  .Comment("for the image")
                  .End()
                  .Data);
    ASSERT_EQ(Gif.FrameCount(), 3);
    EXPECT_EQ(Gif.FrameAt(0)->Delay, 70);
    EXPECT_EQ(Gif.FrameAt(0)->Disposal, 2);
    EXPECT_EQ(Gif.FrameAt(0)->TransparentColor, clLime);
    EXPECT_EQ(Gif.FrameAt(1)->Delay, 120);
    EXPECT_EQ(Gif.FrameAt(1)->Disposal, 3);
    EXPECT_EQ(Gif.FrameAt(1)->TransparentColor, clNone);
    EXPECT_EQ(Gif.FrameAt(1)->GetComment().Count(), 1);
    EXPECT_EQ(Gif.FrameAt(1)->GetComment()[0], "kept");
    EXPECT_EQ(Gif.FrameAt(2)->TransparentColor, clNone);
    EXPECT_EQ(Gif.ImageData->Comments.Count(), 1);
    EXPECT_EQ(Gif.ImageData->Comments[0], "for the image");
    EXPECT_TRUE(Gif.Transparent());
    EXPECT_EQ(Gif.ScreenWidth(), 4);
}

TEST(AnimGif, FramesDecodeAtEveryDepth)
{
    struct TCase {
        int Bits;
        bool Interlaced;
        TPixelFormat Format;
    };
    for (const TCase &C : {TCase{1, false, pf1bit}, TCase{2, true, pf4bit}, TCase{4, false, pf4bit},
                           TCase{6, true, pf8bit}, TCase{8, false, pf8bit}}) {
        const int Colors = 1 << C.Bits;
        std::vector<TColor> Table;
        for (int I = 0; I < Colors; ++I)
            Table.push_back(RGB(I, 255 - I, I * 3));
        const int W = 13, H = 11;
        const std::vector<uint8_t> Pixels = Pattern(W, H, Colors);
        TAnimGifImage Gif;
        Load(Gif, TGifBytes("87a", W, H).Image(0, 0, W, H, Pixels, std::max(C.Bits, 2), Table, C.Interlaced).End().Data);
        ASSERT_EQ(Gif.FrameCount(), 1);
        AnimGif::TGIFFrame *Frame = Gif.FrameAt(0);
        TBitmap &Bitmap = Frame->FrameBitmap();
        EXPECT_EQ(Bitmap.PixelFormat(), C.Format) << C.Bits;
        EXPECT_FALSE(Frame->Corrupted) << C.Bits;
        EXPECT_TRUE(Frame->LocalColors);
        EXPECT_EQ(Gif.Width(), W);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                ASSERT_EQ(At(Bitmap, X, Y), Table[Pixels[size_t(Y * W + X)]]) << C.Bits << " " << X << "," << Y;
        // Unused palette places are grey.
        if (C.Bits == 2) {
            EXPECT_EQ(Bitmap.Palette()[4], RGB(128, 128, 128));
        }
    }
}

TEST(AnimGif, ZeroSizesTakeTheScreenAndDamageIsTolerated)
{
    const std::vector<uint8_t> Pixels = Pattern(5, 3, 4);
    TAnimGifImage Gif;
    Load(Gif, TGifBytes("89a", 5, 3, Four).Image(0, 0, 5, 3, Pixels, 2, {}, false, 0, 0).End().Data);
    EXPECT_EQ(Gif.FrameAt(0)->FrameWidth(), 5);
    EXPECT_EQ(Gif.FrameAt(0)->FrameHeight(), 3);
    EXPECT_FALSE(Gif.FrameAt(0)->LocalColors);

    // A two-frame file cut inside the last frame's data.
    const std::vector<uint8_t> Big = Pattern(40, 30, 4);
    const std::string Whole =
        TGifBytes("89a", 40, 30, Four).Image(0, 0, 40, 30, Big, 2).Image(0, 0, 40, 30, Big, 2).End().Data;
    const size_t SecondStart = Whole.find(',', 13 + 12 + 10);
    ASSERT_NE(SecondStart, std::string::npos);
    const std::string Cut = Whole.substr(0, Whole.size() - 30);
    TAnimGifImage Truncated;
    Load(Truncated, Cut);
    ASSERT_EQ(Truncated.FrameCount(), 2);
    EXPECT_FALSE(Truncated.FrameAt(0)->Corrupted);
    EXPECT_TRUE(Truncated.FrameAt(1)->Corrupted);
    TBitmap &Partial = Truncated.FrameAt(1)->FrameBitmap();
    EXPECT_EQ(Partial.Width(), 40);
    EXPECT_EQ(At(Partial, 0, 0), Four[Big[0]]);

    // Code sizes out of range are brought into 2..9 and marked.
    for (char CodeSize : {char(0), char(12)}) {
        std::string Data = TGifBytes("89a", 5, 3, Four).Image(0, 0, 5, 3, Pixels, 2).End().Data;
        Data[13 + 12 + 10] = CodeSize;
        TAnimGifImage Odd;
        Load(Odd, Data);
        EXPECT_TRUE(Odd.FrameAt(0)->Corrupted) << int(CodeSize);
    }

    TAnimGifImage Bad;
    ExpectMessage([&] { Load(Bad, TGifBytes("89a", 2, 2, Four).Data + std::string("\x21\x3A\x00;", 4)); },
                  "Unrecognized extension block: 3A");
    ExpectMessage([&] { Load(Bad, TGifBytes("89a", 2, 2, Four).Data + std::string("\x21\xFE\x01x\x00Z", 6)); },
                  "Stream read error");
}

TEST(AnimGif, WritingEncodesBitmapsAndUpdatesBlocks)
{
    // 8-bit frames keep their exact pixels; a 24-bit one is reduced.
    TBitmap Indexed;
    Indexed.SetPixelFormat(pf8bit);
    Indexed.SetPalette({clRed, clLime, clBlue, clWhite, clBlack});
    Indexed.SetSize(9, 7);
    for (int Y = 0; Y < 7; ++Y)
        for (int X = 0; X < 9; ++X)
            Indexed.ScanLine(Y)[X] = uint8_t((X + 2 * Y) % 5);
    TAnimGifImage Gif;
    EXPECT_EQ(Gif.AddFrame(Indexed), 0);
    EXPECT_EQ(Gif.Version, 1);
    Gif.Looping = true;
    Gif.LoopCount = 3;
    std::string Data = Save(Gif);
    EXPECT_EQ(Data.substr(0, 6), "GIF87a");
    EXPECT_EQ(Data.find("NETSCAPE2.0"), std::string::npos); // one frame: no looping block

    Gif.FrameAt(0)->SetDelayInterval(150);
    EXPECT_EQ(Gif.Version, 2);
    Data = Save(Gif);
    EXPECT_EQ(Data.substr(0, 6), "GIF89a");
    const size_t Control = Data.find("\x21\xF9\x04");
    ASSERT_NE(Control, std::string::npos);
    EXPECT_EQ(uint8_t(Data[Control + 4]), 15);

    TBitmap True;
    True.SetPixelFormat(pf24bit);
    True.SetSize(4, 3);
    True.Canvas().Brush.Color = clYellow;
    True.Canvas().FillRect(QRect(0, 0, 4, 3));
    True.Canvas().FreeContext();
    Gif.AddFrame(True);
    Gif.FrameAt(1)->TopLeft = QPoint(6, 5);
    Gif.FrameAt(1)->TransparentColor = clYellow;
    Data = Save(Gif);
    EXPECT_NE(Data.find("NETSCAPE2.0"), std::string::npos);

    TAnimGifImage Back;
    Load(Back, Data);
    ASSERT_EQ(Back.FrameCount(), 2);
    EXPECT_EQ(Back.LoopCount, 3);
    EXPECT_EQ(Back.ScreenWidth(), 10);
    EXPECT_EQ(Back.ScreenHeight(), 8);
    EXPECT_EQ(Back.FrameAt(0)->Delay, 150);
    TBitmap &First = Back.FrameAt(0)->FrameBitmap();
    for (int Y = 0; Y < 7; ++Y)
        for (int X = 0; X < 9; ++X)
            ASSERT_EQ(At(First, X, Y), Indexed.Palette()[size_t((X + 2 * Y) % 5)]);
    EXPECT_EQ(At(Back.FrameAt(1)->FrameBitmap(), 3, 2), clYellow);
    EXPECT_EQ(Back.FrameAt(1)->TransparentColor, clYellow);
    EXPECT_EQ(Back.FrameAt(1)->TopLeft, QPoint(6, 5));

    // Assigned images share their data; the copy writes the same file.
    TAnimGifImage Copy;
    Copy.Assign(Back);
    EXPECT_TRUE(Copy.Equals(Back));
    EXPECT_EQ(Save(Copy), Save(Back));
    TAnimGifImage Empty;
    ExpectMessage([&] { Save(Empty); }, "No GIF Data to write");
    ExpectMessage([&] { Empty.SetWidth(3); }, "Cannot change the Size of a GIF image");
}

TEST(AnimGif, DrawingAndBitmapsLeaveOutTheTransparentColour)
{
    const std::vector<uint8_t> Pixels = {0, 1, 1, 0};
    TAnimGifImage Gif;
    Load(Gif, TGifBytes("89a", 2, 2, Four).Control(0, 0, 1).Image(0, 0, 2, 2, Pixels, 2).End().Data);
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(4, 4);
    Target.Canvas().Brush.Color = clBlue;
    Target.Canvas().FillRect(QRect(0, 0, 4, 4));
    Target.Canvas().StretchDraw(QRect(0, 0, 4, 4), Gif);
    Target.Canvas().FreeContext();
    EXPECT_EQ(At(Target, 0, 0), clRed);
    EXPECT_EQ(At(Target, 3, 0), clBlue);

    TBitmap Copy;
    Copy.Assign(Gif);
    EXPECT_EQ(Copy.Width(), 2);
    EXPECT_TRUE(Copy.Transparent());
    EXPECT_EQ(Copy.TransparentColor(), clLime);

    QMimeData Data;
    Gif.SaveToClipboardFormat(Data);
    ASSERT_TRUE(Data.hasFormat("image/png"));
    TAnimGifImage Pasted;
    Pasted.LoadFromClipboardFormat(Data);
    EXPECT_EQ(Pasted.FrameCount(), 1);
    EXPECT_EQ(Pasted.Width(), 2);

    RegisterAnimGifImage();
    EXPECT_NE(dynamic_cast<TAnimGifImage *>(TPicture::CreateGraphicForExtension("gif").get()), nullptr);
    UnregisterAnimGifImage();
}

TEST(AnimGif, HostileFilesNeverCrash)
{
    const std::vector<uint8_t> Pixels = Pattern(12, 9, 16);
    std::vector<TColor> Table;
    for (int I = 0; I < 16; ++I)
        Table.push_back(RGB(I * 16, I, 255 - I));
    const std::string Data = TGifBytes("89a", 12, 9, Table)
                                 .Loop(0)
                                 .Control(10, 2, 3)
                                 .Image(0, 0, 12, 9, Pixels, 4)
                                 .Comment("c")
                                 .Image(2, 1, 12, 9, Pixels, 4, Table, true)
                                 .End()
                                 .Data;
    auto Exercise = [](const std::string &Bytes) {
        TAnimGifImage Gif;
        try {
            Load(Gif, Bytes);
            for (int I = 0; I < Gif.FrameCount(); ++I)
                Gif.FrameAt(I)->FrameBitmap();
            TMemoryStream Out;
            if (Gif.FrameCount() > 0)
                Gif.SaveToStream(Out);
        } catch (const Exception &) {
        }
    };
    for (size_t Size = 0; Size < Data.size(); ++Size)
        Exercise(Data.substr(0, Size));
    std::mt19937 Random(777);
    for (int Round = 0; Round < 500; ++Round) {
        std::string Mutated = Data;
        for (int I = 0, N = 1 + int(Random() % 4); I < N; ++I)
            Mutated[Random() % Mutated.size()] = char(Random());
        Exercise(Mutated);
    }

    // A stored picture whose length prefix claims more than there is.
    const std::string Stored = std::string("\xff\xff\xff\x7f", 4) + Data;
    TCustomMemoryStream Stream(Stored.data(), int64_t(Stored.size()));
    TAnimGifImage Gif;
    Gif.ReadData(Stream);
    EXPECT_EQ(Gif.FrameCount(), 0);
}
