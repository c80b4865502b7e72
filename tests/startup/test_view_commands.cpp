// Every command of the view window, triggered the way the user does, through
// the program's own start-up wiring.
#include "online/uAlbumService.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/TestFiles.h"
#include "tests/startup/OvixStartFixture.h"
#include "browser/OvixServices.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser/uMainStart.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "codecs/pxformats.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/forms/ControlWiring.h"
#include "platform/desktop/Wallpaper.h"
#include "platform/files/ShellItems.h"
#include "viewer/uView.h"
#include "viewer/uUndoList.h"
#include "core/ui/uFileSelect.h"

#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolBar>
#include <QTabBar>
#include <QStackedWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAbstractButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include "platform/graphics/Bitmap.h"
#include "tests/common/StandInProgram.h"
#include <QClipboard>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dlfcn.h>

namespace startup_test_view_commands {

namespace {

struct TSig {
    int W = 0, H = 0;
    size_t Hash = 0;
    bool operator==(const TSig &O) const { return W == O.W && H == O.H && Hash == O.Hash; }
};
TSig Signature(TBitmap &B)
{
    TSig S{B.Width(), B.Height(), 0};
    for (int Y = 0; Y < B.Height(); ++Y)
        S.Hash = S.Hash * 31 + qHashBits(B.ScanLine(Y), size_t(B.ScanLineSize()));
    return S;
}

// Files under Folder (relative names) with their sizes, times and inodes: a
// file replaced by a copy of the same bytes and times is another file.
QMap<QString, QString> FileStamps(const QString &Folder)
{
    QMap<QString, QString> Stamps;
    QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QFileInfo Info(It.next());
        if (Info.filePath().contains("/registry/"))
            continue;
        struct stat St;
        const quint64 Inode = ::stat(QFile::encodeName(Info.filePath()).constData(), &St) == 0 ? St.st_ino : 0;
        Stamps[QDir(Folder).relativeFilePath(Info.filePath())] = QString::number(Info.size()) + "@" +
                                                                 QString::number(Info.lastModified().toMSecsSinceEpoch()) +
                                                                 "#" + QString::number(Inode);
    }
    return Stamps;
}

// What a command did.
struct TOutcome {
    bool PictureChanged = false;
    QSize Picture;        // the shown picture's size afterwards
    int IndexBefore = -1, Index = -1;
    int SizeMode = -1, ZoomIndex = -1;
    QSize DisplayBefore, Display;  // Image1's size on screen
    QStringList Written, Removed;  // files under the test folder
    QStringList Modals;   // forms and dialogs that ran modally, by class
    QStringList Windows;  // top-level windows that appeared, by class
    QStringList Boxes;    // message texts
    QStringList Desktop;  // desktop commands and opened addresses
    bool ClipboardChanged = false;
    bool FullScreen = false, ViewVisible = false, MainVisible = false, Modified = false;
    QString Text() const
    {
        QStringList R;
        if (PictureChanged)
            R << QString("PIC %1x%2").arg(Picture.width()).arg(Picture.height());
        if (Index != IndexBefore)
            R << QString("IDX %1->%2").arg(IndexBefore).arg(Index);
        if (Display != DisplayBefore)
            R << QString("DISPLAY %1x%2 mode %3 zoom %4").arg(Display.width()).arg(Display.height()).arg(SizeMode).arg(ZoomIndex);
        for (const QString &F : Written)
            R << "WRITTEN " + F;
        for (const QString &F : Removed)
            R << "REMOVED " + F;
        for (const QString &M : Modals)
            R << "MODAL " + M;
        for (const QString &W : Windows)
            R << "WIN " + W;
        for (const QString &B : Boxes)
            R << "BOX " + B;
        for (const QString &D : Desktop)
            R << "DESKTOP " + D;
        if (ClipboardChanged)
            R << "CLIPBOARD";
        if (FullScreen)
            R << "FULLSCREEN";
        if (!ViewVisible)
            R << "VIEW-HIDDEN";
        if (MainVisible)
            R << "MAIN-SHOWN";
        return R.join(" | ");
    }
};

// Records the addresses handed to the desktop.
using TUrlProbe = TOpenerCatcher;


// The view window's commands: menu items, pop-up items, tool-bar items and
// tool buttons, also the unnamed effect buttons of the tool pages.
QList<QObject *> ViewCommandList(QWidget *View)
{
    QList<QObject *> Commands;
    for (QObject *C : WindowCommands(View)) {
        // The tool bars' own show/hide actions and the tab bars' scroll buttons.
        auto *A = qobject_cast<QAction *>(C);
        if (A && A->text().isEmpty() && qobject_cast<QToolBar *>(A->parent()))
            continue;
        if (C->objectName().startsWith("Scroll") && qobject_cast<QTabBar *>(C->parent()))
            continue;
        Commands << C;
    }
    for (QToolButton *Button : View->findChildren<QToolButton *>())
        if (!Button->defaultAction() && Button->objectName().isEmpty() && Button->parent() &&
            !Button->parent()->objectName().isEmpty() && !Button->parent()->objectName().startsWith("qt_"))
            Commands.append(Button);
    return Commands;
}

// A command's name in the tables: its object name, or for an unnamed menu
// item the menu's object name (or title), "/" and its caption.
QString CommandKey(QObject *Command)
{
    if (!Command->objectName().isEmpty())
        return Command->objectName();
    if (auto *Button = qobject_cast<QToolButton *>(Command))
        return Button->parent()->objectName() + "/" + Button->text();
    auto *Action = qobject_cast<QAction *>(Command);
    if (!Action)
        return QString();
    QString Menu;
    if (auto *Parent = qobject_cast<QMenu *>(Action->parent()))
        Menu = Parent->objectName().isEmpty() ? Parent->title() : Parent->objectName();
    for (QObject *W : Action->associatedObjects())
        if (auto *M = qobject_cast<QMenu *>(W))
            Menu = M->objectName().isEmpty() ? M->title() : M->objectName();
    return Menu + "/" + Action->text();
}

using TCheck = std::function<void(const TOutcome &)>;

// The picture changed and is marked as edited (of Size when given).
TCheck Edited(QSize Size = {})
{
    return [Size](const TOutcome &O) {
        EXPECT_TRUE(O.PictureChanged);
        EXPECT_TRUE(O.Modified);
        if (Size.isValid()) {
            EXPECT_EQ(O.Picture, Size);
        }
    };
}
// A form or dialog of Class ran modally, or a window of Class appeared.
TCheck Opens(const QString &Class)
{
    return [Class](const TOutcome &O) { EXPECT_TRUE(O.Modals.contains(Class) || O.Windows.contains(Class)); };
}
TCheck Says(const QString &Text)
{
    return [Text](const TOutcome &O) { EXPECT_TRUE(O.Boxes.contains(Text)); };
}
// A file under the test folder was written (its name relative to it).
TCheck Writes(const QString &Name)
{
    return [Name](const TOutcome &O) {
        EXPECT_TRUE(std::any_of(O.Written.begin(), O.Written.end(), [&](const QString &W) { return W.endsWith(Name); }));
    };
}
// The stand-in shared library counted a call of its dialog Name.
TCheck Called(const char *Name)
{
    return [Name](const TOutcome &) {
        int Count = 0;
        if (void *Handle = dlopen(QFile::encodeName(QString::fromLocal8Bit(qgetenv("OVIX_TEST_OVIXLIB"))).constData(),
                                  RTLD_NOW | RTLD_NOLOAD)) {
            if (auto *Fn = reinterpret_cast<int (*)(const char *)>(dlsym(Handle, "FakeCallCount")))
                Count = Fn(Name);
            dlclose(Handle);
        }
        EXPECT_GT(Count, 0) << Name;
    };
}
// The stand-in shared library's log of its calls, one a line.
QString LibraryCallLog()
{
    QString Log;
    if (void *Handle = dlopen(QFile::encodeName(QString::fromLocal8Bit(qgetenv("OVIX_TEST_OVIXLIB"))).constData(),
                              RTLD_NOW | RTLD_NOLOAD)) {
        if (auto Fn = reinterpret_cast<const char *(*)()>(dlsym(Handle, "FakeCallLog")))
            Log = QString::fromUtf8(Fn());
        dlclose(Handle);
    }
    return Log;
}
TCheck Removes(const QString &Name)
{
    return [Name](const TOutcome &O) { EXPECT_TRUE(O.Removed.contains(Name)); };
}
TCheck MovesTo(int Index)
{
    return [Index](const TOutcome &O) {
        EXPECT_EQ(O.Index, Index);
        EXPECT_FALSE(O.PictureChanged && O.Modified);
    };
}
// The picture is shown at another size, in size mode Mode.
TCheck Sized(int Mode, QSize Display = {})
{
    return [Mode, Display](const TOutcome &O) {
        EXPECT_EQ(O.SizeMode, Mode);
        EXPECT_NE(O.Display, O.DisplayBefore);
        if (Display.isValid()) {
            EXPECT_EQ(O.Display, Display);
        }
    };
}
TCheck Hands(const QString &Start)
{
    return [Start](const TOutcome &O) {
        EXPECT_TRUE(std::any_of(O.Desktop.begin(), O.Desktop.end(), [&](const QString &D) { return D.startsWith(Start); }));
    };
}
TCheck Both(TCheck A, TCheck B)
{
    return [A, B](const TOutcome &O) {
        A(O);
        B(O);
    };
}

struct TRow {
    QString Name;  // the command's object name
    std::function<void()> Prepare;
    TCheck Check;
};

// Ovix as main() starts it, with the desktop's outside effects recorded.
class ViewCommands : public OvixStart {
protected:
    void BeforeServices() override
    {
        qputenv("OVIX_TEST_OVIXLIB", QFile::encodeName(Dir.path() + "/dll/OvixLib.so"));
        Pics = Dir.path() + "/pics";
        // The recycle bin of the delete commands lies in the test folder.
        SavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.path() + "/data"));
        TForm::SetModalHook([this](TForm &Form) {
            Modals << (Form.metaObject() == &TForm::staticMetaObject ? Form.objectName()
                                                                     : QString(Form.metaObject()->className()));
            return ModalAnswer ? ModalAnswer(Form) : int(mrCancel);
        });
        // Dialogs that run their own loop are closed (cancelled) by this timer.
        Closer.setInterval(50);
        QObject::connect(&Closer, &QTimer::timeout, [this] {
            if (QWidget *W = QApplication::activeModalWidget()) {
                Modals << W->metaObject()->className();
                // The effect dialogs are confirmed where a test asks for it.
                QPushButton *Ok = nullptr;
                for (QPushButton *B : W->findChildren<QPushButton *>())
                    if (B->text().startsWith(QStringLiteral("确定")) && B->isVisible() && B->isEnabled())
                        Ok = B;
                if (auto *Box = qobject_cast<QMessageBox *>(W))
                    Modals << "says:" + Box->text();
                // Each dialog is confirmed once (a click from its own loop);
                // one that stays after that is closed.
                if (ConfirmDialogs && Ok && !Confirmed.contains(W)) {
                    Confirmed.insert(W);
                    QTimer::singleShot(0, Ok, &QPushButton::click);
                } else {
                    W->close();
                }
            }
            if (QWidget *W = QApplication::activePopupWidget()) {
                Modals << "popup:" + W->objectName();
                W->close();
            }
        });
        Closer.start();
        SetDesktopCommandRunner([this](const QString &Program, const QStringList &Arguments) {
            Desktop << Program + " " + Arguments.join(" ");
            return true;
        });
        // The program's effect library, a stand-in updater and a desktop whose
        // wallpaper commands are recorded.
        QDir().mkpath(Dir.path() + "/Extend/Effect");
        ASSERT_TRUE(QFile::copy(OVIX_EFFECT_MODULE, Dir.path() + "/Extend/Effect/OvixEff.so"));
        {
            QFile Man(Dir.path() + "/OvixMan");
            ASSERT_TRUE(Man.open(QIODevice::WriteOnly));
            Man.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/man-started\"\n");
            Man.close();
            Man.setPermissions(Man.permissions() | QFileDevice::ExeOwner);
        }
        // No scanner backends: the File menu counts scanners when it opens.
        SavedSane = qgetenv("SANE_CONFIG_DIR");
        QDir().mkpath(Dir.path() + "/sane");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(Dir.path() + "/sane"));
        SavedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }
    void TearDown() override
    {
        TForm::SetModalHook({});
        Closer.stop();
        qputenv("XDG_CURRENT_DESKTOP", SavedDesktop);
        if (SavedSane.isEmpty())
            qunsetenv("SANE_CONFIG_DIR");
        else
            qputenv("SANE_CONFIG_DIR", SavedSane);
        if (SavedDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedDataHome);
        SetDesktopCommandRunner({});
        OvixStart::TearDown();
    }


    // Four small pictures in a browsed folder, the view window opened on the
    // first one by the main window's double click.
    void OpenBrowsedPicture(const QString &Name = "a.bmp")
    {
        if (!QFileInfo::exists(Pics + "/a.bmp")) {
            QDir().mkpath(Pics);
            for (const QString &N : {QString("a.bmp"), QString("b.png"), QString("c.jpg"), QString("d.gif")}) {
                TBitmap P;
                P.SetPixelFormat(pf24bit);
                P.SetSize(64, 48);
                for (int Y = 0; Y < 48; ++Y)
                    for (int X = 0; X < 64; ++X) {
                        uint8_t *Px = P.ScanLine(Y) + X * 3;
                        Px[0] = uint8_t(X * 4);
                        Px[1] = uint8_t(Y * 5);
                        Px[2] = uint8_t((X + Y) * 2);
                    }
                ASSERT_TRUE(SavePictureFile(P, Pics + "/" + N, 0, QString(), 5, 0, 0)) << qPrintable(N);
            }
            ASSERT_TRUE(Main->MyFileLB->BrowseTo(Pics));
        }
        View->DiscardEdits();
        if (MyViewContent.FullScreen)
            View->LeaveFullScreen();
        View->RemoveSelection();
        if (OvixConfig.SelMode == 1)
            View->tBtnScroll->trigger();
        MyViewContent.SizeMode = 0;
        BrowseOptions.Cycview = false;
        if (View->MenuCompareMode->isChecked())
            View->MenuCompareMode->trigger();
        if (GetTag(View->bxBtnNavHide) == -2)
            View->bxBtnNavHide->click();
        ASSERT_TRUE(Main->FrameImageView1->ShowFile(Pics + "/" + Name));
        Main->FileLBDblClick();
        ASSERT_TRUE(View->isVisible());
        ASSERT_EQ(MyViewContent.ViewInfo.FileName, Pics + "/" + Name);
    }


    // Each row on the first picture of the browsed folder, freshly opened.
    void RunRows(const std::vector<TRow> &Rows)
    {
        for (const TRow &Row : Rows) {
            SCOPED_TRACE(qPrintable(Row.Name));
            OpenBrowsedPicture();
            if (HasFatalFailure())
                return;
            ModalAnswer = {};
            if (Row.Prepare)
                Row.Prepare();
            const TOutcome O = Run(Row.Name);
            SCOPED_TRACE("outcome: " + O.Text().toStdString());
            Row.Check(O);
        }
    }
    // An edit to undo, save or compare.
    void MakeEdit()
    {
        TBitmap &Shown = View->Image1->Picture().Bitmap();
        Shown.Canvas().Brush.Color = clBlack;
        Shown.Canvas().FillRect(QRect(0, 0, 8, 8));
        PushUndoStep(View->UndoList, Shown, 0);
    }
    // The selection tool on and a selection of picture pixels 8..39 x 8..31.
    void MakeSelection()
    {
        View->tBtnSel->trigger();
        View->CreateSelection(QPoint(8, 8), QPoint(40, 32));
    }
    // Runs Command (an action or a tool button of the view window, or a key
    // when Key is given) and records what it did.
    TOutcome Run(QObject *Command, int Key = 0, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        TOutcome O;
        Boxes.clear();
        Modals.clear();
        Confirmed.clear();
        Urls.Urls.clear();
        const TSig Before = Signature(View->Image1->Picture().Bitmap());
        O.IndexBefore = MyViewContent.FileIndex;
        O.DisplayBefore = View->Image1->size();
        const auto StampsBefore = FileStamps(Dir.path());
        const QByteArray ClipBefore = ClipboardBytes();
        QSet<QWidget *> Shown;
        for (QWidget *W : QApplication::topLevelWidgets())
            if (W->isVisible())
                Shown << W;
        if (Key) {
            View->activateWindow();
            QTest::keyClick(View, Qt::Key(Key), Modifiers);
        } else if (auto *A = qobject_cast<QAction *>(Command)) {
            // The user opens the menus on the way to the item.
            QList<QMenu *> Menus;
            for (QObject *P = A->parent(); P; P = P->parent())
                if (auto *Menu = qobject_cast<QMenu *>(P))
                    Menus.prepend(Menu);
            for (QMenu *Menu : Menus)
                emit Menu->aboutToShow();
            if (A->isEnabled() && A->isVisible())
                A->trigger();
            else
                O.Boxes << "(disabled or hidden)";
        } else if (auto *B = qobject_cast<QAbstractButton *>(Command)) {
            B->click();
        }
        for (int I = 0; I < 5; ++I)
            QCoreApplication::processEvents();
        if (QWidget *Popup = QApplication::activePopupWidget()) {
            Modals << "popup:" + Popup->objectName();
            Popup->close();
        }
        O.PictureChanged = !(Signature(View->Image1->Picture().Bitmap()) == Before);
        O.Picture = QSize(View->Image1->Picture().Bitmap().Width(), View->Image1->Picture().Bitmap().Height());
        O.Index = MyViewContent.FileIndex;
        O.SizeMode = MyViewContent.SizeMode;
        O.ZoomIndex = MyViewContent.ZoomIndex;
        O.Display = View->Image1->size();
        const auto StampsAfter = FileStamps(Dir.path());
        for (auto It = StampsAfter.begin(); It != StampsAfter.end(); ++It)
            if (StampsBefore.value(It.key()) != It.value())
                O.Written << It.key();
        for (auto It = StampsBefore.begin(); It != StampsBefore.end(); ++It)
            if (!StampsAfter.contains(It.key()))
                O.Removed << It.key();
        O.Modals = Modals;
        O.Boxes = Boxes;
        O.Desktop = Desktop + Urls.Urls;
        Desktop.clear();
        O.ClipboardChanged = ClipboardBytes() != ClipBefore;
        O.FullScreen = MyViewContent.FullScreen;
        O.Modified = MyViewContent.Modified;
        for (QWidget *W : QApplication::topLevelWidgets())
            if (W->isVisible() && !Shown.contains(W) && !W->inherits("QMenu")) {
                O.Windows << W->metaObject()->className();
                if (W != View && W != Main.get())
                    W->close();
            }
        O.ViewVisible = View->isVisible();
        O.MainVisible = Main->isVisible();
        return O;
    }
    TOutcome Run(const QString &Name)
    {
        QObject *Command = FindCommand(Name);
        EXPECT_NE(Command, nullptr) << qPrintable(Name);
        return Command ? Run(Command) : TOutcome();
    }
    QObject *FindCommand(const QString &Name) const
    {
        for (QObject *C : ViewCommandList(View))
            if (CommandKey(C) == Name)
                return C;
        return nullptr;
    }
    static QByteArray ClipboardBytes()
    {
        const QMimeData *Data = QGuiApplication::clipboard()->mimeData();
        if (!Data)
            return {};
        QByteArray All;
        for (const QString &Format : Data->formats())
            All += Format.toUtf8() + Data->data(Format);
        if (Data->hasImage())
            All += QByteArray::number(qHash(qvariant_cast<QImage>(Data->imageData()).bits() ? 1 : 0));
        return All;
    }

    // The command tables.
    std::vector<TRow> FileRows();
    std::vector<TRow> EditRows();
    std::vector<TRow> ZoomRows();
    std::vector<TRow> NavigationRows();
    std::vector<TRow> RotateRows();
    std::vector<TRow> ToolRows();
    std::vector<TRow> PanelRows();

    QString Pics;
    QByteArray SavedDataHome, SavedDesktop, SavedSane;
    QStringList Modals, Desktop;
    TUrlProbe Urls;
    QTimer Closer;

    std::function<int(TForm &)> ModalAnswer;
    bool ConfirmDialogs = false;
    QSet<QObject *> Confirmed;
};



