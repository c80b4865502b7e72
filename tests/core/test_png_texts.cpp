// A PNG's texts and metadata chunks, before or after the image data, through
// a turn, a save under another name and conversions, read back by exiftool;
// its comment goes where JPEG and TIFF keep one.
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"

#include "platform/graphics/Bitmap.h"
#include "tests/common/ExifToolRun.h"
#include "tests/pictures/test_png_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace pngtexts {

using pngtest::Bytes;
using pngtest::TFileChunk;

Bytes Of(const std::string &S)
{
    return Bytes(S.begin(), S.end());
}

TFileChunk Text(const std::string &Key, const std::string &Value)
{
    return {"tEXt", Of(Key + '\0' + Value)};
}

TFileChunk ZText(const std::string &Key, const std::string &Value)
{
    Bytes D = Of(Key + '\0' + '\0');
    const Bytes Z = pngtest::Deflate(Of(Value));
    D.insert(D.end(), Z.begin(), Z.end());
    return {"zTXt", D};
}

TFileChunk IText(const std::string &Key, const std::string &Lang, const std::string &Value)
{
    return {"iTXt", Of(Key + '\0' + '\0' + '\0' + Lang + '\0' + '\0' + Value)};
}

// A big-endian TIFF stream with one main-directory text tag.
Bytes TiffWithText(uint16_t Tag, const std::string &Value)
{
    Bytes T = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1};
    const uint32_t Count = uint32_t(Value.size() + 1);
    T.insert(T.end(), {uint8_t(Tag >> 8), uint8_t(Tag), 0, 2, 0, 0, uint8_t(Count >> 8), uint8_t(Count), 0, 0, 0, 26});
    T.insert(T.end(), {0, 0, 0, 0});
    T.insert(T.end(), Value.begin(), Value.end());
    T.push_back(0);
    return T;
}

// A raw profile text as ImageMagick writes one.
std::string RawProfile(const std::string &Name, const Bytes &Data)
{
    char Head[64];
    std::snprintf(Head, sizeof Head, "\n%s\n%8zu\n", Name.c_str(), Data.size());
    std::string S = Head;
    static const char Hex[] = "0123456789abcdef";
    for (size_t i = 0; i < Data.size(); ++i) {
        S += Hex[Data[i] >> 4];
        S += Hex[Data[i] & 15];
        if (i % 36 == 35)
            S += '\n';
    }
    return S + '\n';
}

const std::string TextCaption = "Ein Bild f\xfcr";       // tEXt, Latin-1
const std::string TextDescription = "Über den Bergen 山"; // iTXt, UTF-8
const std::string TextComment = "A comment after the data";
const std::string TextArtist = "Photographer";
const std::string TextXmpTitle = "Xmp title";
const std::string TextIptcCaption = "IPTC caption";

std::string Xmp()
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
           "<rdf:li xml:lang='x-default'>" +
           TextXmpTitle + "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
}

Bytes Iptc()
{
    Bytes B = {0x1C, 2, 120, 0, uint8_t(TextIptcCaption.size())};
    B.insert(B.end(), TextIptcCaption.begin(), TextIptcCaption.end());
    return B;
}

// An 8-bit colour PNG with the texts and metadata of Before ahead of the
// image data and those of After behind it.
void MakePng(const QString &File, const std::vector<TFileChunk> &Before, const std::vector<TFileChunk> &After)
{
    pngtest::TSamples S = pngtest::RandomSamples(2, 8, 24, 16, 0, 7);
    S.IdatSize = 300; // several IDAT chunks to step over
    std::vector<TFileChunk> Chunks = pngtest::SplitChunks(pngtest::LibpngEncode(S));
    size_t First = 0;
    while (Chunks[First].Name != "IDAT")
        ++First;
    Chunks.insert(Chunks.begin() + long(First), Before.begin(), Before.end());
    Chunks.insert(Chunks.end() - 1, After.begin(), After.end());
    const Bytes D = pngtest::JoinChunks(Chunks);
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(reinterpret_cast<const char *>(D.data()), qint64(D.size()));
}

std::string Str(const QJsonObject &Tags, const char *Key)
{
    return Tags.value(QLatin1String(Key)).toVariant().toString().toStdString();
}

