// Buffered file and its C-stdio style operations: seeks inside the read
// buffer, reads past the end, open modes, line reads, refused records,
// sequence numbers, and writes mixed with position changes.
#include "codecs/rawfastfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

std::string WriteTemp(const QTemporaryDir &Dir, const char *Name, const std::string &Content)
{
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Content.data(), qint64(Content.size()));
    return Path.toStdString();
}

std::string ReadAll(const std::string &Path)
{
    QFile F(QString::fromStdString(Path));
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll().toStdString();
}

struct Table {
    TRawStdioTable T;
    Table() { RawFillStdioTable(T); }
};

std::string Counting(int N)
{
    std::string S(size_t(N), '\0');
    for (int i = 0; i < N; ++i)
        S[size_t(i)] = char(i * 7 + i / 251);
    return S;
}

} // namespace

TEST(RawFastFile, SeeksInsideTheBufferAndReadsOnFromTheRightByte)
{
    QTemporaryDir Dir;
    const std::string Data = Counting(10000);
    const std::string Path = WriteTemp(Dir, "a.bin", Data);
    Table S;
    TRawStream *F = S.T.Open(Path.c_str(), "rb");
    ASSERT_NE(F, nullptr);
    char Buf[64];
    ASSERT_EQ(S.T.Read(Buf, 1, 40, F), 40);
    ASSERT_EQ(S.T.Seek(F, -30, 1), 0);
    EXPECT_EQ(S.T.Tell(F), 10);
    EXPECT_EQ(S.T.GetC(F), uint8_t(Data[10]));
    // An absolute seek into the buffered span, then across a refill.
    ASSERT_EQ(S.T.Seek(F, 4090, 0), 0);
    ASSERT_EQ(S.T.Read(Buf, 2, 5, F), 5);
    EXPECT_EQ(std::string(Buf, 10), Data.substr(4090, 10));
    // A large read bypasses the buffer and keeps the position right.
    std::vector<char> Big(8000);
    ASSERT_EQ(S.T.Seek(F, 100, 0), 0);
    EXPECT_EQ(S.T.Read(Big.data(), 1, 8000, F), 8000);
    EXPECT_EQ(std::string(Big.data(), 8000), Data.substr(100, 8000));
    EXPECT_EQ(S.T.Tell(F), 8100);
    ASSERT_EQ(S.T.Seek(F, -4, 2), 0);
    EXPECT_EQ(S.T.Eof(F), 0);
    EXPECT_EQ(S.T.Read(Buf, 3, 2, F), 1); // 4 bytes left: one whole item of 3
    EXPECT_EQ(S.T.Eof(F), -1);
    EXPECT_EQ(S.T.GetC(F), -1);
    EXPECT_EQ(S.T.Read(Buf, 1, 4, F), 0);
    EXPECT_EQ(S.T.Seek(F, 1, 7), -1);
    EXPECT_EQ(S.T.Close(F), 0);
}

TEST(RawFastFile, OpenModes)
{
    QTemporaryDir Dir;
    const std::string Path = WriteTemp(Dir, "b.bin", "hello");
    const std::string Missing = Dir.filePath(QStringLiteral("none.bin")).toStdString();
    Table S;
    EXPECT_EQ(S.T.Open(Missing.c_str(), "rb"), nullptr);
    EXPECT_EQ(S.T.Open(Missing.c_str(), "ab"), nullptr);

    TRawStream *A = S.T.Open(Path.c_str(), "ab");
    ASSERT_NE(A, nullptr);
    ASSERT_EQ(S.T.Seek(A, 0, 0), 0); // appends go to the end regardless
    EXPECT_EQ(S.T.PutS(" world", A), 1);
    EXPECT_EQ(S.T.PutC('!', A), '!');
    EXPECT_EQ(S.T.PutS("", A), 1);
    S.T.Close(A);
    EXPECT_EQ(ReadAll(Path), "hello world!");

    TRawStream *P = S.T.Open(Path.c_str(), "a+");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(S.T.Write("?", 1, 1, P), 1);
    S.T.Close(P);
    EXPECT_EQ(ReadAll(Path), "hello world!?");

    TRawStream *W = S.T.Open(Path.c_str(), "w+b");
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(S.T.Eof(W), -1); // truncated
    EXPECT_EQ(S.T.Write("xyz", 1, 3, W), 3);
    ASSERT_EQ(S.T.Seek(W, 0, 0), 0);
    EXPECT_EQ(S.T.GetC(W), 'x');
    S.T.Close(W);
    EXPECT_EQ(ReadAll(Path), "xyz");

    TRawStream *R = S.T.Open(Path.c_str(), "r+b");
    ASSERT_NE(R, nullptr);
    ASSERT_EQ(S.T.Seek(R, 1, 0), 0);
    EXPECT_EQ(S.T.PutC('Y', R), 'Y');
    S.T.Close(R);
    EXPECT_EQ(ReadAll(Path), "xYz");
}

