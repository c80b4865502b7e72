#include "decorate/ui/uStampComposer.h"

#include "core/ui/uZyMsgBox.h"
#include "core/ui/uZyWaitWindow.h"
#include "core/uRenameMeta.h"
#include "core/uZyThumbLoad.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace {

// Pictures of this many pixels show the wait message while they are composed.
constexpr int64_t WaitThreshold = 1000000;

int Round(double V)
{
    return int(std::nearbyint(V));
}

} // namespace

TStampComposer::TStampComposer(TStampLayerList &L) : Layers(L) {}

int TStampComposer::CountedStamps() const
{
    int N = 0;
    for (int I = 1; I < Layers.Count(); ++I)
        if (!IsPlaceholderLayer(Layers.Layer(I)))
            ++N;
    return N;
}

// ---- look ----

void TStampComposer::TakeLook(TStampLayer &L) const
{
    L.SetRotation(Look.Rotation);
    L.Transparency = (100 - Look.Transparency) * 255 / 100;
    L.Operation = uint8_t(Look.Blend ? Look.BlendMode + 1 : 0);
    L.Effect = Look.Border ? (Look.Glow ? 3 : 2) : Look.Shadow ? 1 : 0;
    L.ShadowColor = Look.ShadowColor;
    L.ShadowRadius = Look.ShadowRadius;
    L.ShadowX = Look.ShadowX;
    L.ShadowY = Look.ShadowY;
    L.Flip = Look.Flip ? Look.FlipDirection + 1 : 0;
    L.BorderColor = Look.BorderColor;
    L.BorderWidth = Look.BorderWidth;
}

void TStampComposer::TakeRecord(TStampLayer &L, const TRememberedLayer &R)
{
    L.SetRotation(R.Rotation);
    L.Transparency = R.Transparency;
    L.Operation = uint8_t(std::clamp(int(R.Operation), 0, 25));
    L.Effect = R.Effect;
    L.ShadowColor = R.ShadowColor;
    L.ShadowRadius = R.ShadowRadius;
    L.ShadowX = R.ShadowX;
    L.ShadowY = R.ShadowY;
    L.Flip = R.Flip;
    L.BorderWidth = R.BorderWidth;
    L.BorderColor = R.BorderColor;
}

void TStampComposer::Remember(const TStampLayer &L, TRememberedLayer &R) const
{
    const QSize P = Layers.PictureSize();
    R.Rotation = L.Rotation;
    R.WidthShare = P.width() > 0 ? double(L.Bitmap.Width()) / P.width() : 0;
    R.ScaleX = L.Bitmap.Width() > 0 ? double(L.DisplayWidth()) / L.Bitmap.Width() : 1;
    R.ScaleY = L.Bitmap.Height() > 0 ? double(L.DisplayHeight()) / L.Bitmap.Height() : 1;
    R.Transparency = L.Transparency;
    R.Operation = L.Operation;
    R.PictureWidth = P.width();
    R.PosX = L.PosX;
    R.PosY = L.PosY;
    R.Effect = L.Effect;
    R.ShadowRadius = L.ShadowRadius;
    R.Flip = L.Flip;
    R.ShadowX = L.ShadowX;
    R.ShadowY = L.ShadowY;
    R.BorderWidth = L.BorderWidth;
    R.ShadowColor = L.ShadowColor;
    R.BorderColor = L.BorderColor;
}

