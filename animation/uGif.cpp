#include "animation/uGif.h"

#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageFont.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Random.h"
#include "processing/effects/uEffFilterBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

bool GifFinalMode = false;
std::function<void(TBitmap &Frame)> GifFrameQuantizer;

namespace {

const TColor Gray80 = RGB(80, 80, 80);
const QString DefaultLetterColors = QStringLiteral(
    "$00E65014,$000C3EFC,$002BE4FC,$0005AA05,$00FF0080,$00C08000,clSilver,clMaroon,$000080FF,clOlive");

struct Bgr {
    uint8_t B, G, R;
};

inline uint8_t *Px(TBitmap &Bitmap, int X, int Y) { return Bitmap.ScanLine(Y) + X * 3; }
inline const uint8_t *Px(const TBitmap &Bitmap, int X, int Y) { return Bitmap.ScanLine(Y) + X * 3; }

Bgr Channels(TColor Color)
{
    const TColor C = ColorToRGB(Color);
    return {uint8_t(GetBValue(C)), uint8_t(GetGValue(C)), uint8_t(GetRValue(C))};
}

TColor PixelColor(const TBitmap &Bitmap, int X, int Y)
{
    const uint8_t *P = Px(Bitmap, X, Y);
    return RGB(P[2], P[1], P[0]);
}

// Whole characters; blanks and control characters trim away.
bool IsBlank(uint C) { return C <= ' '; }

QString CharText(uint C)
{
    const char32_t Ch = char32_t(C);
    return QString::fromUcs4(&Ch, 1);
}

QList<TColor> ParseColorList(const QString &Colors)
{
    QList<TColor> Result;
    QString Text = Colors;
    Text.replace(u'|', u',');
    for (const QString &Item : Text.split(u',', Qt::SkipEmptyParts)) {
        const QString T = Item.trimmed();
        if (!T.isEmpty())
            Result << StringToColor(AnsiString(T.toLatin1().constData()));
    }
    return Result;
}

void NewWhite(TBitmap &Bitmap, int Width, int Height)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(std::max(Width, 1), std::max(Height, 1));
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
        std::fill_n(Bitmap.ScanLine(Y), Bitmap.Width() * 3, uint8_t(255));
}

// The working bitmap takes the background: a copy in final mode, else the
// background drawn at (0, 0).
void TakeBackground(TBitmap &Work, TBitmap &Background)
{
    if (GifFinalMode) {
        Work.Assign(Background);
        Work.SetPixelFormat(pf24bit);
        return;
    }
    Background.SetPixelFormat(pf24bit);
    const int W = std::min(Work.Width(), Background.Width());
    const int H = std::min(Work.Height(), Background.Height());
    for (int Y = 0; Y < H; ++Y)
        std::copy_n(Background.ScanLine(Y), W * 3, Work.ScanLine(Y));
}

// The prepared text drawn into a white bitmap of its size + the shadow
// offsets + Extra.
void DrawPrepared(TZyImageFont &Renderer, TBitmap &Into, int ShadowX, int ShadowY, int Extra)
{
    NewWhite(Into, Renderer.TextMask().Width() + std::abs(ShadowX) + Extra,
             Renderer.TextMask().Height() + std::abs(ShadowY) + Extra);
    Renderer.DrawTo(Into, 0, 1.0, 0, 0, 0);
}

// Quantised, transparent where pixel (0, 0) is, disposal 2. The colour is
// taken by its index in the reduced frame: a frame of more than 256 colours
// may have lost the exact colour, and a full colour table cannot take it.
void AppendWorkFrame(TBitmap &Work, TGifPicture &Gif, int Delay, bool Transparent)
{
    TBitmap Frame;
    Frame.Assign(Work);
    if (GifFrameQuantizer)
        GifFrameQuantizer(Frame);
    Frame.SetPixelFormat(pf24bit);
    if (!AddGifFrameTransparentAt(Frame, Gif, Delay, Transparent, QPoint(0, 0), 2))
        throw std::runtime_error("GIF frame not added");
}

