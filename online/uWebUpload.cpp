#include "online/uWebUpload.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyBaseLib.h"
#include "core/uZyWideLib.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyFileType.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImage.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "online/uAlbumService.h"
#include "online/uWebAlbumInfo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

QString UpFolder()
{
    return WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WorkFolder))) + QStringLiteral("up/");
}

QString FailedText(const QString &Name, const QString &Reason)
{
    return QStringLiteral("保存图片 ") + Name + QStringLiteral(" 到服务器失败！\r\n\r\n错误原因：") + Reason;
}

} // namespace

int UploadWidthLimit(int Given)
{
    if (Given > 0)
        return Given;
    const int User = UserInfo().MaxWidth;
    return User > 0 ? User : 2048;
}

bool JpegFitsLimits(const QString &FileName, int MaxW)
{
    int Width = 0, Height = 0;
    if (!IjlGetJpegSize(FileName, Width, Height))
        return false;
    return Width <= MaxW && int64_t(Height) <= int64_t(MaxW) * 5;
}

bool PreparePictureForUpload(const QString &Source, QString &Dest, int MaxW, bool HighQuality, bool *CutShort)
{
    const QString Folder = UpFolder();
    QDir().mkpath(Folder);
    Dest = Folder + WideChangeFileExt(WideExtractFileName(Source), QStringLiteral(".jpg"));
    const int MaxH = MaxW * 5;
    TBitmap Bitmap;
    int Frame = 0, Frames = 0, Width = 0, Height = 0;
    // A file that ends early would go up grey where data is missing.
    if (!LoadThumbnailPicture(Bitmap, Source, MaxW, MaxH, Frame, Frames, Width, Height))
        return false;
    if (Bitmap.LoadFacts.Incomplete) {
        if (CutShort)
            *CutShort = true;
        return false;
    }
    if (Bitmap.Width() > MaxW || Bitmap.Height() > MaxH) {
        int W = 0, H = 0;
        if (FitPictureSizeDown(Bitmap, MaxW, MaxH, W, H))
            ResizeGraphic(Bitmap, W, H, 0);
    }
    int Quality = QualityLevelToSetting(Source, SaveQualityLevel.load());
    Quality = std::max(Quality, HighQuality ? 90 : 85);
    Bitmap.SetPixelFormat(pf24bit);
    if (HighQuality)
        return IjlSaveBitmapToJpeg(Bitmap, Dest, Quality, true);
    return SavePictureFile(Bitmap, Dest, Quality, Source, 5, 0, 0);
}

QString ChooseUploadFile(const QString &Source, int MaxW, bool Queued, bool *CutShort)
{
    bool Cut = false;
    if (!CutShort)
        CutShort = &Cut;
    *CutShort = false;
    const int Type = GetFileTypeCode(WideToAnsi(WideExtractFileName(Source)));
    if (Type == 2 || Type == 4)
        return Source;
    QString Dest;
    if (Type == 3 && IsFourChannelJpeg(Source) && PreparePictureForUpload(Source, Dest, MaxW, false, CutShort))
        return Dest;
    if (Type == 3 && JpegFitsLimits(Source, MaxW)) {
        if (Queued) {
            if (WideExtractFileExt(Source).toLower() != QLatin1String(".tbi"))
                return Source;
            return PreparePictureForUpload(Source, Dest, MaxW, true, CutShort) ? Dest : QString();
        }
        // Sent re-encoded only when that makes it smaller.
        if (PreparePictureForUpload(Source, Dest, MaxW, false, CutShort) && QFileInfo(Dest).size() < QFileInfo(Source).size())
            return Dest;
        return *CutShort ? QString() : Source;
    }
    return PreparePictureForUpload(Source, Dest, MaxW, Queued, CutShort) ? Dest : QString();
}

bool UploadPictureNow(TZyNet &Net, const QString &UserID, const QString &Pass, bool ShowErrors,
                      const QString &FileName, QString &Result, const QString &MaxW, const QString &AlbumID)
{
    const int Width = UploadWidthLimit(StrToIntDef(MaxW, 2048));
    const QString Name = WideExtractFileName(FileName);
    auto Fail = [&](const QString &Text) {
        Result = Text;
        if (ShowErrors)
            PostNotice(Text);
        return false;
    };
    bool CutShort = false;
    const QString Send = ChooseUploadFile(FileName, Width, false, &CutShort);
    if (Send.isEmpty())
        return Fail((CutShort ? QStringLiteral("图片文件不完整：") : QStringLiteral("无法打开该图片：")) + FileName);
    const QString Reply = NetUpload(Net, UploadUrl(), UploadFields(UserID, Pass, AlbumID, QString(), true), Send);
    if (Reply.isEmpty())
        return Fail(QStringLiteral("上传时出现异常：") + FileName);
    if (Reply.startsWith(QLatin1Char('1'))) {
        Result = Reply.mid(1);
        return true;
    }
    if (Reply == QLatin1String("-4"))
        return Fail(QStringLiteral("上传失败：可用相册空间不足！"));
    return Fail(FailedText(Name, Reply));
}

