// Lossless JPEG transforms and marker rewriting on files.
#include "codecs/jpegfile.h"

#include "codecs/jpegcodec.h"
#include "codecs/jpegexif.h"
#include "codecs/pixkitio.h"
#include "core/uZyWideLib.h"
#include "platform/files/CommitSaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {

// Writes Data over FileName through a temporary file in the same folder.
bool ReplaceFileWith(const QString &FileName, TMemoryStream &Data)
{
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    const qint64 n = Data.GetSize();
    if (F.write(static_cast<const char *>(Data.Memory()), n) != n) {
        F.cancelWriting();
        return false;
    }
    return CommitSaveFile(F);
}

} // namespace

bool WideFileExistsByFind(const QString &FileName)
{
    return !FileName.isEmpty() && QFileInfo::exists(FileName);
}

int JpegCombineOrientation(int Requested, int Orientation)
{
    const int Col = Orientation == 3 ? 0 : Orientation == 6 ? 1 : Orientation == 8 ? 2 : -1;
    if (Col < 0)
        return Requested;
    static const int Table[][4] = {
        {jtMirrorH, jtMirrorV, jtTranspose, jtTransverse},
        {jtMirrorV, jtMirrorH, jtTransverse, jtTranspose},
        {jtRotate90, jtRotate270, jtRotate180, jtNone},
        {jtRotate180, jtNone, jtRotate270, jtRotate90},
        {jtRotate270, jtRotate90, jtNone, jtRotate180},
    };
    for (const auto &Row : Table)
        if (Row[0] == Requested)
            return Row[1 + Col];
    return Requested;
}

bool JpegTransformStreams(TStream &Source, TStream &Dest, int Transform, bool UpdateExif, const QRect &CropRect,
                          int CopyMarkers, bool ToGrey)
{
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    try {
        JpegTransformStream(Source, Dest, Progress, UpdateExif, CropRect, CopyMarkers, ToGrey, Transform);
    } catch (...) {
        return false;
    }
    return !Abort;
}

bool RewriteJpegMarkersStream(TPixKitIO &IO, TStream &Source, TStream &Dest, bool UprightXmp)
{
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    try {
        return JpegReplaceExif(Source, Dest, IO.Params(), Progress, UprightXmp);
    } catch (...) {
        return false;
    }
}

bool RewriteJpegMarkers(TPixKitIO &IO, const QString &FileName)
{
    IO.Aborting = false;
    bool Result = false;
    try {
        TCodecProgress Progress = IO.MakeProgress();
        TMemoryStream In;
        {
            TWideFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
            In.LoadFromStream(F);
        }
        In.SetPosition(0);
        TMemoryStream Out;
        Result = JpegReplaceExif(In, Out, IO.Params(), Progress);
        Out.SetSize(Out.GetPosition());
        if (Result)
            Result = ReplaceFileWith(FileName, Out);
    } catch (...) {
        Result = false;
    }
    IO.FinishWork();
    return Result;
}

bool JpegLosslessTransformToStream(const QString &Source, TStream &Dest, int Transform, bool UseExifOrientation,
                                   const QRect &CropRect, int CopyMarkers, bool ToGrey)
{
    try {
        TMemoryStream In;
        {
            TWideFileStream F(Source, fmOpenRead | fmShareDenyWrite);
            In.LoadFromStream(F);
        }
        In.SetPosition(0);
        bool UpdateExif = false;
        if (UseExifOrientation) {
            TPixKitIO IO;
            IO.ReadParamsFromStream(In);
            In.SetPosition(0);
            if (IO.Params().ExifHasData) {
                UpdateExif = true;
                Transform = JpegCombineOrientation(Transform, IO.Params().ExifOrientation);
                if (Transform == jtNone) {
                    // The rotation undoes the stored orientation: only the markers change.
                    IO.Params().SetOrientation(1);
                    return RewriteJpegMarkersStream(IO, In, Dest, true);
                }
            }
        }
        return JpegTransformStreams(In, Dest, Transform, UpdateExif, CropRect, CopyMarkers, ToGrey);
    } catch (...) {
        return false;
    }
}

bool JpegLosslessTransformFile(const QString &Source, const QString &Dest, int Transform, bool /*SameFile*/,
                               bool UseExifOrientation, const QRect &CropRect, int CopyMarkers, bool ToGrey)
{
    if (WideFileExistsByFind(Dest))
        return false;
    TMemoryStream Out;
    if (!JpegLosslessTransformToStream(Source, Out, Transform, UseExifOrientation, CropRect, CopyMarkers, ToGrey))
        return false;
    try {
        TWideFileStream F(Dest, fmCreate);
        const int64_t n = Out.GetSize();
        if (F.Write(Out.Memory(), n) == n)
            return true;
    } catch (...) {
    }
    QFile::remove(Dest);
    return false;
}
