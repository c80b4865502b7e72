#include "quickview/uViewLib.h"

#include "codecs/JPEG_IO.h"
#include "codecs/jpegcodec.h"
#include "codecs/jpegfile.h"
#include "codecs/rawload.h"
#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "core/uStartPicture.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyDllLib.h"
#include "quickview/ImageCC.h"

#include <QStringList>
#include <algorithm>

const QString ViewLibMissingText = QStringLiteral("无法加载库组件，请检查是否正常安装Ovix！");

namespace {

int TypeCodeOf(const QString &FileName) { return GetFileTypeCode(WideToAnsiPath(FileName)); }

bool HasPicture(const TBitmap &B) { return B.Width() > 0 && B.Height() > 0; }

} // namespace

bool LoadOvixLib(const QString &ErrorText, const char *DllName) { return LoadDllModule(ErrorText, DllName); }

int CallPromptSave(const AnsiString &Caption, const AnsiString &Text, int Mode)
{
    return DllPromptSave(Caption, Text, Mode);
}

void CallPromptWheelAct(int &WheelAct, int &DblAct, int &ClickAct) { DllPromptWheelAct(WheelAct, DblAct, ClickAct); }

int CallShowPrompt(const AnsiString &Caption, const AnsiString &Text, int PromptId, int Kind)
{
    return DllShowPrompt(Caption, Text, PromptId, Kind);
}

void CallShowAbout(int Reserved, const AnsiString &TitleSuffix, const AnsiString &Version)
{
    DllShowAbout(Reserved, TitleSuffix, Version);
}

int CallMySlideShow(const QStringList &Files, const QString &StartFile)
{
    TStringList List;
    for (const QString &F : Files)
        List.Add(WideToAnsiPath(F));
    DllMySlideShow(List, WideToAnsiPath(StartFile));
    // The show may have dropped entries from its list: found again by name.
    const AnsiString Last = DllSlideShowLastFile();
    if (Last.empty())
        return -1;
    for (int I = 0; I < Files.size(); ++I)
        if (WideToAnsiPath(Files[I]) == Last)
            return I;
    return -1;
}

bool LoadPictureFull(TBitmap &Bitmap, const QString &FileName, int &FrameIndex, int &FrameCount, int &Width,
                     int &Height, int Scale)
{
    Width = 0;
    Height = 0;
    const bool Ok = LoadPictureFrame(Bitmap, FileName, FrameIndex, FrameCount, Scale);
    if (!Ok || !HasPicture(Bitmap)) {
        FrameCount = 0;
        return false;
    }
    // The full size as shown (a scaled JPEG's from its header, turned as its pixels were).
    Width = Bitmap.LoadFacts.FullWidth > 0 ? Bitmap.LoadFacts.FullWidth : Bitmap.Width();
    Height = Bitmap.LoadFacts.FullHeight > 0 ? Bitmap.LoadFacts.FullHeight : Bitmap.Height();
    return true;
}

const char *const ViewerSoftwareName = "OvixQView";

bool SaveViewerPicture(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile,
                       int BitDepthCode, int DpiX, int DpiY, bool PixelsTurned)
{
    return SavePictureFile(Graphic, FileName, Option, SourceFile, BitDepthCode, DpiX, DpiY, PixelsTurned);
}

bool LoadExifThumbnail(TBitmap &Bitmap, const QString &FileName)
{
    int W = 0, H = 0;
    return LoadExifThumbnail(Bitmap, FileName, W, H);
}

