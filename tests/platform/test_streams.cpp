#include "platform/classes/Streams.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t Size)
{
    std::vector<uint8_t> Data(Size);
    for (size_t I = 0; I < Size; ++I)
        Data[I] = uint8_t(I * 7 + I / 251);
    return Data;
}

std::vector<uint8_t> Contents(TCustomMemoryStream &Stream)
{
    const auto *P = static_cast<const uint8_t *>(Stream.Memory());
    return std::vector<uint8_t>(P, P + Stream.GetSize());
}

QByteArray ReadFile(const QString &Name)
{
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    ASSERT_EQ(File.write(Data), Data.size());
}

} // namespace

// ---- memory streams ----

TEST(MemoryStreamTest, SeekPastEndReadsNothingAndWriteZeroFillsTheGap)
{
    TMemoryStream Stream;
    Stream.WriteBuffer("abc", 3);
    EXPECT_EQ(Stream.Seek(10, TSeekOrigin::soBeginning), 10);
    EXPECT_EQ(Stream.GetSize(), 3);
    char Byte = 0;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_EQ(Stream.Write("Z", 1), 1);
    EXPECT_EQ(Stream.GetSize(), 11);
    EXPECT_EQ(Stream.GetPosition(), 11);
    const std::vector<uint8_t> Expected = {'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 'Z'};
    EXPECT_EQ(Contents(Stream), Expected);
}

TEST(MemoryStreamTest, GapAfterShrinkingHoldsNoOldBytes)
{
    TMemoryStream Stream;
    const std::string Old(64, 'x');
    Stream.WriteBuffer(Old.data(), int64_t(Old.size()));
    Stream.SetSize(2);
    EXPECT_EQ(Stream.GetPosition(), 2); // the position beyond the new size moves to the end
    Stream.Seek(40, TSeekOrigin::soBeginning);
    Stream.WriteBuffer("y", 1);
    const std::vector<uint8_t> Data = Contents(Stream);
    ASSERT_EQ(Data.size(), 41u);
    for (size_t I = 2; I < 40; ++I)
        ASSERT_EQ(Data[I], 0) << "byte " << I;
    EXPECT_EQ(Data[40], 'y');

    Stream.SetSize(50); // growing zero-fills as well and keeps the position
    EXPECT_EQ(Stream.GetPosition(), 41);
    EXPECT_EQ(Contents(Stream)[45], 0);
}

TEST(MemoryStreamTest, SeekTable)
{
    struct Case {
        int64_t Offset;
        TSeekOrigin Origin;
        int64_t Expected;
    };
    const Case Cases[] = {
        {0, TSeekOrigin::soBeginning, 0},   {3, TSeekOrigin::soCurrent, 7},
        {-2, TSeekOrigin::soEnd, 8},        {5, TSeekOrigin::soEnd, 15},
        {100, TSeekOrigin::soBeginning, 100}, {-20, TSeekOrigin::soCurrent, -16},
    };
    for (const Case &C : Cases) {
        TMemoryStream Stream;
        Stream.SetSize(10);
        Stream.SetPosition(4);
        EXPECT_EQ(Stream.Seek(C.Offset, C.Origin), C.Expected) << C.Offset << "/" << int(C.Origin);
        EXPECT_EQ(Stream.GetSize(), 10);
    }
    // A negative position is kept, but nothing moves there.
    TMemoryStream Stream;
    Stream.WriteBuffer("abc", 3);
    EXPECT_EQ(Stream.Seek(-5, TSeekOrigin::soCurrent), -2);
    char Byte;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_EQ(Stream.Write("q", 1), 0);
    EXPECT_EQ(Stream.GetSize(), 3);
    // A position that would overflow is refused and the old one kept.
    Stream.SetPosition(1);
    EXPECT_EQ(Stream.Seek(INT64_MAX, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(Stream.GetPosition(), 1);
}

TEST(MemoryStreamTest, ShortReadsAndWritesRaise)
{
    TMemoryStream Stream;
    Stream.WriteBuffer("abcd", 4);
    Stream.SetPosition(1);
    char Buffer[8] = {};
    EXPECT_EQ(Stream.Read(Buffer, 8), 3);
    EXPECT_EQ(Stream.Read(Buffer, 8), 0);

    Stream.SetPosition(2);
    try {
        Stream.ReadBuffer(Buffer, 3);
        FAIL() << "no EReadError";
    } catch (const EReadError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Stream read error"));
    }
    Stream.SetPosition(0);
    Stream.ReadBuffer(Buffer, 0); // nothing to move is no error
    Stream.ReadBuffer(Buffer, 4);
    EXPECT_EQ(std::string(Buffer, 4), "abcd");

    const char Fixed[] = "fixed";
    TCustomMemoryStream View(Fixed, 5);
    EXPECT_EQ(View.Write("zz", 2), 0);
    try {
        View.WriteBuffer("zz", 2);
        FAIL() << "no EWriteError";
    } catch (const EWriteError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Stream write error"));
    }
    EXPECT_EQ(std::string(Fixed), "fixed");
    EXPECT_EQ(View.GetSize(), 5);
    View.Seek(-2, TSeekOrigin::soEnd);
    View.ReadBuffer(Buffer, 2);
    EXPECT_EQ(std::string(Buffer, 2), "ed");
}

TEST(MemoryStreamTest, CopyFrom)
{
    const std::vector<uint8_t> Data = Pattern(200000); // several copy blocks
    TCustomMemoryStream Source(Data.data(), int64_t(Data.size()));

    // Count 0: the whole source from its start, wherever its position was.
    Source.SetPosition(12345);
    TMemoryStream Whole;
    Whole.WriteBuffer("head", 4);
    EXPECT_EQ(Whole.CopyFrom(Source, 0), int64_t(Data.size()));
    EXPECT_EQ(Source.GetPosition(), int64_t(Data.size()));
    const std::vector<uint8_t> Copied = Contents(Whole);
    ASSERT_EQ(Copied.size(), Data.size() + 4);
    EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Copied.begin() + 4));

    // A count: from the source's position on.
    Source.SetPosition(100);
    TMemoryStream Part;
    EXPECT_EQ(Part.CopyFrom(Source, 70000), 70000);
    const std::vector<uint8_t> PartData = Contents(Part);
    EXPECT_TRUE(std::equal(PartData.begin(), PartData.end(), Data.begin() + 100));

    // More than the source holds.
    Source.SetPosition(int64_t(Data.size()) - 10);
    TMemoryStream Short;
    EXPECT_THROW(Short.CopyFrom(Source, 11), EReadError);

    // An empty source copies nothing.
    TMemoryStream Empty, Target;
    EXPECT_EQ(Target.CopyFrom(Empty, 0), 0);
    EXPECT_EQ(Target.GetSize(), 0);
}

namespace {
// Claims more bytes than it can deliver.
class TLyingStream : public TCustomMemoryStream {
public:
    using TCustomMemoryStream::TCustomMemoryStream;
    int64_t GetSize() override { return FSize + 10; }
};
} // namespace

TEST(MemoryStreamTest, LoadFromStreamAndFiles)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::vector<uint8_t> Data = Pattern(5000);

    TMemoryStream Stream;
    TCustomMemoryStream Source(Data.data(), int64_t(Data.size()));
    Source.SetPosition(300);
    Stream.LoadFromStream(Source);
    EXPECT_EQ(Contents(Stream), Data);

    // A source that fails part-way leaves the old contents alone.
    TLyingStream Liar(Data.data(), 100);
    EXPECT_THROW(Stream.LoadFromStream(Liar), EReadError);
    EXPECT_EQ(Contents(Stream), Data);

    const QString Name = Dir.filePath(QStringLiteral("图片.bin"));
    Stream.SaveToFile(Name);
    TMemoryStream Loaded;
    Loaded.LoadFromFile(Name);
    EXPECT_EQ(Contents(Loaded), Data);
    EXPECT_EQ(Loaded.GetPosition(), 0);

    // Saving over a file replaces it; a failed save leaves no partial file behind.
    TStringStream Small("small");
    Small.SaveToFile(Name);
    EXPECT_EQ(ReadFile(Name), QByteArray("small"));
    const QString Missing = Dir.filePath(QStringLiteral("no/such/folder/x.bin"));
    EXPECT_THROW(Small.SaveToFile(Missing), EFCreateError);
    EXPECT_FALSE(QFile::exists(Missing));
    EXPECT_THROW(Loaded.LoadFromFile(Dir.filePath(QStringLiteral("absent.bin"))), EFOpenError);

    Loaded.Clear();
    EXPECT_EQ(Loaded.GetSize(), 0);
    EXPECT_EQ(Loaded.GetPosition(), 0);
}