// File menu and its buttons.
std::vector<TRow> ViewCommands::FileRows()
{
    // The album service's address, for the commands that log in to it.
    auto AlbumService = [] { SetAlbumBase(QStringLiteral("http://album.test")); };
    const QString Other = Pics + "/c.jpg";
    // The picture picker: c.jpg chosen in the shown picture's folder.
    auto PickOther = [this] {
        ModalAnswer = [](TForm &Form) {
            auto *Picker = qobject_cast<TfmFileSelect *>(&Form);
            if (!Picker)
                return int(mrCancel);
            TVirtualExplorerListviewEx *List = Picker->MyFileLB;
            for (int i = 0; i < List->RootChildCount(); ++i)
                if (List->GetChildByIndex(i)->NS.NameInFolder == "c.jpg")
                    List->SetSelected(List->GetChildByIndex(i), true);
            return int(mrOk);
        };
    };
    auto Opened = [Other](const TOutcome &O) {
        EXPECT_EQ(O.Index, 2);
        EXPECT_EQ(MyViewContent.ViewInfo.FileName, Other);
    };
    // The save dialog saves under "saved.png".
    auto SaveAsPng = [this] {
        MakeEdit();
        View->SaveDialog = [this](const TBitmap *, const QString &, const QString &, const QString &, const QString &,
                                  bool, bool, int, QString &FileName, int &, bool &) {
            FileName = Pics + "/saved.png";
            return 1;
        };
    };
    auto SavedPng = [this](const TOutcome &O) {
        EXPECT_TRUE(O.Written.contains("pics/saved.png"));
        EXPECT_FALSE(MyViewContent.Modified);
        EXPECT_EQ(QImage(Pics + "/saved.png").size(), QSize(64, 48));
    };
    auto ToSub = [this] {
        QDir().mkpath(Pics + "/sub");
        View->PickFolder = [this](const QString &, QString &Folder) {
            Folder = Pics + "/sub";
            return true;
        };
    };
    // The mailed attachments, from the stand-in library's log.
    auto MailedFiles = [] {
        QStringList Files;
        for (const QString &Line : LibraryCallLog().split('\n'))
            if (Line.startsWith("SendEmail "))
                Files << Line.mid(10);
        return Files;
    };
    return {
        {"MenuOpen", PickOther, Opened},
        {"tBtnOpen", PickOther, Opened},
        {"MenuNewImg", {}, [this](const TOutcome &O) {
             EXPECT_EQ(O.Picture, QSize(32, 24));
             EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics + "/新建图片.jpg");
         }},
        {"MenuSaveAs", SaveAsPng, SavedPng},
        {"tBtnSave", SaveAsPng, SavedPng},
        {"MenuSave", [this] {
             MakeEdit();
             FakeLibraryAnswer(1);
         }, [](const TOutcome &O) {
             EXPECT_TRUE(O.Written.contains("pics/a.bmp"));
             EXPECT_FALSE(MyViewContent.Modified);
         }},
        {"MenuFileDel", {}, Both(Removes("pics/a.bmp"), Says("确实要把“a.bmp”放入回收站吗？"))},
        {"tBtnDelFile", {}, Removes("pics/a.bmp")},
        {"MenuFileDelDirect", {}, Both(Removes("pics/a.bmp"), Says("即将彻底删除图片：" + Pics + "/a.bmp\r\n\r\n请确定是否继续？"))},
        // The stand-in resize dialog hands back width 3.
        {"MenuImageSize", {}, Edited(QSize(3, 48))},
        {"tBtnSize", {}, Edited(QSize(3, 48))},
        {"MenuPrint", {}, Opens("TfmPrintPreview")},
        {"MenuShellOpen", {}, Hands("file://" + Pics + "/a.bmp")},
        {"MenuShellEdit", {}, Hands("file://" + Pics + "/a.bmp")},
        {"N54", {}, Opens("QFileDialog")},
        {"MenuEmail", {}, [MailedFiles](const TOutcome &) {
             const QStringList Mailed = MailedFiles();
             ASSERT_EQ(Mailed.size(), 1);
             EXPECT_EQ(QImage(Mailed[0]).size(), QSize(32, 24));
         }},
        {"MenuCopyTo", ToSub, Both(Writes("pics/sub/a.bmp"), [](const TOutcome &O) { EXPECT_FALSE(O.Removed.contains("pics/a.bmp")); })},
        {"MenuMoveTo", ToSub, Both(Writes("pics/sub/a.bmp"), Removes("pics/a.bmp"))},
        // A target that takes nothing (here a file in place of the folder): said.
        {"MenuCopyTo", [this] {
             View->PickFolder = [this](const QString &, QString &Folder) {
                 Folder = Pics + "/b.png";
                 return true;
             };
         }, Says("有文件未能复制到“" + Pics + "/b.png”！\r\n\r\na.bmp")},
        {"MenuPhotoArray", {}, Says("没有可供使用的排版类型，请检查是否正确安装Ovix！")},
        {"PDF1", {}, Opens("TfmCreatePDF")},
        {"N82", {}, Opens("TfmPrintOutput")},
        {"N47", {}, Called("ShowPrintOutTable")},
        {"N66", AlbumService, Opens("TfmLogin")},
        {"tBtnUpload", AlbumService, Opens("TfmLogin")},
        {"QQ1", {}, Both(Says("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！"), Writes("/p2qq.jpg"))},
        {"QQ2", {}, Says("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！")},
        {"CopyToQQ", {}, Says("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！")},
    };
}

