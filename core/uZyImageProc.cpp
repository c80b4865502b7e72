#include "core/uZyImageProc.h"

#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyScannerSane.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffFilterBlur.h"
#include "processing/effects/uEffFilterLevels.h"
#include "processing/imageproc/pixkitproc_hue.h"
#include "processing/imageproc/resample.h"
#include "processing/imageproc/rotatekernels.h"
#include "platform/rtl/Rounding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

TZyImageProc *ImageProc = nullptr;

namespace {

// An operation the component does not offer yet.
class EProcUnavailable : public std::runtime_error {
public:
    EProcUnavailable() : std::runtime_error("operation not available") {}
};

template <class F> const F &Need(const F &Operation)
{
    if (!Operation)
        throw EProcUnavailable();
    return Operation;
}

TPxRGB ToPxRGB(TColor Color)
{
    const TColor C = ColorToRGB(Color);
    return TPxRGB{uint8_t(GetBValue(C)), uint8_t(GetGValue(C)), uint8_t(GetRValue(C))};
}

TZyScannerSource *CurrentScanner = nullptr;

// The page is drawn as A4 at 96 dpi and printed on an A4 sheet (in points).
constexpr int PdfPageWidth = 794;
constexpr int PdfPageHeight = 1124;
constexpr int PdfSheetWidth = 595;
constexpr int PdfSheetHeight = 842;

} // namespace

TZyProcOperations &ZyProcOperations()
{
    static TZyProcOperations Operations{
        [](TPixKitProc &Proc, int Amplitude, int WaveLength, int Phase, bool Reflective) {
            Proc.Wave(Amplitude, WaveLength, Phase, Reflective);
        }};
    return Operations;
}

TZyScannerSource &ZyScannerSource()
{
    static TZySaneScanner Sane;
    return CurrentScanner ? *CurrentScanner : Sane;
}

void SetZyScannerSource(TZyScannerSource *Source) { CurrentScanner = Source; }

int ClampToRange(int Value, int Min, int Max)
{
    if (Value > Max)
        return Max;
    if (Value < Min)
        return Min;
    return Value;
}

// ---- the work bitmap ----

TZyImageProc::TZyImageProc()
{
    FView.Allocate(1, 1, px24RGB);
    FProc.SetAttachedPxBitmap(&FView);
    FProc.SetBackground(clWhite);
    FIO.AttachPxBitmap(&FView);
}

TZyImageProc::~TZyImageProc()
{
    if (ImageProc == this)
        ImageProc = nullptr;
}

void TZyImageProc::LoadGraphic(const TBitmap &Graphic)
{
    FView.CopyFromTBitmap(Graphic);
    if (FView.HasAlphaChannel())
        FView.RemoveAlphaChannel(true, TPxRGB{255, 255, 255});
    FView.SetPixelFormat(px24RGB);
}

void TZyImageProc::ClearView()
{
    FView.RemoveAlphaChannel();
    FView.Allocate(1, 1, px24RGB);
}

void TZyImageProc::CopyBack(TBitmap &Graphic) { FView.CopyToTBitmap(Graphic); }

bool TZyImageProc::RunWrapped(TBitmap &Graphic, const std::function<void()> &Operation)
{
    bool Ok = true;
    try {
        LoadGraphic(Graphic);
        Operation();
        CopyBack(Graphic);
    } catch (const std::exception &) {
        Ok = false;
    }
    ClearView();
    return Ok;
}

void TZyImageProc::RotateView(double Angle, uint8_t Quality, TColor Background)
{
    if (Angle == 0)
        return;
    // Quarter turns are exact; other angles are sampled.
    const bool Exact = std::fmod(Angle, 90.0) == 0;
    auto Turn = [&](TPxBitmap &Bitmap, int Back, bool Plane) {
        if (Exact)
            PxRotateNearest(Bitmap, Back, nullptr, Angle);
        else if (Plane)
            PxRotateSmoothGray(Bitmap, Back, Quality, Angle);
        else
            PxRotateSmooth24(Bitmap, TColor(Back), Quality, Angle);
    };
    if (!FView.HasAlphaChannel()) {
        Turn(FView, int(Background), false);
        return;
    }
    // The alpha channel turns alongside; uncovered corners are transparent.
    TPxBitmap Alpha;
    Alpha.Assign(FView.AlphaChannel());
    Turn(Alpha, 0, true);
    FView.RemoveAlphaChannel();
    Turn(FView, int(Background), false);
    FView.AlphaChannel().Assign(Alpha);
    FView.Full = false;
}

