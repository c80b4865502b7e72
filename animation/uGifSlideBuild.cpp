#include "animation/uGifSlideBuild.h"
#include "animation/uSlideEffect.h"
#include "core/uZyBaseLib.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "pictures/gif/GifPicture.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Rounding.h"

#include <cmath>

namespace {


void Report(const TGifSlideEvents &Events, const QString &Text)
{
    if (Events.Status)
        Events.Status(Text);
}

// Every frame goes through the quantizer (on a copy: the transitions draw on
// the unreduced picture), then into the GIF with disposal 2. An error while
// appending is ignored.
void AppendFrame(TGifPicture &Gif, const TBitmap &Frame, int Delay, const TGifSlideEvents &Events)
{
    try {
        if (Events.Quantize) {
            TBitmap Reduced;
            Reduced.Assign(Frame);
            Events.Quantize(Reduced);
            AddGifFrame(Reduced, Gif, Delay, false, 0, 2);
        } else {
            AddGifFrame(Frame, Gif, Delay, false, 0, 2);
        }
    } catch (...) {
    }
}

void Show(const TGifSlideEvents &Events, const TBitmap &Frame)
{
    try {
        if (Events.ShowFrame)
            Events.ShowFrame(Frame);
    } catch (...) {
    }
}

} // namespace

QString GifSlideWorkFile(const QString &WorkFolder, int Index)
{
    return WideAddTrailingBackslash(WorkFolder) + QStringLiteral("~ovix") + QString::number(Index) +
           QStringLiteral(".jpg");
}

void GifSlideFittedSize(const TGifSlideSettings &Settings, const TGraphic &Picture, int &Width, int &Height)
{
    Width = Settings.Width;
    Height = Settings.Height;
    if (Settings.Fit == 0)
        FitPictureSizeDown(Picture, Settings.Width, Settings.Height, Width, Height);
    else if (Settings.Fit == 1)
        FillBoxSize(Picture, Settings.Width, Settings.Height, Width, Height);
}

bool PrepareGifSlidePicture(const QString &File, const TGifSlideSettings &Settings, const QString &WorkFile,
                            bool *CutShort)
{
    TBitmap Picture;
    const bool Read = LoadPictureFile(Picture, File, 1) && !Picture.Empty();
    if (CutShort)
        *CutShort = Read && Picture.LoadFacts.Incomplete;
    if (!Read || Picture.LoadFacts.Incomplete)
        return false;
    int FW = 0, FH = 0;
    GifSlideFittedSize(Settings, Picture, FW, FH);
    if (FW <= 0 || FH <= 0)
        return false;
    ResizeGraphic(Picture, FW, FH, 0);
    TBitmap Canvas;
    Canvas.SetPixelFormat(pf24bit);
    Canvas.SetSize(Settings.Width, Settings.Height);
    Canvas.Canvas().Brush.Color = Settings.BackColor;
    Canvas.Canvas().FillRect(QRect(0, 0, Settings.Width, Settings.Height));
    // Negative offsets crop evenly.
    Canvas.Canvas().Draw((Settings.Width - FW) / 2, (Settings.Height - FH) / 2, Picture);
    try {
        return SavePictureFile(Canvas, WorkFile, 90, QString(), 5, 0, 0);
    } catch (...) {
        return false;
    }
}

int GifSlideTransitionDelay(int SecFrames)
{
    return RoundEven(100.0 / std::max(1, SecFrames));
}

int GifSlideHoldDelay(int StopTime)
{
    return StopTime * 10;
}

TGifSlideResult BuildGifSlide(const QStringList &Files, const TGifSlideSettings &Settings, const QString &WorkFolder,
                              TGifPicture &Gif, int &FailedIndex, const TGifSlideEvents &Events)
{
    FailedIndex = -1;
    Gif.ClearImage();
    Gif.ReductionMethod = prQuantize;
    Gif.DitherKind = dtStucki;
    const int M = int(Files.size());

    for (int I = 0; I < M; ++I) {
        Report(Events, QStringLiteral("正在准备转换图片：\r\n\r\n") + Files[I]);
        bool CutShort = false;
        if (!PrepareGifSlidePicture(Files[I], Settings, GifSlideWorkFile(WorkFolder, I), &CutShort)) {
            FailedIndex = I;
            return CutShort ? gsCutShort : gsLoadFailed;
        }
    }

    Report(Events, QStringLiteral("开始转换图片，请稍候。。。"));
    const int Dt = GifSlideTransitionDelay(Settings.SecFrames);
    const int Dh = GifSlideHoldDelay(Settings.StopTime);
    const int N = Settings.Effects ? std::max(1, Settings.IntervalFrames) : 1;
    const std::vector<int> Numbers = Settings.Transitions.empty() ? std::vector<int>{1} : Settings.Transitions;

    for (int I = 0; I < M; ++I) {
        Report(Events, QStringLiteral("正在合成第 %1 张图片。。。").arg(I + 1));
        const int T = Numbers[Random(int(Numbers.size()))];
        TBitmap A, B;
        if (!LoadPictureFile(A, GifSlideWorkFile(WorkFolder, I), 1) ||
            !LoadPictureFile(B, GifSlideWorkFile(WorkFolder, I + 1 < M ? I + 1 : 0), 1))
            return gsReadFailed;
        if (I == 0)
            AppendFrame(Gif, A, Dh, Events);
        RandomizeTransitionVariant();
        B.SetPixelFormat(T == 46 ? pf32bit : pf24bit);
        for (int C = 1; C < N; ++C) {
            try {
                A.SetPixelFormat(B.PixelFormat());
                DrawSlideTransition(T, A, B, RoundEven(100.0 / N), RoundEven(C * 100.0 / N));
                Show(Events, A);
            } catch (...) {
            }
            AppendFrame(Gif, A, Dt, Events);
        }
        if (I != M - 1) {
            A.Assign(B);
            Show(Events, A);
            AppendFrame(Gif, A, Dh, Events);
        }
    }
    return gsOk;
}
