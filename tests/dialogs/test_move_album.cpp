// Moving the user folders and importing pictures from a device.
#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "dialogs/uDllSkin.h"
#include "dialogs/uMoveMyAlbum.h"
#include "ModalDriver.h"
#include "platform/classes/Registry.h"
#include "platform/files/TempFiles.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dialogs_test_move_album {

namespace {

// Every file is written whole or the test stops.
void Write(const QString &File, const QByteArray &Bytes)
{
    ASSERT_TRUE(testfiles::WriteBytes(File, Bytes)) << File.toStdString();
}

using testfiles::ReadBytes;

QStringList Files(const QString &Folder)
{
    QStringList Found;
    QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Found << QDir(Folder).relativeFilePath(It.next());
    Found.sort();
    return Found;
}

class FolderMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Saved = FolderData;
        Root = Dir.path() + "/";
        QDir().mkpath(Root + "program/dll");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Root + "program/"));
        SetOwnModuleFileName(Root + "program/dll/OvixLib.so");
        TRegistry::SetStoreFolder(Root + "registry");
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetOwnModuleFileName(QString());
        SetVolumeSource({});
        TRegistry::SetStoreFolder(QString());
        FolderData = Saved;
    }
    static QString Registry(const QString &Name)
    {
        TRegistry R;
        R.SetRootKey(HKEY_CURRENT_USER);
        return R.OpenKeyReadOnly("Software\\Varnel\\Ovix") ? R.ReadString(Name) : QString();
    }
    // Runs the window's OK and waits, bounded, for its work to end.
    static void RunOk(TfmMoveMyAlbum &Form)
    {
        Form.BtnOKClick();
        for (int I = 0; I < 100000 && Form.Working(); ++I)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(Form.Working());
    }

    QTemporaryDir Dir;
    TWindowFolder Saved;
    QString Root;
    QStringList Boxes;
};

// A move copies the tree, then removes the source; a target on another file
// system works the same.
TEST_F(FolderMove, MoveKeepsTheTreeAndRemovesTheSource)
{
    QTemporaryDir Other(QFileInfo("/dev/shm").isDir() ? QStringLiteral("/dev/shm/ovix-XXXXXX") : QString());
    ASSERT_TRUE(Other.isValid());
    const QString Source = Root + "fav/";
    Write(Source + "收藏夹/a.lnk", "a");
    Write(Source + "屏幕捕捉/2026/b.jpg", QByteArray(600, 'b'));
    Write(Source + ".hidden", "h");
    TFolderMover Mover;
    QList<int> Progress;
    Mover.OnProgress = [&](int P) { Progress << P; };
    Mover.CountFolderSize(Source);
    EXPECT_TRUE(Mover.FoundFile);
    EXPECT_EQ(Mover.TotalSize, 602u);
    ASSERT_TRUE(Mover.CopyFolderTree(Source, Other.path() + "/new/", true, true, false));
    // Nothing goes before the whole walk succeeded.
    EXPECT_EQ(Files(Source).size(), 3);
    QStringList Stayed;
    Mover.FinishMove(Stayed);
    EXPECT_TRUE(Stayed.isEmpty());
    EXPECT_EQ(Files(Other.path() + "/new"), (QStringList{".hidden", "屏幕捕捉/2026/b.jpg", "收藏夹/a.lnk"}));
    EXPECT_EQ(ReadBytes(Other.path() + "/new/屏幕捕捉/2026/b.jpg"), QByteArray(600, 'b'));
    EXPECT_FALSE(QFileInfo::exists(Source));
    EXPECT_EQ(Progress.last(), 100);
}

// A copy that fails stops the walk with one message; undone, the new place is
// as it was (a replaced file back, no copies, no new folders) and every source stays.
TEST_F(FolderMove, FailedCopyKeepsTheSource)
{
    const QString Source = Root + "src/";
    Write(Source + "a.jpg", "a");
    Write(Source + "b.jpg", "b");
    Write(Source + "new/c.jpg", "c");
    Write(Source + "z.jpg", "z");
    Write(Root + "dst/a.jpg", "old a");
    Write(Root + "dst/z.jpg/inside", "a folder where the file should go");
    TFolderMover Mover;
    QStringList Messages;
    Mover.OnMessage = [&](const QString &Text) { Messages << Text; };
    Mover.AskOverwrite = [](const QString &, const QString &) { return 1; };
    EXPECT_FALSE(Mover.CopyFolderTree(Source, Root + "dst/", true, true, false));
    EXPECT_EQ(Messages, QStringList{"无法迁移文件：" + Source + "z.jpg ，请检查该文件！"});
    EXPECT_EQ(ReadBytes(Root + "dst/a.jpg"), "a");
    QStringList Left;
    Mover.UndoMove(Left);
    EXPECT_TRUE(Left.isEmpty()) << Left.join('\n').toStdString();
    EXPECT_EQ(Files(Root + "dst"), (QStringList{"a.jpg", "z.jpg/inside"}));
    EXPECT_EQ(ReadBytes(Root + "dst/a.jpg"), "old a");
    EXPECT_FALSE(QFileInfo::exists(Root + "dst/new"));
    EXPECT_EQ(Files(Source), (QStringList{"a.jpg", "b.jpg", "new/c.jpg", "z.jpg"}));
}

