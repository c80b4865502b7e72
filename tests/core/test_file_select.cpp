// The picture picker: kinds and the type box, check buttons and the chosen
// files, single mode, and the remembered root, folder and view.
#include "core/ui/uFileSelect.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/mhQuickIni.h"
#include "core/ui/uShellFolderTree.h"
#include "tests/core/dialog_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QTreeWidgetItem>
#include <sys/stat.h>

namespace {

QString Pictures(const ProgramFolderScope &Program, int Count)
{
    QDir().mkpath(Program.Path("pics"));
    for (int i = 0; i < Count; ++i)
        Program.Picture(QStringLiteral("pics/p%1.jpg").arg(i));
    return Program.Path("pics");
}

// Points the user's pictures folder at Folder (the desktop's user-dirs file)
// while it lives.
struct PicturesFolderScope {
    explicit PicturesFolderScope(const QString &Folder)
        : File(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs")))
    {
        QDir().mkpath(Folder);
        QFile F(File);
        F.open(QIODevice::WriteOnly);
        F.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(Folder) + "\"\n");
    }
    ~PicturesFolderScope() { QFile::remove(File); }
    QString File;
};

// "我的电脑" lists Root in place of the machine's volumes while it lives.
struct ComputerVolumesScope {
    explicit ComputerVolumesScope(const QString &Root) : Saved(TShellFolderTree::SetComputerVolumes({Root})) {}
    ~ComputerVolumesScope() { TShellFolderTree::SetComputerVolumes(Saved); }
    QStringList Saved;
};

} // namespace

TEST(FileSelect, KindsAndTypeBox)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("mixed");
    QDir().mkpath(Folder + "/sub");
    for (const char *Name : {"a.jpg", "b.swf", "c.zip", "d.txt", "e.gif"})
        Program.File(QStringLiteral("mixed/") + Name);
    const struct {
        int Kind;
        int Items;
        QStringList Names;
    } Cases[] = {
        {2, 40, {"a.jpg", "e.gif"}},
        {1, 41, {"a.jpg", "e.gif", "b.swf", "c.zip"}},
        {0, 41, {"a.jpg", "e.gif", "b.swf", "c.zip", "d.txt"}},
    };
    for (const auto &C : Cases) {
        TfmFileSelect Form;
        Form.Setup(Folder, OpenPictureFilter, true, C.Kind);
        EXPECT_EQ(Form.cbFilter->count(), C.Items) << C.Kind;
        EXPECT_EQ(Form.cbFilter->currentIndex(), 0);
        EXPECT_EQ(Form.cbFilter->findText(QStringLiteral("Flash(*.swf)")) < 0, C.Kind == 2);
        QStringList Names = Listed(Form.MyFileLB);
        QStringList Expected = C.Names;
        Names.sort();
        Expected.sort();
        EXPECT_EQ(Names, Expected) << C.Kind;
        // Another item adds its masks to the kind's test.
        Form.cbFilter->setCurrentIndex(Form.cbFilter->findText(QStringLiteral("CompuServe GIF(*.gif)")));
        EXPECT_EQ(Listed(Form.MyFileLB), QStringList{"e.gif"});
    }
    // The last pair of a filter is never dropped.
    TfmFileSelect Form;
    Form.Setup(Folder, QStringLiteral("所有图片|*.*|Flash(*.swf)|*.swf|Flash|*.swf"), false, 2);
    EXPECT_EQ(Form.cbFilter->count(), 2);
    EXPECT_EQ(Form.Masks(), (QStringList{"*.*", "*.swf"}));
}

