// TIFF writer: one page, new or inserted, little-endian; tags-only TIFFs for
// EXIF blocks.
#include "codecs/exifcarry.h"
#include "codecs/jpegcodec.h"
#include "codecs/neuralquant.h"
#include "codecs/pngcodec.h"
#include "codecs/pxcodecio.h"
#include "codecs/tiffccitt.h"
#include "codecs/tiffcodec.h"
#include "codecs/tiffexiftags.h"
#include "processing/imageproc/pixkitproc_bilevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>
#include <zlib.h>

namespace {

// Forwards to the output and sets the abort flag when a write stores fewer
// bytes than asked, so every encoder's writes are checked.
class TCheckedStream : public TStream {
public:
    TCheckedStream(TStream &Out, TCodecProgress &Progress) : FOut(Out), FProgress(Progress) {}
    int64_t Read(void *Buffer, int64_t Count) override { return FOut.Read(Buffer, Count); }
    int64_t Write(const void *Buffer, int64_t Count) override
    {
        const int64_t n = FOut.Write(Buffer, Count);
        if (n != Count)
            FProgress.Abort();
        return n;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FOut.Seek(Offset, Origin); }
    int64_t GetSize() override { return FOut.GetSize(); }

private:
    TStream &FOut;
    TCodecProgress &FProgress;
};

using tiffexif::RationalOf;
using tiffexif::TRationalValue;

// The tag list of one directory. Values that do not fit into an entry are
// written at once, each at an even position; offsets count from Base.
class TTagList {
public:
    TTagList(TStream &S, int64_t Base) : FS(S), FBase(Base) {}

    struct TEntry {
        uint16_t Tag, Type;
        uint32_t Count;
        uint8_t Value[4];
    };
    std::vector<TEntry> Entries;

    int64_t Rel() { return FS.GetPosition() - FBase; }
    // Pads to an even position; returns the relative position.
    uint32_t Even()
    {
        if (FS.GetPosition() & 1) {
            const uint8_t z = 0;
            FS.Write(&z, 1);
        }
        return uint32_t(Rel());
    }
    uint32_t Out(const std::vector<uint8_t> &b)
    {
        const uint32_t At = Even();
        if (!b.empty())
            FS.Write(b.data(), int64_t(b.size()));
        return At;
    }

    void Add(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value)
    {
        TEntry E{Tag, Type, Count, {}};
        for (int i = 0; i < 4; ++i)
            E.Value[i] = uint8_t(Value >> (8 * i));
        Set(E);
    }
    void AddInline(uint16_t Tag, uint16_t Type, uint32_t Count, const uint8_t *Bytes, size_t n)
    {
        TEntry E{Tag, Type, Count, {}};
        std::memcpy(E.Value, Bytes, std::min<size_t>(n, 4));
        Set(E);
    }
    void Long(uint16_t Tag, uint32_t v) { Add(Tag, 4, 1, v); }
    void Short(uint16_t Tag, uint32_t v) { Add(Tag, 3, 1, v & 0xFFFF); }
    void Shorts(uint16_t Tag, const std::vector<uint32_t> &v)
    {
        if (v.size() <= 2) {
            uint32_t x = v.empty() ? 0 : (v[0] & 0xFFFF);
            if (v.size() == 2)
                x |= (v[1] & 0xFFFF) << 16;
            Add(Tag, 3, uint32_t(v.size()), x);
            return;
        }
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            PxAppendLE16(b, x);
        Add(Tag, 3, uint32_t(v.size()), Out(b));
    }
    void Longs(uint16_t Tag, const std::vector<uint32_t> &v)
    {
        if (v.size() == 1) {
            Long(Tag, v[0]);
            return;
        }
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            PxAppendLE32(b, x);
        Add(Tag, 4, uint32_t(v.size()), Out(b));
    }
    void Rationals(uint16_t Tag, const std::vector<TRationalValue> &v, uint16_t Type = 5)
    {
        std::vector<uint8_t> b;
        for (const TRationalValue &r : v) {
            PxAppendLE32(b, uint32_t(r.Num));
            PxAppendLE32(b, uint32_t(r.Den));
        }
        Add(Tag, Type, uint32_t(v.size()), Out(b));
    }
    // EXIF and GPS values: the fractions the source stored (Held) while they
    // still give the values, else fractions of the doubles. Type 10 for the
    // signed ones.
    void Rationals(uint16_t Tag, const double *v, size_t n, const std::vector<TRationalValue> *Held,
                   uint16_t Type = 5)
    {
        bool Same = Held && Held->size() == n;
        for (size_t i = 0; Same && i < n; ++i)
            Same = (*Held)[i].Value() == v[i];
        if (Same)
            return Rationals(Tag, *Held, Type);
        std::vector<TRationalValue> r;
        for (size_t i = 0; i < n; ++i)
            r.push_back(RationalOf(v[i]));
        Rationals(Tag, r, Type);
    }
    void Rational(uint16_t Tag, double v, const std::vector<TRationalValue> *Held, uint16_t Type = 5)
    {
        Rationals(Tag, &v, 1, Held, Type);
    }
    template <size_t N>
    void Rationals(uint16_t Tag, const std::array<double, N> &v, const std::vector<TRationalValue> *Held)
    {
        Rationals(Tag, v.data(), N, Held);
    }
    // Texts with their terminating zero, inline when that fits; none when empty.
    void Text(uint16_t Tag, const AnsiString &s)
    {
        if (s.empty())
            return;
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        Block(Tag, 2, b);
    }
    // Four version characters ("0230") as UNDEFINED bytes.
    void Version(uint16_t Tag, const AnsiString &s)
    {
        std::vector<uint8_t> b(s.begin(), s.begin() + long(std::min<size_t>(s.size(), 4)));
        b.resize(4, '0');
        Block(Tag, 7, b);
    }
    void Wide(uint16_t Tag, const QString &s)
    {
        if (s.isEmpty())
            return;
        std::vector<uint8_t> b;
        for (QChar c : s)
            PxAppendLE16(b, c.unicode());
        PxAppendLE16(b, 0);
        Block(Tag, 1, b);
    }
    // Count values of Type, little-endian.
    void Values(uint16_t Tag, uint16_t Type, uint32_t Count, const std::vector<uint8_t> &b)
    {
        if (b.size() <= 4)
            AddInline(Tag, Type, Count, b.data(), b.size());
        else
            Add(Tag, Type, Count, Out(b));
    }
    void Block(uint16_t Tag, uint16_t Type, const std::vector<uint8_t> &b)
    {
        if (b.size() <= 4) {
            AddInline(Tag, Type, uint32_t(b.size()), b.data(), b.size());
            return;
        }
        if (Type == 4 && b.size() % 4) {
            // A block typed LONG is padded to whole values, so the count covers no
            // bytes of the next block.
            std::vector<uint8_t> Padded(b);
            Padded.resize((b.size() + 3) / 4 * 4, 0);
            Add(Tag, Type, uint32_t(Padded.size() / 4), Out(Padded));
            return;
        }
        const uint32_t Count = Type == 4 ? uint32_t(b.size() / 4) : uint32_t(b.size());
        Add(Tag, Type, Count, Out(b));
    }

