// TIFF directory reader, detection tests and the dispatcher routines.
#include "codecs/tiffcodec.h"

#include "codecs/byteorder.h"
#include "codecs/jpegcodec.h"
#include "codecs/pixkitio.h"
#include "codecs/pxformats.h"
#include "codecs/tiffexiftags.h"
#include "codecs/tiffpixels.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int64_t MaxTextCount = 1048576;

int TypeSize(int Type)
{
    static const int Sizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return Type >= 0 && Type <= 12 ? Sizes[Type] : 1;
}

struct TTiffEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0; // the value field as a 32-bit number of the file's order
    uint8_t Raw[4] = {}; // the value field as stored
};

// One directory being read. Every read is bounded by the stream; a read that
// gets fewer bytes than asked sets Short, which ends the image with the
// abort flag.
class TTiffDir {
public:
    TTiffDir(TStream &S, bool LittleEndian, int64_t Base) : FS(S), LE(LittleEndian), Base(Base)
    {
        Size = S.GetSize();
    }

    TStream &FS;
    bool LE;
    int64_t Base;
    int64_t Size = 0;
    bool Short = false;
    std::vector<TTiffEntry> Entries;

    uint16_t U16(const uint8_t *p) const { return LE ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]); }
    uint32_t U32(const uint8_t *p) const
    {
        return LE ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                  : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

    // Count bytes at Base + Offset.
    bool ReadAt(int64_t Offset, void *Buffer, int64_t Count)
    {
        const int64_t Pos = Base + Offset;
        if (Offset < 0 || Count < 0 || Pos > Size || Count > Size - Pos) {
            Short = true;
            return false;
        }
        FS.SetPosition(Pos);
        if (FS.Read(Buffer, Count) != Count) {
            Short = true;
            return false;
        }
        return true;
    }

    // Loads the n entries that follow the count at Offset.
    bool Load(int64_t Offset, int n)
    {
        Entries.clear();
        std::vector<uint8_t> Buf(size_t(n) * 12);
        if (!ReadAt(Offset + 2, Buf.data(), int64_t(Buf.size())))
            return false;
        Entries.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t *p = &Buf[size_t(i) * 12];
            TTiffEntry &E = Entries[size_t(i)];
            E.Tag = U16(p);
            E.Type = U16(p + 2);
            E.Count = U32(p + 4);
            E.Value = U32(p + 8);
            std::memcpy(E.Raw, p + 8, 4);
        }
        return true;
    }
    // Loads the directory at Offset (count and entries).
    bool LoadAt(int64_t Offset)
    {
        uint8_t c[2];
        if (!ReadAt(Offset, c, 2))
            return false;
        return Load(Offset, U16(c));
    }

    const TTiffEntry *Find(int Tag) const
    {
        for (const TTiffEntry &E : Entries)
            if (E.Tag == Tag)
                return &E;
        return nullptr;
    }

    static int64_t EntryInt(const TTiffEntry &E, bool LE)
    {
        switch (E.Type) {
        case 3:
        case 8:
            return LE ? (E.Raw[0] | E.Raw[1] << 8) : (E.Raw[0] << 8 | E.Raw[1]);
        case 1:
        case 6:
        case 7:
            return E.Count == 1 ? E.Raw[0] : int64_t(E.Value);
        default:
            return int64_t(E.Value);
        }
    }

    int64_t Int(int Tag, int64_t Default) const
    {
        const TTiffEntry *E = Find(Tag);
        return E ? EntryInt(*E, LE) : Default;
    }

    int64_t Element(const TTiffEntry &E, int64_t i)
    {
        if (i < 0 || i >= int64_t(E.Count))
            return 0;
        uint8_t b[4];
        if (E.Type == 4 || E.Type == 9 || E.Type == 13) {
            if (E.Count == 1)
                return E.Value;
            return ReadAt(int64_t(E.Value) + 4 * i, b, 4) ? int64_t(U32(b)) : 0;
        }
        if (E.Type == 3) {
            if (E.Count <= 2)
                return U16(E.Raw + 2 * i);
            return ReadAt(int64_t(E.Value) + 2 * i, b, 2) ? U16(b) : 0;
        }
        return 0;
    }
    int64_t Element(int Tag, int64_t i)
    {
        const TTiffEntry *E = Find(Tag);
        return E ? Element(*E, i) : 0;
    }

    double Rational(int Tag, int i = 0)
    {
        const TTiffEntry *E = Find(Tag);
        if (!E || i >= int64_t(E->Count))
            return 0;
        uint8_t b[8];
        if (!ReadAt(int64_t(E->Value) + 8 * int64_t(i), b, 8))
            return 0;
        const int32_t Num = int32_t(U32(b));
        int32_t Den = int32_t(U32(b + 4));
        if (Den == 0)
            Den = 1;
        return double(Num) / double(Den);
    }

    // Up to Max values of a RATIONAL or SRATIONAL tag as stored; none for
    // another type or a value that cannot be read.
    std::vector<TExifRational> StoredRationals(int Tag, uint32_t Max)
    {
        std::vector<TExifRational> Result;
        const TTiffEntry *E = Find(Tag);
        if (!E || (E->Type != 5 && E->Type != 10))
            return Result;
        const uint32_t n = std::min(E->Count, Max);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t b[8];
            if (!ReadAt(int64_t(E->Value) + 8 * int64_t(i), b, 8))
                return {};
            Result.push_back(TExifRational{int32_t(U32(b)), int32_t(U32(b + 4))});
        }
        return Result;
    }

    // The values of an integer array, bounded by what the stream can hold.
    std::vector<int64_t> Array(int Tag)
    {
        std::vector<int64_t> Result;
        const TTiffEntry *E = Find(Tag);
        if (!E)
            return Result;
        if (E->Count == 1) {
            Result.push_back(EntryInt(*E, LE));
            return Result;
        }
        const int sz = E->Type == 3 ? 2 : 4;
        if (E->Count > 2 || sz == 4) {
            std::vector<uint8_t> Buf;
            if (int64_t(E->Count) * sz > Size) {
                Short = true;
                return Result;
            }
            Buf.resize(size_t(E->Count) * size_t(sz));
            if (!ReadAt(E->Value, Buf.data(), int64_t(Buf.size())))
                return Result;
            Result.reserve(E->Count);
            for (uint32_t i = 0; i < E->Count; ++i)
                Result.push_back(sz == 2 ? U16(&Buf[i * 2]) : U32(&Buf[i * 4]));
            return Result;
        }
        for (uint32_t i = 0; i < E->Count; ++i)
            Result.push_back(Element(*E, i));
        return Result;
    }

    std::vector<uint8_t> Bytes(const TTiffEntry &E, int64_t Count)
    {
        std::vector<uint8_t> Result;
        if (Count <= 0)
            return Result;
        if (Count <= 4) {
            Result.assign(E.Raw, E.Raw + Count);
            return Result;
        }
        if (Count > Size) {
            Short = true;
            return Result;
        }
        Result.resize(size_t(Count));
        if (!ReadAt(E.Value, Result.data(), Count))
            Result.clear();
        return Result;
    }

    // 8-bit text; trailing zero bytes are dropped (inline ones too, so a
    // counted terminator never ends up inside the text).
    AnsiString Text(int Tag, bool InlineOnly = false)
    {
        const TTiffEntry *E = Find(Tag);
        if (!E || E->Count == 0 || E->Count >= MaxTextCount)
            return AnsiString();
        if (InlineOnly && E->Count > 4)
            return AnsiString();
        std::vector<uint8_t> b = Bytes(*E, E->Count);
        while (!b.empty() && b.back() == 0)
            b.pop_back();
        return AnsiString(b.begin(), b.end());
    }

    QString WideText(int Tag)
    {
        const TTiffEntry *E = Find(Tag);
        if (!E || E->Count < 2 || E->Count >= MaxTextCount)
            return QString();
        const std::vector<uint8_t> b = Bytes(*E, E->Count);
        QString s;
        for (size_t i = 0; i + 1 < b.size(); i += 2)
            s.append(QChar(char16_t(b[i] | b[i + 1] << 8)));
        while (!s.isEmpty() && s.back() == QChar(0))
            s.chop(1);
        return s;
    }
};

