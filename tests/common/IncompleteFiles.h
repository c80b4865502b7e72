#pragma once
// Pictures whose data ends before the picture does, format by format, made at
// test time by ImageMagick: for each format a whole file, whole files of other
// shapes that readers accept (bytes after the end, no trailer), a file cut to
// a third of its bytes, and a file whose data ends cleanly at half of its rows
// (the header says 90 rows, the data holds 45 and then ends as a whole file
// would). Every picture is IncompleteWidth x IncompleteHeight.
#include "tests/common/ToolRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace incompletefiles {

constexpr int IncompleteWidth = 120;
constexpr int IncompleteHeight = 90;

struct TIncompleteSet {
    QString Whole;
    QStringList AlsoWhole; // other shapes of a whole file: never marked
    QString Cut;           // the first third of Whole's bytes
    QString Short;         // the data ends cleanly after half of the rows
    bool CutShows = false; // the cut file's rows are read and shown, not refused
    // Files cut where a reader may miss it (inside the palette after the
    // rows, inside the last number, in a later page): Frames frames, the
    // page the cut reaches counted.
    QStringList AlsoCut;
    int Frames = 1;
    // A few bytes whose header claims a picture far beyond what they can
    // fill: refused or marked, and never allocated at that size.
    QStringList Claims;
};

struct TIncompleteMaker {
    const char *Format;    // a short name for messages: "png", "tiff"...
    const char *Extension; // the files' extension, without the dot
    TIncompleteSet (*Make)(const QString &Dir);
};

