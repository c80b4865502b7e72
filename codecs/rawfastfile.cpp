#include "codecs/rawfastfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::recursive_mutex RawStdioLock;

namespace {

std::atomic<int32_t> NextSequence{10};

int32_t TakeSequence()
{
    int32_t Current = NextSequence.load();
    while (!NextSequence.compare_exchange_weak(Current, Current == INT32_MAX ? 10 : Current + 1)) {
    }
    return Current;
}

} // namespace

void TFastFile::SetNextSequence(int32_t Value)
{
    NextSequence = Value;
}

TFastFile::TFastFile(const std::string &FileName, int &ErrorCode, uint32_t Mode)
    : FFileName(FileName), FSequence(TakeSequence()), FMode(Mode & 0xFF), FCreate((Mode & ffCreate) != 0)
{
    ErrorCode = 0;
    if (FileName.empty()) {
        FMemory = std::make_unique<std::vector<uint8_t>>();
        FOpen = true;
        return;
    }
    int Flags = O_CLOEXEC;
    switch (FMode & 3) {
    case 1: Flags |= O_WRONLY; break;
    case 2: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
    }
    if (FCreate)
        Flags = (Flags & ~O_ACCMODE) | O_RDWR | O_CREAT | O_TRUNC;
    // A file read takes regular files only, and the file a load holds when it holds one.
    if ((Flags & O_ACCMODE) == O_RDONLY)
        FHandle = OpenHeldOrByMode(QFile::decodeName(FileName.c_str()), fmOpenRead | fmShareDenyNone, FPositional);
    else
        FHandle = ::open(FileName.c_str(), Flags, 0666);
    if (FHandle < 0) {
        ErrorCode = errno ? errno : EIO;
        FError = ErrorCode;
        return;
    }
    FOpen = true;
    FOpenSize = GetSize();
}

TCustomMemoryStream *TFastFile::MemoryStream()
{
    if (!FMemory)
        return nullptr;
    FMemoryView.SetPointer(FMemory->data(), FMemorySize);
    return &FMemoryView;
}

