// Listing and extracting the pictures in archives made here with bsdtar,
// including hostile entries (absolute names, "../" names, symbolic links).
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "core/ui/uZyArchivePassword.h"
#include "tests/common/HeldLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

class ZyZip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(Src("sub")));
        ASSERT_TRUE(QDir().mkpath(Work()));
        FSavedWork = FolderText(FolderData.WorkFolder);
        SetFolderText(FolderData.WorkFolder, WideToAnsi(Work()));
    }
    void TearDown() override { SetFolderText(FolderData.WorkFolder, FSavedWork); }

    QString Src(const QString &Name = {}) const { return FDir.filePath("src/" + Name); }
    QString Work() const { return FDir.filePath("work"); }
    QString Out(const QString &Name) const { return FDir.filePath(Name); }

    // A file in the source folder with a fixed date.
    void Put(const QString &Name, const QByteArray &Data, int64_t Time = 1700000000)
    {
        QFile File(Src(Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
        File.close();
        const utimbuf Times{time_t(Time), time_t(Time)};
        utime(QFile::encodeName(Src(Name)).constData(), &Times);
    }
    // bsdtar with the arguments, run in the source folder; fails the test when missing.
    void Tar(const QStringList &Args)
    {
        QProcess Tool;
        Tool.setWorkingDirectory(Src());
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("LC_ALL", "C.UTF-8");
        Tool.setProcessEnvironment(Env);
        Tool.start("bsdtar", Args);
        ASSERT_TRUE(Tool.waitForStarted(10000)) << "bsdtar (libarchive-tools) is needed";
        ASSERT_TRUE(Tool.waitForFinished(60000));
        ASSERT_EQ(Tool.exitCode(), 0) << Tool.readAllStandardError().constData();
    }
    static QByteArray Read(const QString &Path)
    {
        QFile File(Path);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    AnsiString FSavedWork;
};

TEST(ZyZipKinds, ArchiveKindByExtension)
{
    const std::pair<const char *, int> Cases[] = {
        {"a.zip", 1}, {"D:/x/A.ZIP", 1}, {"b.rar", 2}, {"b.Rar", 2}, {"c.7z", 0}, {"zip", 0}, {"a.zip.jpg", 0}, {"", 0}};
    for (const auto &[Name, Kind] : Cases)
        EXPECT_EQ(GetArchiveKind(Name), Kind) << Name;
}

TEST_F(ZyZip, ListsPictureEntriesOnly)
{
    QStringList Names;
    for (int I = 0; I < 10; ++I) {
        const QString Name = (I < 5 ? "sub/" : "") + QString("p%1.%2").arg(I).arg(I % 2 ? "png" : "jpg");
        Put(Name, QByteArray(100 + I, 'x'));
        Names << Name;
    }
    Put("图片.bmp", "bm");
    Names << "图片.bmp";
    for (const char *Text : {"a.txt", "b.txt", "sub/c.txt"})
        Put(Text, "text"), Names << Text;
    Put("inner_src.jpg", "x");
    Tar({"--format", "zip", "-cf", "inner.zip", "inner_src.jpg"});
    Names << "inner.zip";
    Tar(QStringList{"--format", "zip", "-cf", Out("pics.zip")} + Names);

    TZyZip Zip;
    TStringList List;
    ASSERT_TRUE(Zip.ListImageEntries(Out("pics.zip"), List, ""));
    ASSERT_EQ(List.Count(), 11);
    const int64_t Stamp = DateTimeToDosStamp(1700000000);
    EXPECT_EQ(List[0], "100," + std::to_string(Stamp) + ",\"sub/p0.jpg\"");
    EXPECT_EQ(List[10], "2," + std::to_string(Stamp) + ",\"" + WideToAnsi("图片.bmp") + "\"");

    ASSERT_TRUE(Zip.ListFirstImageEntries(Out("pics.zip"), List, ""));
    ASSERT_EQ(List.Count(), 4);
    EXPECT_EQ(List[3], "103," + std::to_string(Stamp) + ",\"sub/p3.png\"");

    // A damaged archive lists nothing.
    QFile Cut(Out("cut.zip"));
    ASSERT_TRUE(Cut.open(QIODevice::WriteOnly));
    Cut.write("PK\x03\x04 not really");
    Cut.close();
    EXPECT_FALSE(Zip.ListImageEntries(Out("cut.zip"), List, ""));
    EXPECT_EQ(List.Count(), 0);
    EXPECT_FALSE(Zip.ListImageEntries(Out("none.zip"), List, ""));
    // The archive's own faults: no missing component is blamed.
    EXPECT_EQ(Zip.Failure(), "");
    EXPECT_EQ(PictureSizeRefusal(Out("cut.zip")), "");
}

TEST_F(ZyZip, EntriesOutsideGbkListShowAndExtract)
{
    const QStringList Names = {"a.jpg", "照片/春天.jpg", "Größe.jpg", "niño.png", "사진/사진.jpg", "€.png",
                               QString::fromUtf16(u"\U0001F600.gif"), "Größe/ß.jpg"};
    QDir().mkpath(Src("照片")), QDir().mkpath(Src("사진")), QDir().mkpath(Src("Größe"));
    for (const QString &Name : Names)
        Put(Name, Name.toUtf8());
    Tar(QStringList{"--format", "zip", "-cf", Out("wide.zip")} + Names);

    TZyZip Zip;
    TStringList List;
    ASSERT_TRUE(Zip.ListImageEntries(Out("wide.zip"), List, ""));
    ASSERT_EQ(List.Count(), Names.size());
    QStringList Listed;
    for (int I = 0; I < List.Count(); ++I) {
        const QString Line = AnsiToWide(List[I]);
        TWideStringList Parts;
        Parts.SetCommaText(Line);
        ASSERT_EQ(Parts.Count(), 3);
        const QString Entry = Parts[2];
        Listed << Entry;
        SCOPED_TRACE(Names[I].toStdString() + " listed as " + Entry.toStdString());
        EXPECT_EQ(AnsiToWide(WideToAnsi(Entry)), Entry) << "GBK holds the listed name";
        EXPECT_EQ(WideExtractFileExt(Entry), WideExtractFileExt(Names[I]));
        EXPECT_EQ(Entry == Names[I], WideFitsAnsi(Names[I]));
        // Shown from the archive, and extracted (twice: the second time reuses the file).
        QByteArray Data;
        EXPECT_TRUE(ReadListedArchiveEntry(Out("wide.zip"), Entry, Data, 1000));
        EXPECT_EQ(Data, Names[I].toUtf8());
        for (int Round = 0; Round < 2; ++Round) {
            QString Path;
            Zip.ExtractListedEntry(Out("wide.zip"), Line, "", {}, Path);
            EXPECT_EQ(Path, QDir(Work()).filePath(Entry));
            EXPECT_EQ(Read(Path), Names[I].toUtf8());
        }
    }
    EXPECT_EQ(QSet<QString>(Listed.begin(), Listed.end()).size(), Names.size()) << "distinct names stay distinct";
    // Only the listed names are left in the work folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(Work()).filePath("Größe")));
}

TEST_F(ZyZip, ExtractedEntryIsReusedWhileUnchanged)
{
    Put("sub/a.jpg", "first picture");
    Tar({"--format", "zip", "-cf", Out("one.zip"), "sub/a.jpg"});
    TZyZip Zip;
    TStringList List;
    ASSERT_TRUE(Zip.ListImageEntries(Out("one.zip"), List, ""));
    ASSERT_EQ(List.Count(), 1);

    QString Path;
    Zip.ExtractListedEntry(Out("one.zip"), AnsiToWide(List[0]), "", {}, Path);
    ASSERT_EQ(Path, QDir(Work()).filePath("sub/a.jpg"));
    EXPECT_EQ(Read(Path), "first picture");

    // Same size and date: the file is taken as it is, not extracted again.
    QFile Changed(Path);
    ASSERT_TRUE(Changed.open(QIODevice::ReadWrite));
    Changed.write("FIRST");
    Changed.close();
    const utimbuf Times{1700000000, 1700000000};
    utime(QFile::encodeName(Path).constData(), &Times);
    Zip.ExtractListedEntry(Out("one.zip"), AnsiToWide(List[0]), "", {}, Path);
    EXPECT_EQ(Read(Path), "FIRST picture");
    // Another date: extracted afresh.
    utime(QFile::encodeName(Path).constData(), nullptr);
    Zip.ExtractListedEntry(Out("one.zip"), AnsiToWide(List[0]), "", {}, Path);
    EXPECT_EQ(Read(Path), "first picture");

    for (const char *Line : {"13,1", "", "13"}) {
        Path = "unchanged";
        Zip.ExtractListedEntry(Out("one.zip"), Line, "", {}, Path);
        EXPECT_EQ(Path, "") << Line;
    }
    Zip.ExtractEntryCached(Out("one.zip"), "sub/missing.jpg", 1, 1, "", {}, Path);
    EXPECT_EQ(Path, "");
}

// Without the archive library every archive road names the component: the
// listing, an entry not yet extracted, and the refusal the windows show for
// the archive. An entry extracted before is still taken from the work folder.
TEST_F(ZyZip, WithoutTheArchiveLibraryTheComponentIsNamed)
{
    Put("a.jpg", "first");
    Put("b.png", "second");
    Tar({"--format", "zip", "-cf", Out("two.zip"), "a.jpg", "b.png"});
    TZyZip Zip;
    TStringList List;
    ASSERT_TRUE(Zip.ListImageEntries(Out("two.zip"), List, ""));
    ASSERT_EQ(List.Count(), 2);
    QString First;
    Zip.ExtractListedEntry(Out("two.zip"), AnsiToWide(List[0]), "", {}, First);
    ASSERT_EQ(Read(First), "first");

    const QString Said = QStringLiteral("无法读取压缩包：缺少组件 libarchive（libarchive.so.13），请安装后再试。");
    const THeldLibrary Held({"libarchive.so.13"});
    TStringList Again;
    EXPECT_FALSE(Zip.ListImageEntries(Out("two.zip"), Again, ""));
    EXPECT_EQ(Zip.Failure(), Said);
    EXPECT_EQ(PictureSizeRefusal(Out("two.zip")), Said);
    QString Path = "unchanged";
    Zip.ExtractListedEntry(Out("two.zip"), AnsiToWide(List[1]), "", {}, Path);
    EXPECT_EQ(Path, "");
    EXPECT_EQ(Zip.Failure(), Said);
    Zip.ExtractListedEntry(Out("two.zip"), AnsiToWide(List[0]), "", {}, Path);
    EXPECT_EQ(Path, First);
    EXPECT_EQ(Zip.Failure(), "");
}

// A pipe or a device under an archive's or a picture's name is never read (a
// read would wait for a writer for good, or never end): each road names it.
TEST_F(ZyZip, PipesAndDevicesAreNamedNotRead)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Out("pipe.zip")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Out("pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", Out("zero.zip")));
    ASSERT_TRUE(QFile::link("/dev/zero", Out("zero.jpg")));
    const QString NotAFile = QStringLiteral("不是普通文件（设备、管道或套接字）");
    for (const QString &Archive : {Out("pipe.zip"), Out("zero.zip")}) {
        SCOPED_TRACE(Archive.toStdString());
        const QString Said = QStringLiteral("无法读取压缩包：") + NotAFile;
        TZyZip Zip;
        TStringList List;
        EXPECT_FALSE(Zip.ListImageEntries(Archive, List, ""));
        EXPECT_EQ(Zip.Failure(), Said);
        QString Path = "unchanged";
        Zip.ExtractListedEntry(Archive, "1,1,\"a.jpg\"", "", {}, Path);
        EXPECT_EQ(Path, "");
        EXPECT_EQ(Zip.Failure(), Said);
        EXPECT_EQ(PictureSizeRefusal(Archive), Said);
        QByteArray Data;
        EXPECT_FALSE(ReadListedArchiveEntry(Archive, "a.jpg", Data, 1 << 20));
    }
    for (const QString &Picture : {Out("pipe.jpg"), Out("zero.jpg")}) {
        SCOPED_TRACE(Picture.toStdString());
        TBitmap Bitmap;
        EXPECT_FALSE(LoadPictureFile(Bitmap, Picture, 1));
        EXPECT_EQ(Bitmap.LoadFacts.Refusal, QStringLiteral("无法读取图片：") + NotAFile);
        EXPECT_EQ(PictureSizeRefusal(Picture), QStringLiteral("无法读取图片：") + NotAFile);
    }
}