TEST(StringStreamTest, RoundTrip)
{
    TStringStream Stream("hello");
    EXPECT_EQ(Stream.GetSize(), 5);
    EXPECT_EQ(Stream.GetPosition(), 0);
    EXPECT_EQ(Stream.ReadString(3), "hel");
    EXPECT_EQ(Stream.ReadString(100), "lo");
    EXPECT_EQ(Stream.ReadString(1), "");

    // Writing inside keeps the tail; seeking from the end counts back from the end.
    Stream.SetPosition(1);
    Stream.WriteString("EY");
    EXPECT_EQ(Stream.DataString(), "hEYlo");
    EXPECT_EQ(Stream.Seek(-1, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(Stream.ReadString(5), "o");
    Stream.WriteString("!");
    EXPECT_EQ(Stream.DataString(), "hEYlo!");

    // Bytes, not text: NULs and GBK bytes pass unchanged.
    const AnsiString Bytes("\xc4\xe3\0\xba\xc3", 5);
    TStringStream Binary(Bytes);
    EXPECT_EQ(Binary.DataString(), Bytes);
    Binary.Seek(2, TSeekOrigin::soEnd);
    Binary.WriteString("x");
    EXPECT_EQ(Binary.DataString(), Bytes + AnsiString("\0\0x", 3));

    TStringStream Empty;
    EXPECT_EQ(Empty.DataString(), "");
    EXPECT_EQ(Empty.ReadString(4), "");
}

// ---- handle and file streams ----

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char *Name) const { return Dir.filePath(QString::fromUtf8(Name)); }

    QTemporaryDir Dir;
};

