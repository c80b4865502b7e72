#include "pictures/exif/MakerNote.h"

#include "pictures/exif/ExifReader.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>
#include <span>

namespace {

struct TMakerRow {
    uint16_t Tag;
    const char *Name;
    const char *Description = nullptr; // the name when not given
    const char *ValueList = nullptr;
    TTagFormatter Formatter = nullptr;
};

std::vector<TTagEntry> BuildMakerTable(std::span<const TMakerRow> Rows)
{
    std::vector<TTagEntry> Table;
    Table.reserve(Rows.size());
    for (const TMakerRow &R : Rows) {
        TTagEntry E;
        E.Tag = R.Tag;
        E.Name = QString::fromUtf8(R.Name);
        E.Description = R.Description ? QString::fromUtf8(R.Description) : E.Name;
        E.ValueList = QString::fromUtf8(R.ValueList);
        E.Formatter = R.Formatter;
        Table.push_back(std::move(E));
    }
    return Table;
}

const TTagEntry *FindRow(const std::vector<TTagEntry> &Table, int Tag)
{
    for (const TTagEntry &E : Table)
        if (E.Tag == Tag)
            return &E;
    return nullptr;
}

bool StartsWith(const AnsiString &Raw, const char *Prefix)
{
    return Raw.rfind(Prefix, 0) == 0;
}

// Byte order of a TIFF header at Raw byte Offset: 0 Intel, 1 Motorola, -1 none.
int EmbeddedHeaderOrder(const AnsiString &Raw, size_t Offset)
{
    if (Raw.size() < Offset + 8)
        return -1;
    const AnsiString Head = Raw.substr(Offset, 4);
    if (Head == AnsiString("II*\0", 4))
        return 0;
    if (Head == AnsiString("MM\0*", 4))
        return 1;
    return -1;
}

bool InRange(const AnsiString &Raw, int64_t Position, int64_t Count)
{
    return Position >= 1 && Count >= 0 && Position - 1 + Count <= int64_t(Raw.size());
}

QString ErrorMessage(const std::exception &E)
{
    if (const auto *Own = dynamic_cast<const Exception *>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

// clang-format off
constexpr TMakerRow NikonOldRows[] = {
    {2, "FamilyID"},
    {3, "Quality", nullptr, "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine10:2 Mpixel Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"},
    {4, "ColorMode", nullptr, "1:Color,2:Monochrome"},
    {5, "ImageAdjustment", nullptr, "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"},
    {6, "ISOSpeed", nullptr, "0:ISO80,2:ISO160,4:ISO320,5:ISO100"},
    {7, "WhiteBalance", nullptr, "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"},
    {8, "Focus"},
    {9, "Skip"},
    {10, "DigitalZoom"},
    {11, "Converter", nullptr, "0:Not used,1:Used"},
    {3840, "Skip"},
};

constexpr TMakerRow NikonRows[] = {
    {1, "FamilyID", "Family ID"},
    {2, "ISOSpeed", "ISO Speed"},
    {3, "ColorMode", "Color Mode"},
    {4, "Quality"},
    {5, "WhiteBalance", "White Balance"},
    {6, "ImageSharpening", "Image Sharpening"},
    {7, "FocusMode", "Focus Mode"},
    {8, "FlashSetting", "Flash Setting"},
    {9, "AutoFlashMode", "Auto Flash Mode"},
    {10, "Skip"},
    {11, "WhiteBiasValue", "White Bias Value"},
    {15, "DigitalZoom", "Digital Zoom"},
    {16, "Skip"},
    {17, "Skip"},
    {128, "ImageAdjustment", "Image Adjustment"},
    {129, "ImageAdjustment", "Image Adjustment"},
    {130, "Adapter"},
    {132, "LensInformation", "Lens information", nullptr, NikonLensText},
    {133, "ManualFocusDistance", "Manual Focus Distance"},
    {134, "DigitalZoom", "Digital Zoom"},
    {136, "FocusArea", "Focus Area"},
    {137, "Mode"},
    {141, "ColorMode", "Color Mode", nullptr, NikonColorModeText},
    {143, "SceneMode", "Scene Mode"},
    {146, "HueAdjustment", "Hue Adjustment"},
    {148, "Saturation"},
    {149, "NoiseReduction", "Noise Reduction"},
    {3840, "Skip"},
};

constexpr TMakerRow OlympusRows[] = {
    {512, "SpecialMode"},
    {513, "JpegQual", nullptr, "1:SQ,2:HQ,3:SHQ,4:Raw"},
    {514, "Macro", nullptr, "0=Normal,1:Macro;"},
    {515, "Skip"},
    {516, "DigiZoom", "Digital Zoom Ratio"},
    {517, "Skip"},
    {518, "Skip"},
    {519, "Firmware"},
    {520, "PictInfo", "Picture Info"},
    {521, "CameraID", "Camera ID"},
    {3840, "Skip"},
    {4100, "FlashMode", "Flash Mode"},
    {4102, "Bracket"},
    {4107, "FocusMode", "Focus Mode"},
    {4108, "FocusDistance", "Focus Distance"},
    {4109, "Zoom"},
    {4110, "MacroFocus", "Macro Focus"},
    {4111, "Sharpness"},
    {4113, "ColorMatrix", "Color Matrix"},
    {4114, "BlackLevel", "Black Level"},
    {4117, "WhiteBalance", "White Balance"},
    {4119, "RedBias", "Red Bias"},
    {4120, "BlueBias", "Blue Bias"},
    {4122, "SerialNumber"},
    {4131, "FlashBias", "Flash Bias"},
    {4137, "Contrast"},
    {4138, "SharpnessFactor", "Sharpness Factor"},
    {4139, "ColorControl", "Color Control"},
    {4140, "ValidBits", "Valid Bits"},
    {4141, "Coring", "Coring Filter"},
    {4142, "FinalWidth", "Final Width"},
    {4143, "FinalHeight", "Final Height"},
    {4148, "CompressionRatio", "Compression Ratio"},
};

constexpr TMakerRow CasioRows[] = {
    {1, "RecordingMode", nullptr, "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"},
    {2, "Quality", nullptr, "1:Economy,2:Normal,3:Fine"},
    {3, "FocusingMode", nullptr, "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"},
    {4, "FlashMode", nullptr, "1:Auto,2:On,3:Off,4:Red Eye Reduction"},
    {5, "FlashIntensity", nullptr, "11:Weak,13:Normal,15:Strong"},
    {6, "ObjectDistance"},
    {7, "WhiteBalance", nullptr, "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"},
    {8, "Skip"},
    {9, "Skip"},
    {10, "DigitalZoom", nullptr, "65536:Off,65537:2X Digital Zoom"},
    {11, "Sharpness", nullptr, "0:Normal,1:Soft,2:Hard"},
    {12, "Contrast", nullptr, "0:Normal,1:Low,2:High"},
    {13, "Saturation", nullptr, "0:Normal,1:Low,2:High"},
    {14, "Skip"}, {15, "Skip"}, {16, "Skip"}, {17, "Skip"}, {18, "Skip"}, {19, "Skip"},
    {20, "CCDSensitivity", nullptr, "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"},
    {21, "Skip"}, {22, "Skip"}, {23, "Skip"}, {24, "Skip"}, {25, "Skip"}, {26, "Skip"},
};

constexpr TMakerRow CasioQvcRows[] = {
    {2, "ThumbnailDimensions", "Thumbnail Dimensions"},
    {3, "ThumbnailSize", "Thumbnail Size"},
    {4, "ThumbnailOffset", "Thumbnail OffSet"},
    {8, "Quality", nullptr, "1:Fine,2:Super Fine"},
    {9, "ImageSize", nullptr, "0:640 x 480,4:1600 x 1200,5:2048 x 1536,20:2288 x 1712,21:2592 x 1944,22:2304 x 1728,36:3008 x 2008"},
    {13, "FocusMode", nullptr, "0:Normal,1:Macro"},
    {20, "IsoSensitivity", nullptr, "3:50,4:64,6:100,9:200"},
    {25, "WhiteBalance", nullptr, "0:Auto,1:Daylight,2:Shade,3:Tungsten,4:Fluorescent,5:Manual"},
    {29, "FocalLength", "Focal Length (.1 mm)"},
    {31, "Saturation", nullptr, "0:-1,1:Normal,2:+1"},
    {32, "Contrast", nullptr, "0:-1,1:Normal,2:+1"},
    {33, "Sharpness", nullptr, "0:-1,1:Normal,2:+1"},
    {3584, "PIM", "\tPrint Image Matching Info"},
    {8192, "Skip"}, {8193, "Skip"}, {8194, "Skip"}, {8195, "Skip"},
    {8209, "WhiteBalanceBias", "White Balance Bias"},
    {8211, "Skip"},
    {8210, "WhiteBalance", "White Balance", "0:Manual,1:Auto,4:Flash,12:Flash"},
    {8225, "Skip"},
    {8226, "ObjectDistance", "Object Distance (mm)"},
    {8227, "Skip"},
    {8241, "Skip"}, {8242, "Skip"}, {8243, "Skip"},
    {8244, "FlashDistance", "Flash Distance"},
    {12288, "RecordMode", "Record Mode", "2:Normal"},
    {12289, "SelfTimer", "Self Timer", "0:Off,1:On"},
    {12290, "Quality", nullptr, "1:Economy,2:Normal,3:Fine"},
    {12291, "FocusMode", "Focus Mode", "1:Fixed,3:Auto Focus,6:Multi-Area Auto Focus"},
    {12293, "Skip"},
    {12294, "TimeZone", "Time Zone"},
    {12295, "BestshotMode", "Bestshot Mode", "0:Off,1:On"},
    {12305, "Skip"}, {12306, "Skip"}, {12307, "Skip"},
    {12308, "CCDSensitivity", "CCD Sensitivity"},
    {12309, "ColorMode", "Color Mode", "0:Off,1:On"},
    {12310, "Enhancement", nullptr, "0:Off,1:On"},
    {12311, "Filter", nullptr, "0:Off,1:On"},
    {12312, "Skip"}, {12313, "Skip"}, {12314, "Skip"}, {12315, "Skip"},
};

constexpr TMakerRow FujifilmRows[] = {
    {0, "Version"},
    {4096, "Quality"},
    {4097, "Sharpness", nullptr, "1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"},
    {4098, "WhiteBalance", nullptr, "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-fluorescence,770:White-fluorescence,1024:Incandenscense,3840:Custom white balance."},
    {4099, "Color", nullptr, "0:Normal,256:High,512:Low"},
    {4100, "Tone", nullptr, "0:Normal,256:High,512:Low"},
    {4112, "FlashMode", nullptr, "0:Auto,1:On,2:Off,3:Red-eye reduction"},
    {4113, "FlashStrength"},
    {4128, "Macro", nullptr, "0:Off,1:On"},
    {4129, "Focusmode", nullptr, "0:Auto Focus,1:Manual Focus"},
    {4144, "SlowSync", nullptr, "0:Off,1:On"},
    {4145, "PictureMode", nullptr, "0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,256:Aperture prior AE,512:Shutter prior AE,768:Manual exposure"},
    {4146, "Skip"},
    {4352, "ContTake/Bracket", nullptr, "0:Off,1:On"},
    {4608, "Skip"},
    {4864, "BlurWarning", nullptr, "0:No blur warning,1:Blur warning"},
    {4865, "FocusWarning", nullptr, "0:Auto Focus good,1:Out of focus"},
    {4866, "AEWarning", nullptr, "0:AE good,1:Over exposure"},
};

constexpr TMakerRow CanonRows[] = {
    {0, "Skip"},
    {1, "ExposureInfo1", nullptr, nullptr, CanonSettingsText},
    {2, "Skip"},
    {3, "Skip"},
    {4, "ExposureInfo2", nullptr, nullptr, CanonSettingsText},
    {6, "ImageType"},
    {7, "FirmwareVersion"},
    {8, "ImageNumber"},
    {9, "OwnerName"},
    {10, "Skip"},
    {11, "Skip"},
    {12, "CameraSerialNumber"},
    {13, "Skip"},
    {14, "Skip"},
    {15, "CustomFunctions", nullptr, nullptr, CanonSettingsText},
    {16, "Skip"},
};

constexpr TMakerRow SeikoRows[] = {
    {512, "Special Mode"},
    {513, "JpegQuality"},
    {514, "Macro"},
    {515, "Skip"},
    {516, "DigiZoom"},
    {521, "CameraID"},
    {522, "Comments"},
    {523, "Width"},
    {524, "Height"},
    {525, "SoftRelease"},
    {768, "??"},
    {3840, "skip"},
};

constexpr TMakerRow SanyoRows[] = {
    {512, "Special Mode"},
    {513, "JpegQuality"},
    {514, "Macro"},
    {515, "Skip"},
    {516, "DigiZoom"},
    {3840, "DataDump"},
};

constexpr TMakerRow MinoltaRows[] = {
    {0, "ModelID"},
    {3584, "PIMdata"},
};
// clang-format on

// Each maker's table is built once, on first use.
template <const auto &Rows>
const std::vector<TTagEntry> &MakerTable()
{
    static const std::vector<TTagEntry> Table = BuildMakerTable(Rows);
    return Table;
}

} // namespace

const std::vector<TTagEntry> &NikonOldTable() { return MakerTable<NikonOldRows>(); }
const std::vector<TTagEntry> &NikonTable() { return MakerTable<NikonRows>(); }
const std::vector<TTagEntry> &OlympusTable() { return MakerTable<OlympusRows>(); }
const std::vector<TTagEntry> &CasioTable() { return MakerTable<CasioRows>(); }
const std::vector<TTagEntry> &CasioQvcTable() { return MakerTable<CasioQvcRows>(); }
const std::vector<TTagEntry> &FujifilmTable() { return MakerTable<FujifilmRows>(); }
const std::vector<TTagEntry> &CanonTable() { return MakerTable<CanonRows>(); }
const std::vector<TTagEntry> &SeikoTable() { return MakerTable<SeikoRows>(); }
const std::vector<TTagEntry> &SanyoTable() { return MakerTable<SanyoRows>(); }
const std::vector<TTagEntry> &MinoltaTable() { return MakerTable<MinoltaRows>(); }

QString NikonColorModeText(const QString &Text)
{
    const QString Mode = Text.mid(1, 5);
    if (Mode == u"MODE1")
        return QStringLiteral("Mode1 (sRGB)");
    if (Mode == u"MODE2")
        return QStringLiteral("Mode 2 (Adobe RGB)");
    if (Mode == u"MODE3")
        return QStringLiteral("Mode 3 (sRGB): higher saturation");
    return Mode;
}

QString NikonLensText(const QString &Text)
{
    const QStringList Parts = Text.split(QStringLiteral(", "));
    double V[4] = {};
    for (int i = 0; i < 4 && i < Parts.size(); ++i)
        V[i] = ParseRational(Parts[i]);
    return Format("%0.1f-%0.1f(mm)  F%0.1f-F%0.1f", V[0], V[1], V[2], V[3]);
}

QString CanonSettingsText(const QString &Text)
{
    return Text;
}

bool TmsInfo::ReadMakerNote()
{
    if (!Parent)
        return false;
    const QString Key = UpperCase(Parent->CameraMake).left(5);
    const AnsiString &Raw = Parent->MakerNoteRaw;
    const std::vector<TTagEntry> *Table = nullptr;
    TMakerLayout Layout;

    if (Key == u"NIKON") {
        const QString &Model = Parent->CameraModel;
        const qsizetype Blank = Model.indexOf(u' ');
        const qsizetype LetterAt = Blank >= 0 ? Blank + 1 : 0;
        const QChar ModelLetter = LetterAt < Model.size() ? Model[LetterAt] : QChar();
        const bool NewStyle = QString::compare(Parent->ExifVersion, QStringLiteral("0210")) > 0 ||
                              (Parent->ExifVersion.isEmpty() && ModelLetter == u'D' && IsTiff);
        // The newer layout carries its own TIFF header at byte 10; a note without one
        // is read by the layouts below.
        const int Embedded = EmbeddedHeaderOrder(Raw, 10);
        if (NewStyle && Embedded >= 0) {
            Table = &NikonTable();
            Layout = {18, TMakerValueBase::Embedded, 0, Embedded};
        } else if (StartsWith(Raw, "Nikon")) {
            Table = &NikonOldTable();
            Layout = {8, TMakerValueBase::Tiff, 0, -1};
        } else {
            Table = &NikonTable();
            Layout = {0, TMakerValueBase::Tiff, 0, -1};
        }
    } else if (Key == u"OLYMP") {
        Table = &OlympusTable();
        Layout = {8, TMakerValueBase::Tiff, 9, -1};
    } else if (Key == u"CASIO") {
        if (StartsWith(Raw, "QVC")) {
            Table = &CasioQvcTable();
            Layout = {6, TMakerValueBase::Tiff, 0, -1};
        } else {
            Table = &CasioTable();
            Layout = {0, TMakerValueBase::Tiff, 0, -1};
        }
    } else if (Key == u"FUJIF") {
        Table = &FujifilmTable();
        Layout = {12, TMakerValueBase::MakerNote, 0, 0};
    } else if (Key == u"CANON") {
        Table = &CanonTable();
        Layout = {0, TMakerValueBase::Tiff, 0, -1};
    } else if (Key == u"SEIKO") {
        Table = &SeikoTable();
        Layout = {8, TMakerValueBase::Tiff, 0, -1};
    } else if (Key == u"SANYO") {
        Table = &SanyoTable();
        Layout = {8, TMakerValueBase::Tiff, 0, -1};
    } else if (Key == u"MINOL") {
        Table = &MinoltaTable();
        Layout = {0, TMakerValueBase::Tiff, 0, -1};
    } else {
        return false;
    }
    Parent->ProcessMakerDir(Raw, *Table, Layout);
    return true;
}

void TImageInfo::ProcessMakerDir(const AnsiString &Raw, const std::vector<TTagEntry> &Table,
                                 const TMakerLayout &Layout)
{
    const bool BlockOrder = BigEndian;
    if (Layout.ByteOrder >= 0)
        BigEndian = Layout.ByteOrder == 1;
    try {
        const int64_t Start = Layout.DirectoryStart;
        if (!InRange(Raw, Start + 1, 2)) {
            BigEndian = BlockOrder;
            return;
        }
        const int64_t Count = ReadOrdered(Raw, Start + 1, 2, BigEndian);
        for (int64_t i = 0; i < Count; ++i) {
            const int64_t Entry = Start + 3 + 12 * i;
            // A directory longer than the maker note ends with its last whole entry.
            if (!InRange(Raw, Entry, 12))
                break;
            const int Tag = int(ReadOrdered(Raw, Entry, 2, BigEndian));
            const int Format = int(ReadOrdered(Raw, Entry + 2, 2, BigEndian));
            const int64_t ByteCount = int64_t(ReadOrdered(Raw, Entry + 4, 4, BigEndian)) * BytesPerFormat(Format);

            AnsiString Value;
            if (ByteCount < 5) {
                Value = Raw.substr(size_t(Entry + 7), size_t(ByteCount));
            } else {
                const int64_t Offset = int32_t(ReadOrdered(Raw, Entry + 8, 4, BigEndian));
                int64_t Position = 0;
                switch (Layout.ValueBase) {
                case TMakerValueBase::Embedded:
                    Position = Offset + 11;
                    break;
                case TMakerValueBase::MakerNote:
                    Position = Offset + 1;
                    break;
                case TMakerValueBase::Tiff:
                    Position = OffsetBase() + Offset + 1 - MakerNoteOffset;
                    break;
                }
                if (InRange(Raw, Position, ByteCount))
                    Value = Raw.substr(size_t(Position - 1), size_t(ByteCount));
                else if (InRange(Data, Layout.FallbackBase + Offset, ByteCount))
                    Value = Data.substr(size_t(Layout.FallbackBase + Offset - 1), size_t(ByteCount));
            }

            const TTagEntry *Row = FindRow(Table, Tag);
            if (Row && SameText(Row->Name, QStringLiteral("Skip")))
                continue;
            if (!Row)
                continue; // entries without a row are not kept

            QString Text;
            try {
                if (Format == 2)
                    Text = u'"' + ExifBytesText(Value.substr(0, Value.find('\0'))) + u'"';
                else if (Format == 7)
                    Text = u'"' + ExifBytesText(Value) + u'"';
                else
                    Text = FormatValue(Value, Format, Row->ValueList, Row->FormatText);
            } catch (const std::exception &) {
                Text = u'"' + ExifBytesText(Value) + u'"';
            }
            Text = Row->Formatter ? Row->Formatter(Text) : CleanText(Text);

            TTagEntry Stored = *Row;
            Stored.DisplayText = Text;
            Stored.RawBytes = Value;
            Stored.Format = uint16_t(Format);
            Stored.FromMakerNote = 1;
            AddTag(Stored);
        }
    } catch (const std::exception &E) {
        AppendError(QStringLiteral("Error Detected = ") + ErrorMessage(E));
    }
    BigEndian = BlockOrder;
}
