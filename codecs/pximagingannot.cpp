#include "codecs/pximagingannot.h"

#include "codecs/bmpcodec.h"
#include "codecs/ioparams.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

void TPxImagingObject::Assign(const TPxImagingObject &Source)
{
    if (&Source == this)
        return;
    Attributes = Source.Attributes;
    Points = Source.Points;
    Text = Source.Text;
    if (Source.Picture) {
        Picture = std::make_unique<TPxBitmap>();
        Picture->Assign(*Source.Picture);
    } else {
        Picture.reset();
    }
}

void TPxImagingAnnot::Assign(const TPxImagingAnnot &Source)
{
    if (&Source == this)
        return;
    UserChanged = Source.UserChanged;
    Objects = Source.Objects;
}

namespace {

int32_t Get32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

void Set32(uint8_t *p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Vertical resolution of the screen the marks are shown on (96 without one).
double ScreenDpiY()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *s = app->primaryScreen())
            if (s->logicalDotsPerInchY() > 0)
                return s->logicalDotsPerInchY();
    return 96;
}

double ScreenDpiX()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *s = app->primaryScreen())
            if (s->logicalDotsPerInchX() > 0)
                return s->logicalDotsPerInchX();
    return 96;
}

// Named data of one mark, kept by name until the mark is finished.
struct TNamedData {
    std::map<std::string, std::vector<uint8_t>> Blocks;
    const std::vector<uint8_t> *Find(const char *Name) const
    {
        auto it = Blocks.find(Name);
        return it == Blocks.end() ? nullptr : &it->second;
    }
};

constexpr int AttrSize = 164;
constexpr int FontHeightOffset = 44;

std::unique_ptr<TPxBitmap> PictureFromDib(const std::vector<uint8_t> &Dib)
{
    TCustomMemoryStream stream(Dib.data(), int64_t(Dib.size()));
    auto picture = std::make_unique<TPxBitmap>();
    std::unique_ptr<TPxMask> mask;
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    TIOParamsVals params;
    BmpDecodeStream(stream, *picture, int64_t(Dib.size()), true, mask, true, false, progress, params);
    if (aborting || picture->IsEmpty())
        return nullptr;
    return picture;
}

std::vector<uint8_t> DibFromPicture(const TPxBitmap &Picture)
{
    TPxBitmap copy;
    copy.Assign(Picture);
    TMemoryStream stream;
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    TIOParamsVals params;
    params.SetDpiX(200);
    params.SetDpiY(200);
    BmpEncodeStream(stream, copy, params, false, progress);
    constexpr int64_t FileHeaderSize = 14;
    if (aborting || stream.GetSize() <= FileHeaderSize)
        return {};
    const auto *p = static_cast<const uint8_t *>(stream.Memory());
    return std::vector<uint8_t>(p + FileHeaderSize, p + stream.GetSize());
}

void FinishMark(TPxImagingAnnot &Annot, const std::array<uint8_t, AttrSize> &Attr, const TNamedData &Named)
{
    const int32_t type = Get32(Attr.data());
    if (type < 1)
        return;
    TPxImagingObject obj;
    obj.Attributes = Attr;
    if (type == imEmbeddedPicture) {
        if (const auto *dib = Named.Find("OiDIB"))
            obj.Picture = PictureFromDib(*dib);
    } else if (type == imStraightLine || type == imFreehandLine) {
        if (const auto *d = Named.Find("OiAnoDat"); d && d->size() >= 8) {
            const int64_t stored = Get32(d->data() + 4);
            const int64_t count = std::clamp<int64_t>(stored, 0, int64_t(d->size() - 8) / 8);
            for (int64_t i = 0; i < count; ++i)
                obj.Points.push_back({Get32(d->data() + 8 + 8 * i), Get32(d->data() + 12 + 8 * i)});
        }
    } else if (type >= imTypedText && type <= imAttachANote) {
        if (const auto *d = Named.Find("OiAnText"); d && d->size() >= 16) {
            auto begin = d->begin() + 16;
            obj.Text.assign(begin, std::find(begin, d->end(), uint8_t(0)));
            // Font heights are stored at the creation scale; a scale of 0 keeps the stored height.
            const int32_t scale = Get32(d->data() + 8);
            if (scale > 0) {
                const double height = Get32(Attr.data() + FontHeightOffset);
                Set32(obj.Attributes.data() + FontHeightOffset,
                      int32_t(std::lround(72000.0 / scale * height / ScreenDpiY())));
            }
        }
    }
    Annot.Objects.push_back(std::move(obj));
}

} // namespace