void TStampComposer::ShowLayer()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    Look.Rotation = Round(L->Rotation);
    Look.Transparency = (255 - L->Transparency) * 100 / 255;
    Look.Blend = L->Operation > 0;
    if (Look.Blend)
        Look.BlendMode = L->Operation - 1;
    Look.Flip = L->Flip == 1 || L->Flip == 2;
    if (Look.Flip)
        Look.FlipDirection = L->Flip - 1;
    Look.Border = L->Effect == 2 || L->Effect == 3;
    Look.Shadow = !Look.Border && L->Effect == 1;
    Look.Glow = L->Effect == 3;
    Look.ShadowColor = L->ShadowColor;
    Look.ShadowRadius = L->ShadowRadius;
    Look.ShadowX = L->ShadowX;
    Look.ShadowY = L->ShadowY;
    Look.BorderColor = L->BorderColor;
    Look.BorderWidth = L->BorderWidth;
    if (L->IsText()) {
        TypedText = StampTypedText(L->Source);
        ParseTextDescriptor(L->MaskOrDescriptor, TextSettings);
    }
    SizeSliderPos = StampSizeSliderPos(StampScalePercent(*L));
    LastBitmapWidth = L->Bitmap.Width();
    LastBitmapHeight = L->Bitmap.Height();
    if (OnShowLayer)
        OnShowLayer();
}

bool TStampComposer::SelectedIsLsFn() const
{
    return StampIndex >= 0 && StampIndex < StampList.size() && !lsFn.isEmpty() &&
           StampList[StampIndex].compare(lsFn, Qt::CaseInsensitive) == 0;
}

void TStampComposer::ApplyLayerSettings(bool Edit)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    if (!Edit && !Composing) {
        if (L->IsText()) {
            if (FirstText) {
                FirstText = false;
                TakeRecord(*L, TextRecord);
            } else {
                TakeLook(*L);
            }
        } else if (IsDoodleMode()) {
            const TStampLayer Plain;
            L->Rotation = 0;
            L->Transparency = 255;
            L->Operation = 0;
            L->Effect = 0;
            L->ShadowColor = clBlack;
            L->ShadowRadius = Plain.ShadowRadius;
            L->ShadowX = Plain.ShadowX;
            L->ShadowY = Plain.ShadowY;
            L->Flip = 0;
            L->BorderColor = clWhite;
            L->BorderWidth = Plain.BorderWidth;
        } else if (FirstWatermark && StampIndex >= 0 && StampIndex < StampList.size() && SelectedIsLsFn()) {
            FirstWatermark = false;
            TakeRecord(*L, PictureRecord);
        } else {
            TakeLook(*L);
        }
        L->CenterX = L->CenterY = 0.5;
        ShowLayer();
    }
    if (L->Effect)
        ApplyLayerEffect(true);
    if (L->Flip) {
        ChangeStampFlip(L->Bitmap, 0, L->Flip);
        L->Cache = QImage();
    }
}

void TStampComposer::ApplyLayerEffect(bool Tint)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    // The size before the effect grows the bitmap, when not known yet.
    if (LastBitmapWidth <= 0 || LastBitmapHeight <= 0) {
        LastBitmapWidth = L->Bitmap.Width();
        LastBitmapHeight = L->Bitmap.Height();
    }
    if (Look.Shadow) {
        L->Effect = 1;
        L->ShadowColor = Look.ShadowColor;
        L->ShadowRadius = Look.ShadowRadius;
        L->ShadowX = Look.ShadowX;
        L->ShadowY = Look.ShadowY;
        AddStampShadow(L->Bitmap, L->ShadowRadius, L->ShadowX, L->ShadowY, L->ShadowColor);
        L->Touched = true;
    } else if (Look.Border) {
        L->Effect = Look.Glow ? 3 : 2;
        L->BorderColor = Look.BorderColor;
        L->BorderWidth = Look.BorderWidth;
        AddStampBorder(L->Bitmap, L->BorderColor, L->BorderWidth, Look.Glow, Tint);
        L->Touched = true;
    } else {
        L->Effect = 0;
    }
    // Keep the layer's size on the picture while its bitmap grows.
    if (LastBitmapWidth > 0 && LastBitmapHeight > 0) {
        L->Width = Round(double(L->Bitmap.Width()) * L->DisplayWidth() / LastBitmapWidth);
        L->Height = Round(double(L->Bitmap.Height()) * L->DisplayHeight() / LastBitmapHeight);
    }
    L->Cache = QImage();
    LastBitmapWidth = L->Bitmap.Width();
    LastBitmapHeight = L->Bitmap.Height();
    L->LastWidth = L->DisplayWidth();
    L->LastHeight = L->DisplayHeight();
    Layers.Changed();
}

