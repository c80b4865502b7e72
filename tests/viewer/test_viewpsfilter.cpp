// The view window's filter menu and tree, filter runs on the shown picture
// and the imported-filter list.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "codecs/pxformats.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyMsgBox.h"
#include "processing/psfilter/uPSFilterLib.h"
#include "tests/psfilter/TestFilterControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace picturefiles;

namespace {

class ViewPSFilter : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.path() + "/work");
        QDir().mkpath(Dir.path() + "/PSFilter");
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + "/work"));
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        MyViewContent = TMyViewContent();
        TBitmap B;
        Blocks(B, 12, 8);
        Path = Dir.path() + "/a.bmp";
        ASSERT_TRUE(WritePicture(B, Path));
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        View = std::make_unique<TfmView>();
        View->FormCreate();
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        View->FormDestroy();
        View.reset();
        FolderData.WorkFolder[0] = 0;
    }
    void InstallFilter(const QString &Name)
    {
        QDir().mkpath(QFileInfo(Name).absolutePath());
        ASSERT_TRUE(QFile::copy(OVIX_TEST_FILTER, Name));
    }
    QStringList TreeTexts() const
    {
        QStringList Texts;
        for (QTreeWidgetItemIterator It(View->tvPSFilter); *It; ++It)
            Texts << (*It)->text(0) + ":" + (*It)->data(0, Qt::UserRole).toString();
        return Texts;
    }
    uint8_t ShownByte() { return View->Image1->Picture().Bitmap().ScanLine(1)[4]; }

    // The window opened on the picture, as from the command line.
    bool Show() { return View->ShowViewWindow(-4, Path); }

    QTemporaryDir Dir;
    QString Path;
    QStringList Boxes;
    std::unique_ptr<TfmView> View;
};

TEST_F(ViewPSFilter, WithoutFiltersOnlyTheHintNode)
{
    View->MenuPSClick();
    EXPECT_EQ(TreeTexts(), QStringList{"请先安装滤镜...:-2"});
    EXPECT_EQ(View->MenuPSFilter->property("Hint").toString(), "-");
    ASSERT_TRUE(Show());
    View->tvPSFilter->setCurrentItem(View->tvPSFilter->topLevelItem(0));
    EXPECT_EQ(View->UndoList.StepCount, 0);
}

TEST_F(ViewPSFilter, MenuTreeRunsAndRepeat)
{
    InstallFilter(Dir.path() + "/PSFilter/sub/TestFilter.8bf");
    ASSERT_TRUE(Show());
    // The page's first showing builds menu and tree.
    View->NotebookProperty->setCurrentIndex(6);
    ASSERT_EQ(View->MenuPSFilter->actions().size(), 4);
    QMenu *Category = View->MenuPSFilter->actions()[3]->menu();
    ASSERT_NE(Category, nullptr);
    EXPECT_EQ(Category->title(), "Test");
    EXPECT_EQ(TreeTexts(), (QStringList{"Test:-1", "Invert:0", "Plane:1"}));
    EXPECT_FALSE(View->MenuLastPSFilter->isEnabled());

    const uint8_t Before = ShownByte();
    Category->actions()[0]->trigger();
    EXPECT_EQ(ShownByte(), 255 - Before);
    EXPECT_EQ(View->UndoList.StepCount, 1);
    EXPECT_TRUE(View->MenuLastPSFilter->isEnabled());
    EXPECT_TRUE(QFile::exists(Dir.path() + "/work/pscnfg.par"));
    View->MenuLastPSFilterClick();
    EXPECT_EQ(ShownByte(), Before);
    EXPECT_EQ(View->UndoList.StepCount, 2);

    // The same tree node clicked twice runs twice.
    QTreeWidgetItem *Invert = View->tvPSFilter->topLevelItem(0)->child(0);
    View->tvPSFilterChange(Invert);
    View->tvPSFilter->setCurrentItem(Invert);
    View->tvPSFilterMouseDown(Invert);
    EXPECT_EQ(View->UndoList.StepCount, 4);
    EXPECT_EQ(ShownByte(), Before);
}

