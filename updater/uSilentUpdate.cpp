#include "updater/uSilentUpdate.h"

#include "core/mhQuickIni.h"
#include "core/uZyDateTimeLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/net/NetTransfer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/files/CommitSaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

QString Field(const QStringList &Fields, int Index)
{
    return Index < Fields.size() ? Fields[Index] : QString();
}

bool IsProgramName(const QString &FileName)
{
    const QString Suffix = QFileInfo(FileName).suffix().toLower();
    return Suffix.isEmpty() || Suffix == QLatin1String("exe");
}

} // namespace

QStringList SplitListLine(const QString &Line)
{
    TWideStringList List;
    List.SetCommaText(Line.trimmed());
    QStringList Fields;
    for (int I = 0; I < List.Count(); ++I)
        Fields << List[I];
    return Fields;
}

bool ReplaceOwnExe(const TVerifiedFile &NewCopy, const QString &ProgramFile)
{
    if (!PutVerifiedCopy(NewCopy.File, ProgramFile, NewCopy.Hash,
                         QFile::permissions(ProgramFile) | QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner))
        return false;
    QFile::remove(NewCopy.File);
    return true;
}

TSilentUpdate::TSilentUpdate(const QString &ProgramFolder_, int Kind, const QString &OfferedVersion_,
                             const TUpdateLogin &Login_, const TUpdateSettings &Settings_)
    : ProgramFolder(ProgramFolder_), OfferedVersion(OfferedVersion_.trimmed()), Login(Login_), Settings(Settings_)
{
    if (!ProgramFolder.endsWith(QLatin1Char('/')))
        ProgramFolder += QLatin1Char('/');
    DownloadFolder = ProgramFolder + QStringLiteral("tmp/");
    RemoteFolder = Kind == 3 ? QStringLiteral("update/") : Kind == 5 ? QStringLiteral("updateww/")
                                                                     : QStringLiteral("updateview/");
}

