// The main window's local picture search, the file-list export and the
// property, EXIF and histogram panels.
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uLocalSearch.h"
#include "browser/uMain.h"
#include "browser/uMainExport.h"
#include "browser_support.h"
#include "codecs/pixkitio.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/desktop/HandOver.h"
#include "platform/files/ShellItems.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/AnsiString.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/StandInProgram.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace browser_test_mainpanels {

namespace {

QString Text(const AnsiString &A)
{
    return AnsiToWide(A);
}

// A picture file of the given size (BMP, PNG or JPEG by extension).
void WritePicture(const QString &Path, int W, int H)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(W, H);
    B.Canvas().Brush.Color = clRed;
    B.Canvas().FillRect(QRect(0, 0, W / 2 + 1, H));
    ASSERT_TRUE(SavePictureFile(B, Path, 90, QString(), 5, 0, 0)) << Path.toStdString();
}

// A JPEG whose EXIF block names a camera and the time it was taken.
void WriteExifJpeg(const QString &Path, const AnsiString &Taken)
{
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(40, 30);
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    P.ExifHasData = true;
    P.ExifMake = "Maker";
    P.ExifModel = "Model";
    P.ExifDateTime = Taken;
    P.ExifDateTimeOriginal = Taken;
    IO.PxBitmap()->CopyFromTBitmap(B);
    IO.WriteJpegFile(Path);
}

// ---------------------------------------------------------------- the walk

TEST(LocalSearchWalk, KeywordsBecomeMasks)
{
    const QList<QPair<QString, QStringList>> Cases = {
        {"a b+c", {"*a*", "*b*", "*c*"}},
        {" *x  y? ", {"*x*", "*y?"}},
        {"?z*", {"?z*"}},
        {"*", {}},
        {"?", {}},
        {" + ", {}},
        {"风景", {"*风景*"}},
    };
    for (const auto &[Keys, Masks] : Cases)
        EXPECT_EQ(SearchKeywordMasks(Keys), Masks) << Keys.toStdString();
}

TEST(LocalSearchWalk, MasksMatchWithoutCaseAndCountCharacters)
{
    struct Case {
        const char *Name, *Mask;
        bool Match;
    } Cases[] = {
        {"Holiday.JPG", "*day*", true}, {"Holiday.JPG", "*.jpg", true}, {"holiday.jpg", "*DAY?jpg", true},
        {"a.jpg", "*b*", false},        {"abc", "a?c", true},            {"ac", "a?c", false},
        {"aXbXc", "*b*c", true},        {"aaab", "*ab", true},           {"风景.jpg", "??.jpg", true},
        {"风景.jpg", "?.jpg", false},   {"x", "*", true},                {"", "*", true},
    };
    for (const Case &C : Cases) {
        const QByteArray Name = QString::fromUtf8(C.Name).toUtf8(), Mask = QString::fromUtf8(C.Mask).toUtf8();
        EXPECT_EQ(MatchFileMask(Name.constData(), Mask.constData()), C.Match) << C.Name << " " << C.Mask;
    }
}

struct WalkFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Root() const { return Dir.path() + "/tree"; }
    void SetUp() override
    {
        QDir().mkpath(Root() + "/sub/deep");
        QDir().mkpath(Dir.path() + "/outside");
        WriteFile(Root() + "/small.jpg", QByteArray(1023, 's'));
        WriteFile(Root() + "/exact.jpg", QByteArray(1024, 'e'));
        WriteFile(Root() + "/big.jpg", QByteArray(3000, 'b'));
        WriteFile(Root() + "/sub/note.txt", "a Sunny day");
        WriteFile(Root() + "/sub/deep/d.jpg", "d");
        WriteFile(Dir.path() + "/outside/o.jpg", "o");
        QFile::link(Dir.path() + "/outside", Root() + "/link");
        QFile::link(Dir.path() + "/outside/o.jpg", Root() + "/linked.jpg");
    }
    QStringList Walk(const TSearchStep &Step)
    {
        std::atomic<bool> Cancel{false};
        QStringList Found;
        const QByteArray Base = QFile::encodeName(Root()) + '/';
        EXPECT_TRUE(RunSearchWalk(Step, Cancel, [&](const QByteArray &Folder, const QByteArray &Name) {
            EXPECT_TRUE(Folder.startsWith(Base));
            Found << EscapedFileName((Folder + Name).mid(Base.size()));
        }));
        Found.sort();
        return Found;
    }
};

