#include "codecs/pswriter.h"

#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/tiffccitt.h"
#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

void Line(TStream &Stream, const AnsiString &Text)
{
    const AnsiString s = Text + "\r\n";
    Stream.Write(s.data(), int64_t(s.size()));
}

AnsiString Str(int64_t Value)
{
    return std::to_string(Value);
}

// The count field of "%%Pages: ": left-aligned, blanks up to 6 characters.
AnsiString PagesField(int Count)
{
    AnsiString s = Str(Count);
    if (s.size() < 6)
        s.append(6 - s.size(), ' ');
    return s;
}

// The creation date. The document says it is 7-bit clean, so the day and
// month names are the English ones whatever the program's own settings.
AnsiString CreationDate()
{
    TFormatSettings Settings = GetFormatSettings();
    Settings.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    Settings.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Settings.TimeSeparator = u':';
    return FormatDateTime(QStringLiteral("ddd mmm dd hh:nn:ss yyyy"), Now(), Settings).toStdString();
}

void PadTo4(TMemoryStream &Data)
{
    static const uint8_t Zero[3] = {};
    if (const int64_t r = Data.GetSize() % 4)
        Data.Write(Zero, 4 - r);
}

// Progress in whole percent after row Row, reported when it changes.
} // namespace

void PsFitToPaper(int Width, int Height, int PaperWidth, int PaperHeight, int &W, int &H)
{
    if (Width <= 0 || Height <= 0) {
        W = H = 1;
        return;
    }
    const double s = std::min(double(PaperHeight) / Height, double(PaperWidth) / Width);
    W = std::max(1, int(std::trunc(Width * s)));
    H = std::max(1, int(std::trunc(Height * s)));
}

void PsRunLengthEncode(const uint8_t *Data, size_t Count, std::vector<uint8_t> &Output)
{
    size_t i = 0;
    while (i < Count) {
        if (i + 1 < Count && Data[i + 1] == Data[i]) {
            size_t n = 2;
            while (n < 128 && i + n < Count && Data[i + n] == Data[i])
                ++n;
            Output.push_back(uint8_t(257 - n));
            Output.push_back(Data[i]);
            i += n;
            continue;
        }
        // A literal ends with the byte that starts a run, or after 128 bytes.
        size_t n = 0;
        while (n < 128 && i + n < Count) {
            const bool RunFollows = i + n + 1 < Count && Data[i + n + 1] == Data[i + n];
            ++n;
            if (RunFollows)
                break;
        }
        Output.push_back(uint8_t(n - 1));
        Output.insert(Output.end(), Data + i, Data + i + n);
        i += n;
    }
    Output.push_back(128);
}

void TPsAscii85Writer::WritePiece(const uint8_t *Data, size_t Count)
{
    AnsiString Out;
    Out.reserve(Count * 5 / 4 + Count / 60 * 2 + 8);
    auto Emit = [&](const char *Chars, int n) {
        Out.append(Chars, size_t(n));
        FCharacters += n;
        FLine += n;
        if (FLine > 74) {
            Out += "\r\n";
            FLine = 0;
        }
    };
    for (size_t i = 0; i < Count; i += 4) {
        const size_t k = std::min<size_t>(4, Count - i);
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j)
            v = v << 8 | (j < k ? Data[i + j] : 0);
        if (k == 4 && v == 0) {
            Emit("z", 1);
            continue;
        }
        char c[5];
        for (int j = 4; j >= 0; --j) {
            c[j] = char('!' + v % 85);
            v /= 85;
        }
        Emit(c, int(k) + 1);
    }
    Out += "~>\r\n";
    FLine = 0;
    FStream.Write(Out.data(), int64_t(Out.size()));
}

std::unique_ptr<TPsDocument> PsDocumentBegin(TStream &Stream, TIOParamsVals &Params)
{
    auto Document = std::make_unique<TPsDocument>();
    Line(Stream, "%!PS-Adobe-3.0");
    Line(Stream, "%%Creator: Ovix PixKit");
    // A line break in the title would start a line of program text.
    AnsiString Title = Params.PsTitle;
    for (char &c : Title)
        if (uint8_t(c) < 32 || c == 127)
            c = ' ';
    Line(Stream, "%%Title: " + Title);
    Line(Stream, "%%CreationDate: " + CreationDate());
    Line(Stream, "%%DocumentData: Clean7Bit");
    Line(Stream, "%%LanguageLevel: 2");
    Document->PagesPosition = Stream.GetPosition();
    Line(Stream, "%%Pages: " + PagesField(0));
    Line(Stream, "%%BoundingBox: 0 0 " + Str(Params.PsPaperWidth - 1) + " " + Str(Params.PsPaperHeight - 1));
    Line(Stream, "%%EndComments");
    Line(Stream, "%%BeginProlog");
    Line(Stream, "10 dict begin");
    Line(Stream, "%%EndProlog");
    Document->EndPosition = Stream.GetPosition();
    return Document;
}

