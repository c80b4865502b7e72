#include "test_tiff_support.h"

#include <QFile>
#include <QProcess>
#include <atomic>

namespace tifftest {

int64_t TDir::Get(int Tag, int64_t Default, size_t Index) const
{
    auto it = Values.find(Tag);
    return it == Values.end() || Index >= it->second.size() ? Default : it->second[Index];
}

namespace {

struct TReader {
    const Bytes &F;
    bool LE;
    uint64_t U(size_t At, int N) const
    {
        uint64_t v = 0;
        for (int i = 0; i < N; ++i) {
            const uint64_t b = At + i < F.size() ? F[At + i] : 0;
            v |= LE ? b << (8 * i) : b << (8 * (N - 1 - i));
        }
        return v;
    }
};

const int TypeSize[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

} // namespace

bool ReadDir(const Bytes &File, int Index, TDir &Dir)
{
    if (File.size() < 8 || (File[0] != 'I' && File[0] != 'M'))
        return false;
    Dir = TDir();
    Dir.LittleEndian = File[0] == 'I';
    const TReader r{File, Dir.LittleEndian};
    uint64_t off = r.U(4, 4);
    for (int i = 0; i < Index && off; ++i)
        off = r.U(off + 2 + 12 * r.U(off, 2), 4);
    if (!off || off >= File.size())
        return false;
    const int n = int(r.U(off, 2));
    for (int e = 0; e < n; ++e) {
        const size_t at = off + 2 + 12 * size_t(e);
        const int tag = int(r.U(at, 2)), type = int(r.U(at + 2, 2));
        const uint64_t count = r.U(at + 4, 4);
        const int size = type >= 1 && type <= 12 ? TypeSize[type] : 1;
        const size_t data = size * count <= 4 ? at + 8 : size_t(r.U(at + 8, 4));
        Bytes raw;
        for (uint64_t k = 0; k < size * count && data + k < File.size(); ++k)
            raw.push_back(File[data + k]);
        Dir.Raw[tag] = raw;
        std::vector<int64_t> values;
        for (uint64_t k = 0; k < count && k < 1u << 20; ++k) {
            if (type == 3 || type == 8)
                values.push_back(int64_t(r.U(data + 2 * k, 2)));
            else if (type == 4 || type == 9 || type == 13)
                values.push_back(int64_t(r.U(data + 4 * k, 4)));
            else if (type == 5 || type == 10)
                values.push_back(int64_t(r.U(data + 8 * k, 4)));
            else
                values.push_back(data + k < File.size() ? File[data + k] : 0);
        }
        Dir.Values[tag] = values;
    }
    return true;
}

void FillVars(const TDir &D, TTIFFVars &V)
{
    V.ImageWidth = int(D.Get(256, 0));
    V.ImageHeight = int(D.Get(257, 0));
    V.SamplesPerPixel = int(D.Get(277, 1));
    V.BitsPerSample = int(D.Get(258, 1));
    V.RowsPerStrip = int(D.Get(278, V.ImageHeight));
    if (V.RowsPerStrip <= 0 || D.Get(278, 0) >= 0xFFFFFFFFLL)
        V.RowsPerStrip = V.ImageHeight;
    V.TileWidth = int(D.Get(322, -1));
    V.TileLength = int(D.Get(323, -1));
    V.Photometric = uint16_t(D.Get(262, 2));
    V.PlanarConfig = uint16_t(D.Get(284, 1));
    V.Orientation = int(D.Get(274, 1));
    V.Compression = uint16_t(D.Get(259, 1));
    if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
        V.Photometric == 2)
        V.Photometric = 0;
    auto arr = [&](int Tag, std::vector<int64_t> &Out) {
        auto it = D.Values.find(Tag);
        if (it != D.Values.end())
            Out = it->second;
    };
    arr(273, V.StripOffsets);
    arr(279, V.StripByteCounts);
    arr(324, V.TileOffsets);
    arr(325, V.TileByteCounts);
    V.Predictor = int(D.Get(317, 1));
    V.T4Options = int(D.Get(292, 0));
    V.T6Options = int(D.Get(293, 0));
    V.FillOrder = int(D.Get(266, 1));
    V.YCbCrSubsampling[0] = int(D.Get(530, 2, 0)) ? int(D.Get(530, 2, 0)) : 2;
    V.YCbCrSubsampling[1] = int(D.Get(530, 2, 1)) ? int(D.Get(530, 2, 1)) : 2;
    V.JpegProc = int(D.Get(512, 0));
    V.JpegIFOffset = D.Get(513, 0);
    V.JpegIFByteCount = D.Get(514, 0);
    V.LittleEndian = D.LittleEndian;
    if (auto it = D.Raw.find(347); it != D.Raw.end())
        V.JpegTables = it->second;
    if (auto it = D.Raw.find(305); it != D.Raw.end())
        V.Software.assign(it->second.begin(), std::find(it->second.begin(), it->second.end(), 0));
    if (auto it = D.Values.find(338); it != D.Values.end()) {
        V.ExtraSample = int(it->second.empty() ? 0 : it->second[0]);
        for (size_t i = 0; i < it->second.size() && i < 10; ++i)
            V.ExtraSamples.push_back(int(it->second[i]));
    }
    if (auto it = D.Values.find(320); it != D.Values.end()) {
        const auto &m = it->second;
        const size_t n = m.size() / 3;
        int64_t top = 0;
        for (int64_t v : m)
            top = std::max(top, v);
        const int shift = top < 256 ? 0 : 8;
        for (size_t i = 0; i < n; ++i)
            V.ColorMap.push_back(TPxRGB{uint8_t(m[2 * n + i] >> shift), uint8_t(m[n + i] >> shift),
                                        uint8_t(m[i] >> shift)});
    }
}

void Decode(const Bytes &File, TDecoded &Out, bool NativePixelFormat, bool IgnoreAlpha, int TileIndex)
{
    TDir dir;
    Out.Aborted = true;
    if (!ReadDir(File, 0, dir))
        return;
    TTIFFVars vars;
    FillVars(dir, vars);
    vars.IgnoreAlpha = IgnoreAlpha;
    TIOParamsVals params;
    params.NativePixelFormat = NativePixelFormat;
    params.TiffTileIndex = TileIndex;
    if (TileIndex >= 0) {
        vars.ImageWidth = vars.TileWidth;
        vars.ImageHeight = vars.TileLength;
    }
    vars.Params = &params;
    TCustomMemoryStream stream(File.data(), int64_t(File.size()));
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    TiffDecodePixels(vars, Out.Bitmap, stream, 0, Out.Mask, false, progress, params);
    Out.Aborted = aborting;
}

Bytes MakeTiff(int Width, int Height, int Samples, int Bits, int Photometric, const Bytes &Pixels, int Compression,
               const std::vector<TTag> &Extra)
{
    std::vector<TTag> tags = {
        {256, 4, {uint32_t(Width)}},
        {257, 4, {uint32_t(Height)}},
        {258, 3, std::vector<uint32_t>(size_t(Samples), uint32_t(Bits))},
        {259, 3, {uint32_t(Compression)}},
        {262, 3, {uint32_t(Photometric)}},
        {273, 4, {0}},
        {277, 3, {uint32_t(Samples)}},
        {278, 4, {uint32_t(Height)}},
        {279, 4, {uint32_t(Pixels.size())}},
        {284, 3, {1}},
    };
    for (const TTag &t : Extra) {
        auto it = std::find_if(tags.begin(), tags.end(), [&](const TTag &x) { return x.Tag == t.Tag; });
        if (it != tags.end())
            *it = t;
        else
            tags.push_back(t);
    }
    std::sort(tags.begin(), tags.end(), [](const TTag &a, const TTag &b) { return a.Tag < b.Tag; });
    Bytes f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto put = [&](Bytes &b, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto set32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    const size_t pixelsAt = f.size();
    f.insert(f.end(), Pixels.begin(), Pixels.end());
    if (f.size() & 1)
        f.push_back(0);
    // out-of-line values
    std::vector<size_t> dataAt(tags.size(), 0);
    for (size_t i = 0; i < tags.size(); ++i) {
        const TTag &t = tags[i];
        const size_t bytes = t.Type == 3 ? 2 * t.Values.size() : t.Type == 4 ? 4 * t.Values.size() : t.Data.size();
        if (bytes <= 4)
            continue;
        dataAt[i] = f.size();
        if (t.Type == 3 || t.Type == 4)
            for (uint32_t v : t.Values)
                put(f, v, t.Type == 3 ? 2 : 4);
        else
            f.insert(f.end(), t.Data.begin(), t.Data.end());
        if (f.size() & 1)
            f.push_back(0);
    }
    const size_t ifd = f.size();
    set32(4, uint32_t(ifd));
    put(f, tags.size(), 2);
    for (size_t i = 0; i < tags.size(); ++i) {
        const TTag &t = tags[i];
        const size_t count = t.Type == 3 || t.Type == 4 ? t.Values.size() : t.Data.size();
        put(f, uint32_t(t.Tag), 2);
        put(f, uint32_t(t.Type), 2);
        put(f, count, 4);
        if (t.Tag == 273) {
            put(f, pixelsAt, 4);
        } else if (dataAt[i]) {
            put(f, dataAt[i], 4);
        } else {
            Bytes v;
            if (t.Type == 3 || t.Type == 4)
                for (uint32_t x : t.Values)
                    put(v, x, t.Type == 3 ? 2 : 4);
            else
                v = t.Data;
            v.resize(4, 0);
            f.insert(f.end(), v.begin(), v.end());
        }
    }
    put(f, 0, 4);
    return f;
}

bool Tool(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

Bytes FirstStrip(const Bytes &File)
{
    TDir d;
    if (!ReadDir(File, 0, d))
        return {};
    Bytes out;
    const auto &offs = d.Values[273];
    const auto &counts = d.Values[279];
    for (size_t i = 0; i < offs.size() && i < counts.size(); ++i)
        for (int64_t k = 0; k < counts[i] && size_t(offs[i] + k) < File.size(); ++k)
            out.push_back(File[size_t(offs[i] + k)]);
    return out;
}

bool LibtiffRgba(const QString &File, int &Width, int &Height, Bytes &Rgba)
{
    // libtiff's RGBA reader misplaces edge tiles of 2-byte pixels, so tiled
    // files (but JPEG ones) are turned into strips by libtiff first.
    QString from = File;
    TDir src;
    if (ReadDir(ReadFile(File), 0, src) && src.Has(322) && src.Get(259, 1) != 7) {
        from = File + ".strips.tif";
        if (!Tool("tiffcp", {"-c", "none", "-s", File, from}))
            return false;
    }
    const QString out = File + ".rgba.tif";
    if (!Tool("tiff2rgba", {"-c", "none", from, out}))
        return false;
    const Bytes f = ReadFile(out);
    TDir d;
    if (!ReadDir(f, 0, d))
        return false;
    Width = int(d.Get(256, 0));
    Height = int(d.Get(257, 0));
    Rgba = FirstStrip(f);
    return Rgba.size() == size_t(Width) * Height * 4;
}

} // namespace tifftest