TEST_F(ViewPSFilter, ImportsKeepGapsAndCompact)
{
    const QString Good = Dir.path() + "/one.8bf", Other = Dir.path() + "/two.8bf", Bad = Dir.path() + "/bad.8bf";
    InstallFilter(Good);
    InstallFilter(Other);
    QFile File(Bad);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("not a module");
    File.close();
    View->MenuPSClick();
    QStringList Chosen{Good, Bad, Other};
    View->PSImportDialog = [&Chosen] { return Chosen; };
    View->MenuInportPSFilterClick();
    EXPECT_EQ(Boxes, (QStringList{"滤镜bad.8bf导入失败！", "已成功导入 2 个滤镜！"}));
    const QString List = Dir.path() + "/PSFilter/pscnfg.ini";
    {
        TmhQuickIni Ini(List);
        EXPECT_EQ(Ini.ReadInteger("Filters", "Num", 0), 3);
        EXPECT_EQ(Ini.ReadString("Filters", "f_1", ""), WideToAnsi(Good));
        EXPECT_EQ(Ini.ReadString("Filters", "f_2", ""), "");
        EXPECT_EQ(Ini.ReadString("Filters", "f_3", ""), WideToAnsi(Other));
    }
    EXPECT_EQ(TreeTexts().size(), 5);  // one category, four filters

    // Known again (paths compare without case): counted, not written again.
    Boxes.clear();
    Chosen = {Good.toUpper()};
    View->MenuInportPSFilterClick();
    EXPECT_EQ(Boxes, QStringList{"已成功导入 1 个滤镜！"});
    {
        TmhQuickIni Ini(List);
        EXPECT_EQ(Ini.ReadInteger("Filters", "Num", 0), 4);
        EXPECT_EQ(Ini.ReadString("Filters", "f_4", ""), "");
    }
    QFile::remove(Other);
    View->CompactFilterList();
    TmhQuickIni Ini(List);
    EXPECT_EQ(Ini.ReadInteger("Filters", "Num", 0), 1);
    EXPECT_EQ(Ini.ReadString("Filters", "f_1", ""), WideToAnsi(Good));
}

// A filter in a folder GBK cannot hold stays listed, under its real path,
// when the list drops a filter that is gone.
TEST_F(ViewPSFilter, CompactKeepsFiltersNamedOutsideTheCodePage)
{
    const QString Kept = Dir.path() + QStringLiteral("/Größe Filter/사진.8bf");
    InstallFilter(Kept);
    const QString List = Dir.path() + "/PSFilter/pscnfg.ini";
    QDir().mkpath(QFileInfo(List).absolutePath());
    {
        TmhQuickIni Ini(List);
        Ini.WriteString("Filters", "f_1", WideToAnsi(Dir.path() + "/gone.8bf"));
        Ini.WriteString("Filters", "f_2", PathToStoredText(Kept));
        Ini.WriteInteger("Filters", "Num", 2);
    }
    View->CompactFilterList();
    TmhQuickIni Ini(List);
    EXPECT_EQ(Ini.ReadInteger("Filters", "Num", 0), 1);
    EXPECT_EQ(AnsiToWide(Ini.ReadString("Filters", "f_1", "")), Kept);
    QFile Text(List);
    ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
    EXPECT_TRUE(Text.readAll().contains("f_1=utf8:" + Kept.toUtf8()));
}

TEST_F(ViewPSFilter, EscapeCancelsTheRun)
{
    const QString Module = Dir.path() + "/PSFilter/TestFilter.8bf";
    InstallFilter(Module);
    void *Library = dlopen(QFile::encodeName(Module).constData(), RTLD_NOW);
    ASSERT_NE(Library, nullptr);
    auto *Control = reinterpret_cast<TTestFilterControl *(*)()>(dlsym(Library, "TestPluginControl"))();
    Control->AbortAfterStart = 1;
    View->PSEscapePressed = [] { return true; };
    ASSERT_TRUE(Show());
    View->MenuPSClick();
    const uint8_t Before = ShownByte();
    View->MenuPSFilter->actions()[3]->menu()->actions()[0]->trigger();
    EXPECT_EQ(ShownByte(), Before);
    EXPECT_EQ(View->UndoList.StepCount, 0);
    EXPECT_FALSE(View->MenuLastPSFilter->isEnabled());
    EXPECT_TRUE(Boxes.isEmpty());  // a cancel is no error
    dlclose(Library);
}

} // namespace
