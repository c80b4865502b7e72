#include "platform/graphics/Metafile.h"

#include "platform/classes/LibrarySymbol.h"
#include "platform/classes/OptionalLibrary.h"
#include "platform/rtl/SysUtils.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/svg.h>
#include <emf2svg.h>
// The library's type macros would rename members such as U8() and U32() in units
// compiled after this one.
#undef U8
#undef U16
#undef U32
#undef S16
#undef S32
#undef U16_2_S16
#undef U16_2_S32

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

const char WmfLiteLibrary[] = "libwmflite-0.2.so.7";
const char WmfLibrary[] = "libwmf-0.2.so.7";
const char EmfLibrary[] = "libemf2svg.so.1";

// libwmf and libemf2svg, with the libraries they need, are loaded with the
// first metafile each plays, not at the program's start.
struct TWmfApi {
    // libwmflite: the player
    decltype(&::wmf_scan) Scan = nullptr;
    decltype(&::wmf_play) Play = nullptr;
    decltype(&::wmf_display_size) DisplaySize = nullptr;
    decltype(&::wmf_mem_open) MemOpen = nullptr;
    decltype(&::wmf_mem_close) MemClose = nullptr;
    // libwmf: set-up, output streams and the devices
    decltype(&::wmf_api_create) ApiCreate = nullptr;
    decltype(&::wmf_api_destroy) ApiDestroy = nullptr;
    decltype(&::wmf_stream_create) StreamCreate = nullptr;
    decltype(&::wmf_stream_destroy) StreamDestroy = nullptr;
    decltype(&::wmf_svg_function) SvgDevice = nullptr;
    decltype(&::wmf_gd_function) GdDevice = nullptr;
    decltype(&::wmf_gd_image_pixels) GdImagePixels = nullptr;
};

// Null when the libraries cannot be loaded: no WMF can then be read.
const TWmfApi *LoadedWmfApi()
{
    static const TWmfApi *const Api = []() -> const TWmfApi * {
        // libwmf needs libwmflite (its NEEDED entry maps this same object);
        // neither calls back into the other's exports, so both stay local.
        void *Lite = OpenLibrary(WmfLiteLibrary);
        if (!Lite)
            return nullptr;
        void *Library = OpenLibrary(WmfLibrary);
        if (!Library)
            return nullptr;
        static TWmfApi Table;
        if (!BindSymbol(Lite, "wmf_scan", Table.Scan) || !BindSymbol(Lite, "wmf_play", Table.Play) ||
            !BindSymbol(Lite, "wmf_display_size", Table.DisplaySize) ||
            !BindSymbol(Lite, "wmf_mem_open", Table.MemOpen) || !BindSymbol(Lite, "wmf_mem_close", Table.MemClose) ||
            !BindSymbol(Library, "wmf_api_create", Table.ApiCreate) ||
            !BindSymbol(Library, "wmf_api_destroy", Table.ApiDestroy) ||
            !BindSymbol(Library, "wmf_stream_create", Table.StreamCreate) ||
            !BindSymbol(Library, "wmf_stream_destroy", Table.StreamDestroy) ||
            !BindSymbol(Library, "wmf_svg_function", Table.SvgDevice) ||
            !BindSymbol(Library, "wmf_gd_function", Table.GdDevice) ||
            !BindSymbol(Library, "wmf_gd_image_pixels", Table.GdImagePixels))
            return nullptr;
        return &Table;
    }();
    return Api;
}

const TWmfApi *WmfApi()
{
    return LibraryHeldBack(WmfLibrary) || LibraryHeldBack(WmfLiteLibrary) ? nullptr : LoadedWmfApi();
}

// Null when libemf2svg cannot be loaded: EMF records are then not drawn.
decltype(&::emf2svg) EmfConverter()
{
    static const decltype(&::emf2svg) Convert = []() -> decltype(&::emf2svg) {
        void *Library = OpenLibrary(EmfLibrary);
        decltype(&::emf2svg) Entry = nullptr;
        if (!Library || !BindSymbol(Library, "emf2svg", Entry))
            return nullptr;
        return Entry;
    }();
    return LibraryHeldBack(EmfLibrary) ? nullptr : Convert;
}

