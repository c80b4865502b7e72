#pragma once
// TPrinter: the program's printer object over QPrinter. It knows the installed
// printers, the chosen one's orientation, job title and copies, its device
// capabilities (pixels per inch, physical sheet, printing offset, printable
// page) and runs a job page by page through a painter on the printable page.
//
// Without an installed printer the PDF printer stands in: one printer named
// "PDF" that writes a job into the PDF file named by SetPdfFileName (asked of
// the user before printing). A file output (SetFileOutput) stands for that
// printer with its file already chosen; tests print through it.
//
// Main thread only.
#include <QPainter>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // Names of the installed printers; "PDF" for the file output or when
    // none is installed.
    QStringList Printers() const;
    // -1 without a printer.
    int PrinterIndex() const;
    QString PrinterName() const;

    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation Value);
    QString Title;
    int Copies = 1;

    // Device capabilities in device pixels (0 without a printer).
    int LogPixelsX() const;
    int LogPixelsY() const;
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    int PhysicalOffsetX() const;
    int PhysicalOffsetY() const;
    // The printable page.
    int PageWidth() const;
    int PageHeight() const;

    // Starts a job; false without a printer or when the device refuses it.
    bool BeginDoc();
    bool NewPage();
    // Ends the job; false when no job was running.
    bool EndDoc();
    bool Printing() const { return FPainter != nullptr; }
    bool Aborted() const;
    // The painter on the printable page while printing, else nullptr.
    QPainter *Canvas() { return FPainter.get(); }

    // The printer-setup dialog; true on OK.
    bool ExecuteSetup(QWidget *Parent);
    // Replaces the dialog (tests): it gets the device and answers for the user.
    std::function<bool(QPrinter &Device)> SetupHook;

    // True when the chosen printer is the PDF printer that stands in for a
    // missing one and has no file yet: SetPdfFileName before BeginDoc.
    bool NeedsPdfFileName() const;
    // The PDF file of the next job of the PDF printer. The job is written
    // beside it and renamed over it when it ended well.
    void SetPdfFileName(const QString &FileName);
    QString PdfFileName() const { return FPdfTarget; }

    // Jobs go into FileName as PDF at Resolution pixels per inch, with a
    // printable page inset by MarginMm on every side; empty: the installed
    // printers again.
    void SetFileOutput(const QString &FileName, int Resolution = 150, double MarginMm = 5);

private:
    QPrinter *Device() const;
    // No installed printer and no file output: the PDF printer stands in.
    bool PdfStandsIn() const;
    void DropPartialPdf();
    mutable std::unique_ptr<QPrinter> FDevice;
    mutable bool FPdfStandIn = false;
    QString FPdfTarget, FPdfPartial;
    std::unique_ptr<QPainter> FPainter;
    QString FFileOutput;
    int FFileResolution = 150;
    double FFileMargin = 5;
};

// The process-wide printer.
TPrinter &Printer();