std::vector<uint8_t> BlockBytes(TTiffDir &D, int Tag, bool TypeSized)
{
    const TTiffEntry *E = D.Find(Tag);
    if (!E)
        return {};
    return D.Bytes(*E, int64_t(E->Count) * (TypeSized ? TypeSize(E->Type) : 1));
}

// How a maker note that stood at At (offsets counted from the TIFF header)
// holds when it is moved: Movable, a directory (at its start, or after a
// maker's signature: DirAt) whose longer values all lie inside the note and
// which holds no directories of its own (its offsets can be set anew);
// OwnHeader, a note with a TIFF header of its own near its start (its
// offsets count from there and hold anywhere); NoteRelative, a signature and
// a directory whose offsets count from the note's start (they hold anywhere
// too); Fixed, any other form, whose offsets hold only where it stands.
enum class TNoteForm { Movable, OwnHeader, NoteRelative, Fixed };

TNoteForm MakerNoteForm(const uint8_t *Note, size_t Size, int64_t At, const TByteOrder &O, size_t *DirAt = nullptr)
{
    if (DirAt)
        *DirAt = 0;
    for (size_t i = 0; i + 4 <= std::min<size_t>(Size, 20); i += 2)
        if (std::memcmp(Note + i, "II*\0", 4) == 0 || std::memcmp(Note + i, "MM\0*", 4) == 0)
            return TNoteForm::OwnHeader;
    if (Size < 2)
        return TNoteForm::Fixed;
    // A directory of n entries of known types inside [From, Size).
    const auto Directory = [&](size_t From, const TByteOrder &B) {
        if (From + 2 > Size)
            return false;
        const size_t n = B.U16(Note + From);
        if (n == 0 || n > 512 || From + 2 + 12 * n > Size)
            return false;
        for (size_t i = 0; i < n; ++i) {
            const uint16_t Type = B.U16(Note + From + 2 + 12 * i + 2);
            if (Type < 1 || Type > 13)
                return false;
        }
        return true;
    };
    // Whether the longer values of the directory at From all lie in the note
    // when their offsets count from Origin (the note's place in the stream it
    // counts in), with no directory of its own.
    const auto Inside = [&](size_t From, const TByteOrder &B, int64_t Origin) {
        const size_t n = B.U16(Note + From);
        const int64_t End = Origin + int64_t(Size);
        const int64_t Past = Origin + int64_t(From) + 2 + 12 * int64_t(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = Note + From + 2 + 12 * i;
            const uint16_t Type = B.U16(p + 2);
            const uint32_t Count = B.U32(p + 4), Value = B.U32(p + 8);
            if (Type == 13)
                return false; // a directory of its own
            const int64_t Bytes = int64_t(TypeSize(Type)) * Count;
            if (Bytes > 4 && (int64_t(Value) < Past || int64_t(Value) + Bytes > End))
                return false; // counted otherwise, or pointing elsewhere
            // One long pointing past the entries at a directory: a sub-directory.
            if (Type == 4 && Count == 1 && int64_t(Value) >= Past + 4 && int64_t(Value) < End && !(Value & 1) &&
                Directory(size_t(int64_t(Value) - Origin), B))
                return false;
        }
        return true;
    };
    if (Directory(0, O))
        return Inside(0, O, At) ? TNoteForm::Movable : TNoteForm::Fixed;
    // A maker's signature (four letters at least) before the directory.
    for (size_t i = 0; i < 4; ++i)
        if (!std::isalpha(Note[std::min(i, Size - 1)]))
            return TNoteForm::Fixed;
    const TByteOrder Other{!O.LE};
    for (size_t From = 6; From <= 20 && From + 2 <= Size; From += 2)
        for (const TByteOrder &B : {O, Other}) {
            if (!Directory(From, B))
                continue;
            const bool FromNote = Inside(From, B, 0);
            const bool FromFile = B.LE == O.LE && Inside(From, B, At);
            if (!FromNote && !FromFile)
                continue;
            if (FromNote && FromFile)
                return TNoteForm::Fixed; // no telling which
            if (DirAt)
                *DirAt = From;
            return FromNote ? TNoteForm::NoteRelative : TNoteForm::Movable;
        }
    return TNoteForm::Fixed;
}

