#include "decorate/uStampCompose.h"

#include "codecs/pixkitio.h"
#include "core/BlendModes.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "decorate/uArtText.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/gaussblur.h"
#include "processing/imageproc/pixkitproc_geometry.h"
#include "processing/imageproc/pixkitproc_helpers.h"
#include "processing/imageproc/resample.h"
#include "processing/imageproc/rotatekernels.h"
#include <QFontDatabase>

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int Round(double V)
{
    return int(std::nearbyint(V));
}

} // namespace

// ---- layer list ----

TStampLayerList::TStampLayerList()
{
    FLayers.push_back(std::make_unique<TStampLayer>());
    FLayers.front()->Clipped = false;
}

TStampLayer &TStampLayerList::Layer(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ERangeError(QStringLiteral("Layer index out of range (%1)").arg(Index));
    return *FLayers[size_t(Index)];
}

const TStampLayer &TStampLayerList::Layer(int Index) const
{
    return const_cast<TStampLayerList *>(this)->Layer(Index);
}

void TStampLayerList::SetCurrent(int Index)
{
    if (Index >= 0 && Index < Count() && Index != FCurrent) {
        FCurrent = Index;
        Changed();
    }
}

int TStampLayerList::Add()
{
    FLayers.push_back(std::make_unique<TStampLayer>());
    FCurrent = Count() - 1;
    Changed();
    return FCurrent;
}

void TStampLayerList::Remove(int Index)
{
    if (Index < 1 || Index >= Count())
        return;
    FLayers.erase(FLayers.begin() + Index);
    if (FCurrent == Index)
        FCurrent = 0;
    else if (FCurrent > Index)
        --FCurrent;
    Changed();
}

void TStampLayerList::MoveToTop(int Index)
{
    if (Index < 1 || Index >= Count() - 1)
        return;
    std::rotate(FLayers.begin() + Index, FLayers.begin() + Index + 1, FLayers.end());
    if (FCurrent == Index)
        FCurrent = Count() - 1;
    else if (FCurrent > Index)
        --FCurrent;
    Changed();
}

void TStampLayerList::RemoveStamps()
{
    FLayers.resize(1);
    FCurrent = 0;
    Changed();
}

int TStampLayerList::LayerAt(QPointF Point) const
{
    for (int I = Count() - 1; I >= 1; --I) {
        const TStampLayer &L = *FLayers[size_t(I)];
        if (!L.Visible || L.Bitmap.IsEmpty())
            continue;
        const double W = L.DisplayWidth(), H = L.DisplayHeight();
        const double Cx = L.PosX + W * L.CenterX, Cy = L.PosY + H * L.CenterY;
        const double A = L.Rotation * std::numbers::pi / 180;
        const double Dx = Point.x() - Cx, Dy = Point.y() - Cy;
        // Back into the unturned box.
        const double Lx = Dx * std::cos(A) - Dy * std::sin(A);
        const double Ly = Dx * std::sin(A) + Dy * std::cos(A);
        if (std::abs(Lx) <= W / 2 && std::abs(Ly) <= H / 2)
            return I;
    }
    return 0;
}

void TStampLayerList::UnlockPaint()
{
    if (FLock > 0 && --FLock == 0 && FPending)
        Changed();
}

void TStampLayerList::Changed()
{
    if (FLock > 0) {
        FPending = true;
        return;
    }
    FPending = false;
    if (OnChange)
        OnChange();
}

void TStampLayerList::DropCaches()
{
    for (auto &L : FLayers)
        L->Cache = QImage();
}

// ---- picture layers ----

bool ApplyStampMask(TPxBitmap &Bitmap, const QString &MaskFile, bool &Loaded)
{
    Loaded = false;
    TBitmap M;
    if (MaskFile.isEmpty() || !LoadPictureFile(M, MaskFile, 1))
        return false;
    Loaded = true;
    if (M.Width() != Bitmap.Width() || M.Height() != Bitmap.Height())
        return false;
    TPxBitmap Mask;
    Mask.CopyFromTBitmap(M);
    Mask.SetPixelFormat(px24RGB);
    if (Bitmap.PixelFormat() != px24RGB)
        Bitmap.SetPixelFormat(px24RGB);
    TPxBitmap &A = Bitmap.AlphaChannel();
    A.Full = false;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Row = A.ScanLine(y);
        const uint8_t *M = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Row[x] = uint8_t(255 - M[x * 3 + 2]);
    }
    return true;
}

