#include "platform/classes/OptionalLibrary.h"

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

std::mutex HeldLock;
std::atomic<bool> AnyHeld{false};

QSet<QByteArray> &Held()
{
    static QSet<QByteArray> Names;
    return Names;
}

// The component a user installs: the file name up to ".so" ("libarchive").
QString ComponentOf(const char *FileName)
{
    const char *End = std::strstr(FileName, ".so");
    return QString::fromLatin1(FileName, End ? int(End - FileName) : int(std::strlen(FileName)));
}

} // namespace

void *OpenLibrary(const char *FileName)
{
    return dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
}

bool LibraryHeldBack(const char *FileName)
{
    if (!AnyHeld.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> Guard(HeldLock);
    return Held().contains(QByteArray(FileName));
}

void HoldBackLibrary(const char *FileName, bool Hold)
{
    std::lock_guard<std::mutex> Guard(HeldLock);
    if (Hold)
        Held().insert(QByteArray(FileName));
    else
        Held().remove(QByteArray(FileName));
    AnyHeld.store(!Held().isEmpty(), std::memory_order_release);
}

QString MissingLibraryText(const char *FileName, const QString &Action)
{
    return QStringLiteral("无法") + Action + QStringLiteral("：缺少组件 ") + ComponentOf(FileName) +
           QStringLiteral("（") + QString::fromLatin1(FileName) + QStringLiteral("），请安装后再试。");
}
