#include "core/uZyImageFont.h"

#include "core/uZyImage.h"
#include "core/uZyImageProc.h"
#include "processing/effects/uFilter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Lines as a string list takes them: a trailing line break ends the last line.
QStringList SplitLines(const QString &Text)
{
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    T.replace(u'\r', u'\n');
    if (T.isEmpty())
        return {};
    QStringList Result = T.split(u'\n');
    if (T.endsWith(u'\n'))
        Result.removeLast();
    return Result;
}

bool TakesEffect(int Factor) { return Factor >= 2 && Factor <= 4; }

void MakeBlankMask(TBitmap &Mask, int Width, int Height)
{
    Mask.Assign(nullptr);
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(Width, Height);
    const int Bytes = Width * 3;
    for (int Y = 0; Y < Height; ++Y)
        std::fill_n(Mask.ScanLine(Y), Bytes, uint8_t(255));
}

void PaintThrough(TBitmap &Bitmap, TBitmap &Mask, int X, int Y, TColor Color)
{
    const TColor C = ColorToRGB(Color);
    PaintColorThroughMask(Bitmap, Mask, X, uint8_t(GetBValue(C)), uint8_t(GetGValue(C)), uint8_t(GetRValue(C)), Y);
}

} // namespace

TZyImageFont::TZyImageFont() : ShadowColor(ColorToRGB(clBtnShadow))
{
    FTextMask.SetPixelFormat(pf24bit);
    FShadowMask.SetPixelFormat(pf24bit);
}

TZyImageFont::~TZyImageFont() = default;

void TZyImageFont::SetTransparency(int Percent) { Transparency = int(std::nearbyint(Percent * 256 / 100.0)); }

void TZyImageFont::SetOutlineMode(bool On)
{
    Hollow = On;
    FPenWidth = On ? 6 : 2;
}

void TZyImageFont::TextToVertical(const QString &Text, int Direction, QString &Result)
{
    if (Direction != 3 && Direction != 4) {
        Result = Text;
        return;
    }
    // Characters are whole code points, so a pair of surrogates stays together.
    std::vector<QList<uint>> Input;
    qsizetype Longest = 0;
    for (const QString &Line : SplitLines(Text)) {
        Input.push_back(Line.toUcs4());
        Longest = std::max(Longest, Input.back().size());
    }
    QStringList Output;
    for (const QList<uint> &Line : Input)
        for (qsizetype I = 0; I < Longest; ++I) {
            const char32_t Cell = I < Line.size() ? char32_t(Line[I]) : U'\u3000';
            const QString Ch = QString::fromUcs4(&Cell, 1);
            if (Output.size() <= I)
                Output.append(Ch);
            else
                Output[I] = Direction == 3 ? Output[I] + Ch : Ch + Output[I];
        }
    Result.clear();
    for (const QString &Line : Output)
        Result += Line + QStringLiteral("\r\n");
}

void TZyImageFont::RenderLines(TBitmap &Mask, TColor Colour, bool IsShadow, int Height)
{
    const QFont QtFont = Font.ToQFont();
    const QFontMetrics Metrics(QtFont);
    QImage Image = Mask.ToQImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter P(&Image);
        P.setRenderHint(QPainter::Antialiasing);
        P.setRenderHint(QPainter::TextAntialiasing);
        P.setFont(QtFont);
        const QColor Qc = TColorToQColor(Colour);
        const int Available = Mask.Width() - std::abs(ShadowX);
        for (int I = 0; I < Lines.size(); ++I) {
            const QString &Line = Lines[I];
            int X;
            if (Alignment == 1)
                X = (Available - Metrics.horizontalAdvance(Line)) / 2;
            else if (Alignment == 2)
                X = Available - Metrics.horizontalAdvance(Line);
            else
                X = Metrics.horizontalAdvance(QStringLiteral(" ")) / 2;
            if (ShadowX >= 1) {
                if (IsShadow)
                    X += ShadowX;
            } else if (!IsShadow) {
                X += std::abs(ShadowX);
            }
            int Offset;
            if (ShadowY >= 1)
                Offset = IsShadow ? ShadowY : 0;
            else
                Offset = IsShadow ? 0 : std::abs(ShadowY);
            const int Y = I * Height + Offset;
            if (Hollow) {
                QPainterPath Path;
                Path.addText(X, Y + Metrics.ascent(), QtFont, Line);
                P.strokePath(Path, QPen(Qc, FPenWidth));
            } else {
                P.setPen(Qc);
                P.drawText(X, Y + Metrics.ascent(), Line);
            }
        }
    }
    Mask.FromQImage(Image);
    Mask.SetPixelFormat(pf24bit);
}