// A single character rendered and cropped as a letter mask.
void RenderLetter(const QString &Ch, const TFont &Font, bool Shadow, int ShadowX, int ShadowY, TBitmap &Mask)
{
    TZyImageFont Renderer;
    ConfigureTextRenderer(Renderer, Ch, Font, 0, clBlack, Gray80, Shadow, ShadowX, ShadowY, false);
    DrawPrepared(Renderer, Mask, ShadowX, ShadowY, 10);
    CropToInk(Mask, 5);
}

template <typename IsInk>
bool CropBy(TBitmap &Bitmap, int Margin, IsInk Ink)
{
    Bitmap.SetPixelFormat(pf24bit);
    const int W = Bitmap.Width(), H = Bitmap.Height();
    int MinX = W, MaxX = -1, MinY = H, MaxY = -1;
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t *Row = Bitmap.ScanLine(Y);
        for (int X = 0; X < W; ++X)
            if (Ink(Row + X * 3)) {
                MinX = std::min(MinX, X);
                MaxX = std::max(MaxX, X);
                MinY = std::min(MinY, Y);
                MaxY = std::max(MaxY, Y);
            }
    }
    if (MaxX < 0)
        return false;
    const int Left = std::max(MinX - Margin, 0);
    const int Top = std::max(MinY - Margin, 0);
    // The exclusive edges stop one short of the bitmap's border; the last ink
    // column and row are always kept.
    const int Right = std::max(std::min(W - 1, MaxX + Margin), std::min(W, MaxX + 1));
    const int Bottom = std::max(std::min(H - 1, MaxY + Margin), std::min(H, MaxY + 1));
    TBitmap Cut;
    Cut.SetPixelFormat(pf24bit);
    Cut.SetSize(Right - Left, Bottom - Top);
    for (int Y = 0; Y < Cut.Height(); ++Y)
        std::copy_n(Bitmap.ScanLine(Top + Y) + Left * 3, Cut.Width() * 3, Cut.ScanLine(Y));
    Bitmap.Assign(Cut);
    return true;
}

// The letter's place in cell c of the fly-in strip.
QPoint FlyCell(int Direction, int C, int W, int H) { return Direction <= 1 ? QPoint(C * W, 0) : QPoint(0, C * H); }

int FlyCellAt(int Direction, int N, int I, int T) { return Direction == 0 || Direction == 2 ? N - 1 - (T - I) : T - I; }

QRect FlyStrip(int Direction, int N, int I, int W, int H, const TBitmap &Work)
{
    switch (Direction) {
    case 0:
        return QRect(QPoint(I * W, 0), QPoint(Work.Width() - 1, H - 1));
    case 1:
        return QRect(QPoint(0, 0), QPoint((N - 1 - I) * W, H - 1));
    case 2:
        return QRect(QPoint(0, I * H), QPoint(W - 1, Work.Height() - 1));
    default:
        return QRect(QPoint(0, 0), QPoint(W - 1, (N - 1 - I) * H));
    }
}

} // namespace

std::unique_ptr<TGifPicture> NewQuantizedGif()
{
    auto Gif = std::make_unique<TGifPicture>();
    Gif->ReductionMethod = prQuantize;
    Gif->QuantizeBits = 8;
    Gif->DitherKind = dtStucki;
    return Gif;
}

void SetFontByStyleCode(TFont &Font, const QString &Name, int StyleCode, const QString &ColorText, int Size)
{
    Font.Name = Name;
    Font.SetSize(Size);
    Font.Color = StringToColor(AnsiString(ColorText.toLatin1().constData()));
    Font.Style = TFontStyles();
    if (StyleCode / 1000 == 1)
        Font.Style.Include(fsBold);
    if ((StyleCode % 1000) / 100 == 1)
        Font.Style.Include(fsItalic);
    if ((StyleCode % 100) / 10 == 1)
        Font.Style.Include(fsUnderline);
    if (StyleCode % 10 == 1)
        Font.Style.Include(fsStrikeOut);
}

