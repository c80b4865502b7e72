// A module that needs a library the loader cannot find.
extern "C" int GoneDependencyValue();

extern "C" __attribute__((visibility("default"))) int NeedsGoneValue()
{
    return GoneDependencyValue();
}
