// The view window's navigation, full screen and keys, its effect libraries
// with the host callbacks, and the quick-effect lists.
#include "viewer/uView.h"

#include "../core/test_picture_files.h"
#include "animation/ui/uAlbumExe.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/rtl/AnsiString.h"
#include "effects/uEffectLibrary.h"
#include "view_main.h"

#include <QLabel>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace picturefiles;

namespace {

TEST(ViewNavigation, TargetIndexTable)
{
    struct Case {
        int Tag, Count, Current;
        bool Cycle;
        int Typed, Expected;
    };
    const Case Cases[] = {
        {0, 5, 3, false, 0, 0},  {1, 5, 3, false, 0, 2},  {2, 5, 3, false, 0, 4},  {3, 5, 1, false, 0, 4},
        // Past the ends: stop, or wrap with Cycle.
        {2, 5, 4, false, 0, 4},  {2, 5, 4, true, 0, 0},   {1, 5, 0, false, 0, 0},  {1, 5, 0, true, 0, 4},
        // Seven at a time.
        {6, 10, 5, false, 0, 9}, {6, 10, 5, true, 0, 0},  {5, 10, 8, false, 0, 1}, {5, 10, 3, true, 0, 9},
        // Typed positions: 1-based; 0, above the count and the current one do nothing.
        {4, 5, 0, false, 3, 2},  {4, 5, 0, false, 0, -1}, {4, 5, 0, false, 6, -1}, {4, 5, 2, false, 3, -1},
        {-1, 5, 0, true, 5, 4},
        // Named positions.
        {7, 5, 3, false, 0, 0},  {9, 5, 0, false, 0, 2},  {20, 5, 0, false, 0, 4}, {20, 5, 0, true, 0, 0},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(ComputeTargetIndex(C.Tag, C.Count, C.Current, C.Cycle, C.Typed), C.Expected)
            << C.Tag << " " << C.Count << " " << C.Current << " " << C.Cycle << " " << C.Typed;
}

class ViewNav : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PxCodecStartup(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/")));
        QDir().mkpath(Dir.path() + QStringLiteral("/work"));
        SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + QStringLiteral("/work/")));
        MyViewContent = TMyViewContent();
        OvixConfig.SelMode = 0;
        BrowseOptions = TBrowseOptions();
        View = std::make_unique<TfmView>();
        View->FormCreate();
        View->setWindowState(Qt::WindowNoState);
        View->resize(1000, 700);
        View->TickCount = [] { return qint64(1000); };
        View->InputQuery = [this](const QString &, const QString &Prompt) {
            Prompts << Prompt;
            return Typed;
        };
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        View->FormDestroy();
        View.reset();
        FolderData.ProgramFolder[0] = 0;
    }
    QString Picture(const QString &Name, int Width, int Height)
    {
        TBitmap B;
        Blocks(B, Width, Height);
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(WritePicture(B, Path));
        return Path;
    }
    QString Shown() const { return QFileInfo(MyViewContent.ViewInfo.FileName).fileName(); }
    // Data files hold ANSI text.
    void WriteText(const QString &Name, const char *Utf8)
    {
        const AnsiString Ansi = WideToAnsi(QString::fromUtf8(Utf8));
        const QByteArray Text(Ansi.data(), qsizetype(Ansi.size()));
        QDir().mkpath(QFileInfo(Dir.filePath(Name)).absolutePath());
        QFile File(Dir.filePath(Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text);
    }

    // The main window's list shows Browsed; the window opens on Index.
    bool Show(int Index, const QString &FileName = QString()) { return Host.Show(*View, Browsed, Index, FileName); }

    QTemporaryDir Dir;
    QStringList Browsed, Prompts, Boxes;
    QString Typed;
    TViewTestMain Host{Dir.path()};
    std::unique_ptr<TfmView> View;
};

