// A decoder library of another interface version: the binding must refuse it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void MSDCRAW_Version(int32_t *Version)
{
    *Version = 4;
}

extern "C" __attribute__((visibility("default"))) int32_t RawInfo()
{
    return 0;
}
