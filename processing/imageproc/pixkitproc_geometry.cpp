#include "processing/imageproc/pixkitproc_geometry.h"

#include "processing/imageproc/pixkitproc.h"
#include "processing/imageproc/pixkitproc_rows.h"
#include "processing/imageproc/shearrotate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

std::mutex RunnerLock;
TPxPreviewsDialogRunner &Runner()
{
    static TPxPreviewsDialogRunner runner;
    return runner;
}

uint32_t Packed(const TPxRGB &C) { return uint32_t(C.b) | uint32_t(C.g) << 8 | uint32_t(C.r) << 16; }

// The alpha plane as a px8g bitmap of the picture's size; a plane of another
// size (a routine that sized the picture differently) is stretched to it.
void PutAlpha(TPxBitmap &Picture, const TPxBitmap &Alpha)
{
    TPxBitmap &a = Picture.AlphaChannel();
    if (Alpha.Width() == Picture.Width() && Alpha.Height() == Picture.Height())
        a.AssignImage(Alpha);
    else
        PxStretchNearest(Alpha, a);
    a.SyncFull();
}

// Alpha 0 outside the mask, and no more than the mask inside.
void LimitAlphaByMask(TPxBitmap &Picture, const TPxMask &Mask)
{
    TPxBitmap &a = Picture.AlphaChannel();
    for (int y = 0; y < a.Height(); ++y) {
        uint8_t *row = a.ScanLine(y);
        for (int x = 0; x < a.Width(); ++x)
            row[x] = uint8_t(std::min<int>(row[x], Mask.GetPixel(x, y)));
    }
    a.SyncFull();
}

} // namespace

void PxSetPreviewsDialogRunner(TPxPreviewsDialogRunner R)
{
    std::lock_guard<std::mutex> g(RunnerLock);
    Runner() = std::move(R);
}

void PxSetTransparentColor(TPxBitmap &Bitmap, const TPxRGB &Colour)
{
    if (Bitmap.PixelFormat() != px24RGB || !Bitmap.HasAlphaChannel())
        return;
    TPxBitmap &a = Bitmap.AlphaChannel();
    for (int y = 0; y < Bitmap.Height(); ++y) {
        uint8_t *p = Bitmap.ScanLine(y);
        const uint8_t *alpha = a.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
            if (alpha[x] == 0) {
                p[0] = Colour.b;
                p[1] = Colour.g;
                p[2] = Colour.r;
            }
    }
}

void PxResampleInto(TPxBitmap &Source, TPxBitmap &Dest, TResampleFilter Filter, const TPxProgressEvent &OnProgress,
                    void *Sender)
{
    if (Source.HasAlphaChannel())
        PxSetTransparentColor(Source, TPxRGB{128, 128, 128});
    if (Filter == rfNone)
        PxStretchNearest(Source, Dest, Sender, OnProgress);
    else if (Source.PixelFormat() == px1g) {
        const TPxPixelFormat format = Filter == rfProjectBW || Filter == rfProjectWB ? px1g : px24RGB;
        if (Dest.PixelFormat() != format)
            Dest.Allocate(Dest.Width(), Dest.Height(), format);
        PxResampleBilevel(Source, Dest, Filter);
    } else
        PxResampleBitmap(Source, Dest, Filter, Sender, OnProgress);
    if (Source.HasAlphaChannel()) {
        TPxBitmap &sa = Source.AlphaChannel();
        TPxBitmap &da = Dest.AlphaChannel();
        if (Filter == rfNone)
            PxStretchNearest(sa, da);
        else
            PxResampleGray(sa, da, Filter);
        da.Full = sa.Full;
    }
}

void PxFlip(TPxBitmap &Bitmap, int Direction)
{
    if (Direction == 0 || Direction == 1)
        PxOrientBitmap(Bitmap, nullptr, Direction == 1 ? 4 : 2);
}

bool PxIsMultipleOf90(double Angle)
{
    return std::isfinite(Angle) && Angle == std::trunc(Angle) && std::fmod(std::trunc(Angle), 90.0) == 0;
}

// ---- Component operations ----

void TPixKitProc::ImageResize(int NewWidth, int NewHeight, int HAlign, int VAlign, int AlphaFill)
{
    if (!ValidateBitmap(PxAnyFormat) || NewWidth <= 0 || NewHeight <= 0
        || (NewWidth == FWork->Width() && NewHeight == FWork->Height()))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("ImageResize " + CaptionInts({NewWidth, NewHeight}), ieuImage);
    if (FWork->Width() < 2 && FWork->Height() < 2)
        Clear();
    if (AlphaFill < 255)
        FWork->AlphaChannel();
    FWork->Resize(NewWidth, NewHeight, PxTColorToRGB(GetBackground()), AlphaFill, HAlign, VAlign);
    FinishEdit();
}

