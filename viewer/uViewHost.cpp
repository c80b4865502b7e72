#include "viewer/uViewHost.h"

#include "core/uZyImageProc.h"
#include "platform/graphics/Bitmap.h"

#include "core/uZyImageLoad.h"
#include "core/ui/uZyMsgBox.h"

#include <QByteArray>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QList>
#include <memory>

namespace {

void PrintWithDialog(const QStringList &Files)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ShowInfoBox(QStringLiteral("没有找到可用的打印机，请先安装打印机！"));
        return;
    }
    QPrinter Printer(QPrinter::HighResolution);
    QPrintDialog Dialog(&Printer);
    if (Dialog.exec() == QDialog::Accepted)
        PrintPictureFiles(Printer, Files);
}

bool MailWithDesktop(const QString &FileName)
{
    return QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), FileName});
}

} // namespace

TViewHostCalls ViewHostCalls;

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

TViewHostCalls::TViewHostCalls()
    : ShowPrintPreviewDialog(PrintWithDialog), SendEmail(MailWithDesktop)
{
}
