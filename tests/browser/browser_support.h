#pragma once
// Shared helpers of the file-list tests: temporary folders with files, and a
// bounded wait for queued results.
#include "tests/common/TestFiles.h"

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

using testfiles::ReadRawFile;
using testfiles::WriteRawFile;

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
