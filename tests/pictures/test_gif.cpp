// GIF stream model: whole streams read and written back in file order, the
// header and trailer, the frame list, and the colour tables.
#include "test_gif_support.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using giftest::ByteString;
using giftest::ExpectGifError;

std::string Write(TTestImage &Image)
{
    TMemoryStream Out;
    Image.WriteGIFStream(Out);
    return StreamBytes(Out);
}

void Read(TTestImage &Image, const std::string &Data)
{
    TMemoryStream In;
    LoadBytes(In, Data);
    Image.ReadGIFStream(In);
}

void FillPattern(TTestFrame &Frame, int Colors)
{
    for (size_t I = 0; I < Frame.Pixels.size(); ++I)
        Frame.Pixels[I] = uint8_t((I * 7 + I / 5) % size_t(Colors));
}

// Two frames, one on the global table and one interlaced with a local table.
void BuildPlainImage(TTestImage &Image)
{
    Image.Header().SetScreenWidth(12);
    Image.Header().SetScreenHeight(9);
    for (int I = 0; I < 5; ++I)
        Image.GlobalTable().AddColor(RGB(I * 50, 255 - I * 50, I));
    FillPattern(Image.AddFrame(12, 9), 5);
    TTestFrame &Second = Image.AddFrame(6, 7);
    Second.SetBounds(3, 2, 6, 7);
    Second.SetInterlaced(true);
    for (int I = 0; I < 20; ++I)
        Second.Local.AddColor(RGB(I, I * 2, I * 3));
    FillPattern(Second, 20);
}

} // namespace

TEST(GifStream, PlainStreamIs87aAndReadsBackByteForByte)
{
    TTestImage Image;
    BuildPlainImage(Image);
    const std::string Data = Write(Image);

    // Header: version, screen, packed byte (global table of 5 colours written as
    // 8 triples, size field 2, resolution from the largest table: 20 colours, 5 bits).
    ASSERT_GT(Data.size(), 37u);
    EXPECT_EQ(Data.substr(0, 13), std::string("GIF87a") + ByteString({12, 0, 9, 0, 0x80 | 0x40 | 2, 0, 0}));
    EXPECT_EQ(Data.substr(13 + 15, 9), std::string(9, '\0'));
    EXPECT_EQ(Data[37], ',');
    EXPECT_EQ(Data.back(), ';');

    TTestImage Back;
    Read(Back, Data);
    EXPECT_TRUE(Back.Warnings.isEmpty()) << Back.Warnings.join("|").toStdString();
    ASSERT_EQ(Back.Frames().ItemCount(), 2);
    EXPECT_EQ(Back.GlobalTable().EntryCount(), 8); // the padding triples are read as entries
    EXPECT_EQ(Back.Frame(0).Pixels, Image.Frame(0).Pixels);
    EXPECT_EQ(Back.Frame(1).Pixels, Image.Frame(1).Pixels);
    EXPECT_TRUE(Back.Frame(1).IsInterlaced());
    EXPECT_EQ(Back.Frame(1).FrameLeft(), 3);
    EXPECT_EQ(Write(Back), Data);
}