std::vector<TRow> ViewCommands::EditRows()
{
    auto Edit = [this] { MakeEdit(); };
    auto Undone = [this] {
        MakeEdit();
        View->MenuUndoClick();
    };
    auto Select = [this] {
        QGuiApplication::clipboard()->clear();
        MakeSelection();
    };
    auto SelectTool = [this] { View->tBtnSel->trigger(); };
    auto Back = [](const TOutcome &O) {
        EXPECT_TRUE(O.PictureChanged);
        EXPECT_FALSE(O.Modified);
    };
    auto Clip = [] {
        QImage Small(10, 10, QImage::Format_RGB32);
        Small.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(Small);
    };
    auto Copied = [](const TOutcome &O) {
        EXPECT_TRUE(O.ClipboardChanged);
        // The selected 32 x 24 pixels, as the program pastes them back.
        TBitmap Pasted;
        ASSERT_TRUE(ImageProc && ImageProc->PasteFromClipboard(Pasted));
        EXPECT_EQ(QSize(Pasted.Width(), Pasted.Height()), QSize(32, 24));
    };
    auto Floating = [this](const TOutcome &) { EXPECT_TRUE(View->ImagePaste->isVisible()); };
    auto Pasted = [this, Clip] {
        Clip();
        View->MenuImagePasteClick();
    };
    auto ToolOn = [](const TOutcome &) { EXPECT_EQ(OvixConfig.SelMode, 1); };
    auto ToolOff = [](const TOutcome &) { EXPECT_EQ(OvixConfig.SelMode, 0); };
    auto AllSelected = [this](const TOutcome &) {
        QRect Rect;
        EXPECT_TRUE(View->HasSelection);
        View->GetSelectionRect(Rect);
        EXPECT_EQ(Rect, QRect(0, 0, 64, 48));
    };
    const QString SmallScreen = "屏幕分辨率至少使用1024*768，否则无法使用此功能！";
    return {
        {"MenuUndo", Edit, Back},
        {"tBtnUndo", Edit, Back},
        {"NUndo", Edit, Back},
        {"MenuRestore", Edit, Back},
        {"tBtnRestore", Edit, Back},
        {"MenuRedo", Undone, Edited()},
        {"tBtnRedo", Undone, Edited()},
        {"NRedo", Undone, Edited()},
        {"MenuImageCut", Select, Both(Edited(QSize(64, 48)), Copied)},
        {"NPopCut", Select, Both(Edited(QSize(64, 48)), Copied)},
        {"MenuImageCopy", Select, Copied},
        {"NPopCopy", Select, Copied},
        {"MenuImagePaste", Clip, Floating},
        {"NPopPaste", Clip, Floating},
        {"MenuDelPaste", Pasted, [this](const TOutcome &) { EXPECT_FALSE(View->ImagePaste->isVisible()); }},
        {"MenuImageDelete", Select, Edited(QSize(64, 48))},
        {"NPopDelete", Select, Edited(QSize(64, 48))},
        {"MenuImageFill", Select, Opens("QColorDialog")},
        {"NPopFill", Select, Opens("QColorDialog")},
        {"MenuSelAll", SelectTool, AllSelected},
        {"NPopSelAll", SelectTool, AllSelected},
        {"MenuImageCrop", Select, Edited(QSize(32, 24))},
        {"tBtnCrop", {}, Opens("TfmCrop")},
        {"MenuSelTool", {}, ToolOn},
        {"tBtnSel", {}, ToolOn},
        {"MenuScrollTool", SelectTool, ToolOff},
        {"tBtnScroll", SelectTool, ToolOff},
        {"MenuSelFrmNormal", [this] {
             View->tBtnSel->trigger();
             View->SelectionOptions.Mode = skFixed;
         }, [this](const TOutcome &) { EXPECT_EQ(View->SelectionOptions.Mode, skFree); }},
        {"MenuSelFrmSize", SelectTool, Opens("TfmSetSelSize")},
        {"NExtendBorder", {}, Opens("TfmExtendBorder")},
        // The offscreen screen is smaller than the cut-out editor needs.
        {"MenuRecomposit", {}, Says(SmallScreen)},
        {"NRecomposit", {}, Says(SmallScreen)},
        {"PopFastSetRatioWH/抠图/去背景", {}, Says(SmallScreen)},
    };
}

