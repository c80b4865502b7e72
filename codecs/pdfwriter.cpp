#include "codecs/pdfwriter.h"

#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/pswriter.h"
#include "codecs/tiffccitt.h"
#include "platform/rtl/DateTime.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <string>

namespace {

TPxPDFNameObject *Name(const char *Value)
{
    return new TPxPDFNameObject(Value);
}

TPxPDFNumericObject *Number(double Value)
{
    return new TPxPDFNumericObject(Value);
}

const uint8_t *Bytes(const TMemoryStream &Stream)
{
    return static_cast<const uint8_t *>(Stream.Memory());
}

TPxPDFStreamObject *StreamOf(TMemoryStream &Data)
{
    return new TPxPDFStreamObject(Bytes(Data), Data.GetSize());
}

// Feeds every row (as the callback makes it) to the LZW hook of the parameters.
template <typename RowFn>
void LzwRows(TMemoryStream &Out, TIOParamsVals &Params, int Height, int RowLength, TCodecProgress &Progress,
             RowFn MakeRow)
{
    TTiffLzwCompressProc Lzw = Params.TiffLzwCompress ? Params.TiffLzwCompress : DefTiffLzwCompress;
    if (!Lzw) {
        Progress.Abort();
        return;
    }
    void *State = nullptr;
    for (int y = 0; y < Height; ++y) {
        Lzw(MakeRow(y), RowLength, &Out, &State);
        Progress.ReportRow(y, Height);
    }
    Lzw(nullptr, RowLength, &Out, &State);
}

TPxPDFStreamObject *MonoImage(const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const size_t r = size_t((w + 7) / 8);
    if (Params.PdfCompression == 4)
        Params.PdfCompression = 3;
    TPxPDFStreamObject *Image = nullptr;
    switch (Params.PdfCompression) {
    case 1: {
        std::vector<uint8_t> Rows, Packed;
        Rows.reserve(r * size_t(h));
        for (int y = 0; y < h; ++y)
            Rows.insert(Rows.end(), Bitmap.ScanLine(y), Bitmap.ScanLine(y) + r);
        PsRunLengthEncode(Rows.data(), Rows.size(), Packed);
        Image = new TPxPDFStreamObject(Packed.data(), int64_t(Packed.size()));
        auto *Filter = new TPxPDFArrayObject;
        Filter->Add(Name("RunLengthDecode"));
        Image->Dictionary().Add("Filter", Filter);
        break;
    }
    case 2:
    case 3: {
        const bool G4 = Params.PdfCompression == 2;
        TMemoryStream Coded;
        TCcittEncodeState State;
        for (int y = 0; y < h; ++y) {
            if (G4)
                CcittEncodeRowG4(Bitmap.ScanLine(y), w, Coded, 1, Progress, State);
            else
                CcittEncodeRowG3Mr(Bitmap.ScanLine(y), w, Coded, 1, Progress, State);
            Progress.ReportRow(y, h);
        }
        if (G4)
            CcittEncodeRowG4(nullptr, w, Coded, 1, Progress, State);
        else
            CcittEncodeRowG3Mr(nullptr, w, Coded, 1, Progress, State);
        static const uint8_t Zero[3] = {};
        if (const int64_t Rest = Coded.GetSize() % 4)
            Coded.Write(Zero, 4 - Rest);
        Image = StreamOf(Coded);
        TPxPDFDictionaryObject &D = Image->Dictionary();
        D.Add("Filter", Name("CCITTFaxDecode"));
        auto *Parms = new TPxPDFDictionaryObject;
        Parms->Add("K", Number(G4 ? -1 : 1));
        Parms->Add("BlackIs1", new TPxPDFBooleanObject(true));
        Parms->Add("Columns", Number(w));
        Parms->Add("Rows", Number(h));
        Parms->Add("EndOfLine", new TPxPDFBooleanObject(false));
        Parms->Add("Uncompressed", new TPxPDFBooleanObject(true));
        Parms->Add("EncodedByteAlign", new TPxPDFBooleanObject(false));
        Parms->Add("EndOfBlock", new TPxPDFBooleanObject(false));
        D.Add("DecodeParms", Parms);
        break;
    }
    case 5: {
        TMemoryStream Coded;
        LzwRows(Coded, Params, h, int(r), Progress, [&](int y) { return Bitmap.ScanLine(y); });
        Image = StreamOf(Coded);
        Image->Dictionary().Add("Filter", Name("LZWDecode"));
        break;
    }
    default: {
        std::vector<uint8_t> Rows;
        Rows.reserve(r * size_t(h));
        for (int y = 0; y < h; ++y)
            Rows.insert(Rows.end(), Bitmap.ScanLine(y), Bitmap.ScanLine(y) + r);
        Image = new TPxPDFStreamObject(Rows.data(), int64_t(Rows.size()));
    }
    }
    Image->Dictionary().Add("ColorSpace", Name("DeviceGray"));
    Image->Dictionary().Add("BitsPerComponent", Number(1));
    return Image;
}

TPxPDFStreamObject *ColourImage(const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const size_t r = size_t(w) * 3;
    TPxPDFStreamObject *Image = nullptr;
    const char *Space = "DeviceRGB";
    std::vector<uint8_t> Row(r);
    if (Params.PdfCompression == 5) {
        TMemoryStream Coded;
        LzwRows(Coded, Params, h, int(r), Progress, [&](int y) {
            PxCopySwapRB(Row.data(), Bitmap.ScanLine(y), w);
            return Row.data();
        });
        Image = StreamOf(Coded);
        Image->Dictionary().Add("Filter", Name("LZWDecode"));
    } else if (Params.PdfCompression == 4) {
        TMemoryStream Coded;
        JpegEncodeStream(Coded, Bitmap, Params, Progress);
        Image = StreamOf(Coded);
        Image->Dictionary().Add("Filter", Name("DCTDecode"));
        if (Params.JpegColorSpace == jcsGrey)
            Space = "DeviceGray";
    } else {
        // The rows are copied: the caller's picture is left as it is.
        std::vector<uint8_t> Data;
        Data.reserve(r * size_t(h));
        for (int y = 0; y < h; ++y) {
            PxCopySwapRB(Row.data(), Bitmap.ScanLine(y), w);
            Data.insert(Data.end(), Row.begin(), Row.end());
            Progress.ReportRow(y, h);
        }
        Image = new TPxPDFStreamObject(Data.data(), int64_t(Data.size()));
    }
    Image->Dictionary().Add("ColorSpace", Name(Space));
    Image->Dictionary().Add("BitsPerComponent", Number(8));
    return Image;
}

AnsiString Str(int Value)
{
    return std::to_string(Value);
}

// An information text: ASCII as it is, anything else (the system's code page)
// as UTF-16BE with its byte-order mark, the form readers decode.
TPxPDFStringObject *InfoText(const AnsiString &Text)
{
    bool Ascii = true;
    for (char c : Text)
        Ascii = Ascii && uint8_t(c) < 0x80;
    if (Ascii)
        return new TPxPDFStringObject(Text);
    AnsiString Utf16 = "\xFE\xFF";
    for (char16_t c : AnsiToWide(Text).toStdU16String()) {
        Utf16 += char(c >> 8);
        Utf16 += char(c & 0xFF);
    }
    return new TPxPDFStringObject(Utf16);
}

} // namespace