    // Writes the directory at an even position: count, sorted entries, Next.
    uint32_t WriteDirectory(uint32_t Next)
    {
        std::stable_sort(Entries.begin(), Entries.end(),
                         [](const TEntry &a, const TEntry &b) { return a.Tag < b.Tag; });
        std::vector<uint8_t> b;
        PxAppendLE16(b, uint32_t(Entries.size()));
        for (const TEntry &E : Entries) {
            PxAppendLE16(b, E.Tag);
            PxAppendLE16(b, E.Type);
            PxAppendLE32(b, E.Count);
            b.insert(b.end(), E.Value, E.Value + 4);
        }
        PxAppendLE32(b, Next);
        return Out(b);
    }

private:
    void Set(const TEntry &E)
    {
        for (TEntry &x : Entries)
            if (x.Tag == E.Tag) {
                x = E;
                return;
            }
        Entries.push_back(E);
    }
    TStream &FS;
    int64_t FBase;
};

// ---- EXIF and GPS directories ----

void WriteMakerNote(TTagList &L, const TPxTagsHandler &Note)
{
    const std::vector<uint8_t> &d = Note.Data();
    if (Note.Verbatim()) {
        L.Block(37500, 7, d);
        return;
    }
    if (d.size() < 12)
        return;
    auto U16 = [&](size_t p) { return p + 2 <= d.size() ? uint32_t(d[p] | d[p + 1] << 8) : 0u; };
    auto U32 = [&](size_t p) {
        return p + 4 <= d.size() ? uint32_t(d[p] | d[p + 1] << 8 | d[p + 2] << 16 | uint32_t(d[p + 3]) << 24) : 0u;
    };
    static const int Sizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const size_t n = std::min<size_t>(U16(0), (d.size() - 2) / 12);
    struct TItem {
        uint32_t Tag, Type, Count, Value;
        std::vector<uint8_t> Data;
    };
    std::vector<TItem> Items;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = 2 + 12 * i;
        TItem It{U16(p), U16(p + 2), U32(p + 4), U32(p + 8), {}};
        if (It.Type > 12)
            continue;
        const uint64_t Size = uint64_t(Sizes[It.Type]) * It.Count;
        if (Size > d.size())
            continue;
        if (Size > 4) {
            if (uint64_t(It.Value) + Size > d.size())
                continue;
            It.Data.assign(d.begin() + long(It.Value), d.begin() + long(It.Value + Size));
        }
        Items.push_back(std::move(It));
    }
    // Layout: the maker's signature, count, entries, then each data block at
    // an even offset.
    const uint32_t Start = L.Even();
    std::vector<uint8_t> b = Note.Header();
    PxAppendLE16(b, uint32_t(Items.size()));
    size_t DataAt = b.size() + 12 * Items.size();
    std::vector<uint8_t> Data;
    for (TItem &It : Items) {
        uint32_t Value = It.Value;
        if (!It.Data.empty()) {
            if ((DataAt + Data.size()) & 1)
                Data.push_back(0);
            Value = uint32_t(Start + DataAt + Data.size());
            Data.insert(Data.end(), It.Data.begin(), It.Data.end());
        }
        PxAppendLE16(b, It.Tag);
        PxAppendLE16(b, It.Type);
        PxAppendLE32(b, It.Count);
        PxAppendLE32(b, Value);
    }
    b.insert(b.end(), Data.begin(), Data.end());
    L.Block(37500, 7, b);
}

// A field goes out when the source held its tag or the program set it away
// from its cleared value and from the zero a read gives for a missing tag:
// a saved block states nothing the source did not.
template <class T> bool Wanted(const TIOParamsVals &P, int Tag, T TIOExifFields::*Field, bool Gps = false)
{
    static const TIOExifFields Cleared;
    return (Gps ? P.ExifGpsTagHeld(Tag) : P.ExifTagHeld(Tag)) || (P.*Field != Cleared.*Field && P.*Field != T{});
}

// The source's EXIF directory held tags (those listed beside the main
// directory's colour tags).
bool HeldExifDirectory(const TIOParamsVals &P)
{
    static const uint16_t MainColour[] = {318, 319, 529, 531, 532};
    return std::any_of(P.ExifTagsHeld.begin(), P.ExifTagsHeld.end(), [](uint16_t Tag) {
        return std::find(std::begin(MainColour), std::end(MainColour), Tag) == std::end(MainColour);
    });
}

// The tags of the source block's directory that no field describes (a lens
// model, a time offset), as the source held them.
void CarryOtherTags(TTagList &L, const TIOParamsVals &P, TExifBlockDir Which, bool Gps)
{
    for (const TExifBlockTag &T : ExifBlockDirectory(P.ExifSourceBlock, Which))
        if (!tiffexif::FieldTag(T.Tag, Gps))
            L.Values(T.Tag, T.Type, T.Count, T.Data);
}

// The EXIF directory; 0 when there is none to write. The EXIF size describes
// compressed data: a TIFF image (Image) states its size in its own tags only.
uint32_t WriteExifDirectory(TStream &S, int64_t Base, const TIOParamsVals &P, bool Image)
{
    using namespace tiffexif;
    TTagList L(S, Base);
    for (const TRational &r : ExifRationals)
        if (Wanted(P, r.Tag, r.Field))
            L.Rational(r.Tag, P.*r.Field, P.ExifHeldRationals(r.Tag, false), SignedRational(r.Tag) ? 10 : 5);
    for (const TShort &s : ExifShorts)
        if (Wanted(P, s.Tag, s.Field) && (!s.OnlyWhenSet || P.*s.Field != -1)) {
            const bool Size = s.Tag == 40962 || s.Tag == 40963;
            if (Size && Image)
                continue;
            if (UndefinedByte(s.Tag))
                L.Add(s.Tag, 7, 1, uint32_t(P.*s.Field) & 0xFF);
            else if (Size)
                L.Long(s.Tag, uint32_t(P.*s.Field)); // the one type every reader takes
            else
                L.Short(s.Tag, uint32_t(P.*s.Field));
        }
    if (Wanted(P, 34855, &TIOExifFields::ExifISOSpeedRatings)) {
        // As many values as the source had; one unless a second was set.
        const int Count = P.ExifTagHeld(34855) && P.ExifISOSpeedCount > 0 ? P.ExifISOSpeedCount
                          : P.GetExifISOSpeed(1) != 0                      ? 2
                                                                           : 1;
        std::vector<uint32_t> Iso{uint32_t(P.GetExifISOSpeed(0))};
        if (Count > 1)
            Iso.push_back(uint32_t(P.GetExifISOSpeed(1)));
        L.Shorts(34855, Iso);
    }
    for (const TText &t : ExifTexts)
        L.Text(t.Tag, P.*t.Field);
    if (!P.ExifFlashPixVersion.empty())
        L.Version(40960, P.ExifFlashPixVersion);
    if (P.ExifDigitalZoomRatio != -1.0 && Wanted(P, 41988, &TIOExifFields::ExifDigitalZoomRatio))
        L.Rational(41988, P.ExifDigitalZoomRatio, P.ExifHeldRationals(41988, false));
    if (!(P.ExifUserCommentCode + P.ExifUserComment).empty()) {
        const AnsiString c = P.ExifUserCommentCode + P.ExifUserComment;
        L.Block(37510, 7, std::vector<uint8_t>(c.begin(), c.end()));
    }
    WriteMakerNote(L, P.ExifMakerNote);
    CarryOtherTags(L, P, TExifBlockDir::Exif, false);
    if (const std::vector<TExifBlockTag> Interop = ExifBlockDirectory(P.ExifSourceBlock, TExifBlockDir::Interop);
        !Interop.empty()) {
        TTagList I(S, Base);
        for (const TExifBlockTag &T : Interop)
            I.Values(T.Tag, T.Type, T.Count, T.Data);
        L.Long(40965, I.WriteDirectory(0));
    }
    // A source without an EXIF directory gets none for its version alone.
    if (L.Entries.empty() && !HeldExifDirectory(P))
        return 0;
    // The directory states the version it follows, the source's or 2.30.
    L.Version(36864, P.ExifExifVersion.empty() ? AnsiString("0230") : P.ExifExifVersion);
    return L.WriteDirectory(0);
}