std::vector<TRow> ViewCommands::ToolRows()
{
    const QString SmallScreen = "屏幕分辨率至少使用1024*768，否则无法正常使用此功能！";
    auto Frame = Both(Opens("TfmAddFrame"), Says(SmallScreen));
    auto Wallpaper = Both(Writes("OvixWallPaper.bmp"), Hands("gsettings set org.gnome.desktop.background picture-uri"));
    auto NoWallpaper = Hands("gsettings set org.gnome.desktop.background picture-options none");
    auto Slides = Opens("TfmSlideShow");
    auto Portal = [] { SetAlbumBase(QStringLiteral("http://album.test")); };
    auto Page = [](int Tag) { return Hands("http://album.test/OvixFunc/OvixSoftSign.asp?t=" + QString::number(Tag)); };
    auto Compare = [this](const TOutcome &) { EXPECT_TRUE(View->PanelOri->isVisible()); };
    auto Collapsed = [this](const TOutcome &) { EXPECT_EQ(View->PanelProperty->width(), View->PanelNav->width()); };
    auto Cycling = [](const TOutcome &) { EXPECT_TRUE(BrowseOptions.Cycview); };
    return {
        {"tBtnLighten", {}, Edited(QSize(64, 48))},
        {"tBtnDarken", {}, Edited(QSize(64, 48))},
        {"tBtnAutoEdit", {}, Edited(QSize(64, 48))},
        {"MenuDrawPaint", {}, Opens("TfmDrawPaint")},
        {"tBtnBrush", {}, Opens("TfmDrawPaint")},
        {"tBtnDoodle", {}, Opens("fmAddStamp")},
        {"tBtnWatermark", {}, Opens("fmAddStamp")},
        {"tBtnText", {}, Opens("fmAddStamp")},
        {"MenuDressing", {}, Opens("fmAddStamp")},
        {"MenuDoodle", {}, Opens("fmAddStamp")},
        {"tBtnAddFrame", {}, Frame},
        {"N10", {}, Frame},
        {"MenuAddBigHead", {}, Frame},
        {"MenuAddEdge", {}, Frame},
        {"MenuAddCalendar", {}, Frame},
        {"MenuAddCard", {}, Frame},
        {"MenuAddFreeBack", {}, Frame},
        {"tBtnGif", {}, Opens("popup:PopGif")},
        {"tBtnOneClick", {}, Opens("popup:PopupAutoEdit")},
        {"MenuGifWord", {}, Opens("TfmGifWord")},
        {"NGifWord", {}, Opens("TfmGifWord")},
        {"MenuGifDoodle", {}, Opens("TfmAddGifDoodle")},
        {"NGifDoodle", {}, Opens("TfmAddGifDoodle")},
        {"NGifAbnormality", {}, Opens("TfmGifAbnormality")},
        {"NGifAbnormalityPop", {}, Opens("TfmGifAbnormality")},
        {"MenuSlideGif", {}, Opens("TfmGifSlide")},
        {"NSlideGif", {}, Opens("TfmGifSlide")},
        {"MenuColoration", {}, Opens("TfmColoration")},
        {"MenuLabret", {}, Opens("TfmColoration")},
        {"N131", {}, Opens("TfmColoration")},
        {"N99", {}, Opens("TfmColoration")},
        {"N63", {}, Opens("TfmColoration")},
        {"N132", {}, Opens("TfmColoration")},
        {"N98", {}, Opens("TfmColoration")},
        {"N137", {}, Opens("TfmColoration")},
        {"N88", {}, Says("该图未做修改，无需还原！")},
        {"N4", {}, Opens("TfmColorFocus")},
        {"N81", {}, Opens("TfmColorFocus")},
        {"N93", {}, Opens("TfmColorFocus")},
        {"N95", {}, Opens("TfmColorFocus")},
        {"MenuSetWallPaperCenter", {}, Wallpaper},
        {"NSetWallPaperTitled", {}, Wallpaper},
        {"MenuSetWallPaperStretch", {}, Wallpaper},
        {"N45", {}, Wallpaper},
        {"N44", {}, Wallpaper},
        {"N43", {}, Wallpaper},
        {"N21", {}, Wallpaper},
        {"N22", {}, Wallpaper},
        {"N31", {}, Wallpaper},
        {"MenuCancelWallPaper", {}, NoWallpaper},
        {"N9", {}, NoWallpaper},
        {"N39", {}, NoWallpaper},
        {"MenuActiveWallpaper", {}, Called("ShowActiveWallPaper")},
        {"N11", {}, Called("ShowActiveWallPaper")},
        {"N18", {}, Called("ShowActiveWallPaper")},
        {"tBtnSlide", {}, Slides},
        {"N24", {}, Slides},
        {"N27", {}, Slides},
        {"Play1", {}, Slides},
        {"PlayFX1", {}, Slides},
        {"N28", {}, Called("MyShowSlideSetup")},
        {"PlaySettings1", {}, Called("MyShowSlideSetup")},
        // Videos need no outside album program; the screen saver is the library's own.
        {"MenuCreateVideo", {}, Opens("TfmAlbumExe")},
        {"MenuCreateVideo1", {}, Opens("TfmAlbumExe")},
        {"MenuConfigSaver", {}, Called("RunScreenSaver")},
        {"MenuConfigSaver1", {}, Called("RunScreenSaver")},
        {"tBtnBatch", {}, Opens("TfmBatchOperate")},
        {"MenuBatch", {}, Opens("TfmBatchOperate")},
        {"MenuConvertToTxt", {}, Called("ShowBmpToTxt")},
        {"MenuCaptureScreen", {}, Opens("TfmScreenCapture")},
        {"MenuImportPic", {}, Called("ShowMoveFolder")},
        {"MenuRecord", {}, Says("没有安装摄像头、摄像头存在问题或没有正常安装微软媒体播放器8.0以上版本！")},
        {"NPluginManage", {}, [](const TOutcome &) {
             void *Handle = dlopen(qgetenv("OVIX_TEST_OVIXLIB").constData(), RTLD_NOW | RTLD_NOLOAD);
             ASSERT_NE(Handle, nullptr);
             auto *Count = reinterpret_cast<int (*)()>(dlsym(Handle, "FakePluginManageCount"));
             EXPECT_GT(Count ? Count() : 0, 0);
             dlclose(Handle);
         }},
        {"MenuSetup", {}, Opens("TfmSetup")},
        {"MenuFileAssociation", {}, Opens("TfmSetup")},
        {"MenuCompareMode", {}, Compare},
        {"NCompareMode", {}, Compare},
        {"MenuNavHide", {}, Collapsed},
        {"bxBtnNavHide", {}, Collapsed},
        {"MenuCycView", {}, Cycling},
        {"NCycView", {}, Cycling},
        {"EXIF1", [this] { View->bsBtn[3]->click(); }, [this](const TOutcome &) {
             EXPECT_EQ(View->NotebookProperty->currentIndex(), 0);
             EXPECT_TRUE(View->GridExif->toPlainText().startsWith("文件名=a.bmp"));
         }},
        {"MenuHelpUse", Portal, Page(15)},
        {"MenuHelpOnline", Portal, Page(6)},
        {"MenuStudy", Portal, Page(6)},
        {"MenuFeedback", Portal, Page(8)},
        {"MenuHome", Portal, Page(4)},
        {"MenuTaobao", Portal, Page(19)},
        {"MenuMorePSFilter", Portal, Page(14)},
        {"N87", Portal, Page(15)},
        {"MenuUpdate", {}, [this](const TOutcome &) {
             // The manager runs on its own: wait (boundedly) for its note.
             QFile Started(Dir.path() + "/man-started");
             for (int I = 0; I < 2000 && !Started.exists(); ++I)
                 QThread::msleep(10);
             ASSERT_TRUE(Started.open(QIODevice::ReadOnly));
             EXPECT_EQ(Started.readAll().trimmed(), "0");
         }},
        {"MenuAbout", {}, Called("ShowAbout")},
        {"MenuAdjustRGB", {}, Opens("TfmAdjust")},
        {"MenuInportPSFilter", [this] { View->PSImportDialog = [] { return QStringList{OVIX_TEST_FILTER}; }; },
         Says("已成功导入 1 个滤镜！")},
    };
}