// The maker note kept as a small little-endian directory: entry count,
// entries, then the data of the entries larger than 4 bytes. Values turn to
// little-endian element by element, so the writer can place the data
// anywhere and point to it anew.
void LoadMakerNote(TTiffDir &D, TPxTagsHandler &Note)
{
    Note.Clear();
    const TTiffEntry *E = D.Find(37500);
    if (!E || int32_t(E->Value) < 0 || D.Base + int64_t(E->Value) >= D.Size)
        return;
    const int64_t Count = std::min<int64_t>(E->Count, D.Size - D.Base - E->Value);
    std::vector<uint8_t> b(size_t(std::max<int64_t>(Count, 0)));
    if (b.size() < 2 || !D.ReadAt(E->Value, b.data(), int64_t(b.size())))
        return;
    // A note whose offsets hold anywhere goes as it is; rebuilt, a note keeps
    // its values only when they are its own and nothing stands before them.
    size_t DirAt = 0;
    const TNoteForm Form = MakerNoteForm(b.data(), b.size(), int64_t(E->Value), TByteOrder{D.LE}, &DirAt);
    if (Form == TNoteForm::OwnHeader || Form == TNoteForm::NoteRelative) {
        Note.SetVerbatim(b.data(), int64_t(b.size()));
        return;
    }
    if (Form != TNoteForm::Movable)
        return;
    // The signature before the directory stays as it was.
    const std::vector<uint8_t> Header(b.begin(), b.begin() + long(DirAt));
    b.erase(b.begin(), b.begin() + long(DirAt));
    const int n = D.U16(b.data());
    if (n > 256 || int64_t(b.size()) < 2 + 12 * int64_t(n))
        return;
    std::vector<uint8_t> Out(2 + 12 * size_t(n));
    int Kept = 0;
    int64_t Budget = int64_t(4) << 20; // bytes of values a note may hold
    const auto ToLE = [&D](uint8_t *v, size_t Size, uint16_t Type) {
        const size_t Unit = Type == 5 || Type == 10 ? 4 : size_t(TypeSize(Type));
        if (!D.LE && Unit > 1)
            for (size_t k = 0; k + Unit <= Size; k += Unit)
                std::reverse(v + k, v + k + Unit);
    };
    for (int i = 0; i < n; ++i) {
        const uint8_t *p = &b[2 + 12 * size_t(i)];
        const uint16_t Tag = D.U16(p), Type = D.U16(p + 2);
        const uint32_t Cnt = D.U32(p + 4);
        uint32_t Val = D.U32(p + 8);
        if (Type > 12)
            return;
        const int64_t DataSize = int64_t(TypeSize(Type)) * Cnt;
        if (!(DataSize <= 4 || (int64_t(Val) + DataSize <= D.Size && int32_t(Val) > 0 && DataSize <= Budget)) ||
            int64_t(Cnt) >= D.Size)
            continue;
        uint8_t Inline[4] = {p[8], p[9], p[10], p[11]};
        if (DataSize <= 4)
            ToLE(Inline, size_t(DataSize), Type);
        if (DataSize > 4) {
            std::vector<uint8_t> Data(static_cast<size_t>(DataSize));
            if (!D.ReadAt(Val, Data.data(), DataSize))
                continue;
            ToLE(Data.data(), Data.size(), Type);
            Budget -= DataSize;
            Val = uint32_t(Out.size());
            Out.insert(Out.end(), Data.begin(), Data.end());
        }
        uint8_t *q = &Out[2 + 12 * size_t(Kept)];
        const uint32_t Vals[3] = {Tag, Type, Cnt};
        q[0] = uint8_t(Vals[0]);
        q[1] = uint8_t(Vals[0] >> 8);
        q[2] = uint8_t(Vals[1]);
        q[3] = uint8_t(Vals[1] >> 8);
        for (int k = 0; k < 4; ++k) {
            q[4 + k] = uint8_t(Cnt >> (8 * k));
            q[8 + k] = DataSize <= 4 ? Inline[k] : uint8_t(Val >> (8 * k));
        }
        ++Kept;
    }
    // Entries not kept leave a gap: move the data area down.
    const size_t Gap = 12 * size_t(n - Kept);
    if (Gap) {
        Out.erase(Out.begin() + long(2 + 12 * size_t(Kept)), Out.begin() + long(2 + 12 * size_t(n)));
        for (int i = 0; i < Kept; ++i) {
            uint8_t *q = &Out[2 + 12 * size_t(i)];
            const uint16_t Type = uint16_t(q[2] | q[3] << 8);
            const uint32_t Cnt = uint32_t(q[4] | q[5] << 8 | q[6] << 16 | uint32_t(q[7]) << 24);
            if (int64_t(TypeSize(Type)) * Cnt > 4) {
                uint32_t v = uint32_t(q[8] | q[9] << 8 | q[10] << 16 | uint32_t(q[11]) << 24) - uint32_t(Gap);
                for (int k = 0; k < 4; ++k)
                    q[8 + k] = uint8_t(v >> (8 * k));
            }
        }
    }
    Out[0] = uint8_t(Kept);
    Out[1] = uint8_t(Kept >> 8);
    Note.SetData(Out.data(), int64_t(Out.size()));
    Note.SetHeader(Header);
}

// Lists the tags of D in Held (kept sorted), all of them or those in Only.
void NoteHeldTags(const TTiffDir &D, std::vector<uint16_t> &Held, std::initializer_list<uint16_t> Only = {})
{
    for (const TTiffEntry &E : D.Entries)
        if (Only.size() == 0 || std::find(Only.begin(), Only.end(), E.Tag) != Only.end())
            Held.push_back(E.Tag);
    std::sort(Held.begin(), Held.end());
    Held.erase(std::unique(Held.begin(), Held.end()), Held.end());
}

// Keeps the stored fractions of a rational tag of D (Count values at most).
void NoteHeldRationals(TTiffDir &D, TIOParamsVals &P, int Tag, bool Gps, uint32_t Count)
{
    std::vector<TExifRational> v = D.StoredRationals(Tag, Count);
    if (v.empty())
        return;
    for (TExifHeldRationals &H : P.ExifRationalsHeld)
        if (H.Tag == Tag && H.Gps == Gps) {
            H.Values = std::move(v);
            return;
        }
    P.ExifRationalsHeld.push_back(TExifHeldRationals{uint16_t(Tag), Gps, std::move(v)});
}

void ReadExifDir(TTiffDir &X, TIOParamsVals &P)
{
    using namespace tiffexif;
    NoteHeldTags(X, P.ExifTagsHeld);
    for (const TRational &r : ExifRationals) {
        P.*r.Field = X.Rational(r.Tag);
        NoteHeldRationals(X, P, r.Tag, false, 1);
    }
    NoteHeldRationals(X, P, 41988, false, 1);
    for (const TShort &s : ExifShorts)
        P.*s.Field = int(X.Int(s.Tag, 0));
    for (const TText &t : ExifTexts)
        P.*t.Field = X.Text(t.Tag);
    P.ExifDigitalZoomRatio = X.Rational(41988);
    P.SetExifISOSpeed(0, int(X.Element(34855, 0)));
    P.SetExifISOSpeed(1, int(X.Element(34855, 1)));
    const TTiffEntry *Iso = X.Find(34855);
    P.ExifISOSpeedCount = Iso ? int(std::min<uint32_t>(Iso->Count, 2)) : 0;
    P.ExifExifVersion = X.Text(36864, true);
    P.ExifFlashPixVersion = X.Text(40960, true);
    const AnsiString Comment = X.Text(37510);
    P.ExifUserCommentCode = Comment.substr(0, 8);
    P.ExifUserComment = Comment.size() > 8 ? Comment.substr(8) : AnsiString();
    LoadMakerNote(X, P.ExifMakerNote);
}

