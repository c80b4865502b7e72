#include "platform/archive/ArchiveReader.h"

#include "platform/classes/LibrarySymbol.h"
#include "platform/classes/OptionalLibrary.h"
#include "platform/classes/Streams.h"
#include "platform/files/TempFiles.h"
#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ArchiveLibrary[] = "libarchive.so.13";

// libarchive and the compressors it needs are loaded with the first archive
// read, not at the program's start.
struct TArchiveApi {
    decltype(&::archive_read_new) ReadNew = nullptr;
    decltype(&::archive_read_free) ReadFree = nullptr;
    decltype(&::archive_read_support_format_zip) SupportZip = nullptr;
    decltype(&::archive_read_support_format_rar) SupportRar = nullptr;
    decltype(&::archive_read_support_format_rar5) SupportRar5 = nullptr;
    decltype(&::archive_read_add_passphrase) AddPassphrase = nullptr;
    decltype(&::archive_read_set_passphrase_callback) SetPassphraseCallback = nullptr;
    decltype(&::archive_read_open_fd) OpenFd = nullptr;
    decltype(&::archive_read_next_header) NextHeader = nullptr;
    decltype(&::archive_read_data) ReadData = nullptr;
    decltype(&::archive_read_data_block) ReadDataBlock = nullptr;
    decltype(&::archive_entry_pathname_utf8) PathnameUtf8 = nullptr;
    decltype(&::archive_entry_pathname) Pathname = nullptr;
    decltype(&::archive_entry_size_is_set) SizeIsSet = nullptr;
    decltype(&::archive_entry_size) Size = nullptr;
    decltype(&::archive_entry_mtime_is_set) MTimeIsSet = nullptr;
    decltype(&::archive_entry_mtime) MTime = nullptr;
    decltype(&::archive_entry_filetype) FileType = nullptr;
    decltype(&::archive_entry_hardlink) Hardlink = nullptr;
    decltype(&::archive_entry_symlink) Symlink = nullptr;
};

// Null when the library cannot be loaded: no archive can then be read.
const TArchiveApi *ArchiveApi()
{
    static const TArchiveApi *const Api = []() -> const TArchiveApi * {
        void *Library = OpenLibrary(ArchiveLibrary);
        if (!Library)
            return nullptr;
        static TArchiveApi Table;
        if (!BindSymbol(Library, "archive_read_new", Table.ReadNew) ||
            !BindSymbol(Library, "archive_read_free", Table.ReadFree) ||
            !BindSymbol(Library, "archive_read_support_format_zip", Table.SupportZip) ||
            !BindSymbol(Library, "archive_read_support_format_rar", Table.SupportRar) ||
            !BindSymbol(Library, "archive_read_support_format_rar5", Table.SupportRar5) ||
            !BindSymbol(Library, "archive_read_add_passphrase", Table.AddPassphrase) ||
            !BindSymbol(Library, "archive_read_set_passphrase_callback", Table.SetPassphraseCallback) ||
            !BindSymbol(Library, "archive_read_open_fd", Table.OpenFd) ||
            !BindSymbol(Library, "archive_read_next_header", Table.NextHeader) ||
            !BindSymbol(Library, "archive_read_data", Table.ReadData) ||
            !BindSymbol(Library, "archive_read_data_block", Table.ReadDataBlock) ||
            !BindSymbol(Library, "archive_entry_pathname_utf8", Table.PathnameUtf8) ||
            !BindSymbol(Library, "archive_entry_pathname", Table.Pathname) ||
            !BindSymbol(Library, "archive_entry_size_is_set", Table.SizeIsSet) ||
            !BindSymbol(Library, "archive_entry_size", Table.Size) ||
            !BindSymbol(Library, "archive_entry_mtime_is_set", Table.MTimeIsSet) ||
            !BindSymbol(Library, "archive_entry_mtime", Table.MTime) ||
            !BindSymbol(Library, "archive_entry_filetype", Table.FileType) ||
            !BindSymbol(Library, "archive_entry_hardlink", Table.Hardlink) ||
            !BindSymbol(Library, "archive_entry_symlink", Table.Symlink))
            return nullptr;
        return &Table;
    }();
    return Api;
}

// A reader over the archive's descriptor; both go together.
class TReader {
public:
    TReader() = default;
    TReader(archive *Reader, int Fd) : FReader(Reader), FFd(Fd) {}
    TReader(TReader &&Other) noexcept : FReader(Other.FReader), FFd(Other.FFd)
    {
        Other.FReader = nullptr;
        Other.FFd = -1;
    }
    TReader &operator=(TReader &&) = delete;
    ~TReader() { reset(); }

    archive *get() const { return FReader; }
    explicit operator bool() const { return FReader != nullptr; }
    void reset()
    {
        if (FReader)
            ArchiveApi()->ReadFree(FReader);
        if (FFd >= 0)
            ::close(FFd);
        FReader = nullptr;
        FFd = -1;
    }

private:
    archive *FReader = nullptr;
    int FFd = -1;
};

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

