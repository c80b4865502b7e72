// Every command of OvixQView's window (popup menu items, banner buttons and
// keys) through the program's own start-up, on a folder of small pictures and
// on a zip archive, plus a check that no command is left without a row.
#include "qview_support.h"

#include "core/mhQuickIni.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/desktop/Wallpaper.h"
#include "platform/forms/TForm.h"
#include "quickview/ImageCC.h"
#include "quickview/uQViewServices.h"
#include "quickview/uViewBanner.h"
#include "quickview/uViewLib.h"
#include "quickview/uViewMain.h"
#include "tests/common/StandInProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace QView;

namespace {

} // namespace

// Records the addresses handed to the web browser.
using QViewUrlCatcher = TOpenerCatcher;

namespace {

// The fake shared-dialogs module as the window loaded it: its records.
void *FakeModule()
{
    return dlopen(OVIX_FAKE_MODULE_DIR "/OvixLib.so", RTLD_NOW | RTLD_NOLOAD);
}
int ModuleCount(const char *Getter)
{
    void *Module = FakeModule();
    if (!Module)
        return -1;
    auto Fn = reinterpret_cast<int32_t (*)()>(dlsym(Module, Getter));
    const int Result = Fn ? Fn() : -2;
    dlclose(Module);
    return Result;
}
int ModuleCall(const char *Setter, int Value)
{
    void *Module = FakeModule();
    if (!Module)
        return -1;
    auto Fn = reinterpret_cast<void (*)(int32_t)>(dlsym(Module, Setter));
    if (Fn)
        Fn(Value);
    dlclose(Module);
    return Fn ? 0 : -2;
}
QString ModuleText(const char *Getter)
{
    void *Module = FakeModule();
    if (!Module)
        return "<not loaded>";
    auto Fn = reinterpret_cast<const char *(*)()>(dlsym(Module, Getter));
    const QString Result = Fn ? QString::fromLocal8Bit(Fn()) : QString();
    dlclose(Module);
    return Result;
}

// A command of the window: a menu item (its object name, or "<menu>/<caption>"
// for the unnamed ones), a banner button, or a key.
struct TRow {
    QString Command;
    // The picture shown at the start, under the test folder.
    QString Start = QStringLiteral("pics/b.png");
    std::function<void()> Prepare;
    std::function<void()> Check;
};

class QViewCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        D = Dir.path() + "/";
        Prog = D + "prog/";
        QDir().mkpath(Prog + "dll");
        QDir().mkpath(Prog + "SkinQ");
        QDir().mkpath(D + "tools");
        // Linked, so that the module loaded once per run is found under its own name.
        QFile::link(OVIX_FAKE_MODULE_DIR "/OvixLib.so", Prog + "dll/OvixLib.so");
        QFile(Prog + "SkinQ/blue.skn").open(QIODevice::WriteOnly);
        QFile Tool(D + "tools/viewer");
        ASSERT_TRUE(Tool.open(QIODevice::WriteOnly));
        Tool.write("#!/bin/sh\n");
        Tool.close();
        qputenv("XDG_DATA_HOME", (D + "data").toUtf8());
        // The folders as main() sets them; the program folder is the test's.
        InitGlobalPaths();
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Prog));
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        TRegistry::SetStoreFolder(D + "registry");
        SetDesktopCommandRunner([this](const QString &Program, const QStringList &Args) {
            Desktop << QStringList{Program} + Args;
            return DesktopAccepts;
        });
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        TForm::SetModalHook([this](TForm &Form) {
            Modal << QString::fromLatin1(Form.metaObject()->className());
            return int(mrCancel);
        });
        InstallQViewServices();
        QuickViewTestStartup();
        // OvixLib's save warning is answered OK.
        LoadOvixLib(QString(), "OvixLib.so");
        ASSERT_EQ(ModuleCall("FakeSetPromptAnswer", 1), 0);
    }
    void TearDown() override
    {
        View.reset();
        TForm::SetModalHook({});
        SetMessageBoxHook({});
        SetDesktopCommandRunner({});
        TRegistry::SetStoreFolder(QString());
        SetFolderText(FolderData.ProgramFolder, AnsiString());
        SetFolderText(FolderData.WindowsFolder, AnsiString());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // A fresh folder of four pictures, the archive, and settings for a quiet window.
    void MakeFiles()
    {
        QDir(D + "pics").removeRecursively();
        QDir(D + "dest").removeRecursively();
        QDir(D + "other").removeRecursively();
        QDir(D + "data/Trash").removeRecursively();
        QDir().mkpath(D + "pics");
        QDir().mkpath(D + "dest");
        QDir().mkpath(D + "other");
        WriteJpeg(D + "pics/a.jpg", 64, 48);
        WritePng(D + "pics/b.png", 64, 48);
        WritePng(D + "pics/c.png", 50, 40);
        WriteJpeg(D + "pics/d.jpg", 64, 48);
        WritePng(D + "other/o.png", 30, 20);
        WritePng(D + "other/z1.png", 64, 48);
        WritePng(D + "other/z2.png", 40, 30);
        WriteZip(D + "pics.zip", {{"z1.png", ReadBytes(D + "other/z1.png")},
                                  {"z2.png", ReadBytes(D + "other/z2.png")},
                                  {"z3.png", ReadBytes(D + "other/o.png")}});
        QFile::remove(Prog + "Ovix.ini");
        QFile Ini(Prog + "Ovix.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Common]\r\nAutoUpdate=0\r\nWheelAct=0\r\nDblAct=2\r\nClickAct=1\r\n"
                  "[Browser]\r\nCycview=0\r\n[WebAlbum]\r\nAddress=http://album.test\r\n[QView]\r\nMaxed=0\r\nWidth=800\r\nHeight=640\r\nSkin4=\r\n"
                  "[ShellOpen]\r\nCount=1\r\nFile1=" +
                  QFile::encodeName(D + "tools/viewer") + "\r\n");
    }

    // The window as main() makes it, opened on Start, the picture loaded.
    void StartWindow(const QString &Start)
    {
        View = std::make_unique<TfmView>();
        InstallQViewWindow(*View);
        View->StartFile = D + Start;
        View->StartEntry = 0;
        View->StartProgram = [this](const QString &Program, const QStringList &Args) {
            Started << QStringList{QFileInfo(Program).fileName()} + Args;
            return true;
        };
        View->AskOpenFile = [this](const QString &Title, const QString &) {
            Asked << Title;
            return Title == QStringLiteral("选择打开程序") ? D + "tools/viewer" : D + "other/o.png";
        };
        View->AskFolder = [this](const QString &Caption, QString &Folder) {
            Asked << Caption;
            Offered << QDir::cleanPath(Folder);
            Folder = D + "dest";
            return true;
        };
        View->AskSaveName = [this](QString &Name, int &Index, int &) {
            Name = D + "dest/saved.png";
            Index = 7;
            return true;
        };
        View->PromptSave = [](int) { return 7; };
        View->OpenStartFile();
        View->show();
        View->FormActivate();
        const int Count = Start.endsWith(".zip") ? 3 : 4;
        ASSERT_TRUE(WaitUntil([&] {
            return View->FileList().size() == Count && View->PictureWidth() > 0 && !View->CurrentFile().isEmpty();
        })) << Start.toStdString();
        Boxes.clear();
        Started.clear();
        Asked.clear();
        Desktop.clear();
        Modal.clear();
    }

    QString Name() const { return QFileInfo(View->CurrentFile()).fileName(); }
    bool Shows(const QString &File) const
    {
        return WaitUntil([&] { return Name() == File && View->PictureWidth() > 0; });
    }
    QString IniText(const char *Section, const char *Key)
    {
        TmhQuickIni Ini(Prog + "Ovix.ini");
        return AnsiToWide(Ini.ReadString(AnsiString(Section), AnsiString(Key), AnsiString("?")));
    }
    static QSize FileSize(const QString &File) { return QImage(File).size(); }

    // Every menu item of both popup menus (their fill-on-opening run first),
    // keyed as in the rows, with the menus above it.
    std::map<QString, std::pair<QAction *, QList<QMenu *>>> MenuItems()
    {
        std::map<QString, std::pair<QAction *, QList<QMenu *>>> Items;
        std::function<void(QMenu *, QList<QMenu *>)> Walk = [&](QMenu *Menu, QList<QMenu *> Path) {
            emit Menu->aboutToShow();
            Path << Menu;
            for (QAction *A : Menu->actions()) {
                if (A->isSeparator())
                    continue;
                if (A->menu()) {
                    Walk(A->menu(), Path);
                    continue;
                }
                const QString Key = A->objectName().isEmpty() ? Menu->objectName() + "/" + A->text() : A->objectName();
                Items[Key] = {A, Path};
            }
        };
        Walk(View->PopMenuAll, {});
        Walk(View->bsSkinPopupMenu1, {});
        return Items;
    }
    // Triggers a command the way the user reaches it.
    void Trigger(const QString &Command)
    {
        if (Command.startsWith("key:")) {
            const QString Text = Command.mid(4);
            const QKeySequence Seq(Text);
            QKeyCombination K = Text == "Plus"    ? QKeyCombination(Qt::Key_Plus)
                                : Text == "Minus" ? QKeyCombination(Qt::Key_Minus)
                                : Seq.isEmpty()   ? QKeyCombination()
                                                  : Seq[0];
            ASSERT_NE(K.key(), Qt::Key_unknown) << Command.toStdString();
            QKeyEvent Press(QEvent::KeyPress, K.key(), K.keyboardModifiers());
            QKeyEvent Release(QEvent::KeyRelease, K.key(), K.keyboardModifiers());
            QCoreApplication::sendEvent(View.get(), &Press);
            if (View)
                QCoreApplication::sendEvent(View.get(), &Release);
            return;
        }
        if (Command.startsWith("click:")) {
            auto *W = View->findChild<QWidget *>(Command.mid(6));
            ASSERT_TRUE(W) << Command.toStdString();
            const QPointF At(W->width() / 2.0, W->height() / 2.0);
            QMouseEvent Press(QEvent::MouseButtonPress, At, W->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, {});
            QMouseEvent Release(QEvent::MouseButtonRelease, At, W->mapToGlobal(At), Qt::LeftButton, {}, {});
            QCoreApplication::sendEvent(W, &Press);
            QCoreApplication::sendEvent(W, &Release);
            return;
        }
        if (auto *B = View->Banner->findChild<QToolButton *>(Command)) {
            ASSERT_TRUE(B->isEnabled()) << Command.toStdString();
            B->click();
            return;
        }
        auto Items = MenuItems();
        const auto It = Items.find(Command);
        ASSERT_NE(It, Items.end()) << Command.toStdString();
        // The menus open from the top, as the user opens them.
        for (QMenu *M : It->second.second)
            emit M->aboutToShow();
        ASSERT_TRUE(It->second.first->isEnabled()) << Command.toStdString();
        It->second.first->trigger();
    }
    void Run(const std::vector<TRow> &Rows)
    {
        for (const TRow &Row : Rows) {
            SCOPED_TRACE(Row.Command.toStdString() + " on " + Row.Start.toStdString());
            MakeFiles();
            StartWindow(Row.Start);
            if (HasFatalFailure())
                return;
            if (Row.Prepare)
                Row.Prepare();
            Trigger(Row.Command);
            Row.Check();
            Commands.insert(Row.Command);
            const QString Extracted = AnsiToWide(FolderText(FolderData.WorkFolder));
            View.reset();
            // The archive folder the window made goes with it, and no late
            // thumbnail makes it again.
            if (Extracted.startsWith(QDir::tempPath() + "/OvixQView-")) {
                EXPECT_FALSE(QFileInfo::exists(Extracted)) << Extracted.toStdString();
            }
        }
    }
    QTemporaryDir Dir;
    QString D, Prog;
    std::unique_ptr<TfmView> View;
    QStringList Boxes, Asked, Modal;
    QStringList Offered;  // the folders the folder picker was opened at
    QList<QStringList> Started, Desktop;
    bool DesktopAccepts = true;
    std::set<QString> Commands;
};

