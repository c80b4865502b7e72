// The dispatcher's PDF collection: one document and its file kept open
// between BeginPDFFile, any number of AddPDFPage and EndPDFFile.
#include "codecs/pdfwriter.h"
#include "codecs/pixkitio.h"

#include <QSaveFile>

TPdfDocument *TPixKitIO::BeginPDFFile(const QString &FileName)
{
    EndPDFFile();
    Aborting = false;
    // The document goes to a temporary file beside the target, which
    // replaces the target when the collection ends.
    auto File = std::make_unique<QSaveFile>(FileName);
    if (!File->open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File->errorString()));
    FPdfStream = std::move(File);
    FPdfDocument = PdfDocumentBegin();
    return FPdfDocument.get();
}

void TPixKitIO::AddPDFPage()
{
    if (!PrepareTarget())
        return;
    if (!FPdfDocument) {
        Aborting = true; // no collection open
        return;
    }
    if (FPxBitmap->PixelFormat() != px24RGB && FPxBitmap->PixelFormat() != px1g)
        FPxBitmap->SetPixelFormat(px24RGB);
    Aborting = false;
    TCodecProgress Progress = MakeProgress();
    PdfDocumentAddPage(*FPdfDocument, *FPxBitmap, *FParams, Progress);
}

void TPixKitIO::EndPDFFile()
{
    std::unique_ptr<QSaveFile> File = std::move(FPdfStream);
    std::unique_ptr<TPdfDocument> Document = std::move(FPdfDocument);
    if (!Document || !File)
        return;
    TMemoryStream Data;
    PdfDocumentEnd(Document, Data, *FParams);
    const auto *p = static_cast<const char *>(Data.Memory());
    int64_t Done = 0;
    while (Done < Data.GetSize()) {
        const qint64 n = File->write(p + Done, Data.GetSize() - Done);
        if (n <= 0) {
            File->cancelWriting();
            throw EWriteError(QStringLiteral("Stream write error"));
        }
        Done += n;
    }
    if (!File->commit())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(File->fileName(), File->errorString()));
}

void TPixKitIO::CancelPDFFile()
{
    // An unfinished save file is discarded when it is closed without a commit.
    FPdfDocument.reset();
    FPdfStream.reset();
}