void TStampComposer::RebuildLayer()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    if (L->IsText()) {
        ParseTextDescriptor(L->MaskOrDescriptor, TextSettings);
        RenderTextLayer(ssNone, StampDrawnText(L->Source), true);
        return;
    }
    LastBitmapWidth = L->Bitmap.Width();
    LastBitmapHeight = L->Bitmap.Height();
    TPxBitmap B;
    if (!LoadLayerPicture(B, L->Source))
        return;
    bool Loaded = false;
    if (L->MaskOrDescriptor.empty() || !ApplyStampMask(B, StoredTextToPath(L->MaskOrDescriptor), Loaded))
        EnsureStampAlpha(B);
    const int Flip = Look.Flip ? Look.FlipDirection + 1 : 0;
    ChangeStampFlip(B, 0, Flip);
    L->Flip = Flip;
    L->Bitmap.Assign(B);
    L->Cache = QImage();
    Layers.Changed();
}

void TStampComposer::FlipChanged()
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    const int New = Look.Flip ? Look.FlipDirection + 1 : 0;
    ChangeStampFlip(L->Bitmap, L->Flip, New);
    L->Flip = New;
    if (New)
        L->Touched = true;
    L->Cache = QImage();
    Layers.Changed();
}

// ---- size and place ----

void TStampComposer::SetRecordSize(TStampLayer &L, const TRememberedLayer &R, bool Position)
{
    const double Ratio = R.PictureWidth > 0 ? double(Layers.PictureSize().width()) / R.PictureWidth : 1;
    L.Width = std::max(10, Round(L.Bitmap.Width() * R.ScaleX * Ratio));
    L.Height = std::max(10, Round(L.Bitmap.Height() * R.ScaleY * Ratio));
    if (Position) {
        L.PosX = Round(R.PosX * Ratio);
        L.PosY = Round(R.PosY * Ratio);
    }
}

void TStampComposer::BtnResetClick(TStampSender Sender)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    const bool Edit = Sender == ssEdit;
    ApplyLayerSettings(Edit);
    if (!L->IsText() && !IsDoodleMode() && PictureRecord.PosX > NoRememberedPlace && SelectedIsLsFn() &&
        PictureRecord.WidthShare > 0) {
        SetRecordSize(*L, PictureRecord, true);
        PlaceLayer(-1);
        PictureRecord.PosX = NoRememberedPlace;
        return;
    }
    if (L->IsText() && TextRecord.WidthShare > 0) {
        if (TextRecord.PosX == CentreRememberedSize) {
            SetRecordSize(*L, TextRecord, false);
            PlaceLayer(0);
            TextRecord.PosX = NoRememberedPlace;
            return;
        }
        if (TextRecord.PosX != NoRememberedPlace) {
            SetRecordSize(*L, TextRecord, true);
            PlaceLayer(-1);
            TextRecord.PosX = NoRememberedPlace;
            return;
        }
    }
    if (!Edit) {
        const QSize S = FirstStampSize(QSize(L->Bitmap.Width(), L->Bitmap.Height()), Layers.PictureSize(), Layers.Zoom);
        L->Width = S.width();
        L->Height = S.height();
        PlaceLayer(0);
    }
    L->Touched = false;
}

void TStampComposer::PlaceLayer(int Where)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    PlaceStampLayer(*L, Layers.PictureSize(), Where);
    Layers.Changed();
}

void TStampComposer::SizeSliderChanged(int Pos)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L)
        return;
    SizeSliderPos = Pos;
    SetStampScalePercent(*L, StampSizePercent(Pos));
    FontSizeBox = StampEffectiveFontSize(*L);
    Layers.Changed();
}

