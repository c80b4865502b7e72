// A small effect library for the view window's tests, in two builds: one
// that runs its effects through the host's command "3" (equalise), one whose
// device answer is not "D".
#include <cstdint>

class TBitmap;
class TGraphic;
using TLoadImageFunc = int32_t (*)(TGraphic *, const char *);
using TFileDialogFunc = int32_t (*)(char *, TGraphic *);
using TImageCommandFunc = int32_t (*)(TGraphic *, const char *);

#ifdef FAKE_EFFECT_GOOD
#define FAKE_MENU_TEXT "EFF\n=Colors\nInvert=1\nDecline=2\n-\n$Single=1\n"
#define FAKE_DEV_TOOL 'D'
#else
#define FAKE_MENU_TEXT "eff\r\n>Other\r\nTry=1"
#define FAKE_DEV_TOOL 'X'
#endif

namespace {
TImageCommandFunc Command = nullptr;
}

extern "C" __attribute__((visibility("default"))) const char *GetEffectName(const char *)
{
    return FAKE_MENU_TEXT;
}

extern "C" __attribute__((visibility("default"))) char GetDevTool(void)
{
    return FAKE_DEV_TOOL;
}

extern "C" __attribute__((visibility("default"))) void GetLoadImageFunc(TLoadImageFunc, TFileDialogFunc,
                                                                        TImageCommandFunc C)
{
    Command = C;
}

// The effect: the host's command 3 (equalise) on the bitmap; number 2 declines.
extern "C" __attribute__((visibility("default"))) int32_t Execute(TBitmap *Bitmap, int32_t Number)
{
    if (Number == 2 || !Command)
        return 0;
    return Command(reinterpret_cast<TGraphic *>(Bitmap), "3") != 0 ? 1 : 0;
}

// The white-balance picker: red for any sample file.
extern "C" __attribute__((visibility("default"))) const char *MyShowWhiteBalance(const char *File)
{
    return File && *File ? "clRed" : "";
}
