#pragma once
// PostScript Level 2 output: a document of structuring comments with one page
// per picture, the picture fitted into the paper at its top-left corner, the
// pixels ASCII85 text (RunLength, CCITT fax or JPEG inside), and a trailer.
// Pictures are 1-bit (set bit white) or 24-bit; the dispatcher converts any
// other picture to 24 bits first.
//
// A document can stay open between pages: the page count in the header is
// rewritten in place, so the stream must be readable and seekable. The
// encoders report failure through the progress record's abort flag.
#include "codecs/ioparams.h"
#include "codecs/pxcodecdefs.h"
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TPsDocument {
    int64_t PagesPosition = 0; // the "%%Pages: " line
    int64_t EndPosition = 0;   // where the next page or the trailer goes
    int Pages = 0;             // the count, for streams that cannot be read back
};

std::unique_ptr<TPsDocument> PsDocumentBegin(TStream &Stream, TIOParamsVals &Params);
void PsDocumentAddPage(TPsDocument &Document, TStream &Stream, TPxBitmap &Bitmap, TCodecProgress &Progress,
                       TIOParamsVals &Params);
// Writes the trailer and frees the document; nothing without one.
void PsDocumentEnd(std::unique_ptr<TPsDocument> &Document, TStream &Stream);
// A one-page document.
void PsEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);
void PsWritePage(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, int PaperHeight, int PaperWidth,
                 int PageNumber, TCodecProgress &Progress);
// Writes the encoded pixel data; returns the number of ASCII85 group characters.
int64_t PsEncodeImageData(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress);

// The byte format of the RunLengthDecode filter, appended to Output with the
// end byte 128.
void PsRunLengthEncode(const uint8_t *Data, size_t Count, std::vector<uint8_t> &Output);

// Base-85 text of the ASCII85Decode filter, lines of at most about 75
// characters ending in CR LF.
class TPsAscii85Writer {
public:
    explicit TPsAscii85Writer(TStream &Stream) : FStream(Stream) {}
    // One piece: its groups, then "~>" and CR LF.
    void WritePiece(const uint8_t *Data, size_t Count);
    // Group characters written so far (no line breaks, no end markers).
    int64_t Characters() const { return FCharacters; }

private:
    TStream &FStream;
    int FLine = 0;
    int64_t FCharacters = 0;
};

// Paper fitting shared with the PDF writer: the picture scaled to fit, W and H
// at least 1.
void PsFitToPaper(int Width, int Height, int PaperWidth, int PaperHeight, int &W, int &H);

// Registers the PostScript write routine with the dispatcher.
void RegisterPsWriter();