void EnsureStampAlpha(TPxBitmap &Bitmap)
{
    if (Bitmap.PixelFormat() != px24RGB)
        Bitmap.SetPixelFormat(px24RGB);
    if (!Bitmap.HasAlphaChannel())
        Bitmap.AlphaChannel();
}

// ---- effects ----

void ChangeStampFlip(TPxBitmap &Bitmap, int From, int To)
{
    if ((From == 1) != (To == 1))
        PxFlip(Bitmap, 0);
    if ((From == 2) != (To == 2))
        PxFlip(Bitmap, 1);
}

void AddStampShadow(TPxBitmap &Bitmap, int Radius, int OffsetX, int OffsetY, TColor Colour)
{
    EnsureStampAlpha(Bitmap);
    PxAddSoftShadow(Bitmap, OffsetX, OffsetY, Radius, 50, true, PxTColorToRGB(Colour), true);
}

void AddStampBorder(TPxBitmap &Bitmap, TColor Colour, int Width, bool Glow, bool Tint)
{
    if (Bitmap.IsEmpty())
        return;
    EnsureStampAlpha(Bitmap);
    const int Grow = 5 * (Width + 1);
    Bitmap.Resize(Bitmap.Width() + Grow, Bitmap.Height() + Grow, TPxRGB{}, 0, 1, 1);
    TPxBitmap &A = Bitmap.AlphaChannel();
    A.Full = false;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    const TPxRGB C = PxTColorToRGB(Colour);
    if (Tint)
        for (int y = 0; y < H; ++y) {
            uint8_t *Row = Bitmap.ScanLine(y);
            const uint8_t *Al = A.ScanLine(y);
            for (int x = 0; x < W; ++x) {
                const int a = Al[x];
                if (a >= 200)
                    continue;
                uint8_t *P = Row + x * 3;
                P[0] = uint8_t((a * P[0] + (255 - a) * C.b) / 255);
                P[1] = uint8_t((a * P[1] + (255 - a) * C.g) / 255);
                P[2] = uint8_t((a * P[2] + (255 - a) * C.r) / 255);
            }
        }
    // Spread: every pixel within q of a pixel with alpha above 199 becomes
    // opaque. The nearest such pixel to any other lies on the edge of the
    // set, so only edge pixels stamp their disc.
    const int Q = std::max(0, Glow ? Width : 2 * Width);
    std::vector<uint8_t> Src(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        std::copy_n(A.ScanLine(y), W, Src.begin() + ptrdiff_t(y) * W);
    auto In = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && Src[size_t(y) * W + x] > 199; };
    std::vector<int> Span(size_t(Q) + 1);
    for (int d = 0; d <= Q; ++d)
        Span[size_t(d)] = int(std::floor(std::sqrt(double(Q) * Q - double(d) * d)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!In(x, y))
                continue;
            if (In(x - 1, y) && In(x + 1, y) && In(x, y - 1) && In(x, y + 1)) {
                A.ScanLine(y)[x] = 255;
                continue;
            }
            for (int dy = -Q; dy <= Q; ++dy) {
                const int j = y + dy;
                if (j < 0 || j >= H)
                    continue;
                const int s = Span[size_t(std::abs(dy))];
                uint8_t *Row = A.ScanLine(j);
                std::fill(Row + std::max(0, x - s), Row + std::min(W - 1, x + s) + 1, uint8_t(255));
            }
        }
    PxGaussBlur(A, nullptr, Glow ? std::max(1, Width * 3 / 4) : 1);
}

// ---- size and place ----

