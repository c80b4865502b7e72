#include "test_png_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace pngtest {

int TSamples::Channels() const
{
    switch (ColorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

TSamples RandomSamples(int ColorType, int Depth, int Width, int Height, int Interlace, unsigned Seed)
{
    TSamples S;
    S.Width = Width;
    S.Height = Height;
    S.ColorType = ColorType;
    S.Depth = Depth;
    S.Interlace = Interlace;
    std::mt19937 Rng(Seed);
    const uint32_t Max = (1u << Depth) - 1;
    S.Values.resize(size_t(Width) * Height * S.Channels());
    for (auto &V : S.Values)
        V = uint16_t(Rng() % (Max + 1));
    if (ColorType == 3) {
        S.Palette.resize(size_t(1) << Depth);
        for (auto &E : S.Palette)
            E = {uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())};
    }
    return S;
}

namespace {

struct TReader {
    const Bytes *File;
    size_t Position;
};

void ReadData(png_structp Png, png_bytep Out, png_size_t Length)
{
    auto *R = static_cast<TReader *>(png_get_io_ptr(Png));
    if (R->Position + Length > R->File->size())
        png_error(Png, "read past end");
    std::memcpy(Out, R->File->data() + R->Position, Length);
    R->Position += Length;
}

void WriteData(png_structp Png, png_bytep Data, png_size_t Length)
{
    auto *Out = static_cast<Bytes *>(png_get_io_ptr(Png));
    Out->insert(Out->end(), Data, Data + Length);
}

void FlushData(png_structp) {}

void PackRow(const TSamples &S, int Y, uint8_t *Row)
{
    const int Count = S.Width * S.Channels();
    const uint16_t *V = S.Values.data() + size_t(Y) * Count;
    if (S.Depth == 16) {
        for (int I = 0; I < Count; ++I) {
            Row[2 * I] = uint8_t(V[I] >> 8);
            Row[2 * I + 1] = uint8_t(V[I]);
        }
    } else if (S.Depth == 8) {
        for (int I = 0; I < Count; ++I)
            Row[I] = uint8_t(V[I]);
    } else {
        std::memset(Row, 0, size_t((Count * S.Depth + 7) / 8));
        for (int I = 0; I < Count; ++I) {
            const int Bit = I * S.Depth;
            Row[Bit / 8] |= uint8_t(V[I] << (8 - S.Depth - Bit % 8));
        }
    }
}

void UnpackRow(TSamples &S, int Y, const uint8_t *Row)
{
    const int Count = S.Width * S.Channels();
    uint16_t *V = S.Values.data() + size_t(Y) * Count;
    for (int I = 0; I < Count; ++I) {
        if (S.Depth == 16)
            V[I] = uint16_t((Row[2 * I] << 8) | Row[2 * I + 1]);
        else if (S.Depth == 8)
            V[I] = Row[I];
        else {
            const int Bit = I * S.Depth;
            V[I] = uint16_t((Row[Bit / 8] >> (8 - S.Depth - Bit % 8)) & ((1 << S.Depth) - 1));
        }
    }
}

// The libpng calls live in functions without C++ objects that need unwinding, so longjmp
// out of them is safe. They return false with libpng's message on error.
char ErrorText[256];

void OnError(png_structp Png, png_const_charp Message)
{
    std::snprintf(ErrorText, sizeof ErrorText, "%s", Message);
    png_longjmp(Png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool EncodeRaw(const TSamples *S, Bytes *Out, png_bytep *Rows, png_textp Texts, int TextCount, png_colorp Palette,
               png_bytep TrnsAlpha, png_color_16p TrnsColor, int TrnsCount)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        return false;
    }
    png_set_write_fn(Png, Out, WriteData, FlushData);
    png_set_compression_buffer_size(Png, png_size_t(S->IdatSize));
    png_set_filter(Png, 0, PNG_ALL_FILTERS);
    png_set_IHDR(Png, Info, png_uint_32(S->Width), png_uint_32(S->Height), S->Depth, S->ColorType,
                 S->Interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (S->Gamma)
        png_set_gAMA_fixed(Png, Info, png_fixed_point(S->Gamma));
    if (Palette)
        png_set_PLTE(Png, Info, Palette, int(S->Palette.size()));
    if (TrnsCount > 0)
        png_set_tRNS(Png, Info, TrnsAlpha, TrnsCount, TrnsColor);
    if (TextCount > 0)
        png_set_text(Png, Info, Texts, TextCount);
    png_write_info(Png, Info);
    png_write_image(Png, Rows);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

struct TDecodeOut {
    png_uint_32 Width, Height;
    int Depth, ColorType, Interlace;
    size_t RowBytes;
};

bool DecodeHeader(png_structp Png, png_infop Info, TReader *Reader, TDecodeOut *Out)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_set_read_fn(Png, Reader, ReadData);
    png_read_info(Png, Info);
    png_get_IHDR(Png, Info, &Out->Width, &Out->Height, &Out->Depth, &Out->ColorType, &Out->Interlace, nullptr, nullptr);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    Out->RowBytes = png_get_rowbytes(Png, Info);
    return true;
}

bool DecodeRows(png_structp Png, png_infop Info, png_bytep *Rows)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_image(Png, Rows);
    png_read_end(Png, Info);
    return true;
}

} // namespace

Bytes LibpngEncode(const TSamples &S)
{
    std::vector<Bytes> RowData(size_t(S.Height), Bytes(size_t(S.Width) * S.Channels() * 2 + 8));
    std::vector<png_bytep> Rows;
    for (int Y = 0; Y < S.Height; ++Y) {
        PackRow(S, Y, RowData[size_t(Y)].data());
        Rows.push_back(RowData[size_t(Y)].data());
    }
    std::vector<png_color> Palette;
    for (const auto &E : S.Palette)
        Palette.push_back(png_color{E[0], E[1], E[2]});
    std::vector<png_text> Texts;
    for (const auto &T : S.Texts) {
        png_text Text{};
        Text.compression = T.Compressed ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
        Text.key = const_cast<char *>(T.Keyword.c_str());
        Text.text = const_cast<char *>(T.Text.c_str());
        Text.text_length = T.Text.size();
        Texts.push_back(Text);
    }
    Bytes TrnsAlpha = S.Trns;
    png_color_16 TrnsColor{};
    int TrnsCount = 0;
    if (!S.Trns.empty()) {
        if (S.ColorType == 3) {
            TrnsCount = int(S.Trns.size());
        } else if (S.ColorType == 0) {
            TrnsColor.gray = png_uint_16((S.Trns[0] << 8) | S.Trns[1]);
            TrnsCount = 1;
        } else {
            TrnsColor.red = png_uint_16((S.Trns[0] << 8) | S.Trns[1]);
            TrnsColor.green = png_uint_16((S.Trns[2] << 8) | S.Trns[3]);
            TrnsColor.blue = png_uint_16((S.Trns[4] << 8) | S.Trns[5]);
            TrnsCount = 1;
        }
    }
    Bytes Out;
    if (!EncodeRaw(&S, &Out, Rows.data(), Texts.data(), int(Texts.size()), Palette.empty() ? nullptr : Palette.data(),
                   TrnsAlpha.empty() ? nullptr : TrnsAlpha.data(), &TrnsColor, TrnsCount))
        throw std::runtime_error(ErrorText);
    return Out;
}

TSamples LibpngDecode(const Bytes &File)
{
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop Info = png_create_info_struct(Png);
    TReader Reader{&File, 0};
    TDecodeOut Head{};
    if (!DecodeHeader(Png, Info, &Reader, &Head)) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        throw std::runtime_error(ErrorText);
    }
    std::vector<Bytes> RowData(Head.Height, Bytes(Head.RowBytes));
    std::vector<png_bytep> Rows;
    for (auto &R : RowData)
        Rows.push_back(R.data());
    if (!DecodeRows(Png, Info, Rows.data())) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        throw std::runtime_error(ErrorText);
    }

    TSamples S;
    S.Width = int(Head.Width);
    S.Height = int(Head.Height);
    S.Depth = Head.Depth;
    S.ColorType = Head.ColorType;
    S.Interlace = Head.Interlace;
    S.Values.resize(size_t(S.Width) * S.Height * S.Channels());
    for (int Y = 0; Y < S.Height; ++Y)
        UnpackRow(S, Y, RowData[size_t(Y)].data());
    png_colorp Palette = nullptr;
    int PaletteCount = 0;
    if (png_get_PLTE(Png, Info, &Palette, &PaletteCount))
        for (int I = 0; I < PaletteCount; ++I)
            S.Palette.push_back({Palette[I].red, Palette[I].green, Palette[I].blue});
    png_bytep TrnsAlpha = nullptr;
    int TrnsCount = 0;
    png_color_16p TrnsColor = nullptr;
    if (png_get_tRNS(Png, Info, &TrnsAlpha, &TrnsCount, &TrnsColor)) {
        if (S.ColorType == 3)
            S.Trns.assign(TrnsAlpha, TrnsAlpha + TrnsCount);
        else if (S.ColorType == 0)
            S.Trns = {uint8_t(TrnsColor->gray >> 8), uint8_t(TrnsColor->gray)};
        else
            S.Trns = {uint8_t(TrnsColor->red >> 8),   uint8_t(TrnsColor->red),   uint8_t(TrnsColor->green >> 8),
                      uint8_t(TrnsColor->green),      uint8_t(TrnsColor->blue >> 8), uint8_t(TrnsColor->blue)};
    }
    png_fixed_point Gamma = 0;
    if (png_get_gAMA_fixed(Png, Info, &Gamma))
        S.Gamma = uint32_t(Gamma);
    png_textp Texts = nullptr;
    int TextCount = png_get_text(Png, Info, &Texts, nullptr);
    for (int I = 0; I < TextCount; ++I)
        S.Texts.push_back({Texts[I].key, std::string(Texts[I].text, Texts[I].text_length),
                           Texts[I].compression == PNG_TEXT_COMPRESSION_zTXt});
    png_destroy_read_struct(&Png, &Info, nullptr);
    return S;
}