TEST_F(ViewNav, NextAndPreviousWrapOnlyWithCycview)
{
    for (const char *Name : {"a.bmp", "b.bmp", "c.bmp"})
        Browsed << Picture(QString::fromLatin1(Name), 40, 30);
    ASSERT_TRUE(Show(2, QString()));
    EXPECT_EQ(Shown(), "c.bmp");

    BrowseOptions.Cycview = false;
    View->tBtnFirstImageClick(View->MenuNextImage);
    EXPECT_EQ(Shown(), "c.bmp");
    // Keys: Space next, Backspace previous, Home and End.
    EXPECT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_EQ(Shown(), "b.bmp");
    EXPECT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_Home, Qt::NoModifier));
    EXPECT_EQ(Shown(), "a.bmp");
    View->tBtnFirstImageClick(View->MenuPreImage);
    EXPECT_EQ(Shown(), "a.bmp");

    BrowseOptions.Cycview = true;
    View->tBtnFirstImageClick(View->tBtnPreImage);
    EXPECT_EQ(Shown(), "c.bmp");
    EXPECT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_Space, Qt::NoModifier));
    EXPECT_EQ(Shown(), "a.bmp");
    // "下一页" from the first of three wraps past the end to the first again.
    View->tBtnFirstImageClick(View->MenuNextPage);
    EXPECT_EQ(Shown(), "a.bmp");
    BrowseOptions.Cycview = false;
    View->tBtnFirstImageClick(View->MenuNextPage);
    EXPECT_EQ(Shown(), "c.bmp");

    // The position prompt: a bad answer does nothing, a good one moves.
    for (const char *Answer : {"0", "4", "3", "", "x"}) {
        Typed = QString::fromLatin1(Answer);
        View->tBtnFirstImageClick(View->MenuViewPage);
        EXPECT_EQ(Shown(), "c.bmp") << Answer;
    }
    EXPECT_EQ(Prompts.value(0), "请输入要查看的页码（1~3）：");
    Typed = "2";
    View->tBtnFirstImageClick(View->N59);
    EXPECT_EQ(Shown(), "b.bmp");
}

TEST_F(ViewNav, ArrowsScrollALargePictureBeforeMoving)
{
    Browsed << Picture("big.bmp", 2400, 1600) << Picture("next.bmp", 20, 20);
    ASSERT_TRUE(Show(0, QString()));
    View->NFitScreenClick(View->MenuOrigin);
    ASSERT_EQ(MyViewContent.SizeMode, 1);
    QScrollBar *H = View->ScrollBoxView->horizontalScrollBar();
    const int Start = H->value();
    View->MemoKeyActionKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(H->value(), Start + 10);
    EXPECT_EQ(Shown(), "big.bmp");
    // At the right edge the key does nothing more.
    H->setValue(H->maximum() - 4);
    View->MemoKeyActionKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(H->value(), H->maximum());
    View->MemoKeyActionKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(Shown(), "big.bmp");
    // Fitted, Right shows the next picture.
    View->NFitScreenClick(View->MenuFitScreen);
    View->MemoKeyActionKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(Shown(), "next.bmp");
}

