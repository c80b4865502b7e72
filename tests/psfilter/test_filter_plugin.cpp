// A native filter module for the tests: inverts the picture in one tile and
// notes what the host handed it. Its behaviour is chosen through the
// exported TestPluginControl before a run.
#include "platform/psfilter/PIFilter.h"
#include "tests/psfilter/TestFilterControl.h"

#include <cstring>

namespace {

using TControl = TTestFilterControl;
TControl Control;

void Property(const char *Vendor, const char *Key, const void *Data, uint32_t Length, uint8_t *&Pos)
{
    auto Code = [](const char *C) {
        return uint32_t(uint8_t(C[0])) << 24 | uint32_t(uint8_t(C[1])) << 16 | uint32_t(uint8_t(C[2])) << 8 |
               uint32_t(uint8_t(C[3]));
    };
    const uint32_t Header[4] = {Code(Vendor), Code(Key), 0, Length};
    std::memcpy(Pos, Header, 16);
    std::memcpy(Pos + 16, Data, Length);
    Pos += 16 + ((Length + 3) & ~3u);
}

// Two filters: "Invert" in "Test" and "Plane" in "Test".
uint8_t Resources[2][256];
uint32_t Sizes[2];

void BuildResource(int Index, const char *Name, const char *Entry)
{
    uint8_t *Out = Resources[Index];
    std::memset(Out, 0, sizeof Resources[Index]);
    const uint32_t Count = 3;
    std::memcpy(Out + 6, &Count, 4);
    uint8_t *Pos = Out + 10;
    const char Category[] = "\x04Test";
    uint8_t NameData[32] = {uint8_t(std::strlen(Name))};
    std::memcpy(NameData + 1, Name, std::strlen(Name));
    Property("8BIM", "catg", Category, 5, Pos);
    Property("8BIM", "name", NameData, uint32_t(std::strlen(Name) + 1), Pos);
    Property("8BIM", "wx86", Entry, uint32_t(std::strlen(Entry) + 1), Pos);
    Sizes[Index] = uint32_t(Pos - Out);
}

void Note(int16_t Selector)
{
    if (Control.SelectorCount < 16)
        Control.Selectors[Control.SelectorCount++] = Selector;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) TControl *TestPluginControl()
{
    return &Control;
}

__attribute__((visibility("default"))) const uint8_t *PiPLResource(int32_t Index, uint32_t *Size)
{
    if (Index < 0 || Index > 1)
        return nullptr;
    BuildResource(0, "Invert", "InvertMain");
    BuildResource(1, "Plane", "InvertMain");
    *Size = Sizes[Index];
    return Resources[Index];
}

__attribute__((visibility("default"))) void InvertMain(int16_t Selector, void *Data, intptr_t *, int16_t *Result)
{
    auto *R = static_cast<FilterRecord *>(Data);
    Note(Selector);
    *Result = 0;
    switch (Selector) {
    case filterSelectorParameters: {
        *Result = int16_t(Control.DialogResult);
        if (*Result == 0) {
            R->parameters = R->handleProcs->newProc(1);
            static_cast<uint8_t *>(R->handleProcs->lockProc(R->parameters, 0))[0] = 42;
            R->handleProcs->unlockProc(R->parameters);
        }
        break;
    }
    case filterSelectorPrepare:
        Control.ParametersSeen =
            R->parameters ? static_cast<uint8_t *>(R->handleProcs->lockProc(R->parameters, 0))[0] : -1;
        Control.Planes = R->planes;
        Control.FilterCase = R->filterCase;
        Control.AlternateLayouts = R->supportsAlternateLayouts;
        Control.AutoMask = R->autoMask;
        break;
    case filterSelectorStart:
        // An abort seen here ends the run through the host's abort flag.
        if (Control.AbortAfterStart && R->abortProc())
            break;
        R->inRect = R->outRect = R->filterRect;
        R->inLoPlane = R->outLoPlane = int16_t(Control.Plane < 0 ? 0 : Control.Plane);
        R->inHiPlane = R->outHiPlane = int16_t(Control.Plane < 0 ? 2 : Control.Plane);
        break;
    case filterSelectorContinue: {
        Control.InRowBytes = R->inRowBytes;
        Control.InColumnBytes = R->inColumnBytes;
        Control.InPlaneBytes = R->inPlaneBytes;
        Control.FirstInput = static_cast<uint8_t *>(R->inData)[0];
        const int Rows = R->outRect.bottom - R->outRect.top;
        auto *In = static_cast<uint8_t *>(R->inData);
        auto *Out = static_cast<uint8_t *>(R->outData);
        for (int Y = 0; Y < Rows; ++Y)
            for (int X = 0; X < R->outRowBytes; ++X)
                Out[Y * R->outRowBytes + X] = uint8_t(255 - In[Y * R->inRowBytes + X]);
        R->progressProc(1, 2);
        R->inRect = R->outRect = PIRect{0, 0, 0, 0};
        break;
    }
    default:
        break;
    }
}

} // extern "C"
