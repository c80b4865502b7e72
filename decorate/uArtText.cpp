#include "decorate/uArtText.h"

#include "platform/rtl/Random.h"

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

void TArtTextRenderer::SetSize(int Pixels)
{
    Font.setPixelSize(std::max(1, Pixels));
}

int TArtTextRenderer::Size() const
{
    return Font.pixelSize() > 0 ? Font.pixelSize() : int(std::lround(Font.pointSizeF()));
}

namespace {

// The line's characters as the reader sees them (a base letter with its marks).
QStringList Characters(const QString &Line)
{
    QStringList Out;
    QTextBoundaryFinder F(QTextBoundaryFinder::Grapheme, Line);
    int From = 0;
    while (F.toNextBoundary() > 0) {
        Out << Line.mid(From, F.position() - From);
        From = F.position();
    }
    return Out;
}

// Column width and height of a stacked line: the widest character, one font
// height per character.
QSizeF StackedSize(const QFontMetricsF &M, const QString &Line)
{
    double W = 0;
    const QStringList Chars = Characters(Line);
    for (const QString &C : Chars)
        W = std::max(W, M.horizontalAdvance(C));
    return QSizeF(W, M.height() * Chars.size());
}

} // namespace

QSize TArtTextRenderer::MeasureLine(const QString &Line) const
{
    const QFontMetricsF M(Font);
    if (Stacked) {
        const QSizeF S = StackedSize(M, Line);
        return QSize(int(std::ceil(S.width())), int(std::ceil(S.height())));
    }
    const QSize S(int(std::ceil(M.horizontalAdvance(Line))), int(std::ceil(M.height())));
    return Angle == 0 ? S : S.transposed();
}

namespace {

// The stacked line as a path at Scale times the font size: each character
// upright and centred in the column; the underline runs down the column's
// right side, the strike-out down its middle.
QPainterPath StackedPath(const QFont &Base, const QString &Line, int Scale)
{
    QFont F = Base;
    F.setPixelSize(std::max(1, Base.pixelSize() * Scale));
    F.setUnderline(false);
    F.setStrikeOut(false);
    const QFontMetricsF M(F);
    const QSizeF Column = StackedSize(M, Line);
    QPainterPath Path;
    Path.setFillRule(Qt::WindingFill);
    double Y = 0;
    for (const QString &C : Characters(Line)) {
        Path.addText((Column.width() - M.horizontalAdvance(C)) / 2, Y + M.ascent(), F, C);
        Y += M.height();
    }
    const double Thick = std::max(1.0, M.lineWidth());
    if (Base.underline())
        Path.addRect(Column.width() - Thick, 0, Thick, Column.height());
    if (Base.strikeOut())
        Path.addRect((Column.width() - Thick) / 2, 0, Thick, Column.height());
    return Path;
}

// The line as a path at Scale times the font size, its box's top-left at 0, 0.
QPainterPath LinePath(const QFont &Base, const QString &Line, int Scale, int Angle)
{
    QFont F = Base;
    F.setPixelSize(std::max(1, Base.pixelSize() * Scale));
    F.setUnderline(false);
    F.setStrikeOut(false);
    const QFontMetricsF M(F);
    QPainterPath Path;
    Path.setFillRule(Qt::WindingFill);
    Path.addText(0, M.ascent(), F, Line);
    const double Width = M.horizontalAdvance(Line);
    const double Thick = std::max(1.0, M.lineWidth());
    if (Base.underline())
        Path.addRect(0, M.ascent() + M.underlinePos(), Width, Thick);
    if (Base.strikeOut())
        Path.addRect(0, M.ascent() - M.strikeOutPos(), Width, Thick);
    if (Angle != 0) {
        // Turned a quarter clockwise on screen: the line runs downwards.
        QTransform T;
        T.translate(M.height(), 0);
        T.rotate(90);
        Path = T.map(Path);
    }
    return Path;
}

} // namespace

