#include "codecs/rawload.h"

#include "codecs/pixkitio.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/SysUtils.h"
#include "processing/imageproc/pixkitproc_rows.h"

#include <QFile>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

std::recursive_mutex SharedWorkLock;

namespace {

// One RAW access: the object and its records, the RAW file, the lock.
struct TRawAccess {
    TRawObject Raw;
    TRawStdioTable Stdio;
    TRawStream In, Out;
    TRawContext Context;
    TRawInfo Info{};
    char Texts[3][RawTextSize]{};
    int32_t FirstWidth = 0, FirstHeight = 0, SecondWidth = 0, SecondHeight = 0;
    AnsiString AnsiName;
    std::unique_ptr<TFastFile> File;
    std::unique_lock<std::recursive_mutex> Lock{SharedWorkLock, std::defer_lock};

    TRawAccess(const QString &FileName, bool WithOutput)
    {
        AnsiName = WideToAnsiPath(FileName);
        Raw.InitStdioTable(Stdio);
        Raw.InitStream(In, Stdio.Input);
        if (WithOutput)
            Raw.InitStream(Out, Stdio.Output);
        Raw.ClearContext(Context);
    }
    // Takes the lock and opens the file (by its own name, so names outside
    // the ANSI code page open too); false, with the lock left, when that raises.
    bool Open(const QString &FileName)
    {
        Lock.lock();
        try {
            int Error = 0;
            File = std::make_unique<TFastFile>(QFile::encodeName(FileName).toStdString(), Error, 0);
            In.File = File.get();
            return true;
        } catch (...) {
            Lock.unlock();
            return false;
        }
    }
    ~TRawAccess()
    {
        In.File = nullptr;
        File.reset();
    }
    int ReadInfo(int Half)
    {
        return Raw.ReadInfo(Stdio, Context, Info, AnsiName.c_str(), Half, FirstWidth, FirstHeight, SecondWidth,
                            SecondHeight, Texts[0], Texts[1], Texts[2]);
    }
    // The second pair in the first pair's aspect.
    std::pair<int, int> OrderedSecond() const
    {
        if ((FirstWidth > FirstHeight) != (SecondWidth > SecondHeight))
            return {SecondHeight, SecondWidth};
        return {SecondWidth, SecondHeight};
    }
};

AnsiString Text64(const char *T)
{
    return AnsiString(T, strnlen(T, RawTextSize));
}

// Turns a bitmap by an orientation code of the EXIF kind (3, 6 or 8).
void Orient(TBitmap &Bitmap, int Code)
{
    TPxBitmap P;
    P.CopyFromTBitmap(Bitmap);
    PxOrientBitmap(P, nullptr, Code);
    P.CopyToTBitmap(Bitmap);
}

} // namespace

AnsiString FormatShutterTime(double Seconds)
{
    if (!(Seconds > 0))
        return "0";
    if (Seconds > 0.25)
        return Format(AnsiString("%.1f"), {Seconds});
    return Format(AnsiString("1/%d"), {int(std::lround(1 / Seconds))});
}

bool IsRawFile(const QString &FileName)
{
    TRawAccess A(FileName, false);
    if (!A.Open(FileName))
        return false;
    return A.ReadInfo(1) == 0;
}

bool GetRawImageSize(const QString &FileName, int &Width, int &Height)
{
    TRawAccess A(FileName, false);
    if (!A.Open(FileName))
        return false;
    const bool Ok = A.ReadInfo(0) == 0;
    Width = A.FirstWidth;
    Height = A.FirstHeight;
    if (Ok)
        std::tie(Width, Height) = A.OrderedSecond();
    return Ok;
}

bool GetRawMakerModel(const QString &FileName, TRawInfo &Info, AnsiString &Maker, AnsiString &Model,
                      int &FirstWidth, int &FirstHeight, int &SecondWidth, int &SecondHeight)
{
    TRawAccess A(FileName, false);
    if (!A.Open(FileName))
        return false;
    const bool Ok = A.ReadInfo(1) == 0;
    Info = A.Info;
    FirstWidth = A.FirstWidth;
    FirstHeight = A.FirstHeight;
    SecondWidth = A.SecondWidth;
    SecondHeight = A.SecondHeight;
    if (Ok) {
        Maker = Text64(A.Texts[0]);
        Model = Text64(A.Texts[1]);
    }
    return Ok;
}