TEST_F(WalkFixture, SubFoldersSizesAndContentWithoutFollowingLinks)
{
    TSearchStep Step;
    Step.Folder = Root();
    Step.Mask = "*.jpg";
    EXPECT_EQ(Walk(Step), QStringList({"big.jpg", "exact.jpg", "small.jpg"}));
    Step.SubFolders = true;
    EXPECT_EQ(Walk(Step), QStringList({"big.jpg", "exact.jpg", "small.jpg", "sub/deep/d.jpg"}));

    // Bounds include their value; 0 is no bound.
    struct Case {
        qint64 Min, Max;
        QStringList Names;
    } Cases[] = {{1024, 0, {"big.jpg", "exact.jpg"}}, {0, 1024, {"exact.jpg", "small.jpg", "sub/deep/d.jpg"}},
                 {1024, 1024, {"exact.jpg"}},        {1025, 2999, {}}};
    for (const Case &C : Cases) {
        Step.SizeMin = C.Min;
        Step.SizeMax = C.Max;
        EXPECT_EQ(Walk(Step), C.Names) << C.Min << ".." << C.Max;
    }

    TSearchStep Content;
    Content.Folder = Root();
    Content.SubFolders = true;
    Content.Content = "SUNNY";
    EXPECT_EQ(Walk(Content), QStringList({"sub/note.txt"}));
}

// A Latin-1 name beside its look-alike (and a folder so named) is found by its
// own bytes, apart from the look-alike.
TEST_F(WalkFixture, NamesThatAreNotTextAreFoundByTheirBytes)
{
    const QByteArray Tree = QFile::encodeName(Root());
    ASSERT_TRUE(WriteRawFile(Tree + "/caf\xE9.jpg", "latin-1"));
    ASSERT_TRUE(WriteRawFile(Tree + "/caf\xEF\xBF\xBD.jpg", "look-alike"));
    ASSERT_EQ(::mkdir(QByteArray(Tree + "/d\xE9j\xE0").constData(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(Tree + "/d\xE9j\xE0/in.jpg", "inside"));
    TSearchStep Step;
    Step.Folder = Root();
    Step.Mask = "caf*.jpg";
    Step.SubFolders = true;
    EXPECT_EQ(Walk(Step), (QStringList{QStringLiteral("caf\\xE9.jpg"), QStringLiteral("caf\uFFFD.jpg")}));
    Step.Mask = "in.jpg";
    EXPECT_EQ(Walk(Step), QStringList{QStringLiteral("d\\xE9j\\xE0/in.jpg")});
    // The content test reads the file by its bytes.
    Step.Mask = "*";
    Step.Content = "LATIN";
    EXPECT_EQ(Walk(Step), QStringList{QStringLiteral("caf\\xE9.jpg")});
    ::unlink(QByteArray(Tree + "/d\xE9j\xE0/in.jpg").constData());
    ::rmdir(QByteArray(Tree + "/d\xE9j\xE0").constData());
    ::unlink(QByteArray(Tree + "/caf\xE9.jpg").constData());
}

TEST_F(WalkFixture, ACancelledWalkStopsAndSaysSo)
{
    TSearchStep Step;
    Step.Folder = Root();
    Step.SubFolders = true;
    std::atomic<bool> Cancel{true};
    int Found = 0;
    EXPECT_FALSE(RunSearchWalk(Step, Cancel, [&](const QByteArray &, const QByteArray &) { ++Found; }));
    EXPECT_EQ(Found, 0);
}

// ---------------------------------------------------------------- the main window

struct PanelFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    QStringList Boxes;
    QStringList Opened;
    // The window's own hand-over to the desktop, which the fixture replaces.
    std::function<bool(const QString &)> DesktopOpenWith;

    QString Pics() const { return Dir.path() + "/pics"; }
    void SetUp() override
    {
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        QDir().mkpath(Pics() + "/sub");
        QDir().mkpath(Dir.path() + "/docs");
        OvixConfig = TOvixConfig();
        BrowseOptions = TBrowseOptions();
        MyViewContent = TMyViewContent();
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &T, QMessageBox::StandardButtons) {
            Boxes << T;
            return QMessageBox::Ok;
        });
        // The library's questions are answered OK.
        ASSERT_TRUE(InstallFakeLibrary(Dir.path()));
        FakeLibraryAnswer(1);
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
        DesktopOpenWith = Main->OpenWithDesktop;
        Main->OpenWithDesktop = [this](const QString &F) {
            Opened << F;
            return true;
        };
    }
    void TearDown() override
    {
        Main.reset();
        FreeDllModule();
        SetMessageBoxHook({});
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder})
            Field[0] = 0;
    }
    QStringList Listed() const
    {
        QStringList N;
        for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i)
            N << QDir(Pics()).relativeFilePath(Main->MyFileLB->GetChildByIndex(i)->NS.FullPath);
        return N;
    }
    // Runs a search to its end; the names found, sorted.
    QStringList Search(const QString &Keys)
    {
        Main->EditSearchFilename->setText(Keys);
        Main->btnSearchBeginClick();
        EXPECT_TRUE(WaitFor([this] { return GetTag(Main->btnSearchBegin) == 0; }));
        QStringList N = Listed();
        N.sort();
        return N;
    }
    void Preview(const QString &File)
    {
        ASSERT_TRUE(Main->FrameImageView1->ShowFile(File));
        Main->FrameImageView1->FileName = File;
    }
};