// A replace whose copy fails leaves the user's file as it was, its mode too:
// the copy takes the name by a rename and needs no write permission on it.
TEST_F(FolderMove, AFailedReplaceLeavesTheTargetsModeAsItWas)
{
    const QString Source = Root + "src/", Target = Root + "dst/";
    Write(Source + "a.jpg", "new a");
    Write(Target + "a.jpg", "old a");
    const QByteArray Old = QFile::encodeName(Target + "a.jpg");
    ASSERT_EQ(::chmod(Old.constData(), 0444), 0);
    for (const bool Move : {false, true}) {
        SCOPED_TRACE(Move);
        TFolderMover Mover;
        // The source is gone by the time the copy reads it.
        Mover.AskOverwrite = [](const QString &From, const QString &) {
            QFile::remove(From);
            return 1;
        };
        EXPECT_FALSE(Mover.CopyFolderTree(Source, Target, false, Move, false));
        struct stat Info;
        ASSERT_EQ(::stat(Old.constData(), &Info), 0);
        EXPECT_EQ(Info.st_mode & 07777, 0444u);
        EXPECT_EQ(ReadBytes(Target + "a.jpg"), "old a");
        EXPECT_EQ(Files(Target), QStringList{"a.jpg"});
        Write(Source + "a.jpg", "new a");
    }
}

// The overwrite prompt: its answers, remembered "all" answers, backups.
TEST_F(FolderMove, OverwriteAnswers)
{
    const QString Source = Root + "src/", Target = Root + "dst/";
    for (const char *N : {"a.jpg", "b.jpg", "c.jpg"}) {
        Write(Source + N, "new");
        Write(Target + N, "old");
    }
    struct Case {
        int Answer;
        int Asked;
        QByteArray Content;
        bool Backup;
        bool Result;
    };
    for (const Case &C : {Case{3, 1, "old", false, true}, Case{2, 3, "old", false, true}, Case{1, 1, "new", false, true},
                          Case{5, 1, "new", true, true}, Case{6, 1, "old", false, false}}) {
        for (const char *N : {"a.jpg", "b.jpg", "c.jpg"}) {
            Write(Target + N, "old");
            QFile::remove(Target + QString(N).replace(".jpg", "_备份.jpg"));
        }
        TFolderMover Mover;
        int Asked = 0;
        Mover.AskOverwrite = [&](const QString &, const QString &) {
            ++Asked;
            return C.Answer;
        };
        EXPECT_EQ(Mover.CopyFolderTree(Source, Target, false, false, false), C.Result) << C.Answer;
        EXPECT_EQ(Asked, C.Asked) << C.Answer;
        EXPECT_EQ(ReadBytes(Target + "a.jpg"), C.Content) << C.Answer;
        EXPECT_EQ(QFile::exists(Target + "a_备份.jpg"), C.Backup) << C.Answer;
        // A new work asks again.
        Mover.Reset();
        EXPECT_EQ(Mover.Remembered, -1);
    }
}

// A move leaves a file the user skipped at the overwrite prompt where it was,
// with the folders that hold it; the rest moves.
TEST_F(FolderMove, MoveKeepsSkippedSources)
{
    const QString Source = Root + "src/", Target = Root + "dst/";
    Write(Source + "sub/a.jpg", "new a");
    Write(Source + "sub/b.jpg", "new b");
    Write(Source + "c.jpg", "new c");
    Write(Target + "sub/a.jpg", "old a");
    TFolderMover Mover;
    Mover.AskOverwrite = [](const QString &, const QString &) { return 2; };
    ASSERT_TRUE(Mover.CopyFolderTree(Source, Target, true, true, false));
    QStringList Stayed;
    Mover.FinishMove(Stayed);
    EXPECT_TRUE(Stayed.isEmpty());
    EXPECT_EQ(Mover.Skipped, 1);
    EXPECT_EQ(ReadBytes(Source + "sub/a.jpg"), "new a");
    EXPECT_EQ(ReadBytes(Target + "sub/a.jpg"), "old a");
    EXPECT_EQ(ReadBytes(Target + "sub/b.jpg"), "new b");
    EXPECT_EQ(ReadBytes(Target + "c.jpg"), "new c");
    EXPECT_EQ(Files(Source), QStringList{"sub/a.jpg"});
}

TEST_F(FolderMove, DriveKinds)
{
    constexpr int64_t Mb = 1024 * 1024;
    struct Case {
        int Type;
        int64_t Size;
        int Kind;
        bool Listed;
    };
    for (const Case &C : {Case{dtFixed, 512 * Mb, 0, true}, Case{dtFixed, 2048 * Mb, 0, false},
                          Case{dtFixed, 2 * Mb, 0, false}, Case{dtRemovable, 16384 * Mb, 0, true},
                          Case{dtCDROM, 600 * Mb, 0, false}, Case{dtCDROM, 600 * Mb, 1, true},
                          Case{dtRemote, 512 * Mb, 0, false}, Case{dtRemote, 512 * Mb, 2, true},
                          Case{dtRemovable, 512 * Mb, 2, false}}) {
        TVolumeInfo V;
        V.DriveType = C.Type;
        V.TotalSize = C.Size;
        EXPECT_EQ(DriveMatchesKind(V, C.Kind), C.Listed) << C.Type << " " << C.Size << " " << C.Kind;
    }
    EXPECT_EQ(VolumeDriveType("iso9660", "/dev/sr0"), dtCDROM);
    EXPECT_EQ(VolumeDriveType("cifs", "//server/share"), dtRemote);
    EXPECT_EQ(VolumeDriveType("proc", "proc"), dtUnknown);
    for (const auto &[Bytes, Text] : std::initializer_list<std::pair<int64_t, QString>>{
             {1023, "1023 bytes"}, {1536, "2 Kb"}, {5 * Mb, "5 Mb"}, {int64_t(3) * 1024 * Mb + 512 * Mb, "3.50 Gb"}})
        EXPECT_EQ(DiskSizeText(Bytes), Text);
}

