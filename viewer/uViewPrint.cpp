// The view window's commands that open the photo layout, PDF and photo-lab
// export windows on the shown picture or file.
#include "viewer/uView.h"

#include "batch/ui/uCreatePDF.h"
#include "batch/ui/uPhotoArray.h"
#include "batch/ui/uPrintOutput.h"
#include "core/ui/MyZyImage.h"
#include "core/ui/uZyDllLib.h"
#include "core/uZyConfig.h"
#include "core/uZyImageLoad.h"
#include "platform/graphics/Bitmap.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPrinter>

void TfmView::CreatePrintCommands()
{
    auto Add = [this](QAction *&Item, const char *Name, const char *Caption, const QKeySequence &Key) {
        Item = new QAction(QString::fromUtf8(Caption), MenuFile);
        Item->setObjectName(QLatin1String(Name));
        if (!Key.isEmpty())
            Item->setShortcut(Key);
    };
    Add(MenuPhotoArray, "MenuPhotoArray", "照片排版", QKeySequence());
    Add(PDF1, "PDF1", "创建 PDF", QKeySequence());
    Add(N82, "N82", "冲印导出", QKeySequence(Qt::Key_F8));
    Add(N47, "N47", "冲印对照表", QKeySequence());
    const QList<QAction *> Items = MenuFile->actions();
    const int At = Items.indexOf(MenuPrint);
    QAction *Before = At >= 0 && At + 1 < Items.size() ? Items[At + 1] : nullptr;
    MenuFile->insertActions(Before, {MenuPhotoArray, PDF1, N82, N47});
    connect(MenuPhotoArray, &QAction::triggered, this, [this] { MenuPhotoArrayClick(); });
    connect(PDF1, &QAction::triggered, this, [this] { PDF1Click(); });
    connect(N82, &QAction::triggered, this, [this] { N82Click(); });
    connect(N47, &QAction::triggered, this, [this] { N47Click(); });
}

void TfmView::MenuPhotoArrayClick()
{
    if (!HasStillPicture())
        return;
    // The layout is saved as a file of its own; the shown picture stays as it is.
    TBitmap Picture;
    Picture.Assign(*Image1->Picture().Graphic());
    ShowPhotoArrayDialog(&Picture, nullptr);
}

void TfmView::PDF1Click()
{
    ShowCreatePDFDialog(MyViewContent.ViewInfo.FileName);
}

void TfmView::N82Click()
{
    ShowPrintOutputDialog(MyViewContent.ViewInfo.FileName);
}

void TfmView::N47Click()
{
    DllShowPrintOutTable();
}

bool PrintPictureFiles(QPrinter &Printer, const QStringList &Files)
{
    QPainter Painter;
    bool Printed = false;
    for (const QString &File : Files) {
        TBitmap Picture;
        if (!LoadPictureFile(Picture, File, 1) || Picture.Empty())
            continue;
        if (!Printed) {
            if (!Painter.begin(&Printer))
                return false;
        } else if (!Printer.newPage())
            break;
        const QImage Image = Picture.ToQImage();
        const QRect Page = Painter.viewport();
        QSize Size = Image.size().scaled(Page.size(), Qt::KeepAspectRatio);
        if (Image.width() <= Page.width() && Image.height() <= Page.height() && Printer.resolution() <= 96)
            Size = Image.size();
        Painter.drawImage(QRect(Page.topLeft() + QPoint((Page.width() - Size.width()) / 2, 0), Size), Image);
        Printed = true;
    }
    if (Printed)
        Painter.end();
    return Printed;
}
