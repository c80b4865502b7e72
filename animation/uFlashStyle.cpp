#include "animation/uFlashStyle.h"

#include "animation/uSlideEffect.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Rounding.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffectByNumber.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

int ToInt(const QString &Text, int Default)
{
    bool Ok = false;
    const int Value = Text.trimmed().toInt(&Ok);
    return Ok ? Value : Default;
}

// The value of the first line whose name matches (without regard to case).
bool FindValue(const QStringList &Lines, const QString &Name, QString &Value)
{
    for (const QString &Line : Lines) {
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq > 0 && Line.left(Eq).trimmed().compare(Name, Qt::CaseInsensitive) == 0) {
            Value = Line.mid(Eq + 1).trimmed();
            return true;
        }
    }
    return false;
}

void FillBitmap(TBitmap &Bitmap, int Width, int Height, TColor Color)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetSize(Width, Height);
    Bitmap.Canvas().Brush.Color = Color;
    Bitmap.Canvas().FillRect(QRect(0, 0, Width, Height));
}

void CopyOf(const TBitmap &Source, TBitmap &Dest)
{
    Dest.Assign(Source);
    Dest.SetPixelFormat(pf24bit);
}

} // namespace

// ---------------------------------------------------------------- style file

void TFlashStyle::SetLines(const QStringList &Lines)
{
    static const QRegularExpression Start(QStringLiteral("^\\[frame([0-9]+)\\]$"));
    FLines = Lines;
    FFirstLine.clear();
    FHighestBlock = 0;
    for (int I = 0; I < FLines.size(); ++I) {
        const QString Key = FLines[I].trimmed().toLower();
        if (!FFirstLine.contains(Key))
            FFirstLine.insert(Key, I);
        const QRegularExpressionMatch M = Start.match(Key);
        if (M.hasMatch()) {
            bool Ok = false;
            const int K = M.captured(1).toInt(&Ok);
            if (Ok && QString::number(K) == M.captured(1))
                FHighestBlock = std::max(FHighestBlock, std::min(K, MaxFlashStyleFrames));
        }
    }
}

int TFlashStyle::FrameNum() const
{
    QString Value;
    if (!FindValue(FLines, QStringLiteral("FrameNum"), Value))
        return 0;
    // The number is the file's word; the blocks that are there bound it, so a
    // huge number cannot keep the window busy.
    return std::clamp(ToInt(Value, 0), 0, FHighestBlock);
}

QStringList TFlashStyle::Block(int K) const
{
    const int StartAt = FFirstLine.value(QStringLiteral("[frame%1]").arg(K), -1);
    const int EndAt = FFirstLine.value(QStringLiteral("[/frame%1]").arg(K), -1);
    if (StartAt < 0 || EndAt <= StartAt + 1)
        return {};
    int First = StartAt + 1, Last = EndAt - 1;
    while (First <= Last && FLines[First].trimmed().isEmpty())
        ++First;
    while (Last >= First && FLines[Last].trimmed().isEmpty())
        --Last;
    return FLines.mid(First, Last - First + 1);
}

TGifCommand TFlashStyle::Command(int K) const { return ParseGifCommand(Block(K)); }

bool TFlashStyle::NeedsAuxiliaryPicture() const
{
    const int N = FrameNum();
    for (int K = 1; K <= N; ++K) {
        const TGifCommand C = Command(K);
        if ((C.SrcBmp >= 3 && C.SrcBmp <= 5) || (C.UseBmp >= 3 && C.UseBmp <= 5))
            return true;
    }
    return false;
}

TGifCommand ParseGifCommand(const QStringList &Block)
{
    TGifCommand C;
    QString V;
    if (FindValue(Block, QStringLiteral("SrcBmp"), V))
        C.SrcBmp = ToInt(V, 0);
    if (FindValue(Block, QStringLiteral("UseBmp"), V))
        C.UseBmp = ToInt(V, 0);
    if (FindValue(Block, QStringLiteral("Eff"), V))
        C.Eff = ToInt(V, 0);
    if (FindValue(Block, QStringLiteral("Interval"), V))
        C.Interval = ToInt(V, 10);
    if (FindValue(Block, QStringLiteral("Save"), V))
        C.Save = ToInt(V, 1) == 1;
    if (FindValue(Block, QStringLiteral("Params"), V))
        C.Params = WideToAnsi(V);
    if (FindValue(Block, QStringLiteral("SrcColor"), V))
        C.SrcColor = WideToAnsi(V);
    if (FindValue(Block, QStringLiteral("UseColor"), V))
        C.UseColor = WideToAnsi(V);
    return C;
}

// ---------------------------------------------------------------- delays and tiles

int ScaledGifDelay(int Delay, bool Faster)
{
    const double Factor = Delay > 3 ? (Faster ? 0.8 : 1.25) : (Faster ? 0.5 : 2.0);
    return std::clamp(RoundEven(Delay * Factor), 1, 65535);
}

