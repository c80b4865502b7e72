#include "readers/PCDPPMReaders.h"

#include "readers/RareReadHelpers.h"
#include "readers/RareStrings.h"
#include <algorithm>
#include <cstring>

using namespace rareread;

namespace {

constexpr int64_t Sector = 2048;
constexpr int PCDHeaderSize = 3 * Sector;
constexpr uint32_t BaseWidth = 768, BaseHeight = 512;
constexpr const char *PPMName = "PBM, PGM or PPM";

bool IsOverviewPack(const uint8_t *H)
{
    return std::memcmp(H, "PCD_OPA", 7) == 0;
}

bool IsImagePack(const uint8_t *H)
{
    return std::memcmp(H + 2048, "PCD", 3) == 0;
}

}  // namespace

// ---- PhotoCD -----------------------------------------------------------------------

std::unique_ptr<TGraphic> TPCDGraphic::NewInstance() const
{
    return std::make_unique<TPCDGraphic>();
}

bool TPCDGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[2051];
    if (Remaining(Stream) <= PCDHeaderSize || !Peek(Stream, H, sizeof H))
        return false;
    return IsOverviewPack(H) || IsImagePack(H);
}

bool TPCDGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    std::vector<uint8_t> H(PCDHeaderSize);
    Stream.ReadBuffer(H.data(), PCDHeaderSize);
    TImageProperties &P = FProperties;
    P.IsOverview = IsOverviewPack(H.data());
    if (!P.IsOverview && !IsImagePack(H.data()))
        return false;
    P.SubImageCount = BigEndian16(&H[10]);
    P.Rotation = H[0x0E02] & 3;
    const int Resolution = P.IsOverview ? 0 : std::clamp(ImageIndex, 0, 5);
    P.PixelWidth = 192u << Resolution;
    P.PixelHeight = 128u << Resolution;
    if (P.Rotation & 1)
        std::swap(P.PixelWidth, P.PixelHeight);
    P.Scheme = scPhotoYCC;
    P.SampleBits = 8;
    P.SampleCount = 3;
    P.PixelBits = 24;
    P.Packing = Resolution <= 2 ? pkNone : pkPCDHuffmann;
    return true;
}

void TPCDGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 2)) {
        FInputStream = nullptr;
        return;
    }
    Stream.SetPosition(FStartOffset);
    const uint8_t Rotation = FProperties.Rotation;
    FProperties.PixelWidth = BaseWidth;
    FProperties.PixelHeight = BaseHeight;
    FProgressArea = Rect(0, 0, int(BaseWidth), 1);

    // Luminance, first chroma, second chroma; the chroma planes are read into
    // the top left quarter and spread over the whole plane.
    std::vector<uint8_t> Planes[3];
    TColorManager &C = Converter();
    BeginPhase(RareStrings::Preparing);
    RunThenAlways(
        [&] {
            for (auto &Plane : Planes)
                Plane.assign(size_t(BaseWidth) * BaseHeight, 0);
            Stream.Seek((FProperties.IsOverview ? 5 : 96) * Sector, TSeekOrigin::soCurrent);
            C.SetInScheme(scPhotoYCC);
            C.SetInSamples(3);
            C.SetInBits(8);
            C.SetOutScheme(scBGR);
            C.SetOutSamples(3);
            C.SetOutBits(8);
            SetPixelFormat(pf24bit);
            C.DefineChroma({0.2125f, 0.7154f, 0.0721f}, 2, 2);
        },
        [&] { EndPhase(); });

    BeginPhase(RareStrings::LoadingData);
    RunThenAlways(
        [&] {
            for (uint32_t Pair = 0; Pair < BaseHeight / 2; ++Pair) {
                Stream.ReadBuffer(&Planes[0][size_t(2 * Pair) * BaseWidth], 2 * BaseWidth);
                Stream.ReadBuffer(&Planes[1][size_t(Pair) * BaseWidth], BaseWidth / 2);
                Stream.ReadBuffer(&Planes[2][size_t(Pair) * BaseWidth], BaseWidth / 2);
                RowProgress(2 * Pair, BaseHeight);
            }
        },
        [&] { EndPhase(); });

    BeginPhase(RareStrings::Upsampling);
    RunThenAlways(
        [&] {
            Upsample2x(BaseWidth / 2, BaseHeight / 2, BaseWidth, Planes[1].data());
            Progress(this, psRunning, 80, false, FProgressArea, QString::fromLatin1(RareStrings::Upsampling));
            Upsample2x(BaseWidth / 2, BaseHeight / 2, BaseWidth, Planes[2].data());
            Progress(this, psRunning, 100, false, FProgressArea, QString::fromLatin1(RareStrings::Upsampling));
        },
        [&] { EndPhase(); });

    const bool Turned = Rotation == 1 || Rotation == 3;
    SetSize(int(Turned ? BaseHeight : BaseWidth), int(Turned ? BaseWidth : BaseHeight));
    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            std::vector<uint8_t> Row(size_t(BaseWidth) * 3);
            for (uint32_t Y = 0; Y < BaseHeight; ++Y) {
                const size_t At = size_t(Y) * BaseWidth;
                C.TransformRow({&Planes[0][At], &Planes[1][At], &Planes[2][At]}, Row.data(), BaseWidth);
                if (!Turned) {
                    std::memcpy(ScanLine(int(Y)), Row.data(), Row.size());
                } else {
                    for (uint32_t X = 0; X < BaseWidth; ++X) {
                        const uint32_t R = Rotation == 1 ? BaseWidth - 1 - X : X;
                        const uint32_t Col = Rotation == 1 ? Y : BaseHeight - 1 - Y;
                        std::memcpy(ScanLine(int(R)) + 3 * Col, &Row[3 * X], 3);
                    }
                }
                RowProgress(Y, BaseHeight);
            }
        },
        [&] {
            EndPhase();
            FInputStream = nullptr;
        });
    Changed();
}