void ReadGpsDir(TTiffDir &G, TIOParamsVals &P)
{
    using namespace tiffexif;
    NoteHeldTags(G, P.ExifGpsTagsHeld);
    P.ExifGpsVersionID.clear();
    if (const TTiffEntry *E = G.Find(0)) {
        const std::vector<uint8_t> v = G.Bytes(*E, std::min<int64_t>(E->Count, 4));
        for (size_t i = 0; i < v.size(); ++i)
            P.ExifGpsVersionID += (i ? "." : "") + std::to_string(v[i]);
    }
    for (const TText &t : GpsRefs)
        P.*t.Field = G.Text(t.Tag, true);
    for (const TText &t : GpsTexts)
        P.*t.Field = G.Text(t.Tag);
    P.ExifGpsAltitudeRef = G.Find(5) ? std::to_string(G.Int(5, 0)) : AnsiString();
    for (const TRational &r : GpsRationals) {
        P.*r.Field = G.Rational(r.Tag);
        NoteHeldRationals(G, P, r.Tag, true, 1);
    }
    for (const TRational3 &r : GpsRationals3) {
        for (int i = 0; i < 3; ++i)
            (P.*r.Field)[size_t(i)] = G.Rational(r.Tag, i);
        NoteHeldRationals(G, P, r.Tag, true, 3);
    }
}

// ---- The EXIF metadata of a TIFF as an EXIF block's TIFF stream ----

// A movable maker note (MakerNoteForm) with the offsets of its longer values
// moved by Delta, the distance it moved, so the note holds where it now stands.
void MoveMakerNoteOffsets(std::vector<uint8_t> &Note, size_t DirAt, int64_t Delta, const TByteOrder &O)
{
    const size_t n = O.U16(Note.data() + DirAt);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *p = &Note[DirAt + 2 + 12 * i];
        if (int64_t(TypeSize(O.U16(p + 2))) * O.U32(p + 4) > 4)
            O.Set32(Note, DirAt + 2 + 12 * i + 8, uint32_t(int64_t(O.U32(p + 8)) + Delta));
    }
}

// Builds a small TIFF stream in the file's byte order from directories of
// the file: each directory's entries with their values copied after it.
class TExifStreamBuilder {
public:
    TExifStreamBuilder(bool LittleEndian, int64_t FileSize) : Order{LittleEndian}
    {
        Budget = std::min(Budget, FileSize);
        Out = {uint8_t(LittleEndian ? 'I' : 'M'), uint8_t(LittleEndian ? 'I' : 'M')};
        Put16(Out, 42);
        Put32(Out, 0);
    }
    std::vector<uint8_t> Out;

    // Writes the entries of D whose tag Keep accepts, and the pointers;
    // returns the directory's offset.
    template <class TKeep>
    uint32_t Directory(TTiffDir &D, TKeep Keep, const std::vector<std::pair<uint16_t, uint32_t>> &Pointers)
    {
        struct TItem {
            uint16_t Tag, Type;
            uint32_t Count;
            uint8_t Field[4];
            std::vector<uint8_t> Data;
            int64_t From = 0; // where the value stood in the file
            bool MoveNote = false; // a maker note whose offsets follow it
            size_t NoteDirAt = 0;  // where its directory starts
        };
        std::vector<TItem> Items;
        for (const TTiffEntry &E : D.Entries) {
            if (!Keep(E.Tag) || E.Type < 1 || E.Type > 12 ||
                std::any_of(Pointers.begin(), Pointers.end(), [&E](const auto &p) { return p.first == E.Tag; }))
                continue;
            const int64_t Size = int64_t(TypeSize(E.Type)) * E.Count;
            TItem It{E.Tag, E.Type, E.Count, {}, {}};
            std::memcpy(It.Field, E.Raw, 4);
            if (Size == 0)
                continue;
            if (Size > 4) {
                // Only what the file holds, and no more than it holds in all: a
                // value that does not fit is left out.
                if (Size > Budget || D.Base + int64_t(E.Value) + Size > D.Size)
                    continue;
                Budget -= Size;
                It.From = int64_t(E.Value);
                It.Data.resize(size_t(Size));
                if (!D.ReadAt(E.Value, It.Data.data(), Size))
                    continue;
                // A maker note goes with its offsets valid or not at all.
                if (E.Tag == 37500) {
                    const TNoteForm Form =
                        MakerNoteForm(It.Data.data(), It.Data.size(), It.From, Order, &It.NoteDirAt);
                    if (Form == TNoteForm::Fixed)
                        continue;
                    It.MoveNote = Form == TNoteForm::Movable;
                }
            }
            Items.push_back(std::move(It));
        }
        for (const auto &[Tag, At] : Pointers) {
            TItem It{Tag, 4, 1, {}, {}};
            std::vector<uint8_t> v;
            Put32(v, At);
            std::memcpy(It.Field, v.data(), 4);
            Items.push_back(std::move(It));
        }
        std::stable_sort(Items.begin(), Items.end(), [](const TItem &a, const TItem &b) { return a.Tag < b.Tag; });
        if (Out.size() & 1)
            Out.push_back(0);
        const uint32_t At = uint32_t(Out.size());
        std::vector<uint8_t> Data;
        const uint32_t DataAt = At + 2 + 12 * uint32_t(Items.size()) + 4;
        Put16(Out, uint32_t(Items.size()));
        for (TItem &It : Items) {
            Put16(Out, It.Tag);
            Put16(Out, It.Type);
            Put32(Out, It.Count);
            if (It.Data.empty()) {
                Out.insert(Out.end(), It.Field, It.Field + 4);
            } else {
                if (Data.size() & 1)
                    Data.push_back(0);
                const uint32_t To = DataAt + uint32_t(Data.size());
                if (It.MoveNote && int64_t(To) != It.From)
                    MoveMakerNoteOffsets(It.Data, It.NoteDirAt, int64_t(To) - It.From, Order);
                Put32(Out, To);
                Data.insert(Data.end(), It.Data.begin(), It.Data.end());
            }
        }
        Put32(Out, 0);
        Out.insert(Out.end(), Data.begin(), Data.end());
        return At;
    }
    void SetFirst(uint32_t At)
    {
        std::vector<uint8_t> v;
        Put32(v, At);
        std::memcpy(&Out[4], v.data(), 4);
    }

private:
    TByteOrder Order;
    int64_t Budget = int64_t(1) << 24; // bytes of values left to copy
    void Put16(std::vector<uint8_t> &b, uint32_t v) const { Order.Put16(b, v); }
    void Put32(std::vector<uint8_t> &b, uint32_t v) const { Order.Put32(b, v); }
};

