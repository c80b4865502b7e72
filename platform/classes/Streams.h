#pragma once
// Byte streams with the platform's read, write, seek, size and copy semantics.
#include "platform/rtl/SysUtils.h"
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;

    // Read and Write move up to Count bytes and return how many moved; they never raise.
    virtual int64_t Read(void *Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void *Buffer, int64_t Count) = 0;
    // Returns the new position. Seeking past the end is allowed; the size grows only on write.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize);
    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }

    // Move exactly Count bytes or raise EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void *Buffer, int64_t Count);
    void WriteBuffer(const void *Buffer, int64_t Count);
    // Copies Count bytes from Source's position; Count 0 (or below) copies the whole Source from
    // its start. Returns the bytes copied; a short source raises EReadError.
    int64_t CopyFrom(TStream &Source, int64_t Count);
};

// File open modes: fmCreate, or one access value combined with one sharing value.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// How an open mode maps onto open(2) and flock(2).
struct TPosixOpenMode {
    int Flags = 0;       // O_RDONLY / O_WRONLY / O_RDWR, plus O_CREAT for fmCreate
    bool Truncate = false; // fmCreate: emptied once the lock is held
    int LockOp = 0;      // LOCK_SH, LOCK_EX or 0 for none
};

// Translates a mode word; false for an access value above 2 or a sharing value above 4.
bool TranslateOpenMode(uint16_t Mode, TPosixOpenMode &Result);

// errno of an open for reading that found no regular file (a device, pipe or socket).
constexpr int ENotRegularFile = ENOSTR;

// Opens or creates FileName by Mode and returns the descriptor (close-on-exec), or -1 with
// errno set. Directories are refused (EISDIR); an open for reading takes regular files
// only, links to them included (ENotRegularFile). Sharing is advisory: see Streams.cpp.
int OpenFileByMode(const QString &FileName, uint16_t Mode);

// One file opened for reading (OpenFileByMode: a regular file, never waited on)
// and held while a task reads it: a picture load's type sniff, head, reader,
// counts and facts all read these bytes, whatever becomes of the name meanwhile.
// Reads go by position, so any thread may read it at once.
class TFileSource {
public:
    // Opened now; a name that did not open leaves Handle() -1 and Error() its errno.
    explicit TFileSource(const QString &FileName);
    ~TFileSource();
    TFileSource(const TFileSource &) = delete;
    TFileSource &operator=(const TFileSource &) = delete;

    const QString &FileName() const { return FFileName; }
    int Handle() const { return FHandle; }
    int Error() const { return FError; }
    // Up to Count bytes at Position; 0 at the end or on an error.
    int64_t ReadAt(int64_t Position, void *Buffer, int64_t Count) const;
    // The opened file's size and last change (seconds since 1970); false when it did not open.
    bool Stat(int64_t &Size, int64_t &ModifiedSecs) const;
    // A new descriptor of the opened file (close-on-exec; its offset is shared
    // with every duplicate), -1 when it did not open.
    int Duplicate() const;

private:
    QString FFileName;
    int FHandle = -1;
    int FError = 0;
};

// Holds a file source on this thread for the scope's life: while it is held,
// every open for reading of its name on this thread (TFileStream and the file
// streams built on OpenHeldOrByMode) reads the held source and opens nothing.
// A scope of a name already held keeps the held source; scopes nest.
class TFileSourceScope {
public:
    // The source held for FileName on this thread, or the file opened now.
    explicit TFileSourceScope(const QString &FileName);
    // Source held on this thread (a worker going on with a load begun elsewhere).
    explicit TFileSourceScope(std::shared_ptr<const TFileSource> Source);
    ~TFileSourceScope();
    TFileSourceScope(const TFileSourceScope &) = delete;
    TFileSourceScope &operator=(const TFileSourceScope &) = delete;

    const std::shared_ptr<const TFileSource> &Source() const { return FSource; }
    const TFileSourceScope *Outer() const { return FOuter; }

private:
    void Hold();
    std::shared_ptr<const TFileSource> FSource;
    const TFileSourceScope *FOuter = nullptr;
    bool FOwn = false;
};

// The source a TFileSourceScope holds for FileName on this thread, or null.
std::shared_ptr<const TFileSource> HeldFileSource(const QString &FileName);

// OpenFileByMode; but an open for reading of a name held on this thread gives a
// duplicate of the held descriptor (Positional set: it is read by position, as
// its offset is shared), or -1 with the held open's errno.
int OpenHeldOrByMode(const QString &FileName, uint16_t Mode, bool &Positional);

// A stream over a POSIX file descriptor it does not own.
class THandleStream : public TStream {
public:
    explicit THandleStream(int AHandle) : FHandle(AHandle) {}
    THandleStream(const THandleStream &) = delete;
    THandleStream &operator=(const THandleStream &) = delete;

