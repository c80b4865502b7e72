#include "test_exif_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace exiftest {

std::shared_ptr<TDir> MakeDir(std::vector<TEntry> Entries)
{
    auto Dir = std::make_shared<TDir>();
    Dir->Entries = std::move(Entries);
    return Dir;
}

ExifBytes TWriter::U16(uint16_t V) const
{
    ExifBytes B(2, '\0');
    B[BigEndian ? 0 : 1] = char(V >> 8);
    B[BigEndian ? 1 : 0] = char(V & 0xFF);
    return B;
}

ExifBytes TWriter::U32(uint32_t V) const
{
    ExifBytes B(4, '\0');
    for (int k = 0; k < 4; ++k)
        B[size_t(BigEndian ? 3 - k : k)] = char((V >> (8 * k)) & 0xFF);
    return B;
}

TEntry TWriter::Byte(uint16_t Tag, const std::vector<uint8_t> &Values) const
{
    return Raw(Tag, 1, uint32_t(Values.size()), ExifBytes(Values.begin(), Values.end()));
}

TEntry TWriter::Ascii(uint16_t Tag, const std::string &Text) const
{
    return Raw(Tag, 2, uint32_t(Text.size() + 1), Text + '\0');
}

TEntry TWriter::Short(uint16_t Tag, const std::vector<uint16_t> &Values) const
{
    ExifBytes B;
    for (uint16_t V : Values)
        B += U16(V);
    return Raw(Tag, 3, uint32_t(Values.size()), B);
}

TEntry TWriter::Long(uint16_t Tag, uint32_t Value) const
{
    return Raw(Tag, 4, 1, U32(Value));
}

TEntry TWriter::Rational(uint16_t Tag, const std::vector<std::pair<uint32_t, uint32_t>> &Values) const
{
    ExifBytes B;
    for (const auto &[N, D] : Values)
        B += U32(N) + U32(D);
    return Raw(Tag, 5, uint32_t(Values.size()), B);
}

TEntry TWriter::SRational(uint16_t Tag, int32_t Numerator, int32_t Denominator) const
{
    return Raw(Tag, 10, 1, U32(uint32_t(Numerator)) + U32(uint32_t(Denominator)));
}

TEntry TWriter::Undefined(uint16_t Tag, const ExifBytes &Value) const
{
    return Raw(Tag, 7, uint32_t(Value.size()), Value);
}

TEntry TWriter::SubDir(uint16_t Tag, std::shared_ptr<TDir> Dir) const
{
    TEntry E = Raw(Tag, 4, 1, ExifBytes(4, '\0'));
    E.Sub = std::move(Dir);
    return E;
}

TEntry TWriter::Raw(uint16_t Tag, uint16_t Format, uint32_t Count, const ExifBytes &Value) const
{
    TEntry E;
    E.Tag = Tag;
    E.Format = Format;
    E.Count = Count;
    E.Value = Value;
    return E;
}

ExifBytes TWriter::Layout(const TDir &Dir, uint32_t Start) const
{
    const size_t N = Dir.Entries.size();
    ExifBytes Out(2 + 12 * N + 4, '\0');
    Out.replace(0, 2, U16(uint16_t(N)));
    auto Align = [&Out] {
        if (Out.size() % 2)
            Out += '\0';
        return uint32_t(Out.size());
    };
    for (size_t i = 0; i < N; ++i) {
        const TEntry &E = Dir.Entries[i];
        ExifBytes Field;
        uint32_t Count = E.Count;
        if (E.Sub) {
            const uint32_t At = Start + Align();
            Out += Layout(*E.Sub, At);
            Field = U32(At);
        } else if (E.PointsToOwnDir) {
            Field = U32(Start);
        } else if (E.ValueAt) {
            const uint32_t At = Start + Align();
            const ExifBytes Value = E.ValueAt(At);
            Out += Value;
            Field = U32(At);
            Count = uint32_t(Value.size());
        } else if (E.Value.size() > 4) {
            const uint32_t At = Start + Align();
            Out += E.Value;
            Field = U32(At);
        } else {
            Field = E.Value;
            Field.resize(4, '\0');
        }
        const ExifBytes Item = U16(E.Tag) + U16(E.Format) + U32(Count) + Field;
        Out.replace(2 + 12 * i, 12, Item);
    }
    return Out;
}

ExifBytes TWriter::Tiff(const TDir &Dir) const
{
    return (BigEndian ? ExifBytes("MM\0*", 4) : ExifBytes("II*\0", 4)) + U32(8) + Layout(Dir, 8);
}

