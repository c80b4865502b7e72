// The main window's left panel (hidden, flown out, shown), the settings menu
// under "设置", the messenger share of the preview and the gift button.
#include "browser/uFileAssociation.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "browser_support.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/graphics/Graphic.h"
#include "pictures/gif/GifPicture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct LayoutFixture : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfmMain> Main;
    QStringList Boxes;
    void SetUp() override
    {
        RegisterGifPicture();
        TRegistry::SetStoreFolder(Dir.path() + "/registry");
        SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
        SetFolderText(FolderData.DocumentsFolder, WideToAnsiPath(Dir.path() + "/docs"));
        QDir().mkpath(Dir.path() + "/docs");
        OvixConfig = TOvixConfig();
        OvixConfig.PanelLeftWidth = 260;
        BrowseOptions = TBrowseOptions();
        BrowseOptions.LeftDir = true;
        SetMessageBoxHook([this](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        });
        Main = std::make_unique<TfmMain>();
        Main->FormCreate();
    }
    void TearDown() override
    {
        Main.reset();
        SetMessageBoxHook({});
        TRegistry::SetStoreFolder(QString());
        for (auto *Field : {FolderData.ProgramFolder, FolderData.DocumentsFolder})
            Field[0] = 0;
    }
    // The window on screen at a fixed size, laid out.
    void ShowWindow()
    {
        Main->setWindowState(Qt::WindowNoState);
        Main->setGeometry(0, 0, 1000, 700);
        Main->show();
        QApplication::processEvents();
    }
    bool Docked() const { return Main->PanelLeft->parentWidget() == Main->bsSkinSplitter1; }
};

} // namespace

// A start on a picture can end in the view window without the main window ever
// showing: its panel sizes are then the ones it was given, not those of a
// window that was never laid out.
TEST_F(LayoutFixture, PanelSizesOfAWindowNeverShownAreKept)
{
    OvixConfig.PreviewHeight = 230;
    Main->ApplyLayoutSettings();
    TMainWindowState State = Main->CurrentWindowState();
    EXPECT_EQ(State.LeftPanelWidth, 260);
    EXPECT_EQ(State.PreviewHeight, 230);

    ShowWindow();
    Main->hide();
    State = Main->CurrentWindowState();
    EXPECT_EQ(State.LeftPanelWidth, Main->PanelLeft->width());
    EXPECT_EQ(State.PreviewHeight, Main->PanelView->height());
    EXPECT_GT(State.PreviewHeight, 50);
}

TEST_F(LayoutFixture, HiddenLeftPanelFliesOutOverTheListAndHidesAgain)
{
    ShowWindow();
    const int W = Main->PanelLeft->width();
    ASSERT_GT(W, 100);
    const QRect Tab = Main->bsSkinPanel2->geometry();
    EXPECT_EQ(Tab.x(), Main->bsSkinSplitter1->x() + W - 21);
    EXPECT_EQ(Main->bsSkinPanel2->text(), "X");

    // Hidden from the close tab: width 0, the width kept for the settings.
    Main->bsSkinPanel2->click();
    QApplication::processEvents();
    EXPECT_FALSE(BrowseOptions.LeftDir);
    EXPECT_EQ(GetTag(Main->bsSkinSplitter1), 1);
    EXPECT_EQ(Main->PanelLeft->width(), 0);
    EXPECT_EQ(OvixConfig.PanelLeftWidth, W);
    EXPECT_EQ(Main->CurrentWindowState().LeftPanelWidth, W);
    EXPECT_EQ(Main->bsSkinPanel2->text(), ">>");
    EXPECT_EQ(Main->bsSkinPanel2->toolTip(), "显示左侧文件夹");

    // The splitter's strip refuses a drag and flies the panel out over the list.
    QSplitterHandle *Strip = Main->bsSkinSplitter1->handle(Main->bsSkinSplitter1->indexOf(Main->MyFileLB));
    ASSERT_NE(Strip, nullptr);
    EXPECT_TRUE(Strip->isVisible());
    QEvent Enter(QEvent::Enter);
    QApplication::sendEvent(Strip, &Enter);
    ASSERT_TRUE(Main->LeftPanelFlownOut());
    EXPECT_FALSE(Docked());
    EXPECT_EQ(Main->PanelLeft->geometry(),
              QRect(Main->bsSkinSplitter1->pos(), QSize(W, Main->bsSkinSplitter1->height())));
    EXPECT_EQ(Main->MyFileLB->width(), Main->bsSkinSplitter1->width());
    EXPECT_EQ(GetTag(Main->bsSkinSplitter1), 1);

    // Into the list: hidden again.
    QApplication::sendEvent(Main->MyFileLB, &Enter);
    EXPECT_FALSE(Main->LeftPanelFlownOut());
    EXPECT_TRUE(Docked());
    QApplication::processEvents();
    EXPECT_EQ(Main->PanelLeft->width(), 0);

    // Shown from the menu while flown out: back in the splitter at its width.
    QApplication::sendEvent(Strip, &Enter);
    ASSERT_TRUE(Main->LeftPanelFlownOut());
    Main->MenuLeftDir->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(BrowseOptions.LeftDir);
    EXPECT_TRUE(Docked());
    EXPECT_EQ(GetTag(Main->bsSkinSplitter1), 0);
    EXPECT_EQ(Main->PanelLeft->width(), W);
    EXPECT_EQ(Main->bsSkinPanel2->toolTip(), "关闭左侧文件夹");
    // A shown panel does not fly.
    QApplication::sendEvent(Strip, &Enter);
    EXPECT_FALSE(Main->LeftPanelFlownOut());
}