TEST_F(ZyZip, HostileEntriesAreNeverWrittenOutside)
{
    Put("good.jpg", "good");
    Put("evil.jpg", "evil");
    ASSERT_TRUE(QFile::link(Out("secret.txt"), Src("link.jpg")));
    Tar({"-P", "--format", "zip", "-cf", Out("evil.zip"), "-s", ",^evil,../evil,", "good.jpg", "evil.jpg", "link.jpg"});
    Tar({"-P", "--format", "zip", "-cf", Out("abs.zip"), "-s", ",^evil," + Out("abs_evil") + ",", "evil.jpg"});

    TZyZip Zip;
    QString Path;
    Zip.ExtractEntryCached(Out("evil.zip"), "../evil.jpg", 4, 0, "", {}, Path);
    EXPECT_EQ(Path, "");
    Zip.ExtractEntryCached(Out("abs.zip"), Out("abs_evil.jpg"), 4, 0, "", {}, Path);
    EXPECT_EQ(Path, "");
    Zip.ExtractEntryCached(Out("evil.zip"), "link.jpg", 0, 0, "", {}, Path);
    EXPECT_EQ(Path, "");
    EXPECT_FALSE(Zip.ExtractFiles(Out("abs.zip"), "*.jpg", Work(), "", {}));

    TStringList Names;
    const QString Dest = Out("unzipped");
    EXPECT_EQ(UnzipFile(WideToAnsi(Out("evil.zip")), WideToAnsi(Dest), "", Names), 1);
    EXPECT_EQ(Names.Count(), 1);
    EXPECT_EQ(Names[0], "good.jpg");
    EXPECT_EQ(Read(Dest + "/good.jpg"), "good");
    EXPECT_FALSE(QFileInfo::exists(Dest + "/link.jpg"));
    EXPECT_FALSE(QFileInfo(Work() + "/link.jpg").exists());
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath("evil.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Out("abs_evil.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Out("secret.txt")));

    EXPECT_EQ(UnzipFile(WideToAnsi(Src("good.jpg")), WideToAnsi(Dest), "", Names), -1);
}