void ScaleGifDelays(TGifPicture &Gif, bool Faster)
{
    for (int I = 0; I < Gif.Frames().ItemCount(); ++I)
        if (TGIFGraphicControlExtension *Ext = Gif.FrameAt(I)->ControlBlock())
            Ext->SetDelayTime(uint16_t(ScaledGifDelay(Ext->GetDelayTime(), Faster)));
}

std::vector<QPoint> TileBitmap(const TBitmap &Tile, TBitmap &Target, int Width, int Height)
{
    std::vector<QPoint> Origins;
    FillBitmap(Target, Width, Height, clBlack);
    const int Fw = Tile.Width(), Fh = Tile.Height();
    if (Fw < 1 || Fh < 1)
        throw std::runtime_error("empty tile");
    TBitmap Source;
    CopyOf(Tile, Source);
    const int Cols = (Width + Fw - 1) / Fw, Rows = (Height + Fh - 1) / Fh;
    for (int Row = 0; Row < Rows; ++Row)
        for (int Col = 0; Col < Cols; ++Col) {
            const int X = Col * Fw, Y = Row * Fh;
            const int W = std::min(Fw, Width - X), H = std::min(Fh, Height - Y);
            for (int R = 0; R < H; ++R)
                std::copy_n(Source.ScanLine(R), W * 3, Target.ScanLine(Y + R) + X * 3);
            Origins.emplace_back(X, Y);
        }
    return Origins;
}

// ---------------------------------------------------------------- running

void TFlashStyleRunner::LoadAuxiliaryPicture(int Mode, TBitmap &Out) const
{
    const int Bw = FBase.Width(), Bh = FBase.Height();
    TBitmap Aux;
    int FrameIndex = 0, FrameCount = 0, W = 0, H = 0;
    if (AuxiliaryFile.isEmpty() ||
        !LoadThumbnailPicture(Aux, AuxiliaryFile, int(1.5 * Bw), int(1.5 * Bh), FrameIndex, FrameCount, W, H) ||
        Aux.Empty()) {
        CopyOf(FBase, Out);
        return;
    }
    Aux.SetPixelFormat(pf24bit);
    if (Mode == 3) {
        try {
            if (int64_t(Aux.Width()) * Bh != int64_t(Aux.Height()) * Bw)
                CropToAspectRatio(Aux, Bw, Bh, false);
            ResizeGraphic(Aux, Bw, Bh, 0);
        } catch (...) {
            CopyOf(FBase, Out);
            return;
        }
    } else if (Mode == 5) {
        try {
            int Fw = 0, Fh = 0;
            if (!FitGraphicSize(Aux, Bw, Bh, Fw, Fh) || Fw < 1 || Fh < 1)
                throw std::runtime_error("no tile");
            TBitmap Tile;
            SafeSmoothResize(Aux, Tile, Fw, Fh, 0);
            if (Tile.Width() != Fw || Tile.Height() != Fh)
                throw std::runtime_error("no tile");
            TileBitmap(Tile, Out, Bw, Bh);
            return;
        } catch (...) {
            ResizeGraphic(Aux, Bw, Bh, 0);
        }
    } else {
        ResizeGraphic(Aux, Bw, Bh, 0);
    }
    CopyOf(Aux, Out);
}

void TFlashStyleRunner::Prepare(int Mode, const AnsiString &ColorText, bool Second, TBitmap &Out)
{
    switch (Mode) {
    case 0: CopyOf(FBase, Out); return;
    case 1:
        if (Second)
            CopyOf(Work, Out);
        return; // the working picture stays
    case 2: FillBitmap(Out, FBase.Width(), FBase.Height(), StringToColor(ColorText)); return;
    case 3:
    case 4:
    case 5: LoadAuxiliaryPicture(Mode, Out); return;
    default:
        if (Second)
            CopyOf(FBase, Out);
        return;
    }
}

void TFlashStyleRunner::ApplyGifCommand(const TGifCommand &C, TGifPicture *Gif)
{
    if (C.Eff >= 400) {
        TBitmap Use;
        Prepare(C.UseBmp, C.UseColor, true, Use);
        Prepare(C.SrcBmp, C.SrcColor, false, Work);
        RenderFrameEffectByNumber(Work, Use, C.Eff, C.Params);
    } else {
        Prepare(C.SrcBmp, C.SrcColor, false, Work);
        ApplyEffectByNumber(Work, C.Eff, C.Params);
    }
    if (OnProgress)
        OnProgress(++FPosition);
    if (!C.Save || !Gif)
        return;
    if (Quantize)
        Quantize(Work);
    if (OnProgress)
        OnProgress(++FPosition);
    if (!AddGifFrame(Work, *Gif, C.Interval, false, 0, 1))
        throw std::runtime_error("frame refused");
}

bool TFlashStyleRunner::Run(const TFlashStyle &Style, TGifPicture &Gif)
{
    RandomizeTransitionVariant();
    FPosition = 0;
    const int N = Style.FrameNum();
    try {
        CopyOf(FBase, Work);
        for (int K = 1; K <= N; ++K) {
            ApplyGifCommand(Style.Command(K), &Gif);
            FPosition = 3 * K;
            if (OnProgress)
                OnProgress(FPosition);
        }
    } catch (...) {
        return false;
    }
    return true;
}
