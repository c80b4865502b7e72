// Material packages and descriptions: writing, reading back, damaged packages.
#include "decorate/uPluginEncrypt.h"
#include "frame_fixtures.h"

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Random.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace decorate_test_plugin_package {

namespace {

QByteArray ReadBytes(const QString &File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return QByteArray();
    return F.readAll();
}

void WriteBytes(const QString &File, const QByteArray &Bytes)
{
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// A one-colour picture file; the colour tells the pictures apart after decoding.
void MakePicture(const QString &File, QRgb Colour, int W = 8, int H = 6)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Colour);
    ASSERT_TRUE(Image.save(File)) << File.toStdString();
}

QRgb CentreColour(const TBitmap &Bitmap)
{
    return Bitmap.ToQImage().pixel(Bitmap.Width() / 2, Bitmap.Height() / 2) & 0xFFFFFF;
}

void WriteIni(const QString &File, const std::string &Text)
{
    WriteBytes(File, QByteArray::fromStdString(Text));
}

constexpr QRgb Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Grey = 0x808080, Yellow = 0xFFFF00;

// A card with three pictures, its description and pictures in src/, its key positive
// so that its file names are stored scrambled.
class PluginPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Src = Dir.filePath("src");
        Out = Dir.filePath("out");
        QDir().mkpath(Src);
        QDir().mkpath(Out);
        MakePicture(Src + "/card.png", Red, 12, 10);
        MakePicture(Src + "/mask1.png", Green);
        MakePicture(Src + "/mask2.bmp", Blue);
        MakePicture(Src + "/mask3.png", Grey);
    }

    // Name is GBK; values with a key are scrambled as a description stores them.
    QString MakeCard(const AnsiString &Mask2 = "mask2.bmp", int32_t Key = 4711)
    {
        const QString Ini = Src + "/card.ini";
        auto V = [&](const AnsiString &Text) { return ScramblePluginValue(Text, Key); };
        WriteIni(Ini, "[Title]\r\nKey=" + std::to_string(Key) + "\r\nName=" + WideToAnsi(QStringLiteral("生日贺卡")) +
                          "\r\nAuthor=Lin\r\nVersion=1.2\r\n[Main]\r\nFile=" + V("card.png") +
                          "\r\nFileMask=" + V("mask1.png") + "\r\nFileMask2=" + V(Mask2) +
                          "\r\nFileMask3=" + V("mask3.png") + "\r\nPicNum=3\r\nPicRect=10,20,30,40\r\n"
                          "Title=" + V("Happy") + "\r\n");
        return Ini;
    }

    bool Pack(const QString &Ini, int32_t Kind, const QString &Package, int32_t Seed = 99)
    {
        return frametest::PackMaterial(Ini, Kind, Package, Seed);
    }

    QTemporaryDir Dir;
    QString Src, Out;
};

TEST_F(PluginPackage, WriterReaderWriterRoundTripIsByteForByte)
{
    const QString P1 = Out + "/card.ovpet";
    ASSERT_TRUE(Pack(MakeCard(), pkCard, P1));

    TPluginEncrypt Reader(P1, 1);
    ASSERT_TRUE(Reader.IsPackage());
    ASSERT_TRUE(Reader.ReadHeader());
    EXPECT_EQ(Reader.Kind, pkCard);
    EXPECT_EQ(Reader.Key, 4711);
    EXPECT_EQ(AnsiToWide(Reader.Name), QStringLiteral("生日贺卡"));
    EXPECT_EQ(Reader.Author, "Lin");
    EXPECT_EQ(Reader.Version, "1.2");
    EXPECT_EQ(Reader.ReadString("file", ""), "card.png");
    EXPECT_EQ(Reader.ReadString("Title", ""), "Happy");
    EXPECT_EQ(Reader.ReadInteger("PicNum", 1), 3);

    // The same fields written again give the same bytes (the pictures are named by
    // path, since a package reader knows only entry names).
    TPluginEncrypt Description(Src + "/card.ini", 1);
    Description.Kind = pkCard;
    ASSERT_TRUE(Description.ReadHeader());
    const QString P2 = Out + "/again.ovpet";
    TPluginEncrypt Writer(P2, 1);
    Writer.AssignDescription(Reader);
    Writer.MainFile = Description.MainFile;
    Writer.MaskFile = Description.MaskFile;
    Writer.DescriptionFolder = Description.DescriptionFolder;
    SetRandSeed(99);
    ASSERT_TRUE(Writer.WritePackage());
    const QByteArray First = ReadBytes(P1);
    EXPECT_GT(First.size(), 100);
    EXPECT_EQ(First, ReadBytes(P2));

    // Entries in order, named by a running number from 2 and the source's extension;
    // the masks of pictures 2 and 3 were found beside the description, not the package.
    qsizetype Last = -1;
    for (const char *EntryName : {"2.png", "3.png", "4.bmp", "5.png"}) {
        const qsizetype At = First.indexOf(EntryName);
        EXPECT_GT(At, Last) << EntryName;
        Last = At;
    }
    TBitmap Bitmap;
    const QRgb Colours[] = {Red, Green, Blue, Grey};
    for (int Entry = 1; Entry <= 4; ++Entry) {
        ASSERT_TRUE(Reader.LoadPicture(&Bitmap, Entry)) << Entry;
        EXPECT_EQ(CentreColour(Bitmap), Colours[Entry - 1]) << Entry;
    }
    EXPECT_EQ(Bitmap.Width(), 8);
    EXPECT_FALSE(Reader.LoadPicture(&Bitmap, 5));
    EXPECT_TRUE(Bitmap.Empty());
}

