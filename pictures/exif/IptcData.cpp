#include "pictures/exif/IptcData.h"

#include "pictures/exif/ExifReader.h"
#include "pictures/exif/ExifTags.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

struct TDatasetRow {
    uint16_t Record;
    uint16_t Dataset;
    const char *Name;
    const char *Description;
    int32_t Size;
};

// clang-format off
const TDatasetRow DatasetRows[] = {
    {2, 0, "SKIP", "Record Version", 64},
    {2, 3, "ObjectType", "Object Type Ref", 67},
    {2, 4, "ObjectAttr", "Object Attribute Ref", 67},
    {2, 5, "ObjectName", "Object name", 64},
    {2, 7, "EditStatus", "Edit Status", 64},
    {2, 8, "EditorialUpdate", "Editorial Update", 2},
    {2, 10, "Urgency", "Urgency", 1},
    {2, 12, "SubRef", "Subject Reference", 236},
    {2, 15, "Category", "Category", 3},
    {2, 20, "SuppCategory", "Supplemental category", 32},
    {2, 22, "FixtureID", "Fixture ID", 32},
    {2, 25, "Keywords", "Keywords", 64},
    {2, 26, "ContentLocCode", "Content Location Code", 3},
    {2, 27, "ContentLocName", "Content Location Name", 64},
    {2, 30, "ReleaseDate", "Release Date", 8},
    {2, 35, "ReleaseTime", "Release Time", 11},
    {2, 37, "ExpireDate", "Expiration Date", 8},
    {2, 38, "ExpireTime", "Expiration Time", 11},
    {2, 40, "SpecialInstru", "Special Instructions", 256},
    {2, 42, "ActionAdvised", "Action Advised", 2},
    {2, 45, "RefService", "Reference Service", 10},
    {2, 47, "RefDate", "Reference Date", 8},
    {2, 50, "RefNumber", "Reference Number", 8},
    {2, 55, "DateCreated", "Date created", 8},
    {2, 60, "TimeCreated", "Time created", 11},
    {2, 62, "DigitizeDate", "Digital Creation Date", 8},
    {2, 63, "DigitizeTime", "Digital Creation Time", 11},
    {2, 65, "OriginatingProgram", "Originating Program", 32},
    {2, 70, "ProgramVersion", "Program version", 10},
    {2, 75, "ObjectCycle", "Object Cycle", 1},
    {2, 80, "ByLine", "ByLine", 32},
    {2, 85, "ByLineTitle", "ByLine Title", 32},
    {2, 90, "City", "City", 32},
    {2, 92, "SubLocation", "Sublocation", 32},
    {2, 95, "State", "Province/State", 32},
    {2, 100, "LocationCode", "Country/Primary Location Code", 3},
    {2, 101, "LocationName", "Country/Primary Location Name", 64},
    {2, 103, "TransmissionRef", "Original Transmission Reference", 32},
    {2, 105, "ImageHeadline", "Image headline", 256},
    {2, 110, "ImageCredit", "Image credit", 32},
    {2, 115, "Source", "Source", 32},
    {2, 116, "Copyright", "Copyright Notice", 128},
    {2, 118, "Contact", "Contact", 128},
    {2, 120, "ImageCaption", "Image caption", 2000},
    {2, 122, "ImageCaptionWriter", "Image caption writer", 32},
    {2, 130, "ImageType", "Image type", 2},
    {2, 131, "Orientation", "Image Orientation", 1},
    {2, 135, "LangID", "Language ID", 3},
    {8, 10, "Subfile", "Subfile", 2},
};
// clang-format on
static_assert(std::size(DatasetRows) == 49);

bool IsListDataset(int Dataset)
{
    return Dataset == 20 || Dataset == 25;
}

const TTagEntry *RowByName(const QString &Name)
{
    for (const TTagEntry &E : IptcDatasetTable())
        if (SameText(E.Name, Name))
            return &E;
    return nullptr;
}

const TTagEntry *RowByNumber(int Record, int Dataset)
{
    for (const TTagEntry &E : IptcDatasetTable())
        if (E.RecordNumber == Record && E.Tag == Dataset)
            return &E;
    return nullptr;
}