void TSilentUpdate::Nap(int Ms)
{
    if (Sleep)
        Sleep(Ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

void TSilentUpdate::ReadStatus()
{
    TmhQuickIni Ini(StatusFile());
    Status = ((Ini.ReadInteger("Main", "Status", 0) % 4) + 4) % 4;
}

void TSilentUpdate::WriteStatus()
{
    QDir().mkpath(DownloadFolder);
    TmhQuickIni Ini(StatusFile());
    Ini.WriteString("Main", "Ver", WideToAnsi(OfferedVersion));
    Ini.WriteInteger("Main", "Status", Status);
}

bool TSilentUpdate::Fetch(const QString &RemotePath, const QString &LocalFile)
{
    QString Url = Settings.Host + QLatin1Char('/') + RemoteFolder;
    for (const QString &Step : RemotePath.split(QLatin1Char('/')))
        Url += QString::fromLatin1(QUrl::toPercentEncoding(Step)) + QLatin1Char('/');
    Url.chop(1);
    if (!IsUpdateAddressAllowed(Url))
        return false;
    QDir().mkpath(QFileInfo(LocalFile).absolutePath());
    QSaveFile Out(LocalFile);
    if (!Out.open(QIODevice::WriteOnly))
        return false;
    TNetTransfer Transfer;
    Transfer.Url = Url;
    Transfer.UserName = Login.User;
    Transfer.Password = Login.Password;
    Transfer.Abort = &Stop;
    Transfer.ConnectTimeoutMs = 30000;
    Transfer.IdleTimeoutMs = 60000;
    Transfer.OnData = [&Out](const char *Data, size_t Size, int64_t) {
        return Out.write(Data, qint64(Size)) == qint64(Size);
    };
    if (!NetFetch(Transfer).Ok) {
        Out.cancelWriting();
        return false;
    }
    return CommitSaveFile(Out);
}

bool TSilentUpdate::LoadVerifiedList(QList<QStringList> &Lines) const
{
    Lines.clear();
    QFile List(DownloadFolder + QStringLiteral("FileList.txt"));
    QFile Signature(DownloadFolder + QStringLiteral("FileList.txt.sig"));
    if (!List.open(QIODevice::ReadOnly) || !Signature.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Text = List.readAll();
    if (!VerifyUpdateSignature(Text, Signature.readAll(), Settings.PublicKey))
        return false;
    QList<QStringList> Result;
    for (const QByteArray &Raw : Text.split('\n')) {
        const QString Line = AnsiToWide(Raw.trimmed().toStdString());
        if (Line.isEmpty()) {
            Result << QStringList();
            continue;
        }
        const QStringList Fields = SplitListLine(Line);
        if (Fields.size() < 7 || !IsConfinedPath(Fields[0]) || !IsSha256Text(Fields[6]))
            return false;
        const int Destination = StrToIntDef(Fields[5], 1);
        if (Destination == 2 || Destination == 3)
            return false;
        Result << Fields;
    }
    while (!Result.isEmpty() && Result.last().isEmpty())
        Result.removeLast();
    Lines = Result;
    return true;
}

QString TSilentUpdate::TargetOf(const QStringList &Fields) const
{
    return ProgramFolder + Fields[0];
}

int TSilentUpdate::RunSilentUpdate()
{
    int Result = NothingToDo;
    InstalledVersion = AnsiToWide(GetFileVersionText(WideToAnsiPath(ProgramFolder + MainFileName)));
    ReadStatus();
    if (CheckPoint())
        return Result;

    const int Order = CompareVersionText(WideToAnsi(OfferedVersion), WideToAnsi(InstalledVersion));
    if (Order < 0)
        return Result;
    if (Order == 0) {
        if (Status == StatusFetched && QFile::exists(DownloadFolder + QStringLiteral("FileList.txt"))) {
            InstallDownloadedFiles();
            return Done;
        }
        if (Status == StatusFetched)
            Status = StatusStart;
        else if (Status == StatusInstalled)
            return Result;
    } else {
        Status = StatusStart;
    }

    // The download.
    if (CheckPoint())
        return Result;
    Result = TryLater;
    QDir().mkpath(DownloadFolder);
    const QString ListFile = DownloadFolder + QStringLiteral("FileList.txt");
    QList<QStringList> Lines;
    bool Complete = false;
    QFile::remove(ListFile);
    QFile::remove(ListFile + QStringLiteral(".sig"));
    if (!CheckPoint() && Fetch(QStringLiteral("FileList.txt"), ListFile) &&
        Fetch(QStringLiteral("FileList.txt.sig"), ListFile + QStringLiteral(".sig")) && !CheckPoint() &&
        LoadVerifiedList(Lines) && !Lines.isEmpty()) {
        Status = StatusFetching;
        Complete = true;
        for (const QStringList &Fields : Lines) {
            if (Fields.isEmpty())
                continue;
            if (CheckPoint() || !DownloadListedFile(Fields)) {
                Complete = false;
                break;
            }
        }
        if (Complete) {
            Status = StatusFetched;
            Result = Done;
        }
    }
    WriteStatus();
    if (Complete && !CheckPoint())
        InstallDownloadedFiles();
    return Result;
}

bool TSilentUpdate::NeedsDownload(const QString &Path, const QStringList &Fields) const
{
    const QString Version = Field(Fields, 1);
    if (Version.isEmpty() &&
        Field(Fields, 3) != FormatDateTime(QStringLiteral("yyyy-m-d h:n"), GetFileDateTime(Path)))
        return true;
    if (!Version.isEmpty() && CompareVersionText(WideToAnsi(Version), GetFileVersionText(WideToAnsiPath(Path))) == 1)
        return true;
    return GetFileSize64(Path) != StrToInt64Def(Field(Fields, 2), -2);
}

bool TSilentUpdate::DownloadListedFile(const QStringList &Fields)
{
    if (Fields.size() < 7)
        return false;
    const QString Local = DownloadFolder + Fields[0];
    const QByteArray Hash = Fields[6].toLower().toLatin1();
    // The local copy must also be the listed one byte for byte.
    const bool LocalNeeds = NeedsDownload(Local, Fields) || FileSha256(Local) != Hash;
    if (!(NeedsDownload(TargetOf(Fields), Fields) && LocalNeeds))
        return true;
    if (!Fetch(Fields[0], Local))
        return false;
    if (GetFileSize64(Local) != StrToInt64Def(Fields[2], -2) || FileSha256(Local) != Hash) {
        QFile::remove(Local);
        return false;
    }
    SetFileDateTime(Local, StrToDateTimeYMD(Fields[3]));
    return true;
}

bool TSilentUpdate::CopyIfNewer(const QString &Source, const QString &Target, const QString &Version, int64_t Size,
                                const QString &Hash)
{
    if (QFileInfo(Target).fileName().compare(OwnFileName, Qt::CaseInsensitive) == 0)
        return true;
    if (!Version.isEmpty() && QFile::exists(Target) &&
        CompareVersionText(WideToAnsi(Version), GetFileVersionText(WideToAnsiPath(Target))) != 1 &&
        GetFileSize64(Target) == Size)
        return true;
    // Only the listed bytes are put in place; the target is replaced whole.
    return PutVerifiedCopy(Source, Target, Hash.toLatin1(),
                           QFile::permissions(Source) | QFile::ReadOwner | QFile::WriteOwner);
}

bool TSilentUpdate::CloseMainProgram()
{
    if (!MainWindowExists || !MainWindowExists())
        return false;
    if (StopBox)
        StopBox(QStringLiteral("Ovix需要更新，即将关闭当前运行的Ovix，请保存需要保存的内容！"));
    if (PostToMainWindow) {
        PostToMainWindow(WM_BRINGTOFRONT);
        PostToMainWindow(WM_REMOTEEXIT);
    }
    for (int Wait = 0; Wait < 20 && MainWindowExists(); ++Wait) {
        Nap(300);
        if (CheckPoint())
            return true;
    }
    if (MainWindowExists()) {
        if (StopBox)
            StopBox(QStringLiteral("无法正常关闭正在运行的Ovix，即将强制关闭！"));
        if (KillByName)
            KillByName(MainFileName);
    }
    return true;
}

void TSilentUpdate::InstallDownloadedFiles()
{
    const bool MainWasRunning = CloseMainProgram();
    OwnExePending = false;
    if (CheckPoint())
        return;
    QList<QStringList> Lines;
    if (!LoadVerifiedList(Lines))
        return;
    // Each file is checked again right before it runs: later lines may wait a
    // minute for the main program, and the files stay where others may write.
    QList<TVerifiedFile> RunAlways, RunIfMain;
    for (const QStringList &Fields : Lines) {
        if (CheckPoint() || Fields.size() < 7)
            return;
        const QString Source = DownloadFolder + Fields[0];
        const int Run = StrToIntDef(Fields[4], 0);
        const QByteArray Hash = Fields[6].toLower().toLatin1();
        if (StrToIntDef(Fields[5], 1) == 4) {
            // Stays in tmp/: checked again now (an install may resume a
            // later day); a file that is not the listed one is dropped.
            if (FileSha256(Source) != Hash) {
                QFile::remove(Source);
                continue;
            }
            if (Run == 1)
                RunAlways << TVerifiedFile{Source, Hash};
            else if (Run == 2)
                RunIfMain << TVerifiedFile{Source, Hash};
            continue;
        }
        const QString Target = TargetOf(Fields);
        QDir().mkpath(QFileInfo(Target).absolutePath());
        if (QFile::exists(Source)) {
            const QString Name = QFileInfo(Fields[0]).fileName();
            const int64_t Size = StrToInt64Def(Fields[2], -2);
            bool Copied = false;
            if (Name.compare(MainFileName, Qt::CaseInsensitive) == 0) {
                for (int Try = 0; Try < 600 && !Copied; ++Try) {
                    Copied = CopyIfNewer(Source, Target, Fields[1], Size, Fields[6]);
                    if (!Copied) {
                        if (CheckPoint())
                            return;
                        Nap(100);
                    }
                }
                if (KillByName)
                    KillByName(Name);
                Nap(100);
                Copied = CopyIfNewer(Source, Target, Fields[1], Size, Fields[6]);
            } else if (IsProgramName(Name)) {
                if (KillByName)
                    KillByName(Name);
                Nap(100);
                if (Name.compare(OwnFileName, Qt::CaseInsensitive) == 0) {
                    // Put in place after this program has ended; only the listed bytes.
                    Copied = FileSha256(Source) == Hash;
                    OwnExePending = Copied;
                    OwnExeHash = Hash;
                } else {
                    Copied = CopyIfNewer(Source, Target, Fields[1], Size, Fields[6]);
                }
            } else {
                Copied = CopyIfNewer(Source, Target, Fields[1], Size, Fields[6]);
            }
            if (!Copied)
                return;
        }
        // Never this program's old copy (its new one waits for the end).
        const bool Own = QFileInfo(Fields[0]).fileName().compare(OwnFileName, Qt::CaseInsensitive) == 0;
        if (Run == 1 && !Own)
            RunAlways << TVerifiedFile{Target, Hash};
        else if (Run == 2 && !Own)
            RunIfMain << TVerifiedFile{Target, Hash};
        if (CheckPoint())
            return;
    }
    Status = StatusInstalled;
    WriteStatus();
    if (ShowSuccess)
        ShowSuccess(OfferedVersion);
    for (const TVerifiedFile &Entry : RunAlways) {
        if (CheckPoint())
            return;
        OpenVerified(Entry, Open);
    }
    if (CheckPoint())
        return;
    if (MainWasRunning)
        for (const TVerifiedFile &Entry : RunIfMain)
            OpenVerified(Entry, Open);
    ClearTmpFolder(DownloadFolder);
}

void TSilentUpdate::ClearTmpFolder(const QString &Folder)
{
    QDir Dir(Folder);
    for (const QFileInfo &Entry : Dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString Name = Entry.fileName();
        if (Name.toLower() == QLatin1String("downstatus.ini"))
            continue;
        if (OwnExePending && QDir::cleanPath(Folder) == QDir::cleanPath(DownloadFolder) && Name == OwnFileName)
            continue;
        QFile::remove(Entry.filePath());
    }
    for (const QFileInfo &Sub : Dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!Sub.isSymLink()) {
            ClearTmpFolder(Sub.filePath() + QLatin1Char('/'));
        } else {
            QFile::remove(Sub.filePath());
        }
    Dir.rmdir(Dir.absolutePath());
}
