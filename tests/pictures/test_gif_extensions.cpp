// GIF extension blocks: class choice, byte layouts read and written back, the
// graphic control block's ties to its frame, and damaged blocks.
#include "test_gif_support.h"
#include <gtest/gtest.h>

namespace {

using giftest::ByteString;
using giftest::ExpectGifError;

// Reads the blocks in front of an image into Frame; returns the warnings.
QStringList ReadExtensions(TTestImage &Image, TTestFrame &Frame, const std::string &Data, int64_t *EndPos = nullptr)
{
    TMemoryStream In;
    LoadBytes(In, Data);
    Image.Warnings.clear();
    Frame.Extensions.LoadFromStream(In, &Frame);
    if (EndPos)
        *EndPos = In.GetPosition();
    return Image.Warnings;
}

std::string WriteExtensions(TTestFrame &Frame)
{
    TMemoryStream Out;
    Frame.Extensions.SaveToStream(Out);
    return StreamBytes(Out);
}

template <class T>
T *BlockAt(TTestFrame &Frame, int Index)
{
    return dynamic_cast<T *>(Frame.Extensions.ExtensionAt(Index));
}

const std::string NetscapeLoop = ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({3, 1, 5, 0, 0});

} // namespace

TEST(GifExtensions, BlocksReadBackByteForByte)
{
    // Graphic control with size 5 and a non-zero terminator, plain text, a
    // comment, the looping block with a buffer hint, unknown application data.
    const std::string Blocks = ByteString({0x21, 0xF9, 5, 0x0F, 0x34, 0x12, 7, 9}) +
                               ByteString({0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 40, 0, 8, 16, 1, 0, 5}) + "Hello" +
                               ByteString({0}) + ByteString({0x21, 0xFE, 3}) + "abc" + ByteString({2}) + "de" + ByteString({0}) +
                               ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({3, 1, 0x10, 0x27, 5, 2, 1, 2, 3, 4, 0}) +
                               ByteString({0x21, 0xFF, 11}) + "XMP DataXMP" + ByteString({2, 'h', 'i', 1, 0, 0});
    TTestImage Image;
    TTestFrame Frame(&Image);
    int64_t End = 0;
    EXPECT_TRUE(ReadExtensions(Image, Frame, Blocks + ",", &End).isEmpty());
    EXPECT_EQ(End, int64_t(Blocks.size())); // left at the image separator
    ASSERT_EQ(Frame.Extensions.ItemCount(), 5);

    auto *Control = BlockAt<TGIFGraphicControlExtension>(Frame, 0);
    ASSERT_TRUE(Control);
    EXPECT_EQ(Frame.ControlBlock(), Control);
    EXPECT_TRUE(Frame.IsTransparent());
    EXPECT_EQ(Control->DisposalMethod(), 3);
    EXPECT_TRUE(Control->NeedsUserInput());
    EXPECT_EQ(Control->GetDelayTime(), 0x1234);
    EXPECT_EQ(Control->TransparentIndex(), 7);

    auto *Text = BlockAt<TGIFTextExtension>(Frame, 1);
    ASSERT_TRUE(Text);
    EXPECT_EQ(Text->TextLines.Count(), 1);
    EXPECT_EQ(Text->TextLines[0], "Hello");
    auto *Comment = BlockAt<TGIFCommentExtension>(Frame, 2);
    ASSERT_TRUE(Comment);
    EXPECT_EQ(Comment->CommentLines.Count(), 2);
    EXPECT_EQ(Comment->CommentLines[1], "de");
    auto *Loop = BlockAt<TGIFAppExtNSLoop>(Frame, 3);
    ASSERT_TRUE(Loop);
    EXPECT_EQ(Loop->LoopCount, 10000);
    EXPECT_EQ(Loop->BufferHint, 0x04030201u);
    auto *Unknown = BlockAt<TGIFUnknownAppExtension>(Frame, 4);
    ASSERT_TRUE(Unknown);
    ASSERT_EQ(Unknown->DataBlocks.size(), 2u);
    EXPECT_EQ(Unknown->DataBlocks[0].BlockSize, 2);
    EXPECT_EQ(Unknown->DataBlocks[1].BlockBytes, std::vector<uint8_t>{0});

    EXPECT_EQ(WriteExtensions(Frame), Blocks);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(Frame.Extensions.ExtensionAt(I)->RequiredVersion(), gv89a);
}

