#include "core/uZyZipLib.h"

#include "core/uZyFileType.h"
#include "core/uZyGlobal.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QDir>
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

TZyZip::TZyZip() = default;
TZyZip::~TZyZip() = default;

bool TZyZip::ReadEntry(const TArchiveItem &Item)
{
    const uint8_t Code = GetFileTypeCode(WideToAnsi(Item.Name));
    if (Item.Regular && Code != 0 && Code != 29) {
        FTarget->Add(Format(AnsiString("%d,%d,\"%s\""), {Item.Size, int64_t(DateTimeToDosStamp(Item.MTime)), WideToAnsi(Item.Name)}));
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
                QByteArray::fromStdString(Password));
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
    auto Select = [&](const TArchiveItem &Item) {
        if (Names.contains(Item.Name, Qt::CaseInsensitive))
            return true;
        const QString Leaf = QFileInfo(Item.Name).fileName();
        for (const QRegularExpression &Mask : Masks)
            if (Mask.match(Item.Name).hasMatch() || Mask.match(Leaf).hasMatch())
                return true;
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
    const int Count = ExtractArchive(Archive, DestDir, QByteArray::fromStdString(Use), Ask, Select);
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