// The photo's tags of the main directory D with its EXIF directory X (if
// any), GPS directory G (if any) and the interoperability directory X points
// to, as the TIFF stream of an EXIF block, so that a save carries tags no
// field describes (a lens model, the host computer) as a JPEG's block would
// be carried.
std::vector<uint8_t> ExifStreamOf(TTiffDir &D, TTiffDir *X, TTiffDir *G)
{
    TExifStreamBuilder B(D.LE, D.Size - D.Base);
    const auto All = [](uint16_t) { return true; };
    std::vector<std::pair<uint16_t, uint32_t>> MainPointers;
    if (X) {
        std::vector<std::pair<uint16_t, uint32_t>> ExifPointers;
        if (const int64_t InteropAt = X->Int(40965, 0); InteropAt > 0) {
            TTiffDir I(X->FS, X->LE, X->Base);
            if (I.LoadAt(InteropAt) && !I.Entries.empty())
                ExifPointers.emplace_back(40965, B.Directory(I, All, {}));
        }
        MainPointers.emplace_back(34665, B.Directory(*X, All, ExifPointers));
    }
    if (G && !G->Entries.empty())
        MainPointers.emplace_back(34853, B.Directory(*G, All, {}));
    const auto Photo = [](uint16_t Tag) {
        return tiffexif::ExifMainTag(Tag);
    };
    B.SetFirst(B.Directory(D, Photo, MainPointers));
    return B.Out;
}

// The main directory says who made the photo or what it shows (a maker, an
// author, a description, the host computer): tags an EXIF block carries,
// whether or not the file has an EXIF directory. The software alone is not
// such a tag: a save names itself there.
bool HoldsPhotoTags(const TTiffDir &D)
{
    return std::any_of(D.Entries.begin(), D.Entries.end(), [](const TTiffEntry &E) {
        return tiffexif::ExifMainTag(E.Tag) && !tiffexif::PixelMainTag(E.Tag);
    });
}

bool ReadHeader(TStream &S, int64_t Base, bool &LE, int64_t &First)
{
    uint8_t h[8];
    S.SetPosition(Base);
    if (S.Read(h, 8) != 8)
        return false;
    if (h[0] == 'I' && h[1] == 'I')
        LE = true;
    else if (h[0] == 'M' && h[1] == 'M')
        LE = false;
    else
        return false;
    First = LE ? int64_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24)
               : int64_t(uint32_t(h[4]) << 24 | h[5] << 16 | h[6] << 8 | h[7]);
    return true;
}

// Walks the chain from First; loads directory Wanted into D. Returns the
// number of directories counted. A directory met a second time ends the walk.
// A directory that the file ends before or inside (a file cut in a later
// page) is counted and sets Cut.
int WalkChain(TTiffDir &D, int64_t First, int Wanted, bool &Loaded, bool &Cut)
{
    Loaded = false;
    Cut = false;
    std::set<int64_t> Seen;
    int64_t o = First;
    int Index = 0;
    while (o != 0 && Seen.insert(o).second) {
        TTiffDir Probe(D.FS, D.LE, D.Base);
        uint8_t c[2];
        if (!Probe.ReadAt(o, c, 2)) {
            Cut = true;
            ++Index;
            break;
        }
        const int n = Probe.U16(c);
        if (n == 0)
            break;
        if (Index == Wanted) {
            if (!D.Load(o, n))
                break;
            Loaded = true;
        }
        const int64_t NextAt = o + 2 + 12 * int64_t(n);
        uint8_t b[4];
        if (D.Base + NextAt + 4 > D.Size || !Probe.ReadAt(NextAt, b, 4)) {
            Cut = true;
            ++Index;
            break;
        }
        int64_t Next = int32_t(Probe.U32(b));
        if (Next == o || Next < 0 || Next < 8)
            Next = 0;
        ++Index;
        o = Next;
    }
    return Index;
}

void FillParams(TTiffDir &D, TTIFFVars &V, TIOParamsVals &P)
{
    P.SamplesPerPixel = V.SamplesPerPixel;
    P.BitsPerSample = V.BitsPerSample;
    P.Width = P.OriginalWidth = V.ImageWidth;
    P.Height = P.OriginalHeight = V.ImageHeight;
    P.TiffByteOrder = D.LE;
    switch (V.Photometric) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6:
        P.TiffPhotometInterpret = uint8_t(V.Photometric);
        break;
    case 8:
        P.TiffPhotometInterpret = 7;
        break;
    default:
        break;
    }
    P.TiffPlanarConf = V.PlanarConfig;
    P.TiffTiled = V.TileWidth > 0;
    P.SetOrientation(V.Orientation);
    switch (V.Compression) {
    case 1: P.TiffCompression = 0; break;
    case 2: P.TiffCompression = 1; break;
    case 3: P.TiffCompression = (V.T4Options & 1) ? 3 : 2; break;
    case 4: P.TiffCompression = 4; break;
    case 5: P.TiffCompression = 5; break;
    case 6: P.TiffCompression = 6; break;
    case 7: P.TiffCompression = 7; break;
    case 8: P.TiffCompression = 10; break;
    case 32773: P.TiffCompression = 8; break;
    case 32946: P.TiffCompression = 9; break;
    default: P.TiffCompression = 11; break;
    }
    P.ExifResolutionUnit = V.ResolutionUnit;
    P.TiffFillOrder = V.FillOrder;
    P.TiffDocumentName = V.DocumentName;
    P.TiffImageDescription = V.ImageDescription;
    // A TIFF's main directory is its EXIF main directory too: tag 270 is one
    // value, which a save with EXIF writes from the EXIF field.
    if (P.ExifHasData)
        P.ExifImageDescription = V.ImageDescription;
    P.TiffPageName = V.PageName;
    P.TiffPageNumber = V.PageNumber[0];
    P.TiffPageCount = V.PageNumber[1];
    P.ExifSoftware = V.Software;
    P.ExifArtist = V.Artist;
    P.ExifMake = D.Text(271);
    P.ExifModel = D.Text(272);
    P.ExifDateTime = D.Text(306);
    P.ExifCopyright = D.Text(33432);
    P.ExifRating = int(D.Int(18246, -1));
    P.ExifXpTitle = D.WideText(40091);
    P.ExifXpComment = D.WideText(40092);
    P.ExifXpAuthor = D.WideText(40093);
    P.ExifXpKeywords = D.WideText(40094);
    P.ExifXpSubject = D.WideText(40095);
    for (int i = 0; i < 2; ++i)
        P.ExifWhitePoint[size_t(i)] = D.Rational(318, i);
    for (int i = 0; i < 6; ++i) {
        P.ExifPrimaryChromaticities[size_t(i)] = D.Rational(319, i);
        P.ExifReferenceBlackWhite[size_t(i)] = D.Rational(532, i);
    }
    for (int i = 0; i < 3; ++i)
        P.ExifYCbCrCoefficients[size_t(i)] = D.Rational(529, i);
    P.ExifYCbCrPositioning = int(D.Int(531, 0));
    NoteHeldTags(D, P.ExifTagsHeld, {318, 319, 529, 531, 532});
    NoteHeldRationals(D, P, 318, false, 2);
    NoteHeldRationals(D, P, 319, false, 6);
    NoteHeldRationals(D, P, 529, false, 3);
    NoteHeldRationals(D, P, 532, false, 6);
    P.ColorMap = V.ColorMap;
    P.TiffColorMap16 = V.ColorMap16;

    // A page shown as its orientation says states its size and resolutions
    // as shown: a quarter turned one crosswise.
    double XRes = V.XResolution, YRes = V.YResolution;
    if (P.TiffAutoOrient && V.Orientation >= 5 && V.Orientation <= 8) {
        std::swap(P.Width, P.Height);
        std::swap(P.OriginalWidth, P.OriginalHeight);
        std::swap(XRes, YRes);
    }
    const double f = V.ResolutionUnit == 3 ? 2.54 : 1.0;
    int Dx = int(std::lround(XRes * f)), Dy = int(std::lround(YRes * f));
    P.SetFileDpi(Dx, Dy);
    P.ExifXResolution = XRes * f;
    P.ExifYResolution = YRes * f;
    P.TiffXPos = int(std::trunc(V.XPosition * f));
    P.TiffYPos = int(std::trunc(V.YPosition * f));
}