std::unique_ptr<TPdfDocument> PdfDocumentBegin()
{
    auto Document = std::make_unique<TPdfDocument>();
    Document->Catalog = PdfCreateCatalog(Document->Objects);
    auto *Resources = new TPxPDFDictionaryObject;
    Resources->Shared = true;
    auto *ProcSet = new TPxPDFArrayObject;
    ProcSet->Add(Name("PDF"));
    ProcSet->Add(Name("ImageB"));
    Resources->Add("ProcSet", ProcSet);
    Resources->Add("XObject", new TPxPDFDictionaryObject);
    PdfRegisterObject(Document->Objects, Resources);
    Document->Resources = Resources;
    return Document;
}

void PdfDocumentAddPage(TPdfDocument &Document, const TPxBitmap &Bitmap, TIOParamsVals &Params,
                        TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort(); // no page can show an empty picture
        return;
    }
    const bool Mono = Bitmap.PixelFormat() == px1g;
    Params.BitsPerSample = Mono ? 1 : 8;
    Params.SamplesPerPixel = Mono ? 1 : 3;
    const int w = Bitmap.Width(), h = Bitmap.Height();
    Progress.Val = 0;
    TPxPDFStreamObject *Image = Mono ? MonoImage(Bitmap, Params, Progress) : ColourImage(Bitmap, Params, Progress);
    TPxPDFDictionaryObject &D = Image->Dictionary();
    D.Insert(0, "Type", Name("XObject"));
    D.Insert(1, "Subtype", Name("Image"));
    D.Add("Width", Number(w));
    D.Add("Height", Number(h));
    PdfRegisterObject(Document.Objects, Image);
    Document.Images.push_back(Image);
    const int N = int(Document.Images.size());

    int W = 1, H = 1;
    PsFitToPaper(w, h, Params.PdfPaperWidth, Params.PdfPaperHeight, W, H);
    const AnsiString Text = "q\n" + Str(W) + " 0 0 " + Str(H) + " 0 " + Str(Params.PdfPaperHeight - H) + " cm\n/lm" +
                            Str(N) + " Do\nQ";
    auto *Content = new TPxPDFStreamObject(Text.data(), int64_t(Text.size()));
    PdfRegisterObject(Document.Objects, Content);
    Document.Contents.push_back(Content);

    if (auto *XObject = dynamic_cast<TPxPDFDictionaryObject *>(Document.Resources->Find("XObject")))
        XObject->Add("lm" + Str(N), new TPxPDFRefObject(Image->Number));

    auto *MediaBox = new TPxPDFArrayObject;
    MediaBox->Add(Number(0));
    MediaBox->Add(Number(0));
    MediaBox->Add(Number(Params.PdfPaperWidth));
    MediaBox->Add(Number(Params.PdfPaperHeight));
    PdfCreatePage(Document.Objects, Document.Pages, Document.Resources, Content->Number, MediaBox);
}