uint32_t WriteGpsDirectory(TStream &S, int64_t Base, const TIOParamsVals &P)
{
    using namespace tiffexif;
    TTagList L(S, Base);
    uint8_t v[4] = {};
    {
        size_t i = 0, p = 0;
        const AnsiString &s = P.ExifGpsVersionID;
        while (i < 4 && p <= s.size()) {
            const size_t q = std::min(s.find('.', p), s.size());
            v[i++] = uint8_t(std::atoi(s.substr(p, q - p).c_str()));
            p = q + 1;
        }
    }
    if (!P.ExifGpsVersionID.empty())
        L.AddInline(0, 1, 4, v, 4);
    for (const TText &t : GpsRefs)
        if (Wanted(P, t.Tag, t.Field, true))
            L.Text(t.Tag, P.*t.Field);
    for (const TRational3 &r : GpsRationals3)
        if (Wanted(P, r.Tag, r.Field, true))
            L.Rationals(r.Tag, P.*r.Field, P.ExifHeldRationals(r.Tag, true));
    if (Wanted(P, 5, &TIOExifFields::ExifGpsAltitudeRef, true))
        L.Add(5, 1, 1, uint32_t(std::atoi(P.ExifGpsAltitudeRef.c_str())) & 0xFF);
    for (const TRational &r : GpsRationals)
        if (Wanted(P, r.Tag, r.Field, true))
            L.Rational(r.Tag, P.*r.Field, P.ExifHeldRationals(r.Tag, true));
    for (const TText &t : GpsTexts)
        L.Text(t.Tag, P.*t.Field);
    CarryOtherTags(L, P, TExifBlockDir::Gps, true);
    return L.WriteDirectory(0);
}

// The resolution tags baseline TIFF requires, for a picture that states
// none: 1:1 without an absolute unit.
void WriteNoResolution(TTagList &L)
{
    L.Rationals(282, {{1, 1}});
    L.Rationals(283, {{1, 1}});
    L.Short(296, 1);
}

void WriteExifMainTags(TTagList &L, TStream &S, int64_t Base, const TIOParamsVals &P, bool Image)
{
    L.Text(270, P.ExifImageDescription.empty() ? PngDescriptionUtf8(P) : P.ExifImageDescription);
    // Resolutions are read per inch; one stated per centimetre is written so
    // again (its value back in centimetres), one without a unit keeps none.
    const bool Cm = P.ExifResolutionUnit == 3;
    const auto Resolution = [&L, Cm](uint16_t Tag, double PerInch) {
        if (PerInch == 0)
            return;
        if (!Cm) {
            L.Rationals(Tag, {{int32_t(std::trunc(PerInch)), 1}});
            return;
        }
        const double PerCm = PerInch / 2.54;
        const double Whole = std::round(PerCm);
        L.Rationals(Tag, {std::fabs(PerCm - Whole) < 1e-6 ? TRationalValue{int32_t(Whole), 1} : RationalOf(PerCm)});
    };
    // An image whose resolution is not stated both ways states none: 1:1
    // without a unit.
    if (Image && !(P.ExifXResolution > 0 && P.ExifYResolution > 0)) {
        WriteNoResolution(L);
    } else {
        Resolution(282, P.ExifXResolution);
        Resolution(283, P.ExifYResolution);
        L.Short(296, P.ExifResolutionUnit == 1 ? 1 : Cm ? 3 : 2);
    }
    L.Short(274, uint32_t(P.TiffOrientation));
    L.Text(305, P.ExifSoftware);
    if (P.ExifRating >= 0)
        L.Short(18246, uint32_t(P.ExifRating));
    L.Wide(40091, P.ExifXpTitle);
    L.Wide(40092, P.ExifXpComment);
    L.Wide(40093, P.ExifXpAuthor);
    L.Wide(40094, P.ExifXpKeywords);
    L.Wide(40095, P.ExifXpSubject);
    L.Text(315, P.ExifArtist);
    L.Text(271, P.ExifMake);
    L.Text(272, P.ExifModel);
    L.Text(306, P.ExifDateTime);
    if (Wanted(P, 318, &TIOExifFields::ExifWhitePoint))
        L.Rationals(318, P.ExifWhitePoint, P.ExifHeldRationals(318, false));
    if (Wanted(P, 531, &TIOExifFields::ExifYCbCrPositioning))
        L.Short(531, uint32_t(P.ExifYCbCrPositioning));
    if (Wanted(P, 319, &TIOExifFields::ExifPrimaryChromaticities))
        L.Rationals(319, P.ExifPrimaryChromaticities, P.ExifHeldRationals(319, false));
    if (Wanted(P, 529, &TIOExifFields::ExifYCbCrCoefficients))
        L.Rationals(529, P.ExifYCbCrCoefficients, P.ExifHeldRationals(529, false));
    if (Wanted(P, 532, &TIOExifFields::ExifReferenceBlackWhite))
        L.Rationals(532, P.ExifReferenceBlackWhite, P.ExifHeldRationals(532, false));
    L.Text(33432, P.ExifCopyright);
    for (const TExifBlockTag &T : ExifBlockDirectory(P.ExifSourceBlock, TExifBlockDir::Main))
        if (tiffexif::CarriedMainTag(T.Tag))
            L.Values(T.Tag, T.Type, T.Count, T.Data);
    if (const uint32_t Exif = WriteExifDirectory(S, Base, P, Image))
        L.Long(34665, Exif);
    if (!P.ExifGpsVersionID.empty() || !P.ExifGpsTagsHeld.empty())
        L.Long(34853, WriteGpsDirectory(S, Base, P));
}