TEST_F(FileStreamTest, CreateWriteReopenTruncate)
{
    const QString Name = Path("数据.dat");
    const std::vector<uint8_t> Data = Pattern(100000);
    {
        TFileStream Stream(Name, fmCreate);
        EXPECT_EQ(Stream.FileName(), Name);
        EXPECT_GE(Stream.Handle(), 0);
        Stream.WriteBuffer(Data.data(), int64_t(Data.size()));
        EXPECT_EQ(Stream.GetSize(), int64_t(Data.size()));
        EXPECT_EQ(Stream.GetPosition(), int64_t(Data.size()));
    }
    {
        TFileStream Stream(Name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(Stream.GetSize(), int64_t(Data.size()));
        EXPECT_EQ(Stream.GetPosition(), 0);
        std::vector<uint8_t> Back(Data.size());
        Stream.ReadBuffer(Back.data(), int64_t(Back.size()));
        EXPECT_EQ(Back, Data);
        uint8_t Byte;
        EXPECT_EQ(Stream.Read(&Byte, 1), 0);
        EXPECT_THROW(Stream.ReadBuffer(&Byte, 1), EReadError);
        EXPECT_EQ(Stream.Write(&Byte, 1), 0); // opened for reading only
        EXPECT_THROW(Stream.WriteBuffer(&Byte, 1), EWriteError);
    }
    {
        TFileStream Stream(Name, fmOpenReadWrite);
        Stream.SetPosition(50);
        Stream.SetSize(10); // truncates; the position goes to the new end
        EXPECT_EQ(Stream.GetSize(), 10);
        EXPECT_EQ(Stream.GetPosition(), 10);
        Stream.SetSize(20); // extends with zeros
        EXPECT_EQ(Stream.GetSize(), 20);
        Stream.SetPosition(0);
        uint8_t Back[20];
        Stream.ReadBuffer(Back, 20);
        EXPECT_TRUE(std::equal(Back, Back + 10, Data.begin()));
        for (int I = 10; I < 20; ++I)
            EXPECT_EQ(Back[I], 0);
        EXPECT_THROW(Stream.SetSize(-1), EStreamError);
    }
    {
        // fmCreate empties an existing file.
        TFileStream Stream(Name, fmCreate);
        EXPECT_EQ(Stream.GetSize(), 0);
    }
    EXPECT_EQ(QFileInfo(Name).size(), 0);
}

TEST_F(FileStreamTest, SeekPastEndAndNegative)
{
    TFileStream Stream(Path("seek.dat"), fmCreate);
    Stream.WriteBuffer("abc", 3);
    EXPECT_EQ(Stream.Seek(10, TSeekOrigin::soBeginning), 10);
    char Byte;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0);
    EXPECT_EQ(Stream.GetSize(), 3);
    Stream.WriteBuffer("Z", 1);
    EXPECT_EQ(Stream.GetSize(), 11);
    EXPECT_EQ(ReadFile(Path("seek.dat")), QByteArray("abc\0\0\0\0\0\0\0Z", 11));

    EXPECT_EQ(Stream.Seek(-1, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(Stream.GetPosition(), 11);
    EXPECT_EQ(Stream.Seek(-2, TSeekOrigin::soEnd), 9);
}

TEST_F(FileStreamTest, OpenFailuresNameTheFileAndTheReason)
{
    const QString Missing = Path("missing.dat");
    try {
        TFileStream Stream(Missing, fmOpenRead | fmShareDenyWrite);
        FAIL() << "no EFOpenError";
    } catch (const EFOpenError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(Missing));
    }
    const QString NoFolder = Path("none/new.dat");
    try {
        TFileStream Stream(NoFolder, fmCreate);
        FAIL() << "no EFCreateError";
    } catch (const EFCreateError &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(NoFolder));
    }
    // A folder is not a file.
    EXPECT_THROW(TFileStream(Dir.path(), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(Dir.path(), fmCreate), EFCreateError);
    // A device, a pipe or a socket is read as no file, itself or through a link;
    // a link to a file reads the file.
    WriteFile(Path("real.dat"), "real");
    ASSERT_EQ(::symlink(QFile::encodeName(Path("real.dat")).constData(), QFile::encodeName(Path("link.dat")).constData()), 0);
    EXPECT_EQ(ReadFile(Path("link.dat")), QByteArray("real"));
    {
        TFileStream Linked(Path("link.dat"), fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(Linked.GetSize(), 4);
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.jpg")).constData(), 0600), 0);
    QStringList Odd{Path("pipe.jpg")};
    if (::mknod(QFile::encodeName(Path("zero.jpg")).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
        ASSERT_EQ(::symlink("zero.jpg", QFile::encodeName(Path("to-zero.jpg")).constData()), 0);
        Odd << Path("zero.jpg") << Path("to-zero.jpg");
    }
    for (const QString &Name : Odd) {
        errno = 0;
        EXPECT_EQ(OpenFileByMode(Name, fmOpenRead | fmShareDenyWrite), -1) << Name.toStdString();
        EXPECT_EQ(errno, ENotRegularFile) << Name.toStdString();
        EXPECT_THROW(TFileStream(Name, fmOpenRead | fmShareDenyNone), EFOpenError);
        QByteArray Bytes("left");
        EXPECT_EQ(ReadSmallFile(Name, 1024, Bytes), ENotRegularFile) << Name.toStdString();
        EXPECT_TRUE(Bytes.isEmpty());
    }
    // A small file whole; an empty one, one above the bound and a missing one say why.
    WriteFile(Path("small.txt"), "twelve bytes");
    QByteArray Small;
    EXPECT_EQ(ReadSmallFile(Path("small.txt"), 12, Small), 0);
    EXPECT_EQ(Small, QByteArray("twelve bytes"));
    EXPECT_EQ(ReadSmallFile(Path("small.txt"), 11, Small), EFBIG);
    EXPECT_TRUE(Small.isEmpty());
    WriteFile(Path("none.txt"), "");
    EXPECT_EQ(ReadSmallFile(Path("none.txt"), 12, Small), ENODATA);
    EXPECT_EQ(ReadSmallFile(Path("missing.txt"), 12, Small), ENOENT);
    // A refused read names the read right and a missing file as a file.
    EXPECT_EQ(FileReadErrorText(EACCES), QStringLiteral("没有读取权限"));
    EXPECT_EQ(FileReadErrorText(ENOENT), QStringLiteral("文件不存在"));

    // Access 3 and sharing above deny-none are no modes.
    WriteFile(Path("x.dat"), "x");
    TPosixOpenMode Mode;
    EXPECT_FALSE(TranslateOpenMode(0x0003, Mode));
    EXPECT_FALSE(TranslateOpenMode(0x0050, Mode));
    EXPECT_THROW(TFileStream(Path("x.dat"), 0x0003), EFOpenError);
    EXPECT_THROW(TFileStream(Path("x.dat"), 0x0050), EFOpenError);

    // A NUL inside the name must not open the file named by its first part.
    const QString WithNul = Path("x.dat") + QChar(0) + QStringLiteral("tail");
    EXPECT_EQ(OpenFileByMode(WithNul, fmOpenRead | fmShareDenyNone), -1);
    EXPECT_THROW(TFileStream(WithNul, fmCreate), EFCreateError);
    EXPECT_EQ(ReadFile(Path("x.dat")), QByteArray("x"));
}

TEST_F(FileStreamTest, SharingModesConflictLikeShareModes)
{
    struct Case {
        uint16_t First, Second;
        bool Conflict;
    };
    const Case Cases[] = {
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, false},
        {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareExclusive, true},
        {fmOpenRead | fmShareDenyWrite, fmCreate, true},
        {fmCreate, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenReadWrite | fmShareExclusive, fmOpenReadWrite | fmShareExclusive, true},
        {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead, fmOpenRead, true}, // compatibility sharing is exclusive
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false}, // advisory only
    };
    const QString Name = Path("shared.dat");
    for (const Case &C : Cases) {
        WriteFile(Name, "content");
        SCOPED_TRACE(testing::Message() << std::hex << C.First << " then " << C.Second);
        TFileStream First(Name, C.First);
        if (C.Conflict) {
            if (C.Second == fmCreate)
                EXPECT_THROW(TFileStream(Name, C.Second), EFCreateError);
            else
                EXPECT_THROW(TFileStream(Name, C.Second), EFOpenError);
        } else {
            EXPECT_NO_THROW(TFileStream(Name, C.Second));
        }
    }
    // A refused fmCreate leaves the file in use intact; once it is closed the create works.
    WriteFile(Name, "content");
    {
        TFileStream Reader(Name, fmOpenRead | fmShareDenyWrite);
        EXPECT_THROW(TFileStream(Name, fmCreate), EFCreateError);
        EXPECT_EQ(ReadFile(Name), QByteArray("content"));
    }
    EXPECT_NO_THROW(TFileStream(Name, fmCreate));
    EXPECT_EQ(QFileInfo(Name).size(), 0);
}

TEST_F(FileStreamTest, HandleStreamDoesNotOwnItsHandle)
{
    WriteFile(Path("h.dat"), "handle");
    const int Fd = ::open(QFile::encodeName(Path("h.dat")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    {
        THandleStream Stream(Fd);
        EXPECT_EQ(Stream.Handle(), Fd);
        EXPECT_EQ(Stream.GetSize(), 6);
        char Buffer[6];
        Stream.ReadBuffer(Buffer, 6);
        EXPECT_EQ(std::string(Buffer, 6), "handle");
        Stream.WriteBuffer("!", 1);
    }
    EXPECT_NE(::fcntl(Fd, F_GETFD), -1);
    ::close(Fd);
    EXPECT_EQ(ReadFile(Path("h.dat")), QByteArray("handle!"));

    // A bad handle moves nothing and seeks nowhere.
    THandleStream Bad(-1);
    char Byte;
    EXPECT_EQ(Bad.Read(&Byte, 1), 0);
    EXPECT_EQ(Bad.Write(&Byte, 1), 0);
    EXPECT_EQ(Bad.Seek(0, TSeekOrigin::soCurrent), -1);
}

TEST_F(FileStreamTest, CopyFromFileStreamToFileStream)
{
    const std::vector<uint8_t> Data = Pattern(150000);
    {
        TFileStream Source(Path("src.dat"), fmCreate);
        Source.WriteBuffer(Data.data(), int64_t(Data.size()));
        TFileStream Target(Path("dst.dat"), fmCreate);
        EXPECT_EQ(Target.CopyFrom(Source, 0), int64_t(Data.size()));
    }
    const QByteArray Copied = ReadFile(Path("dst.dat"));
    ASSERT_EQ(Copied.size(), qsizetype(Data.size()));
    EXPECT_EQ(std::memcmp(Copied.constData(), Data.data(), Data.size()), 0);
}