void ConfigureTextRenderer(TZyImageFont &Renderer, const QString &Text, const TFont &Font, int Align,
                           TColor TextColor, TColor ShadowColor, bool Shadow, int ShadowX, int ShadowY,
                           bool HighQuality)
{
    QString Lines = Text;
    if (Align == 3 || Align == 4)
        TZyImageFont::TextToVertical(Text, Align, Lines);
    Renderer.X = 5;
    Renderer.Y = 5;
    Renderer.Font = Font;
    Renderer.PositionScale = 1.0;
    Renderer.Color = TextColor;
    Renderer.ShadowColor = ShadowColor;
    Renderer.Shadow = Shadow;
    Renderer.ShadowX = ShadowX;
    Renderer.ShadowY = ShadowY;
    Renderer.Alignment = Align;
    Renderer.SetOutlineMode(false);
    Renderer.Rotated = false;
    Renderer.Angle = 0;
    Renderer.Transparency = 0;
    Renderer.Supersampling = HighQuality || GifFinalMode ? 3 : 1;
    Renderer.PrepareText(Lines);
}

void AppendGifFrame(const TBitmap &Bitmap, TGifPicture &Gif, int Delay, TColor TransparentColor, bool Transparent,
                    int Disposal)
{
    if (!AddGifFrame(Bitmap, Gif, Delay, Transparent, TransparentColor, Disposal))
        throw std::runtime_error("GIF frame not added");
}

bool CropToInk(TBitmap &Bitmap, int Margin)
{
    return CropBy(Bitmap, Margin, [](const uint8_t *P) { return (P[0] + P[1] + P[2]) / 3 < 245; });
}

bool InvertAndCropMask(TBitmap &Mask)
{
    Mask.SetPixelFormat(pf24bit);
    for (int Y = 0; Y < Mask.Height(); ++Y) {
        uint8_t *Row = Mask.ScanLine(Y);
        for (int I = 0; I < Mask.Width() * 3; ++I)
            Row[I] = uint8_t(255 - Row[I]);
    }
    return CropBy(Mask, 5, [](const uint8_t *P) { return P[0] + P[1] + P[2] > 15; });
}

void TintMaskToLetter(TBitmap &Mask, TColor Dark, TColor Light)
{
    const Bgr D = Channels(Dark), L = Channels(Light);
    Mask.SetPixelFormat(pf32bit);
    for (int Y = 0; Y < Mask.Height(); ++Y) {
        uint8_t *P = Mask.ScanLine(Y);
        for (int X = 0; X < Mask.Width(); ++X, P += 4) {
            P[3] = P[2];
            P[0] = uint8_t((P[0] * L.B + (255 - P[0]) * D.B) / 255);
            P[1] = uint8_t((P[1] * L.G + (255 - P[1]) * D.G) / 255);
            P[2] = uint8_t((P[2] * L.R + (255 - P[2]) * D.R) / 255);
        }
    }
}

void FillMaskWithTexture(TBitmap &Mask, TBitmap &Texture, TColor KeyColor)
{
    Mask.SetPixelFormat(pf24bit);
    Texture.SetPixelFormat(pf24bit);
    if (Texture.Empty())
        return;
    const Bgr K = Channels(KeyColor);
    const uint8_t Key[3] = {K.B, K.G, K.R};
    for (int Y = 0; Y < Mask.Height(); ++Y) {
        uint8_t *M = Mask.ScanLine(Y);
        uint8_t *TRow = Texture.ScanLine(Y % Texture.Height());
        for (int X = 0; X < Mask.Width(); ++X, M += 3) {
            uint8_t *T = TRow + (X % Texture.Width()) * 3;
            if (std::abs(T[0] - Key[0]) < 10 && std::abs(T[1] - Key[1]) < 10 && std::abs(T[2] - Key[2]) < 10)
                for (int C = 0; C < 3; ++C)
                    T[C] = uint8_t(std::max(T[C] - 10, 0));
            for (int C = 0; C < 3; ++C)
                M[C] = uint8_t((M[C] * T[C] + (255 - M[C]) * Key[C]) / 255);
        }
    }
}