// The right-hand panel's page buttons.
std::vector<TRow> ViewCommands::PanelRows()
{
    std::vector<TRow> Rows;
    for (int Page = 0; Page < 7; ++Page)
        Rows.push_back({QStringLiteral("bsBtn_%1").arg(Page), [this, Page] { View->bsBtn[(Page + 1) % 7]->click(); },
                        [this, Page](const TOutcome &) { EXPECT_EQ(View->NotebookProperty->currentIndex(), Page); }});
    return Rows;
}

std::vector<TRow> ViewCommands::ZoomRows()
{
    auto ZoomedIn = [this] { View->tBtnZoomIn->trigger(); };
    return {
        {"MenuZoomIn", {}, Sized(5, QSize(76, 57))},
        {"tBtnZoomIn", {}, Sized(5, QSize(76, 57))},
        {"NZoomIn", {}, Sized(5, QSize(76, 57))},
        {"NFit_2", {}, Sized(5, QSize(76, 57))},
        {"MenuZoomOut", {}, Sized(5, QSize(51, 38))},
        {"tBtnZoomOut", {}, Sized(5, QSize(51, 38))},
        {"NZoomOut", {}, Sized(5, QSize(51, 38))},
        {"NFit_3", {}, Sized(5, QSize(51, 38))},
        {"MenuFitScreen", ZoomedIn, Sized(0, QSize(64, 48))},
        {"NFit_1", ZoomedIn, Sized(0, QSize(64, 48))},
        {"MenuOrigin", ZoomedIn, Sized(1, QSize(64, 48))},
        {"NFit_4", ZoomedIn, Sized(1, QSize(64, 48))},
        {"MenuFitMax", {}, Sized(2)},
        {"NFit_5", {}, Sized(2)},
        {"MenuFitW", ZoomedIn, Sized(3, QSize(64, 48))},
        {"NFitW1", ZoomedIn, Sized(3, QSize(64, 48))},
        {"MenuFitH", ZoomedIn, Sized(4, QSize(64, 48))},
        {"NFitH1", ZoomedIn, Sized(4, QSize(64, 48))},
    };
}

