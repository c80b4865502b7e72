#include "core/uZyZipLib.h"

#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "platform/rtl/SysUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <ctime>

TZyZip *ArchiveAccess = nullptr;

int GetArchiveKind(const AnsiString &FileName)
{
    const AnsiString Lower = LowerCase(FileName);
    auto EndsWith = [&Lower](const char *Ext) { return Lower.size() >= 4 && Lower.compare(Lower.size() - 4, 4, Ext) == 0; };
    return EndsWith(".zip") ? 1 : EndsWith(".rar") ? 2 : 0;
}

uint32_t DateTimeToDosStamp(int64_t UnixTime)
{
    const time_t T = time_t(UnixTime);
    tm Local{};
    if (!localtime_r(&T, &Local) || Local.tm_year < 80)
        return 0;
    return uint32_t(Local.tm_year - 80) << 25 | uint32_t(Local.tm_mon + 1) << 21 | uint32_t(Local.tm_mday) << 16 |
           uint32_t(Local.tm_hour) << 11 | uint32_t(Local.tm_min) << 5 | uint32_t(Local.tm_sec / 2);
}

bool IsSameFileStamp(const QString &FileName, uint32_t DosDateTime, int64_t Size)
{
    const QFileInfo Info(FileName);
    return Size >= 0 && Info.isFile() && Info.size() == Size &&
           DateTimeToDosStamp(Info.lastModified().toSecsSinceEpoch()) == DosDateTime;
}