bool RenderGifFrameOnWhite(TGifPicture &Gif, TBitmap &Bitmap, int FrameIndex)
{
    NewWhite(Bitmap, Gif.Width(), Gif.Height());
    TGIFSubImage *Frame = Gif.FrameAt(FrameIndex);
    if (!Frame || Frame->IsEmpty())
        return false;
    TBitmap Picture;
    Frame->AssignTo(Picture);
    Picture.SetPixelFormat(pf24bit);
    const QRect R = Frame->BoundsRect();
    for (int Y = 0; Y < Picture.Height() && R.top() + Y < Bitmap.Height(); ++Y) {
        const int W = std::min(Picture.Width(), Bitmap.Width() - R.left());
        if (W > 0 && R.top() + Y >= 0)
            std::copy_n(Picture.ScanLine(Y), W * 3, Px(Bitmap, R.left(), R.top() + Y));
    }
    return true;
}

void BlendLetterAt(const TBitmap &Background, TBitmap &Target, const TBitmap &Letter, int X, int Y,
                   const QRect &RestoreRect)
{
    const QRect Restore = RestoreRect.intersected(QRect(0, 0, Target.Width(), Target.Height()))
                              .intersected(QRect(0, 0, Background.Width(), Background.Height()));
    for (int Row = Restore.top(); Row <= Restore.bottom(); ++Row)
        std::copy_n(Px(Background, Restore.left(), Row), Restore.width() * 3, Px(Target, Restore.left(), Row));
    const int Right = std::min(Target.Width() - 1, X + Letter.Width() - 1);
    const int Bottom = std::min(Target.Height() - 1, Y + Letter.Height() - 1);
    for (int Ty = std::max(Y, 0); Ty <= Bottom; ++Ty) {
        const uint8_t *L = Letter.ScanLine(Ty - Y);
        uint8_t *T = Target.ScanLine(Ty);
        for (int Tx = std::max(X, 0); Tx <= Right; ++Tx) {
            const uint8_t *Lp = L + (Tx - X) * 4;
            uint8_t *Tp = T + Tx * 3;
            const int A = Lp[3];
            for (int C = 0; C < 3; ++C)
                Tp[C] = uint8_t((A * Tp[C] + (255 - A) * Lp[C]) / 255);
        }
    }
}

void ColorTextOverBackground(TBitmap &Target, const TBitmap &Mask, TColor Color)
{
    const Bgr K = Channels(Color);
    const uint8_t Col[3] = {K.B, K.G, K.R};
    const int W = std::min(Target.Width(), Mask.Width()), H = std::min(Target.Height(), Mask.Height());
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *T = Target.ScanLine(Y);
        const uint8_t *M = Mask.ScanLine(Y);
        for (int I = 0; I < W * 3; ++I)
            T[I] = uint8_t((M[I] * T[I] + (255 - M[I]) * Col[I % 3]) / 255);
    }
}

void StampTextIntoSeal(TBitmap &Seal, const TBitmap &Text, TColor Color, int Y, int X)
{
    const Bgr K = Channels(Color);
    const uint8_t Col[3] = {K.B, K.G, K.R};
    for (int Ty = 0; Ty < Text.Height(); ++Ty) {
        if (Y + Ty < 0 || Y + Ty >= Seal.Height())
            continue;
        const uint8_t *M = Text.ScanLine(Ty);
        uint8_t *S = Seal.ScanLine(Y + Ty);
        for (int Tx = 0; Tx < Text.Width(); ++Tx) {
            if (X + Tx < 0 || X + Tx >= Seal.Width())
                continue;
            for (int C = 0; C < 3; ++C) {
                const int M1 = M[Tx * 3 + C];
                uint8_t &Sv = S[(X + Tx) * 3 + C];
                Sv = uint8_t(std::min(255, (Sv * M1 + (255 - M1) * Col[C]) / 255));
            }
        }
    }
}