// ---- Pixels ----

struct TEncoder {
    int Compression = 1;  // TIFF value
    bool TwoD = false;
    int FillOrder = 1;
    int State = 2;        // output photometric state
    int Predictor = 1;
    TPxQuantizer *Quantizer = nullptr;
    int Bits = 8;
    int JpegQuality = 80;
    int JpegColorSpace = 2;
    int JpegSubsampling = 1; // the JPEG writer's chroma subsampling
    const std::vector<uint8_t> *JpegReady = nullptr; // a datastream written as it is
    int HSamp = 2, VSamp = 2;                        // its luma sampling factors
    TTiffLzwCompressProc Lzw = nullptr;
    int ZipLevel = Z_DEFAULT_COMPRESSION;
    bool Alpha = false;
};

// The compressions whose strips carry an alpha sample beside RGB: none, LZW,
// PackBits and Deflate (a JPEG strip holds three samples).
bool CompressionKeepsAlpha(int Compression)
{
    return Compression == 1 || Compression == 5 || Compression == 32773 || Compression == 8;
}

// Packs Count values of Bits bits, most significant first.
void PackBits(const std::vector<int> &Values, int Bits, std::vector<uint8_t> &Row)
{
    std::fill(Row.begin(), Row.end(), 0);
    int64_t Bit = 0;
    for (int v : Values) {
        for (int k = Bits - 1; k >= 0; --k, ++Bit)
            if ((v >> k) & 1)
                Row[size_t(Bit >> 3)] |= uint8_t(0x80 >> (Bit & 7));
    }
}

void BuildRow(const TPxBitmap &B, int y, const TEncoder &E, int d, TIOParamsVals &P, std::vector<uint8_t> &Row)
{
    const int w = B.Width();
    const uint8_t *s = B.ScanLine(y);
    switch (B.PixelFormat()) {
    case px1g:
        std::memcpy(Row.data(), s, (size_t(w) + 7) / 8);
        return;
    case px8p:
    case px8g:
        std::memcpy(Row.data(), s, size_t(w));
        return;
    case px16g:
        std::memcpy(Row.data(), s, size_t(w) * 2);
        return;
    case pxCMYK:
        for (size_t i = 0; i < size_t(w) * 4; ++i)
            Row[i] = uint8_t(~s[i]);
        return;
    case px48RGB:
        if (E.Alpha) {
            // Colour words, then the 16-bit alpha channel's.
            const auto *c = reinterpret_cast<const uint16_t *>(s);
            const auto *a = reinterpret_cast<const uint16_t *>(const_cast<TPxBitmap &>(B).AlphaChannel().ScanLine(y));
            auto *o = reinterpret_cast<uint8_t *>(Row.data());
            for (int x = 0; x < w; ++x) {
                std::memcpy(o + size_t(x) * 8, c + size_t(x) * 3, 6);
                std::memcpy(o + size_t(x) * 8 + 6, a + x, 2);
            }
            return;
        }
        std::memcpy(Row.data(), s, size_t(w) * 6);
        return;
    default:
        break;
    }
    if (E.State == 5) {
        PixelConversionHook(s, pkBGR, Row.data(), pkCMYKInverted, w, &P);
        for (size_t i = 0; i < size_t(w) * 4; ++i)
            Row[i] = uint8_t(~Row[i]);
        return;
    }
    if (E.State == 7) {
        // Photometric 8 holds a* and b* signed; the conversion gives them
        // offset by 128.
        PixelConversionHook(s, pkBGR, Row.data(), pkCIELab, w, &P);
        for (size_t i = 0; i < size_t(w) * 3; i += 3) {
            Row[i + 1] ^= 0x80;
            Row[i + 2] ^= 0x80;
        }
        return;
    }
    if (E.State == 1 || E.State == 3) {
        std::vector<int> Idx(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
            const TPxRGB c{s[3 * x], s[3 * x + 1], s[3 * x + 2]};
            Idx[size_t(x)] = std::max(0, E.Quantizer->NearestIndex(c));
        }
        if (E.Bits == 8)
            for (int x = 0; x < w; ++x)
                Row[size_t(x)] = uint8_t(Idx[size_t(x)]);
        else if (E.Bits == 16)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = uint32_t(Idx[size_t(x)]) * 257;
                Row[size_t(2 * x)] = uint8_t(v);
                Row[size_t(2 * x + 1)] = uint8_t(v >> 8);
            }
        else
            PackBits(Idx, E.Bits, Row);
        return;
    }
    const uint8_t *a = nullptr;
    if (E.Alpha)
        a = const_cast<TPxBitmap &>(B).AlphaChannel().ScanLine(y);
    uint8_t *o = Row.data();
    for (int x = 0; x < w; ++x) {
        if (d == 4 && a) {
            // Extra samples say unassociated alpha: the colours go out as held.
            *o++ = s[3 * x + 2];
            *o++ = s[3 * x + 1];
            *o++ = s[3 * x];
            *o++ = a[x];
            continue;
        }
        *o++ = s[3 * x + 2];
        *o++ = s[3 * x + 1];
        *o++ = s[3 * x];
        if (d == 4)
            *o++ = 255;
    }
    if (E.Predictor == 2 && d == 3)
        for (int x = w - 1; x > 0; --x)
            for (int c = 0; c < 3; ++c)
                Row[size_t(3 * x + c)] = uint8_t(Row[size_t(3 * x + c)] - Row[size_t(3 * (x - 1) + c)]);
}

// Deflate output of one strip.
class TZipStrip {
public:
    TZipStrip(TStream &S, int Level) : FS(S)
    {
        FOk = deflateInit(&Z, Level) == Z_OK;
    }
    ~TZipStrip()
    {
        if (FOk)
            deflateEnd(&Z);
    }
    void Write(const uint8_t *Data, size_t n, bool Finish)
    {
        if (!FOk)
            return;
        Z.next_in = const_cast<uint8_t *>(Data);
        Z.avail_in = uInt(n);
        int r;
        do {
            uint8_t Buf[16384];
            Z.next_out = Buf;
            Z.avail_out = sizeof Buf;
            r = deflate(&Z, Finish ? Z_FINISH : Z_NO_FLUSH);
            const size_t Got = sizeof Buf - Z.avail_out;
            if (Got)
                FS.Write(Buf, int64_t(Got));
        } while (Z.avail_out == 0 || (Finish && r == Z_OK));
    }

private:
    TStream &FS;
    z_stream Z{};
    bool FOk = false;
};

