#include "platform/archive/ArchiveReader.h"

#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

struct TPasswordState {
    const TArchivePasswordEvent *OnPassword = nullptr;
    QByteArray Last; // kept alive while libarchive uses it
};

const char *AskPassword(archive *, void *User)
{
    auto *State = static_cast<TPasswordState *>(User);
    if (!State->OnPassword || !*State->OnPassword)
        return nullptr;
    QByteArray Password;
    if (!(*State->OnPassword)(Password) || Password.isEmpty())
        return nullptr;
    State->Last = Password;
    return State->Last.constData();
}

TReader Open(const QString &Archive, const QByteArray &Password, TPasswordState *State)
{
    TReader Reader(archive_read_new(), archive_read_free);
    if (!Reader)
        return Reader;
    archive_read_support_format_zip(Reader.get());
    archive_read_support_format_rar(Reader.get());
    archive_read_support_format_rar5(Reader.get());
    if (!Password.isEmpty())
        archive_read_add_passphrase(Reader.get(), Password.constData());
    if (State)
        archive_read_set_passphrase_callback(Reader.get(), State, AskPassword);
    if (archive_read_open_filename(Reader.get(), QFile::encodeName(Archive).constData(), 64 * 1024) != ARCHIVE_OK)
        Reader.reset();
    return Reader;
}

TArchiveItem ItemOf(archive_entry *Entry)
{
    TArchiveItem Item;
    // Names flagged as UTF-8 come as such; others are taken as the ANSI code page.
    if (const char *Utf8 = archive_entry_pathname_utf8(Entry))
        Item.Name = QString::fromUtf8(Utf8);
    else if (const char *Raw = archive_entry_pathname(Entry))
        Item.Name = AnsiToWide(Raw);
    Item.Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Item.Size = archive_entry_size_is_set(Entry) ? int64_t(archive_entry_size(Entry)) : 0;
    Item.MTime = archive_entry_mtime_is_set(Entry) ? int64_t(archive_entry_mtime(Entry)) : 0;
    Item.Regular = archive_entry_filetype(Entry) == AE_IFREG && !archive_entry_hardlink(Entry) &&
                   !archive_entry_symlink(Entry);
    Item.Safe = IsSafeArchiveName(Item.Name);
    return Item;
}

// Writes the entry's data to Path without following links. False when the data is damaged
// or the file cannot be written.
bool WriteEntry(archive *Reader, const QString &Path, int64_t MTime)
{
    if (!QDir().mkpath(QFileInfo(Path).absolutePath()))
        return false;
    const QByteArray Name = QFile::encodeName(Path);
    struct stat Info{};
    if (lstat(Name.constData(), &Info) == 0 && !S_ISREG(Info.st_mode))
        return false; // never write through a link or over a folder
    const int Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (Fd < 0)
        return false;
    bool Ok = true;
    const void *Block = nullptr;
    size_t Size = 0;
    la_int64_t Offset = 0;
    int64_t Written = 0;
    for (;;) {
        const int R = archive_read_data_block(Reader, &Block, &Size, &Offset);
        if (R == ARCHIVE_EOF)
            break;
        if (R < ARCHIVE_WARN) {
            Ok = false;
            break;
        }
        if (Offset > Written && lseek(Fd, Offset, SEEK_SET) < 0) { // a sparse hole
            Ok = false;
            break;
        }
        const char *Data = static_cast<const char *>(Block);
        while (Size > 0) {
            const ssize_t N = ::write(Fd, Data, Size);
            if (N <= 0) {
                Ok = false;
                break;
            }
            Data += N;
            Size -= size_t(N);
        }
        if (!Ok)
            break;
        Written = Offset + (Data - static_cast<const char *>(Block));
    }
    if (Ok && ftruncate(Fd, Written) != 0)
        Ok = false;
    if (Ok) {
        const timespec Times[2] = {{MTime, 0}, {MTime, 0}};
        futimens(Fd, Times);
    }
    ::close(Fd);
    if (!Ok)
        QFile::remove(Path);
    return Ok;
}

} // namespace

bool IsSafeArchiveName(const QString &Name)
{
    QString Clean = Name;
    Clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Clean.isEmpty() || Clean.startsWith(QLatin1Char('/')) || (Clean.size() > 1 && Clean[1] == QLatin1Char(':')))
        return false;
    const QStringList Steps = Clean.split(QLatin1Char('/'));
    return !Steps.contains(QStringLiteral(".."));
}

bool ListArchive(const QString &Archive, const TArchiveVisit &Visit, const QByteArray &Password)
{
    TReader Reader = Open(Archive, Password, nullptr);
    if (!Reader)
        return false;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = archive_read_next_header(Reader.get(), &Entry);
        if (R == ARCHIVE_EOF)
            return true;
        if (R < ARCHIVE_WARN)
            return false;
        if (!Visit(ItemOf(Entry)))
            return true;
    }
}

int ExtractArchive(const QString &Archive, const QString &DestDir, const QByteArray &Password,
                   const TArchivePasswordEvent &OnPassword, const TArchiveVisit &Select, QStringList *Names)
{
    TPasswordState State{&OnPassword, {}};
    TReader Reader = Open(Archive, Password, &State);
    if (!Reader)
        return -1;
    const QDir Dest(DestDir);
    int Count = 0;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = archive_read_next_header(Reader.get(), &Entry);
        if (R == ARCHIVE_EOF)
            return Count;
        if (R < ARCHIVE_WARN)
            return -1;
        const TArchiveItem Item = ItemOf(Entry);
        if (!Item.Regular || !Item.Safe || !Select(Item))
            continue;
        if (!WriteEntry(Reader.get(), Dest.filePath(Item.Name), Item.MTime))
            return -1;
        ++Count;
        if (Names)
            *Names << Item.Name;
    }
}

bool ReadArchiveEntry(const QString &Archive, const QString &Name, QByteArray &Data, int64_t MaxBytes,
                      const QByteArray &Password)
{
    Data.clear();
    TReader Reader = Open(Archive, Password, nullptr);
    if (!Reader)
        return false;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = archive_read_next_header(Reader.get(), &Entry);
        if (R == ARCHIVE_EOF || R < ARCHIVE_WARN)
            return false;
        const TArchiveItem Item = ItemOf(Entry);
        if (!Item.Regular || Item.Name != Name)
            continue;
        if (Item.Size > MaxBytes)
            return false;
        char Buffer[64 * 1024];
        for (;;) {
            const la_ssize_t N = archive_read_data(Reader.get(), Buffer, sizeof Buffer);
            if (N < 0 || Data.size() + N > MaxBytes) {
                Data.clear();
                return false;
            }
            if (N == 0)
                return true;
            Data.append(Buffer, qsizetype(N));
        }
    }
}
