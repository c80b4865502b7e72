// The binding to the RAW decoder: result mapping, a missing decoder, the
// stand-in file name, preview kinds (through a fake decoder), and the real
// decoder's information and previews on small DNG files.
#include "codecs/rawdecoder.h"
#include "codecs/rawobject.h"

#include "test_raw_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <string>

using namespace rawtest;

namespace {

// ---- a fake decoder ----
struct TFake {
    int32_t Result = 0;
    uint8_t Error = 0;
    uint8_t Kind = 1;
    std::string FileName;
    int FpExceptsDuringCall = -1;
} Fake;

int32_t FakeVersion() { return 1; }

int32_t FakeInfo(TRawStdioTable *, TRawContext *, TRawInfo *, const char *FileName, int32_t, int32_t *W1,
                 int32_t *H1, int32_t *, int32_t *, char *Maker, char *, char *, uint8_t *Error)
{
    Fake.FileName = FileName;
    Fake.FpExceptsDuringCall = std::fetestexcept(FE_ALL_EXCEPT);
    *W1 = 10;
    *H1 = 20;
    std::strcpy(Maker, "Fake");
    *Error = Fake.Error;
    return Fake.Result;
}

int32_t FakeDecode(TRawStdioTable *, TRawContext *, TRawInfo *, TRawCallbackTable *Cb, const char *FileName,
                   const char *, TRawOptions *Options, uint8_t **, int32_t *, int32_t *, char *, char *, char *,
                   uint8_t *Error)
{
    Fake.FileName = FileName;
    if (Options->Bytes[TRawOptions::PreviewRequest])
        Options->Bytes[TRawOptions::PreviewKind] = Fake.Kind;
    for (int32_t W : Cb->Reserved)
        if (W != 0)
            return 99;
    *Error = Fake.Error;
    return Fake.Result;
}

void *FakeResolver(const char *Name)
{
    const std::string N = Name;
    if (N == "MSDCRAW_Version")
        return reinterpret_cast<void *>(&FakeVersion);
    if (N == "RawInfo")
        return reinterpret_cast<void *>(&FakeInfo);
    if (N == "FromRawToPSD")
        return reinterpret_cast<void *>(&FakeDecode);
    return nullptr;
}

void *NoResolver(const char *) { return nullptr; }

// Swaps the decoder for the test's lifetime.
struct DecoderGuard {
    explicit DecoderGuard(TRawDecoderResolver R)
    {
        RawReleaseDecoder();
        RawDecoderResolver = R;
        Fake = TFake{};
    }
    ~DecoderGuard()
    {
        RawReleaseDecoder();
        RawDecoderResolver = RawDecoderEntryPoint;
    }
};

struct Session {
    TRawObject Raw;
    TRawStdioTable Stdio;
    TRawStream In, Out;
    TRawContext Context;
    TRawInfo Info{};
    char T1[64], T2[64], T3[64];
    int32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0;
    std::unique_ptr<TFastFile> InFile, OutFile;

    explicit Session(const std::string &FileName = "")
    {
        Raw.InitStdioTable(Stdio);
        Raw.InitStream(In, Stdio.Input);
        Raw.InitStream(Out, Stdio.Output);
        Raw.ClearContext(Context);
        int Error = 0;
        InFile = std::make_unique<TFastFile>(FileName, Error, 0);
        OutFile = std::make_unique<TFastFile>("", Error, 0);
        In.File = InFile.get();
        Out.File = OutFile.get();
    }
    int ReadInfo(const char *Name, int Half = 0)
    {
        return Raw.ReadInfo(Stdio, Context, Info, Name, Half, W1, H1, W2, H2, T1, T2, T3);
    }
};

} // namespace

TEST(RawObject, ResultMappingAndTheStandInName)
{
    DecoderGuard G(FakeResolver);
    Session S;
    EXPECT_EQ(S.ReadInfo(""), 0);
    EXPECT_EQ(Fake.FileName, "*:\\***.***");
    EXPECT_EQ(Fake.FpExceptsDuringCall, 0);
    EXPECT_STREQ(S.T1, "Fake");
    EXPECT_EQ(S.W1, 10);
    EXPECT_EQ(S.ReadInfo(nullptr), 0);
    EXPECT_EQ(Fake.FileName, "*:\\***.***");

    struct Case {
        int32_t Result;
        uint8_t Error;
        int Expected;
    };
    for (const Case &C : {Case{0, 0, 0}, Case{5, 0, 5}, Case{5, 1, -1}, Case{0, 254, -1}, Case{7, 255, 7}}) {
        Fake.Result = C.Result;
        Fake.Error = C.Error;
        EXPECT_EQ(S.ReadInfo("x.dng"), C.Expected) << C.Result << "/" << int(C.Error);
        TRawCallbackTable Cb;
        S.Raw.InitCallbackTable(Cb, 0);
        Cb.Reserved[3] = 77; // written back to zero before the call
        TRawOptions O;
        S.Raw.InitOptions(O);
        uint8_t *Rows[1] = {nullptr};
        int32_t W = 0, H = 0;
        EXPECT_EQ(S.Raw.Decode(S.Stdio, S.Context, S.Info, Cb, "x.dng", "", O, Rows, W, H, S.T1, S.T2, S.T3),
                  C.Expected);
    }
}