TEST_F(PanelFixture, SearchFindsEachFileOnceAndTellsWhatIsMissing)
{
    WritePicture(Pics() + "/apple.jpg", 120, 80);
    WritePicture(Pics() + "/banana.png", 60, 50);
    WritePicture(Pics() + "/sub/apricot.bmp", 20, 10);
    WriteFile(Pics() + "/about.txt", "not a picture");

    // Enter in the keyword box runs the button.
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Main->EditSearchFilename, &Enter);
    EXPECT_EQ(Boxes.value(0), QStringLiteral("请至少选择一个搜索文件夹！"));
    EXPECT_EQ(GetTag(Main->btnSearchBegin), 0);

    Main->AddSearchFolder(Pics());
    Main->AddSearchFolder(Pics()); // listed once, checked
    ASSERT_EQ(Main->clbSearchFolder->count(), 1);
    Boxes.clear();
    EXPECT_TRUE(Search("").isEmpty());
    EXPECT_EQ(Boxes, QStringList({QStringLiteral("请至少选择一个搜索条件，如输入搜索文件名的关键字！")}));

    // "a" and "p" both match apple: listed once; sub-folders only when asked.
    Boxes.clear();
    EXPECT_EQ(Search("a+p"), QStringList({"apple.jpg", "banana.png"}));
    EXPECT_EQ(Main->SearchResultCount, 2);
    EXPECT_EQ(Main->btnSearchBegin->text(), QStringLiteral("搜索(&B)"));
    EXPECT_TRUE(Main->PanelSearchSet->isEnabled());
    Main->cbSearchSubFolder->setChecked(true);
    EXPECT_EQ(Search("ap"), QStringList({"apple.jpg", "sub/apricot.bmp"}));

    // A format alone is a criterion; the walk takes every name then.
    Main->cbSearchFileType->setChecked(true);
    Main->clbSearchFileType->item(4)->setCheckState(Qt::Checked); // PNG
    EXPECT_EQ(Search(""), QStringList({"banana.png"}));
    EXPECT_TRUE(Boxes.isEmpty());

    EXPECT_TRUE(Search("cherry").isEmpty());
    EXPECT_EQ(Boxes, QStringList({QStringLiteral("搜索已完成，没有搜索到满足条件的图片！")}));
}

