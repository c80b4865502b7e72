#include "core/uZyImageSave.h"

#include "codecs/exifcarry.h"
#include "codecs/jpegcodec.h"
#include "codecs/jpegexif.h"
#include "codecs/jpegfile.h"
#include "codecs/pixkitio.h"
#include "codecs/pngcodec.h"
#include "codecs/rawload.h"
#include "codecs/tiffcodec.h"
#include "core/MyZyImage.h"
#include "core/uZyImage.h"
#include "core/uZyBaseLib.h"
#include "core/uZyFileLib.h"
#include "core/uZyImage.h"
#include "core/uZyFileType.h"
#include "core/uZyImageLoad.h"
#include "core/uZyWideLib.h"
#include "pictures/gif/GifExtensions.h"
#include "pictures/gif/GifFrame.h"
#include "pictures/gif/GifPicture.h"
#include "platform/files/SaveOver.h"
#include "platform/files/ShellItems.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/SysUtils.h"
#include "processing/effects/uEffFilter.h"
#include "processing/imageproc/pixkitproc_geometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

std::atomic<int> SaveQualityLevel{3};

namespace {
std::mutex ExifSoftwareLock;
AnsiString ExifSoftwareValue = "Ovix";
} // namespace

void SetExifSoftwareText(const AnsiString &Text)
{
    std::lock_guard<std::mutex> Guard(ExifSoftwareLock);
    ExifSoftwareValue = Text;
}

AnsiString ExifSoftwareText()
{
    std::lock_guard<std::mutex> Guard(ExifSoftwareLock);
    return ExifSoftwareValue;
}

