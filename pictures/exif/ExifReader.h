#pragma once
// EXIF reader: finds the metadata segments of a JPEG file (or the header of a TIFF
// file) and decodes the EXIF directories into a list of tag entries with display
// texts.
//
// A TimgData serves one file at a time and one thread at a time; separate readers
// may run in parallel (the tag tables are shared read-only, every other piece of
// state belongs to the reader). Reads never leave the block: a value or directory
// that points outside it is taken as empty or skipped, directory loops are walked
// once, and the depth and amount of directories and entries are bounded.
#include "pictures/exif/ExifTags.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TStream;
class TImageInfo;
class TIPTCdata;
struct TMakerLayout;

// A byte block read in one byte order. Positions are 1-based.
// The Size-byte unsigned value whose first byte is at the 1-based Position of Raw,
// in Motorola order when BigEndian; the caller has checked that it lies inside Raw.
uint32_t ReadOrdered(const AnsiString &Raw, int64_t Position, int Size, bool BigEndian);

class tEndInd {
public:
    bool BigEndian = false; // "MM" order
    AnsiString Data;

    // The 16- and 32-bit values whose first byte is at Position; 0 when the value
    // does not lie wholly inside Data.
    uint16_t GetWord(int64_t Position) const;
    int32_t GetLong(int64_t Position) const;
};

// One JPEG segment: the marker, the length field (which counts itself) and the
// bytes from the length field on.
struct TSection {
    uint8_t Marker = 0;
    int32_t Size = 0;
    AnsiString Data;
};

class TimgData : public tEndInd {
public:
    // ListMode 255 builds display texts and collects entries.
    explicit TimgData(int AListMode = 255);
    ~TimgData();
    TimgData(const TimgData &) = delete;
    TimgData &operator=(const TimgData &) = delete;

    void Reset();
    // Reads a JPEG (".jpg", ".jpeg", ".jpe", ".jif", ".jiff") or TIFF (".tif",
    // ".tiff", ".nef") file. False for a missing file, another extension, a wrong
    // signature, a JPEG without metadata in its first segments, or any error.
    bool ProcessFile(const QString &AFileName);
    bool HasExif() const { return ExifSection != nullptr; }
    bool HasMetadata() const { return ExifSection || CommentSection || IptcSection; }

    static constexpr int MaxSections = 20;
    std::array<TSection, MaxSections> Sections;
    int SectionCount = 0;
    // Point into Sections; null when absent.
    TSection *ExifSection = nullptr;
    TSection *IptcSection = nullptr;
    TSection *CommentSection = nullptr;
    TSection *JfifSection = nullptr;
    AnsiString FileName; // the name in the ANSI code page
    TDateTime FileDateTime = 0;
    int32_t FileSize = 0;
    QString ErrorText;
    std::unique_ptr<TImageInfo> ExifInfo;
    std::unique_ptr<TIPTCdata> IptcInfo;
    int ListMode = 255;
    bool TiffMode = false;

private:
    bool ReadJpegSections(TStream &Stream);
    bool ReadTiffFile(TStream &Stream);
    void DecodeExifSection();
};

class TImageInfo : public tEndInd {
public:
    TImageInfo(TimgData *AOwner, int AListMode);
    virtual ~TImageInfo();
    TImageInfo(const TImageInfo &) = delete;
    TImageInfo &operator=(const TImageInfo &) = delete;

    // Decodes one directory. Kind 1: main, EXIF or interoperability; 2: GPS.
    // Start is the directory's position, Base the position offsets count from.
    void WalkDirectory(int64_t Start, int64_t Base, int Kind, int64_t Length);
    // Appends a copy when its Tag is not 0; returns the entry's index (-1 when the
    // entry was dropped).
    int AddTag(const TTagEntry &Entry);
    int TagCount() const { return int(Tags.size()); }
    virtual int LookUpTagIndex(const QString &Name) const;
    virtual QString LookUpTagText(const QString &Name) const;
    TTagEntry GetTagByName(const QString &Name) const;
    double GetTagNumber(const QString &Name) const;
    int GetTagInteger(const QString &Name) const;
    double GetNumber(const AnsiString &RawBytes, int Format) const;
    QString FormatValue(const AnsiString &RawBytes, int Format, const QString &ValueList,
                        const QString &FormatText) const;
    // Adds a 35 mm equivalent focal length from the focal-plane resolution.
    void CalcFocal35();
    // Walks one maker-note directory in Raw (see MakerNote.h).
    void ProcessMakerDir(const AnsiString &Raw, const std::vector<TTagEntry> &Table,
                         const TMakerLayout &Layout);

    std::vector<TTagEntry> Tags;
    TimgData *Owner;
    QString ExifVersion; // "2.20"
    QString CameraMake;
    QString CameraModel;
    QString DateTime;
    int32_t Width = 0, Height = 0;
    int32_t WidthOffset = 0, HeightOffset = 0;
    int32_t FlashValue = 0;
    int ListMode;
    AnsiString MakerNoteRaw;
    int32_t MakerNoteOffset = 0;
    bool HasMakerNote = false;
    bool IsTiff = false;
    QString UserComment;
    int32_t UserCommentOffset = 0, UserCommentLength = 0;
    int32_t DateTimeOffset = 0, DateTimeOriginalOffset = 0, DateTimeDigitizedOffset = 0;

    // Limits against hostile blocks; real files stay far below them.
    static constexpr int MaxDirectoryDepth = 8;
    static constexpr int MaxDirectories = 64;
    static constexpr int MaxEntries = 8192;
    static constexpr int64_t MaxEntryBytes = 16 << 20;

    // The position EXIF offsets count from: 9 in a JPEG segment, -7 in a TIFF buffer.
    int64_t OffsetBase() const { return IsTiff ? -7 : 9; }

private:
    void WalkDirectoryAt(int64_t Start, int64_t Base, int Kind, int Depth);
    void DecodeEntry(int64_t P, int64_t Base, int Kind, int Depth);
    void AppendError(const QString &Text);

    // Directories walked by this decoder, as (base, start) pairs.
    std::set<std::pair<int64_t, int64_t>> FVisited;
    int FDirectories = 0;
    int64_t FEntryBytes = 0;
};