TEST(GifStream, ExtensionsMake89aAndStayInFileOrder)
{
    TTestImage Image;
    BuildPlainImage(Image);
    TTestFrame &First = Image.Frame(0);
    auto *Loop = new TGIFAppExtNSLoop(&First);
    Loop->LoopCount = 3;
    First.Extensions.AppendItem(Loop);
    auto *Comment = new TGIFCommentExtension(&First);
    Comment->CommentLines.Add(AnsiString(300, 'x'));
    First.Extensions.AppendItem(Comment);
    auto *Control = new TGIFGraphicControlExtension(&Image.Frame(1));
    Image.Frame(1).Extensions.AppendItem(Control);
    Control->SetDelayTime(25);
    Control->SetTransparencyFlag(true);
    Control->SetTransparentIndexChecked(4);
    // Extensions after the last image make a frame without image.
    auto *Tail = new TTestFrame(&Image);
    Image.Frames().AppendItem(Tail);
    auto *TailComment = new TGIFCommentExtension(Tail);
    TailComment->CommentLines.Add("end");
    Tail->Extensions.AppendItem(TailComment);

    const std::string Data = Write(Image);
    EXPECT_EQ(Data.substr(0, 6), "GIF89a");
    const std::string TailBytes = ByteString({0x21, 0xFE, 3}) + "end" + ByteString({0, 0x3B});
    EXPECT_EQ(Data.substr(Data.size() - TailBytes.size()), TailBytes);

    TTestImage Back;
    Read(Back, Data);
    ASSERT_EQ(Back.Frames().ItemCount(), 3);
    EXPECT_TRUE(Back.Frame(2).IsEmpty());
    EXPECT_EQ(Back.Frame(2).Extensions.ItemCount(), 1);
    EXPECT_TRUE(Back.Frame(1).IsTransparent());
    ASSERT_NE(Back.Frame(1).ControlBlock(), nullptr);
    EXPECT_EQ(Back.Frame(1).ControlBlock()->GetDelayTime(), 25);
    EXPECT_EQ(Write(Back), Data);
}

TEST(GifStream, VersionComesFromTheFrames)
{
    TTestImage Image;
    ExpectGifError([&] { Write(Image); }, "Unsupported GIF version");
    EXPECT_EQ(Image.RequiredVersion(), gvNone);
    TTestFrame &Frame = Image.AddFrame(1, 1);
    Frame.Local.AddColor(clBlack);
    EXPECT_EQ(Image.RequiredVersion(), gv87a);
    Frame.Local.IsSorted = true;
    EXPECT_EQ(Image.RequiredVersion(), gv89a);
    Frame.Local.IsSorted = false;
    // The header's own needs are not consulted for the version written.
    Image.Header().SetAspectRatio(49);
    EXPECT_EQ(Image.Header().RequiredVersion(), gv89a);
    EXPECT_EQ(Write(Image).substr(0, 6), "GIF87a");
    Frame.Extensions.AppendItem(new TGIFCommentExtension(&Frame));
    EXPECT_EQ(Write(Image).substr(0, 6), "GIF89a");
}