TEST_F(PluginPackage, LoadPicturesFollowsTheHeader)
{
    const QString P = Out + "/card.ovpet";
    ASSERT_TRUE(Pack(MakeCard(), pkCard, P));
    TPluginEncrypt Reader(P, 1);
    TBitmap Picture, Mask;
    ASSERT_TRUE(Reader.ReadAll(&Picture, &Mask));
    EXPECT_EQ(Reader.MainFile, QStringLiteral("2.png"));
    EXPECT_EQ(CentreColour(Picture), Red);
    // A package names no mask after its header: masks come by entry number.
    EXPECT_TRUE(Mask.Empty());
    EXPECT_FALSE(Reader.LoadMask(&Mask));
}

TEST_F(PluginPackage, EmptyMaskEntriesKeepLaterEntriesInPlace)
{
    const QString P = Out + "/card.ovpet";
    ASSERT_TRUE(Pack(MakeCard(""), pkCard, P));
    const QByteArray Bytes = ReadBytes(P);
    EXPECT_GE(Bytes.indexOf("4.png"), 0) << "the empty entry does not advance the number";
    EXPECT_LT(Bytes.indexOf("5."), 0);

    TPluginEncrypt Reader(P, 1);
    ASSERT_TRUE(Reader.ReadHeader());
    TBitmap Bitmap;
    MakePicture(Src + "/x.png", Yellow);
    EXPECT_FALSE(Reader.LoadPicture(&Bitmap, 3));
    EXPECT_TRUE(Bitmap.Empty());
    ASSERT_TRUE(Reader.LoadPicture(&Bitmap, 4));
    EXPECT_EQ(CentreColour(Bitmap), Grey);

    // A frame without a mask: entry 2 is empty.
    WriteIni(Src + "/frame.ini", "[Title]\r\nName=F\r\n[Main]\r\nFile=card.png\r\n");
    const QString Frame = Out + "/frame.ovpet";
    ASSERT_TRUE(Pack(Src + "/frame.ini", pkPhotoFrame, Frame));
    TPluginEncrypt FrameReader(Frame, 1);
    ASSERT_TRUE(FrameReader.ReadHeader());
    EXPECT_TRUE(FrameReader.LoadPicture(&Bitmap, 1));
    EXPECT_FALSE(FrameReader.LoadPicture(&Bitmap, 2));
    EXPECT_TRUE(Bitmap.Empty());
}

