// The owner-data list view: type-ahead, keys, in-place rename, drag and drop.
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "browser_support.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/files/ShellItems.h"
#include "tests/common/TestFiles.h"

#include <sys/stat.h>

#include <QScopeGuard>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class ListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *N : {"apple.jpg", "Banana.jpg", "berry.png", "cherry.gif"})
            WriteFile(Dir.filePath(N));
        QDir(Dir.path()).mkdir("folder");
        List.resize(600, 400);
        List.SetViewStyle(vsxThumbs);
        List.ThumbsOptions().SetThumbSize(120);
        ASSERT_TRUE(List.BrowseTo(Dir.path()));
        // Order: folder, .gif, .jpg (apple, Banana), .png.
        ASSERT_EQ(Name(0), "folder");
        View = List.ListView();
    }
    QString Name(int Row) { return List.GetChildByIndex(Row)->NS.NameInFolder; }
    int Current() { return View->currentIndex().row(); }
    void Press(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QKeyEvent E(QEvent::KeyPress, Key, Mods);
        QApplication::sendEvent(View, &E);
    }
    QTemporaryDir Dir;
    TVirtualExplorerListviewEx List;
    TOLEListview *View = nullptr;
};

} // namespace

TEST_F(ListView, TypeAheadFindsNamesFromTheCurrentItemAndWraps)
{
    struct Case {
        const char *Text;
        int Start;
        const char *Found;
    } Cases[] = {
        {"b", 0, "Banana.jpg"}, {"B", 3, "Banana.jpg"}, {"b", 4, "berry.png"},  {"f", 1, "folder"},
        {"CH", 0, "cherry.gif"}, {"ber", 0, "berry.png"}, {"apple", 3, "apple.jpg"},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(Name(View->OwnerDataFind(C.Text, C.Start)).toStdString(), C.Found) << C.Text << " from " << C.Start;
    EXPECT_EQ(View->OwnerDataFind("x", 0), -1);
    EXPECT_EQ(View->OwnerDataFind("cherry", 2, false), -1);

    // Typing starts after the current item and wraps.
    View->selectionModel()->setCurrentIndex(View->model()->index(4, 0), QItemSelectionModel::ClearAndSelect);
    View->keyboardSearch("b");
    EXPECT_EQ(Name(Current()), "Banana.jpg");
}

TEST_F(ListView, CtrlASelectsEverythingInBothViews)
{
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(int(List.SelectedNodes().size()), List.RootChildCount());
    EXPECT_EQ(int(View->selectionModel()->selectedIndexes().size()), List.RootChildCount());
}

TEST_F(ListView, HostKeyActionCanForbidTheListsOwnAction)
{
    List.OnKeyAction = [](TCustomVirtualExplorerListviewEx *, int &Key, Qt::KeyboardModifiers, bool &DoDefault) {
        DoDefault = Key != Qt::Key_Backspace;
    };
    Press(Qt::Key_Backspace);
    EXPECT_EQ(List.RootFolder(), QDir(Dir.path()).absolutePath());
    List.OnKeyAction = nullptr;
    Press(Qt::Key_Backspace);
    EXPECT_NE(List.RootFolder(), QDir(Dir.path()).absolutePath());
}

TEST_F(ListView, EnterOpensFoldersThroughTheExecuteStep)
{
    View->selectionModel()->setCurrentIndex(View->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QStringList Executed;
    List.OnShellExecute = [&](TCustomVirtualExplorerListviewEx *, TExplorerNode *N, bool &) {
        Executed << N->NS.NameInFolder;
    };
    Press(Qt::Key_Return);
    EXPECT_EQ(Executed, QStringList{"folder"});
    EXPECT_EQ(List.RootFolder(), Dir.filePath("folder"));
}

TEST_F(ListView, RenameInPlaceKeepsTheThumbnailOnlyForTheSameType)
{
    QStringList Told;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Told << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); }); // also after a failed ASSERT
    TExplorerNode *Apple = List.GetChildByIndex(2);
    Apple->Thumb = {0, false, 2};
    ASSERT_TRUE(View->OwnerData()->setData(View->model()->index(2, 0), "zapple.jpg", Qt::EditRole));
    EXPECT_TRUE(QFile::exists(Dir.filePath("zapple.jpg")));
    EXPECT_EQ(Apple->Thumb.State, 2);
    EXPECT_EQ(Name(3), "zapple.jpg"); // moved to its place in the order

    ASSERT_TRUE(List.RenameNode(Apple, "zapple.png"));
    EXPECT_EQ(Apple->Thumb.State, 0);
    EXPECT_TRUE(Told.isEmpty());

    // A name without an extension keeps the file's own; refusals say why and leave the file.
    ASSERT_TRUE(List.RenameNode(Apple, "quince"));
    EXPECT_EQ(Apple->NS.NameInFolder, "quince.png");
    struct Refusal {
        const char *Typed, *Said;
    } Refusals[] = {
        {"berry.png", "berry.png"}, {"berry", "berry.png"}, {".png", "“.”"},
        {".quince.png", "“.”"},     {"a/b.png", "“/”"},
    };
    for (const Refusal &R : Refusals) {
        Told.clear();
        EXPECT_FALSE(List.RenameNode(Apple, R.Typed)) << R.Typed;
        ASSERT_EQ(Told.size(), 1) << R.Typed;
        EXPECT_TRUE(Told[0].contains(QString::fromUtf8(R.Said))) << Told[0].toStdString();
        EXPECT_TRUE(QFile::exists(Dir.filePath("quince.png"))) << R.Typed;
    }
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    List.SetOptions(List.Options() | toVETReadOnly);
    EXPECT_FALSE(List.RenameNode(Apple, "other.png"));
}