// Reads the tags of D into V. False when the bits per sample disagree.
bool ReadTags(TTiffDir &D, TTIFFVars &V, const TIOParamsVals &P)
{
    V.LittleEndian = D.LE;
    V.ImageWidth = int(D.Int(256, 0));
    V.ImageHeight = int(D.Int(257, 0));
    V.TileWidth = int(D.Int(322, -1));
    V.TileLength = int(D.Int(323, -1));
    if (P.TiffTileIndex != -1) {
        V.ImageWidth = V.TileWidth;
        V.ImageHeight = V.TileLength;
    }
    V.SamplesPerPixel = int(D.Int(277, 1));
    V.RowsPerStrip = int(D.Int(278, V.ImageHeight));
    if (V.RowsPerStrip == -1 || uint32_t(V.RowsPerStrip) == 0xFFFFFFFFu)
        V.RowsPerStrip = V.ImageHeight;
    V.Photometric = uint16_t(D.Int(262, 2));
    V.PlanarConfig = uint16_t(D.Int(284, 1));
    V.Orientation = int(D.Int(274, 1));
    V.Compression = uint16_t(D.Int(259, 1));
    V.Predictor = int(D.Int(317, 1));
    V.ResolutionUnit = int(D.Int(296, 2));
    V.XResolution = D.Rational(282);
    V.YResolution = D.Rational(283);
    V.T4Options = int(D.Int(292, 0));
    V.T6Options = int(D.Int(293, 0));
    V.FillOrder = int(D.Int(266, 1));
    V.XPosition = D.Rational(286);
    V.YPosition = D.Rational(287);
    V.DocumentName = D.Text(269);
    V.ImageDescription = D.Text(270);
    V.PageName = D.Text(285);
    V.PageNumber[0] = int(D.Element(297, 0));
    V.PageNumber[1] = int(D.Element(297, 1));
    V.Software = D.Text(305);
    V.Artist = D.Text(315);
    V.YCbCrSubsampling[0] = int(D.Element(530, 0));
    V.YCbCrSubsampling[1] = int(D.Element(530, 1));
    for (int &s : V.YCbCrSubsampling)
        if (s == 0)
            s = 2;
    V.JpegProc = int(D.Int(512, 0));
    V.JpegIFOffset = D.Int(513, 0);
    V.JpegIFByteCount = D.Int(514, 0);
    V.ExtraSamples.clear();
    if (const TTiffEntry *E = D.Find(338)) {
        for (int64_t i = 0; i < std::min<int64_t>(E->Count, 10); ++i)
            V.ExtraSamples.push_back(int(E->Count == 1 ? TTiffDir::EntryInt(*E, D.LE) : D.Element(*E, i)));
        V.ExtraSample = V.ExtraSamples.empty() ? 0 : V.ExtraSamples[0];
    }
    V.StripOffsets = D.Array(273);
    V.StripByteCounts = D.Array(279);
    V.TileOffsets = D.Array(324);
    V.TileByteCounts = D.Array(325);
    V.JpegTables = BlockBytes(D, 347, false);

    V.BitsPerSample = 1;
    if (const TTiffEntry *E = D.Find(258)) {
        if (E->Count <= 1) {
            V.BitsPerSample = int(TTiffDir::EntryInt(*E, D.LE));
        } else {
            const std::vector<int64_t> b = D.Array(258);
            if (b.empty())
                return false;
            for (int64_t x : b)
                if (x != b[0])
                    return false;
            V.BitsPerSample = int(b[0]);
        }
    }
    V.SampleFormat = 1;
    if (D.Find(339)) {
        const std::vector<int64_t> f = D.Array(339);
        for (int64_t x : f)
            if (x == 2 || x == 3)
                V.SampleFormat = int(x); // any signed or floating-point sample decides
    }
    if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
        V.Photometric == 2)
        V.Photometric = 0;

    V.ColorMap.clear();
    V.ColorMap16.clear();
    if (const TTiffEntry *E = D.Find(320); E && V.BitsPerSample >= 1 && V.BitsPerSample <= 16) {
        const int64_t n = int64_t(1) << V.BitsPerSample;
        if (int64_t(E->Count) >= 3 * n) {
            std::vector<uint8_t> b(size_t(6 * n));
            if (D.ReadAt(E->Value, b.data(), 6 * n)) {
                int Max = 0;
                for (int64_t i = 0; i < 3 * n; ++i)
                    Max = std::max<int>(Max, D.U16(&b[size_t(2 * i)]));
                const int Shift = Max < 256 ? 0 : 8;
                V.ColorMap.resize(size_t(n));
                for (int64_t i = 0; i < n; ++i) {
                    TPxRGB &c = V.ColorMap[size_t(i)];
                    c.r = uint8_t(D.U16(&b[size_t(2 * i)]) >> Shift);
                    c.g = uint8_t(D.U16(&b[size_t(2 * (n + i))]) >> Shift);
                    c.b = uint8_t(D.U16(&b[size_t(2 * (2 * n + i))]) >> Shift);
                }
                if (Shift == 8)
                    for (int64_t i = 0; i < 3 * n; ++i)
                        V.ColorMap16.push_back(D.U16(&b[size_t(2 * i)]));
            }
        }
    }
    return true;
}