TFastFile::~TFastFile()
{
    Flush();
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFastFile::GetSize()
{
    if (FMemory)
        return FMemorySize;
    if (FHandle < 0)
        return 0;
    if (FPositional) {
        struct stat St;
        return ::fstat(FHandle, &St) == 0 ? int64_t(St.st_size) : 0;
    }
    off_t End = ::lseek(FHandle, 0, SEEK_END);
    ::lseek(FHandle, FPhysPos, SEEK_SET);
    return End < 0 ? 0 : End;
}

int64_t TFastFile::PhysRead(void *Buffer, int64_t Count)
{
    if (FMemory) {
        const int64_t Got = std::clamp<int64_t>(FMemorySize - FPhysPos, 0, Count);
        if (Got > 0)
            std::memcpy(Buffer, FMemory->data() + FPhysPos, size_t(Got));
        FPhysPos += Got;
        FError = 0;
        return Got;
    }
    if (FHandle < 0) {
        FError = EBADF;
        return 0;
    }
    int64_t Done = 0;
    FError = 0;
    while (Done < Count) {
        ssize_t Got = FPositional ? ::pread(FHandle, static_cast<uint8_t *>(Buffer) + Done, size_t(Count - Done),
                                            off_t(FPhysPos + Done))
                                  : ::read(FHandle, static_cast<uint8_t *>(Buffer) + Done, size_t(Count - Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            FError = errno;
            break;
        }
        if (Got == 0)
            break;
        Done += Got;
    }
    FPhysPos += Done;
    return Done;
}

int64_t TFastFile::PhysWrite(const void *Buffer, int64_t Count)
{
    if (FMemory) {
        // Bytes inside the data are overwritten, the rest appended (capacity
        // grows geometrically; a gap left by a seek past the end reads as zeros).
        std::vector<uint8_t> &M = *FMemory;
        const int64_t End = FPhysPos + Count;
        try {
            if (End > int64_t(M.capacity()))
                M.reserve(size_t(std::max<int64_t>(End, int64_t(M.capacity()) * 2)));
            if (FPhysPos > int64_t(M.size()))
                M.resize(size_t(FPhysPos), 0);
            const int64_t Inside = std::min<int64_t>(Count, int64_t(M.size()) - FPhysPos);
            const auto *In = static_cast<const uint8_t *>(Buffer);
            if (Inside > 0)
                std::memcpy(M.data() + FPhysPos, In, size_t(Inside));
            M.insert(M.end(), In + std::max<int64_t>(Inside, 0), In + Count);
        } catch (const std::exception &) {
            return 0;
        }
        FPhysPos = End;
        FMemorySize = std::max(FMemorySize, End);
        return Count;
    }
    if (FHandle < 0)
        return 0;
    int64_t Done = 0;
    while (Done < Count) {
        ssize_t Put = ::write(FHandle, static_cast<const uint8_t *>(Buffer) + Done, size_t(Count - Done));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            break;
        Done += Put;
    }
    FPhysPos += Done;
    return Done;
}

bool TFastFile::PhysSeek(int64_t Position)
{
    if (FMemory) {
        FPhysPos = Position;
        return true;
    }
    if (FHandle < 0 || Position < 0 || (!FPositional && ::lseek(FHandle, Position, SEEK_SET) < 0))
        return false;
    FPhysPos = Position;
    return true;
}

void TFastFile::Refill()
{
    int64_t Got = PhysRead(FReadBuffer, ReadBufferSize);
    FFilled = FUnread = int(Got);
    FIndex = 0;
    if (Got == 0 && FError == 0)
        FError = -1;
}

bool TFastFile::Flush()
{
    if (FWriteCount == 0)
        return true;
    const int64_t At = FPhysPos - FUnread;
    int64_t Put = 0;
    if (PhysSeek(At))
        Put = PhysWrite(FWriteBuffer, FWriteCount);
    const bool Whole = Put == FWriteCount;
    if (!Whole)
        FError = -1;
    FUnread = FFilled = 0;
    FIndex = 0;
    FWriteCount = 0;
    return Whole;
}

int64_t TFastFile::ReadBuf(void *Buffer, int64_t Count)
{
    Flush();
    if (Count <= 0)
        return 0;
    auto *Out = static_cast<uint8_t *>(Buffer);
    if (FUnread >= Count) {
        std::memcpy(Out, FReadBuffer + FIndex, size_t(Count));
        FIndex = uint16_t(FIndex + Count);
        FUnread -= int(Count);
        return Count;
    }
    int64_t Done = 0;
    while (Done < Count) {
        if (FUnread == 0) {
            // A large remainder goes straight to the caller: same bytes and
            // position as through the buffer, without the copy.
            if (Count - Done >= ReadBufferSize) {
                const int64_t Need = Count - Done;
                const int64_t Got = PhysRead(Out + Done, Need);
                FFilled = 0;
                FIndex = 0;
                Done += Got;
                if (Got < Need && FError == 0)
                    FError = -1;
                break;
            }
            Refill();
            if (FError != 0 && FUnread == 0)
                break;
        }
        int Take = int(std::min<int64_t>(FUnread, Count - Done));
        std::memcpy(Out + Done, FReadBuffer + FIndex, size_t(Take));
        FIndex = uint16_t(FIndex + Take);
        FUnread -= Take;
        Done += Take;
    }
    return Done;
}

uint8_t TFastFile::ReadByte()
{
    Flush();
    if (FUnread == 0) {
        Refill();
        if (FUnread == 0) {
            if (FError == 0)
                FError = -1;
            return 0;
        }
    }
    --FUnread;
    return FReadBuffer[FIndex++];
}

int64_t TFastFile::WriteBuf(const void *Buffer, int64_t Length)
{
    auto *In = static_cast<const uint8_t *>(Buffer);
    bool Short = false;
    int64_t Done = 0;
    while (Done < Length) {
        if (FWriteCount == 0 && Length - Done >= WriteBufferSize) {
            // Whole pieces go straight out: same bytes and position, one copy less.
            const int64_t Whole = (Length - Done) / WriteBufferSize * WriteBufferSize;
            const int64_t At = GetPosition();
            const int64_t Put = PhysSeek(At) ? PhysWrite(In + Done, Whole) : 0;
            FUnread = FFilled = 0;
            FIndex = 0;
            if (Put < Whole) {
                FError = -1;
                Short = true;
            }
            Done += Whole;
            continue;
        }
        int Take = int(std::min<int64_t>(WriteBufferSize - FWriteCount, Length - Done));
        std::memcpy(FWriteBuffer + FWriteCount, In + Done, size_t(Take));
        FWriteCount += Take;
        Done += Take;
        if (FWriteCount == WriteBufferSize && !Flush())
            Short = true;
    }
    return Short ? 0 : Length;
}

int64_t TFastFile::Seek(int Origin, int64_t Offset)
{
    int64_t Target;
    switch (Origin) {
    case 1: Target = GetPosition() + Offset; break;
    case 2: Target = GetSize() + Offset; break;
    default: Target = Offset; break;
    }
    if (FWriteCount == 0 && FFilled > 0 && Target >= FPhysPos - FFilled && Target < FPhysPos) {
        FIndex = uint16_t(Target - (FPhysPos - FFilled));
        FUnread = int(FPhysPos - Target);
        FError = 0;
        return Target;
    }
    Flush();
    if (Target < 0)
        Target = 0;
    FError = PhysSeek(Target) ? 0 : (errno ? errno : EINVAL);
    FUnread = FFilled = 0;
    FIndex = 0;
    return Target;
}

void TFastFile::SetPosition(int64_t Position)
{
    Flush();
    PhysSeek(Position < 0 ? 0 : Position);
    FUnread = FFilled = 0;
    FIndex = 0;
}

// ---- table operations ----

namespace {

TFastFile *Valid(TRawStream *Stream)
{
    return Stream && Stream->Magic == RawStreamMagic && Stream->File ? Stream->File : nullptr;
}

// Moves an append-mode stream to its append position before a write.
void BeforeWrite(TRawStream *Stream)
{
    if (Stream->AppendMode == 1)
        Stream->File->SetPosition(Stream->AppendPosition);
}

void AfterWrite(TRawStream *Stream, int64_t Written)
{
    if (Stream->AppendMode == 1)
        Stream->AppendPosition = int32_t(Stream->AppendPosition + Written);
}

int32_t OpFileNo(TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    return F ? F->Sequence() : -1;
}

char *OpGetS(char *Buffer, int32_t Size, TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    if (!F) {
        if (Buffer && Size > 0)
            Buffer[0] = 0;
        return Buffer;
    }
    if (!Buffer || Size <= 0 || F->GetPosition() >= F->GetSize())
        return nullptr;
    int Stored = 0;
    while (Stored < Size - 1) {
        uint8_t Ch = F->ReadByte();
        if (F->ErrorState() != 0)
            break;
        if (Ch == '\n')
            break;
        Buffer[Stored++] = char(Ch);
    }
    Buffer[Stored] = 0;
    return Buffer;
}

TRawStream *OpOpen(const char *FileName, const char *Mode)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    if (!FileName)
        return nullptr;
    const std::string M = Mode ? Mode : "";
    uint32_t Open = 0;
    bool Append = false;
    if (M.find("r+") != std::string::npos)
        Open = 2;
    else if (M.find('r') != std::string::npos)
        Open = 0;
    else if (M.find('w') != std::string::npos)
        Open = ffCreate | 2;
    else if (M.find('a') != std::string::npos) {
        Open = 2;
        Append = true;
    }
    try {
        int Error = 0;
        auto File = std::make_unique<TFastFile>(FileName, Error, Open | ffShareDenyNone);
        if (Error != 0 || !File->IsOpen())
            return nullptr;
        auto *Stream = new TRawStream;
        Stream->Magic = RawStreamMagic;
        if (Append) {
            Stream->AppendMode = 1;
            Stream->AppendPosition = int32_t(File->GetSize());
        }
        Stream->File = File.release();
        return Stream;
    } catch (...) {
        return nullptr;
    }
}

// Closes a stream made by the open operation: the file and the record go.
int32_t OpClose(TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    if (TFastFile *F = Valid(Stream)) {
        Stream->Magic = 0;
        Stream->File = nullptr;
        delete F;
        delete Stream;
    }
    return 0;
}

int32_t OpTell(TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    return F ? int32_t(F->GetPosition()) : -1;
}

int32_t OpLockNop()
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    return 0;
}

int32_t OpRead(void *Buffer, int32_t ItemSize, int32_t Count, TRawStream *Stream)
{
    TRawFpuKeep Keep;
    TFastFile *F = Valid(Stream);
    if (!F)
        return -1;
    if (ItemSize <= 0 || Count <= 0)
        return 0;
    const int64_t Want = int64_t(ItemSize) * Count;
    int64_t Got;
    if (F->NeedsLock(Want)) {
        std::lock_guard Guard(RawStdioLock);
        Got = F->ReadBuf(Buffer, Want);
    } else {
        Got = F->ReadBuf(Buffer, Want);
    }
    return int32_t(Got / ItemSize);
}

// The one operation without the floating-point keep: the decoder's hot path.
int32_t OpGetC(TRawStream *Stream)
{
    TFastFile *F = Valid(Stream);
    if (!F)
        return -1;
    uint8_t Ch;
    if (F->NeedsLock(1)) {
        std::lock_guard Guard(RawStdioLock);
        Ch = F->ReadByte();
    } else {
        Ch = F->ReadByte();
    }
    return F->ErrorState() != 0 ? -1 : Ch;
}

int32_t OpWrite(const void *Buffer, int32_t ItemSize, int32_t Count, TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    if (!F)
        return -1;
    if (ItemSize <= 0 || Count <= 0)
        return 0;
    BeforeWrite(Stream);
    int64_t Written = F->WriteBuf(Buffer, int64_t(ItemSize) * Count);
    AfterWrite(Stream, Written);
    return int32_t(Written / ItemSize);
}

int32_t OpPutC(int32_t Ch, TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    if (!Stream) {
        std::fputc(Ch, stdout);
        std::fflush(stdout);
        return Ch;
    }
    TFastFile *F = Valid(Stream);
    if (!F)
        return -1;
    BeforeWrite(Stream);
    const uint8_t Byte = uint8_t(Ch);
    int64_t Written = F->WriteBuf(&Byte, 1);
    AfterWrite(Stream, Written);
    return Written == 1 ? Ch : -1;
}

int32_t OpPutS(const char *Text, TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    if (!F || !Text)
        return -1;
    const int64_t Length = int64_t(std::strlen(Text));
    if (Length == 0)
        return 1;
    BeforeWrite(Stream);
    int64_t Written = F->WriteBuf(Text, Length);
    AfterWrite(Stream, Written);
    return Written == Length ? 1 : -1;
}

int32_t OpEof(TRawStream *Stream)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    return !F || F->GetPosition() == F->GetSize() ? -1 : 0;
}

