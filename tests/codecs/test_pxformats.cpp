// The format registry and content detection.
#include "codecs/pxformats.h"

#include "test_codec_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace {

void Fill(TMemoryStream &s, const std::string &Bytes)
{
    if (!Bytes.empty())
        s.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    s.SetPosition(0);
}

int Detect(const std::string &Bytes)
{
    TMemoryStream s;
    Fill(s, Bytes);
    return FindStreamFormat(s);
}

std::string Padded(std::string Head, size_t Size)
{
    Head.resize(Size, '\x01');
    return Head;
}

bool PngLike(TStream &s)
{
    char m[4];
    return s.Read(m, 4) == 4 && std::memcmp(m, "\x89PNG", 4) == 0;
}

bool IconLike(TStream &s)
{
    uint8_t m[4];
    return s.Read(m, 4) == 4 && m[0] == 0 && m[1] == 0 && m[2] == 1 && m[3] == 0;
}

bool Everything(TStream &)
{
    return true;
}

bool Raises(TStream &)
{
    throw std::runtime_error("probe failed");
}

// Sets probes for one test and puts back what the slots held before
// (a real codec's probe included).
struct ProbeGuard {
    std::vector<std::pair<TPxProbeSlot, TPxStreamProbe>> Saved;
    void Add(TPxProbeSlot Slot, TPxStreamProbe Probe)
    {
        Saved.emplace_back(Slot, PxRegisteredProbe(Slot));
        PxRegisterProbe(Slot, Probe);
    }
    void Clear(TPxProbeSlot Slot) { Add(Slot, nullptr); }
    ~ProbeGuard()
    {
        for (auto It = Saved.rbegin(); It != Saved.rend(); ++It)
            PxRegisterProbe(It->first, It->second);
    }
};

} // namespace

TEST(FormatRegistry, LookupByExtension)
{
    for (const char *e : {".JPG", ".jpg", "jpg", "JPEG", ".jif"}) {
        const TPxFileFormatInfo *i = FindFileFormatByExt(QString::fromLatin1(e));
        ASSERT_NE(i, nullptr) << e;
        EXPECT_EQ(i->FileType, fcJpeg) << e;
    }
    EXPECT_EQ(FindFileFormatByExt(QStringLiteral("win")), nullptr); // the TGA writer's extension only
    EXPECT_EQ(FindFileFormatByExt(QStringLiteral(".pix"))->FileType, fcTga);
    EXPECT_EQ(FindFileFormatByExt(QStringLiteral("XIF"))->FileType, fcTiff);
    EXPECT_EQ(FindFileFormatByExt(QString()), nullptr);
    EXPECT_TRUE(IsKnownFormat(QStringLiteral("/a.b/photo.PNG")));
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("/a.b/doc.pdf"))); // written, not read
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("/a.png/noext")));
    EXPECT_TRUE(IsKnownFormat(QStringLiteral("drawing.wmf")));
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("scene.iev"))); // the view's own files have no codec here
    // A built-in format is known only while its codec is registered.
    TPxCodecRoutines Saved;
    ASSERT_TRUE(PxFindCodec(fcBmp, Saved));
    PxUnregisterCodec(fcBmp);
    EXPECT_FALSE(IsKnownFormat(QStringLiteral("a.bmp")));
    PxRegisterCodec(Saved);
    EXPECT_TRUE(IsKnownFormat(QStringLiteral("a.bmp")));
}

