#include "pictures/exif/ExifReader.h"

#include "codecs/jpegmarkers.h"

#include "pictures/exif/IptcData.h"
#include "pictures/exif/MakerNote.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/SysUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t ClampInt32(int64_t Value)
{
    return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t RoundToInt(double Value)
{
    const double R = std::nearbyint(Value);
    if (!(R > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (!(R < 2147483647.0))
        return std::numeric_limits<int32_t>::max();
    return int32_t(R);
}

// Count bytes of Data from the 1-based Position, or nothing when they do not all
// lie inside it.
AnsiString Slice(const AnsiString &Data, int64_t Position, int64_t Count)
{
    if (Position < 1 || Count < 0 || Position - 1 + Count > int64_t(Data.size()))
        return AnsiString();
    return Data.substr(size_t(Position - 1), size_t(Count));
}

TDateTime ToDateTime(const QDateTime &Stamp)
{
    const QDate D = Stamp.date();
    const QTime T = Stamp.time();
    TDateTime Day = 0, Time = 0;
    if (!TryEncodeDate(D.year(), D.month(), D.day(), Day))
        return 0;
    TryEncodeTime(T.hour(), T.minute(), T.second(), T.msec(), Time);
    return Day >= 0 ? Day + Time : Day - Time;
}

bool HasExifHeader(const AnsiString &SegmentBytes)
{
    return SegmentBytes.compare(2, 5, AnsiString("Exif\0", 5)) == 0;
}

constexpr int ExifSectionLimit = 5;
constexpr int64_t TiffBufferSize = 256000;

} // namespace

// ---- tEndInd ----

uint32_t ReadOrdered(const AnsiString &Raw, int64_t Position, int Size, bool BigEndian)
{
    uint32_t V = 0;
    for (int k = 0; k < Size; ++k) {
        const uint32_t B = uint8_t(Raw[size_t(Position - 1 + k)]);
        if (BigEndian)
            V = V << 8 | B;
        else
            V |= B << (8 * k);
    }
    return V;
}

uint16_t tEndInd::GetWord(int64_t Position) const
{
    if (Position < 1 || Position + 1 > int64_t(Data.size()))
        return 0;
    return uint16_t(ReadOrdered(Data, Position, 2, BigEndian));
}

int32_t tEndInd::GetLong(int64_t Position) const
{
    if (Position < 1 || Position + 3 > int64_t(Data.size()))
        return 0;
    return int32_t(ReadOrdered(Data, Position, 4, BigEndian));
}

// ---- TimgData ----

TimgData::TimgData(int AListMode) : ListMode(AListMode)
{
    Reset();
}

TimgData::~TimgData() = default;

void TimgData::Reset()
{
    Sections = {};
    SectionCount = 0;
    ExifSection = IptcSection = CommentSection = JfifSection = nullptr;
    FileName.clear();
    FileDateTime = 0;
    FileSize = 0;
    ErrorText.clear();
    ExifInfo.reset();
    IptcInfo.reset();
    BigEndian = false;
    Data.clear();
    TiffMode = false;
}

bool TimgData::ProcessFile(const QString &AFileName)
{
    Reset();
    try {
        const QFileInfo Info(AFileName);
        if (!Info.exists() || !Info.isFile())
            return false;
        FileName = WideToAnsi(AFileName);
        FileDateTime = ToDateTime(Info.lastModified());
        FileSize = ClampInt32(Info.size());

        const QString Ext = WideLowerCase(ExtractFileExt(AFileName));
        const bool Jpeg = Ext == u".jpg" || Ext == u".jpeg" || Ext == u".jpe" || Ext == u".jif" ||
                          Ext == u".jiff";
        const bool Tiff = Ext == u".tif" || Ext == u".tiff" || Ext == u".nef";
        if (!Jpeg && !Tiff)
            return false;
        TFileStream Stream(AFileName, fmOpenRead | fmShareDenyWrite);
        return Jpeg ? ReadJpegSections(Stream) : ReadTiffFile(Stream);
    } catch (const std::exception &) {
        TiffMode = false;
        return false;
    }
}

bool TimgData::ReadJpegSections(TStream &Stream)
{
    TiffMode = false;
    uint8_t Soi[2];
    if (Stream.Read(Soi, 2) != 2 || Soi[0] != 0xFF || Soi[1] != 0xD8)
        return false;

    TJpegMarkerReader Reader(Stream);
    TJpegMarker M;
    std::vector<uint8_t> Payload;
    while (SectionCount < MaxSections && Reader.Next(M)) {
        const uint8_t Marker = M.Code;
        if (Marker == 0xD9)
            break;
        if (!M.HasLength)
            continue; // RSTn and TEM carry nothing
        if (M.BadLength)
            break;
        // A file cut short keeps the bytes it has; the scan ends after them.
        const bool Truncated = !Reader.ReadPayload(Payload);
        const int32_t Length = M.Length + 2;
        TSection &Section = Sections[size_t(SectionCount)];
        ++SectionCount;
        Section.Marker = Marker;
        Section.Size = Length;
        Section.Data.clear();
        Section.Data.reserve(2 + Payload.size());
        Section.Data.push_back(char(Length >> 8));
        Section.Data.push_back(char(Length & 0xFF));
        Section.Data.append(reinterpret_cast<const char *>(Payload.data()), Payload.size());

        if (SectionCount == ExifSectionLimit && !HasMetadata())
            return false;

        if (Marker == 0xDA)
            break;
        switch (Marker) {
        case 0xE0:
            JfifSection = &Section;
            break;
        case 0xE1:
            // Only an APP1 segment that holds EXIF data, early in the file, is
            // taken; others (XMP, a second EXIF) are dropped and not counted.
            if (SectionCount <= ExifSectionLimit && !ExifSection && HasExifHeader(Section.Data)) {
                ExifSection = &Section;
                DecodeExifSection();
            } else {
                Section = TSection();
                --SectionCount;
            }
            break;
        case 0xED:
            if (!IptcSection) {
                IptcSection = &Section;
                IptcInfo = std::make_unique<TIPTCdata>(this);
            }
            break;
        case 0xFE:
            CommentSection = &Section;
            break;
        default:
            break;
        }
        if (Truncated)
            break;
    }
    return HasMetadata();
}

void TimgData::DecodeExifSection()
{
    ExifInfo = std::make_unique<TImageInfo>(this, ListMode);
    Data = ExifSection->Data;
    ExifInfo->Data = Data;

    if (!HasExifHeader(Data)) {
        ErrorText = QStringLiteral("Incorrect Exif header");
        return;
    }
    const AnsiString Order = Data.size() >= 10 ? Data.substr(8, 2) : AnsiString();
    if (Order == "II")
        BigEndian = false;
    else if (Order == "MM")
        BigEndian = true;
    else {
        ErrorText = QStringLiteral("Invalid Exif alignment marker");
        return;
    }
    ExifInfo->BigEndian = BigEndian;

    const int32_t First = ExifInfo->GetLong(13);
    const int64_t Start = First == 0 ? 17 : int64_t(First) + 9;
    ExifInfo->WalkDirectory(Start, 9, 1, ExifSection->Size - 6);
    ExifInfo->CalcFocal35();
}

bool TimgData::ReadTiffFile(TStream &Stream)
{
    uint8_t Header[8] = {};
    if (Stream.Read(Header, 8) < 2)
        return false;
    if (Header[0] == 'I' && Header[1] == 'I')
        BigEndian = false;
    else if (Header[0] == 'M' && Header[1] == 'M')
        BigEndian = true;
    else
        return false;

    TiffMode = true;
    Data.resize(size_t(TiffBufferSize));
    const int64_t Got = Stream.Read(Data.data(), TiffBufferSize);
    Data.resize(size_t(std::max<int64_t>(Got, 0)));

    // Buffer position 1 holds file offset 8.
    tEndInd HeaderReader;
    HeaderReader.BigEndian = BigEndian;
    HeaderReader.Data.assign(reinterpret_cast<const char *>(Header), 8);
    const int64_t FirstDirectory = uint32_t(HeaderReader.GetLong(5));

    SectionCount = 1;
    Sections[0].Data = Data;
    Sections[0].Size = ClampInt32(int64_t(Data.size()));
    ExifSection = &Sections[0];
    ExifInfo = std::make_unique<TImageInfo>(this, ListMode);
    ExifInfo->BigEndian = BigEndian;
    ExifInfo->Data = Data;
    ExifInfo->WalkDirectory(FirstDirectory - 7, -7, 1, TiffBufferSize);
    ExifInfo->CalcFocal35();
    TiffMode = false;
    return true;
}

// ---- TImageInfo ----

TImageInfo::TImageInfo(TimgData *AOwner, int AListMode)
    : Owner(AOwner), ListMode(AListMode), IsTiff(AOwner && AOwner->TiffMode)
{
    FillTagDescriptions();
}

TImageInfo::~TImageInfo() = default;

void TImageInfo::AppendError(const QString &Text)
{
    if (Owner)
        Owner->ErrorText += Text;
}

void TImageInfo::WalkDirectory(int64_t Start, int64_t Base, int Kind, int64_t Length)
{
    // Length is the block's nominal size; reads are bounded by the bytes held.
    (void)Length;
    WalkDirectoryAt(Start, Base, Kind, 0);
}

void TImageInfo::WalkDirectoryAt(int64_t Start, int64_t Base, int Kind, int Depth)
{
    FVisited.insert({Base, Start});
    if (Depth > MaxDirectoryDepth || FDirectories >= MaxDirectories)
        return;
    ++FDirectories;

    const int64_t Count = GetWord(Start);
    if (Start < 1 || Start + 1 + 12 * Count > int64_t(Data.size())) {
        if (Owner)
            Owner->ErrorText = QStringLiteral("Illegally sized directory");
        return;
    }
    for (int64_t i = 0; i < Count; ++i) {
        try {
            DecodeEntry(Start + 2 + 12 * i, Base, Kind, Depth);
        } catch (const std::exception &) {
            // The entry is lost; the walk goes on.
        }
    }
}

void TImageInfo::DecodeEntry(int64_t P, int64_t Base, int Kind, int Depth)
{
    const int Tag = GetWord(P);
    const int Format = GetWord(P + 2);
    const int64_t Count = uint32_t(GetLong(P + 4));
    const int64_t ByteCount = Count * BytesPerFormat(Format);
    if (ByteCount == 0)
        return;
    const int64_t ValuePos = ByteCount <= 4 ? P + 8 : int64_t(GetLong(P + 8)) + Base;
    const AnsiString Value = Slice(Data, ValuePos, ByteCount);

    const TTagEntry Def = FetchTagDef(Tag, Kind);
    QString Text;
    if (Format == 2) {
        // An ASCII value ends at its first zero byte.
        Text = ExifBytesText(Value.substr(0, Value.find('\0')));
    } else if (Format == 7) {
        Text = u'"' + ExifBytesText(Value.substr(0, Value.find('\0'))) + u'"';
    } else {
        Text = FormatValue(Value, Format, Def.ValueList, Def.FormatText);
    }
    if (Def.Tag != 0 && Def.Formatter)
        Text = Def.Formatter(Text);
    else
        Text = CleanText(Text);
    if (Tag == 37510) {
        UserComment = Trim(ExifUserCommentText(Value, BigEndian));
        Text = UserComment;
        UserCommentOffset = ClampInt32(ValuePos);
        UserCommentLength = int32_t(std::max<size_t>(Value.size(), 8) - 8);
    }

    switch (Tag) {
    case 256:
    case 40962:
        Width = RoundToInt(GetNumber(Value, Format));
        WidthOffset = ClampInt32(P + 8);
        break;
    case 257:
    case 40963:
        Height = RoundToInt(GetNumber(Value, Format));
        HeightOffset = ClampInt32(P + 8);
        break;
    case 271:
        CameraMake = Trim(Text).left(32);
        break;
    case 272:
        CameraModel = Trim(Text).left(40);
        break;
    case 306:
        DateTime = Text.left(20);
        DateTimeOffset = ClampInt32(ValuePos);
        break;
    case 36867:
        DateTime = Text.left(20);
        DateTimeOriginalOffset = ClampInt32(ValuePos);
        break;
    case 36868:
        DateTimeDigitizedOffset = ClampInt32(ValuePos);
        break;
    case 37385:
        FlashValue = RoundToInt(GetNumber(Value, Format));
        break;
    case 36864: {
        const int M = StrToIntDef(Value.substr(0, Value.find('\0')), 210);
        ExifVersion = ::Format("%d.%d", M / 100, M % 100).left(6);
        break;
    }
    case 37500:
        MakerNoteRaw = Value;
        MakerNoteOffset = ClampInt32(ValuePos);
        HasMakerNote = TmsInfo(IsTiff, this).ReadMakerNote();
        break;
    default:
        break;
    }

    if (Tag == 330 || Tag == 34665 || Tag == 40965 || Tag == 34853) {
        const int64_t SubStart = Base + GetLong(ValuePos);
        if (!FVisited.count({Base, SubStart})) {
            try {
                WalkDirectoryAt(SubStart, Base, Tag == 34853 ? 2 : 1, Depth + 1);
            } catch (const std::exception &) {
            }
        }
    }

    if (ListMode == 255 && Def.Tag != 0) {
        TTagEntry Entry = Def;
        Entry.DisplayText = Text;
        Entry.RawBytes = Value;
        Entry.Size = ClampInt32(ByteCount);
        Entry.RawOffset = ClampInt32(ValuePos);
        Entry.Format = uint16_t(Format);
        AddTag(Entry);
    }
}

int TImageInfo::AddTag(const TTagEntry &Entry)
{
    if (Entry.Tag == 0)
        return -1;
    if (TagCount() >= MaxEntries || FEntryBytes + int64_t(Entry.RawBytes.size()) > MaxEntryBytes)
        return -1;
    FEntryBytes += int64_t(Entry.RawBytes.size());
    Tags.push_back(Entry);
    return TagCount() - 1;
}

int TImageInfo::LookUpTagIndex(const QString &Name) const
{
    for (int i = 0; i < TagCount(); ++i)
        if (SameText(Tags[size_t(i)].Name, Name))
            return i;
    return -1;
}

QString TImageInfo::LookUpTagText(const QString &Name) const
{
    const int i = LookUpTagIndex(Name);
    return i >= 0 ? Tags[size_t(i)].DisplayText : QString();
}

TTagEntry TImageInfo::GetTagByName(const QString &Name) const
{
    const int i = LookUpTagIndex(Name);
    return i >= 0 ? Tags[size_t(i)] : TTagEntry();
}

double TImageInfo::GetTagNumber(const QString &Name) const
{
    const int i = LookUpTagIndex(Name);
    return i >= 0 ? GetNumber(Tags[size_t(i)].RawBytes, Tags[size_t(i)].Format) : 0.0;
}

int TImageInfo::GetTagInteger(const QString &Name) const
{
    return RoundToInt(GetTagNumber(Name));
}

double TImageInfo::GetNumber(const AnsiString &RawBytes, int Format) const
{
    return GetTagValueNumber(RawBytes, Format, BigEndian);
}

QString TImageInfo::FormatValue(const AnsiString &RawBytes, int Format, const QString &ValueList,
                                const QString &FormatText) const
{
    return FormatTagValue(RawBytes, Format, ValueList, FormatText, BigEndian);
}

void TImageInfo::CalcFocal35()
{
    if (LookUpTagIndex(QStringLiteral("FocalLengthin35mmFilm")) >= 0)
        return;
    int Unit = GetTagInteger(QStringLiteral("FocalPlaneResolutionUnit"));
    if (Unit <= 0)
        Unit = GetTagInteger(QStringLiteral("ResolutionUnit"));
    const double MmPerUnit = Unit == 2 ? 25.4 : Unit == 3 ? 10.0 : 0.0;
    const double Focal = GetTagNumber(QStringLiteral("FocalLength"));
    if (MmPerUnit == 0 || Focal == 0)
        return;
    const int XRes = GetTagInteger(QStringLiteral("FocalPlaneXResolution"));
    const int YRes = GetTagInteger(QStringLiteral("FocalPlaneYResolution"));
    const double W = XRes > 0 ? MmPerUnit * Width / XRes : 0.0;
    const double H = YRes > 0 ? MmPerUnit * Height / YRes : 0.0;
    if (!(W * H > 0))
        return;
    const double Crop = 43.26661531 / std::sqrt(W * W + H * H);
    const int Row = FindExifTagIndex(QStringLiteral("FocalLengthIn35mmFilm"));
    if (Row < 0)
        return;
    TTagEntry Entry = ExifTagTable()[size_t(Row)];
    Entry.DisplayText = ::Format("%5.2f", Focal * Crop);
    Entry.FormatText = QStringLiteral("%s mm");
    Entry.Format = 10;
    Entry.RawBytes.clear();
    AddTag(Entry);
}