// ---- clipboard ----

bool TZyImageProc::CopyToClipboard(const TBitmap &Graphic)
{
    bool Ok = false;
    try {
        LoadGraphic(Graphic);
        Ok = FProc.CopyToClipboard(true);
    } catch (const std::exception &) {
        Ok = false;
    }
    ClearView();
    return Ok;
}

bool TZyImageProc::PasteFromClipboard(TBitmap &Graphic)
{
    bool Ok = false;
    try {
        // Nothing readable leaves the picture and the clipboard as they were.
        Ok = FProc.PasteFromClipboard();
        if (Ok) {
            CopyBack(Graphic);
            // The clipboard afterwards holds the picture in both formats.
            FProc.CopyToClipboard(true);
        }
    } catch (const std::exception &) {
        Ok = false;
    }
    ClearView();
    return Ok;
}

// ---- wrappers ----

void TZyImageProc::AddSoftShadow(TBitmap &Bitmap, int OffsetX, double Radius, int OffsetY, TColor ShadowColor)
{
    try {
        LoadGraphic(Bitmap);
        FView.AlphaChannel();
        FProc.AddSoftShadow(Radius, OffsetX, OffsetY, true, ShadowColor, 50, true, false);
        // With an alpha channel the copy is 32-bit with its values as alpha.
        const bool HasAlpha = FView.HasAlphaChannel();
        CopyBack(Bitmap);
        if (!HasAlpha)
            SetBitmapAlpha(Bitmap, 255);
    } catch (const std::exception &) {
    }
    ClearView();
}

void TZyImageProc::AutoLevels(TBitmap &Graphic)
{
    int Dark = 0, Bright = 255;
    try {
        GetHistogramBounds(Graphic, Dark, Bright);
    } catch (const std::exception &) {
        return;
    }
    // One dominant level: nothing to stretch.
    if (Dark >= Bright)
        return;
    // The equalisation's second table divides what the first one gives, so the
    // bright bound goes in as the level the first table makes of it: the
    // stretch then ends at white instead of darkening a low-contrast picture.
    const int Top = std::max(1, RoundEven((Bright - Dark) / double(255 - Dark) * 255));
    RunWrapped(Graphic, [&] {
        const uint8_t D = uint8_t(Dark), B = uint8_t(Top);
        FProc.HistEqualize(TPxRGB{D, D, D}, TPxRGB{B, B, B});
    });
}

void TZyImageProc::AdjustHSL(TBitmap &Graphic, int Hue, int Saturation, int Lightness)
{
    RunWrapped(Graphic, [&] { FProc.HSLvar(Hue, Saturation, Lightness); });
}

void TZyImageProc::AdjustHSV(TBitmap &Graphic, int Hue, int Saturation, int Value)
{
    RunWrapped(Graphic, [&] { FProc.HSVvar(Hue, Saturation, Value); });
}

void TZyImageProc::AutoEqualize(TBitmap &Graphic)
{
    RunWrapped(Graphic, [&] { FProc.HistAutoEqualize(); });
}

