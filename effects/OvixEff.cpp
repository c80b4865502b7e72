// The exports of OvixEff.so: C linkage, called on the host's UI thread. Each
// dialog is created, shown modally and freed inside its call; the bitmap the
// host lends is changed in place and stays the host's.
#include "effects/uEffExecute.h"
#include "effects/uEffLibState.h"
#include "effects/uEffMenu.h"
#include "effects/uEffSkin.h"
#include "effects/uOvixEffApi.h"
#include "effects/uWhiteBalance.h"
#include "platform/graphics/Bitmap.h"
#include "platform/forms/QtTranslation.h"

#include <memory>

#define OVIXEFF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Load: the host folder is taken from the module's own file once. Unload: the
// own application handle goes back, the result text and the skin path are
// cleared. A static object rather than constructor/destructor functions, so
// that it goes before the state it clears.
struct TEffLibraryLifetime {
    TEffLibraryLifetime()
    {
        EffHostFolder();
        OvixEff::SkinFile();
    }
    ~TEffLibraryLifetime() { ClearEffLibState(); }
} EffLibraryLifetime;

} // namespace

OVIXEFF_EXPORT void SetAppHandle(void *HostApplication)
{
    // Qt's own buttons in Chinese also for a host without them; taken out
    // again when the library is unloaded.
    static std::unique_ptr<TQtChineseTexts> QtTexts;
    if (!QtTexts)
        QtTexts = std::make_unique<TQtChineseTexts>();
    SetEffAppHandle(HostApplication);
}

OVIXEFF_EXPORT void GetLoadImageFunc(TLoadImageFunc LoadImage, TFileDialogFunc FileDialog, TImageCommandFunc Command)
{
    SetEffCallbacks(LoadImage, FileDialog, Command);
}

OVIXEFF_EXPORT char GetDevTool(void)
{
    return 'D';
}

OVIXEFF_EXPORT const char *GetEffectName(const char *)
{
    return EffectMenuText();
}

OVIXEFF_EXPORT int32_t Execute(TBitmap *Bitmap, int32_t EffectId)
{
    return ExecuteEffect(Bitmap, EffectId);
}

OVIXEFF_EXPORT const char *MyShowWhiteBalance(const char *FileName)
{
    AnsiString Colour;
    try {
        if (FileName)
            PickWhiteBalanceColor(AnsiToWide(AnsiString(FileName)), Colour);
    } catch (...) {
        Colour.clear();
    }
    return SetEffResultText(Colour);
}
