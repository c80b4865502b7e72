#include "platform/classes/Streams.h"
#include "platform/classes/SmallFile.h"
#include "platform/files/CommitSaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest block handed to one read(2) or write(2) call.
constexpr int64_t MaxIoChunk = int64_t(1) << 30;

QString ReadErrorText() { return QStringLiteral("Stream read error"); }
QString WriteErrorText() { return QStringLiteral("Stream write error"); }

QString OsErrorText(int Error)
{
    return QStringLiteral("System Error.  Code: %1.\n%2").arg(Error).arg(qt_error_string(Error));
}

} // namespace

// ---- TStream ----

int64_t TStream::GetSize()
{
    const int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t Size = Seek(0, TSeekOrigin::soEnd);
    Seek(Pos, TSeekOrigin::soBeginning);
    return Size;
}

void TStream::SetSize(int64_t)
{
    // Streams without a settable size ignore the request.
}

void TStream::ReadBuffer(void *Buffer, int64_t Count)
{
    if (Count < 0)
        throw EReadError(ReadErrorText());
    auto *P = static_cast<uint8_t *>(Buffer);
    // Some streams (descriptors of pipes) move less than asked without being at the end.
    while (Count > 0) {
        const int64_t N = Read(P, Count);
        if (N <= 0 || N > Count)
            throw EReadError(ReadErrorText());
        P += N;
        Count -= N;
    }
}

void TStream::WriteBuffer(const void *Buffer, int64_t Count)
{
    if (Count < 0)
        throw EWriteError(WriteErrorText());
    auto *P = static_cast<const uint8_t *>(Buffer);
    while (Count > 0) {
        const int64_t N = Write(P, Count);
        if (N <= 0 || N > Count)
            throw EWriteError(WriteErrorText());
        P += N;
        Count -= N;
    }
}

int64_t TStream::CopyFrom(TStream &Source, int64_t Count)
{
    constexpr int64_t MaxBufSize = 0xF000;
    if (Count <= 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
        if (Count <= 0)
            return 0;
    }
    const int64_t Result = Count;
    std::vector<uint8_t> Buffer(size_t(std::min(Count, MaxBufSize)));
    while (Count > 0) {
        const int64_t N = std::min(Count, int64_t(Buffer.size()));
        Source.ReadBuffer(Buffer.data(), N);
        WriteBuffer(Buffer.data(), N);
        Count -= N;
    }
    return Result;
}

// ---- open modes ----

// Linux has no share modes. The sharing part of the mode becomes an advisory flock(2), taken
// without waiting, so that our own streams shut each other out as the share modes would:
//   exclusive (or compatibility) sharing, and deny-write for a writer  -> LOCK_EX
//   deny-write for a reader                                             -> LOCK_SH
//   deny-read, deny-none                                                -> no lock
// Two writers asking for exclusive use conflict, and so does a writer with readers that deny
// writing. Programs that do not take locks are not kept out, and a file opened with deny-none
// does not notice a later exclusive open.
bool TranslateOpenMode(uint16_t Mode, TPosixOpenMode &Result)
{
    Result = TPosixOpenMode();
    if (Mode == fmCreate) {
        // A new empty file, read and write, no sharing.
        Result.Flags = O_RDWR | O_CREAT;
        Result.Truncate = true;
        Result.LockOp = LOCK_EX;
        return true;
    }
    const int Access = Mode & 0x3;
    const int Share = (Mode & 0xF0) >> 4;
    if (Access > 2 || Share > 4)
        return false;
    static constexpr int AccessFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    Result.Flags = AccessFlags[Access];
    switch (Share) {
    case 0: // compatibility: no sharing
    case 1: // exclusive
        Result.LockOp = LOCK_EX;
        break;
    case 2: // deny write
        Result.LockOp = Access == 0 ? LOCK_SH : LOCK_EX;
        break;
    default: // deny read, deny none
        Result.LockOp = 0;
        break;
    }
    return true;
}