namespace {

// The reason of this thread's last failed SavePictureFile.
thread_local QString SaveFailure;

std::mutex MessageLock;
TSaveMessageHandler MessageHandler;

void ShowSaveMessage(const QString &Text)
{
    TSaveMessageHandler Handler;
    {
        std::lock_guard<std::mutex> Lock(MessageLock);
        Handler = MessageHandler;
    }
    if (Handler)
        Handler(Text);
    else
        qWarning().noquote() << Text;
}

TSaveQuestionHandler QuestionHandler;
TJpegTurnQuestionHandler JpegTurnQuestionHandler;

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The read-only file this thread's save was allowed to write over: one save
// asks once, however many writers it tries.
thread_local QString ReadOnlyAgreed;
thread_local TFileStamp ReadOnlyAgreedStamp;

void ForgetReadOnlyAnswer()
{
    ReadOnlyAgreed.clear();
}

// A read-only file of the user's own is written over only when the user
// agrees; no handler, or a worker's save, goes on as before.
bool AgreeToReadOnlyOverwrite(const QString &FileName)
{
    if (!ReadOnlyAgreed.isEmpty() && ReadOnlyAgreed == FileName && TFileStamp::Of(FileName) == ReadOnlyAgreedStamp)
        return true;
    TSaveQuestionHandler Handler;
    {
        std::lock_guard<std::mutex> Lock(MessageLock);
        Handler = QuestionHandler;
    }
    if (!Handler || !OnMainThread())
        return true;
    if (!Handler(ReadOnlyOverwriteQuestion(FileName)))
        return false;
    ReadOnlyAgreed = FileName;
    ReadOnlyAgreedStamp = TFileStamp::Of(FileName);
    return true;
}

constexpr QFileDevice::Permissions DefaultPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The file's mode bits. Qt's "user" bits tell what the current user may do
// (root may write anything) and would set the owner's bits when written back.
QFileDevice::Permissions ModeOf(const QString &FileName)
{
    return QFile::permissions(FileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// An existing target may be replaced: a file that its owner may write, or one
// of the user's own (the platform's read-only attribute, which the new file
// does not keep); false, after the message, otherwise. The target itself is
// left as it is: the new file takes its place by a rename, and a change of its
// mode here would look like another program's change to the save's check.
bool MakeTargetWritable(const QString &FileName, QFileDevice::Permissions *Old = nullptr)
{
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return true;
    const QFileDevice::Permissions Perms = ModeOf(FileName);
    if (Old)
        *Old = Perms;
    struct stat St;
    if (Info.isFile() && (Perms & QFileDevice::WriteOwner))
        return true;
    if (Info.isFile() && ::stat(QFile::encodeName(FileName).constData(), &St) == 0 && St.st_uid == ::geteuid()) {
        if (AgreeToReadOnlyOverwrite(FileName))
            return true;
        SaveFailure.clear(); // the user's answer, said by no failure box
        return false;
    }
    ShowSaveMessage(QString::fromUtf8("要保存的文件无法被覆盖，请检查目的文件的系统属性！") + QStringLiteral("\r\n\r\n") +
                    QString::fromUtf8("出错文件：") + FileName);
    return false;
}

// A hidden temporary file beside the target with the target's extension (the
// writers choose the format by it), noted until it is gone (TempFiles.h).
// Commit renames it over the target; a target that is not committed is removed.
// With Read, the rename happens only while the target is still the file read
// (ReplaceIfUnchanged).
class TSafeTarget {
public:
    explicit TSafeTarget(const QString &Target, const TFileStamp *Read = nullptr)
        : FTarget(Resolved(Target)), FRead(Read ? *Read : TFileStamp())
    {
        FTemp = CreateHiddenTempFile(FTarget, QFileInfo(FTarget).suffix());
        FError = FTemp.isEmpty() ? errno : 0;
    }
    ~TSafeTarget()
    {
        if (!FTemp.isEmpty()) {
            QFile::remove(FTemp);
            ForgetTempFile(FTemp);
        }
    }
    TSafeTarget(const TSafeTarget &) = delete;
    TSafeTarget &operator=(const TSafeTarget &) = delete;

    // Through a link (a name alias among them) the file it points at is replaced, not
    // the link.
    static QString Resolved(const QString &Target)
    {
        const QFileInfo Info(Target);
        return Info.isSymLink() && Info.exists() ? Info.canonicalFilePath() : Target;
    }

    bool Ready() const { return !FTemp.isEmpty(); }
    const QString &Name() const { return FTemp; }
    // Why a target is not Ready when the folder is not to blame: the
    // temporary file's note did not reach the journal (ETempJournal, or EFBIG
    // for the process's size limit); 0 otherwise.
    int JournalError() const { return FError == ETempJournal || FError == EFBIG ? FError : 0; }
    // A name the volume cannot hold (EILSEQ, ENAMETOOLONG); 0 otherwise.
    int NameError() const { return FError == EILSEQ || FError == ENAMETOOLONG ? FError : 0; }

    // True when the written file took the target's place. A replaced file
    // keeps its mode, read-only included; a new one gets the usual one.
    bool Commit()
    {
        FCommitError = 0;
        if (FTemp.isEmpty() || QFileInfo(FTemp).size() <= 0)
            return false;
        QFileDevice::Permissions Perms = DefaultPermissions;
        if (QFileInfo::exists(FTarget))
            Perms = ModeOf(FTarget);
        QFile::setPermissions(FTemp, Perms);
        FCommitError = ReplaceIfUnchanged(QFile::encodeName(FTemp), QFile::encodeName(FTarget), FRead);
        if (FCommitError != 0)
            return false;
        ForgetTempFile(FTemp);
        FTemp.clear();
        return true;
    }

    // Why the last Commit could not put the file in the target's place (an
    // immutable target, say), in words for the user.
    QString CommitFailureText() const
    {
        if (FCommitError == EEXIST && !FRead.Empty())
            return ChangedMeanwhileText();
        const QString Text = QString::fromUtf8("无法替换目标文件");
        return FCommitError ? Text + QString::fromUtf8("：") + FileErrorText(FCommitError) : Text;
    }

private:
    QString FTarget;
    TFileStamp FRead;
    QString FTemp;
    int FError = 0;
    int FCommitError = 0;
};

QString WriteFailureText(int Error);

// Why no temporary file could be made for FileName: the journal that would not
// take its note, a name the volume cannot hold, else the folder.
QString TargetNotReadyText(const TSafeTarget &Target, const QString &FileName)
{
    const int Error = Target.JournalError();
    if (Error == ETempJournal)
        return FileErrorText(ETempJournal);
    if (Error)
        return WriteFailureText(Error);
    if (const int Name = Target.NameError())
        return FileErrorText(Name);
    return TargetFolderFailure(FileName);
}

// ---- metafiles ----

void Put16(QByteArray &B, int V)
{
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
}
void Put32(QByteArray &B, int64_t V)
{
    Put16(B, int(V & 0xFFFF));
    Put16(B, int((V >> 16) & 0xFFFF));
}

// The bitmap as a bottom-up 24-bit DIB: BITMAPINFOHEADER and rows.
QByteArray PackedDib(const TBitmap &Source, int Dpi)
{
    TBitmap B;
    B.Assign(Source);
    B.SetPixelFormat(pf24bit);
    const int W = B.Width(), H = B.Height();
    const int RowBytes = (W * 3 + 3) & ~3;
    const int PerMetre = int(Dpi * 39.3700787);
    QByteArray D;
    D.reserve(40 + RowBytes * H);
    Put32(D, 40);
    Put32(D, W);
    Put32(D, H);
    Put16(D, 1);
    Put16(D, 24);
    Put32(D, 0);
    Put32(D, int64_t(RowBytes) * H);
    Put32(D, PerMetre);
    Put32(D, PerMetre);
    Put32(D, 0);
    Put32(D, 0);
    for (int y = H - 1; y >= 0; --y) {
        D.append(reinterpret_cast<const char *>(B.ScanLine(y)), W * 3);
        D.append(QByteArray(RowBytes - W * 3, '\0'));
    }
    return D;
}

// A metafile of the bitmap's size that draws the bitmap: an enhanced
// metafile (one stretch record) or a placeable Windows metafile. Empty when
// the picture does not fit the format's coordinates.
QByteArray DrawToMetafile(const TBitmap &Bitmap, bool Enhanced)
{
    constexpr int Dpi = 96;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W <= 0 || H <= 0)
        return {};
    const QByteArray Dib = PackedDib(Bitmap, Dpi);
    if (Enhanced) {
        const int64_t Bits = Dib.size() - 40;
        const int64_t StretchSize = 80 + Dib.size();
        const int64_t Total = 108 + StretchSize + 20;
        if (Total > 0x7FFFFFFF)
            return {};
        QByteArray F;
        // Header: bounds in pixels, frame in 0.01 mm (inclusive), 96 DPI reference device.
        Put32(F, 1);
        Put32(F, 108);
        for (int v : {0, 0, W - 1, H - 1})
            Put32(F, v);
        for (int v : {0, 0, int(int64_t(W) * 2540 / Dpi) - 1, int(int64_t(H) * 2540 / Dpi) - 1})
            Put32(F, v);
        Put32(F, 0x464D4520);
        Put32(F, 0x10000);
        Put32(F, Total);
        Put32(F, 3);
        Put16(F, 1);
        Put16(F, 0);
        Put32(F, 0);
        Put32(F, 0);
        Put32(F, 0);
        Put32(F, 1920);
        Put32(F, 1080);
        Put32(F, 1920 * 254 / 960);
        Put32(F, 1080 * 254 / 960);
        Put32(F, 0);
        Put32(F, 0);
        Put32(F, 0);
        Put32(F, 1920 * 254000 / 960);
        Put32(F, 1080 * 254000 / 960);
        // EMR_STRETCHDIBITS, source copy.
        Put32(F, 81);
        Put32(F, StretchSize);
        for (int v : {0, 0, W - 1, H - 1})
            Put32(F, v);
        for (int v : {0, 0, 0, 0, W, H})
            Put32(F, v);
        Put32(F, 80);
        Put32(F, 40);
        Put32(F, 120);
        Put32(F, Bits);
        Put32(F, 0);
        Put32(F, 0x00CC0020);
        Put32(F, W);
        Put32(F, H);
        F.append(Dib);
        // EMR_EOF
        for (int v : {14, 20, 0, 16, 20})
            Put32(F, v);
        return F;
    }
    if (W > 32767 || H > 32767)
        return {};
    const int64_t StretchWords = 14 + Dib.size() / 2;
    const int64_t TotalWords = 9 + 5 + 5 + StretchWords + 3;
    if (TotalWords > 0x7FFFFFFF)
        return {};
    QByteArray F;
    // Placeable header with its checksum over the first ten words.
    QByteArray P;
    Put32(P, int64_t(0x9AC6CDD7u));
    Put16(P, 0);
    for (int v : {0, 0, W, H})
        Put16(P, v);
    Put16(P, Dpi);
    Put32(P, 0);
    int Sum = 0;
    for (int i = 0; i < 20; i += 2)
        Sum ^= uint8_t(P[i]) | (uint8_t(P[i + 1]) << 8);
    Put16(P, Sum);
    F.append(P);
    Put16(F, 1);
    Put16(F, 9);
    Put16(F, 0x0300);
    Put32(F, TotalWords);
    Put16(F, 0);
    Put32(F, StretchWords);
    Put16(F, 0);
    // Window origin and extent, then META_STRETCHDIB and META_EOF.
    for (int v : {5, 0, 0x020B, 0, 0})
        Put16(F, v);
    for (int v : {5, 0, 0x020C, H, W})
        Put16(F, v);
    Put32(F, StretchWords);
    Put16(F, 0x0F43);
    Put32(F, 0x00CC0020);
    Put16(F, 0);
    for (int v : {H, W, 0, 0, H, W, 0, 0})
        Put16(F, v);
    F.append(Dib);
    for (int v : {3, 0, 0})
        Put16(F, v);
    return F;
}

bool WriteBytesTo(const QString &FileName, const QByteArray &Bytes)
{
    QFile F(FileName);
    if (Bytes.isEmpty() || !F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return F.write(Bytes) == Bytes.size() && F.flush();
}

// ---- writers; each writes to the temporary name ----

// RAW shooting information as a new EXIF block.
void CopyRawInfoToExif(const QString &SourceFile, TIOParamsVals &P)
{
    TRawInfo Info{};
    AnsiString Maker, Model;
    int FW = 0, FH = 0, SW = 0, SH = 0;
    if (!GetRawMakerModel(SourceFile, Info, Maker, Model, FW, FH, SW, SH))
        return;
    const QString Trimmed = QString::fromLatin1(Maker.c_str()).trimmed();
    if (Trimmed.isEmpty())
        return;
    P.ExifHasData = true;
    P.ExifMake = Trimmed.toLatin1().toStdString();
    P.ExifModel = Model;
    P.ExifExposureTime = Info.ExposureTime;
    P.ExifFNumber = Info.FNumber;
    P.ExifFocalLength = Info.FocalLength;
    P.SetExifISOSpeed(0, Info.IsoSpeed);
    if ((FW > FH) == (SW > SH)) {
        P.ExifPixelXDimension = SW;
        P.ExifPixelYDimension = SH;
    } else {
        P.ExifPixelXDimension = SH;
        P.ExifPixelYDimension = SW;
    }
}

// The parameters of an existing source file; true when they were read.
bool ReadSourceParams(TPixKitIO &IO, const QString &SourceFile)
{
    if (SourceFile.isEmpty() || !QFileInfo(SourceFile).isFile())
        return false;
    IO.ReadParamsFromFile(SourceFile);
    return IO.Params().FileType != 0;
}

// The EXIF orientation and sizes follow the pixels written. The program
// shows a JPEG source upright when the loader turns it, judges its pixels
// already turned (an EXIF size crosswise to them) or the quick viewer saved
// it: those pixels are written with orientation 1. A JPEG written from a source shown as stored keeps the
// source's orientation, unless the caller turned the pixels (PixelsTurned)
// or they are the stored picture with its sides swapped (a quarter turn; a
// crop never gives that shape). Other formats carry pixels that every
// reader shows as they are: orientation 1.
// The resolution follows the pixels written: the stored pixels turned a
// quarter swap it; pixels a load stretched to the picture's shape (unequal
// resolutions), turned or not, are square and state the one resolution that
// stretch left.
void FollowWrittenResolution(TIOParamsVals &P, const TBitmap &Graphic)
{
    const int W = P.Width, H = P.Height, GW = Graphic.Width(), GH = Graphic.Height();
    if (P.DpiUnstated || P.DpiX == P.DpiY || W <= 0 || H <= 0)
        return;
    const double ExifX = P.ExifXResolution, ExifY = P.ExifYResolution;
    const int DpiX = P.DpiX, DpiY = P.DpiY;
    if (W != H && GW == H && GH == W) {
        P.SetDpiX(DpiY);
        P.SetDpiY(DpiX);
        P.ExifXResolution = ExifY;
        P.ExifYResolution = ExifX;
        return;
    }
    int SW = 0, SH = 0;
    if (!PxAdjustedDpiSize(W, H, DpiX, DpiY, SW, SH) || !((GW == SW && GH == SH) || (GW == SH && GH == SW)))
        return;
    // A wide picture keeps its width and X resolution, a tall one its height.
    const bool Wide = H < W;
    P.SetDpiX(Wide ? DpiX : DpiY);
    P.SetDpiY(Wide ? DpiX : DpiY);
    P.ExifXResolution = P.ExifYResolution = Wide ? ExifX : ExifY;
}

// The orientation and the stated sizes of pixels GW x GH written.
void FollowWrittenOrientation(TIOParamsVals &P, int GW, int GH, bool JpegFromJpeg, bool PixelsTurned)
{
    if (!P.ExifHasData)
        return;
    // The quick viewer wrote its pixels as it showed them, whatever orientation
    // it left: the program shows them as stored, so they are written upright.
    const bool ShownUpright = ExifLoadTurn(P) != 0 || IsViewerSaved(P.ExifSoftware) ||
                              ExifSizeSaysTurned(P.ExifPixelXDimension, P.ExifPixelYDimension, P.Width, P.Height);
    const bool Swapped = P.Width != P.Height && GW == P.Height && GH == P.Width;
    if (!JpegFromJpeg || ShownUpright || PixelsTurned || Swapped) {
        P.SetOrientation(1);
        // XMP may repeat the orientation; it goes to 1 with the EXIF one.
        XmpUprightOrientation(P.XmpInfo);
    }
    P.Width = GW;
    P.Height = GH;
    // A size the source stated becomes the size written.
    if (P.ExifPixelXDimension != 0 || P.ExifTagHeld(40962))
        P.ExifPixelXDimension = GW;
    if (P.ExifPixelYDimension != 0 || P.ExifTagHeld(40963))
        P.ExifPixelYDimension = GH;
}

void FollowWrittenPixels(TIOParamsVals &P, const TBitmap &Graphic, bool JpegFromJpeg, bool PixelsTurned)
{
    FollowWrittenResolution(P, Graphic);
    FollowWrittenOrientation(P, Graphic.Width(), Graphic.Height(), JpegFromJpeg, PixelsTurned);
}

// A carried EXIF block names this program as its software, and its
// thumbnail (only in place of one the source held) shows the pixels written.
void FollowWrittenSoftware(TIOParamsVals &P, const TBitmap &Graphic)
{
    if (!P.ExifHasData)
        return;
    P.ExifSoftware = ExifSoftwareText();
    if (P.ExifThumbnail() && !P.ExifThumbnail()->IsEmpty()) {
        std::unique_ptr<TPxBitmap> Px;
        try {
            int W = 0, H = 0;
            TBitmap Source, Thumb;
            Source.Assign(Graphic);
            if (FitGraphicSize(Source, 160, 160, W, H) && W > 0 && H > 0) {
                SmoothResize(Thumb, Source, W, H, 1);
                Px = std::make_unique<TPxBitmap>();
                Px->CopyFromTBitmap(Thumb);
                Px->RemoveAlphaChannel();
            }
        } catch (...) {
            Px.reset();
        }
        P.SetExifThumbnail(std::move(Px));
    }
}

const QString MakerNoteLeftOutText =
    QString::fromUtf8("原图EXIF中的厂商注释（MakerNote）在新文件中无法保持有效，未被保存。");

// A TIFF without an EXIF directory holds its photo's tags (description,
// maker, author, host computer...) in its main directory, which is the EXIF
// main directory: a save that writes EXIF states them there, rather than
// lose them. A source that stated no resolution states none here either.
void MainTagsAsExif(TIOParamsVals &P)
{
    if (P.ExifHasData || (P.TiffImageDescription.empty() && P.ExifSourceBlock.empty()))
        return;
    P.ExifHasData = true;
    P.ExifImageDescription = P.TiffImageDescription;
    if (P.DpiUnstated)
        P.ExifXResolution = P.ExifYResolution = 0;
}

// The note after a save that wrote the picture but not all it held.
thread_local QString SaveNote;

// A maker note the source held that the save (Code, the type written)
// leaves out, because its offsets would not hold where it would stand, is
// said after the save.
void NoteMakerNoteLeftOut(const TIOParamsVals &P, int Code)
{
    if (!P.ExifHasData || !P.ExifTagHeld(37500))
        return;
    bool Kept = !P.ExifMakerNote.Data().empty();
    if (Code != 7 && !P.ExifSourceBlock.empty()) {
        const std::vector<TExifBlockTag> Exif = ExifBlockDirectory(P.ExifSourceBlock, TExifBlockDir::Exif);
        Kept = std::any_of(Exif.begin(), Exif.end(), [](const TExifBlockTag &T) { return T.Tag == 37500; });
    }
    if (!Kept)
        SaveNote = MakerNoteLeftOutText;
}

bool SaveJpegWithExif(const TBitmap &Graphic, const QString &Target, int Option, const QString &SourceFile,
                      bool PixelsTurned)
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    const bool FromSource = ReadSourceParams(IO, SourceFile);
    if (FromSource)
        MainTagsAsExif(P);
    const int SourceCode = FileTypeCodeOf(SourceFile);
    if (!P.ExifHasData && SourceCode >= 13 && SourceCode <= 16 && QFileInfo(SourceFile).isFile())
        CopyRawInfoToExif(SourceFile, P);
    NoteMakerNoteLeftOut(P, 3);
    FollowWrittenPixels(P, Graphic, FromSource && SourceCode == 3, PixelsTurned);
    if (!FromSource)
        P.JpegQuality = 85;
    if (Option > 0)
        P.JpegQuality = std::min(Option, 100);
    P.JpegColorSpace = 2;
    P.JpegChromaSubsampling = 2;
    P.JpegOptimalHuffman = true;
    IO.PxBitmap()->CopyFromTBitmap(Graphic);
    IO.PxBitmap()->RemoveAlphaChannel();
    FollowWrittenSoftware(P, Graphic);
    IO.WriteJpegFile(Target);
    return !IO.Aborting;
}

bool SaveWithImageLibrary(const TBitmap &Graphic, const QString &Target, int Code, int Option,
                          const QString &SourceFile, int BitDepth, int DpiX, int DpiY)
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    const bool FromSource = ReadSourceParams(IO, SourceFile);
    // The types whose writers carry EXIF.
    if (FromSource && (Code == 7 || Code == 11)) {
        MainTagsAsExif(P);
        NoteMakerNoteLeftOut(P, Code);
    }
    if (FromSource)
        FollowWrittenPixels(P, Graphic, false, false);
    IO.PxBitmap()->CopyFromTBitmap(Graphic);
    // Inks are the source's form, not the picture's: a picture with alpha
    // saved over a CMYK TIFF's parameters goes out as RGB with its alpha.
    if (FromSource && Code == 7 && P.TiffPhotometInterpret == 5 && Graphic.PixelFormat() == pf32bit &&
        Graphic.AlphaFormat() != afIgnored)
        P.TiffPhotometInterpret = 2;
    if (DpiX > 0)
        P.SetDpiX(DpiX);
    if (DpiY > 0)
        P.SetDpiY(DpiY);
    struct Depth {
        int Bits, Samples, IconBits;
    };
    static const Depth Depths[] = {{1, 1, 1}, {2, 1, 2}, {4, 1, 4}, {8, 1, 8}, {8, 2, 24}, {8, 3, 24}};
    const Depth &D = Depths[BitDepth >= 0 && BitDepth <= 4 ? BitDepth : 5];
    // A portable bitmap is always bilevel and a grey map always grey, whatever depth is asked.
    const QString Suffix = QFileInfo(Target).suffix().toLower();
    // A pixmap has no palette: a palette's depth keeps its colours.
    const Depth &PnmDepth = Code == 9 && Suffix == QLatin1String("pbm")   ? Depths[0]
                            : Code == 9 && Suffix == QLatin1String("pgm") ? Depths[3]
                            : Code == 9 && D.Samples == 1 && D.Bits > 1   ? Depths[5]
                                                                          : D;
    P.BitsPerSample = PnmDepth.Bits;
    P.SamplesPerPixel = PnmDepth.Samples;
    P.IcoBitCount[0] = D.IconBits;
    // An ordinary-depth icon of a picture with alpha keeps it.
    if (Code == 26 && D.IconBits == 24 && Graphic.PixelFormat() == pf32bit && Graphic.AlphaFormat() != afIgnored)
        P.IcoBitCount[0] = 32;
    if (Option != -1) {
        if (Option >= 0 && Option <= 5)
            P.TiffCompression = uint8_t(Option);
        else if (Option == 6)
            P.TiffCompression = 8;
        P.J2kRate = Option / 100.0;
    } else if (!FromSource) {
        P.TiffCompression = 5;
        P.J2kRate = 0.85;
    }
    if (Code == 26) {
        const int W = Graphic.Width(), H = Graphic.Height();
        if (FromSource && FileTypeCodeOf(SourceFile) == 26 && W <= 256 && H <= 256) {
            // An icon written over an icon keeps its own size (128, 256...).
            P.IcoSizes[0] = TIcoSize{W, H};
        } else {
            const int S = std::min(W, H);
            const int Side = S < 24 ? 16 : S < 32 ? 24 : S < 48 ? 32 : S < 64 ? 48 : 64;
            P.IcoSizes[0] = TIcoSize{Side, Side};
        }
    }
    IO.SaveToFile(Target);
    return !IO.Aborting;
}

// A GIF holds one transparent colour: the picture's pixels less than half
// opaque take it (Clear, row by row), the rest lie over white. They are
// painted in a key colour no other pixel has (web-safe first, so that every
// palette holds it) and the frame import marks them transparent.
std::vector<bool> KeyTransparentPixels(TBitmap &Copy)
{
    std::vector<bool> Clear;
    if (Copy.PixelFormat() != pf32bit || Copy.AlphaFormat() == afIgnored || Copy.Empty())
        return Clear;
    const int W = Copy.Width(), H = Copy.Height();
    Clear.assign(size_t(W) * size_t(H), false);
    bool Any = false;
    for (int y = 0; y < H; ++y) {
        const uint8_t *p = Copy.ScanLine(y);
        for (int x = 0; x < W; ++x)
            if (p[4 * x + 3] < 128)
                Clear[size_t(y) * size_t(W) + size_t(x)] = Any = true;
    }
    BlendOverWhite(Copy);
    Copy.SetPixelFormat(pf24bit);
    if (!Any)
        return {};
    std::vector<bool> Used(size_t(1) << 24);
    for (int y = 0; y < H; ++y) {
        const uint8_t *p = Copy.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3)
            if (!Clear[size_t(y) * size_t(W) + size_t(x)])
                Used[(size_t(p[2]) << 16) | (size_t(p[1]) << 8) | p[0]] = true;
    }
    int64_t Key = -1;
    for (int Step = 0; Step < 216 && Key < 0; ++Step) {
        // Magenta first, then the other web-safe colours.
        const int R = 5 - Step / 36, G = (Step / 6) % 6, B = 5 - Step % 6;
        const size_t Rgb = (size_t(R * 51) << 16) | (size_t(G * 51) << 8) | size_t(B * 51);
        if (!Used[Rgb])
            Key = int64_t(Rgb);
    }
    for (size_t Rgb = 0; Rgb < Used.size() && Key < 0; ++Rgb)
        if (!Used[Rgb])
            Key = int64_t(Rgb);
    if (Key < 0)
        return {}; // every colour is taken: no key is left to mark the clear pixels
    const uint8_t KR = uint8_t(Key >> 16), KG = uint8_t(Key >> 8), KB = uint8_t(Key);
    for (int y = 0; y < H; ++y) {
        uint8_t *p = Copy.ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3)
            if (Clear[size_t(y) * size_t(W) + size_t(x)]) {
                p[0] = KB;
                p[1] = KG;
                p[2] = KR;
            }
    }
    Copy.SetTransparentColor(RGB(KR, KG, KB));
    Copy.SetTransparentMode(tmFixed);
    Copy.SetTransparent(true);
    return Clear;
}