// ---- portable maps -----------------------------------------------------------------

std::unique_ptr<TGraphic> TPPMGraphic::NewInstance() const
{
    return std::make_unique<TPPMGraphic>();
}

bool TPPMGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[10];
    return Remaining(Stream) > 10 && Peek(Stream, H, sizeof H) && H[0] == 'P' && H[1] >= '1' && H[1] <= '6';
}

void TPPMGraphic::ResetChars()
{
    CharIndex = FCharCount = 0;
}

bool TPPMGraphic::AtEnd()
{
    return CharIndex >= FCharCount && Remaining(*FInputStream) <= 0;
}

uint8_t TPPMGraphic::NextChar()
{
    if (CharIndex >= FCharCount) {
        if (Remaining(*FInputStream) <= 0)
            RaiseReaderError(RareStrings::StreamReadError, {"PPM"});
        // Only the bytes this read delivered are handed out.
        FCharCount = uint32_t(std::max<int64_t>(FInputStream->Read(CharBuffer.data(), int64_t(CharBuffer.size())), 0));
        CharIndex = 0;
        if (FCharCount == 0)
            RaiseReaderError(RareStrings::StreamReadError, {"PPM"});
    }
    return CharBuffer[CharIndex++];
}

uint8_t TPPMGraphic::PeekChar()
{
    return CharIndex < FCharCount ? CharBuffer[CharIndex] : 0;
}

QByteArray TPPMGraphic::NextTextLine()
{
    QByteArray Line;
    while (!AtEnd()) {
        const uint8_t C = NextChar();
        if (C == '\r') {
            if (PeekChar() == '\n')
                NextChar();
            break;
        }
        if (C == '\n')
            break;
        Line.append(char(C));
    }
    const qsizetype Hash = Line.indexOf('#');
    return Hash < 0 ? Line : Line.left(Hash);
}

uint32_t TPPMGraphic::NextNumber()
{
    uint8_t C = NextChar();
    while (C < '0' || C > '9') {
        if (C == '#')
            NextTextLine();
        C = NextChar();
    }
    uint64_t Value = 0;
    while (C >= '0' && C <= '9') {
        Value = std::min<uint64_t>(Value * 10 + (C - '0'), UINT32_MAX);
        if (AtEnd())  // a number may end the file
            break;
        C = NextChar();
    }
    return uint32_t(Value);
}

char TPPMGraphic::ReadMagic()
{
    if (Remaining(*FInputStream) < 2)
        return 0;
    const uint8_t First = NextChar(), Second = NextChar();
    return First == 'P' && Second >= '1' && Second <= '6' ? char(Second) : 0;
}