TEST_F(ViewNav, FullScreenComesBackToTheWindowAndTheSelectionTool)
{
    Browsed << Picture("a.bmp", 400, 300);
    ASSERT_TRUE(Show(0, QString()));
    View->setGeometry(QRect(30, 40, 900, 600));
    const QRect Before = View->geometry();
    View->tBtnScrollClick(View->tBtnSel);
    ASSERT_EQ(OvixConfig.SelMode, 1);

    // The pop-up's item enters; Esc, Enter and Ctrl+F leave.
    View->Image1DblClick(View->PopMenuScreenState);
    EXPECT_TRUE(MyViewContent.FullScreen);
    EXPECT_EQ(OvixConfig.SelMode, 0);
    EXPECT_TRUE(View->PanelProperty->isHidden());
    View->PopupMenu1Popup();
    EXPECT_EQ(View->PopMenuScreenState->text(), "返回");
    EXPECT_TRUE(View->MemoKeyActionKeyDown(Qt::Key_F, Qt::ControlModifier));
    EXPECT_FALSE(MyViewContent.FullScreen);
    EXPECT_EQ(View->geometry(), Before);
    EXPECT_EQ(OvixConfig.SelMode, 1);
    EXPECT_FALSE(View->PanelProperty->isHidden());

    // Double click by the setting: 1 full screen, 0 back to the browser.
    OvixConfig.SelMode = 0;
    View->tBtnScrollClick(nullptr);
    ::DblAct = 1;
    View->Image1DblClick(View->Image1);
    EXPECT_TRUE(MyViewContent.FullScreen);
    View->MemoKeyActionKeyDown(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(MyViewContent.FullScreen);
    EXPECT_FALSE(View->ViewHidden);
    ::DblAct = 0;
    View->MemoKeyActionKeyDown(Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(View->ViewHidden);
}

TEST_F(ViewNav, DeleteKeyDropsAFloatingPictureNotTheFile)
{
    Browsed << Picture("a.bmp", 60, 40) << Picture("b.bmp", 60, 40);
    ASSERT_TRUE(Show(0, QString()));
    Blocks(View->ImagePaste->Picture().Bitmap(), 10, 10);
    View->ImagePaste->show();
    View->MemoKeyActionKeyDown(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(View->ImagePaste->isHidden());
    EXPECT_TRUE(QFile::exists(Browsed[0]));
    EXPECT_EQ(Shown(), "a.bmp");
}

// ---- effect libraries ----

TEST(EffectMenuText, Grammar)
{
    struct Case {
        const char *Key, *Text;
        bool Accepted;
        const char *Shape;  // top-level captions, submenu items in brackets
    };
    const Case Cases[] = {
        {"EFF", "EFF\n>Blur\nSoft=1\nHard=2", true, "Blur[Soft,Hard]"},
        // A "$" item runs its effect and holds the lines after it.
        {"EFF", "eff\n$Quick=7\nKept=8\n-\nMore=9", true, "Quick[Quick,-,Kept,-,More]"},
        {"EFF", "EFF\n$Lone=1\n$Pair=2\n-\nX=3\n>B\nY=4", true, "Lone,Pair[Pair,-,X],B[Y]"},
        {"EFF", "EFF\n>A\nOne=1\n>-\nAfter=2\n>B\n-\nTwo=2", true, "A[One],-,B[-,Two]"},
        // Another key, or a plain item on the second line: nothing.
        {"EFF", "ADJ\n>Levels\nAuto=1", false, ""},
        {"EFF", "EFF\nPlain=1\n>Later\nX=2", false, ""},
        {"EFF", "EFF", false, ""},
    };
    for (const Case &C : Cases) {
        QMenu Menu;
        int Items = 0;
        const bool Accepted = AddEffectMenuItems(&Menu, "Effect", "Lib.so", C.Key, QByteArray(C.Text),
                                                 [&Items](QAction *) { ++Items; });
        EXPECT_EQ(Accepted, C.Accepted) << C.Text;
        QStringList Shape;
        for (QAction *Top : Menu.actions()) {
            QString Entry = Top->isSeparator() ? QStringLiteral("-") : Top->text();
            if (Top->menu()) {
                QStringList Sub;
                for (QAction *Inner : Top->menu()->actions())
                    Sub << (Inner->isSeparator() ? QStringLiteral("-") : Inner->text());
                Entry += "[" + Sub.join(',') + "]";
            }
            Shape << Entry;
        }
        EXPECT_EQ(Shape.join(','), QString::fromLatin1(C.Shape)) << C.Text;
    }
}

TEST(EffectMenuText, EqualsMergesLibrariesIntoOneSubmenu)
{
    QMenu Menu;
    Menu.addAction("Fixed");
    ASSERT_TRUE(AddEffectMenuItems(&Menu, "Effect", "A.so", "EFF", "EFF\n=Tone\nWarm=1", {}));
    ASSERT_TRUE(AddEffectMenuItems(&Menu, "Effect", "B.so", "EFF", "EFF\n=Tone\nCold=4\n=Other\nX=x", {}));
    ASSERT_EQ(Menu.actions().size(), 3);
    QMenu *Tone = Menu.actions()[1]->menu();
    ASSERT_TRUE(Tone);
    ASSERT_EQ(Tone->actions().size(), 2);
    EXPECT_EQ(Tone->actions()[0]->property("Hint").toString(), "Effect/A.so,1");
    EXPECT_EQ(Tone->actions()[1]->property("Hint").toString(), "Effect/B.so,4");
    EXPECT_EQ(Tone->actions()[1]->property("Tag").toInt(), 100);

    QString Path;
    int Number = 0;
    SplitEffectHint("Effect/B.so,4", "/p/", Path, Number);
    EXPECT_EQ(Path, "/p/Extend/Effect/B.so");
    EXPECT_EQ(Number, 4);
    SplitEffectHint("Adjust\\Old.dll,x", "/p", Path, Number);
    EXPECT_EQ(Path, "/p/Extend/Adjust/Old.so");
    EXPECT_EQ(Number, -1);
}

TEST(EffectHost, CommandTexts)
{
    TBitmap B;
    Blocks(B, 32, 24);
    struct Case {
        const char *Command;
        int Expected;
    };
    // -1 ran, 0 unknown, missing item or failure.
    const Case Cases[] = {
        {"", -1},       {"0", -1},        {"1", 0},         {"1,x", -1},        {"1,2", -1},
        {"6", 0},       {"6,abc", -1},    {"4,1,2", 0},     {"4,0 0 5", -1},    {"8", 0},
        {"106", -1},    {"x", 0},         {"101,,\"请 稍候\"", -1}, {"101,5", 0},  {"3", -1},
        {"10,16,12", -1}, {"99", 0},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(HostImageCommand(&B, WideToAnsi(QString::fromUtf8(C.Command)).c_str()), C.Expected) << C.Command;
    EXPECT_EQ(B.Width(), 16);
    EXPECT_EQ(HostImageCommand(nullptr, "0"), 0);
    EXPECT_EQ(SplitHostCommand("2, 5,,\"a b\" c"), (QStringList{"2", "5", "", "a b", "c"}));
}

TEST(EffectHost, FileDialogCopiesOnlyWhatFitsTheBuffer)
{
    TEffectHostDialogs Saved = EffectHostDialogs();
    QStringList Picked;
    EffectHostDialogs().PickPictures = [&Picked] { return Picked; };
    char Buffer[EffFileBufferSize];
    std::memset(Buffer, 'z', sizeof Buffer);
    Picked = {"/tmp/图.jpg"};
    EXPECT_EQ(HostFileDialog(Buffer, nullptr), -1);
    EXPECT_EQ(AnsiToWide(AnsiString(Buffer)), "/tmp/图.jpg");
    Picked = {QString(EffFileBufferSize, QLatin1Char('a'))};
    std::strcpy(Buffer, "old");
    EXPECT_EQ(HostFileDialog(Buffer, nullptr), 0);
    EXPECT_STREQ(Buffer, "old");
    Picked = {"/a.jpg", "/b.jpg"};
    EXPECT_EQ(HostFileDialog(Buffer, nullptr), 0);

    // Saving: the filter comes in the buffer; a type the program cannot write gives 0.
    QTemporaryDir Dir;
    QString Filter, Name;
    EffectHostDialogs().Save = [&](const TBitmap &, const QString &Offered, QString &FileName, int &) {
        Filter = Offered;
        FileName = Name;
        return 1;
    };
    TBitmap B;
    Blocks(B, 8, 8);
    std::strcpy(Buffer, WideToAnsi(QStringLiteral("Portable 网络图形(*.png)|*.png")).c_str());
    Name = Dir.filePath("x.abc");
    EXPECT_EQ(HostFileDialog(Buffer, &B), 0);
    EXPECT_EQ(Filter, "Portable 网络图形(*.png)|*.png");
    Name = Dir.filePath("x.png");
    EXPECT_EQ(HostFileDialog(Buffer, &B), -1);
    EXPECT_TRUE(QFile::exists(Name));
    EXPECT_EQ(AnsiToWide(AnsiString(Buffer)), Name);
    EffectHostDialogs() = Saved;
}

TEST_F(ViewNav, LibraryItemsRunOnTheSelectionOnlyWithDeviceD)
{
    // The program folder's "Extend/Effect" holds both stand-ins and a broken file.
    QDir().mkpath(Dir.filePath("Extend/Effect"));
    for (const char *Name : {"EffGood.so", "EffNoDev.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_FAKE_EFFECT_DIR "/") + QString::fromLatin1(Name),
                                Dir.filePath("Extend/Effect/") + QString::fromLatin1(Name)));
    WriteText("Extend/Effect/Broken.so", "not a library");
    Browsed << Picture("a.bmp", 60, 40);
    ASSERT_TRUE(Show(0, QString()));
    View->MenuEffectClick();
    QAction *Invert = nullptr, *Decline = nullptr, *Try = nullptr;
    for (QAction *Item : View->MenuEffect->findChildren<QAction *>()) {
        if (Item->text() == "Invert")
            Invert = Item;
        else if (Item->text() == "Decline")
            Decline = Item;
        else if (Item->text() == "Try")
            Try = Item;
    }
    ASSERT_TRUE(Invert && Decline && Try);
    const int Count = View->EffectLibraries.Count();
    View->MenuEffectClick();  // built once
    EXPECT_EQ(View->EffectLibraries.Count(), Count);

    TBitmap &Picture = View->Image1->Picture().Bitmap();
    TBitmap Original;
    Original.Assign(Picture);
    auto Same = [&](int X, int Y) {
        return std::memcmp(Picture.ScanLine(Y) + 3 * X, Original.ScanLine(Y) + 3 * X, 3) == 0;
    };
    View->RunEffectMenuItem(Try);
    View->RunEffectMenuItem(Decline);
    EXPECT_FALSE(HasUndoSteps(View->UndoList));
    EXPECT_FALSE(View->MenuLastFilter->isEnabled());

    // With a selection only its rectangle changes; the step holds the whole picture.
    View->tBtnScrollClick(View->tBtnSel);
    const QSize Layer = View->PaintBox1->size();
    View->CreateSelection(QPoint(0, 0), QPoint(Layer.width() / 2, Layer.height() / 2));
    View->RunEffectMenuItem(Invert);
    EXPECT_TRUE(HasUndoSteps(View->UndoList));
    EXPECT_EQ(Picture.Width(), 60);
    bool InsideChanged = false;
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
            InsideChanged = InsideChanged || !Same(X, Y);
    EXPECT_TRUE(InsideChanged);
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 60; ++X)
            if (X >= 30 || Y >= 20) {
                ASSERT_TRUE(Same(X, Y)) << X << "," << Y;
            }
    EXPECT_FALSE(DllLoaded());
    // The last effect repeats from the menu's first item.
    EXPECT_TRUE(View->MenuLastFilter->isEnabled());
    EXPECT_EQ(View->MenuLastFilter->text(), "Invert");

    View->FreeEffectLibraries();
    EXPECT_EQ(View->EffectLibraries.Count(), 0);
}

// Libraries are cached by their full path: a same-named library of another
// folder is a library of its own. What cannot run gives -1.
TEST(EffectLibraries, CacheByPathAndMissingPieces)
{
    QTemporaryDir Dir;
    for (const char *Folder : {"Effect", "Adjust"}) {
        QDir().mkpath(Dir.filePath(QString::fromLatin1(Folder)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_FAKE_EFFECT_DIR "/EffGood.so"),
                                Dir.filePath(QString::fromLatin1(Folder) + "/Same.so")));
    }
    TEffectLibraryCache Cache;
    void *First = Cache.Load(Dir.filePath("Effect/Same.so"));
    void *Second = Cache.Load(Dir.filePath("Adjust/Same.so"));
    ASSERT_TRUE(First && Second);
    EXPECT_NE(First, Second);
    EXPECT_EQ(Cache.Load(Dir.filePath("Effect/../Effect/Same.so")), First);
    EXPECT_EQ(Cache.Count(), 2);

    TBitmap B;
    Blocks(B, 8, 8);
    EXPECT_EQ(RunLibraryEffect(Cache, Dir.filePath("Effect/None.so"), 1, B), -1);
    EXPECT_EQ(RunLibraryEffect(Cache, Dir.filePath("Effect/Same.so"), -1, B), -1);
    EXPECT_EQ(RunLibraryEffect(Cache, Dir.filePath("Effect/Same.so"), 2, B), 0);
    EXPECT_EQ(RunLibraryEffect(Cache, Dir.filePath("Effect/Same.so"), 1, B), 1);
    Cache.FreeAll();
    EXPECT_EQ(Cache.Count(), 0);
}

// ---- quick-effect lists ----

TEST_F(ViewNav, QuickListsComeFromTheDataFilesAndRunAsOneStep)
{
    WriteText("Extend/AutoEffList.ini", "[Studio]\nw=40\nh=30\ncols=2\nItem0=黑白,264\nItem1=\"反 色\",265\n"
                                        "Item2=无\nItem3=Lost,250\n"
                                        "[Lomo]\nItem1=Skipped,264\n"
                                        "[Shade]\nw=40\nh=30\nItem0=灰,264\n");
    WriteText("Extend/SelfEffList.ini", "[Shade]\nItem0=Mine,265\nItem1=Ours,264\n");
    Browsed << Picture("a.bmp", 80, 60);
    ASSERT_TRUE(Show(0, QString()));
    View->NotebookProperty->setCurrentIndex(4);
    View->RzPageControl[4]->setCurrentIndex(0);
    View->RzPageControl1Change();
    auto *Studio = View->findChild<QListWidget *>("lvStudio");
    ASSERT_TRUE(Studio);
    // The third item has fewer than two fields: the list ends there.
    ASSERT_EQ(Studio->count(), 2);
    EXPECT_EQ(Studio->item(1)->text(), "反 色");
    EXPECT_EQ(Studio->iconSize(), QSize(40, 30));

    View->RzPageControl[4]->setCurrentIndex(1);
    EXPECT_EQ(View->findChild<QListWidget *>("lvLomo")->count(), 0);
    View->RzPageControl[4]->setCurrentIndex(2);
    EXPECT_EQ(View->findChild<QListWidget *>("lvShade")->count(), 3);

    // A click runs the effect on the picture: one undo step.
    TBitmap &Picture = View->Image1->Picture().Bitmap();
    const uint8_t Before = Picture.ScanLine(0)[0];
    View->lvBaseToolsMouseDown(Studio, Studio->item(1));
    EXPECT_EQ(Picture.ScanLine(0)[0], 255 - Before);
    EXPECT_TRUE(HasUndoSteps(View->UndoList));
    EXPECT_FALSE(EffectRunningFlag());
}

// The samples show the picture as it is now: after the panel's own turn (whose new
// size the status bar shows), after 原图, on the next picture, and none for a file
// that cannot be read.
TEST_F(ViewNav, QuickListSamplesFollowTheShownPicture)
{
    WriteText("Extend/AutoEffList.ini", "[BaseTools]\nw=40\nh=30\nItem0=反色,265\nItem1=向左旋转,903\n");
    Browsed << Picture("a.bmp", 80, 60) << Picture("b.bmp", 30, 90) << Dir.filePath("bad.jpg");
    {
        QFile Bad(Browsed.last());
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
        Bad.write(QByteArray("\xff\xd8 not a picture"));
    }
    ASSERT_TRUE(Show(0, QString()));
    View->NotebookProperty->setCurrentIndex(1);
    View->RzPageControl[1]->setCurrentIndex(1);
    auto *Tools = View->findChild<QListWidget *>("lvBaseTools");
    ASSERT_TRUE(Tools);
    ASSERT_EQ(Tools->count(), 2);
    const auto Sample = [&] { return Tools->count() ? Tools->item(0)->icon().pixmap(40, 30).toImage() : QImage(); };
    const QImage First = Sample();
    ASSERT_FALSE(First.isNull());
    // The shown picture itself, inverted: its red block above its black one.
    const auto Near = [](QColor A, QColor B) {
        return std::abs(A.red() - B.red()) <= 8 && std::abs(A.green() - B.green()) <= 8 &&
               std::abs(A.blue() - B.blue()) <= 8;
    };
    EXPECT_TRUE(Near(First.pixelColor(5, 7), QColor(0, 255, 255))) << qPrintable(First.pixelColor(5, 7).name());
    EXPECT_TRUE(Near(First.pixelColor(5, 22), QColor(255, 255, 255))) << qPrintable(First.pixelColor(5, 22).name());
    EXPECT_EQ(View->Panel_3->text(), "80x60");

    View->lvBaseToolsMouseDown(Tools, Tools->item(1));
    EXPECT_EQ(View->Image1->Picture().Width(), 60);
    EXPECT_EQ(View->Panel_3->text(), "60x80");
    ASSERT_EQ(Tools->count(), 2);
    EXPECT_NE(Sample(), First);

    View->tBtnRestore->trigger();
    EXPECT_EQ(View->Panel_3->text(), "80x60");
    EXPECT_EQ(Sample(), First);
    View->tBtnRedo->trigger();
    EXPECT_NE(Sample(), First);

    MyViewContent.Modified = false;
    View->tBtnFirstImageClick(View->MenuNextImage);
    ASSERT_EQ(Shown(), "b.bmp");
    EXPECT_NE(Sample(), First);
    EXPECT_EQ(Tools->count(), 2);
    View->tBtnFirstImageClick(View->MenuNextImage);
    ASSERT_EQ(Shown(), "bad.jpg");
    EXPECT_EQ(Tools->count(), 0);
}

// At a start the picture's frame comes first: the samples asked for meanwhile are made
// once that frame has been painted and flushed, and show the picture; later loads make
// them at once again.
TEST_F(ViewNav, QuickListSamplesComeAfterTheFirstFrame)
{
    WriteText("Extend/AutoEffList.ini", "[BaseTools]\nw=40\nh=30\nItem0=反色,265\n");
    Browsed << Picture("a.bmp", 80, 60) << Picture("b.bmp", 30, 90);
    const uint8_t NavIndex = OvixConfig.NavIndex;
    OvixConfig.NavIndex = 1;
    View->RzPageControl[1]->setCurrentIndex(1);
    auto *Tools = View->findChild<QListWidget *>("lvBaseTools");
    ASSERT_TRUE(Tools);
    // What the window's first frame held, seen as it is painted.
    struct TFirstFrame : QObject {
        TfmView *View = nullptr;
        QListWidget *List = nullptr;
        int Painted = 0, Samples = -1, PictureWidth = 0;
        bool eventFilter(QObject *, QEvent *Event) override
        {
            if (Event->type() == QEvent::Paint && Painted++ == 0) {
                Samples = List->count();
                PictureWidth = View->Image1->isHidden() ? 0 : View->Image1->Picture().Width();
            }
            return false;
        }
    } First;
    First.View = View.get();
    First.List = Tools;
    View->installEventFilter(&First);
    View->QuickPanelsAfterNextFrame();
    ASSERT_TRUE(Show(0, QString()));
    OvixConfig.NavIndex = NavIndex;
    ASSERT_EQ(View->NotebookProperty->currentIndex(), 1);
    EXPECT_EQ(Tools->count(), 0);
    // Waits on the window's events until the samples are there (at most 30 s).
    QElapsedTimer Clock;
    Clock.start();
    while (Tools->count() == 0 && Clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    View->removeEventFilter(&First);
    EXPECT_GE(First.Painted, 1);
    EXPECT_EQ(First.PictureWidth, 80);
    EXPECT_EQ(First.Samples, 0);
    ASSERT_EQ(Tools->count(), 1);
    // The sample is the shown picture inverted: its red block shows cyan.
    const QImage Sample = Tools->item(0)->icon().pixmap(40, 30).toImage();
    const QColor Corner = Sample.pixelColor(5, 7);
    EXPECT_TRUE(Corner.red() <= 8 && Corner.green() >= 247 && Corner.blue() >= 247) << qPrintable(Corner.name());

    MyViewContent.Modified = false;
    View->tBtnFirstImageClick(View->MenuNextImage);
    ASSERT_EQ(Shown(), "b.bmp");
    ASSERT_EQ(Tools->count(), 1);
    EXPECT_NE(Tools->item(0)->icon().pixmap(40, 30).toImage(), Sample);
}

// A large picture shows reduced first: an empty list (as at a start, after the
// first frame) waits for the whole picture in place of showing the stand-in's
// samples, and its samples are made once, from the whole picture.
TEST_F(ViewNav, QuickListSamplesOfALargePictureAreMadeOnce)
{
    WriteText("Extend/AutoEffList.ini", "[Repair]\nw=40\nh=30\nImg=stand-in.bmp\nItem0=反色,265\n");
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("Extend/DefPic")));
    Picture("Extend/DefPic/stand-in.bmp", 40, 30);
    Browsed << Picture("large.jpg", 2400, 1800);
    const uint8_t NavIndex = OvixConfig.NavIndex;
    OvixConfig.NavIndex = 1;
    View->RzPageControl[1]->setCurrentIndex(0);
    auto *Repair = View->findChild<QListWidget *>("lvRepair");
    ASSERT_TRUE(Repair);
    bool Arrived = false;
    View->OnFullPicture = [&Arrived] { Arrived = true; };
    ASSERT_TRUE(Show(0, QString()));
    OvixConfig.NavIndex = NavIndex;
    // The whole picture's result waits in the event queue until the loop runs.
    ASSERT_TRUE(View->FullPicturePending());
    Repair->clear();
    int Made = 0;
    QObject::connect(Repair->model(), &QAbstractItemModel::rowsInserted, Repair,
                     [&Made](const QModelIndex &, int First) { Made += First == 0; });
    View->RzPageControl1Change();
    EXPECT_EQ(Repair->count(), 0);
    QElapsedTimer Clock;
    Clock.start();
    while (!Arrived && Clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(Arrived);
    EXPECT_EQ(Made, 1);
    ASSERT_EQ(Repair->count(), 1);
    EXPECT_TRUE(View->HasStillPicture());
}

// The shipped Lomo presets: their vignette masks darken the corners and
// leave the middle nearly as it was.
TEST_F(ViewNav, ShippedLomoPresetsDarkenTheCorners)
{
    QDir().mkpath(Dir.filePath("Extend/DefPic"));
    for (const char *Mask : {"Lomo.jpg", "YellowLomo.jpg"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_SOURCE_DIR "/viewer/data/Extend/DefPic/") + Mask,
                                Dir.filePath(QStringLiteral("Extend/DefPic/") + Mask)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVIX_SOURCE_DIR "/viewer/data/Extend/AutoEffList.ini"),
                            Dir.filePath("Extend/AutoEffList.ini")));
    Browsed << Picture("a.bmp", 80, 60);
    ASSERT_TRUE(Show(0, QString()));
    View->NotebookProperty->setCurrentIndex(4);
    View->RzPageControl[4]->setCurrentIndex(1);
    View->RzPageControl1Change();
    auto *Lomo = View->findChild<QListWidget *>("lvLomo");
    ASSERT_TRUE(Lomo);
    for (int Code : {263, 273}) {
        int Row = -1;
        for (int i = 0; i < Lomo->count(); ++i)
            if (Lomo->item(i)->data(Qt::UserRole).toInt() == Code)
                Row = i;
        ASSERT_GE(Row, 0) << Code;
        TBitmap White;
        White.SetPixelFormat(pf24bit);
        White.SetSize(80, 60);
        White.Canvas().Brush.Color = clWhite;
        White.Canvas().FillRect(QRect(0, 0, 80, 60));
        View->Image1->Picture().Bitmap().Assign(White);
        View->lvBaseToolsMouseDown(Lomo, Lomo->item(Row));
        TBitmap &After = View->Image1->Picture().Bitmap();
        const uint8_t *Corner = After.ScanLine(0);
        const uint8_t *Middle = After.ScanLine(30) + 40 * 3;
        EXPECT_LT(Corner[1], 150) << Code;
        EXPECT_GT(Middle[1], 200) << Code;
    }
}

