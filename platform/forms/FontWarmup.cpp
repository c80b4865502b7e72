#include "platform/forms/FontWarmup.h"

#include <fontconfig/fontconfig.h>
#include <thread>

void WarmFontConfiguration()
{
    std::thread([] { FcInit(); }).detach();
}
