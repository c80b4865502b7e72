#pragma once
// exiftool as the independent writer and reader of EXIF tags in tests
// (tools/setup.sh installs it).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace exiftoolrun {

// Runs exiftool with the arguments; its standard output, or a failure of the
// test when it does not run.
inline QByteArray Run(const QStringList &Args)
{
    QProcess P;
    P.start(QStringLiteral("exiftool"), Args);
    if (!P.waitForStarted(10000)) {
        ADD_FAILURE() << "exiftool is missing (tools/setup.sh installs libimage-exiftool-perl)";
        return {};
    }
    P.waitForFinished(60000);
    if (P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        ADD_FAILURE() << "exiftool failed: " << P.readAllStandardError().toStdString();
    return P.readAllStandardOutput();
}

// Writes Orientation into the JPEG, and the EXIF pixel size when ExifWidth is
// above 0 (none otherwise).
inline void Tag(const QString &File, int Orientation, int ExifWidth, int ExifHeight)
{
    QStringList Args{QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                     QStringLiteral("-Orientation=%1").arg(Orientation)};
    if (ExifWidth > 0)
        Args << QStringLiteral("-ExifImageWidth=%1").arg(ExifWidth)
             << QStringLiteral("-ExifImageHeight=%1").arg(ExifHeight);
    Run(Args << File);
}

// The file's tags as numbers (exiftool -j -n); empty when unreadable.
inline QJsonObject Read(const QString &File)
{
    const QJsonDocument Doc = QJsonDocument::fromJson(Run({QStringLiteral("-j"), QStringLiteral("-n"), File}));
    return Doc.isArray() && !Doc.array().isEmpty() ? Doc.array().first().toObject() : QJsonObject();
}

// The file's tags as numbers with their directory ("ExifIFD:FNumber",
// "IFD1:XResolution"); empty when unreadable.
inline QJsonObject ReadGrouped(const QString &File)
{
    const QJsonDocument Doc = QJsonDocument::fromJson(
        Run({QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), File}));
    return Doc.isArray() && !Doc.array().isEmpty() ? Doc.array().first().toObject() : QJsonObject();
}

// A photo as a camera tags it, with these seven fields only: make, model,
// when taken, 1/250 s, F5.6, ISO 200 and 35 mm; with a thumbnail directory
// when Thumbnail names a JPEG.
inline void TagCamera(const QString &File, const QString &Thumbnail = QString())
{
    QStringList Args{QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Maker"),
                     QStringLiteral("-Model=Model X"), QStringLiteral("-DateTimeOriginal=2024:05:06 10:20:30"),
                     QStringLiteral("-ExposureTime=1/250"), QStringLiteral("-FNumber=5.6"),
                     QStringLiteral("-ISO=200"), QStringLiteral("-FocalLength=35")};
    if (!Thumbnail.isEmpty())
        Args << QStringLiteral("-ThumbnailImage<=") + Thumbnail;
    Run(Args << File);
}

// Result, saved from a photo tagged by TagCamera, holds the seven camera
// fields with their values and no EXIF, GPS or main-directory field that the
// source lacked (beyond software and orientation); a thumbnail directory
// states a resolution.
inline void ExpectCameraFieldsOnly(const QJsonObject &Source, const QString &Result)
{
    const QJsonObject Out = ReadGrouped(Result);
    ASSERT_FALSE(Out.isEmpty());
    const QStringList Camera{"IFD0:Make", "IFD0:Model", "ExifIFD:DateTimeOriginal", "ExifIFD:ExposureTime",
                             "ExifIFD:FNumber", "ExifIFD:ISO", "ExifIFD:FocalLength"};
    for (const QString &Key : Camera)
        EXPECT_EQ(Out.value(Key), Source.value(Key)) << Key.toStdString();
    EXPECT_EQ(Out.value("ExifIFD:ISO").toVariant().toString(), QStringLiteral("200")) << "one ISO value";
    for (auto It = Out.begin(); It != Out.end(); ++It) {
        const QString Key = It.key();
        // Software and orientation are the saver's; the subfile type marks the
        // directory as the main picture's.
        if (Key == "IFD0:Software" || Key == "IFD0:Orientation" || Key == "IFD0:SubfileType")
            continue;
        if (Key.startsWith("ExifIFD:") || Key.startsWith("IFD0:") || Key.startsWith("GPS:")) {
            EXPECT_TRUE(Source.contains(Key)) << "invented: " << Key.toStdString() << " = "
                                              << It.value().toVariant().toString().toStdString();
        }
    }
    if (Out.contains("IFD1:Compression")) {
        EXPECT_GT(Out.value("IFD1:XResolution").toDouble(), 0);
        EXPECT_GT(Out.value("IFD1:YResolution").toDouble(), 0);
    }
}

