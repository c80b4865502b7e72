// A library the module below needs; the loader is never shown where it lies.
extern "C" __attribute__((visibility("default"))) int GoneDependencyValue()
{
    return 7;
}