int OpenFileByMode(const QString &FileName, uint16_t Mode)
{
    TPosixOpenMode OpenMode;
    if (!TranslateOpenMode(Mode, OpenMode)) {
        errno = EINVAL;
        return -1;
    }
    if (FileName.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    if (FileName.contains(QChar(0))) {
        // A NUL would cut the name short and reach another file.
        errno = EINVAL;
        return -1;
    }
    const QByteArray Path = QFile::encodeName(FileName);
    int Fd;
    // O_NONBLOCK keeps the open of a FIFO from hanging; it is cleared below.
    do
        Fd = ::open(Path.constData(), OpenMode.Flags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        return -1;

    auto Fail = [Fd](int Error) {
        ::close(Fd);
        errno = Error;
        return -1;
    };
    struct stat St;
    if (::fstat(Fd, &St) != 0)
        return Fail(errno);
    if (S_ISDIR(St.st_mode))
        return Fail(EISDIR);
    // A device, pipe or socket read as a picture gives endless bytes or none.
    if ((OpenMode.Flags & O_ACCMODE) == O_RDONLY && !S_ISREG(St.st_mode))
        return Fail(ENotRegularFile);
    const int FdFlags = ::fcntl(Fd, F_GETFL);
    if (FdFlags >= 0)
        ::fcntl(Fd, F_SETFL, FdFlags & ~O_NONBLOCK);

    if (OpenMode.LockOp != 0) {
        int Rc;
        do
            Rc = ::flock(Fd, OpenMode.LockOp | LOCK_NB);
        while (Rc != 0 && errno == EINTR);
        // A file system without locks (some network mounts) is used unlocked.
        if (Rc != 0 && errno == EWOULDBLOCK)
            return Fail(errno);
    }
    // Truncated only once the lock is held, so a file in use elsewhere is left intact.
    if (OpenMode.Truncate && S_ISREG(St.st_mode)) {
        int Rc;
        do
            Rc = ::ftruncate(Fd, 0);
        while (Rc != 0 && errno == EINTR);
        if (Rc != 0)
            return Fail(errno);
    }
    return Fd;
}

// ---- TFileSource ----

namespace {

int64_t ReadAtHandle(int Handle, int64_t Position, void *Buffer, int64_t Count)
{
    if (Count <= 0 || Handle < 0 || Position < 0)
        return 0;
    ssize_t N;
    do
        N = ::pread(Handle, Buffer, size_t(std::min(Count, MaxIoChunk)), off_t(Position));
    while (N < 0 && errno == EINTR);
    return N < 0 ? 0 : int64_t(N);
}

// The innermost source scope of this thread; each links to the one around it.
thread_local const TFileSourceScope *InnermostSourceScope = nullptr;

} // namespace

TFileSource::TFileSource(const QString &FileName) : FFileName(FileName)
{
    FHandle = OpenFileByMode(FileName, fmOpenRead | fmShareDenyNone);
    if (FHandle < 0)
        FError = errno;
}

TFileSource::~TFileSource()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileSource::ReadAt(int64_t Position, void *Buffer, int64_t Count) const
{
    return ReadAtHandle(FHandle, Position, Buffer, Count);
}

bool TFileSource::Stat(int64_t &Size, int64_t &ModifiedSecs) const
{
    struct stat St;
    if (FHandle < 0 || ::fstat(FHandle, &St) != 0)
        return false;
    Size = int64_t(St.st_size);
    ModifiedSecs = int64_t(St.st_mtime);
    return true;
}

bool TFileSource::StatInfo(struct stat &Info) const
{
    return FHandle >= 0 && ::fstat(FHandle, &Info) == 0;
}

int TFileSource::Duplicate() const
{
    return FHandle < 0 ? -1 : ::fcntl(FHandle, F_DUPFD_CLOEXEC, 0);
}

int ReadSmallFile(const QString &FileName, int64_t Limit, QByteArray &Bytes, bool DenyWrite)
{
    Bytes.clear();
    const int Handle = OpenFileByMode(FileName, fmOpenRead | (DenyWrite ? fmShareDenyWrite : fmShareDenyNone));
    if (Handle < 0)
        return errno ? errno : ENOENT;
    const struct TCloser {
        int Handle;
        ~TCloser() { ::close(Handle); }
    } Closer{Handle};
    struct stat St;
    if (::fstat(Handle, &St) != 0)
        return errno ? errno : EIO;
    const int64_t Size = int64_t(St.st_size);
    if (Size == 0)
        return ENODATA;
    if (Size > Limit || Size > int64_t(std::numeric_limits<qsizetype>::max()))
        return EFBIG;
    Bytes.resize(qsizetype(Size));
    int64_t Got = 0;
    while (Got < Size) {
        const int64_t Step = ReadAtHandle(Handle, Got, Bytes.data() + Got, Size - Got);
        if (Step <= 0)
            break;
        Got += Step;
    }
    Bytes.resize(qsizetype(Got));
    return Got == Size ? 0 : EIO;
}

TFileSourceScope::TFileSourceScope(const QString &FileName)
{
    FSource = HeldFileSource(FileName);
    if (!FSource) {
        FSource = std::make_shared<const TFileSource>(FileName);
        Hold();
    }
}

TFileSourceScope::TFileSourceScope(std::shared_ptr<const TFileSource> Source) : FSource(std::move(Source))
{
    if (FSource && HeldFileSource(FSource->FileName()) != FSource)
        Hold();
}

void TFileSourceScope::Hold()
{
    FOuter = InnermostSourceScope;
    InnermostSourceScope = this;
    FOwn = true;
}

TFileSourceScope::~TFileSourceScope()
{
    if (FOwn)
        InnermostSourceScope = FOuter;
}

std::shared_ptr<const TFileSource> HeldFileSource(const QString &FileName)
{
    for (const TFileSourceScope *Scope = InnermostSourceScope; Scope; Scope = Scope->Outer())
        if (Scope->Source() && Scope->Source()->FileName() == FileName)
            return Scope->Source();
    return nullptr;
}

int OpenHeldOrByMode(const QString &FileName, uint16_t Mode, bool &Positional)
{
    Positional = false;
    if (Mode != fmCreate && (Mode & 3) == fmOpenRead) {
        if (const std::shared_ptr<const TFileSource> Held = HeldFileSource(FileName)) {
            if (Held->Handle() < 0) {
                errno = Held->Error();
                return -1;
            }
            const int Fd = Held->Duplicate();
            Positional = Fd >= 0;
            return Fd;
        }
    }
    return OpenFileByMode(FileName, Mode);
}

// ---- THandleStream ----

int64_t THandleStream::Read(void *Buffer, int64_t Count)
{
    if (Count <= 0 || FHandle < 0)
        return 0;
    if (FPositional) {
        const int64_t N = ReadAtHandle(FHandle, FPosition, Buffer, Count);
        FPosition += N;
        return N;
    }
    ssize_t N;
    do
        N = ::read(FHandle, Buffer, size_t(std::min(Count, MaxIoChunk)));
    while (N < 0 && errno == EINTR);
    return N < 0 ? 0 : int64_t(N);
}

int64_t THandleStream::Write(const void *Buffer, int64_t Count)
{
    if (Count <= 0 || FHandle < 0 || FPositional)
        return 0;
    auto *P = static_cast<const uint8_t *>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        const ssize_t N = ::write(FHandle, P + Done, size_t(std::min(Count - Done, MaxIoChunk)));
        if (N < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (N == 0)
            break;
        Done += N;
    }
    return Done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (FPositional) {
        int64_t Base = Origin == TSeekOrigin::soCurrent ? FPosition : 0;
        if (Origin == TSeekOrigin::soEnd) {
            struct stat St;
            if (::fstat(FHandle, &St) != 0)
                return -1;
            Base = int64_t(St.st_size);
        }
        int64_t Target;
        if (__builtin_add_overflow(Base, Offset, &Target) || Target < 0)
            return -1;
        FPosition = Target;
        return FPosition;
    }
    int Whence = SEEK_SET;
    if (Origin == TSeekOrigin::soCurrent)
        Whence = SEEK_CUR;
    else if (Origin == TSeekOrigin::soEnd)
        Whence = SEEK_END;
    return int64_t(::lseek(FHandle, off_t(Offset), Whence));
}

void THandleStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        throw EStreamError(OsErrorText(EINVAL));
    int Rc;
    do
        Rc = ::ftruncate(FHandle, off_t(NewSize));
    while (Rc != 0 && errno == EINTR);
    if (Rc != 0)
        throw EStreamError(OsErrorText(errno));
    Seek(NewSize, TSeekOrigin::soBeginning);
}

// ---- TFileStream ----

TFileStream::TFileStream(const QString &AFileName, uint16_t Mode)
    : THandleStream(-1), FFileName(AFileName)
{
    FHandle = OpenHeldOrByMode(AFileName, Mode, FPositional);
    if (FHandle < 0) {
        const QString Reason = qt_error_string(errno);
        if (Mode == fmCreate)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, Reason));
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, Reason));
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// ---- TCustomMemoryStream ----

