// Message boxes and the folder picker, answered without blocking.
#include "core/ui/uZyBrowseFolder.h"
#include "core/ui/uZyMsgBox.h"

#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/forms/CaptionWidth.h"
#include "platform/forms/TForm.h"
#include "tests/core/dialog_support.h"

#include "tests/common/FileDialogPick.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>


TEST(MsgBox, HookAnswersEveryBox)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("a.jpg"));
    {
        HookScope Hook(QMessageBox::Ok);
        ShowInfoBox(QStringLiteral("完成"));
        ShowNoticeBox(QStringLiteral("通知"));
        EXPECT_EQ(ConfirmOkCancel(QStringLiteral("继续？")), QMessageBox::Ok);
        EXPECT_TRUE(ConfirmOverwrite(File)); // no file: nothing asked
        ASSERT_EQ(Hook.Asked.size(), 3u);
        EXPECT_EQ(Hook.Asked[0].Icon, QMessageBox::Information);
        EXPECT_EQ(Hook.Asked[0].Buttons, QMessageBox::Ok);
        EXPECT_EQ(Hook.Asked[1].Text, QStringLiteral("通知"));
        EXPECT_EQ(Hook.Asked[2].Icon, QMessageBox::Question);
        EXPECT_EQ(Hook.Asked[2].Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    {
        HookScope Hook(QMessageBox::Cancel);
        EXPECT_FALSE(ConfirmOverwrite(File));
        ASSERT_EQ(Hook.Asked.size(), 1u);
        EXPECT_EQ(Hook.Asked[0].Text, QStringLiteral("该文件已存在，请确定是否覆盖？\r\n") + File);
    }
    {
        HookScope Hook(QMessageBox::No);
        EXPECT_EQ(ConfirmYesNo(QStringLiteral("是否？")), QMessageBox::No);
        EXPECT_EQ(Hook.Asked[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        // The file operations of the core library ask through the same boxes.
        EXPECT_FALSE(ShellDeleteFile(File, false));
        EXPECT_EQ(Hook.Asked.size(), 2u);
        EXPECT_TRUE(QFileInfo::exists(File));
    }
}

TEST(MsgBox, RealBoxIsModalAndCaptioned)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ovix彩图坊"));
    QString Caption, Text;
    WhenModal([&](QWidget *W) {
        auto *Box = qobject_cast<QMessageBox *>(W);
        ASSERT_NE(Box, nullptr);
        Caption = Box->windowTitle();
        Text = Box->text();
        Box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(ConfirmOkCancel(QStringLiteral("真的吗？")), QMessageBox::Cancel);
    EXPECT_EQ(Text, QStringLiteral("真的吗？"));
    EXPECT_TRUE(Caption.startsWith(QStringLiteral("Ovix彩图坊")) || Caption.contains(QStringLiteral("Ovix彩图坊")));
}

// A short text does not make a box too narrow for its caption in the title bar.
TEST(MsgBox, RealBoxIsWideEnoughForItsCaption)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ovix彩图坊 图片浏览与编辑"));
    int Width = 0, Needed = 0;
    WhenModal([&](QWidget *W) {
        Width = W->width();
        Needed = CaptionWidth(W);
        static_cast<QMessageBox *>(W)->button(QMessageBox::Ok)->click();
    });
    ShowInfoBox(QStringLiteral("好"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ovix彩图坊"));
    EXPECT_GT(Needed, 140);
    EXPECT_GE(Width, Needed);
}

TEST(BrowseFolder, MoveRectIntoScreen)
{
    const QSize Screen(1000, 800);
    struct Case {
        QRect In, Out;
    };
    const Case Cases[] = {
        {QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
        {QRect(900, 750, 200, 100), QRect(800, 700, 200, 100)},
        {QRect(-50, -10, 200, 100), QRect(0, 0, 200, 100)},
        {QRect(300, 300, 1200, 900), QRect(0, 0, 1200, 900)}, // larger than the screen
    };
    for (const Case &C : Cases)
        EXPECT_EQ(MoveRectIntoScreen(C.In, Screen), C.Out);
}

TEST(BrowseFolder, SelectFolderRemembersTheChoice)
{
    QTemporaryDir Dir;
    const TWindowFolder Saved = FolderData;
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path()) + "/");
    const QString Pick = Dir.filePath(QStringLiteral("选中"));
    QDir().mkpath(Pick);
    const QString Ini = Dir.filePath(QStringLiteral("Ovix2.ini"));

    // Cancelled: nothing changes.
    QString Folder = QStringLiteral("unchanged");
    QString StartDir;
    WhenModal([&](QWidget *W) {
        auto *Box = qobject_cast<QFileDialog *>(W);
        ASSERT_NE(Box, nullptr);
        StartDir = Box->directory().absolutePath();
        Box->reject();
    });
    EXPECT_FALSE(SelectFolder(QString(), QStringLiteral("选择"), Folder));
    EXPECT_EQ(Folder, QStringLiteral("unchanged"));
    EXPECT_FALSE(QFileInfo::exists(Ini));
    // No start folder and nothing remembered: the desktop (or home without one).
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(StartDir, QDir(QFileInfo(Desktop).isDir() ? Desktop : QDir::homePath()).absolutePath());

    // Chosen: the folder comes back and is remembered.
    QString Title;
    WhenModal([&](QWidget *W) {
        auto *Box = qobject_cast<QFileDialog *>(W);
        ASSERT_NE(Box, nullptr);
        Title = Box->windowTitle();
        TypeIntoFileDialog(Box, Pick);
        static_cast<QDialog *>(Box)->accept();
    });
    EXPECT_TRUE(SelectFolder(QString(), QStringLiteral("选择复制到："), Folder));
    EXPECT_EQ(QDir(Folder).canonicalPath(), QDir(Pick).canonicalPath());
    EXPECT_EQ(Title, QStringLiteral("选择复制到："));
    {
        TmhQuickIni Read(Ini);
        EXPECT_EQ(AnsiToWide(Read.ReadString("SelPath", "LastSel", "")), Folder);
    }

    // The next call opens at the remembered folder, selected.
    QString Selected;
    WhenModal([&](QWidget *W) {
        auto *Box = qobject_cast<QFileDialog *>(W);
        ASSERT_NE(Box, nullptr);
        Selected = Box->selectedFiles().value(0);
        Box->reject();
    });
    EXPECT_FALSE(SelectFolder(QString(), QStringLiteral("选择"), Folder));
    EXPECT_EQ(QDir(Selected).canonicalPath(), QDir(Pick).canonicalPath());
    FolderData = Saved;
}