TEST_F(LayoutFixture, MenuBarLetsGoWhileTheWindowIsHidden)
{
    ShowWindow();
    EXPECT_TRUE(Main->menuBar()->isEnabled());
    Main->hide();
    EXPECT_FALSE(Main->menuBar()->isEnabled());
    Main->show();
    EXPECT_TRUE(Main->menuBar()->isEnabled());
}

TEST_F(LayoutFixture, SettingsMenuChecksItsItemsAndSetsAssociations)
{
    QDir().mkpath(Dir.path() + "/SkinQ");
    WriteFile(Dir.path() + "/SkinQ/b.skn", "[OvixSkin]\n[Style]\nQWidget { }\n");
    WriteFile(Dir.path() + "/SkinQ/A.skn", "[OvixSkin]\n[Style]\nQWidget { }\n");
    QStringList Asked;
    Main->PictureTypesOwner = [&](const QString &Extensions) {
        Asked << Extensions;
        return Extensions == ".jpg" ? 1 : 0;
    };
    struct Call {
        QString Program;
        bool Raw, Associate;
    };
    QList<Call> Calls;
    Main->AssociatePictureTypes = [&](const QString &Program, bool Raw, bool Associate) {
        Calls << Call{Program, Raw, Associate};
    };
    emit Main->PopupMenu2->aboutToShow();
    EXPECT_EQ(Asked, (QStringList{".jpg", ".raw"}));
    EXPECT_TRUE(Main->Ovix1->isChecked());
    EXPECT_FALSE(Main->NFileAssByView->isChecked());
    EXPECT_FALSE(Main->NRawByOvix->isChecked());
    EXPECT_TRUE(Main->NRawByView->isChecked());
    EXPECT_EQ(Main->EXIF1->isChecked(), !Main->PanelProperty->isHidden());
    EXPECT_EQ(Main->N7->isChecked(), BrowseOptions.LeftDir);
    QStringList Skins;
    for (QAction *A : Main->NSkins->actions())
        Skins << (A->isSeparator() ? "-" : A->text());
    EXPECT_EQ(Skins, (QStringList{"获取皮肤", "默认皮肤", "-", "A", "b"}));
    EXPECT_TRUE(Main->NDefSkin->isChecked());

    // A checked item removes the association, an unchecked one sets it.
    struct Case {
        QAction *Item;
        QString Program;
        bool Raw, Associate;
        QString Box;
    };
    const Case Cases[] = {
        {Main->Ovix1, RunningProgramFile(), false, false, "已取消Ovix作为查看常用图片格式的默认软件！"},
        {Main->NFileAssByView, QViewProgramFile(), false, true, "已设置Ovix速览精灵作为查看常用图片格式的默认软件！"},
        {Main->NRawByOvix, RunningProgramFile(), true, true, "已设置Ovix作为查看RAW格式的默认软件！"},
        {Main->NRawByView, QViewProgramFile(), true, false, "已取消Ovix速览精灵作为查看RAW格式的默认软件！"},
    };
    for (const Case &C : Cases) {
        Calls.clear();
        Boxes.clear();
        emit Main->PopupMenu2->aboutToShow();
        C.Item->trigger();
        ASSERT_EQ(Calls.size(), 1) << C.Box.toStdString();
        EXPECT_EQ(Calls[0].Program, C.Program);
        EXPECT_EQ(Calls[0].Raw, C.Raw);
        EXPECT_EQ(Calls[0].Associate, C.Associate);
        EXPECT_EQ(Boxes, QStringList{C.Box});
    }

    // The panel items act as their menu counterparts.
    const bool Property = !Main->PanelProperty->isHidden();
    Main->EXIF1->trigger();
    EXPECT_EQ(!Main->PanelProperty->isHidden(), !Property);
    Main->N7->trigger();
    EXPECT_FALSE(BrowseOptions.LeftDir);
    EXPECT_EQ(GetTag(Main->bsSkinSplitter1), 1);
}

