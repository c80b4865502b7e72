#pragma once
// IPTC datasets of a picture, parsed from the Photoshop APP13 segment of a JPEG.
// Every dataset is one entry; Keywords and SuppCategory gather their values into
// one comma text. An object belongs to one thread at a time.
#include "pictures/exif/ExifTags.h"

#include <QString>
#include <vector>

class TimgData;

class TIPTCdata {
public:
    explicit TIPTCdata(TimgData *AParent);
    virtual ~TIPTCdata();

    // Index of the entry with this name (any case), or -1.
    virtual int LookUpIndex(const QString &Name) const;
    virtual void Remove(const QString &Name);
    // Sets the text of an existing entry (when Value is not empty), or appends the
    // dataset of that name from the table; -1 when the table has no such name.
    virtual int AddOrSet(const QString &Name, const QString &Value);
    // Merges Value into the entry's comma text.
    virtual int AppendToList(const QString &Name, const QString &Value);
    virtual int SetValue(const QString &Name, const QString &Value);
    virtual QString GetValue(const QString &Name, const QString &Default) const;
    // Reads the file through the parent reader and parses its APP13 segment; true
    // when at least one entry results. Refused (false) on the parent's own object,
    // which the read would free.
    virtual bool ReadFile(const QString &FileName);

    int GetTagCount() const { return int(Tags.size()); }
    void SetTagCount(int Count);
    TTagEntry GetTag(int Index) const;
    // Appends the entry when its Tag is not 0; returns its index or -1.
    int AddTag(const TTagEntry &Entry);
    void Clear();
    bool HasData() const { return !Tags.empty(); }
    // Parses the bytes of an APP13 segment.
    void Parse(const AnsiString &SegmentBytes);

    TimgData *Parent;
    std::vector<TTagEntry> Tags;
};

// The 49 datasets of records 2 and 8 with their names and maximum sizes.
const std::vector<TTagEntry> &IptcDatasetTable();

// Existing (a comma text) with each item of Added that it lacks (any case) appended.
// Added is split at commas only, so an item may hold blanks.
QString MergeCommaText(const QString &Existing, const QString &Added);