// Save as, then move to: the move takes the saved file and the original stays
// in the list; the saved file is listed where Ovix lists it (names outside
// ASCII after the others).
TEST_F(QViewCommands, SaveAsThenMoveKeepsTheListRight)
{
    MakeFiles();
    StartWindow("pics/a.jpg");
    if (HasFatalFailure())
        return;
    View->AskSaveName = [this](QString &Name, int &Index, int &) {
        Name = D + QStringLiteral("pics/甲.png");
        Index = 7;
        return true;
    };
    View->MenuSaveAsClick();
    ASSERT_TRUE(QFile::exists(D + QStringLiteral("pics/甲.png")));
    const auto Names = [this] {
        QStringList List;
        for (const QString &File : View->FileList())
            List << QFileInfo(File).fileName();
        return List;
    };
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.png", "c.png", "d.jpg", QStringLiteral("甲.png")}));
    EXPECT_EQ(Name(), QStringLiteral("甲.png"));
    View->MenuCopyToClick(1);
    EXPECT_TRUE(QFile::exists(D + QStringLiteral("dest/甲.png")));
    EXPECT_TRUE(QFile::exists(D + "pics/a.jpg"));
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.png", "c.png", "d.jpg"}));
    // Saved elsewhere, then moved: the list and the shown entry stay.
    ASSERT_TRUE(Shows("d.jpg"));
    View->AskSaveName = [this](QString &Name, int &Index, int &) {
        Name = D + QStringLiteral("other/乙.png");
        Index = 7;
        return true;
    };
    View->MenuSaveAsClick();
    EXPECT_EQ(Name(), QStringLiteral("乙.png"));
    View->MenuCopyToClick(1);
    EXPECT_TRUE(QFile::exists(D + QStringLiteral("dest/乙.png")));
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.png", "c.png", "d.jpg"}));
    EXPECT_TRUE(Shows("d.jpg"));
    EXPECT_TRUE(QFile::exists(D + "pics/d.jpg"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

} // namespace

TEST_F(QViewCommands, EveryCommandOnAFolder)
{
    QViewUrlCatcher Urls;
    auto Shown = [this](const char *File) { return [this, File] { EXPECT_TRUE(Shows(File)) << Name().toStdString(); }; };
    auto Opened = [this] {
        EXPECT_TRUE(Shows("o.png"));
        EXPECT_EQ(Asked, QStringList{"打开图片"});
    };
    auto Copied = [this] {
        EXPECT_TRUE(QFile::exists(D + "dest/b.png"));
        EXPECT_TRUE(QFile::exists(D + "pics/b.png"));
        EXPECT_EQ(Asked, QStringList{"选择复制到："});
    };
    auto Moved = [this] {
        EXPECT_TRUE(QFile::exists(D + "dest/b.png"));
        EXPECT_FALSE(QFile::exists(D + "pics/b.png"));
        EXPECT_EQ(View->FileList().size(), 3);
        EXPECT_EQ(Asked, QStringList{"选择移动到："});
    };
    auto Recycled = [this] {
        EXPECT_FALSE(QFile::exists(D + "pics/b.png"));
        EXPECT_EQ(View->FileList().size(), 3);
        EXPECT_TRUE(WaitUntil([this] { return Name() == "c.png"; })) << Name().toStdString();
        EXPECT_TRUE(QDir(D + "data/Trash/files").exists("b.png"));
        EXPECT_FALSE(Boxes.contains(QStringLiteral("删除该文件时出现错误，请以后删除！")));
    };
    auto Deleted = [this] {
        EXPECT_FALSE(QFile::exists(D + "pics/b.png"));
        EXPECT_FALSE(QDir(D + "data/Trash/files").exists("b.png"));
        EXPECT_EQ(View->FileList().size(), 3);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("即将彻底删除图片：%1").arg(D + "pics/b.png"))) << Boxes[0].toStdString();
    };
    double ZoomBefore = 0;
    auto KeepZoom = [this, &ZoomBefore] { ZoomBefore = View->ImageCC1->GetZoom(); };
    auto ZoomedIn = [this, &ZoomBefore] { EXPECT_GT(View->ImageCC1->GetZoom(), ZoomBefore); };
    auto ZoomedOut = [this, &ZoomBefore] { EXPECT_LT(View->ImageCC1->GetZoom(), ZoomBefore); };
    auto FromActualSize = [this] { View->NFitScreenClick(10); };
    auto Style = [this](TImageCCViewStyle S) { return [this, S] { EXPECT_EQ(View->ImageCC1->ViewStyle(), S); }; };
    auto Turned = [this] {
        EXPECT_EQ(QSize(View->PictureWidth(), View->PictureHeight()), QSize(48, 64));
        EXPECT_TRUE(View->Modified());
    };
    auto Flipped = [this] {
        EXPECT_EQ(QSize(View->PictureWidth(), View->PictureHeight()), QSize(64, 48));
        EXPECT_TRUE(View->Modified());
    };
    auto Rotate = [this] { View->NRotate270Click(3); };
    auto Exif = [this] { EXPECT_TRUE(View->PanelProperty->isVisibleTo(View.get())); };
    auto Full = [this] {
        EXPECT_TRUE(View->FullScreen());
        View->LeaveFullScreen();
    };
    auto Closed = [this] { EXPECT_TRUE(WaitUntil([this] { return !View->isVisible(); })); };
    auto Setting = [this](const char *Section, const char *Key, const char *Value) {
        return [this, Section, Key, Value] { EXPECT_EQ(IniText(Section, Key), QString::fromUtf8(Value)); };
    };
    auto Wallpaper = [this] {
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        EXPECT_TRUE(QFile::exists(D + "data/Varnel/OvixWallPaper.bmp"));
        EXPECT_FALSE(Desktop.isEmpty());
    };
    auto NoWallpaper = [this] {
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
        ASSERT_FALSE(Desktop.isEmpty());
        EXPECT_EQ(Desktop[0].value(0), "gsettings");
    };
    auto Program = [this](QStringList Expected) {
        return [this, Expected] { EXPECT_EQ(Started, QList<QStringList>{Expected}); };
    };
    auto Edit = [this] {
        EXPECT_EQ(Started, (QList<QStringList>{QStringList{"Ovix", D + "pics/b.png"}}));
        EXPECT_TRUE(WaitUntil([this] { return !View->isVisible(); }));
    };
    auto Skin = [this](const char *Name) {
        return [this, Name] {
            // An empty value reads as missing: only the chosen name is checked in the file.
            if (*Name) {
                EXPECT_EQ(IniText("QView", "Skin4"), QString::fromUtf8(Name));
            } else {
                EXPECT_NE(IniText("QView", "Skin4"), "blue");
            }
            EXPECT_EQ(View->SkinName, QString::fromUtf8(Name));
        };
    };
    auto SkinBlue = [this] { View->MenuSkinClick("blue"); };
    auto ExternalRun = [this] {
        EXPECT_EQ(Started, (QList<QStringList>{QStringList{"viewer", D + "pics/b.png"}}));
        EXPECT_EQ(View->ExternalPrograms(), QStringList{D + "tools/viewer"});
    };
    const int AboutBefore = std::max(0, ModuleCount("FakeAboutCount"));
    const int SlidesBefore = std::max(0, ModuleCount("FakeSlideShowCount"));

    Run({
        // ---- skins ----
        {"MenuSkins/blue", "pics/b.png", {}, Skin("blue")},
        {"MenuSkins/默认", "pics/b.png", SkinBlue, Skin("")},
        {"MenuSkins2/blue", "pics/b.png", {}, Skin("blue")},
        {"MenuSkins2/默认", "pics/b.png", SkinBlue, Skin("")},
        // ---- file ----
        {"MenuOpen", "pics/b.png", {}, Opened},
        {"MenuOpen2", "pics/b.png", {}, Opened},
        {"BtnOpen", "pics/b.png", {}, Opened},
        {"MenuSave", "pics/b.png", Rotate,
         [this] {
             EXPECT_FALSE(View->Modified());
             EXPECT_EQ(FileSize(D + "pics/b.png"), QSize(48, 64));
         }},
        {"MenuSaveAs", "pics/b.png", {},
         [this] {
             EXPECT_EQ(FileSize(D + "dest/saved.png"), QSize(64, 48));
             EXPECT_EQ(View->CurrentFile(), D + "dest/saved.png");
             // The title keeps the list position and gives the new file's size.
             const QString Size = TfmView::FileSizeText(QFileInfo(D + "dest/saved.png").size());
             EXPECT_TRUE(View->Caption().startsWith("2/4  saved.png  64x48  " + Size + "  "))
                 << View->Caption().toStdString();
         }},
        {"MenuCopyTo", "pics/b.png", {}, Copied},
        {"MenuCopyTo2", "pics/b.png", {}, Copied},
        {"SpeedButton3", "pics/b.png", {}, Copied},
        {"MenuMoveTo", "pics/b.png", {}, Moved},
        {"MenuMoveTo2", "pics/b.png", {}, Moved},
        {"MenuMoveTo", "pics/b.png", Rotate,
         [this] {
             EXPECT_EQ(Boxes, QStringList{"请保存图片后再移动！"});
             EXPECT_TRUE(QFile::exists(D + "pics/b.png"));
         }},
        {"MenuFileDel", "pics/b.png", {}, Recycled},
        {"MenuFileDel2", "pics/b.png", {}, Recycled},
        {"SpeedButton4", "pics/b.png", {}, Recycled},
        {"MenuFileDelDirect", "pics/b.png", {}, Deleted},
        {"MenuFileDelDirect2", "pics/b.png", {}, Deleted},
        // ---- paging ----
        {"MenuFirstPage", "pics/b.png", {}, Shown("a.jpg")},
        {"MenuPreImage", "pics/b.png", {}, Shown("a.jpg")},
        {"MenuNextImage", "pics/b.png", {}, Shown("c.png")},
        {"MenuLastPage", "pics/b.png", {}, Shown("d.jpg")},
        // The banner's arrows and thumbnails, and the side arrows on the picture.
        {"click:lblPrev", "pics/b.png", {}, Shown("a.jpg")},
        {"click:lblNext", "pics/b.png", {}, Shown("c.png")},
        {"click:lblPic2", "pics/b.png", {}, Shown("a.jpg")},
        {"click:lblPic4", "pics/b.png", {}, Shown("c.png")},
        {"click:lblPic5", "pics/b.png", {}, Shown("d.jpg")},
        {"click:ImageLeft", "pics/b.png", {}, Shown("a.jpg")},
        {"click:ImageRight", "pics/b.png", {}, Shown("c.png")},
        // ---- display ----
        {"MenuZoomIn", "pics/b.png", KeepZoom, ZoomedIn},
        {"SpeedButton9", "pics/b.png", KeepZoom, ZoomedIn},
        {"MenuZoomOut", "pics/b.png", KeepZoom, ZoomedOut},
        {"SpeedButton10", "pics/b.png", KeepZoom, ZoomedOut},
        {"MenuFitScreen", "pics/b.png", FromActualSize, Style(ccvsBest)},
        {"SpeedButton11", "pics/b.png", FromActualSize, Style(ccvsBest)},
        {"MenuFitMax", "pics/b.png", {}, Style(ccvsFitScreen)},
        {"SpeedButton12", "pics/b.png", {}, Style(ccvsFitScreen)},
        {"MenuOrigin", "pics/b.png", {}, Style(ccvsPicSize)},
        {"SpeedButton13", "pics/b.png", {}, Style(ccvsPicSize)},
        {"MenuFitW", "pics/b.png", {}, Style(ccvsFitWidth)},
        {"MenuFitH", "pics/b.png", {}, Style(ccvsFitHeight)},
        // ---- turning ----
        {"MenuRotate270", "pics/b.png", {}, Turned},
        {"MenuRotate90", "pics/b.png", {}, Turned},
        {"SpeedButton5", "pics/b.png", {}, Turned},
        {"SpeedButton6", "pics/b.png", {}, Turned},
        {"MenuRotate180", "pics/b.png", {}, Flipped},
        {"MenuRotateH", "pics/b.png", {}, Flipped},
        {"MenuRotateV", "pics/b.png", {}, Flipped},
        // A JPEG file is turned in the file itself.
        {"MenuRotate90", "pics/a.jpg", {},
         [this] {
             EXPECT_EQ(FileSize(D + "pics/a.jpg"), QSize(48, 64));
             EXPECT_FALSE(View->Modified());
         }},
        // ---- panels and window ----
        {"MenuProperty", "pics/b.png", {}, Exif},
        {"MenuProperty2", "pics/b.png", {}, Exif},
        {"MenuFullScreen", "pics/b.png", {}, Full},
        {"MenuFullScreen2", "pics/b.png", {}, Full},
        {"NExit", "pics/b.png", {}, Closed},
        // ---- settings ----
        {"N33/鼠标滚轮切换图片", "pics/b.png", [this] { View->WheelAct = 1; }, Setting("Common", "WheelAct", "0")},
        {"N33/鼠标滚轮缩放图片", "pics/b.png", {}, Setting("Common", "WheelAct", "1")},
        {"N34/鼠标单击放大,松开恢复", "pics/b.png", {},
         [this] {
             EXPECT_EQ(IniText("Common", "ClickAct"), "0");
             EXPECT_EQ(View->ImageCC1->MoveStyle(), ccmsZoomInView);
         }},
        {"N34/鼠标单击不做操作", "pics/b.png", {},
         [this] {
             EXPECT_EQ(IniText("Common", "ClickAct"), "1");
             EXPECT_EQ(View->ImageCC1->MoveStyle(), ccmsScroll);
         }},
        {"N35/鼠标双击退出", "pics/b.png", {}, Setting("Common", "DblAct", "0")},
        {"N35/鼠标双击切换全屏模式", "pics/b.png", {}, Setting("Common", "DblAct", "1")},
        {"N35/鼠标双击不做操作", "pics/b.png", {}, Setting("Common", "DblAct", "2")},
        {"N36/只启动一个速览精灵", "pics/b.png", {}, Setting("Common", "qvNum", "0")},
        {"N36/可启动多个速览精灵", "pics/b.png", {}, Setting("Common", "qvNum", "1")},
        {"MenuCycView", "pics/b.png", {},
         [this] {
             EXPECT_TRUE(View->CyclicBrowse);
             EXPECT_EQ(IniText("Browser", "Cycview"), "1");
         }},
        {"MenuTop", "pics/b.png", {},
         [this] {
             EXPECT_TRUE(View->StayOnTop);
             EXPECT_TRUE(View->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
             EXPECT_TRUE(View->isVisible());
         }},
        {"MenuShowLR", "pics/b.png", {},
         [this] {
             EXPECT_FALSE(View->ViewLR);
             EXPECT_FALSE(View->ImageLeft->isVisible());
         }},
        {"MenuFileAssociation", "pics/b.png", {}, Program({"Ovix", "FA", "1"})},
        {"MenuWallPaperStyle0", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaperStyle1", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaperStyle2", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaperCancel", "pics/b.png", {}, NoWallpaper},
        {"MenuWallPaper2Style0", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaper2Style1", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaper2Style2", "pics/b.png", {}, Wallpaper},
        {"MenuWallPaper2Cancel", "pics/b.png", {}, NoWallpaper},
        // ---- help ----
        {"MenuUpdate", "pics/b.png", {}, Program({"OvixMan", "0"})},
        {"MenuWeb", "pics/b.png", {},
         [&Urls] {
             ASSERT_EQ(Urls.Opened.size(), 1);
             EXPECT_TRUE(Urls.Opened[0].toString().endsWith("/OvixFunc/OvixSoftSign.asp?t=4"))
                 << Urls.Opened[0].toString().toStdString();
             Urls.Opened.clear();
         }},
        {"MenuAbout", "pics/b.png", {},
         [this, AboutBefore] {
             EXPECT_EQ(ModuleCount("FakeAboutCount"), AboutBefore + 1);
             EXPECT_TRUE(Boxes.isEmpty());
         }},
        // ---- the main program and other programs ----
        {"MenuEdit", "pics/b.png", {}, Edit},
        {"SpeedButton8", "pics/b.png", {}, Edit},
        {"SpeedButton7", "pics/b.png", {},
         [this] {
             EXPECT_EQ(Started, (QList<QStringList>{QStringList{"Ovix", D + "pics/"}}));
             EXPECT_TRUE(WaitUntil([this] { return !View->isVisible(); }));
         }},
        {"MenuSelProgram", "pics/b.png", {}, ExternalRun},
        {"MenuProgram", "pics/b.png", {}, ExternalRun},
        {"SpeedButton14", "pics/b.png", {},
         [this, SlidesBefore] {
             EXPECT_EQ(ModuleCount("FakeSlideShowCount"), SlidesBefore + 1);
             EXPECT_TRUE(ModuleText("FakeSlideShowStart").endsWith("pics/b.png"));
         }},
        {"BtnViewMenu", "pics/b.png", {},
         [this] {
             EXPECT_TRUE(View->PopMenuAll->isVisible());
             View->PopMenuAll->hide();
         }},
    });

    // Every enabled, visible item and button has a row, or a reason here.
    const std::map<QString, QString> Excluded = {};
    MakeFiles();
    StartWindow("pics/b.png");
    QStringList Missing;
    for (const auto &[Key, Item] : MenuItems())
        if (Item.first->isEnabled() && Item.first->isVisible() && !Commands.count(Key) && !Excluded.count(Key))
            Missing << Key;
    for (QToolButton *B : View->Banner->findChildren<QToolButton *>())
        if (B->isEnabled() && B->isVisibleTo(View.get()) && !Commands.count(B->objectName()) &&
            !Excluded.count(B->objectName()))
            Missing << B->objectName();
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(' ').toStdString();
}

TEST_F(QViewCommands, ArchiveCommands)
{
    const QString Zip = "pics.zip";
    const QByteArray Original = [this] {
        MakeFiles();
        return ReadBytes(D + "pics.zip");
    }();
    auto Untouched = [this, Original] {
        EXPECT_EQ(ReadBytes(D + "pics.zip"), Original);
        EXPECT_EQ(View->FileList().size(), 3);
    };
    Run({
        {"MenuNextImage", Zip, {}, [this] { EXPECT_TRUE(WaitUntil([this] { return View->CurrentIndex() == 1 && View->PictureWidth() == 40; })); }},
        {"MenuLastPage", Zip, {}, [this] { EXPECT_TRUE(WaitUntil([this] { return View->CurrentIndex() == 2; })); }},
        // Turned in memory only: nothing to save inside an archive.
        {"MenuRotate90", Zip, {},
         [this, Untouched] {
             EXPECT_EQ(QSize(View->PictureWidth(), View->PictureHeight()), QSize(48, 64));
             EXPECT_FALSE(View->Modified());
             Untouched();
         }},
        {"MenuEdit", Zip, {},
         [this] {
             EXPECT_EQ(Boxes, QStringList{"正在浏览压缩文件中图片，无法进行编辑处理！"});
             EXPECT_TRUE(Started.isEmpty());
             EXPECT_TRUE(View->isVisible());
         }},
        {"SpeedButton7", Zip, {},
         [this] {
             EXPECT_EQ(Started, (QList<QStringList>{QStringList{"Ovix", D}}));
             EXPECT_TRUE(WaitUntil([this] { return !View->isVisible(); }));
         }},
        {"MenuCopyTo", Zip, {},
         [this, Untouched] {
             EXPECT_TRUE(QFile::exists(D + "dest/z1.png"));
             Untouched();
         }},
        {"MenuMoveTo", Zip, {},
         [this, Untouched] {
             EXPECT_TRUE(QDir(D + "dest").isEmpty());
             Untouched();
         }},
        {"MenuProgram", Zip, {}, [this] { EXPECT_TRUE(Started.isEmpty()); }},
        {"MenuFileDelDirect", Zip, {},
         [this, Untouched] {
             EXPECT_EQ(Boxes, QStringList{"正在浏览压缩文件中图片，无法删除！"});
             Untouched();
         }},
    });
}

// After the slideshow (left with Esc) the viewer shows the picture the show
// showed last; a show that reports none leaves it where it was.
TEST_F(QViewCommands, SlideShowLeavesTheViewerOnItsLastPicture)
{
    MakeFiles();
    StartWindow("pics/b.png");
    ASSERT_FALSE(HasFatalFailure());
    void *Module = FakeModule();
    ASSERT_NE(Module, nullptr);
    auto SetLast = reinterpret_cast<void (*)(const char *)>(dlsym(Module, "FakeSetSlideShowLast"));
    ASSERT_NE(SetLast, nullptr);
    for (const auto &[Last, Shown] : {std::pair{D + "pics/d.jpg", QStringLiteral("d.jpg")},
                                      {QString(), QStringLiteral("d.jpg")},
                                      {D + "other/o.png", QStringLiteral("d.jpg")},
                                      {D + "pics/a.jpg", QStringLiteral("a.jpg")}}) {
        SCOPED_TRACE(Last.toStdString());
        SetLast(WideToAnsiPath(Last).c_str());
        Trigger("SpeedButton14");
        EXPECT_TRUE(Shows(Shown)) << Name().toStdString();
    }
    SetLast("");
    dlclose(Module);
}

// A picture copied out of an archive is offered the folder last chosen, else
// the archive's own folder; never the folder it was unpacked to.
TEST_F(QViewCommands, CopyOutOfAnArchiveOffersTheUsersFolder)
{
    MakeFiles();
    auto LastChosen = [this](const QString &Folder) {
        QFile Ini(Prog + "Ovix2.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[SelPath]\r\nLastSel=" + QFile::encodeName(Folder) + "\r\n");
    };
    QFile::remove(Prog + "Ovix2.ini");
    StartWindow("pics.zip");
    ASSERT_FALSE(HasFatalFailure());
    const QString Zips = QDir::cleanPath(D);
    for (const auto &[Last, Expected] : {std::pair{QString(), Zips}, {D + "other", D + "other"}, {D + "gone", Zips}}) {
        SCOPED_TRACE(Last.toStdString());
        if (!Last.isEmpty())
            LastChosen(Last);
        QFile::remove(D + "dest/z1.png");
        Offered.clear();
        Trigger("MenuCopyTo");
        EXPECT_EQ(Offered, QStringList{QDir::cleanPath(Expected)});
        EXPECT_EQ(ReadBytes(D + "dest/z1.png"), ReadBytes(D + "other/z1.png"));
    }
}

// A wallpaper written but not applied says that the desktop did not take it,
// and where the picture was saved; never that the copy failed.
// The folder chooser of 复制到 and 移动到 opens showing the picture's folder;
// a folder typed over it with the keys and entered at once is the target,
// and a typed folder that is not there is said, the chooser staying up.
TEST_F(QViewCommands, TypedFolderIsTheCopyAndMoveTarget)
{
    // Types Text into the chooser once it shows, then Enter; Then runs with
    // the chooser still up afterwards, or nullptr.
    auto Choose = [](const QString &Text, std::function<void(QFileDialog *)> Then) {
        auto *Poll = new QTimer;
        QObject::connect(Poll, &QTimer::timeout, [Poll, Text, Then] {
            auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!Dialog)
                return;
            Poll->stop();
            Poll->deleteLater();
            auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(Edit, nullptr);
            EXPECT_EQ(Edit->text(), QStringLiteral("pics"));
            // The name shows selected, as the chooser opens; the keys replace it.
            Edit->setFocus();
            Edit->selectAll();
            QTest::keyClicks(Edit, Text);
            QTest::keyClick(Edit, Qt::Key_Return);
            auto *Still = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            Then(Still);
            if (Still && Still->isVisible())
                Still->reject();
        });
        Poll->start(10);
    };
    const struct {
        const char *Command, *Typed, *Name;
        bool Move;
    } Rows[] = {{"MenuCopyTo", "pics/sub", "b.png", false}, {"MenuMoveTo", "/pics/sub", "b.png", true}};
    for (const auto &R : Rows) {
        SCOPED_TRACE(R.Command);
        MakeFiles();
        QDir().mkpath(D + "pics/sub");
        const QByteArray Before = ReadBytes(D + "pics/b.png");
        StartWindow("pics/b.png");
        // The real chooser, opening at the picture's folder.
        View->AskFolder = {};
        QFile::remove(Prog + "Ovix2.ini");
        // Relative to the folder shown (the test folder), or whole.
        const QString Typed = R.Typed[0] == '/' ? D.chopped(1) + R.Typed : QString::fromLatin1(R.Typed);
        bool Closed = false;
        Choose(Typed, [&Closed](QFileDialog *Still) { Closed = !Still; });
        Trigger(R.Command);
        EXPECT_TRUE(Closed);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
        EXPECT_EQ(ReadBytes(D + "pics/sub/b.png"), Before);
        EXPECT_EQ(QFileInfo::exists(D + "pics/b.png"), !R.Move);
    }

    MakeFiles();
    StartWindow("pics/b.png");
    View->AskFolder = {};
    QFile::remove(Prog + "Ovix2.ini");
    bool StayedUp = false;
    Choose(D + "pics/none", [&StayedUp](QFileDialog *Still) { StayedUp = Still != nullptr; });
    Trigger("MenuMoveTo");
    EXPECT_TRUE(StayedUp);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("文件夹“%1”不存在，请重新输入或选择文件夹。").arg(D + "pics/none")});
    EXPECT_TRUE(QFileInfo::exists(D + "pics/b.png"));
    EXPECT_FALSE(QFileInfo::exists(D + "pics/none"));
}

