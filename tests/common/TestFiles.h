#pragma once
// Whole-file reading and writing for the tests.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <vector>

namespace testfiles {

// The file's bytes; nothing when it cannot be read.
inline std::vector<uint8_t> ReadFile(const QString &Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QByteArray A = F.readAll();
    return std::vector<uint8_t>(A.begin(), A.end());
}

// Writes Data as the whole file (nothing when it cannot be opened).
inline void WriteFile(const QString &Name, const std::vector<uint8_t> &Data)
{
    QFile F(Name);
    if (F.open(QIODevice::WriteOnly))
        F.write(reinterpret_cast<const char *>(Data.data()), qint64(Data.size()));
}

// Writes Bytes as the whole file, making its folder first; false when it cannot.
inline bool WriteBytes(const QString &Name, const QByteArray &Bytes)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile F(Name);
    return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Bytes) == Bytes.size();
}

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

// Copies every file below the folder From to the same place below To; false
// when one cannot be copied.
inline bool CopyTree(const QString &From, const QString &To)
{
    QDirIterator It(From, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString File = It.next();
        const QString Target = To + QLatin1Char('/') + QDir(From).relativeFilePath(File);
        QDir().mkpath(QFileInfo(Target).absolutePath());
        if (!QFile::copy(File, Target))
            return false;
    }
    return true;
}

} // namespace testfiles