void TPixKitProc::ResampleTo(TPxBitmap &Dest, int NewWidth, int NewHeight, TResampleFilter Filter)
{
    if (!ValidateBitmap(PxAnyFormat) || FWork->IsEmpty() || (NewWidth < 0 && NewHeight < 0))
        return;
    const int64_t W = FWork->Width(), H = FWork->Height();
    int64_t w = NewWidth == -1 ? int64_t(NewHeight) * W / H : NewWidth == 0 ? W : std::abs(int64_t(NewWidth));
    w = std::max<int64_t>(w, 1);
    int64_t h = NewHeight == -1 ? w * H / W : NewHeight == 0 ? H : std::abs(int64_t(NewHeight));
    h = std::max<int64_t>(h, 1);
    if (w * h > PxMaxPixelCount)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    Dest.Allocate(int(w), int(h), FWork->PixelFormat());
    Dest.Palette() = FWork->Palette();
    Dest.PaletteUsed = FWork->PaletteUsed;
    PxResampleInto(*FWork, Dest, Filter, OnProgress, this);
    DoFinishWork();
}

void TPixKitProc::Resample(int NewWidth, int NewHeight, TResampleFilter Filter)
{
    if (!ValidateBitmap(PxAnyFormat) || FWork->IsEmpty())
        return;
    if (AutoUndo)
        SaveUndoCaptioned("Resample " + CaptionInts({NewWidth, NewHeight}), ieuImage);
    TPxBitmap resampled;
    ResampleTo(resampled, NewWidth, NewHeight, Filter);
    if (!resampled.IsEmpty()) // a refused request leaves the picture as it was
        FWork->Assign(resampled);
    FinishEdit();
}

void TPixKitProc::Flip(int Direction)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("Flip", ieuImage);
    PxFlip(*FWork, Direction);
    FinishEdit();
}

void TPixKitProc::RotateHV(int Mode, bool Standalone)
{
    if (Mode < 1 || Mode > 3 || !ValidateBitmap(PxAnyFormat))
        return;
    if (Standalone && AutoUndo)
        SaveUndoCaptioned("RotateHV " + CaptionInts({Mode}), ieuImage);
    if (!FWork->IsEmpty())
        FWork->SetPixelFormat(px24RGB);
    PxOrientBitmap(*FWork, nullptr, Mode == 1 ? 2 : Mode == 2 ? 4 : 3);
    if (Standalone)
        FinishEdit();
}

void TPixKitProc::Rotate(double Angle, bool Antialias, uint8_t Quality, TColor Background)
{
    if (Angle == 0 || !std::isfinite(Angle) || !ValidateBitmap(PxAnyFormat))
        return;
    if (AutoUndo) {
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", Angle);
        SaveUndoCaptioned(AnsiString("Rotate ") + text, ieuImage);
    }
    const TColor bk = Background == -1 ? GetBackground() : Background;
    std::unique_ptr<TPxBitmap> alpha;
    if (FWork->HasAlphaChannel()) {
        alpha = std::make_unique<TPxBitmap>();
        alpha->Assign(FWork->AlphaChannel());
        FWork->RemoveAlphaChannel(false);
    }
    const TPxPixelFormat format = FWork->PixelFormat();
    if (!Antialias || (format != px24RGB && format != px1g)) {
        if (alpha)
            PxRotateNearest(*alpha, 0, nullptr, Angle);
        PxRotateNearest(*FWork, bk, this, Angle, OnProgress);
    } else if (format == px24RGB && Quality != 0 && !PxIsMultipleOf90(Angle)) {
        if (alpha)
            PxRotateSmoothGray(*alpha, 0, Quality, Angle);
        PxRotateSmooth24(*FWork, bk, Quality, Angle, OnProgress, this);
    } else {
        if (alpha) {
            if (format == px1g)
                PxRotateNearest8(*alpha, 0, Angle);
            else
                PxRotateShear8(*alpha, true, 0, nullptr, {}, Angle);
        }
        PxRotateShear24(*FWork, true, this, OnProgress, Packed(PxTColorToRGB(bk)), Angle);
    }
    if (alpha)
        PutAlpha(*FWork, *alpha);
    FinishEdit();
}