// The import adds the transparent colour only where the palette has room.
// A palette the quantizer filled makes room here: its least used colour
// gives way to its nearest neighbour, and the clear pixels take the entry.
void MarkClearPixels(TGIFSubImage &Frame, const std::vector<bool> &Clear)
{
    TGIFLocalColorMap &Table = Frame.LocalTable();
    if (Frame.IsTransparent() || !Frame.IndexData() ||
        Clear.size() != size_t(Frame.FrameWidth()) * size_t(Frame.FrameHeight()))
        return;
    Table.SortByUsage(); // most used first; the pixels follow
    uint8_t *Data = Frame.IndexData();
    if (Table.EntryCount() == 256) {
        const int Last = 255;
        int Nearest = 0, Best = INT_MAX;
        for (int I = 0; I < Last; ++I) {
            const int dr = Table.Red(I) - Table.Red(Last), dg = Table.Green(I) - Table.Green(Last),
                      db = Table.Blue(I) - Table.Blue(Last);
            if (dr * dr + dg * dg + db * db < Best) {
                Best = dr * dr + dg * dg + db * db;
                Nearest = I;
            }
        }
        for (size_t I = 0; I < Clear.size(); ++I)
            if (Data[I] == Last)
                Data[I] = uint8_t(Nearest);
        Table.DeleteColor(Last);
    }
    if (Table.EntryCount() < 1 || Table.EntryCount() > 255)
        return;
    const int Index = Table.AddColor(clBlack);
    for (size_t I = 0; I < Clear.size(); ++I)
        if (Clear[I])
            Data[I] = uint8_t(Index);
    auto *Block = new TGIFGraphicControlExtension(&Frame);
    Frame.ExtensionList().AppendItem(Block);
    Block->SetTransparencyFlag(true);
    Block->SetTransparentIndexChecked(uint8_t(Index));
}

// The comment SourceFile holds where a GIF holds one: a GIF's own comment
// lines, a PNG's comment text, a JPEG's comment marker.
TStringList SourceComments(const QString &SourceFile)
{
    TStringList Lines;
    try {
        TPixKitIO IO;
        if (!ReadSourceParams(IO, SourceFile))
            return Lines;
        const TIOParamsVals &P = IO.Params();
        if (P.FileType == fcGif)
            return P.GifComments;
        AnsiString Text = P.FileType == fcPng ? PngTextUtf8(P, "Comment") : AnsiString();
        for (int i = 0; Text.empty() && P.FileType == fcJpeg && i < P.JpegMarkers.Count(); ++i)
            if (P.JpegMarkers.MarkerType(i) == 0xFE) // COM
                Text.assign(reinterpret_cast<const char *>(P.JpegMarkers.MarkerData(i).data()),
                            size_t(P.JpegMarkers.MarkerLength(i)));
        if (!Text.empty())
            Lines.Add(Text);
    } catch (...) {
    }
    return Lines;
}

bool SaveGif(const TBitmap &Graphic, const QString &Target, int Option, const QString &SourceFile)
{
    TBitmap Copy;
    Copy.Assign(Graphic);
    const std::vector<bool> Clear = KeyTransparentPixels(Copy);
    Copy.SetPixelFormat(pf24bit);
    TGifPicture Gif;
    Gif.DitherKind = dtStucki;
    Gif.ReductionMethod = Option == 0   ? prWindows20
                          : Option == 1 ? prNetscape
                          : Option == 2 ? prQuantize
                                        : prQuantizeWindows;
    Gif.Assign(Copy);
    if (!Clear.empty() && Gif.Frames().ItemCount() == 1)
        MarkClearPixels(*Gif.FrameAt(0), Clear);
    const TStringList Comments = SourceComments(SourceFile);
    if (Comments.Count() > 0 && Gif.Frames().ItemCount() >= 1) {
        TGIFSubImage &Frame = *Gif.FrameAt(0);
        auto *Block = new TGIFCommentExtension(&Frame);
        Frame.ExtensionList().AppendItem(Block);
        for (int i = 0; i < Comments.Count(); ++i)
            Block->CommentLines.Add(Comments[i]);
    }
    return Gif.SaveToWideFile(Target);
}

// The graphic's stream format into a new file; raises when the file cannot
// be created, false when writing fails.
bool WriteGraphicStream(TGraphic &Graphic, const QString &FileName)
{
    TWideFileStream Stream(FileName, 0xFFFF);
    try {
        Graphic.SaveToStream(Stream);
        return true;
    } catch (...) {
        return false;
    }
}

// Through the dispatcher, which writes a 32-bit bitmap's fourth byte as the
// alpha channel.
bool WriteWithAlpha(const TBitmap &Bitmap, const QString &Target, int Compression)
{
    TPixKitIO IO;
    if (Bitmap.AlphaFormat() == afPremultiplied) {
        TBitmap Straight;
        Straight.Assign(Bitmap);
        Straight.SetAlphaFormat(afDefined);
        IO.PxBitmap()->CopyFromTBitmap(Straight);
    } else {
        IO.PxBitmap()->CopyFromTBitmap(Bitmap);
    }
    IO.Params().PngCompression = Compression;
    IO.Params().BmpHandleAlpha = true;
    IO.SaveToFile(Target);
    return !IO.Aborting;
}

// A PNG of the picture (with its alpha when it has one defined; palette
// pictures as a palette, bilevel ones with one bit) and of what the source
// held that PNG holds: profile, EXIF, XMP, texts, gamma, chromaticities and
// the resolution it stated. Without a source the file states no resolution
// but DpiX and DpiY when given.
bool WritePng(const TBitmap &Graphic, const QString &Target, int Compression, const QString &SourceFile, int DpiX,
              int DpiY)
{
    TPixKitIO IO;
    TIOParamsVals &P = IO.Params();
    if (ReadSourceParams(IO, SourceFile)) {
        MainTagsAsExif(P);
        NoteMakerNoteLeftOut(P, 4);
        FollowWrittenPixels(P, Graphic, false, false);
        FollowWrittenSoftware(P, Graphic);
        // A JPEG states a resolution by a JFIF header or EXIF with a unit;
        // an aspect alone or nothing is no resolution.
        const bool JfifStated = P.JfifDensityUnit == 1 || P.JfifDensityUnit == 2;
        const bool ExifStated = P.ExifHasData && (P.ExifResolutionUnit == 2 || P.ExifResolutionUnit == 3) &&
                                P.ExifXResolution > 0 && P.ExifYResolution > 0;
        if (P.FileType == fcJpeg && !JfifStated && !ExifStated)
            P.DpiUnstated = true;
    } else {
        P.DpiUnstated = true;
    }
    if (DpiX > 0 && DpiY > 0) {
        P.SetDpiX(DpiX);
        P.SetDpiY(DpiY);
    }
    const bool Alpha = Graphic.PixelFormat() == pf32bit && Graphic.AlphaFormat() != afIgnored;
    if (Alpha && Graphic.AlphaFormat() == afPremultiplied) {
        TBitmap Straight;
        Straight.Assign(Graphic);
        Straight.SetAlphaFormat(afDefined);
        IO.PxBitmap()->CopyFromTBitmap(Straight);
    } else if (Graphic.PixelFormat() == pf32bit && !Alpha) {
        TBitmap Opaque;
        Opaque.Assign(Graphic);
        Opaque.SetPixelFormat(pf24bit);
        IO.PxBitmap()->CopyFromTBitmap(Opaque);
    } else {
        IO.PxBitmap()->CopyFromTBitmap(Graphic);
    }
    const TPxPixelFormat F = IO.PxBitmap()->PixelFormat();
    P.SamplesPerPixel = F == px1g || F == px8p ? 1 : 3;
    P.BitsPerSample = F == px1g ? 1 : 8;
    P.PngCompression = Compression;
    P.PngInterlaced = false;
    P.PngFilter = 5; // libpng's choice per row
    TWideFileStream Stream(Target, 0xFFFF); // the caller's temporary file, written as the rows go
    IO.WriteFormatStream(fcPng, Stream);
    return !IO.Aborting;
}

bool SavePng(const TBitmap &Graphic, const QString &Target, int Option, const QString &SourceFile, int DpiX,
             int DpiY)
{
    return WritePng(Graphic, Target, Option >= 1 ? std::min(Option, 9) : 7, SourceFile, DpiX, DpiY);
}