bool UploadQueuedPicture(TZyNet &Net, bool &SpaceLeft, int &FailCount, const QString &CurUser,
                         const QString &CurPass, const QString &AlbumID, const QString &PicID, const QString &MaxW,
                         const QString &FileName, int TryCount)
{
    const int Width = UploadWidthLimit(StrToIntDef(MaxW, 0));
    const QString Name = WideExtractFileName(FileName);
    bool CutShort = false;
    const QString Send = ChooseUploadFile(FileName, Width, true, &CutShort);
    if (Send.isEmpty())
        return ReportOnLastTry((CutShort ? QStringLiteral("图片文件不完整，未上传：")
                                                 : QStringLiteral("上传时不能打开并转换图片尺寸："))
                                   + Name,
                               TryCount);
    const QString Reply =
        NetUpload(Net, UploadUrl(), UploadFields(CurUser, CurPass, AlbumID, PicID, false), Send);
    if (Reply.isEmpty())
        return ReportOnLastTry(FailedText(Name, QStringLiteral("访问服务器失败！")), TryCount);
    if (Reply.startsWith(QLatin1Char('1'))) {
        // The cache copy keeps the stored picture's time, so it stays valid.
        const QString Cache = WideAddTrailingBackslash(AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)));
        if (Cache.size() > 1 && FileName.startsWith(Cache))
            SetFileDateTime(FileName, StrToDateTimeYMD(Reply.mid(1)));
        return true;
    }
    ++FailCount;
    if (Reply == QLatin1String("-4")) {
        if (SpaceLeft) {
            SpaceLeft = false;
            PostNotice(QStringLiteral("可用相册空间不足！"));
        }
    } else {
        PostNotice(FailedText(Name, Reply));
    }
    return true;
}

void DownloadAlbumToFolder(TZyNet &Net, const QString &ViewID, const QString &AlbumID, const QString &Dir,
                           const std::function<bool()> &Stop)
{
    const QString Target = WideAddTrailingBackslash(Dir);
    QStringList Lines = NetGetText(Net, PictureListUrl(ViewID, AlbumID)).split(QLatin1Char('\n'));
    if (Lines.size() < 2)
        return;
    const QString Prefix = Lines[0].trimmed();
    for (int I = 1; I < Lines.size(); ++I) {
        if (Stop && Stop())
            break;
        const TCommaFields Item(Lines[I].trimmed());
        if (Item.Count() < 3)
            continue;
        const QString Address = Prefix + Item.Value(QStringLiteral("u"));
        const QString Time = Item.Value(QStringLiteral("t"));
        const QString Cache = WebAlbumCacheName(ViewID, AlbumID, Item.Value(QStringLiteral("pid")), Address);
        if (!CacheFileIsCurrent(Cache, Time)) {
            QDir().mkpath(QFileInfo(Cache).absolutePath());
            if (!DownloadInsideFolder(Net, Address, AnsiToWide(FolderText(FolderData.WebAlbumCacheFolder)), Cache, true))
                continue;
            SetFileDateTime(Cache, StrToDateTimeYMD(Time));
        }
        if (QFileInfo(Cache).isFile()) {
            QDir().mkpath(Target);
            // The copy keeps the picture's time; an earlier copy is replaced only by a whole one.
            TStringList One;
            One.Add(WideToAnsiPath(Cache));
            ShellCopyFiles(One, Target, false, true);
        }
    }
}

TThrUploadWebAlbumInfo::TThrUploadWebAlbumInfo() : TPortalWorker(UploadQueue, -1) {}

TThrUploadWebAlbumInfo::~TThrUploadWebAlbumInfo()
{
    Stop();
}

void TThrUploadWebAlbumInfo::RunCommand(int Type, const TCommaFields &F)
{
    auto V = [&F](const char *Key) { return F.Value(QLatin1String(Key)); };
    switch (Type) {
    case 21:
        if (!SpaceLeft && StrToIntDef(V("PicID"), 0) < 1) {
            // No new pictures once the album space ran out in this wake-up: a failed upload.
            ++Queue.FailCount;
            break;
        }
        Queue.Success = UploadQueuedPicture(Net, SpaceLeft, Queue.FailCount, V("CurUser"), V("CurPass"),
                                            V("AlbumID"), V("PicID"), V("MaxW"), V("File"), Queue.TryCount);
        break;
    case 22: {
        const QString Url = V("URL");
        const int Num = F.Int(QStringLiteral("Num"), 0);
        const int Failed = std::min(Queue.FailCount, std::max(Num, 0));
        Queue.FailCount = 0;
        PostToPortalHost([Url, Num, Failed](TPortalWorkerHost &Host) {
            const QString Shown = Host.AlbumWindowAddress();
            const bool Refresh = !Url.isEmpty() && !Shown.isEmpty() && Shown.toLower() == Url.toLower();
            if (Refresh)
                Host.RefreshAlbumPage();
            // Failures are always reported; a page refreshed needs no other report.
            if (Failed > 0)
                Host.Notice(
                    QStringLiteral("完成 %1 张图片的上传：成功-%2，失败-%3").arg(Num).arg(Num - Failed).arg(Failed));
            else if (Num > 0 && !Refresh)
                Host.Notice(QStringLiteral("完成 %1 张图片的上传！").arg(Num));
        });
        break;
    }
    case 23:
        DownloadAlbumToFolder(Net, V("ViewID"), V("AlbumID"), V("Dir"), [this] { return Terminated(); });
        break;
    default:
        break;
    }
}

void TThrUploadWebAlbumInfo::AfterCommands()
{
    bool Exists = false;
    {
        std::lock_guard<std::mutex> Guard(AlbumInfoQueue.Lock);
        Exists = bool(AlbumInfoQueue.Commands);
    }
    if (Exists)
        QueueLoadUserInfo();
}