TEST_F(ZyZip, PasswordsOfZipArchives)
{
    Put("a.jpg", "locked picture");
    for (const char *Method : {"traditional", "aes256"}) {
        const QString Archive = Out(QString("%1.zip").arg(Method));
        Tar({"--format", "zip", "--options", QString("zip:encryption=%1").arg(Method), "--passphrase", "secret", "-cf", Archive, "a.jpg"});
        const QString Dest = Out(QString("x_%1").arg(Method));
        TZyZip Zip;
        EXPECT_FALSE(Zip.ExtractFiles(Archive, "a.jpg", Dest, "wrong", {})) << Method;
        EXPECT_FALSE(QFileInfo::exists(Dest + "/a.jpg")) << Method;
        EXPECT_TRUE(Zip.ExtractFiles(Archive, "a.jpg", Dest, "secret", {})) << Method;
        EXPECT_EQ(Read(Dest + "/a.jpg"), "locked picture");

        // The prompt is asked again until the answer fits or is empty.
        QStringList Answers{"wrong", "secret"};
        int Asked = 0;
        auto Prompt = [&](QByteArray &Password) {
            ++Asked;
            Password = Answers.isEmpty() ? QByteArray() : Answers.takeFirst().toLatin1();
            return !Password.isEmpty();
        };
        EXPECT_TRUE(Zip.ExtractFiles(Archive, "*.JPG", Out("y"), "", Prompt)) << Method;
        EXPECT_EQ(Asked, 2) << Method;
        Asked = 0;
        EXPECT_FALSE(Zip.ExtractFiles(Archive, "a.jpg", Out("z"), "", Prompt)) << Method;
        EXPECT_EQ(Asked, 1) << Method;
    }
}