TEST_F(QViewCommands, AWallpaperTheDesktopDidNotApplyIsSaidSo)
{
    const QString File = D + "data/Varnel/OvixWallPaper.bmp";
    struct Case {
        const char *Desktop;
        bool Accepts;
        const char *Said;
    };
    for (const Case &c : {Case{"XFCE", true, "当前桌面不支持设置壁纸（只支持 GNOME 和 KDE Plasma），壁纸图片已保存为：\r\n"},
                          Case{"GNOME", false, "桌面没有接受壁纸设置，壁纸图片已保存为：\r\n"}}) {
        SCOPED_TRACE(c.Desktop);
        MakeFiles();
        QFile::remove(File);
        StartWindow("pics/b.png");
        ASSERT_FALSE(HasFatalFailure());
        qputenv("XDG_CURRENT_DESKTOP", c.Desktop);
        DesktopAccepts = c.Accepts;
        Trigger("MenuWallPaperStyle2");
        EXPECT_EQ(Boxes, QStringList{QString::fromUtf8(c.Said) + File});
        EXPECT_EQ(FileSize(File).isEmpty(), false);
        View.reset();
    }
}

// Boxes carry the window's name, as the desktop shows it with the title.
TEST_F(QViewCommands, BoxesAreCaptionedWithTheViewerName)
{
    MakeFiles();
    StartWindow("pics.zip");
    ASSERT_FALSE(HasFatalFailure());
    SetMessageBoxHook({});
    QString Caption, Text;
    QTimer::singleShot(0, [&] {
        if (auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            Caption = Box->windowTitle();
            Text = Box->text();
            Box->done(QMessageBox::Ok);
        }
    });
    Trigger("MenuEdit");
    EXPECT_EQ(Text, QStringLiteral("正在浏览压缩文件中图片，无法进行编辑处理！"));
    EXPECT_EQ(Caption, QStringLiteral("Ovix速览精灵"));
}