void TStampComposer::FontSizeTyped(int Size)
{
    TStampLayer *L = Layers.CurrentStamp();
    if (!L || Size <= 7)
        return;
    const int D = StampEffectiveFontSize(*L);
    if (L->IsText() && D > 0) {
        L->Width = std::max(1, Round(double(L->DisplayWidth()) * Size / D));
        L->Height = std::max(1, Round(double(L->DisplayHeight()) * Size / D));
        L->Touched = true;
        FontSizeBox = Size;
        Layers.Changed();
    }
    SizeSliderPos = StampSizeSliderPos(StampScalePercent(*L));
}

// ---- picture layers ----

bool TStampComposer::AddPictureLayer(const QString &File, const QString &MaskFile)
{
    Layers.LockPaint();
    const QString Mask = !MaskFile.isEmpty() && QFileInfo(MaskFile).isFile() ? MaskFile : QString();
    int Index = Layers.Current();
    bool Added = false;
    if (!Layers.CurrentStamp() || Layers.CurrentStamp()->Touched) {
        Index = Layers.Add();
        Added = true;
    }
    bool Ok = false;
    try {
        TPxBitmap B;
        if (LoadLayerPicture(B, File)) {
            TStampLayer &L = Layers.Layer(Index);
            L.Kind = 0;
            L.Source = File;
            L.MaskOrDescriptor.clear();
            L.ResampleFilter = slfHermite;
            L.Clipped = true;
            L.Width = L.Height = 0;
            L.Effect = L.Flip = 0;
            bool Loaded = false;
            if (!B.HasAlphaChannel() && !Mask.isEmpty()) {
                ApplyStampMask(B, Mask, Loaded);
                if (Loaded)
                    L.MaskOrDescriptor = PathToStoredText(Mask);
            }
            EnsureStampAlpha(B);
            L.Bitmap.Assign(B);
            LastBitmapWidth = B.Width();
            LastBitmapHeight = B.Height();
            BtnResetClick(ssNone);
            SizeSliderPos = StampSizeSliderPos(StampScalePercent(L));
            Ok = true;
        }
    } catch (const std::exception &) {
        Ok = false;
    }
    if (!Ok && Added)
        Layers.Remove(Index);
    Layers.DropCaches();
    Layers.Changed();
    Layers.UnlockPaint();
    if (OnMouseMode)
        OnMouseMode(Layers.CurrentStamp() != nullptr);
    return Ok;
}

// ---- text layers ----

QString TStampComposer::DrawnTextFor(const QString &Typed) const
{
    QString Drawn;
    if (!Typed.isEmpty()) {
        const QFileInfo Info(PictureFile);
        ExpandRenameTemplate(Typed, PictureFile, Info.completeBaseName(), 0, 0, Picture, Drawn);
    }
    return Drawn.isEmpty() ? StampTextPlaceholder : Drawn;
}

void TStampComposer::StoreText(TStampSender Sender)
{
    const QString Typed = TypedText.trimmed();
    RenderTextLayer(Sender, DrawnTextFor(Typed), false);
}