// A picture renamed to a name that does not end in an extension the suite
// reads keeps its own and stays in the list; F2 in the details view
// preselects the name without its extension too.
TEST_F(ListView, RenameInPlaceKeepsThePicturesExtension)
{
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    QStringList Told;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Told << Text;
        return QMessageBox::Ok;
    });
    const int Count = List.RootChildCount();
    TExplorerNode *Apple = List.GetChildByIndex(2);
    ASSERT_EQ(Apple->NS.NameInFolder, "apple.jpg");
    const struct {
        const char *Typed, *Made;
    } Cases[] = {
        {"holiday.2024", "holiday.2024.jpg"}, {"v1.5 final", "v1.5 final.jpg"}, {"trip.", "trip.jpg"},
        {"plain", "plain.jpg"},               {"shot.PNG", "shot.PNG"},         {"again.tif", "again.tif"},
    };
    for (const auto &C : Cases) {
        ASSERT_TRUE(List.RenameNode(Apple, C.Typed)) << C.Typed;
        EXPECT_EQ(Apple->NS.NameInFolder, C.Made);
        EXPECT_TRUE(QFile::exists(Dir.filePath(C.Made))) << C.Made;
        EXPECT_EQ(List.RootChildCount(), Count);
        EXPECT_EQ(List.GetChildByIndex(List.IndexOfNode(Apple)), Apple);
    }
    EXPECT_TRUE(Told.isEmpty()) << Told.join('|').toStdString();

    List.show();
    List.SetViewStyle(vsxReport);
    TExplorerNode *Berry = nullptr;
    for (int i = 0; i < List.RootChildCount(); ++i)
        if (Name(i) == "berry.png")
            Berry = List.GetChildByIndex(i);
    ASSERT_NE(Berry, nullptr);
    List.SetFocusedNode(Berry);
    QKeyEvent F2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(List.Tree(), &F2);
    auto *Editor = List.Tree()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->selectedText(), "berry");
    Editor->setText("holiday.2025");
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Editor, &Enter);
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Dir.filePath("holiday.2025.png")); }));
    EXPECT_EQ(Berry->NS.NameInFolder, "holiday.2025.png");
    EXPECT_EQ(List.RootChildCount(), Count);
}

TEST_F(ListView, F2PreselectsTheNameWithoutItsExtensionAndEnterRenamesTheFile)
{
    List.show();
    View->selectionModel()->setCurrentIndex(View->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    int Edited = 0, Cancelled = 0;
    List.OnEdited = [&](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { ++Edited; };
    List.OnEditCancelled = [&](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { ++Cancelled; };
    Press(Qt::Key_F2);
    auto *Editor = View->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->text(), "cherry.gif");
    EXPECT_EQ(Editor->selectedText(), "cherry");
    // Typing replaces only the selected name.
    for (QChar C : QStringLiteral("plum")) {
        QKeyEvent Key(QEvent::KeyPress, 0, Qt::NoModifier, QString(C));
        QApplication::sendEvent(Editor, &Key);
    }
    EXPECT_EQ(Editor->text(), "plum.gif");
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Editor, &Enter); // committed by a queued call
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(Dir.filePath("plum.gif")); }));
    EXPECT_EQ(Edited, 1);
    ASSERT_TRUE(WaitFor([&] { return View->viewport()->findChild<QLineEdit *>() == nullptr; }));

    // A folder's whole name is selected.
    View->selectionModel()->setCurrentIndex(View->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    Press(Qt::Key_F2);
    Editor = View->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->selectedText(), "folder");
    QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Editor, &Escape);
    EXPECT_TRUE(WaitFor([&] { return Cancelled == 1; }));
    EXPECT_EQ(Edited, 1);

    // The details view preselects the same way.
    ASSERT_TRUE(WaitFor([&] { return View->viewport()->findChild<QLineEdit *>() == nullptr; }));
    List.SetViewStyle(vsxReport);
    for (int i = 0; i < List.RootChildCount(); ++i)
        if (Name(i) == "berry.png")
            List.SetFocusedNode(List.GetChildByIndex(i));
    List.EditFocused();
    Editor = List.findChild<QLineEdit *>();
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->selectedText(), "berry");
    QApplication::sendEvent(Editor, &Escape);
    EXPECT_TRUE(WaitFor([&] { return List.findChild<QLineEdit *>() == nullptr; }));
}

