#pragma once
// Decoders of the extra readers: a common base and the byte-oriented schemes
// (PackBits, the run-length codes of SGI, Dr. Halo, Paint Shop Pro and RLA, and
// deflate over zlib). None of them encodes.
//
// Unpack reads at most PackedSize bytes from Source and writes at most
// UnpackedSize bytes at Target, and leaves both pointers after the last byte
// consumed and written. The run-length decoders never fail: corrupt data
// gives wrong pixels, and a run that would pass either bound is cut there.
#include "platform/rtl/SysUtils.h"
#include <cstdint>
#include <zlib.h>

OVIX_DECLARE_EXCEPTION(ERareCompression, Exception)

class TDecoder {
public:
    TDecoder() = default;
    TDecoder(const TDecoder &) = delete;
    TDecoder &operator=(const TDecoder &) = delete;
    virtual ~TDecoder() = default;

    virtual void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) = 0;
    virtual void UnpackEnd() {}
    virtual void UnpackBegin() {}
    virtual void Pack(const uint8_t *Source, uint8_t *Target, int32_t Count, int32_t &BytesStored) = 0;
    virtual void PackEnd() {}
    virtual void PackBegin() {}
};

// Decoders that only read: Pack stores nothing.
class TReadOnlyDecoder : public TDecoder {
public:
    void Pack(const uint8_t *, uint8_t *, int32_t, int32_t &) override {}
};

class TPackbitsRLEDecoder : public TReadOnlyDecoder {
public:
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

// One channel row; SampleWidth is 8 or 16 bits (16-bit samples stay big-endian).
class TSGIRLEDecoder : public TReadOnlyDecoder {
public:
    explicit TSGIRLEDecoder(uint8_t ASampleWidth) : SampleWidth(ASampleWidth) {}
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;

    uint8_t SampleWidth;
};

// One row: a 2-byte row length, then runs up to a zero byte. When the row is
// full the remaining runs are skipped, so Source still ends after the zero.
class TCUTRLEDecoder : public TReadOnlyDecoder {
public:
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

class TPSPRLEDecoder : public TReadOnlyDecoder {
public:
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

class TRLADecoder : public TReadOnlyDecoder {
public:
    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
};

// zlib streams (15-bit window). Each Unpack runs one inflate call with
// FlushKind; with ResetEachCall every call starts a new stream. Without it, once
// the stream has ended or failed further calls produce nothing.
class TLZ77Decoder : public TReadOnlyDecoder {
public:
    TLZ77Decoder(int AFlushKind, bool AResetEachCall);
    ~TLZ77Decoder() override;

    void Unpack(const uint8_t *&Source, uint8_t *&Target, int32_t PackedSize, int32_t UnpackedSize) override;
    // Raise ERareCompression "LZ77 decompression error." on a negative zlib result.
    void UnpackBegin() override;
    void UnpackEnd() override;

    z_stream ZStream{};
    int FlushKind;
    bool ResetEachCall;
    int LastResult = Z_OK;

private:
    bool FStarted = false;
};
