#include "platform/avi/AviFile.h"

#include "platform/files/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <setjmp.h>
#include <unistd.h>

namespace {

constexpr int SuperIndexSlots = 256;
constexpr uint32_t KeyFrame = 0x10;

struct TJpegError {
    jpeg_error_mgr Mgr;
    jmp_buf Jump;
};

void JpegFail(j_common_ptr Info)
{
    longjmp(reinterpret_cast<TJpegError *>(Info->err)->Jump, 1);
}

} // namespace

TAviFile::~TAviFile()
{
    // A file never closed is abandoned: the target stays as it was.
    Discard();
}

void TAviFile::Discard()
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
    DropTemp();
}

void TAviFile::Fail()
{
    if (!FFailed && FError == 0)
        FError = errno ? errno : EIO;
    FFailed = true;
}

void TAviFile::DropTemp()
{
    if (FTemp.isEmpty())
        return;
    QFile::remove(FTemp);
    ForgetTempFile(FTemp);
    FTemp.clear();
}

int64_t TAviFile::Tell() const
{
    return int64_t(ftello(FFile));
}

void TAviFile::Seek(int64_t Pos)
{
    if (fseeko(FFile, off_t(Pos), SEEK_SET) != 0)
        Fail();
}

void TAviFile::Put(const void *Data, size_t Size)
{
    if (Size && std::fwrite(Data, 1, Size, FFile) != Size)
        Fail();
}

void TAviFile::PutU16(uint16_t V)
{
    const uint8_t B[2] = {uint8_t(V), uint8_t(V >> 8)};
    Put(B, 2);
}

void TAviFile::PutU32(uint32_t V)
{
    const uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    Put(B, 4);
}

void TAviFile::PutU64(uint64_t V)
{
    PutU32(uint32_t(V));
    PutU32(uint32_t(V >> 32));
}

void TAviFile::PatchU32(int64_t Pos, uint32_t V)
{
    const int64_t Here = Tell();
    Seek(Pos);
    PutU32(V);
    Seek(Here);
}

bool TAviFile::Open(const QString &FileName, int Width, int Height, int FrameRate, TAviCodec Codec, int Quality)
{
    Discard();
    FError = 0;
    if (Width <= 0 || Height <= 0 || FrameRate <= 0) {
        FError = EINVAL;
        return false;
    }
    // Written beside the target under a hidden name; Close puts it in place.
    const QFileInfo Target(FileName);
    const QString Real = Target.isSymLink() && Target.exists() ? Target.canonicalFilePath() : FileName;
    FTemp = CreateHiddenTempFile(Real, QFileInfo(Real).suffix());
    if (FTemp.isEmpty()) {
        FError = errno ? errno : EIO;
        return false;
    }
    FFile = std::fopen(QFile::encodeName(FTemp).constData(), "wb+");
    if (!FFile) {
        FError = errno ? errno : EIO;
        DropTemp();
        return false;
    }
    FFileName = Real;
    FWidth = Width;
    FHeight = Height;
    FRate = FrameRate;
    FCodec = Codec;
    FQuality = Quality;
    FFailed = false;
    FFrames = 0;
    FFirstRiffFrames = 0;
    FMaxChunk = 0;
    FRiffEntries.clear();
    FFirstEntries.clear();
    FSuper.clear();
    FFirstRiff = true;
    if (!WriteHeaders()) {
        std::fclose(FFile);
        FFile = nullptr;
        DropTemp();
        return false;
    }
    return true;
}

