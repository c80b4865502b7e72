#include "dialogs/uLibSeams.h"

TLibPartServices &LibPartServices()
{
    static TLibPartServices Services;
    return Services;
}