// Importing from a folder that stands for a removable volume.
TEST_F(FolderMove, DeviceImportTakesPicturesIntoOneFolder)
{
    const QString Card = Root + "card/";
    Write(Card + "DCIM/100/a.jpg", "a");
    Write(Card + "DCIM/101/b.png", "b");
    Write(Card + "notes.txt", "n");
    TVolumeInfo Empty, Full;
    Empty.RootPath = Root + "empty/";
    Empty.VolumeName = "EMPTY";
    Empty.DriveType = dtRemovable;
    Empty.TotalSize = Empty.TotalFree = 1 << 20;
    Full.RootPath = Card;
    Full.VolumeName = "CARD";
    Full.DriveType = dtRemovable;
    Full.TotalSize = 64 << 20;
    Full.TotalFree = 32 << 20;
    SetVolumeSource([=] { return QList<TVolumeInfo>{Empty, Full}; });

    TfmMoveMyAlbum Form(1);
    Form.rbSrcClick();
    ASSERT_EQ(Form.lvDrives->topLevelItemCount(), 2);
    EXPECT_EQ(Form.lvDrives->topLevelItem(1)->text(0), "CARD (" + Card.chopped(1) + ")");
    EXPECT_EQ(Form.lvDrives->topLevelItem(1)->text(2), "32 Mb");
    Form.BtnOKClick(); // the first, empty device is selected
    Form.lvDrives->setCurrentItem(Form.lvDrives->topLevelItem(1));
    Form.BtnOKClick();
    Form.EditSavePath->setText(Root + "missing");
    Form.BtnOKClick();
    EXPECT_EQ(Boxes, (QStringList{"你选择的设备没有内容，请选择其它导入设备！", "请选择导入图像的存放路径！",
                                  "选择的导入存放路径不存在，请重新选择！"}));
    QDir().mkpath(Root + "Photos");
    Write(Root + "Photos/a.jpg", "old");
    Form.EditSavePath->setText(Root + "Photos");
    Form.AskOverwrite = [](const QString &, const QString &) { return 2; };
    Boxes.clear();
    RunOk(Form);
    EXPECT_EQ(Form.ModalResult(), mrOk);
    // The end is said, with what was left out.
    EXPECT_EQ(Boxes, QStringList{"导入完成：已导入 1 个图像文件到：\r\n" + Root + "Photos\r\n（1 个同名文件已跳过）"});
    EXPECT_EQ(Files(Root + "Photos"), (QStringList{"a.jpg", "b.png"}));
    EXPECT_EQ(ReadBytes(Root + "Photos/a.jpg"), "old");
    EXPECT_EQ(Files(Card).size(), 3); // an import never removes anything
}

// Names GBK cannot hold, on the device and in the chosen save folder: the
// pictures arrive as themselves, the box and the setting name the real folder.
TEST_F(FolderMove, DeviceImportKeepsNamesOutsideTheCodePage)
{
    const QString Card = Root + "card/";
    const QStringList Names = {QStringLiteral("DCIM/사진첩/사진.jpg"), QStringLiteral("DCIM/Größe.png"),
                               QStringLiteral("\U0001F338flower.jpg")};
    for (const QString &Name : Names)
        Write(Card + Name, Name.toUtf8());
    TVolumeInfo Device;
    Device.RootPath = Card;
    Device.VolumeName = "CARD";
    Device.DriveType = dtRemovable;
    Device.TotalSize = 64 << 20;
    Device.TotalFree = 32 << 20;
    SetVolumeSource([=] { return QList<TVolumeInfo>{Device}; });
    const QString Save = Root + QStringLiteral("Größe Ordner/사진첩");
    QDir().mkpath(Save);

    TModalDriver Driver({[Save](QWidget *W) {
        auto *Box = qobject_cast<QFileDialog *>(W);
        ASSERT_NE(Box, nullptr);
        Box->setDirectory(Save);
        static_cast<QDialog *>(Box)->accept();
    }});
    TfmMoveMyAlbum Form(1);
    Form.rbSrcClick();
    Form.lvDrives->setCurrentItem(Form.lvDrives->topLevelItem(0));
    Form.BtnSelPathClick();
    EXPECT_TRUE(Driver.Done());
    EXPECT_EQ(Form.EditSavePath->text(), Save) << Form.EditSavePath->text().toStdString();
    RunOk(Form);
    EXPECT_EQ(Boxes, QStringList{"导入完成：已导入 3 个图像文件到：\r\n" + Save});
    EXPECT_EQ(Files(Save), (QStringList{QStringLiteral("Größe.png"), QStringLiteral("사진.jpg"),
                                        QStringLiteral("\U0001F338flower.jpg")}));
    for (const QString &Name : Names) {
        const QFileInfo Info(Save + "/" + QFileInfo(Name).fileName());
        EXPECT_FALSE(Info.isSymLink()) << Info.filePath().toStdString();
        EXPECT_EQ(ReadBytes(Info.filePath()), Name.toUtf8());
    }
    // The folder dialog remembers the real folder.
    EXPECT_TRUE(ReadBytes(Root + "program/Ovix2.ini").contains("LastSel=utf8:" + Save.toUtf8()));
}

