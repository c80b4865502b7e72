// Saves that fail or meet another program: the settings that cannot be
// written, and a second start while the view window holds edits.
#include "tests/startup/OvixStartFixture.h"

#include "browser/uMainSettings.h"
#include "browser/uMainStart.h"
#include "core/uZyConfig.h"
#include "core/uZyImageSave.h"
#include "core/ui/uSavePrompt.h"
#include "core/ui/uZyMsgBox.h"
#include "tests/common/FakeLibrary.h"
#include "platform/files/FileErrors.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/SettleEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace startup_test_save_failures {

namespace {

QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

// A settings folder that takes no file (a full disk here): the start says the
// options will not be kept, the end says the write failed, both with why; the
// old settings stay as they were.
TEST_F(OvixStart, SettingsThatCannotBeWrittenAreSaidAtStartAndAtTheEnd)
{
    const QString Ini = Dir.path() + "/Ovix.ini";
    {
        QFile File(Ini);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Browser]\r\nBrowRunFolderSet=" + QByteArray(200, 'x') + "\r\n");
    }
    const QByteArray Original = ReadBytes(Ini);
    QString AtStart;
    {
        TFileSizeLimit Full(64);
        AtStart = ReadMainSettings(Ini);
        Main->WriteMainSettings(); // as the close query does
    }
    EXPECT_EQ(AtStart, QStringLiteral("设置文件无法保存，本次更改的选项将不能保留：文件超出了允许的大小\r\n\r\n出错文件：") + Ini);
    EXPECT_TRUE(Boxes.contains(QStringLiteral("保存设置失败：文件超出了允许的大小\r\n\r\n出错文件：") + Ini))
        << Boxes.join('\n').toStdString();
    EXPECT_EQ(ReadBytes(Ini), Original);
    EXPECT_EQ(QDir(Dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
    // With room again both pass without a word.
    Boxes.clear();
    EXPECT_EQ(ReadMainSettings(Ini), QString());
    Main->WriteMainSettings();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// A second start on a picture while the view window holds unsaved edits hands
// the picture over: the view window asks about its edits, then shows it.
TEST_F(OvixStart, SecondStartHandsOverWhileTheViewWindowHoldsEdits)
{
    ShowEditedPicture(spDontSave);
    ASSERT_FALSE(HasFatalFailure());
    TBitmap Picture;
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(20, 10);
    const QString Other = Dir.path() + "/pics/c.bmp";
    ASSERT_TRUE(SavePictureFile(Picture, Other, 0, QString(), 5, 0, 0));
    const TWindowSend Window = [this](const QByteArray &Text) -> std::optional<int> { return Main->WMCopyData(Text); };
    EXPECT_TRUE(HandOverToRunningInstance(Other, 1, {Window}));
    Settle();
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Other);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// 覆盖保存 over a picture another program changed since the view window read
// it asks first: cancelled, the other program's file and the edit stay.
TEST_F(OvixStart, SavingOverAPictureChangedOnDiskAsksFirst)
{
    ShowEditedPicture(spOverwrite);
    ASSERT_FALSE(HasFatalFailure());
    const QString File = MyViewContent.ViewInfo.FileName;
    TBitmap Outside;
    Outside.SetPixelFormat(pf24bit);
    Outside.SetSize(41, 30);
    ASSERT_TRUE(SavePictureFile(Outside, File, 0, QString(), 5, 0, 0));
    const QByteArray Changed = ReadBytes(File);
    QMessageBox::StandardButton Answer = QMessageBox::Cancel;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return Answer;
    });
    FakeLibraryAnswer(1);
    View->MenuSaveClick();
    EXPECT_EQ(ReadBytes(File), Changed);
    EXPECT_TRUE(MyViewContent.Modified);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("该图片在打开后已被其他程序修改：") + File)) << Boxes[0].toStdString();
    // Agreed: saved over, the edit with it.
    Answer = QMessageBox::Ok;
    View->MenuSaveClick();
    FakeLibraryAnswer(0);
    EXPECT_NE(ReadBytes(File), Changed);
    EXPECT_FALSE(MyViewContent.Modified);
    EXPECT_EQ(Boxes.size(), 2);
}

// 覆盖保存 over a file the system keeps from change (immutable): the save says
// so with the system's reason; the file and the edit stay.
TEST_F(OvixStart, SavingOverAnImmutablePictureSaysWhy)
{
    ShowEditedPicture(spOverwrite);
    ASSERT_FALSE(HasFatalFailure());
    const QString File = MyViewContent.ViewInfo.FileName;
    const QByteArray Before = ReadBytes(File);
    const int Fd = ::open(QFile::encodeName(File).constData(), O_RDONLY);
    ASSERT_GE(Fd, 0);
    int Flags = 0;
    const bool Got = ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
    const bool Set = Got && (Flags |= FS_IMMUTABLE_FL, ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0);
    const int Why = errno;
    const auto Clear = qScopeGuard([&] {
        Flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags);
        ::close(Fd);
    });
    if (!Set)
        GTEST_SKIP() << (!Got                                 ? "this file system keeps no file flags: "
                         : Why == EPERM && ::geteuid() != 0 ? "only root (CAP_LINUX_IMMUTABLE) may make a file immutable: "
                                                            : "this file system cannot make a file immutable: ")
                     << std::strerror(Why);
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Ok;
    });
    Boxes.clear();
    FakeLibraryAnswer(1);
    View->MenuSaveClick();
    FakeLibraryAnswer(0);
    // Setting the flag moved the file's change time: the save first asks, as
    // for any change by another program, then says why it cannot replace it.
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join('|').toStdString();
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("该图片在打开后已被其他程序修改：") + File)) << Boxes[0].toStdString();
    EXPECT_EQ(Boxes[1], QStringLiteral("保存失败：无法替换目标文件：") + FileErrorText(EPERM) + QStringLiteral("\r\n\r\n出错文件：") + File);
    EXPECT_EQ(ReadBytes(File), Before);
    EXPECT_TRUE(MyViewContent.Modified);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(File).absolutePath()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace startup_test_save_failures
