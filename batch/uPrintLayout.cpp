#include "batch/uPrintLayout.h"

#include "core/uZyImage.h"
#include "platform/rtl/Rounding.h"

#include <algorithm>
#include <cmath>

const QStringList &PrintSizeNames()
{
    static const QStringList Names{
        QStringLiteral("单张满页"),           QStringLiteral("每页 2 张"),
        QStringLiteral("每页 4 张"),          QStringLiteral("2.5寸(2.5*1.5 寸)"),
        QStringLiteral("3.5寸(3.5*2.5 寸)"),  QStringLiteral("5寸_3R(5*3.5 寸)"),
        QStringLiteral("6寸经济(5.8*3.8 寸)"), QStringLiteral("6寸_4R(6*4 寸)"),
        QStringLiteral("7寸_5R(7*5 寸)"),     QStringLiteral("8寸_6R(8*6 寸)"),
        QStringLiteral("10寸(10*8 寸)"),      QStringLiteral("12寸(12*10 寸)"),
        QStringLiteral("14寸(14*12 寸)"),     QStringLiteral("16寸(16*12 寸)"),
        QStringLiteral("18寸(18*14 寸)"),     QStringLiteral("20寸(20*16 寸)"),
        QStringLiteral("24寸(24*20 寸)"),     QStringLiteral("30寸(30*24 寸)"),
        QStringLiteral("32寸(32*24 寸)"),     QStringLiteral("36寸(36*24 寸)"),
        QStringLiteral("40寸(40*30 寸)"),     QStringLiteral("48寸(48*24 寸)")};
    return Names;
}

bool ParsePrintSizeText(const QString &Text, double &Width, double &Height)
{
    const int Open = Text.indexOf(QLatin1Char('('));
    const int Star = Text.indexOf(QLatin1Char('*'), Open + 1);
    if (Open < 0 || Star < 0)
        return false;
    int End = Text.indexOf(QLatin1Char(' '), Star + 1);
    if (End < 0)
        End = Text.size();
    bool OkW = false, OkH = false;
    Width = Text.mid(Open + 1, Star - Open - 1).trimmed().toDouble(&OkW);
    Height = Text.mid(Star + 1, End - Star - 1).trimmed().toDouble(&OkH);
    return OkW && OkH;
}


TPrintGridResult ComputePrintGrid(int PaperWidth, int PaperHeight, int MarginLeft, int MarginTop, int MarginRight,
                                  int MarginBottom, int Gap, int SizeIndex, bool Landscape, double WidthInch,
                                  double HeightInch, TPrintGrid &Grid)
{
    Grid = TPrintGrid();
    const int W = PaperWidth - MarginLeft - MarginRight;
    const int H = PaperHeight - MarginTop - MarginBottom;
    const int Gx = Gap, Gy = Gap;
    int Cw = 0, Ch = 0;
    switch (SizeIndex) {
    case 0: Cw = W; Ch = H; break;
    case 1:
        if (Landscape) {
            Cw = (W - Gx) / 2;
            Ch = H;
        } else {
            Cw = W;
            Ch = (H - Gy) / 2;
        }
        break;
    case 2: Cw = (W - Gx) / 2; Ch = (H - Gy) / 2; break;
    default: Cw = InchToLength(WidthInch); Ch = InchToLength(HeightInch); break;
    }
    if (Cw < 1 || Ch < 1)
        return pgBadParameters;
    int Columns = 0, Rows = 0;
    for (int Rest = W; Rest >= Cw; Rest -= Cw + Gx)
        ++Columns;
    for (int Rest = H; Rest >= Ch; Rest -= Ch + Gy)
        ++Rows;
    if (Columns * Rows == 0)
        return pgTooLarge;
    Grid.CellWidth = Cw;
    Grid.CellHeight = Ch;
    Grid.Columns = Columns;
    Grid.Rows = Rows;
    Grid.GapX = Gx;
    Grid.GapY = Gy;
    Grid.Left = MarginLeft + (W + Gx - (Cw + Gx) * Columns) / 2;
    Grid.Top = MarginTop + (H + Gy - (Ch + Gy) * Rows) / 2;
    return pgOk;
}

QRect PrintCellRect(const TPrintGrid &Grid, int K, double Sx, double Sy)
{
    if (Grid.Columns <= 0)
        return QRect();
    const int Row = K / Grid.Columns, Column = K % Grid.Columns;
    const int X = Column * (Grid.GapX + Grid.CellWidth) + Grid.Left;
    const int Y = Row * (Grid.GapY + Grid.CellHeight) + Grid.Top;
    const int L = RoundEven(X * Sx), T = RoundEven(Y * Sy);
    const int R = int((X + Grid.CellWidth) * Sx), B = int((Y + Grid.CellHeight) * Sy);
    return QRect(L, T, R - L, B - T);
}

int PrintPageCount(int Count, int PerPage)
{
    if (PerPage <= 0 || Count <= 0)
        return 1;
    return Count / PerPage + (Count % PerPage ? 1 : 0);
}

void PlacePrintPicture(TBitmap &Page, const QRect &Cell, TBitmap &Picture, TPrintFit Fit)
{
    const int Pw = Picture.Width(), Ph = Picture.Height();
    const int Cw = Cell.width(), Ch = Cell.height();
    if (Pw <= 0 || Ph <= 0 || Cw <= 0 || Ch <= 0)
        return;
    TCanvas &Canvas = Page.Canvas();
    switch (Fit) {
    case pfFitInside: {
        int W = 0, H = 0;
        if (double(Cw) / Ch >= double(Pw) / Ph) {
            H = Ch;
            W = int(double(Pw) * Ch / Ph);
        } else {
            W = Cw;
            H = int(double(Ph) * Cw / Pw);
        }
        if (W <= 0 || H <= 0)
            return;
        const int X = Cell.left() + (Cw - W) / 2, Y = Cell.top() + (Ch - H) / 2;
        ResizeGraphic(Picture, W + 1, H + 1, 0);
        Canvas.Draw(X, Y, Picture);
        break;
    }
    case pfFitWidth: {
        const int Scaled = RoundEven(double(Ph) * Cw / Pw);
        if (Scaled > Ch) {
            const int C = RoundEven(Ph * (1 - double(Ch) / Scaled)) / 2;
            StretchDrawPart(Canvas, Cell, Picture, QRect(0, C, Pw, Ph - 2 * C));
        } else {
            const int D = (Ch - Scaled) / 2;
            StretchDrawPart(Canvas, Cell.adjusted(0, D, 0, -D), Picture, QRect(0, 0, Pw, Ph));
        }
        break;
    }
    case pfFitHeight: {
        const int Scaled = RoundEven(double(Pw) * Ch / Ph);
        if (Scaled > Cw) {
            const int C = RoundEven(Pw * (1 - double(Cw) / Scaled)) / 2;
            StretchDrawPart(Canvas, Cell, Picture, QRect(C, 0, Pw - 2 * C, Ph));
        } else {
            const int D = (Cw - Scaled) / 2;
            StretchDrawPart(Canvas, Cell.adjusted(D, 0, -D, 0), Picture, QRect(0, 0, Pw, Ph));
        }
        break;
    }
    }
    Canvas.FreeContext();
}