// Names that are not text on the device: the import takes the other pictures
// and names the pictures (and the folder) it leaves out; a file it would not
// copy anyway (a text file) stops nothing and is not named.
TEST_F(FolderMove, DeviceImportLeavesOutOnlyPicturesItCannotReach)
{
    const QByteArray Card = QFile::encodeName(Root + "card/");
    const testfiles::TByteTreeRemover Remover(Card);
    ASSERT_EQ(::mkdir(Card.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QByteArray(Card + "DCIM").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QByteArray(Card + "d\xE9j\xE0").constData(), 0755), 0);
    for (const QByteArray &Name : {QByteArray("DCIM/a.jpg"), QByteArray("DCIM/caf\xE9.jpg"),
                                   QByteArray("DCIM/caf\xEF\xBF\xBD.jpg"), QByteArray("notes\xE9.txt"),
                                   QByteArray("d\xE9j\xE0/in.jpg")})
        ASSERT_TRUE(testfiles::WriteRawFile(Card + Name, Name));
    TVolumeInfo Device;
    Device.RootPath = QFile::decodeName(Card);
    Device.VolumeName = "CARD";
    Device.DriveType = dtRemovable;
    Device.TotalSize = 64 << 20;
    Device.TotalFree = 32 << 20;
    SetVolumeSource([=] { return QList<TVolumeInfo>{Device}; });
    QDir().mkpath(Root + "Photos");

    TfmMoveMyAlbum Form(1);
    Form.rbSrcClick();
    Form.lvDrives->setCurrentItem(Form.lvDrives->topLevelItem(0));
    Form.EditSavePath->setText(Root + "Photos");
    RunOk(Form);
    ASSERT_EQ(Boxes.size(), 1);
    const QString Box = Boxes[0];
    EXPECT_TRUE(Box.startsWith("导入完成：已导入 2 个图像文件到：\r\n" + Root + "Photos")) << Box.toStdString();
    for (const QString &Named : {QStringLiteral("card/DCIM/caf\\xE9.jpg"), QStringLiteral("card/d\\xE9j\\xE0")})
        EXPECT_TRUE(Box.contains(Root + Named)) << Box.toStdString();
    EXPECT_FALSE(Box.contains(QStringLiteral("notes"))) << Box.toStdString();
    // The pictures arrive as themselves, the look-alike once, by its own bytes.
    EXPECT_EQ(Files(Root + "Photos"), (QStringList{"a.jpg", QStringLiteral("caf\uFFFD.jpg")}));
    EXPECT_EQ(ReadBytes(Root + "Photos/a.jpg"), "DCIM/a.jpg");
    EXPECT_EQ(ReadBytes(Root + QStringLiteral("Photos/caf\uFFFD.jpg")), "DCIM/caf\xEF\xBF\xBD.jpg");
}

// The import's device kind and save folder come from [ImportImage] and go back
// there, also when the window is cancelled.
TEST_F(FolderMove, ImportSettingsSurviveCancel)
{
    // A save folder GBK cannot hold is shown and kept as itself.
    const QString Save = Root + QStringLiteral("사진 Größe");
    QDir().mkpath(Save);
    {
        TmhQuickIni Ini(Root + "program/Ovix.ini");
        Ini.WriteInteger("ImportImage", "SrcDeviceIndex", 1);
        Ini.WriteString("ImportImage", "SavePath", PathToStoredText(Save));
    }
    TModalDriver Driver({[Save](QWidget *W) {
        EXPECT_EQ(Find<QLineEdit>(W, "EditSavePath")->text(), Save);
        EXPECT_TRUE(Find<QRadioButton>(W, "rbSrc1")->isChecked());
        Find<QRadioButton>(W, "rbSrc2")->click();
        Click("BtnCancel")(W);
    }});
    EXPECT_FALSE(ShowMoveFolderDialog(1));
    EXPECT_TRUE(Driver.Done());
    TmhQuickIni Ini(Root + "program/Ovix.ini");
    EXPECT_EQ(Ini.ReadInteger("ImportImage", "SrcDeviceIndex", -1), 2);
    EXPECT_EQ(AnsiToWide(Ini.ReadString("ImportImage", "SavePath", "")), Save);
    EXPECT_TRUE(ReadBytes(Root + "program/Ovix.ini").contains("SavePath=utf8:" + Save.toUtf8()));
}

TEST_F(FolderMove, UserFolderMoveAndItsRefusals)
{
    const QString Data = Root + "OvixFav/";
    Write(Data + "收藏夹/x.lnk", "x");
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Data + "收藏夹"));
    {
        // The current folder itself (as the window opens), a folder inside it
        // or no folder: the window says why and stays for another choice;
        // nothing moves.
        TfmMoveMyAlbum Form(2);
        EXPECT_EQ(Form.EditCurrent->text(), Data);
        EXPECT_EQ(Form.EditTarget->text(), Data);
        for (const QString &Target : {Data, Data + "sub/", QString()}) {
            SCOPED_TRACE(Target.toStdString());
            Boxes.clear();
            Form.EditTarget->setText(Target);
            Form.BtnOKClick();
            EXPECT_EQ(Form.ModalResult(), mrNone);
            EXPECT_FALSE(Form.Working());
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes[0].contains(Target.isEmpty() ? "请选择迁移的目标文件夹" : "迁移的目标文件夹不能是当前位置"))
                << Boxes[0].toStdString();
        }
        EXPECT_EQ(Files(Data), QStringList{"收藏夹/x.lnk"});
    }
    Boxes.clear();
    {
        TfmMoveMyAlbum Form(2);
        Form.EditTarget->setText(Root + "moved/");
        RunOk(Form);
    }
    EXPECT_EQ(Files(Root + "moved"), QStringList{"收藏夹/x.lnk"});
    EXPECT_FALSE(QDir(Data).exists());
    EXPECT_EQ(Registry("OvixFolder"), Root + "moved/");
    EXPECT_EQ(Boxes, QStringList{"迁移完成：已迁移 1 个文件到：\r\n" + Root + "moved/"});
    Boxes.clear();

    // Without a favourites folder there is nothing to move: said, and the window closes.
    SetFolderText(FolderData.FavoritesFolder, "");
    TfmMoveMyAlbum Empty(2);
    Empty.EditTarget->setText(Root + "again/");
    Empty.BtnOKClick();
    EXPECT_EQ(Empty.ModalResult(), mrCancel);
    EXPECT_EQ(Boxes, QStringList{"没有找到Ovix收藏夹所在的文件夹，无法迁移！"});
    EXPECT_FALSE(QDir(Root + "again").exists());
}