int32_t OpSeek(TRawStream *Stream, int32_t Offset, int32_t Origin)
{
    TRawFpuKeep Keep;
    std::lock_guard Guard(RawStdioLock);
    TFastFile *F = Valid(Stream);
    if (!F || Origin < 0 || Origin > 2)
        return -1;
    int64_t Target = F->Seek(Origin, Offset);
    if (Origin == 0)
        return Target == Offset ? 0 : -1;
    return 0;
}

int32_t OpNop()
{
    TRawFpuKeep Keep;
    return 0;
}

} // namespace

void RawFillStdioTable(TRawStdioTable &Table)
{
    Table = TRawStdioTable{};
    Table.Size = int32_t(sizeof(TRawStdioTable));
    Table.FileNo = OpFileNo;
    Table.GetS = OpGetS;
    Table.Open = OpOpen;
    Table.Close = OpClose;
    Table.Tell = OpTell;
    Table.LockNop = OpLockNop;
    Table.Read = OpRead;
    Table.GetC = OpGetC;
    Table.Write = OpWrite;
    Table.PutC = OpPutC;
    Table.PutS = OpPutS;
    Table.Eof = OpEof;
    Table.Seek = OpSeek;
    Table.Input = nullptr;
    Table.Output = nullptr;
    Table.Nop = OpNop;
}