void TCustomMemoryStream::SetPointer(const void *Ptr, int64_t Size)
{
    FMemory = const_cast<void *>(Ptr);
    FSize = Size < 0 ? 0 : Size;
}

int64_t TCustomMemoryStream::Read(void *Buffer, int64_t Count)
{
    if (FPosition < 0 || Count <= 0 || FPosition >= FSize)
        return 0;
    const int64_t N = std::min(FSize - FPosition, Count);
    std::memcpy(Buffer, static_cast<const uint8_t *>(FMemory) + FPosition, size_t(N));
    FPosition += N;
    return N;
}

int64_t TCustomMemoryStream::Write(const void *, int64_t)
{
    return 0;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t Base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        Base = FPosition;
    else if (Origin == TSeekOrigin::soEnd)
        Base = FSize;
    int64_t NewPosition;
    if (__builtin_add_overflow(Base, Offset, &NewPosition))
        return -1;
    FPosition = NewPosition;
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream &Stream)
{
    if (FSize != 0)
        Stream.WriteBuffer(FMemory, FSize);
}

namespace {

std::atomic<TWholeFileWriter> WholeFileWriter{nullptr};

} // namespace

void SetWholeFileWriter(TWholeFileWriter Writer) { WholeFileWriter = Writer; }

void TCustomMemoryStream::SaveToFile(const QString &FileName)
{
    if (const TWholeFileWriter Writer = WholeFileWriter) {
        if (FSize > std::numeric_limits<qsizetype>::max())
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, OsErrorText(EFBIG)));
        int Error = 0;
        if (!Writer(FileName, QByteArray::fromRawData(static_cast<const char *>(FMemory), qsizetype(FSize)), Error))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, OsErrorText(Error)));
        return;
    }
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
    const auto *P = static_cast<const char *>(FMemory);
    int64_t Done = 0;
    while (Done < FSize) {
        const qint64 N = File.write(P + Done, std::min(FSize - Done, MaxIoChunk));
        if (N <= 0) {
            File.cancelWriting();
            throw EWriteError(WriteErrorText());
        }
        Done += N;
    }
    if (!CommitSaveFile(File))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
}