QSize FirstStampSize(QSize B, QSize P, int Zoom)
{
    int W, H;
    if (B.width() <= 0 || B.height() <= 0)
        return {20, 20};
    Zoom = std::max(1, Zoom);
    if (B.width() <= P.width() && B.height() <= P.height()) {
        if (Zoom > 100 || B.width() * Zoom >= 8000 || B.height() * Zoom >= 8000) {
            W = B.width();
            H = B.height();
        } else if (B.width() < B.height()) {
            W = Round(8000.0 / Zoom);
            H = W * B.height() / B.width();
        } else {
            H = Round(8000.0 / Zoom);
            W = H * B.width() / B.height();
        }
    } else if (double(P.width()) / B.width() > double(P.height()) / B.height()) {
        W = P.height() * B.width() / B.height();
        H = P.height();
    } else {
        W = P.width();
        H = P.width() * B.height() / B.width();
    }
    return {std::max(20, W), std::max(20, H)};
}

void PlaceStampLayer(TStampLayer &L, QSize P, int Where)
{
    L.Touched = true;
    int W = L.DisplayWidth(), H = L.DisplayHeight();
    if ((W > P.width() || H > P.height()) && W > 0 && H > 0) {
        const double F = std::min(double(P.width()) / W, double(P.height()) / H);
        W = Round(W * F);
        H = Round(H * F);
        L.Width = W;
        L.Height = H;
    }
    const double A = L.Rotation * std::numbers::pi / 180;
    const double S = std::abs(std::sin(A)), C = std::abs(std::cos(A));
    const int G = Round(C * W + S * H), K = Round(S * W + C * H);
    const int Dx = (G - W) / 2, Dy = (K - H) / 2;
    switch (Where) {
    case 1:
        L.PosX = Dx;
        L.PosY = Dy;
        break;
    case 2:
        L.PosX = Dx;
        L.PosY = P.height() + Dy - K;
        break;
    case 3:
        L.PosX = Dx + P.width() - G;
        L.PosY = Dy;
        break;
    case 4:
        L.PosX = Dx + P.width() - G;
        L.PosY = P.height() + Dy - K;
        break;
    case -1:
        if (L.PosX + W < 0)
            L.PosX = Dx;
        if (L.PosY + H < 0)
            L.PosY = Dy;
        if (L.PosX > P.width() - 1)
            L.PosX = Dx + P.width() - G;
        if (L.PosY > P.height() - 1)
            L.PosY = P.height() + Dy - K;
        break;
    default:
        L.PosX = (P.width() - W) / 2;
        L.PosY = (P.height() - H) / 2;
    }
}

int StampSizePercent(int V)
{
    if (V <= 100)
        return V;
    if (V <= 200)
        return 2 * V - 100;
    if (V <= 300)
        return 3 * V - 300;
    return 4 * V - 600;
}

int StampSizeSliderPos(int P)
{
    if (P <= 100)
        return P;
    if (P <= 300)
        return (P - 100) / 2 + 100;
    if (P <= 600)
        return (P - 300) / 3 + 200;
    return (P - 600) / 4 + 300;
}

int StampScalePercent(const TStampLayer &L)
{
    const double Area = double(L.Bitmap.Width()) * L.Bitmap.Height();
    if (Area <= 0)
        return 100;
    return Round(std::sqrt(double(L.DisplayWidth()) * L.DisplayHeight() / Area) * 100);
}

void SetStampScalePercent(TStampLayer &L, int Percent)
{
    if (L.Bitmap.IsEmpty() || L.DisplayWidth() <= 0)
        return;
    const double R = double(L.DisplayHeight()) / L.DisplayWidth();
    const double P = Percent / 100.0;
    const int W = std::max(1, Round(std::sqrt(double(L.Bitmap.Width()) * L.Bitmap.Height() * P * P / R)));
    L.Width = W;
    L.Height = std::max(1, Round(R * W));
    L.Touched = true;
}

int StampEffectiveFontSize(const TStampLayer &L)
{
    if (L.Bitmap.IsEmpty())
        return 8;
    return std::max({L.DisplayWidth() * L.RenderSize / L.Bitmap.Width(),
                     L.DisplayHeight() * L.RenderSize / L.Bitmap.Height(), 8});
}

// ---- text layers ----