void TZyImageProc::MildAutoEqualize(TBitmap &Bitmap)
{
    Bitmap.SetPixelFormat(pf24bit);
    TBitmap Equalised;
    Equalised.Assign(Bitmap);
    try {
        LoadGraphic(Bitmap);
        FProc.HistAutoEqualize();
        CopyBack(Equalised);
    } catch (const std::exception &) {
    }
    ClearView();
    Equalised.SetPixelFormat(pf24bit);
    if (Equalised.Width() != Bitmap.Width() || Equalised.Height() != Bitmap.Height())
        return;
    const int Bytes = Bitmap.Width() * 3;
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        uint8_t *Row = Bitmap.ScanLine(Y);
        const uint8_t *Eq = Equalised.ScanLine(Y);
        for (int I = 0; I < Bytes; ++I)
            Row[I] = uint8_t((7 * Row[I] + Eq[I]) >> 3);
    }
}

void TZyImageProc::ResizeKeepAlpha(TBitmap &Bitmap, int Width, int Height)
{
    try {
        TBitmap Mask;
        ExtractAlphaMask(Bitmap, Mask);
        ResizeGraphic(Bitmap, Width, Height, 0);
        ResizeGraphic(Mask, Width, Height, 0);
        ApplyAlphaMask(Bitmap, Mask, false);
    } catch (const std::exception &) {
    }
}

void TZyImageProc::RemoveRedEyes(TBitmap &Graphic)
{
    RunWrapped(Graphic, [&] { FProc.RemoveRedEyes(); });
}

void TZyImageProc::ReduceRedEyeInEllipse(TBitmap &Bitmap, const QRect &Rect, TColor RefColor)
{
    try {
        if (Rect.width() <= 0 || Rect.height() <= 0)
            return;
        Bitmap.SetPixelFormat(pf24bit);
        TBitmap Mask;
        Mask.SetPixelFormat(pf24bit);
        Mask.SetSize(Rect.width(), Rect.height());
        TCanvas &C = Mask.Canvas();
        C.Brush.Color = clBlack;
        C.FillRect(QRect(0, 0, Rect.width(), Rect.height()));
        C.Brush.Color = clWhite;
        C.Brush.Style = bsSolid;
        C.Ellipse(0, 0, Rect.width(), Rect.height());
        C.FreeContext();
        const TColor Ref = ColorToRGB(RefColor);
        const int R0 = GetRValue(Ref), G0 = GetGValue(Ref), B0 = GetBValue(Ref);
        for (int Row = 0; Row < Mask.Height(); ++Row) {
            const int Y = Rect.top() + Row;
            if (Y < 0 || Y >= Bitmap.Height())
                continue;
            const uint8_t *M = Mask.ScanLine(Row);
            uint8_t *P = Bitmap.ScanLine(Y);
            for (int Col = 0; Col < Mask.Width(); ++Col) {
                const int X = Rect.left() + Col;
                if (X < 0 || X >= Bitmap.Width())
                    continue;
                uint8_t *Px = P + X * 3;
                const int Mb = M[Col * 3], Mg = M[Col * 3 + 1], Mr = M[Col * 3 + 2];
                const int B = Px[0], G = Px[1], R = Px[2];
                if (R > 200 && G > 200 && B > 200) {
                    Px[2] = uint8_t(ClampToRange(R - (R - R0) * Mr / 255, 0, 255));
                    Px[1] = uint8_t(ClampToRange(G - (G - G0) * Mg / 255, 0, 255));
                    Px[0] = uint8_t(ClampToRange(B - (B - B0) * Mb / 255, 0, 255));
                } else {
                    const int E = (G - G0) + (B - B0);
                    if ((R - R0) - E / 2 > 20)
                        Px[2] = uint8_t(ClampToRange(R - Mr * 20 / 255, 0, 255));
                }
            }
        }
    } catch (const std::exception &) {
    }
}

// ---- straightening ----

