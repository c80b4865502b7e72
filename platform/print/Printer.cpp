#include "platform/print/Printer.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

TPrinter::TPrinter() = default;

TPrinter::~TPrinter()
{
    if (FPainter)
        FPainter->end();
}

TPrinter &Printer()
{
    static TPrinter Instance;
    return Instance;
}

QPrinter *TPrinter::Device() const
{
    if (FDevice)
        return FDevice.get();
    if (!FFileOutput.isEmpty()) {
        FDevice = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        FDevice->setOutputFormat(QPrinter::PdfFormat);
        FDevice->setOutputFileName(FFileOutput);
        FDevice->setResolution(FFileResolution);
        FDevice->setPageSize(QPageSize(QPageSize::A4));
        FDevice->setPageMargins(QMarginsF(FFileMargin, FFileMargin, FFileMargin, FFileMargin),
                                QPageLayout::Millimeter);
        return FDevice.get();
    }
    const QList<QPrinterInfo> Installed = QPrinterInfo::availablePrinters();
    if (Installed.isEmpty())
        return nullptr;
    QPrinterInfo Chosen = QPrinterInfo::defaultPrinter();
    if (Chosen.isNull())
        Chosen = Installed.first();
    FDevice = std::make_unique<QPrinter>(Chosen, QPrinter::HighResolution);
    // Pictures print in colour; a page is rendered as one bitmap, so its
    // resolution stays at photo quality instead of the device's finest.
    FDevice->setColorMode(QPrinter::Color);
    if (FDevice->resolution() > 600)
        FDevice->setResolution(600);
    return FDevice.get();
}

QStringList TPrinter::Printers() const
{
    if (!FFileOutput.isEmpty())
        return {QStringLiteral("PDF")};
    return QPrinterInfo::availablePrinterNames();
}

int TPrinter::PrinterIndex() const
{
    QPrinter *D = Device();
    if (!D)
        return -1;
    if (!FFileOutput.isEmpty())
        return 0;
    return std::max(0, int(Printers().indexOf(D->printerName())));
}

QString TPrinter::PrinterName() const
{
    QPrinter *D = Device();
    if (!D)
        return QString();
    return FFileOutput.isEmpty() ? D->printerName() : QStringLiteral("PDF");
}

TPrinterOrientation TPrinter::Orientation() const
{
    QPrinter *D = Device();
    return D && D->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value)
{
    if (QPrinter *D = Device(); D && !Printing())
        D->setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int TPrinter::LogPixelsX() const
{
    QPrinter *D = Device();
    return D ? D->logicalDpiX() : 0;
}

int TPrinter::LogPixelsY() const
{
    QPrinter *D = Device();
    return D ? D->logicalDpiY() : 0;
}

int TPrinter::PhysicalWidth() const
{
    QPrinter *D = Device();
    return D ? int(D->paperRect(QPrinter::DevicePixel).width()) : 0;
}

int TPrinter::PhysicalHeight() const
{
    QPrinter *D = Device();
    return D ? int(D->paperRect(QPrinter::DevicePixel).height()) : 0;
}

int TPrinter::PhysicalOffsetX() const
{
    QPrinter *D = Device();
    return D ? int(D->pageRect(QPrinter::DevicePixel).left() - D->paperRect(QPrinter::DevicePixel).left()) : 0;
}

int TPrinter::PhysicalOffsetY() const
{
    QPrinter *D = Device();
    return D ? int(D->pageRect(QPrinter::DevicePixel).top() - D->paperRect(QPrinter::DevicePixel).top()) : 0;
}

int TPrinter::PageWidth() const
{
    QPrinter *D = Device();
    return D ? D->width() : 0;
}

int TPrinter::PageHeight() const
{
    QPrinter *D = Device();
    return D ? D->height() : 0;
}

bool TPrinter::BeginDoc()
{
    QPrinter *D = Device();
    if (!D || FPainter)
        return false;
    D->setDocName(Title);
    D->setCopyCount(std::max(1, Copies));
    auto Painter = std::make_unique<QPainter>();
    if (!Painter->begin(D))
        return false;
    FPainter = std::move(Painter);
    return true;
}

bool TPrinter::NewPage()
{
    return FPainter && FDevice && FDevice->newPage();
}

bool TPrinter::EndDoc()
{
    if (!FPainter)
        return false;
    const bool Ok = FPainter->end();
    FPainter.reset();
    return Ok;
}

bool TPrinter::Aborted() const
{
    return FDevice && FDevice->printerState() == QPrinter::Aborted;
}

bool TPrinter::ExecuteSetup(QWidget *Parent)
{
    QPrinter *D = Device();
    if (!D || Printing())
        return false;
    if (SetupHook)
        return SetupHook(*D);
    QPrintDialog Dialog(D, Parent);
    Dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    Dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return Dialog.exec() == QDialog::Accepted;
}

void TPrinter::SetFileOutput(const QString &FileName, int Resolution, double MarginMm)
{
    if (FPainter)
        EndDoc();
    FDevice.reset();
    FFileOutput = FileName;
    FFileResolution = Resolution;
    FFileMargin = MarginMm;
}
