#include "decorate/uFreeCardCompose.h"

#include "core/uZyImage.h"
#include "platform/rtl/Rounding.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/pixkit/PxBitmap.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uFilter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// What the last new choice loaded: the background and the piece as the
// preview (or apply) uses them, and the piece's full size.
struct TFreeCardKept {
    TBitmap Background;
    TBitmap Piece;       // the fitted file when the picture is the background
    QSize PieceFullSize;
    bool Valid = false;
};
TFreeCardKept &Kept()
{
    static TFreeCardKept K;
    return K;
}

void FitInto(TBitmap &Bitmap, const QSize &Box)
{
    int W = 0, H = 0;
    if (FitGraphicSize(Bitmap, Box.width(), Box.height(), W, H) && W > 0 && H > 0 &&
        (W != Bitmap.Width() || H != Bitmap.Height()))
        ResizeGraphic(Bitmap, W, H, 1);
}

bool LoadMask(TBitmap &Mask)
{
    const QString File = FrameProperty.MaskFile;
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return false;
    try {
        TPluginEncrypt Reader(File, 1);
        Reader.Kind = pkCalendarMask;
        if (!Reader.ReadHeader() || Reader.Kind != pkCalendarMask || !Reader.LoadPicture(&Mask, 1) || Mask.Empty())
            return false;
    } catch (const std::exception &) {
        return false;
    }
    Mask.SetPixelFormat(pf24bit);
    return true;
}

// White with the inside black, so the piece shows except for a thin border.
void DefaultMask(TBitmap &Mask, int W, int H)
{
    Mask.Assign(nullptr);
    Mask.SetPixelFormat(pf24bit);
    Mask.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y) {
        uint8_t *Row = Mask.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const uint8_t V = X >= 1 && X < W - 2 && Y >= 1 && Y < H - 2 ? 0 : 255;
            Row[X * 3] = Row[X * 3 + 1] = Row[X * 3 + 2] = V;
        }
    }
}

