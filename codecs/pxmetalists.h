#pragma once
// Metadata containers of the parameter record: the JPEG marker list, the IPTC
// record list and the raw maker-note block. Plain value types (copying copies
// the data).
#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <vector>

// JPEG segments kept as (marker code byte, payload after the two length bytes).
class TPxMarkerList {
public:
    static constexpr int MaxMarkerLength = 65533; // the payload of a 16-bit segment length

    int Count() const { return int(FItems.size()); }
    uint8_t MarkerType(int Index) const { return FItems.at(size_t(Index)).Type; }
    const std::vector<uint8_t> &MarkerData(int Index) const { return FItems.at(size_t(Index)).Data; }
    int MarkerLength(int Index) const { return int(MarkerData(Index).size()); }
    // Appends (or inserts at Index) a marker; a payload longer than
    // MaxMarkerLength raises ERangeError. Returns the marker's index.
    int AddMarker(uint8_t Type, const void *Data, int Length);
    void InsertMarker(int Index, uint8_t Type, const void *Data, int Length);
    void SetMarker(int Index, uint8_t Type, const void *Data, int Length);
    void DeleteMarker(int Index);
    // First marker of the type, or -1.
    int IndexOf(uint8_t Type) const;
    void Clear() { FItems.clear(); }
    void Assign(const TPxMarkerList &Source) { FItems = Source.FItems; }

private:
    struct TItem {
        uint8_t Type = 0;
        std::vector<uint8_t> Data;
    };
    static TItem MakeItem(uint8_t Type, const void *Data, int Length);
    std::vector<TItem> FItems;
};

// IPTC records (record number, data set number, data bytes). UserChanged is
// set by editors of the list; a JPEG save rewrites the block when it is set.
// The IPTC records (resource 0x0404) of a list of Photoshop "8BIM"
// resources; empty without.
std::vector<uint8_t> IptcOfPhotoshopResources(const uint8_t *D, size_t Size);

class TPxIPTCInfoList {
public:
    struct TRecord {
        int RecordNumber = 0;
        int DataSet = 0;
        AnsiString Data;
    };

    int Count() const { return int(FItems.size()); }
    const TRecord &Records(int Index) const { return FItems.at(size_t(Index)); }
    int AddRecord(int RecordNumber, int DataSet, const AnsiString &Data);
    void DeleteRecord(int Index);
    // Index of the first record with these numbers, or -1.
    int IndexOf(int RecordNumber, int DataSet) const;
    void Clear()
    {
        FItems.clear();
        UserChanged = false;
    }
    void Assign(const TPxIPTCInfoList &Source) { *this = Source; }
    // The records in their standard block: 0x1C, record, data set, 16-bit
    // big-endian length, data. Loading replaces the list; an extended
    // length or a record past the end stops it. Saving cuts data at 32767 bytes.
    void LoadFromStandardBuffer(const uint8_t *Data, size_t Size);
    std::vector<uint8_t> SaveToStandardBuffer() const;

    bool UserChanged = false;

private:
    std::vector<TRecord> FItems;
};

// A raw tag block (the EXIF maker note) kept as read.
class TPxTagsHandler {
public:
    const std::vector<uint8_t> &Data() const { return FData; }
    void SetData(const void *Data, int64_t Length);
    // A note whose offsets hold wherever it stands (its own TIFF header, or
    // counted from the note's start), written back byte for byte.
    void SetVerbatim(const void *Data, int64_t Length)
    {
        SetData(Data, Length);
        FVerbatim = !FData.empty();
    }
    bool Verbatim() const { return FVerbatim; }
    // A maker's signature that stands before the directory Data holds.
    void SetHeader(std::vector<uint8_t> Header) { FHeader = std::move(Header); }
    const std::vector<uint8_t> &Header() const { return FHeader; }
    bool IsEmpty() const { return FData.empty(); }
    void Clear()
    {
        FData.clear();
        FHeader.clear();
        FVerbatim = false;
    }
    void Assign(const TPxTagsHandler &Source)
    {
        FData = Source.FData;
        FHeader = Source.FHeader;
        FVerbatim = Source.FVerbatim;
    }

private:
    std::vector<uint8_t> FData, FHeader;
    bool FVerbatim = false;
};
