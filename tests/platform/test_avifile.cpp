// AVI files read back chunk by chunk: headers, frames, both indexes, and the
// OpenDML extension past the RIFF limit.
#include "platform/avi/AviFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <jpeglib.h>
#include <map>

namespace {

uint32_t U32(const QByteArray &D, qsizetype P)
{
    return uint32_t(uint8_t(D[P])) | uint32_t(uint8_t(D[P + 1])) << 8 | uint32_t(uint8_t(D[P + 2])) << 16 |
           uint32_t(uint8_t(D[P + 3])) << 24;
}
uint64_t U64(const QByteArray &D, qsizetype P)
{
    return U32(D, P) | uint64_t(U32(D, P + 4)) << 32;
}

struct TChunk {
    QByteArray Id;   // "RIFF/AVI ", "LIST/movi" or a plain chunk id
    qsizetype Data;  // offset of the data
    uint32_t Size;
};

// Every chunk in file order, lists descended; fails on a chunk past its parent.
void Walk(const QByteArray &D, qsizetype Begin, qsizetype End, std::vector<TChunk> &Out)
{
    qsizetype P = Begin;
    while (P + 8 <= End) {
        const QByteArray Id = D.mid(P, 4);
        const uint32_t Size = U32(D, P + 4);
        ASSERT_LE(P + 8 + qsizetype(Size), End) << Id.constData() << " at " << P;
        if (Id == "RIFF" || Id == "LIST") {
            Out.push_back({Id + "/" + D.mid(P + 8, 4), P + 8, Size});
            Walk(D, P + 12, P + 8 + Size, Out);
        } else {
            Out.push_back({Id, P + 8, Size});
        }
        P += 8 + Size + (Size & 1);
    }
    EXPECT_EQ(P, End);
}

struct TRead {
    QByteArray Data;
    std::vector<TChunk> Chunks;
    const TChunk *Find(const char *Id, int Nth = 0) const
    {
        for (const TChunk &C : Chunks)
            if (C.Id == Id && Nth-- == 0)
                return &C;
        return nullptr;
    }
    int Count(const char *Id) const
    {
        int N = 0;
        for (const TChunk &C : Chunks)
            N += C.Id == Id;
        return N;
    }
};

TRead ReadAvi(const QString &Name)
{
    TRead R;
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    R.Data = F.readAll();
    Walk(R.Data, 0, R.Data.size(), R.Chunks);
    return R;
}

std::vector<uint8_t> Frame(int W, int H, uint8_t B, uint8_t G, uint8_t Rd)
{
    std::vector<uint8_t> P(size_t(W) * H * 3);
    for (size_t I = 0; I < P.size(); I += 3) {
        P[I] = B;
        P[I + 1] = G;
        P[I + 2] = Rd;
    }
    return P;
}

// The first pixel of a JPEG frame, as B,G,R.
std::array<int, 3> DecodeFirstPixel(const uint8_t *Data, size_t Size)
{
    jpeg_decompress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data, (unsigned long)Size);
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&Info);
    std::vector<uint8_t> Row(size_t(Info.output_width) * 3);
    JSAMPROW Rows[1] = {Row.data()};
    jpeg_read_scanlines(&Info, Rows, 1);
    jpeg_abort_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return {Row[0], Row[1], Row[2]};
}

} // namespace

