// A big-endian TIFF as a camera's converter writes one: a few red pixels,
// the photo's texts in the main directory and a maker note of a chosen form.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace cameratiff {

struct TTag {
    uint16_t Tag, Type;
    uint32_t Count;
    QByteArray Value;
};

inline QByteArray Be16(uint32_t v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}
inline QByteArray Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
inline TTag Ascii(uint16_t Tag, const QByteArray &Text) { return {Tag, 2, uint32_t(Text.size() + 1), Text + '\0'}; }

// The directory placed at At: entries in tag order, their longer values after it.
inline QByteArray Directory(std::vector<TTag> Tags, uint32_t At)
{
    std::sort(Tags.begin(), Tags.end(), [](const TTag &a, const TTag &b) { return a.Tag < b.Tag; });
    QByteArray Out = Be16(uint32_t(Tags.size())), Data;
    const uint32_t DataAt = At + 2 + 12 * uint32_t(Tags.size()) + 4;
    for (const TTag &T : Tags) {
        Out += Be16(T.Tag) + Be16(T.Type) + Be32(T.Count);
        if (T.Value.size() <= 4) {
            Out += T.Value.leftJustified(4, '\0');
        } else {
            if ((DataAt + Data.size()) & 1)
                Data += '\0';
            Out += Be32(DataAt + uint32_t(Data.size()));
            Data += T.Value;
        }
    }
    return Out + Be32(0) + Data;
}

inline const QByteArray Description = "A harbour at dusk";
inline const QByteArray Host = "Darkroom-PC";
inline const QByteArray Owner = QByteArray("Owner ").repeated(200); // a value of 1,200 bytes

// How the maker note of a fixture stands: a directory whose offsets count
// from the file's start; the same with a directory of its own, whose offset
// no carry can follow; a header and a TIFF header of its own, from which its
// offsets count; a signature and a little-endian directory whose offsets
// count from the note's start; a signature and a directory whose offsets
// count from the file's start.
enum class TNoteKind { Plain, SubDirectory, OwnHeader, FromNote, Signed };

inline QByteArray Le16(uint32_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
inline QByteArray Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// 4 x 4 red pixels with the description, the maker, the author, the
// copyright and the host computer and (with Exif) an EXIF directory with a
// maker note of Kind: a Canon note of two texts, a number and one long text,
// or (OwnHeader) a Nikon note of two texts.
inline QByteArray CameraTiff(bool Exif, TNoteKind Kind = TNoteKind::Plain)
{
    const uint32_t NoteAt = 8 + 48;
    std::vector<TTag> NoteTags{Ascii(6, "Canon EOS 5D TEST"), Ascii(7, "Firmware 1.1.1"), {0x10, 4, 1, Be32(0x80000213)},
                               Ascii(9, Owner)};
    QByteArray Note = Directory(NoteTags, NoteAt);
    if (Kind == TNoteKind::SubDirectory) {
        NoteTags.push_back({0x7777, 13, 1, Be32(0)});
        const uint32_t SubAt = (NoteAt + Directory(NoteTags, NoteAt).size() + 1) & ~1u;
        NoteTags.back().Value = Be32(SubAt);
        Note = Directory(NoteTags, NoteAt).leftJustified(SubAt - NoteAt, '\0') +
               Directory({{1, 3, 1, Be16(5)}}, SubAt);
    } else if (Kind == TNoteKind::OwnHeader) {
        Note = QByteArray("Nikon\0\x02\x10\0\0MM\0*", 14) + Be32(8) +
               Directory({Ascii(4, "FINE TEST QUALITY"), Ascii(0x80, "IMAGE ADJUST TEST")}, 8);
    } else if (Kind == TNoteKind::FromNote) {
        // The signature, the directory's place, two entries; the text after them.
        Note = QByteArray("FUJIFILM", 8) + Le32(12) + Le16(2) + Le16(0) + Le16(7) + Le32(4) + "0130" + Le16(0x1000) +
               Le16(2) + Le32(18) + Le32(12 + 2 + 24 + 4) + Le32(0) + QByteArray("FINE TEST QUALITY\0", 18);
    } else if (Kind == TNoteKind::Signed) {
        Note = QByteArray("OLYMP\0\x01\0", 8) +
               Directory({Ascii(0x207, "TEST CAMERA TYPE"), {0x200, 4, 3, Be32(0) + Be32(1) + Be32(2)}}, NoteAt + 8);
    }
    const uint32_t ExifAt = (NoteAt + Note.size() + 1) & ~1u;
    QByteArray ExifFixed =
        Directory({Ascii(36867, "2008:05:06 10:20:30"), {37500, 7, 4, Be32(NoteAt)}}, ExifAt);
    // The maker note's entry points at the note with its whole length.
    for (int i = 0; i < 2; ++i)
        if (ExifFixed.mid(2 + 12 * i, 2) == Be16(37500))
            ExifFixed.replace(2 + 12 * i + 4, 4, Be32(uint32_t(Note.size())));
    const uint32_t MainAt = (ExifAt + ExifFixed.size() + 1) & ~1u;
    std::vector<TTag> MainTags{
        {256, 3, 1, Be16(4)}, {257, 3, 1, Be16(4)}, {258, 3, 3, Be16(8) + Be16(8) + Be16(8)}, {259, 3, 1, Be16(1)},
        {262, 3, 1, Be16(2)}, Ascii(270, Description), Ascii(271, Kind == TNoteKind::OwnHeader ? "NIKON CORPORATION"
                                  : Kind == TNoteKind::FromNote ? "FUJIFILM"
                                  : Kind == TNoteKind::Signed   ? "OLYMPUS OPTICAL CO.,LTD"
                                                                : "Canon"),
        Ascii(272, "Canon EOS 5D"),
        {273, 4, 1, Be32(8)}, {277, 3, 1, Be16(3)}, {278, 3, 1, Be16(4)}, {279, 4, 1, Be32(48)},
        Ascii(315, "Ann Painter"), Ascii(316, Host), Ascii(33432, "Harbour Studio")};
    if (Exif)
        MainTags.push_back({34665, 4, 1, Be32(ExifAt)});
    const QByteArray Main = Directory(MainTags, MainAt);
    QByteArray File = QByteArray("MM\0*", 4) + Be32(MainAt);
    for (int i = 0; i < 16; ++i)
        File += QByteArray("\xFF\x00\x00", 3);
    File += Note;
    File = File.leftJustified(ExifAt, '\0') + ExifFixed;
    return File.leftJustified(MainAt, '\0') + Main;
}

} // namespace cameratiff