bool TPPMGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    FInputStream = &Stream;
    ResetChars();
    TImageProperties &P = FProperties;
    P.Packing = pkNone;
    const char Kind = ReadMagic();
    if (Kind == 0)
        return false;
    // The numbers may follow the magic on its own line or on later ones.
    P.PixelWidth = NextNumber();
    P.PixelHeight = NextNumber();
    FMaxValue = (Kind == '1' || Kind == '4') ? 1 : NextNumber();
    P.FormatVersion = uint32_t(Kind - '0');
    if (Kind == '1' || Kind == '4') {
        P.SampleCount = 1;
        P.SampleBits = 1;
        P.Scheme = scIndexed;
    } else if (Kind == '2' || Kind == '5') {
        P.SampleCount = 1;
        P.SampleBits = 8;
        P.Scheme = scIndexed;
    } else {
        P.SampleCount = 3;
        P.SampleBits = 8;
        P.Scheme = scRGB;
    }
    P.PixelBits = uint8_t(P.SampleBits * P.SampleCount);
    return true;
}

void TPPMGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    RunThenAlways(
        [&] {
            if (!ReadProperties(Stream, 0))
                RaiseReaderError(RareStrings::InvalidFormat, {PPMName});
            const TImageProperties &P = FProperties;
            const int Kind = int(P.FormatVersion);
            // Two-byte raw samples are not read.
            if (Kind >= 5 && FMaxValue > 255)
                RaiseReaderError(RareStrings::InvalidFormat, {PPMName});
            // A side of 0 holds no picture (and would loop over empty rows).
            if (P.PixelWidth == 0 || P.PixelHeight == 0)
                RaiseReaderError(RareStrings::InvalidFormat, {PPMName});
            CheckPixelCount(P.PixelWidth, P.PixelHeight, PPMName);
            const uint32_t W = P.PixelWidth, H = P.PixelHeight;
            // Every sample takes at least one byte (raw bitmaps one per 8 pixels):
            // a file too short for its size fails before the bitmap is allocated.
            const uint64_t Least = Kind == 4 ? uint64_t(H) * ((W + 7) / 8) : uint64_t(W) * H * P.SampleCount;
            if (Least > uint64_t(FCharCount - std::min(CharIndex, FCharCount)) + uint64_t(std::max<int64_t>(Remaining(Stream), 0)))
                RaiseReaderError(RareStrings::StreamReadError, {"PPM"});
            BeginPhase(RareStrings::Transfering);
            RunThenAlways(
                [&] {
                    TColorManager &C = Converter();
                    if (P.SampleBits == 1) {
                        SetPixelFormat(pf1bit);
                        C.SetOutBits(1);
                        C.SetOutSamples(1);
                        C.SetOutScheme(scIndexed);
                        SetPalette(C.BuildGrayPalette(true));
                    } else if (P.SampleCount == 1) {
                        SetPixelFormat(pf8bit);
                        C.SetOutBits(8);
                        C.SetOutSamples(1);
                        C.SetOutScheme(scIndexed);
                        SetPalette(C.BuildGrayPalette(false));
                    } else {
                        SetPixelFormat(pf24bit);
                    }
                    SetSize(int(W), int(H));
                    for (uint32_t Y = 0; Y < H; ++Y) {
                        uint8_t *Row = ScanLine(int(Y));
                        switch (Kind) {
                        case 1:
                            for (uint32_t X = 0; X < W; ++X)
                                if (NextNumber() & 1)
                                    Row[X / 8] |= uint8_t(0x80 >> (X % 8));
                            break;
                        case 4:
                            for (uint32_t X = 0; X < (W + 7) / 8; ++X)
                                Row[X] = NextChar();
                            break;
                        case 2:
                            for (uint32_t X = 0; X < W; ++X)
                                Row[X] = uint8_t(NextNumber());
                            break;
                        case 5:
                            for (uint32_t X = 0; X < W; ++X)
                                Row[X] = NextChar();
                            break;
                        default:
                            for (uint32_t X = 0; X < W; ++X) {
                                uint8_t Rgb[3];
                                for (uint8_t &V : Rgb)
                                    V = Kind == 3 ? uint8_t(NextNumber()) : NextChar();
                                Row[3 * X] = Rgb[2];
                                Row[3 * X + 1] = Rgb[1];
                                Row[3 * X + 2] = Rgb[0];
                            }
                        }
                        RowProgress(Y, H);
                    }
                },
                [&] { EndPhase(); });
        },
        [&] { FInputStream = nullptr; });
    Changed();
}