TEST(AviFile, UncompressedFramesAreBottomUpDibsWithBothIndexes)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("a.avi");
    TAviFile Avi;
    // 5 pixels wide: rows padded to 16 bytes.
    ASSERT_TRUE(Avi.Open(Name, 5, 2, 30, TAviCodec::Dib));
    std::vector<uint8_t> Pic = Frame(5, 2, 1, 2, 3);
    Pic[15] = 200;  // second row's first blue
    ASSERT_TRUE(Avi.WriteFrame(Pic.data(), 15));
    ASSERT_TRUE(Avi.WriteFrame(Pic.data(), 15));
    ASSERT_TRUE(Avi.Close());

    const TRead R = ReadAvi(Name);
    ASSERT_FALSE(R.Chunks.empty());
    EXPECT_EQ(R.Chunks[0].Id, "RIFF/AVI ");
    const TChunk *Avih = R.Find("avih");
    ASSERT_TRUE(Avih);
    EXPECT_EQ(U32(R.Data, Avih->Data), 33333u);      // microseconds a frame
    EXPECT_EQ(U32(R.Data, Avih->Data + 16), 2u);     // frames
    EXPECT_EQ(U32(R.Data, Avih->Data + 32), 5u);
    EXPECT_EQ(U32(R.Data, Avih->Data + 36), 2u);
    const TChunk *Strh = R.Find("strh");
    ASSERT_TRUE(Strh);
    EXPECT_EQ(R.Data.mid(Strh->Data, 4), "vids");
    EXPECT_EQ(U32(R.Data, Strh->Data + 24), 30u);    // rate
    EXPECT_EQ(U32(R.Data, Strh->Data + 32), 2u);     // length
    const TChunk *Strf = R.Find("strf");
    ASSERT_TRUE(Strf);
    EXPECT_EQ(U32(R.Data, Strf->Data + 16), 0u);     // BI_RGB
    EXPECT_EQ(U32(R.Data, Strf->Data + 20), 32u);

    ASSERT_EQ(R.Count("00db"), 2);
    const TChunk *F0 = R.Find("00db");
    EXPECT_EQ(F0->Size, 32u);
    EXPECT_EQ(uint8_t(R.Data[F0->Data]), 200);       // bottom row first
    EXPECT_EQ(uint8_t(R.Data[F0->Data + 16]), 1);

    // idx1 points at the frame chunks relative to "movi".
    const TChunk *Movi = R.Find("LIST/movi");
    const TChunk *Idx1 = R.Find("idx1");
    ASSERT_TRUE(Movi && Idx1);
    ASSERT_EQ(Idx1->Size, 32u);
    for (int I = 0; I < 2; ++I) {
        const qsizetype E = Idx1->Data + 16 * I;
        EXPECT_EQ(R.Data.mid(E, 4), "00db");
        EXPECT_EQ(U32(R.Data, E + 4), 0x10u);
        const qsizetype Chunk = Movi->Data + U32(R.Data, E + 8);
        EXPECT_EQ(R.Data.mid(Chunk, 4), "00db");
        EXPECT_EQ(Chunk + 8, R.Find("00db", I)->Data);
    }
    // The super index names one standard index of two frames.
    const TChunk *Indx = R.Find("indx");
    ASSERT_TRUE(Indx);
    EXPECT_EQ(U32(R.Data, Indx->Data + 4), 1u);
    EXPECT_EQ(U32(R.Data, Indx->Data + 24 + 12), 2u);
    const TChunk *Ix = R.Find("ix00");
    ASSERT_TRUE(Ix);
    EXPECT_EQ(qsizetype(U64(R.Data, Indx->Data + 24)), Ix->Data - 8);
    EXPECT_EQ(Ix->Data + 8 + 4 <= R.Data.size(), true);
    EXPECT_EQ(qsizetype(U64(R.Data, Ix->Data + 12) + U32(R.Data, Ix->Data + 24 + 8)), R.Find("00db", 1)->Data);
}