TEST(GifStream, LenientReading)
{
    TTestImage Source;
    BuildPlainImage(Source);
    const std::string Data = Write(Source);
    const std::string Body = Data.substr(6);

    struct TCase {
        const char *Name;
        std::string In;
        int Frames;
        QStringList Warnings;
    };
    std::string Spaced = Data;
    Spaced.insert(Spaced.size() - 1, std::string(3, '\0'));
    const TCase Cases[] = {
        {"4-byte prefix", "RIFF" + Data, 2, {}},
        {"lower-case signature, any version", "gif12x" + Body, 2, {}},
        {"zero bytes between blocks", Spaced, 2, {}},
        {"unknown block", Data.substr(0, Data.size() - 1) + "\x99;", 2, {"Unknown GIF block type", "Invalid Image trailer"}},
        {"no trailer", Data.substr(0, Data.size() - 1), 2, {}},
        {"wrong trailer", Data.substr(0, Data.size() - 1) + "X", 2, {"Unknown GIF block type", "Invalid Image trailer"}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestImage Image;
        Read(Image, C.In);
        EXPECT_EQ(Image.Frames().ItemCount(), C.Frames);
        EXPECT_EQ(Image.Warnings, C.Warnings);
        if (C.Frames == 2) {
            EXPECT_EQ(Image.Frame(1).Pixels, Source.Frame(1).Pixels);
        }
    }

    ExpectGifError([&] { TTestImage I; Read(I, "PNG89a" + Body); }, "Invalid GIF signature");
    ExpectGifError([&] { TTestImage I; Read(I, Data.substr(0, 10)); }, "Premature end of data");
    ExpectGifError([&] { TTestImage I; Read(I, Data.substr(0, 20)); }, "Premature end of data");
    // Cut inside the second frame's descriptor: the first frame stays.
    TMemoryStream FirstFrame;
    Source.Frame(0).SaveToStream(FirstFrame);
    const size_t Second = 37 + size_t(FirstFrame.GetSize());
    ASSERT_EQ(Data[Second], ',');
    TTestImage Cut;
    ExpectGifError([&] { Read(Cut, Data.substr(0, Second + 4)); }, "Premature end of data");
    EXPECT_EQ(Cut.Frames().ItemCount(), 1);
}

TEST(GifStream, ScreenGrowsToCoverFramesAndProgressIsReported)
{
    TTestImage Image;
    BuildPlainImage(Image);
    Image.Frame(1).SetBounds(10, 8, 6, 7);
    FillPattern(Image.Frame(1), 20);
    const std::string Data = Write(Image);
    EXPECT_EQ(Image.Progress, (QStringList{"Saving...50", "Saving...100"}));

    TTestImage Back;
    Read(Back, Data);
    EXPECT_EQ(Back.Header().ScreenWidth(), 16);
    EXPECT_EQ(Back.Header().ScreenHeight(), 15);
    ASSERT_EQ(Back.Progress.size(), 2);
    EXPECT_TRUE(Back.Progress[0].startsWith("Loading..."));
    EXPECT_EQ(Back.Progress[1], QString("Loading...%1").arg(qRound(100.0 * (Data.size() - 1) / Data.size())));
}

TEST(GifStream, ItemsReadAndWriteFiles)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("header.bin");
    TTestImage Image;
    BuildPlainImage(Image);
    Image.Header().WriteToFile(Name);
    TTestImage Back;
    Back.Header().ReadFromFile(Name);
    EXPECT_EQ(Back.Header().ScreenWidth(), 12);
    EXPECT_EQ(Back.GlobalTable().EntryCount(), 8);
    EXPECT_THROW(Back.Header().ReadFromFile(Dir.filePath("missing")), EFOpenError);
    EXPECT_THROW(Image.Frames().ItemAt(2), EListError);
}

TEST(GifColorMap, EntriesCapacityAndLookups)
{
    TTestImage Image;
    TGIFColorMap &Map = Image.GlobalTable();
    EXPECT_EQ(Map.EntryCapacity(), 0);
    EXPECT_EQ(Map.TableBits(), 0);
    EXPECT_EQ(Map.MakePalette(), nullptr);
    Map.AddColor(clRed);
    EXPECT_EQ(Map.EntryCapacity(), 16);
    EXPECT_EQ(Map.TableBits(), 1);
    for (int I = 1; I < 17; ++I)
        Map.AddColor(RGB(I, 0, 0));
    EXPECT_EQ(Map.EntryCapacity(), 32);
    EXPECT_EQ(Map.TableBits(), 5);
    EXPECT_EQ(Image.GlobalChanges, 17);

    // The same colour twice: unsorted tables answer the last, sorted ones the first.
    Map.AddColor(clRed);
    EXPECT_EQ(Map.FindColor(clRed), 17);
    Map.IsSorted = true;
    EXPECT_EQ(Map.FindColor(clRed), 0);
    EXPECT_EQ(Map.FindColor(clBlue), -1);
    EXPECT_EQ(Map.AddColorOnce(RGB(3, 0, 0)), 3);
    EXPECT_TRUE(Map.IsSorted);
    Map.AddColor(clBlue);
    EXPECT_FALSE(Map.IsSorted);

    Map.DeleteColor(0);
    EXPECT_EQ(Map.ColorAt(0), RGB(1, 0, 0));
    EXPECT_EQ(Map.EntryCount(), 18);
    ExpectGifError([&] { Map.DeleteColor(18); }, "Invalid color index");

    Image.Warnings.clear();
    EXPECT_EQ(Map.ColorAt(99), RGB(1, 0, 0));
    EXPECT_EQ(Image.Warnings, QStringList{"Invalid color index"});

    while (Map.EntryCount() < 256)
        Map.AddColor(clWhite);
    EXPECT_EQ(Map.EntryCapacity(), 256);
    ExpectGifError([&] { Map.AddColor(clWhite); }, "Color table overflow");
    auto Palette = Map.MakePalette();
    ASSERT_TRUE(Palette);
    EXPECT_EQ(Palette->size(), 256u);
    EXPECT_EQ((*Palette)[0], RGB(1, 0, 0));

    Map.ClearTable();
    ExpectGifError([&] { Map.ColorAt(0); }, "Color table is empty");

    const uint8_t Quads[] = {1, 2, 3, 0, 4, 5, 6, 0};
    Map.ReadFromQuads(Quads, 2);
    EXPECT_EQ(Map.ColorAt(1), RGB(6, 5, 4));
    Map.ReadFromPalette(MakePaletteHandle({clLime, clNavy, clAqua}));
    EXPECT_EQ(Map.EntryCount(), 3);
    EXPECT_EQ(Map.ColorAt(2), clAqua);

    TTestFrame Frame(&Image);
    Frame.Local.Assign(Map);
    EXPECT_EQ(Frame.Local.EntryCount(), 3);
    EXPECT_EQ(Frame.Local.ColorAt(1), clNavy);
    EXPECT_EQ(Frame.TableChanges, 1);
}