bool RenderStampTextMask(const TStampTextRender &T, TPxBitmap &Mask, int &Size)
{
    const TTextLayerDescriptor &D = T.Descriptor;
    TArtTextRenderer R;
    R.Font = QFont(T.FontFamily);
    R.Font.setBold(D.Bold);
    R.Font.setItalic(D.Italic);
    R.Font.setUnderline(D.Underline);
    R.Font.setStrikeOut(D.StrikeOut);
    R.Outline = D.Hollow;
    R.Spray = std::clamp(int(D.SprayStrength), 0, 100);
    // Columns: a vertical-writing variant of the font turns the line; any
    // other font stacks its characters.
    if (D.Vertical()) {
        if (QFontDatabase::hasFamily(QLatin1Char('@') + T.FontFamily)) {
            R.Angle = -90;
            R.Font.setFamily(QLatin1Char('@') + T.FontFamily);
        } else {
            R.Stacked = true;
        }
    }

    Size = T.NewText ? 150 : std::max(1, T.RenderSize);
    {
        TArtTextRenderer M = R;
        M.Angle = 0;
        M.Stacked = false;
        M.SetSize(Size);
        const int Tw = M.MeasureLine(QStringLiteral("请输入文本")).width();
        int S = Tw > 0 ? T.PictureWidth * Size / Tw : Size;
        if (T.PictureWidth > 1500)
            S = S * 3 / 4;
        Size = std::clamp(S, 100, 300);
    }
    R.SetSize(Size);
    const QStringList &Lines = T.Lines;
    if (Lines.isEmpty())
        return false;
    int W = 0, H = 0;
    std::vector<int> Widths;
    for (const QString &Line : Lines) {
        const QSize S = R.MeasureLine(Line);
        Widths.push_back(S.width());
        W = std::max(W, S.width());
        H = std::max(H, S.height());
    }
    if (W <= 0 || H <= 0)
        return false;
    R.Supersample = Size < 21 ? 2 : Size <= 150 ? 4 : 3;
    const int Mx = T.FontFamily.contains(QStringLiteral("Taget")) ? 2 * W : W;
    const int My = H / 6;
    const int N = int(Lines.size());
    const bool Columns = D.Vertical();
    const int64_t BW = Columns ? int64_t(N) * W + 2 * Mx : 2 * int64_t(Mx) + W;
    const int64_t BH = Columns ? H + 2 * My : int64_t(N) * H + 2 * My;
    if (BW * BH > PxMaxPixelCount)
        return false;
    TPxBitmap B(int(BW), int(BH), px24RGB);
    B.Fill(TPxRGB{255, 255, 255});
    for (int d = 0; d < N; ++d) {
        const int w = Widths[size_t(d)];
        int x = 0, y = d * H;
        switch (D.Alignment) {
        case 1: x = (W - w) / 2; break;
        case 2: x = W - w; break;
        case 3: x = d * W; y = 0; break;
        case 4: x = (N - d - 1) * W; y = 0; break;
        default: break;
        }
        R.DrawLine(B, x + Mx, y + My, Lines[d], Mx, My);
    }
    // Trim to the ink when the margins take more than a tenth.
    int L = B.Width(), Tp = B.Height(), Rt = -1, Bt = -1;
    for (int y = 0; y < B.Height(); ++y) {
        const uint8_t *Row = B.ScanLine(y);
        for (int x = 0; x < B.Width(); ++x)
            if (Row[x * 3 + 2] < 200) {
                L = std::min(L, x);
                Rt = std::max(Rt, x);
                Tp = std::min(Tp, y);
                Bt = std::max(Bt, y);
            }
    }
    if (Rt >= 0 && !((B.Width() - (Rt - L)) * 10 <= B.Width() && (B.Height() - (Bt - Tp)) * 10 <= B.Height())) {
        TPxBitmap Cut(Rt - L + 1, Bt - Tp + 1, px24RGB);
        B.CopyRectTo(Cut, L, Tp, 0, 0, Cut.Width(), Cut.Height());
        for (int y = 0; y < Cut.Height(); ++y) {
            uint8_t *Row = Cut.ScanLine(y);
            for (int x = 0; x < Cut.Width(); ++x)
                Row[x * 3] = Row[x * 3 + 1] = Row[x * 3 + 2];
        }
        Mask.Assign(Cut);
    } else {
        Mask.Assign(B);
    }
    return true;
}

