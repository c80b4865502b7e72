#include "readers/SimpleReaders.h"

#include "readers/RareReadHelpers.h"
#include "readers/RareStrings.h"
#include <QFileInfo>
#include <algorithm>
#include <cstring>

using namespace rareread;

namespace {

constexpr const char *SGIName = "sgi, bw or rgb(a)";
constexpr const char *AutodeskName = "Autodesk";
constexpr int SGIHeaderSize = 512;

}  // namespace

// ---- SGI -------------------------------------------------------------------------

std::unique_ptr<TGraphic> TSGIGraphic::NewInstance() const
{
    return std::make_unique<TSGIGraphic>();
}

bool TSGIGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[6];
    if (Remaining(Stream) <= SGIHeaderSize || !Peek(Stream, H, sizeof H))
        return false;
    const uint16_t Dimensions = BigEndian16(H + 4);
    return H[0] == 0x01 && H[1] == 0xDA && (H[3] == 1 || H[3] == 2) && Dimensions >= 1 && Dimensions <= 3;
}

bool TSGIGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    uint8_t H[SGIHeaderSize];
    Stream.ReadBuffer(H, sizeof H);
    if (BigEndian16(H) != 0x01DA)
        return false;
    TImageProperties &P = FProperties;
    P.Packing = H[2] == 1 ? pkRLE : pkNone;
    P.SampleBits = uint8_t(8 * H[3]);
    P.PixelWidth = BigEndian16(H + 6);
    P.PixelHeight = BigEndian16(H + 8);
    P.SampleCount = uint8_t(BigEndian16(H + 10));
    P.Scheme = P.SampleCount == 3 ? scRGB : P.SampleCount == 4 ? scRGBA : scIndexed;
    P.HasAlphaChannel = P.SampleCount == 4;
    P.PixelBits = uint8_t(P.SampleBits * P.SampleCount);
    P.ImageFlags = ifBigEndian;
    return true;
}

void TSGIGraphic::ReadRow(uint32_t Plane, uint32_t Row, uint8_t *Buffer)
{
    TStream &S = *FInputStream;
    const TImageProperties &P = FProperties;
    const uint32_t Bytes = P.SampleBits / 8;
    const int64_t RowBytes = int64_t(P.PixelWidth) * Bytes;
    const size_t Index = size_t(Plane) * P.PixelHeight + Row;
    if (!FRowDecoder) {
        S.SetPosition(FStartOffset + SGIHeaderSize + int64_t(Index) * RowBytes);
        S.ReadBuffer(Buffer, RowBytes);
        return;
    }
    // The length table counts bytes, whatever the sample size.
    const uint32_t Length = RowLengths[Index];
    S.SetPosition(FStartOffset + RowOffsets[Index]);
    if (Length > Remaining(S))
        RaiseStreamRead();
    FPacked.resize(std::max<size_t>(FPacked.size(), Length));
    S.ReadBuffer(FPacked.data(), Length);
    std::fill(Buffer, Buffer + RowBytes, 0);
    const uint8_t *Source = FPacked.data();
    uint8_t *Target = Buffer;
    FRowDecoder->Unpack(Source, Target, int32_t(Length), int32_t(RowBytes));
}

void TSGIGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 0))
        RaiseReaderError(RareStrings::InvalidFormat, {SGIName});
    const TImageProperties &P = FProperties;
    if (P.SampleCount == 0)  // no plane to read
        RaiseReaderError(RareStrings::InvalidFormat, {SGIName});
    CheckPixelCount(P.PixelWidth, P.PixelHeight, SGIName);
    {
        // Planes one after another, or runs of up to 127 samples from two
        // bytes (four for 16-bit samples).
        const int64_t Left = Stream.GetSize() - FStartOffset - SGIHeaderSize;
        const int64_t Sample = P.SampleBits > 8 ? 2 : 1;
        CheckDataCanFill(P.PixelWidth, P.PixelHeight,
                         (P.Packing == pkRLE ? Left / (2 * Sample) * 127 : Left / Sample) / P.SampleCount, SGIName);
    }
    BeginPhase(RareStrings::Preparing);

    RowOffsets.clear();
    RowLengths.clear();
    FRowDecoder.reset();
    FPacked.clear();
    RunThenAlways(
        [&] {
            uint8_t Header[SGIHeaderSize];
            Stream.SetPosition(FStartOffset);
            Stream.ReadBuffer(Header, sizeof Header);
            TColorManager &C = Converter();
            C.InFlags = cvSwapBytes;

            const size_t Rows = size_t(P.PixelHeight) * P.SampleCount;
            if (P.Packing == pkRLE) {
                if (int64_t(Rows) * 8 > Remaining(Stream))
                    RaiseStreamRead();
                std::vector<uint8_t> Tables(Rows * 8);
                Stream.ReadBuffer(Tables.data(), int64_t(Tables.size()));
                RowOffsets.resize(Rows);
                RowLengths.resize(Rows);
                for (size_t I = 0; I < Rows; ++I) {
                    RowOffsets[I] = BigEndian32(&Tables[4 * I]);
                    RowLengths[I] = BigEndian32(&Tables[4 * (Rows + I)]);
                }
                FRowDecoder = std::make_unique<TSGIRLEDecoder>(P.SampleBits);
            }

            // Grey pictures convert the first channel only.
            const uint8_t Samples = P.Scheme == scIndexed ? 1 : P.SampleCount;
            C.SetInBits(P.SampleBits);
            C.SetOutBits(8);
            C.SetInSamples(Samples);
            C.SetOutSamples(Samples);
            C.SetInScheme(P.Scheme);
            C.SetOutScheme(P.Scheme == scRGB ? scBGR : P.Scheme == scRGBA ? scBGRA : scIndexed);
            SetPixelFormat(C.BitmapFormatFor(TConvertSide::Output));
            if (P.Scheme == scRGBA)
                SetAlphaFormat(afDefined);
            if (P.Scheme == scIndexed)
                SetPalette(C.BuildGrayPalette(false));
            SetSize(int(P.PixelWidth), int(P.PixelHeight));
        },
        [&] { EndPhase(); });

    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            const size_t RowBytes = size_t(P.PixelWidth) * (P.SampleBits / 8);
            const uint32_t Planes = P.Scheme == scIndexed ? 1 : P.SampleCount;
            std::vector<std::vector<uint8_t>> Buffers(Planes, std::vector<uint8_t>(RowBytes));
            std::vector<const uint8_t *> Sources;
            for (const auto &B : Buffers)
                Sources.push_back(B.data());
            for (uint32_t R = 0; R < P.PixelHeight; ++R) {
                for (uint32_t Plane = 0; Plane < Planes; ++Plane)
                    ReadRow(Plane, R, Buffers[Plane].data());
                Converter().TransformRow(Sources, ScanLine(int(P.PixelHeight - 1 - R)), P.PixelWidth);
                RowProgress(R, P.PixelHeight);
            }
        },
        [&] {
            EndPhase();
            FRowDecoder.reset();
            FPacked.clear();
            FPacked.shrink_to_fit();
            FInputStream = nullptr;
        });
    Changed();
}

// ---- Autodesk ----------------------------------------------------------------------

std::unique_ptr<TGraphic> TAutodeskGraphic::NewInstance() const
{
    return std::make_unique<TAutodeskGraphic>();
}

bool TAutodeskGraphic::CanLoadStream(TStream &Stream) const
{
    uint8_t H[12];
    if (Remaining(Stream) <= 32 || !Peek(Stream, H, sizeof H))
        return false;
    return LittleEndian16(H) == 0x9119 && H[10] == 8 && H[11] == 0;
}

bool TAutodeskGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    uint8_t Magic[2];
    Stream.ReadBuffer(Magic, 2);
    if (LittleEndian16(Magic) != 0x9119)
        return false;
    uint8_t H[30];
    Stream.ReadBuffer(H, sizeof H);
    TImageProperties &P = FProperties;
    P.Scheme = scIndexed;
    P.PixelWidth = LittleEndian16(H);
    P.PixelHeight = LittleEndian16(H + 2);
    P.SampleBits = 8;
    P.SampleCount = 1;
    P.PixelBits = 8;
    P.Packing = pkNone;
    return true;
}

void TAutodeskGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    if (!ReadProperties(Stream, 0))
        RaiseReaderError(RareStrings::InvalidFormat, {AutodeskName});
    const TImageProperties &P = FProperties;
    CheckPixelCount(P.PixelWidth, P.PixelHeight, AutodeskName);
    Stream.SetPosition(FStartOffset);
    // A byte a pixel after the header and its palette.
    CheckDataCanFill(P.PixelWidth, P.PixelHeight, Remaining(Stream) - 32 - 768, AutodeskName);
    BeginPhase(RareStrings::Transfering);
    RunThenAlways(
        [&] {
            uint8_t Header[32];
            Stream.ReadBuffer(Header, sizeof Header);
            uint8_t Rgb[768];
            Stream.ReadBuffer(Rgb, sizeof Rgb);
            std::vector<TColor> Palette(256);
            for (int I = 0; I < 256; ++I)
                Palette[I] = RGB(uint8_t(Rgb[3 * I] * 4), uint8_t(Rgb[3 * I + 1] * 4), uint8_t(Rgb[3 * I + 2] * 4));
            SetPixelFormat(pf8bit);
            SetPalette(Palette);
            SetSize(int(P.PixelWidth), int(P.PixelHeight));
            for (uint32_t R = 0; R < P.PixelHeight; ++R) {
                if (Stream.Read(ScanLine(int(R)), P.PixelWidth) < int64_t(P.PixelWidth))
                    LoadFacts.Incomplete = true; // the rows below stay as they were made
                RowProgress(R, P.PixelHeight);
            }
        },
        [&] {
            EndPhase();
            FInputStream = nullptr;
        });
    Changed();
}

