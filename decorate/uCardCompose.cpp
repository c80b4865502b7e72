#include "decorate/uCardCompose.h"

#include "core/uZyImage.h"
#include "platform/rtl/Rounding.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageProc.h"
#include "decorate/uPluginEncrypt.h"
#include "platform/pixkit/PxBitmap.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilter.h"
#include "processing/effects/uEffectByNumber.h"
#include "processing/effects/uFilter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The source of pictures from 2 on, loaded once per file and preview box.
struct TCardSourceCache {
    QString File;
    QSize Box;
    bool Preview = false;
    TBitmap Bitmap;
};
TCardSourceCache &CardSource()
{
    static TCardSourceCache Cache;
    return Cache;
}

// The picture chosen for number N, reduced for the preview; false when it
// cannot be loaded or its file ends early (CutShort set).
bool LoadChosenPicture(const QString &Name, bool Preview, TBitmap &Source, bool &CutShort)
{
    CutShort = false;
    const QString File = Name.trimmed();
    TCardSourceCache &Cache = CardSource();
    const QSize Box = FrameComposeState.PreviewBox;
    if (!File.isEmpty() && Cache.File == File && Cache.Preview == Preview && Cache.Box == Box &&
        !Cache.Bitmap.Empty()) {
        Source.Assign(Cache.Bitmap);
        return true;
    }
    Cache.File.clear();
    Cache.Bitmap.Assign(nullptr);
    TBitmap Loaded;
    if (File.isEmpty() || !QFileInfo(File).isFile() || !LoadPictureFile(Loaded, File, 1) || Loaded.Empty())
        return false;
    if (Loaded.LoadFacts.Incomplete) {
        CutShort = true; // its missing part would show grey
        return false;
    }
    if (Preview && !MakeFramePreviewCopy(Loaded, Source, Box))
        return false;
    if (!Preview)
        Source.Assign(Loaded);
    Cache.File = File;
    Cache.Box = Box;
    Cache.Preview = Preview;
    Cache.Bitmap.Assign(Source);
    return true;
}

// The chosen picture of number N (from 2) into Source; false, said, when it
// cannot be loaded or its file ends early.
bool LoadCardPicture(int N, bool Preview, TBitmap &Source)
{
    const QString &File = FrameComposeState.Card.PictureFile;
    bool CutShort = false;
    if (LoadChosenPicture(File, Preview, Source, CutShort))
        return true;
    ShowFrameMessage(CutShort ? QStringLiteral("第 %1 张图片的文件不完整：%2").arg(N).arg(File.trimmed())
                              : QStringLiteral("请选择要合成的第 %1 张图片！").arg(N));
    return false;
}

// Loads picture entry Entry of the material (or of a mask file) as 24-bit;
// false when it is missing or cannot be decoded.
bool LoadEntry(TPluginEncrypt &Reader, TBitmap &Bitmap, int Entry)
{
    try {
        if (!Reader.LoadPicture(&Bitmap, Entry) || Bitmap.Empty())
            return false;
    } catch (const std::exception &) {
        return false;
    }
    Bitmap.SetPixelFormat(pf24bit);
    return true;
}

// The chosen user mask's picture; false when none is chosen or it cannot be read.
bool LoadUserMask(TBitmap &Mask)
{
    const QString File = FrameProperty.MaskFile;
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return false;
    try {
        TPluginEncrypt Reader(File, 1);
        Reader.Kind = pkCalendarMask;
        return Reader.ReadHeader() && Reader.Kind == pkCalendarMask && LoadEntry(Reader, Mask, 1);
    } catch (const std::exception &) {
        return false;
    }
}

QRect ScaleRect(const QRect &R, double SX, double SY)
{
    return Rect(RoundEven(R.left() * SX), RoundEven(R.top() * SY), RoundEven(RectRight(R) * SX),
                RoundEven(RectBottom(R) * SY));
}