void TStampComposer::RenderTextLayer(TStampSender Sender, const QString &DrawnText, bool RebuildOnly)
{
    TStampTextRender T;
    T.Lines = DrawnText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    T.Descriptor = TextSettings;
    T.FontFamily = FontList.value(TextSettings.FontIndex, QApplication::font().family());
    T.NewText = Sender == ssAddText;
    if (TStampLayer *C = Layers.CurrentStamp())
        T.RenderSize = C->RenderSize;
    T.PictureWidth = Layers.PictureSize().width();
    TPxBitmap Mask;
    int Size = 0;
    try {
        if (!RenderStampTextMask(T, Mask, Size))
            return;
    } catch (const std::exception &) {
        return;
    }
    Layers.LockPaint();
    if (RebuildOnly) {
        if (TStampLayer *L = Layers.CurrentStamp()) {
            LastBitmapWidth = L->Bitmap.Width();
            LastBitmapHeight = L->Bitmap.Height();
            FillStampTextLayer(L->Bitmap, Mask, TextSettings);
            L->RenderSize = Size;
            L->Cache = QImage();
        }
    } else if (Sender != ssEdit || Layers.CurrentStamp()) {
        // "修改" redraws the current stamp; with none current nothing is stored.
        const bool Added = Sender != ssEdit;
        const int Index = Added ? Layers.Add() : Layers.Current();
        try {
            TStampLayer &L = Layers.Layer(Index);
            L.Kind = 1;
            L.Source = JoinStampText(TypedText.trimmed(), DrawnText);
            L.MaskOrDescriptor = FormatTextDescriptor(TextSettings);
            L.ResampleFilter = slfHermite;
            L.Clipped = true;
            const int OldBW = L.Bitmap.Width(), OldBH = L.Bitmap.Height();
            const int OldDW = L.DisplayWidth(), OldDH = L.DisplayHeight();
            FillStampTextLayer(L.Bitmap, Mask, TextSettings);
            if (Added)
                L.Width = L.Height = 0;
            L.RenderSize = Size;
            LastBitmapWidth = L.Bitmap.Width();
            LastBitmapHeight = L.Bitmap.Height();
            BtnResetClick(Sender);
            if (Sender == ssEdit && OldBW > 0 && OldBH > 0) {
                L.Width = Round(double(L.Bitmap.Width()) * OldDW / OldBW);
                L.Height = Round(double(L.Bitmap.Height()) * OldDH / OldBH);
            }
            SizeSliderPos = StampSizeSliderPos(StampScalePercent(L));
            L.Touched = true;
        } catch (const std::exception &) {
            if (Added)
                Layers.Remove(Index);
        }
    }
    if (Sender == ssAddText)
        if (TStampLayer *L = Layers.CurrentStamp())
            FontSizeBox = StampEffectiveFontSize(*L);
    Layers.DropCaches();
    Layers.Changed();
    Layers.UnlockPaint();
    if (OnMouseMode && !RebuildOnly)
        OnMouseMode(Layers.CurrentStamp() != nullptr);
}

// ---- composing ----

bool TStampComposer::BtnOKClick(TBitmap &Out)
{
    if (CountedStamps() == 0) {
        ShowInfoBox(IsDoodleMode()   ? QStringLiteral("请选择需要添加的涂鸦！")
                    : TextPageShown ? QStringLiteral("请添加需要的文字！")
                                    : QStringLiteral("请选择需要添加的水印！"));
        return false;
    }
    const QSize P = Layers.PictureSize();
    const bool Large = int64_t(P.width()) * P.height() >= WaitThreshold;
    if (Large)
        ShowWaitMessage(WideToAnsi(QStringLiteral("正在合成，请稍候...")));
    lsFn.clear();
    Composing = true;
    for (int I = Layers.Count() - 1; I >= 1; --I)
        if (IsPlaceholderLayer(Layers.Layer(I)))
            Layers.Remove(I);
    if (!IsDoodleMode() && Layers.Count() >= 2) {
        for (int I = Layers.Count() - 1; I >= 1; --I)
            if (!Layers.Layer(I).IsText()) {
                Remember(Layers.Layer(I), PictureRecord);
                break;
            }
        for (int I = Layers.Count() - 1; I >= 1; --I)
            if (Layers.Layer(I).IsText()) {
                Remember(Layers.Layer(I), TextRecord);
                break;
            }
        const TStampLayer &Top = Layers.Layer(Layers.Count() - 1);
        if (!Top.IsText() && QFileInfo(Top.Source).isFile()) {
            lsFn = Top.Source;
            for (int I = 0; I < StampList.size(); ++I)
                if (StampList[I].compare(lsFn, Qt::CaseInsensitive) == 0)
                    StampIndex = I;
        }
    }
    bool Ok = FlattenStampLayers(Layers);
    if (Ok) {
        try {
            FlattenViewToBitmap(Layers, Out, clWhite);
        } catch (const std::exception &) {
            Ok = false;
        }
    }
    if (Large)
        HideWaitMessage();
    Composing = false;
    if (!Ok) {
        // The layers stay, so that the user can go on or cancel.
        ShowInfoBox(QStringLiteral("系统资源不足！"));
        return false;
    }
    return true;
}