void PsDocumentAddPage(TPsDocument &Document, TStream &Stream, TPxBitmap &Bitmap, TCodecProgress &Progress,
                       TIOParamsVals &Params)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort(); // no page can show an empty picture
        return;
    }
    char Header[16] = {};
    Stream.SetPosition(Document.PagesPosition);
    const int64_t Got = Stream.Read(Header, 15);
    int n = Document.Pages;
    if (Got == 15) {
        AnsiString Field(Header + 9, 5);
        Field.erase(std::remove(Field.begin(), Field.end(), ' '), Field.end());
        bool Number = !Field.empty() && Field.size() <= 5;
        for (char c : Field)
            Number = Number && c >= '0' && c <= '9';
        n = Number ? std::stoi(Field) : 1;
    }
    Stream.SetPosition(Document.PagesPosition);
    Line(Stream, "%%Pages: " + PagesField(n + 1));
    Document.Pages = n + 1;
    Stream.SetPosition(Document.EndPosition);
    PsWritePage(Stream, Bitmap, Params, Params.PsPaperHeight, Params.PsPaperWidth, n + 1, Progress);
    Document.EndPosition = Stream.GetPosition();
}

void PsDocumentEnd(std::unique_ptr<TPsDocument> &Document, TStream &Stream)
{
    if (!Document)
        return;
    Stream.SetPosition(Document->EndPosition);
    Line(Stream, "%%Trailer");
    Line(Stream, "end");
    Line(Stream, "%%EOF");
    Document.reset();
}

void PsEncodeStream(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    if (Bitmap.IsEmpty()) {
        Progress.Abort();
        return;
    }
    std::unique_ptr<TPsDocument> Document = PsDocumentBegin(Stream, Params);
    PsDocumentAddPage(*Document, Stream, Bitmap, Progress, Params);
    PsDocumentEnd(Document, Stream);
}

int64_t PsEncodeImageData(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, TCodecProgress &Progress)
{
    TPsAscii85Writer Text(Stream);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty())
        return 0;
    Progress.Val = 0;
    if (Bitmap.PixelFormat() == px1g) {
        const size_t r = size_t((w + 7) / 8);
        if (Params.PsCompression == 1 || Params.PsCompression == 2) {
            TMemoryStream Coded;
            TCcittEncodeState State;
            for (int y = 0; y < h; ++y) {
                if (Params.PsCompression == 1)
                    CcittEncodeRowG4(Bitmap.ScanLine(y), w, Coded, 1, Progress, State);
                else
                    CcittEncodeRowG3Mr(Bitmap.ScanLine(y), w, Coded, 1, Progress, State);
                Progress.ReportRow(y, h);
            }
            if (Params.PsCompression == 1)
                CcittEncodeRowG4(nullptr, w, Coded, 1, Progress, State);
            else
                CcittEncodeRowG3Mr(nullptr, w, Coded, 1, Progress, State);
            PadTo4(Coded);
            Text.WritePiece(static_cast<const uint8_t *>(Coded.Memory()), size_t(Coded.GetSize()));
        } else {
            std::vector<uint8_t> Rows;
            Rows.reserve(r * size_t(h));
            for (int y = 0; y < h; ++y) {
                const uint8_t *Row = Bitmap.ScanLine(y);
                Rows.insert(Rows.end(), Row, Row + r);
                Progress.ReportRow(y, h);
            }
            std::vector<uint8_t> Packed;
            PsRunLengthEncode(Rows.data(), Rows.size(), Packed);
            Text.WritePiece(Packed.data(), Packed.size());
        }
        return Text.Characters();
    }
    if (Params.PsCompression == 3) {
        TMemoryStream Jpeg;
        JpegEncodeStream(Jpeg, Bitmap, Params, Progress);
        Text.WritePiece(static_cast<const uint8_t *>(Jpeg.Memory()), size_t(Jpeg.GetSize()));
        return Text.Characters();
    }
    std::vector<uint8_t> Channel(static_cast<size_t>(w)), Packed;
    for (int y = 0; y < h; ++y) {
        const uint8_t *Row = Bitmap.ScanLine(y);
        for (int c = 2; c >= 0; --c) { // red, green, blue
            for (int x = 0; x < w; ++x)
                Channel[size_t(x)] = Row[3 * x + c];
            Packed.clear();
            PsRunLengthEncode(Channel.data(), Channel.size(), Packed);
            Text.WritePiece(Packed.data(), Packed.size());
        }
        Progress.ReportRow(y, h);
    }
    return Text.Characters();
}

