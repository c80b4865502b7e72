// The options of one run as the next start of Ovix reads them: the start folder
// and hidden entries.
#include "tests/startup/OvixStartFixture.h"
#include "tests/browser/browser_support.h"

#include "browser/uMainSettings.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "viewer/uUndoList.h"
#include "core/uZyConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QImage>
#include <QStackedWidget>
#include <QTabWidget>
#include <QLabel>

namespace {

struct TStartChoice {
    int Type;          // 默认启动文件夹: last, desktop, favourite, fixed
    const char *Opens; // the folder the window shows
    bool Hidden;       // 显示隐藏文件
    int Page;          // the left page shown
};

class NextStart : public OvixStart, public ::testing::WithParamInterface<TStartChoice> {
protected:
    QString Folder(const char *Name) const { return Dir.path() + '/' + Name; }
    void BeforeServices() override
    {
        for (const char *Name : {"desk", "last", "fav", "fixed"}) {
            for (const char *Sub : {"/.secret", "/shown"})
                ASSERT_TRUE(QDir().mkpath(Folder(Name) + Sub));
            QFile Picture(Folder(Name) + "/.h.bmp");
            ASSERT_TRUE(Picture.open(QIODevice::WriteOnly));
        }
        SetFolderText(FolderData.DesktopFolder, WideToAnsiPath(Folder("desk")));
        // What the options dialog and the last shut-down left in the settings file.
        QFile Ini(Dir.path() + "/Ovix.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write(QStringLiteral("[Browser]\nBrowRunFolderType=%1\nBrowRunFolder=%2\nBrowRunFavorite=%3\n"
                                 "BrowRunFolderSet=%4\nBrowHideFile=%5\n")
                      .arg(GetParam().Type)
                      .arg(Folder("last"), Folder("fav"), Folder("fixed"))
                      .arg(int(GetParam().Hidden))
                      .toLocal8Bit());
        Ini.close();
        ReadMainSettings(Ini.fileName());
    }
    void TearDown() override
    {
        OvixStart::TearDown();
        FolderData.DesktopFolder[0] = 0;
    }
};

} // namespace

TEST_P(NextStart, OpensTheChosenFolderAndShowsHiddenEntriesAsSet)
{
    const TStartChoice &C = GetParam();
    const QString Opens = Folder(C.Opens);
    EXPECT_EQ(Main->PageFolder->currentIndex(), C.Page);
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Opens);
    bool HiddenListed = false;
    for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
        HiddenListed |= Main->MyFileLB->GetChildByIndex(i)->NS.NameInFolder == ".h.bmp";
    EXPECT_EQ(HiddenListed, C.Hidden);
    if (C.Page == 0) {
        EXPECT_EQ(Main->VETComboBox->currentText(), Opens);
        EXPECT_EQ(Main->VET->SelectedPath(), Opens);
    } else {
        // The 文件夹 tab, first opened after a start elsewhere, names the folder it shows.
        Main->PageFolder->setCurrentIndex(0);
        EXPECT_FALSE(Main->MyFileLB->RootFolder().isEmpty());
        EXPECT_EQ(Main->VETComboBox->currentText(), Main->MyFileLB->RootFolder());
    }
    // The folder tree follows the same setting as the list.
    ASSERT_TRUE(Main->VET->BrowseTo(Opens));
    // The tree's model may be made anew while it loads: its index is looked up each time.
    const auto Shown = [&] {
        if (Main->VET->SelectedPath() != Opens)
            Main->VET->BrowseTo(Opens);
        QAbstractItemModel *Tree = Main->VET->model();
        const QModelIndex At = Main->VET->currentIndex();
        Main->VET->expand(At);
        QStringList Names;
        for (int Row = 0; At.isValid() && Row < Tree->rowCount(At); ++Row)
            Names << Tree->index(Row, 0, At).data().toString();
        return Names;
    };
    ASSERT_TRUE(WaitFor([&] { return Shown().contains("shown"); }));
    EXPECT_EQ(Shown().contains(".secret"), C.Hidden);
}