void SetFailure(QString *Failure, const QString &Words)
{
    if (Failure)
        *Failure = Words;
}

// Null when the library is missing or the archive cannot be opened; Failure
// then names a cause that is not the archive's data. The archive is opened
// once, without waiting on a pipe, and read only when it is a regular file.
TReader Open(const QString &Archive, const QByteArray &Password, TPasswordState *State, QString *Failure)
{
    SetFailure(Failure, QString());
    const QString Missing = ArchiveLibraryMissing();
    if (!Missing.isEmpty()) {
        SetFailure(Failure, Missing);
        return TReader();
    }
    const int Fd = OpenFileByMode(Archive, fmOpenRead | fmShareDenyNone);
    if (Fd < 0) {
        if (errno == ENotRegularFile)
            SetFailure(Failure, QStringLiteral("无法读取压缩包：") + FileErrorText(ENotRegularFile));
        return TReader();
    }
    const TArchiveApi *Api = ArchiveApi();
    archive *New = Api->ReadNew();
    if (!New) {
        ::close(Fd);
        return TReader();
    }
    TReader Reader(New, Fd);
    Api->SupportZip(New);
    Api->SupportRar(New);
    Api->SupportRar5(New);
    if (!Password.isEmpty())
        Api->AddPassphrase(New, Password.constData());
    if (State)
        Api->SetPassphraseCallback(New, State, AskPassword);
    if (Api->OpenFd(New, Fd, 64 * 1024) != ARCHIVE_OK)
        Reader.reset();
    return Reader;
}

// Called only with a reader open, so the library is loaded.
TArchiveItem ItemOf(archive_entry *Entry)
{
    const TArchiveApi &Api = *ArchiveApi();
    TArchiveItem Item;
    // Names flagged as UTF-8 come as such; others are taken as the ANSI code page.
    if (const char *Utf8 = Api.PathnameUtf8(Entry))
        Item.Name = QString::fromUtf8(Utf8);
    else if (const char *Raw = Api.Pathname(Entry))
        Item.Name = AnsiToWide(Raw);
    Item.Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    Item.Size = Api.SizeIsSet(Entry) ? int64_t(Api.Size(Entry)) : 0;
    Item.MTime = Api.MTimeIsSet(Entry) ? int64_t(Api.MTime(Entry)) : 0;
    Item.Regular = Api.FileType(Entry) == AE_IFREG && !Api.Hardlink(Entry) && !Api.Symlink(Entry);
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
        const int R = ArchiveApi()->ReadDataBlock(Reader, &Block, &Size, &Offset);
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

QString ArchiveLibraryMissing()
{
    if (ArchiveApi() && !LibraryHeldBack(ArchiveLibrary))
        return QString();
    return MissingLibraryText(ArchiveLibrary, QStringLiteral("读取压缩包"));
}

bool IsSafeArchiveName(const QString &Name)
{
    QString Clean = Name;
    Clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Clean.isEmpty() || Clean.startsWith(QLatin1Char('/')) || (Clean.size() > 1 && Clean[1] == QLatin1Char(':')))
        return false;
    const QStringList Steps = Clean.split(QLatin1Char('/'));
    return !Steps.contains(QStringLiteral(".."));
}

bool ListArchive(const QString &Archive, const TArchiveVisit &Visit, const QByteArray &Password, QString *Failure)
{
    TReader Reader = Open(Archive, Password, nullptr, Failure);
    if (!Reader)
        return false;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = ArchiveApi()->NextHeader(Reader.get(), &Entry);
        if (R == ARCHIVE_EOF)
            return true;
        if (R < ARCHIVE_WARN)
            return false;
        if (!Visit(ItemOf(Entry)))
            return true;
    }
}

int ExtractArchive(const QString &Archive, const QString &DestDir, const QByteArray &Password,
                   const TArchivePasswordEvent &OnPassword, const TArchiveVisit &Select, QStringList *Names,
                   QString *Failure)
{
    TPasswordState State{&OnPassword, {}};
    TReader Reader = Open(Archive, Password, &State, Failure);
    if (!Reader)
        return -1;
    const QDir Dest(DestDir);
    int Count = 0;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = ArchiveApi()->NextHeader(Reader.get(), &Entry);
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
                      const QByteArray &Password, QString *Failure)
{
    Data.clear();
    TReader Reader = Open(Archive, Password, nullptr, Failure);
    if (!Reader)
        return false;
    archive_entry *Entry = nullptr;
    for (;;) {
        const int R = ArchiveApi()->NextHeader(Reader.get(), &Entry);
        if (R == ARCHIVE_EOF || R < ARCHIVE_WARN)
            return false;
        const TArchiveItem Item = ItemOf(Entry);
        if (!Item.Regular || Item.Name != Name)
            continue;
        if (Item.Size > MaxBytes)
            return false;
        char Buffer[64 * 1024];
        for (;;) {
            const la_ssize_t N = ArchiveApi()->ReadData(Reader.get(), Buffer, sizeof Buffer);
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