TEST(GifColorMap, SortByUsageReordersPixelsAndDropsUnusedEntries)
{
    TTestImage Image;
    // Frame 0 and 1 use the global table, frame 2 its own.
    for (TColor C : {clRed, clLime, clBlue, clWhite})
        Image.GlobalTable().AddColor(C);
    TTestFrame &A = Image.AddFrame(3, 1);
    A.Pixels = {2, 2, 1};
    TTestFrame &B = Image.AddFrame(2, 1);
    B.Pixels = {2, 3};
    auto *Control = new TGIFGraphicControlExtension(&B);
    B.Extensions.AppendItem(Control);
    Control->SetTransparencyFlag(true);
    Control->SetTransparentIndexChecked(3);
    TTestFrame &C = Image.AddFrame(2, 1);
    C.Local.AddColor(clBlack);
    C.Local.AddColor(clGray);
    C.Pixels = {1, 1};

    EXPECT_TRUE(Image.GlobalTable().Sort());
    // Usage: 2 -> 3 pixels, 1 and 3 -> 1 each, 0 (red) unused and dropped.
    EXPECT_TRUE(Image.GlobalTable().IsSorted);
    ASSERT_EQ(Image.GlobalTable().EntryCount(), 3);
    EXPECT_EQ(Image.GlobalTable().ColorAt(0), clBlue);
    std::vector<TColor> Shown;
    for (uint8_t P : A.Pixels)
        Shown.push_back(Image.GlobalTable().ColorAt(P));
    EXPECT_EQ(Shown, (std::vector<TColor>{clBlue, clBlue, clLime}));
    EXPECT_EQ(Image.GlobalTable().ColorAt(B.Pixels[1]), clWhite);
    EXPECT_EQ(Image.GlobalTable().ColorAt(Control->TransparentIndex()), clWhite);
    EXPECT_EQ(C.Pixels, (std::vector<uint8_t>{1, 1}));

    // Already in usage order: only the sort flag changes.
    C.Local.IsSorted = false;
    C.Local.AddColor(clSilver);
    C.SetBounds(0, 0, 6, 1);
    C.Pixels = {0, 0, 0, 1, 1, 2};
    int Changes = C.TableChanges;
    EXPECT_TRUE(C.Local.Sort());
    EXPECT_TRUE(C.Local.IsSorted);
    EXPECT_EQ(C.Local.EntryCount(), 3);
    EXPECT_EQ(C.TableChanges, Changes);

    // Fewer than 2 entries: nothing.
    TTestFrame &D = Image.AddFrame(1, 1);
    D.Local.AddColor(clBlack);
    EXPECT_FALSE(D.Local.Sort());
    EXPECT_FALSE(D.Local.IsSorted);

    TTestImage Empty;
    Empty.GlobalTable().AddColor(clRed);
    Empty.GlobalTable().AddColor(clBlue);
    EXPECT_FALSE(Empty.GlobalTable().Sort());
}
