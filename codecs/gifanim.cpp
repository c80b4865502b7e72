#include "codecs/gifanim.h"

#include "processing/imageproc/pixkitproc_helpers.h"

#include "codecs/gifcodec.h"
#include "codecs/giflzw.h"

#include <algorithm>
#include <cmath>

namespace {

void FillRect(TPxBitmap &Canvas, int X, int Y, int W, int H, const TPxRGB &Colour, uint8_t Alpha)
{
    const int x0 = std::max(0, X), y0 = std::max(0, Y);
    const int x1 = std::min(Canvas.Width(), X + W), y1 = std::min(Canvas.Height(), Y + H);
    TPxBitmap &A = Canvas.AlphaChannel();
    for (int y = y0; y < y1; ++y) {
        uint8_t *p = Canvas.ScanLine(y) + x0 * 3;
        uint8_t *a = A.ScanLine(y);
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = Colour.b;
            p[1] = Colour.g;
            p[2] = Colour.r;
            a[x] = Alpha;
        }
    }
    A.Full = false;
}

// Draws Frame (24-bit) at (X, Y) over the canvas through the frame's alpha
// and merges that alpha into the canvas alpha.
void DrawFrame(TPxBitmap &Canvas, TPxBitmap &Frame, int X, int Y)
{
    const TPxBitmap *FA = Frame.HasAlphaChannel() ? &Frame.AlphaChannel() : nullptr;
    TPxBitmap &CA = Canvas.AlphaChannel();
    const int x0 = std::max(0, X), y0 = std::max(0, Y);
    const int x1 = std::min(Canvas.Width(), X + Frame.Width()), y1 = std::min(Canvas.Height(), Y + Frame.Height());
    for (int y = y0; y < y1; ++y) {
        const uint8_t *s = Frame.ScanLine(y - Y);
        const uint8_t *sa = FA ? FA->ScanLine(y - Y) : nullptr;
        uint8_t *d = Canvas.ScanLine(y);
        uint8_t *da = CA.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int sx = x - X;
            const int a = sa ? sa[sx] : 255;
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                d[x * 3 + c] = uint8_t((s[sx * 3 + c] * a + d[x * 3 + c] * (255 - a) + 127) / 255);
            da[x] = uint8_t(a + (da[x] * (255 - a) + 127) / 255);
        }
    }
    CA.Full = false;
}

// Where the frames of a file draw: the pixels they hold together, the corner
// farthest from the origin any of them reaches, and the widest and tallest frame.
struct TFrameSpread {
    double Pixels = 0;
    int Right = 0, Bottom = 0, Wide = 0, Tall = 0;
};

// The descriptors of frames 0 .. Count-1 read from Start, without their data.
TFrameSpread FrameSpread(TStream &Stream, int64_t Start, int Count, const TCodecProgress &Progress)
{
    TFrameSpread S;
    TIOParamsVals P;
    TPxBitmap Unused;
    for (int i = 0; i < Count; ++i) {
        TCodecProgress Quiet;
        Quiet.Aborting = Progress.Aborting;
        std::unique_ptr<TPxMask> Mask;
        int N = 0;
        Stream.SetPosition(Start);
        P.SetImageIndexAll(i);
        GifReadStream(Stream, Unused, N, true, Mask, true, Quiet, P);
        if (N <= i)
            break;
        S.Pixels += double(P.Width) * P.Height;
        S.Right = std::max(S.Right, P.GifXPos + P.Width);
        S.Bottom = std::max(S.Bottom, P.GifYPos + P.Height);
        S.Wide = std::max(S.Wide, P.Width);
        S.Tall = std::max(S.Tall, P.Height);
    }
    return S;
}

} // namespace

