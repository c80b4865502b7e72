// The main window's print commands: printing, the photo-lab export and its
// size table, PDF creation and photo layouts on the current files.
#include "controls/uFrameImageView.h"
#include "browser/uMain.h"
#include "controls/thumblist/VirtualExplorerListviewEx.h"

#include "batch/ui/uCreatePDF.h"
#include "batch/ui/uPhotoArray.h"
#include "batch/ui/uPrintOutput.h"
#include "batch/ui/uPrintPreview.h"
#include "core/ui/uZyDllLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/graphics/Bitmap.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

void TfmMain::CreatePrintCommands()
{
    auto Add = [this](QAction *&Item, const char *Name, const char *Caption, const QKeySequence &Key) {
        Item = new QAction(QString::fromUtf8(Caption), MenuFile);
        Item->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty())
            Item->setShortcut(Key);
    };
    Add(MenuPrint, "MenuPrint", "打印", QKeySequence(Qt::CTRL | Qt::Key_P));
    Add(MenuPrintOutput, "MenuPrintOutput", "冲印导出", QKeySequence(Qt::Key_F8));
    Add(MenuPrintTable, "MenuPrintTable", "冲印对照表", QKeySequence());
    Add(CreatePDF, "CreatePDF", "创建 PDF", QKeySequence());
    Add(MenuPhotoArray, "MenuPhotoArray", "照片排版", QKeySequence());
    QAction *Separator = new QAction(MenuFile);
    Separator->setSeparator(true);
    MenuFile->insertActions(MenuExit, {MenuPrint, MenuPrintOutput, MenuPrintTable, CreatePDF, MenuPhotoArray, Separator});
    if (auto *Bar = findChild<QToolBar *>(QStringLiteral("bsSkinToolBar1"))) {
        ToolButton3 = Bar->addAction(QStringLiteral("排版"));
        ToolButton3->setObjectName(QStringLiteral("ToolButton3"));
        connect(ToolButton3, &QAction::triggered, this, [this] { MenuPhotoArrayClick(); });
    }
    connect(MenuPrint, &QAction::triggered, this, [this] { MenuPrintClick(); });
    connect(MenuPrintOutput, &QAction::triggered, this, [this] { MenuPrintOutputClick(); });
    connect(MenuPrintTable, &QAction::triggered, this, [this] { MenuPrintTableClick(); });
    connect(CreatePDF, &QAction::triggered, this, [this] { CreatePDFClick(); });
    connect(MenuPhotoArray, &QAction::triggered, this, [this] { MenuPhotoArrayClick(); });
}

QStringList TfmMain::PrintCommandFiles() const
{
    const QStringList Selected = MyFileLB->SelectedPaths();
    const QString Previewed = FrameImageView1 ? FrameImageView1->FileName : QString();
    if (Selected.size() < 2 && !Previewed.isEmpty())
        return {Previewed};
    return Selected;
}

void TfmMain::MenuPrintClick()
{
    // Several selected entries are printed instead of the preview.
    if ((FrameImageView1->FileName.isEmpty() || MyFileLB->SelectedNodes().size() > 1) && RefuseUnreadableSelection())
        return;
    const QStringList Files = PrintCommandFiles();
    if (Files.isEmpty()) {
        ShowInfoBox(QStringLiteral("请先选择要打印的图片！"));
        return;
    }
    ShowPrintPreviewDialog(Files);
}

void TfmMain::MenuPrintOutputClick()
{
    // Several selected entries are printed instead of the preview.
    if ((FrameImageView1->FileName.isEmpty() || MyFileLB->SelectedNodes().size() > 1) && RefuseUnreadableSelection())
        return;
    ShowPrintOutputDialog(PrintCommandFiles().join(QLatin1Char('\n')).trimmed());
}

void TfmMain::MenuPrintTableClick()
{
    DllShowPrintOutTable();
}

void TfmMain::CreatePDFClick()
{
    if (RefuseUnreadableSelection())
        return;
    ShowCreatePDFDialog(MyFileLB->SelectedPaths().join(QLatin1Char('\n')));
}

void TfmMain::MenuPhotoArrayClick()
{
    if (RefuseUnreadableSelection())
        return;
    const QStringList Selected = MyFileLB->SelectedPaths();
    if (Selected.isEmpty()) {
        ShowInfoBox(QStringLiteral("请选择需要排版的图片！"));
        return;
    }
    TBitmap Empty;
    Empty.SetPixelFormat(pf24bit);
    const QString List = Selected.join(QLatin1Char('\n')).trimmed();
    ShowPhotoArrayDialog(&Empty, &List);
}
