// Every command of the main window, triggered the way the user does (the
// menu item, the tool button, the key) on Ovix as its start-up builds it.
// Each command must leave a trace the user would see: a window or a dialog
// opens, a message shows, a file is written, a program starts, the list
// changes. A command that is neither in a table nor excluded fails the
// completeness check.
#include "online/uAlbumService.h"
#include "tests/startup/OvixStartFixture.h"

#include "controls/uFrameImageView.h"
#include "controls/VirtualExplorerTree.h"
#include "controls/thumblist/OLEListview.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageProc.h"
#include "core/uZyImageSave.h"
#include "core/uZyScannerSane.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZySkin.h"
#include "platform/desktop/Wallpaper.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/forms/ControlWiring.h"
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"
#include "viewer/tools/uScreenCapture.h"
#include "tests/common/FakeLibrary.h"
#include "tests/common/StandInProgram.h"
#include "tests/common/FileDialogPick.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/SettleEvents.h"

#include <cerrno>
#include <QAbstractButton>
#include <QSplitter>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QShortcutEvent>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QUrl>
// qt_sendShortcutOverrideEvent: Qt's own entry for shortcut keys.
#include <QtTest/QTest>

#include <dlfcn.h>
#include <functional>
#include <map>
#include <set>
#include <QLabel>

namespace startup_test_main_commands {

namespace {

// Where a command starts from.
enum TSetUp {
    suFolder,    // page 0 on a folder of small pictures, nothing selected
    suPreview,   // the same with a.bmp selected and previewed
    suSelection, // the same with a.bmp and b.png selected, a.bmp previewed
};

class TMainCommands;

struct TCommandCase {
    const char *Name; // object name of the action or tool button
    TSetUp SetUp;
    // What must be seen afterwards: the start of one observation (see
    // TMainCommands::Run), e.g. "form:fmSetup" or "box:设置成功！".
    const char *Expect;
    // More preparation after SetUp, when the command needs it.
    std::function<void(TMainCommands &)> Extra = {};
};

// Opens web and file addresses in a test instead of the desktop.
using TUrlCatcher = TOpenerCatcher;

QString LibraryCallLog(const QString &Module)
{
    void *Handle = dlopen(QFile::encodeName(Module).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!Handle)
        return QString();
    QString Log;
    if (auto Fn = reinterpret_cast<const char *(*)()>(dlsym(Handle, "FakeCallLog")))
        Log = QString::fromUtf8(Fn());
    dlclose(Handle);
    return Log;
}

// An item of the view is being renamed in place.
bool Editing(const QAbstractItemView *View)
{
    const QList<QLineEdit *> Editors = View->viewport()->findChildren<QLineEdit *>();
    return std::any_of(Editors.begin(), Editors.end(), [](const QLineEdit *E) { return E->isVisible(); });
}

// A scanner that hands over a small grey picture.
class TTestScanner : public TZyScannerSource {
public:
    int Count() override { return 1; }
    bool Choose() override { return true; }
    bool Acquire(TPxBitmap &Bitmap) override
    {
        Bitmap.Allocate(32, 24, px24RGB);
        return true;
    }
};

// The desktop's scanner service lists no scanner.
class TNoScanner : public TZyScannerSource {
public:
    int Count() override { return 0; }
    bool Choose() override { return false; }
    bool Acquire(TPxBitmap &) override { return false; }
};

// The menus a user opens, top first, to reach an action.
QList<QMenu *> MenuChain(QAction *Action)
{
    QList<QMenu *> Chain;
    QObject *At = Action;
    while (At) {
        QMenu *Menu = nullptr;
        for (QObject *Widget : qobject_cast<QAction *>(At) ? qobject_cast<QAction *>(At)->associatedObjects()
                                                           : QList<QObject *>{})
            if ((Menu = qobject_cast<QMenu *>(Widget)))
                break;
        if (!Menu)
            break;
        Chain.prepend(Menu);
        At = Menu->menuAction();
    }
    return Chain;
}

class TMainCommands : public OvixStart {
public:
    using OvixStart::Dir;
    using OvixStart::Main;
    using OvixStart::Node;