void GetRawInfoText(const QString &FileName, TStringList &Lines, AnsiString &Summary)
{
    Lines.Clear();
    Summary.clear();
    TRawAccess A(FileName, false);
    if (!A.Open(FileName) || A.ReadInfo(1) != 0)
        return;
    const TRawInfo I = A.Info;
    const QString Maker = AnsiToWide(Text64(A.Texts[0])), Model = AnsiToWide(Text64(A.Texts[1]));
    const QString Shutter = AnsiToWide(FormatShutterTime(double(I.ExposureTime)));
    const double FNumber = double(I.FNumber);
    const int Iso = I.IsoSpeed;
    Summary = WideToAnsi(Format(QStringLiteral("%s\r\nF%.1f\r\n%s秒\r\nISO %d"), {Model, FNumber, Shutter, Iso}));
    const auto [W, H] = A.OrderedSecond();
    for (const QString &Line :
         {Format(QStringLiteral("厂商/机型=%s/%s"), {Maker, Model}),
          QStringLiteral("方向=") + QString::number(int(I.Orientation)) + QStringLiteral(" 度"),
          Format(QStringLiteral("快门速度=%s秒"), {Shutter}),
          QStringLiteral("光圈=F") + Format(QStringLiteral("%.1f"), {FNumber}),
          QStringLiteral("焦距=") + Format(QStringLiteral("%.2f mm"), {double(I.FocalLength)}),
          QStringLiteral("ISO=") + QString::number(Iso), Format(QStringLiteral("原照尺寸=%d*%d"), {W, H})})
        Lines.Add(WideToAnsi(Line));
}

bool LoadRawPreviewToBitmap(TBitmap &Bitmap, const QString &FileName, int Width, int Height, int &OutWidth,
                            int &OutHeight)
{
    bool Result = false;
    int Rotation = 0;
    int32_t FirstWidth = 0, FirstHeight = 0;
    {
        TRawAccess A(FileName, true);
        if (!A.Open(FileName))
            return false;
        try {
            if (A.ReadInfo(1) == 0) {
                Rotation = A.Info.Orientation;
                FirstWidth = A.FirstWidth;
                FirstHeight = A.FirstHeight;
            }
        } catch (...) {
            Rotation = 0;
        }
        int Error = 0;
        TFastFile Preview("", Error, 0);
        A.Out.File = &Preview;
        A.File->SetPosition(0);
        Preview.SetPosition(0);
        char OutputName[261] = {};
        int Kind = 0;
        try {
            if (A.Raw.ExtractPreview(0, A.Stdio, A.AnsiName.c_str(), OutputName, Kind) == 1) {
                Preview.Flush();
                TCustomMemoryStream &M = *Preview.MemoryStream();
                M.SetPosition(0);
                Bitmap.Canvas().Lock();
                bool Loaded = false;
                try {
                    TPixKitIO IO;
                    IO.AttachVclBitmap(&Bitmap);
                    IO.Params().JpegDctMethod = 1;
                    IO.Params().Width = Width;
                    IO.Params().Height = Height;
                    IO.Params().JpegScale = 0;
                    IO.AutoAdjustDPI = true;
                    IO.LoadFromStream(M);
                    Loaded = !IO.Aborting && !Bitmap.Empty();
                    if (Loaded && Kind == 1) {
                        OutWidth = IO.Params().OriginalWidth;
                        OutHeight = IO.Params().OriginalHeight;
                    } else if (Loaded) {
                        OutWidth = Bitmap.Width();
                        OutHeight = Bitmap.Height();
                    }
                } catch (...) {
                    Loaded = false;
                }
                Bitmap.Canvas().Unlock();
                // A preview that did not decode is no success, whatever its size.
                Result = Loaded && (Width >= 500 || OutWidth >= Width || OutHeight > Height);
            }
        } catch (...) {
            Result = false;
        }
        A.Out.File = nullptr;
    }
    if (Result && Rotation > 0) {
        Bitmap.Canvas().Lock();
        const bool Turn = (OutWidth > OutHeight) != (FirstWidth > FirstHeight);
        if (Rotation == 180) {
            Orient(Bitmap, 3);
        } else if ((Rotation == 90 || Rotation == 270) && Turn) {
            Orient(Bitmap, Rotation == 90 ? 6 : 8);
            std::swap(OutWidth, OutHeight);
        }
        Bitmap.Canvas().Unlock();
    }
    return Result;
}