TEST(GifExtensions, ApplicationBlockSizesAndIdentifications)
{
    struct TCase {
        const char *Name;
        std::string In;
        std::string Out;
        bool Looping;
        int LoopCount;
    };
    const TCase Cases[] = {
        {"other application's looping block", ByteString({0x21, 0xFF, 11}) + "ANIMEXTS1.0" + ByteString({3, 1, 2, 0, 0}),
         ByteString({0x21, 0xFF, 11}) + "ANIMEXTS1.0" + ByteString({3, 1, 2, 0, 0}), true, 2},
        {"unknown sub-block identifier skipped", ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({4, 3, 9, 9, 9, 0}),
         ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({3, 1, 0, 0, 0}), true, 0},
        {"long looping sub-block", ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({5, 1, 4, 0, 8, 8, 0}),
         ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({3, 1, 4, 0, 0}), true, 4},
        {"size 10 written back with 11", ByteString({0x21, 0xFF, 10}) + "ABCDEFGH12" + ByteString({1, 'x', 0}),
         ByteString({0x21, 0xFF, 11}) + "ABCDEFGH12" + ByteString({0, 1, 'x', 0}), false, 0},
        {"size 12 keeps 11 bytes", ByteString({0x21, 0xFF, 12}) + "NETSCAPE2.0!" + ByteString({3, 1, 7, 0, 0}),
         ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({3, 1, 7, 0, 0}), false, 0},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestImage Image;
        TTestFrame Frame(&Image);
        EXPECT_TRUE(ReadExtensions(Image, Frame, C.In + ";").isEmpty());
        ASSERT_EQ(Frame.Extensions.ItemCount(), 1);
        auto *Loop = BlockAt<TGIFAppExtNSLoop>(Frame, 0);
        EXPECT_EQ(Loop != nullptr, C.Looping);
        if (Loop) {
            EXPECT_EQ(Loop->LoopCount, C.LoopCount);
        }
        EXPECT_EQ(WriteExtensions(Frame), C.Out);
    }
}