// exiftool's tags of a file by directory (-a -G1 -n), without those of the
// file system, the JFIF header and exiftool itself.
inline QJsonObject ExifTags(const QString &File)
{
    QJsonObject Tags = ReadGrouped(File);
    for (const QString &Key : Tags.keys())
        if (Key.startsWith("System:") || Key.startsWith("File:") || Key.startsWith("ExifTool:") ||
            Key.startsWith("JFIF:") || Key.startsWith("Composite:") || Key == "SourceFile")
            Tags.remove(Key);
    return Tags;
}

// exiftool -validate's warnings.
inline QStringList ValidateWarnings(const QString &File)
{
    const QString Text = QString::fromUtf8(Run({"-validate", "-warning", "-a", "-s3", File}));
    QStringList Lines = Text.split('\n', Qt::SkipEmptyParts);
    if (!Lines.isEmpty())
        Lines.removeFirst(); // the counts
    return Lines;
}

// Result, saved from the camera photo Source, holds every EXIF tag of it
// with its value and nothing more, but for what a save changes (software,
// EXIF size, thumbnail directory); its maker note is Source's byte for
// byte; -validate finds nothing in it that it did not find in Source.
inline void ExpectExifWhole(const QString &Source, const QString &Result)
{
    const QStringList Changes{"IFD0:Software", "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"};
    const QJsonObject Before = ExifTags(Source), After = ExifTags(Result);
    ASSERT_TRUE(Before.contains("IFD0:Make"));
    for (auto It = Before.begin(); It != Before.end(); ++It) {
        if (Changes.contains(It.key()) || It.key().startsWith("IFD1:"))
            continue;
        EXPECT_EQ(After.value(It.key()).toVariant().toString().toStdString(),
                  It.value().toVariant().toString().toStdString())
            << It.key().toStdString();
    }
    for (auto It = After.begin(); It != After.end(); ++It)
        EXPECT_TRUE(Before.contains(It.key()) || Changes.contains(It.key()) || It.key().startsWith("IFD1:"))
            << "added: " << It.key().toStdString();
    EXPECT_EQ(After.value("IFD0:Software").toString(), QStringLiteral("Ovix"));
    EXPECT_EQ(After.value("IFD1:Compression").toInt(), 6);
    EXPECT_GT(After.value("IFD1:ThumbnailLength").toInt(), 0);
    const QStringList SourceWarnings = ValidateWarnings(Source);
    for (const QString &W : ValidateWarnings(Result))
        EXPECT_TRUE(SourceWarnings.contains(W)) << W.toStdString();
    EXPECT_EQ(Run({"-b", "-MakerNotes", Result}), Run({"-b", "-MakerNotes", Source}));
}

// Result, a turn of Source (or a save of it turned), holds Source's EXIF and
// XMP tags with their values but for what a turn changes: the orientation
// (now 1, in EXIF and XMP), the software, a stated EXIF size and the
// thumbnail directory. No tag or directory is added beside those (an IFD0
// without EXIF directory gets none); -validate finds nothing in Result that
// it did not find in Source.
inline void ExpectOnlyTurnChanges(const QString &Source, const QString &Result)
{
    const QStringList Changes{"IFD0:Orientation", "XMP-tiff:Orientation", "IFD0:Software", "ExifIFD:ExifImageWidth",
                              "ExifIFD:ExifImageHeight"};
    const QJsonObject Before = ExifTags(Source), After = ExifTags(Result);
    ASSERT_FALSE(After.isEmpty());
    for (auto It = Before.begin(); It != Before.end(); ++It) {
        if (It.key().startsWith("IFD1:"))
            continue;
        if (It.key().endsWith(":Orientation")) {
            EXPECT_EQ(After.value(It.key()).toInt(), 1) << It.key().toStdString();
        } else if (!Changes.contains(It.key())) {
            EXPECT_EQ(After.value(It.key()).toVariant().toString().toStdString(),
                      It.value().toVariant().toString().toStdString())
                << It.key().toStdString();
        } else {
            EXPECT_TRUE(After.contains(It.key())) << It.key().toStdString();
        }
    }
    for (auto It = After.begin(); It != After.end(); ++It)
        EXPECT_TRUE(Before.contains(It.key()) || It.key() == "IFD0:Software" || It.key().startsWith("IFD1:"))
            << "added: " << It.key().toStdString();
    const QStringList SourceWarnings = ValidateWarnings(Source);
    for (const QString &W : ValidateWarnings(Result))
        EXPECT_TRUE(SourceWarnings.contains(W)) << W.toStdString();
}

} // namespace exiftoolrun