bool Compose(TBitmap &Picture, TBitmap &Target, const QString &Material, int N)
{
    TFrameComposeState &S = FrameComposeState;
    TFrameProperty &P = FrameProperty;
    const bool Preview = FramePreviewing();
    const bool Calendar = P.FrameKind == fkCalendar;
    N = std::max(1, N);

    // The material.
    const QString File = FindFrameMaterial(Material, Calendar ? QStringLiteral("Calendar/") : QStringLiteral("Card/"));
    if (!QFileInfo::exists(File) || QFileInfo(File).isDir()) {
        ShowFrameMessage(MissingMaterialText);
        return false;
    }
    TPluginEncrypt Reader(File, N);
    Reader.Kind = Calendar ? pkCalendar : pkCard;
    if (Reader.OpenError) {
        ShowFrameMessage(MaterialRefusedText(Reader.OpenError));
        return false;
    }
    if (!Reader.ReadHeader())
        return false;

    // The template, and the source of this picture.
    const bool Changed = S.MaterialChanged || !Preview || S.WorkingTemplate.Empty() || S.TemplateFullSize.isEmpty();
    TBitmap Source;
    if (N >= 2 && S.Card.PictureFile.trimmed().isEmpty() && S.Card.OriginalPicture &&
        !S.Card.OriginalPicture->Empty()) {
        // No picture chosen for this number: the window's own picture.
        if (Preview)
            MakeFramePreviewCopy(*S.Card.OriginalPicture, Source, S.PreviewBox);
        else
            Source.Assign(*S.Card.OriginalPicture);
        Source.SetPixelFormat(pf24bit);
    } else if (N >= 2) {
        if (!LoadCardPicture(N, Preview, Source))
            return false;
    } else {
        Source.Assign(Picture);
        Source.SetPixelFormat(pf24bit);
    }
    if (Source.Empty())
        return false;

    TBitmap Template;
    if (Changed) {
        if (N < 2) {
            if (!LoadEntry(Reader, Template, 1)) {
                ShowFrameMessage(BrokenMaterialText);
                return false;
            }
        } else {
            Template.Assign(S.Card.CurrentPicture ? *S.Card.CurrentPicture : Picture);
            Template.SetPixelFormat(pf24bit);
            if (Template.Empty())
                return false;
        }
        S.TemplateFullSize = QSize(Template.Width(), Template.Height());
        if (TFrameComposeView *View = FrameView())
            View->ShowSizeStatus(QStringLiteral("合成图片：%1*%2").arg(Template.Width()).arg(Template.Height()));
    } else {
        Template.Assign(S.WorkingTemplate);
    }

    const int PicNum = Reader.ReadInteger("PicNum", 1);

    // Sizes; the calendar is drawn on the full template.
    if (Changed && Calendar)
        DrawCalendar(Template, Reader);
    if (Preview && Changed) {
        int W, H;
        const QSize Box = S.PreviewBox;
        if (FitGraphicSize(Template, Box.width(), Box.height(), W, H) && W > 0 && H > 0 &&
            (W != Template.Width() || H != Template.Height()))
            ResizeGraphic(Template, W, H, 1);
    }
    if (Preview)
        S.WorkingTemplate.Assign(Template);
    const double Scale = Preview ? double(Template.Width()) / std::max(1, S.TemplateFullSize.width()) : 1.0;
    int OffsetX = S.OffsetX, OffsetY = S.OffsetY;
    QSize Surface = S.PlacementSurface;
    if (!Preview) {
        int W = 0, H = 0;
        if (Surface.isEmpty() && !S.PreviewBox.isEmpty()) {
            FitGraphicSize(Template, S.PreviewBox.width(), S.PreviewBox.height(), W, H);
            Surface = QSize(W, H);
        }
        if (Surface.width() > 0 && Surface.height() > 0) {
            OffsetX = RoundEven(OffsetX * double(Template.Width()) / Surface.width());
            OffsetY = RoundEven(OffsetY * double(Template.Height()) / Surface.height());
        }
    }

    // Controls left to the user.
    TFrameComposeView::TCardControls Controls;
    Controls.PicNum = PicNum;
    if (!Calendar) {
        Controls.PictureGroupEnabled = PicNum > 1;
        Controls.PictureGroupCaption = PicNum < 2 ? QStringLiteral("单图卡片不需要另选图片")
                                                  : QStringLiteral("多图卡片另选图片 - %1/%2 张").arg(N).arg(PicNum);
        // OK places the pictures still to come and finishes the card.
        Controls.OkEnabled = true;
    }

    // This picture's keys.
    const AnsiString Suffix = N < 2 ? AnsiString() : AnsiString(std::to_string(N));
    QRect Window;
    if (!ParseRectEdges(Reader.ReadString("Rect_Pic" + Suffix, ""), Window))
        Window = QRect(0, 0, S.TemplateFullSize.width(), S.TemplateFullSize.height());
    const bool FitRect = Reader.ReadBool("FitRect" + Suffix, true);
    const AnsiString FileMask = Reader.ReadString("FileMask" + Suffix, "");
    const int Eff = Reader.ReadInteger("Eff" + Suffix, 0);
    const AnsiString EffParam = Eff > 200 ? Reader.ReadString("EffParam" + Suffix, "") : AnsiString();
    const int Rotate = Reader.ReadInteger("Rotate" + Suffix, 0);
    const int Turn = Reader.ReadInteger("Turn" + Suffix, 0);
    if (Scale < 1)
        Window = ScaleRect(Window, Scale, Scale);

    // Placement.
    QRect Place;
    if (S.Placement) {
        const QPoint A = S.Placement->StartPoint, B = S.Placement->EndPoint;
        QRect R = Rect(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::max(A.x(), B.x()), std::max(A.y(), B.y()));
        if (!Preview && Surface.width() > 0 && Surface.height() > 0)
            R = ScaleRect(R, double(Template.Width()) / Surface.width(), double(Template.Height()) / Surface.height());
        Place = R;
    } else {
        int W = 0, H = 0;
        if (FitRect) {
            FitGraphicSize(Source, Window.width(), Window.height(), W, H);
            const int CH = Reader.ReadInteger("CenterH", 1), CV = Reader.ReadInteger("CenterV", 1);
            const int L = CH == 0 ? Window.left() : CH == 2 ? RectRight(Window) - W : Window.left() + (Window.width() - W) / 2;
            const int T = CV == 0 ? Window.top() : CV == 2 ? RectBottom(Window) - H : Window.top() + (Window.height() - H) / 2;
            Place = QRect(L, T, W, H);
        } else {
            ScaleGraphicToBox(Source, Window.width(), Window.height(), W, H);
            Place = QRect(Window.left() + (Window.width() - W) / 2, Window.top() + (Window.height() - H) / 2, W, H);
        }
        S.RememberedPlacement = Place;
    }
    if (Place.width() < 1 || Place.height() < 1 ||
        int64_t(Place.width()) * Place.height() > PxMaxPixelCount)
        return false;

    // The working picture.
    TBitmap Work;
    SafeSmoothResize(Source, Work, Place.width(), Place.height(), 1);
    if (Work.Empty())
        return false;
    Work.SetPixelFormat(pf24bit);

    // Rotation, flip, effect: the material's, else the user's.
    Controls.AngleEnabled = Rotate == 0;
    const int Angle = Rotate != 0 ? Rotate : S.Card.Angle;
    if (Angle != 0) {
        if (Preview)
            RotateBitmapInPlace(Work, clWhite, -Angle);
        else
            TZyImageProc().Rotate(Work, clWhite, -Angle, 3);
        Work.SetPixelFormat(pf24bit);
    }
    Controls.FlipEnabled = Turn == 0;
    const int Flip = Turn != 0 ? Turn : S.Card.Flip;
    if (Flip == 1)
        MirrorBitmap(Work);
    else if (Flip == 2)
        FlipBitmap(Work);
    Controls.EffectEnabled = Eff == 0;
    const int Effect = Eff != 0 ? Eff : S.Card.Effect;
    if (Effect != 0) {
        ApplyEffectByNumber(Work, Effect, EffParam);
        Work.SetPixelFormat(pf24bit);
    }

    // The user's offset, kept on the output.
    const QSize Out(Template.Width(), Template.Height());
    const int Left = std::clamp(Place.left() + OffsetX, -Place.width(), Out.width());
    const int Top = std::clamp(Place.top() + OffsetY, -Place.height(), Out.height());
    if (Preview) {
        S.OffsetX = Left - Place.left();
        S.OffsetY = Top - Place.top();
    }
    // The material's window on the template: a covering picture stays inside it.
    const QRect Slot = Window;
    Window.translate(Left - Place.left(), Top - Place.top());
    Place.moveTo(Left, Top);

    // The result starts as the template.
    TBitmap Result;
    Result.Assign(Template);
    Result.SetPixelFormat(pf24bit);

    // The mask: the material's own, else the user's.
    TBitmap Mask;
    bool UserMask = false;
    if (!FileMask.empty()) {
        LoadEntry(Reader, Mask, N + 1);
        Controls.UserMasksEnabled = false;
    } else {
        UserMask = LoadUserMask(Mask);
    }
    Controls.BorderColorEnabled = UserMask && P.MaskBorder;
    if (TFrameComposeView *View = FrameView())
        View->ShowCardControls(Controls);

    // Drawing; the rotated picture is centred on the placement.
    const int WorkLeft = Place.left() - (Work.Width() - Place.width()) / 2;
    const int WorkTop = Place.top() - (Work.Height() - Place.height()) / 2;
    if (Mask.Empty() && !FitRect) {
        // Without a mask the parts outside the window are cut off as a mask would.
        const QRect Visible = Slot.intersected(QRect(Place.left(), Place.top(), Work.Width(), Work.Height()));
        if (!Visible.isEmpty())
            Result.Canvas().CopyRect(Visible, Work.Canvas(), Visible.translated(-Place.left(), -Place.top()));
    } else if (Mask.Empty()) {
        Result.Canvas().Draw(Place.left(), Place.top(), Work);
    } else {
        if (P.PictureTransparencyOn && P.PictureTransparency >= 1 && P.PictureTransparency <= 100)
            ShiftBrightness(Mask, RoundEven(P.PictureTransparency * 255.0 / 100.0));
        int MaskX, MaskY;
        if (FitRect) {
            ResizeGraphic(Mask, Place.width(), Place.height(), 1);
            MaskX = Place.left() - WorkLeft;
            MaskY = Place.top() - WorkTop;
        } else {
            if (Window.width() < 1 || Window.height() < 1)
                return false;
            ResizeGraphic(Mask, Window.width(), Window.height(), 1);
            MaskX = Window.left() - WorkLeft;
            MaskY = Window.top() - WorkTop;
        }
        Mask.SetPixelFormat(pf24bit);
        if (UserMask && P.MaskBorder) {
            CompositeFrameWithMask(Result, Work, Mask, S.Card.MaskBorderColor, MaskBorderShade, MaskY, MaskX, WorkTop,
                                   WorkLeft);
        } else {
            SetAlphaFromMask(Work, Mask, MaskX, MaskY);
            BlendAlphaBitmapAt(Result, Work, WorkLeft, WorkTop);
        }
    }

    if (!FrameOutputStep(Result, Target, true))
        return false;
    S.MaterialChanged = false;
    return true;
}

} // namespace