int ReadGifCore(TPxReadRequest &Request)
{
    TIOParamsVals &Params = Request.Params;
    TCodecProgress &Progress = Request.Progress;
    TStream &Stream = Request.Stream;
    const int Wanted = Params.GifImageIndex;
    const int64_t Start = Stream.GetPosition();

    TCodecProgress Quiet;
    Quiet.Aborting = Progress.Aborting;
    TCodecProgress &FrameProgress = Wanted < 1 ? Progress : Quiet;
    const bool Report = bool(Progress.fnOnProgress);

    std::unique_ptr<TPxBitmap> Canvas;
    int CanvasW = 0, CanvasH = 0; // chosen with the first frame
    // The most a canvas may hold: what the file's data could decode to, not
    // what its descriptors declare.
    const double Fillable = GifDecodablePixels(std::max<int64_t>(0, Stream.GetSize() - Start));
    const double CanvasBound = std::max(double(PxSmallPictureCount), Fillable);
    int PrevAction = 0, PrevW = 0, PrevH = 0, PrevX = 0, PrevY = 0;
    int N = 0;
    double Step = 10;
    for (int i = 0;; ++i) {
        auto Frame = std::make_unique<TPxBitmap>();
        Stream.SetPosition(Start);
        Params.SetImageIndexAll(i);
        std::unique_ptr<TPxMask> Mask;
        GifReadStream(Stream, *Frame, N, false, Mask, false, FrameProgress, Params);
        const TPxPixelFormat Format = Frame->PixelFormat();
        Request.IO.CheckDpi();
        if (i == 0 && N > 1) {
            // The screen size is only declared: a canvas larger than the frames the
            // file holds together shrinks to where they draw, else to the largest
            // frame, and is refused beyond that.
            CanvasW = std::max(Params.GifWinWidth, Frame->Width());
            CanvasH = std::max(Params.GifWinHeight, Frame->Height());
            if (double(CanvasW) * CanvasH > double(PxSmallPictureCount)) {
                const int64_t At = Stream.GetPosition();
                const TFrameSpread S = FrameSpread(Stream, Start, N, Progress);
                Stream.SetPosition(At);
                const double Bound = std::max(double(PxSmallPictureCount), std::min(S.Pixels, Fillable));
                if (double(CanvasW) * CanvasH > Bound) {
                    CanvasW = std::max(Frame->Width(), std::min(CanvasW, S.Right));
                    CanvasH = std::max(Frame->Height(), std::min(CanvasH, S.Bottom));
                }
                if (double(CanvasW) * CanvasH > Bound) {
                    CanvasW = std::max(Frame->Width(), S.Wide);
                    CanvasH = std::max(Frame->Height(), S.Tall);
                }
                if (double(CanvasW) * CanvasH > Bound) {
                    Params.DataIncomplete = true;
                    Progress.Abort();
                }
            }
        }
        const int WantW = std::max(CanvasW, Frame->Width());
        const int WantH = std::max(CanvasH, Frame->Height());
        // Frames of other shapes (a wide one, then a tall one) grow the canvas
        // only as far as the data could fill it.
        if (N > 1 && !Progress.Aborted() && double(WantW) * WantH > CanvasBound &&
            (!Canvas || WantW > Canvas->Width() || WantH > Canvas->Height())) {
            Params.DataIncomplete = true;
            Progress.Abort();
        }
        if (Mask && !Progress.Aborted())
            Mask->CopyToAlphaChannel(*Frame);

        TPxBitmap *Shown = Frame.get();
        if (N > 1 && !Progress.Aborted()) {
            if (Canvas && PrevAction == 2)
                FillRect(*Canvas, PrevX, PrevY, PrevW, PrevH, Params.GifBackground, 0);
            if (!Canvas) {
                Canvas = std::make_unique<TPxBitmap>(WantW, WantH, px24RGB);
                Canvas->Fill(Params.GifBackground);
                Canvas->AlphaChannel().Fill(TPxRGB{});
                Canvas->AlphaChannel().Full = false;
            }
            if (Canvas->PixelFormat() != px24RGB)
                Canvas->SetPixelFormat(px24RGB);
            if (Canvas->Width() < WantW || Canvas->Height() < WantH)
                Canvas->Resize(std::max(WantW, Canvas->Width()), std::max(WantH, Canvas->Height()),
                               Params.GifBackground, 255, 0, 0);
            if (Frame->PixelFormat() != px24RGB)
                Frame->SetPixelFormat(px24RGB);
            DrawFrame(*Canvas, *Frame, Params.GifXPos, Params.GifYPos);
            PrevW = Frame->Width();
            PrevH = Frame->Height();
            PrevX = Params.GifXPos;
            PrevY = Params.GifYPos;
            PrevAction = Params.GifAction;
            Frame.reset();
            Shown = Canvas.get();
            Params.GifAction = 2;
            Params.GifXPos = 0;
            Params.GifYPos = 0;
        }
        if (Progress.Aborted())
            break;
        if (N > 0) {
            Request.Bitmap.Assign(*Shown);
            if (Request.Bitmap.PixelFormat() != Format && Format != ienull)
                Request.Bitmap.SetPixelFormat(Format);
            Step = 100.0 / N;
        }
        if (Report)
            Progress.Report(int(std::nearbyint(i * Step)));
        if (i + 1 >= N || i == Wanted)
            break;
    }
    Canvas.reset();
    Params.SetImageIndexAll(Wanted);
    // A file without any picture is no picture.
    if (N == 0)
        Progress.Abort();
    Request.IO.SetBackground(PxRGBToColor(Params.GifFlagTranspColor ? Params.GifTranspColor : Params.GifBackground));
    return N;
}

void RegisterGifCodec()
{
    InstallGifLzwCodec();
    TPxCodecRoutines R;
    R.FileType = fcGif;
    R.Read = [](TPxReadRequest &Request) -> int {
        if (Request.ParamsOnly) {
            int N = 0;
            std::unique_ptr<TPxMask> Mask;
            GifReadStream(Request.Stream, Request.Bitmap, N, true, Mask, true, Request.Progress, Request.Params);
            return N;
        }
        return ReadGifCore(Request);
    };
    R.Write = [](TPxWriteRequest &Request) {
        GifWriteStream(Request.Stream, Request.Bitmap, Request.Params, Request.Progress);
    };
    PxRegisterCodec(R);
}