// Items of a comma list: separated by commas only, an item in double quotes may
// hold commas (doubled quotes stand for one), blanks around items are dropped.
QStringList CommaItems(const QString &Text)
{
    QStringList Items;
    qsizetype i = 0;
    const qsizetype N = Text.size();
    while (i < N) {
        while (i < N && Text[i] == u' ')
            ++i;
        QString Item;
        if (i < N && Text[i] == u'"') {
            ++i;
            while (i < N) {
                if (Text[i] == u'"') {
                    if (i + 1 < N && Text[i + 1] == u'"') {
                        Item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Item += Text[i++];
            }
            while (i < N && Text[i] != u',')
                ++i;
        } else {
            while (i < N && Text[i] != u',')
                Item += Text[i++];
        }
        ++i; // the comma
        Item = Trim(Item);
        if (!Item.isEmpty())
            Items << Item;
    }
    return Items;
}

} // namespace

const std::vector<TTagEntry> &IptcDatasetTable()
{
    static const std::vector<TTagEntry> Table = [] {
        std::vector<TTagEntry> T;
        for (const TDatasetRow &R : DatasetRows) {
            TTagEntry E;
            E.RecordNumber = R.Record;
            E.Tag = R.Dataset;
            E.Name = QString::fromLatin1(R.Name);
            E.Description = QString::fromLatin1(R.Description);
            E.Size = R.Size;
            T.push_back(std::move(E));
        }
        return T;
    }();
    return Table;
}

QString MergeCommaText(const QString &Existing, const QString &Added)
{
    TWideStringList List;
    List.SetCommaText(Existing);
    // Items differing only in case are the same item.
    QSet<QString> Seen;
    for (int i = 0; i < List.Count(); ++i)
        Seen.insert(List[i].toCaseFolded());
    for (const QString &Item : CommaItems(Added)) {
        const QString Key = Item.toCaseFolded();
        if (!Seen.contains(Key)) {
            Seen.insert(Key);
            List.Add(Item);
        }
    }
    return List.CommaText();
}

TIPTCdata::TIPTCdata(TimgData *AParent) : Parent(AParent) {}

TIPTCdata::~TIPTCdata() = default;

int TIPTCdata::LookUpIndex(const QString &Name) const
{
    for (int i = 0; i < GetTagCount(); ++i)
        if (SameText(Tags[size_t(i)].Name, Name))
            return i;
    return -1;
}

void TIPTCdata::Remove(const QString &Name)
{
    const int i = LookUpIndex(Name);
    if (i >= 0)
        Tags.erase(Tags.begin() + i);
}

int TIPTCdata::AddOrSet(const QString &Name, const QString &Value)
{
    const int i = LookUpIndex(Name);
    if (i >= 0) {
        if (!Value.isEmpty())
            Tags[size_t(i)].DisplayText = Value;
        return i;
    }
    const TTagEntry *Row = RowByName(Name);
    if (!Row)
        return -1;
    TTagEntry Entry = *Row;
    Entry.DisplayText = Value;
    Tags.push_back(Entry);
    return GetTagCount() - 1;
}

int TIPTCdata::AppendToList(const QString &Name, const QString &Value)
{
    const int i = LookUpIndex(Name);
    if (i < 0)
        return AddOrSet(Name, MergeCommaText(QString(), Value));
    if (!Value.isEmpty())
        Tags[size_t(i)].DisplayText = MergeCommaText(Tags[size_t(i)].DisplayText, Value);
    return i;
}

int TIPTCdata::SetValue(const QString &Name, const QString &Value)
{
    const TTagEntry *Row = RowByName(Name);
    if (!Row)
        return -1;
    return IsListDataset(Row->Tag) ? AppendToList(Name, Value) : AddOrSet(Name, Value);
}

QString TIPTCdata::GetValue(const QString &Name, const QString &Default) const
{
    const int i = LookUpIndex(Name);
    return i >= 0 ? Tags[size_t(i)].DisplayText : Default;
}

bool TIPTCdata::ReadFile(const QString &FileName)
{
    Clear();
    if (!Parent || Parent->IptcInfo.get() == this)
        return false;
    Parent->ProcessFile(FileName);
    if (Parent->IptcSection)
        Parse(Parent->IptcSection->Data);
    return HasData();
}

void TIPTCdata::SetTagCount(int Count)
{
    Tags.resize(size_t(std::max(Count, 0)));
}

TTagEntry TIPTCdata::GetTag(int Index) const
{
    return Index >= 0 && Index < GetTagCount() ? Tags[size_t(Index)] : TTagEntry();
}

int TIPTCdata::AddTag(const TTagEntry &Entry)
{
    if (Entry.Tag == 0)
        return -1;
    Tags.push_back(Entry);
    return GetTagCount() - 1;
}

void TIPTCdata::Clear()
{
    Tags.clear();
}

void TIPTCdata::Parse(const AnsiString &SegmentBytes)
{
    Clear();
    const AnsiString &B = SegmentBytes;
    const int64_t Length = int64_t(B.size());
    auto Byte = [&](int64_t Position) -> int { return uint8_t(B[size_t(Position - 1)]); };

    const size_t Marker = B.find("Photoshop 3.0");
    const int64_t S = Marker == AnsiString::npos ? 0 : int64_t(Marker) + 1;
    int64_t P = Length + 1;
    for (int64_t j = S + 13; j + 1 <= Length; ++j)
        if (j >= 1 && Byte(j) == 0x1C && (Byte(j + 1) == 2 || Byte(j + 1) == 8)) {
            P = j + 1;
            break;
        }

    while (P < Length - 2) {
        const int Record = Byte(P);
        const int Dataset = Byte(P + 1);
        const int64_t Size = Byte(P + 2) << 8 | Byte(P + 3);
        P += 4;
        const int64_t Available = std::clamp<int64_t>(Length - (P - 1), 0, Size);
        const QString Text =
            Available > 0 ? ExifBytesText(B.substr(size_t(P - 1), size_t(Available))) : QString();

        TTagEntry Entry;
        if (Record == 2 || Record == 8) {
            const TTagEntry *Row = RowByNumber(Record, Dataset);
            if (Row && !SameText(Row->Name, QStringLiteral("SKIP"))) {
                Entry = *Row;
            } else {
                Entry.Name = QStringLiteral("Custom_") + IntToStr(Dataset);
                Entry.Description = Entry.Name;
                Entry.Tag = uint16_t(Dataset);
                Entry.RecordNumber = uint16_t(Record);
                Entry.Size = 64;
            }
            Entry.DisplayText = Text;
        }
        // The byte after the data is the next dataset's 1C marker.
        P += Size + 1;
        if (IsListDataset(Dataset))
            AppendToList(Entry.Name, Text);
        else
            AddTag(Entry);
    }
}
