#include "online/uMaterialDownload.h"

#include "core/uZyFileLib.h"
#include "core/uZyBaseLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyNet.h"
#include "core/uZyWideLib.h"
#include "core/uZyZipLib.h"
#include "core/ui/uUpdownInfo.h"
#include "core/ui/uZyMsgBox.h"
#include "online/uAlbumService.h"
#include "online/uServiceConfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

bool IsServiceOnline()
{
    const QString Base = WithoutTrailingSlash(OnlineSettings().MessageAddress);
    if (Base.isEmpty())
        return false;
    TZyNet Net;
    Net.SetTimeouts(15000);
    return NetGetText(Net, Base + QStringLiteral("/new/Online.htm")).trimmed() == QStringLiteral("1");
}

QString OnlineMaterialFolder()
{
    const QString Folder =
        AnsiToWide(AddTrailingBackslash(FolderText(FolderData.ProgramFolder))) + QStringLiteral("PluginOnline");
    return Folder;
}

bool ProgramVersionAtLeast(const QString &ProgramVersion, const QString &MinVersion)
{
    return CompareVersionText(WideToAnsi(ProgramVersion), WideToAnsi(MinVersion)) >= 0;
}

bool DownloadOnlineMaterial(const QString &Caption, int ClassId, int ItemId, QString &LocalFile, int CenterY,
                            int CenterX, const QString &MinVersion, const QString &PublishTime, const QString &Ext)
{
    LocalFile.clear();
    // Without a minimum the item needs "3.54", the store's dot-less way of
    // writing 3.5.4; compared field by field that is 3.5.4.
    const bool NoMinimum = MinVersion.trimmed().isEmpty();
    const QString Needed = NoMinimum ? QStringLiteral("3.54") : MinVersion.trimmed();
    if (!ProgramVersionAtLeast(AnsiToWide(GetAppVersionText()), NoMinimum ? QStringLiteral("3.5.4") : Needed)) {
        ShowInfoBox(QStringLiteral("该插件需要安装%1以上版本，请升级Ovix后再使用！").arg(Needed));
        return false;
    }
    // Ext comes from the store page: a plain extension only, never a path.
    const QString Extension = Ext.trimmed();
    if (Extension.contains(QLatin1Char('/')) || Extension.contains(QLatin1Char('\\')) ||
        Extension.contains(QStringLiteral(".."))) {
        ShowInfoBox(QStringLiteral("插件下载失败，请以后重试！"));
        return false;
    }
    QDateTime Published = QDateTime::fromString(QString(PublishTime).replace(QStringLiteral("%20"), QStringLiteral(" ")).trimmed(),
                                                QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    const int Group = ClassId / 1000000;
    const QString Base = WithoutTrailingSlash(OnlineSettings().PluginAddress);
    const QString Url = QStringLiteral("%1/PluginOnline/%2/%3/%4%5").arg(Base).arg(Group).arg(ClassId).arg(ItemId).arg(Extension);
    QString Path = QStringLiteral("%1/%2/%3/%4%5").arg(OnlineMaterialFolder()).arg(Group).arg(ClassId).arg(ItemId).arg(Extension);
    if (PathInsideFolder(OnlineMaterialFolder(), Path).isEmpty()) {
        ShowInfoBox(QStringLiteral("插件下载失败，请以后重试！"));
        return false;
    }

    const QFileInfo Cached(Path);
    const bool Fresh = Cached.exists() && Published.isValid() &&
                       std::llabs(Cached.lastModified().secsTo(Published)) <= 60;
    if (!Fresh) {
        if (!RequireOnlineService(TOnlineService::osStore))
            return false;
        QDir().mkpath(Cached.absolutePath());
        const int Result = RunDownloadDialog(Url, Path, 0, CenterY, CenterX,
                                             QStringLiteral("正在下载") + Caption + QStringLiteral("插件"));
        if (Result == 2)
            return false;
        if (Result != 1) {
            ShowInfoBox(QStringLiteral("插件下载失败，请以后重试！"));
            return false;
        }
        if (Published.isValid()) {
            QFile File(Path);
            if (File.open(QIODevice::ReadWrite))
                File.setFileTime(Published, QFileDevice::FileModificationTime);
        }
    }

    if (Extension.compare(QStringLiteral(".zip"), Qt::CaseInsensitive) == 0) {
        const QString Folder = Cached.absolutePath();
        TStringList Names;
        const int Count = UnzipFile(WideToAnsiPath(Path), WideToAnsiPath(Folder), AnsiString(), Names);
        QString First;
        for (int I = 0; I < Names.Count() && First.isEmpty(); ++I) {
            const QString Name = AnsiToWide(Names[I]);
            if (!Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')))
                First = Name;
        }
        if (Count <= 0 || First.isEmpty()) {
            const QString Missing = ArchiveLibraryMissing();
            ShowInfoBox(!Missing.isEmpty() ? Missing : QStringLiteral("插件错误，请联系Ovix客服人员！"));
            return false;
        }
        Path = Folder + QLatin1Char('/') + First;
    }
    LocalFile = Path;
    return true;
}
