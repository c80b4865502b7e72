#include "readers/RLAPSPReaders.h"

#include "readers/RareCompression.h"
#include "readers/RareReadHelpers.h"
#include "readers/RareStrings.h"
#include <QByteArray>
#include <algorithm>
#include <cstring>

using namespace rareread;

namespace {

constexpr const char *RLAName = "RLA";
constexpr const char *PSPName = "PSP";
constexpr int RLAHeaderSize = 740;
constexpr int PSPHeaderSize = 36;
constexpr int PSPAttributesSize = 42;

// Text of a fixed-size field up to its first zero byte.
QByteArray FieldText(const uint8_t *P, size_t Size)
{
    const auto *End = static_cast<const uint8_t *>(std::memchr(P, 0, Size));
    return QByteArray(reinterpret_cast<const char *>(P), int((End ? End : P + Size) - P));
}

QByteArray RLAChannelName(const uint8_t *Header)
{
    return FieldText(Header + 580, 32).toLower();
}

bool PSPSignatureOk(const uint8_t *Header)
{
    return QByteArray(reinterpret_cast<const char *>(Header), 25).toLower() == "paint shop pro image file" &&
           LittleEndian16(Header + 32) >= 3;
}

}  // namespace

// ---- RLA -------------------------------------------------------------------------

std::unique_ptr<TGraphic> TRLAGraphic::NewInstance() const
{
    return std::make_unique<TRLAGraphic>();
}

bool TRLAGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[RLAHeaderSize];
    if (Remaining(Stream) <= RLAHeaderSize || !Peek(Stream, H, sizeof H))
        return false;
    const QByteArray Name = RLAChannelName(H);
    return BigEndian16(H + 26) == 0xFFFE && (Name == "rgb" || Name == "xyz");
}

bool TRLAGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    uint8_t H[RLAHeaderSize];
    Stream.ReadBuffer(H, sizeof H);
    TImageProperties &P = FProperties;
    const int Left = int16_t(BigEndian16(H + 8)), Right = int16_t(BigEndian16(H + 10));
    const int Bottom = int16_t(BigEndian16(H + 12)), Top = int16_t(BigEndian16(H + 14));
    const uint16_t Mattes = BigEndian16(H + 22);
    P.SampleCount = uint8_t(BigEndian16(H + 20) + (Mattes == 1 ? 1 : 0));
    P.SampleBits = uint8_t(BigEndian16(H + 658));
    P.PixelBits = uint8_t(P.SampleBits * P.SampleCount);
    P.Packing = pkRLE;
    P.ImageFlags = ifBigEndian;
    P.RowsBottomUp = Bottom < Top;
    bool Ok = false;
    const float Gamma = QString::fromLatin1(FieldText(H + 28, 16)).trimmed().toFloat(&Ok);
    if (Ok)
        P.GammaOfFile = Gamma;
    const QByteArray Name = RLAChannelName(H);
    if (Name == "rgb")
        P.Scheme = Mattes > 0 ? scRGBA : scRGB;
    else if (Name == "xyz")
        return false;
    // A window of no pixels reads as an empty picture.
    if (Right < Left)
        return false;
    P.PixelWidth = uint32_t(Right - Left + 1);
    P.PixelHeight = uint32_t(std::abs(Bottom - Top) + 1);
    return true;
}

void TRLAGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 0)) {
        FInputStream = nullptr;
        return;
    }
    const TImageProperties &P = FProperties;
    CheckPixelCount(P.PixelWidth, P.PixelHeight, RLAName);
    // Runs of up to 128 samples from two bytes.
    CheckDataCanFill(P.PixelWidth, P.PixelHeight, (Stream.GetSize() - FStartOffset) / 2 * 128, RLAName);
    // Channel buffers hold one byte per sample, and the converter reads three
    // planes (four with matte) whatever the header counts.
    const bool Alpha = P.Scheme == scRGBA;
    const uint8_t Planes = Alpha ? 4 : 3;
    if (P.SampleBits != 8 || (P.Scheme != scUndefined && P.SampleCount != Planes))
        RaiseReaderError(RareStrings::InvalidColorFormat, {RLAName});

    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            TColorManager &C = Converter();
            C.SetInSamples(Planes);
            C.SetOutSamples(Planes);
            C.SetInBits(P.SampleBits);
            C.SetOutBits(P.SampleBits <= 8 ? P.SampleBits : 8);
            C.SetInScheme(P.Scheme);
            C.SetOutScheme(Alpha ? scBGRA : scBGR);
            SetPixelFormat(C.BitmapFormatFor(TConvertSide::Output));
            if (Alpha)
                SetAlphaFormat(afDefined);
            if (P.GammaOfFile != 1.0f) {
                C.DefineGamma(P.GammaOfFile, 2.2f);
                C.OutFlags |= cvGamma;
                FProperties.ImageFlags |= ifGamma;
            }
            SetSize(int(P.PixelWidth), int(P.PixelHeight));

            const uint32_t H = P.PixelHeight, W = P.PixelWidth;
            if (int64_t(H) * 4 > Remaining(Stream))
                RaiseStreamRead();
            TCardinalArray Offsets(H);
            Stream.ReadBuffer(Offsets.data(), int64_t(H) * 4);
            for (uint32_t &O : Offsets)
                O = BigEndian32(reinterpret_cast<const uint8_t *>(&O));

            std::vector<std::vector<uint8_t>> Buffers(Planes, std::vector<uint8_t>(W));
            std::vector<const uint8_t *> Sources;
            for (const auto &B : Buffers)
                Sources.push_back(B.data());
            std::vector<uint8_t> Packed;
            TRLADecoder Decoder;
            for (uint32_t I = 0; I < H; ++I) {
                Stream.SetPosition(FStartOffset + Offsets[I]);
                for (auto &B : Buffers) {
                    uint8_t Count[2];
                    Stream.ReadBuffer(Count, 2);
                    const uint16_t Length = BigEndian16(Count);
                    Packed.resize(Length);
                    Stream.ReadBuffer(Packed.data(), Length);
                    std::fill(B.begin(), B.end(), 0);
                    const uint8_t *Source = Packed.data();
                    uint8_t *Target = B.data();
                    Decoder.Unpack(Source, Target, Length, int32_t(W));
                }
                const uint32_t Row = P.RowsBottomUp ? H - 1 - I : I;
                C.TransformRow(Sources, ScanLine(int(Row)), W);
                RowProgress(I, H);
            }
        },
        [&] {
            EndPhase();
            FInputStream = nullptr;
        });
    Changed();
}

// ---- Paint Shop Pro ----------------------------------------------------------------

std::unique_ptr<TGraphic> TPSPGraphic::NewInstance() const
{
    return std::make_unique<TPSPGraphic>();
}

bool TPSPGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[PSPHeaderSize];
    return Remaining(Stream) > PSPHeaderSize && Peek(Stream, H, sizeof H) && PSPSignatureOk(H);
}

bool TPSPGraphic::ReadBlockHeader(TStream &Stream, TBlock &Block) const
{
    const bool Old = FProperties.FormatVersion == 3;
    uint8_t H[14];
    const int Size = Old ? 14 : 10;
    if (Stream.Read(H, Size) != Size)
        return false;
    std::memcpy(Block.Id, H, 4);
    Block.Kind = LittleEndian16(H + 4);
    Block.End = Stream.GetPosition() + LittleEndian32(H + (Old ? 10 : 6));
    return true;
}

bool TPSPGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    uint8_t H[PSPHeaderSize];
    Stream.ReadBuffer(H, sizeof H);
    if (!PSPSignatureOk(H))
        return false;
    TImageProperties &P = FProperties;
    P.FormatVersion = LittleEndian16(H + 32);
    TBlock Block;
    if (!ReadBlockHeader(Stream, Block))
        RaiseStreamRead();
    uint8_t A[PSPAttributesSize + 4];
    const int Skip = P.FormatVersion >= 4 ? 4 : 0;  // chunk length
    Stream.ReadBuffer(A, PSPAttributesSize + Skip);
    const uint8_t *G = A + Skip;
    Stream.SetPosition(Block.End);

    P.PixelWidth = LittleEndian32(G);
    P.PixelHeight = LittleEndian32(G + 4);
    double Resolution;
    std::memcpy(&Resolution, G + 8, 8);
    if (G[16] == 2)
        Resolution *= 2.54;
    P.DpiX = P.DpiY = float(Resolution);
    static const TPackingKind Packings[] = {pkNone, pkRLE, pkLZ77, pkJPEG};
    const uint16_t Compression = LittleEndian16(G + 17);
    P.Packing = Compression < 4 ? Packings[Compression] : pkUnknown;
    const uint16_t Depth = LittleEndian16(G + 19);
    if (Depth == 24) {
        P.SampleCount = 3;
        P.SampleBits = 8;
        P.Scheme = scRGB;
    } else {
        P.SampleCount = 1;
        P.SampleBits = uint8_t(Depth);
        P.Scheme = G[27] ? scGray : scIndexed;
    }
    P.PixelBits = uint8_t(P.SampleBits * P.SampleCount);
    return true;
}

void TPSPGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 0))
        RaiseReaderError(RareStrings::InvalidFormat, {PSPName});
    const TImageProperties &P = FProperties;
    // A side of 0 is no picture, however many rows the other side claims.
    if (P.PixelWidth == 0 || P.PixelHeight == 0)
        RaiseReaderError(RareStrings::InvalidFormat, {PSPName});
    CheckPixelCount(P.PixelWidth, P.PixelHeight, PSPName);
    // Deflate makes at most 1032 bytes of one (runs fewer).
    CheckDataCanFill(P.PixelWidth, P.PixelHeight, (Stream.GetSize() - FStartOffset) * 1032, PSPName);
    BeginPhase(RareStrings::Preparing);
    uint32_t RowBytes = 0;
    RunThenAlways(
        [&] {
            // ReadProperties has read the header and attributes and left the
            // stream at the end of that block.
            TColorManager &C = Converter();
            C.InFlags = 0;
            C.SetInBits(P.SampleBits);
            C.SetOutBits(P.SampleBits);
            C.SetInSamples(P.SampleCount);
            C.SetOutSamples(P.SampleCount);
            C.SetInScheme(P.Scheme);
            C.SetOutScheme(P.Scheme == scRGB ? scBGR : P.Scheme);
            const uint32_t W = P.PixelWidth;
            if (P.SampleBits == 1)
                RowBytes = (W + 7) / 8;
            else if (P.SampleBits == 4)
                RowBytes = W / 2 + 1;
            else if (P.SampleBits == 8)
                RowBytes = W;
            else
                RaiseReaderError(RareStrings::InvalidColorFormat, {PSPName});
            SetPixelFormat(C.BitmapFormatFor(TConvertSide::Output));
            // Grey until a palette block says otherwise.
            if (P.Scheme == scGray)
                SetPalette(C.BuildGrayPalette(false));
            SetSize(int(W), int(P.PixelHeight));
        },
        [&] { EndPhase(); });

    RunThenAlways(
        [&] {
            TBlock Block;
            while (ReadBlockHeader(Stream, Block) && Block.Id[0] == '~') {
                if (Block.Kind == 2) {
                    if (P.FormatVersion >= 4) {
                        uint8_t Chunk[4];
                        Stream.ReadBuffer(Chunk, 4);
                    }
                    uint8_t Count[4];
                    Stream.ReadBuffer(Count, 4);
                    const uint32_t Entries = std::min<uint32_t>(LittleEndian32(Count), 256);
                    std::vector<uint8_t> Data(size_t(Entries) * 4);
                    Stream.ReadBuffer(Data.data(), int64_t(Data.size()));
                    SetPalette(Converter().BuildPalette({Data.data()}, plQuad8, Entries, true));
                } else if (Block.Kind == 3) {
                    ReadLayerBank(Stream, Block, RowBytes);
                }
                Stream.SetPosition(Block.End);
            }
        },
        [&] { FInputStream = nullptr; });
    Changed();
}

