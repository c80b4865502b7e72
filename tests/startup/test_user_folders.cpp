// The user folder (favourites and screen captures) moved from the tool menu
// through the program's own dialogs library, as the user does it.
#include "tests/startup/OvixStartFixture.h"

#include "browser/uFavorite.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "platform/classes/Registry.h"
#include "platform/forms/TForm.h"
#include "tests/batch/qstring_printer.h"
#include "tests/dialogs/ModalDriver.h"
#include "controls/VirtualExplorerTree.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>

namespace startup_test_user_folders {

namespace {

void Write(const QString &File, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(File).absolutePath());
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes);
}

QStringList Entries(const QString &Folder)
{
    QStringList Found;
    QDirIterator It(Folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Found << QDir(Folder).relativeFilePath(It.next());
    Found.sort();
    return Found;
}

class UserFolders : public OvixStart {
protected:
    void SetUp() override
    {
        // The library keeps its own copy of the registry code: the same store.
        qputenv("OVIX_REGISTRY_DIR", QFile::encodeName(Dir.path() + "/registry"));
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        // The program's own library in place of the stand-in.
        FreeDllModule();
        const QString Lib = Dir.path() + "/dll/OvixLib.so";
        QFile::remove(Lib);
        ASSERT_TRUE(QFile::link(QStringLiteral(OVIX_LIB_MODULE), Lib));
    }
    void TearDown() override
    {
        TForm::SetModalHook({});
        OvixStart::TearDown();
        qunsetenv("OVIX_REGISTRY_DIR");
    }
    // 工具 > 迁移收藏夹 into Chosen; the texts the user read.
    QStringList MoveFavourites(const QString &Chosen)
    {
        QStringList Said;
        TModalDriver Driver({[Chosen](QWidget *W) {
                                 Find<QLineEdit>(W, "EditTarget")->setText(Chosen);
                                 Click("BtnOK")(W);
                             },
                             [&Said](QWidget *W) {
                                 QString Text;
                                 Message(&Text)(W);
                                 Said << Text;
                             }});
        Boxes.clear();
        Main->MenuMoveFavorite->trigger();
        const QDeadlineTimer Bound(20000);
        while (!Driver.Done() && !Bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(Driver.Done());
        return Said + Boxes;
    }
};

// The favourites (links stay links, empty groups come along) and captures go
// into a folder of their own beside the user's files, which stay; the running
// program shows and adds favourites at the new place at once, and a second
// move in the same run starts from there.
TEST_F(UserFolders, FavouritesMoveTakesOnlyOwnDataAndIsUsedAtOnce)
{
    const QString Old = AnsiToWide(FolderText(FolderData.FavoritesFolder));
    ASSERT_EQ(Old, Dir.path() + "/OvixFav/收藏夹");
    const QString Pics = Dir.path() + "/pics";
    Write(Pics + "/a.jpg", "a");
    ASSERT_TRUE(QFile::link(Pics, Old + "/图片.lnk"));
    QDir().mkpath(Old + "/旅行");
    Write(Dir.path() + "/OvixFav/屏幕捕捉/屏捕001.jpg", "capture");
    const QString Documents = Dir.path() + "/Documents";
    Write(Documents + "/notes.txt", "notes");
    Write(Documents + "/work/report.doc", "report");

    const QString Own = Documents + "/Ovix/";
    EXPECT_EQ(MoveFavourites(Documents + "/"), QStringList{"迁移完成：已迁移 2 个文件到：\r\n" + Own});
    EXPECT_EQ(Entries(Documents), (QStringList{"Ovix", "Ovix/屏幕捕捉", "Ovix/屏幕捕捉/屏捕001.jpg", "Ovix/收藏夹",
                                               "Ovix/收藏夹/图片.lnk", "Ovix/收藏夹/旅行", "notes.txt", "work",
                                               "work/report.doc"}));
    EXPECT_EQ(QFileInfo(Own + "收藏夹/图片.lnk").symLinkTarget(), Pics);
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/OvixFav"));
    EXPECT_EQ(AnsiToWide(FolderText(FolderData.FavoritesFolder)), Own + "收藏夹");
    EXPECT_EQ(Main->VETFavorite->RootFolder(), QDir::cleanPath(Own + "收藏夹"));

    // 加入收藏夹 right after the move: the link lands at the new place.
    Main->VET->BrowseTo(Pics);
    TForm::SetModalHook([](TForm &Form) {
        if (auto *Add = qobject_cast<TfmAddtoFavorite *>(&Form))
            Add->BtnOKClick();
        return int(mrCancel);
    });
    Main->NPopDirCopyToAlbum->trigger();
    TForm::SetModalHook({});
    EXPECT_EQ(QFileInfo(Own + "收藏夹/pics.lnk").symLinkTarget(), Pics);

    // A second move in the same run takes the favourites from where they are now.
    const QString Downloads = Dir.path() + "/Downloads";
    Write(Downloads + "/x.zip", "zip");
    EXPECT_EQ(MoveFavourites(Downloads + "/"), QStringList{"迁移完成：已迁移 3 个文件到：\r\n" + Downloads + "/Ovix/"});
    EXPECT_EQ(Entries(Documents), (QStringList{"notes.txt", "work", "work/report.doc"}));
    EXPECT_EQ(QFileInfo(Downloads + "/Ovix/收藏夹/pics.lnk").symLinkTarget(), Pics);
    EXPECT_EQ(Favorites().GetRoot(), QDir::cleanPath(Downloads + "/Ovix/收藏夹"));
}

} // namespace

} // namespace startup_test_user_folders