// Moving through the four pictures of the folder (a, b, c, d).
std::vector<TRow> ViewCommands::NavigationRows()
{
    auto OnThird = [this] { View->tBtnNextImage->trigger(); View->tBtnNextImage->trigger(); };
    auto Typed = [this] { View->InputQuery = [](const QString &, const QString &) { return QStringLiteral("4"); }; };
    auto Screen = [](const TOutcome &O) { EXPECT_TRUE(O.FullScreen); };
    return {
        {"MenuNextImage", {}, MovesTo(1)},
        {"tBtnNextImage", {}, MovesTo(1)},
        {"N56", {}, MovesTo(1)},
        {"MenuPreImage", OnThird, MovesTo(1)},
        {"tBtnPreImage", OnThird, MovesTo(1)},
        {"N50", OnThird, MovesTo(1)},
        {"MenuFirstPage", OnThird, MovesTo(0)},
        {"N48", OnThird, MovesTo(0)},
        {"MenuLastPage", {}, MovesTo(3)},
        {"N58", {}, MovesTo(3)},
        {"MenuViewPage", Typed, MovesTo(3)},
        {"N59", Typed, MovesTo(3)},
        {"MenuNextPage", {}, MovesTo(3)},
        {"MenuPrevPage", OnThird, MovesTo(0)},
        {"MenuFullScreen", {}, Screen},
        {"PopMenuScreenState", {}, Screen},
        {"MenuReturn", {}, [](const TOutcome &O) { EXPECT_FALSE(O.ViewVisible); EXPECT_TRUE(O.MainVisible); }},
        {"BtnReturn", {}, [](const TOutcome &O) { EXPECT_FALSE(O.ViewVisible); EXPECT_TRUE(O.MainVisible); }},
        {"N65", {}, [](const TOutcome &O) { EXPECT_FALSE(O.ViewVisible); EXPECT_TRUE(O.MainVisible); }},
    };
}

// Turning, flipping and the other fixed operations.
std::vector<TRow> ViewCommands::RotateRows()
{
    return {
        {"MenuRotate270", {}, Edited(QSize(48, 64))},
        {"NRotate270", {}, Edited(QSize(48, 64))},
        {"tBtnRotate_90", {}, Edited(QSize(48, 64))},
        {"MenuRotate90", {}, Edited(QSize(48, 64))},
        {"NRotate90", {}, Edited(QSize(48, 64))},
        {"tBtnRotate", {}, Edited(QSize(48, 64))},
        {"MenuRotate180", {}, Edited(QSize(64, 48))},
        {"NRotate180", {}, Edited(QSize(64, 48))},
        {"MenuRotateH", {}, Edited(QSize(64, 48))},
        {"NRotateH", {}, Edited(QSize(64, 48))},
        {"MenuRotateV", {}, Edited(QSize(64, 48))},
        {"NRotateV", {}, Edited(QSize(64, 48))},
        {"MenuRotateRandom", {}, Opens("TfmRotate")},
        {"NRotateRandom", {}, Opens("TfmRotate")},
        // The gradient is straight: straightening leaves it as it is and says so.
        {"MenuRotateAuto", {}, Says(QStringLiteral("该图不需要进行旋转操作！"))},
        {"NRotateAuto", {}, Says(QStringLiteral("该图不需要进行旋转操作！"))},
        {"N97", {}, Says(QStringLiteral("该图不需要进行旋转操作！"))},
        {"N96", {}, Says(QStringLiteral("该图不需要进行旋转操作！"))},
    };
}

// Keys as typed on the view window.
TEST_F(ViewCommands, FileCommands)
{
    RunRows(FileRows());
}
TEST_F(ViewCommands, EditCommands)
{
    RunRows(EditRows());
}
TEST_F(ViewCommands, ZoomCommands)
{
    RunRows(ZoomRows());
}
TEST_F(ViewCommands, NavigationCommands)
{
    RunRows(NavigationRows());
}
TEST_F(ViewCommands, RotateCommands)
{
    RunRows(RotateRows());
}
TEST_F(ViewCommands, ToolCommands)
{
    RunRows(ToolRows());
}
TEST_F(ViewCommands, PanelPages)
{
    RunRows(PanelRows());
}

