#pragma once
// Helpers of the print tests: pictures on disk, PDF checks through qpdf and
// Ghostscript, and the message boxes answered in place of the user.
#include "core/uZyImageSave.h"
#include "core/ui/ExtDlgsZy.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// A W x H picture of one colour (B, G, R bytes), saved by its extension.
inline void MakeSolidPicture(const QString &Name, int W, int H, uint8_t B, uint8_t G, uint8_t R)
{
    TBitmap Bmp;
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *P = Bmp.ScanLine(y) + x * 3;
            P[0] = B;
            P[1] = G;
            P[2] = R;
        }
    ASSERT_TRUE(SavePictureFile(Bmp, Name, Name.endsWith(QStringLiteral(".jpg")) ? 95 : 6, QString(), 5, 0, 0));
}

// How the picture open dialog came up, answered by AnswerPictureOpenDialog.
struct TSeenOpenDialog {
    bool Shown = false;
    QString Title, FirstFilter, Folder;
    bool Multi = false;
};

// Answers the next picture open dialog by choosing Names in Folder (none:
// cancels).
inline void AnswerPictureOpenDialog(TSeenOpenDialog &Seen, const QString &Folder, const QStringList &Names)
{
    QTimer::singleShot(0, [&Seen, Folder, Names] {
        auto *Dialog = qobject_cast<TOpenZyPictureDialog *>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        Seen.Shown = true;
        Seen.Title = Dialog->windowTitle();
        Seen.Multi = Dialog->fileMode() == QFileDialog::ExistingFiles;
        Seen.FirstFilter = Dialog->nameFilters().value(0);
        Seen.Folder = Dialog->directory().absolutePath();
        if (Names.isEmpty()) {
            Dialog->reject();
            return;
        }
        Dialog->setDirectory(Folder);
        QStringList Quoted;
        for (const QString &Name : Names)
            Quoted << QLatin1Char('"') + Name + QLatin1Char('"');
        if (auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            Edit->setText(Quoted.join(QLatin1Char(' ')));
        static_cast<QDialog *>(Dialog)->accept();  // reads the typed names
    });
}

inline int PdfPageCount(const QString &File)
{
    QProcess Qpdf;
    Qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), File});
    if (!Qpdf.waitForFinished(60000) || Qpdf.exitCode() != 0)
        return -1;
    return Qpdf.readAllStandardOutput().trimmed().toInt();
}

// Page Page of the PDF rendered by Ghostscript at Dpi.
inline QImage RenderPdfPage(const QString &File, int Page, const QString &Png, int Dpi = 30)
{
    QProcess Gs;
    Gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=png16m"),
                                    QStringLiteral("-r%1").arg(Dpi), QStringLiteral("-dFirstPage=%1").arg(Page),
                                    QStringLiteral("-dLastPage=%1").arg(Page),
                                    QStringLiteral("-sOutputFile=") + Png, File});
    if (!Gs.waitForFinished(60000) || Gs.exitCode() != 0)
        return QImage();
    return QImage(Png);
}

// Bounding box of the pixels that are mostly red, as fractions of the image.
inline QRectF RedBox(const QImage &Image)
{
    int L = Image.width(), T = Image.height(), R = -1, B = -1;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor C = Image.pixelColor(x, y);
            if (C.red() > 180 && C.green() < 90 && C.blue() < 90) {
                L = std::min(L, x);
                T = std::min(T, y);
                R = std::max(R, x);
                B = std::max(B, y);
            }
        }
    if (R < 0)
        return QRectF();
    return QRectF(double(L) / Image.width(), double(T) / Image.height(), double(R - L + 1) / Image.width(),
                  double(B - T + 1) / Image.height());
}

// Records the texts of every message box and answers with Answer.
class TBoxRecorder {
public:
    explicit TBoxRecorder(QMessageBox::StandardButton Answer = QMessageBox::Ok)
    {
        SetMessageBoxHook([this, Answer](QMessageBox::Icon, const QString &Text, QMessageBox::StandardButtons) {
            Texts << Text;
            return Answer;
        });
    }
    ~TBoxRecorder() { SetMessageBoxHook(nullptr); }
    QStringList Texts;
};