// ---- Dr. Halo ----------------------------------------------------------------------

std::unique_ptr<TGraphic> TCUTGraphic::NewInstance() const
{
    return std::make_unique<TCUTGraphic>();
}

bool TCUTGraphic::CanLoadStream(TStream &) const
{
    return false;
}

bool TCUTGraphic::ReadProperties(TStream &Stream, int ImageIndex)
{
    TRareGraphic::ReadProperties(Stream, ImageIndex);
    SetPixelFormat(pf8bit);
    uint8_t H[4];
    Stream.ReadBuffer(H, sizeof H);
    TImageProperties &P = FProperties;
    P.PixelWidth = LittleEndian16(H);
    P.PixelHeight = LittleEndian16(H + 2);
    P.Scheme = scIndexed;
    P.SampleBits = 8;
    P.SampleCount = 1;
    P.PixelBits = 8;
    P.Packing = pkRLE;
    return true;
}

void TCUTGraphic::LoadFromFile(const QString &FileName)
{
    const QFileInfo Info(FileName);
    const QString Base = Info.suffix().isEmpty() ? FileName : FileName.left(FileName.size() - Info.suffix().size() - 1);
    PaletteFileName = Base + QStringLiteral(".pal");
    // The name serves this load only; a later stream load has no palette file.
    RunThenAlways([&] { TRareGraphic::LoadFromFile(FileName); }, [&] { PaletteFileName.clear(); });
}

std::vector<TColor> TCUTGraphic::LoadPalette() const
{
    std::vector<TColor> Result;
    if (PaletteFileName.isEmpty() || !QFileInfo(PaletteFileName).isFile()) {
        for (int I = 0; I < 256; ++I)
            Result.push_back(RGB(I, I, I));
        return Result;
    }
    TFileStream S(PaletteFileName, fmOpenRead | fmShareDenyNone);
    uint8_t Block[512] = {};
    S.Read(Block, sizeof Block);
    const int Count = std::min(LittleEndian16(Block + 12) + 1, 256);
    size_t Offset = 40;
    for (int I = 0; I < Count; ++I) {
        if (Offset > 506) {  // entries never cross a block
            std::fill(std::begin(Block), std::end(Block), 0);
            S.Read(Block, sizeof Block);
            Offset = 0;
        }
        Result.push_back(RGB(Block[Offset], Block[Offset + 2], Block[Offset + 4]));
        Offset += 6;
    }
    return Result;
}

void TCUTGraphic::LoadFromStream(TStream &Stream)
{
    BeginLoad(Stream);
    TEndWatch Watch(*this, Stream);
    ReadProperties(Stream, 0);
    const TImageProperties &P = FProperties;
    CheckPixelCount(P.PixelWidth, P.PixelHeight, "Dr. Halo");
    Stream.SetPosition(FStartOffset + 6);
    // Short data leaves rows blank, but a run of 2 bytes gives at most 127
    // pixels: a declared size far beyond that is not allocated.
    CheckDataCanFill(P.PixelWidth, P.PixelHeight, std::max<int64_t>(Remaining(Stream), 0) / 2 * 127, "Dr. Halo");
    BeginPhase(RareStrings::Transfering, 0);
    RunThenAlways(
        [&] {
            SetPixelFormat(pf8bit);
            SetSize(int(P.PixelWidth), int(P.PixelHeight));
            SetPalette(LoadPalette());
            const int64_t Size = std::max<int64_t>(Remaining(Stream), 0);
            std::vector<uint8_t> Data(static_cast<size_t>(Size));
            Stream.ReadBuffer(Data.data(), Size);
            const uint8_t *Source = Data.data();
            const uint8_t *End = Data.data() + Data.size();
            TCUTRLEDecoder Decoder;
            for (uint32_t R = 0; R < P.PixelHeight; ++R) {
                uint8_t *const Row = ScanLine(int(R));
                uint8_t *Target = Row;
                const int64_t Left = End - Source;
                if (Left <= 0)
                    LoadFacts.Incomplete = true; // the data ended: blank rows
                Decoder.Unpack(Source, Target, int32_t(std::min<int64_t>(Left, INT32_MAX)), int32_t(P.PixelWidth));
                // The data ended inside the row: the rest of it is blank.
                if (Source >= End && Target - Row < int64_t(P.PixelWidth))
                    LoadFacts.Incomplete = true;
                RowProgress(R, P.PixelHeight);
            }
        },
        [&] {
            EndPhase();
            FInputStream = nullptr;
        });
    Changed();
}
