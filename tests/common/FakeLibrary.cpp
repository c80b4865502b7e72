#include "tests/common/FakeLibrary.h"

#include "core/uZyGlobal.h"
#include "core/ui/uZyDllLib.h"
#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <dlfcn.h>

namespace {

// An export of the stand-in the wrappers loaded (loaded now when not yet).
template <typename Fn>
Fn Export(const char *Name)
{
    if (!LoadDllModule(QString(), OvixLibName))
        return nullptr;
    const QString Path = AnsiToWide(FolderText(FolderData.ProgramFolder)) + "dll/" + OvixLibName;
    void *Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!Handle)
        return nullptr;
    const Fn Found = reinterpret_cast<Fn>(dlsym(Handle, Name));
    // The wrappers keep their reference until FreeDllModule.
    dlclose(Handle);
    return Found;
}

} // namespace

bool InstallFakeLibrary(const QString &Folder)
{
    return QDir().mkpath(Folder + "/dll") &&
           QFile::copy(OVIX_FAKE_MODULE_DIR "/OvixLib.so", Folder + "/dll/OvixLib.so");
}

void FakeLibraryAnswer(int Answer)
{
    if (auto Set = Export<void (*)(int32_t)>("FakeSetPromptAnswer"))
        Set(Answer);
}

void FakeLibraryMailPercent(int Percent)
{
    if (auto Set = Export<void (*)(int32_t)>("FakeSetMailPercent"))
        Set(Percent);
}

void FakeLibraryWallPaperAnswer(int Answer)
{
    if (auto Set = Export<void (*)(int32_t)>("FakeSetWallPaperAnswer"))
        Set(Answer);
}

void FakeLibraryOnMoveFolder(void (*Probe)())
{
    if (auto Set = Export<void (*)(void (*)())>("FakeSetMoveFolderProbe"))
        Set(Probe);
}

QString FakeLibraryLog()
{
    auto Log = Export<const char *(*)()>("FakeCallLog");
    return Log ? QString::fromUtf8(Log()) : QString();
}

int FakeLibraryPromptCount()
{
    auto Count = Export<int32_t (*)()>("FakePromptCount");
    return Count ? Count() : -1;
}

QStringList FakeLibraryLastPrompt()
{
    auto Last = Export<const char *(*)()>("FakeLastPrompt");
    if (!Last)
        return {};
    // Caption and text are in the ANSI code page, as the wrappers pass them;
    // the text may hold line feeds of its own.
    const QString All = AnsiToWide(Last());
    const qsizetype First = All.indexOf('\n');
    const qsizetype Second = First < 0 ? -1 : All.indexOf('\n', First + 1);
    if (Second < 0)
        return {All};
    return {All.left(First), All.mid(First + 1, Second - First - 1), All.mid(Second + 1)};
}
