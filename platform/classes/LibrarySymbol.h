#pragma once
// An export of a library opened with dlopen, fetched by name into a typed
// function pointer; false when the library lacks it.
#include <dlfcn.h>

template <typename T>
bool BindSymbol(void *Library, const char *Name, T &Entry)
{
    Entry = reinterpret_cast<T>(dlsym(Library, Name));
    return Entry != nullptr;
}