void TPixKitProc::CropSel(bool ToAlpha)
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("CropSel", ieuImage);
    ApplySelMask(ToAlpha);
    int x1, y1, x2, y2, count;
    std::vector<QPoint> polygon;
    TPxMask *mask;
    if (ToAlpha && GetSelectionArea(x1, y1, x2, y2, polygon, count, mask) && mask && !mask->IsEmpty())
        Crop(mask->X1(), mask->Y1(), mask->X2(), mask->Y2());
    FinishEdit();
}

void TPixKitProc::ApplySelMask(bool ToAlpha)
{
    int x1, y1, x2, y2, count;
    std::vector<QPoint> polygon;
    TPxMask *mask;
    if (!ValidateBitmap(PxAnyFormat) || !GetSelectionArea(x1, y1, x2, y2, polygon, count, mask) || !mask
        || mask->IsEmpty())
        return;
    if (ToAlpha) {
        LimitAlphaByMask(*FWork, *mask);
        return;
    }
    TPxBitmap box(mask->X2() - mask->X1() + 1, mask->Y2() - mask->Y1() + 1, FWork->PixelFormat());
    box.Palette() = FWork->Palette();
    box.PaletteUsed = FWork->PaletteUsed;
    box.Fill(PxTColorToRGB(GetBackground()));
    TPxBitmap &alpha = box.AlphaChannel();
    alpha.Fill(TPxRGB{0, 0, 0});
    alpha.Full = false;
    mask->CopyBitmap(box, *FWork, true, false, true);
    box.AlphaChannel().SyncFull();
    if (box.AlphaChannel().Full)
        box.RemoveAlphaChannel(false);
    FWork->Assign(box);
}

void TPixKitProc::Clear()
{
    if (!ValidateBitmap(PxAnyFormat))
        return;
    if (AutoUndo)
        SaveUndoCaptioned("Clear", ieuImage);
    FWork->Fill(PxTColorToRGB(GetBackground()));
    FinishEdit();
}

bool TPixKitProc::DoPreviews(uint16_t Pages, bool Sizeable, int Width, int Height, int Left, int Top)
{
    TPxView *view = FView;
    if (view)
        view->LockPaint();
    bool ok = false;
    try {
        TPxPreviewsDialogRunner runner;
        {
            std::lock_guard<std::mutex> g(RunnerLock);
            runner = Runner();
        }
        int x1, y1, x2, y2, count;
        std::vector<QPoint> polygon;
        TPxMask *mask = nullptr;
        if (runner && ValidateBitmap(PxAnyFormat) && (FWork->Width() >= 2 || FWork->Height() >= 2)) {
            GetSelectionArea(x1, y1, x2, y2, polygon, count, mask);
            TPxPreviewsRequest request;
            request.Proc = this;
            request.Pages = Pages;
            request.Sizeable = Sizeable;
            request.Width = Width;
            request.Height = Height;
            request.Left = Left;
            request.Top = Top;
            request.LockPreview = (PreviewsParams & prppDefaultLockPreview) != 0;
            request.Input.Allocate(x2 - x1, y2 - y1, FWork->PixelFormat());
            request.Input.Palette() = FWork->Palette();
            FWork->CopyRectTo(request.Input, x1, y1, 0, 0, x2 - x1, y2 - y1, FWork->HasAlphaChannel());
            if (FWork->HasAlphaChannel())
                request.Input.AlphaChannel().Full = FWork->AlphaChannel().Full;
            request.Input.SetPixelFormat(px24RGB);
            if (runner(request) && !request.Result.IsEmpty()) {
                ok = true;
                PreviewsParams = TPRPreviewsParams(request.LockPreview ? PreviewsParams | prppDefaultLockPreview
                                                                       : PreviewsParams & ~prppDefaultLockPreview);
                if (AutoUndo)
                    SaveUndoCaptioned(request.Caption.toStdString(), ieuImage);
                ValidateBitmap(PxFormats24);
                const bool whole = x1 == 0 && y1 == 0 && x2 == FWork->Width() && y2 == FWork->Height();
                if (mask && !mask->IsEmpty())
                    mask->CopyBitmap(*FWork, request.Result, false, true, request.Result.HasAlphaChannel());
                else if (whole)
                    FWork->Assign(request.Result);
                else
                    request.Result.CopyRectTo(*FWork, 0, 0, x1, y1, request.Result.Width(),
                                              request.Result.Height(), request.Result.HasAlphaChannel());
                RefreshTarget();
            }
        }
    } catch (...) {
        if (view && FView == view)
            view->UnlockPaint();
        DoFinishWork();
        throw;
    }
    if (view && FView == view)
        view->UnlockPaint();
    DoFinishWork();
    return ok;
}
