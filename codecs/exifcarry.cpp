// EXIF blocks carried over from their source with the changed fields rewritten.
#include "codecs/exifcarry.h"

#include "codecs/byteorder.h"
#include "codecs/jpegcodec.h"
#include "codecs/tiffexiftags.h"
#include "platform/classes/Streams.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using F = TIOExifFields;

int TypeBytes(int Type)
{
    static const int Sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return Type >= 1 && Type <= 12 ? Sizes[Type] : 0;
}

// Numbers in the block's byte order.
using TOrder = TByteOrder;

// One directory entry: carried (its value field as the source holds it,
// pointing into the carried bytes when the value does not fit) or new (its
// value in the block's byte order).
struct TEntry {
    uint16_t Tag = 0, Type = 0;
    uint32_t Count = 0;
    uint8_t Field[4] = {};
    bool Carried = false;
    std::vector<uint8_t> Data;
};

class TDir {
public:
    explicit TDir(const TOrder &O) : FO(O) {}
    std::vector<TEntry> Entries;

    TEntry *Find(uint16_t Tag)
    {
        for (TEntry &E : Entries)
            if (E.Tag == Tag)
                return &E;
        return nullptr;
    }
    void Remove(uint16_t Tag)
    {
        Entries.erase(std::remove_if(Entries.begin(), Entries.end(), [Tag](const TEntry &E) { return E.Tag == Tag; }),
                      Entries.end());
    }
    void Set(uint16_t Tag, uint16_t Type, uint32_t Count, std::vector<uint8_t> Data)
    {
        Remove(Tag);
        TEntry E;
        E.Tag = Tag;
        E.Type = Type;
        E.Count = Count;
        E.Data = std::move(Data);
        Entries.push_back(std::move(E));
    }
    // ASCII with its terminating zero; an empty text removes the tag.
    void Ascii(uint16_t Tag, const AnsiString &s)
    {
        if (s.empty())
            return Remove(Tag);
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        const uint32_t Count = uint32_t(b.size());
        Set(Tag, 2, Count, std::move(b));
    }
    void Bytes(uint16_t Tag, uint16_t Type, const std::vector<uint8_t> &b)
    {
        if (b.empty())
            return Remove(Tag);
        Set(Tag, Type, uint32_t(b.size()), b);
    }
    // SHORT, or LONG when the source stored the tag so or the value needs it.
    void Int(uint16_t Tag, int64_t v)
    {
        const TEntry *Old = Find(Tag);
        std::vector<uint8_t> b;
        if ((Old && Old->Type == 4) || v < 0 || v > 0xFFFF) {
            FO.Put32(b, uint32_t(v));
            Set(Tag, 4, 1, std::move(b));
        } else {
            FO.Put16(b, uint32_t(v));
            Set(Tag, 3, 1, std::move(b));
        }
    }
    void Shorts(uint16_t Tag, const std::vector<uint32_t> &v)
    {
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            FO.Put16(b, x);
        Set(Tag, 3, uint32_t(v.size()), std::move(b));
    }
    void Long(uint16_t Tag, uint32_t v)
    {
        std::vector<uint8_t> b;
        FO.Put32(b, v);
        Set(Tag, 4, 1, std::move(b));
    }
    template <class It> void Rationals(uint16_t Tag, bool Signed, It First, It Last)
    {
        std::vector<uint8_t> b;
        uint32_t n = 0;
        for (It i = First; i != Last; ++i, ++n) {
            const tiffexif::TRationalValue r = tiffexif::RationalOf(*i);
            FO.Put32(b, uint32_t(r.Num));
            FO.Put32(b, uint32_t(r.Den));
        }
        Set(Tag, Signed ? 10 : 5, n, std::move(b));
    }
    void Rational(uint16_t Tag, double v, bool Signed = false) { Rationals(Tag, Signed, &v, &v + 1); }

private:
    const TOrder &FO;
};

// The source stream: directories read with bounds, and the end of the bytes
// that carried entries point into.
class TSource {
public:
    TSource(const std::vector<uint8_t> &B, const TOrder &O) : FB(B), FO(O) {}
    uint32_t End = 8;