    int Handle() const { return FHandle; }

    // Read and Write give 0 on an OS error; Write moves as much as the descriptor takes.
    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    // lseek's answer: the new position, or -1 on error (a negative target, a bad handle).
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Truncates or extends the file and leaves the position at NewSize; raises EStreamError
    // with the OS message on failure.
    void SetSize(int64_t NewSize) override;

protected:
    int FHandle;
    // Reads by position (pread) at FPosition and writes nothing: a duplicate of a
    // held source's descriptor, whose offset other readers share.
    bool FPositional = false;
    int64_t FPosition = 0;
};

// A file opened by name; owns its descriptor. Raises EFCreateError "Cannot create file "%s". %s"
// or EFOpenError "Cannot open file "%s". %s" with the OS message.
class TFileStream : public THandleStream {
public:
    TFileStream(const QString &AFileName, uint16_t Mode);
    ~TFileStream() override;

    const QString &FileName() const { return FFileName; }

private:
    QString FFileName;
};

// Read-only view over memory the caller owns (SetPointer); writes move nothing.
class TCustomMemoryStream : public TStream {
public:
    TCustomMemoryStream() = default;
    TCustomMemoryStream(const void *Ptr, int64_t Size) { SetPointer(Ptr, Size); }
    TCustomMemoryStream(const TCustomMemoryStream &) = delete;
    TCustomMemoryStream &operator=(const TCustomMemoryStream &) = delete;

    // Reads at or past the end, or at a negative position, give 0.
    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    // The new position, also beyond the size or below 0 (reads there give 0); -1 on overflow.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FSize; }

    // Views Size bytes at Ptr (not copied, not owned); the position stays where it was.
    void SetPointer(const void *Ptr, int64_t Size);
    void *Memory() const { return FMemory; }
    void SaveToStream(TStream &Stream);
    // Replaces the file through a temporary file, so a failed save keeps the old one.
    // The temporary file is the journal's where one is linked (SetWholeFileWriter).
    void SaveToFile(const QString &FileName);

protected:
    void *FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// Growable buffer owned by the stream. Growth (SetSize, or a write after a seek past the end)
// fills the new bytes with zeros. Allocation failures raise EStreamError.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;

    int64_t Write(const void *Buffer, int64_t Count) override;
    // Keeps the position unless it lies beyond the new size, then it moves to the end.
    void SetSize(int64_t NewSize) override;

    void Clear();
    // Replaces the contents with the whole of Stream (read from its start).
    void LoadFromStream(TStream &Stream);
    void LoadFromFile(const QString &FileName);

private:
    using TCustomMemoryStream::SetPointer; // the buffer is the stream's own
    void Resize(int64_t NewSize);

    std::vector<uint8_t> FBuffer;
};

// A memory stream over a byte string.
class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(const AnsiString &AString = AnsiString());

    AnsiString DataString() const;
    // Up to Count bytes from the position.
    AnsiString ReadString(int64_t Count);
    void WriteString(const AnsiString &AString);
};

// A stream read ahead in large pieces for a reader that asks for a few bytes at a
// time. Pieces start at FirstPiece bytes and grow fourfold up to MostPiece. Position
// is where the reader stands; PutBack (and the end of the object) seeks the stream
// back there.
class TStreamReadAhead {
public:
    TStreamReadAhead(TStream &Stream, size_t FirstPiece, size_t MostPiece);
    ~TStreamReadAhead();
    TStreamReadAhead(const TStreamReadAhead &) = delete;
    TStreamReadAhead &operator=(const TStreamReadAhead &) = delete;

    // Up to Count bytes where they lie in the piece; none when the stream has nothing more.
    std::pair<const uint8_t *, size_t> Take(int64_t Count);
    // Exactly Count bytes into Out; false when the stream has fewer.
    bool Read(uint8_t *Out, size_t Count);
    int64_t Position() const { return FPosition; }
    // The stream at Position, the piece let go.
    void PutBack();
    // The reader at Pos of the stream.
    void MoveTo(int64_t Pos);

private:
    TStream &FStream;
    std::vector<uint8_t> FPiece;
    size_t FFirst, FMost, FAt = 0, FEnd = 0;
    int64_t FPosition = 0;
};

// Writes Data whole over FileName through a temporary file the journal of
// temporary files knows, so that a kill leaves nothing a start does not
// remove; false with Error (errno) and FileName as it was when it failed. The
// file layer installs it; without one a memory stream saves through QSaveFile.
using TWholeFileWriter = bool (*)(const QString &FileName, const QByteArray &Data, int &Error);
void SetWholeFileWriter(TWholeFileWriter Writer);