void TZyImageFont::PrepareText(const QString &Text)
{
    Lines = SplitLines(Text);
    if (Lines.join(QString()).isEmpty())
        return;
    const int P = Supersampling;
    if (TakesEffect(P)) {
        Font.SetHeight(Font.Height() * P);
        ShadowX *= P;
        ShadowY *= P;
    }
    const QFontMetrics Metrics(Font.ToQFont());
    TextWidth = 0;
    for (const QString &Line : Lines)
        TextWidth = std::max(TextWidth, Metrics.horizontalAdvance(QStringLiteral(" ") + Line));
    LineHeight = Metrics.height();

    const int Width = int(std::nearbyint(TextWidth * 1.1)) + std::abs(ShadowX) + (TakesEffect(P) ? 2 * P - 1 : 0);
    const int Height = int(Lines.size()) * LineHeight + std::abs(ShadowY) + 2 * P - 1;
    MakeBlankMask(FTextMask, std::max(Width, 1), std::max(Height, 1));
    FShadowMask.Assign(FTextMask);

    if (Shadow) {
        try {
            // The shadow is rendered in the button-shadow grey; ShadowColor
            // only colours it when drawn.
            RenderLines(FShadowMask, clBtnShadow, true, LineHeight);
            DownsampleGray(FShadowMask, P);
            SmoothBitmap(FShadowMask, 1);
            if (Transparency >= 1 && Transparency <= 255)
                ShiftBrightness(FShadowMask, Transparency);
        } catch (const std::exception &) {
        }
    }
    RenderLines(FTextMask, clBlack, false, LineHeight);
    DownsampleGray(FTextMask, P);
    if (Transparency >= 1 && Transparency <= 255)
        ShiftBrightness(FTextMask, Transparency);
}

void TZyImageFont::RotateMask(TBitmap &Mask, TBitmap &Into)
{
    if (!Rotated) {
        Into.Assign(Mask);
        return;
    }
    const double Turn = 360 - Angle;
    if (FastRotation) {
        RotateBitmapNearest(Mask, Into, clWhite, Turn);
    } else {
        std::unique_ptr<TZyImageProc> Own;
        TZyImageProc *Proc = ImageProc;
        if (!Proc) {
            Own = std::make_unique<TZyImageProc>();
            Proc = Own.get();
        }
        Proc->RotateInto(Mask, Into, Turn, clWhite, 0);
    }
    Into.SetPixelFormat(pf24bit);
    Mask.Assign(Into);
}

void TZyImageFont::DrawTo(TBitmap &Bitmap, int BoxWidth, double Scale, int BoxHeight, int HAlign, int VAlign)
{
    if (Lines.join(QString()).isEmpty())
        return;
    try {
        TBitmap ShadowWork, TextWork;
        if (ApplyRotation) {
            if (Shadow)
                RotateMask(FShadowMask, ShadowWork);
            RotateMask(FTextMask, TextWork);
        } else {
            ShadowWork.Assign(FShadowMask);
            TextWork.Assign(FTextMask);
        }
        int Left, Top;
        if (Scale != 1) {
            for (TBitmap *Work : {&ShadowWork, &TextWork})
                if (!Work->Empty())
                    ResizeGraphic(*Work, int(std::nearbyint(Scale * Work->Width())),
                                  int(std::nearbyint(Scale * Work->Height())), 1);
            Left = X;
            Top = Y;
        } else {
            Left = int(std::nearbyint(X * PositionScale));
            Top = int(std::nearbyint(Y * PositionScale));
        }
        Bitmap.SetPixelFormat(pf24bit);
        if (BoxWidth > 0) {
            if (HAlign == 1)
                Left += (BoxWidth - TextWork.Width()) / 2;
            else if (HAlign == 2)
                Left += BoxWidth - TextWork.Width();
        }
        if (BoxHeight > 0) {
            if (VAlign == 1)
                Top += (BoxHeight - TextWork.Height()) / 2;
            else if (VAlign == 2)
                Top += BoxHeight - TextWork.Height();
        }
        if (Shadow)
            PaintThrough(Bitmap, ShadowWork, Left, Top, ShadowColor);
        PaintThrough(Bitmap, TextWork, Left, Top, Color);
    } catch (const std::exception &) {
    }
}