// The user folder's move takes only the program's own data (favourites with
// their links as links, empty groups, screen captures), into a folder of its
// own where the chosen one holds other things; the user's files stay, also
// when an earlier move made a folder of the user the user folder.
TEST_F(FolderMove, UserFolderMoveTakesOnlyItsOwnData)
{
    const QString Docs = Root + "Documents/", Downloads = Root + "Downloads/", Work = Root + "work";
    Write(Docs + "notes.txt", "notes");
    Write(Docs + "work/report.doc", "report");
    Write(Downloads + "x.zip", "zip");
    Write(Work + "/p.jpg", "p");
    const QString Data = Root + "Ovix/";
    const auto MakeData = [&](const QString &At) {
        QDir().mkpath(At + "收藏夹/empty group");
        QDir().mkpath(At + "收藏夹/group");
        ASSERT_TRUE(QFile::link(Work, At + "收藏夹/work.lnk"));
        ASSERT_TRUE(QFile::link(Work + "/p.jpg", At + "收藏夹/group/p.lnk"));
        Write(At + "屏幕捕捉/屏捕001.jpg", "capture");
    };
    const auto CheckData = [&](const QString &At) {
        EXPECT_TRUE(QFileInfo(At + "收藏夹/empty group").isDir());
        EXPECT_EQ(QFileInfo(At + "收藏夹/work.lnk").symLinkTarget(), Work);
        EXPECT_EQ(QFileInfo(At + "收藏夹/group/p.lnk").symLinkTarget(), Work + "/p.jpg");
        EXPECT_EQ(ReadBytes(At + "屏幕捕捉/屏捕001.jpg"), "capture");
    };
    const auto Move = [&](const QString &Chosen) {
        TfmMoveMyAlbum Form(2);
        Form.EditTarget->setText(Chosen);
        RunOk(Form);
        EXPECT_EQ(Form.ModalResult(), mrOk);
    };
    MakeData(Data);
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Data + "收藏夹"));
    Move(Docs);
    EXPECT_EQ(Registry("OvixFolder"), Docs + "Ovix/");
    EXPECT_EQ(Boxes, QStringList{"迁移完成：已迁移 3 个文件到：\r\n" + Docs + "Ovix/"});
    CheckData(Docs + "Ovix/");
    EXPECT_FALSE(QFileInfo::exists(Data));
    EXPECT_EQ(ReadBytes(Work + "/p.jpg"), "p");

    // On to Downloads: Documents keeps the user's files.
    Boxes.clear();
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Docs + "Ovix/收藏夹"));
    Move(Downloads);
    EXPECT_EQ(Registry("OvixFolder"), Downloads + "Ovix/");
    CheckData(Downloads + "Ovix/");
    EXPECT_EQ(Files(Docs), (QStringList{"notes.txt", "work/report.doc"}));
    EXPECT_FALSE(QFileInfo::exists(Docs + "Ovix"));

    // A user folder that is a folder of the user's (so an earlier move left it):
    // only the own data leaves it; an empty chosen folder takes the data itself.
    MakeData(Docs);
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Docs + "收藏夹"));
    QDir().mkpath(Root + "Empty");
    Move(Root + "Empty/");
    EXPECT_EQ(Registry("OvixFolder"), Root + "Empty/");
    CheckData(Root + "Empty/");
    EXPECT_EQ(Files(Docs), (QStringList{"notes.txt", "work/report.doc"}));
    EXPECT_EQ(ReadBytes(Docs + "notes.txt"), "notes");

    // Into the folder that holds it: said, nothing moves.
    Boxes.clear();
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Downloads + "Ovix/收藏夹"));
    {
        TfmMoveMyAlbum Form(2);
        Form.EditTarget->setText(Downloads);
        Form.BtnOKClick();
        EXPECT_FALSE(Form.Working());
        EXPECT_EQ(Form.ModalResult(), mrNone);
    }
    EXPECT_EQ(Boxes, QStringList{"Ovix收藏夹已经在“" + Downloads + "Ovix/”中，请选择其它目标文件夹！"});
    CheckData(Downloads + "Ovix/");
}

// A move that fails half-way puts the new place back as it was and says where
// the files are; nothing is recorded.
TEST_F(FolderMove, FailedUserFolderMovePutsBackWhatMoved)
{
    const QString Data = Root + "Ovix/", Into = Root + "Target/";
    Write(Data + "收藏夹/a.lnk", "new a");
    Write(Data + "收藏夹/b.jpg", "b");
    Write(Data + "屏幕捕捉/屏捕001.jpg", "capture");
    Write(Into + "收藏夹/a.lnk", "old a");
    Write(Into + "收藏夹/b.jpg/inside", "a folder where the file should go");
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Data + "收藏夹"));
    TfmMoveMyAlbum Form(2);
    Form.AskOverwrite = [](const QString &, const QString &) { return 1; };
    Form.EditTarget->setText(Into);
    RunOk(Form);
    EXPECT_EQ(Boxes, QStringList{"无法迁移文件：" + Data + "收藏夹/b.jpg ，请检查该文件！\r\n\r\n"
                                 "迁移没有完成，原来的文件都还在：\r\n" + Data});
    EXPECT_EQ(Files(Data), (QStringList{"屏幕捕捉/屏捕001.jpg", "收藏夹/a.lnk", "收藏夹/b.jpg"}));
    EXPECT_EQ(Files(Into), (QStringList{"收藏夹/a.lnk", "收藏夹/b.jpg/inside"}));
    EXPECT_EQ(ReadBytes(Into + "收藏夹/a.lnk"), "old a");
    EXPECT_TRUE(Registry("OvixFolder").isEmpty());
}