bool DecodeRawToBitmap(TBitmap &Bitmap, const QString &FileName, bool Half)
{
    int32_t A2 = 0, B2 = 0;
    {
        TRawAccess A(FileName, false);
        A.Raw.ResetToneSettings();
        TRawOptions O;
        A.Raw.InitOptions(O);
        O.Bytes[25] = 1;
        O.SetFloat(42, 0.6f);
        O.SetFloat(TRawOptions::Brightness, 1.0f);
        O.Bytes[TRawOptions::AutoBrightMode] = 2;
        O.Bytes[TRawOptions::HalfSize] = Half ? 1 : 0;
        O.SetInt(TRawOptions::Orientation, ExifRotate ? -1 : 0);
        O.SetFloat(TRawOptions::WhiteFraction, 0.03f);
        TRawCallbackTable Callbacks;
        A.Raw.InitCallbackTable(Callbacks, 0);
        if (!A.Open(FileName))
            return false;
        try {
            if (A.ReadInfo(Half ? 1 : 0) != 0)
                return false;
            int32_t Wd = A.FirstWidth, Ht = A.FirstHeight;
            if ((A.Info.Orientation == 90 || A.Info.Orientation == 270) && O.Int(TRawOptions::Orientation) == 0)
                std::swap(Wd, Ht);
            if (Wd <= A.SecondWidth) {
                // Limits before anything is allocated: the row table and the
                // largest picture a bitmap may hold.
                if (Wd <= 0 || Ht <= 0 || Ht > RawMaxRows || int64_t(Wd) * Ht > PxMaxPixelCount)
                    return false;
                Bitmap.SetPixelFormat(pf24bit);
                Bitmap.SetSize(Wd, Ht);
                std::vector<uint8_t *> Rows(static_cast<size_t>(Ht));
                for (int y = 0; y < Ht; ++y)
                    Rows[size_t(y)] = Bitmap.ScanLine(y);
                A.File->SetPosition(0);
                A.Raw.ClearContext(A.Context);
                int32_t OutW = Wd, OutH = Ht;
                const int R = A.Raw.Decode(A.Stdio, A.Context, A.Info, Callbacks, A.AnsiName.c_str(), "", O,
                                           Rows.data(), OutW, OutH, A.Texts[0], A.Texts[1], A.Texts[2]);
                // A decode of another size would leave part of the bitmap unset.
                return R == 0 && OutW == Wd && OutH == Ht;
            }
            A2 = A.SecondWidth;
            B2 = A.SecondHeight;
        } catch (...) {
            return false;
        }
    }
    // The decoder would deliver more than the picture: take the preview instead.
    int OutWidth = 0, OutHeight = 0;
    return LoadRawPreviewToBitmap(Bitmap, FileName, A2 - 100, B2 - 100, OutWidth, OutHeight);
}

bool LoadRawToBitmap(TBitmap &Bitmap, const QString &FileName, int Mode, int &Width, int &Height)
{
    if (!GetRawImageSize(FileName, Width, Height))
        return false;
    const bool Half = RAWHalfView || Mode == 2;
    int OutWidth = 0, OutHeight = 0;
    if (LoadRawPreviewToBitmap(Bitmap, FileName, Width, Height, OutWidth, OutHeight)) {
        const int Wanted = Half ? Width / 2 : Width;
        if (int64_t(Bitmap.Width()) * 5 > int64_t(Wanted) * 4) {
            if (int64_t(Bitmap.Width()) * 5 > int64_t(Width) * 4) {
                Width = Bitmap.Width();
                Height = Bitmap.Height();
            }
            return true;
        }
    }
    return DecodeRawToBitmap(Bitmap, FileName, Half);
}
