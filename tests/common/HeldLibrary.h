#pragma once
// A library opened on first use made unfindable for the life of the object:
// the features that need it act as on a machine without it.
#include "platform/classes/OptionalLibrary.h"

#include <initializer_list>
#include <vector>

class THeldLibrary {
public:
    explicit THeldLibrary(std::initializer_list<const char *> Names) : FNames(Names)
    {
        for (const char *Name : FNames)
            HoldBackLibrary(Name, true);
    }
    ~THeldLibrary()
    {
        for (const char *Name : FNames)
            HoldBackLibrary(Name, false);
    }
    THeldLibrary(const THeldLibrary &) = delete;
    THeldLibrary &operator=(const THeldLibrary &) = delete;

private:
    std::vector<const char *> FNames;
};