constexpr uint32_t PlaceableKey = 0x9AC6CDD7u;
constexpr int ScreenDpi = 96;

uint32_t LeU32(const QByteArray &D, int Pos)
{
    const auto *p = reinterpret_cast<const uint8_t *>(D.constData()) + Pos;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t LeI16(const QByteArray &D, int Pos)
{
    const auto *p = reinterpret_cast<const uint8_t *>(D.constData()) + Pos;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
int32_t LeI32(const QByteArray &D, int Pos) { return int32_t(LeU32(D, Pos)); }

// EMF: the first record is EMR_HEADER (type 1) carrying " EMF" at offset 40.
bool IsEmf(const QByteArray &D)
{
    return D.size() >= 88 && LeU32(D, 0) == 1 && LeU32(D, 40) == 0x464D4520u;
}

bool IsPlaceableWmf(const QByteArray &D) { return D.size() >= 22 + 18 && LeU32(D, 0) == PlaceableKey; }

// A plain WMF starts with its 18-byte header: type 1 or 2, header size 9 words.
bool IsPlainWmf(const QByteArray &D)
{
    if (D.size() < 18)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(D.constData());
    const int Type = p[0] | p[1] << 8;
    const int HeaderWords = p[2] | p[3] << 8;
    return (Type == 1 || Type == 2) && HeaderWords == 9;
}

// libwmf sizes its record buffer from the header's largest-record field
// (in 16-bit words): a record cannot be larger than the file that holds it.
bool WmfHeaderFits(const QByteArray &D)
{
    const int Header = IsPlaceableWmf(D) ? 22 : 0;
    if (D.size() < Header + 18)
        return false;
    const uint64_t MaxRecord = LeU32(D, Header + 12);
    return MaxRecord * 2 <= uint64_t(D.size() - Header - 18);
}

// libwmf keeps process-wide state while it sets up its fonts.
std::mutex WmfLock;

// libwmf's raster device paints a thick pen as a disc at every point, at a
// cost that grows with the square of its width on the device: a pen far wider
// than the target (a damaged or hostile file) takes minutes. Such a pen covers
// the whole target either way, so widths that would reach more than twice the
// target's larger side under any window extent of the file (the placeable box
// or a SetWindowExt record; device units without one) are lowered to that in
// a copy.
QByteArray WithBoundedPens(const QByteArray &Data, int Width, int Height)
{
    const int Side = std::max(Width, Height);
    double Bound = 1e9;
    bool Any = false;
    const auto Extent = [&](int X, int Y) {
        X = std::abs(X);
        Y = std::abs(Y);
        if (X > 0 && Y > 0) {
            Any = true;
            Bound = std::min(Bound, 2.0 * Side * std::min(double(X) / Width, double(Y) / Height));
        }
    };
    const int Start = IsPlaceableWmf(Data) ? 22 : 0;
    if (Start)
        Extent(LeI16(Data, 10) - LeI16(Data, 6), LeI16(Data, 12) - LeI16(Data, 8));
    constexpr int SetWindowExt = 0x020C, CreatePenIndirect = 0x02FA;
    std::vector<int> Pens; // offsets of the width fields
    int64_t Pos = Start + 18;
    while (Pos + 6 <= Data.size()) {
        const int64_t Words = LeU32(Data, int(Pos));
        const int Function = uint16_t(LeI16(Data, int(Pos + 4)));
        if (Words < 3 || Pos + Words * 2 > Data.size())
            break;
        if (Function == SetWindowExt && Words >= 5)
            Extent(LeI16(Data, int(Pos + 8)), LeI16(Data, int(Pos + 6)));
        else if (Function == CreatePenIndirect && Words >= 5)
            Pens.push_back(int(Pos + 8));
        Pos += Words * 2;
    }
    if (!Any)
        Bound = 2.0 * Side;
    const int Limit = int(std::clamp(std::ceil(Bound), 1.0, 32767.0));
    QByteArray Out = Data;
    for (const int At : Pens) {
        if (std::abs(int(LeI16(Out, At))) > Limit) {
            Out[At] = char(Limit & 0xFF);
            Out[At + 1] = char(Limit >> 8);
        }
    }
    return Out;
}

// Made only once WmfApi() has loaded the libraries.
struct TWmfSession {
    const TWmfApi &Api = *WmfApi();
    wmfAPI *API = nullptr;
    QByteArray Records; // what libwmf reads, alive as long as the session
    ~TWmfSession()
    {
        if (API)
            Api.ApiDestroy(API);
    }
};

// Opens the data with the device (one of the table's); fills the bounding
// box. False when libwmf cannot read the records.
bool OpenWmf(TWmfSession &S, const QByteArray &Data, void (*Device)(wmfAPI *), wmfD_Rect &Box, int Width = 0,
             int Height = 0)
{
    if (!WmfHeaderFits(Data))
        return false;
    wmfAPI_Options Options;
    std::memset(&Options, 0, sizeof Options);
    Options.function = Device;
    const unsigned long Flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (S.Api.ApiCreate(&S.API, Flags, &Options) != wmf_E_None) {
        S.API = nullptr; // libwmf has freed it already
        return false;
    }
    S.Records = Width > 0 && Height > 0 ? WithBoundedPens(Data, Width, Height) : Data;
    auto *Bytes = reinterpret_cast<unsigned char *>(S.Records.data());
    if (S.Api.MemOpen(S.API, Bytes, long(S.Records.size())) != wmf_E_None)
        return false;
    return S.Api.Scan(S.API, 0, &Box) == wmf_E_None;
}

// libwmf measures in points. A placeable file states the area it covers;
// the drawing's own extent stands in for a plain one.
void PlaceableBox(const QByteArray &Data, wmfD_Rect &Box)
{
    if (!IsPlaceableWmf(Data))
        return;
    const double Inch = uint16_t(LeI16(Data, 14));
    Box.TL.x = float(LeI16(Data, 6) * 72.0 / Inch);
    Box.TL.y = float(LeI16(Data, 8) * 72.0 / Inch);
    Box.BR.x = float(LeI16(Data, 10) * 72.0 / Inch);
    Box.BR.y = float(LeI16(Data, 12) * 72.0 / Inch);
}

QByteArray WmfToSvg(const QByteArray &Data, int Width, int Height)
{
    if (!WmfApi())
        return {};
    std::lock_guard<std::mutex> Lock(WmfLock);
    TWmfSession S;
    wmfD_Rect Box;
    if (!OpenWmf(S, Data, S.Api.SvgDevice, Box, Width, Height))
        return {};
    PlaceableBox(Data, Box);
    wmf_svg_t *Dev = WMF_SVG_GetData(S.API);
    Dev->out = S.Api.StreamCreate(S.API, nullptr); // to memory
    Dev->Description = nullptr;
    Dev->bbox = Box;
    Dev->width = unsigned(Width);
    Dev->height = unsigned(Height);
    Dev->flags |= WMF_SVG_INLINE_IMAGES;
    QByteArray Svg;
    if (S.Api.Play(S.API, 0, &Box) == wmf_E_None) {
        char *Buffer = nullptr;
        unsigned long Length = 0;
        S.Api.StreamDestroy(S.API, Dev->out, &Buffer, &Length);
        if (Buffer)
            Svg = QByteArray(Buffer, int(Length));
    }
    return Svg; // libwmf frees its own allocations with the session
}

// The raster device hands its picture to the caller, and libwmf exports no
// routine to free it: it is freed here by the layout its header declares.
struct TGdImageFree {
    void operator()(void *Image) const
    {
        auto *Im = static_cast<gdImagePtr>(Image);
        std::free(Im->_tpixels);
        std::free(Im->tpixels);
        std::free(Im);
    }
};

// The colour keyword nearest to Colour (as the SVG device names colours).
QRgb NearestNamedColour(QRgb Colour)
{
    static const std::vector<QRgb> Named = [] {
        std::vector<QRgb> List;
        for (const QString &Name : QColor::colorNames())
            if (const QColor C = QColor::fromString(Name); C.isValid() && C.alpha() == 255)
                List.push_back(C.rgb());
        return List;
    }();
    QRgb Best = Colour;
    int BestDistance = INT_MAX;
    for (const QRgb N : Named) {
        const int R = qRed(N) - qRed(Colour), G = qGreen(N) - qGreen(Colour), B = qBlue(N) - qBlue(Colour);
        const int Distance = R * R + G * G + B * B;
        if (Distance < BestDistance) {
            BestDistance = Distance;
            Best = N;
        }
    }
    return Best | 0xFF000000u;
}

// The raster device keeps colours exact but paints on white, and leaves some
// shapes unfilled (ellipses); the SVG device's colours are only the nearest
// named ones, but it draws every shape. Together: what the SVG device draws,
// in the raster device's exact colour where that one painted the same shape
// (its colour is named as the SVG's), transparent elsewhere.
QImage WmfToImage(const QByteArray &Data, int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_ARGB32);
    if (Image.isNull())
        return Image;
    Image.fill(Qt::transparent);
    {
        const QByteArray Svg = WmfToSvg(Data, Width, Height);
        QSvgRenderer Renderer(Svg);
        if (Svg.isEmpty() || !Renderer.isValid())
            return QImage();
        QPainter Painter(&Image);
        Renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
        Renderer.render(&Painter, QRectF(0, 0, Width, Height));
    }
    std::lock_guard<std::mutex> Lock(WmfLock);
    TWmfSession S;
    wmfD_Rect Box;
    if (!OpenWmf(S, Data, S.Api.GdDevice, Box, Width, Height))
        return QImage();
    PlaceableBox(Data, Box);
    wmf_gd_t *Dev = WMF_GD_GetData(S.API);
    Dev->type = wmf_gd_image;
    Dev->width = unsigned(Width);
    Dev->height = unsigned(Height);
    Dev->bbox = Box;
    Dev->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    const int Played = S.Api.Play(S.API, 0, &Box);
    const std::unique_ptr<void, TGdImageFree> GdImage(Dev->gd_image);
    if (Played != wmf_E_None || !GdImage)
        return QImage();
    const int *Pixels = S.Api.GdImagePixels(Dev->gd_image);
    if (!Pixels)
        return QImage();
    std::unordered_map<QRgb, QRgb> Names; // colours met, with the keyword nearest each
    for (int y = 0; y < Height; ++y) {
        auto *Row = reinterpret_cast<QRgb *>(Image.scanLine(y));
        const int *Src = Pixels + size_t(y) * size_t(Width);
        for (int x = 0; x < Width; ++x) {
            if (qAlpha(Row[x]) < 128) {
                Row[x] = 0u;
                continue;
            }
            const QRgb Shown = Row[x] | 0xFF000000u, Exact = 0xFF000000u | (uint32_t(Src[x]) & 0xFFFFFFu);
            if (Exact == Shown) {
                Row[x] = Exact;
                continue;
            }
            const auto Known = Names.find(Exact);
            const QRgb Name = Known != Names.end() ? Known->second : Names.emplace(Exact, NearestNamedColour(Exact)).first->second;
            Row[x] = Name == Shown ? Exact : Shown;
        }
    }
    return Image;
}

bool WmfExtent(const QByteArray &Data, int &Width, int &Height)
{
    if (!WmfApi())
        return false;
    std::lock_guard<std::mutex> Lock(WmfLock);
    TWmfSession S;
    wmfD_Rect Box;
    if (!OpenWmf(S, Data, S.Api.SvgDevice, Box))
        return false;
    unsigned int W = 0, H = 0;
    if (S.Api.DisplaySize(S.API, &W, &H, ScreenDpi, ScreenDpi) != wmf_E_None)
        return false;
    S.Api.MemClose(S.API);
    Width = int(W);
    Height = int(H);
    return true;
}

QByteArray EmfToSvg(const QByteArray &Data, int Width, int Height)
{
    const auto Convert = EmfConverter();
    if (!Convert)
        return {};
    generatorOptions Options;
    std::memset(&Options, 0, sizeof Options);
    Options.nameSpace = const_cast<char *>("");
    Options.svgDelimiter = true;
    Options.emfplus = true;
    Options.imgWidth = Width;
    Options.imgHeight = Height;
    char *Out = nullptr;
    size_t OutLength = 0;
    QByteArray Copy = Data; // the converter takes a mutable buffer
    const int Ok = Convert(Copy.data(), size_t(Copy.size()), &Out, &OutLength, &Options);
    QByteArray Svg;
    if (Ok && Out)
        Svg = QByteArray(Out, qsizetype(OutLength));
    std::free(Out);
    return Svg;
}

} // namespace