TEST(RawObject, PreviewKinds)
{
    DecoderGuard G(FakeResolver);
    Session S;
    char OutName[261] = {};
    for (uint8_t K : {0, 1, 2, 3, 4, 200}) {
        Fake.Kind = K;
        int Kind = -5;
        const int R = S.Raw.ExtractPreview(0, S.Stdio, "x.dng", OutName, Kind);
        if (K >= 1 && K <= 3) {
            EXPECT_EQ(R, 1);
            EXPECT_EQ(Kind, K);
        } else {
            EXPECT_EQ(R, 0) << int(K);
            EXPECT_EQ(Kind, 0);
        }
    }
    Fake.Error = 3;
    int Kind = 1;
    EXPECT_EQ(S.Raw.ExtractPreview(0, S.Stdio, "x.dng", OutName, Kind), -1);
    EXPECT_EQ(Kind, 0);
}

TEST(RawObject, AMissingDecoderGivesMinusThree)
{
    DecoderGuard G(NoResolver);
    Session S;
    EXPECT_EQ(S.ReadInfo("x.dng"), -3);
    char OutName[261] = {};
    int Kind = 9;
    EXPECT_EQ(S.Raw.ExtractPreview(0, S.Stdio, "x.dng", OutName, Kind), -3);
    EXPECT_EQ(Kind, 0);
    TRawCallbackTable Cb;
    S.Raw.InitCallbackTable(Cb, 0);
    TRawOptions O;
    S.Raw.InitOptions(O);
    int32_t W = 0, H = 0;
    EXPECT_EQ(S.Raw.Decode(S.Stdio, S.Context, S.Info, Cb, "", "", O, nullptr, W, H, S.T1, S.T2, S.T3), -3);
}

TEST(RawObject, DefaultOptionsAndToneSettings)
{
    TRawObject Raw;
    TRawOptions O;
    Raw.InitOptions(O);
    EXPECT_EQ(O.Int(0), 247);
    EXPECT_EQ(O.Int(4), -1);
    EXPECT_EQ(O.Int(34), -1);
    EXPECT_EQ(O.Bytes[54], 1);
    EXPECT_EQ(O.Int(57), -1);
    EXPECT_EQ(O.Int(65), 1);
    EXPECT_FLOAT_EQ(O.Float(69), 0.02f);
    EXPECT_EQ(O.Bytes[56], 0);
    Raw.Gamma = 1;
    Raw.ResetToneSettings();
    EXPECT_FLOAT_EQ(Raw.Gamma, 0.45f);
    EXPECT_FLOAT_EQ(Raw.Contrast, 1.0f);
    EXPECT_FLOAT_EQ(Raw.Offset, 0.0f);
}

TEST(RawObject, TheDecoderReadsInformationAndPreviewsOfDngFiles)
{
    QTemporaryDir Dir;
    TDngSpec Spec;
    Spec.Orientation = 6;
    const QString Name = Dir.filePath(QStringLiteral("a.dng"));
    WriteFile(Name, MakeDng(Spec));

    Session S(Name.toStdString());
    ASSERT_EQ(S.ReadInfo(Name.toUtf8().constData(), 0), 0);
    EXPECT_STREQ(S.T1, "OvixTest");
    EXPECT_STREQ(S.T2, "Bayer One");
    EXPECT_EQ(int32_t(S.Info.IsoSpeed), 200);
    EXPECT_NEAR(double(S.Info.ExposureTime), 0.004, 1e-6);
    EXPECT_NEAR(double(S.Info.FNumber), 5.6, 1e-4);
    EXPECT_NEAR(double(S.Info.FocalLength), 35, 1e-4);
    EXPECT_EQ(int32_t(S.Info.Orientation), 90);
    // Decoded output turned upright; the second pair as stored.
    EXPECT_EQ(S.W1, 64);
    EXPECT_EQ(S.H1, 96);
    EXPECT_EQ(S.W2, 96);
    EXPECT_EQ(S.H2, 64);
    ASSERT_EQ(S.ReadInfo("a.dng", 1), 0);
    EXPECT_EQ(S.W1, 32);
    EXPECT_EQ(S.H1, 48);

    char OutName[261] = {};
    int Kind = 0;
    ASSERT_EQ(S.Raw.ExtractPreview(0, S.Stdio, "a.dng", OutName, Kind), 1);
    EXPECT_EQ(Kind, 1);
    S.OutFile->Flush();
    TCustomMemoryStream &M = *S.OutFile->MemoryStream();
    const auto *P = static_cast<const uint8_t *>(M.Memory());
    EXPECT_EQ(std::vector<uint8_t>(P, P + M.GetSize()),
              MakePreviewJpeg(Spec.PreviewWidth, Spec.PreviewHeight));
}

