// What a save writes is what the source held, read back by outside readers:
// a TIFF's own fields (description, maker, host computer, maker note) on every
// road, a bilevel picture and alpha through JPEG 2000, and the type a name
// typed in the save dialog gives.
#include "core/uZyImageSave.h"

#include "core/mhQuickIni.h"
#include "core/ui/uSavePrompt.h"
#include "core/uZyConfig.h"
#include "core/uZyImageLoad.h"
#include "platform/files/FileStamp.h"
#include "platform/graphics/Bitmap.h"
#include "tests/common/CameraTiff.h"
#include "tests/common/ExifToolRun.h"
#include "tests/common/StoredSamples.h"
#include "tests/core/dialog_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace cameratiff;

namespace {

// Red with one blue pixel: an edit of the red camera fixtures, so that a save
// rewrites their fields rather than copying the file.
void Red4(TBitmap &B)
{
    B.SetPixelFormat(pf24bit);
    B.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 3;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    B.ScanLine(3)[0] = 255;
    B.ScanLine(3)[2] = 0;
}

// An outside program's standard output; a failure of the test when it fails.
QByteArray Tool(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.start(Program, Args);
    EXPECT_TRUE(P.waitForFinished(60000) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
        << Program.toStdString() << ": " << P.readAllStandardError().toStdString();
    return P.readAllStandardOutput();
}

// The grey samples an outside reader gets from File (ImageMagick or OpenJPEG).
QByteArray GreyOf(const QString &File, bool OpenJpeg)
{
    if (OpenJpeg) {
        const QString Png = File + ".png";
        QFile::remove(Png);
        Tool("opj_decompress", {"-quiet", "-i", File, "-o", Png});
        QImage I(Png);
        if (I.isNull())
            return {};
        I = I.convertToFormat(QImage::Format_Grayscale8);
        QByteArray Out;
        for (int y = 0; y < I.height(); ++y)
            Out += QByteArray(reinterpret_cast<const char *>(I.constScanLine(y)), I.width());
        return Out;
    }
    return Tool("convert", {File, "-depth", "8", "gray:-"});
}

} // namespace

// A TIFF's description, its maker, author, copyright and host computer and
// its maker note reach every type that holds EXIF, whether or not the TIFF
// has an EXIF directory, saved as another file or turned in place: the
// description once, as IFD0 of the result; the maker note's values read
// back whole, its offsets valid. A maker note whose offsets cannot be kept
// valid (one with a directory of its own) is left out and said.
TEST(SaveKeepsSource, TiffFieldsReachEveryWrittenType)
{
    QTemporaryDir Dir;
    const struct {
        const char *Name;
        bool Exif;
        TNoteKind Note;
    } Sources[] = {{"camera.tif", true, TNoteKind::Plain},
                   {"scan.tif", false, TNoteKind::Plain},
                   {"turn.tif", false, TNoteKind::Plain},
                   {"subdir.tif", true, TNoteKind::SubDirectory},
                   {"nikon.tif", true, TNoteKind::OwnHeader},
                   {"fuji.tif", true, TNoteKind::FromNote},
                   {"olympus.tif", true, TNoteKind::Signed}};
    for (const auto &S : Sources) {
        QFile F(Dir.filePath(S.Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(CameraTiff(S.Exif, S.Note));
    }
    // The fixture is what exiftool reads it as.
    const QJsonObject Held = exiftoolrun::ExifTags(Dir.filePath("camera.tif"));
    ASSERT_EQ(Held.value("IFD0:ImageDescription").toString(), QString::fromLatin1(Description));
    ASSERT_EQ(Held.value("Canon:CanonImageType").toString(), "Canon EOS 5D TEST");
    ASSERT_GT(Held.value("Canon:OwnerName").toString().size(), 1100);
    ASSERT_EQ(exiftoolrun::ExifTags(Dir.filePath("scan.tif")).value("IFD0:ImageDescription").toString(),
              QString::fromLatin1(Description));
    ASSERT_EQ(exiftoolrun::ExifTags(Dir.filePath("subdir.tif")).value("Canon:CanonImageType").toString(),
              "Canon EOS 5D TEST");
    ASSERT_EQ(exiftoolrun::ExifTags(Dir.filePath("nikon.tif")).value("Nikon:Quality").toString(),
              "FINE TEST QUALITY");
    ASSERT_EQ(exiftoolrun::ExifTags(Dir.filePath("fuji.tif")).value("FujiFilm:Quality").toString(),
              "FINE TEST QUALITY");
    ASSERT_EQ(exiftoolrun::ExifTags(Dir.filePath("olympus.tif")).value("Olympus:CameraType").toString(),
              "TEST CAMERA TYPE");

    QStringList Said;
    SetSaveMessageHandler([&Said](const QString &Text) { Said << Text; });
    const struct {
        const char *Source, *Name; // Name empty: the source turned in place
        bool Exif, Note;           // whether the result holds the EXIF directory, the maker note
    } Cases[] = {
        {"camera.tif", "a.tif", true, true},   {"camera.tif", "a.jpg", true, true},
        {"camera.tif", "a.jp2", true, true},   {"camera.tif", "a.png", true, true},
        {"scan.tif", "b.tif", false, false},   {"scan.tif", "b.jpg", false, false},
        {"scan.tif", "b.jp2", false, false},   {"scan.tif", "b.png", false, false},
        {"turn.tif", "", false, false},        {"subdir.tif", "c.tif", true, false},
        {"subdir.tif", "c.jpg", true, false},  {"subdir.tif", "c.png", true, false},
        {"nikon.tif", "d.jpg", true, true},    {"nikon.tif", "d.tif", true, true},
        {"nikon.tif", "d.png", true, true},    {"fuji.tif", "f.tif", true, true},
        {"fuji.tif", "f.jpg", true, true},     {"fuji.tif", "f.jp2", true, true},
        {"olympus.tif", "o.tif", true, true},  {"olympus.tif", "o.jpg", true, true},
        {"olympus.tif", "o.png", true, true},
    };
    TBitmap Picture;
    Red4(Picture);
    for (const auto &C : Cases) {
        SCOPED_TRACE(std::string(C.Source) + " to " + C.Name);
        Said.clear();
        const QString Source = Dir.filePath(C.Source), Target = C.Name[0] ? Dir.filePath(C.Name) : Source;
        const QJsonObject From = exiftoolrun::ExifTags(Source);
        if (C.Name[0]) {
            ASSERT_TRUE(SavePictureFile(Picture, Target, -1, Source, 5, 0, 0)) << LastSaveFailure().toStdString();
        } else {
            ASSERT_TRUE(TurnPictureFile(Source, Target, 2)) << LastSaveFailure().toStdString();
        }
        const QJsonObject Tags = exiftoolrun::ExifTags(Target);
        EXPECT_EQ(Tags.value("IFD0:ImageDescription").toString(), QString::fromLatin1(Description));
        EXPECT_EQ(Tags.value("IFD0:Make").toString(), From.value("IFD0:Make").toString());
        EXPECT_EQ(Tags.value("IFD0:Model").toString(), "Canon EOS 5D");
        EXPECT_EQ(Tags.value("IFD0:Artist").toString(), "Ann Painter");
        EXPECT_EQ(Tags.value("IFD0:Copyright").toString(), "Harbour Studio");
        EXPECT_EQ(Tags.value("IFD0:HostComputer").toString(), QString::fromLatin1(Host));
        EXPECT_EQ(Tags.contains("ExifIFD:DateTimeOriginal"), C.Exif);
        if (C.Exif) {
            EXPECT_EQ(Tags.value("ExifIFD:DateTimeOriginal").toString(), "2008:05:06 10:20:30");
        }
        // A JPEG states where its chroma samples sit, though the TIFF did not.
        if (QString(C.Name).endsWith(".jpg")) {
            EXPECT_EQ(Tags.value("IFD0:YCbCrPositioning").toInt(), 1);
        }
        // The maker note reads back value for value, or not at all.
        const auto NoteTag = [](const QString &Key) { return Key.startsWith("Canon:") || Key.startsWith("Nikon:") || Key.startsWith("FujiFilm:") ||
                   Key.startsWith("Olympus:");
        };
        if (C.Note) {
            int Values = 0;
            for (const QString &Key : From.keys())
                if (NoteTag(Key)) {
                    ++Values;
                    EXPECT_EQ(Tags.value(Key), From.value(Key)) << Key.toStdString();
                }
            EXPECT_GE(Values, 2);
        } else {
            for (const QString &Key : Tags.keys())
                EXPECT_FALSE(NoteTag(Key) || Key.contains("MakerNote")) << Key.toStdString();
        }
        // Only a note left out is said.
        const bool LeftOut = C.Exif && !C.Note;
        EXPECT_EQ(Said.size(), LeftOut ? 1 : 0) << Said.join('|').toStdString();
        EXPECT_EQ(LastSaveNote().isEmpty(), !LeftOut);
        if (LeftOut && !Said.isEmpty()) {
            EXPECT_TRUE(Said[0].contains("MakerNote")) << Said[0].toStdString();
        }
        for (const QString &W : exiftoolrun::ValidateWarnings(Target))
            EXPECT_FALSE(W.contains("MakerNote", Qt::CaseInsensitive) || W.contains("offset", Qt::CaseInsensitive))
                << W.toStdString();
    }
    // A save on a worker (the batch's) shows no box: its note waits for the caller.
    Said.clear();
    QString Note;
    std::thread([&] {
        if (SavePictureFile(Picture, Dir.filePath("e.jpg"), -1, Dir.filePath("subdir.tif"), 5, 0, 0))
            Note = LastSaveNote();
    }).join();
    EXPECT_TRUE(Said.isEmpty());
    EXPECT_TRUE(Note.contains("MakerNote")) << Note.toStdString();
    SetSaveMessageHandler(nullptr);
}

// A bilevel picture written as JPEG 2000 reads back pixel for pixel at any
// rate (the default 0.85 included), whether it reaches the writer as 1-bit
// pixels or as black and white asked for 1 bit.
TEST(SaveKeepsSource, BilevelJpeg2000ReadsBackAsItWas)
{
    QTemporaryDir Dir;
    const int W = 37, H = 23;
    QByteArray Expected;
    TBitmap OneBit, Rgb;
    OneBit.SetPixelFormat(pf1bit);
    OneBit.SetPalette({clBlack, clWhite});
    OneBit.SetSize(W, H);
    Rgb.SetPixelFormat(pf24bit);
    Rgb.SetSize(W, H);
    for (int y = 0; y < H; ++y) {
        uint8_t *b = OneBit.ScanLine(y);
        std::fill(b, b + OneBit.ScanLineSize(), 0);
        for (int x = 0; x < W; ++x) {
            const bool White = ((x * 7 + y * 3) % 5) < 2 || (x / 6 + y / 4) % 2;
            if (White)
                b[x / 8] |= uint8_t(0x80 >> (x % 8));
            std::memset(Rgb.ScanLine(y) + x * 3, White ? 255 : 0, 3);
            Expected += char(White ? 255 : 0);
        }
    }
    const struct {
        const char *Name;
        const TBitmap *Picture;
        int BitDepth;
    } Pictures[] = {{"1bit", &OneBit, 5}, {"asked", &Rgb, 0}};
    for (const auto &P : Pictures)
        for (int Option : {-1, 50, 85, 100}) {
            SCOPED_TRACE(std::string(P.Name) + " option " + std::to_string(Option));
            const QString Target = Dir.filePath(QStringLiteral("%1_%2.jp2").arg(P.Name).arg(Option));
            ASSERT_TRUE(SavePictureFile(*P.Picture, Target, Option, QString(), P.BitDepth, 0, 0));
            for (bool OpenJpeg : {true, false}) {
                const QByteArray Got = GreyOf(Target, OpenJpeg);
                ASSERT_EQ(Got.size(), Expected.size()) << (OpenJpeg ? "opj_decompress" : "convert");
                int Flipped = 0;
                for (int i = 0; i < Expected.size(); ++i)
                    Flipped += (uint8_t(Got[i]) >= 128) != (uint8_t(Expected[i]) >= 128);
                EXPECT_EQ(Flipped, 0) << (OpenJpeg ? "opj_decompress" : "convert");
            }
        }
}

// Saved as .jp2, a picture's alpha is kept, not laid over white.
TEST(SaveKeepsSource, Jpeg2000KeepsAlpha)
{
    QTemporaryDir Dir;
    // Left half clear, right half opaque; the default rate blurs the edge
    // between them a little, so the halves are read away from it.
    const int W = 64, H = 32;
    TBitmap B;
    B.SetPixelFormat(pf32bit);
    B.SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = B.ScanLine(y) + x * 4;
            p[0] = 200, p[1] = 40, p[2] = 10, p[3] = x < W / 2 ? 0 : 255;
        }
    B.SetAlphaFormat(afDefined);
    const QString Target = Dir.filePath("a.jp2");
    ASSERT_TRUE(SavePictureFile(B, Target, -1, QString(), 5, 0, 0));
    const QByteArray Rgba = Tool("convert", {Target, "-depth", "8", "rgba:-"});
    ASSERT_EQ(Rgba.size(), W * H * 4);
    for (int i = 0; i < W * H; ++i) {
        const int x = i % W;
        if (std::abs(x - W / 2) < 8)
            continue;
        EXPECT_NEAR(uint8_t(Rgba[4 * i + 3]), x < W / 2 ? 0 : 255, 6) << i;
        if (x > W / 2) { // the colour itself, not laid over white
            EXPECT_NEAR(uint8_t(Rgba[4 * i]), 10, 8) << i;
        }
    }
}

// A name typed with the extension of another picture type: saved as that
// type when the saver writes it, else said and the dialog stays; never a
// file of the chosen type under another name.
TEST(SaveKeepsSource, TypedExtensionGivesTheTypeWritten)
{
    ProgramFolderScope Program;
    const QString Folder = Program.Path("out");
    QDir().mkpath(Folder);
    TBitmap Picture;
    Red4(Picture);
    const struct {
        const char *Filter; // empty: the standard one
        int Item;
        const char *Typed, *Saved; // Saved empty: refused
        const char *Format;        // ImageMagick's name of the type written
    } Cases[] = {
        {"", 1, "photo.jp2", "photo.jp2", "JP2"},
        {"", 1, "photo.J2K", "photo.J2K", "J2K"},
        {"", 6, "photo.wbmp", "photo.wbmp", "WBMP"},
        {"", 1, "photo.psd", "", ""},
        {"", 1, "photo.png", "photo.png", "PNG"},
        {"", 1, "photo.webp", "", ""},
        {"", 1, "photo.xyz", "photo.xyz.jpg", "JPEG"},
        {"", 1, "holiday.txt", "holiday.txt.jpg", "JPEG"},
        {"", 6, "slide1.bak", "slide1.bak.png", "PNG"},
        {"", 1, "IMG.2024", "IMG.2024.jpg", "JPEG"},
        {"GIF动画|*.gif", 0, "f.txt", "f.txt.gif", "GIF"},
        {"", 1, "photo.jpx", "", ""},
        {"", 1, "photo.jpk", "", ""},
        {"", 1, "photo.wbm", "", ""},
        {"", 6, "photo.webp", "", ""},
        {"", 1, "photo.jfif", "photo.jfif", "JPEG"},
        {"", 1, "photo.dcx", "photo.dcx", "DCX"},
        {"", 6, "photo", "photo.png", "PNG"},
        {"GIF动画|*.gif", 0, "f.png", "", ""},
        {"GIF动画|*.gif", 0, "f.webp", "", ""},
        {"PNG|*.png|JPEG|*.jpg", 0, "f.jpg", "f.jpg", "JPEG"},
    };
    // Files of the chosen type under the typed name's stem: a refused type
    // never asks to replace them.
    for (const char *Planted : {"photo.jpg", "photo.png", "f.gif"})
        ASSERT_TRUE(SavePictureFile(Picture, Folder + '/' + Planted, -1, QString(), 5, 0, 0));
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Typed);
        TmhQuickIni(Program.Path("OvixSetup.ini")).WriteString("SavePrompt", "Path", WideToAnsi(Folder));
        auto Form = std::make_unique<TfmSavePrompt>();
        Form->Setup(nullptr, QString(), QStringLiteral("另存"),
                    C.Filter[0] ? QString::fromUtf8(C.Filter) : SavePictureFilter, QString(), false, false, 0);
        Form->bsFilter->setCurrentIndex(C.Item);
        Form->bsFileName->setText(QString::fromUtf8(C.Typed));
        HookScope Hook(QMessageBox::Ok);
        Form->bsBtnOK->click();
        if (!C.Saved[0]) {
            EXPECT_NE(Form->ModalResult(), mrOk);
            ASSERT_EQ(Hook.Asked.size(), 1u);
            EXPECT_TRUE(Hook.Asked[0].Text.contains(QStringLiteral("不能保存为"))) << Hook.Asked[0].Text.toStdString();
            // The standard list names the types that are written.
            if (!C.Filter[0]) {
                EXPECT_TRUE(Hook.Asked[0].Text.contains(QStringLiteral(" .png ")) &&
                            Hook.Asked[0].Text.contains(QStringLiteral(" .tif ")))
                    << Hook.Asked[0].Text.toStdString();
            }
            EXPECT_EQ(Form->bsFileName->text(), QString::fromUtf8(C.Typed));
            continue;
        }
        ASSERT_EQ(Form->ModalResult(), mrOk);
        // Only a planted file of that name asks to be replaced.
        EXPECT_EQ(Hook.Asked.size(), QFileInfo::exists(Folder + '/' + QString::fromUtf8(C.Saved)) ? 1u : 0u);
        QString FileName;
        int Quality = 0;
        bool KeepExif = false;
        ASSERT_EQ(Form->Finish(Form->ModalResult(), FileName, Quality, KeepExif), spSaveAs);
        ASSERT_EQ(FileName, Folder + '/' + QString::fromUtf8(C.Saved));
        ASSERT_TRUE(SavePictureFile(Picture, FileName, QualityLevelToSetting(FileName, Quality), QString(), 5, 0, 0));
        EXPECT_EQ(QString::fromUtf8(Tool("identify", {"-format", "%m", FileName})), C.Format);
    }
}

