// Pictures of the shared dialogs for looking at them: dialog_shots OUTDIR.
// Each dialog is filled with a few sample files, shown and grabbed to a PNG.
#include "core/ui/ExtDlgsZy.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uRenameMeta.h"
#include "core/ui/uSavePrompt.h"

#include "controls/thumblist/VirtualExplorerListviewEx.h"
#include "core/uZyGlobal.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

void Settle()
{
    for (int i = 0; i < 30; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Shot(QWidget *W, const QString &File)
{
    W->show();
    Settle();
    W->grab().save(File);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    const QString Out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir Dir;
    const QString Pics = Dir.path() + QStringLiteral("/照片");
    QDir().mkpath(Pics + QStringLiteral("/旅行"));
    QDir().mkpath(Dir.path() + QStringLiteral("/work"));
    SetFolderText(FolderData.ProgramFolder, WideToAnsi(Dir.path() + '/'));
    SetFolderText(FolderData.WorkFolder, WideToAnsi(Dir.path() + QStringLiteral("/work")));
    SetFolderText(FolderData.DesktopFolder, WideToAnsi(Pics));
    const QColor Colours[] = {Qt::darkCyan, Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow};
    for (int i = 0; i < 5; ++i) {
        QImage Image(320, 240, QImage::Format_RGB32);
        Image.fill(Colours[i]);
        QPainter P(&Image);
        P.setBrush(Qt::white);
        P.drawEllipse(60 + i * 20, 50, 120, 120);
        P.end();
        Image.save(Pics + QStringLiteral("/风景%1.jpg").arg(i + 1));
    }

    {
        TfmSavePrompt Form;
        Form.Setup(nullptr, QString(), QStringLiteral("将图片保存为..."), SavePictureFilter, Pics + "/风景1.jpg", true,
                   true, 0);
        Shot(&Form, Out + "/save_page0.png");
    }
    {
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetSize(320, 240);
        TfmSavePrompt Form;
        Form.Setup(&Picture, QString(), QStringLiteral("将图片保存为..."), SavePictureFilter, Pics + "/风景1.jpg",
                   false, false, 0);
        Form.show();
        Settle();
        Form.MyFileLB->SetFocusedNode(Form.MyFileLB->GetChildByIndex(1));
        Form.MyFileLBChange(Form.MyFileLB->GetChildByIndex(1));
        Form.bsSkinButton6Click();
        Shot(&Form, Out + "/save_page1.png");
        Form.resize(900, 600);
        Form.N1Click(4);
        Shot(&Form, Out + "/save_page1_large.png");
    }
    {
        TfmFileSelect Form;
        Form.Setup(Pics, OpenPictureFilter, true, 2);
        Form.show();
        Settle();
        Form.MyFileLB->SetChecked(Form.MyFileLB->GetChildByIndex(0), true);
        Form.MyFileLB->SetChecked(Form.MyFileLB->GetChildByIndex(2), true);
        Form.UpdateSelectMemo();
        Shot(&Form, Out + "/picker_multi.png");
        Form.NView0Click(4);
        Shot(&Form, Out + "/picker_details.png");
    }
    {
        TfmFileSelect Form;
        Form.Setup(Pics, OpenPictureFilter, false, 2);
        Form.NView0Click(5);
        Shot(&Form, Out + "/picker_single.png");
    }
    {
        TfmRenameMeta Form;
        Form.tvInsertMeta->expandAll();
        Form.tvInsertMeta->setCurrentItem(Form.FindNode(QStringLiteral("宽度")));
        Shot(&Form, Out + "/rename_meta.png");
    }
    {
        TOpenZyPictureDialog Dlg;
        Dlg.SetFilter(OpenPictureFilter);
        Dlg.setDirectory(Pics);
        Dlg.resize(820, 460);
        Dlg.show();
        Settle();
        Dlg.selectFile(Pics + "/风景2.jpg");
        Dlg.DoSelectionChange(Pics + "/风景2.jpg");
        Shot(&Dlg, Out + "/open_dialog.png");
    }
    return 0;
}
