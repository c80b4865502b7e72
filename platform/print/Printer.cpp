#include "platform/print/Printer.h"

#include "platform/files/TempFiles.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>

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

namespace {

// A PDF writer on A4 with the given resolution and margins.
std::unique_ptr<QPrinter> PdfDevice(const QString &FileName, int Resolution, double MarginMm)
{
    auto Device = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    Device->setOutputFormat(QPrinter::PdfFormat);
    Device->setOutputFileName(FileName);
    Device->setResolution(Resolution);
    Device->setPageSize(QPageSize(QPageSize::A4));
    Device->setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter);
    Device->setColorMode(QPrinter::Color);
    return Device;
}

// The PDF printer's photo resolution and margins.
constexpr int PdfResolution = 300;
constexpr double PdfMarginMm = 5;

} // namespace

bool TPrinter::PdfStandsIn() const
{
    if (!FFileOutput.isEmpty())
        return false;
    if (FDevice)
        return FPdfStandIn;
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

QPrinter *TPrinter::Device() const
{
    if (FDevice)
        return FDevice.get();
    if (!FFileOutput.isEmpty()) {
        FDevice = PdfDevice(FFileOutput, FFileResolution, FFileMargin);
        return FDevice.get();
    }
    const QList<QPrinterInfo> Installed = QPrinterInfo::availablePrinters();
    if (Installed.isEmpty()) {
        // The file is named before the job starts.
        FDevice = PdfDevice(QString(), PdfResolution, PdfMarginMm);
        FPdfStandIn = true;
        return FDevice.get();
    }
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
    if (!FFileOutput.isEmpty() || PdfStandsIn())
        return {QStringLiteral("PDF")};
    return QPrinterInfo::availablePrinterNames();
}

int TPrinter::PrinterIndex() const
{
    QPrinter *D = Device();
    if (!D)
        return -1;
    if (!FFileOutput.isEmpty() || FPdfStandIn)
        return 0;
    return std::max(0, int(Printers().indexOf(D->printerName())));
}

QString TPrinter::PrinterName() const
{
    QPrinter *D = Device();
    if (!D)
        return QString();
    return FFileOutput.isEmpty() && !FPdfStandIn ? D->printerName() : QStringLiteral("PDF");
}

bool TPrinter::NeedsPdfFileName() const
{
    return PdfStandsIn();
}

void TPrinter::SetPdfFileName(const QString &FileName)
{
    if (PdfStandsIn() && !Printing())
        FPdfTarget = FileName;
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
    if (FPdfStandIn) {
        if (FPdfTarget.isEmpty())
            return false;
        FPdfPartial = CreateHiddenTempFile(FPdfTarget, QStringLiteral("pdf"));
        if (FPdfPartial.isEmpty())
            return false;
        D->setOutputFileName(FPdfPartial);
    }
    D->setDocName(Title);
    D->setCopyCount(std::max(1, Copies));
    auto Painter = std::make_unique<QPainter>();
    if (!Painter->begin(D)) {
        DropPartialPdf();
        return false;
    }
    FPainter = std::move(Painter);
    return true;
}

void TPrinter::DropPartialPdf()
{
    if (FPdfPartial.isEmpty())
        return;
    QFile::remove(FPdfPartial);
    ForgetTempFile(FPdfPartial);
    FPdfPartial.clear();
}

bool TPrinter::NewPage()
{
    return FPainter && FDevice && FDevice->newPage();
}

bool TPrinter::EndDoc()
{
    if (!FPainter)
        return false;
    const bool Aborted = this->Aborted();
    bool Ok = FPainter->end();
    FPainter.reset();
    if (!FPdfPartial.isEmpty()) {
        // The finished job takes the chosen name; a failed one leaves it as it was.
        if (Ok && !Aborted && std::rename(QFile::encodeName(FPdfPartial).constData(),
                                          QFile::encodeName(FPdfTarget).constData()) == 0) {
            ForgetTempFile(FPdfPartial);
            FPdfPartial.clear();
        } else {
            Ok = false;
            DropPartialPdf();
        }
    }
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
    if (FPdfStandIn) {
        // No printer to choose: the paper and its orientation.
        QPageSetupDialog Dialog(D, Parent);
        return Dialog.exec() == QDialog::Accepted;
    }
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
    FPdfStandIn = false;
    FPdfTarget.clear();
    FFileOutput = FileName;
    FFileResolution = Resolution;
    FFileMargin = MarginMm;
}