    void SetUp() override
    {
        OvixStart::SetUp();
        if (HasFatalFailure())
            return;
        Pics = Dir.path() + "/pics";
        QDir().mkpath(Pics + "/sub");
        QDir().mkpath(Dir.path() + "/empty");
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(64, 48);
        // A corner that shows every turn and flip.
        Picture.Canvas().Brush.Color = clWhite;
        Picture.Canvas().FillRect(QRect(0, 0, 8, 4));
        const QDateTime Now = QDateTime::currentDateTime();
        int Age = 0;
        for (const char *Name : {"a.bmp", "b.png", "c.jpg", "d.gif"}) {
            const QString File = Pics + "/" + Name;
            ASSERT_TRUE(SavePictureFile(Picture, File, 0, QString(), 5, 0, 0)) << Name;
            // Newest first by name, so the time order is the reverse.
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadWrite));
            F.setFileTime(Now.addSecs(-100 * ++Age), QFileDevice::FileModificationTime);
        }
        // A known type that is not a common one.
        QFile Tga(Pics + "/e.tga");
        ASSERT_TRUE(Tga.open(QIODevice::WriteOnly));
        Tga.close();
        for (const char *Name : {"a.bmp", "b.png", "c.jpg", "d.gif", "e.tga"}) {
            QFile F(Pics + "/" + Name);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            Originals[Name] = F.readAll();
        }
        QDir().mkpath(Dir.path() + "/docs");
        // Programs the commands start note their arguments.
        for (const char *Name : {"OvixQView", "OvixAlbum.exe", "OvixMan"})
            WriteProgram(Dir.path() + "/" + Name);
        QDir().mkpath(Dir.path() + "/win");
        SetFolderText(FolderData.WindowsFolder, WideToAnsiPath(Dir.path() + "/win/"));
        WriteProgram(Dir.path() + "/win/OvixScr.scr");
        SetDesktopCommandRunner([this](const QString &Program, const QStringList &Arguments) {
            Seen << "desktop:" + Program + " " + Arguments.join(' ');
            return true;
        });
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        // The camera plug-in, on its synthetic camera.
        ASSERT_TRUE(QFile::link(OVIX_RECORD_MODULE, Dir.path() + "/dll/OvixRecord.so"));
        qputenv("OVIX_CAMERA", "synthetic");
        SetZyScannerSource(&Scanner);
        TForm::SetModalHook([this](TForm &Form) {
            Seen << "form:" + (Form.objectName().isEmpty() ? QString(Form.metaObject()->className()) : Form.objectName());
            // The pictures a GIF window was opened with, by name.
            if (auto *List = Form.findChild<QTreeWidget *>("lvImageList")) {
                QStringList Names;
                for (int I = 0; I < List->topLevelItemCount(); ++I)
                    Names << QFileInfo(List->topLevelItem(I)->text(0)).fileName();
                Seen << "list:" + Names.join(',');
            }
            return int(mrCancel);
        });
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Seen << "box:" + Text;
            return QMessageBox::Ok;
        });
        Main->show();
    }
    void TearDown() override
    {
        StopScreenCapture();
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("OVIX_CAMERA");
        SetZyScannerSource(nullptr);
        TForm::SetModalHook({});
        SetDesktopCommandRunner({});
        FolderData.WindowsFolder[0] = 0;
        OvixStart::TearDown();
    }

    void WriteProgram(const QString &Path)
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QString("#!/bin/sh\necho \"$0 $@\" >> '%1/run.log'\n").arg(Dir.path()).toUtf8());
        F.close();
        F.setPermissions(F.permissions() | QFileDevice::ExeOwner);
    }

    void Browse(const QString &Folder)
    {
        VETBrowse(Folder);
        Settle();
    }
    void VETBrowse(const QString &Folder) { Main->VET->BrowseTo(Folder); }

    // The picture folder as SetUp made it: what commands added goes, what they
    // changed or removed comes back.
    void ResetPictures()
    {
        QDir Folder(Pics);
        for (const QFileInfo &Info : Folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (!Originals.count(Info.fileName()) && Info.fileName() != "sub") {
                if (Info.isDir())
                    QDir(Info.filePath()).removeRecursively();
                else
                    QFile::remove(Info.filePath());
            }
        for (const auto &[Name, Content] : Originals) {
            QFile F(Pics + "/" + Name);
            if (F.exists() && F.size() == Content.size())
                continue;
            if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
                F.write(Content);
        }
        QDir().mkpath(Pics + "/sub");
        QDir().mkpath(Dir.path() + "/empty");
    }

    void Prepare(TSetUp SetUp)
    {
        Settle();
        ResetPictures();
        QApplication::clipboard()->clear();
        StopScreenCapture();
        if (View->isVisible())
            View->close();
        Main->show();
        if (Main->PageFolder->currentIndex() != 0)
            Main->PageFolder->setCurrentIndex(0);
        Main->VET->BrowseTo(Pics);
        // Every entry, by name.
        Main->MenuViewDirAll->setChecked(true);
        OvixConfig.DirThumb = 0;
        Main->MyFileLB->SetSortOrder(0, false);
        Settle();
        Main->MyFileLB->ClearSelection();
        Main->ClearPreview();
        if (SetUp == suFolder)
            return;
        Main->MyFileLB->SetSelected(Node("a.bmp"), true);
        if (SetUp == suSelection)
            Main->MyFileLB->SetSelected(Node("b.png"), true);
        Main->MyFileLB->SyncSelection(true);
        Main->MyFileLBChange(Main->MyFileLB, Node("a.bmp"));
        Settle();
        ASSERT_EQ(Main->FrameImageView1->FileName, Pics + "/a.bmp");
    }


    // Files and folders below the test folder with their contents' hashes.
    std::map<QString, QByteArray> FilesUnder() const
    {
        std::map<QString, QByteArray> Files;
        QDirIterator It(Dir.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString Path = It.next();
            const QString Name = Path.mid(Dir.path().size() + 1);
            static const QStringList Watched = {"pics", "docs", "win", "empty"};
            if (Name.contains('/') ? !Watched.contains(Name.section('/', 0, 0)) : Name == "run.log" || It.fileInfo().isDir())
                continue;
            QFile F(Path);
            Files[Name] = It.fileInfo().isFile() && F.open(QIODevice::ReadOnly)
                              ? QCryptographicHash::hash(F.readAll(), QCryptographicHash::Md5)
                              : QByteArray("dir");
        }
        return Files;
    }

    // What the list and the window show, as texts to compare.
    std::map<QString, QString> State() const
    {
        std::map<QString, QString> S;
        QStringList Order;
        for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
            Order << Main->MyFileLB->GetChildByIndex(I)->NS.NameInFolder;
        S["order"] = Order.join(',');
        S["folder"] = Main->MyFileLB->RootFolder().mid(Dir.path().size());
        QStringList Selected;
        for (const QString &Path : Main->MyFileLB->SelectedPaths())
            Selected << QFileInfo(Path).fileName();
        S["selected"] = Selected.join(',');
        S["style"] = QString::number(Main->MyFileLB->ViewStyle());
        S["page"] = QString::number(Main->PageFolder->currentIndex());
        S["editing"] = Editing(Main->MyFileLB->ListView()) || Editing(Main->VET) ? "yes" : "no";
        QStringList Urls;
        if (const QMimeData *Clip = QApplication::clipboard()->mimeData())
            for (const QUrl &Url : Clip->urls())
                Urls << QFileInfo(Url.toLocalFile()).fileName();
        S["clip"] = Urls.join(',');
        // A hidden left panel keeps its place at width 0; the splitter's Tag tells.
        S["left panel"] = GetTag(Main->bsSkinSplitter1) == 0 ? "shown" : "hidden";
        for (QWidget *W : Main->findChildren<QWidget *>())
            if (!W->objectName().isEmpty() && !qobject_cast<QMenu *>(W))
                S["shown " + W->objectName()] = W->isHidden() ? "no" : "yes";
        return S;
    }

    // Runs Command (an action or a tool button) as the user does: its menus
    // open first, and a tool-bar action is clicked on its button. Lists what
    // it left until Expect shows (or a bound passes): "form:" modal forms,
    // "dialog:" other modal windows (titles), "window:" windows it showed,
    // "menu:" menus it popped up, "box:" message texts, "lib:" calls of the
    // shared dialogs library, "file:", "changed:", "gone:" files below the
    // test folder, "url:" addresses opened, "run:" programs started,
    // "desktop:" desktop commands, and "order:", "folder:", "selected:",
    // "style:", "page:", "editing:", "clip:", "shown <control>:" for what
    // changed on the window.
    QStringList Run(QObject *Command, const QString &Expect)
    {
        Seen.clear();
        Catcher.Urls.clear();
        QFile::remove(Dir.path() + "/run.log");
        const std::map<QString, QString> Before = State();
        const QString LibBefore = LibraryCallLog(Dir.path() + "/dll/OvixLib.so");
        const std::map<QString, QByteArray> FilesBefore = FilesUnder();
        std::set<QWidget *> Shown;
        for (QWidget *W : QApplication::topLevelWidgets())
            if (W->isVisible())
                Shown.insert(W);
        // Modal windows run by exec() are closed once they are up.
        QTimer Answer;
        QObject::connect(&Answer, &QTimer::timeout, [this] {
            if (QWidget *W = QApplication::activeModalWidget()) {
                Seen << "dialog:" + W->windowTitle();
                if (auto *D = qobject_cast<QDialog *>(W))
                    D->reject();
                else
                    W->close();
            }
        });
        Answer.start(0);

        auto *Action = qobject_cast<QAction *>(Command);
        QAbstractButton *Button = qobject_cast<QAbstractButton *>(Command);
        if (Action) {
            for (QMenu *Menu : MenuChain(Action))
                emit Menu->aboutToShow();
            for (QObject *Widget : Action->associatedObjects())
                if (auto *Bar = qobject_cast<QToolBar *>(Widget))
                    Button = qobject_cast<QAbstractButton *>(Bar->widgetForAction(Action));
        }
        if (!Command->property("enabled").toBool() || (Action && !Action->isVisible()))
            Seen << "refused: not enabled or not visible when its menu opened";
        else if (Button)
            Button->click();
        else
            Action->trigger();

        QStringList Found;
        // Generous: a loaded machine may take seconds to show a window; a row ends as soon as its result is seen.
        const QDeadlineTimer Bound(15000);
        do {
            Settle();
            Found = Seen;
            for (QWidget *W : QApplication::topLevelWidgets()) {
                if (!W->isVisible() || Shown.count(W))
                    continue;
                Seen << (qobject_cast<QMenu *>(W) ? "menu:" : "window:") + W->objectName();
                Shown.insert(W);
                // The view window may still start a tool of its own; the next row closes it.
                if (W != View)
                    W->close();
            }
            const QString LibAfter = LibraryCallLog(Dir.path() + "/dll/OvixLib.so");
            for (const QString &Call : LibAfter.mid(LibBefore.size()).split('\n', Qt::SkipEmptyParts))
                Found << "lib:" + Call;
            const std::map<QString, QByteArray> FilesAfter = FilesUnder();
            for (const auto &[File, Hash] : FilesAfter) {
                const auto Old = FilesBefore.find(File);
                if (Old == FilesBefore.end())
                    Found << "file:" + File;
                else if (Old->second != Hash)
                    Found << "changed:" + File;
            }
            for (const auto &[File, Hash] : FilesBefore)
                if (!FilesAfter.count(File))
                    Found << "gone:" + File;
            for (const QString &Url : Catcher.Urls)
                Found << "url:" + Url;
            QFile Log(Dir.path() + "/run.log");
            if (Log.open(QIODevice::ReadOnly))
                for (const QString &Line : QString::fromUtf8(Log.readAll()).split('\n', Qt::SkipEmptyParts))
                    Found << "run:" + Line.mid(Dir.path().size() + 1);
            for (const auto &[Key, Value] : State()) {
                const auto Old = Before.find(Key);
                if (Old == Before.end() || Old->second != Value)
                    Found << Key + ":" + Value;
            }
        } while (!std::any_of(Found.begin(), Found.end(), [&](const QString &O) { return O.startsWith(Expect); }) &&
                 !Bound.hasExpired());
        Answer.stop();
        return Found;
    }

    QObject *Command(const QString &Name) const
    {
        for (QObject *C : Commands())
            if (C->objectName() == Name)
                return C;
        return nullptr;
    }

    // The window's commands, with the tool-bar buttons that also open a menu.
    QList<QObject *> Commands() const
    {
        QList<QObject *> All = WindowCommands(Main.get());
        for (QToolBar *Bar : Main->findChildren<QToolBar *>()) {
            All.removeAll(Bar->toggleViewAction());
            for (QAction *Action : Bar->actions())
                if (Action->menu() && !All.contains(Action))
                    All << Action;
        }
        return All;
    }

    void RunTable(const std::vector<TCommandCase> &Cases)
    {
        for (const TCommandCase &Case : Cases) {
            QObject *C = Command(Case.Name);
            if (!C) {
                ADD_FAILURE() << Case.Name << " is not a command of the main window";
                continue;
            }
            SCOPED_TRACE(Case.Name);
            Prepare(Case.SetUp);
            if (Case.Extra)
                Case.Extra(*this);
            const QString Expect = QString::fromUtf8(Case.Expect);
            const QStringList Observed = Run(C, Expect);
            EXPECT_TRUE(std::any_of(Observed.begin(), Observed.end(), [&](const QString &O) { return O.startsWith(Expect); }))
                << Case.Name << ": expected " << Case.Expect << ", saw " << Observed.join(" | ").toStdString();
        }
    }

    QString Pics;
    QStringList Seen;
    TUrlCatcher Catcher;
    TTestScanner Scanner;
    std::map<QString, QByteArray> Originals;
};