// The album program and album saver items show when the outside album
// program is in the program folder under either of its names, as in the main window.
TEST_F(ViewNav, AlbumItemsFollowTheAlbumProgramUnderEitherName)
{
    QList<QAction *> Album;
    for (QAction *A : View->findChildren<QAction *>())
        if (A->objectName().startsWith("MenuCreateExe") || A->objectName().startsWith("MenuCreateScr"))
            Album << A;
    ASSERT_FALSE(Album.isEmpty());
    // The slide menu and the slide button's menu each hold a set.
    QList<QMenu *> Menus;
    for (QAction *A : Album)
        for (QObject *O : A->associatedObjects())
            if (auto *M = qobject_cast<QMenu *>(O); M && !Menus.contains(M))
                Menus << M;
    ASSERT_FALSE(Menus.isEmpty());
    for (const QString &Name : {QString(), QString("OvixAlbum"), QString("OvixAlbum.exe")}) {
        SCOPED_TRACE(Name.toStdString());
        QFile::remove(Dir.filePath("OvixAlbum"));
        QFile::remove(Dir.filePath("OvixAlbum.exe"));
        if (!Name.isEmpty()) {
            QFile F(Dir.filePath(Name));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(AlbumBuilderPresent(), !Name.isEmpty());
        for (QMenu *M : Menus)
            View->MenuSlideClick(M);
        for (QAction *A : Album)
            EXPECT_EQ(A->isVisible(), !Name.isEmpty()) << A->objectName().toStdString();
    }
}

TEST_F(ViewNav, TexturesReplaceEachOtherAndStackOnOtherEdits)
{
    TBitmap Texture;
    Texture.SetPixelFormat(pf24bit);
    Texture.SetSize(8, 8);
    Texture.Canvas().Brush.Color = clGray;
    Texture.Canvas().FillRect(QRect(0, 0, 8, 8));
    QDir().mkpath(Dir.filePath("Extend/Texture"));
    ASSERT_TRUE(WritePicture(Texture, Dir.filePath("Extend/Texture/t.bmp")));
    WriteText("Extend/AutoEffList.ini", "[Texture]\nItem0=纹理,221,t.bmp\nItem1=缺,221,none.bmp\n"
                                        "[SelfStyle]\nItem0=反色,265\n");
    Browsed << Picture("a.bmp", 64, 48);
    ASSERT_TRUE(Show(0, QString()));
    View->NotebookProperty->setCurrentIndex(5);
    View->RzPageControl[5]->setCurrentIndex(1);
    auto *Textures = View->findChild<QListWidget *>("lvTexture");
    auto *Styles = View->findChild<QListWidget *>("lvSelfStyle");
    ASSERT_EQ(Textures->count(), 2);
    View->RzPageControl[5]->setCurrentIndex(0);
    ASSERT_EQ(Styles->count(), 1);

    View->lvBaseToolsMouseDown(Textures, Textures->item(0));
    View->lvBaseToolsMouseDown(Textures, Textures->item(0));
    EXPECT_EQ(View->UndoList.StepCount, 1);
    View->lvBaseToolsMouseDown(Styles, Styles->item(0));
    View->lvBaseToolsMouseDown(Textures, Textures->item(0));
    EXPECT_EQ(View->UndoList.StepCount, 3);
}

} // namespace