TEST_F(ViewCommands, Keys)
{
    struct TKey {
        const char *Label;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        std::function<void()> Prepare;
        TCheck Check;
    };
    auto OnThird = [this] { View->tBtnNextImage->trigger(); View->tBtnNextImage->trigger(); };
    const std::vector<TKey> Keys = {
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier, {}, MovesTo(1)},
        {"Space", Qt::Key_Space, Qt::NoModifier, {}, MovesTo(1)},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier, OnThird, MovesTo(1)},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, OnThird, MovesTo(1)},
        {"Home", Qt::Key_Home, Qt::NoModifier, OnThird, MovesTo(0)},
        {"End", Qt::Key_End, Qt::NoModifier, {}, MovesTo(3)},
        {"Right", Qt::Key_Right, Qt::NoModifier, {}, MovesTo(1)},
        {"Down", Qt::Key_Down, Qt::NoModifier, {}, MovesTo(1)},
        {"Left", Qt::Key_Left, Qt::NoModifier, OnThird, MovesTo(1)},
        {"Up", Qt::Key_Up, Qt::NoModifier, OnThird, MovesTo(1)},
        {"=", Qt::Key_Equal, Qt::NoModifier, {}, Sized(5, QSize(76, 57))},
        {"-", Qt::Key_Minus, Qt::NoModifier, {}, Sized(5, QSize(51, 38))},
        {"Ctrl+/", Qt::Key_Slash, Qt::ControlModifier, [this] { View->tBtnZoomIn->trigger(); }, Sized(1, QSize(64, 48))},
        {"\\", Qt::Key_Backslash, Qt::NoModifier, [this] { View->tBtnZoomIn->trigger(); }, Sized(0, QSize(64, 48))},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, {}, [](const TOutcome &O) { EXPECT_TRUE(O.FullScreen); }},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, {}, Removes("pics/a.bmp")},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, {}, Removes("pics/a.bmp")},
        {"Shift+2", Qt::Key_2, Qt::ShiftModifier, {}, Edited(QSize(48, 64))},
        // The key undoes without the 编辑 menu ever having been opened.
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, [this] { MakeEdit(); }, [](const TOutcome &O) {
             EXPECT_TRUE(O.PictureChanged);
             EXPECT_FALSE(O.Modified);
         }},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, [this] {
             MakeEdit();
             View->SaveDialog = [this](const TBitmap *, const QString &, const QString &, const QString &,
                                       const QString &, bool, bool, int, QString &FileName, int &, bool &) {
                 FileName = Pics + "/saved.png";
                 return 1;
             };
         }, Writes("pics/saved.png")},
    };
    for (const TKey &K : Keys) {
        SCOPED_TRACE(K.Label);
        OpenBrowsedPicture();
        if (HasFatalFailure())
            return;
        if (K.Prepare)
            K.Prepare();
        const TOutcome O = Run(nullptr, K.Key, K.Modifiers);
        SCOPED_TRACE("outcome: " + O.Text().toStdString());
        K.Check(O);
    }
}

// Delete on the first, a middle and the last of 21 pictures: the view window
// shows the picture that took its place, and the status counts 20.
TEST_F(ViewCommands, DeleteCountsThePicturesLeft)
{
    const QString Folder = Dir.path() + "/many";
    QDir().mkpath(Folder);
    QStringList Names;
    for (int I = 0; I < 21; ++I) {
        TBitmap P;
        P.SetPixelFormat(pf24bit);
        P.SetSize(16 + I, 12);
        Names << QString("p%1.bmp").arg(I, 2, 10, QChar('0'));
        ASSERT_TRUE(SavePictureFile(P, Folder + "/" + Names.last(), 0, QString(), 5, 0, 0));
    }
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Folder));
    struct TCase {
        int Index;
        const char *Status, *Next;
    } Cases[] = {{0, "1/20", "p01.bmp"}, {10, "11/20", "p11.bmp"}, {20, "20/20", "p19.bmp"}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Index);
        const QString Victim = Folder + "/" + Names[C.Index];
        ASSERT_TRUE(Main->FrameImageView1->ShowFile(Victim));
        Main->FileLBDblClick();
        ASSERT_TRUE(View->isVisible());
        ASSERT_EQ(MyViewContent.ViewInfo.FileName, Victim);
        EXPECT_EQ(View->Panel_0->text(), QString("%1/21").arg(C.Index + 1));
        const TOutcome O = Run(nullptr, Qt::Key_Delete);
        SCOPED_TRACE("outcome: " + O.Text().toStdString());
        EXPECT_TRUE(O.Removed.contains("many/" + Names[C.Index]));
        EXPECT_EQ(QFileInfo(MyViewContent.ViewInfo.FileName).fileName(), C.Next);
        EXPECT_EQ(View->Panel_0->text(), C.Status);
        // The list read again, as the folder watcher has it read, keeps the count.
        Main->MyFileLB->RefreshFolder();
        for (int I = 0; I < 20; ++I)
            QCoreApplication::processEvents();
        EXPECT_EQ(View->Panel_0->text(), C.Status);
        // The next round starts from 21 pictures again.
        QFile::remove(Dir.path() + "/data/Trash/files/" + Names[C.Index]);
        TBitmap P;
        P.SetPixelFormat(pf24bit);
        P.SetSize(16 + C.Index, 12);
        ASSERT_TRUE(SavePictureFile(P, Victim, 0, QString(), 5, 0, 0));
        View->close();
        Main->MenuRefreshClick(nullptr);
    }
}

// A trash that keeps the picture (its folder cannot be used): Delete says so
// with the reason and the name, as the list's Delete does, and the picture
// stays shown; a "no" to the question says nothing more.
TEST_F(ViewCommands, DeleteThatTheTrashRefusesIsSaid)
{
    OpenBrowsedPicture();
    const QString Trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    const QString Aside = Trash + ".aside";
    ASSERT_TRUE(!QFileInfo::exists(Trash) || QDir().rename(Trash, Aside));
    ASSERT_TRUE(testfiles::WriteBytes(Trash, "not a folder"));
    const auto Restore = qScopeGuard([&] {
        QFile::remove(Trash);
        QDir().rename(Aside, Trash);
    });
    const TOutcome O = Run(nullptr, Qt::Key_Delete);
    SCOPED_TRACE("outcome: " + O.Text().toStdString());
    const QString Said = DeleteFailedMessage(QStringLiteral("回收站文件夹无法使用：") + Trash, {"a.bmp"});
    EXPECT_EQ(O.Boxes, (QStringList{"确实要把“a.bmp”放入回收站吗？", Said}));
    EXPECT_EQ(Said, QStringLiteral("删除该文件时出现错误，请以后删除！\r\n\r\n回收站文件夹无法使用：") + Trash +
                        QStringLiteral("\r\n\r\na.bmp"));
    EXPECT_TRUE(O.Removed.isEmpty());
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics + "/a.bmp");
    EXPECT_EQ(View->Image1->Picture().Bitmap().Width(), 64);

    SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Boxes << Text;
        return QMessageBox::Cancel;
    });
    const TOutcome No = Run(nullptr, Qt::Key_Delete);
    EXPECT_EQ(No.Boxes, QStringList{"确实要把“a.bmp”放入回收站吗？"});
    EXPECT_EQ(MyViewContent.ViewInfo.FileName, Pics + "/a.bmp");
}

// Items built from lists: ratio crops and borders, and the effect items of the
// one-click pop-up and the tool pages. Each one edits the picture or opens
// its effect's dialog.
bool IsListItem(QObject *Command, const QString &Key)
{
    // The effect tools of the tool pages and the one-click pop-up, also
    // those named for the quick lists' tool codes.
    for (const QObject *P = Command->parent(); P; P = P->parent())
        if (P->objectName().startsWith("PanelTools") || P->objectName() == "PopupAutoEdit")
            return true;
    // Effect-library items, built when their menu opens.
    if (Command->property("Hint").toString().contains(".so,") && Key != "MenuAdjustRGB" && Key != "MenuLastFilter")
        return true;
    static const QStringList Menus{"N321/",        "PopFastSetRatioWH/", "证件照裁剪/",   "头像裁剪/",
                                   "NAutoExtend/", "PopupAutoExtend/",   "PopupAutoEdit/", "PanelTools1/",
                                   "PanelTools5/"};
    return std::any_of(Menus.begin(), Menus.end(), [&](const QString &M) { return Key.startsWith(M); }) &&
           Key != "PopFastSetRatioWH/抠图/去背景";
}

