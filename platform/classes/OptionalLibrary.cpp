#include "platform/classes/OptionalLibrary.h"

#include <QByteArray>
#include <QHash>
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

// Per library that could not be opened, the library it needs that the
// machine lacks, when that, not the library itself, stopped it.
std::mutex LackLock;
QHash<QByteArray, QByteArray> &Lacking()
{
    static QHash<QByteArray, QByteArray> Names;
    return Names;
}

QByteArray LeafOf(const QByteArray &Path)
{
    return Path.mid(Path.lastIndexOf('/') + 1);
}

// The loader says "NAME: cannot open shared object file: ..." for the file it
// did not find, which is a dependency when NAME is not the one asked for.
void NoteLacking(const char *FileName, const char *Error)
{
    if (!Error)
        return;
    const QByteArray Text(Error);
    const qsizetype At = Text.indexOf(": cannot open shared object file");
    if (At <= 0)
        return;
    const QByteArray Missing = LeafOf(Text.left(At));
    if (Missing == LeafOf(QByteArray(FileName)))
        return;
    std::lock_guard<std::mutex> Guard(LackLock);
    Lacking().insert(QByteArray(FileName), Missing);
}

QByteArray LackingOf(const char *FileName)
{
    std::lock_guard<std::mutex> Guard(LackLock);
    return Lacking().value(QByteArray(FileName));
}

} // namespace

void *OpenLibrary(const char *FileName)
{
    void *Library = dlopen(FileName, RTLD_NOW | RTLD_LOCAL);
    if (!Library)
        NoteLacking(FileName, dlerror());
    return Library;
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
    // A library that is there but needs one that is not names that one.
    const QByteArray Lacking = LibraryHeldBack(FileName) ? QByteArray() : LackingOf(FileName);
    const char *Name = Lacking.isEmpty() ? FileName : Lacking.constData();
    return QStringLiteral("无法") + Action + QStringLiteral("：缺少组件 ") + ComponentOf(Name) +
           QStringLiteral("（") + QString::fromLatin1(Name) + QStringLiteral("），请安装后再试。");
}