// Local search for "caf" beside a Latin-1 "café.jpg" and its U+FFFD look-alike
// (and inside a folder whose name is not text): every one is listed, the ones
// that are not text marked and shown escaped; commands refuse them; no file changes.
TEST_F(PanelFixture, SearchListsNamesThatAreNotTextMarked)
{
    const QByteArray Folder = QFile::encodeName(Pics());
    QDir().mkpath(Pics());
    ASSERT_TRUE(WriteRawFile(Folder + "/caf\xE9.jpg", "latin-1"));
    ASSERT_TRUE(WriteRawFile(Folder + "/caf\xEF\xBF\xBD.jpg", "look-alike"));
    ASSERT_EQ(::mkdir((Folder + "/d\xE9j\xE0").constData(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(Folder + "/d\xE9j\xE0/caf.jpg", "inside"));
    Main->AddSearchFolder(Pics());
    Main->cbSearchSubFolder->setChecked(true);
    EXPECT_EQ(Search("caf"), (QStringList{QStringLiteral("caf\\xE9.jpg"), QStringLiteral("caf\uFFFD.jpg"),
                                          QStringLiteral("d\\xE9j\\xE0/caf.jpg")}));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    int Marked = 0;
    for (int i = 0; i < Main->MyFileLB->RootChildCount(); ++i) {
        TExplorerNode *Node = Main->MyFileLB->GetChildByIndex(i);
        if (!Node->NS.UnreadableName())
            continue;
        ++Marked;
        EXPECT_TRUE(Node->NS.Ghosted());
        // Its bytes reach the file itself.
        EXPECT_TRUE(Node->NS.PathBytes() == Folder + "/caf\xE9.jpg" || Node->NS.PathBytes() == Folder + "/d\xE9j\xE0/caf.jpg");
        // A command on it is refused with the list's message.
        Main->MyFileLB->ClearSelection();
        Main->MyFileLB->SetSelected(Node, true);
        Boxes.clear();
        EXPECT_TRUE(Main->RefuseUnreadableSelection());
        EXPECT_EQ(Boxes.size(), 1);
    }
    EXPECT_EQ(Marked, 2);
    EXPECT_EQ(ReadRawFile(Folder + "/caf\xE9.jpg"), "latin-1");
    EXPECT_EQ(ReadRawFile(Folder + "/caf\xEF\xBF\xBD.jpg"), "look-alike");
    EXPECT_EQ(ReadRawFile(Folder + "/d\xE9j\xE0/caf.jpg"), "inside");
    ::unlink((Folder + "/d\xE9j\xE0/caf.jpg").constData());
    ::rmdir((Folder + "/d\xE9j\xE0").constData());
    ::unlink((Folder + "/caf\xE9.jpg").constData());
}

TEST_F(PanelFixture, StoppingKeepsWhatWasFound)
{
    for (int i = 0; i < 40; ++i)
        WriteFile(Pics() + QStringLiteral("/p%1.jpg").arg(i), "x");
    Main->AddSearchFolder(Pics());
    Main->EditSearchFilename->setText("p");
    Main->btnSearchBeginClick();
    EXPECT_EQ(Main->btnSearchBegin->text(), QStringLiteral("停止(&Q)"));
    EXPECT_FALSE(Main->PanelSearchSet->isEnabled());
    Main->btnSearchBeginClick(); // stop
    ASSERT_TRUE(WaitFor([this] { return Main->PanelSearchSet->isEnabled(); }));
    EXPECT_EQ(GetTag(Main->btnSearchBegin), 0);
    EXPECT_EQ(Main->SearchResultCount, Main->MyFileLB->RootChildCount());
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(PanelFixture, ResultsNeverMixIntoAFolderListing)
{
    WriteFile(Pics() + "/p.jpg", "x");
    WriteFile(Pics() + "/sub/q.jpg", "x");
    Main->AddSearchFolder(Pics());
    Main->cbSearchSubFolder->setChecked(true);
    Main->EditSearchFilename->setText("jpg");
    Main->btnSearchBeginClick();
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics() + "/sub")); // before any result arrives
    ASSERT_TRUE(WaitFor([this] { return GetTag(Main->btnSearchBegin) == 0; }));
    EXPECT_EQ(Listed(), QStringList({"sub/q.jpg"}));
}

TEST_F(PanelFixture, PictureSizeAndShootingDateFilters)
{
    WritePicture(Pics() + "/wide.png", 150, 40);
    WriteExifJpeg(Pics() + "/taken.jpg", "2020:06:15 10:00:00");
    Main->cbMaxBorder->setChecked(true);
    struct Case {
        int Type, Min, Max;
        bool Wide;
    } Cases[] = {
        {0, 100, 0, false},   // the maximum 0 is a real bound
        {0, 0, 0, true},      // off
        {0, 100, 150, true},  // the longer side, bounds included
        {1, 41, 500, false},  // the shorter side
        {4, 190, 190, true},  // width plus height
        {3, 0, 39, false},
    };
    for (const Case &C : Cases) {
        Main->cbSearchBorderType->setCurrentIndex(C.Type);
        Main->SpinSearchBorderMin->setValue(C.Min);
        Main->SpinSearchBorderMax->setValue(C.Max);
        EXPECT_EQ(Main->MatchesSearchFilters(Pics() + "/wide.png"), C.Wide) << C.Type << " " << C.Min << ".." << C.Max;
    }
    Main->cbMaxBorder->setChecked(false);

    Main->cbSearchByDateTime->setChecked(true);
    Main->rbSearchDateType[0]->setChecked(true);
    Main->rbSearchDate3->setChecked(true);
    Main->dtSearchDate1->setDate(QDate(2020, 6, 1));
    Main->dtSearchDate2->setDate(QDate(2020, 6, 15));
    Main->AddSearchFolder(Pics());
    EXPECT_EQ(Search(""), QStringList({"taken.jpg"})); // the PNG has no shooting date
    Main->dtSearchDate2->setDate(QDate(2020, 6, 14));
    EXPECT_TRUE(Search("").isEmpty());
    // The date pickers keep "从" not after "至".
    Main->dtSearchDate1->setDate(QDate(2021, 1, 1));
    EXPECT_EQ(Main->dtSearchDate2->date(), QDate(2021, 1, 1));
}

TEST_F(PanelFixture, SearchSettingsStoreSixFoldersCheckedFirst)
{
    // Nothing is written before the settings were loaded in this run.
    Main->SaveSearchSettings();
    EXPECT_FALSE(QFile::exists(Dir.path() + "/OvixSearch.ini"));

    {
        TmhQuickIni Ini(Dir.path() + "/OvixSearch.ini");
        Ini.WriteString("Common", "Dir_0", WideToAnsi("false," + Pics()));
        Ini.WriteString("Common", "Dir_1", WideToAnsi("," + Pics()));
        Ini.WriteString("Common", "Dir_2", WideToAnsi("true," + Dir.path() + "/gone"));
        Ini.WriteInteger("Common", "DirCount", 3);
        Ini.WriteInteger("Common", "SearchType", 1);
        Ini.WriteBool("Common", "bMaxB", true);
        Ini.WriteString("Common", "Date1", "2019-3-4 0:0:0");
    }
    Main->LoadSearchSettings(false);
    ASSERT_EQ(Main->clbSearchFolder->count(), 1);
    EXPECT_EQ(Main->clbSearchFolder->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Main->rgSearchTypeLocal->isChecked());
    EXPECT_TRUE(Main->gbMaxBorder->isEnabled());
    EXPECT_EQ(Main->dtSearchDate1->date(), QDate(2019, 3, 4));

    Main->clbSearchFolder->clear();
    for (int i = 0; i < 8; ++i) {
        const QString F = Pics() + QStringLiteral("/f%1").arg(i);
        QDir().mkpath(F);
        Main->AddSearchFolder(F); // inserted at the top
        if (i % 2 == 1)
            Main->clbSearchFolder->item(0)->setCheckState(Qt::Unchecked);
    }
    Main->SaveSearchSettings();
    TmhQuickIni Ini(Dir.path() + "/OvixSearch.ini");
    EXPECT_EQ(Ini.ReadInteger("Common", "DirCount", 0), 6);
    QStringList Stored;
    for (int i = 0; i < 6; ++i)
        Stored << QDir(Pics()).relativeFilePath(Text(Ini.ReadString("Common", WideToAnsi(QStringLiteral("Dir_%1").arg(i)), ""))
                                                    .section(',', 1));
    EXPECT_EQ(Stored, QStringList({"f6", "f4", "f2", "f0", "f7", "f5"}));
    EXPECT_EQ(Text(Ini.ReadString("Common", "Dir_0", "")).section(',', 0, 0), "true");
    EXPECT_EQ(Text(Ini.ReadString("Common", "Dir_4", "")).section(',', 0, 0), "false");
    EXPECT_EQ(Ini.ReadString("Common", "Date1", ""), "2019-3-4 0:0:0");

    // A folder GBK cannot hold comes back as itself.
    const QString Korean = Pics() + QStringLiteral("/검색 Größe");
    QDir().mkpath(Korean);
    Main->clbSearchFolder->clear();
    Main->AddSearchFolder(Korean);
    Main->SaveSearchSettings();
    Main->LoadSearchSettings(false);
    ASSERT_EQ(Main->clbSearchFolder->count(), 1);
    EXPECT_EQ(Main->clbSearchFolder->item(0)->text(), Korean);
}

TEST_F(PanelFixture, SearchAFolderFromTheTree)
{
    Main->LoadSearchSettings(true);
    Main->AddSearchFolder(Dir.path());
    Main->PageFolder->setCurrentIndex(0);
    ASSERT_TRUE(Main->VET->BrowseTo(Pics()));
    Main->NSearchFolderClick();
    EXPECT_EQ(Main->PageFolder->currentIndex(), 1);
    EXPECT_TRUE(Main->rgSearchTypeLocal->isChecked());
    ASSERT_EQ(Main->clbSearchFolder->count(), 2);
    EXPECT_EQ(QDir(Main->clbSearchFolder->item(0)->text()), QDir(Pics()));
    EXPECT_EQ(Main->clbSearchFolder->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Main->clbSearchFolder->item(1)->checkState(), Qt::Unchecked);
}

// ---------------------------------------------------------------- export

TEST(FileListExport, TotalsHeaderAndColumnWidths)
{
    TFileListHead Head;
    Head.ListFolder = "/p";
    Head.ExportTime = "2024-01-02 03:04:05";
    auto File = [](const QString &Name, qint64 Size) {
        TFileListEntry E;
        E.Name = Name;
        E.FullPath = "/p/" + Name;
        E.Size = Size;
        E.TypeText = QStringLiteral("JPEG 图形");
        E.DateText = "2024-01-01 00:00:00";
        return E;
    };
    QStringList L = BuildFileListLines(Head, {File("a.jpg", 500), File("b.jpg", 700), File("c.jpg", 100)});
    EXPECT_EQ(L.value(0), QStringLiteral("文件夹：/p"));
    EXPECT_EQ(L.value(1), QStringLiteral("导出时间：2024-01-02 03:04:05"));
    EXPECT_EQ(L.value(2), QStringLiteral("图片：3个，1.27 KB(1300 字节)"));
    EXPECT_EQ(L.value(3), "");
    // Names of 1 column: still 3 blanks after "文件名".
    EXPECT_EQ(L.value(4), QStringLiteral("文件名   扩展名   大小(KB)     图像类型           图像属性     修改日期           "));
    EXPECT_EQ(L.value(5), "-   ------   ----------   ----------------   ----------   -------------------");
    // A Chinese character takes two columns.
    EXPECT_EQ(L.value(6), QStringLiteral("a   .jpg     1 KB         JPEG 图形") + QString(10 + 13, ' ') +
                              "2024-01-01 00:00:00");

    // The unit switches at 1024 and 1048576 bytes.
    struct Case {
        qint64 Total;
        QString Text;
    } Cases[] = {{1023, QStringLiteral("图片：1个，1023 字节")},
                 {1024, QStringLiteral("图片：1个，1.00 KB(1024 字节)")},
                 {1048575, QStringLiteral("图片：1个，1024.00 KB(1048575 字节)")},
                 {1048576, QStringLiteral("图片：1个，1.00 MB(1048576 字节)")},
                 {qint64(3) << 30, QStringLiteral("图片：1个，3072.00 MB(3221225472 字节)")}};
    for (const Case &C : Cases)
        EXPECT_EQ(BuildFileListLines(Head, {File("x.jpg", C.Total)}).value(2), C.Text);

    // A folder of four Chinese characters takes 10 columns; the search page heads
    // the list with its keywords and checked folders.
    TFileListEntry Folder;
    Folder.Folder = true;
    Folder.Name = QStringLiteral("风景照片");
    Folder.DateText = "2024-01-01 00:00:00";
    Head.SearchPage = true;
    Head.Keywords = "sea sky";
    Head.SearchFolders = QStringList({"/p", "/q"});
    L = BuildFileListLines(Head, {Folder, File("longer.jpg", 1)});
    EXPECT_EQ(L.value(0), QStringLiteral("搜图列表：sea sky"));
    EXPECT_EQ(L.value(1), QStringLiteral("搜索文件夹："));
    EXPECT_EQ(L.value(2), QStringLiteral("。/p"));
    EXPECT_EQ(L.value(3), QStringLiteral("。/q"));
    EXPECT_EQ(L.value(5), QStringLiteral("子文件夹：1个"));
    EXPECT_EQ(L.value(9).left(13), QString(10, '-') + "   ");
    EXPECT_EQ(L.value(10), QStringLiteral("[风景照片]   ") + QString(9 + 13, ' ') + QStringLiteral("文件夹") +
                               QString(13 + 13, ' ') + "2024-01-01 00:00:00");
    EXPECT_EQ(L.value(11).left(13), "longer       ");
}

// Korean and emoji take two columns, umlauts one: the extension column lines up.
TEST(FileListExport, ColumnsLineUpAfterNamesOutsideGbk)
{
    struct Case {
        QString Name;
        int Columns;
    } Cases[] = {{"a", 1}, {QStringLiteral("사진"), 4}, {QStringLiteral("Größe"), 5},
                 {QStringLiteral("\U0001F338flower"), 8}, {QStringLiteral("Ünïcödé"), 7}};
    QList<TFileListEntry> Entries;
    for (const Case &C : Cases) {
        TFileListEntry E;
        E.Name = C.Name + ".jpg";
        E.FullPath = "/p/" + E.Name;
        E.Size = 1;
        Entries << E;
    }
    const QStringList L = BuildFileListLines(TFileListHead(), Entries);
    for (const Case &C : Cases) {
        const QString Row = C.Name + QString(8 + 3 - C.Columns, ' ') + ".jpg";
        EXPECT_TRUE(std::any_of(L.begin(), L.end(), [&](const QString &Line) { return Line.startsWith(Row); }))
            << C.Name.toStdString() << "\n" << L.join('\n').toStdString();
    }
}

TEST_F(PanelFixture, ExportWritesUtf8IntoTheWorkFolderAndKeepsIt)
{
    Main->MyFileLB->Clear();
    Main->MenuCreateFileListClick();
    EXPECT_EQ(Boxes, QStringList({QStringLiteral("列表为空，请另行选择！")}));

    WriteFile(Pics() + QStringLiteral("/海滩.jpg"), QByteArray(2048, 'x'));
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Main->MenuCreateFileListClick();
    Main->MenuCreateFileListClick();
    // The work folder as the program keeps it (no trailing "/").
    const QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    ASSERT_FALSE(Work.endsWith('/'));
    const QString First = Work + QStringLiteral("/Ovix图片列表.txt");
    EXPECT_EQ(Opened, QStringList({First, Work + QStringLiteral("/Ovix图片列表_1.txt")}));
    // Nothing removes it while the program runs.
    Main->tpTimerTimer(Main->tpTimer, 26, 0);
    EXPECT_TRUE(QFile::exists(Opened.value(1)));
    QFile F(First);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray All = F.readAll();
    EXPECT_TRUE(All.startsWith((QStringLiteral("文件夹：") + Pics() + "\n").toUtf8()));
    EXPECT_TRUE(All.contains(QStringLiteral("\n子文件夹：1个\n").toUtf8()));
    EXPECT_TRUE(All.contains(QStringLiteral("海滩    .jpg     2 KB").toUtf8()));
    EXPECT_FALSE(All.contains('\r'));
    EXPECT_TRUE(All.endsWith('\n'));
}

TEST_F(PanelFixture, ExportTellsWhenTheTextProgramFails)
{
    // The desktop's opener has no program for text files (it exits 3).
    const QString Saved = DesktopOpener;
    DesktopOpener = WriteStandInProgram(Dir.path(), QStringLiteral("opener"), QStringLiteral("exit 3"));
    Main->OpenWithDesktop = DesktopOpenWith;
    WriteFile(Pics() + QStringLiteral("/海滩.jpg"), QByteArray(16, 'x'));
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Main->MenuCreateFileListClick();
    const QString List = AnsiToWide(FolderText(FolderData.WorkFolder)) + QStringLiteral("/Ovix图片列表.txt");
    EXPECT_TRUE(WaitFor([this] { return !Boxes.isEmpty(); }, 20000));
    DesktopOpener = Saved;
    EXPECT_EQ(Boxes, QStringList{DesktopOpenerExitText(List, 3)});
    EXPECT_TRUE(Boxes.value(0).contains(List));
    EXPECT_TRUE(QFileInfo::exists(List));
}

// ---------------------------------------------------------------- properties and histogram

TEST_F(PanelFixture, PropertyPageFactsAttributesAndMetadata)
{
    Main->MenuPropertyClick();
    ASSERT_FALSE(Main->PanelProperty->isHidden());
    EXPECT_TRUE(Main->gbProperty->isChecked());
    EXPECT_EQ(Main->GridExif->rowCount(), 0); // nothing previewed
    EXPECT_FALSE(Main->cbSXFileReadOnly->isChecked());

    const QString Png = Pics() + "/plain.png";
    WritePicture(Png, 30, 20);
    QFile::setPermissions(Png, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    Preview(Png);
    Main->Panel_3->setText("30x20");
    Main->NotebookPropertyPageChanged();
    ASSERT_EQ(Main->GridExif->rowCount(), 7);
    const QStringList Keys = {"文件名", "位置", "类型", "大小", "图像大小", "创建时间", "修改时间"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Main->GridExif->item(i, 0)->text(), Keys[i]);
    EXPECT_EQ(Main->GridExif->item(0, 1)->text(), "plain.png");
    EXPECT_EQ(Main->GridExif->item(1, 1)->text(), Pics() + "/");
    EXPECT_EQ(Main->GridExif->item(2, 1)->text(), QStringLiteral("PNG 文件"));
    EXPECT_EQ(Main->GridExif->item(3, 1)->text(), QStringLiteral("%1 字节").arg(QFileInfo(Png).size()));
    EXPECT_EQ(Main->GridExif->item(4, 1)->text(), "30x20");
    EXPECT_TRUE(Main->cbSXFileReadOnly->isChecked());
    EXPECT_TRUE(Main->PanelExif->isHidden());

    // The box sets the attribute through the view window's operation.
    QStringList Calls;
    Main->SetFileAttributes = [&](const QString &F, bool R, bool H) {
        Calls << QStringLiteral("%1 %2 %3").arg(QFileInfo(F).fileName()).arg(R).arg(H);
    };
    Main->cbSXFileHide->click();
    EXPECT_EQ(Calls, QStringList({"plain.png 1 1"}));

    const QString Jpeg = Pics() + "/cam.jpg";
    WriteExifJpeg(Jpeg, "2020:06:15 10:00:00");
    Preview(Jpeg);
    Main->NotebookPropertyPageChanged();
    EXPECT_GT(Main->GridExif->rowCount(), 7);
    EXPECT_FALSE(Main->PanelExif->isHidden());
    EXPECT_FALSE(Main->lblExif->text().isEmpty());

    // A file that is gone empties the page.
    QFile::remove(Jpeg);
    Main->NotebookPropertyPageChanged();
    EXPECT_EQ(Main->GridExif->rowCount(), 0);
    EXPECT_TRUE(Main->PanelExif->isHidden());

    // The group box's own check mark hides the panel.
    Main->gbProperty->setChecked(false);
    EXPECT_TRUE(Main->PanelProperty->isHidden());
    EXPECT_FALSE(Main->MenuProperty->isChecked());
}

TEST_F(PanelFixture, DeletingExifNeedsAJpegAndReportsOnlyARewrite)
{
    Main->MenuPropertyClick();
    const QString Png = Pics() + "/plain.png";
    WritePicture(Png, 30, 20);
    Preview(Png);
    Main->tBtnDelExifClick();
    EXPECT_EQ(FakeLibraryPromptCount(), 0);

    // With a selection the type is not looked at; a PNG is left as it was.
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics()));
    Main->MyFileLB->SetSelected(Main->MyFileLB->GetChildByIndex(0), true);
    Preview(Png);
    const QByteArray Before = [&] {
        QFile F(Png);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }();
    Main->tBtnDelExifClick();
    EXPECT_EQ(FakeLibraryPromptCount(), 1);
    EXPECT_TRUE(Boxes.isEmpty());
    QFile Again(Png);
    ASSERT_TRUE(Again.open(QIODevice::ReadOnly));
    EXPECT_EQ(Again.readAll(), Before);
    Main->MyFileLB->ClearSelection();

    const QString Jpeg = Pics() + "/cam.jpg";
    WriteExifJpeg(Jpeg, "2020:06:15 10:00:00");
    Preview(Jpeg);
    Main->NotebookPropertyPageChanged();
    ASSERT_FALSE(Main->PanelExif->isHidden());
    Main->tBtnDelExifClick();
    EXPECT_EQ(Boxes, QStringList({QStringLiteral("已成功清除当前图片的EXIF信息！")}));
    EXPECT_TRUE(Main->PanelExif->isHidden());
}

TEST_F(PanelFixture, HistogramFollowsItsSettingAndKeepsTheSummary)
{
    const QString Jpeg = Pics() + "/cam.jpg";
    WriteExifJpeg(Jpeg, "2020:06:15 10:00:00");
    Preview(Jpeg);
    BrowseOptions.BrowHist = false;
    Main->UpdateHistogram();
    EXPECT_TRUE(Main->PanelHistogram->isHidden());

    // Shown with the property panel hidden: the summary is filled all the same.
    Main->NCloseHistogramClick();
    EXPECT_TRUE(BrowseOptions.BrowHist);
    EXPECT_FALSE(Main->PanelHistogram->isHidden());
    EXPECT_FALSE(Main->HistogramPicture.isNull());
    EXPECT_FALSE(Main->lblExif->text().isEmpty());

    Main->ClearPreview();
    EXPECT_TRUE(Main->PanelHistogram->isHidden());
    Main->NCloseHistogramClick();
    EXPECT_FALSE(BrowseOptions.BrowHist);
}

} // namespace

} // namespace browser_test_mainpanels