double TZyImageProc::DetectSkewAngle()
{
    try {
        const int W = FView.Width(), H = FView.Height();
        if (W > 1000 || H > 1000) {
            const int Larger = std::max(W, H);
            TPxBitmap Small(W >= H ? 1000 : int(int64_t(W) * 1000 / Larger),
                            W >= H ? int(int64_t(H) * 1000 / Larger) : 1000, px24RGB);
            PxResampleBitmap(FView, Small, rfHermite);
            FView.Assign(Small);
        }
        PxConvertRectToGray(FView, 0, 0, FView.Width(), FView.Height());
        // The detector searches +-15 degrees and answers -90 when it finds no
        // line; that is no skew, not a quarter turn. An answer within a degree
        // of the search's edge is no line either: a picture without straight
        // lines (a grey ramp, say) peaks there, wherever the edge lies.
        constexpr double Range = 15, Edge = 1;
        const auto NoLine = [](double A) { return std::abs(A) > Range - Edge; };
        // Measured 300 pixels wide, one pixel across is about 0.2 degrees: level
        // lines come out up to that far off, and a smaller skew is none.
        constexpr double Straight = 0.3;
        double Angle = FProc.DetectSkewAngle(300, int(2 * Range), 0.1, true);
        if (NoLine(Angle)) {
            // No line across: lines near vertical, measured on the picture turned
            // by 90 degrees. Level lines (a picture measured straight) are not
            // measured again: its upright lines may lean by perspective.
            RotateView(90, PxRotateBilinear, FProc.GetBackground());
            Angle = FProc.DetectSkewAngle(300, int(2 * Range), 0.1, true);
        }
        return NoLine(Angle) || std::abs(Angle) < Straight ? 0.0 : Angle;
    } catch (const std::exception &) {
        return 0;
    }
}

int TZyImageProc::AutoStraightenWithGauge(TBitmap &Graphic, bool Crop, TZyProgressGauge *Gauge)
{
    auto Step = [Gauge](int Percent) {
        if (Gauge)
            Gauge->SetPosition(Percent);
    };
    if (Gauge)
        Gauge->Show();
    Step(0);
    const int Width = Graphic.Width(), Height = Graphic.Height();
    int Result = 0;
    double Angle = 0;
    try {
        LoadGraphic(Graphic);
        Step(10);
        Angle = DetectSkewAngle();
        Step(40);
        if (std::abs(Angle) > 0.1) {
            LoadGraphic(Graphic);
            RotateView(Angle, PxRotateBilinear, clWhite);
            Step(90);
            CopyBack(Graphic);
            Result = 1;
        }
    } catch (const std::exception &) {
        Result = -1;
    }
    ClearView();
    if (Crop && Result == 1)
        CropToInnerRect(Graphic, Width, Height, Angle);
    Step(100);
    if (Gauge)
        Gauge->Hide();
    return Result;
}