void WriteStrips(TStream &S, int64_t Base, const TPxBitmap &B, TEncoder &E, TCodecProgress &Progress,
                 TIOParamsVals &P, TTagList &Tags)
{
    const int w = B.Width(), h = B.Height();
    std::vector<uint32_t> Offsets, Counts;
    if (E.Compression == 7) {
        TIOParamsVals J;
        J.JpegQuality = E.JpegQuality;
        J.JpegColorSpace = uint8_t(E.JpegColorSpace);
        J.JpegChromaSubsampling = uint8_t(E.JpegSubsampling);
        const int64_t At = S.GetPosition();
        if (E.JpegReady) {
            if (S.Write(E.JpegReady->data(), int64_t(E.JpegReady->size())) != int64_t(E.JpegReady->size()))
                Progress.Abort();
        } else {
            // TIFF keeps CMYK as ink amounts, not in the inverted form of JPEG files.
            JpegEncodeStream(S, B, J, Progress, E.State == 5);
        }
        Offsets.push_back(uint32_t(At - Base));
        Counts.push_back(uint32_t(S.GetPosition() - At));
        Tags.Long(278, uint32_t(h));
        Tags.Longs(273, Offsets);
        Tags.Longs(279, Counts);
        return;
    }
    int d = 3;
    if (B.PixelFormat() != px24RGB)
        d = 1; // rows come from the bitmap as they are
    else if (E.State == 0 || E.State == 1 || E.State == 3 || E.State == 4)
        d = 1;
    else if (E.State == 5)
        d = 4;
    if (d == 3 && B.HasAlphaChannel() && CompressionKeepsAlpha(E.Compression)) {
        TPxBitmap &A = const_cast<TPxBitmap &>(B).AlphaChannel();
        A.SyncFull();
        if (!A.Full) {
            d = 4;
            E.Alpha = true;
        }
    }
    // 48-bit colour with a 16-bit alpha channel (samples as stored) keeps it.
    if (B.PixelFormat() == px48RGB && B.HasAlphaChannel() && CompressionKeepsAlpha(E.Compression) &&
        const_cast<TPxBitmap &>(B).AlphaChannel().PixelFormat() == px16g)
        E.Alpha = true;
    int64_t RowLen;
    switch (B.PixelFormat()) {
    case px1g: RowLen = (int64_t(w) + 7) / 8; break;
    case px8p: case px8g: RowLen = w; break;
    case px16g: RowLen = int64_t(w) * 2; break;
    case pxCMYK: RowLen = int64_t(w) * 4; break;
    case px48RGB: RowLen = int64_t(w) * (E.Alpha ? 8 : 6); break;
    default:
        RowLen = (E.State == 1 || E.State == 3) ? (int64_t(w) * E.Bits + 7) / 8 : int64_t(w) * d;
        break;
    }
    int RowsPerStrip = h;
    if (E.Compression != 8) {
        const int64_t n = std::max<int64_t>(int64_t(h) * B.Rowlen() / 524288, 1);
        RowsPerStrip = std::max(1, int(h / n));
    }
    std::vector<uint8_t> Row(size_t(RowLen) + 4);
    std::unique_ptr<TZipStrip> Zip;
    void *LzwState = nullptr;
    TCcittEncodeState Fax;
    int64_t StripStart = S.GetPosition();
    int LastPercent = -1;
    for (int y = 0; y < h && !Progress.Aborted(); ++y) {
        if (Progress.fnOnProgress) {
            const int Pct = int(int64_t(y) * 100 / h);
            if (Pct != LastPercent)
                Progress.Report(LastPercent = Pct);
        }
        BuildRow(B, y, E, d, P, Row);
        switch (E.Compression) {
        case 5:
            E.Lzw(Row.data(), int(RowLen), &S, &LzwState);
            break;
        case 32773:
            PackBitsEncodeRow(Row.data(), int(RowLen), S);
            break;
        case 8:
            if (!Zip)
                Zip = std::make_unique<TZipStrip>(S, E.ZipLevel);
            Zip->Write(Row.data(), size_t(RowLen), false);
            break;
        case 2:
            CcittEncodeRowMH(Row.data(), w, S, E.FillOrder, Progress);
            break;
        case 3:
            if (E.TwoD)
                CcittEncodeRowG3Mr(Row.data(), w, S, E.FillOrder, Progress, Fax);
            else
                CcittEncodeRowG3(Row.data(), w, S, E.FillOrder, Progress, Fax);
            break;
        case 4:
            CcittEncodeRowG4(Row.data(), w, S, E.FillOrder, Progress, Fax);
            break;
        default:
            S.Write(Row.data(), RowLen);
            break;
        }
        if ((y + 1) % RowsPerStrip == 0 || y == h - 1) {
            switch (E.Compression) {
            case 5:
                E.Lzw(nullptr, 0, &S, &LzwState);
                LzwState = nullptr;
                break;
            case 8:
                if (Zip)
                    Zip->Write(nullptr, 0, true);
                Zip.reset();
                break;
            case 3:
                if (E.TwoD)
                    CcittEncodeRowG3Mr(nullptr, w, S, E.FillOrder, Progress, Fax);
                else
                    CcittEncodeRowG3(nullptr, w, S, E.FillOrder, Progress, Fax);
                break;
            case 4:
                CcittEncodeRowG4(nullptr, w, S, E.FillOrder, Progress, Fax);
                break;
            default:
                break;
            }
            Offsets.push_back(uint32_t(StripStart - Base));
            Counts.push_back(uint32_t(S.GetPosition() - StripStart));
            StripStart = S.GetPosition();
        }
    }
    if (LzwState)
        E.Lzw(nullptr, 0, &S, &LzwState);
    Tags.Long(278, uint32_t(RowsPerStrip));
    Tags.Longs(273, Offsets);
    Tags.Longs(279, Counts);
}

// Insertion: finds the pointer the new directory hangs on. Returns the page
// count after the insertion, 0 when the stream is not a little-endian TIFF.
int FindInsertPoint(TStream &S, int Index, int64_t &PointerAt, uint32_t &OldNext, TCodecProgress &Progress)
{
    uint8_t h[4];
    S.SetPosition(0);
    if (S.Read(h, 4) != 4 || h[0] != 'I' || h[1] != 'I') {
        Progress.Abort();
        return 0;
    }
    const int64_t Size = S.GetSize();
    auto Read32 = [&](int64_t At, uint32_t &v) {
        uint8_t b[4];
        S.SetPosition(At);
        if (At < 0 || At + 4 > Size || S.Read(b, 4) != 4)
            return false;
        v = uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        return true;
    };
    int64_t p = 4;
    uint32_t v = 0;
    if (!Read32(p, v)) {
        Progress.Abort();
        return 0;
    }
    bool Found = false;
    int i = 0;
    std::set<uint32_t> Seen;
    for (;;) {
        // A chain leading back to a directory already walked ends here.
        if (v != 0 && !Seen.insert(v).second)
            v = 0;
        if (i == Index || (v == 0 && i < Index && !Found)) {
            PointerAt = p;
            OldNext = v;
            Found = true;
        }
        if (v == 0)
            break;
        uint8_t c[2];
        S.SetPosition(v);
        if (int64_t(v) + 2 > Size || S.Read(c, 2) != 2) {
            Progress.Abort();
            return 0;
        }
        p = int64_t(v) + 2 + 12 * int64_t(c[0] | c[1] << 8);
        if (!Read32(p, v)) {
            Progress.Abort();
            return 0;
        }
        ++i;
    }
    if (!Found) {
        PointerAt = p;
        OldNext = 0;
    }
    return i + 1;
}

} // namespace

