// A path the user gave, resolved as the system does; and the replace that
// happens only while the target is still the file that was read.
#include "platform/files/SaveOver.h"
#include "platform/files/UserPath.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform_test_saveover {

namespace {

QByteArray Bytes(const QString &Path) { return QFile::encodeName(Path); }

} // namespace

// link -> real/sub: "link/.." is real, not the folder that holds the link.
TEST(UserPath, ResolvesUpStepsAsTheSystemDoes)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QByteArray D = Bytes(QDir(Dir.path()).canonicalPath());
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(D + "/real/sub")));
    ASSERT_EQ(::symlink(D + "/real/sub", D + "/link"), 0);
    const QByteArray Old = Bytes(QDir::currentPath());
    ASSERT_EQ(::chdir(D.constData()), 0);
    const struct {
        QByteArray Given, Expected;
    } Rows[] = {
        {D + "/link/../x.jpg", D + "/real/x.jpg"},
        {D + "/link/..", D + "/real"},
        {"link/../x.jpg", D + "/real/x.jpg"},
        {D + "/link/../../link/../y.jpg", D + "/real/y.jpg"},
        // No up step: only made absolute and rid of "." steps and doubled slashes.
        {"./a//b.jpg", D + "/a/b.jpg"},
        {D + "/real/", D + "/real/"},
        // An up step through a folder that is not there names nothing: kept as it stands.
        {D + "/gone/../x.jpg", D + "/gone/../x.jpg"},
        // A name that is no text keeps its bytes.
        {D + "/link/../caf\xe9.jpg", D + "/real/caf\xe9.jpg"},
    };
    for (const auto &Row : Rows)
        EXPECT_EQ(ResolveUserPath(Row.Given), Row.Expected) << Row.Given.constData();
    EXPECT_EQ(ResolveUserPath(QString::fromUtf8(D + "/link/../图.png")), QString::fromUtf8(D + "/real/图.png"));
    ASSERT_EQ(::chdir(Old.constData()), 0);
}

// Two saves over one file read once: the first replaces it, the second finds
// another file under the name and replaces nothing; a file changed in place
// or gone is not replaced either.
TEST(SaveOver, ReplacesOnlyTheFileThatWasRead)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Target = Dir.path() + "/p.png", First = Dir.path() + "/.first", Second = Dir.path() + "/.second";
    ASSERT_TRUE(testfiles::WriteBytes(Target, "original"));
    ASSERT_TRUE(testfiles::WriteBytes(First, "first"));
    ASSERT_TRUE(testfiles::WriteBytes(Second, "second"));
    const TFileStamp Read = TFileStamp::Of(Target);
    EXPECT_EQ(ReplaceIfUnchanged(Bytes(First), Bytes(Target), Read), 0);
    EXPECT_EQ(ReplaceIfUnchanged(Bytes(Second), Bytes(Target), Read), EEXIST);
    EXPECT_EQ(testfiles::ReadBytes(Target), "first");
    EXPECT_TRUE(QFile::exists(Second));

    // Written in place by another program: its size and time differ.
    const TFileStamp Now = TFileStamp::Of(Target);
    ASSERT_TRUE(testfiles::WriteBytes(Target, "edited elsewhere"));
    EXPECT_EQ(ReplaceIfUnchanged(Bytes(Second), Bytes(Target), Now), EEXIST);
    EXPECT_EQ(testfiles::ReadBytes(Target), "edited elsewhere");
    // Rewritten in place at the same size, its times put back as tools that
    // keep times do: only its change time tells.
    {
        const TFileStamp Kept = TFileStamp::Of(Target);
        struct stat Was;
        ASSERT_EQ(::stat(Bytes(Target).constData(), &Was), 0);
        // The clock that stamps changes moves in ticks: written again until it moved.
        const timespec Times[2] = {Was.st_atim, Was.st_mtim};
        do {
            ASSERT_TRUE(testfiles::WriteBytes(Target, "EDITED elsewhere"));
            ASSERT_EQ(::utimensat(AT_FDCWD, Bytes(Target).constData(), Times, 0), 0);
        } while (TFileStamp::Of(Target).Change == Kept.Change);
        const TFileStamp After = TFileStamp::Of(Target);
        ASSERT_EQ(After.Size, Kept.Size);
        ASSERT_EQ(After.Time, Kept.Time);
        EXPECT_EQ(ReplaceIfUnchanged(Bytes(Second), Bytes(Target), Kept), EEXIST);
        EXPECT_EQ(testfiles::ReadBytes(Target), "EDITED elsewhere");
    }
    // The program's own second name of the file changes only the change time:
    // taken in, the save goes on; a change of the bytes as well is not taken in.
    {
        const TFileStamp Kept = TFileStamp::Of(Target);
        const QString Second_ = Dir.path() + "/.p.png.ovix-old";
        ASSERT_EQ(::link(Bytes(Target).constData(), Bytes(Second_).constData()), 0);
        const TFileStamp Linked = TFileStamp::Of(Target);
        EXPECT_EQ(TFileStamp::AfterOwnChange(Kept, Kept, Target), Linked);
        EXPECT_EQ(TFileStamp::AfterOwnChange(Kept, TFileStamp::Of(Second), Target), Kept);
        ASSERT_TRUE(QFile::remove(Second_));
        ASSERT_TRUE(testfiles::WriteBytes(Target, "EDITED again    "));
        EXPECT_EQ(TFileStamp::AfterOwnChange(Linked, Linked, Target), Linked);
    }
    // Gone: nothing is put in its place.
    const TFileStamp Last = TFileStamp::Of(Target);
    ASSERT_TRUE(QFile::remove(Target));
    EXPECT_EQ(ReplaceIfUnchanged(Bytes(Second), Bytes(Target), Last), EEXIST);
    EXPECT_FALSE(QFile::exists(Target));
    // Without a file read, the name takes the new file.
    EXPECT_EQ(ReplaceIfUnchanged(Bytes(Second), Bytes(Target), TFileStamp()), 0);
    EXPECT_EQ(testfiles::ReadBytes(Target), "second");
}

} // namespace platform_test_saveover