void BlendSealOverPicture(TBitmap &Seal, const TBitmap &Picture)
{
    const int W = std::min(Seal.Width(), Picture.Width()), H = std::min(Seal.Height(), Picture.Height());
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *S = Seal.ScanLine(Y);
        const uint8_t *P = Picture.ScanLine(Y);
        for (int X = 0; X < W; ++X, S += 3, P += 3) {
            const int G = S[1];
            S[0] = uint8_t((P[0] * G + S[0] * (255 - G)) / 255);
            S[2] = uint8_t((P[2] * G + S[2] * (255 - G)) / 255);
            S[1] = uint8_t((P[1] * G + G * (255 - G)) / 255);
        }
    }
}

// ---- Texture text ----

bool MakeTextureTextMask(const QString &Text, const TFont &Font, int Align, int ShadowY, int ShadowX, bool Shadow,
                         TBitmap &Mask)
{
    TZyImageFont Renderer;
    ConfigureTextRenderer(Renderer, Text, Font, Align, clBlack, Gray80, Shadow, ShadowX, ShadowY, false);
    if (Shadow)
        NewWhite(Mask, Renderer.TextMask().Width() + std::abs(ShadowX) + 10,
                 Renderer.TextMask().Height() + std::abs(ShadowY) + 10);
    else
        NewWhite(Mask, Renderer.TextMask().Width() + 10, Renderer.TextMask().Height() + 10);
    Renderer.DrawTo(Mask, 0, 1.0, 0, 0, 0);
    return InvertAndCropMask(Mask);
}