TEST(FileSelect, CheckButtonsAndChosenFiles)
{
    ProgramFolderScope Program;
    const QString Folder = Pictures(Program, 5);
    TfmFileSelect Form;
    Form.Setup(Folder, OpenPictureFilter, true, 2);
    EXPECT_TRUE(Form.Caption().endsWith(QStringLiteral(" -- 勾选文件为当前选中文件")));
    TVirtualExplorerListviewEx *L = Form.MyFileLB;
    ASSERT_EQ(L->RootChildCount(), 5);
    EXPECT_EQ(Form.bsSkinGroupBox1->title(), QStringLiteral("选择文件 - 0 个"));

    // Selecting rows checks them; a click on a box (through the model) toggles.
    L->SetSelected(L->GetChildByIndex(1), true);
    L->SetSelected(L->GetChildByIndex(3), true);
    Form.MyFileLBChange();
    Form.MyFileLBMouseUp();
    EXPECT_EQ(Form.bsSkinGroupBox1->title(), QStringLiteral("选择文件 - 2 个"));
    EXPECT_EQ(Form.MemoSelect->toPlainText(), QStringLiteral("p1.jpg\np3.jpg"));

    Form.tBtnReverseSel->click();
    EXPECT_EQ(Form.ChosenLines(), (QStringList{"p0.jpg", "p2.jpg", "p4.jpg"}));
    EXPECT_EQ(Form.bsSkinGroupBox1->title(), QStringLiteral("选择文件 - 3 个"));
    Form.tBtnUnselAll->click();
    EXPECT_TRUE(Form.ChosenLines().isEmpty());
    Form.tBtnSelAll->click();
    EXPECT_EQ(Form.ChosenLines().size(), 5);
    const QModelIndex Row2 = L->TreeModel()->index(2, 0);
    EXPECT_EQ(Row2.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(L->TreeModel()->setData(Row2, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(Form.bsSkinGroupBox1->title(), QStringLiteral("选择文件 - 4 个"));

    Form.BtnOKClick();
    ASSERT_EQ(Form.ModalResult(), mrOk);
    TStringList Files;
    EXPECT_TRUE(Form.Finish(Form.ModalResult(), Files));
    ASSERT_EQ(Files.Count(), 4);
    EXPECT_EQ(AnsiToWide(Files[0]), Folder + QStringLiteral("/p0.jpg"));
    EXPECT_EQ(AnsiToWide(Files[2]), Folder + QStringLiteral("/p3.jpg"));
}

TEST(FileSelect, NothingChosenKeepsTheDialogOpen)
{
    ProgramFolderScope Program;
    HookScope Hook(QMessageBox::Ok);
    TfmFileSelect Form;
    Form.Setup(Pictures(Program, 2), OpenPictureFilter, true, 2);
    Form.tBtnOK->click();
    EXPECT_EQ(Form.ModalResult(), mrNone);
    ASSERT_EQ(Hook.Asked.size(), 1u);
    EXPECT_EQ(Hook.Asked[0].Text, QStringLiteral("请至少选择一个文件！"));
    TStringList Files;
    Files.Add("old");
    EXPECT_FALSE(Form.Finish(mrCancel, Files));
    EXPECT_EQ(Files.Count(), 0);
}

TEST(FileSelect, SingleModeHidesChecksAndDoubleClickAccepts)
{
    ProgramFolderScope Program;
    const QString Folder = Pictures(Program, 3);
    TfmFileSelect Form;
    Form.Setup(Folder, OpenPictureFilter, false, 2);
    EXPECT_EQ(Form.Caption(), QStringLiteral("文件选择"));
    for (QWidget *W : {static_cast<QWidget *>(Form.tBtnSelAll), static_cast<QWidget *>(Form.tBtnUnselAll),
                       static_cast<QWidget *>(Form.tBtnReverseSel), static_cast<QWidget *>(Form.bsSkinGroupBox1)})
        EXPECT_TRUE(W->isHidden()) << W->objectName().toStdString();
    TExplorerNode *N = Form.MyFileLB->GetChildByIndex(1);
    EXPECT_FALSE(N->CheckBox);
    Form.MyFileLB->SetSelected(N, true);
    Form.MyFileLBDblClick();
    ASSERT_EQ(Form.ModalResult(), mrOk);
    TStringList Files;
    EXPECT_TRUE(Form.Finish(mrOk, Files));
    ASSERT_EQ(Files.Count(), 1);
    EXPECT_EQ(AnsiToWide(Files[0]), Folder + QStringLiteral("/p1.jpg"));
}

TEST(FileSelect, ChosenNamesOutsideGbkReachTheFiles)
{
    ProgramFolderScope Program;
    const QByteArray SavedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Program.Path("cache")));
    const QString Folder = Program.Path("Größe 사진");
    QDir().mkpath(Folder);
    const QStringList Names = {"a.jpg", "春天.jpg", "Größe.jpg", "niño.png", "사진.jpg", "€.png",
                               QString::fromUtf16(u"\U0001F600.jpg")};
    for (const QString &Name : Names)
        Program.Picture(QStringLiteral("Größe 사진/") + Name);
    TfmFileSelect Form;
    Form.Setup(Folder, OpenPictureFilter, true, 2);
    Form.tBtnSelAll->click();
    TStringList Files;
    ASSERT_TRUE(Form.Finish(mrOk, Files));
    ASSERT_EQ(Files.Count(), Names.size());
    QStringList Reached;
    for (int I = 0; I < Files.Count(); ++I) {
        // Opened as the windows open a chosen file: by the wide form of the name.
        QFile Chosen(AnsiToWide(Files[I]));
        ASSERT_TRUE(Chosen.open(QIODevice::ReadOnly)) << Files[I];
        // The name the windows show is the real one.
        EXPECT_TRUE(Names.contains(QFileInfo(Chosen).fileName())) << Files[I];
        EXPECT_EQ(QFileInfo(Chosen).absolutePath(), Folder) << Files[I];
        const QByteArray Data = Chosen.readAll();
        for (const QString &Name : Names) {
            QFile Original(Folder + QLatin1Char('/') + Name);
            Original.open(QIODevice::ReadOnly);
            if (QFileInfo(Chosen).canonicalFilePath() == QFileInfo(Original).canonicalFilePath() &&
                Original.readAll() == Data)
                Reached << Name;
        }
    }
    Reached.sort();
    QStringList Expected = Names;
    Expected.sort();
    EXPECT_EQ(Reached, Expected);
    if (SavedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", SavedCache);
}

TEST(FileSelect, RememberedRootFolderAndView)
{
    ProgramFolderScope Program;
    const ComputerVolumesScope Volumes(Program.Path(""));
    const QString Folder = Pictures(Program, 1);
    const QString Other = Program.Path("other");
    QDir().mkpath(Other);
    const PicturesFolderScope MyPictures(Program.Path("我的图片"));
    {
        TfmFileSelect Form;
        Form.Setup(QString(), OpenPictureFilter, true, 2);
        // No remembered folder: the user's pictures, not the program's
        // files, in the list and in the tree, which shows the drives when
        // the folder is off the desktop.
        EXPECT_EQ(Form.MyFileLB->RootFolder(), Program.Path("我的图片"));
        EXPECT_EQ(Form.VET->SelectedPath(), Program.Path("我的图片"));
        Form.tBtnDesktopClick(2);
        ASSERT_TRUE(Form.VET->SelectPath(Folder));
        EXPECT_EQ(Form.MyFileLB->RootFolder(), Folder);
        Form.NView0Click(5);
        Form.resize(700, 500);
        TStringList Files;
        Form.Finish(mrCancel, Files);
    }
    {
        TmhQuickIni Ini(Program.Path("Ovix2.ini"));
        EXPECT_EQ(Ini.ReadInteger("FileSel", "SelFileType", 0), 2);
        EXPECT_EQ(AnsiToWide(Ini.ReadString("FileSel", "SelFileFolder", "")), Folder);
        EXPECT_EQ(Ini.ReadInteger("FileSel", "SelFileView", -1), 5);
        EXPECT_EQ(Ini.ReadInteger("FileSel", "Width", 0), 700);
        EXPECT_GE(Ini.ReadInteger("FileSel", "WidthL", 0), 80);
    }
    {
        TfmFileSelect Form;
        Form.Setup(QString(), OpenPictureFilter, true, 2);
        EXPECT_EQ(Form.VET->RootKind(), TShellFolderTree::rkMyComputer);
        EXPECT_EQ(Form.VET->SelectedPath(), Folder);
        EXPECT_EQ(Form.MyFileLB->RootFolder(), Folder);
        EXPECT_TRUE(Form.NView5->isChecked());
        EXPECT_EQ(Form.MyFileLB->ViewStyle(), vsxThumbs);
        EXPECT_FALSE(Form.MyFileLB->ThumbsOptions().Details());
        EXPECT_EQ(Form.width(), 700);
    }
    {
        // A start folder wins and the remembered root is not applied: the
        // desktop, unless the folder lies elsewhere.
        TfmFileSelect OnDesktop;
        OnDesktop.Setup(Program.Path("desktop"), OpenPictureFilter, true, 2);
        EXPECT_EQ(OnDesktop.VET->RootKind(), TShellFolderTree::rkDesktop);
        TfmFileSelect Form;
        Form.Setup(Other, OpenPictureFilter, true, 2);
        EXPECT_EQ(Form.MyFileLB->RootFolder(), Other);
        EXPECT_EQ(Form.VET->SelectedPath(), Other);
    }
    {
        // A remembered folder that is gone is ignored.
        QDir(Folder).removeRecursively();
        TfmFileSelect Form;
        Form.Setup(QString(), OpenPictureFilter, true, 2);
        EXPECT_EQ(Form.MyFileLB->RootFolder(), Program.Path("我的图片"));
    }
}

// "我的电脑" shows the volumes in the tree and the list follows it there,
// away from the desktop.
TEST(FileSelect, MyComputerTakesTheListAlong)
{
    ProgramFolderScope Program;
    TfmFileSelect Form;
    Form.Setup(QString(), OpenPictureFilter, false, 2);
    Form.tBtnDesktopClick(1);
    ASSERT_EQ(Form.MyFileLB->RootFolder(), Program.Path("desktop"));
    Form.tBtnDesktopClick(2);
    EXPECT_EQ(Form.VET->RootKind(), TShellFolderTree::rkMyComputer);
    ASSERT_FALSE(Form.VET->SelectedPath().isEmpty());
    EXPECT_EQ(Form.MyFileLB->RootFolder(), Form.VET->SelectedPath());
    EXPECT_EQ(Form.VET->SelectedPath(), TShellFolderTree::PathOf(Form.VET->topLevelItem(0)));
}

TEST(FileSelect, TreeRootsAndRenaming)
{
    ProgramFolderScope Program;
    TfmFileSelect Form;
    Form.Setup(QString(), OpenPictureFilter, false, 2);
    Form.tBtnDesktopClick(1);
    EXPECT_EQ(Form.VET->RootKind(), TShellFolderTree::rkDesktop);
    EXPECT_EQ(Form.MyFileLB->RootFolder(), Program.Path("desktop"));
    EXPECT_FALSE(Form.tBtnNetNeighbor->isEnabled());
    bool Allow = true;
    Form.VETEditing(Program.Path("desktop"), Allow);
    EXPECT_FALSE(Allow);
    QDir().mkpath(Program.Path("desktop/inner"));
    Allow = false;
    Form.VETEditing(Program.Path("desktop/inner"), Allow);
    EXPECT_TRUE(Allow);
    // A folder renamed in place follows its new name.
    ASSERT_TRUE(Form.VET->SelectPath(Program.Path("desktop/inner")));
    Form.VET->currentItem()->setText(0, QStringLiteral("改名"));
    EXPECT_TRUE(QFileInfo(Program.Path("desktop/改名")).isDir());
    EXPECT_EQ(Form.VET->SelectedPath(), Program.Path("desktop/改名"));
    EXPECT_EQ(Form.MyFileLB->RootFolder(), Program.Path("desktop/改名"));
}

// The folder picker's tree beside a folder whose name is not UTF-8 (Latin-1
// "mappé") and its look-alike: two nodes, the first shown escaped and dimmed,
// no path of its own; a rename acts on its own bytes.
TEST(FileSelect, TreeKeepsFolderNamesByTheirBytes)
{
    ProgramFolderScope Program;
    const QByteArray Desk = QFile::encodeName(Program.Path("desktop"));
    QDir().mkpath(Program.Path("desktop"));
    ASSERT_EQ(::mkdir((Desk + "/mapp\xE9").constData(), 0700), 0);
    ASSERT_EQ(::mkdir((Desk + "/mapp\xEF\xBF\xBD").constData(), 0700), 0);
    // Its neighbours are reached through the tree, from the desktop and from the computer.
    QDir().mkpath(Program.Path("desktop/zebra/inner"));
    {
        const ComputerVolumesScope Volumes(Program.Path(""));
        TShellFolderTree Tree;
        for (const bool Computer : {false, true}) {
            if (Computer)
                Tree.SetRootMyComputer();
            else
                Tree.SetRootDesktop(Program.Path("desktop"));
            ASSERT_TRUE(Tree.SelectPath(Program.Path("desktop/zebra/inner"))) << Computer;
            EXPECT_EQ(Tree.SelectedPath(), Program.Path("desktop/zebra/inner"));
            ASSERT_TRUE(Tree.SelectPath(Program.Path("desktop/mapp\uFFFD")));
            EXPECT_EQ(Tree.SelectedPath(), Program.Path("desktop/mapp\uFFFD"));
        }
    }
    TfmFileSelect Form;
    Form.Setup(QString(), OpenPictureFilter, false, 2);
    Form.tBtnDesktopClick(1);
    QTreeWidgetItem *Root = Form.VET->topLevelItem(0);
    ASSERT_NE(Root, nullptr);
    Root->setExpanded(true);
    QTreeWidgetItem *Odd = nullptr, *LookAlike = nullptr;
    for (int i = 0; i < Root->childCount(); ++i) {
        if (Root->child(i)->text(0) == QStringLiteral("mapp\\xE9"))
            Odd = Root->child(i);
        if (Root->child(i)->text(0) == QStringLiteral("mapp\uFFFD"))
            LookAlike = Root->child(i);
    }
    ASSERT_NE(Odd, nullptr);
    ASSERT_NE(LookAlike, nullptr);
    EXPECT_TRUE(TShellFolderTree::PathOf(Odd).isEmpty());
    EXPECT_EQ(TShellFolderTree::PathOf(LookAlike), Program.Path("desktop") + QStringLiteral("/mapp\uFFFD"));
    // Chosen, it gives no folder: the look-alike is never picked in its place.
    Form.VET->setCurrentItem(Odd);
    EXPECT_TRUE(Form.VET->SelectedPath().isEmpty());
    // A rename reaches it by its bytes.
    Odd->setText(0, QStringLiteral("mappé"));
    struct stat St;
    EXPECT_EQ(::stat((Desk + "/mapp\xC3\xA9").constData(), &St), 0);
    EXPECT_NE(::stat((Desk + "/mapp\xE9").constData(), &St), 0);
    EXPECT_EQ(::stat((Desk + "/mapp\xEF\xBF\xBD").constData(), &St), 0);
    EXPECT_EQ(TShellFolderTree::PathOf(Odd), Program.Path("desktop") + QStringLiteral("/mappé"));
}

TEST(FileSelect, SelectPictureFilesRunsModally)
{
    ProgramFolderScope Program;
    const QString Folder = Pictures(Program, 2);
    WhenModal([](QWidget *W) {
        auto *Form = qobject_cast<TfmFileSelect *>(W);
        ASSERT_NE(Form, nullptr);
        Form->tBtnSelAll->click();
        Form->tBtnOK->click();
    });
    TStringList Files;
    EXPECT_TRUE(SelectPictureFiles(Folder, OpenPictureFilter, true, Files, 2));
    EXPECT_EQ(Files.Count(), 2);
}