TEST(RawFastFile, WritesMixedWithTellAndSeekLoseNothing)
{
    Table S;
    int Error = -2;
    TRawStream Rec;
    Rec.File = new TFastFile("", Error, 0);
    Rec.Magic = RawStreamMagic;
    EXPECT_EQ(Error, 0);
    ASSERT_EQ(S.T.Write("abc", 1, 3, &Rec), 3);
    EXPECT_EQ(S.T.Tell(&Rec), 3);
    ASSERT_EQ(S.T.Seek(&Rec, 0, 1), 0);
    ASSERT_EQ(S.T.Write("def", 1, 3, &Rec), 3);
    // More than one write buffer's worth, then read everything back.
    const std::string Long = Counting(3000);
    ASSERT_EQ(S.T.Write(Long.data(), 1000, 3, &Rec), 3);
    ASSERT_EQ(S.T.Seek(&Rec, 0, 0), 0);
    std::vector<char> Back(3006);
    ASSERT_EQ(S.T.Read(Back.data(), 1, 3006, &Rec), 3006);
    EXPECT_EQ(std::string(Back.data(), 3006), "abcdef" + Long);
    delete Rec.File;
}

TEST(RawFastFile, LinesComeInPiecesWithTheLineFeedReplaced)
{
    QTemporaryDir Dir;
    const std::string Path = WriteTemp(Dir, "c.txt", "abcdefgh\nij\n\nk");
    Table S;
    TRawStream *F = S.T.Open(Path.c_str(), "r");
    ASSERT_NE(F, nullptr);
    char Buf[6];
    std::vector<std::string> Lines;
    while (S.T.GetS(Buf, 6, F))
        Lines.emplace_back(Buf);
    EXPECT_EQ(Lines, (std::vector<std::string>{"abcde", "fgh", "ij", "", "k"}));
    S.T.Close(F);
}

TEST(RawFastFile, RecordsWithoutTheMagicAreRefused)
{
    Table S;
    int Error = 0;
    TFastFile File("", Error, 0);
    TRawStream Bad;
    Bad.File = &File;
    Bad.Magic = 0x6968;
    char Buf[8] = "x";
    EXPECT_EQ(S.T.FileNo(&Bad), -1);
    EXPECT_EQ(S.T.GetS(Buf, 8, &Bad), Buf);
    EXPECT_EQ(Buf[0], 0);
    EXPECT_EQ(S.T.Close(&Bad), 0);
    EXPECT_EQ(S.T.Tell(&Bad), -1);
    EXPECT_EQ(S.T.Read(Buf, 1, 1, &Bad), -1);
    EXPECT_EQ(S.T.GetC(&Bad), -1);
    EXPECT_EQ(S.T.Write(Buf, 1, 1, &Bad), -1);
    EXPECT_EQ(S.T.PutC('a', &Bad), -1);
    EXPECT_EQ(S.T.PutS("a", &Bad), -1);
    EXPECT_EQ(S.T.Eof(&Bad), -1);
    EXPECT_EQ(S.T.Seek(&Bad, 0, 0), -1);
    EXPECT_EQ(S.T.FileNo(nullptr), -1);
    EXPECT_EQ(File.GetSize(), 0); // nothing was written through the bad record
}

TEST(RawFastFile, SequenceNumbersWrapBackToTen)
{
    int Error = 0;
    TFastFile::SetNextSequence(INT32_MAX);
    TFastFile A("", Error, 0);
    TFastFile B("", Error, 0);
    TFastFile C("", Error, 0);
    EXPECT_EQ(A.Sequence(), INT32_MAX);
    EXPECT_EQ(B.Sequence(), 10);
    EXPECT_EQ(C.Sequence(), 11);
    Table S;
    TRawStream Rec;
    Rec.File = &C;
    Rec.Magic = RawStreamMagic;
    EXPECT_EQ(S.T.FileNo(&Rec), 11);
}

TEST(RawFastFile, AMissingFileAnswersWithItsErrorCode)
{
    int Error = 0;
    TFastFile F("/nonexistent/dir/file.raw", Error, 0);
    EXPECT_NE(Error, 0);
    EXPECT_FALSE(F.IsOpen());
    char B[4];
    EXPECT_EQ(F.ReadBuf(B, 4), 0);
    EXPECT_NE(F.ErrorState(), 0);
}
