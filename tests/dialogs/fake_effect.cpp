// An effect library as the plug-in manager probes it: GetEffectName answers
// its menu text, first line the menu kind.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT const char *GetEffectName(const char *)
{
#if FAKE_EFFECT_KIND == 1
    return "EFF\r\n=Blur more\r\nSoft=1\r\n=-hidden\r\n-skip\r\n";
#else
    return "adj\r\n>Levels and curves\r\n";
#endif
}
