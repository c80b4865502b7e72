#pragma once
// The buffered file of the camera-RAW support and the C-stdio style table of
// operations over it that the RAW decoder does all its file work through.
//
// TFastFile reads through a 4096-byte buffer (seeks inside it cost no system
// call) and gathers writes in 1024-byte pieces, over a disk file or over an
// owned memory stream (empty file name). It takes no lock itself.
//
// The table operations take RawStdioLock for their whole run, except the two
// reads, which take it only when the request cannot be served from the read
// buffer. Every table operation except the character read keeps the caller's
// floating-point settings (TRawFpuKeep).
//
// Records that cross to the decoder (TRawStream, TRawStdioTable) keep the
// order and widths of their fields; address slots are pointer-wide.
#include "platform/classes/Streams.h"

#include <cfenv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Guards the decoder's file operations and the image parking callbacks.
extern std::recursive_mutex RawStdioLock;

// Keeps the floating-point environment found on entry and puts it back on
// exit, so a callback leaves the decoder's own settings as they were.
class TRawFpuKeep {
public:
    TRawFpuKeep() { std::fegetenv(&FEnv); }
    ~TRawFpuKeep() { std::fesetenv(&FEnv); }
    TRawFpuKeep(const TRawFpuKeep &) = delete;
    TRawFpuKeep &operator=(const TRawFpuKeep &) = delete;

private:
    std::fenv_t FEnv;
};

// A call into the decoder: every floating-point exception masked and the
// flags cleared for the call, the program's settings restored afterwards.
class TRawFpuCall {
public:
    TRawFpuCall()
    {
        std::fegetenv(&FEnv);
        std::fenv_t Hold;
        std::feholdexcept(&Hold);
    }
    ~TRawFpuCall() { std::fesetenv(&FEnv); }
    TRawFpuCall(const TRawFpuCall &) = delete;
    TRawFpuCall &operator=(const TRawFpuCall &) = delete;

private:
    std::fenv_t FEnv;
};

// Mode bits of TFastFile: the access in bits 0-1 (0 read, 1 write, 2 read and
// write), sharing in bits 4-7 (accepted, no effect on this platform).
constexpr uint32_t ffCreate = 0x4000;   // a new file: created or truncated
constexpr uint32_t ffShareDenyNone = 0x40;

class TFastFile {
public:
    static constexpr int ReadBufferSize = 4096;
    static constexpr int WriteBufferSize = 1024;

    // Empty name: memory mode over a new empty stream (ErrorCode 0). Otherwise
    // the file is opened with Mode; ErrorCode receives 0 or the system's error
    // number, and a file that did not open answers every read with the error
    // state set.
    TFastFile(const std::string &FileName, int &ErrorCode, uint32_t Mode);
    ~TFastFile(); // flushes pending writes, closes the file
    TFastFile(const TFastFile &) = delete;
    TFastFile &operator=(const TFastFile &) = delete;

    const std::string &FileName() const { return FFileName; }
    int32_t Sequence() const { return FSequence; }
    bool IsOpen() const { return FOpen; }
    bool IsMemory() const { return FMemory != nullptr; }
    // A read-only stream over the data of memory mode (null for a file),
    // valid until the next write. Flush first when writes may be pending.
    TCustomMemoryStream *MemoryStream();
    int64_t OpenSize() const { return FOpenSize; }

    int64_t GetSize();
    // Physical position less the unread bytes, plus the pending writes.
    int64_t GetPosition() const { return FPhysPos - FUnread + FWriteCount; }
    // Origin 0 start, 1 current, 2 end; returns the target position.
    int64_t Seek(int Origin, int64_t Offset);
    void SetPosition(int64_t Position);
    int64_t ReadBuf(void *Buffer, int64_t Count);
    uint8_t ReadByte();
    // Length, or 0 when a flush during the call wrote short.
    int64_t WriteBuf(const void *Buffer, int64_t Length);
    // Writes the pending bytes where they belong; false on a short write.
    bool Flush();
    // 0 none, -1 end of data or short write, else the system's error number.
    int32_t ErrorState() const { return FError; }
    // The request cannot be served from the read buffer alone.
    bool NeedsLock(int64_t Count) const { return FUnread < Count || FWriteCount > 0; }

    // The next sequence number handed out (the counter starts at 10 and wraps
    // from 2147483647 back to 10).
    static void SetNextSequence(int32_t Value);

private:
    void Refill();
    int64_t PhysRead(void *Buffer, int64_t Count);
    int64_t PhysWrite(const void *Buffer, int64_t Count);
    bool PhysSeek(int64_t Position);

    std::string FFileName;
    int32_t FSequence = 0;
    uint32_t FMode = 0;
    bool FCreate = false;
    bool FOpen = false;
    int FHandle = -1;
    // Read by position: the handle is a held source's, its offset shared.
    bool FPositional = false;
    // Memory mode: the bytes (grown geometrically), their size, and the view.
    std::unique_ptr<std::vector<uint8_t>> FMemory;
    int64_t FMemorySize = 0;
    TCustomMemoryStream FMemoryView;
    int64_t FPhysPos = 0;
    uint8_t FReadBuffer[ReadBufferSize];
    int FFilled = 0;
    int FUnread = 0;
    uint16_t FIndex = 0;
    uint8_t FWriteBuffer[WriteBufferSize];
    int FWriteCount = 0;
    int32_t FError = 0;
    int64_t FOpenSize = 0;
};

constexpr int32_t RawStreamMagic = 0x6969;

// The stream record shared with the decoder; every operation refuses a record
// without the magic.
struct TRawStream {
    TFastFile *File = nullptr;
    int32_t Magic = 0;
    int32_t AppendMode = 0;     // 0 none, 1 append
    int32_t AppendPosition = 0; // where the next write goes in append mode
};

// The file-operation table handed to the decoder (C calling convention).
struct TRawStdioTable {
    int32_t Size;
    int32_t (*FileNo)(TRawStream *Stream);
    char *(*GetS)(char *Buffer, int32_t Size, TRawStream *Stream);
    TRawStream *(*Open)(const char *FileName, const char *Mode);
    int32_t (*Close)(TRawStream *Stream);
    int32_t (*Tell)(TRawStream *Stream);
    int32_t (*LockNop)();
    int32_t (*Read)(void *Buffer, int32_t ItemSize, int32_t Count, TRawStream *Stream);
    int32_t (*GetC)(TRawStream *Stream);
    int32_t (*Write)(const void *Buffer, int32_t ItemSize, int32_t Count, TRawStream *Stream);
    int32_t (*PutC)(int32_t Ch, TRawStream *Stream);
    int32_t (*PutS)(const char *Text, TRawStream *Stream);
    int32_t (*Eof)(TRawStream *Stream);
    int32_t (*Seek)(TRawStream *Stream, int32_t Offset, int32_t Origin);
    TRawStream *Input;
    TRawStream *Output;
    int32_t (*Nop)();
};

// Fills the table with the operations (size field set, stream slots cleared).
void RawFillStdioTable(TRawStdioTable &Table);