// A JPEG-compressed page's pieces (strips or tiles, contiguous 8-bit
// samples) with their places; false for any other page.
bool JpegPieces(TTiffDir &D, const TTIFFVars &V, std::vector<std::vector<uint8_t>> &Bytes,
                std::vector<TJpegPiece> &Pieces)
{
    if (V.Compression != tcJpeg || V.PlanarConfig != 1 || V.BitsPerSample != 8 || V.ImageWidth <= 0 ||
        V.ImageHeight <= 0)
        return false;
    const bool Tiled = V.TileWidth > 0 || V.TileLength > 0;
    const std::vector<int64_t> &Offsets = Tiled ? V.TileOffsets : V.StripOffsets;
    const std::vector<int64_t> &Counts = Tiled ? V.TileByteCounts : V.StripByteCounts;
    if (Offsets.empty() || Offsets.size() != Counts.size() || (Tiled && (V.TileWidth <= 0 || V.TileLength <= 0)))
        return false;
    const int64_t StepY = Tiled ? V.TileLength : std::max(1, std::min(V.RowsPerStrip, V.ImageHeight));
    const int64_t Across = Tiled ? (int64_t(V.ImageWidth) + V.TileWidth - 1) / V.TileWidth : 1;
    const int64_t Down = (int64_t(V.ImageHeight) + StepY - 1) / StepY;
    if (int64_t(Offsets.size()) < Across * Down)
        return false;
    Bytes.assign(size_t(Across * Down), {});
    Pieces.clear();
    for (int64_t i = 0; i < Across * Down; ++i) {
        const int64_t n = Counts[size_t(i)];
        if (n <= 0 || n > D.Size)
            return false;
        std::vector<uint8_t> &b = Bytes[size_t(i)];
        b.resize(size_t(n));
        if (!D.ReadAt(Offsets[size_t(i)], b.data(), n))
            return false;
        TJpegPiece P;
        P.Data = b.data();
        P.Size = n;
        P.X = int((i % Across) * (Tiled ? V.TileWidth : 0));
        P.Y = int((i / Across) * StepY);
        Pieces.push_back(P);
    }
    return true;
}

// The JPEG coding of a page: the quality its tables match, its chroma
// subsampling (the JPEG writer's values) and colour space, so that the page
// written again is coded as it was read.
void NoteJpegCoding(TTiffDir &D, const TTIFFVars &V, TIOParamsVals &P)
{
    const bool Tiled = V.TileWidth > 0 || V.TileLength > 0;
    const std::vector<int64_t> &Offsets = Tiled ? V.TileOffsets : V.StripOffsets;
    const std::vector<int64_t> &Counts = Tiled ? V.TileByteCounts : V.StripByteCounts;
    if (V.Compression != tcJpeg || Offsets.empty() || Counts.empty() || Counts[0] <= 0)
        return;
    // The header lies at the start of the first piece.
    std::vector<uint8_t> Head(size_t(std::min<int64_t>(Counts[0], 262144)));
    if (!D.ReadAt(Offsets[0], Head.data(), int64_t(Head.size()))) {
        D.Short = false; // a short piece is the pixel reader's to find
        return;
    }
    TCustomMemoryStream Stream(Head.data(), int64_t(Head.size()));
    TCustomMemoryStream Tables(V.JpegTables.data(), int64_t(V.JpegTables.size()));
    TJpegLayout L;
    if (!JpegReadLayout(Stream, V.JpegTables.empty() ? nullptr : &Tables, L))
        return;
    if (L.Quality > 0)
        P.TiffJpegQuality = L.Quality;
    if (L.Components == 3 && V.Photometric == 6)
        P.JpegChromaSubsampling = L.HSamp == 1 && L.VSamp == 1 ? 2 : L.HSamp == 2 && L.VSamp == 1 ? 0 : 1;
    P.TiffJpegColorSpace = V.Photometric == 1 ? 1 : V.Photometric == 2 ? 4 : V.Photometric == 5 ? 3 : 2;
}

void ReleaseAppliedProfile(TIOParamsVals &P)
{
    if (P.HasInputIccProfile() && P.GetInputIccProfile().HasTransform())
        P.GetInputIccProfile().FreeTransform();
}

} // namespace

void TiffDecodeImage(TPxBitmap &Bitmap, TStream &Stream, int &PageCount, bool ThumbnailMode, bool IgnoreAlpha,
                     bool BaseAtPosition, std::unique_ptr<TPxMask> &AlphaMask, bool ParamsOnly,
                     TCodecProgress &Progress, TIOParamsVals &Params)
{
    PageCount = 0;
    const int64_t Base = BaseAtPosition ? Stream.GetPosition() : 0;
    bool LE = true;
    int64_t First = 0;
    if (!ReadHeader(Stream, Base, LE, First)) {
        Progress.Abort();
        return;
    }
    if (First == 0)
        return;
    if (First >= Stream.GetSize() - Base) {
        Params.DataIncomplete = true; // the directory lies beyond the end of the file
        Progress.Abort();
        return;
    }
    TTiffDir D(Stream, LE, Base);
    bool Loaded = false, Cut = false;
    PageCount = WalkChain(D, First, Params.TiffImageIndex, Loaded, Cut);
    // A later page the file ends in: this one may load whole, the file is not.
    if (Cut)
        Params.DataIncomplete = true;
    if (!Loaded) {
        if (D.Short)
            Params.DataIncomplete = true; // the directory lies beyond the end of the file
        if (D.Short && Params.TiffImageIndex < PageCount)
            Progress.Abort();
        return;
    }
    // The sub-image replaces the directory.
    if (Params.TiffSubIndex >= 0) {
        const int64_t Sub = D.Element(330, Params.TiffSubIndex);
        if (Sub > 0 && !D.LoadAt(Sub)) {
            Progress.Abort();
            return;
        }
    }
    bool Ok = true;
    Params.ExifTagsHeld.clear();
    Params.ExifGpsTagsHeld.clear();
    Params.ExifRationalsHeld.clear();
    Params.ExifISOSpeedCount = 0;
    Params.ExifSourceBlock.clear();
    TTiffDir X(Stream, LE, Base), G(Stream, LE, Base);
    bool HasExif = false, HasGps = false;
    if (const int64_t ExifAt = D.Int(34665, 0); ExifAt > 0) {
        if (X.LoadAt(ExifAt)) {
            Params.ExifHasData = HasExif = true;
            ReadExifDir(X, Params);
        }
        Ok = Ok && !X.Short;
    }
    if (const int64_t GpsAt = D.Int(34853, 0); GpsAt > 0) {
        if (G.LoadAt(GpsAt)) {
            ReadGpsDir(G, Params);
            HasGps = true;
        }
        Ok = Ok && !G.Short;
    }
    if (Ok && (HasExif || HasGps || HoldsPhotoTags(D)))
        Params.ExifSourceBlock = ExifStreamOf(D, HasExif ? &X : nullptr, HasGps ? &G : nullptr);

    TTIFFVars V;
    V.Params = &Params;
    V.IgnoreAlpha = IgnoreAlpha;
    if (!ReadTags(D, V, Params) || !Ok || D.Short) {
        if (!Ok || D.Short)
            Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }

    if (D.Find(33723)) {
        const std::vector<uint8_t> Block = BlockBytes(D, 33723, true);
        Params.IptcInfo.LoadFromStandardBuffer(Block.data(), Block.size());
    } else {
        Params.IptcInfo.Clear();
    }
    Params.XmpInfo.clear();
    if (const TTiffEntry *E = D.Find(700); E && (E->Type == 1 || E->Type == 7)) {
        const std::vector<uint8_t> b = BlockBytes(D, 700, false);
        Params.XmpInfo.assign(b.begin(), b.end());
    }
    if (D.Find(32932)) {
        const std::vector<uint8_t> b = BlockBytes(D, 32932, false);
        ImagingAnnotLoad(Params.GetImagingAnnot(), b.data(), int64_t(b.size()));
    }
    if (D.Find(34675)) {
        const std::vector<uint8_t> b = BlockBytes(D, 34675, false);
        if (!b.empty())
            Params.GetInputIccProfile().LoadFromMemory(b.data(), int64_t(b.size()));
    }
    if (D.Short) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }
    FillParams(D, V, Params);
    NoteJpegCoding(D, V, Params);
    Params.SetImageCountAll(PageCount);
    if (D.Short) {
        Params.DataIncomplete = true;
        Progress.Abort();
        return;
    }

    if (TiffCheckPixels(V, ThumbnailMode, Progress, Params) && !ParamsOnly) {
        TiffDecodePixels(V, Bitmap, Stream, Base, AlphaMask, ThumbnailMode, Progress, Params);
        ReleaseAppliedProfile(Params);
    }
}

