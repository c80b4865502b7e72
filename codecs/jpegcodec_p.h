#pragma once
// libjpeg glue shared by the JPEG units (jpegcodec, its stream services and
// the fast path): the error manager, the stream source and destination
// managers, and the guarded call through which every library call is made.
//
// libjpeg reports a fatal error through error_exit, which must not return.
// Ours longjmps back into JpegCall, the small frame that made the call. The
// bodies handed to JpegCall and the callbacks the library makes (stream
// reads and writes, progress) keep no object with a destructor on the
// stack, so the jump skips nothing. Library objects live in the records
// below, owned by the caller's frame, which the jump never crosses.
#include "platform/classes/Streams.h"
#include "platform/pixkit/PxBitmap.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t
#include <jpeglib.h>
#include <QString>

// Error manager: libjpeg's record, where to jump on a fatal error, and the
// caller's abort flag (may be null), which a fatal error sets.
struct TJpegErrorMgr {
    jpeg_error_mgr Pub; // first: the library casts
    jmp_buf *Jump = nullptr;
    std::atomic<bool> *Aborting = nullptr;
    int ErrorCode = 0;   // message code of the fatal error that ended a call
    int LastWarning = 0; // message code of the last warning
    // A warning since the last header read said data was filled in or
    // skipped (end of data, a segment cut by a marker, a bad code, a lost
    // restart, a broken scan sequence): the picture is not all decoded.
    bool DataDamaged = false;
};

// True for the warning codes that mean filled-in or skipped picture data.
bool JpegWarningLosesData(int Code);

// Installs our callbacks on Err.Pub: fatal errors jump back, warnings are
// counted (Pub.num_warnings, LastWarning, DataDamaged), no text is ever
// printed.
jpeg_error_mgr *JpegInitErrorMgr(TJpegErrorMgr &Err, std::atomic<bool> *Aborting);

// Text of a library message code: the message with every formatted value
// shown as "?"; "" for the library's identification entries, "?" for the
// table dump lines, "Corrupted" for a code outside the table.
QString JpegMessageText(int Code);

// Runs Body (a lambda capturing by reference, free of objects with
// destructors) with fatal errors of Err (and Err2) coming back as false.
template <class F>
[[gnu::noinline]] bool JpegCall(TJpegErrorMgr &Err, TJpegErrorMgr *Err2, F &&Body)
{
    jmp_buf Jump;
    Err.Jump = &Jump;
    if (Err2)
        Err2->Jump = &Jump;
    if (setjmp(Jump)) {
        Err.Jump = nullptr;
        if (Err2)
            Err2->Jump = nullptr;
        return false;
    }
    Body();
    Err.Jump = nullptr;
    if (Err2)
        Err2->Jump = nullptr;
    return true;
}

template <class F> bool JpegCall(TJpegErrorMgr &Err, F &&Body)
{
    return JpegCall(Err, nullptr, static_cast<F &&>(Body));
}

// Source manager over a TStream: reads 64 KB at a time from the stream's
// position. A stream that ends early is completed with an end of image (a
// warning, HitEnd set); one that is empty at the first read is a fatal error.
struct TJpegSourceMgr {
    static constexpr int BufferSize = 65536;
    jpeg_source_mgr Pub; // first: the library casts
    TStream *Stream = nullptr;
    bool StartOfFile = true;
    bool HitEnd = false;
    JOCTET Buffer[BufferSize];
};

// Installs Src on the decompressor (again: the buffer is emptied and the
// stream replaced, as when switching from a tables stream to the image).
void JpegStreamSource(j_decompress_ptr Info, TJpegSourceMgr &Src, TStream &Stream);

// Destination manager over a TStream, 64 KB at a time. A short write sets
// WriteFailed and the abort flag; the data is dropped and coding goes on
// until the caller notices.
struct TJpegDestMgr {
    static constexpr int BufferSize = 65536;
    jpeg_destination_mgr Pub; // first: the library casts
    TStream *Stream = nullptr;
    std::atomic<bool> *Aborting = nullptr;
    bool WriteFailed = false;
    JOCTET Buffer[BufferSize];
};

void JpegStreamDestination(j_compress_ptr Info, TJpegDestMgr &Dest, TStream &Stream, std::atomic<bool> *Aborting);

// A decompressor with its error and source managers. Create() makes the
// library object; the destructor destroys it. Hostile input is bounded:
// frames above PxMaxPixelCount pixels and progressive files with absurd
// numbers of scans end in a fatal error (JpegCheckFrame, the progress hook).
struct TJpegDecoder {
    jpeg_decompress_struct Info{};
    TJpegErrorMgr Err;
    TJpegSourceMgr Src;
    jpeg_progress_mgr Progress{};
    bool Created = false;

    explicit TJpegDecoder(std::atomic<bool> *Aborting);
    ~TJpegDecoder();
    TJpegDecoder(const TJpegDecoder &) = delete;
    TJpegDecoder &operator=(const TJpegDecoder &) = delete;
    bool Create();
};

// A compressor with its error and destination managers.
struct TJpegEncoder {
    jpeg_compress_struct Info{};
    TJpegErrorMgr Err;
    TJpegDestMgr Dest;
    bool Created = false;

    explicit TJpegEncoder(std::atomic<bool> *Aborting);
    ~TJpegEncoder();
    TJpegEncoder(const TJpegEncoder &) = delete;
    TJpegEncoder &operator=(const TJpegEncoder &) = delete;
    bool Create();
};

// Inside a JpegCall body after jpeg_read_header: a fatal error when the frame
// is empty or holds more than PxMaxPixelCount pixels. Without WholeFrame a
// single-scan frame may be larger: its decode holds a few rows, and the caller
// bounds the (reduced) picture it makes.
void JpegCheckFrame(j_decompress_ptr Info, bool WholeFrame = true);


// The quality whose scaled standard luminance table (the encoder's scaling,
// baseline values) lies closest to the file's first table; 0 without one.
int EstimateJpegQuality(const jpeg_decompress_struct *Info);