int FirstCalendarMonth(int Month, int Count)
{
    Month = std::clamp(Month, 1, 12);
    if (Count == 2 || Count == 3 || Count == 6 || Count == 12)
        return Count * ((Month - 1) / Count) + 1;
    return Month;
}

bool MakeFramePreviewCopy(const TBitmap &Picture, TBitmap &Copy, const QSize &Box)
{
    if (Picture.Empty())
        return false;
    int W = 0, H = 0;
    if (!FitGraphicSize(Picture, Box.width(), Box.height(), W, H))
        return false;
    if (H < 200 && !FitGraphicSize(Picture, Box.width(), 500, W, H))
        return false;
    if (W < 1 || H < 1)
        return false;
    TBitmap Source;
    Source.Assign(Picture);
    SafeSmoothResize(Source, Copy, W, H, 0);
    if (Copy.Empty())
        return false;
    Copy.SetPixelFormat(pf24bit);
    return true;
}

bool CardPicturesUsable(int From, int PicNum)
{
    const TFrameComposeState &S = FrameComposeState;
    if (PicNum < 2 || std::max(2, From) > PicNum)
        return true;
    // Numbers from 2 take the one chosen picture, or without one the window's own.
    if (S.Card.PictureFile.trimmed().isEmpty())
        return true;
    TBitmap Source;
    return LoadCardPicture(std::max(2, From), false, Source);
}

bool ComposeCard(TBitmap &Picture, TBitmap &Target, const QString &Material, int PictureNumber)
{
    try {
        return Compose(Picture, Target, Material, PictureNumber);
    } catch (const std::exception &) {
        return false;
    }
}