// The copy of the bitmap at the BMP depth; the caller's bitmap stays as it is.
// The resolution a picture written from SourceFile states (FollowWrittenResolution);
// false when the source states none.
bool SourceResolution(const TBitmap &Graphic, const QString &SourceFile, int &DpiX, int &DpiY)
{
    try {
        TPixKitIO IO;
        if (!ReadSourceParams(IO, SourceFile) || IO.Params().DpiUnstated || IO.Params().DpiX <= 0 ||
            IO.Params().DpiY <= 0)
            return false;
        FollowWrittenResolution(IO.Params(), Graphic);
        DpiX = IO.Params().DpiX;
        DpiY = IO.Params().DpiY;
        return DpiX > 0 && DpiY > 0;
    } catch (...) {
        return false;
    }
}

// A bitmap file's pixels per metre across and down, in its info header.
bool StateBmpResolution(const QString &FileName, int DpiX, int DpiY)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadWrite) || F.read(2) != "BM" || F.size() < 46 || !F.seek(38))
        return false;
    QByteArray B;
    Put32(B, std::lround(DpiX * 39.3700787));
    Put32(B, std::lround(DpiY * 39.3700787));
    return F.write(B) == B.size() && F.flush();
}

// BitDepth 0 to 4 as SavePictureFile's, else 24 bits (32 with alpha); the
// resolution stated when given.
bool SaveBmp(const TBitmap &Graphic, const QString &Target, int BitDepth, int DpiX, int DpiY)
{
    // A picture with alpha at the depth of its own keeps it in 32 bits.
    bool Ok = false;
    if ((BitDepth < 0 || BitDepth > 4) && Graphic.PixelFormat() == pf32bit && Graphic.AlphaFormat() != afIgnored) {
        Ok = WriteWithAlpha(Graphic, Target, 0);
    } else {
        TBitmap Copy;
        Copy.Assign(Graphic);
        static const TPixelFormat Formats[] = {pf1bit, pf4bit, pf4bit, pf8bit, pf16bit};
        Copy.SetPixelFormat(BitDepth >= 0 && BitDepth <= 4 ? Formats[BitDepth] : pf24bit);
        Ok = WriteGraphicStream(Copy, Target);
    }
    return Ok && (DpiX <= 0 || DpiY <= 0 || StateBmpResolution(Target, DpiX, DpiY));
}

} // namespace

void SetSaveMessageHandler(TSaveMessageHandler Handler)
{
    std::lock_guard<std::mutex> Lock(MessageLock);
    MessageHandler = std::move(Handler);
}

void SetSaveQuestionHandler(TSaveQuestionHandler Handler)
{
    std::lock_guard<std::mutex> Lock(MessageLock);
    QuestionHandler = std::move(Handler);
}

void SetJpegTurnQuestionHandler(TJpegTurnQuestionHandler Handler)
{
    std::lock_guard<std::mutex> Lock(MessageLock);
    JpegTurnQuestionHandler = std::move(Handler);
}

QString JpegEdgeTurnQuestion(const QString &FileName, int Width, int Height, int TrimmedWidth, int TrimmedHeight)
{
    return QString::fromUtf8("这张JPEG图片的宽度或高度不是完整的编码块，无法不损失地旋转：") + FileName +
           QStringLiteral("\r\n\r\n") +
           QString::fromUtf8("裁去边缘：裁去边上不完整的块，其余像素无损旋转，旋转后为 %1x%2").arg(TrimmedWidth).arg(TrimmedHeight) +
           QStringLiteral("\r\n") +
           QString::fromUtf8("重新压缩：保留全部像素（%1x%2），重新压缩，画质略有损失").arg(Width).arg(Height) +
           QStringLiteral("\r\n") + QString::fromUtf8("取消：不旋转");
}

QString ReadOnlyOverwriteQuestion(const QString &FileName)
{
    return QString::fromUtf8("该图片文件是只读的，请确定是否仍要改写？") + QStringLiteral("\r\n\r\n") + FileName;
}

bool SaveGraphicToFile(TGraphic &Graphic, const QString &FileName)
{
    TSafeTarget Target(FileName);
    if (!Target.Ready())
        throw ERangeError(QStringLiteral("Cannot create file %1").arg(FileName));
    return WriteGraphicStream(Graphic, Target.Name()) && Target.Commit();
}

QString LastSaveNote()
{
    return SaveNote;
}

QString LastSaveFailure()
{
    return SaveFailure;
}

QString TargetFolderFailure(const QString &FileName)
{
    return QFileInfo(QFileInfo(FileName).absolutePath()).isDir()
               ? QString::fromUtf8("无法在目标文件夹中写入文件，请检查文件夹的写入权限")
               : QString::fromUtf8("目标文件夹不存在");
}

bool SaveTypeWritable(const QString &FileName)
{
    switch (FileTypeCodeOf(FileName)) {
    case 1: case 2: case 3: case 4: case 24: case 25:
        return true; // written here
    case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 26:
        // Written by the image library, which chooses its writer by the extension.
        return TPixKitIO::WritesExtension(WideExtractFileExt(WideExtractFileName(FileName)).toLower());
    default:
        return false;
    }
}

QStringList WritableSaveExtensions()
{
    QStringList List;
    for (const QString &Ext : KnownFileTypeExtensions())
        if (SaveTypeWritable(QStringLiteral("a") + Ext))
            List << Ext;
    return List;
}

bool NamesPictureType(const QString &FileName)
{
    const QString Ext = WideExtractFileExt(WideExtractFileName(FileName)).toLower();
    if (Ext.size() <= 1)
        return false;
    // Flash movies and archives are the program's types, not pictures.
    const int Code = FileTypeCodeOf(FileName);
    if (Code != 0 && Code != 28 && Code != 29)
        return true;
    static const QStringList Others{".webp", ".heic", ".heif", ".avif", ".jxl", ".svg", ".svgz", ".exr",
                                    ".hdr",  ".xcf",  ".mng",  ".jng",  ".apng", ".dng", ".jpf"};
    return Others.contains(Ext);
}

QString UnwritableTypeRefusal(const QString &FileName)
{
    const QString Ext = WideExtractFileExt(WideExtractFileName(FileName)).toLower();
    if (!NamesPictureType(FileName) || SaveTypeWritable(FileName))
        return QString();
    return QString::fromUtf8("不能保存为%1格式的图片，请改用可以保存的类型：%2")
        .arg(Ext, WritableSaveExtensions().join(QLatin1Char(' ')));
}

bool SaveTypeKeepsAlpha(const QString &FileName)
{
    const int Code = FileTypeCodeOf(FileName);
    return Code == 1 || Code == 2 || Code == 4 || Code == 5 || Code == 7 || Code == 11 || Code == 26;
}

bool SaveTypeKeepsDeepSamples(const QString &FileName)
{
    const int Code = FileTypeCodeOf(FileName);
    return Code == 4 || Code == 7 || Code == 9 || Code == 11;
}

QString IncompletePartSavedText(const QString &Written)
{
    return QString::fromUtf8("原图文件不完整，已保存其中能读出的部分：%1").arg(Written);
}

QString RewriteRefusal(const TBitmap &Picture, const TLoadFacts &Facts, const QString &Target, bool LossesAsked)
{
    // Frames first: a window that turns a cut picture on screen still refuses
    // to write one frame of several, and says it in these words.
    if (Facts.FrameCount > 1)
        return QString::fromUtf8("多帧图片（%1 帧），改写后只剩一帧").arg(Facts.FrameCount);
    if (Facts.Incomplete)
        return QString::fromUtf8("图片文件不完整");
    if (Facts.TooBig)
        return PictureTooBigText(Facts.FullWidth, Facts.FullHeight);
    if (Facts.Reduced)
        return QString::fromUtf8("只读入了缩小的图片（原图 %1x%2）").arg(Facts.FullWidth).arg(Facts.FullHeight);
    const QString Clear = QString::fromUtf8("图片有透明部分，改写后会失去透明");
    if (Facts.Transparent() && !SaveTypeKeepsAlpha(Target))
        return Clear;
    if (LossesAsked)
        return QString();
    const bool HoldsAlpha = Picture.PixelFormat() == pf32bit && Picture.AlphaFormat() != afIgnored;
    if (Facts.Transparent() && !HoldsAlpha)
        return Clear;
    if (Facts.DeepSamples())
        return QString::fromUtf8("原图每个颜色通道为%1位，改写后只剩8位").arg(Facts.BitsPerSample);
    return QString();
}