namespace {

QString ToolText(const QString &Program, const QStringList &Args)
{
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(Program, Args);
    P.waitForFinished(120000);
    return QString::fromLocal8Bit(P.readAll());
}

QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Pixels in which B differs from A as ImageMagick reads both (after Ops on A).
int PixelsApart(const QString &A, const QStringList &Ops, const QString &B, const QString &Work)
{
    EXPECT_EQ(QProcess::execute("convert", QStringList{A} + Ops + QStringList{"+repage", Work}), 0);
    return ToolText("compare", {"-metric", "AE", Work, B, "null:"}).trimmed().toInt();
}

} // namespace

// A picture with no edit but turns and flips is written from its file: into
// its own type the file's bytes (under its own name nothing), turned its
// samples as stored with their form, into another type those samples
// converted, never the screen copy (a fax page stretched by its resolutions,
// CMYK inks, a palette made colour, a JPEG re-encoded).
TEST(SaveKeepsSource, UnchangedPicturesAreWrittenFromTheFilesOwnSamples)
{
    QTemporaryDir Dir;
    const auto Path = [&Dir](const QString &Name) { return Dir.filePath(Name); };
    const QStringList Plasma{"-size", "64x48", "-seed", "3", "plasma:fractal", "-blur", "0x1"};
    const struct {
        const char *Name;
        QStringList Make;
        const char *Other; // another type it is converted to
        const char *Form;  // what an outside reader says of its form, in that other type too
    } Sources[] = {
        {"fax.tif",
         {"-size", "200x100", "pattern:checkerboard", "-monochrome", "-units", "PixelsPerInch", "-density", "204x98",
          "-compress", "Group4"},
         "png",
         "1"},
        {"cmyk.tif", Plasma + QStringList{"-colorspace", "CMYK", "-depth", "8", "-compress", "LZW"}, "png", "CMYK"},
        {"pal.png", Plasma + QStringList{"-colors", "60", "PNG8:"}, "tif", "palette"},
        {"photo.jpg", Plasma + QStringList{"-quality", "90"}, "png", ""},
    };
    for (const auto &S : Sources) {
        SCOPED_TRACE(S.Name);
        const QString Source = Path(S.Name);
        const QString Suffix = QFileInfo(Source).suffix();
        QStringList Args = S.Make;
        if (Args.last().endsWith(':'))
            Args.last() += Source;
        else
            Args << Source;
        ASSERT_EQ(QProcess::execute("convert", Args), 0);
        if (Suffix == "jpg")
            exiftoolrun::Run({"-overwrite_original", "-Software=Camera Firmware 1.0", Source});
        const QByteArray Bytes = FileBytes(Source);
        TBitmap Picture;
        int Frame = 0, Frames = 0;
        ASSERT_TRUE(LoadPictureFrameKeepAlpha(Picture, Source, Frame, Frames, 1));

        // Unchanged, own type, the program's own option: byte for byte.
        const QString Copy = Path(QStringLiteral("copy.") + Suffix);
        ASSERT_TRUE(SavePictureFile(Picture, Copy, QualityLevelToSetting(Copy, SaveQualityLevel), Source, 5, 0, 0))
            << LastSaveFailure().toStdString();
        EXPECT_EQ(FileBytes(Copy), Bytes);
        // Under its own name nothing is rewritten.
        const TFileStamp Before = TFileStamp::Of(Source);
        ASSERT_TRUE(SavePictureOver(Picture, Source, Before, QualityLevelToSetting(Source, SaveQualityLevel), Source,
                                    5, 0, 0));
        EXPECT_TRUE(TFileStamp::Of(Source) == Before);

        // Turned right: the samples turned as stored, in their form.
        TBitmap Turned;
        Turned.Assign(Picture);
        TurnBitmapByKind(Turned, 3);
        const QString Right = Path(QStringLiteral("right.") + Suffix);
        ASSERT_TRUE(SavePictureFile(Turned, Right, QualityLevelToSetting(Right, SaveQualityLevel), Source, 5, 0, 0,
                                    true))
            << LastSaveFailure().toStdString();
        if (Suffix == "jpg") {
            // Losslessly: the blocks of libjpeg's own lossless turn.
            const QString Reference = Path("reference.jpg");
            ASSERT_EQ(QProcess::execute("jpegtran", {"-rotate", "90", "-outfile", Reference, Source}), 0);
            EXPECT_EQ(PixelsApart(Reference, {}, Right, Path("work.miff")), 0);
        } else {
            EXPECT_EQ(PixelsApart(Source, {"-rotate", "90"}, Right, Path("work.miff")), 0);
        }
        if (Suffix == "tif") {
            const QString From = ToolText("tiffinfo", {Source}), To = ToolText("tiffinfo", {Right});
            for (const char *Field : {"Bits/Sample", "Photometric", "Compression Scheme", "Samples/Pixel"})
                EXPECT_EQ(storedsamples::Match(From, (QString(Field) + ": ([^\\n]+)").toLatin1()),
                          storedsamples::Match(To, (QString(Field) + ": ([^\\n]+)").toLatin1()))
                    << Field;
        }
        // Transposed (a flip and a turn) through the windows' road of turns.
        const QString Both = Path(QStringLiteral("both.") + Suffix);
        ASSERT_EQ(SaveSourcePicture(Source, Both, ComposeTurnKinds({4, 3}), -1, false, true), Suffix == "jpg" ? 0 : 1)
            << LastSaveFailure().toStdString();
        if (Suffix != "jpg")
            EXPECT_EQ(PixelsApart(Source, {"-transverse"}, Both, Path("work.miff")), 0);

        // Another type: from the stored samples, at their own size, in their form where it holds it.
        const QString Other = Path(QStringLiteral("other.") + S.Other);
        ASSERT_TRUE(SavePictureFile(Picture, Other, QualityLevelToSetting(Other, SaveQualityLevel), Source, 5, 0, 0))
            << LastSaveFailure().toStdString();
        const QString Said = QString(S.Other) == "png" ? ToolText("pngcheck", {"-v", Other}) : ToolText("tiffinfo", {Other});
        if (QString(S.Name) == "fax.tif") {
            EXPECT_TRUE(Said.contains("200 x 100 image, 1-bit")) << Said.toStdString();
            EXPECT_EQ(PixelsApart(Source, {}, Other, Path("work.miff")), 0);
        } else if (QString(S.Name) == "pal.png") {
            EXPECT_TRUE(Said.contains("palette")) << Said.toStdString();
            EXPECT_EQ(PixelsApart(Source, {}, Other, Path("work.miff")), 0);
        } else {
            // The colours the screen shows.
            TBitmap Back;
            int F = 0, N = 0;
            ASSERT_TRUE(LoadPictureFrame(Back, Other, F, N, 1));
            ASSERT_EQ(Back.Width(), Picture.Width());
            int Apart = 0;
            for (int y = 0; y < Back.Height(); ++y)
                for (int x = 0; x < Back.Width() * 3; ++x)
                    Apart = std::max(Apart, std::abs(int(Back.ScanLine(y)[x]) - int(Picture.ScanLine(y)[x])));
            EXPECT_LE(Apart, QString(S.Name) == "photo.jpg" ? 0 : 1);
        }
    }
}