// ---- TMemoryStream ----

void TMemoryStream::Resize(int64_t NewSize)
{
    try {
        FBuffer.resize(size_t(NewSize)); // new bytes are zero
    } catch (const std::bad_alloc &) {
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    } catch (const std::length_error &) {
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    }
    FMemory = FBuffer.data();
    FSize = NewSize;
}

int64_t TMemoryStream::Write(const void *Buffer, int64_t Count)
{
    if (FPosition < 0 || Count <= 0)
        return 0;
    int64_t End;
    if (__builtin_add_overflow(FPosition, Count, &End))
        return 0;
    if (End > FSize)
        Resize(End);
    std::memcpy(static_cast<uint8_t *>(FMemory) + FPosition, Buffer, size_t(Count));
    FPosition = End;
    return Count;
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        throw EWriteError(WriteErrorText());
    const int64_t OldPosition = FPosition;
    Resize(NewSize);
    if (OldPosition > NewSize)
        FPosition = NewSize;
}

void TMemoryStream::Clear()
{
    std::vector<uint8_t>().swap(FBuffer);
    FMemory = nullptr;
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream &Stream)
{
    Stream.SetPosition(0);
    if (&Stream == this) {
        FPosition = FSize;
        return;
    }
    const int64_t Count = Stream.GetSize();
    if (Count < 0)
        throw EReadError(ReadErrorText());
    // Read aside first: a failed read keeps the old contents.
    std::vector<uint8_t> Data;
    try {
        Data.resize(size_t(Count));
    } catch (const std::exception &) {
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    }
    if (Count != 0)
        Stream.ReadBuffer(Data.data(), Count);
    FBuffer.swap(Data);
    FMemory = FBuffer.data();
    FSize = Count;
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::LoadFromFile(const QString &FileName)
{
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(Stream);
}

// ---- TStringStream ----

TStringStream::TStringStream(const AnsiString &AString)
{
    WriteString(AString);
    FPosition = 0;
}

AnsiString TStringStream::DataString() const
{
    if (FSize == 0)
        return AnsiString();
    return AnsiString(static_cast<const char *>(FMemory), size_t(FSize));
}

AnsiString TStringStream::ReadString(int64_t Count)
{
    if (FPosition < 0 || Count <= 0 || FPosition >= FSize)
        return AnsiString();
    const int64_t N = std::min(FSize - FPosition, Count);
    AnsiString Result(static_cast<const char *>(FMemory) + FPosition, size_t(N));
    FPosition += N;
    return Result;
}

void TStringStream::WriteString(const AnsiString &AString)
{
    Write(AString.data(), int64_t(AString.size()));
}

TStreamReadAhead::TStreamReadAhead(TStream &Stream, size_t FirstPiece, size_t MostPiece)
    : FStream(Stream), FFirst(std::max<size_t>(1, FirstPiece)), FMost(std::max(FFirst, MostPiece)),
      FPosition(Stream.GetPosition())
{
}

TStreamReadAhead::~TStreamReadAhead()
{
    try {
        PutBack();
    } catch (...) {
    }
}

std::pair<const uint8_t *, size_t> TStreamReadAhead::Take(int64_t Count)
{
    if (FAt == FEnd) {
        FPiece.resize(FPiece.empty() ? FFirst : std::min(FMost, FPiece.size() * 4));
        const int64_t Got = FStream.Read(FPiece.data(), int64_t(FPiece.size()));
        if (Got <= 0)
            return {nullptr, 0};
        FAt = 0;
        FEnd = size_t(Got);
    }
    const size_t N = size_t(std::clamp<int64_t>(Count, 0, int64_t(FEnd - FAt)));
    const uint8_t *At = FPiece.data() + FAt;
    FAt += N;
    FPosition += int64_t(N);
    return {At, N};
}

bool TStreamReadAhead::Read(uint8_t *Out, size_t Count)
{
    while (Count > 0) {
        const auto [At, N] = Take(int64_t(Count));
        if (N == 0)
            return false;
        std::memcpy(Out, At, N);
        Out += N;
        Count -= N;
    }
    return true;
}

void TStreamReadAhead::PutBack()
{
    if (FEnd > FAt)
        FStream.Seek(-int64_t(FEnd - FAt), TSeekOrigin::soCurrent);
    FAt = FEnd = 0;
}

void TStreamReadAhead::MoveTo(int64_t Pos)
{
    FAt = FEnd = 0;
    FStream.SetPosition(Pos);
    FPosition = Pos;
}