void FillStampTextLayer(TPxBitmap &Bitmap, const TPxBitmap &Mask, const TTextLayerDescriptor &D)
{
    Bitmap.FreeImage();
    Bitmap.RemoveAlphaChannel();
    Bitmap.Allocate(Mask.Width(), Mask.Height(), px24RGB);
    Bitmap.Fill(PxTColorToRGB(D.TextColor));
    if (D.ArtText && D.ArtStyle == 0) {
        FillTextGradient(Bitmap, D.GradientDirection, D.GradientStart, D.GradientEnd);
    } else if (D.ArtText && D.ArtStyle == 1 && !D.TextureFile.isEmpty()) {
        TBitmap T;
        if (LoadPictureFile(T, D.TextureFile, 1) && T.Width() > 0 && T.Height() > 0) {
            TPxBitmap Tile;
            Tile.CopyFromTBitmap(T);
            Tile.SetPixelFormat(px24RGB);
            for (int y = 0; y < Bitmap.Height(); y += Tile.Height())
                for (int x = 0; x < Bitmap.Width(); x += Tile.Width())
                    Tile.CopyRectTo(Bitmap, 0, 0, x, y, Tile.Width(), Tile.Height());
        }
    }
    TPxBitmap &A = Bitmap.AlphaChannel();
    A.Full = false;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *Row = A.ScanLine(y);
        const uint8_t *M = Mask.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            Row[x] = uint8_t(255 - M[x * 3 + 2]);
    }
}

// ---- flattening ----

uint8_t FlattenFilter(const TStampLayer &L)
{
    return L.Bitmap.Width() < L.DisplayWidth() && L.Bitmap.Height() < L.DisplayHeight() ? slfBSpline
                                                                                         : slfLanczos3;
}

namespace {

// The layer's bitmap at its display size (a copy; alpha alongside).
void ScaledCopy(const TStampLayer &L, TPxBitmap &Out)
{
    TPxBitmap Src;
    Src.Assign(L.Bitmap);
    EnsureStampAlpha(Src);
    const int W = L.DisplayWidth(), H = L.DisplayHeight();
    if (W == Src.Width() && H == Src.Height()) {
        Out.Assign(Src);
        return;
    }
    Out.FreeImage();
    Out.Allocate(W, H, px24RGB);
    Out.AlphaChannel();
    PxResampleInto(Src, Out, TResampleFilter(L.ResampleFilter));
}

// Upright form of a layer: bitmap and top-left corner.
void UprightBitmap(const TStampLayer &L, TPxBitmap &Out, QPoint &Pos)
{
    ScaledCopy(L, Out);
    Pos = QPoint(L.PosX, L.PosY);
    if (L.Rotation == 0 || Out.IsEmpty())
        return;
    const int W = Out.Width(), H = Out.Height();
    TPxBitmap Alpha;
    Alpha.Assign(Out.AlphaChannel());
    Out.RemoveAlphaChannel();
    PxRotateSmooth24(Out, clBlack, PxRotateBicubic, L.Rotation);
    PxRotateSmoothGray(Alpha, 0, PxRotateBicubic, L.Rotation);
    TPxBitmap &A = Out.AlphaChannel();
    A.Full = false;
    for (int y = 0; y < Out.Height(); ++y) {
        uint8_t *Row = A.ScanLine(y);
        for (int x = 0; x < Out.Width(); ++x)
            Row[x] = (x < Alpha.Width() && y < Alpha.Height()) ? Alpha.ScanLine(y)[x] : 0;
    }
    // The turned box's bounding rectangle keeps the centre.
    const double Cx = L.PosX + W / 2.0, Cy = L.PosY + H / 2.0;
    Pos = QPoint(Round(Cx - Out.Width() / 2.0), Round(Cy - Out.Height() / 2.0));
    // Trim to the pixels that show.
    int Lf = Out.Width(), Tp = Out.Height(), Rt = -1, Bt = -1;
    for (int y = 0; y < A.Height(); ++y) {
        const uint8_t *Row = A.ScanLine(y);
        for (int x = 0; x < A.Width(); ++x)
            if (Row[x] > 0) {
                Lf = std::min(Lf, x);
                Rt = std::max(Rt, x);
                Tp = std::min(Tp, y);
                Bt = std::max(Bt, y);
            }
    }
    if (Rt < 0 || (Lf == 0 && Tp == 0 && Rt == Out.Width() - 1 && Bt == Out.Height() - 1))
        return;
    TPxBitmap Cut(Rt - Lf + 1, Bt - Tp + 1, px24RGB);
    Out.CopyRectTo(Cut, Lf, Tp, 0, 0, Cut.Width(), Cut.Height(), true);
    Out.Assign(Cut);
    Pos += QPoint(Lf, Tp);
}

// Draws a bitmap (alpha, at its own size) at X, Y into a px24RGB picture.
void MergeBitmap(TPxBitmap &Picture, const TPxBitmap &B, int X, int Y, int Transparency, int Operation)
{
    const int Op = std::clamp(Operation, 0, BlendModeCount - 1);
    const TBlendFunction Fr = BlendTableRed[Op], Fg = BlendTableGreen[Op], Fb = BlendTableBlue[Op];
    const int T = std::clamp(Transparency, 0, 255);
    const TPxBitmap *A = B.HasAlphaChannel() ? &const_cast<TPxBitmap &>(B).AlphaChannel() : nullptr;
    const int X0 = std::max(0, X), Y0 = std::max(0, Y);
    const int X1 = std::min(Picture.Width(), X + B.Width()), Y1 = std::min(Picture.Height(), Y + B.Height());
    for (int y = Y0; y < Y1; ++y) {
        uint8_t *D = Picture.ScanLine(y);
        const uint8_t *S = B.ScanLine(y - Y);
        const uint8_t *Sa = A ? A->ScanLine(y - Y) : nullptr;
        for (int x = X0; x < X1; ++x) {
            const int a = (Sa ? Sa[x - X] : 255) * T / 255;
            if (!a)
                continue;
            uint8_t *P = D + x * 3;
            const uint8_t *Q = S + (x - X) * 3;
            const uint8_t Bl[3] = {Fb(P[0], Q[0]), Fg(P[1], Q[1]), Fr(P[2], Q[2])};
            for (int k = 0; k < 3; ++k)
                P[k] = uint8_t((P[k] * (255 - a) + Bl[k] * a + 127) / 255);
        }
    }
}

} // namespace