INSTANTIATE_TEST_SUITE_P(EachChoice, NextStart,
                         ::testing::Values(TStartChoice{0, "last", true, 0}, TStartChoice{1, "desk", false, 0},
                                           TStartChoice{1, "desk", true, 0}, TStartChoice{2, "fav", false, 3},
                                           TStartChoice{3, "fixed", true, 0}));

namespace {

// Ovix started with the middle picture of a folder of three.
class StartWithAPicture : public OvixStart {
protected:
    QString Picture(const char *Name) const { return Dir.path() + "/pics/" + Name; }
    void BeforeServices() override
    {
        ASSERT_TRUE(QDir().mkpath(Dir.path() + "/pics"));
        for (const char *Name : {"c.bmp", "a.bmp", "b.bmp"}) {
            QImage Shown(24, 16, QImage::Format_RGB32);
            Shown.fill(Qt::darkCyan);
            ASSERT_TRUE(Shown.save(Picture(Name), "BMP"));
        }
        StartPicture = Picture("b.bmp");
    }
};

} // namespace

// The view window shows the picture before the main window is made; once the
// main window is wired to it, the window stands in front, steps through the
// folder in the list's order and no listing of the main window takes that away.
TEST_F(StartWithAPicture, TheViewWindowShownFirstWorksWithTheMainWindowMadeAfter)
{
    EXPECT_FALSE(View->ViewHidden);
    EXPECT_FALSE(Main->MainWindowInFront());
    EXPECT_FALSE(Main->isVisible());
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Picture("b.bmp"));
    const QStringList InOrder{Picture("a.bmp"), Picture("b.bmp"), Picture("c.bmp")};
    EXPECT_EQ(View->FileList, InOrder);
    // The quick-effect samples come after the picture's first paint, made from it.
    ASSERT_NE(View->VisibleQuickList(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !View->QuickPanelsAwaitFrame; }));
    EXPECT_EQ(View->QuickPanelVersion, View->PictureVersion);
    // The main window's listing (it reads the folder more than once) leaves the list whole.
    ASSERT_TRUE(WaitFor([&] { return Main->MyFileLB->RootChildCount() == 3; }));
    Main->MyFileLB->RefreshFolder();
    ASSERT_TRUE(WaitFor([&] { return Main->MyFileLB->RootChildCount() == 3; }));
    EXPECT_EQ(View->FileList, InOrder);
    View->tBtnNextImage->trigger();
    ASSERT_TRUE(WaitFor([&] { return MyViewContent.ViewInfo.FileName == Picture("c.bmp"); }));
    EXPECT_EQ(View->Panel_0->text(), QStringLiteral("3/3"));
    // Leaving the view window brings the main window up.
    View->close();
    ASSERT_TRUE(WaitFor([&] { return Main->isVisible(); }));
}

// Started from the pictures' folder, a turn in the view window shown before the
// main window keeps its undo step in this run's work folder: nothing is left
// beside the pictures.
TEST_F(StartWithAPicture, AnEditKeepsItsUndoStepInTheWorkFolder)
{
    const QString Before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path() + "/pics"));
    const auto Back = qScopeGuard([&] { QDir::setCurrent(Before); });
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    ASSERT_TRUE(Work.startsWith(Dir.path() + "/Cache/OvixWork/")) << Work.toStdString();
    View->MenuRotate90->trigger();
    ASSERT_EQ(View->UndoList.StepCount, 1);
    const QFileInfo Step(UndoStepFileName(View->UndoList, 1));
    EXPECT_TRUE(Step.isFile());
    EXPECT_EQ(Step.absolutePath().toStdString(), Work.toStdString());
    EXPECT_EQ(QDir(Dir.path() + "/pics").entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(),
              "a.bmp b.bmp c.bmp");
}