bool Compose(TBitmap &Picture, TBitmap &Target, const QString &File)
{
    TFrameComposeState &S = FrameComposeState;
    const TFreeCardChoices &C = S.FreeCard;
    const bool Preview = FramePreviewing();
    const bool Foreground = C.CurrentIsForeground;
    const TBitmap &Whole = S.Card.CurrentPicture ? *S.Card.CurrentPicture : Picture;
    TFreeCardKept &K = Kept();
    if (Picture.Empty())
        return false;

    // A new choice loads the background and the piece.
    const bool Changed = S.MaterialChanged || S.FreeCardBackgroundFailed || !Preview || !K.Valid;
    TBitmap Background, Piece;
    bool FullSizeKnown = false;
    if (Changed) {
        TBitmap Loaded;
        // A file that ends early counts as unreadable: its missing part would show grey.
        if (File.isEmpty() || !QFileInfo(File).isFile() || !LoadPictureFile(Loaded, File, 1) || Loaded.Empty() ||
            Loaded.LoadFacts.Incomplete) {
            S.FreeCardBackgroundFailed = true;
            TBitmap Plain;
            Plain.Assign(Picture);
            if (Preview)
                FitInto(Plain, S.PreviewBox);
            Target.Assign(Plain);
            return true;
        }
        S.FreeCardBackgroundFailed = false;
        Loaded.SetPixelFormat(pf24bit);
        const bool Separate = S.FreeCardScaleX != 1.0 || S.FreeCardScaleY != 1.0 || S.FreeCardShiftX != 0 ||
                              S.FreeCardShiftY != 0;
        if (Foreground) {
            Background.Assign(Loaded);
            S.FreeCardFullSize = QSize(Loaded.Width(), Loaded.Height());
            Piece.Assign(Picture);
            K.PieceFullSize = QSize(Whole.Width(), Whole.Height());
            if (!Separate && Picture.Height() > 0)
                S.FrameRatio = double(Picture.Width()) / Picture.Height();
        } else {
            int W = 0, H = 0;
            FitGraphicSize(Loaded, Picture.Width(), Picture.Height(), W, H);
            if (W < 1 || H < 1)
                return false;
            SafeSmoothResize(Loaded, Piece, W, H, 1);
            Background.Assign(Picture);
            S.FreeCardFullSize = QSize(Whole.Width(), Whole.Height());
            FitGraphicSize(Loaded, Whole.Width(), Whole.Height(), W, H);
            K.PieceFullSize = QSize(W, H);
            if (!Separate)
                S.FrameRatio = double(Loaded.Width()) / Loaded.Height();
        }
        FullSizeKnown = true;
    } else {
        // The kept background and piece.
        if (Foreground) {
            Background.Assign(K.Background);
            Piece.Assign(Picture);
        } else {
            Background.Assign(Picture);
            Piece.Assign(K.Piece);
        }
    }
    Background.SetPixelFormat(pf24bit);
    Piece.SetPixelFormat(pf24bit);

    // Sizes and the default window.
    const QSize Full = S.FreeCardFullSize;
    if (Full.width() <= 0 || Full.height() <= 0) {
        ShowFrameMessage(QStringLiteral("无法打开选择的图片！"));
        return false;
    }
    int OffsetX = S.OffsetX, OffsetY = S.OffsetY;
    QRect DefaultWindow;
    double Scale = 1.0;
    if (Preview) {
        if (FullSizeKnown) {
            if (TFrameComposeView *View = FrameView())
                View->ShowSizeStatus(QStringLiteral("背景图片大小：%1*%2").arg(Full.width()).arg(Full.height()));
            FitInto(Background, S.PreviewBox);
        }
        Scale = double(Background.Width()) / Full.width();
        DefaultWindow = QRect(0, 0, 2 * std::min(Full.width(), K.PieceFullSize.width()) / 3,
                              2 * std::min(Full.height(), K.PieceFullSize.height()) / 3);
        if (Scale < 1)
            DefaultWindow = QRect(0, 0, RoundEven(DefaultWindow.width() * Scale), RoundEven(DefaultWindow.height() * Scale));
        if (FullSizeKnown) {
            K.Background.Assign(Background);
            K.Piece.Assign(Piece);
            K.Valid = true;
        }
    } else {
        DefaultWindow = QRect(0, 0, std::min(Background.Width(), Piece.Width()), std::min(Background.Height(), Piece.Height()));
        int W = 0, H = 0;
        FitGraphicSize(Background, S.PreviewBox.width(), S.PreviewBox.height(), W, H);
        if (W > 0 && H > 0) {
            OffsetX = RoundEven(OffsetX * double(Full.width()) / W);
            OffsetY = RoundEven(OffsetY * double(Full.height()) / H);
        }
    }
    if (Preview)
        S.FreeCardScale = Scale;

    // The window.
    QRect Window;
    if (S.Placement) {
        const QPoint A = S.Placement->StartPoint, B = S.Placement->EndPoint;
        Window = Rect(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::max(A.x(), B.x()), std::max(A.y(), B.y()));
        const QSize Surface = S.PlacementSurface;
        if (!Preview && Surface.width() > 0 && Surface.height() > 0) {
            const double SX = double(Background.Width()) / Surface.width();
            const double SY = double(Background.Height()) / Surface.height();
            Window = Rect(RoundEven(Window.left() * SX), RoundEven(Window.top() * SY), RoundEven(RectRight(Window) * SX),
                          RoundEven(RectBottom(Window) * SY));
        }
    } else {
        int W = 0, H = 0;
        FitGraphicSize(Piece, DefaultWindow.width(), DefaultWindow.height(), W, H);
        Window = QRect((DefaultWindow.width() - W) / 2, (DefaultWindow.height() - H) / 2, W, H);
        S.RememberedPlacement = Window;
        S.FreeCardPicture = Window;
        S.FreeCardScaleX = S.FreeCardScaleY = 1.0;
        S.FreeCardShiftX = S.FreeCardShiftY = 0;
    }

    // The piece's size and place.
    QRect PictureRect = S.FreeCardPicture;
    if (S.FreeCardScaleX != 0 && S.FreeCardScaleY != 0) {
        const int PW = RoundEven(Window.width() / S.FreeCardScaleX), PH = RoundEven(Window.height() / S.FreeCardScaleY);
        if (PW < 1 || PH < 1 || int64_t(PW) * PH > PxMaxPixelCount)
            return false;
        ResizeGraphic(Piece, PW, PH, 1);
        const int Left = std::clamp(Window.left() + OffsetX, -PW, Background.Width());
        const int Top = std::clamp(Window.top() + OffsetY, -PH, Background.Height());
        Window.moveTo(Left, Top);
        PictureRect = QRect(Left - RoundEven(PW * S.FreeCardShiftX), Top - RoundEven(PH * S.FreeCardShiftY), PW, PH);
        if (Preview)
            S.FreeCardPicture = PictureRect;
    }
    if (Window.width() < 1 || Window.height() < 1 || Piece.Empty())
        return false;
    Piece.SetPixelFormat(pf24bit);

    TBitmap Result;
    Result.Assign(Background);
    Result.SetPixelFormat(pf24bit);

    // The mask.
    TBitmap Mask;
    const bool Chosen = C.UseMask && LoadMask(Mask);
    if (!Chosen)
        DefaultMask(Mask, Piece.Width(), Piece.Height());
    int MaskX = Window.left() - PictureRect.left(), MaskY = Window.top() - PictureRect.top();
    const int Lighten = C.TransparencyOn ? RoundEven(C.Transparency * 255.0 / 100.0) : 0;
    auto Prepare = [&] {
        if (Lighten >= 1 && Lighten <= 255)
            ShiftBrightness(Mask, Lighten);
        ResizeGraphic(Mask, Window.width(), Window.height(), 1);
        Mask.SetPixelFormat(pf24bit);
    };
    const bool Bordered = Chosen && FrameProperty.MaskBorder;
    if (TFrameComposeView *View = FrameView())
        View->EnableFreeCardBorderColor(Bordered);

    if (Bordered) {
        // A mask with a border to colour.
        Prepare();
        if (C.FlipOn) {
            if (C.Flip == 0 || C.Flip == 2)
                MirrorBitmap(Mask);
            if (C.Flip == 1 || C.Flip == 3)
                FlipBitmap(Mask);
            if (C.Flip == 0)
                MirrorBitmap(Piece);
            if (C.Flip == 1)
                FlipBitmap(Piece);
        }
        if (C.RotateOn && (-C.Angle) % 360 != 0) {
            TZyImageProc Proc;
            TBitmap Placed;
            Placed.SetPixelFormat(pf24bit);
            Placed.SetSize(Piece.Width(), Piece.Height());
            Placed.Canvas().Brush.Color = clWhite;
            Placed.Canvas().FillRect(QRect(0, 0, Piece.Width(), Piece.Height()));
            Placed.Canvas().Draw(MaskX, MaskY, Mask);
            Proc.Rotate(Piece, clWhite, -C.Angle, 3);
            Proc.Rotate(Placed, clWhite, -C.Angle, 3);
            Mask.Assign(Placed);
            Mask.SetPixelFormat(pf24bit);
            Piece.SetPixelFormat(pf24bit);
            MaskX = MaskY = 0;
        }
        const int X = PictureRect.left() - (Piece.Width() - PictureRect.width()) / 2;
        const int Y = PictureRect.top() - (Piece.Height() - PictureRect.height()) / 2;
        CompositeFrameWithMask(Result, Piece, Mask, C.BorderColor, MaskBorderShade, MaskY, MaskX, Y, X);
    } else {
        // A plain mask gives the piece's alpha.
        if (C.FlipOn && C.Flip == 2)
            MirrorBitmap(Mask);
        if (C.FlipOn && C.Flip == 3)
            FlipBitmap(Mask);
        Prepare();
        SetAlphaFromMask(Piece, Mask, MaskX, MaskY);
        if (C.FlipOn && C.Flip == 0)
            MirrorBitmap32(Piece);
        if (C.FlipOn && C.Flip == 1)
            FlipBitmap32(Piece);
        if (C.RotateOn && C.Angle != 0) {
            TBitmap Turned;
            RotateBitmapAlpha(Piece, Turned, clWhite, -C.Angle, 255);
            if (!Preview) {
                TBitmap Colours, Smooth;
                Colours.Assign(Piece);
                Colours.SetPixelFormat(pf24bit);
                TZyImageProc().RotateInto(Colours, Smooth, -C.Angle, clWhite, 3);
                CopyRgbKeepAlpha(Smooth, Turned);
            }
            Piece.Assign(Turned);
        }
        const int X = PictureRect.left() - (Piece.Width() - PictureRect.width()) / 2;
        const int Y = PictureRect.top() - (Piece.Height() - PictureRect.height()) / 2;
        BlendAlphaBitmapAt(Result, Piece, X, Y);
    }

    // At most 2048 by 2048.
    FitInto(Result, QSize(FreeCardMaxSide, FreeCardMaxSide));
    if (Preview)
        S.PlacementSurface = QSize(Result.Width(), Result.Height());
    Target.Assign(Result);
    S.MaterialChanged = false;
    return true;
}

} // namespace

