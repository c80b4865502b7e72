// The print commands of the main window and the view window reach the print
// windows through the program's own start-up wiring.
#include "batch/ui/uCreatePDF.h"
#include "batch/ui/uPrintOutput.h"
#include "batch/ui/uPrintPreview.h"
#include "browser/uMain.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "platform/print/Printer.h"
#include "viewer/uView.h"
#include "viewer/uViewInstall.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs Command and closes the first modal window it opens; its object name.
QString ModalOpenedBy(const std::function<void()> &Command)
{
    QString Seen;
    QTimer::singleShot(0, [&Seen] {
        if (QWidget *W = QApplication::activeModalWidget()) {
            Seen = W->objectName();
            W->close();
        }
    });
    Command();
    return Seen;
}

} // namespace

TEST(PrintWiring, MainAndViewWindowsOpenThePrintWindows)
{
    QTemporaryDir Dir;
    TRegistry::SetStoreFolder(Dir.path() + "/registry");
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Dir.path() + "/"));
    SetFolderText(FolderData.WorkFolder, WideToAnsiPath(Dir.path() + "/"));
    OvixConfig = TOvixConfig();
    SetMessageBoxHook([](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    const QString Picture = Dir.filePath(QStringLiteral("a.png"));
    {
        QImage Image(30, 20, QImage::Format_RGB32);
        Image.fill(Qt::red);
        ASSERT_TRUE(Image.save(Picture));
    }
    Printer().SetFileOutput(Dir.filePath(QStringLiteral("p.pdf")));
    {
        TfmMain Main;
        Main.FormCreate();
        TfmView *View = InstallViewWindow(&Main);
        ASSERT_NE(View, nullptr);

        // The view window's commands on its file.
        MyViewContent.ViewInfo.FileName = Picture;
        EXPECT_EQ(ModalOpenedBy([&] { View->N82->trigger(); }), QStringLiteral("fmPrintOutput"));
        EXPECT_EQ(ModalOpenedBy([&] { View->PDF1->trigger(); }), QStringLiteral("fmCreatePDF"));
        EXPECT_EQ(ModalOpenedBy([&] { View->MenuPrint->trigger(); }), QStringLiteral("fmPrintPreview"));

        // The main window's: without a selection the layout command says so.
        QStringList Said;
        SetMessageBoxHook([&Said](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Said << Text;
            return QMessageBox::Ok;
        });
        Main.MenuPhotoArray->trigger();
        EXPECT_EQ(Said, QStringList{QStringLiteral("请选择需要排版的图片！")});
        EXPECT_EQ(ModalOpenedBy([&] { Main.CreatePDF->trigger(); }), QStringLiteral("fmCreatePDF"));
        for (QAction *Item : {Main.MenuPrint, Main.MenuPrintOutput, Main.MenuPrintTable, Main.CreatePDF,
                              Main.MenuPhotoArray, Main.ToolButton3})
            ASSERT_TRUE(Item && Main.MenuFile->actions().contains(Item) != (Item == Main.ToolButton3))
                << qPrintable(Item ? Item->objectName() : QString());
        FreeViewWindow();
    }
    Printer().SetFileOutput(QString());
    SetMessageBoxHook(nullptr);
    TRegistry::SetStoreFolder(QString());
    for (auto *Field : {FolderData.ProgramFolder, FolderData.WorkFolder})
        Field[0] = 0;
}