TEntry MakerNoteEntry(std::function<ExifBytes(uint32_t Offset)> ValueAt)
{
    TEntry E;
    E.Tag = 37500;
    E.Format = 7;
    E.ValueAt = std::move(ValueAt);
    return E;
}

TDir CameraDir(const TWriter &W, const std::string &Make, const std::string &Model, std::vector<TEntry> Exif,
               std::vector<TEntry> Root)
{
    TDir Dir;
    Dir.Entries.push_back(W.Ascii(271, Make));
    Dir.Entries.push_back(W.Ascii(272, Model));
    for (TEntry &E : Root)
        Dir.Entries.push_back(std::move(E));
    Dir.Entries.push_back(W.SubDir(34665, MakeDir(std::move(Exif))));
    return Dir;
}

ExifBytes Segment(uint8_t Marker, const ExifBytes &Payload)
{
    const size_t L = Payload.size() + 2;
    ExifBytes B;
    B += char(0xFF);
    B += char(Marker);
    B += char(L >> 8);
    B += char(L & 0xFF);
    return B + Payload;
}

ExifBytes ExifSegment(const ExifBytes &Tiff)
{
    return Segment(0xE1, ExifBytes("Exif\0\0", 6) + Tiff);
}

ExifBytes JfifSegment()
{
    return Segment(0xE0, ExifBytes("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
}

ExifBytes CommentSegment(const std::string &Text)
{
    return Segment(0xFE, Text);
}

ExifBytes IptcSegment(const std::vector<std::tuple<int, int, std::string>> &Datasets)
{
    const TWriter M(true);
    ExifBytes Iptc;
    for (const auto &[Record, Dataset, Text] : Datasets)
        Iptc += ExifBytes("\x1C", 1) + char(Record) + char(Dataset) + M.U16(uint16_t(Text.size())) + Text;
    ExifBytes Payload = ExifBytes("Photoshop 3.0\0", 14) + "8BIM" + M.U16(0x0404) + ExifBytes(2, '\0') +
                    M.U32(uint32_t(Iptc.size())) + Iptc;
    if (Iptc.size() % 2)
        Payload += '\0';
    return Segment(0xED, Payload);
}

ExifBytes Jpeg(const std::vector<ExifBytes> &Segments)
{
    ExifBytes B("\xFF\xD8", 2);
    for (const ExifBytes &S : Segments)
        B += S;
    // Start of scan for one component, then a few bytes of "data".
    B += Segment(0xDA, ExifBytes("\x01\x01\x00\x00\x3F\x00", 6));
    B += ExifBytes("\x12\x34\x56\x78", 4);
    B += ExifBytes("\xFF\xD9", 2);
    return B;
}

ExifBytes CanonMakerNote(bool BigEndian, const TDir &Dir, uint32_t Offset)
{
    // A bare directory whose offsets count from the EXIF TIFF header.
    return TWriter(BigEndian).Layout(Dir, Offset);
}

ExifBytes NikonType3MakerNote(const TDir &Dir)
{
    const TWriter M(true);
    return ExifBytes("Nikon\0\x02\x10\0\0", 10) + ExifBytes("MM\0*", 4) + M.U32(8) + M.Layout(Dir, 8);
}

ExifBytes FujifilmMakerNote(const TDir &Dir)
{
    const TWriter I(false);
    return ExifBytes("FUJIFILM", 8) + I.U32(12) + I.Layout(Dir, 12);
}

QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const ExifBytes &Data)
{
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Data.data(), qint64(Data.size()));
    return Path;
}

QJsonObject ExifTool(const QString &FileName, const QStringList &Args)
{
    QProcess P;
    P.start(QStringLiteral("exiftool"), QStringList{"-j", "-n"} + Args + QStringList{FileName});
    if (!P.waitForStarted(10000)) {
        ADD_FAILURE() << "exiftool is missing (tools/setup.sh installs libimage-exiftool-perl)";
        return {};
    }
    P.waitForFinished(60000);
    const QJsonDocument Doc = QJsonDocument::fromJson(P.readAllStandardOutput());
    if (!Doc.isArray() || Doc.array().isEmpty()) {
        ADD_FAILURE() << "exiftool gave no answer: " << P.readAllStandardError().toStdString();
        return {};
    }
    return Doc.array().first().toObject();
}

} // namespace exiftest