// Every text and metadata field comes back, wherever the source held it.
TEST(PngTexts, KeptThroughTurnSaveAndConversion)
{
    const std::vector<TFileChunk> Texts = {Text("Title", TextCaption), IText("Description", "", TextDescription),
                                           ZText("Comment", TextComment)};
    const std::vector<TFileChunk> Meta = {{"eXIf", TiffWithText(315, TextArtist)}, IText("XML:com.adobe.xmp", "", Xmp()),
                                          ZText("Raw profile type iptc", RawProfile("IPTC", Iptc()))};
    const std::vector<TFileChunk> MagickExif = {
        ZText("Raw profile type exif", RawProfile("exif", [] {
                  Bytes B = Of(std::string("Exif\0\0", 6));
                  const Bytes T = TiffWithText(315, TextArtist);
                  B.insert(B.end(), T.begin(), T.end());
                  return B;
              }())),
        IText("XML:com.adobe.xmp", "", Xmp()), ZText("Raw profile type iptc", RawProfile("IPTC", Iptc()))};
    struct Case {
        const char *Name;
        std::vector<TFileChunk> Before, After;
    } Cases[] = {
        {"all before the data", [&] { auto v = Texts; v.insert(v.end(), Meta.begin(), Meta.end()); return v; }(), {}},
        {"all after the data", {}, [&] { auto v = Texts; v.insert(v.end(), Meta.begin(), Meta.end()); return v; }()},
        {"texts before, metadata after", Texts, Meta},
        {"ImageMagick's raw EXIF profile after", {Texts[0]}, [&] {
             auto v = MagickExif;
             v.insert(v.end(), Texts.begin() + 1, Texts.end());
             return v;
         }()},
    };
    QTemporaryDir Dir;
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Source = Dir.filePath("source.png");
        MakePng(Source, C.Before, C.After);
        const QJsonObject Was = exiftoolrun::ReadGrouped(Source);
        ASSERT_EQ(Str(Was, "PNG:Comment"), TextComment);

        const auto ExpectAll = [&](const QString &File, bool Rewritten = true) {
            const QJsonObject Tags = exiftoolrun::ReadGrouped(File);
            EXPECT_EQ(Str(Tags, "PNG:Title"), QString::fromLatin1(TextCaption.c_str()).toStdString());
            EXPECT_EQ(Str(Tags, "PNG:Description"), TextDescription);
            EXPECT_EQ(Str(Tags, "PNG:Comment"), TextComment);
            EXPECT_EQ(Str(Tags, "IFD0:Artist"), TextArtist);
            EXPECT_EQ(Str(Tags, "XMP-dc:Title"), TextXmpTitle);
            EXPECT_EQ(Str(Tags, "IPTC:Caption-Abstract"), TextIptcCaption);
            if (Rewritten) {
                EXPECT_TRUE(exiftoolrun::ValidateWarnings(File).isEmpty())
                    << exiftoolrun::ValidateWarnings(File).join('\n').toStdString();
            }
        };

        // A turn in place, from the stored samples.
        const QString Turned = Dir.filePath("turned.png");
        QFile::remove(Turned);
        ASSERT_TRUE(QFile::copy(Source, Turned));
        ASSERT_TRUE(TurnPictureFile(Turned, Turned, 3)) << LastSaveFailure().toStdString();
        {
            SCOPED_TRACE("turn");
            ExpectAll(Turned);
        }

        // Saved unchanged under another name: the file's own bytes, every
        // chunk where it stood.
        TBitmap Shown;
        ASSERT_TRUE(LoadPictureFile(Shown, Source, 1));
        const QString Copy = Dir.filePath("copy.png");
        QFile::remove(Copy);
        ASSERT_TRUE(SavePictureFile(Shown, Copy, -1, Source, 5, 0, 0)) << LastSaveFailure().toStdString();
        {
            SCOPED_TRACE("save as");
            ExpectAll(Copy, false);
            QFile A(Source), B(Copy);
            ASSERT_TRUE(A.open(QIODevice::ReadOnly) && B.open(QIODevice::ReadOnly));
            EXPECT_TRUE(A.readAll() == B.readAll());
        }

        // A comment goes where JPEG and TIFF keep one.
        const QString Jpeg = Dir.filePath("copy.jpg");
        QFile::remove(Jpeg);
        ASSERT_TRUE(SavePictureFile(Shown, Jpeg, 90, Source, 5, 0, 0)) << LastSaveFailure().toStdString();
        const QJsonObject J = exiftoolrun::ReadGrouped(Jpeg);
        EXPECT_EQ(Str(J, "File:Comment"), TextComment);
        EXPECT_EQ(Str(J, "IFD0:Artist"), TextArtist);
        const QString Tiff = Dir.filePath("copy.tif");
        QFile::remove(Tiff);
        ASSERT_TRUE(SavePictureFile(Shown, Tiff, -1, Source, 5, 0, 0)) << LastSaveFailure().toStdString();
        EXPECT_EQ(Str(exiftoolrun::ReadGrouped(Tiff), "IFD0:ImageDescription"), TextDescription);
    }
}

} // namespace pngtexts