TEST(AviFile, EmptyFramesAreIndexedAsNoKeyFrames)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("gap.avi");
    TAviFile Avi;
    ASSERT_TRUE(Avi.Open(Name, 4, 2, 10, TAviCodec::Dib));
    const std::vector<uint8_t> Pic = Frame(4, 2, 9, 9, 9);
    ASSERT_TRUE(Avi.WriteEmptyFrame());
    ASSERT_TRUE(Avi.WriteFrame(Pic.data(), 12));
    EXPECT_EQ(Avi.FrameCount(), 2);
    ASSERT_TRUE(Avi.Close());

    const TRead R = ReadAvi(Name);
    ASSERT_EQ(R.Count("00db"), 2);
    EXPECT_EQ(R.Find("00db", 0)->Size, 0u);
    EXPECT_EQ(R.Find("00db", 1)->Size, 24u);
    const TChunk *Idx1 = R.Find("idx1");
    ASSERT_TRUE(Idx1 && Idx1->Size == 32u);
    EXPECT_EQ(U32(R.Data, Idx1->Data + 4), 0u);
    EXPECT_EQ(U32(R.Data, Idx1->Data + 12), 0u);
    EXPECT_EQ(U32(R.Data, Idx1->Data + 16 + 4), 0x10u);
    EXPECT_EQ(U32(R.Data, Idx1->Data + 16 + 12), 24u);
    const TChunk *Ix = R.Find("ix00");
    ASSERT_TRUE(Ix);
    EXPECT_EQ(U32(R.Data, Ix->Data + 24 + 4), 0x80000000u);
    EXPECT_EQ(U32(R.Data, Ix->Data + 24 + 12), 24u);
}

TEST(AviFile, MotionJpegFramesDecode)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("m.avi");
    TAviFile Avi;
    ASSERT_TRUE(Avi.Open(Name, 32, 24, 30, TAviCodec::Mjpeg, 95));
    const std::vector<uint8_t> Red = Frame(32, 24, 0, 0, 255), Blue = Frame(32, 24, 255, 0, 0);
    ASSERT_TRUE(Avi.WriteFrame(Red.data(), 96));
    ASSERT_TRUE(Avi.WriteFrame(Blue.data(), 96));
    ASSERT_TRUE(Avi.Close());
    const TRead R = ReadAvi(Name);
    ASSERT_EQ(R.Count("00dc"), 2);
    const TChunk *Strf = R.Find("strf");
    EXPECT_EQ(R.Data.mid(Strf->Data + 16, 4), "MJPG");
    const auto P0 = DecodeFirstPixel(reinterpret_cast<const uint8_t *>(R.Data.constData()) + R.Find("00dc")->Data,
                                     R.Find("00dc")->Size);
    const auto P1 = DecodeFirstPixel(reinterpret_cast<const uint8_t *>(R.Data.constData()) + R.Find("00dc", 1)->Data,
                                     R.Find("00dc", 1)->Size);
    EXPECT_GT(P0[2], 240);
    EXPECT_LT(P0[0], 15);
    EXPECT_GT(P1[0], 240);
    EXPECT_LT(P1[2], 15);
}

// Past the RIFF limit the frames go on in "AVIX" extensions; the first RIFF
// keeps only its own frames in "avih" and "idx1", the totals are in "strh" and "dmlh".
TEST(AviFile, ExtensionsPastTheRiffLimit)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("big.avi");
    TAviFile Avi;
    Avi.RiffLimit = 64 * 1024;
    ASSERT_TRUE(Avi.Open(Name, 64, 64, 30, TAviCodec::Dib));  // 12 KB a frame
    const std::vector<uint8_t> Pic = Frame(64, 64, 9, 9, 9);
    for (int I = 0; I < 12; ++I)
        ASSERT_TRUE(Avi.WriteFrame(Pic.data(), 192));
    ASSERT_TRUE(Avi.Close());
    const TRead R = ReadAvi(Name);
    const int Riffs = R.Count("RIFF/AVIX") + R.Count("RIFF/AVI ");
    EXPECT_GE(Riffs, 3);
    for (const TChunk &C : R.Chunks) {
        if (C.Id.startsWith("RIFF/")) {
            EXPECT_LE(int64_t(C.Size) + 8, Avi.RiffLimit);
        }
    }
    EXPECT_EQ(R.Count("00db"), 12);
    EXPECT_EQ(R.Count("ix00"), Riffs);
    EXPECT_EQ(R.Count("idx1"), 1);
    const uint32_t FirstFrames = R.Find("idx1")->Size / 16;
    EXPECT_EQ(U32(R.Data, R.Find("avih")->Data + 16), FirstFrames);
    EXPECT_LT(FirstFrames, 12u);
    EXPECT_EQ(U32(R.Data, R.Find("strh")->Data + 32), 12u);
    EXPECT_EQ(U32(R.Data, R.Find("dmlh")->Data), 12u);
    // The super index: one entry per RIFF, durations adding up, each at its "ix00".
    const TChunk *Indx = R.Find("indx");
    ASSERT_EQ(int(U32(R.Data, Indx->Data + 4)), Riffs);
    uint32_t Total = 0;
    for (int I = 0; I < Riffs; ++I) {
        const qsizetype E = Indx->Data + 24 + 16 * I;
        EXPECT_EQ(qsizetype(U64(R.Data, E)), R.Find("ix00", I)->Data - 8);
        Total += U32(R.Data, E + 12);
    }
    EXPECT_EQ(Total, 12u);
}