bool MakeTextureTextGif(const QString &Text, const TFont &Font, int Align, int ShadowY, int ShadowX, bool Shadow,
                        TColor KeyColor, TGifPicture &ResultGif, TGifPicture &TextureGif)
{
    try {
        TBitmap Mask;
        if (!MakeTextureTextMask(Text, Font, Align, ShadowY, ShadowX, Shadow, Mask))
            return false;
        for (int K = 0; K < TextureGif.Frames().ItemCount(); ++K) {
            try {
                TGIFSubImage *Frame = TextureGif.FrameAt(K);
                const int Delay = Frame->ControlBlock() ? Frame->ControlBlock()->GetDelayTime() : 3;
                TBitmap Texture;
                if (!RenderGifFrameOnWhite(TextureGif, Texture, K))
                    continue;
                TBitmap Work;
                Work.Assign(Mask);
                FillMaskWithTexture(Work, Texture, KeyColor);
                AppendWorkFrame(Work, ResultGif, Delay, true);
            } catch (...) {
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

void ComposeTextureText(const TBitmap &Picture, TBitmap &Composite, TBitmap &Mask, const QRect &Rect,
                        const TBitmap &TextureFrame)
{
    if (Composite.Empty() || TextureFrame.Empty())
        return;
    const TColor Key = PixelColor(Composite, 0, 0);
    const Bgr K = Channels(Key);
    Mask.SetPixelFormat(pf24bit);
    TBitmap Texture;
    Texture.Assign(TextureFrame);
    Texture.SetPixelFormat(pf24bit);
    for (int Y = 0; Y < Mask.Height(); ++Y) {
        const int Cy = Rect.top() + Y;
        if (Cy < 0 || Cy >= Composite.Height() || Cy >= Picture.Height())
            continue;
        const uint8_t *M = Mask.ScanLine(Y);
        const uint8_t *TRow = Texture.ScanLine(Y % Texture.Height());
        for (int X = 0; X < Mask.Width(); ++X) {
            const int Cx = Rect.left() + X;
            if (Cx < 0 || Cx >= Composite.Width() || Cx >= Picture.Width())
                continue;
            const int A = M[X * 3 + 2];
            const uint8_t *T = TRow + (X % Texture.Width()) * 3;
            const bool Bright = T[0] >= 251 && T[1] >= 251 && T[2] >= 251;
            uint8_t *C = Px(Composite, Cx, Cy);
            const bool IsKey = C[0] == K.B && C[1] == K.G && C[2] == K.R;
            const uint8_t *Base = IsKey ? Px(Picture, Cx, Cy) : C;
            uint8_t Out[3];
            for (int Ch = 0; Ch < 3; ++Ch) {
                const int Colour = Bright ? T[Ch] - 6 : T[Ch];
                Out[Ch] = uint8_t(((255 - A) * Base[Ch] + A * Colour) / 255);
            }
            std::copy_n(Out, 3, C);
        }
    }
}

// ---- Fly-in letters ----

bool MakeFlyInGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                  int ShadowY, int ShadowX, bool Shadow, bool Transparent, const QString &Colors, bool InOrder,
                  int Direction, TGifPicture &ResultGif)
{
    try {
        QList<uint> Chars = Text.toUcs4();
        for (qsizetype I = Chars.size() - 1; I >= 0; --I)
            if (IsBlank(Chars[I]))
                Chars.removeAt(I);
        if (Chars.size() > 30)
            Chars.resize(30);
        const int N = int(Chars.size());
        if (N <= 1)
            return false;
        QList<TColor> List = ParseColorList(Colors.isEmpty() ? DefaultLetterColors : Colors);
        if (List.isEmpty())
            List = ParseColorList(DefaultLetterColors);
        Randomize();
        std::vector<TBitmap> Letters(N);
        int W = 0, H = 0;
        for (int I = 0; I < N; ++I) {
            RenderLetter(CharText(Chars[I]), Font, Shadow, ShadowX, ShadowY, Letters[I]);
            W = std::max(W, Letters[I].Width());
            H = std::max(H, Letters[I].Height());
            const TColor Colour = InOrder ? List[I % List.size()] : List[Random(int32_t(List.size()))];
            TintMaskToLetter(Letters[I], Colour, clWhite);
        }
        TBitmap Work;
        Work.SetPixelFormat(pf24bit);
        if (Direction == 0 || Direction == 1)
            Work.SetSize(N * W, H);
        else
            Work.SetSize(W, N * H);
        TakeBackground(Work, Background);
        Background.SetPixelFormat(pf24bit);
        auto Draw = [&](int I, int T) {
            const QPoint At = FlyCell(Direction, FlyCellAt(Direction, N, I, T), W, H);
            BlendLetterAt(Background, Work, Letters[I], At.x(), At.y(), FlyStrip(Direction, N, I, W, H, Work));
        };
        if (FrameIndex < 0) {
            for (int I = 0; I < N; ++I)
                for (int T = I; T < N; ++T) {
                    Draw(I, T);
                    AppendWorkFrame(Work, ResultGif, I == N - 1 ? std::max(3 * Delay, 50) : Delay, Transparent);
                }
        } else {
            int Index = 0;
            for (int I = 0; I < N; ++I) {
                if (FrameIndex >= Index + (N - I)) {
                    Index += N - I;
                    continue;
                }
                for (int J = 0; J < I; ++J)
                    Draw(J, N - 1);
                Draw(I, I + (FrameIndex - Index));
                break;
            }
            Background.Assign(Work);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Jumping letters ----

bool MakeJumpingGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                    int ShadowY, int ShadowX, bool Shadow, TColor Color, int Jump, TGifPicture &ResultGif)
{
    try {
        QList<uint> Chars = Text.toUcs4();
        if (Chars.size() > 30)
            Chars.resize(30);
        const int N = int(Chars.size());
        std::vector<TBitmap> Letters(N);
        int H = 0, Gaps = 0, Widths = 0;
        for (int I = 0; I < N; ++I) {
            if (IsBlank(Chars[I])) {
                ++Gaps;
                continue;
            }
            RenderLetter(CharText(Chars[I]), Font, Shadow, ShadowX, ShadowY, Letters[I]);
            TintMaskToLetter(Letters[I], Color, clWhite);
            H = std::max(H, Letters[I].Height());
            Widths += Letters[I].Width();
        }
        const int Total = 10 + Widths + Gaps * H / 2;
        const int RestY = Jump >= 1 ? Jump + 5 : 5;
        const int JumpY = Jump >= 1 ? 5 : std::abs(Jump) + 5;
        TBitmap Work;
        Work.SetPixelFormat(pf24bit);
        Work.SetSize(std::max(Total, 1), std::abs(Jump) + H + 10);
        Background.SetPixelFormat(pf24bit);
        auto DrawFrame = [&](int P) {
            TakeBackground(Work, Background);
            int X = 5;
            for (int J = 0; J < N; ++J) {
                if (Letters[J].Empty()) {
                    X += H / 2;
                    continue;
                }
                const TBitmap &L = Letters[J];
                const int Y = (H - L.Height()) / 2 + (J + 1 == P ? JumpY : RestY);
                BlendLetterAt(Background, Work, L, X, Y, QRect(X, Y, L.Width(), L.Height()));
                X += L.Width();
            }
        };
        if (FrameIndex < 0) {
            for (int P = 0; P <= N; ++P) {
                DrawFrame(P);
                AppendWorkFrame(Work, ResultGif, Delay, true);
            }
        } else {
            DrawFrame(FrameIndex);
            Background.Assign(Work);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Colour cycle ----

bool MakeColorCycleGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Delay,
                       int ShadowY, int ShadowX, bool Shadow, const QString &Colors, int Frames,
                       TGifPicture &ResultGif, int Align)
{
    try {
        QList<TColor> List = ParseColorList(Colors);
        if (Colors.isEmpty()) {
            Randomize();
            for (int I = 0; I < std::max(Frames, 1); ++I) {
                const int R = Random(255), G = Random(255), B = Random(255);
                List << RGB(R, G, B);
            }
        }
        if (List.isEmpty())
            return false;
        TZyImageFont Renderer;
        ConfigureTextRenderer(Renderer, Text, Font, Align, clBlack, Gray80, Shadow, ShadowX, ShadowY, true);
        TBitmap Mask;
        DrawPrepared(Renderer, Mask, ShadowX, ShadowY, 10);
        CropToInk(Mask, 5);
        TBitmap Work;
        Work.SetPixelFormat(pf24bit);
        Work.SetSize(Mask.Width(), Mask.Height());
        Background.SetPixelFormat(pf24bit);
        const int Count = int(List.size());
        auto ColourAt = [&](int M) { return List[((M % Count) + Count) % Count]; };
        if (FrameIndex < 0) {
            for (int M = Frames; M >= 1; --M) {
                TakeBackground(Work, Background);
                ColorTextOverBackground(Work, Mask, ColourAt(M));
                AppendWorkFrame(Work, ResultGif, Delay, true);
            }
        } else {
            TakeBackground(Work, Background);
            ColorTextOverBackground(Work, Mask, ColourAt(Frames - FrameIndex));
            Background.Assign(Work);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Seal ----

QString SealLayout(const QList<uint> &Chars)
{
    const int N = int(Chars.size());
    auto C = [&](int I) { return I < N ? CharText(Chars[I]) : QString(); };
    const QString Zhi = QStringLiteral("之"), Yin = QStringLiteral("印");
    // Columns run right to left; each line lists its cells left to right.
    QStringList Lines;
    switch (N) {
    case 1: Lines = {C(0)}; break;
    case 2: Lines = {Zhi + C(0), Yin + C(1)}; break;
    case 3: Lines = {C(2) + C(0), Yin + C(1)}; break;
    case 4: Lines = {C(2) + C(0), C(3) + C(1)}; break;
    case 5: Lines = {C(3) + C(0), C(4) + C(1), Yin + C(2)}; break;
    case 6: Lines = {C(3) + C(0), C(4) + C(1), C(5) + C(2)}; break;
    case 7: Lines = {C(6) + C(3) + C(0), Zhi + C(4) + C(1), Yin + C(5) + C(2)}; break;
    case 8: Lines = {C(6) + C(3) + C(0), C(7) + C(4) + C(1), Yin + C(5) + C(2)}; break;
    case 9: Lines = {C(6) + C(3) + C(0), C(7) + C(4) + C(1), C(8) + C(5) + C(2)}; break;
    case 10: Lines = {C(9) + C(6) + C(3) + C(0), Zhi + C(7) + C(4) + C(1), Yin + C(8) + C(5) + C(2)}; break;
    case 11: Lines = {C(9) + C(6) + C(3) + C(0), C(10) + C(7) + C(4) + C(1), Yin + C(8) + C(5) + C(2)}; break;
    case 12: Lines = {C(9) + C(6) + C(3) + C(0), C(10) + C(7) + C(4) + C(1), C(11) + C(8) + C(5) + C(2)}; break;
    default: break;
    }
    return Lines.join(QStringLiteral("\r\n"));
}

bool MakeSealGif(TBitmap &Background, const QString &Text, const TFont &Font, int FrameIndex, int Shape, int Style,
                 TGifPicture &ResultGif)
{
    try {
        const bool Round = Shape != 0;
        QList<uint> Chars = (Round ? Text : Text.trimmed()).toUcs4();
        if (Chars.size() > (Round ? 4 : 12))
            Chars.resize(Round ? 4 : 12);
        const int N = int(Chars.size());
        if (N == 0)
            return false;
        TFont SealFont = Font;
        SealFont.SetSize(N == 1 ? 72 : 32);
        TZyImageFont Renderer;
        ConfigureTextRenderer(Renderer, SealLayout(Chars), SealFont, 0, clBlack, ColorToRGB(clBtnFace), false, 0, 0,
                              false);
        TBitmap T;
        NewWhite(T, Renderer.TextMask().Width() + 5, Renderer.TextMask().Height() + 5);
        Renderer.DrawTo(T, 0, 1.0, 0, 0, 0);
        CropToInk(T, 2);
        const int Tw = T.Width(), Th = T.Height();

        TBitmap C;
        int D = 0;
        if (Round) {
            const int Side = std::max(Tw, Th) + 5;
            const int R = int(std::nearbyint(std::sqrt(2.0 * Side * Side)));
            D = 3 * R;
            NewWhite(C, D, D);
        } else {
            NewWhite(C, (Tw + 16) * 3, (Th + 16) * 3);
        }
        TCanvas &Canvas = C.Canvas();
        Canvas.Pen.Color = clWhite;
        Canvas.Pen.Width = 1;
        Canvas.Brush.Color = clRed;
        const int Cw = C.Width(), Ch = C.Height();
        if (Round) {
            Canvas.Ellipse(2, 2, D - 5, D - 5);
            if (Style == 1) {
                Canvas.Brush.Color = clWhite;
                Canvas.Ellipse(14, 14, D - 17, D - 17);
            }
        } else {
            Canvas.RoundRect(2, 2, Cw - 5, Ch - 5, 48, 48);
            if (Style == 1) {
                Canvas.Brush.Color = clWhite;
                Canvas.RoundRect(14, 14, Cw - 17, Ch - 17, 24, 24);
            }
        }
        C.SetPixelFormat(pf24bit);
        FastBlur(C, 1);
        if (Round) {
            ResizeGraphic(C, 160, 160, 1);
            const int Side = (std::max(Tw, Th) * 384) / D * 160 / 128;
            ResizeGraphic(T, std::max(Side, 1), std::max(Side, 1), 1);
        } else {
            ResizeGraphic(C, 128, 128, 1);
            ResizeGraphic(T, std::max(Tw * 384 / Cw, 1), std::max(Th * 384 / Ch, 1), 1);
        }
        T.SetPixelFormat(pf24bit);
        C.SetPixelFormat(pf24bit);
        CropToInk(T, 0);
        StampTextIntoSeal(C, T, Style == 1 ? clRed : clWhite, (C.Height() - T.Height()) / 2,
                          (C.Width() - T.Width()) / 2);
        if (FrameIndex < 0) {
            AppendWorkFrame(C, ResultGif, 10, true);
        } else {
            Background.SetPixelFormat(pf24bit);
            BlendSealOverPicture(C, Background);
            Background.Assign(C);
        }
        return true;
    } catch (...) {
        return false;
    }
}