void TPSPGraphic::ReadLayerBank(TStream &Stream, const TBlock &Bank, uint32_t RowBytes)
{
    const TImageProperties &P = FProperties;
    const bool Old = P.FormatVersion == 3;
    TBlock Layer;
    auto NextLayer = [&] {
        return Stream.GetPosition() < Bank.End && ReadBlockHeader(Stream, Layer) && Layer.Kind == 4;
    };
    if (!NextLayer())
        return;

    BeginPhase(RareStrings::LoadingData);
    uint16_t Channels = 0;
    bool Found = false;
    RunThenAlways(
        [&] {
            do {
                uint8_t Info[115];
                uint8_t Counts[4];
                if (Old) {
                    Stream.Seek(256, TSeekOrigin::soCurrent);  // name
                    Stream.ReadBuffer(Info, sizeof Info);
                    Stream.ReadBuffer(Counts, 4);
                } else {
                    const int64_t Chunk = Stream.GetPosition();
                    uint8_t Head[6];
                    Stream.ReadBuffer(Head, 6);
                    Stream.Seek(LittleEndian16(Head + 4), TSeekOrigin::soCurrent);  // name
                    Stream.ReadBuffer(Info, sizeof Info);
                    Stream.SetPosition(Chunk + LittleEndian32(Head));
                    const int64_t Second = Stream.GetPosition();
                    uint8_t Length[4];
                    Stream.ReadBuffer(Length, 4);
                    Stream.ReadBuffer(Counts, 4);
                    Stream.SetPosition(Second + LittleEndian32(Length));
                }
                const uint8_t Kind = Info[0];
                if (Old ? Kind != 0 : Kind >= 2) {  // not a raster layer
                    Stream.SetPosition(Layer.End);
                    continue;
                }
                Channels = LittleEndian16(Counts + 2);
                Found = true;
                break;
            } while (NextLayer());
        },
        [&] {
            if (!Found)
                EndPhase();
        });
    if (!Found)
        return;

    TColorManager &C = Converter();
    const bool Colour = P.Scheme == scRGB;
    const bool Alpha = Colour && Channels > 3;
    if (Alpha) {
        // The composite channel is the alpha plane.
        C.SetInScheme(scRGBA);
        C.SetInSamples(4);
        C.SetOutScheme(scBGRA);
        C.SetOutSamples(4);
        SetPixelFormat(pf32bit);
        SetAlphaFormat(afDefined);
    }
    const uint32_t H = P.PixelHeight;
    const size_t PlaneSize = size_t(H) * RowBytes;
    // Composite, red, green, blue: zero-filled, allocated for what the output reads.
    std::vector<uint8_t> Buffers[4];
    const bool Needed[4] = {!Colour || Alpha, Colour, Colour, Colour};
    for (int K = 0; K < 4; ++K)
        if (Needed[K])
            Buffers[K].assign(PlaneSize, 0);

    RunThenAlways(
        [&] {
            std::vector<uint8_t> Packed;
            for (uint16_t I = 0; I < Channels; ++I) {
                TBlock Channel;
                if (!ReadBlockHeader(Stream, Channel))
                    RaiseStreamRead();
                uint8_t F[16];
                const int Skip = Old ? 0 : 4;  // chunk length
                Stream.ReadBuffer(F, 12 + Skip);
                const uint32_t Compressed = LittleEndian32(F + Skip);
                const uint16_t Kind = LittleEndian16(F + Skip + 10);
                if (Kind > 3 || !Needed[Kind]) {
                    Stream.SetPosition(Channel.End);
                    continue;
                }
                if (P.Packing == pkJPEG || (P.Packing != pkNone && P.Packing != pkRLE && P.Packing != pkLZ77))
                    RaiseReaderError(RareStrings::NotSupported, {RareStrings::CompressionScheme, PSPName});
                if (Compressed > Remaining(Stream))
                    RaiseStreamRead();
                std::vector<uint8_t> &Target = Buffers[Kind];
                if (Compressed == 0 || Target.empty()) {
                    // An empty channel leaves its plane blank.
                    Stream.SetPosition(Channel.End);
                    continue;
                }
                Packed.resize(Compressed);
                Stream.ReadBuffer(Packed.data(), Compressed);
                const uint8_t *Source = Packed.data();
                uint8_t *Out = Target.data();
                const int32_t In = int32_t(std::min<uint64_t>(Compressed, INT32_MAX));
                const int32_t Size = int32_t(std::min<uint64_t>(Target.size(), INT32_MAX));
                if (P.Packing == pkNone) {
                    std::memcpy(Out, Source, std::min<size_t>(Compressed, Target.size()));
                } else if (P.Packing == pkRLE) {
                    TPSPRLEDecoder().Unpack(Source, Out, In, Size);
                } else {
                    TLZ77Decoder Decoder(Z_FINISH, false);
                    Decoder.UnpackBegin();
                    RunThenAlways([&] { Decoder.Unpack(Source, Out, In, Size); }, [&] { Decoder.UnpackEnd(); });
                }
                Stream.SetPosition(Channel.End);
            }
        },
        [&] { EndPhase(); });

    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            for (uint32_t R = 0; R < H; ++R) {
                const size_t At = size_t(R) * RowBytes;
                std::vector<const uint8_t *> Sources;
                if (Colour) {
                    for (int K : {1, 2, 3})
                        Sources.push_back(Buffers[K].data() + At);
                    if (Alpha)
                        Sources.push_back(Buffers[0].data() + At);
                } else {
                    Sources.push_back(Buffers[0].data() + At);
                }
                C.TransformRow(Sources, ScanLine(int(R)), P.PixelWidth);
                RowProgress(R, H);
            }
        },
        [&] { EndPhase(); });
}
