#pragma once
// PDF 1.4 output: one page per picture, the picture fitted into the paper at
// its top-left corner, with a choice of image codings and an information
// dictionary. A document is built in three steps (begin, add pages, end) so
// that the dispatcher can collect several pictures into one file.
//
// Pictures are 1-bit (set bit white) or 24-bit; the dispatcher converts any
// other picture to 24 bits first. The picture itself is never changed. The
// encoders report failure through the progress record's abort flag; the page
// is still added.
#include "codecs/ioparams.h"
#include "codecs/pdfobjects.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <memory>
#include <vector>

struct TPdfDocument {
    TPxPDFObjectList Objects; // owns every numbered object
    TPxPDFPageList Pages;
    std::vector<TPxPDFStreamObject *> Images;
    std::vector<TPxPDFStreamObject *> Contents;
    TPxPDFDictionaryObject *Resources = nullptr;
    TPxPDFDictionaryObject *Catalog = nullptr;
};

// A new document with its catalog (object 1) and shared resources (object 2).
std::unique_ptr<TPdfDocument> PdfDocumentBegin();
// Adds one page showing the picture; sets BitsPerSample and SamplesPerPixel.
void PdfDocumentAddPage(TPdfDocument &Document, const TPxBitmap &Bitmap, TIOParamsVals &Params,
                        TCodecProgress &Progress);
// Writes the whole file and frees the document; nothing without one.
void PdfDocumentEnd(std::unique_ptr<TPdfDocument> &Document, TStream &Stream, TIOParamsVals &Params);
// Begin, one page, end.
void PdfEncodeStream(TStream &Stream, const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// Registers the PDF write routine with the dispatcher.
void RegisterPdfWriter();
