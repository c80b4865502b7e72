// One libFuzzer target; OVIX_FUZZ_ENTRY names its entry point (see CMakeLists.txt).
#include "fuzz/OvixFuzz.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: tearing Qt down in the exit handlers, after the other
    // statics, can crash in its thread storage.
    static QGuiApplication *App = new QGuiApplication(*argc, *argv);
    (void)App;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    OvixFuzz::OVIX_FUZZ_ENTRY(Data, Size);
    return 0;
}