void TMetafile::LoadFromFile(const QString &FileName)
{
    // A regular file only; during a load, the file the load holds.
    QByteArray Bytes;
    try {
        TFileStream File(FileName, fmOpenRead | fmShareDenyNone);
        const int64_t Size = File.GetSize();
        if (Size < 0 || Size > int64_t(1) << 30)
            throw EInvalidGraphic(QStringLiteral("Cannot open metafile %1").arg(FileName));
        Bytes.resize(qsizetype(Size));
        File.ReadBuffer(Bytes.data(), Size);
    } catch (const EInvalidGraphic &) {
        throw;
    } catch (...) {
        throw EInvalidGraphic(QStringLiteral("Cannot open metafile %1").arg(FileName));
    }
    LoadFromBytes(Bytes);
}

QString MetafileLibraryMissing(bool Enhanced)
{
    if (Enhanced)
        return EmfConverter() ? QString() : MissingLibraryText(EmfLibrary, QStringLiteral("显示EMF图元文件"));
    if (WmfApi())
        return QString();
    // The player's own library is named when it is the one missing.
    bool LiteMissing = LibraryHeldBack(WmfLiteLibrary);
    if (!LiteMissing) {
        void *Lite = OpenLibrary(WmfLiteLibrary);
        LiteMissing = !Lite;
        if (Lite)
            dlclose(Lite);
    }
    return MissingLibraryText(LiteMissing ? WmfLiteLibrary : WmfLibrary, QStringLiteral("显示WMF图元文件"));
}