QRect InnerRectOfRotated(int Wr, int Hr, int W, int H, double Angle)
{
    QRect Whole(0, 0, Wr, Hr);
    if (Angle < 0)
        Angle += 360;
    if (Angle == 0 || Angle == 90 || Angle == 180 || Angle == 270 || Angle == 360)
        return Whole;
    double D;
    int P, Q;
    if (Angle < 90) {
        D = 90 - Angle;
        P = W, Q = H;
    } else if (Angle < 180) {
        D = 180 - Angle;
        P = H, Q = W;
    } else if (Angle < 270) {
        D = 270 - Angle;
        P = W, Q = H;
    } else {
        D = 360 - Angle;
        P = H, Q = W;
    }
    const double E = D * std::numbers::pi / 180;
    const double Right90 = std::numbers::pi / 2;
    const bool Upright = std::cos(E) * Q >= std::sin(E) * P;
    double T1, T2, X0, Y0, Effective;
    if (Upright) {
        T1 = std::tan(E), T2 = std::tan(Right90 - E);
        X0 = std::sin(E) * P, Y0 = std::cos(E) * P;
        Effective = E;
    } else {
        T1 = std::tan(Right90 - E), T2 = std::tan(E);
        X0 = std::cos(E) * Q, Y0 = std::sin(E) * Q;
        Effective = Right90 - E;
    }
    auto Inside = [&](double X, double Y) { return X >= 0 && X < Wr && Y >= 0 && Y < Hr; };
    auto Round = [](double V) { return std::nearbyint(V); };

    int64_t BestArea = 0;
    int L = 0, T = 0, R = Wr, B = Hr;
    auto Offer = [&](double Left, double Top, double Right, double Bottom) {
        const int Li = int(Round(Left)), Ti = int(Round(Top));
        const int Bi = std::clamp(int(std::trunc(Bottom)), Ti, std::max(Ti, Hr));
        const int Ri = std::clamp(int(std::trunc(Right)), Li, std::max(Li, Wr));
        const int64_t Area = int64_t(Ri - Li) * (Bi - Ti);
        if (Area <= BestArea)
            return;
        BestArea = Area;
        L = Li + (Li < Left ? 1 : 0);
        T = Ti + (Ti < Top ? 1 : 0);
        R = Ri, B = Bi;
    };
    if (Effective < std::numbers::pi / 4) {
        const double X1 = Wr - X0, Y1 = Hr - Y0;
        for (int I = 1; I <= int(std::trunc(X1)); ++I) {
            const double Bottom = Hr - T1 * (X1 - I);
            const double Right = Wr - T1 * (Bottom - Y1);
            if (!Inside(Round(Right), Round(Bottom)))
                continue;
            const double Top = (Right + X1 - Wr) * T1;
            const double Left = Inside(Round(Right), Round(Top)) ? std::max((Hr - Y1 - Top) * T1, double(I)) : I;
            Offer(Left, Top, Right, Bottom);
        }
    } else {
        for (int I = 1; I <= int(std::trunc(X0)); ++I) {
            const double Top = Y0 - T2 * I;
            const double Wy = Y0 + I * T1;
            if (!Inside(I, Round(Wy)))
                continue;
            const double Xb = Top * T2 + X0;
            double Right, Bottom;
            if (Inside(Round(Xb), Round(Top))) {
                Right = std::min(Wr - X0 + (Hr - Wy) * T1, Xb);
                Bottom = std::min(Wy, Hr - Y0 + (Wr - Right) * T2);
            } else {
                Right = Wr - X0 + (Hr - Wy) * T1;
                Bottom = Wy;
            }
            Offer(I, Top, Right, Bottom);
        }
    }
    if (!Upright) {
        const int OldL = L;
        L = Wr - R;
        R = Wr - OldL;
    }
    return QRect(L, T, R - L, B - T);
}

void TZyImageProc::CropToInnerRect(TBitmap &Graphic, int Width, int Height, double Angle)
{
    try {
        const QRect Inner = InnerRectOfRotated(Graphic.Width(), Graphic.Height(), Width, Height, Angle);
        if (Inner.left() == 0 || Inner.top() == 0 || Inner.width() <= 0 || Inner.height() <= 0)
            return;
        Graphic.SetPixelFormat(pf24bit);
        const QRect Part = Inner.intersected(QRect(0, 0, Graphic.Width(), Graphic.Height()));
        TBitmap Cropped;
        Cropped.SetPixelFormat(pf24bit);
        Cropped.SetSize(Part.width(), Part.height());
        for (int Y = 0; Y < Part.height(); ++Y)
            std::copy_n(Graphic.ScanLine(Part.top() + Y) + Part.left() * 3, Part.width() * 3, Cropped.ScanLine(Y));
        Graphic.Assign(Cropped);
    } catch (const std::exception &) {
    }
}

// ---- more wrappers ----

void TZyImageProc::BumpMap(TBitmap &Graphic, int LightX, int LightY, int Level, TColor LightColor)
{
    if (LightX < 0 || LightY < 0) {
        LightX = Graphic.Width() / 2;
        LightY = Graphic.Height() / 2;
    }
    const int Rx = Graphic.Width() / 2, Ry = Graphic.Height() / 2;
    RunWrapped(Graphic, [&] { FProc.BumpMapping(LightX, LightY, Rx, Ry, Level, ToPxRGB(LightColor)); });
}

int TZyImageProc::AcquireFromScanner(TBitmap &Graphic)
{
    int Result;
    try {
        TZyScannerSource &Scanner = ZyScannerSource();
        if (!Scanner.Choose())
            Result = 2;
        else if (Scanner.Acquire(FView)) {
            CopyBack(Graphic);
            Result = 1;
        } else
            Result = 0;
    } catch (const std::exception &) {
        Result = -1;
    }
    ClearView();
    return Result;
}

