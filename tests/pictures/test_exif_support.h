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

using ExifBytes = std::string;

struct TDir;

// One directory entry. The value is inline when it has at most 4 bytes, else laid
// out after the directory.
struct TEntry {
    uint16_t Tag = 0;
    uint16_t Format = 0;
    uint32_t Count = 0;
    ExifBytes Value;
    std::shared_ptr<TDir> Sub;    // a LONG pointing at this directory
    bool PointsToOwnDir = false;  // a LONG pointing at the entry's own directory
    // Bytes that depend on the offset they are laid out at (maker notes).
    std::function<ExifBytes(uint32_t Offset)> ValueAt;
};

struct TDir {
    std::vector<TEntry> Entries;
};

// A rational value: numerator and denominator.
inline std::pair<uint32_t, uint32_t> R(uint32_t N, uint32_t D) { return {N, D}; }

std::shared_ptr<TDir> MakeDir(std::vector<TEntry> Entries);

class TWriter {
public:
    explicit TWriter(bool ABigEndian) : BigEndian(ABigEndian) {}
    bool BigEndian;

    ExifBytes U16(uint16_t V) const;
    ExifBytes U32(uint32_t V) const;

    TEntry Byte(uint16_t Tag, const std::vector<uint8_t> &Values) const;
    TEntry Ascii(uint16_t Tag, const std::string &Text) const; // with its zero byte
    TEntry Short(uint16_t Tag, const std::vector<uint16_t> &Values) const;
    TEntry Long(uint16_t Tag, uint32_t Value) const;
    TEntry Rational(uint16_t Tag, const std::vector<std::pair<uint32_t, uint32_t>> &Values) const;
    TEntry SRational(uint16_t Tag, int32_t Numerator, int32_t Denominator) const;
    TEntry Undefined(uint16_t Tag, const ExifBytes &Value) const;
    TEntry SubDir(uint16_t Tag, std::shared_ptr<TDir> Dir) const;
    TEntry Raw(uint16_t Tag, uint16_t Format, uint32_t Count, const ExifBytes &Value) const;

    // Dir laid out at offset Start; offsets written count from 0 of the same frame.
    ExifBytes Layout(const TDir &Dir, uint32_t Start) const;
    // A TIFF stream whose first directory is Dir at offset 8.
    ExifBytes Tiff(const TDir &Dir) const;
};

// The MakerNote tag (37500, undefined) with bytes made for their offset.
TEntry MakerNoteEntry(std::function<ExifBytes(uint32_t Offset)> ValueAt);
// A first directory with Make, Model, the Root entries and an EXIF directory.
TDir CameraDir(const TWriter &W, const std::string &Make, const std::string &Model, std::vector<TEntry> Exif,
               std::vector<TEntry> Root = {});

ExifBytes Segment(uint8_t Marker, const ExifBytes &Payload);
ExifBytes ExifSegment(const ExifBytes &Tiff);
ExifBytes JfifSegment();
ExifBytes CommentSegment(const std::string &Text);
// APP13 segment: "Photoshop 3.0", one 8BIM resource 0x0404 holding the datasets.
ExifBytes IptcSegment(const std::vector<std::tuple<int, int, std::string>> &Datasets);
// SOI, the segments, a start of scan with a few bytes, EOI.
ExifBytes Jpeg(const std::vector<ExifBytes> &Segments);

// Maker notes in the layouts cameras write. Offset is where the note lies, in the
// EXIF block's TIFF frame.
ExifBytes CanonMakerNote(bool BigEndian, const TDir &Dir, uint32_t Offset);
ExifBytes NikonType3MakerNote(const TDir &Dir); // its own "MM" TIFF header at byte 10
ExifBytes FujifilmMakerNote(const TDir &Dir);   // Intel order, offsets from the note

QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const ExifBytes &Data);

// Runs exiftool -j -n on the file and returns its one object; fails the test
// (empty object) when exiftool is missing or fails.
QJsonObject ExifTool(const QString &FileName, const QStringList &Args = {});

} // namespace exiftest