TEST_F(ZyZip, EncryptedEntriesListAndReadWithThePassword)
{
    Put("a.jpg", "first locked picture");
    Put("b.png", "second locked picture");
    Put("c.txt", "not a picture");
    struct Case {
        const char *Name;
        QStringList Make;
    } const Cases[] = {
        {"zipcrypto.zip", {"zip", "-q", "-P", "secret", "%1", "a.jpg", "b.png", "c.txt"}},
        {"aes.zip",
         {"bsdtar", "--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", "secret", "-cf", "%1",
          "a.jpg", "b.png", "c.txt"}},
    };
    for (const Case &C : Cases) {
        const QString Archive = Out(C.Name);
        QStringList Args = C.Make;
        const QString Program = Args.takeFirst();
        Args.replaceInStrings("%1", Archive);
        QProcess Tool;
        Tool.setWorkingDirectory(Src());
        Tool.start(Program, Args);
        ASSERT_TRUE(Tool.waitForStarted(10000)) << Program.toStdString() << " is needed";
        ASSERT_TRUE(Tool.waitForFinished(60000));
        ASSERT_EQ(Tool.exitCode(), 0) << C.Name;

        TZyZip Zip;
        TStringList Lines;
        ASSERT_TRUE(Zip.ListImageEntries(Archive, Lines, "secret")) << C.Name;
        ASSERT_EQ(Lines.Count(), 2) << C.Name;
        EXPECT_TRUE(Zip.ListFirstImageEntries(Archive, Lines, "secret")) << C.Name;
        EXPECT_EQ(Lines.Count(), 2) << C.Name;

        // The entries read with the password only.
        QByteArray Data;
        EXPECT_TRUE(ReadArchiveEntry(Archive, "b.png", Data, 1 << 20, "secret")) << C.Name;
        EXPECT_EQ(Data, "second locked picture") << C.Name;
        for (const char *Wrong : {"", "wrong"}) {
            EXPECT_FALSE(ReadArchiveEntry(Archive, "b.png", Data, 1 << 20, Wrong)) << C.Name << Wrong;
            EXPECT_TRUE(Data.isEmpty());
        }
        // A listed line extracts with the same password.
        QString Path;
        Zip.ExtractListedEntry(Archive, AnsiToWide(Lines[0]), "secret", {}, Path);
        EXPECT_EQ(Read(Path), "first locked picture") << C.Name;
    }
}

} // namespace

namespace {

TEST(ArchivePassword, TrimmedAnswerAndEmptyGivesUp)
{
    QStringList Asked;
    const std::pair<QString, QByteArray> Cases[] = {{"  secret \t", "secret"}, {"   ", ""}, {"", ""}, {"密码", QByteArray::fromStdString(WideToAnsi("密码"))}};
    for (const auto &[Answer, Expected] : Cases) {
        SetArchivePasswordHook([&, Answer = Answer](const QString &, const QString &Prompt) {
            Asked << Prompt;
            return Answer;
        });
        QByteArray Password = "old";
        EXPECT_EQ(AskArchivePassword(Password), !Expected.isEmpty()) << Answer.toStdString();
        EXPECT_EQ(Password, Expected);
    }
    SetArchivePasswordHook({});
    EXPECT_EQ(Asked.value(0), "请输入压缩文件的解压密码：");
}

} // namespace