bool LoadPictureFitted(TBitmap &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight, int &FrameIndex,
                       int &FrameCount, int &Width, int &Height, const std::atomic<bool> *Cancel)
{
    // Every step below reads the one opened file.
    TFileSourceScope Source(FileName);
    const int Code = TypeCodeOf(FileName);
    if (Code == 4 && LoadRouteCode(FileName) == 4) {
        // Only the reduced copy is ever held, whatever the picture's size.
        if (LoadPngForBox(Bitmap, FileName, BoxWidth, BoxHeight, Width, Height, Cancel)) {
            FrameIndex = 0;
            FrameCount = 1;
            return true;
        }
        if (Cancel && *Cancel)
            return false;
    }
    if (Code == 3) {
        if (BoxWidth <= 160 && BoxHeight <= 160 && ::LoadExifThumbnail(Bitmap, FileName, Width, Height)) {
            FrameCount = 1;
            return true;
        }
        int HW = 0, HH = 0, Scale = 1;
        if (IjlGetJpegSize(FileName, HW, HH))
            Scale = JpegScaleForBox(HW, HH, BoxWidth, BoxHeight);
        // The full size as shown comes with the load's facts.
        return LoadPictureFull(Bitmap, FileName, FrameIndex, FrameCount, Width, Height, Scale);
    }
    // A TIFF or camera RAW: its stored preview where it covers the box, with the full size.
    if (Code == 7 || (Code >= 13 && Code <= 16))
        return LoadThumbnailPicture(Bitmap, FileName, BoxWidth, BoxHeight, FrameIndex, FrameCount, Width, Height);
    return LoadPictureFull(Bitmap, FileName, FrameIndex, FrameCount, Width, Height, 1);
}

bool LoadPictureFitted(std::unique_ptr<TBitmap> &Bitmap, const QString &FileName, int BoxWidth, int BoxHeight,
                       int &FrameIndex, int &FrameCount, int &Width, int &Height, const std::atomic<bool> *Cancel)
{
    // The picture given at start, decoded while the window was made (not for a
    // thumbnail: a refused start picture is gone). Moved, so that one copy of it
    // is ever held. Only where the load below takes the start's route (a JPEG
    // named .png loads whole here).
    const int Code = TypeCodeOf(FileName);
    if ((Code == 3 || Code == 4) && (BoxWidth > 160 || BoxHeight > 160) && LoadRouteCode(FileName) == Code) {
        int EarlyWidth = 0, EarlyHeight = 0;
        if (auto Early = TakeStartPicture(FileName, QSize(BoxWidth, BoxHeight), EarlyWidth, EarlyHeight)) {
            FrameIndex = 0;
            FrameCount = std::max(Early->LoadFacts.FrameCount, 1);
            Width = EarlyWidth;
            Height = EarlyHeight;
            Bitmap = std::move(Early);
            return true;
        }
    }
    if (!Bitmap)
        Bitmap = std::make_unique<TBitmap>();
    return LoadPictureFitted(*Bitmap, FileName, BoxWidth, BoxHeight, FrameIndex, FrameCount, Width, Height, Cancel);
}

QRect FitRectInBox(int Width, int Height, int BoxWidth, int BoxHeight)
{
    if (Width <= 0 || Height <= 0)
        return QRect();
    int W = Width, H = Height;
    if (Width > BoxWidth || Height > BoxHeight) {
        W = int(int64_t(Width) * BoxHeight / Height);
        if (W > BoxWidth) {
            W = BoxWidth;
            H = int(int64_t(Height) * BoxWidth / Width);
        } else {
            H = BoxHeight;
        }
    }
    return QRect(0, 0, std::max(W, 2), std::max(H, 2));
}

void ListExifLines(const QString &FileName, QStringList &List, QString &Summary)
{
    GetPictureMetadata(FileName, List, Summary);
}

void ResizeBitmapInPlace(TBitmap &Bitmap, int Width, int Height, int Mode)
{
    if (Bitmap.Width() == Width && Bitmap.Height() == Height)
        return;
    try {
        TBitmap Copy;
        Copy.Assign(Bitmap);
        Copy.SetPixelFormat(pf24bit);
        ResizeBitmapCC(Bitmap, Copy, Width, Mode, Height);
    } catch (...) {
    }
}

bool LosslessJpegTurn(const QString &FileName, int Kind)
{
    // The program's one turn of a file: the picture as shown, lossless where
    // no pixel is lost, else re-encoded at the file's quality.
    return TurnPictureFile(FileName, FileName, Kind);
}

QString GetFileVersionTextW(const QString &FileName)
{
    return AnsiToWide(GetFileVersionText(WideToAnsiPath(FileName)));
}

QString GetShortVersionText(const QString &FileName)
{
    const QStringList Parts = GetFileVersionTextW(FileName).split(QLatin1Char('.'));
    if (Parts.size() != 4)
        return QString();
    return Parts[0] + QLatin1Char('.') + Parts[1] + Parts[2] + Parts[3];
}
