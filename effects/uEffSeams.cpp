#include "effects/uEffSeams.h"

TEffPartServices &EffPartServices()
{
    static TEffPartServices Services;
    return Services;
}