bool TiffJpegAsOneStream(TStream &Stream, TStream &Dest, int &Photometric, int &Orientation)
{
    bool LE = true;
    int64_t First = 0;
    if (!ReadHeader(Stream, 0, LE, First) || First == 0)
        return false;
    TTiffDir D(Stream, LE, 0);
    bool Loaded = false, Cut = false;
    if (WalkChain(D, First, 0, Loaded, Cut) != 1 || !Loaded || Cut)
        return false;
    TTIFFVars V;
    const TIOParamsVals P;
    if (!ReadTags(D, V, P) || D.Short)
        return false;
    std::vector<std::vector<uint8_t>> Bytes;
    std::vector<TJpegPiece> Pieces;
    if (!JpegPieces(D, V, Bytes, Pieces))
        return false;
    Photometric = V.Photometric;
    Orientation = V.Orientation;
    return JpegJoinPieces(Pieces, V.JpegTables.empty() ? nullptr : V.JpegTables.data(),
                          int64_t(V.JpegTables.size()), V.ImageWidth, V.ImageHeight, Dest);
}

bool TiffStreamCheck(TStream &Stream)
{
    const int64_t Pos = Stream.GetPosition();
    bool Result = false;
    const int64_t Size = Stream.GetSize();
    uint8_t h[9];
    if (Size - Pos > 8 && Stream.Read(h, 9) == 9) {
        bool LE = true;
        int64_t First = 0;
        if (ReadHeader(Stream, Pos, LE, First)) {
            Result = LE || h[8] != 0xBA;
            // A directory the stream does not reach: a TIFF cut short, for
            // the reader to say so.
            if (Result && First < Size - Pos) {
                TTiffDir D(Stream, LE, Pos);
                Result = First > 0 && D.LoadAt(First) && D.Find(256) && D.Find(257);
            }
        }
    }
    Stream.SetPosition(Pos);
    return Result;
}

bool TiffIsCameraRaw(TStream &Stream)
{
    const int64_t Pos = Stream.GetPosition();
    bool Result = false;
    bool LE = true;
    int64_t First = 0;
    if (ReadHeader(Stream, Pos, LE, First)) {
        TTiffDir D(Stream, LE, Pos);
        if (First > 0 && D.LoadAt(First)) {
            const TTiffEntry *Dng = D.Find(50706);
            const TTiffEntry *Ph = D.Find(262);
            if (Dng && Dng->Type == 1 && Dng->Count == 4)
                Result = true;
            else if (Ph && Ph->Type == 3 && Ph->Count == 1 &&
                     (TTiffDir::EntryInt(*Ph, LE) == 32803 || TTiffDir::EntryInt(*Ph, LE) == 34892))
                Result = true;
            else if (D.Find(330) && D.Find(37398) && D.Int(256, 0) < 200 && D.Int(257, 0) < 200)
                Result = true;
        }
    }
    Stream.SetPosition(Pos);
    return Result;
}

namespace {

bool TiffProbe(TStream &Stream)
{
    if (!TiffStreamCheck(Stream))
        return false;
    return !TiffIsCameraRaw(Stream);
}

int ReadTiff(TPxReadRequest &R)
{
    TStream &S = R.Stream;
    const int64_t Start = S.GetPosition();
    bool Header = false;
    uint32_t Length = 0;
    if (!R.FromFile && R.IO.StreamHeaders) {
        AnsiString Signature;
        if (!PxReadStreamHeader(S, Signature, Length) || Signature != "TIFF") {
            R.Progress.Abort();
            return 0;
        }
        Header = true;
    }
    int Pages = 0;
    std::unique_ptr<TPxMask> Mask;
    const bool ParamsOnly = R.ParamsOnly;
    // Offsets count from the start of the TIFF data, also after a stream header.
    TiffDecodeImage(R.Bitmap, S, Pages, false, ParamsOnly, true, Mask, ParamsOnly, R.Progress, R.Params);
    // A 16-bit alpha channel the decoder filled itself stays as it is.
    const bool DeepAlpha = R.Bitmap.HasAlphaChannel() && R.Bitmap.AlphaChannel().PixelFormat() == px16g;
    if (DeepAlpha && !(Mask && !Mask->Full))
        R.Bitmap.RemoveAlphaChannel();
    if (Mask && !DeepAlpha && !R.Bitmap.IsEmpty() && Mask->Width() == R.Bitmap.Width() &&
        Mask->Height() == R.Bitmap.Height()) {
        auto A = std::make_unique<TPxBitmap>(Mask->Width(), Mask->Height(), px8g);
        for (int y = 0; y < Mask->Height(); ++y)
            std::memcpy(A->ScanLine(y), Mask->ScanLine(y), size_t(Mask->Width()));
        R.AlphaMask = std::move(A);
    }
    if (Header)
        S.SetPosition(Start + PxStreamHeaderSize + Length);
    return Pages;
}

void WriteTiff(TPxWriteRequest &R)
{
    const bool Header = !R.FromFile && R.IO.StreamHeaders;
    const int64_t Start = Header ? PxBeginStreamHeader(R.Stream) : 0;
    TiffEncodeImage(R.Stream, false, &R.Bitmap, R.Progress, R.Params);
    if (Header)
        PxEndStreamHeader(R.Stream, Start, "TIFF");
}

} // namespace

void RegisterTiffCodec()
{
    TPxCodecRoutines Routines;
    Routines.FileType = fcTiff;
    Routines.Read = ReadTiff;
    Routines.Write = WriteTiff;
    PxRegisterCodec(Routines);
    PxRegisterProbe(TPxProbeSlot::Tiff, TiffProbe);
}