bool TAviFile::WriteHeaders()
{
    const bool Mjpeg = FCodec == TAviCodec::Mjpeg;
    const uint32_t RowBytes = (uint32_t(FWidth) * 3 + 3) & ~3u;
    FRiffStart = 0;
    PutTag("RIFF");
    PutU32(0);
    PutTag("AVI ");
    const int64_t Hdrl = Tell();
    PutTag("LIST");
    PutU32(0);
    PutTag("hdrl");
    PutTag("avih");
    PutU32(56);
    PutU32(uint32_t(1000000 / FRate));
    PutU32(0);
    PutU32(0);
    PutU32(KeyFrame);  // has an index
    FAvihFrames = Tell();
    PutU32(0);
    PutU32(0);
    PutU32(1);
    FAvihBuffer = Tell();
    PutU32(0);
    PutU32(uint32_t(FWidth));
    PutU32(uint32_t(FHeight));
    for (int I = 0; I < 4; ++I)
        PutU32(0);

    const int64_t Strl = Tell();
    PutTag("LIST");
    PutU32(0);
    PutTag("strl");
    PutTag("strh");
    PutU32(56);
    PutTag("vids");
    PutTag(Mjpeg ? "MJPG" : "DIB ");
    PutU32(0);
    PutU16(0);
    PutU16(0);
    PutU32(0);
    PutU32(1);
    PutU32(uint32_t(FRate));
    PutU32(0);
    FStrhLength = Tell();
    PutU32(0);
    FStrhBuffer = Tell();
    PutU32(0);
    PutU32(0xFFFFFFFFu);
    PutU32(0);
    PutU16(0);
    PutU16(0);
    PutU16(uint16_t(FWidth));
    PutU16(uint16_t(FHeight));
    PutTag("strf");
    PutU32(40);
    PutU32(40);
    PutU32(uint32_t(FWidth));
    PutU32(uint32_t(FHeight));
    PutU16(1);
    PutU16(24);
    PutTag(Mjpeg ? "MJPG" : "\0\0\0\0");
    PutU32(Mjpeg ? uint32_t(FWidth) * uint32_t(FHeight) * 3 : RowBytes * uint32_t(FHeight));
    for (int I = 0; I < 4; ++I)
        PutU32(0);
    FIndx = Tell();
    PutTag("indx");
    PutU32(24 + 16 * SuperIndexSlots);
    PutU16(4);
    Put("\0\0", 2);  // sub-type 0, index of indexes
    PutU32(0);
    PutTag(Mjpeg ? "00dc" : "00db");
    for (int I = 0; I < 3; ++I)
        PutU32(0);
    const std::vector<uint8_t> Slots(16 * SuperIndexSlots, 0);
    Put(Slots.data(), Slots.size());
    PatchU32(Strl + 4, uint32_t(Tell() - Strl - 8));

    const int64_t Odml = Tell();
    PutTag("LIST");
    PutU32(0);
    PutTag("odml");
    PutTag("dmlh");
    PutU32(248);
    FDmlhFrames = Tell();
    const std::vector<uint8_t> Dmlh(248, 0);
    Put(Dmlh.data(), Dmlh.size());
    PatchU32(Odml + 4, uint32_t(Tell() - Odml - 8));
    PatchU32(Hdrl + 4, uint32_t(Tell() - Hdrl - 8));

    FMoviStart = Tell();
    PutTag("LIST");
    PutU32(0);
    PutTag("movi");
    return !FFailed;
}

void TAviFile::BeginRiff(bool First)
{
    FFirstRiff = First;
    FRiffStart = Tell();
    PutTag("RIFF");
    PutU32(0);
    PutTag("AVIX");
    FMoviStart = Tell();
    PutTag("LIST");
    PutU32(0);
    PutTag("movi");
}

void TAviFile::EndRiff()
{
    // The standard index of this RIFF's frames, inside its "movi" list.
    if (!FRiffEntries.empty() && int(FSuper.size()) < SuperIndexSlots) {
        const int64_t Ix = Tell();
        const uint32_t Size = uint32_t(24 + 8 * FRiffEntries.size());
        PutTag("ix00");
        PutU32(Size);
        PutU16(2);
        Put("\0\1", 2);  // sub-type 0, index of chunks
        PutU32(uint32_t(FRiffEntries.size()));
        PutTag(FCodec == TAviCodec::Mjpeg ? "00dc" : "00db");
        PutU64(uint64_t(FMoviStart));
        PutU32(0);
        for (const TEntry &E : FRiffEntries) {
            PutU32(uint32_t(E.Offset - uint64_t(FMoviStart)));
            PutU32(E.Size ? E.Size : 0x80000000u);  // an empty frame is no key frame
        }
        FSuper.push_back({uint64_t(Ix), Size + 8, uint32_t(FRiffEntries.size())});
    }
    PatchU32(FMoviStart + 4, uint32_t(Tell() - FMoviStart - 8));
    if (FFirstRiff) {
        FFirstRiffFrames = int64_t(FRiffEntries.size());
        FFirstEntries = FRiffEntries;
        PutTag("idx1");
        PutU32(uint32_t(16 * FFirstEntries.size()));
        const char *Id = FCodec == TAviCodec::Mjpeg ? "00dc" : "00db";
        for (const TEntry &E : FFirstEntries) {
            PutTag(Id);
            PutU32(E.Size ? KeyFrame : 0);
            PutU32(uint32_t(E.Offset - 8 - uint64_t(FMoviStart + 8)));
            PutU32(E.Size);
        }
    }
    PatchU32(FRiffStart + 4, uint32_t(Tell() - FRiffStart - 8));
    FRiffEntries.clear();
}