// The rename editor commits when the focus moves on inside its window; one
// still open when the window goes away is dropped: nothing is renamed and no
// handler of the half-destroyed window runs.
TEST(ListViewTeardown, AnOpenRenameEditorIsDroppedWithItsWindow)
{
    for (const TViewStyleEx Style : {vsxReport, vsxThumbs}) {
        SCOPED_TRACE(int(Style));
        QTemporaryDir Dir;
        WriteFile(Dir.filePath("berry.png"));
        auto *Window = new QWidget;
        auto *Other = new QLineEdit(Window);
        auto *List = new TVirtualExplorerListviewEx(Window);
        Window->resize(600, 400);
        List->setGeometry(0, 30, 600, 370);
        List->SetViewStyle(Style);
        ASSERT_TRUE(List->BrowseTo(Dir.path()));
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Window; }));
        int Edited = 0, Cancelled = 0;
        List->OnEdited = [&](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { ++Edited; };
        List->OnEditCancelled = [&](TCustomVirtualExplorerListviewEx *, TExplorerNode *) { ++Cancelled; };
        auto Edit = [&](const QString &Typed) {
            List->SetFocusedNode(List->GetChildByIndex(0));
            List->EditFocused();
            auto *Editor = List->findChild<QLineEdit *>();
            if (!Editor)
                return false;
            Editor->setFocus();
            Editor->setText(Typed);
            return true;
        };
        ASSERT_TRUE(Edit("plum.png"));
        Other->setFocus();
        EXPECT_TRUE(WaitFor([&] { return QFile::exists(Dir.filePath("plum.png")); }));
        ASSERT_TRUE(WaitFor([&] { return List->findChild<QLineEdit *>() == nullptr; }));
        ASSERT_TRUE(Edit("quince.png"));
        delete Window;
        EXPECT_EQ(Edited, 1);
        EXPECT_EQ(Cancelled, 0);
        EXPECT_TRUE(QFile::exists(Dir.filePath("plum.png")));
        EXPECT_FALSE(QFile::exists(Dir.filePath("quince.png")));
    }
}

TEST_F(ListView, CopyAndPasteGoThroughTheDesktopClipboard)
{
    QDir(Dir.path()).mkdir("target");
    List.RefreshFolder();
    for (int i = 0; i < List.RootChildCount(); ++i)
        if (Name(i) == "cherry.gif")
            List.SetSelected(List.GetChildByIndex(i), true);
    List.CutToClipboard();
    bool Cut = false;
    EXPECT_EQ(FilesFromMimeData(QApplication::clipboard()->mimeData(), &Cut), QStringList{Dir.filePath("cherry.gif")});
    EXPECT_TRUE(Cut);
    ASSERT_TRUE(List.BrowseTo(Dir.filePath("target")));
    List.PasteFromClipboard();
    EXPECT_TRUE(QFile::exists(Dir.filePath("target/cherry.gif")));
    EXPECT_FALSE(QFile::exists(Dir.filePath("cherry.gif")));
    EXPECT_EQ(List.RootChildCount(), 1);
}