TEST(AviFile, BadTargetsAndSizesFail)
{
    TAviFile Avi;
    EXPECT_FALSE(Avi.Open("/nonexistent-folder/x.avi", 10, 10, 30, TAviCodec::Dib));
    QTemporaryDir Dir;
    EXPECT_FALSE(Avi.Open(Dir.filePath("z.avi"), 0, 10, 30, TAviCodec::Dib));
    EXPECT_FALSE(Avi.WriteFrame(nullptr, 0));
    EXPECT_FALSE(Avi.Close());
}

// A stream closed before its first frame leaves no file other players
// could not read.
TEST(AviFile, NoFrameLeavesNoFile)
{
    QTemporaryDir Dir;
    for (TAviCodec Codec : {TAviCodec::Mjpeg, TAviCodec::Dib}) {
        TAviFile Avi;
        const QString Name = Dir.filePath("empty.avi");
        ASSERT_TRUE(Avi.Open(Name, 16, 8, 30, Codec));
        EXPECT_FALSE(Avi.Close());
        EXPECT_FALSE(QFile::exists(Name));
    }
}

// An independent decoder (ffmpeg) reads every frame back, right way up, in
// both codecs: top half red, bottom half blue.
TEST(AviFile, FfmpegReadsTheFrames)
{
    const QString Ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(Ffmpeg.isEmpty()) << "ffmpeg is needed (tools/setup.sh installs it)";
    const int W = 16, H = 8;
    std::vector<uint8_t> Pic = Frame(W, H, 255, 0, 0);
    const std::vector<uint8_t> Top = Frame(W, H / 2, 0, 0, 255);
    std::copy(Top.begin(), Top.end(), Pic.begin());
    for (const TAviCodec Codec : {TAviCodec::Dib, TAviCodec::Mjpeg}) {
        SCOPED_TRACE(Codec == TAviCodec::Dib ? "DIB" : "MJPEG");
        QTemporaryDir Dir;
        const QString Name = Dir.filePath("i.avi");
        TAviFile Avi;
        ASSERT_TRUE(Avi.Open(Name, W, H, 30, Codec, 95));
        for (int I = 0; I < 3; ++I)
            ASSERT_TRUE(Avi.WriteFrame(Pic.data(), W * 3));
        ASSERT_TRUE(Avi.Close());
        QProcess P;
        P.start(Ffmpeg, {"-v", "error", "-i", Name, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_TRUE(P.waitForFinished(60000));
        ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
        const QByteArray Out = P.readAllStandardOutput();
        ASSERT_EQ(Out.size(), 3 * W * H * 3);
        for (int F = 0; F < 3; ++F) {
            const uint8_t *D = reinterpret_cast<const uint8_t *>(Out.constData()) + F * W * H * 3;
            const uint8_t *Low = D + ((H - 1) * W + W / 2) * 3;
            EXPECT_NEAR(D[0], 255, 24) << "frame " << F;   // top left: red
            EXPECT_NEAR(D[2], 0, 24) << "frame " << F;
            EXPECT_NEAR(Low[0], 0, 24) << "frame " << F;   // bottom: blue
            EXPECT_NEAR(Low[2], 255, 24) << "frame " << F;
        }
    }
}