TEST_F(PluginPackage, WriterNeverReplacesAFileAndNeverLeavesHalfAPackage)
{
    const QString Ini = MakeCard();
    const QString Taken = Out + "/taken.ovpet";
    WriteBytes(Taken, "keep me");
    EXPECT_FALSE(Pack(Ini, pkCard, Taken));
    EXPECT_EQ(ReadBytes(Taken), QByteArray("keep me"));

    // An empty file is the writer's way in.
    const QString Empty = Out + "/empty.ovpet";
    WriteBytes(Empty, QByteArray());
    EXPECT_TRUE(Pack(Ini, pkCard, Empty));
    EXPECT_GT(QFileInfo(Empty).size(), 0);

    // No main picture: false, and no file.
    QFile::remove(Src + "/card.png");
    const QString Missing = Out + "/missing.ovpet";
    EXPECT_FALSE(Pack(Ini, pkCard, Missing));
    EXPECT_FALSE(QFileInfo::exists(Missing));
    EXPECT_EQ(QDir(Out).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(PluginPackage, NameAndAuthorSurviveTheirScramble)
{
    // Bytes that the running XOR turns into NUL, NUL itself, and a cut at 30 bytes
    // that must not split a two-byte character.
    AnsiString AllBytes;
    for (int I = 1; I < 30; ++I)
        AllBytes += char(I * 37 % 256);
    const AnsiString Chinese = WideToAnsi(QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));
    ASSERT_EQ(Chinese.size(), 30u);
    struct Case {
        AnsiString Name, Expected;
    } Cases[] = {
        {AllBytes, AllBytes},
        {AnsiString("A\0B", 3), AnsiString("A\0B", 3)},
        {"x" + Chinese, "x" + Chinese.substr(0, 28)},
        {AnsiString(40, 'n'), AnsiString(30, 'n')},
        {"", ""},
    };
    MakePicture(Src + "/p.png", Red);
    int N = 0;
    for (const Case &C : Cases) {
        const QString P = Out + QString("/t%1.ovpet").arg(N++);
        TPluginEncrypt Writer(P, 1);
        Writer.Kind = pkTornEdge;
        Writer.Name = C.Name;
        Writer.Author = C.Name;
        Writer.MainFile = Src + "/p.png";
        ASSERT_TRUE(Writer.WritePackage());
        TPluginEncrypt Reader(P, 1);
        ASSERT_TRUE(Reader.ReadHeader());
        EXPECT_EQ(Reader.Name, C.Expected) << N;
        EXPECT_EQ(Reader.Author, C.Expected) << N;
        EXPECT_EQ(Reader.Kind, pkTornEdge);
    }
}

// Damaged packages, made from a good one: every one is refused.
TEST_F(PluginPackage, DamagedPackagesAreRefused)
{
    WriteIni(Src + "/frame.ini", "[Title]\r\nName=Frame\r\nAuthor=A\r\n[Main]\r\nFile=card.png\r\nMaskFile=mask1.png\r\n");
    const QString Good = Out + "/good.ovpet";
    ASSERT_TRUE(Pack(Src + "/frame.ini", pkPhotoFrame, Good));
    const QByteArray Bytes = ReadBytes(Good);
    int64_t HeaderEnd;
    {
        TPluginEncrypt Reader(Good, 1);
        ASSERT_TRUE(Reader.ReadHeader());
        HeaderEnd = Reader.DataPosition;
    }
    ASSERT_GT(HeaderEnd, 30);

    auto Patched = [&](int At, uint32_t Stored) {
        QByteArray B = Bytes;
        for (int I = 0; I < 4; ++I)
            B[At + I] = char(Stored >> (8 * I));
        return B;
    };
    auto StoredAt = [&](int At) {
        uint32_t V = 0;
        for (int I = 0; I < 4; ++I)
            V |= uint32_t(uint8_t(Bytes[At + I])) << (8 * I);
        return V;
    };
    const int NameLength = 4 + 10 + 4 + 4;
    const int VersionLength = NameLength + 4 + 5 + 4 + 1; // name "Frame", author "A"
    const uint32_t Name255 = StoredAt(NameLength) - 5 + 255; // "Frame" has 5 bytes
    QByteArray Lower = Bytes;
    Lower[4] = 'o';

    struct Case {
        const char *What;
        QByteArray Data;
    };
    std::vector<Case> Cases = {
        {"empty", QByteArray()},
        {"header text in other letter case", Lower},
        {"magic length huge", Patched(0, 0x7FFFFFFF)},
        {"magic length short", Patched(0, StoredAt(0) - 1)},
        {"name longer than 255", Patched(NameLength, Name255 + 1)},
        {"name length huge", Patched(NameLength, 0x7FFFFFFF)},
        {"name length at the top of the range", Patched(NameLength, 0x80000000u - 1)},
        {"version length huge", Patched(VersionLength, 0x7FFFFFFF)},
        {"lines length huge", Patched(VersionLength + 4, 0x7FFFFFFF)},
        {"lines length one past the file", Patched(VersionLength + 4, StoredAt(VersionLength + 4) + Bytes.size())},
    };
    // Cut anywhere inside the header.
    for (int64_t Cut = 1; Cut < HeaderEnd; ++Cut)
        Cases.push_back({"cut inside the header", Bytes.left(Cut)});

    int N = 0;
    for (const Case &C : Cases) {
        const QString P = Out + QString("/bad%1.ovpet").arg(N++);
        WriteBytes(P, C.Data);
        TPluginEncrypt Reader(P, 1);
        EXPECT_FALSE(Reader.ReadHeader()) << C.What << " (" << C.Data.size() << " bytes)";
        TBitmap Bitmap;
        EXPECT_FALSE(Reader.ReadAll(&Bitmap, nullptr)) << C.What;
    }
    // A name of exactly 255 bytes is taken when the bytes are there.
    {
        QByteArray B = Patched(NameLength, Name255);
        B.insert(NameLength + 4 + 5, QByteArray(250, 'z'));
        const QString P = Out + "/name255.ovpet";
        WriteBytes(P, B);
        TPluginEncrypt Reader(P, 1);
        ASSERT_TRUE(Reader.ReadHeader());
        EXPECT_EQ(Reader.Name.size(), 255u);
    }

    // Damage after the header: the header reads, the pictures do not.
    const int MainSize = int(HeaderEnd) + 4 + 5; // entry name "2.png"
    struct PictureCase {
        const char *What;
        QByteArray Data;
        int Entry;
    } PictureCases[] = {
        {"picture cut short", Bytes.left(MainSize + 20), 1},
        {"picture size huge", Patched(MainSize, 0x7FFFFFFF), 1},
        {"entry name length huge", Patched(int(HeaderEnd), 0x7FFFFFFF), 1},
        {"entry number 0", Bytes, 0},
        {"entry number negative", Bytes, -3},
        {"entry number past the end", Bytes, 1000},
        {"entry number at the top of the range", Bytes, INT32_MAX},
    };
    for (const PictureCase &C : PictureCases) {
        const QString P = Out + QString("/badpic%1.ovpet").arg(N++);
        WriteBytes(P, C.Data);
        TPluginEncrypt Reader(P, 1);
        ASSERT_TRUE(Reader.ReadHeader()) << C.What;
        TBitmap Bitmap;
        EXPECT_FALSE(Reader.LoadPicture(&Bitmap, C.Entry)) << C.What;
        EXPECT_TRUE(Bitmap.Empty()) << C.What;
    }
    // A picture that does not decode still counts as read; its bitmap stays empty.
    {
        QByteArray B = Bytes;
        for (int I = MainSize + 4; I < MainSize + 40; ++I)
            B[I] = 'x';
        const QString P = Out + "/undecodable.ovpet";
        WriteBytes(P, B);
        TPluginEncrypt Reader(P, 1);
        ASSERT_TRUE(Reader.ReadHeader());
        TBitmap Bitmap;
        EXPECT_TRUE(Reader.LoadPicture(&Bitmap, 1));
        EXPECT_TRUE(Bitmap.Empty());
        ASSERT_TRUE(Reader.LoadPicture(&Bitmap, 2));
        EXPECT_EQ(CentreColour(Bitmap), Green);
    }
}

TEST_F(PluginPackage, ReadingChangesNothingAndCreatesNothing)
{
    const QString P = Out + "/card.ovpet";
    ASSERT_TRUE(Pack(MakeCard(), pkCard, P));
    const QByteArray Before = ReadBytes(P);
    const QDateTime Modified = QFileInfo(P).lastModified();
    QFile::setPermissions(P, QFileDevice::ReadOwner);
    {
        SetRandSeed(1234);
        TPluginEncrypt Reader(P, 1);
        EXPECT_EQ(RandSeed(), 1234) << "a reader leaves the program's generator alone";
        TBitmap Picture, Mask;
        ASSERT_TRUE(Reader.ReadAll(&Picture, &Mask));
        EXPECT_TRUE(Reader.LoadPicture(&Mask, 2, 4, 4));
        EXPECT_FALSE(Reader.WritePackage());
    }
    EXPECT_EQ(ReadBytes(P), Before);
    EXPECT_EQ(QFileInfo(P).lastModified(), Modified);

    for (const char *Missing : {"/none.ovpet", "/none.ini"}) {
        TPluginEncrypt Reader(Out + Missing, 1);
        Reader.Kind = pkPhotoFrame;
        EXPECT_FALSE(Reader.IsPackage());
        EXPECT_FALSE(Reader.ReadHeader());
        EXPECT_FALSE(QFileInfo::exists(Out + Missing)) << Missing;
    }
}

TEST_F(PluginPackage, WidthHintReducesLargePictures)
{
    QImage Image(640, 480, QImage::Format_RGB32);
    Image.fill(Blue);
    ASSERT_TRUE(Image.save(Src + "/big.jpg"));
    WriteIni(Src + "/big.ini", "[Title]\r\nName=Big\r\n[Main]\r\nFile=big.jpg\r\n");
    const QString P = Out + "/big.ovpet";
    ASSERT_TRUE(Pack(Src + "/big.ini", pkTornEdge, P));
    TPluginEncrypt Reader(P, 1);
    ASSERT_TRUE(Reader.ReadHeader());
    TBitmap Bitmap;
    ASSERT_TRUE(Reader.LoadPicture(&Bitmap, 1));
    EXPECT_EQ(Bitmap.Width(), 640);
    ASSERT_TRUE(Reader.LoadPicture(&Bitmap, 1, 60, 80));
    EXPECT_LT(Bitmap.Width(), 640);
    EXPECT_GE(Bitmap.Width(), 80);
}

// ---- values ----

TEST(PluginValues, ScrambledValuesKeepTheirEnds)
{
    TPluginEncrypt Plugin("unused.ovpet", 1);
    const AnsiString Plain = "frames/gold.png";
    const AnsiString Stored = ScramblePluginValue(Plain, 321);
    ASSERT_EQ(Stored.size(), Plain.size());
    EXPECT_NE(Stored, Plain);
    EXPECT_EQ(Stored.front(), Plain.front());
    EXPECT_EQ(Stored.back(), Plain.back());
    Plugin.SetLinesText("File=  " + Stored + " \r\nPair=1,2\r\nNum=" + ScramblePluginValue("42", 321) +
                        "\r\nOne=x\r\nMonth1Left=7\r\n");
    Plugin.Key = 321;
    EXPECT_EQ(Plugin.ReadString("FILE", "d"), Plain);
    EXPECT_EQ(Plugin.ReadString("One", "d"), "x");
    EXPECT_EQ(Plugin.ReadInteger("Num", -1), 42);
    EXPECT_EQ(Plugin.ReadPrefixedInteger("Month1", "Left", 0), 7);
    EXPECT_EQ(Plugin.ReadString("Missing", "d"), "d");
    Plugin.Key = 0;
    EXPECT_EQ(Plugin.ReadString("File", "d"), Stored);
    EXPECT_EQ(Plugin.ReadString("Pair", "d"), "1,2");
    // Keys beyond 16 bits still scramble and unscramble.
    for (int32_t Key : {65536, 131072, INT32_MAX})
        EXPECT_EQ(UnscramblePluginValue(ScramblePluginValue(Plain, Key), Key), Plain) << Key;
    EXPECT_EQ(UnscramblePluginValue(Stored, -5), Stored);
}

TEST(PluginValues, ReadBoolTable)
{
    TPluginEncrypt Plugin("unused.ovpet", 1);
    Plugin.SetLinesText("Zero=0\r\nOne=1\r\nLow=-150\r\nEdge=-99\r\nText=yes\r\nHundred=-100\r\n");
    struct Case {
        const char *Key;
        bool Default, Expected;
    } Cases[] = {
        {"Zero", true, false}, {"One", false, true},     {"Low", false, true},      {"Edge", true, false},
        {"Text", true, true},  {"Text", false, false},   {"Missing", true, true},   {"Missing", false, false},
        {"Hundred", true, true},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(Plugin.ReadBool(C.Key, C.Default), C.Expected) << C.Key << " " << C.Default;
}

// ---- descriptions ----

class PluginDescription : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Write(const char *Name, const std::string &Text)
    {
        const QString File = Dir.filePath(Name);
        WriteIni(File, Text);
        return File;
    }
    QTemporaryDir Dir;
};

TEST_F(PluginDescription, KindDecidesWhatIsRead)
{
    const QString Ini = Write("d.ini", "[Title]\r\nKey=0\r\nName=N\r\n[Main]\r\nFile=sub\\pic.png\r\n"
                                       "MaskFile=m.png\r\nFileMask=fm.png\r\nFileMask3=fm3.png\r\n"
                                       "[Mask]\r\nName=MaskName\r\nFile=mask.png\r\nbMaskBorder=1\r\n");
    const QString Folder = QFileInfo(Ini).absolutePath();
    struct Case {
        int32_t Kind, MaskIndex;
        bool Ok;
        QString Main, Mask;
        AnsiString Name;
    } Cases[] = {
        {-1, 1, false, "", "", ""},
        {6, 1, false, "", "", ""},
        {pkPhotoFrame, 1, true, Folder + "/sub/pic.png", Folder + "/m.png", "N"},
        {pkBigHeadFrame, 3, true, Folder + "/sub/pic.png", Folder + "/m.png", "N"},
        {pkTornEdge, 1, true, Folder + "/sub/pic.png", "", "N"},
        {pkCard, 1, true, Folder + "/sub/pic.png", Folder + "/fm.png", "N"},
        {pkCalendar, 3, true, Folder + "/sub/pic.png", Folder + "/fm3.png", "N"},
        {pkCard, 2, true, Folder + "/sub/pic.png", "", "N"},
        {pkCalendarMask, 1, true, Folder + "/mask.png", "", "MaskName"},
    };
    for (const Case &C : Cases) {
        TPluginEncrypt Plugin(Ini, C.MaskIndex);
        EXPECT_FALSE(Plugin.IsPackage());
        Plugin.Kind = C.Kind;
        ASSERT_EQ(Plugin.ReadHeader(), C.Ok) << C.Kind;
        if (!C.Ok)
            continue;
        EXPECT_EQ(Plugin.MainFile, C.Main) << C.Kind;
        EXPECT_EQ(Plugin.MaskFile, C.Mask) << C.Kind;
        EXPECT_EQ(Plugin.Name, C.Name) << C.Kind;
    }
    TPluginEncrypt Mask(Ini, 1);
    Mask.Kind = pkCalendarMask;
    ASSERT_TRUE(Mask.ReadHeader());
    EXPECT_TRUE(Mask.ReadBool("bMaskBorder", false));
    EXPECT_EQ(Mask.Lines.Count(), 3);
}

TEST_F(PluginDescription, CalendarMonthLinesFollowTheMainLines)
{
    const QString Ini = Write("cal.ini", "[Title]\r\nName=Cal\r\n[Main]\r\nFile=c.png\r\nCalMonthNum=2\r\n"
                                         "[Month1]\r\nLeftTop_Month=1,2,3,4\r\nOnlyOne=5\r\n"
                                         "[Month2]\r\nLeftTop_Month=6,7,8,9\r\n[Month3]\r\nLost=1\r\n");
    TPluginEncrypt Plugin(Ini, 1);
    Plugin.Kind = pkCalendar;
    ASSERT_TRUE(Plugin.ReadHeader());
    EXPECT_EQ(Plugin.GetLinesText(), "File=c.png\r\nCalMonthNum=2\r\nMonth1LeftTop_Month=1,2,3,4\r\n"
                                     "Month1OnlyOne=5\r\nMonth2LeftTop_Month=6,7,8,9\r\n");
    EXPECT_EQ(Plugin.ReadPrefixedString("Month1", "OnlyOne", ""), "5");
    EXPECT_EQ(Plugin.ReadPrefixedString("Month2", "OnlyOne", "none"), "none");
}

TEST_F(PluginDescription, PicturesLoadFromFilesAndMissingOnesRaise)
{
    MakePicture(Dir.filePath("p.png"), Red);
    MakePicture(Dir.filePath("m.png"), Green);
    const QString Ini = Write("f.ini", "[Title]\r\nName=F\r\n[Main]\r\nFile=p.png\r\nMaskFile=m.png\r\n");
    TPluginEncrypt Plugin(Ini, 1);
    Plugin.Kind = pkPhotoFrame;
    TBitmap Picture, Mask;
    ASSERT_TRUE(Plugin.ReadAll(&Picture, &Mask));
    EXPECT_EQ(CentreColour(Picture), Red);
    EXPECT_EQ(CentreColour(Mask), Green);
    ASSERT_TRUE(Plugin.LoadPicture(&Picture, 2));
    EXPECT_EQ(CentreColour(Picture), Green);
    TBitmap Alone;
    ASSERT_TRUE(Plugin.LoadMask(&Alone));
    EXPECT_EQ(CentreColour(Alone), Green);

    QFile::remove(Dir.filePath("p.png"));
    EXPECT_ANY_THROW(Plugin.LoadPicture(&Picture, 1));
}

} // namespace

} // namespace decorate_test_plugin_package