namespace {

int WriteSourcePicture(const QString &Source, const QString &Target, int Kind, int Option, const TFileStamp *Over,
                       bool OptionChosen, bool Whole, bool KeepMetadata);
int StoredSampleSourceCode(int Format);
bool StoredSampleTarget(int Code);
int LoadStoredSamples(std::unique_ptr<TPixKitIO> &IO, const QString &Source, const QString &Target, bool Keep);
bool WritePixels(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile, int BitDepth,
                 int DpiX, int DpiY, bool PixelsTurned, const TFileStamp *Read);

// What a TSourceSampleScope keeps on its thread: the answers of
// SourceSamplesTurn by picture, and Source's stored samples once loaded.
struct TSampleScope {
    QString Source;
    TFileStamp Stamp;
    struct TAnswer {
        const TBitmap *Picture;
        int W, H;
        int Kind;
    };
    std::vector<TAnswer> Answers;
    bool StoredTried = false;
    int StoredCode = 0;
    std::unique_ptr<TPixKitIO> Stored;
    TSampleScope *Outer = nullptr;
};
thread_local TSampleScope *SampleScope = nullptr;

// The scope that keeps what is learned of Source; null without one. A file
// changed meanwhile is learned again.
TSampleScope *ScopeOf(const QString &Source)
{
    TSampleScope *Scope = SampleScope;
    if (!Scope || Scope->Source != Source)
        return nullptr;
    const TFileStamp Now = TFileStamp::Of(Source);
    if (!(Now == Scope->Stamp)) {
        Scope->Stamp = Now;
        Scope->Answers.clear();
        Scope->StoredTried = false;
        Scope->StoredCode = 0;
        Scope->Stored.reset();
    }
    return Scope;
}

// The type code of a picture file by its content as the loader routes it: 3
// JPEG, 4 PNG, 7 TIFF, 9 PNM; 0 any other.
int SourceContentCode(const QString &Source)
{
    if (LoadRouteCode(Source) == 3)
        return FileTypeCodeOf(Source) == 3 ? 3 : 0;
    try {
        TWideFileStream F(Source, fmOpenRead | fmShareDenyWrite);
        return StoredSampleSourceCode(FindStreamFormat(F));
    } catch (...) {
        return 0;
    }
}

bool QuarterKind(int Kind)
{
    return Kind == 1 || Kind == 3 || Kind == 6 || Kind == 7;
}

// The point of an SW x SH picture that a turn by Kind (0 to 7 as
// ComposeTurnKinds) brings to (x, y).
inline void TurnedSourcePoint(int Kind, int x, int y, int SW, int SH, int &sx, int &sy)
{
    switch (Kind) {
    case 1: sx = SW - 1 - y, sy = x; break;
    case 2: sx = SW - 1 - x, sy = SH - 1 - y; break;
    case 3: sx = y, sy = SH - 1 - x; break;
    case 4: sx = SW - 1 - x, sy = y; break;
    case 5: sx = x, sy = SH - 1 - y; break;
    case 6: sx = SW - 1 - y, sy = SH - 1 - x; break;
    case 7: sx = y, sy = x; break;
    default: sx = x, sy = y; break;
    }
}

// Graphic is Loaded turned by Kind, looked at every Step-th row and column.
bool IsTurnedPicture(const TBitmap &Loaded, const TBitmap &Graphic, int Kind, int Step)
{
    const int W = Graphic.Width(), H = Graphic.Height(), SW = Loaded.Width(), SH = Loaded.Height();
    if ((QuarterKind(Kind) ? SH : SW) != W || (QuarterKind(Kind) ? SW : SH) != H)
        return false;
    const size_t Bpp = Graphic.PixelFormat() == pf32bit ? 4 : 3;
    if (Kind == 0 && Step == 1) {
        for (int y = 0; y < H; ++y)
            if (std::memcmp(Loaded.ScanLine(y), Graphic.ScanLine(y), size_t(W) * Bpp) != 0)
                return false;
        return true;
    }
    for (int y = 0; y < H; y += Step) {
        const uint8_t *g = Graphic.ScanLine(y);
        for (int x = 0; x < W; x += Step) {
            int sx = 0, sy = 0;
            TurnedSourcePoint(Kind, x, y, SW, SH, sx, sy);
            if (std::memcmp(g + size_t(x) * Bpp, Loaded.ScanLine(sy) + size_t(sx) * Bpp, Bpp) != 0)
                return false;
        }
    }
    return true;
}

// Graphic's size may be the picture of SourceFile (Code by content) as a load
// gives it, turned at most: the header's size, or a TIFF's stretched by its
// unequal resolutions. A cheap look that spares an edited picture of another
// size the load.
bool SizeMayBeSource(const TBitmap &Graphic, const QString &SourceFile, int Code)
{
    int W = 0, H = 0, SW = 0, SH = 0;
    if (Code == 3 || Code == 4) {
        if (!ReadHeaderSize(SourceFile, W, H))
            return true;
        SW = W, SH = H;
    } else {
        try {
            TPixKitIO IO;
            IO.ReadParamsFromFile(SourceFile);
            const TIOParamsVals &P = IO.Params();
            if (P.FileType == 0 || P.Width <= 0 || P.Height <= 0)
                return true;
            W = P.Width, H = P.Height;
            if (P.DpiUnstated || !PxAdjustedDpiSize(W, H, P.DpiX, P.DpiY, SW, SH))
                SW = W, SH = H;
        } catch (...) {
            return true;
        }
    }
    const int GW = Graphic.Width(), GH = Graphic.Height();
    auto Fits = [GW, GH](int A, int B) { return (GW == A && GH == B) || (GW == B && GH == A); };
    return Fits(W, H) || Fits(SW, SH);
}

// The turn kind (0 none, 1 to 7 as ComposeTurnKinds) by which Graphic is the
// whole picture of SourceFile (one frame, not cut short) as the program loads
// it for editing, when Target is a type the file's own samples can be written
// as (see WriteSourcePicture), or is SourceFile itself; -1 otherwise (an
// edited picture among them).
int SourceSamplesTurn(const TBitmap &Graphic, const QString &SourceFile, const QString &Target)
{
    if (SourceFile.isEmpty() || Graphic.Empty() ||
        (Graphic.PixelFormat() != pf24bit && Graphic.PixelFormat() != pf32bit) || !QFileInfo(SourceFile).isFile())
        return -1;
    const int SourceCode = SourceContentCode(SourceFile);
    const int TargetCode = FileTypeCodeOf(Target);
    const bool Itself = QFileInfo::exists(Target) && IsSameFile(SourceFile, Target);
    if (!Itself && (SourceCode == 0 || (SourceCode == 3 && TargetCode != 3) || !SaveTypeWritable(Target)))
        return -1;
    if (!SizeMayBeSource(Graphic, SourceFile, SourceCode))
        return -1;
    TSampleScope *Scope = ScopeOf(SourceFile);
    if (Scope)
        for (const TSampleScope::TAnswer &A : Scope->Answers)
            if (A.Picture == &Graphic && A.W == Graphic.Width() && A.H == Graphic.Height())
                return A.Kind;
    int Found = -1;
    TBitmap Loaded;
    int Frame = 0, Frames = 0;
    if (LoadPictureFrameKeepAlpha(Loaded, SourceFile, Frame, Frames, 1) &&
        Loaded.PixelFormat() == Graphic.PixelFormat() && !Loaded.LoadFacts.Incomplete &&
        Loaded.LoadFacts.FrameCount <= 1) {
        // A sparse look first rules out the kinds the picture is not.
        const int Step = std::max(1, std::min(Graphic.Width(), Graphic.Height()) / 16);
        for (int Kind = 0; Kind <= 7 && Found < 0; ++Kind)
            if (IsTurnedPicture(Loaded, Graphic, Kind, Step) && IsTurnedPicture(Loaded, Graphic, Kind, 1))
                Found = Kind;
    }
    if (Scope)
        Scope->Answers.push_back({&Graphic, Graphic.Width(), Graphic.Height(), Found});
    return Found;
}

// Said on the program's main thread; a save on a worker (the batch's) leaves
// it to LastSaveNote and the log, a box for each file being no way to say it.
void SaySaveNote(const QString &FileName)
{
    if (SaveNote.isEmpty())
        return;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ShowSaveMessage(SaveNote);
    else
        qWarning().noquote() << FileName << SaveNote;
}

// A failed write said as the disk tells it: full, or not taking the file; in
// the words of every other write of the saver.
void NoteWriteError(const QString &FileName)
{
    const int Error = errno;
    if (Error == ENOSPC || Error == EDQUOT || Error == EFBIG || Error == EIO || Error == EROFS) {
        SaveFailure = WriteFailureText(VolumeRefusal(QFile::encodeName(FileName), Error));
    } else {
        // A writer that met a full disk without saying so.
        const QStorageInfo Disk(QFileInfo(FileName).absolutePath());
        if (Disk.isValid() && Disk.bytesAvailable() >= 0 && Disk.bytesAvailable() < 1024 * 1024)
            SaveFailure = WriteFailureText(ENOSPC);
    }
}

bool SavePicture(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile, int BitDepth,
                 int DpiX, int DpiY, bool PixelsTurned, const TFileStamp *Read, TSourceMetadata Metadata)
{
    const bool KeepMetadata = Metadata == TSourceMetadata::Kept;
    SaveFailure.clear();
    SaveNote.clear();
    ForgetReadOnlyAnswer();
    if (!SaveTypeWritable(FileName)) {
        SaveFailure = QString::fromUtf8("不能保存为这种格式的图片");
        return false;
    }
    if (Graphic.Empty()) {
        SaveFailure = QString::fromUtf8("没有可保存的图像");
        return false;
    }
    // The source's picture unedited, turned or mirrored at most, is written
    // from the source's own samples: its bytes, its lossless turn, or its
    // samples as stored (pixel format, depth and resolution, never the
    // stretch a load gave unequal resolutions). An option other than the
    // program's own level is the user's choice.
    if (BitDepth == 5 && DpiX <= 0 && DpiY <= 0) {
        const int Kind = SourceSamplesTurn(Graphic, SourceFile, FileName);
        // The file's own picture unchanged, under its own name: nothing to
        // write, unless its metadata is to go.
        if (Kind == 0 && KeepMetadata && QFileInfo::exists(FileName) && IsSameFile(SourceFile, FileName))
            return true;
        const bool OptionChosen = Option != -1 && Option != QualityLevelToSetting(FileName, SaveQualityLevel);
        const int Stored =
            Kind >= 0 ? WriteSourcePicture(SourceFile, FileName, Kind, Option, Read, OptionChosen, true, KeepMetadata)
                      : 0;
        if (Stored != 0)
            return Stored > 0;
        SaveFailure.clear();
        SaveNote.clear();
    }
    return WritePixels(Graphic, FileName, Option, KeepMetadata ? SourceFile : QString(), BitDepth, DpiX, DpiY,
                       PixelsTurned, Read);
}

// The picture's pixels written as the type FileName's extension gives, with
// what SourceFile held that the type keeps.
bool WritePixels(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile, int BitDepth,
                 int DpiX, int DpiY, bool PixelsTurned, const TFileStamp *Read)
{
    const int Code = FileTypeCodeOf(FileName);
    if (!MakeTargetWritable(FileName))
        return false;
    TSafeTarget Target(FileName, Read);
    if (!Target.Ready()) {
        SaveFailure = TargetNotReadyText(Target, FileName);
        if (Code == 1)
            throw ERangeError(QStringLiteral("Cannot create file %1").arg(FileName));
        return false;
    }
    bool Ok = false;
    // Also the reason when a writer raises.
    SaveFailure = QString::fromUtf8("写入图片数据时出错，该图片可能太大或不能以这种格式保存");
    // A type without alpha gets the picture as the windows show it: its
    // transparent parts over white.
    TBitmap Flat;
    const bool Blend = !SaveTypeKeepsAlpha(FileName) && Graphic.PixelFormat() == pf32bit &&
                       Graphic.AlphaFormat() != afIgnored;
    if (Blend) {
        Flat.Assign(Graphic);
        BlendOverWhite(Flat);
    }
    const TBitmap &Picture = Blend ? Flat : Graphic;
    errno = 0;
    if (Code == 1) {
        int BmpDpiX = DpiX, BmpDpiY = DpiY;
        if ((BmpDpiX <= 0 || BmpDpiY <= 0) && !SourceResolution(Picture, SourceFile, BmpDpiX, BmpDpiY))
            BmpDpiX = BmpDpiY = 0;
        Ok = SaveBmp(Picture, Target.Name(), BitDepth, BmpDpiX, BmpDpiY); // a file that cannot be created raises
    } else {
        try {
            switch (Code) {
            case 2: Ok = SaveGif(Picture, Target.Name(), Option, SourceFile); break;
            case 3: Ok = SaveJpegWithExif(Picture, Target.Name(), Option, SourceFile, PixelsTurned); break;
            case 4: Ok = SavePng(Picture, Target.Name(), Option, SourceFile, DpiX, DpiY); break;
            case 24:
            case 25: Ok = WriteBytesTo(Target.Name(), DrawToMetafile(Picture, Code == 25)); break;
            default:
                Ok = SaveWithImageLibrary(Picture, Target.Name(), Code, Option, SourceFile, BitDepth, DpiX, DpiY);
            }
        } catch (...) {
            Ok = false;
        }
    }
    if (!Ok) {
        SaveNote.clear();
        NoteWriteError(FileName);
        return false;
    }
    if (!Target.Commit()) {
        SaveFailure = Target.CommitFailureText();
        SaveNote.clear();
        return false;
    }
    SaveFailure.clear();
    SaySaveNote(FileName);
    return true;
}

} // namespace

bool SaveKeepsSourceSamples(const TBitmap &Picture, const QString &SourceFile, const QString &Target)
{
    if (!SaveTypeKeepsDeepSamples(Target) || SourceSamplesTurn(Picture, SourceFile, Target) < 0)
        return false;
    // Only when the write from the stored samples takes the source: else the
    // save goes by the pixels, with 8 bits a sample. A scope keeps them for
    // the save that follows.
    std::unique_ptr<TPixKitIO> IO;
    return LoadStoredSamples(IO, SourceFile, Target, true) != 0;
}

int AddPictureTurn(int Turn, int Kind)
{
    int Quarters = Turn & 3;
    bool Mirrored = (Turn & 4) != 0;
    switch (Kind) {
    case 1: Quarters += 3; break;
    case 2: Quarters += 2; break;
    case 3: Quarters += 1; break;
    // A mirror after quarter turns q equals the mirror first, then -q; a
    // top-bottom mirror is the left-right one turned half.
    case 4: Quarters = -Quarters; Mirrored = !Mirrored; break;
    case 5: Quarters = 2 - Quarters; Mirrored = !Mirrored; break;
    default: break;
    }
    return (Quarters & 3) | (Mirrored ? 4 : 0);
}

bool HoldSourceSamplesForTurn(const QString &Source, const QString &Target)
{
    std::unique_ptr<TPixKitIO> IO;
    return LoadStoredSamples(IO, Source, Target, true) != 0;
}

int ComposeTurnKinds(const QList<int> &Kinds)
{
    int Turn = 0;
    for (const int Kind : Kinds)
        Turn = AddPictureTurn(Turn, Kind);
    static const int Plain[] = {0, 3, 2, 1}, Mirror[] = {4, 6, 5, 7};
    return ((Turn & 4) ? Mirror : Plain)[Turn & 3];
}

int SaveSourcePicture(const QString &Source, const QString &Target, int Kind, int Option, bool OptionChosen,
                      bool Whole, const TFileStamp *Read, TSourceMetadata Metadata)
{
    SaveFailure.clear();
    SaveNote.clear();
    ForgetReadOnlyAnswer();
    const int Result =
        WriteSourcePicture(Source, Target, Kind, Option, Read, OptionChosen, Whole, Metadata == TSourceMetadata::Kept);
    if (Result == 0) {
        SaveFailure.clear();
        SaveNote.clear();
    }
    return Result;
}

TSourceSampleScope::TSourceSampleScope(const QString &Source)
{
    auto *Scope = new TSampleScope;
    Scope->Source = Source;
    Scope->Stamp = TFileStamp::Of(Source);
    Scope->Outer = SampleScope;
    SampleScope = Scope;
    FOuter = Scope;
}

TSourceSampleScope::~TSourceSampleScope()
{
    auto *Scope = static_cast<TSampleScope *>(FOuter);
    SampleScope = Scope->Outer;
    delete Scope;
}