bool ComposeFreeCard(TBitmap &Picture, TBitmap &Target, const QString &File)
{
    try {
        return Compose(Picture, Target, File);
    } catch (const std::exception &) {
        return false;
    }
}

void BeginFreeCardMaskDrag(const QRect &Window)
{
    TFrameComposeState &S = FrameComposeState;
    QRect &Piece = S.FreeCardPicture;
    if (S.FreeCardScaleX == 1.0 && S.FreeCardShiftX == 0) {
        Piece.setLeft(Window.left());
        Piece.setWidth(Window.width());
    }
    if (S.FreeCardScaleY == 1.0 && S.FreeCardShiftY == 0) {
        Piece.setTop(Window.top());
        Piece.setHeight(Window.height());
    }
}

void AdjustFreeCardMask(const QRect &Window, bool Resized)
{
    TFrameComposeState &S = FrameComposeState;
    const QRect &Piece = S.FreeCardPicture;
    if (Piece.width() <= 0) {
        S.FreeCardScaleX = 1.0;
        S.FreeCardShiftX = 0;
    } else {
        if (Resized)
            S.FreeCardScaleX = double(Window.width()) / Piece.width();
        S.FreeCardShiftX = double(Window.left() - Piece.left()) / Piece.width();
    }
    if (Piece.height() <= 0) {
        S.FreeCardScaleY = 1.0;
        S.FreeCardShiftY = 0;
    } else {
        if (Resized)
            S.FreeCardScaleY = double(Window.height()) / Piece.height();
        S.FreeCardShiftY = double(Window.top() - Piece.top()) / Piece.height();
    }
}
