#pragma once
// Gives a new control or action its object name (the name commands, settings
// and tests find it by) and hands it back.
#include <QLatin1String>

template <class T>
T *Named(T *Object, const char *Name)
{
    Object->setObjectName(QLatin1String(Name));
    return Object;
}