bool SavePictureFile(const TBitmap &Graphic, const QString &FileName, int Option, const QString &SourceFile,
                     int BitDepth, int DpiX, int DpiY, bool PixelsTurned, TSourceMetadata Metadata)
{
    return SavePicture(Graphic, FileName, Option, SourceFile, BitDepth, DpiX, DpiY, PixelsTurned, nullptr, Metadata);
}

bool SavePictureOver(const TBitmap &Graphic, const QString &FileName, const TFileStamp &Read, int Option,
                     const QString &SourceFile, int BitDepth, int DpiX, int DpiY, bool PixelsTurned,
                     TSourceMetadata Metadata)
{
    return SavePicture(Graphic, FileName, Option, SourceFile, BitDepth, DpiX, DpiY, PixelsTurned, &Read, Metadata);
}

bool SaveMadePicture(const TBitmap &Picture, const QString &FileName, int Option)
{
    if (!NoteMadeFile(FileName)) {
        SaveFailure = FileErrorText(ETempJournal);
        return false;
    }
    return SavePictureFile(Picture, FileName, Option, QString(), 5, 0, 0);
}

bool SavePictureAtQualityLevel(const TBitmap &Graphic, const QString &FileName, const QString &SourceFile,
                               bool PixelsTurned)
{
    return SavePictureFile(Graphic, FileName, QualityLevelToSetting(FileName, SaveQualityLevel), SourceFile, 5, 0,
                           0, PixelsTurned);
}