void ImagingAnnotLoad(TPxImagingAnnot &Annot, const uint8_t *Data, int64_t Count)
{
    if (!Data || Count <= 0)
        return;
    const bool layout16 = Count >= 8 && Get32(Data + 4) == 0;
    std::array<uint8_t, AttrSize> attr{};
    TNamedData current, allMarks;
    int64_t pos = 8;
    while (pos + 8 <= Count) {
        const int32_t type = Get32(Data + pos);
        pos += 8;
        if (type == 5) {
            FinishMark(Annot, attr, current);
            current = TNamedData();
            attr.fill(0);
            std::copy_n(Data + pos, std::min<int64_t>(AttrSize, Count - pos), attr.begin());
            pos += AttrSize;
        } else if (type == 2 || type == 6) {
            const int64_t header = layout16 ? 16 : 12;
            if (pos + header > Count)
                break;
            const uint8_t *name = Data + pos;
            const std::string key(reinterpret_cast<const char *>(name),
                                  std::find(name, name + 8, uint8_t(0)) - name);
            const int64_t size = Get32(Data + pos + 8);
            pos += header;
            if (size < 0 || size > Count - pos)
                break; // a broken block ends the reading
            (type == 2 ? allMarks : current).Blocks[key].assign(Data + pos, Data + pos + size);
            pos += size;
        }
    }
    FinishMark(Annot, attr, current);
    Annot.UserChanged = false;
}

namespace {

class TBlockWriter {
public:
    std::vector<uint8_t> Bytes;

    void Put32(int32_t v)
    {
        const size_t at = Bytes.size();
        Bytes.resize(at + 4);
        Set32(Bytes.data() + at, v);
    }
    void Put(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        Bytes.insert(Bytes.end(), b, b + n);
    }
    void Named(int32_t Type, const char *Name, const std::vector<uint8_t> &Data)
    {
        Put32(Type);
        Put32(12);
        char name[8] = {};
        std::memcpy(name, Name, std::min<size_t>(8, std::strlen(Name)));
        Put(name, 8);
        Put32(int32_t(Data.size()));
        Put(Data.data(), Data.size());
    }
    void NamedText(int32_t Type, const char *Name, const std::string &Text)
    {
        std::vector<uint8_t> d(Text.begin(), Text.end());
        d.push_back(0);
        Named(Type, Name, d);
    }
};

std::vector<uint8_t> Ints(std::initializer_list<int32_t> Values)
{
    std::vector<uint8_t> d(Values.size() * 4);
    size_t i = 0;
    for (int32_t v : Values)
        Set32(d.data() + 4 * i++, v);
    return d;
}

} // namespace

std::vector<uint8_t> ImagingAnnotSave(const TPxImagingAnnot &Annot)
{
    if (Annot.Objects.empty())
        return {};
    TBlockWriter w;
    w.Put32(0);
    w.Put32(1);
    w.NamedText(2, "OiGroup", "0");
    w.NamedText(2, "OiIndex", "1");
    const int dpiX = int(std::lround(ScreenDpiX()));
    const int dpiY = int(std::lround(ScreenDpiY()));
    for (size_t i = 0; i < Annot.Objects.size(); ++i) {
        const TPxImagingObject &obj = Annot.Objects[i];
        w.Put32(5);
        w.Put32(AttrSize);
        w.Put(obj.Attributes.data(), AttrSize);
        const int32_t type = Get32(obj.Attributes.data());
        if (type == imEmbeddedPicture) {
            std::vector<uint8_t> rotation = Ints({1, 1000, dpiX, dpiY, dpiX, dpiY});
            rotation.resize(56, 0);
            w.Named(6, "OiAnoDat", rotation);
            if (obj.Picture && !obj.Picture->IsEmpty())
                w.Named(6, "OiDIB", DibFromPicture(*obj.Picture));
        } else if (type == imStraightLine || type == imFreehandLine) {
            const int32_t n = int32_t(obj.Points.size());
            std::vector<uint8_t> d = Ints({n, n});
            for (const auto &p : obj.Points) {
                const auto xy = Ints({p.X, p.Y});
                d.insert(d.end(), xy.begin(), xy.end());
            }
            w.Named(6, "OiAnoDat", d);
        } else if (type >= imTypedText && type <= imAttachANote) {
            std::vector<uint8_t> d =
                Ints({0, 1000, int32_t(72000.0 / ScreenDpiY()), int32_t(obj.Text.size())});
            d.insert(d.end(), obj.Text.begin(), obj.Text.end());
            d.push_back(0);
            w.Named(6, "OiAnText", d);
        }
        w.NamedText(6, "OiGroup", "0");
        w.NamedText(6, "OiIndex", std::to_string(i));
    }
    return std::move(w.Bytes);
}