void TArtTextRenderer::DrawLine(TPxBitmap &Canvas, int X, int Y, const QString &Line, int MarginX,
                                int MarginY) const
{
    if (Line.isEmpty() || Canvas.IsEmpty() || Canvas.PixelFormat() != px24RGB)
        return;
    const int Ss = std::clamp(Supersample, 1, 4);
    const QSize Box = MeasureLine(Line);
    // Room for the scatter and for overhanging letters, within the margins.
    const int Reach = Spray > 0 ? 1 + Spray / 8 : 0;
    const int PadX = std::min(MarginX, std::max(Reach, Box.height() / 4));
    const int PadY = std::min(MarginY, std::max(Reach, Box.height() / 8));
    const int W = Box.width() + 2 * PadX, H = Box.height() + 2 * PadY;
    if (W <= 0 || H <= 0 || int64_t(W) * H * Ss * Ss > PxMaxPixelCount)
        return;

    QImage Big(W * Ss, H * Ss, QImage::Format_Alpha8);
    Big.fill(0);
    {
        QPainter P(&Big);
        P.setRenderHint(QPainter::Antialiasing, true);
        const QPainterPath Path =
            (Stacked ? StackedPath(Font, Line, Ss) : LinePath(Font, Line, Ss, Angle)).translated(PadX * Ss, PadY * Ss);
        if (Outline)
            P.strokePath(Path, QPen(Qt::black, Ss));
        else
            P.fillPath(Path, Qt::black);
    }
    // Reduce to coverage 0..255.
    std::vector<uint8_t> Cov(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int Sum = 0;
            for (int j = 0; j < Ss; ++j) {
                const uint8_t *Row = Big.constScanLine(y * Ss + j) + x * Ss;
                for (int i = 0; i < Ss; ++i)
                    Sum += Row[i];
            }
            Cov[size_t(y) * W + x] = uint8_t(Sum / (Ss * Ss));
        }
    // Spray: a share of the inked pixels jumps to a random place nearby.
    if (Spray > 0) {
        std::vector<uint8_t> Out(Cov.size(), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t C = Cov[size_t(y) * W + x];
                if (!C)
                    continue;
                int Tx = x, Ty = y;
                if (Random(100) < Spray) {
                    Tx = std::clamp(x + Random(2 * Reach + 1) - Reach, 0, W - 1);
                    Ty = std::clamp(y + Random(2 * Reach + 1) - Reach, 0, H - 1);
                }
                uint8_t &D = Out[size_t(Ty) * W + Tx];
                D = std::max(D, C);
            }
        Cov.swap(Out);
    }
    const int Left = X - PadX, Top = Y - PadY;
    for (int y = 0; y < H; ++y) {
        const int Cy = Top + y;
        if (Cy < 0 || Cy >= Canvas.Height())
            continue;
        uint8_t *Row = Canvas.ScanLine(Cy);
        for (int x = 0; x < W; ++x) {
            const int Cx = Left + x;
            const uint8_t C = Cov[size_t(y) * W + x];
            if (!C || Cx < 0 || Cx >= Canvas.Width())
                continue;
            for (int k = 0; k < 3; ++k)
                Row[Cx * 3 + k] = uint8_t(Row[Cx * 3 + k] * (255 - C) / 255);
        }
    }
}

void FillTextGradient(TPxBitmap &Bitmap, int Direction, TColor Start, TColor End)
{
    if (Bitmap.IsEmpty())
        return;
    if (Bitmap.PixelFormat() != px24RGB)
        Bitmap.SetPixelFormat(px24RGB);
    const bool AlongX = Direction == 0 || Direction == 1 || Direction == 4;
    const int L = AlongX ? Bitmap.Width() : Bitmap.Height();
    const bool Mirror = Direction == 4 || Direction == 5;
    const int N = std::max(1, Mirror ? (L + 1) / 2 : L);
    const TColor A = (Direction == 0 || Direction == 2) ? Start : End;
    const TColor B = (Direction == 0 || Direction == 2) ? End : Start;
    auto Ch = [](TColor C, int Shift) { return int((C >> Shift) & 0xFF); };
    std::vector<TPxRGB> Ramp(static_cast<size_t>(L));
    for (int i = 0; i < L; ++i) {
        // Mirrored: the far half repeats the ramp backwards.
        const int e = std::clamp(Mirror && i >= N ? L - 1 - i : i, 0, N - 1);
        // Truncating steps from A towards B.
        const int r = Ch(A, 0) + e * (Ch(B, 0) - Ch(A, 0)) / N;
        const int g = Ch(A, 8) + e * (Ch(B, 8) - Ch(A, 8)) / N;
        const int b = Ch(A, 16) + e * (Ch(B, 16) - Ch(A, 16)) / N;
        Ramp[size_t(i)] = TPxRGB{uint8_t(b), uint8_t(g), uint8_t(r)};
    }
    for (int y = 0; y < Bitmap.Height(); ++y) {
        auto *Row = reinterpret_cast<TPxRGB *>(Bitmap.ScanLine(y));
        for (int x = 0; x < Bitmap.Width(); ++x)
            Row[x] = Ramp[size_t(AlongX ? x : y)];
    }
}