bool SavePictureWithSizeLimit(const TBitmap &Bitmap, const AnsiString &FileName, int Quality,
                              const AnsiString &SourceFile, int BitDepth, int DpiX, int DpiY, int LimitKB,
                              int MinQuality, bool FastResize)
{
    const QString Name = AnsiToWide(FileName);
    const QString Source = AnsiToWide(SourceFile);
    const int Code = GetFileTypeCode(FileName);
    try {
        bool Ok = SavePictureFile(Bitmap, Name, QualityToSaveOption(Code, Quality), Source, BitDepth, DpiX, DpiY);
        if (!Ok || LimitKB <= 0)
            return Ok;
        const int64_t Limit = int64_t(LimitKB) * 1024;
        int64_t Size = WideFileSize(Name);
        while (Size > Limit && MinQuality < Quality) {
            Quality = std::max(Quality - 5, MinQuality);
            if (!SavePictureFile(Bitmap, Name, QualityToSaveOption(Code, Quality), Source, BitDepth, DpiX, DpiY))
                return false;
            Size = WideFileSize(Name);
        }
        TBitmap Work, Scratch;
        Work.Assign(Bitmap);
        int W = Bitmap.Width(), H = Bitmap.Height();
        for (int Step = 0; Step < 5 && Size > Limit; ++Step) {
            const double f = std::max(1.03, std::sqrt(double(Size) / double(Limit)));
            W = std::max(1, int(std::lround(W / f)));
            H = std::max(1, int(std::lround(H / f)));
            SmoothResize(Scratch, Work, W, H, FastResize ? 0 : 11);
            if (!SavePictureFile(Scratch, Name, QualityToSaveOption(Code, Quality), Source, BitDepth, DpiX, DpiY))
                return false;
            Size = WideFileSize(Name);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool SavePictureWithAlpha(const TBitmap &Bitmap, const QString &FileName, int Option, const QString &SourceFile)
{
    SaveNote.clear();
    QFileDevice::Permissions Old = DefaultPermissions;
    const bool Existed = QFileInfo::exists(FileName);
    if (!MakeTargetWritable(FileName, &Old))
        return false;
    const int Code = FileTypeCodeOf(FileName);
    bool Ok = false;
    if ((Code == 1 || Code == 4) && !Bitmap.Empty()) {
        TSafeTarget Target(FileName);
        try {
            const int Level = Option == -1 ? 7 : Option;
            Ok = Target.Ready() &&
                 (Code == 4 ? WritePng(Bitmap, Target.Name(), Level, SourceFile, 0, 0)
                            : WriteWithAlpha(Bitmap, Target.Name(), Level)) &&
                 Target.Commit();
        } catch (...) {
            Ok = false;
        }
    }
    if (Existed && !(Old & QFileDevice::WriteOwner))
        QFile::setPermissions(FileName, Old);
    return Ok;
}

int QualityToFormatSetting(const AnsiString &FileName, int Quality)
{
    const int Code = GetFileTypeCode(FileName);
    if (Code == 3 || Code == 11)
        return Quality;
    if (Code == 4 || Code == 7)
        return QualityToSaveOption(Code, Quality);
    if (Quality <= 20)
        return 0;
    if (Quality <= 40)
        return 1;
    if (Quality <= 70)
        return 2;
    if (Quality <= 90)
        return 3;
    return 4;
}

int QualityToSaveOption(int Code, int Quality)
{
    if (Code == 4)
        return int(std::nearbyint(Quality * 9 / 100.0)); // halves to the even neighbour
    if (Code == 7) {
        if (Quality <= 20)
            return 1;
        if (Quality <= 40)
            return 2;
        if (Quality <= 70)
            return 4;
        if (Quality >= 95)
            return 0;
        return 5;
    }
    return Quality;
}

int QualityLevelToSetting(const QString &FileName, int Level)
{
    const int Code = FileTypeCodeOf(FileName);
    const bool InRange = Level >= 0 && Level <= 5;
    switch (Code) {
    case 3:
    case 11: {
        static const int Map[] = {50, 65, 75, 85, 95, 100};
        return InRange ? Map[Level] : 85;
    }
    case 4: {
        static const int Map[] = {9, 7, 6, 4, 2, 1};
        return InRange ? Map[Level] : 4;
    }
    case 7: {
        static const int Map[] = {1, 2, 4, 5, 0, 0};
        return InRange ? Map[Level] : 5;
    }
    case 1: case 2: case 5: case 6: case 9: case 10: case 24: case 25: case 26:
        return Level;
    default:
        return 85;
    }
}

namespace {

// Why a write into the folder of FileName failed, from the error it met.
QString WriteFailureText(int Error)
{
    return FileErrorText(Error);
}

// Data over FileName through the saver's temporary file, only while FileName
// is still the file Read describes (when given); false with SaveFailure set.
bool ReplaceWithData(const QString &FileName, TMemoryStream &Data, const TFileStamp *Read = nullptr)
{
    if (!MakeTargetWritable(FileName))
        return false;
    TSafeTarget Target(FileName, Read);
    if (!Target.Ready()) {
        SaveFailure = TargetNotReadyText(Target, FileName);
        return false;
    }
    std::FILE *F = std::fopen(QFile::encodeName(Target.Name()).constData(), "wb");
    if (!F) {
        SaveFailure = WriteFailureText(errno);
        return false;
    }
    const size_t n = size_t(Data.GetSize());
    errno = 0;
    bool Ok = std::fwrite(Data.Memory(), 1, n, F) == n && std::fflush(F) == 0 && ::fsync(::fileno(F)) == 0;
    const int Error = errno;
    Ok = std::fclose(F) == 0 && Ok;
    if (!Ok) {
        SaveFailure = WriteFailureText(Error ? Error : errno);
        return false;
    }
    if (!Target.Commit()) {
        SaveFailure = Target.CommitFailureText();
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString &FileName, TMemoryStream &Data)
{
    try {
        TWideFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
        Data.LoadFromStream(F);
        Data.SetPosition(0);
        return true;
    } catch (...) {
        return false;
    }
}

// The lossless transform of a turn kind (1 left, 2 half, 3 right, 4 mirror
// left-right, 5 mirror top-bottom).
int TurnKindTransform(int Kind)
{
    switch (Kind) {
    case 2: return jtRotate180;
    case 3: return jtRotate90;
    case 4: return jtMirrorH;
    case 5: return jtMirrorV;
    default: return jtRotate270;
    }
}


// The lossless turn of the JPEG in Source (read whole) as the program shows
// it: 1 done into Out, 0 not possible (a coding the transform cannot carry),
// -3 not without losing the partial edge blocks, -1 an unreadable file, -2
// scan data that stops before the picture does (it would come out whole, its
// missing rows grey). With Trim the partial edge blocks are dropped instead.
int LosslessTurnToStream(TMemoryStream &Source, int Kind, TMemoryStream &Out, bool Trim = false)
{
    TPixKitIO IO;
    IO.ReadParamsFromStream(Source);
    Source.SetPosition(0);
    if (IO.Params().FileType == 0)
        return -1;
    const TIOParamsVals &P = IO.Params();
    const int Shown = ExifLoadTurn(P);
    const int Transform = Shown ? JpegCombineOrientation(TurnKindTransform(Kind), Shown) : TurnKindTransform(Kind);
    const bool Exif = P.ExifHasData;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    if (Transform == jtNone) {
        // The turn undoes the shown orientation: the stored pixels are the
        // result, only the EXIF block changes.
        if (!Exif)
            return 0;
        if (!JpegScanIsWhole(Source))
            return -2;
        JpegRefreshExif(Source, Out, Progress);
        return Abort ? 0 : 1;
    }
    int Result = jtwFailed;
    try {
        Result = Trim ? JpegTransformTrimmed(Source, Out, Progress, Exif, Transform)
                      : JpegTransformWhole(Source, Out, Progress, Exif, Transform);
    } catch (...) {
        Result = jtwFailed;
    }
    return Result == jtwDone ? 1 : Result == jtwCut ? -2 : Result == jtwImperfect ? -3 : 0;
}

// What the user chose for a JPEG turn that would lose its partial edge
// blocks: 1 trim them (Trimmed holds the turned file), 2 code the picture
// again, 0 leave it. Asked only on the main thread with a handler; else coded
// again, as before.
int AskJpegEdgeTurn(const QString &FileName, TMemoryStream &In, int Kind, TMemoryStream &Trimmed)
{
    TJpegTurnQuestionHandler Handler;
    {
        std::lock_guard<std::mutex> Lock(MessageLock);
        Handler = JpegTurnQuestionHandler;
    }
    if (!Handler || !OnMainThread())
        return 2;
    In.SetPosition(0);
    const int Done = LosslessTurnToStream(In, Kind, Trimmed, true);
    In.SetPosition(0);
    if (Done <= 0)
        return 2;
    int W = 0, H = 0, TW = 0, TH = 0;
    try {
        TPixKitIO IO;
        IO.ReadParamsFromStream(In);
        In.SetPosition(0);
        const int Shown = ExifLoadTurn(IO.Params());
        const bool Across = (Shown == 6 || Shown == 8) != (Kind == 1 || Kind == 3);
        W = Across ? IO.Params().Height : IO.Params().Width;
        H = Across ? IO.Params().Width : IO.Params().Height;
        Trimmed.SetPosition(0);
        TPixKitIO Out;
        Out.ReadParamsFromStream(Trimmed);
        Trimmed.SetPosition(0);
        TW = Out.Params().Width;
        TH = Out.Params().Height;
    } catch (...) {
        return 2;
    }
    const int Answer = Handler(JpegEdgeTurnQuestion(FileName, W, H, TW, TH));
    return Answer == 1 || Answer == 2 ? Answer : 0;
}

// The type code of a picture whose samples load as stored (PNG, TIFF, PNM,
// JPEG 2000), by its content; 0 for any other.
int StoredSampleSourceCode(int Format)
{
    return Format == fcPng                      ? 4
           : Format == fcTiff                   ? 7
           : Format == fcPnm                    ? 9
           : Format == fcJp2 || Format == fcJ2k ? 11
                                                : 0;
}

// Targets written from the samples as stored: their writers take 1-bit,
// palette, grey and 16-bit pictures.
bool StoredSampleTarget(int Code)
{
    return Code == 4 || Code == 7 || Code == 9 || Code == 11;
}

// The picture IO holds turned by a turn kind (0 to 7 as ComposeTurnKinds),
// its alpha channel with it, sample by sample. Flips and the half turn stay in
// place; a quarter turn's picture is Holder's, attached to IO in place of the
// old one, which gives its memory back as it is turned: little more than one
// picture is held at once.
void TurnStoredSamples(TPixKitIO &IO, int Kind, std::unique_ptr<TPxBitmap> &Holder)
{
    TPxBitmap &Px = *IO.PxBitmap();
    if (Kind == 6 || Kind == 7) {
        PxFlip(Px, 0);
        Kind = Kind == 6 ? 3 : 1;
    }
    if (Kind == 4 || Kind == 5) {
        PxFlip(Px, Kind == 4 ? 0 : 1);
        return;
    }
    if (Kind == 2) {
        PxFlip(Px, 0);
        PxFlip(Px, 1);
        return;
    }
    if (Kind != 1 && Kind != 3)
        return;
    auto Out = std::make_unique<TPxBitmap>();
    PxRotateQuarterConsuming(Px, *Out, Kind == 3);
    if (Px.HasAlphaChannel()) {
        TPxBitmap Alpha;
        PxRotateQuarter(Px.AlphaChannel(), Alpha, Kind == 3);
        Out->AlphaChannel().AssignImage(Alpha);
        Out->AlphaChannel().Full = Px.AlphaChannel().Full;
    }
    IO.AttachPxBitmap(Out.get());
    Holder = std::move(Out);
}

// Samples a writer is asked for, by the pixel format it is given.
void StoredSampleDepth(TIOParamsVals &P, TPxPixelFormat F, int TargetCode)
{
    switch (F) {
    case px1g: P.SamplesPerPixel = 1, P.BitsPerSample = 1; break;
    case px8g: P.SamplesPerPixel = 1, P.BitsPerSample = 8; break;
    case px16g: P.SamplesPerPixel = 1, P.BitsPerSample = 16; break;
    case px48RGB: P.SamplesPerPixel = 3, P.BitsPerSample = 16; break;
    case pxCMYK: P.SamplesPerPixel = 4, P.BitsPerSample = 8; break;
    // A palette goes as a palette where the type has one, else as colour.
    case px8p: P.SamplesPerPixel = TargetCode == 4 || TargetCode == 7 ? 1 : 3, P.BitsPerSample = 8; break;
    default: P.SamplesPerPixel = 3, P.BitsPerSample = 8; break;
    }
}

// A turn kind as the user's turns that make it (ComposeTurnKinds): a
// left-right mirror first, then right turns.
QList<int> TurnKindSteps(int Kind)
{
    switch (Kind) {
    case 1: return {1};
    case 2: return {2};
    case 3: return {3};
    case 4: return {4};
    case 5: return {5};
    case 6: return {4, 3};
    case 7: return {4, 1};
    default: return {};
    }
}

// The turn kind that shows a picture stored with a TIFF or EXIF orientation
// (2 to 8) upright; 0 for any other.
int OrientationTurnKind(int Orientation)
{
    static const int Kinds[] = {0, 0, 4, 2, 5, 7, 3, 6, 1};
    return Orientation >= 0 && Orientation <= 8 ? Kinds[Orientation] : 0;
}

// The lossless transform of a turn kind 0 to 7 (ComposeTurnKinds).
int KindTransform(int Kind)
{
    static const int Transforms[] = {jtNone,   jtRotate270, jtRotate180,  jtRotate90,
                                     jtMirrorH, jtMirrorV,  jtTransverse, jtTranspose};
    return Kind >= 0 && Kind <= 7 ? Transforms[Kind] : jtNone;
}

// The JPEG strips or tiles of the TIFF Source joined into one datastream and
// turned by Kind (0 to 7, after the turn its load gave it by its orientation
// tag when Oriented), every coefficient kept: null when the sizes do not allow
// it (partial edge blocks on a mirrored side, pieces that do not join) or the
// result is a layout TIFF does not hold.
std::shared_ptr<const std::vector<uint8_t>> TiffJpegTurned(const QString &Source, int Kind, bool Oriented)
{
    TMemoryStream Joined, Out;
    int Photometric = 0, Orientation = 1;
    try {
        TWideFileStream In(Source, fmOpenRead | fmShareDenyWrite);
        if (!TiffJpegAsOneStream(In, Joined, Photometric, Orientation))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    QList<int> Steps = TurnKindSteps(Oriented ? OrientationTurnKind(Orientation) : 0);
    Steps << TurnKindSteps(Kind);
    const int Whole = ComposeTurnKinds(Steps);
    Joined.SetPosition(0);
    TStream *Result = &Joined;
    if (Whole != 0) {
        std::atomic<bool> Abort{false};
        TCodecProgress Progress;
        Progress.Aborting = &Abort;
        int Done = jtwFailed;
        try {
            Done = JpegTransformWhole(Joined, Out, Progress, false, KindTransform(Whole));
        } catch (...) {
            Done = jtwFailed;
        }
        if (Done != jtwDone)
            return nullptr;
        Result = &Out;
    }
    Result->SetPosition(0);
    TJpegLayout L;
    // TIFF's chroma is never subsampled more finely across than down.
    if (!JpegReadLayout(*Result, nullptr, L) || (L.Components != 1 && L.Components != 3) ||
        (Photometric == 6 && L.VSamp > L.HSamp))
        return nullptr;
    auto Bytes = std::make_shared<std::vector<uint8_t>>(size_t(Result->GetSize()));
    Result->SetPosition(0);
    if (Result->Read(Bytes->data(), int64_t(Bytes->size())) != int64_t(Bytes->size()))
        return nullptr;
    return Bytes;
}

QString TiffLayoutChangedText()
{
    return QString::fromUtf8("原图按分块或分平面的方式存储，改写后的图片按条带、交错的方式存储，像素不变。");
}

QString TiffJpegReencodedText(int Quality)
{
    return QString::fromUtf8("这张JPEG压缩的TIFF图片的尺寸不能无损旋转，已按原图的压缩质量（%1）重新压缩。").arg(Quality);
}

// Source's samples as stored, for a write as Target: its type code with IO
// holding them, or 0 when the write from them does not take it (see below).
// Within a TSourceSampleScope they are loaded once: Keep leaves them there
// for the save that follows (IO stays empty); without Keep they are handed
// over.
int LoadStoredSamples(std::unique_ptr<TPixKitIO> &IO, const QString &Source, const QString &Target, bool Keep)
{
    if (!SaveTypeWritable(Target))
        return 0;
    TSampleScope *Scope = ScopeOf(Source);
    if (Scope && Scope->StoredTried && (Scope->Stored || Scope->StoredCode == 0)) {
        if (!Keep && Scope->Stored)
            IO = std::move(Scope->Stored);
        if (!Keep)
            Scope->StoredTried = false;
        return Scope->StoredCode;
    }
    auto Loaded = std::make_unique<TPixKitIO>();
    int SourceCode = 0;
    try {
        // Read from the file as the decoder goes, never held whole beside it.
        TWideFileStream In(Source, fmOpenRead | fmShareDenyWrite);
        SourceCode = StoredSampleSourceCode(FindStreamFormat(In));
        if (SourceCode != 0) {
            In.SetPosition(0);
            TIOParamsVals &P = Loaded->Params();
            P.NativePixelFormat = true;
            P.SetImageIndexAll(0);
            Loaded->LoadFromStream(In);
        }
    } catch (...) {
        SourceCode = 0;
    }
    if (SourceCode != 0) {
        const TIOParamsVals &P = Loaded->Params();
        TPxBitmap &Px = *Loaded->PxBitmap();
        const TPxPixelFormat F = Px.PixelFormat();
        const int TargetCode = FileTypeCodeOf(Target);
        // A 16-bit alpha channel goes where its writer keeps it (PNG, TIFF of
        // colour); elsewhere the pixel path writes or refuses the picture.
        const bool DeepAlpha = Px.HasAlphaChannel() && Px.AlphaChannel().PixelFormat() == px16g;
        if (Loaded->Aborting || Px.IsEmpty() || P.DataIncomplete || P.ImageCount > 1 ||
            (P.BitsPerSample > 8 && F != px16g && F != px48RGB) ||
            (SourceCode == 4 && !Px.HasAlphaChannel() && PngHasTransparency(Source) &&
             !(F == px8p && !P.PngPaletteAlpha.empty() && TargetCode == 4)) ||
            (DeepAlpha && TargetCode != 4 && !(TargetCode == 7 && F == px48RGB)) ||
            (Px.HasAlphaChannel() && !StoredSampleTarget(TargetCode)))
            SourceCode = 0;
    }
    if (SourceCode == 0)
        Loaded.reset();
    if (Scope && Keep) {
        Scope->StoredTried = true;
        Scope->StoredCode = SourceCode;
        Scope->Stored = std::move(Loaded);
    } else {
        IO = std::move(Loaded);
    }
    return SourceCode;
}

// The picture of Source written as Target from its samples as stored: its
// pixel format (1-bit, palette, grey, 16 bits), its resolution (swapped by a
// quarter turn) and, into its own type, its compression; turned by Kind
// first (0 none, to 7 as ComposeTurnKinds). 1 written, -1 failed
// (SaveFailure says why), 0 not taken: a source of another type, of several
// frames, cut short or too big, or holding what its samples as stored would
// lose (the transparency of a palette, 16 bits with alpha), which the pixel
// path writes or refuses.
// A source's metadata left out of what is written: EXIF, XMP, IPTC, comments
// and texts. The samples, their form and resolution stay.
void DropSourceMetadata(TIOParamsVals &P)
{
    P.ClearExif();
    P.XmpInfo.clear();
    P.IptcInfo.Clear();
    P.GifComments.Clear();
    P.PnmComments.Clear();
    P.PngTextKeys.Clear();
    P.PngTextValues.Clear();
    P.PngTextForms.clear();
    P.TiffDocumentName.clear();
    P.TiffImageDescription.clear();
    P.TiffPageName.clear();
}

int WriteStoredSamples(const QString &Source, const QString &Target, int Kind, int Option, const TFileStamp *Over,
                       bool *Reencoded = nullptr, bool KeepMetadata = true)
{
    std::unique_ptr<TPxBitmap> Turned; // outlives the IO it is attached to
    std::unique_ptr<TPixKitIO> Held;
    const int SourceCode = LoadStoredSamples(Held, Source, Target, false);
    if (SourceCode == 0 || !Held)
        return 0;
    TPixKitIO &IO = *Held;
    const int TargetCode = FileTypeCodeOf(Target);
    TIOParamsVals &P = IO.Params();
    if (!KeepMetadata)
        DropSourceMetadata(P);
    const TPxPixelFormat F = IO.PxBitmap()->PixelFormat();
    // A portable bitmap is bilevel and a grey map grey by its name: other
    // samples go by the pixel path, which makes them so.
    const QString Suffix = QFileInfo(Target).suffix().toLower();
    if (TargetCode == 9 && ((Suffix == QLatin1String("pbm") && F != px1g) ||
                            (Suffix == QLatin1String("pgm") && F != px8g && F != px16g)))
        return 0;
    const bool SameType = SourceCode == TargetCode;
    const int StoredW = IO.PxBitmap()->Width(), StoredH = IO.PxBitmap()->Height();
    TurnStoredSamples(IO, Kind, Turned);
    TPxBitmap &Px = *IO.PxBitmap();
    if (!StoredSampleTarget(TargetCode)) {
        // Another type's writer takes the samples as the screen converts
        // them, at their own size (never the stretch a load gives unequal
        // resolutions): a bitmap keeps 1 bit or a palette.
        TBitmap Picture;
        Px.CopyToTBitmap(Picture);
        // Without the source's metadata its resolution is stated here, turned with the samples.
        int DpiX = 0, DpiY = 0;
        if (!KeepMetadata && !P.DpiUnstated && P.DpiX > 0 && P.DpiY > 0) {
            DpiX = QuarterKind(Kind) ? P.DpiY : P.DpiX;
            DpiY = QuarterKind(Kind) ? P.DpiX : P.DpiY;
        }
        Held.reset();
        Turned.reset();
        if (Picture.Empty())
            return 0;
        const TPixelFormat Form = Picture.PixelFormat();
        const int Depth = TargetCode != 1 ? 5 : Form == pf1bit ? 0 : Form == pf8bit ? 3 : 5;
        return WritePixels(Picture, Target, Option, KeepMetadata ? Source : QString(), Depth, DpiX, DpiY, Kind != 0,
                           Over)
                   ? 1
                   : -1;
    }
    if (QuarterKind(Kind) && !P.DpiUnstated && P.DpiX != P.DpiY) {
        const int DpiX = P.DpiX, DpiY = P.DpiY;
        const double ExifX = P.ExifXResolution, ExifY = P.ExifYResolution;
        const uint32_t PpmX = P.PngPpmX, PpmY = P.PngPpmY;
        P.SetDpiX(DpiY);
        P.SetDpiY(DpiX);
        P.ExifXResolution = ExifY;
        P.ExifYResolution = ExifX;
        P.PngPpmX = PpmY;
        P.PngPpmY = PpmX;
    }
    if (TargetCode != 9) {
        MainTagsAsExif(P);
        NoteMakerNoteLeftOut(P, TargetCode);
    }
    P.Width = StoredW;
    P.Height = StoredH;
    FollowWrittenOrientation(P, Px.Width(), Px.Height(), false, true);
    P.Width = Px.Width();
    P.Height = Px.Height();
    if (P.ExifHasData) {
        TBitmap Shown;
        if (P.ExifThumbnail() && !P.ExifThumbnail()->IsEmpty())
            Px.CopyToTBitmap(Shown);
        FollowWrittenSoftware(P, Shown);
    }
    // Grey with alpha goes into another type as colour with alpha, which
    // its writers keep.
    if (!SameType && Px.HasAlphaChannel() && (F == px8g || F == px16g)) {
        Px.AlphaChannel().SetPixelFormat(px8g);
        Px.SetPixelFormat(px24RGB);
    }
    // Into its own type the picture keeps the samples it was read with
    // (a 4-bit palette stays one, grey with alpha stays so); into another
    // it is written as it is held.
    if (!SameType)
        StoredSampleDepth(P, Px.PixelFormat(), TargetCode);
    if (TargetCode == 4) {
        P.PngCompression = Option >= 1 ? std::min(Option, 9) : 7;
        P.PngFilter = 5;
    } else if (TargetCode == 7 && !SameType) {
        if (Option >= 0 && Option <= 5)
            P.TiffCompression = uint8_t(Option);
        else
            P.TiffCompression = Option == 6 ? 8 : 5;
    } else if (TargetCode == 11) {
        // Into its own type, with no rate chosen, the samples stay as read.
        const bool Chosen = Option >= 0 && Option != QualityLevelToSetting(Target, SaveQualityLevel);
        P.J2kRate = SameType && !Chosen ? 1.0 : Option >= 0 ? Option / 100.0 : 0.85;
    }
    // The writer stores little-endian strips of interleaved samples: a TIFF
    // in tiles or planes changes that form, said (a JPEG one's coding is
    // said below); its byte order, which no reader shows, goes to the log.
    if (SameType && TargetCode == 7 && P.TiffCompression != 7 && (P.TiffTiled || P.TiffPlanarConf == 2))
        SaveNote = TiffLayoutChangedText();
    else if (SameType && TargetCode == 7 && !P.TiffByteOrder)
        qInfo().noquote() << Target << "big-endian TIFF written little-endian";
    // A JPEG-compressed TIFF keeps its coefficients where the turn allows;
    // otherwise it is coded again at its own quality and subsampling, and said.
    if (SameType && TargetCode == 7 && P.TiffCompression == 7) {
        P.TiffJpegStrip = TiffJpegTurned(Source, Kind, P.TiffAutoOrient);
        if (!P.TiffJpegStrip) {
            SaveNote = SaveNote.isEmpty() ? TiffJpegReencodedText(P.TiffJpegQuality)
                                          : SaveNote + QStringLiteral("\n") + TiffJpegReencodedText(P.TiffJpegQuality);
            if (Reencoded)
                *Reencoded = true;
        }
    }
    if (!MakeTargetWritable(Target))
        return -1;
    TSafeTarget Written(Target, Over);
    if (!Written.Ready()) {
        SaveFailure = TargetNotReadyText(Written, Target);
        return -1;
    }
    SaveFailure = QString::fromUtf8("写入图片数据时出错，该图片可能太大或不能以这种格式保存");
    errno = 0;
    bool Ok = false;
    try {
        if (TargetCode == 4 || TargetCode == 7) {
            // Straight into the temporary file: the codecs' file writer would
            // hold the whole file in memory beside the picture first.
            TFileStream Out(Written.Name(), fmCreate);
            IO.SaveToStream(Out, TargetCode == 4 ? fcPng : fcTiff);
            Ok = !IO.Aborting && ::fsync(Out.Handle()) == 0;
        } else {
            IO.SaveToFile(Written.Name());
            Ok = !IO.Aborting;
        }
    } catch (...) {
        Ok = false;
    }
    if (!Ok) {
        SaveNote.clear();
        NoteWriteError(Target);
        return -1;
    }
    if (!Written.Commit()) {
        SaveFailure = Written.CommitFailureText();
        SaveNote.clear();
        return -1;
    }
    SaveFailure.clear();
    SaySaveNote(Target);
    return 1;
}

int WriteSourcePicture(const QString &Source, const QString &Target, int Kind, int Option, const TFileStamp *Over,
                       bool OptionChosen, bool Whole, bool KeepMetadata)
{
    if (Source.isEmpty() || Kind < 0 || Kind > 7 || !Whole || !QFileInfo(Source).isFile() ||
        !SaveTypeWritable(Target))
        return 0;
    const int SourceCode = SourceContentCode(Source);
    const int TargetCode = FileTypeCodeOf(Target);
    if (SourceCode == 0)
        return 0;
    if (Kind == 0 && SourceCode == TargetCode && KeepMetadata) {
        // Nothing changed: under its own name nothing is written, under
        // another it is the file's bytes.
        if (QFileInfo::exists(Target) && IsSameFile(Source, Target))
            return 1;
        if (!OptionChosen) {
            if (!MakeTargetWritable(Target))
                return -1;
            QString Why;
            if (CopyFileAs(Source, Target, &Why))
                return 1;
            SaveFailure = Why;
            return -1;
        }
    }
    if (SourceCode == 3) {
        // A JPEG turned into a JPEG loses nothing where the transform keeps
        // every pixel; else, or with a quality chosen or its markers to go,
        // its pixels are encoded.
        if (TargetCode != 3 || OptionChosen || Kind < 1 || Kind > 5 || !KeepMetadata)
            return 0;
        TMemoryStream In, Out;
        if (!ReadWholeFile(Source, In))
            return 0;
        const int Lossless = LosslessTurnToStream(In, Kind, Out);
        if (Lossless == -3) {
            TMemoryStream Trimmed;
            switch (AskJpegEdgeTurn(Source, In, Kind, Trimmed)) {
            case 1: return ReplaceWithData(Target, Trimmed, Over) ? 1 : -1;
            case 2: return 0;
            default: SaveFailure.clear(); return -1; // the user's answer, said by no failure box
            }
        }
        if (Lossless <= 0)
            return 0;
        return ReplaceWithData(Target, Out, Over) ? 1 : -1;
    }
    return WriteStoredSamples(Source, Target, Kind, Option, Over, nullptr, KeepMetadata);
}

} // namespace

void TurnBitmapByKind(TBitmap &Bitmap, int Kind)
{
    // A picture with alpha turns with it.
    const bool Alpha = Bitmap.PixelFormat() == pf32bit;
    switch (Kind) {
    case 2: Alpha ? Rotate180Bitmap32(Bitmap) : Rotate180Bitmap(Bitmap); break;
    case 3: Alpha ? RotateRightBitmap32(Bitmap) : RotateRightBitmap(Bitmap); break;
    case 4: Alpha ? MirrorBitmap32(Bitmap) : MirrorBitmap(Bitmap); break;
    case 5: Alpha ? FlipBitmap32(Bitmap) : FlipBitmap(Bitmap); break;
    default: Alpha ? RotateLeftBitmap32(Bitmap) : RotateLeftBitmap(Bitmap); break;
    }
}

bool TurnPictureFile(const QString &Source, const QString &Target, int Kind, bool *Reencoded, bool OverSource)
{
    SaveFailure.clear();
    SaveNote.clear();
    ForgetReadOnlyAnswer();
    if (Reencoded)
        *Reencoded = false;
    if (!QFileInfo(Source).isFile()) {
        SaveFailure = QString::fromUtf8("找不到图片文件");
        return false;
    }
    // Turned in place, the file is replaced only while it is the one read here.
    const bool Same = QFileInfo(Source).canonicalFilePath() == QFileInfo(Target).canonicalFilePath();
    const bool InPlace = Same || OverSource;
    const TFileStamp Read = TFileStamp::Of(Source);
    const TFileStamp *Over = Same ? &Read : nullptr;
    // A JPEG by its bytes, whatever its name.
    const bool JpegSource = LoadRouteCode(Source) == 3 && FileTypeCodeOf(Source) == 3;
    if (JpegSource && FileTypeCodeOf(Target) == 3) {
        TMemoryStream In, Out;
        if (!ReadWholeFile(Source, In)) {
            SaveFailure = QString::fromUtf8("无法读取图片文件");
            return false;
        }
        const int Lossless = LosslessTurnToStream(In, Kind, Out);
        if (Lossless == -2) {
            SaveFailure = QString::fromUtf8("图片文件不完整");
            return false;
        }
        if (Lossless > 0)
            return ReplaceWithData(Target, Out, Over);
        if (Lossless == -3) {
            TMemoryStream Trimmed;
            const int Answer = AskJpegEdgeTurn(Source, In, Kind, Trimmed);
            if (Answer == 1)
                return ReplaceWithData(Target, Trimmed, Over);
            if (Answer == 0)
                return false; // the user's answer, said by no failure box
        }
        // Not turned losslessly: the pixel path below says why it cannot either.
    }
    // A PNG, TIFF or PNM: its samples as stored, turned.
    const int Option = FileTypeCodeOf(Target) == 3 && FileTypeCodeOf(Source) == 3
                           ? GetJpegQuality(Source)
                           : QualityLevelToSetting(Target, SaveQualityLevel);
    SaveNote.clear();
    const int Stored = WriteStoredSamples(Source, Target, Kind, Option, Over, Reencoded);
    if (Stored != 0)
        return Stored > 0;
    // The pixel path: the picture as shown, with its transparency, turned,
    // saved with the source's metadata and (for a JPEG) its quality.
    TBitmap Picture;
    int Frame = 0, Frames = 0;
    if (!LoadPictureFrameKeepAlpha(Picture, Source, Frame, Frames, 1)) {
        SaveFailure = PictureLoadFailureText(Picture.LoadFacts);
        return false;
    }
    // Nothing is written as the file that holds less than it; another file
    // is written as its type can hold the picture.
    SaveFailure = RewriteRefusal(Picture, Picture.LoadFacts, Target, !InPlace);
    if (!SaveFailure.isEmpty())
        return false;
    if (Picture.PixelFormat() != pf32bit)
        Picture.SetPixelFormat(pf24bit);
    TurnBitmapByKind(Picture, Kind);
    if (!(Over ? SavePictureOver(Picture, Target, *Over, Option, Source, 5, 0, 0, true)
               : SavePictureFile(Picture, Target, Option, Source, 5, 0, 0, true)))
        return false;
    if (Reencoded)
        *Reencoded = true;
    return true;
}

bool JpegLosslessTransformInPlace(const QString &FileName, int Transform, bool ToGrey, bool UseExifOrientation,
                                  const QRect &CropRect, int CopyMarkers)
{
    SaveFailure.clear();
    const TFileStamp Read = TFileStamp::Of(FileName);
    TMemoryStream Out;
    if (!JpegLosslessTransformToStream(FileName, Out, Transform, UseExifOrientation, CropRect, CopyMarkers, ToGrey)) {
        SaveFailure = QString::fromUtf8("无法读取图片文件");
        return false;
    }
    return ReplaceWithData(FileName, Out, &Read);
}

bool RemoveJpegExif(const QString &FileName)
{
    SaveFailure.clear();
    const TFileStamp Read = TFileStamp::Of(FileName);
    TMemoryStream In, Out;
    if (!ReadWholeFile(FileName, In)) {
        SaveFailure = QString::fromUtf8("无法读取图片文件");
        return false;
    }
    TPixKitIO IO;
    IO.ReadParamsFromStream(In);
    In.SetPosition(0);
    if (IO.Params().FileType != fcJpeg) {
        SaveFailure = IO.Params().FileType == 0 ? QString::fromUtf8("无法读取图片文件")
                                                : QString::fromUtf8("不是JPEG图片");
        return false;
    }
    // The picture shows as before: the orientation by which the program
    // turns it stays, alone.
    const int Shown = ExifLoadTurn(IO.Params());
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    bool Ok = false;
    try {
        Ok = JpegReplaceExifBlock(In, Out, Shown ? ExifOrientationBlock(Shown, IO.Params()) : std::vector<uint8_t>(), Progress);
    } catch (...) {
        Ok = false;
    }
    if (!Ok) {
        SaveFailure = QString::fromUtf8("图片文件已损坏，无法改写");
        return false;
    }
    return ReplaceWithData(FileName, Out, &Read);
}