namespace detail {

inline QByteArray Read(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

inline QString Write(const QString &Name, const QByteArray &Data)
{
    QFile F(Name);
    if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        F.write(Data);
    return Name;
}

// A picture of Width x Height with detail everywhere (so that a cut always
// loses rows), made by ImageMagick with the options given before the name.
inline QByteArray Convert(const QString &Dir, const QString &Name, int Width, int Height,
                          const QStringList &Options = {})
{
    const QString Path = QDir(Dir).filePath(Name);
    QStringList Args{QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                     QStringLiteral("%1x%2").arg(Width).arg(Height), QStringLiteral("plasma:red-blue"),
                     QStringLiteral("-depth"), QStringLiteral("8")};
    Args << Options << Path;
    RunTool(QStringLiteral("convert"), Args);
    const QByteArray Data = Read(Path);
    QFile::remove(Path);
    return Data;
}

inline void Put16LE(QByteArray &D, int At, int V) { D[At] = char(V & 0xFF), D[At + 1] = char((V >> 8) & 0xFF); }
inline void Put16BE(QByteArray &D, int At, int V) { D[At] = char((V >> 8) & 0xFF), D[At + 1] = char(V & 0xFF); }
inline void Put32LE(QByteArray &D, int At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        D[At + i] = char((V >> (8 * i)) & 0xFF);
}
inline void Put32BE(QByteArray &D, int At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        D[At + i] = char((V >> (24 - 8 * i)) & 0xFF);
}
inline uint32_t Get16(const QByteArray &D, int At, bool LE)
{
    const auto B = [&D](int i) { return uint32_t(uint8_t(D[i])); };
    return LE ? B(At) | B(At + 1) << 8 : B(At) << 8 | B(At + 1);
}
inline uint32_t Get32(const QByteArray &D, int At, bool LE)
{
    return LE ? Get16(D, At, true) | Get16(D, At + 2, true) << 16 : Get16(D, At, false) << 16 | Get16(D, At + 2, false);
}

inline uint32_t Crc32(const char *Data, int Size)
{
    static const std::array<uint32_t, 256> Table = [] {
        std::array<uint32_t, 256> T{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            T[n] = c;
        }
        return T;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < Size; ++i)
        c = Table[(c ^ uint8_t(Data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A PNG chunk: length, name, data, CRC.
inline QByteArray PngChunk(const char *Name, const QByteArray &Data)
{
    QByteArray C(4, '\0');
    Put32BE(C, 0, uint32_t(Data.size()));
    C.append(Name, 4).append(Data);
    QByteArray Crc(4, '\0');
    Put32BE(Crc, 0, Crc32(C.constData() + 4, int(C.size()) - 4));
    return C + Crc;
}

// The set from a whole file and a file of half the rows whose header the
// caller has made to say all of them.
inline TIncompleteSet Finish(const QString &Dir, const char *Ext, const QByteArray &Whole, const QByteArray &Short,
                             const std::vector<QByteArray> &AlsoWhole = {})
{
    const QDir D(Dir);
    const QString E = QString::fromLatin1(Ext);
    TIncompleteSet S;
    S.Whole = Write(D.filePath("whole." + E), Whole);
    for (size_t i = 0; i < AlsoWhole.size(); ++i)
        S.AlsoWhole << Write(D.filePath(QStringLiteral("whole-%1.").arg(i + 1) + E), AlsoWhole[i]);
    S.Cut = Write(D.filePath("cut." + E), Whole.left(Whole.size() / 3));
    S.Short = Write(D.filePath("short." + E), Short);
    return S;
}

constexpr int W = IncompleteWidth, H = IncompleteHeight, Half = IncompleteHeight / 2;

inline TIncompleteSet MakePng(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.png", W, H);
    // The IDAT stream of 45 rows, then IEND: the header says 90.
    QByteArray Short = Convert(Dir, "t.png", W, Half);
    Put32BE(Short, 20, H);
    Put32BE(Short, 29, Crc32(Short.constData() + 12, 17));
    // After IEND nothing counts: a chunk there, or stray bytes.
    QByteArray Extra = Whole + PngChunk("tEXt", QByteArray("Comment\0late", 12)) + QByteArray(40, '\x55');
    TIncompleteSet S = Finish(Dir, "png", Whole, Short, {Extra});
    S.CutShows = true;
    // 16000 x 16000 RGB, 768 MB, from a few bytes of image data.
    QByteArray Ihdr(13, '\0');
    Put32BE(Ihdr, 0, 16000);
    Put32BE(Ihdr, 4, 16000);
    Ihdr[8] = 8, Ihdr[9] = 2;
    const QByteArray Claim = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Ihdr) +
                             PngChunk("IDAT", QByteArray("\x78\x9c\x63\x60\x00\x00", 6)) + PngChunk("IEND", {});
    S.Claims << Write(QDir(Dir).filePath("claim.png"), Claim);
    return S;
}

inline TIncompleteSet MakeJpeg(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.jpg", W, H, {"-quality", "92", "-sampling-factor", "1x1"});
    // The scan stops at two thirds and the file ends as a whole one does.
    const QByteArray Short = Whole.left(Whole.size() * 2 / 3) + QByteArray("\xFF\xD9", 2);
    TIncompleteSet S = Finish(Dir, "jpg", Whole, Short, {Whole + QByteArray(300, '\0')});
    S.CutShows = true;
    // The frame says 16000 x 16000; 200 bytes of its scan follow.
    const int Sof = int(Whole.indexOf("\xFF\xC0")), Sos = int(Whole.indexOf("\xFF\xDA"));
    if (Sof > 0 && Sos > Sof) {
        QByteArray Claim = Whole.left(Sos + 2 + int(Get16(Whole, Sos + 2, false)) + 200);
        Put16BE(Claim, Sof + 5, 16000);
        Put16BE(Claim, Sof + 7, 16000);
        S.Claims << Write(QDir(Dir).filePath("claim.jpg"), Claim);
    }
    return S;
}

inline TIncompleteSet MakeGif(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.gif", W, H);
    QByteArray Short = Convert(Dir, "t.gif", W, Half);
    // Screen height, then the image descriptor's height.
    Put16LE(Short, 8, H);
    int At = 13;
    if (uint8_t(Short[10]) & 0x80)
        At += 3 << ((uint8_t(Short[10]) & 7) + 1);
    while (At < Short.size() && Short[At] == '!') {
        At += 2;
        while (At < Short.size() && Short[At] != 0)
            At += uint8_t(Short[At]) + 1;
        ++At;
    }
    if (At + 9 <= Short.size() && Short[At] == ',')
        Put16LE(Short, At + 7, H);
    // Readers take a file whose last frame is whole but whose trailer is missing.
    TIncompleteSet S = Finish(Dir, "gif", Whole, Short, {Whole.left(Whole.size() - 1)});
    // A frame of 59277 x 2554 from 157 bytes: two colours, codes of 3 bits.
    QByteArray Claim("GIF89a", 6);
    Claim += QByteArray(7, '\0');
    Put16LE(Claim, 6, 59277);
    Put16LE(Claim, 8, 2554);
    Claim[10] = char(0x80);
    Claim += QByteArray("\0\0\0\xff\xff\xff", 6);
    QByteArray Frame(",\0\0\0\0\0\0\0\0\0", 10);
    Put16LE(Frame, 5, 59277);
    Put16LE(Frame, 7, 2554);
    Claim += Frame + QByteArray("\x02", 1);
    const int Data = 157 - int(Claim.size()) - 3;
    Claim += char(Data) + QByteArray(Data, '\x92') + QByteArray("\0;", 2);
    S.Claims << Write(QDir(Dir).filePath("claim.gif"), Claim);
    return S;
}

inline TIncompleteSet MakeTiff(const QString &Dir)
{
    const QStringList Options{"-compress", "lzw"};
    const QByteArray Whole = Convert(Dir, "t.tif", W, H, Options);
    QByteArray Short = Convert(Dir, "t.tif", W, Half, Options);
    // ImageLength in the first directory.
    const bool LE = Short.startsWith("II");
    const uint32_t Ifd = Get32(Short, 4, LE);
    const int Count = int(Get16(Short, int(Ifd), LE));
    for (int i = 0; i < Count; ++i) {
        const int E = int(Ifd) + 2 + 12 * i;
        if (Get16(Short, E, LE) != 257)
            continue;
        if (Get16(Short, E + 2, LE) == 3)
            LE ? Put16LE(Short, E + 8, H) : Put16BE(Short, E + 8, H);
        else
            LE ? Put32LE(Short, E + 8, H) : Put32BE(Short, E + 8, H);
    }
    TIncompleteSet S = Finish(Dir, "tif", Whole, Short, {Whole + QByteArray(64, '\0')});
    // Two pages, each data before its directory: the file ends in the
    // second page's data, the first page is whole.
    const QString Two = QDir(Dir).filePath("two.tif");
    RunTool(QStringLiteral("convert"), {"-seed", "7", "-size", QStringLiteral("%1x%2").arg(W).arg(H), "plasma:red-blue",
                                        "plasma:green-yellow", "-depth", "8", "-compress", "lzw", Two});
    const QByteArray Pages = Read(Two);
    QFile::remove(Two);
    const bool PagesLE = Pages.startsWith("II");
    const int First = int(Get32(Pages, 4, PagesLE));
    const int FirstEnd = First + 2 + 12 * int(Get16(Pages, First, PagesLE));
    const int Second = int(Get32(Pages, FirstEnd, PagesLE));
    S.AlsoCut << Write(QDir(Dir).filePath("cut-page2.tif"), Pages.left((FirstEnd + 4 + Second) / 2));
    S.Frames = 2;
    return S;
}

inline TIncompleteSet MakeBmp(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.bmp", W, H, {"-type", "TrueColor"});
    QByteArray Short = Convert(Dir, "t.bmp", W, Half, {"-type", "TrueColor"});
    Put32LE(Short, 22, H);
    return Finish(Dir, "bmp", Whole, Short, {Whole + QByteArray(64, '\0')});
}

inline TIncompleteSet MakeTga(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.tga", W, H, {"-compress", "None"});
    QByteArray Short = Convert(Dir, "t.tga", W, Half, {"-compress", "None"});
    Put16LE(Short, 14, H);
    return Finish(Dir, "tga", Whole, Short);
}

inline TIncompleteSet MakePcx(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.pcx", W, H, {"-type", "TrueColor"});
    QByteArray Short = Convert(Dir, "t.pcx", W, Half, {"-type", "TrueColor"});
    Put16LE(Short, 10, int(Get16(Short, 6, true)) + H - 1);
    TIncompleteSet S = Finish(Dir, "pcx", Whole, Short);
    // 256 colours: the rows whole, the file ends inside the palette after them.
    const QByteArray Indexed = Convert(Dir, "t.pcx", W, H, {"-type", "Palette", "-colors", "200"});
    S.AlsoCut << Write(QDir(Dir).filePath("cut-palette.pcx"), Indexed.left(Indexed.size() - 300));
    // 17233 x 12889 in 24 bits from 2.3 KB of runs.
    QByteArray Claim(128, '\0');
    Claim[0] = 10, Claim[1] = 5, Claim[2] = 1, Claim[3] = 8;
    Put16LE(Claim, 8, 17233 - 1);
    Put16LE(Claim, 10, 12889 - 1);
    Claim[65] = 3;
    Put16LE(Claim, 66, 17234);
    for (int i = 0; i < 1100; ++i)
        Claim += QByteArray("\xff\x80", 2);
    S.Claims << Write(QDir(Dir).filePath("claim.pcx"), Claim);
    return S;
}

inline TIncompleteSet MakePnm(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.ppm", W, H);
    QByteArray Short = Convert(Dir, "t.ppm", W, Half);
    const QByteArray From = QByteArray::number(W) + ' ' + QByteArray::number(Half) + '\n';
    Short.replace(Short.indexOf(From), From.size(), QByteArray::number(W) + ' ' + QByteArray::number(H) + '\n');
    TIncompleteSet S = Finish(Dir, "ppm", Whole, Short);
    // Plain grey and colour maps whose last number "255" is cut to "25".
    for (const char *Magic : {"P2", "P3"}) {
        QByteArray Plain = QByteArray(Magic) + ' ' + QByteArray::number(W) + ' ' + QByteArray::number(H) + " 255\n";
        for (int i = 1; i < W * H * (Magic[1] == '3' ? 3 : 1); ++i)
            Plain += QByteArray::number(i * 7 % 200 + 10) + (i % 12 == 11 ? '\n' : ' ');
        Plain += "255";
        S.AlsoWhole << Write(QDir(Dir).filePath(QStringLiteral("plain-%1.pnm").arg(Magic)), Plain.left(Plain.size() - 3) + "255\n");
        S.AlsoCut << Write(QDir(Dir).filePath(QStringLiteral("cut-plain-%1.pnm").arg(Magic)), Plain.left(Plain.size() - 1));
    }
    return S;
}

inline TIncompleteSet MakePsd(const QString &Dir)
{
    const QStringList Options{"-compress", "None"};
    const QByteArray Whole = Convert(Dir, "t.psd", W, H, Options);
    QByteArray Short = Convert(Dir, "t.psd", W, Half, Options);
    Put32BE(Short, 14, H);
    return Finish(Dir, "psd", Whole, Short);
}

inline TIncompleteSet MakeIco(const QString &Dir)
{
    // An icon of 64 x 48 would be resized: this one keeps the common size.
    const QByteArray Whole = Convert(Dir, "t.ico", W, H);
    QByteArray Short = Convert(Dir, "t.ico", W, Half);
    // The directory's height and the bitmap's (colour and mask rows).
    Short[6 + 1] = char(H);
    const int At = int(Get32(Short, 6 + 12, true));
    if (Short.mid(At, 4) != QByteArray("\x89PNG", 4))
        Put32LE(Short, At + 8, 2 * H);
    return Finish(Dir, "ico", Whole, Short);
}

inline TIncompleteSet MakeJ2k(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.j2k", W, H);
    // The codestream stops at two thirds and ends with its end marker.
    const QByteArray Short = Whole.left(Whole.size() * 2 / 3) + QByteArray("\xFF\xD9", 2);
    return Finish(Dir, "j2k", Whole, Short);
}

inline TIncompleteSet MakeWbmp(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.wbmp", W, H);
    QByteArray Short = Convert(Dir, "t.wbmp", W, Half);
    Short[3] = char(H); // type, fixed header, width and height below 128: one byte each
    TIncompleteSet S = Finish(Dir, "wbmp", Whole, Short);
    // 8816 x 8816 (77.7 Mpx) in 45 bytes.
    QByteArray Claim("\0\0\xc4\x70\xc4\x70", 6);
    Claim += QByteArray(39, '\x5a');
    S.Claims << Write(QDir(Dir).filePath("claim.wbmp"), Claim);
    return S;
}

inline TIncompleteSet MakeSgi(const QString &Dir)
{
    const QByteArray Whole = Convert(Dir, "t.sgi", W, H, {"-compress", "None"});
    QByteArray Short = Convert(Dir, "t.sgi", W, Half, {"-compress", "None"});
    // The planes one after another: the header's 90 rows reach past the data.
    Put16BE(Short, 8, H);
    TIncompleteSet S = Finish(Dir, "sgi", Whole, Short);
    // 16000 x 16000 in three planes from 2 KB.
    QByteArray Claim = Whole.left(512) + QByteArray(2000, '\x40');
    Put16BE(Claim, 6, 16000);
    Put16BE(Claim, 8, 16000);
    S.Claims << Write(QDir(Dir).filePath("claim.sgi"), Claim);
    return S;
}

} // namespace detail

// A maker per format: writes whole.EXT, whole-N.EXT, cut.EXT and short.EXT
// into the folder (an empty folder per format: the names repeat).
inline const std::vector<TIncompleteMaker> &IncompleteMakers()
{
    static const std::vector<TIncompleteMaker> Makers{
        {"png", "png", detail::MakePng},   {"jpeg", "jpg", detail::MakeJpeg}, {"gif", "gif", detail::MakeGif},
        {"tiff", "tif", detail::MakeTiff}, {"bmp", "bmp", detail::MakeBmp},   {"tga", "tga", detail::MakeTga},
        {"pcx", "pcx", detail::MakePcx},   {"pnm", "ppm", detail::MakePnm},   {"psd", "psd", detail::MakePsd},
        {"ico", "ico", detail::MakeIco},   {"j2k", "j2k", detail::MakeJ2k},   {"wbmp", "wbmp", detail::MakeWbmp},
        {"sgi", "sgi", detail::MakeSgi}, // read by a picture class of the rare readers only
    };
    return Makers;
}

} // namespace incompletefiles