namespace {

// The host's white-balance answer for the decode below.
struct TBalanceAnswer {
    int Calls = 0;
    int32_t Result = 0;
    float Red = 1;
    TRawWhiteBalance Offered{};
} Balance;

int32_t AnswerBalance(TRawCallbackTable *, void *Record, int32_t)
{
    ++Balance.Calls;
    auto *B = static_cast<TRawWhiteBalance *>(Record);
    Balance.Offered = *B;
    if (Balance.Result)
        B->Multipliers[0] = B->Multipliers[1] * Balance.Red, B->Multipliers[2] = B->Multipliers[1];
    return Balance.Result;
}

// Mean of each colour of a full decode of the file, R, G, B; the callback table as
// the program fills it, with the white-balance entry replaced when Replace is set.
std::array<double, 3> DecodeMeans(const QString &Name, bool Replace)
{
    Session S(Name.toStdString());
    EXPECT_EQ(S.ReadInfo("a.dng", 0), 0);
    TRawOptions O;
    S.Raw.InitOptions(O);
    O.SetFloat(TRawOptions::Brightness, 1.0f);
    O.SetInt(TRawOptions::Orientation, 0);
    TRawCallbackTable Cb;
    S.Raw.InitCallbackTable(Cb, 0);
    if (Replace)
        Cb.WhiteBalance = AnswerBalance;
    int32_t W = S.W2, H = S.H2;
    std::vector<uint8_t> Pixels(size_t(W) * size_t(H) * 3);
    std::vector<uint8_t *> Rows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y)
        Rows[size_t(y)] = Pixels.data() + size_t(y) * size_t(W) * 3;
    S.InFile->SetPosition(0);
    S.Raw.ClearContext(S.Context);
    EXPECT_EQ(S.Raw.Decode(S.Stdio, S.Context, S.Info, Cb, "a.dng", "", O, Rows.data(), W, H, S.T1, S.T2, S.T3), 0);
    std::array<double, 3> Means{};
    for (size_t i = 0; i < Pixels.size(); ++i)
        Means[2 - i % 3] += Pixels[i] / (Pixels.size() / 3.0);
    return Means;
}

} // namespace

TEST(RawObject, TheHostChoosesTheWhiteBalance)
{
    QTemporaryDir Dir;
    TDngSpec Spec;
    Spec.Preview = false;
    Spec.Dim = true;
    const QString Name = Dir.filePath(QStringLiteral("a.dng"));
    WriteFile(Name, MakeDng(Spec));

    // The program's callback keeps the camera's balance: the same picture as a
    // callback that declines.
    const std::array<double, 3> Camera = DecodeMeans(Name, false);
    Balance = {};
    EXPECT_EQ(DecodeMeans(Name, true), Camera);
    EXPECT_EQ(Balance.Calls, 1);
    EXPECT_EQ(Balance.Offered.Colors, 3);
    EXPECT_GT(Balance.Offered.Multipliers[1], 0) << "the camera's multipliers are offered";
    EXPECT_GT(Balance.Offered.Daylight[1], 0);
    // Multipliers of its own: twice the red gives a redder picture (the white point
    // then follows the red, so the levels are compared as shares).
    Balance = {};
    Balance.Result = 1;
    Balance.Red = 2;
    const std::array<double, 3> Redder = DecodeMeans(Name, true);
    EXPECT_GT(Redder[0] / Redder[1], Camera[0] / Camera[1] * 1.3);
    EXPECT_NEAR(Redder[2] / Redder[1], Camera[2] / Camera[1], 0.15);
    // Unusable multipliers are ignored.
    Balance = {};
    Balance.Result = 1;
    Balance.Red = -1;
    EXPECT_EQ(DecodeMeans(Name, true), Camera);
}

TEST(RawObject, DamagedFilesGiveMinusOne)
{
    QTemporaryDir Dir;
    const std::vector<uint8_t> Good = MakeDng(TDngSpec{});
    std::vector<uint8_t> Garbage(Good.size());
    for (size_t i = 0; i < Garbage.size(); ++i)
        Garbage[i] = uint8_t(i * 31 + 7);
    std::vector<uint8_t> NoPreview = MakeDng([] {
        TDngSpec S;
        S.Preview = false;
        return S;
    }());
    struct Case {
        const char *Name;
        std::vector<uint8_t> Data;
        bool InfoOk;
    };
    for (const Case &C : {Case{"empty.dng", {}, false}, Case{"garbage.dng", Garbage, false},
                          Case{"header.dng", std::vector<uint8_t>(Good.begin(), Good.begin() + 8), false},
                          Case{"nopreview.dng", NoPreview, true}}) {
        const QString Name = Dir.filePath(QString::fromLatin1(C.Name));
        WriteFile(Name, C.Data);
        Session S(Name.toStdString());
        EXPECT_EQ(S.ReadInfo(C.Name), C.InfoOk ? 0 : -1) << C.Name;
        char OutName[261] = {};
        int Kind = 5;
        EXPECT_EQ(S.Raw.ExtractPreview(0, S.Stdio, C.Name, OutName, Kind), -1) << C.Name;
        EXPECT_EQ(Kind, 0);
    }
    Session Missing(Dir.filePath(QStringLiteral("missing.dng")).toStdString());
    EXPECT_EQ(Missing.ReadInfo("missing.dng"), -1);
}
