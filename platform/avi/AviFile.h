#pragma once
// A RIFF AVI writer of one video stream: uncompressed 24-bit DIB frames or
// Motion JPEG (libjpeg-turbo). Files past the first RIFF limit (1 GB) go on
// in OpenDML "AVIX" extensions with a two-level index; the first RIFF keeps
// its "idx1" so older readers play its frames.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <vector>

enum class TAviCodec { Dib, Mjpeg };

class TAviFile {
public:
    TAviFile() = default;
    ~TAviFile();
    TAviFile(const TAviFile &) = delete;
    TAviFile &operator=(const TAviFile &) = delete;

    // Starts a file that replaces FileName (through a link: the file it points
    // at) once Close succeeds; until then it is written under a hidden name
    // beside it and FileName stays as it was. False when it cannot be created
    // or the size is not positive.
    bool Open(const QString &FileName, int Width, int Height, int FrameRate, TAviCodec Codec, int Quality = 85);
    // One frame of Width x Height pixels, B,G,R bytes, rows top-down Stride bytes apart.
    bool WriteFrame(const uint8_t *Pixels, int Stride);
    // An empty frame chunk: players keep showing the frame before it.
    bool WriteEmptyFrame();
    // Writes the indexes and headers, closes the file and puts it in the place
    // of FileName; false when a write failed (FileName is then untouched). A
    // file without a frame is dropped (players cannot read it): false.
    bool Close();
    // Drops the file being written; FileName stays as it was.
    void Discard();
    // errno of the first failure of Open, a write or Close; 0 when none.
    int Error() const { return FError; }
    bool IsOpen() const { return FFile != nullptr; }
    int FrameCount() const { return int(FFrames); }

    // Largest size of one RIFF chunk before an extension starts (tests lower it).
    int64_t RiffLimit = int64_t(1) << 30;

private:
    struct TEntry {
        uint64_t Offset;  // file offset of the chunk's data
        uint32_t Size;
    };
    struct TSuperEntry {
        uint64_t Offset;
        uint32_t Size, Frames;
    };
    bool WriteHeaders();
    void Fail();
    void DropTemp();
    void BeginRiff(bool First);
    void EndRiff();
    bool EncodeFrame(const uint8_t *Pixels, int Stride, std::vector<uint8_t> &Out) const;
    bool PutFrameChunk(const std::vector<uint8_t> &Data);
    void Put(const void *Data, size_t Size);
    void PutU16(uint16_t V);
    void PutU32(uint32_t V);
    void PutU64(uint64_t V);
    void PutTag(const char *Tag) { Put(Tag, 4); }
    int64_t Tell() const;
    void Seek(int64_t Pos);
    void PatchU32(int64_t Pos, uint32_t V);

    FILE *FFile = nullptr;
    QString FFileName;
    QString FTemp; // the file being written
    bool FFailed = false;
    int FError = 0;
    int FWidth = 0, FHeight = 0, FRate = 30, FQuality = 85;
    TAviCodec FCodec = TAviCodec::Dib;
    int64_t FFrames = 0;
    uint32_t FMaxChunk = 0;
    bool FFirstRiff = true;
    int64_t FRiffStart = 0, FMoviStart = 0;
    int64_t FFirstRiffFrames = 0;
    std::vector<TEntry> FRiffEntries;  // frames of the current RIFF
    std::vector<TEntry> FFirstEntries; // for "idx1"
    std::vector<TSuperEntry> FSuper;
    // Header positions patched at the end.
    int64_t FAvihFrames = 0, FAvihBuffer = 0, FStrhLength = 0, FStrhBuffer = 0, FIndx = 0, FDmlhFrames = 0;
};