void TMetafile::LoadFromBytes(const QByteArray &Data)
{
    int W = 0, H = 0;
    bool Enhanced = false;
    // A metafile the program cannot draw is refused with the reason.
    if (IsEmf(Data) || IsPlaceableWmf(Data) || IsPlainWmf(Data))
        if (const QString Missing = MetafileLibraryMissing(IsEmf(Data)); !Missing.isEmpty())
            throw EInvalidGraphic(Missing);
    if (IsEmf(Data)) {
        Enhanced = true;
        // rclFrame, in hundredths of a millimetre
        const int64_t FrameW = int64_t(LeI32(Data, 32)) - LeI32(Data, 24);
        const int64_t FrameH = int64_t(LeI32(Data, 36)) - LeI32(Data, 28);
        W = int(std::llround(double(FrameW) * ScreenDpi / 2540.0));
        H = int(std::llround(double(FrameH) * ScreenDpi / 2540.0));
    } else if (IsPlaceableWmf(Data)) {
        if (!WmfHeaderFits(Data))
            throw EInvalidGraphic(QStringLiteral("Invalid metafile"));
        const int Inch = uint16_t(LeI16(Data, 14));
        if (Inch == 0)
            throw EInvalidGraphic(QStringLiteral("Invalid metafile"));
        W = int(std::abs(int(LeI16(Data, 10)) - LeI16(Data, 6)) * ScreenDpi / Inch);
        H = int(std::abs(int(LeI16(Data, 12)) - LeI16(Data, 8)) * ScreenDpi / Inch);
    } else if (IsPlainWmf(Data)) {
        if (!WmfExtent(Data, W, H))
            throw EInvalidGraphic(QStringLiteral("Invalid metafile"));
    } else {
        throw EInvalidGraphic(QStringLiteral("Invalid metafile"));
    }
    FData = Data;
    FEnhanced = Enhanced;
    FWidth = std::max(W, 0);
    FHeight = std::max(H, 0);
}

bool TMetafile::Draw(QPainter &Painter, const QRect &Rect) const
{
    if (FData.isEmpty() || Rect.width() <= 0 || Rect.height() <= 0)
        return true;
    if (!FEnhanced) {
        const QImage Image = WmfToImage(FData, Rect.width(), Rect.height());
        if (Image.isNull())
            return false;
        Painter.drawImage(Rect.topLeft(), Image);
        return true;
    }
    const QByteArray Svg = EmfToSvg(FData, Rect.width(), Rect.height());
    QSvgRenderer Renderer(Svg);
    if (Svg.isEmpty() || !Renderer.isValid())
        return false;
    Renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    Renderer.render(&Painter, QRectF(Rect));
    return true;
}