TEST(FormatRegistry, TheBuiltInTable)
{
    struct Row {
        int Code;
        const char *Name;
        int Exts;
        bool Read, Write;
        uint16_t Page;
    };
    const Row rows[] = {
        {fcTiff, "TIFF Bitmap", 6, true, true, dpTiff},
        {fcCur, "Windows Cursor", 1, true, false, 0},
        {fcPnm, "Portable Pixmap, GrayMap, BitMap", 4, true, true, 0},
        {fcPs, "PostScript Level 2", 2, false, true, 0},
        {fcPdf, "Adobe PDF", 1, false, true, 0},
        {fcJ2k, "JPEG2000 Code Stream", 3, true, true, dpJ2k},
        {fcLayers, "Layers", 1, true, true, 0},
        // No vector objects in the image view: known by name only.
        {fcVector, "Vectorial objects", 1, false, false, 0},
        {fcLayersObjects, "Layers and objects", 1, false, false, 0},
    };
    for (const Row &r : rows) {
        const TPxFileFormatInfo *i = FindFileFormatInfo(r.Code);
        ASSERT_NE(i, nullptr) << r.Code;
        EXPECT_EQ(i->FullName, r.Name);
        EXPECT_TRUE(i->InternalFormat);
        EXPECT_EQ(GetFileFormatExtCount(r.Code), r.Exts);
        EXPECT_EQ(bool(i->ReadFunction), r.Read) << r.Code;
        EXPECT_EQ(bool(i->WriteFunction), r.Write) << r.Code;
        EXPECT_EQ(i->DialogPage, r.Page);
    }
    EXPECT_EQ(GetFileFormatExt(fcTiff, 5), "XIF");
    EXPECT_EQ(GetFileFormatExt(fcTiff, 6), "");
    EXPECT_EQ(GetFileFormatExtCount(99), 0);
    for (int code : {0, 15, 20, 21, 22, 23})
        EXPECT_EQ(FindFileFormatInfo(code), nullptr) << code;
    UnregisterFileFormat(99); // unknown: nothing happens
}

