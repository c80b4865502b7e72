#include "test_jpeg_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace jt {

namespace {

// The reference only ever sees data it made itself: an error is a broken test.
[[noreturn]] void Fatal(j_common_ptr Info)
{
    char Text[JMSG_LENGTH_MAX];
    (*Info->err->format_message)(Info, Text);
    std::fprintf(stderr, "reference libjpeg error: %s\n", Text);
    std::abort();
}

void Quiet(j_common_ptr, int) {}

} // namespace

Raster Pattern(int W, int H, int C, unsigned Seed)
{
    Raster R;
    R.W = W;
    R.H = H;
    R.C = C;
    R.Px.resize(size_t(W) * H * C);
    uint32_t Noise = Seed * 2654435761u + 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < C; ++c) {
                Noise = Noise * 1103515245u + 12345u;
                int v = (x * (c + 1) * 255 / std::max(1, W - 1) + y * (3 - c % 3) * 255 / std::max(1, H - 1)) / 3;
                if ((x / 7 + y / 5 + c) % 4 == 0)
                    v = 255 - v; // edges
                v += int(Noise >> 28) - 8;
                R.Px[(size_t(y) * W + x) * C + c] = uint8_t(std::clamp(v, 0, 255));
            }
    return R;
}

Bytes Encode(const Raster &R, const EncodeOptions &O)
{
    jpeg_compress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = Fatal;
    Err.emit_message = Quiet;
    jpeg_create_compress(&Info);
    unsigned char *Out = nullptr;
    unsigned long OutSize = 0;
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = JDIMENSION(R.W);
    Info.image_height = JDIMENSION(R.H);
    Info.input_components = R.C;
    Info.in_color_space = O.In;
    jpeg_set_defaults(&Info);
    if (O.Space != JCS_UNKNOWN)
        jpeg_set_colorspace(&Info, O.Space);
    if (O.ForceJfif)
        Info.write_JFIF_header = TRUE;
    if (O.NoJfif)
        Info.write_JFIF_header = FALSE;
    if (O.DensityUnit >= 0) {
        Info.density_unit = UINT8(O.DensityUnit);
        Info.X_density = UINT16(O.XDensity);
        Info.Y_density = UINT16(O.YDensity);
    }
    Info.smoothing_factor = O.Smoothing;
    Info.optimize_coding = O.Optimize;
    jpeg_set_quality(&Info, O.Quality, TRUE);
    if (Info.jpeg_color_space == JCS_YCbCr) {
        Info.comp_info[0].h_samp_factor = O.HSamp;
        Info.comp_info[0].v_samp_factor = O.VSamp;
    }
    if (O.RestartRows)
        Info.restart_in_rows = O.RestartRows;
    if (O.Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    for (const Marker &M : O.Markers)
        jpeg_write_marker(&Info, M.Code, reinterpret_cast<const JOCTET *>(M.Data.data()), unsigned(M.Data.size()));
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(R.Row(int(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    Bytes Result(Out, Out + OutSize);
    std::free(Out);
    return Result;
}

Raster Decode(const Bytes &Jpeg, J_COLOR_SPACE OutSpace, int Denom)
{
    jpeg_decompress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = Fatal;
    Err.emit_message = Quiet;
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Jpeg.data(), Jpeg.size());
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = OutSpace;
    Info.scale_num = 1;
    Info.scale_denom = unsigned(Denom);
    jpeg_start_decompress(&Info);
    Raster R;
    R.W = int(Info.output_width);
    R.H = int(Info.output_height);
    R.C = Info.output_components;
    R.Px.resize(size_t(R.W) * R.H * R.C);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(R.Row(int(Info.output_scanline)));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return R;
}

Header ReadHeader(const Bytes &Jpeg)
{
    jpeg_decompress_struct Info;
    jpeg_error_mgr Err;
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = Fatal;
    Err.emit_message = Quiet;
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Jpeg.data(), Jpeg.size());
    jpeg_save_markers(&Info, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m)
        jpeg_save_markers(&Info, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&Info, TRUE);
    Header H;
    H.W = int(Info.image_width);
    H.H = int(Info.image_height);
    H.Components = Info.num_components;
    H.Space = Info.jpeg_color_space;
    H.HSamp = Info.comp_info[0].h_samp_factor;
    H.VSamp = Info.comp_info[0].v_samp_factor;
    H.Progressive = Info.progressive_mode;
    H.Jfif = Info.saw_JFIF_marker;
    H.Adobe = Info.saw_Adobe_marker;
    H.DensityUnit = Info.density_unit;
    H.XDensity = Info.X_density;
    H.YDensity = Info.Y_density;
    H.Restart = int(Info.restart_interval);
    if (Info.quant_tbl_ptrs[0])
        std::memcpy(H.Quant0, Info.quant_tbl_ptrs[0]->quantval, sizeof H.Quant0);
    for (jpeg_saved_marker_ptr M = Info.marker_list; M; M = M->next)
        H.Markers.push_back({M->marker, std::string(reinterpret_cast<const char *>(M->data), M->data_length)});
    jpeg_destroy_decompress(&Info);
    return H;
}

void Put(TMemoryStream &S, const Bytes &B)
{
    S.SetSize(0);
    if (!B.empty())
        S.WriteBuffer(B.data(), int64_t(B.size()));
    S.SetPosition(0);
}

Bytes Take(TMemoryStream &S)
{
    const auto *p = static_cast<const uint8_t *>(S.Memory());
    return Bytes(p, p + S.GetSize());
}

Bytes Concat(const Bytes &A, const Bytes &B)
{
    Bytes R = A;
    R.insert(R.end(), B.begin(), B.end());
    return R;
}

} // namespace jt
