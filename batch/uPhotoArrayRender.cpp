#include "batch/uPhotoArrayRender.h"

#include "batch/uPrintLayout.h"
#include "core/mhQuickIni.h"
#include "core/uZyConfig.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "platform/rtl/AnsiString.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

std::vector<TLayoutEdges> ReadEdges(TmhQuickIni &Ini, const AnsiString &Section)
{
    std::vector<TLayoutEdges> List;
    const int Count = std::clamp(Ini.ReadInteger(Section, "Num", 0), 0, 10000);
    for (int I = 1; I <= Count; ++I) {
        const AnsiString Text = Ini.ReadString(Section, "Pos" + std::to_string(I), "");
        if (Text.empty())
            continue;
        QRect Fields;
        ParseRectText(Text, Fields);
        List.push_back({Fields.x(), Fields.y(), Fields.width(), Fields.height()});
    }
    return List;
}

// Loads a photo, or gives the default picture; false when there is neither.
// A photo that cannot be read, or whose file ends early, is named in
// Unreadable with the reason.
bool LoadSlotPhoto(const QString &Path, const TBitmap *Default, TBitmap &Photo, QStringList *Unreadable)
{
    if (!Path.isEmpty()) {
        const bool Read = QFileInfo(Path).isFile() && LoadPictureFile(Photo, Path, 1) && !Photo.Empty();
        if (Read && !Photo.LoadFacts.Incomplete)
            return true;
        if (Unreadable && !Unreadable->contains(Path + QStringLiteral("（文件不完整）")) &&
            !Unreadable->contains(Path + QStringLiteral("（无法读取）")))
            *Unreadable << Path + (Read ? QStringLiteral("（文件不完整）") : QStringLiteral("（无法读取）"));
    }
    if (!Default || Default->Empty())
        return false;
    Photo.Assign(*Default);
    return true;
}

} // namespace

bool LoadPhotoLayout(const QString &FileName, TPhotoLayout &Layout)
{
    Layout = TPhotoLayout();
    try {
        TmhQuickIni Ini(FileName);
        Layout.Name = AnsiToWide(Ini.ReadString("Main", "Name", ""));
        Layout.Width = Ini.ReadInteger("Main", "Width", 0);
        Layout.Height = Ini.ReadInteger("Main", "Height", 0);
        Layout.Border = Ini.ReadInteger("Main", "Border", 2);
        Layout.Lines = ReadEdges(Ini, "Line");
        const int Slots = std::clamp(Ini.ReadInteger("Main", "PicNum", 1), 0, 1000);
        for (int K = 1; K <= Slots; ++K)
            Layout.Slots.push_back(ReadEdges(Ini, "Pic" + std::to_string(K)));
    } catch (...) {
        return false;
    }
    return true;
}

QSize PhotoSheetSize(const TPhotoLayout &Layout, const TPhotoSheetOptions &Options, double A, double V, int *Inset,
                     double *Scale)
{
    int W = 0, H = 0, C = 0;
    double F = 0;
    if (Layout.Width > 0 && Layout.Height > 0) {
        if (!Layout.PixelMode()) {
            F = A / 100;
            W = RoundEven(Layout.Width * F);
            H = RoundEven(Layout.Height * F);
        } else {
            const int Pixels = RoundEven(V);
            TPhotoSide Side = Options.Side;
            if (Side == psLongSide)
                Side = Layout.Height < Layout.Width ? psWidth : psHeight;
            if (Side == psWidth) {
                W = Pixels;
                H = RoundEven(double(W) * Layout.Height / Layout.Width);
            } else {
                H = Pixels;
                W = RoundEven(double(H) * Layout.Width / Layout.Height);
            }
            F = double(W) / Layout.Width;
            C = Pixels <= 800 ? Layout.Border : RoundEven(double(Layout.Border) * Pixels / 800);
        }
    }
    if (Inset)
        *Inset = C;
    if (Scale)
        *Scale = F;
    return QSize(W, H);
}