TEST(FormatDetection, SignaturesFromTheFirstBytes)
{
    struct Case {
        std::string Bytes;
        int Code;
    };
    const std::string tiffHeader("TIFF\0\0\0\0\x05\0\0\0", 12);
    const Case cases[] = {
        {Padded(std::string("JFIF\0", 5), 13), fcJpeg},
        {Padded(std::string("JFIF\0", 5), 12), 0}, // not above 12 bytes
        {Padded("JFIFX", 20), 0},                  // header text is "JFIFX"
        {Padded("GIF89a", 14), fcGif},
        {Padded("GIF89a", 13), 0},
        {Padded(std::string("PCX2\0", 5), 13), fcPcx},
        {Padded(std::string("PCX\0", 4), 5), fcPcx},
        {Padded("BM", 15), fcBmp},
        {Padded("BM", 14), 0},
        {Padded("\x0A\x05", 129), fcPcx},
        {Padded("\x0A\x05", 100), 0},
        {Padded("\x0A\x06", 200), 0},
        {Padded(tiffHeader, 20), fcTiff},
        {Padded(std::string("RIFF\x10\0\0\0AVI LIST", 16), 40), fcAvi},
        {Padded(std::string("RIFF\x10\0\0\0WAVEfmt ", 16), 40), 0},
        {Padded("garbage that is no picture", 300), 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Detect(c.Bytes), c.Code) << c.Bytes.substr(0, 6) << " size " << c.Bytes.size();
}

TEST(FormatDetection, ReadsFromThePositionAndPutsItBack)
{
    TMemoryStream s;
    Fill(s, Padded("xxxxGIF89a", 40));
    s.SetPosition(4);
    EXPECT_EQ(FindStreamFormat(s), fcGif);
    EXPECT_EQ(s.GetPosition(), 4);
    s.SetPosition(0);
    EXPECT_EQ(FindStreamFormat(s), 0);
}

TEST(FormatDetection, RegisteredProbesRunInChainOrder)
{
    ProbeGuard probes;
    probes.Clear(TPxProbeSlot::Png);
    EXPECT_EQ(Detect(Padded("\x89PNG\r\n", 40)), 0);
    probes.Add(TPxProbeSlot::Png, PngLike);
    EXPECT_EQ(Detect(Padded("\x89PNG\r\n", 40)), fcPng);
    probes.Add(TPxProbeSlot::Psd, Everything); // after the AVI test and every earlier probe
    EXPECT_EQ(Detect(Padded("\x89PNG\r\n", 40)), fcPng);
    EXPECT_EQ(Detect(Padded(std::string("RIFF\x10\0\0\0AVI LIST", 16), 40)), fcAvi);
    EXPECT_EQ(Detect(Padded("anything", 40)), fcPsd);
    EXPECT_EQ(Detect(Padded("GIF89a", 40)), fcGif); // fixed signatures come first
    probes.Add(TPxProbeSlot::Tiff, Everything);
    EXPECT_EQ(Detect(Padded("\x89PNG\r\n", 40)), fcTiff);
}

TEST(FormatDetection, AFailingProbeGivesNothing)
{
    ProbeGuard probes;
    probes.Add(TPxProbeSlot::Tga, Raises);
    probes.Add(TPxProbeSlot::Psd, Everything);
    TMemoryStream s;
    Fill(s, Padded("x", 50));
    s.SetPosition(3);
    EXPECT_EQ(FindStreamFormat(s), 0);
    EXPECT_EQ(s.GetPosition(), 3);
}

TEST(FormatDetection, AddedFormatsAnswerLast)
{
    tstx::FormatGuard format;
    const std::vector<uint8_t> pic = tstx::Make(2, 2, 72, 72);
    EXPECT_EQ(Detect(std::string(pic.begin(), pic.end())), tstx::AddedCode);
    EXPECT_TRUE(IsKnownFormat(QStringLiteral("a.tstx")));
    EXPECT_EQ(FindFileFormatByExt(QStringLiteral(".TsTx"))->FileType, tstx::AddedCode);
    ProbeGuard probes;
    probes.Add(TPxProbeSlot::Jpeg, Everything);
    EXPECT_EQ(Detect(Padded("TSTX", 30)), fcJpeg);
}

TEST(FormatDetection, FilesAreCheckedAgainstTheirExtension)
{
    ProbeGuard probes;
    probes.Add(TPxProbeSlot::Png, PngLike);
    probes.Add(TPxProbeSlot::Ico, IconLike);
    QTemporaryDir dir;
    auto file = [&](const char *Name, const std::string &Bytes) {
        const QString p = dir.filePath(QString::fromLatin1(Name));
        tstx::WriteFile(p, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
        return p;
    };
    const std::string png = Padded("\x89PNG\r\n", 40);
    const std::string ico = Padded(std::string("\0\0\1\0", 4), 40);
    EXPECT_EQ(FindFileFormat(file("a.png", png), true), fcPng);
    EXPECT_EQ(FindFileFormat(file("b.jpg", png), true), 0);
    EXPECT_EQ(FindFileFormat(file("b.jpg", png), false), fcPng);
    EXPECT_EQ(FindFileFormat(file("c.cur", ico), true), fcCur); // the extension tells icon from cursor
    EXPECT_EQ(FindFileFormat(file("c.ico", ico), true), fcIco);
    EXPECT_EQ(FindFileFormat(file("d.xyz", png), true), 0);
    EXPECT_EQ(FindFileFormat(file("d.xyz", png), false), fcPng);
    EXPECT_EQ(FindFileFormat(file("e.png", Padded("junk", 40)), true), 0);
    EXPECT_EQ(FindFileFormat(dir.filePath(QStringLiteral("missing.png")), false), 0);
    EXPECT_EQ(FindFileFormat(QString(), false), 0);
    EXPECT_EQ(FindFileFormat(dir.path(), false), 0); // a folder

    tstx::FormatGuard format;
    EXPECT_EQ(FindFileFormat(file("f.tstx", png), true), tstx::AddedCode); // the extension decides
}

TEST(FormatDetection, RandomBytesAreRefused)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(size_t(rng() % 400), '\0');
        for (char &c : bytes)
            c = char(rng());
        if (!bytes.empty() && std::string("JGPBT\x0AR").find(bytes[0]) != std::string::npos)
            bytes[0] = 'x'; // keep clear of the fixed signatures
        EXPECT_EQ(Detect(bytes), 0) << i;
    }
}