TEST_F(QViewCommands, Keys)
{
    auto Shown = [this](const char *File) { return [this, File] { EXPECT_TRUE(Shows(File)) << Name().toStdString(); }; };
    auto Closed = [this] { EXPECT_TRUE(WaitUntil([this] { return !View->isVisible(); })); };
    auto Style = [this](TImageCCViewStyle S) { return [this, S] { EXPECT_EQ(View->ImageCC1->ViewStyle(), S); }; };
    double ZoomBefore = 0;
    auto KeepZoom = [this, &ZoomBefore] { ZoomBefore = View->ImageCC1->GetZoom(); };
    auto Turned = [this] { EXPECT_EQ(QSize(View->PictureWidth(), View->PictureHeight()), QSize(48, 64)); };
    auto Modified = [this] { EXPECT_TRUE(View->Modified()); };
    auto Rotate = [this] { View->NRotate270Click(3); };
    Run({
        {"key:PgDown", "pics/b.png", {}, Shown("c.png")},
        {"key:Ctrl+PgDown", "pics/b.png", {}, Shown("c.png")},
        {"key:Space", "pics/b.png", {}, Shown("c.png")},
        {"key:PgUp", "pics/b.png", {}, Shown("a.jpg")},
        {"key:Backspace", "pics/b.png", {}, Shown("a.jpg")},
        {"key:Home", "pics/b.png", {}, Shown("a.jpg")},
        {"key:End", "pics/b.png", {}, Shown("d.jpg")},
        {"key:Right", "pics/b.png", {}, Shown("c.png")},
        {"key:Down", "pics/b.png", {}, Shown("c.png")},
        {"key:Left", "pics/b.png", {}, Shown("a.jpg")},
        {"key:Up", "pics/b.png", {}, Shown("a.jpg")},
        {"key:Return", "pics/b.png", {}, [this] { EXPECT_TRUE(Shows("o.png")); }},
        {"key:Ctrl+O", "pics/b.png", {}, [this] { EXPECT_TRUE(Shows("o.png")); }},
        {"key:Ctrl+F", "pics/b.png", {}, [this] { EXPECT_TRUE(View->FullScreen()); }},
        {"key:Esc", "pics/b.png", [this] { View->MenuFullScreenClick(); },
         [this] {
             EXPECT_FALSE(View->FullScreen());
             EXPECT_TRUE(View->isVisible());
         }},
        {"key:Esc", "pics/b.png", {}, Closed},
        {"key:Q", "pics/b.png", {}, Closed},
        {"key:Shift+Q", "pics/b.png", {}, Closed},
        {"key:F9", "pics/b.png", {}, [this] { EXPECT_TRUE(View->PanelProperty->isVisibleTo(View.get())); }},
        {"key:Del", "pics/b.png", {}, [this] { EXPECT_TRUE(WaitUntil([this] { return !QFile::exists(D + "pics/b.png") && View->FileList().size() == 3; })); }},
        {"key:Shift+Del", "pics/b.png", {},
         [this] {
             EXPECT_FALSE(QFile::exists(D + "pics/b.png"));
             EXPECT_EQ(Boxes.size(), 1);
         }},
        {"key:Ctrl+Alt+C", "pics/b.png", {}, [this] { EXPECT_TRUE(QFile::exists(D + "dest/b.png") && QFile::exists(D + "pics/b.png")); }},
        {"key:Ctrl+Alt+M", "pics/b.png", {}, [this] { EXPECT_TRUE(QFile::exists(D + "dest/b.png") && !QFile::exists(D + "pics/b.png")); }},
        {"key:Ctrl+S", "pics/b.png", Rotate, [this] { EXPECT_EQ(FileSize(D + "pics/b.png"), QSize(48, 64)); }},
        {"key:Ctrl+Alt+S", "pics/b.png", {}, [this] { EXPECT_TRUE(QFile::exists(D + "dest/saved.png")); }},
        {"key:Ctrl+U", "pics/b.png", {}, [this] { EXPECT_EQ(Started, (QList<QStringList>{QStringList{"OvixMan", "0"}})); }},
        {"key:Plus", "pics/b.png", KeepZoom, [this, &ZoomBefore] { EXPECT_GT(View->ImageCC1->GetZoom(), ZoomBefore); }},
        {"key:Minus", "pics/b.png", KeepZoom, [this, &ZoomBefore] { EXPECT_LT(View->ImageCC1->GetZoom(), ZoomBefore); }},
        {"key:Ctrl+/", "pics/b.png", {}, Style(ccvsPicSize)},
        {"key:Shift+\\", "pics/b.png", {}, Style(ccvsPicSize)},
        {"key:\\", "pics/b.png", [this] { View->NFitScreenClick(10); }, Style(ccvsBest)},
        {"key:Alt+Right", "pics/b.png", {}, Style(ccvsFitWidth)},
        {"key:Alt+Down", "pics/b.png", {}, Style(ccvsFitHeight)},
        {"key:Shift+1", "pics/b.png", {}, [=] { Turned(); Modified(); }},
        {"key:Shift+2", "pics/b.png", {}, [=] { Turned(); Modified(); }},
        {"key:Shift+3", "pics/b.png", {}, Modified},
        {"key:Shift+4", "pics/b.png", {}, Modified},
        {"key:Shift+5", "pics/b.png", {}, Modified},
        // Keys without a command do nothing.
        {"key:F2", "pics/b.png", {},
         [this] {
             EXPECT_EQ(Name(), "b.png");
             EXPECT_TRUE(View->isVisible());
             EXPECT_FALSE(View->Modified());
         }},
    });
}