std::array<uint8_t, 256> DisplayGamma(uint32_t Gamma)
{
    std::array<uint8_t, 256> T{};
    for (int I = 0; I < 256; ++I)
        T[size_t(I)] = Gamma ? uint8_t(std::nearbyint(std::pow(I / 255.0, 1.0 / (Gamma / 100000.0 * 2.2)) * 255.0))
                             : uint8_t(I);
    return T;
}

uint16_t OurSample(TPngPicture &Picture, int X, int Y, int C)
{
    const TChunkIHDR &Header = Picture.HeaderChunk();
    const int ColorType = Header.IHDRData.ColorType;
    const int Depth = Header.IHDRData.BitDepth;
    const uint8_t *Row = Picture.RowAddress(Y);
    const uint8_t *Low = Picture.LowByteRowAddress(Y);
    const uint8_t *Alpha = Picture.AlphaRowAddress(Y);
    const int Bits = Header.DibBits();
    auto Stored = [&](int At) -> int {
        if (Bits == 1)
            return (Row[At >> 3] >> (7 - (At & 7))) & 1;
        if (Bits == 4)
            return (At & 1) ? Row[At >> 1] & 15 : Row[At >> 1] >> 4;
        return Row[At];
    };
    auto Wide = [&](int Index) -> uint16_t { return uint16_t((Row[Index] << 8) | Low[Index]); };
    switch (ColorType) {
    case 0:
        if (Depth == 16)
            return Wide(X);
        return uint16_t(Depth == 2 ? Stored(X) / 5 : Stored(X));
    case 3: return uint16_t(Stored(X));
    case 4:
        if (C == 1)
            return Depth == 16 ? uint16_t(Alpha[X] * 257) : Alpha[X];
        return Depth == 16 ? Wide(X) : Row[X];
    default: {
        if (C == 3)
            return Depth == 16 ? uint16_t(Alpha[X] * 257) : Alpha[X];
        const int Index = 3 * X + (2 - C);
        return Depth == 16 ? Wide(Index) : Row[Index];
    }
    }
}