// A picture from another folder on the clipboard, as the file manager puts it.
void ClipboardHoldsAFile(TMainCommands &T)
{
    const QString Other = T.Dir.path() + "/empty/other.png";
    QFile::copy(T.Pics + "/b.png", Other);
    auto *Data = new QMimeData;
    Data->setUrls({QUrl::fromLocalFile(Other)});
    QApplication::clipboard()->setMimeData(Data);
}

// A file the list has not been told about.
void NewFileUnnoticed(TMainCommands &T)
{
    T.Main->MyFileLB->SetChangeNotify(false);
    QFile::copy(T.Pics + "/a.bmp", T.Pics + "/f.bmp");
}

// The folder "sub" alone selected.
void SelectSubFolder(TMainCommands &T)
{
    T.Main->MyFileLB->SetSelected(T.Node("sub"), true);
    T.Main->MyFileLB->SyncSelection(true);
}

// 文件, 编辑, 查看 and 收藏夹 of the menu bar.
std::vector<TCommandCase> MenuBarFileCases()
{
    return {
        {"MenuDirAdd", suFolder, "file:pics/新建文件夹"},
        {"MenuPicAdd", suFolder, "file:pics/新建图片.jpg"},
        {"NOpenPicture", suFolder, "form:fmFileSelect"},
        {"MenuShellOpen", suPreview, "url:file:"},
        {"MenuShellEdit", suPreview, "url:file:"},
        {"MenuSelOpenProgram", suPreview, "dialog:选择打开程序"},
        // The list is written in the run's work folder and opened with the desktop.
        {"MenuCreateFileList", suFolder, "url:file:"},
        {"MenuPrint", suPreview, "form:fmPrintPreview"},
        {"NPopPrint", suPreview, "form:fmPrintPreview"},
        {"MenuPrintOutput", suPreview, "form:"},
        {"MenuPrintTable", suFolder, "lib:ShowPrintOutTable"},
        {"CreatePDF", suSelection, "form:"},
        {"MenuPhotoArray", suFolder, "box:请选择需要排版的图片！"},
        {"MenuUploadSelected", suFolder, "box:没有选择上传的图片！"},
        {"MenuCut", suPreview, "clip:a.bmp"},
        {"MenuCopy", suPreview, "clip:a.bmp"},
        {"MenuPaste", suFolder, "file:pics/other.png",
         ClipboardHoldsAFile},
        // A copied file that has gone since: said.
        {"MenuPaste", suFolder, "box:有文件未能粘贴到",
         [](TMainCommands &T) {
             ClipboardHoldsAFile(T);
             QFile::remove(T.Dir.path() + "/empty/other.png");
         }},
        {"fu1", suPreview, "dialog:选择复制到："},
        {"N129", suPreview, "dialog:选择移动到："},
        // Only a folder selected: said before a target is asked for.
        {"fu1", suFolder, "box:选中的文件夹不能复制，请选择要复制的图片文件！", SelectSubFolder},
        {"MenuDel", suPreview, "gone:pics/a.bmp"},
        {"MenuRename", suPreview, "editing:yes"},
        {"MenuRename", suSelection, "form:"},
        {"MenuSelAll", suFolder, "selected:"},
        {"MenuSelInvert", suPreview, "selected:"},
        {"NViewDetails", suFolder, "style:3"},
        {"NViewThumbs", suFolder, "style:4",
         [](TMainCommands &T) { T.Main->MyFileLB->SetViewStyle(vsxReport); }},
        {"NViewSimpleThumbs", suFolder, "style:4",
         [](TMainCommands &T) { T.Main->MyFileLB->SetViewStyle(vsxReport); }},
        {"MenuViewDirCommon", suFolder, "order:a.bmp,b.png,c.jpg,d.gif"},
        {"MenuViewDirSupported", suFolder, "order:a.bmp,b.png,c.jpg,d.gif,e.tga",
         [](TMainCommands &T) { T.Main->MenuViewDirCommon->trigger(); }},
        {"MenuViewDirAll", suFolder, "order:sub,a.bmp", [](TMainCommands &T) { T.Main->MenuViewDirCommon->trigger(); }},
        {"N120", suFolder, "order:sub,a.bmp,d.gif,c.jpg,b.png,e.tga"},
        {"N121", suFolder, "order:sub,d.gif,c.jpg,b.png"},
        {"N119", suFolder, "order:sub,e.tga,"},
        // The order button's menu sorts as "文件排序" does.
        {"N1002", suFolder, "order:sub,a.bmp,d.gif,c.jpg,b.png,e.tga",
         [](TMainCommands &T) { T.Main->MyFileLB->SetSortOrder(0, false); }},
        {"N1003", suFolder, "order:sub,d.gif,c.jpg,b.png", [](TMainCommands &T) { T.Main->MyFileLB->SetSortOrder(0, false); }},
        {"N1001", suFolder, "order:sub,e.tga,", [](TMainCommands &T) { T.Main->MyFileLB->SetSortOrder(0, false); }},
        {"N1000", suFolder, "order:sub,a.bmp,b.png,c.jpg,d.gif,e.tga",
         [](TMainCommands &T) { T.Main->MyFileLB->SetSortOrder(1, false); }},
        // Another column sorts ascending, the same one again descending.
        {"MenuSortFileName", suFolder, "order:sub,a.bmp,b.png,c.jpg,d.gif,e.tga",
         [](TMainCommands &T) { T.Main->MyFileLB->SetSortOrder(1, false); }},
        {"MenuSortFileName", suFolder, "order:sub,e.tga,d.gif,c.jpg,b.png,a.bmp"},
        {"MenuLeftDir", suFolder, "left panel:hidden"},
        {"MenuLeftDir", suFolder, "left panel:shown"},
        {"MenuProperty", suPreview, "shown PanelProperty:yes"},
        {"MenuProperty", suPreview, "shown PanelProperty:no"},
        {"MenuRefresh", suFolder, "order:sub,a.bmp,b.png,c.jpg,d.gif,e.tga,f.bmp",
         NewFileUnnoticed},
        {"NAddToWebAlbumFavorite", suFolder, "form:"},
        {"MenuFavoriteManage", suFolder, "form:"},
    };
}