TEST_F(ViewCommands, ListItems)
{
    OpenBrowsedPicture();
    for (QMenu *Menu : View->findChildren<QMenu *>())
        emit Menu->aboutToShow();
    QStringList Keys;
    for (QObject *C : ViewCommandList(View))
        if (IsListItem(C, CommandKey(C)))
            Keys << CommandKey(C);
    ASSERT_GE(Keys.size(), 90);
    for (const QString &Key : Keys) {
        SCOPED_TRACE(qPrintable(Key));
        OpenBrowsedPicture();
        if (HasFatalFailure())
            return;
        const TOutcome O = Run(Key);
        SCOPED_TRACE("outcome: " + O.Text().toStdString());
        const bool AlreadyFits = Key.contains("4：3") || Key.contains("6R/");  // 64 x 48 is 4:3 already
        if (Key.contains("裁剪/") || Key.startsWith("N321/") || Key.startsWith("PopFastSetRatioWH/")) {
            if (AlreadyFits) {
                EXPECT_FALSE(O.PictureChanged);
                continue;
            }
            EXPECT_TRUE(O.PictureChanged && O.Modified);
            EXPECT_TRUE(O.Picture.width() <= 64 && O.Picture.height() <= 48);
        } else if (Key.contains("扩边") || Key.startsWith("NAutoExtend/") || Key.startsWith("PopupAutoExtend/")) {
            if (AlreadyFits) {
                EXPECT_FALSE(O.PictureChanged);
                continue;
            }
            EXPECT_TRUE(O.PictureChanged && O.Modified);
            EXPECT_TRUE(O.Picture.width() >= 64 && O.Picture.height() >= 48);
        } else {
            // An effect that leaves the gradient as it is still records its step.
            EXPECT_TRUE(O.Modified || !O.Modals.isEmpty());
        }
    }
}

// Every item of the 图像特效 menu, its dialog confirmed as it opens, on a
// picture with detail: it changes the picture, or it is one whose defaults
// leave the picture as it is.
TEST_F(ViewCommands, EffectMenuItemsChangeThePicture)
{
    // The library's own material lies beside its folder, as in the program folder.
    QDir().mkpath(Dir.path() + "/Extend/EffLib");
    ASSERT_TRUE(QFile::copy(QString(OVIX_SOURCE_DIR) + "/effects/data/EffLib/interTexture.gif",
                            Dir.path() + "/Extend/EffLib/interTexture.gif"));
    const QString Folder = Dir.path() + "/fx";
    QDir().mkpath(Folder);
    TBitmap P;
    P.SetPixelFormat(pf24bit);
    P.SetSize(160, 120);
    uint32_t Seed = 7;
    for (int Y = 0; Y < 120; ++Y)
        for (int X = 0; X < 160; ++X) {
            uint8_t *Px = P.ScanLine(Y) + X * 3;
            Seed = Seed * 1103515245 + 12345;
            const int Noise = int(Seed >> 27);
            Px[0] = uint8_t(X + Noise);
            Px[1] = uint8_t(Y * 2 + Noise);
            Px[2] = uint8_t(((X / 16 + Y / 16) % 2) * 160 + Noise);
        }
    ASSERT_TRUE(SavePictureFile(P, Folder + "/detail.bmp", 0, QString(), 5, 0, 0));
    ASSERT_TRUE(Main->MyFileLB->BrowseTo(Folder));
    auto Open = [&] {
        View->DiscardEdits();
        ASSERT_TRUE(Main->FrameImageView1->ShowFile(Folder + "/detail.bmp"));
        Main->FileLBDblClick();
        ASSERT_EQ(MyViewContent.ViewInfo.FileName, Folder + "/detail.bmp");
    };
    Open();
    emit View->MenuEffect->aboutToShow();
    QStringList Keys;
    for (QObject *C : ViewCommandList(View))
        if (C != View->MenuLastFilter && C->property("Hint").toString().contains(".so,"))
            for (QObject *Up = C->parent(); Up; Up = Up->parent())
                if (Up == View->MenuEffect) {
                    Keys << CommandKey(C);
                    break;
                }
    ASSERT_GE(Keys.size(), 70);
    // Their defaults change nothing, or they ask for a point or a picture first.
    const QSet<QString> Neutral = {"照片处理/白平衡点点通", "色彩调整/色阶", "色彩调整/曲线调节",
                                   "色彩调整/色彩平衡", "色彩调整/色调/饱和度", "色彩调整/查看直方图",
                                   "颜色通道/色调变换", "颜色通道/红色通道", "颜色通道/绿色通道",
                                   "颜色通道/蓝色通道", "颜色通道/黄色通道", "颜色通道/紫色通道",
                                   "其它特效/透明合并"};
    ConfirmDialogs = true;
    for (const QString &Key : Keys) {
        SCOPED_TRACE(qPrintable(Key));
        Open();
        if (HasFatalFailure())
            return;
        const TOutcome O = Run(Key);
        SCOPED_TRACE("outcome: " + O.Text().toStdString());
        EXPECT_TRUE(View->isVisible());
        if (Neutral.contains(Key)) {
            EXPECT_FALSE(O.PictureChanged);
            continue;
        }
        EXPECT_TRUE(O.PictureChanged && O.Modified);
        EXPECT_EQ(O.Picture, QSize(160, 120));
        EXPECT_FALSE(O.Modals.join(' ').contains("says:"));
    }
}

// Every enabled, visible command of the view window is in a table above, is a
// list item, or is excluded here with its reason.
TEST_F(ViewCommands, EveryCommandIsCovered)
{
    const std::map<QString, QString> Excluded = {
        {"NExit", "quits the program: ExitWithTheViewWindowInFront in test_startup_wiring"},
        {"MenuDefSkin", "skins: issue 80"},
        {"N141", "skins: issue 80"},
        {"MenuGetSkin", "skins: issue 80"},
        {"SpeedButton117", "needs the album service, as the main window's tBtnOvixClan"},
    };
    QSet<QString> Covered;
    for (const auto &Rows : {FileRows(), EditRows(), ZoomRows(), NavigationRows(), RotateRows(), ToolRows(), PanelRows()})
        for (const TRow &Row : Rows)
            Covered << Row.Name;
    OpenBrowsedPicture();
    // Menus prepare their items when they open.
    for (QMenu *Menu : View->findChildren<QMenu *>())
        emit Menu->aboutToShow();
    QStringList Missing;
    for (QObject *C : ViewCommandList(View)) {
        const QString Key = CommandKey(C);
        bool Visible = C->property("visible").toBool(), Enabled = C->property("enabled").toBool();
        if (auto *A = qobject_cast<QAction *>(C)) {
            Visible = A->isVisible();
            Enabled = A->isEnabled();
            // A hidden menu hides its items.
            for (QObject *P = A->parent(); P; P = P->parent())
                if (auto *Menu = qobject_cast<QMenu *>(P); Menu && !Menu->menuAction()->isVisible())
                    Visible = false;
        }
        if (!Visible || !Enabled || Covered.contains(Key) || Excluded.count(Key) || IsListItem(C, Key))
            continue;
        Missing << Key + " [" + C->metaObject()->className() + " in " +
                       (C->parent() ? C->parent()->metaObject()->className() + QString(" ") + C->parent()->objectName() : QString()) + "]";
    }
    EXPECT_TRUE(Missing.isEmpty()) << qPrintable(Missing.join("\n"));
    for (const auto &[Name, Reason] : Excluded)
        EXPECT_TRUE(FindCommand(Name)) << qPrintable(Name) << " is excluded but does not exist";
}

}  // namespace

} // namespace startup_test_view_commands