void ExpectSamePixels(TPngPicture &Picture, const TSamples &Expected)
{
    ASSERT_EQ(Picture.Width(), Expected.Width);
    ASSERT_EQ(Picture.Height(), Expected.Height);
    const auto Gamma = DisplayGamma(Expected.Gamma);
    const int Channels = Expected.Channels();
    const bool Colour = Expected.ColorType == 2 || Expected.ColorType == 6;
    int Failures = 0;
    for (int Y = 0; Y < Expected.Height; ++Y)
        for (int X = 0; X < Expected.Width; ++X)
            for (int C = 0; C < Channels; ++C) {
                uint16_t Want = Expected.At(X, Y, C);
                uint16_t Got = OurSample(Picture, X, Y, C);
                const bool IsAlpha = (Expected.ColorType == 4 && C == 1) || (Expected.ColorType == 6 && C == 3);
                if (Colour && !IsAlpha) {
                    Want = Expected.Depth == 16 ? uint16_t((Gamma[Want >> 8] << 8) | Gamma[Want & 255]) : Gamma[Want];
                } else if (IsAlpha && Expected.Depth == 16) {
                    Want >>= 8;  // the alpha plane keeps the high byte
                    Got >>= 8;
                }
                if (Want != Got && ++Failures <= 5)
                    ADD_FAILURE() << "pixel (" << X << ", " << Y << ") channel " << C << ": " << Got << " instead of " << Want;
            }
    EXPECT_EQ(Failures, 0);
    if (Expected.ColorType == 3) {
        const TPngBitmapInfo &Info = Picture.HeaderChunk().BitmapInfo();
        for (size_t I = 0; I < Expected.Palette.size(); ++I) {
            EXPECT_EQ(Info.bmiColors[I].rgbRed, Gamma[Expected.Palette[I][0]]) << "entry " << I;
            EXPECT_EQ(Info.bmiColors[I].rgbGreen, Gamma[Expected.Palette[I][1]]) << "entry " << I;
            EXPECT_EQ(Info.bmiColors[I].rgbBlue, Gamma[Expected.Palette[I][2]]) << "entry " << I;
        }
    }
}