void PackBitsEncodeRow(const uint8_t *Bytes, int Length, TStream &Stream)
{
    std::vector<uint8_t> Out;
    int i = 0;
    while (i < Length) {
        int Run = 1;
        while (i + Run < Length && Run < 128 && Bytes[i + Run] == Bytes[i])
            ++Run;
        if (Run >= 4) {
            Out.push_back(uint8_t(1 - Run));
            Out.push_back(Bytes[i]);
            i += Run;
            continue;
        }
        // Literal run: up to 128 bytes, closed before a run of 4 equal bytes.
        const int Start = i;
        while (i < Length && i - Start < 128) {
            int r = 1;
            while (i + r < Length && r < 4 && Bytes[i + r] == Bytes[i])
                ++r;
            if (r >= 4)
                break;
            ++i;
        }
        Out.push_back(uint8_t(i - Start - 1));
        Out.insert(Out.end(), Bytes + Start, Bytes + i);
    }
    if (!Out.empty())
        Stream.Write(Out.data(), int64_t(Out.size()));
}

int TiffEncodeImage(TStream &Stream, bool InsertPage, const TPxBitmap *Bitmap, TCodecProgress &Progress,
                    TIOParamsVals &Params)
{
    TCheckedStream S(Stream, Progress);
    TIOParamsVals &P = Params;
    std::unique_ptr<TPxBitmap> Own;
    const TPxBitmap *W = Bitmap && !Bitmap->IsEmpty() ? Bitmap : nullptr;
    auto Copy24 = [&]() {
        auto c = std::make_unique<TPxBitmap>();
        c->Assign(*W);
        c->SetPixelFormat(px24RGB);
        Own = std::move(c);
        W = Own.get();
    };

    // 1. Working bitmap.
    if (W) {
        const TPxPixelFormat f = W->PixelFormat();
        if (f == px32f || f == pxCIELab || f == px32RGB)
            Copy24();
        const bool Bilevel = P.BitsPerSample == 1 && P.SamplesPerPixel == 1;
        if (!Bilevel && W->PixelFormat() == px1g) {
            Copy24();
        } else if (Bilevel && W->PixelFormat() != px1g) {
            TPxRGB a, b;
            std::unique_ptr<TPxBitmap> Bi = PxMakeBilevel(*W, a, b);
            if (!Bi) {
                Bi = std::make_unique<TPxBitmap>();
                Bi->Assign(*W);
                Bi->SetPixelFormat(px1g);
            }
            Own = std::move(Bi);
            W = Own.get();
        }
        // 8- and 16-bit pictures keep their rows only when the parameters ask
        // for exactly their samples; otherwise they go through 24 bits.
        const TPxPixelFormat g = W->PixelFormat();
        if ((g == px8p || g == px8g) && !(P.SamplesPerPixel == 1 && P.BitsPerSample == 8))
            Copy24();
        else if (g == px16g && !(P.SamplesPerPixel == 1 && P.BitsPerSample == 16))
            Copy24();
    }

    // 2. Palette or grey.
    std::vector<TPxRGB> Palette;
    std::unique_ptr<TPxQuantizer> Q;
    if (W && P.SamplesPerPixel == 1 && ((P.BitsPerSample >= 2 && P.BitsPerSample <= 8) || P.BitsPerSample == 16) &&
        W->PixelFormat() != pxCMYK && W->PixelFormat() != px48RGB) {
        const int n = std::min(1 << std::min(P.BitsPerSample, 8), 256);
        Palette.assign(size_t(n), TPxRGB{});
        Q = std::make_unique<TPxQuantizer>(*W, Palette.data(), n);
        if (W->PixelFormat() == px8p && Q->Grey()) {
            // Grey palette entries: written as grey levels from 24 bits.
            Copy24();
            Q = std::make_unique<TPxQuantizer>(*W, Palette.data(), n);
        }
        if (P.TiffCompression != 5 && P.TiffCompression != 8 && P.TiffCompression != 9 &&
            P.TiffCompression != 10)
            P.TiffCompression = 0;
        if (Q->Grey()) {
            P.TiffPhotometInterpret = 1;
        } else {
            P.TiffPhotometInterpret = 3;
            if (P.BitsPerSample == 16)
                P.BitsPerSample = 8;
        }
    }

    // 3. Parameter adjustments.
    const bool Is48 = W && W->PixelFormat() == px48RGB;
    if (P.TiffPhotometInterpret == 3 && P.SamplesPerPixel > 1)
        P.TiffPhotometInterpret = 2;
    if (Is48) {
        P.SamplesPerPixel = 3;
        P.BitsPerSample = 16;
        P.TiffPhotometInterpret = 2;
    }
    if (P.BitsPerSample > 8 && P.SamplesPerPixel > 1) {
        P.SamplesPerPixel = 3;
        P.BitsPerSample = 8;
        P.TiffPhotometInterpret = 2;
    }
    if (P.TiffPhotometInterpret <= 1 && P.BitsPerSample == 8 && P.SamplesPerPixel == 3)
        P.TiffPhotometInterpret = 2;
    if (P.TiffPhotometInterpret == 2 && P.SamplesPerPixel == 1 && P.BitsPerSample == 1)
        P.TiffPhotometInterpret = 1;
    if (P.TiffPhotometInterpret == 6 && P.TiffCompression != 7)
        P.TiffPhotometInterpret = 2;
    if (P.TiffPhotometInterpret == 2 && P.SamplesPerPixel > 3)
        P.SamplesPerPixel = 3;
    if (Is48) {
        P.SamplesPerPixel = 3;
        P.BitsPerSample = 16;
        P.TiffPhotometInterpret = 2;
    }
    if (W && W->PixelFormat() == pxCMYK) {
        P.SamplesPerPixel = 4;
        P.BitsPerSample = 8;
        P.TiffPhotometInterpret = 5;
    }

    // 4. Output state.
    TEncoder E;
    E.Quantizer = nullptr;
    switch (P.TiffPhotometInterpret) {
    case 0: case 1: E.State = 1; break;
    case 3: E.State = 3; break;
    case 5: E.State = 5; P.SamplesPerPixel = 4; break;
    case 7: E.State = 7; break;
    default: E.State = 2; break;
    }
    // One sample of a colour picture needs the quantizer; without one
    // (bits outside 2..8 and 16) the picture is written as RGB.
    if (W && W->PixelFormat() == px24RGB && (E.State == 1 || E.State == 3) && !Q) {
        E.State = 2;
        P.TiffPhotometInterpret = 2;
        P.SamplesPerPixel = 3;
        P.BitsPerSample = 8;
    }

    // 5. Compression.
    bool Invert = false;
    E.FillOrder = P.TiffFillOrder;
    E.Bits = P.BitsPerSample;
    switch (P.TiffCompression) {
    case 1: E.Compression = 2; E.State = 0; Invert = true; break;
    case 2: E.Compression = 3; E.State = 0; Invert = true; break;
    case 3: E.Compression = 3; E.TwoD = true; E.State = 0; Invert = true; break;
    case 4: E.Compression = 4; E.State = 0; Invert = true; break;
    case 5:
        E.Compression = 5;
        E.Predictor = 2;
        E.Lzw = P.TiffLzwCompress ? P.TiffLzwCompress : DefTiffLzwCompress;
        if (!E.Lzw) {
            E.Compression = 1;
            E.Predictor = 1;
        }
        break;
    case 6: // old-style JPEG is deprecated and read differently everywhere
    case 7:
        E.Compression = 7;
        E.JpegQuality = P.TiffJpegQuality;
        E.JpegColorSpace = P.TiffJpegColorSpace;
        E.JpegSubsampling = P.JpegChromaSubsampling;
        E.HSamp = P.JpegChromaSubsampling == 2 ? 1 : 2;
        E.VSamp = P.JpegChromaSubsampling == 1 ? 2 : 1;
        switch (P.TiffJpegColorSpace) {
        case 1: E.State = 1; break;
        case 2: E.State = 6; break;
        case 3: E.State = 5; break;
        case 4: E.State = 2; E.JpegColorSpace = 0; break;
        default: E.State = 2; break;
        }
        // A datastream of the picture ready made: its components say the state.
        if (W && P.TiffJpegStrip && !P.TiffJpegStrip->empty()) {
            TCustomMemoryStream Ready(P.TiffJpegStrip->data(), int64_t(P.TiffJpegStrip->size()));
            TJpegLayout L;
            if (JpegReadLayout(Ready, nullptr, L) && L.Width == W->Width() && L.Height == W->Height() &&
                (L.Components == 1 || L.Components == 3)) {
                E.JpegReady = P.TiffJpegStrip.get();
                E.State = L.Components == 1 ? 1 : P.TiffPhotometInterpret == 2 ? 2 : 6;
                E.HSamp = L.HSamp;
                E.VSamp = L.VSamp;
            }
        }
        break;
    case 8: E.Compression = 32773; break;
    case 9:
    case 10: E.Compression = 8; break; // deflate by its standard code
    default: E.Compression = 1; break;
    }
    if (W && E.Compression == 7 && W->PixelFormat() == px1g && !E.JpegReady) {
        // A JPEG has no 1-bit form: two levels go out as a grey JPEG.
        Copy24();
        E.State = 1;
        E.JpegColorSpace = 1;
    }
    if (W && E.State == 7 && W->HasAlphaChannel() && CompressionKeepsAlpha(E.Compression)) {
        // Readers take CIELab with three samples only: a picture whose alpha
        // is kept goes out as RGB.
        TPxBitmap &A = const_cast<TPxBitmap *>(W)->AlphaChannel();
        A.SyncFull();
        if (!A.Full)
            E.State = 2;
    }
    E.ZipLevel = P.TiffZipCompression == 0 ? 1 : P.TiffZipCompression == 2 ? 9 : Z_DEFAULT_COMPRESSION;
    // 6. CCITT needs a 1-bit picture.
    if (W && W->PixelFormat() != px1g && E.Compression >= 2 && E.Compression <= 4) {
        E.Compression = 1;
        Invert = false;
        if (E.State == 0)
            E.State = 2; // written as RGB, not as a fax state
    }
    // 7. Predictor.
    if (!(E.Predictor == 2 && P.BitsPerSample == 8 && P.SamplesPerPixel == 3 && E.State == 2 && W &&
          W->PixelFormat() == px24RGB && !W->HasAlphaChannel()))
        E.Predictor = 1;
    // 8. Bilevel inversion.
    if (W && Invert && W->PixelFormat() == px1g) {
        if (W == Bitmap) {
            auto c = std::make_unique<TPxBitmap>();
            c->Assign(*W);
            Own = std::move(c);
            W = Own.get();
        }
        PxInvertBilevel(*Own);
    } else {
        Invert = false;
    }
    E.Quantizer = Q.get();
    if (E.Compression == 7)
        E.Quantizer = nullptr;

    // 9. Start.
    int Result = 1;
    int64_t Base = Stream.GetPosition();
    int64_t PointerAt = 0;
    uint32_t OldNext = 0;
    if (InsertPage) {
        Result = FindInsertPoint(S, P.TiffImageIndex, PointerAt, OldNext, Progress);
        if (Result == 0)
            return 0;
        Base = 0;
        S.Seek(0, TSeekOrigin::soEnd);
    } else {
        const uint8_t Zero[8] = {};
        S.Write(Zero, 8);
    }
    TTagList Tags(S, Base);
    // The white point and primaries say what the samples' colours are (Lab
    // samples above all): they go with the picture, EXIF or not.
    if (!P.ExifHasData) {
        if (Wanted(P, 318, &TIOExifFields::ExifWhitePoint))
            Tags.Rationals(318, P.ExifWhitePoint, P.ExifHeldRationals(318, false));
        if (Wanted(P, 319, &TIOExifFields::ExifPrimaryChromaticities))
            Tags.Rationals(319, P.ExifPrimaryChromaticities, P.ExifHeldRationals(319, false));
    }

    // 10. Tags before the image.
    if (P.ExifHasData) {
        WriteExifMainTags(Tags, S, Base, P, Bitmap != nullptr);
    } else {
        Tags.Text(270, P.TiffImageDescription.empty() ? PngDescriptionUtf8(P) : P.TiffImageDescription);
        // A picture whose source stated no resolution states none.
        if (P.DpiStated()) {
            Tags.Rationals(282, {{int32_t(P.DpiX), 1}});
            Tags.Rationals(283, {{int32_t(P.DpiY), 1}});
            Tags.Short(296, 2);
        } else {
            WriteNoResolution(Tags);
        }
    }

    // 11. Image tags and strips.
    int d = 3;
    if (W) {
        Tags.Long(256, uint32_t(W->Width()));
        Tags.Long(257, uint32_t(W->Height()));
        Tags.Short(259, uint32_t(E.Compression));
        Tags.Text(269, P.TiffDocumentName);
        if (E.Compression >= 2 && E.Compression <= 4) {
            Tags.Short(266, uint32_t(P.TiffFillOrder));
            Tags.Short(284, 1);
            Tags.Short(327, 0);
        }
        const TPxDataAccess Access = W->Access();
        WriteStrips(S, Base, *W, E, Progress, P, Tags);
        const_cast<TPxBitmap *>(W)->SetAccess(Access);

        // Bits per sample, photometric and samples by what was written.
        std::vector<uint32_t> Bps;
        int Photo = 2;
        switch (W->PixelFormat()) {
        case px1g: Bps = {1}; break;
        case px8p: Bps = {8}; break;
        case px8g: Bps = {8}; break;
        case px16g: Bps = {16}; break;
        case pxCMYK: Bps = {8, 8, 8, 8}; break;
        case px48RGB: Bps = E.Alpha ? std::vector<uint32_t>{16, 16, 16, 16} : std::vector<uint32_t>{16, 16, 16}; break;
        default:
            if (E.State == 1 || E.State == 3)
                Bps = {uint32_t(P.BitsPerSample)};
            else if (E.State == 5 || E.Alpha)
                Bps = {8, 8, 8, 8};
            else
                Bps = {8, 8, 8};
            break;
        }
        if (E.Compression == 7)
            Bps = E.State == 1 ? std::vector<uint32_t>{8} : E.State == 5 ? std::vector<uint32_t>{8, 8, 8, 8}
                                                                          : std::vector<uint32_t>{8, 8, 8};
        Tags.Shorts(258, Bps);
        if (W->PixelFormat() == px1g) {
            Photo = Invert ? 0 : 1;
            d = 1;
        } else {
            switch (E.State) {
            case 1: Photo = 1; break;
            case 3: Photo = 3; break;
            case 5: Photo = 5; break;
            case 6: Photo = 6; break;
            case 7: Photo = 8; break;
            default: Photo = 2; break;
            }
            d = int(Bps.size());
            if (W->PixelFormat() == px8p)
                Photo = 3;
            if (W->PixelFormat() == px8g || W->PixelFormat() == px16g)
                Photo = 1;
        }
        Tags.Short(262, uint32_t(Photo));
        if (Photo == 6 && E.Compression == 7)
            Tags.Shorts(530, {uint32_t(E.HSamp), uint32_t(E.VSamp)});
        P.TiffPhotometInterpret = uint8_t(Photo == 8 ? 7 : Photo);
        P.SamplesPerPixel = d;
        P.BitsPerSample = int(Bps[0]);
        switch (E.Compression) {
        case 2: P.TiffCompression = 1; break;
        case 3: P.TiffCompression = E.TwoD ? 3 : 2; break;
        case 4: P.TiffCompression = 4; break;
        case 5: P.TiffCompression = 5; break;
        case 7: P.TiffCompression = 7; break;
        case 32773: P.TiffCompression = 8; break;
        case 8: P.TiffCompression = P.TiffCompression == 10 ? 10 : 9; break;
        default: P.TiffCompression = 0; break;
        }
    }
    // 12-14. Tags after the image and the directory, unless aborted.
    if (Progress.Aborted())
        return Result;
    if (W) {
        Tags.Short(277, uint32_t(d));
        if (E.Alpha)
            Tags.Shorts(338, {2});
        if (E.Compression == 5 && E.Predictor == 2)
            Tags.Short(317, 2);
        if (E.Compression == 3)
            Tags.Long(292, E.TwoD ? 1 : 0);
        if (E.Compression == 4)
            Tags.Long(293, 0);
    }
    Tags.Text(285, P.TiffPageName);
    if (P.TiffXPos != 0)
        Tags.Rationals(286, {{int32_t(std::lround(P.TiffXPos * 10000.0)), 10000}});
    if (P.TiffYPos != 0)
        Tags.Rationals(287, {{int32_t(std::lround(P.TiffYPos * 10000.0)), 10000}});
    if (W)
        Tags.Long(254, 0);
    if (P.TiffPageNumber >= 0 || P.TiffPageCount >= 0)
        Tags.Shorts(297, {uint32_t(P.TiffPageNumber), uint32_t(P.TiffPageCount)});
    // IPTC, XMP, annotations and the profile belong to an image: an EXIF
    // block (no picture) leaves them to the segments and chunks of its file.
    const std::vector<uint8_t> Iptc = W ? P.IptcInfo.SaveToStandardBuffer() : std::vector<uint8_t>();
    if (!Iptc.empty())
        Tags.Block(33723, 4, Iptc);
    if (W && !P.XmpInfo.empty())
        Tags.Block(700, 1, std::vector<uint8_t>(P.XmpInfo.begin(), P.XmpInfo.end()));
    if (W && P.HasImagingAnnot() && !P.GetImagingAnnot().Objects.empty())
        Tags.Block(32932, 1, ImagingAnnotSave(P.GetImagingAnnot()));
    if (W && P.HasInputIccProfile() && !P.GetInputIccProfile().Raw().empty() && !P.GetInputIccProfile().Applied())
        Tags.Block(34675, 7, P.GetInputIccProfile().Raw());
    if (W && E.State == 3 && W->PixelFormat() != px1g) {
        const std::vector<TPxRGB> &Pal = W->PixelFormat() == px8p ? W->Palette() : Palette;
        const size_t n = size_t(1) << std::min(P.BitsPerSample, 8);
        std::vector<uint32_t> Map(3 * n, 0);
        for (size_t i = 0; i < n && i < Pal.size(); ++i) {
            Map[i] = Pal[i].r * 257u;
            Map[n + i] = Pal[i].g * 257u;
            Map[2 * n + i] = Pal[i].b * 257u;
        }
        // A colour of the palette read from a 16-bit map keeps that map's entry.
        const std::vector<uint16_t> &Read = P.TiffColorMap16;
        const size_t m = Read.size() / 3;
        for (size_t i = 0; i < n && i < Pal.size(); ++i)
            for (size_t j = 0; j < m; ++j)
                if (Read[j] >> 8 == Pal[i].r && Read[m + j] >> 8 == Pal[i].g && Read[2 * m + j] >> 8 == Pal[i].b) {
                    Map[i] = Read[j];
                    Map[n + i] = Read[m + j];
                    Map[2 * n + i] = Read[2 * m + j];
                    break;
                }
        Tags.Shorts(320, Map);
    }
    if (Progress.Aborted())
        return Result;

    if (InsertPage) {
        const uint32_t Dir = Tags.WriteDirectory(OldNext);
        if (Progress.Aborted())
            return Result;
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(Dir >> (8 * i));
        S.SetPosition(PointerAt);
        S.Write(b, 4);
    } else {
        const uint32_t Dir = Tags.WriteDirectory(0);
        if (Progress.Aborted())
            return Result;
        const int64_t End = S.GetPosition();
        uint8_t h[8] = {'I', 'I', 42, 0};
        for (int i = 0; i < 4; ++i)
            h[4 + i] = uint8_t(Dir >> (8 * i));
        S.SetPosition(Base);
        S.Write(h, 8);
        S.SetPosition(End);
    }
    S.Seek(0, TSeekOrigin::soEnd);
    return Result;
}
