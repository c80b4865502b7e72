#include "core/uZyFolderMover.h"

#include "core/uZyBaseLib.h"
#include "core/uZyFileType.h"
#include "core/uZyWideLib.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

bool BackupExistingFile(const QString &FileName, QString *BackupName)
{
    const int Slash = FileName.lastIndexOf(QLatin1Char('/'));
    const int Dot = FileName.lastIndexOf(QLatin1Char('.'));
    const bool HasExt = Dot > Slash;
    const QString Base = HasExt ? FileName.left(Dot) : FileName;
    const QString Ext = HasExt ? FileName.mid(Dot) : QString();
    const QString Stem = Base + QStringLiteral("_备份");
    for (int N = 0; N < 100000; ++N) {
        const QString Name = N == 0 ? Stem + Ext : Stem + QString::number(N) + Ext;
        if (QFileInfo::exists(Name) || QFileInfo(Name).isSymLink())
            continue;
        if (RenameNoReplace(FileName, Name)) {
            if (BackupName)
                *BackupName = Name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// ---- the copy walk ----

namespace {

bool Present(const QString &Path)
{
    const QFileInfo Info(Path);
    return Info.exists() || Info.isSymLink();
}

// A link counts as itself, never as what it points at.
uint64_t EntrySize(const QFileInfo &Entry)
{
    return Entry.isSymLink() ? 0 : uint64_t(std::max<qint64>(Entry.size(), 0));
}

// rename(2): replaces an existing file in one step; a link is renamed as itself.
bool RenameEntry(const QString &From, const QString &To)
{
    std::error_code Error;
    std::filesystem::rename(QFile::encodeName(From).toStdString(), QFile::encodeName(To).toStdString(), Error);
    return !Error;
}

// A file is copied with its times and mode; a link becomes a link to the same place.
bool CopyEntryTo(const QString &Source, const QString &Target, TCopiedEntry *Read)
{
    return CopyEntryBytes(QFile::encodeName(Source), QFile::encodeName(Target), true, nullptr, Read);
}

} // namespace

void TFolderMover::Reset()
{
    Cancelled = false;
    TotalSize = 0;
    DoneSize = 0;
    FoundFile = false;
    Remembered = -1;
    UserCancelled = false;
    Copied = 0;
    Skipped = 0;
    LeftOut.clear();
    Journal = TJournal();
}

void TFolderMover::CountFolderSize(const QString &Folder)
{
    const QFileInfoList Entries =
        QDir(Folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &Entry : Entries) {
        if (Cancelled)
            return;
        if (Entry.isDir() && !Entry.isSymLink()) {
            CountFolderSize(Entry.filePath());
        } else {
            TotalSize += EntrySize(Entry);
            FoundFile = true;
        }
    }
}

void TFolderMover::AddDone(uint64_t Size)
{
    DoneSize += Size;
    if (OnProgress && TotalSize > 0)
        OnProgress(int(std::min<uint64_t>(DoneSize * 100 / TotalSize, 100)));
}

bool TFolderMover::MakeFolder(const QString &Folder)
{
    QStringList Missing;
    for (QString At = QDir::cleanPath(Folder); !At.isEmpty() && !Present(At);) {
        Missing.prepend(At);
        const QString Up = QFileInfo(At).path();
        if (Up == At)
            break;
        At = Up;
    }
    if (!QDir().mkpath(Folder))
        return false;
    if (FJournaled)
        Journal.Folders << Missing;
    return true;
}

QString TFolderMover::CopyToTemp(const QString &Source, const QString &Target)
{
    // A link is made under the name: the empty file that held it goes first,
    // the note stays.
    const QString Part = CreateHiddenTempFile(Target, QFileInfo(Target).suffix());
    if (Part.isEmpty())
        return QString();
    QFile::remove(Part);
    TCopiedEntry Read;
    if (!CopyEntryTo(Source, Part, &Read)) {
        DropTemp(Part);
        return QString();
    }
    if (FJournaled)
        Journal.Read.insert(Source, Read);
    Step(QStringLiteral("copied"));
    return Part;
}

void TFolderMover::DropTemp(const QString &Part)
{
    QFile::remove(Part);
    ForgetTempFile(Part);
}

// Every copy is made beside its target under a noted temporary name and takes
// the target's name whole: a kill leaves no half file, and the next start
// removes the temporary one.
bool TFolderMover::CopyOneFile(const QString &Source, const QString &Target)
{
    // Takes the target's name where it is free.
    const auto CopyNew = [&] {
        const QString Part = CopyToTemp(Source, Target);
        if (Part.isEmpty())
            return false;
        if (!RenameNoReplace(Part, Target)) {
            DropTemp(Part);
            return false;
        }
        ForgetTempFile(Part);
        return true;
    };
    if (!Present(Target)) {
        if (!CopyNew())
            return false;
        if (FJournaled)
            Journal.Made << Target;
        return true;
    }
    int Answer = Remembered;
    if (Answer != 1 && Answer != 3 && Answer != 5 && Answer != 6) {
        Answer = AskOverwrite ? AskOverwrite(Source, Target) : 6;
        Remembered = Answer;
    }
    switch (Answer) {
    case 2:
    case 3:
        ++Skipped;
        return true;
    case 4:
    case 5: {
        QString Backup;
        if (!BackupExistingFile(Target, &Backup))
            return false;
        if (!CopyNew()) {
            RenameNoReplace(Backup, Target);
            return false;
        }
        if (FJournaled)
            Journal.BackedUp << qMakePair(Target, Backup);
        return true;
    }
    case 0:
    case 1: {
        if (!QFileInfo(Target).isFile())
            return false;
        // Copied beside the target first, so a failed copy keeps the old file.
        const QString Part = CopyToTemp(Source, Target);
        if (Part.isEmpty())
            return false;
        if (!FJournaled) {
            if (RenameEntry(Part, Target)) {
                ForgetTempFile(Part);
                return true;
            }
            DropTemp(Part);
            return false;
        }
        // A move that fails later puts the old file back; so does the next
        // start when this process is killed first.
        // The note names the copy: only that very file gives the name back.
        const QString Aside = AsideName(Target);
        if (!NoteAsideFile(Aside, Target, Part)) {
            DropTemp(Part);
            return false;
        }
        Step(QStringLiteral("noted"));
        if (!RenameNoReplace(Target, Aside)) {
            ForgetTempFile(Aside);
            DropTemp(Part);
            return false;
        }
        Step(QStringLiteral("put aside"));
        if (!RenameNoReplace(Part, Target)) {
            PutAsideBack(Aside, Target);
            DropTemp(Part);
            return false;
        }
        ForgetTempFile(Part);
        Journal.Replaced << qMakePair(Target, Aside);
        Step(QStringLiteral("replaced"));
        return true;
    }
    default:
        UserCancelled = true;
        return false;
    }
}

bool TFolderMover::CopyFolderTree(const QString &Source, const QString &Target, bool KeepTree, bool MoveFiles,
                                  bool PicturesOnly, const QStringList &Only)
{
    FJournaled = MoveFiles;
    // A folder the walk makes for its source takes the source's times (as
    // before this walk read it) and mode once filled, open to its owner still
    // so that a move can be undone.
    TCopiedEntry Folder;
    const bool MakesFolder = KeepTree && !Present(Target) && CopiedEntryOf(QFile::encodeName(Source), Folder);
    // A name that is not text reads as its look-alike and reaches no file (or
    // another one): only names the disk holds as text are walked. A link is
    // never followed (its copy keeps its times); only files, folders and links
    // are taken: a named pipe would hold the copy for good.
    std::vector<TFolderEntry> Entries;
    ListFolderBytes(QFile::encodeName(Source), Entries);
    const auto Walked = [&](const TFolderEntry &Entry) {
        if (!IsTextFileName(Entry.Name))
            return false;
        const QString Name = FileNameText(Entry.Name);
        if (!Only.isEmpty() && !Only.contains(Name))
            return false;
        struct stat St;
        if (Entry.Folder || Entry.Link ||
            (::lstat(QFile::encodeName(Source + Name).constData(), &St) == 0 && S_ISREG(St.st_mode)))
            return true;
        if (!PicturesOnly || IsKnownFileType(WideToAnsi(Name)))
            LeftOut << Source + Name;
        return false;
    };
    Entries.erase(std::remove_if(Entries.begin(), Entries.end(), [&](const TFolderEntry &E) { return !Walked(E); }),
                  Entries.end());
    std::sort(Entries.begin(), Entries.end(),
              [](const TFolderEntry &A, const TFolderEntry &B) { return FileNameText(A.Name) < FileNameText(B.Name); });
    // A move keeps empty folders too.
    if ((!Entries.empty() || MoveFiles) && !MakeFolder(Target)) {
        if (OnMessage)
            OnMessage(QStringLiteral("无法迁移文件：") + Source + QStringLiteral(" ，请检查该文件！"));
        return false;
    }
    for (const TFolderEntry &Entry : Entries) {
        if (Cancelled)
            return false;
        const QString Name = FileNameText(Entry.Name);
        if (Entry.Folder) {
            const QString Sub = KeepTree ? Target + Name + QLatin1Char('/') : Target;
            if (!CopyFolderTree(Source + Name + QLatin1Char('/'), Sub, KeepTree, MoveFiles, PicturesOnly))
                return false;
            continue;
        }
        const int SkippedBefore = Skipped;
        const bool Taken = !PicturesOnly || IsKnownFileType(WideToAnsi(Name));
        if (Taken) {
            if (!CopyOneFile(Source + Name, Target + Name)) {
                if (!UserCancelled && OnMessage)
                    OnMessage(QStringLiteral("无法迁移文件：") + Source + Name + QStringLiteral(" ，请检查该文件！"));
                return false;
            }
            ++Copied;
        }
        // A link counts as itself, never as what it points at.
        AddDone(Entry.Link ? 0 : uint64_t(std::max<qint64>(Entry.Size, 0)));
        // A file left out at the overwrite prompt is not moved, so its source stays.
        if (MoveFiles && Taken && Skipped == SkippedBefore)
            Journal.Sources << qMakePair(Source + Name, Target + Name);
        Step(QStringLiteral("file"));
    }
    if (MoveFiles)
        Journal.SourceFolders << Source;
    if (MakesFolder && Present(Target)) {
        Folder.Mode |= S_IRWXU;
        KeepFolderState(QFile::encodeName(Target), Folder);
    }
    return !Cancelled;
}

void TFolderMover::FinishMove(QStringList &Stayed)
{
    // No source goes while a start could still put an old version back over its
    // moved file: the old versions are first noted as no longer wanted (one
    // journal write), then removed, and only then do the sources go.
    QStringList Asides;
    for (const auto &[File, Aside] : std::as_const(Journal.Replaced))
        Asides << Aside;
    const bool Dropped = NoteAsidesDropped(Asides);
    Step(QStringLiteral("finish"));
    // Files whose old version a start would still put back: their sources stay.
    QStringList Held;
    for (const auto &[File, Aside] : std::as_const(Journal.Replaced)) {
        if (ForceDeleteFile(Aside) || !Present(Aside))
            ForgetTempFile(Aside);
        else if (!Dropped)
            Held << File;
        Step(QStringLiteral("old version removed"));
    }
    // A source goes only as its copy read it: one saved again since stays.
    for (const auto &[File, Target] : std::as_const(Journal.Sources)) {
        const auto Read = Journal.Read.constFind(File);
        if (Held.contains(Target) || (Read != Journal.Read.cend() ? !RemoveCopiedEntries({*Read})
                                                                   : !ForceDeleteFile(File) && Present(File)))
            Stayed << File;
        Step(QStringLiteral("source removed"));
    }
    // A folder that still holds something (a skipped file, what was not moved) stays.
    for (const QString &Folder : std::as_const(Journal.SourceFolders))
        QDir().rmdir(Folder);
    Journal = TJournal();
}

void TFolderMover::Step(const QString &Name)
{
    if (OnStep)
        OnStep(Name);
}

void TFolderMover::UndoMove(QStringList &Left)
{
    for (auto It = Journal.Made.crbegin(); It != Journal.Made.crend(); ++It)
        if (!ForceDeleteFile(*It) && Present(*It))
            Left << *It;
    // The files the move replaced come back under their own names, never
    // over an entry made there meanwhile.
    const qsizetype Asides = Journal.Replaced.size();
    const QList<QPair<QString, QString>> Back = Journal.Replaced + Journal.BackedUp;
    for (qsizetype i = Back.size() - 1; i >= 0; --i) {
        const auto &[File, Old] = Back[i];
        ForceDeleteFile(File);
        QString At;
        if (i < Asides)
            At = PutAsideBack(Old, File);
        else if (RenameNoReplace(Old, File))
            At = File;
        if (At.isEmpty()) {
            Left << QStringLiteral("%1（原来的%2）").arg(Old, File);
            if (Present(File))
                Left << File;
        } else if (At != File) {
            Left << QStringLiteral("%1（原来的%2）").arg(At, File);
        }
    }
    for (auto It = Journal.Folders.crbegin(); It != Journal.Folders.crend(); ++It)
        QDir().rmdir(*It);
    Journal = TJournal();
}