// A name that is not UTF-8 (a Latin-1 "café.jpg" beside its U+FFFD look-alike)
// is no path the move can carry: the move is refused, naming it, before
// anything is copied or removed.
TEST_F(FolderMove, UserFolderMoveRefusesNamesThatAreNotText)
{
    const QString Data = Root + "Ovix/", Into = Root + "Target/";
    Write(Data + "收藏夹/a.lnk", "a");
    Write(Data + QStringLiteral("收藏夹/caf\uFFFD.jpg"), "look-alike");
    const QByteArray Latin1 = QFile::encodeName(Data + "收藏夹/") + "caf\xE9.jpg";
    {
        const int Fd = ::open(Latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(::write(Fd, "latin-1", 7), 7);
        ::close(Fd);
    }
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Data + "收藏夹"));
    TfmMoveMyAlbum Form(2);
    Form.EditTarget->setText(Into);
    RunOk(Form);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("无法迁移："))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(Data + QStringLiteral("收藏夹/caf\\xE9.jpg"))) << Boxes[0].toStdString();
    EXPECT_EQ(Files(Data), (QStringList{"收藏夹/a.lnk", QStringLiteral("收藏夹/caf\uFFFD.jpg")}));
    EXPECT_EQ(ReadBytes(Data + QStringLiteral("收藏夹/caf\uFFFD.jpg")), "look-alike");
    EXPECT_TRUE(Files(Into).isEmpty());
    EXPECT_TRUE(Registry("OvixFolder").isEmpty());
    struct stat St;
    EXPECT_EQ(::stat(Latin1.constData(), &St), 0);
    ::unlink(Latin1.constData());
}

// The user data goes into the chosen folder itself only when it holds nothing
// but the program's own data; an entry whose name is not text counts too.
TEST(OwnDataFolder, ChosenFolderHoldingOtherEntriesGetsItsOwnSubFolder)
{
    QTemporaryDir Dir;
    const QString Chosen = Dir.path() + "/chosen/";
    const QByteArray Bytes = QFile::encodeName(Chosen);
    const testfiles::TByteTreeRemover Remover(Bytes);
    ASSERT_TRUE(QDir().mkpath(Chosen + QStringLiteral("收藏夹")));
    EXPECT_EQ(OwnDataFolderIn(Chosen, Dir.path() + "/old/"), Chosen);
    for (const QByteArray &Name : {QByteArray("caf\xE9.jpg"), QByteArray("d\xE9j\xE0/")}) {
        ASSERT_TRUE(Name.endsWith('/') ? ::mkdir(QByteArray(Bytes + Name).constData(), 0755) == 0
                                       : testfiles::WriteRawFile(Bytes + Name, "user's"));
        EXPECT_EQ(OwnDataFolderIn(Chosen, Dir.path() + "/old/"), Chosen + "Ovix/") << Name.constData();
        ::remove(QByteArray(Bytes + Name).constData());
    }
}

// The new place is recorded before the old one goes: when the record cannot be
// written the old place stays in use with its files, and the user is told.
TEST_F(FolderMove, UnrecordedUserFolderMoveKeepsTheOldPlace)
{
    const QString Data = Root + "Ovix/", Into = Root + "Target/";
    Write(Data + "收藏夹/a.lnk", "a");
    Write(Data + "屏幕捕捉/屏捕001.jpg", "capture");
    const AnsiString Favorites = WideToAnsiPath(Data + "收藏夹");
    SetFolderText(FolderData.FavoritesFolder, Favorites);
    // A settings store that cannot be written.
    Write(Root + "registry", "not a folder");
    TfmMoveMyAlbum Form(2);
    Form.EditTarget->setText(Into);
    RunOk(Form);
    EXPECT_EQ(Boxes, QStringList{"无法保存新位置的设置。\r\n\r\n迁移没有完成，原来的文件都还在：\r\n" + Data});
    EXPECT_EQ(Files(Data), (QStringList{"屏幕捕捉/屏捕001.jpg", "收藏夹/a.lnk"}));
    EXPECT_EQ(Files(Into), QStringList());
    EXPECT_TRUE(FolderText(FolderData.FavoritesFolder) == Favorites);

    // The cache likewise: nothing removed, no restart.
    const QString Cache = Root + "cache/";
    Write(Cache + "OvixCache/WebAlbum/p.jpg", "x");
    SetFolderText(FolderData.WebAlbumCacheFolder, WideToAnsiPath(Cache + "OvixCache/WebAlbum"));
    Boxes.clear();
    TfmMoveMyAlbum CacheForm(3);
    CacheForm.EditTarget->setText(Root + "Newcache/");
    RunOk(CacheForm);
    EXPECT_EQ(CacheForm.ModalResult(), mrCancel);
    EXPECT_EQ(Boxes, QStringList{"无法保存数据库和缓冲区的新位置，迁移没有完成。"});
    EXPECT_EQ(Files(Cache), QStringList{"OvixCache/WebAlbum/p.jpg"});
}

