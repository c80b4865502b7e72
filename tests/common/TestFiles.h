#pragma once
// Whole-file reading and writing for the tests.
#include "platform/files/ShellItems.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace testfiles {

// The file's bytes; nothing when it cannot be read.
// The MD5 of a file's bytes in hex; "(none)" when it cannot be read.
inline QByteArray FileMd5(const QString &File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(F.readAll(), QCryptographicHash::Md5).toHex()
                                       : QByteArray("(none)");
}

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

// A file under a name given as bytes (one that need not be text); true when written.
inline bool WriteRawFile(const QByteArray &Path, const QByteArray &Data)
{
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd < 0)
        return false;
    const bool Ok = ::write(Fd, Data.constData(), size_t(Data.size())) == Data.size();
    ::close(Fd);
    return Ok;
}

// The content of a file named by bytes; empty when it cannot be read.
inline QByteArray ReadRawFile(const QByteArray &Path)
{
    QByteArray Data;
    const int Fd = ::open(Path.constData(), O_RDONLY);
    if (Fd < 0)
        return Data;
    char Buffer[65536];
    for (ssize_t Got; (Got = ::read(Fd, Buffer, sizeof Buffer)) > 0;)
        Data.append(Buffer, Got);
    ::close(Fd);
    return Data;
}

// A plain W x H JPEG, as bytes.
inline QByteArray JpegBytes(int W, int H)
{
    QImage Picture(W, H, QImage::Format_RGB32);
    Picture.fill(qRgb(W & 255, H & 255, 90));
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Picture.save(&Buffer, "JPEG", 90);
    return Data;
}

// Three pictures in the folder Folder (bytes, ending in '/'): "caf\xE9.jpg" (a
// Latin-1 name, not text; 64 x 48), its decoded look-alike "caf\uFFFD.jpg"
// (160 x 120) and "gut_\u00F6.jpg" (32 x 24). False when one cannot be written.
inline bool WriteLookAlikePictures(const QByteArray &Folder)
{
    return WriteRawFile(Folder + "caf\xE9.jpg", JpegBytes(64, 48)) &&
           WriteRawFile(Folder + "caf\xEF\xBF\xBD.jpg", JpegBytes(160, 120)) &&
           WriteRawFile(Folder + "gut_\xC3\xB6.jpg", JpegBytes(32, 24));
}

// Removes the folder Path (bytes) with everything in it, names that are not
// text too (QTemporaryDir cannot remove those), when it goes out of scope.
class TByteTreeRemover {
public:
    explicit TByteTreeRemover(const QByteArray &Path) : FPath(Path) {}
    ~TByteTreeRemover() { RemoveTreeBytes(FPath); }
    TByteTreeRemover(const TByteTreeRemover &) = delete;
    TByteTreeRemover &operator=(const TByteTreeRemover &) = delete;
private:
    QByteArray FPath;
};

// A W x H JPEG of varied colours cut to a third of its bytes: a photo whose
// data stops early. False when it cannot be written.
inline bool WriteCutShortJpeg(const QString &Name, int W, int H)
{
    QImage Noise(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Noise.setPixel(x, y, qRgb(x * 7 & 255, y * 5 & 255, (x ^ y) & 255));
    if (!Noise.save(Name, "JPEG", 90))
        return false;
    QFile F(Name);
    return F.open(QIODevice::ReadWrite) && F.resize(F.size() / 3);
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