    // Reads the directory at At. Entries of an unknown type or whose value
    // lies outside the stream are left out. False when the directory does not fit.
    bool Read(uint32_t At, TDir &Dir, uint32_t *Next = nullptr)
    {
        if (At < 8 || int64_t(At) + 2 > int64_t(FB.size()))
            return false;
        const uint32_t n = FO.U16(&FB[At]);
        const int64_t EntriesEnd = int64_t(At) + 2 + 12 * int64_t(n);
        if (n == 0 || EntriesEnd > int64_t(FB.size()))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *p = &FB[At + 2 + 12 * i];
            TEntry E;
            E.Tag = FO.U16(p);
            E.Type = FO.U16(p + 2);
            E.Count = FO.U32(p + 4);
            std::memcpy(E.Field, p + 8, 4);
            E.Carried = true;
            const int64_t Size = int64_t(TypeBytes(E.Type)) * E.Count;
            if (Size == 0)
                continue;
            if (Size > 4) {
                const int64_t Off = FO.U32(p + 8);
                if (Off < 8 || Off + Size > int64_t(FB.size()))
                    continue;
                End = std::max(End, uint32_t(Off + Size));
            }
            Dir.Entries.push_back(E);
        }
        if (Next)
            *Next = EntriesEnd + 4 <= int64_t(FB.size()) ? FO.U32(&FB[size_t(EntriesEnd)]) : 0;
        return true;
    }
    // Keeps the directory at At (a pointer the carried entries hold) and its values.
    bool Keep(uint32_t At)
    {
        TDir Dir(FO);
        if (!Read(At, Dir))
            return false;
        const int64_t DirEnd = int64_t(At) + 2 + 12 * int64_t(FO.U16(&FB[At])) + 4;
        End = std::max(End, uint32_t(std::min<int64_t>(DirEnd, int64_t(FB.size()))));
        return true;
    }

private:
    const std::vector<uint8_t> &FB;
    const TOrder &FO;
};

// Writes the directory at the next even position with its new values after
// it; returns its offset.
uint32_t WriteDir(std::vector<uint8_t> &Out, const TOrder &O, TDir &Dir, uint32_t Next)
{
    if (Out.size() & 1)
        Out.push_back(0);
    std::stable_sort(Dir.Entries.begin(), Dir.Entries.end(),
                     [](const TEntry &a, const TEntry &b) { return a.Tag < b.Tag; });
    const uint32_t At = uint32_t(Out.size());
    std::vector<uint8_t> Head, Data;
    O.Put16(Head, uint32_t(Dir.Entries.size()));
    uint32_t DataAt = At + 2 + 12 * uint32_t(Dir.Entries.size()) + 4;
    for (const TEntry &E : Dir.Entries) {
        O.Put16(Head, E.Tag);
        O.Put16(Head, E.Type);
        O.Put32(Head, E.Count);
        if (E.Carried) {
            Head.insert(Head.end(), E.Field, E.Field + 4);
        } else if (E.Data.size() <= 4) {
            Head.insert(Head.end(), E.Data.begin(), E.Data.end());
            Head.insert(Head.end(), 4 - E.Data.size(), 0);
        } else {
            if (Data.size() & 1)
                Data.push_back(0);
            O.Put32(Head, DataAt + uint32_t(Data.size()));
            Data.insert(Data.end(), E.Data.begin(), E.Data.end());
        }
    }
    O.Put32(Head, Next);
    Out.insert(Out.end(), Head.begin(), Head.end());
    Out.insert(Out.end(), Data.begin(), Data.end());
    return At;
}

