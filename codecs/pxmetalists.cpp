#include "codecs/pxmetalists.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

TPxMarkerList::TItem TPxMarkerList::MakeItem(uint8_t Type, const void *Data, int Length)
{
    if (Length < 0 || Length > MaxMarkerLength || (Length > 0 && !Data))
        throw ERangeError(QStringLiteral("Invalid marker length %1").arg(Length));
    TItem Item;
    Item.Type = Type;
    const auto *b = static_cast<const uint8_t *>(Data);
    if (Length > 0)
        Item.Data.assign(b, b + Length);
    return Item;
}

int TPxMarkerList::AddMarker(uint8_t Type, const void *Data, int Length)
{
    FItems.push_back(MakeItem(Type, Data, Length));
    return Count() - 1;
}

void TPxMarkerList::InsertMarker(int Index, uint8_t Type, const void *Data, int Length)
{
    if (Index < 0 || Index > Count())
        throw ERangeError(QStringLiteral("Marker index out of range (%1)").arg(Index));
    FItems.insert(FItems.begin() + Index, MakeItem(Type, Data, Length));
}

void TPxMarkerList::SetMarker(int Index, uint8_t Type, const void *Data, int Length)
{
    FItems.at(size_t(Index)) = MakeItem(Type, Data, Length);
}

void TPxMarkerList::DeleteMarker(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ERangeError(QStringLiteral("Marker index out of range (%1)").arg(Index));
    FItems.erase(FItems.begin() + Index);
}

int TPxMarkerList::IndexOf(uint8_t Type) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Type == Type)
            return i;
    return -1;
}

int TPxIPTCInfoList::AddRecord(int RecordNumber, int DataSet, const AnsiString &Data)
{
    FItems.push_back(TRecord{RecordNumber, DataSet, Data});
    return Count() - 1;
}

void TPxIPTCInfoList::DeleteRecord(int Index)
{
    if (Index < 0 || Index >= Count())
        throw ERangeError(QStringLiteral("IPTC index out of range (%1)").arg(Index));
    FItems.erase(FItems.begin() + Index);
}

int TPxIPTCInfoList::IndexOf(int RecordNumber, int DataSet) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].RecordNumber == RecordNumber && FItems[size_t(i)].DataSet == DataSet)
            return i;
    return -1;
}

void TPxTagsHandler::SetData(const void *Data, int64_t Length)
{
    FData.clear();
    FHeader.clear();
    FVerbatim = false;
    if (Data && Length > 0) {
        const auto *b = static_cast<const uint8_t *>(Data);
        FData.assign(b, b + Length);
    }
}

void TPxIPTCInfoList::LoadFromStandardBuffer(const uint8_t *b, size_t Size)
{
    Clear();
    size_t p = 0;
    while (p + 5 <= Size && b[p] == 0x1C) {
        const size_t Len = size_t(b[p + 3]) << 8 | b[p + 4];
        if ((Len & 0x8000) || p + 5 + Len > Size)
            break;
        AddRecord(b[p + 1], b[p + 2], AnsiString(b + p + 5, b + p + 5 + Len));
        p += 5 + Len;
    }
    UserChanged = false;
}

std::vector<uint8_t> TPxIPTCInfoList::SaveToStandardBuffer() const
{
    std::vector<uint8_t> b;
    for (const TRecord &r : FItems) {
        const size_t n = std::min<size_t>(r.Data.size(), 0x7FFF);
        b.push_back(0x1C);
        b.push_back(uint8_t(r.RecordNumber));
        b.push_back(uint8_t(r.DataSet));
        b.push_back(uint8_t(n >> 8));
        b.push_back(uint8_t(n));
        b.insert(b.end(), r.Data.begin(), r.Data.begin() + long(n));
    }
    return b;
}

std::vector<uint8_t> IptcOfPhotoshopResources(const uint8_t *D, size_t Size)
{
    size_t i = 0;
    while (i + 12 <= Size && std::memcmp(&D[i], "8BIM", 4) == 0) {
        const int Id = D[i + 4] << 8 | D[i + 5];
        const size_t NameLength = D[i + 6];
        size_t at = i + 6 + NameLength + 1;
        at += at & 1; // the name is padded to an even length
        if (at + 4 > Size)
            break;
        const size_t Length = size_t(D[at]) << 24 | size_t(D[at + 1]) << 16 | size_t(D[at + 2]) << 8 | D[at + 3];
        at += 4;
        if (Length > Size - at)
            break;
        if (Id == 0x0404 && Length > 0)
            return std::vector<uint8_t>(D + at, D + at + Length);
        i = at + Length + (Length & 1);
    }
    return {};
}
