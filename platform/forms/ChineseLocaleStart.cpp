// Linked into the programs only: the Chinese locale is set in the environment
// before any library's initialisers run (the executable's pre-initialisation
// entries run first), so that the program is not started a second time for it.
#include "platform/forms/QtTranslation.h"
#include "platform/forms/StartupTrace.h"

namespace {

void PresetLocale(int, char **, char **Envp)
{
    // The start-up trace counts from here: the libraries' initialisers come after.
    StartStartupClock();
    PresetChineseLocale(Envp);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const PresetLocaleEntry)(int, char **, char **) = &PresetLocale;

} // namespace