// 幻灯片, 相框娱乐, 工具 and 帮助 of the menu bar.
std::vector<TCommandCase> MenuBarToolCases()
{
    return {
        {"MenuAutoView", suPreview, "form:fmSlideShow"},
        {"MenuAutoSlide", suPreview, "form:fmSlideShow"},
        {"MenuSlideSetup", suFolder, "lib:MyShowSlideSetup"},
        {"MenuFileToExe", suSelection, "form:"},
        {"MenuFileToScr", suSelection, "form:"},
        {"MenuFileToAvi", suSelection, "form:"},
        {"MenuConfigSaver", suFolder, "run:win/OvixScr.scr /I"},
        // Without the outside saver program OvixLib's own saver runs.
        {"MenuConfigSaver", suFolder, "lib:RunScreenSaver",
         [](TMainCommands &T) { QFile::remove(T.Dir.path() + "/win/OvixScr.scr"); }},
        {"N40", suPreview, "window:fmView"},
        {"MenuAddEdge", suPreview, "window:fmView"},
        {"MenuAddBigHead", suPreview, "window:fmView"},
        {"MenuAddCalendar", suPreview, "window:fmView"},
        {"MenuAddCard", suPreview, "window:fmView"},
        {"N67", suPreview, "window:fmView"},
        {"MenuConvertToTxt", suPreview, "lib:ShowBmpToTxt"},
        {"MenuSlideGif", suSelection, "list:a.bmp,b.png"},
        {"NGifDoodle", suPreview, "form:fmAddGifDoodle"},
        {"NGifAbnormality", suPreview, "form:"},
        {"NGifWord", suPreview, "form:fmGifWord"},
        {"MenuScanner", suFolder, "file:pics/扫描图片.jpg"},
        {"MenuSendEmail", suPreview, "lib:SendEmail"},
        {"MenuWallCenter", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options centered"},
        {"MenuWallTile", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options wallpaper"},
        {"MenuWallStretch", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options stretched"},
        {"N37", suSelection, "form:"},
        {"MenuImport", suFolder, "lib:ShowMoveFolder 1"},
        {"MenuMoveFavorite", suFolder, "lib:ShowMoveFolder 2"},
        {"MenuMoveDbCache", suFolder, "box:迁移数据库和缓冲区将自动关闭所有Ovix，是否继续？"},
        {"NPluginManage", suFolder, "lib:ShowPluginManage"},
        {"MenuSetup", suFolder, "form:"},
        {"MenuFileAssociation", suFolder, "form:"},
        {"MenuCaptureScreen", suFolder, "window:"},
        {"NCamRecord", suFolder, "dialog:我要录象"},
        {"MenuUpdate", suFolder, "run:OvixMan 0"},
        {"MenuAbout", suFolder, "lib:ShowAbout"},
        // Last, as they change the desktop and the scanners: commands that
        // cannot do their work say why.
        {"MenuWallCenter", suPreview, "box:当前桌面不支持设置壁纸",
         [](TMainCommands &) { qputenv("XDG_CURRENT_DESKTOP", "XFCE"); }},
        {"MenuScanner", suFolder, "box:没有找到扫描仪，请检查是否正确连接扫描仪设备！",
         [](TMainCommands &) {
             static TNoScanner None;
             SetZyScannerSource(&None);
         }},
        {"MenuScanner", suFolder, "box:无法使用扫描仪：缺少组件 libsane-absent（libsane-absent.so.1），请安装后再试。",
         [](TMainCommands &) {
             static TZySaneScanner Missing("libsane-absent.so.1");
             SetZyScannerSource(&Missing);
         }},
    };
}

// The portal's address, for the commands that open its pages.
void AlbumService(TMainCommands &)
{
    SetAlbumBase(QStringLiteral("http://album.test"));
}

// The settings button's menu, the share items, the left panel's tab and the
// web commands of the help menu and the status bar.
std::vector<TCommandCase> SettingsShareAndWebCases()
{
    return {
        {"ToolButton4", suFolder, "menu:PopupMenu2"},
        {"tBtnOrder", suFolder, "menu:PopOrder"},
        {"EXIF1", suPreview, "shown PanelProperty:yes"},
        {"bsSkinPanel2", suFolder, "left panel:hidden"},
        {"N7", suFolder, "left panel:shown"},
        {"NPopMoveDbCache", suFolder, "box:迁移数据库和缓冲区将自动关闭所有Ovix"},
        {"NPopMoveFavorite", suFolder, "lib:ShowMoveFolder 2"},
        {"NPopSetup", suFolder, "form:"},
        {"QQ1", suPreview, "box:已复制到QQ"},
        {"QQ2", suPreview, "box:已复制到QQ"},
        {"CopyToQQ", suPreview, "box:已复制到QQ"},
        {"ImgQQ", suPreview, "box:已复制到QQ"},
        // Nothing to share: said.
        {"QQ1", suFolder, "box:请先选择要分享到QQ的图片！"},
        {"MenuHelpOnline", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=6", AlbumService},
        {"MenuFeedback", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=8", AlbumService},
        {"N72", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=11", AlbumService},
        {"N33", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=104", AlbumService},
        {"N83", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=104", AlbumService},
        {"bsSkinStatusPanel2", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=19", AlbumService},
        {"bsSkinStatusPanel3", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=6", AlbumService},
        {"bsSkinStatusPanel4", suFolder, "url:http://album.test/OvixFunc/OvixSoftSign.asp?t=4", AlbumService},
        // Without the site's address.
        {"MenuHelpOnline", suFolder, "box:Ovix网站未配置",
         [](TMainCommands &) { SetAlbumBase(QString()); }},
    };
}

// The tool bar's buttons and the menus they open.
std::vector<TCommandCase> ToolBarCases()
{
    return {
        {"tBtnUp", suFolder, "folder:"},
        {"tBtnBack", suFolder, "folder:/empty", [](TMainCommands &T) { T.Browse(T.Dir.path() + "/empty"); T.Browse(T.Pics); }},
        {"tBtnForward", suFolder, "folder:/pics", [](TMainCommands &T) { T.Main->tBtnBack->trigger(); Settle(); }},
        {"tBtnRefresh", suFolder, "order:sub,a.bmp,b.png,c.jpg,d.gif,e.tga,f.bmp",
         NewFileUnnoticed},
        {"ToolButton29", suPreview, "dialog:选择复制到："},
        {"ToolButton30", suPreview, "dialog:选择移动到："},
        {"ToolButton32", suPreview, "clip:a.bmp"},
        {"ToolButton33", suPreview, "clip:a.bmp"},
        {"ToolButton34", suFolder, "file:pics/other.png",
         ClipboardHoldsAFile},
        {"tBtnDel", suPreview, "gone:pics/a.bmp"},
        {"tBtnBatchRename", suSelection, "form:"},
        {"ToolButton1", suPreview, "changed:pics/a.bmp"},
        {"ToolButton6", suPreview, "changed:pics/a.bmp"},
        {"tBtnAutoSlide", suPreview, "form:fmSlideShow"},
        {"N18", suPreview, "form:fmSlideShow"},
        {"N90", suPreview, "form:fmSlideShow"},
        {"N91", suFolder, "lib:MyShowSlideSetup"},
        {"NPopAlbum0", suSelection, "form:"},
        {"NPopAlbum1", suSelection, "form:"},
        {"NPopAlbum2", suSelection, "form:"},
        {"N95", suFolder, "run:win/OvixScr.scr /I"},
        {"tBtnAddFrame", suPreview, "window:fmView"},
        {"tBtnGifSlide", suPreview, "menu:PopGif"},
        {"MenuItem25", suSelection, "list:a.bmp,b.png"},
        {"NPopGif1", suPreview, "form:fmAddGifDoodle"},
        {"NPopGif2", suPreview, "form:"},
        {"NPopGif3", suPreview, "form:fmGifWord"},
        {"ToolButton3", suSelection, "box:没有可供使用的排版类型，请检查是否正确安装Ovix！"},
        {"BtnCamera", suFolder, "dialog:我要录象"},
        {"tBtnBatch", suSelection, "form:"},
        {"ToolButton2", suSelection, "form:"},
        {"ToolButton7", suSelection, "form:"},
        {"ToolButton8", suSelection, "form:"},
        {"ToolButton10", suSelection, "form:"},
        {"ImageViewHist", suPreview, "shown PanelHistogram:"},
    };
}

// The pop-up menus of the file list, the folder tree and the preview.
std::vector<TCommandCase> PopupCases()
{
    return {
        {"NPopImgOpen", suPreview, "window:fmView"},
        {"NQView", suPreview, "run:OvixQView"},
        {"NPopShellOpen", suPreview, "url:file:"},
        {"NPopShellEdit", suPreview, "url:file:"},
        {"NPopSelOpenProgram", suPreview, "dialog:选择打开程序"},
        {"NPopImgCut", suPreview, "clip:a.bmp"},
        {"NPopImgCopy", suPreview, "clip:a.bmp"},
        {"NPopImgPaste", suFolder, "file:pics/other.png",
         ClipboardHoldsAFile},
        {"NPopImgDel", suPreview, "gone:pics/a.bmp"},
        {"NPopImgRename", suPreview, "editing:yes"},
        {"NRotate270", suPreview, "changed:pics/a.bmp"},
        {"NRotate180", suPreview, "changed:pics/a.bmp"},
        {"NRotate90", suPreview, "changed:pics/a.bmp"},
        {"NRotateH", suPreview, "changed:pics/a.bmp"},
        {"NRotateV", suPreview, "changed:pics/a.bmp"},
        {"NPopImgCopyToAlbum", suFolder, "form:"},
        {"MenuPopProperty", suPreview, "shown PanelProperty:"},
        {"NPopImgNew", suFolder, "file:pics/新建文件夹"},
        {"NPopFileAlbum0", suSelection, "form:"},
        {"NPopFileAlbum1", suSelection, "form:"},
        {"NPopFileAlbum2", suSelection, "form:"},
        {"NSlideGif", suSelection, "list:a.bmp,b.png"},
        {"N55", suSelection, "form:"},
        {"NExplorer", suFolder, "url:file:"},
        {"NSearchFolder", suFolder, "page:1"},
        {"NPopDirCut", suFolder, "clip:pics"},
        {"NPopDirCopy", suFolder, "clip:pics"},
        {"NPopDirPaste", suFolder, "file:pics/other.png",
         ClipboardHoldsAFile},
        {"NPopDirAdd", suFolder, "file:pics/新建文件夹"},
        {"NPopDirRename", suFolder, "editing:yes"},
        {"NPopDirDel", suFolder, "gone:empty", [](TMainCommands &T) { T.Browse(T.Dir.path() + "/empty"); }},
        {"NPopDirCopyToAlbum", suFolder, "form:"},
        {"NPopDirAlbum10", suFolder, "form:"},
        {"NPopDirAlbum11", suFolder, "form:"},
        {"NPopDirAlbum12", suFolder, "form:"},
        {"NPopDirAlbum13", suFolder, "form:"},
        {"NPopDirAlbum14", suFolder, "form:"},
        {"NPopDirAlbum15", suFolder, "form:"},
        {"MenuScrFolder", suFolder, "box:设置成功！"},
        {"NPopDirBatch1", suFolder, "form:"},
        {"NPopDirBatch2", suFolder, "form:"},
        {"NSetWallPaperCenter", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options centered"},
        {"NSetWallPaperTile", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options wallpaper"},
        {"NSetWallPaperStretch", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options stretched"},
        {"NPopWallCenter", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options centered"},
        {"NPopWallTile", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options wallpaper"},
        {"NPopWallStretch", suPreview, "desktop:gsettings set org.gnome.desktop.background picture-options stretched"},
        {"N25", suPreview, "desktop:"},
        {"MenuActiveWallPaper", suFolder, "lib:ShowActiveWallPaper"},
        {"NCloseHistogram", suPreview, "shown PanelHistogram:"},
        {"NFavoriteManage", suFolder, "form:"},
        // Last: the new picture stays open in the view window with its edits.
        {"NPopPicNew", suFolder, "file:pics/新建图片.jpg"},
    };
}

// The tray icon's menu.
std::vector<TCommandCase> TrayCases()
{
    return {
        {"NTrayAbout", suFolder, "lib:ShowAbout"},
        {"NTrayCamRecord", suFolder, "dialog:我要录象"},
        {"NTrayCreateExe0", suFolder, "form:"},
        {"NTrayCreateExe1", suFolder, "form:"},
        {"NTrayCreateExe2", suFolder, "form:"},
        {"NTraySlideGif", suSelection, "list:a.bmp,b.png"},
        {"NTrayGif1", suPreview, "form:fmAddGifDoodle"},
        {"NTrayGif2", suPreview, "form:"},
        {"NTrayGif3", suPreview, "form:fmGifWord"},
        {"N48", suFolder, "form:"},
        {"N45", suFolder, "form:"},
        {"TrayActiveWallpaper", suFolder, "lib:ShowActiveWallPaper"},
        {"NTrayOpen", suFolder, "window:fmMain", [](TMainCommands &T) { T.Main->hide(); }},
    };
}

// Commands no table runs, each with the reason.
const std::map<QString, QString> Excluded = {
    {"MenuExit", "quits the program: OvixStart.ExitWithTheViewWindowInFront"},
    {"NTrayExit", "quits the program: OvixStart.ExitWithTheViewWindowInFront"},
    {"Ovix6", "needs the album service: OvixStart.AlbumMenuOpensTheSignedPortalPageAndLogoutForgetsTheLogin"},
    {"MenuUploadFolder", "asks for a login at the album service: OvixStart.OnlineServicesReachTheAlbumService"},
    {"PopAddWebAlbum", "asks for a login at the album service: OvixStart.OnlineServicesReachTheAlbumService"},
    {"MenuDefSkin", "the default skin is in use already: OvixStart.SkinMenusOfBothWindowsListTheInstalledSkins switches skins"},
    {"NDefSkin", "the default skin is in use already: OvixStart.SkinMenusOfBothWindowsListTheInstalledSkins switches skins"},
    {"Ovix2", "needs the album service: OvixStart.AlbumMenuOpensTheSignedPortalPageAndLogoutForgetsTheLogin"},
    {"tBtnOvixClan", "needs the album service: OvixStart.AlbumMenuOpensTheSignedPortalPageAndLogoutForgetsTheLogin"},
    {"urlTextAd", "its portal number comes from the news service: OvixStart.MainWindowSettingsShareGiftAndAdTextAreWired"},
    {"Ovix1", "changes the desktop's file associations: tests/browser/test_mainlayout.cpp with the association hooks"},
    {"NRawByOvix", "changes the desktop's file associations: tests/browser/test_mainlayout.cpp with the association hooks"},
    {"NFileAssByView", "changes the desktop's file associations: tests/browser/test_mainlayout.cpp with the association hooks"},
    {"NRawByView", "changes the desktop's file associations: tests/browser/test_mainlayout.cpp with the association hooks"},
    {"NFavoriteDelete", "needs a stored favourite chosen on the favourites page: left for a later row"},
    {"NFavoriteRename", "needs a stored favourite chosen on the favourites page: left for a later row"},
    {"ScrollRightButton", "Qt's own scroll button of a tab bar"},
};

// The preview's Flash player: its pop-up and buttons are there only while a
// Flash movie plays; no player exists here (tests/browser checks that case).
bool FlashPlayerCommand(const QObject *Command)
{
    for (const QObject *P = Command; P; P = P->parent())
        if (P->objectName() == "FrameFlash1")
            return true;
    return false;
}

std::vector<TCommandCase> AllCases()
{
    std::vector<TCommandCase> All;
    for (const auto &Table :
         {MenuBarFileCases(), MenuBarToolCases(), ToolBarCases(), PopupCases(), TrayCases(), SettingsShareAndWebCases()})
        All.insert(All.end(), Table.begin(), Table.end());
    return All;
}

} // namespace

TEST_F(TMainCommands, MenuBarFileEditViewAndFavourites)
{
    RunTable(MenuBarFileCases());
}

TEST_F(TMainCommands, MenuBarSlideFrameToolAndHelp)
{
    RunTable(MenuBarToolCases());
}

TEST_F(TMainCommands, ToolBarButtons)
{
    RunTable(ToolBarCases());
}

TEST_F(TMainCommands, FileFolderAndPreviewPopups)
{
    RunTable(PopupCases());
}

TEST_F(TMainCommands, TrayMenu)
{
    RunTable(TrayCases());
}

TEST_F(TMainCommands, SettingsShareAndWebCommands)
{
    RunTable(SettingsShareAndWebCases());
}

// Every command a user can reach with a picture previewed and two selected is
// in a table or excluded with its reason.
TEST_F(TMainCommands, EveryCommandIsCovered)
{
    std::set<QString> Covered;
    for (const TCommandCase &Case : AllCases())
        Covered.insert(Case.Name);
    for (const auto &[Name, Reason] : Excluded)
        EXPECT_FALSE(Covered.count(Name)) << qPrintable(Name) << " is both run and excluded";
    Prepare(suSelection);
    QStringList Missing;
    for (QObject *Command : Commands()) {
        auto *Action = qobject_cast<QAction *>(Command);
        bool Reachable = Command->property("enabled").toBool();
        if (Action) {
            for (QMenu *Menu : MenuChain(Action)) {
                emit Menu->aboutToShow();
                Reachable = Reachable && Menu->menuAction()->isVisible() && Menu->menuAction()->isEnabled();
            }
            Reachable = Reachable && Action->isVisible() && Action->isEnabled();
        }
        if (Reachable && !Covered.count(Command->objectName()) && !Excluded.count(Command->objectName()) &&
            !FlashPlayerCommand(Command))
            Missing << Command->objectName() + " \"" + Command->property("text").toString() + "\"";
    }
    EXPECT_TRUE(Missing.isEmpty()) << "not run by any table: " << Missing.join(", ").toStdString();
}

// Each shortcut key of the window reaches its command, and no two commands share one.
TEST_F(TMainCommands, ShortcutKeysReachTheirCommands)
{
    const std::map<QString, QKeySequence> Keys = {
        {"MenuAutoView", QKeySequence(Qt::Key_F10)},
        {"MenuAutoSlide", QKeySequence(Qt::Key_F11)},
        {"MenuProperty", QKeySequence(Qt::Key_F9)},
        {"MenuCaptureScreen", QKeySequence(Qt::Key_F7)},
        {"NCamRecord", QKeySequence(Qt::Key_F6)},
        {"MenuPrintOutput", QKeySequence(Qt::Key_F8)},
        {"MenuPrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"MenuPicAdd", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"NOpenPicture", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"MenuSendEmail", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"MenuScanner", QKeySequence(Qt::SHIFT | Qt::Key_S)},
        {"fu1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
        {"N129", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)},
        {"MenuSelAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"MenuSelInvert", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"N37", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"MenuCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"MenuCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"MenuPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"QQ1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"MenuHelpOnline", QKeySequence(Qt::Key_F1)},
    };
    // The key reaches an action as a shortcut event; it is noted and goes no further.
    struct TKeyCatcher : QObject {
        QStringList Reached;
        bool eventFilter(QObject *Watched, QEvent *Event) override
        {
            if (Event->type() != QEvent::Shortcut)
                return false;
            Reached << Watched->objectName() + (static_cast<QShortcutEvent *>(Event)->isAmbiguous() ? " (ambiguous)" : "");
            return true;
        }
    } Catcher;
    Prepare(suPreview);
    Main->activateWindow();
    QApplication::setActiveWindow(Main.get());
    Main->MyFileLB->setFocus();
    Settle();
    QStringList WithKeys;
    for (QAction *Action : Main->findChildren<QAction *>()) {
        Action->installEventFilter(&Catcher);
        if (!Action->shortcut().isEmpty())
            WithKeys << Action->objectName();
    }
    for (const auto &[Name, Key] : Keys) {
        QAction *Action = Main->findChild<QAction *>(Name);
        ASSERT_NE(Action, nullptr) << qPrintable(Name);
        EXPECT_EQ(Action->shortcut(), Key) << qPrintable(Name);
        if (Name == "MenuPaste")
            ClipboardHoldsAFile(*this);
        for (QMenu *Menu : MenuChain(Action))
            emit Menu->aboutToShow();
        Catcher.Reached.clear();
        const QKeyCombination Combination = Key[0];
        qt_sendShortcutOverrideEvent(Main->MyFileLB->VisibleControl(), 0, Combination.key(),
                                     Combination.keyboardModifiers());
        EXPECT_EQ(Catcher.Reached, QStringList{Name}) << qPrintable(Key.toString());
        WithKeys.removeAll(Name);
    }
    EXPECT_TRUE(WithKeys.isEmpty()) << "keys not in the table: " << WithKeys.join(", ").toStdString();
}

// Delete in the list asks before anything goes and says which files the trash
// kept (a read-only folder); Shift+Delete deletes for good after its own question.
TEST_F(TMainCommands, ListDeleteAsksAndSaysWhatStayed)
{
    QStringList Trashed;
    bool Refuse = false;
    const TTrashMove Previous = SetTrashMove([&](const QString &Path) {
        if (Refuse)
            return false;
        Trashed << QFileInfo(Path).fileName();
        return QFile::remove(Path);
    });
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return Answer;
    });
    const auto Restore = qScopeGuard([&] {
        SetTrashMove(Previous);
        SetMessageBoxHook({});
    });
    const QString Trash = QStringLiteral("确实要把“a.bmp”放入回收站吗？");
    const QString ForGood = QStringLiteral("即将彻底删除图片：%1/a.bmp\r\n\r\n请确定是否继续？").arg(Pics);
    const struct {
        const char *Name;
        TSetUp SetUp;
        Qt::KeyboardModifiers Keys;
        QMessageBox::StandardButton Answer;
        bool Refuse;
        QStringList Said, Trashed, Gone;
    } Cases[] = {
        {"no to the question", suPreview, Qt::NoModifier, QMessageBox::Cancel, false, {Trash}, {}, {}},
        {"trash refuses", suPreview, Qt::NoModifier, QMessageBox::Ok, true,
         {Trash, QStringLiteral("删除该文件时出现错误，请以后删除！\r\n\r\na.bmp")}, {}, {}},
        {"trashed", suPreview, Qt::NoModifier, QMessageBox::Ok, false, {Trash}, {"a.bmp"}, {"a.bmp"}},
        {"two, one question", suSelection, Qt::NoModifier, QMessageBox::Ok, false,
         {QStringLiteral("确实要把这 2 项放入回收站吗？")}, {"a.bmp", "b.png"}, {"a.bmp", "b.png"}},
        {"for good, no", suPreview, Qt::ShiftModifier, QMessageBox::Cancel, false, {ForGood}, {}, {}},
        {"for good", suPreview, Qt::ShiftModifier, QMessageBox::Ok, false, {ForGood}, {}, {"a.bmp"}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Prepare(C.SetUp);
        Said.clear();
        Trashed.clear();
        Answer = C.Answer;
        Refuse = C.Refuse;
        QTest::keyClick(Main->MyFileLB->VisibleControl(), Qt::Key_Delete, C.Keys);
        Settle();
        EXPECT_EQ(Said, C.Said);
        EXPECT_EQ(Trashed, C.Trashed);
        QStringList Gone;
        for (const QString &Name : {QString("a.bmp"), QString("b.png")})
            if (!QFileInfo::exists(Pics + "/" + Name))
                Gone << Name;
        EXPECT_EQ(Gone, C.Gone);
        // The list shows what is left.
        for (const QString &Name : {QString("a.bmp"), QString("b.png")})
            EXPECT_EQ(Node(Name) != nullptr, !Gone.contains(Name)) << qPrintable(Name);
    }

    // The folder tree's delete asks and says the same as the list when the
    // trash keeps the folder.
    Prepare(suFolder);
    ASSERT_TRUE(Main->VET->BrowseTo(Pics + "/sub"));
    Settle();
    Said.clear();
    Answer = QMessageBox::Ok;
    Refuse = true;
    Main->NPopDirDel->trigger();
    Settle();
    ASSERT_FALSE(Said.isEmpty());
    EXPECT_EQ(Said.last(), "删除该文件时出现错误，请以后删除！\r\n\r\nsub");
    EXPECT_TRUE(QFileInfo(Pics + "/sub").isDir());
}

// Commands that cannot do what was asked say why: a double click on a picture
// that does not decode, an address that does not exist.
TEST_F(TMainCommands, DeadEndsSayWhy)
{
    Prepare(suFolder);
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Restore = qScopeGuard([] { SetMessageBoxHook({}); });
    {
        QFile Broken(Pics + "/broken.jpg");
        ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
        for (int I = 0; I < 4096; ++I)
            Broken.putChar(char((I * 7919 + 13) % 251));
    }
    Main->MenuRefreshClick(nullptr);
    Settle();
    QAbstractItemView *List = Main->MyFileLB->ListView();
    int Row = -1;
    for (int I = 0; I < Main->MyFileLB->RootChildCount(); ++I)
        if (Main->MyFileLB->GetChildByIndex(I)->NS.NameInFolder == "broken.jpg")
            Row = I;
    ASSERT_GE(Row, 0);
    List->doItemsLayout();
    const QPoint At = List->visualRect(List->model()->index(Row, 0)).center();
    ASSERT_EQ(List->indexAt(At).row(), Row);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    Settle();
    EXPECT_EQ(Said, QStringList{"无法打开指定的图片文件！\r\n\r\n" + Pics + "/broken.jpg"});
    EXPECT_FALSE(View->isVisible());

    // Typed addresses: one that does not exist is said and the list stays; a
    // file opens its folder with the file selected.
    Said.clear();
    Main->VETComboBox->lineEdit()->clear();
    QTest::keyClicks(Main->VETComboBox->lineEdit(), Dir.path() + "/nowhere");
    QTest::keyClick(Main->VETComboBox->lineEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Said, QStringList{"找不到“" + Dir.path() + "/nowhere”，请检查输入的路径是否正确！"});
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics);
    Browse(Dir.path() + "/empty");
    Main->VETComboBox->lineEdit()->clear();
    QTest::keyClicks(Main->VETComboBox->lineEdit(), Pics + "/c.jpg");
    QTest::keyClick(Main->VETComboBox->lineEdit(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics);
    EXPECT_EQ(Main->MyFileLB->SelectedPaths(), QStringList{Pics + "/c.jpg"});

    // From the address box back into the list: the click lands on the picture
    // that is already selected, and F2 edits its name at once.
    Said.clear();
    QFocusEvent Into(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(List, &Into);
    QTest::keyClick(List, Qt::Key_F2);
    EXPECT_TRUE(Editing(List));
    for (QLineEdit *Editor : List->viewport()->findChildren<QLineEdit *>())
        QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_TRUE(Said.isEmpty()) << Said.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(Pics + "/c.jpg"));
}

// 发送邮件 with several pictures selected: one mail with each picture prepared
// as chosen (the stand-in library halves every size); a picture that cannot
// be prepared is named and the rest still go.
TEST_F(TMainCommands, MailAttachesEverySelectedPicture)
{
    Prepare(suSelection);
    {
        TBitmap Wide;
        Wide.SetPixelFormat(pf24bit);
        Wide.SetSize(80, 40);
        ASSERT_TRUE(SavePictureFile(Wide, Pics + "/wide.png", 0, QString(), 5, 0, 0));
    }
    Main->MenuRefreshClick(nullptr);
    Settle();
    for (const char *Name : {"a.bmp", "b.png", "e.tga", "wide.png"}) {
        ASSERT_NE(Node(Name), nullptr) << Name;
        Main->MyFileLB->SetSelected(Node(Name), true);
    }
    Main->MyFileLB->SyncSelection(true);
    Main->MyFileLBChange(Main->MyFileLB, Node("a.bmp"));
    Settle();
    ASSERT_EQ(Main->FrameImageView1->FileName, Pics + "/a.bmp");
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const auto Restore = qScopeGuard([] { SetMessageBoxHook({}); });
    const int Before = int(FakeLibraryLog().size());
    Main->findChild<QAction *>("MenuSendEmail")->trigger();
    const QStringList Log = FakeLibraryLog().mid(Before).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(Log.value(0), "ShowSendEmailSizes 4");
    ASSERT_EQ(Log.value(1), "SendEmailFiles 3");
    const QSize Expected[] = {{32, 24}, {32, 24}, {40, 20}};
    for (int I = 0; I < 3; ++I) {
        ASSERT_TRUE(Log.value(2 + I).startsWith("Attachment ")) << Log.join('\n').toStdString();
        const QString File = AnsiToWide(WideToAnsi(Log[2 + I].mid(11)));
        QImageReader Reader(File);
        EXPECT_EQ(Reader.format(), "jpeg") << File.toStdString();
        EXPECT_EQ(Reader.size(), Expected[I]) << File.toStdString();
    }
    EXPECT_EQ(Said, QStringList{"以下图片未能转换，没有附加到邮件中：\r\ne.tga"});
}

// An address typed into the box goes there on every Enter, also when it was
// typed before (the box completes it from its history); a file's address
// selects the file and shows it in the preview and the status bar.
TEST_F(TMainCommands, TypedAddressesGoThereEveryTime)
{
    Prepare(suFolder);
    QLineEdit *Line = Main->VETComboBox->lineEdit();
    const auto Type = [&](const QString &Address) {
        Line->clear();
        QTest::keyClicks(Line, Address);
        QTest::keyClick(Line, Qt::Key_Return);
        Settle();
    };
    for (int Round = 1; Round <= 3; ++Round) {
        SCOPED_TRACE(Round);
        Browse(Dir.path() + "/empty");
        Type(Pics + "/sub");
        EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics + "/sub");
        EXPECT_EQ(Main->VET->SelectedPath(), Pics + "/sub");
    }
    for (int Round = 1; Round <= 2; ++Round) {
        SCOPED_TRACE(Round);
        Browse(Dir.path() + "/empty");
        Main->ClearPreview();
        Type(Pics + "/b.png");
        EXPECT_EQ(Main->MyFileLB->RootFolder(), Pics);
        EXPECT_EQ(Main->MyFileLB->SelectedPaths(), QStringList{Pics + "/b.png"});
        EXPECT_EQ(Main->FrameImageView1->FileName, Pics + "/b.png");
        EXPECT_EQ(Main->Panel_3->text(), "64x48");
        EXPECT_FALSE(Main->Panel_0->text().isEmpty());
    }
}

// Copy-to, move-to and paste that leave files behind name them.
TEST_F(TMainCommands, FailedCopyToAndPasteNameTheFiles)
{
    QStringList Said;
    SetMessageBoxHook([&](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
        Said << Text;
        return QMessageBox::Ok;
    });
    const QString Into = Dir.path() + "/into";
    QTimer Pick;
    QObject::connect(&Pick, &QTimer::timeout, [&] {
        if (auto *Box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            TypeIntoFileDialog(Box, Into);
            Box->QDialog::accept();
        }
    });
    Pick.start(5);
    const auto Restore = qScopeGuard([] { SetMessageBoxHook({}); });
    for (const auto &[Command, Verb] : {std::pair{"fu1", "复制"}, std::pair{"N129", "移动"}}) {
        SCOPED_TRACE(Command);
        Prepare(suSelection);
        QDir(Into).removeRecursively();
        // A folder where a.bmp should land keeps a.bmp out; b.png goes.
        ASSERT_TRUE(QDir().mkpath(Into + "/a.bmp"));
        Said.clear();
        Main->findChild<QAction *>(Command)->trigger();
        Settle();
        EXPECT_EQ(Said, QStringList{QStringLiteral("有文件未能%1到“%2”！\r\n\r\na.bmp").arg(Verb, Into)})
            << Said.join('|').toStdString();
        EXPECT_TRUE(QFileInfo(Into + "/b.png").isFile());
        EXPECT_TRUE(QFileInfo(Pics + "/a.bmp").isFile());
    }
    Pick.stop();

    // Paste: of two copied files one has gone since.
    Prepare(suFolder);
    auto *Data = new QMimeData;
    Data->setUrls({QUrl::fromLocalFile(Into + "/b.png"), QUrl::fromLocalFile(Into + "/gone.png")});
    QApplication::clipboard()->setMimeData(Data);
    Browse(Dir.path() + "/empty");
    Said.clear();
    Main->MenuPaste->trigger();
    Settle();
    EXPECT_EQ(Said, QStringList{"有文件未能粘贴到“" + Dir.path() + "/empty”！\r\n\r\ngone.png"})
        << Said.join('|').toStdString();
    EXPECT_TRUE(QFileInfo(Dir.path() + "/empty/b.png").isFile());
    QFile::remove(Dir.path() + "/empty/b.png");

    // A disk that fills during the paste: the message gives the reason.
    {
        QFile Big(Into + "/big.raw");
        ASSERT_TRUE(Big.open(QIODevice::WriteOnly));
        Big.write(QByteArray(8192, 'p'));
    }
    auto *BigData = new QMimeData;
    BigData->setUrls({QUrl::fromLocalFile(Into + "/big.raw")});
    QApplication::clipboard()->setMimeData(BigData);
    Said.clear();
    {
        const TFileSizeLimit Full(1024);
        Main->MenuPaste->trigger();
    }
    Settle();
    // The reason and the file the copy stopped at.
    EXPECT_EQ(Said, QStringList{"有文件未能粘贴到“" + Dir.path() + "/empty”：" + FileErrorText(EFBIG) + "：" + Dir.path() +
                                "/empty/big.raw！\r\n\r\nbig.raw"})
        << Said.join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + "/empty/big.raw"));
}

// A right click beside the thumbnails lets go of the selected picture: the
// file menu then offers nothing for it.
TEST_F(TMainCommands, RightClickBesideTheThumbnailsLetsGoOfTheSelection)
{
    Prepare(suPreview);
    QAbstractItemView *List = Main->MyFileLB->ListView();
    const QPoint Empty(List->viewport()->width() - 3, List->viewport()->height() - 3);
    ASSERT_FALSE(List->indexAt(Empty).isValid());
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Empty, List->viewport()->mapToGlobal(Empty));
    QApplication::sendEvent(List->viewport(), &Event);
    Settle();
    QWidget *Popup = QApplication::activePopupWidget();
    ASSERT_NE(Popup, nullptr);
    EXPECT_EQ(Popup->objectName(), "PopupMenuFile");
    EXPECT_TRUE(Main->MyFileLB->SelectedPaths().isEmpty());
    EXPECT_FALSE(Main->NPopImgOpen->isEnabled());
    EXPECT_FALSE(Main->NPopImgDel->isEnabled());
    Popup->close();
}

// The main window lends the program its skin; once it is gone, windows opened
// later (a wait note at shut-down) must not read the skin from it.
TEST_F(OvixStart, MainWindowTakesItsSkinAlongWhenItGoes)
{
    SetSkinData(&Main->bsSD); // as a loaded skin file sets it
    Main.reset();
    EXPECT_EQ(GetSkinData(), nullptr);
}

} // namespace startup_test_main_commands