int TZyImageProc::GetScannerCount()
{
    try {
        return ZyScannerSource().Count();
    } catch (const std::exception &) {
        return 0;
    }
}

QString TZyImageProc::ScannerUnavailable()
{
    return ZyScannerSource().Unavailable();
}

void TZyImageProc::Sharpen(TBitmap &Graphic, int Strength)
{
    RunWrapped(Graphic, [&] { FProc.Sharpen(Strength / 2, 4); });
}

bool TZyImageProc::AutoSharpen(TBitmap &Bitmap)
{
    const int Radius = std::max(1, int(std::nearbyint(Bitmap.Width() / 600.0)));
    UnsharpMask(Bitmap, Radius, 0, 0.5f);
    return true;
}

void TZyImageProc::AdjustTint(TBitmap &Graphic, int Amount)
{
    RunWrapped(Graphic, [&] { FProc.AdjustTint(Amount); });
}

void TZyImageProc::Wave(TBitmap &Graphic, int Amplitude, int WaveLength, int Phase, bool Reflective)
{
    RunWrapped(Graphic, [&] { Need(ZyProcOperations().Wave)(FProc, Amplitude, WaveLength, Phase, Reflective); });
}

bool TZyImageProc::AutoEnhance(TBitmap &Graphic, int Kind)
{
    return RunWrapped(Graphic, [&] {
        switch (Kind) {
        case 1: FProc.AutoImageEnhance1(60, 20, 25, 2); break;
        case 2: FProc.AutoImageEnhance2(3, 2, 1.8, 200, true); break;
        case 3: FProc.WhiteBalance_GrayWorld(); break;
        case 4: FProc.WhiteBalance_AutoWhite(); break;
        case 6: FProc.Sobel(); break;
        case 7: FProc.EdgeDetect(0.99, 0.9, 7, 0, true); break;
        default: FProc.WallisFilter(2, 2, 50, 50, 50, 10, 50, false); break;
        }
    });
}

void TZyImageProc::RotateInto(const TBitmap &Source, TBitmap &Dest, double Angle, TColor Background, int Quality)
{
    try {
        LoadGraphic(Source);
        RotateView(Angle, Quality == 2 ? PxRotateBilinear : PxRotateBicubic, Background);
        CopyBack(Dest);
    } catch (const std::exception &) {
    }
    ClearView();
}

void TZyImageProc::Rotate(TBitmap &Bitmap, TColor Background, double Angle, int Quality)
{
    RotateInto(Bitmap, Bitmap, Angle, Background, Quality);
}

// ---- PDF from pictures ----