void PsWritePage(TStream &Stream, TPxBitmap &Bitmap, TIOParamsVals &Params, int PaperHeight, int PaperWidth,
                 int PageNumber, TCodecProgress &Progress)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    const bool Mono = Bitmap.PixelFormat() == px1g;
    int W = 1, H = 1;
    PsFitToPaper(w, h, PaperWidth, PaperHeight, W, H);
    Line(Stream, "%%Page: " + Str(PageNumber) + " " + Str(PageNumber));
    Line(Stream, "0 " + Str(PaperHeight) + " translate");
    Line(Stream, Str(W) + " -" + Str(H) + " scale");
    Line(Stream, Str(w) + " " + Str(h) + " " + (Mono ? "1" : "8"));
    Line(Stream, "[ " + Str(w) + " 0 0 " + Str(h) + " 0 0 ]");
    Params.BitsPerSample = Mono ? 1 : 8;
    Params.SamplesPerPixel = Mono ? 1 : 3;
    // A 1-bit picture goes CCITT for 1 and 2 and RunLength for every other
    // value (it has no JPEG form); colour goes JPEG for 3, else RunLength.
    const int Asked = Params.PsCompression;
    const int Compression = Mono ? (Asked == 1 || Asked == 2 ? Asked : 0) : Asked == 3 ? 3 : 0;
    const uint8_t Saved = Params.PsCompression;
    Params.PsCompression = uint8_t(Compression);
    TMemoryStream Data;
    int64_t c = 0;
    try {
        c = PsEncodeImageData(Data, Bitmap, Params, Progress);
    } catch (...) {
        Params.PsCompression = Saved;
        throw;
    }
    Params.PsCompression = Saved;
    const AnsiString Begin = "%%BeginData:      " + Str(c) + " ASCII Bytes";
    if (!Mono) {
        if (Compression == 3) {
            Line(Stream, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
            // A grey JPEG has one component.
            Line(Stream, Params.JpegColorSpace == jcsGrey ? "false 1" : "false 3");
        } else {
            for (const char *s : {"rstr", "gstr", "bstr"})
                Line(Stream, AnsiString("/") + s + " " + Str(w) + " string def");
            for (const char *s : {"rstr", "gstr", "bstr"})
                Line(Stream, AnsiString("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + s +
                                 " readstring pop}");
            Line(Stream, "true 3");
        }
        Line(Stream, Begin);
        Line(Stream, "colorimage");
    } else {
        if (Compression == 0) {
            Line(Stream, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
        } else {
            Line(Stream, AnsiString("currentfile /ASCII85Decode filter << /K ") + (Compression == 1 ? "-1" : "1") +
                             " /BlackIs1 true /Columns " + Str(w) + " /Rows " + Str(h) +
                             " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
                             "/CCITTFaxDecode filter");
        }
        Line(Stream, Begin);
        Line(Stream, "image");
    }
    Data.SetPosition(0);
    if (Data.GetSize() > 0)
        Stream.CopyFrom(Data, Data.GetSize());
    Line(Stream, "%%EndData");
    Line(Stream, "showpage");
}

void RegisterPsWriter()
{
    TPxCodecRoutines R;
    R.FileType = fcPs;
    R.Write = [](TPxWriteRequest &Request) {
        PsEncodeStream(Request.Stream, Request.Bitmap, Request.Params, Request.Progress);
    };
    R.WriteFormatsFile = R.WriteFormatsStream = PxFormats({px24RGB, px1g});
    PxRegisterCodec(R);
}