std::vector<uint8_t> Utf16Bytes(const QString &s)
{
    std::vector<uint8_t> b;
    if (s.isEmpty())
        return b;
    for (QChar c : s) {
        b.push_back(uint8_t(c.unicode()));
        b.push_back(uint8_t(c.unicode() >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Four version characters ("0230") as stored.
std::vector<uint8_t> VersionBytes(const AnsiString &s)
{
    if (s.empty())
        return {};
    std::vector<uint8_t> b(s.begin(), s.begin() + long(std::min<size_t>(s.size(), 4)));
    b.resize(4, '0');
    return b;
}

template <class T> bool Changed(const TIOParamsVals &P, const TIOParamsVals &S, T F::*Field)
{
    return P.*Field != S.*Field;
}

template <size_t N> bool AllZero(const std::array<double, N> &a)
{
    return std::all_of(a.begin(), a.end(), [](double x) { return x == 0; });
}

void EditMain(TDir &D, const TIOParamsVals &P, const TIOParamsVals &S)
{
    static constexpr tiffexif::TText Texts[] = {
        {270, &F::ExifImageDescription}, {271, &F::ExifMake},     {272, &F::ExifModel},
        {305, &F::ExifSoftware},         {306, &F::ExifDateTime}, {315, &F::ExifArtist},
        {33432, &F::ExifCopyright},
    };
    for (const tiffexif::TText &t : Texts)
        if (Changed(P, S, t.Field))
            D.Ascii(t.Tag, P.*t.Field);
    // The orientation is the save's: always stated, whatever the source's
    // directory held (its fields may not have read it).
    D.Int(274, P.TiffOrientation);
    // Resolutions are read per inch.
    const bool XChanged = Changed(P, S, &F::ExifXResolution), YChanged = Changed(P, S, &F::ExifYResolution);
    if (XChanged)
        P.ExifXResolution > 0 ? D.Rational(282, P.ExifXResolution) : D.Remove(282);
    if (YChanged)
        P.ExifYResolution > 0 ? D.Rational(283, P.ExifYResolution) : D.Remove(283);
    if ((XChanged || YChanged) && S.ExifResolutionUnit == 3)
        D.Int(296, 2);
    if (P.ExifRating != S.ExifRating)
        P.ExifRating >= 0 ? D.Int(18246, P.ExifRating) : D.Remove(18246);
    static constexpr std::pair<uint16_t, QString F::*> Wide[] = {
        {40091, &F::ExifXpTitle},    {40092, &F::ExifXpComment}, {40093, &F::ExifXpAuthor},
        {40094, &F::ExifXpKeywords}, {40095, &F::ExifXpSubject},
    };
    for (const auto &[Tag, Field] : Wide)
        if (P.*Field != S.*Field)
            D.Bytes(Tag, 1, Utf16Bytes(P.*Field));
    auto Array = [&](uint16_t Tag, const auto &New, const auto &Old) {
        if (New == Old)
            return;
        if (AllZero(New))
            D.Remove(Tag);
        else
            D.Rationals(Tag, false, New.begin(), New.end());
    };
    Array(318, P.ExifWhitePoint, S.ExifWhitePoint);
    Array(319, P.ExifPrimaryChromaticities, S.ExifPrimaryChromaticities);
    Array(529, P.ExifYCbCrCoefficients, S.ExifYCbCrCoefficients);
    Array(532, P.ExifReferenceBlackWhite, S.ExifReferenceBlackWhite);
    if (Changed(P, S, &F::ExifYCbCrPositioning))
        P.ExifYCbCrPositioning > 0 ? D.Int(531, P.ExifYCbCrPositioning) : D.Remove(531);
}

void EditExif(TDir &D, const TIOParamsVals &P, const TIOParamsVals &S)
{
    using namespace tiffexif;
    for (const TRational &r : ExifRationals)
        if (Changed(P, S, r.Field))
            D.Rational(r.Tag, P.*r.Field, SignedRational(r.Tag));
    for (const TShort &s : ExifShorts) {
        if (!Changed(P, S, s.Field))
            continue;
        const int v = P.*s.Field;
        if (s.OnlyWhenSet && v == -1)
            D.Remove(s.Tag);
        else if (UndefinedByte(s.Tag))
            D.Bytes(s.Tag, 7, {uint8_t(v)});
        else
            D.Int(s.Tag, v);
    }
    if (P.GetExifISOSpeed(0) != S.GetExifISOSpeed(0) || P.GetExifISOSpeed(1) != S.GetExifISOSpeed(1)) {
        std::vector<uint32_t> Iso{uint32_t(P.GetExifISOSpeed(0))};
        if (P.GetExifISOSpeed(1) != 0)
            Iso.push_back(uint32_t(P.GetExifISOSpeed(1)));
        D.Shorts(34855, Iso);
    }
    for (const TText &t : ExifTexts)
        if (Changed(P, S, t.Field))
            D.Ascii(t.Tag, P.*t.Field);
    if (Changed(P, S, &F::ExifExifVersion))
        D.Bytes(36864, 7, VersionBytes(P.ExifExifVersion));
    if (Changed(P, S, &F::ExifFlashPixVersion))
        D.Bytes(40960, 7, VersionBytes(P.ExifFlashPixVersion));
    if (Changed(P, S, &F::ExifDigitalZoomRatio))
        P.ExifDigitalZoomRatio != -1.0 ? D.Rational(41988, P.ExifDigitalZoomRatio) : D.Remove(41988);
    const AnsiString Comment = P.ExifUserCommentCode + P.ExifUserComment;
    if (Comment != S.ExifUserCommentCode + S.ExifUserComment)
        D.Bytes(37510, 7, std::vector<uint8_t>(Comment.begin(), Comment.end()));
    // A maker note is carried as it stands; one the program emptied goes.
    if (P.ExifMakerNote.Data().empty() && !S.ExifMakerNote.Data().empty())
        D.Remove(37500);
}

void EditGps(TDir &D, const TIOParamsVals &P, const TIOParamsVals &S)
{
    using namespace tiffexif;
    if (Changed(P, S, &F::ExifGpsVersionID)) {
        std::vector<uint8_t> v;
        size_t p = 0;
        const AnsiString &s = P.ExifGpsVersionID;
        while (!s.empty() && v.size() < 4 && p <= s.size()) {
            const size_t q = std::min(s.find('.', p), s.size());
            v.push_back(uint8_t(std::atoi(s.substr(p, q - p).c_str())));
            p = q + 1;
        }
        if (!v.empty())
            v.resize(4, 0);
        D.Bytes(0, 1, v);
    }
    for (const TText &t : GpsRefs)
        if (Changed(P, S, t.Field))
            D.Ascii(t.Tag, P.*t.Field);
    for (const TText &t : GpsTexts)
        if (Changed(P, S, t.Field))
            D.Ascii(t.Tag, P.*t.Field);
    if (Changed(P, S, &F::ExifGpsAltitudeRef))
        D.Bytes(5, 1, P.ExifGpsAltitudeRef.empty() ? std::vector<uint8_t>{}
                                                   : std::vector<uint8_t>{uint8_t(std::atoi(P.ExifGpsAltitudeRef.c_str()))});
    for (const TRational &r : GpsRationals)
        if (Changed(P, S, r.Field))
            D.Rational(r.Tag, P.*r.Field);
    for (const TRational3 &r : GpsRationals3)
        if (Changed(P, S, r.Field)) {
            const std::array<double, 3> &v = P.*r.Field;
            if (AllZero(v))
                D.Remove(r.Tag);
            else
                D.Rationals(r.Tag, false, v.begin(), v.end());
        }
}

} // namespace

std::vector<uint8_t> ExifCarryStream(const TIOParamsVals &Params, const TIOParamsVals &Source)
{
    const std::vector<uint8_t> &B = Params.ExifSourceBlock;
    if (B.size() < 8 || !((B[0] == 'I' && B[1] == 'I') || (B[0] == 'M' && B[1] == 'M')))
        return {};
    TOrder O;
    O.LE = B[0] == 'I';
    TSource Src(B, O);
    TDir Main(O), Exif(O), Gps(O);
    const uint32_t MainAt = O.U32(&B[4]);
    if (!Src.Read(MainAt, Main))
        return {};
    // A pointer back to the first directory names no directory of its own.
    bool HadExif = false;
    uint32_t ExifAt = 0;
    if (const TEntry *E = Main.Find(34665); E && E->Count == 1 && (ExifAt = O.U32(E->Field)) != MainAt)
        HadExif = Src.Read(ExifAt, Exif);
    if (const TEntry *E = Main.Find(34853); E && E->Count == 1 && O.U32(E->Field) != MainAt &&
                                           O.U32(E->Field) != ExifAt)
        Src.Read(O.U32(E->Field), Gps);
    // The interoperability directory stays where it is.
    if (const TEntry *E = Exif.Find(40965); E && !(E->Count == 1 && Src.Keep(O.U32(E->Field))))
        Exif.Remove(40965);
    Main.Remove(34665);
    Main.Remove(34853);

    EditMain(Main, Params, Source);
    EditExif(Exif, Params, Source);
    EditGps(Gps, Params, Source);
    if (!HadExif) {
        // No EXIF directory is made for the picture's size alone; one made
        // for fields the program set states the version it follows.
        Exif.Remove(40962);
        Exif.Remove(40963);
        if (!Exif.Entries.empty() && !Exif.Find(36864))
            Exif.Bytes(36864, 7, VersionBytes("0230"));
    } else if (!Exif.Find(36864)) {
        // A directory of its version: one without gets the version it now follows.
        Exif.Bytes(36864, 7, VersionBytes("0230"));
    }

    std::vector<uint8_t> Out(B.begin(), B.begin() + long(Src.End));
    // The offsets of the directories that follow are 32-bit.
    if (Out.size() > 0xFFFF0000u)
        return {};
    if (!Exif.Entries.empty())
        Main.Long(34665, WriteDir(Out, O, Exif, 0));
    if (!Gps.Entries.empty())
        Main.Long(34853, WriteDir(Out, O, Gps, 0));
    O.Set32(Out, 4, WriteDir(Out, O, Main, 0));
    return Out;
}

std::vector<TExifBlockTag> ExifBlockDirectory(const std::vector<uint8_t> &B, TExifBlockDir Which)
{
    if (B.size() < 8 || !((B[0] == 'I' && B[1] == 'I') || (B[0] == 'M' && B[1] == 'M')))
        return {};
    TOrder O;
    O.LE = B[0] == 'I';
    TSource Src(B, O);
    TDir Main(O), Dir(O);
    const uint32_t MainAt = O.U32(&B[4]);
    if (!Src.Read(MainAt, Main))
        return {};
    // A pointer back to a directory already read names none of its own.
    auto Follow = [&](TDir &From, uint16_t Tag, TDir &To, std::initializer_list<uint32_t> Seen) {
        const TEntry *E = From.Find(Tag);
        if (!E || E->Count != 1)
            return uint32_t(0);
        const uint32_t At = O.U32(E->Field);
        for (uint32_t s : Seen)
            if (At == s)
                return uint32_t(0);
        return Src.Read(At, To) ? At : uint32_t(0);
    };
    if (Which == TExifBlockDir::Main) {
        Dir.Entries = Main.Entries;
    } else if (Which == TExifBlockDir::Gps) {
        if (!Follow(Main, 34853, Dir, {MainAt}))
            return {};
    } else {
        TDir Exif(O);
        const uint32_t ExifAt = Follow(Main, 34665, Exif, {MainAt});
        if (!ExifAt)
            return {};
        if (Which == TExifBlockDir::Exif)
            Dir.Entries = std::move(Exif.Entries);
        else if (!Follow(Exif, 40965, Dir, {MainAt, ExifAt}))
            return {};
    }
    std::vector<TExifBlockTag> Tags;
    // Values that share bytes are not copied past the block's own size.
    size_t Budget = B.size();
    for (const TEntry &E : Dir.Entries) {
        const int Unit = TypeBytes(E.Type);
        const size_t Size = size_t(Unit) * E.Count;
        if (Size > Budget)
            continue;
        Budget -= Size;
        TExifBlockTag T;
        T.Tag = E.Tag;
        T.Type = E.Type;
        T.Count = E.Count;
        const uint8_t *From = Size <= 4 ? E.Field : &B[O.U32(E.Field)];
        T.Data.assign(From, From + Size);
        // Numbers turn to little-endian element by element (a rational's two halves apart).
        const int Swap = (E.Type == 5 || E.Type == 10) ? 4 : Unit;
        if (!O.LE && Swap > 1)
            for (size_t i = 0; i + size_t(Swap) <= T.Data.size(); i += size_t(Swap))
                std::reverse(T.Data.begin() + long(i), T.Data.begin() + long(i) + Swap);
        Tags.push_back(std::move(T));
    }
    return Tags;
}

namespace {

// The resolution tags (282, 283, 296) of the thumbnail directory of the
// stream B, in the order O; false when B has no thumbnail directory.
bool SourceThumbnailResolution(const std::vector<uint8_t> &B, const TOrder &O, TDir &Out)
{
    if (B.size() < 8 || !((B[0] == 'I' && B[1] == 'I') || (B[0] == 'M' && B[1] == 'M')))
        return false;
    TOrder S;
    S.LE = B[0] == 'I';
    TSource Src(B, S);
    TDir Main(S), Thumb(S);
    uint32_t Next = 0;
    const uint32_t MainAt = S.U32(&B[4]);
    if (!Src.Read(MainAt, Main, &Next) || Next == 0 || Next == MainAt || !Src.Read(Next, Thumb))
        return false;
    for (const uint16_t Tag : {282, 283}) {
        const TEntry *E = Thumb.Find(Tag);
        if (!E || E->Type != 5 || E->Count < 1)
            continue;
        const uint8_t *p = &B[S.U32(E->Field)];
        std::vector<uint8_t> v;
        O.Put32(v, S.U32(p));
        O.Put32(v, S.U32(p + 4));
        Out.Set(Tag, 5, 1, std::move(v));
    }
    if (const TEntry *E = Thumb.Find(296); E && E->Type == 3 && E->Count >= 1)
        Out.Int(296, S.U16(E->Field));
    return true;
}

} // namespace

bool ExifAppendThumbnail(std::vector<uint8_t> &Tiff, const TPxBitmap &Thumbnail, const std::vector<uint8_t> &Source,
                         int DpiX, int DpiY)
{
    if (Tiff.size() < 8 || Thumbnail.IsEmpty())
        return false;
    TOrder O;
    O.LE = Tiff[0] == 'I';
    const uint32_t First = O.U32(&Tiff[4]);
    if (First < 8 || int64_t(First) + 2 > int64_t(Tiff.size()))
        return false;
    const int64_t NextAt = int64_t(First) + 2 + 12 * int64_t(O.U16(&Tiff[First]));
    if (NextAt + 4 > int64_t(Tiff.size()))
        return false;

    TMemoryStream M;
    std::atomic<bool> Abort{false};
    TCodecProgress Progress;
    Progress.Aborting = &Abort;
    TIOParamsVals J;
    J.JpegQuality = J.TiffJpegQuality;
    J.JpegColorSpace = J.TiffJpegColorSpace;
    try {
        JpegEncodeStream(M, Thumbnail, J, Progress);
    } catch (...) {
        return false;
    }
    if (Abort || M.GetSize() <= 0)
        return false;
    const auto *Jpeg = static_cast<const uint8_t *>(M.Memory());

    std::vector<uint8_t> Out = Tiff;
    TDir D(O);
    D.Int(259, 6);
    if (!SourceThumbnailResolution(Source, O, D)) {
        D.Rational(282, DpiX >= 1 ? DpiX : PxDefaultDpi);
        D.Rational(283, DpiY >= 1 ? DpiY : PxDefaultDpi);
        D.Int(296, 2);
    }
    D.Long(513, 0); // set below, once the directory's length is known
    D.Long(514, uint32_t(M.GetSize()));
    const uint32_t At = WriteDir(Out, O, D, 0);
    if (Out.size() & 1)
        Out.push_back(0);
    const uint32_t JpegAt = uint32_t(Out.size());
    Out.insert(Out.end(), Jpeg, Jpeg + M.GetSize());
    // Entry 513 follows the tags below it (259 and the resolution).
    size_t Entry513 = 0;
    for (const TEntry &E : D.Entries)
        if (E.Tag < 513)
            ++Entry513;
    O.Set32(Out, At + 2 + 12 * Entry513 + 8, JpegAt);
    O.Set32(Out, size_t(NextAt), At);
    Tiff = std::move(Out);
    return true;
}
