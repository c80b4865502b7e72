#pragma once
// Shared helpers of the file-list tests: temporary folders with files, and a
// bounded wait for queued results.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

inline void WriteFile(const QString &Path, const QByteArray &Data = "x")
{
    QFile F(Path);
    F.open(QIODevice::WriteOnly);
    F.write(Data);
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

// Runs the event loop until Done holds; false when it never does.
inline bool WaitFor(const std::function<bool()> &Done, int BoundMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > BoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}