void UprightStampLayer(TStampLayer &L)
{
    if (L.Rotation == 0)
        return;
    TPxBitmap Out;
    QPoint Pos;
    UprightBitmap(L, Out, Pos);
    L.Bitmap.Assign(Out);
    L.PosX = Pos.x();
    L.PosY = Pos.y();
    L.Width = Out.Width();
    L.Height = Out.Height();
    L.Rotation = 0;
    L.Cache = QImage();
}

void MergeStampLayer(TPxBitmap &Picture, const TStampLayer &L)
{
    TPxBitmap B;
    ScaledCopy(L, B);
    MergeBitmap(Picture, B, L.PosX, L.PosY, L.Transparency, L.Operation);
}

bool FlattenStampLayers(TStampLayerList &Layers)
{
    try {
        const TStampLayer &Base = Layers.Base();
        // The picture loses its alpha here: its transparent parts become white.
        TPxBitmap Out(Base.Bitmap.Width(), Base.Bitmap.Height(), px24RGB);
        Out.Fill(TPxRGB{255, 255, 255});
        TPxBitmap BaseCopy;
        BaseCopy.Assign(Base.Bitmap);
        if (BaseCopy.PixelFormat() != px24RGB)
            BaseCopy.SetPixelFormat(px24RGB);
        MergeBitmap(Out, BaseCopy, 0, 0, 255, 0);
        for (int I = 1; I < Layers.Count(); ++I) {
            TStampLayer &L = Layers.Layer(I);
            if (!L.Visible || L.Bitmap.IsEmpty())
                continue;
            L.ResampleFilter = FlattenFilter(L);
            TPxBitmap Up;
            QPoint Pos;
            UprightBitmap(L, Up, Pos);
            MergeBitmap(Out, Up, Pos.x(), Pos.y(), L.Transparency, L.Operation);
        }
        Layers.Base().Bitmap.Assign(Out);
        Layers.Base().Cache = QImage();
        Layers.RemoveStamps();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void FlattenViewToBitmap(const TStampLayerList &Layers, TBitmap &Bitmap, TColor Background)
{
    TPxBitmap B;
    B.Assign(Layers.Base().Bitmap);
    if (B.PixelFormat() != px24RGB)
        B.SetPixelFormat(px24RGB);
    B.RemoveAlphaChannel(true, PxTColorToRGB(Background));
    B.CopyToTBitmap(Bitmap);
}

// ---- drawing for the view ----

std::vector<QPointF> StampLayerCorners(const TStampLayer &L)
{
    const double W = L.DisplayWidth(), H = L.DisplayHeight();
    QTransform T;
    T.translate(L.PosX + W * L.CenterX, L.PosY + H * L.CenterY);
    T.rotate(-L.Rotation);
    return {T.map(QPointF(-W / 2, -H / 2)), T.map(QPointF(W / 2, -H / 2)), T.map(QPointF(W / 2, H / 2)),
            T.map(QPointF(-W / 2, H / 2))};
}

QImage RenderStampView(const TStampLayerList &Layers, double Scale)
{
    const QSize P = Layers.PictureSize();
    const QSize S(std::max(1, Round(P.width() * Scale)), std::max(1, Round(P.height() * Scale)));
    // The picture over white, as OK flattens it.
    QImage Out(S, QImage::Format_RGB32);
    Out.fill(Qt::white);
    const TStampLayer &Base = Layers.Base();
    if (!Base.Bitmap.IsEmpty()) {
        if (Base.Cache.isNull())
            Base.Cache = Base.Bitmap.ToQImage();
        QPainter Pt(&Out);
        Pt.setRenderHint(QPainter::SmoothPixmapTransform, Scale < 1);
        Pt.drawImage(QRectF(0, 0, S.width(), S.height()), Base.Cache);
    }
    QImage Layer(S, QImage::Format_ARGB32_Premultiplied);
    for (int I = 1; I < Layers.Count(); ++I) {
        const TStampLayer &L = Layers.Layer(I);
        if (!L.Visible || L.Bitmap.IsEmpty() || L.Transparency <= 0)
            continue;
        if (L.Cache.isNull())
            L.Cache = L.Bitmap.ToQImage();
        Layer.fill(Qt::transparent);
        {
            QPainter Pt(&Layer);
            Pt.setRenderHint(QPainter::SmoothPixmapTransform, true);
            Pt.setRenderHint(QPainter::Antialiasing, true);
            const double W = L.DisplayWidth() * Scale, H = L.DisplayHeight() * Scale;
            Pt.translate((L.PosX + L.DisplayWidth() * L.CenterX) * Scale, (L.PosY + L.DisplayHeight() * L.CenterY) * Scale);
            Pt.rotate(-L.Rotation);
            Pt.drawImage(QRectF(-W / 2, -H / 2, W, H), L.Cache);
        }
        const int Op = std::clamp(int(L.Operation), 0, BlendModeCount - 1);
        const TBlendFunction Fr = BlendTableRed[Op], Fg = BlendTableGreen[Op], Fb = BlendTableBlue[Op];
        for (int y = 0; y < S.height(); ++y) {
            auto *D = reinterpret_cast<QRgb *>(Out.scanLine(y));
            const auto *Src = reinterpret_cast<const QRgb *>(Layer.constScanLine(y));
            for (int x = 0; x < S.width(); ++x) {
                const int A0 = qAlpha(Src[x]);
                if (!A0)
                    continue;
                const int a = A0 * L.Transparency / 255;
                const int r = qRed(Src[x]) * 255 / A0, g = qGreen(Src[x]) * 255 / A0, b = qBlue(Src[x]) * 255 / A0;
                const int Br = qRed(D[x]), Bg = qGreen(D[x]), Bb = qBlue(D[x]);
                const int R = Fr(uint8_t(Br), uint8_t(std::min(r, 255)));
                const int G = Fg(uint8_t(Bg), uint8_t(std::min(g, 255)));
                const int B = Fb(uint8_t(Bb), uint8_t(std::min(b, 255)));
                D[x] = qRgb((Br * (255 - a) + R * a) / 255, (Bg * (255 - a) + G * a) / 255,
                            (Bb * (255 - a) + B * a) / 255);
            }
        }
    }
    return Out;
}