// A target reached through a link into the current place is that place.
TEST_F(FolderMove, TargetThroughALinkIntoTheSourceIsRefused)
{
    const QString Data = Root + "OvixFav/";
    Write(Data + "收藏夹/x.lnk", "x");
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Data + "收藏夹"));
    ASSERT_TRUE(QFile::link(Data, Root + "shortcut"));
    TfmMoveMyAlbum Form(2);
    for (const QString &Target : {Root + "shortcut/", Root + "shortcut/sub/", Root + "shortcut/收藏夹/new/"}) {
        SCOPED_TRACE(Target.toStdString());
        Boxes.clear();
        Form.EditTarget->setText(Target);
        Form.BtnOKClick();
        EXPECT_FALSE(Form.Working());
        EXPECT_EQ(Form.ModalResult(), mrNone);
        EXPECT_EQ(Boxes, QStringList{"迁移的目标文件夹不能是当前位置或它里面的文件夹，请选择其它目标文件夹！"});
    }
    EXPECT_EQ(Files(Data), QStringList{"收藏夹/x.lnk"});
    EXPECT_TRUE(Registry("OvixFolder").isEmpty());
}

// A move killed after it replaced files at the new place: the next start puts
// the replaced files back under their own names.
TEST_F(FolderMove, KilledMoveGetsItsReplacedFilesBackAtTheNextStart)
{
    const QString Data = Root + "Ovix/收藏夹/", Into = Root + "Target/收藏夹/";
    Write(Data + "a.lnk", "new a");
    Write(Data + "b.lnk", "new b");
    Write(Into + "a.lnk", "old a");
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TFolderMover Mover;
        Mover.AskOverwrite = [](const QString &, const QString &) { return 1; };
        ::_exit(Mover.CopyFolderTree(Data, Into, true, true, false) ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    ASSERT_EQ(ReadBytes(Into + "a.lnk"), "new a");
    ASSERT_EQ(ReadBytes(Into + ".a.lnk.ovix-old"), "old a");
    RemoveLeftTempFiles();
    EXPECT_EQ(ReadBytes(Into + "a.lnk"), "old a");
    EXPECT_EQ(Files(Root + "Target"), (QStringList{"收藏夹/a.lnk", "收藏夹/b.lnk"}));
    EXPECT_EQ(Files(Root + "Ovix"), (QStringList{"收藏夹/a.lnk", "收藏夹/b.lnk"}));
}

// A move killed at any step, in the walk or while it removes what moved: at
// the next start every file is whole at its new place or still at its old one,
// a replaced file is its old version only while its source is still there,
// and nothing hidden is left. Once the sources go, every new place holds the
// moved file.
TEST_F(FolderMove, MoveKilledAtAnyStepLosesNoFile)
{
    const QString Data = Root + "Ovix/收藏夹/", Into = Root + "Target/收藏夹/";
    const QStringList Names{"a.lnk", "b.lnk", "c.lnk"};
    const auto Moved = [](const QString &Name) { return "new " + Name.toUtf8(); };
    const auto Old = [](const QString &Name) { return "old " + Name.toUtf8(); };
    const QStringList Replaced{"a.lnk", "c.lnk"};
    bool Ended = false;
    for (int Kill = 1; Kill < 100 && !Ended; ++Kill) {
        SCOPED_TRACE(Kill);
        QDir(Root + "Ovix").removeRecursively();
        QDir(Root + "Target").removeRecursively();
        for (const QString &Name : Names)
            Write(Data + Name, Moved(Name));
        for (const QString &Name : Replaced)
            Write(Into + Name, Old(Name));
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TFolderMover Mover;
            Mover.AskOverwrite = [](const QString &, const QString &) { return 1; };
            int Steps = 0;
            bool Finishing = false;
            Mover.OnStep = [&](const QString &Step) {
                Finishing = Finishing || Step == "finish";
                if (++Steps == Kill)
                    ::_exit(Finishing ? 11 : 10);
            };
            if (!Mover.CopyFolderTree(Data, Into, true, true, false))
                ::_exit(1);
            QStringList Stayed;
            Mover.FinishMove(Stayed);
            ::_exit(Stayed.isEmpty() ? 0 : 2);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFEXITED(Status));
        const int Code = WEXITSTATUS(Status);
        ASSERT_TRUE(Code == 0 || Code == 10 || Code == 11) << Code;
        Ended = Code == 0;

        RemoveLeftTempFiles();
        for (const QString &Name : Names) {
            SCOPED_TRACE(Name.toStdString());
            const QByteArray There = ReadBytes(Into + Name), Here = ReadBytes(Data + Name);
            EXPECT_TRUE(There == Moved(Name) || Here == Moved(Name));
            if (Replaced.contains(Name)) {
                EXPECT_TRUE(There == Moved(Name) || (There == Old(Name) && Here == Moved(Name)));
            } else {
                EXPECT_TRUE(There == Moved(Name) || !QFileInfo::exists(Into + Name));
            }
            if (Code != 10) {
                EXPECT_EQ(There, Moved(Name));
            }
        }
        for (const QString &Left : Files(Root + "Target") + Files(Root + "Ovix"))
            EXPECT_FALSE(QFileInfo(Left).fileName().startsWith('.')) << Left.toStdString();
    }
    EXPECT_TRUE(Ended);
    EXPECT_FALSE(QDir(Root + "Ovix/收藏夹").exists());
}