// A search hit whose own name is text inside a folder whose name is not: the
// refusal names the folder to rename, not the picture; a hit whose own name is
// not text is named itself.
TEST_F(ListView, HitsInAFolderWhoseNameIsNotTextNameTheFolder)
{
    const QByteArray Root = QFile::encodeName(Dir.path());
    ASSERT_EQ(::mkdir(QByteArray(Root + "/caf\xE9").constData(), 0755), 0);
    for (const QByteArray Name : {QByteArray("x.jpg"), QByteArray("y.jpg"), QByteArray("z\xE9.jpg")})
        ASSERT_TRUE(testfiles::WriteRawFile(Root + "/caf\xE9/" + Name, "x"));
    const TNamespace X = TNamespace::FromPathBytes(Root + "/caf\xE9/x.jpg");
    const TNamespace Y = TNamespace::FromPathBytes(Root + "/caf\xE9/y.jpg");
    const TNamespace Z = TNamespace::FromPathBytes(Root + "/caf\xE9/z\xE9.jpg");
    ASSERT_TRUE(X.RawName.isEmpty());
    ASSERT_FALSE(Z.RawName.isEmpty());
    const QString Folder = EscapedPathIn(Root + "/caf\xE9");
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Unhook = qScopeGuard([] { SetMessageBoxHook({}); });
    const struct {
        std::vector<TNamespace> Hits;
        QString Expected;
    } Cases[] = {
        {{X, Y}, UnreadableFoldersMessage({Folder})},
        {{Z, X}, UnreadableNamesMessage({Z.NameInFolder}) + "\r\n\r\n" + UnreadableFoldersMessage({Folder})},
    };
    for (const auto &C : Cases) {
        std::vector<TExplorerNode *> Nodes;
        for (const TNamespace &NS : C.Hits)
            Nodes.push_back(List.AddCustomItem(NS));
        Said.clear();
        EXPECT_TRUE(List.RefuseUnreadableNames(Nodes));
        EXPECT_EQ(Said, QStringList{C.Expected});
    }
}

TEST_F(ListView, DropsOntoItselfAreRefusedAndEdgesScroll)
{
    View->show();
    List.show();
    int Target = 0;
    const QPoint OnFolder = View->visualRect(View->model()->index(0, 0)).center();
    const QPoint OnFile = View->visualRect(View->model()->index(1, 0)).center();
    const QPoint Background(View->viewport()->width() - 5, View->viewport()->height() - 5);
    // From outside: a folder item or the background take the drop, a file does not.
    EXPECT_TRUE(View->CanDropAt(OnFolder, Qt::NoModifier, Target));
    EXPECT_EQ(Target, 0);
    EXPECT_FALSE(View->CanDropAt(OnFile, Qt::NoModifier, Target));
    EXPECT_TRUE(View->CanDropAt(Background, Qt::NoModifier, Target));
    EXPECT_EQ(Target, -1);

    QTemporaryDir Outside;
    WriteFile(Outside.filePath("apple.jpg"), "other");
    View->DropFiles({Outside.filePath("apple.jpg")}, 0, Qt::CopyAction);
    EXPECT_TRUE(QFile::exists(Dir.filePath("folder/apple.jpg")));
    View->DropFiles({Outside.filePath("apple.jpg")}, -1, Qt::CopyAction);
    EXPECT_TRUE(QFile::exists(Dir.filePath("apple (2).jpg")));

    List.SetOptions(List.Options() & ~toAcceptOLEDrop);
    EXPECT_FALSE(View->CanDropAt(OnFolder, Qt::NoModifier, Target));
    List.SetOptions(List.Options() | toAcceptOLEDrop);

    // Edge scroll: 5 pixels from the top scrolls up by 30 per tick.
    for (int i = 0; i < 30; ++i)
        WriteFile(Dir.filePath(QString("more%1.jpg").arg(i)));
    List.RefreshFolder();
    View->verticalScrollBar()->setValue(200);
    EXPECT_EQ(View->AutoScrollTick(QPoint(100, 5)), QPoint(0, -30));
    EXPECT_EQ(View->verticalScrollBar()->value(), 170);
}

TEST_F(ListView, HiddenCaptionsAndWheelSteps)
{
    List.ThumbsOptions().SetHideCaptions(true);
    EXPECT_EQ(View->model()->index(1, 0).data().toString(), QString());
    List.ThumbsOptions().SetHideCaptions(false);
    EXPECT_EQ(View->model()->index(1, 0).data().toString(), "cherry.gif");

    for (int i = 0; i < 40; ++i)
        WriteFile(Dir.filePath(QString("w%1.jpg").arg(i)));
    List.RefreshFolder();
    List.show();
    View->verticalScrollBar()->setValue(0);
    QWheelEvent Wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(View->viewport(), &Wheel);
    const TThumbsOptions &O = List.ThumbsOptions();
    EXPECT_EQ(View->verticalScrollBar()->value(), O.Height() + O.SpaceHeight() + 8);
}