std::vector<TFileChunk> SplitChunks(const Bytes &File)
{
    std::vector<TFileChunk> Chunks;
    size_t P = 8;
    while (P + 8 <= File.size()) {
        const uint32_t Length = (uint32_t(File[P]) << 24) | (File[P + 1] << 16) | (File[P + 2] << 8) | File[P + 3];
        TFileChunk C;
        C.Name.assign(reinterpret_cast<const char *>(&File[P + 4]), 4);
        C.Data.assign(File.begin() + long(P + 8), File.begin() + long(P + 8 + Length));
        Chunks.push_back(std::move(C));
        P += 12 + Length;
    }
    return Chunks;
}

Bytes JoinChunks(const std::vector<TFileChunk> &Chunks)
{
    Bytes Out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (const TFileChunk &C : Chunks) {
        const uint32_t Length = uint32_t(C.Data.size());
        Out.insert(Out.end(), {uint8_t(Length >> 24), uint8_t(Length >> 16), uint8_t(Length >> 8), uint8_t(Length)});
        Out.insert(Out.end(), C.Name.begin(), C.Name.end());
        Out.insert(Out.end(), C.Data.begin(), C.Data.end());
        uLong Crc = crc32(0, reinterpret_cast<const Bytef *>(C.Name.data()), 4);
        if (!C.Data.empty())  // zlib gives the initial value for a null buffer
            Crc = crc32(Crc, C.Data.data(), uInt(C.Data.size()));
        Out.insert(Out.end(), {uint8_t(Crc >> 24), uint8_t(Crc >> 16), uint8_t(Crc >> 8), uint8_t(Crc)});
    }
    return Out;
}

Bytes Deflate(const Bytes &Data, int Level)
{
    uLongf Size = compressBound(uLong(Data.size()));
    Bytes Out(Size);
    EXPECT_EQ(compress2(Out.data(), &Size, Data.data(), uLong(Data.size()), Level), Z_OK);
    Out.resize(Size);
    return Out;
}

Bytes Inflate(const Bytes &Data)
{
    z_stream Z{};
    inflateInit(&Z);
    Bytes Out;
    uint8_t Window[4096];
    Z.next_in = const_cast<Bytef *>(Data.data());
    Z.avail_in = uInt(Data.size());
    int Result;
    do {
        Z.next_out = Window;
        Z.avail_out = sizeof Window;
        Result = inflate(&Z, Z_NO_FLUSH);
        Out.insert(Out.end(), Window, Window + (sizeof Window - Z.avail_out));
    } while (Result == Z_OK);
    inflateEnd(&Z);
    EXPECT_EQ(Result, Z_STREAM_END);
    return Out;
}

void Load(TPngPicture &Picture, const Bytes &File)
{
    TCustomMemoryStream Stream(File.data(), int64_t(File.size()));
    Picture.LoadFromStream(Stream);
}

Bytes Save(TPngPicture &Picture)
{
    TMemoryStream Stream;
    Picture.SaveToStream(Stream);
    const auto *P = static_cast<const uint8_t *>(Stream.Memory());
    return Bytes(P, P + Stream.GetSize());
}

} // namespace pngtest