void RenderPhotoSheet(const TPhotoLayout &Layout, const TPhotoSheetOptions &Options, double A, double V,
                      const QStringList &Photos, const TBitmap *Default, TBitmap &Target, QStringList *Unreadable)
{
    if (int64_t(Layout.Width) * Layout.Height == 0)
        return;
    Target.SetPixelFormat(pf24bit);
    int C = 0;
    double F = 0;
    const QSize Sheet = PhotoSheetSize(Layout, Options, A, V, &C, &F);
    const int SheetW = Sheet.width(), SheetH = Sheet.height();
    if (SheetW <= 0 || SheetH <= 0)
        return;
    Target.SetSize(SheetW, SheetH);
    TCanvas &Canvas = Target.Canvas();
    Canvas.Brush.Color = Options.BgColor;
    Canvas.Brush.Style = bsSolid;
    Canvas.FillRect(QRect(0, 0, SheetW, SheetH));

    if (Options.DivideLine != dlNone) {
        Canvas.Pen.Color = Options.DivideColor;
        Canvas.Pen.Width = 1;
        Canvas.Pen.Style = Options.DivideLine == dlDotted ? psDot : psSolid;
        for (const TLayoutEdges &Line : Layout.Lines) {
            Canvas.MoveTo(RoundEven(Line.L * F), RoundEven(Line.T * F));
            Canvas.LineTo(RoundEven(Line.R * F), RoundEven(Line.B * F));
        }
        Canvas.Pen.Style = psSolid;
    }
    Canvas.FreeContext();
    if (Photos.isEmpty())
        return;

    for (size_t Slot = 0; Slot < Layout.Slots.size(); ++Slot) {
        QString Path;
        if (int(Slot) < Photos.size())
            Path = Photos[int(Slot)];
        else if (!Default || Default->Empty())
            Path = Photos.last();
        TBitmap Photo;
        if (!LoadSlotPhoto(Path, Default, Photo, Unreadable))
            continue;
        Photo.SetPixelFormat(pf24bit);
        const int Pw = Photo.Width(), Ph = Photo.Height();
        if (Pw <= 0 || Ph <= 0)
            continue;
        TBitmap Prepared;
        QSize PreparedFor;
        bool PreparedTurned = false;
        for (const TLayoutEdges &Cell : Layout.Slots[Slot]) {
            const int Left = C + std::max(RoundEven(Cell.L * F), 0);
            const int Top = C + std::max(RoundEven(Cell.T * F), 0);
            const int Right = std::min(RoundEven(Cell.R * F), SheetW - 1) - C;
            const int Bottom = std::min(RoundEven(Cell.B * F), SheetH - 1) - C;
            const int Cw = Right - Left, Ch = Bottom - Top;
            if (Cw <= 0 || Ch <= 0)
                continue;
            const bool Turned = Options.Fit && ((Ph < Pw) != (Ch < Cw));
            int Bw = 0, Bh = 0;
            if (!FillBoxSize(Photo, Turned ? Ch : Cw, Turned ? Cw : Ch, Bw, Bh) || Bw <= 0 || Bh <= 0)
                continue;
            if (Prepared.Empty() || PreparedFor != QSize(Bw, Bh) || PreparedTurned != Turned) {
                TBitmap Resized;
                SafeSmoothResize(Photo, Resized, Bw, Bh, 0);
                if (Resized.Empty())
                    continue;
                if (Turned)
                    RotateBitmapNearest(Resized, Prepared, clWhite, 90);
                else
                    Prepared.Assign(Resized);
                Prepared.SetPixelFormat(pf24bit);
                PreparedFor = QSize(Bw, Bh);
                PreparedTurned = Turned;
            }
            switch (Options.Crop) {
            case pcCentreCrop: {
                const int CopyLeft = Left - (Prepared.Width() - Cw) / 2;
                const int CopyTop = Top - (Prepared.Height() - Ch) / 2;
                const int X0 = std::max(Left, CopyLeft), X1 = std::min(Right, CopyLeft + Prepared.Width() - 1);
                const int Y0 = std::max(Top, CopyTop), Y1 = std::min(Bottom, CopyTop + Prepared.Height() - 1);
                if (Y0 > Y1 || X0 > X1)
                    break;
                for (int Y = Y0; Y <= Y1; ++Y)
                    std::memcpy(Target.ScanLine(Y) + 3 * X0, Prepared.ScanLine(Y - CopyTop) + 3 * (X0 - CopyLeft),
                                size_t(X1 - X0 + 1) * 3);
                break;
            }
            case pcFitMargins: {
                TCanvas &Sheet = Target.Canvas();
                Sheet.Brush.Color = Options.BgColor;
                Sheet.Brush.Style = bsSolid;
                Sheet.FillRect(QRect(Left, Top, Cw, Ch));
                int W = 0, H = 0;
                if (FitPictureSizeDown(Prepared, Cw, Ch, W, H) && W > 0 && H > 0) {
                    TBitmap Fitted;
                    SafeSmoothResize(Prepared, Fitted, W, H, 0);
                    if (!Fitted.Empty())
                        Sheet.Draw(Left + (Cw - W) / 2, Top + (Ch - H) / 2, Fitted);
                }
                Sheet.FreeContext();
                break;
            }
            case pcStretch: {
                TBitmap Stretched;
                SafeSmoothResize(Prepared, Stretched, Cw, Ch, 0);
                if (!Stretched.Empty()) {
                    TCanvas &Sheet = Target.Canvas();
                    Sheet.Draw(Left, Top, Stretched);
                    Sheet.FreeContext();
                }
                break;
            }
            }
        }
    }
}