// An old version that cannot be removed when the move ends (a mount holds its
// name) is never put back over the moved file by a later start.
TEST_F(FolderMove, OldVersionThatStaysIsNeverPutBack)
{
    const QString Data = Root + "Ovix/收藏夹/", Into = Root + "Target/收藏夹/";
    Write(Data + "a.lnk", "new a");
    Write(Into + "a.lnk", "old a");
    Write(Root + "blocker", "blocker");
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TFolderMover Mover;
        Mover.AskOverwrite = [](const QString &, const QString &) { return 1; };
        if (!Mover.CopyFolderTree(Data, Into, true, true, false))
            ::_exit(1);
        const QByteArray Aside = QFile::encodeName(Into + ".a.lnk.ovix-old");
        if (::mount(QFile::encodeName(Root + "blocker").constData(), Aside.constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(3);
        QStringList Stayed;
        Mover.FinishMove(Stayed);
        ::umount2(Aside.constData(), MNT_DETACH);
        ::_exit(Stayed.isEmpty() ? 0 : 2);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 3)
        GTEST_SKIP() << "this process may not mount: an old version that cannot be removed is not made here";
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    ASSERT_EQ(ReadBytes(Into + ".a.lnk.ovix-old"), "old a");
    ASSERT_FALSE(QFileInfo::exists(Data + "a.lnk"));
    RemoveLeftTempFiles();
    EXPECT_EQ(ReadBytes(Into + "a.lnk"), "new a");
    EXPECT_EQ(Files(Root + "Target"), QStringList{"收藏夹/a.lnk"});
}

// The old cache goes once its new place is recorded: the program's own folders
// in it, whatever names they hold, and then the folder itself. What is not the
// program's stays, and the user is told what and where.
TEST_F(FolderMove, CacheMoveDropsTheOldCache)
{
    const QString Cache = Root + "cache/";
    const QByteArray CacheBytes = QFile::encodeName(Cache);
    const QString Done = "迁移完成：数据库和缓冲区的新位置是：\r\n" + Root + "Newcache/\r\nOvix将自动重新启动。";
    const QString Others = "\r\n\r\n原来的数据库和缓冲区文件夹中还有不是Ovix的文件，文件夹没有删除：\r\n" + Root + "cache\r\n\r\n";
    struct Case {
        const char *What;
        QStringList Users; // left in the cache folder besides the program's
        QString Told;
    } Cases[] = {
        {"only the program's", {}, Done},
        {"a user's file", {"keep.txt"}, Done + Others + "keep.txt"},
        {"a link in place of the program's folder", {"OvixCache"}, Done + Others + "OvixCache"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        Boxes.clear();
        for (const char *Sub : {"OvixCache/WebAlbum/p.jpg", "OvixUpdate/u.bin", "OvixWork/w.tmp"})
            Write(Cache + Sub, "x");
        // A name that is not text, in a folder the program made read-only.
        ::mkdir((CacheBytes + "OvixWork/caf\xE9").constData(), 0755);
        ASSERT_TRUE(testfiles::WriteRawFile(CacheBytes + "OvixWork/caf\xE9/x.tmp", "x"));
        ::chmod((CacheBytes + "OvixWork/caf\xE9").constData(), 0555);
        if (C.Users.contains("keep.txt"))
            Write(Cache + "keep.txt", "user's");
        if (C.Users.contains("OvixCache")) {
            Write(Root + "mine/p.jpg", "user's");
            QDir(Cache + "OvixCache").removeRecursively();
            ASSERT_TRUE(QFile::link(Root + "mine", Cache + "OvixCache"));
        }
        SetFolderText(FolderData.WebAlbumCacheFolder, WideToAnsiPath(Cache + "OvixCache/WebAlbum"));
        {
            TfmMoveMyAlbum Same(3);
            EXPECT_EQ(Same.EditCurrent->text(), Cache);
            Same.BtnOKClick();
            EXPECT_EQ(Same.ModalResult(), mrNone);
            EXPECT_EQ(Boxes.size(), 1);
            Boxes.clear();
        }
        TfmMoveMyAlbum Form(3);
        Form.EditTarget->setText(Root + "Newcache/");
        RunOk(Form);
        EXPECT_EQ(Form.ModalResult(), mrOk);
        std::vector<TFolderEntry> Left;
        ListFolderBytes(CacheBytes, Left);
        QStringList Names;
        for (const TFolderEntry &E : Left)
            Names << QFile::decodeName(E.Name);
        EXPECT_EQ(Names, C.Users);
        EXPECT_EQ(QFileInfo::exists(Cache), !C.Users.isEmpty());
        if (C.Users.contains("keep.txt"))
            EXPECT_EQ(ReadBytes(Cache + "keep.txt"), "user's");
        if (C.Users.contains("OvixCache"))
            EXPECT_EQ(ReadBytes(Root + "mine/p.jpg"), "user's");
        EXPECT_FALSE(QDir(Root + "Newcache").exists());
        EXPECT_EQ(Registry("dbCache"), Root + "Newcache/");
        EXPECT_EQ(Boxes, QStringList{C.Told});
        QDir(Cache).removeRecursively();
    }
}

TEST_F(FolderMove, WithoutAnAlbumFolderNothingMoves)
{
    EXPECT_FALSE(ShowMoveFolderDialog(-1));
    EXPECT_FALSE(ShowMoveFolderDialog(4));
    TfmMoveMyAlbum Form(0);
    EXPECT_TRUE(Form.EditCurrent->text().isEmpty());
    Form.EditTarget->setText(Root + "x/");
    Form.BtnOKClick();
    EXPECT_EQ(Form.ModalResult(), mrCancel);
    EXPECT_EQ(Boxes, QStringList{"没有找到我的相册文件夹，无法迁移！"});
    EXPECT_FALSE(QDir(Root + "x").exists());
}

} // namespace

} // namespace dialogs_test_move_album