TEST(GifExtensions, NewBlocksWriteTheirDefaults)
{
    TTestImage Image;
    TTestFrame Frame(&Image);
    auto *Loop = new TGIFAppExtNSLoop(&Frame);
    Frame.Extensions.AppendItem(Loop);
    Loop->LoopCount = 5;
    auto *Control = new TGIFGraphicControlExtension(&Frame);
    Frame.Extensions.AppendItem(Control);
    Control->SetDelayTime(50);
    Control->SetDisposalMethod(9); // only the low 3 bits reach the field
    EXPECT_EQ(Control->DisposalMethod(), 1);
    Control->SetDisposalMethod(2);
    auto *Text = new TGIFTextExtension(&Frame);
    Frame.Extensions.AppendItem(Text);
    EXPECT_EQ(WriteExtensions(Frame), NetscapeLoop + ByteString({0x21, 0xF9, 4, 0x08, 50, 0, 0, 0}) +
                                          ByteString({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GifExtensions, CommentLinesLongerThanABlockComeBackSplit)
{
    TTestImage Image;
    TTestFrame Frame(&Image);
    auto *Comment = new TGIFCommentExtension(&Frame);
    Frame.Extensions.AppendItem(Comment);
    Comment->CommentLines.Add(AnsiString(300, 'c'));
    Comment->CommentLines.Add("");
    Comment->CommentLines.Add("\xC4\xE3\xBA\xC3"); // GBK bytes pass unchanged
    const std::string Written = WriteExtensions(Frame);
    EXPECT_EQ(Written.size(), 2 + 1 + 255 + 1 + 45 + 1 + 4 + 1u);

    TTestFrame Back(&Image);
    ReadExtensions(Image, Back, Written);
    auto *Read = BlockAt<TGIFCommentExtension>(Back, 0);
    ASSERT_TRUE(Read);
    ASSERT_EQ(Read->CommentLines.Count(), 3);
    EXPECT_EQ(Read->CommentLines[0], AnsiString(255, 'c'));
    EXPECT_EQ(Read->CommentLines[1], AnsiString(45, 'c'));
    EXPECT_EQ(Read->CommentLines[2], "\xC4\xE3\xBA\xC3");

    // A line ends at a zero byte inside its block; the end of the stream ends the list.
    TTestFrame Cut(&Image);
    ReadExtensions(Image, Cut, ByteString({0x21, 0xFE, 4, 'a', 0, 'b', 'c', 2, 'x', 'y'}));
    auto *CutComment = BlockAt<TGIFCommentExtension>(Cut, 0);
    ASSERT_TRUE(CutComment);
    ASSERT_EQ(CutComment->CommentLines.Count(), 2);
    EXPECT_EQ(CutComment->CommentLines[0], "a");
    EXPECT_EQ(CutComment->CommentLines[1], "xy");
}

TEST(GifExtensions, ControlBlockFollowsItsFrame)
{
    TTestImage Image;
    TTestFrame Frame(&Image);
    Frame.SetBounds(0, 0, 2, 2);
    auto *First = new TGIFGraphicControlExtension(&Frame);
    Frame.Extensions.AppendItem(First);
    auto *Second = new TGIFGraphicControlExtension(&Frame);
    Frame.Extensions.AppendItem(Second);
    EXPECT_EQ(Frame.ControlBlock(), First);

    First->SetTransparencyFlag(true);
    EXPECT_TRUE(Frame.IsTransparent());
    First->SetTransparencyFlag(false);
    EXPECT_FALSE(Frame.IsTransparent());

    // Without any colour table any index is kept.
    First->SetTransparentIndexChecked(9);
    EXPECT_EQ(First->TransparentIndex(), 9);
    // Against an active table of 8 entries, 9 warns and stores 0.
    for (int I = 0; I < 8; ++I)
        Frame.Local.AddColor(RGB(I, I, I));
    Image.Warnings.clear();
    First->SetTransparentIndexChecked(9);
    EXPECT_EQ(First->TransparentIndex(), 0);
    EXPECT_EQ(Image.Warnings, QStringList{"Invalid color index"});

    First->SetTransparentRGB(RGB(1, 2, 3));
    EXPECT_EQ(First->TransparentIndex(), 8);
    EXPECT_EQ(First->TransparentRGB(), RGB(1, 2, 3));
    First->SetTransparentRGB(RGB(4, 4, 4));
    EXPECT_EQ(First->TransparentIndex(), 4);

    // Freeing the frame's own transparent block clears flag and reference and
    // takes it out of the list.
    First->SetTransparencyFlag(true);
    delete First;
    EXPECT_FALSE(Frame.IsTransparent());
    EXPECT_EQ(Frame.ControlBlock(), nullptr);
    ASSERT_EQ(Frame.Extensions.ItemCount(), 1);
    EXPECT_EQ(Frame.Extensions.ExtensionAt(0), Second);
}

TEST(GifExtensions, DamagedBlocks)
{
    struct TCase {
        const char *Name;
        std::string In;
        const char *Error;   // exception text, or null
        const char *Warning; // warning text, or null
        int Blocks;          // blocks read when no exception
    };
    const TCase Cases[] = {
        {"unknown label", ByteString({0x21, 0x77, 0}), "Unknown extension type", nullptr, 0},
        {"stray byte ends the list", ByteString({0x21, 0xFE, 0, 0x99}), nullptr, "Invalid extension introducer", 1},
        {"short control block", ByteString({0x21, 0xF9, 4, 1, 0}), nullptr, "Premature end of data", 1},
        {"application size 9", ByteString({0x21, 0xFF, 9}) + "123456789" + ByteString({0}),
         "Unsupported Application Extension block size", nullptr, 0},
        {"looping sub-block too short", ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({2, 1, 0, 0}),
         "Invalid GIF data", nullptr, 0},
        {"buffer sub-block too short", ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({4, 2, 0, 0, 0, 0}),
         "Invalid GIF data", nullptr, 0},
        {"identification cut short", ByteString({0x21, 0xFF, 11}) + "NETSC", "Premature end of data", nullptr, 0},
        {"text header cut short", ByteString({0x21, 0x01, 12, 0, 0}), "Premature end of data", nullptr, 0},
        {"data sub-block cut short", ByteString({0x21, 0xFF, 11}) + "XMP DataXMP" + ByteString({9, 1, 2}),
         "Premature end of data", nullptr, 0},
        {"looping sub-block surplus cut short", ByteString({0x21, 0xFF, 11}) + "NETSCAPE2.0" + ByteString({9, 1, 2, 0}),
         "Premature end of data", nullptr, 0},
        {"comment sub-block cut short", ByteString({0x21, 0xFE, 10, 'a'}), "Premature end of data", nullptr, 0},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestImage Image;
        TTestFrame Frame(&Image);
        if (C.Error) {
            ExpectGifError([&] { ReadExtensions(Image, Frame, C.In); }, C.Error);
            EXPECT_EQ(Frame.Extensions.ItemCount(), 0);
            EXPECT_EQ(Frame.ControlBlock(), nullptr);
        } else {
            int64_t End = 0;
            QStringList Warnings = ReadExtensions(Image, Frame, C.In, &End);
            EXPECT_EQ(Warnings, QStringList{QString::fromLatin1(C.Warning)});
            EXPECT_EQ(Frame.Extensions.ItemCount(), C.Blocks);
        }
    }

    // A short control block keeps the bytes that came and leaves the frame's flag alone.
    TTestImage Image;
    TTestFrame Frame(&Image);
    ReadExtensions(Image, Frame, ByteString({0x21, 0xF9, 4, 1}));
    auto *Control = BlockAt<TGIFGraphicControlExtension>(Frame, 0);
    ASSERT_TRUE(Control);
    EXPECT_TRUE(Control->HasTransparencyFlag());
    EXPECT_FALSE(Frame.IsTransparent());

    // An instance checks introducer and label itself.
    TMemoryStream In;
    LoadBytes(In, ByteString({0x21, 0xFE, 0}));
    TGIFGraphicControlExtension Wrong(&Frame);
    ExpectGifError([&] { Wrong.LoadFromStream(In); },
                   "Internal error: Extension Instance does not match Extension Label");
    LoadBytes(In, ByteString({0x2C, 0xF9, 0}));
    ExpectGifError([&] { Wrong.LoadFromStream(In); }, "Invalid extension introducer");
}

TEST(GifExtensions, ClassChoiceLeavesTheStreamWhereItWas)
{
    struct TCase {
        std::string Block;
        const TGIFExtensionClass *Class;
    };
    const TCase Cases[] = {
        {ByteString({0xF9, 4, 0, 0, 0, 0, 0}), &TGIFGraphicControlExtension::ClassInfo},
        {ByteString({0x01, 12}), &TGIFTextExtension::ClassInfo},
        {ByteString({0xFE, 0}), &TGIFCommentExtension::ClassInfo},
        {ByteString({0xFF, 11}) + "NETSCAPE2.0", &TGIFAppExtNSLoop::ClassInfo},
        {ByteString({0xFF, 11}) + "SOMEBODY1.0", &TGIFUnknownAppExtension::ClassInfo},
        {ByteString({0xFF, 10}) + "0123456789", &TGIFUnknownAppExtension::ClassInfo},
        {ByteString({0xFF, 10}) + "0123", nullptr},
        {ByteString({0xFF, 3}) + "abc", &TGIFUnknownAppExtension::ClassInfo},
        {ByteString({0x55}), nullptr},
        {std::string(), nullptr},
    };
    for (const TCase &C : Cases) {
        TMemoryStream In;
        LoadBytes(In, C.Block);
        EXPECT_EQ(TGIFExtension::ClassForStream(In), C.Class) << testing::PrintToString(C.Block);
        EXPECT_EQ(In.GetPosition(), 0);
    }
}