QString ArchiveEntryAnsiName(const QString &Name)
{
    if (WideFitsAnsi(Name))
        return Name;
    QStringList Steps = Name.split(QLatin1Char('/'));
    for (QString &Step : Steps) {
        if (WideFitsAnsi(Step))
            continue;
        const QByteArray Hash = QCryptographicHash::hash(Step.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        QString Plain;
        for (const QChar C : Step)
            Plain += WideFitsAnsi(QString(C)) ? C : QLatin1Char('_');
        const qsizetype Dot = Plain.lastIndexOf(QLatin1Char('.'));
        const qsizetype At = Dot > 0 ? Dot : Plain.size();
        Step = Plain.left(At) + QLatin1Char('~') + QString::fromLatin1(Hash) + Plain.mid(At);
    }
    return Steps.join(QLatin1Char('/'));
}

bool ReadListedArchiveEntry(const QString &Archive, const QString &Listed, QByteArray &Data, int64_t MaxBytes)
{
    if (ReadArchiveEntry(Archive, Listed, Data, MaxBytes))
        return true;
    QString Stored;
    ListArchive(Archive, [&](const TArchiveItem &Item) {
        if (Item.Name != Listed && ArchiveEntryAnsiName(Item.Name) == Listed)
            Stored = Item.Name;
        return Stored.isEmpty();
    });
    return !Stored.isEmpty() && ReadArchiveEntry(Archive, Stored, Data, MaxBytes);
}

TZyZip::TZyZip() = default;
TZyZip::~TZyZip() = default;

bool TZyZip::ReadEntry(const TArchiveItem &Item)
{
    const uint8_t Code = GetFileTypeCode(WideToAnsi(Item.Name));
    if (Item.Regular && Code != 0 && Code != 29) {
        FTarget->Add(Format(AnsiString("%d,%d,\"%s\""),
                            {Item.Size, int64_t(DateTimeToDosStamp(Item.MTime)), WideToAnsi(ArchiveEntryAnsiName(Item.Name))}));
        --FRemaining;
    }
    return FRemaining >= 1;
}

bool TZyZip::List(const QString &Archive, TStringList &Target, int Limit, const AnsiString &Password)
{
    FRemaining = Limit;
    Target.Clear();
    FTarget = &Target;
    ListArchive(Archive, [this](const TArchiveItem &Item) { return ReadEntry(Item); },
                QByteArray::fromStdString(Password), &FFailure);
    FTarget = nullptr;
    return Target.Count() > 0;
}

bool TZyZip::ListImageEntries(const QString &Archive, TStringList &List, const AnsiString &Password)
{
    return this->List(Archive, List, std::numeric_limits<int>::max(), Password);
}

bool TZyZip::ListFirstImageEntries(const QString &Archive, TStringList &List, const AnsiString &Password)
{
    return this->List(Archive, List, 4, Password);
}

bool TZyZip::ExtractFiles(const QString &Archive, const QString &FileSpecs, const QString &DestDir,
                          const AnsiString &Password, const TArchivePasswordEvent &OnGetPassword)
{
    FFailure.clear();
    const int Kind = GetArchiveKind(WideToAnsi(Archive));
    if (Kind == 0)
        return false;
    // A rar password typed once stays in force for further entries of the same archive.
    if (Kind == 2 && Archive != FLastArchive)
        FRarPassword = Password;
    FLastArchive = Archive;
    FZipPassword = Password;
    const AnsiString &Use = Kind == 1 ? FZipPassword : FRarPassword;

    QList<QRegularExpression> Masks;
    QStringList Names;
    for (const QString &Spec : FileSpecs.split(QLatin1Char('\n'))) {
        QString Clean = Spec.trimmed();
        Clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (Clean.isEmpty())
            continue;
        if (Clean.contains(QLatin1Char('*')) || Clean.contains(QLatin1Char('?')))
            Masks << QRegularExpression(QRegularExpression::wildcardToRegularExpression(Clean),
                                        QRegularExpression::CaseInsensitiveOption);
        else
            Names << Clean;
    }
    // An entry is asked for by its name or by the name its listing line gives.
    auto Select = [&](const TArchiveItem &Item) {
        for (const QString &Name : {Item.Name, ArchiveEntryAnsiName(Item.Name)}) {
            if (Names.contains(Name, Qt::CaseInsensitive))
                return true;
            const QString Leaf = QFileInfo(Name).fileName();
            for (const QRegularExpression &Mask : Masks)
                if (Mask.match(Name).hasMatch() || Mask.match(Leaf).hasMatch())
                    return true;
        }
        return false;
    };
    TArchivePasswordEvent Ask;
    if (OnGetPassword)
        Ask = [this, Kind, &OnGetPassword](QByteArray &Typed) {
            if (!OnGetPassword(Typed))
                return false;
            if (Kind == 2)
                FRarPassword = Typed.toStdString();
            return true;
        };
    QStringList Extracted;
    const int Count =
        ExtractArchive(Archive, DestDir, QByteArray::fromStdString(Use), Ask, Select, &Extracted, &FFailure);
    // An entry whose name GBK cannot hold is kept under its listed name, where the
    // listing's users look for it.
    const QDir Dest(DestDir);
    for (const QString &Name : Extracted) {
        const QString Listed = ArchiveEntryAnsiName(Name);
        if (Listed == Name)
            continue;
        const QString From = Dest.filePath(Name), To = Dest.filePath(Listed);
        QDir().mkpath(QFileInfo(To).absolutePath());
        QFile::remove(To);
        QFile::rename(From, To);
        for (QString Folder = QFileInfo(From).absolutePath(); Folder != Dest.absolutePath() && Dest.rmdir(Folder);)
            Folder = QFileInfo(Folder).absolutePath();
    }
    if (Count <= 0) {
        FZipPassword.clear();
        FRarPassword.clear();
    }
    return Count > 0;
}

QString TZyZip::GetExtractFolder() const
{
    return AnsiToWide(FolderText(FolderData.WorkFolder));
}

void TZyZip::ExtractEntryCached(const QString &Archive, const QString &EntryName, int64_t Size, uint32_t DosDateTime,
                                const AnsiString &Password, const TArchivePasswordEvent &OnGetPassword, QString &Path)
{
    FFailure.clear();
    const QString Folder = GetExtractFolder();
    if (Folder.isEmpty() || !IsSafeArchiveName(EntryName)) {
        Path.clear();
        return;
    }
    QString Name = EntryName;
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Path = QDir(Folder).filePath(Name);
    if (IsSameFileStamp(Path, DosDateTime, Size))
        return;
    if (!ExtractFiles(Archive, Name, Folder, Password, OnGetPassword))
        Path.clear();
}

void TZyZip::ExtractListedEntry(const QString &Archive, const QString &Line, const AnsiString &Password,
                                const TArchivePasswordEvent &OnGetPassword, QString &Path)
{
    TWideStringList Parts;
    Parts.SetCommaText(Line);
    if (Parts.Count() < 3) {
        FFailure.clear();
        Path.clear();
        return;
    }
    ExtractEntryCached(Archive, Parts[2], StrToInt64Def(Parts[0], -1), uint32_t(StrToInt64Def(Parts[1], 0)), Password,
                       OnGetPassword, Path);
}

int UnzipFile(const AnsiString &ZipName, const AnsiString &DestDir, const AnsiString &Password, TStringList &Names)
{
    QStringList Extracted;
    const int Count = ExtractArchive(AnsiToWide(ZipName), AnsiToWide(DestDir), QByteArray::fromStdString(Password), {},
                                     [](const TArchiveItem &) { return true; }, &Extracted);
    for (const QString &Name : Extracted)
        Names.Add(WideToAnsi(Name));
    return Count;
}

void CreateArchiveAccess()
{
    if (!ArchiveAccess)
        ArchiveAccess = new TZyZip;
}

void FreeArchiveAccess()
{
    delete ArchiveAccess;
    ArchiveAccess = nullptr;
}