// `OvixQView missing.jpg` beside a running viewer: the running one stays the
// only viewer and is handed nothing; the start only says why.
TEST(QViewStart, ANameThatCannotOpenOpensNoSecondViewer)
{
    QTemporaryDir Dir, Runtime;
    const QByteArray OldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
    const QString Missing = Dir.path() + "/missing.jpg";
    const TQViewStart Gone = QViewStartRequest({Missing}, QFile::encodeName(Missing));
    EXPECT_TRUE(Gone.File.isEmpty());
    EXPECT_EQ(Gone.Refused, QStringLiteral("无法打开：") + Missing + QStringLiteral("\r\n文件不存在。"));
    // Alone, the viewer opens empty and says why.
    EXPECT_EQ(HandOverToRunningViewer(Gone), TQViewHandOver::OwnWindow);

    TLocalMessageServer Running;
    QList<QByteArray> Got;
    Running.OnMessage = [&Got](const QByteArray &Text) {
        Got << Text;
        return 1;
    };
    ASSERT_TRUE(Running.Listen(ViewWindowClass));
    EXPECT_EQ(HandOverToRunningViewer(Gone), TQViewHandOver::SayWhy);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Got.isEmpty());
    Running.Close();
    FolderData.ProgramFolder[0] = 0;
    qputenv("XDG_RUNTIME_DIR", OldRuntime);
}