bool TAviFile::EncodeFrame(const uint8_t *Pixels, int Stride, std::vector<uint8_t> &Out) const
{
    if (FCodec == TAviCodec::Dib) {
        const size_t RowBytes = (size_t(FWidth) * 3 + 3) & ~size_t(3);
        Out.assign(RowBytes * size_t(FHeight), 0);
        for (int Y = 0; Y < FHeight; ++Y)
            std::memcpy(Out.data() + size_t(FHeight - 1 - Y) * RowBytes, Pixels + size_t(Y) * size_t(Stride),
                        size_t(FWidth) * 3);
        return true;
    }
    jpeg_compress_struct Info;
    TJpegError Err;
    Info.err = jpeg_std_error(&Err.Mgr);
    Err.Mgr.error_exit = JpegFail;
    unsigned char *Buffer = nullptr;
    unsigned long Size = 0;
    if (setjmp(Err.Jump)) {
        jpeg_destroy_compress(&Info);
        std::free(Buffer);
        return false;
    }
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = JDIMENSION(FWidth);
    Info.image_height = JDIMENSION(FHeight);
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, FQuality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Pixels + size_t(Info.next_scanline) * size_t(Stride));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    Out.assign(Buffer, Buffer + Size);
    jpeg_destroy_compress(&Info);
    std::free(Buffer);
    return true;
}

bool TAviFile::WriteFrame(const uint8_t *Pixels, int Stride)
{
    if (!FFile || FFailed || !Pixels)
        return false;
    std::vector<uint8_t> Data;
    if (!EncodeFrame(Pixels, Stride, Data) || Data.size() > 0x7FFFFFF0u)
        return false;
    return PutFrameChunk(Data);
}

bool TAviFile::WriteEmptyFrame()
{
    if (!FFile || FFailed)
        return false;
    return PutFrameChunk({});
}

bool TAviFile::PutFrameChunk(const std::vector<uint8_t> &Data)
{
    const int64_t Chunk = 8 + int64_t(Data.size() + (Data.size() & 1));
    // Room for the chunk and the indexes that close this RIFF.
    const int64_t Closing = 32 + 8 * int64_t(FRiffEntries.size() + 1) +
                            (FFirstRiff ? 8 + 16 * int64_t(FRiffEntries.size() + 1) : 0);
    if (!FRiffEntries.empty() && Tell() + Chunk + Closing - FRiffStart > RiffLimit) {
        EndRiff();
        BeginRiff(false);
    }
    PutTag(FCodec == TAviCodec::Mjpeg ? "00dc" : "00db");
    PutU32(uint32_t(Data.size()));
    FRiffEntries.push_back({uint64_t(Tell()), uint32_t(Data.size())});
    Put(Data.data(), Data.size());
    if (Data.size() & 1)
        Put("\0", 1);
    FMaxChunk = std::max(FMaxChunk, uint32_t(Data.size()));
    ++FFrames;
    return !FFailed;
}

bool TAviFile::Close()
{
    if (!FFile)
        return false;
    if (FFrames == 0) {
        std::fclose(FFile);
        FFile = nullptr;
        DropTemp();
        return false;
    }
    EndRiff();
    PatchU32(FAvihFrames, uint32_t(FFirstRiffFrames));
    PatchU32(FAvihBuffer, FMaxChunk);
    PatchU32(FStrhLength, uint32_t(FFrames));
    PatchU32(FStrhBuffer, FMaxChunk);
    PatchU32(FDmlhFrames, uint32_t(FFrames));
    PatchU32(FIndx + 12, uint32_t(FSuper.size()));
    Seek(FIndx + 32);
    for (const TSuperEntry &E : FSuper) {
        PutU64(E.Offset);
        PutU32(E.Size);
        PutU32(E.Frames);
    }
    if (!FFailed && (std::fflush(FFile) != 0 || ::fsync(fileno(FFile)) != 0))
        Fail();
    if (std::fclose(FFile) != 0)
        Fail();
    FFile = nullptr;
    // Only a complete file replaces the target, keeping the mode of the one it replaces.
    if (!FFailed) {
        constexpr auto UserBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        QFile::setPermissions(FTemp, QFileInfo::exists(FFileName)
                                         ? QFile::permissions(FFileName) & ~UserBits
                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther);
        if (std::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FFileName).constData()) != 0)
            Fail();
        else {
            ForgetTempFile(FTemp);
            FTemp.clear();
        }
    }
    DropTemp();
    return !FFailed;
}
