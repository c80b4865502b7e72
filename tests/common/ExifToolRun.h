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

} // namespace exiftoolrun