bool TZyImageProc::CreatePDF(const QStringList &Files, TZyProgressGauge *Progress, QStringList *Unreadable,
                             QString *Failure)
{
    if (Files.size() < 2)
        return false;
    auto Step = [Progress](int Percent) {
        if (Progress)
            Progress->SetPosition(Percent);
    };
    Step(0);
    TIOParamsVals &Params = FIO.Params();
    Params.PdfPaperWidth = PdfSheetWidth;
    Params.PdfPaperHeight = PdfSheetHeight;
    Params.PdfTitle = "Ovix PDF Creator";
    Params.PdfAuthor = "Ovix";
    bool Ok = true;
    bool Begun = false;
    try {
        FIO.BeginPDFFile(Files[0]);
        Begun = true;
        constexpr int Half = PdfPageHeight / 2;
        // A picture placed on the page in page units (the paper's points).
        struct TPlaced {
            TBitmap Picture;
            int X = 0, Y = 0, W = 0, H = 0;
        };
        // The next picture that loads, fitted to the page; the ones that do
        // not load are named and get no page. Null after the last.
        int Next = 1;
        auto LoadNext = [&]() -> std::unique_ptr<TPlaced> {
            while (Next < Files.size()) {
                const int I = Next++;
                auto P = std::make_unique<TPlaced>();
                const bool Read = LoadPictureFile(P->Picture, Files[I], 1) && !P->Picture.Empty();
                // A cut-short JPEG would be a page of mostly grey: left out and named.
                const bool CutShort = Read && P->Picture.LoadFacts.Incomplete;
                if (Read && !CutShort && FitGraphicSize(P->Picture, PdfPageWidth, PdfPageHeight, P->W, P->H))
                    return P;
                if (Unreadable)
                    *Unreadable << (CutShort ? Files[I] + QStringLiteral("（文件不完整）") : Files[I]);
            }
            return nullptr;
        };
        // Limits a picture lower than 800 to half the page.
        auto HalfPage = [&](TPlaced &P) {
            P.H = std::min(P.H, Half);
            P.W = int(std::nearbyint(double(P.Picture.Width()) * P.H / P.Picture.Height()));
        };
        int Pages = 0;
        std::unique_ptr<TPlaced> Pending = LoadNext();
        while (Pending) {
            std::unique_ptr<TPlaced> Placed[2] = {std::move(Pending), nullptr};
            TPlaced &First = *Placed[0];
            if (First.H < 800) {
                HalfPage(First);
                First.X = (PdfPageWidth - First.W) / 2;
                First.Y = (Half - First.H) / 2;
                Pending = LoadNext();
                // The next picture shares the page when it is low enough too.
                if (Pending && Pending->H < 800) {
                    Placed[1] = std::move(Pending);
                    TPlaced &Second = *Placed[1];
                    HalfPage(Second);
                    Second.X = (PdfPageWidth - Second.W) / 2;
                    Second.Y = PdfPageHeight - Second.H - (Half - Second.H) / 2;
                    Pending = LoadNext();
                }
            } else {
                First.X = (PdfPageWidth - First.W) / 2;
                First.Y = (PdfPageHeight - First.H) / 2;
                Pending = LoadNext();
            }
            // The page picture has as many pixels per point as its pictures can fill, up to 4 (288 per
            // inch): a 12-megapixel photo keeps its detail instead of becoming 794 pixels wide. Powers of
            // two keep the page exactly proportional to the paper.
            double Need = 1;
            for (const auto &P : Placed)
                if (P && P->W > 0)
                    Need = std::max(Need, double(P->Picture.Width()) / P->W);
            const int Scale = Need > 2 ? 4 : Need > 1 ? 2 : 1;
            TBitmap Page;
            Page.SetPixelFormat(pf24bit);
            Page.SetSize(PdfPageWidth * Scale, PdfPageHeight * Scale);
            TCanvas &C = Page.Canvas();
            C.Brush.Color = clWhite;
            C.Brush.Style = bsSolid;
            C.FillRect(QRect(0, 0, Page.Width(), Page.Height()));
            for (const auto &P : Placed) {
                if (!P || P->W < 1 || P->H < 1)
                    continue;
                ResizeGraphic(P->Picture, P->W * Scale, P->H * Scale, 0);
                C.Draw(P->X * Scale, P->Y * Scale, P->Picture);
            }
            C.FreeContext();
            try {
                FView.CopyFromTBitmap(Page);
                Params.PdfCompression = 4;
                FIO.AddPDFPage();
                ++Pages;
            } catch (const std::exception &) {
                // the page is skipped
            }
            // The pictures handled so far, the one waiting included.
            Step(int(100LL * (Next - 1 - (Pending ? 1 : 0)) / Files.size()));
        }
        // Without a page there is no document: the target is left as it was.
        if (Pages > 0) {
            FIO.EndPDFFile();
        } else {
            FIO.CancelPDFFile();
            Ok = false;
        }
    } catch (const std::exception &) {
        FIO.CancelPDFFile();
        Ok = false;
        if (Failure)
            *Failure = Begun ? QStringLiteral("写入PDF文件时出错，请检查磁盘空间和文件夹的写入权限")
                             : TargetFolderFailure(Files[0]);
    }
    ClearView();
    Step(100);
    return Ok;
}
