#pragma once
// GIF image data: the variable-length-code LZW decoder, the sub-block writer and
// the two encoders (hash-table LZW and the run-length encoder whose codes any
// standard decoder understands). Both directions honour the interlace order.
// The low-level calls work on plain pixel buffers so other GIF readers can share
// them; DecodePixels and EncodePixels are the frame-level entry points.
#include "pictures/gif/GifHelpers.h"
#include <cstdint>
#include <memory>

class TGIFFrameBase;

// ---- Decoding ----

// Decodes the image data at the stream position (the minimum code size byte)
// into Pixels, Width x Height bytes that the caller has filled beforehand.
// Decoding stops at the end code or where the data ends; pixels not reached keep
// the fill. Afterwards the stream stands after the image data's block terminator
// (or at its end). Raises GIFException "Circular decoder table entry" on a
// corrupt code chain. False when the data ended before the last pixel or the
// stream before the terminator.
bool DecodeImageData(TStream &Stream, uint8_t *Pixels, int Width, int Height, bool Interlaced,
                     const TGIFWarningHandler &Warning);

// Fills the frame's pixel data from the stream positioned at the minimum code
// size byte. Frames above GIFMaxPixelCount pixels raise "Invalid image
// dimensions" before anything is allocated.
void DecodePixels(TGIFFrameBase &Frame, TStream &Stream);
// Writes the frame's image data (minimum code size, sub-blocks, terminator).
void EncodePixels(TGIFFrameBase &Frame, TStream &Stream);

// ---- Sub-block streams ----

// Base of the sub-block streams: a target stream and a 256-byte buffer whose
// byte 0 is reserved for the block size. Plain Read, Write and Seek are refused
// with Exception "Invalid stream operation".
class TGIFStream : public TStream {
public:
    TGIFStream(TStream &Target, TGIFWarningHandler Warning = {});

    int64_t Read(void *Buffer, int64_t Count) override;
    int64_t Write(const void *Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    std::function<void(int64_t Done, int64_t Total)> OnProgress;

protected:
    void Progress(int64_t Done, int64_t Total);

    TGIFWarningHandler FWarning;
    TStream &FTarget;
    uint8_t FBuffer[256] = {};
    int FFill = 1;
};

// Packs bytes into data sub-blocks of at most 255 bytes.
class TGIFWriter : public TGIFStream {
public:
    using TGIFStream::TGIFStream;
    // Flushes a pending block; a write error there is lost (call FlushBlock first).
    ~TGIFWriter() override;

    int64_t Write(const void *Buffer, int64_t Count) override;
    // Writes the pending block (size byte and bytes); a short write raises EWriteError.
    void FlushBlock();
    void AddByte(uint8_t Value) { Write(&Value, 1); }

private:
    bool FDirty = false;
};

// ---- Encoders ----

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;

    // Writes minimum code size, data sub-blocks and the terminator for Width x
    // Height bytes of Pixels. A pixel at or above ColorLimit raises GIFException
    // "Color not in color table" after the codes so far are flushed; no
    // terminator follows then.
    void Encode(TStream &Stream, int BitsPerPixel, int ColorLimit, const uint8_t *Pixels,
                bool Interlaced, int Height, int Width);

    TGIFWarningHandler Warning;

protected:
    virtual void EmitCode(int Code);
    virtual void EmitClear();
    virtual void EncodeBody() = 0;

    // The pixel walk: PixelsDone, CurrentPixel (range-checked against
    // ColorLimit), NextPixel after each pixel is consumed.
    bool PixelsDone() const { return FDone; }
    int CurrentPixel() const;
    void NextPixel();

    int ColorLimit = 0;
    int MinCodeSize = 2;
    TStream *FStream = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    bool FInterlaced = false;
    const uint8_t *FPixels = nullptr;
    std::unique_ptr<TGIFWriter> Writer;
    uint32_t BitBucket = 0;
    int BucketBits = 0;
    bool ClearPending = false;
    int CodeBits = 0;
    int InitialBits = 0;
    int MaxCodeValue = 0;
    int ClearCode = 0;
    int EndCode = 0;
    int FirstFreeCode = 0;

private:
    const uint8_t *FCurrent = nullptr;
    int64_t RemainingInRow = 0;
    int RowIndex = 0;
    int PassIndex = 0;
    bool FDone = true;
};

// Open-addressing table from (prefix, pixel) keys to codes.
class THashTable {
public:
    static constexpr int Size = 8009;

    THashTable() { ClearAll(); }
    void ClearAll();
    void Put(uint32_t Key, int Code);
    // The code stored for Key, or -1.
    int Find(uint32_t Key) const;

private:
    static int Home(uint32_t Key) { return int(((Key >> 4) ^ Key) % Size); }
    static int Next(int H, int Probe);

    uint32_t FSlots[Size];
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void EmitCode(int Code) override;
    void EmitClear() override;
    void EncodeBody() override;

private:
    int Prefix = 0;
    int NextCode = 0;
    std::unique_ptr<THashTable> Table;
};

class TRLEEncoder : public TGIFEncoder {
protected:
    void EmitClear() override;
    void EncodeBody() override;

private:
    void EmitPlain(int Code);
    static int TriangleCodes(int Count, int Limit);
    void FlushAfterClear(int Count);
    void FlushRepeatOrClear(int Count);
    void FlushUsingTable(int Count);
    void FlushRun(int Count);

    int CodeLimit = 0;
    int BumpAtInit = 0;
    int ClearAtInit = 0;
    int RunPixel = -1;
    int RunTableMax = 0;
    int RunTablePixel = -1;
    int EmittedCount = 0;
    int ClearAt = 0;
    int BumpAt = 0;
};