void PdfDocumentEnd(std::unique_ptr<TPdfDocument> &Document, TStream &Stream, TIOParamsVals &Params)
{
    if (!Document)
        return;
    PdfCreatePages(Document->Objects, Document->Pages);
    auto *Info = new TPxPDFDictionaryObject;
    const std::pair<const char *, const AnsiString *> Texts[] = {
        {"Title", &Params.PdfTitle},       {"Author", &Params.PdfAuthor},   {"Subject", &Params.PdfSubject},
        {"Keywords", &Params.PdfKeywords}, {"Creator", &Params.PdfCreator}, {"Producer", &Params.PdfProducer},
    };
    for (const auto &[Key, Value] : Texts)
        if (!Value->empty())
            Info->Add(Key, InfoText(*Value));
    Info->Add("CreationDate",
              new TPxPDFStringObject("D:" + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now()).toStdString()));
    PdfRegisterObject(Document->Objects, Info);
    PdfWriteHeader(Stream);
    PdfWriteObjects(Stream, Document->Objects);
    PdfWriteXrefAndTrailer(Stream, Document->Objects, *Info);
    // The resources are shared (no container frees them); the list owns them.
    Document.reset();
}

void PdfEncodeStream(TStream &Stream, const TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    std::unique_ptr<TPdfDocument> Document = PdfDocumentBegin();
    PdfDocumentAddPage(*Document, Bitmap, Params, Progress);
    PdfDocumentEnd(Document, Stream, Params);
}

void RegisterPdfWriter()
{
    TPxCodecRoutines R;
    R.FileType = fcPdf;
    R.Write = [](TPxWriteRequest &Request) {
        PdfEncodeStream(Request.Stream, Request.Bitmap, Request.Params, Request.Progress);
    };
    R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(R);
}