TEST_F(LayoutFixture, ShareSendsTheStillOrTheAnimationOfThePreview)
{
    // A share leaves the written picture on the clipboard and says so.
    const QString Said = QStringLiteral("已复制到QQ，到QQ对话框中按 Ctrl+V 就可以发送啦！");
    const auto Shared = [&] { return Boxes.count(Said); };
    const auto SharedFile = [] { return QGuiApplication::clipboard()->mimeData()->urls().value(0).toLocalFile(); };
    // Nothing previewed: nothing shared.
    Main->QQ1->trigger();
    EXPECT_EQ(Shared(), 0);

    QImage Still(40, 30, QImage::Format_RGB32);
    Still.fill(Qt::red);
    ASSERT_TRUE(Still.save(Dir.path() + "/still.png"));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Dir.path() + "/still.png"));
    ASSERT_EQ(Main->FrameImageView1->FrameCount, 1);
    Main->ImgQQ->trigger();
    ASSERT_EQ(Shared(), 1);
    EXPECT_TRUE(SharedFile().endsWith("p2qq.jpg")) << SharedFile().toStdString();
    EXPECT_EQ(QImage(SharedFile()).size(), QSize(40, 30));

    // Two frames of 1 x 1.
    QByteArray Gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    const QByteArray Frame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    WriteFile(Dir.path() + "/moving.gif", Gif + Frame + Frame + QByteArray(1, '\x3b'));
    ASSERT_TRUE(Main->FrameImageView1->ShowFile(Dir.path() + "/moving.gif"));
    ASSERT_GE(Main->FrameImageView1->FrameCount, 2);
    Main->CopyToQQ->trigger();
    ASSERT_EQ(Shared(), 2);
    EXPECT_TRUE(SharedFile().endsWith("p2qq.gif")) << SharedFile().toStdString();
    QImageReader Animation(SharedFile());
    EXPECT_EQ(Animation.size(), QSize(1, 1));
    EXPECT_GE(Animation.imageCount(), 2);

    // A file that is not a picture is not shared.
    WriteFile(Dir.path() + "/notes.txt", "text");
    Main->FrameImageView1->FileName = Dir.path() + "/notes.txt";
    Main->QQ2->trigger();
    EXPECT_EQ(Shared(), 2);
}

TEST_F(LayoutFixture, GiftButtonFollowsTheWorkersVerdict)
{
    ShowWindow();
    EXPECT_FALSE(Main->BtnGift->isVisible());
    Main->SetGiftButtonVisible(true);
    EXPECT_TRUE(Main->BtnGift->isVisible());
    EXPECT_TRUE(Main->GiftButtonVisible());
    Main->SetGiftButtonVisible(false);
    EXPECT_FALSE(Main->BtnGift->isVisible());
    EXPECT_FALSE(Main->tBtnOem->isVisible());
}
