#pragma once
// Builders of EXIF, maker-note, IPTC, JPEG and TIFF bytes for the metadata tests,
// and a bridge to exiftool, the independent reader the tests compare with.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace exiftest {

using Bytes = std::string;

struct TDir;

// One directory entry. The value is inline when it has at most 4 bytes, else laid
// out after the directory.
struct TEntry {
    uint16_t Tag = 0;
    uint16_t Format = 0;
    uint32_t Count = 0;
    Bytes Value;
    std::shared_ptr<TDir> Sub;    // a LONG pointing at this directory
    bool PointsToOwnDir = false;  // a LONG pointing at the entry's own directory
    // Bytes that depend on the offset they are laid out at (maker notes).
    std::function<Bytes(uint32_t Offset)> ValueAt;
};

struct TDir {
    std::vector<TEntry> Entries;
};

std::shared_ptr<TDir> MakeDir(std::vector<TEntry> Entries);

class TWriter {
public:
    explicit TWriter(bool ABigEndian) : BigEndian(ABigEndian) {}
    bool BigEndian;

    Bytes U16(uint16_t V) const;
    Bytes U32(uint32_t V) const;

    TEntry Byte(uint16_t Tag, const std::vector<uint8_t> &Values) const;
    TEntry Ascii(uint16_t Tag, const std::string &Text) const; // with its zero byte
    TEntry Short(uint16_t Tag, const std::vector<uint16_t> &Values) const;
    TEntry Long(uint16_t Tag, uint32_t Value) const;
    TEntry Rational(uint16_t Tag, const std::vector<std::pair<uint32_t, uint32_t>> &Values) const;
    TEntry SRational(uint16_t Tag, int32_t Numerator, int32_t Denominator) const;
    TEntry Undefined(uint16_t Tag, const Bytes &Value) const;
    TEntry SubDir(uint16_t Tag, std::shared_ptr<TDir> Dir) const;
    TEntry Raw(uint16_t Tag, uint16_t Format, uint32_t Count, const Bytes &Value) const;

    // Dir laid out at offset Start; offsets written count from 0 of the same frame.
    Bytes Layout(const TDir &Dir, uint32_t Start) const;
    // A TIFF stream whose first directory is Dir at offset 8.
    Bytes Tiff(const TDir &Dir) const;
};

// The MakerNote tag (37500, undefined) with bytes made for their offset.
TEntry MakerNoteEntry(std::function<Bytes(uint32_t Offset)> ValueAt);
// A first directory with Make, Model, the Root entries and an EXIF directory.
TDir CameraDir(const TWriter &W, const std::string &Make, const std::string &Model, std::vector<TEntry> Exif,
               std::vector<TEntry> Root = {});

Bytes Segment(uint8_t Marker, const Bytes &Payload);
Bytes ExifSegment(const Bytes &Tiff);
Bytes JfifSegment();
Bytes CommentSegment(const std::string &Text);
// APP13 segment: "Photoshop 3.0", one 8BIM resource 0x0404 holding the datasets.
Bytes IptcSegment(const std::vector<std::tuple<int, int, std::string>> &Datasets);
// SOI, the segments, a start of scan with a few bytes, EOI.
Bytes Jpeg(const std::vector<Bytes> &Segments);

// Maker notes in the layouts cameras write. Offset is where the note lies, in the
// EXIF block's TIFF frame.
Bytes CanonMakerNote(bool BigEndian, const TDir &Dir, uint32_t Offset);
Bytes NikonType3MakerNote(const TDir &Dir); // its own "MM" TIFF header at byte 10
Bytes FujifilmMakerNote(const TDir &Dir);   // Intel order, offsets from the note

QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const Bytes &Data);

// Runs exiftool -j -n on the file and returns its one object; fails the test
// (empty object) when exiftool is missing or fails.
QJsonObject ExifTool(const QString &FileName, const QStringList &Args = {});

} // namespace exiftest
