#pragma once
// State the effects library keeps while it is loaded: the host's callbacks,
// the application handles, the host folder and the result text of the white
// balance picker. One instance per loaded library; the host's UI thread only.
#include "effects/uOvixEffApi.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

#include <QString>
#include <cstdio>

class QWidget;

// Raised when an effect needs a host callback that was never lent.
OVIX_DECLARE_EXCEPTION(EEffNoHost, Exception)

// Stores the callbacks (replacing earlier ones); the command callback also
// serves the effect routines that hand work to the host.
void SetEffCallbacks(TLoadImageFunc LoadImage, TFileDialogFunc FileDialog, TImageCommandFunc Command);

// Through the host, each raising EEffNoHost when the callback is missing.
// LoadImage: true when the host loaded the file into Bitmap (made 24-bit).
bool HostLoadImage(TBitmap &Bitmap, const QString &FileName);
// Filter in, chosen file name out; true when the host answered success.
bool HostFileDialog(QString &Text, TGraphic *Graphic);
// The host's result (-1 success, 0 failure).
int32_t HostImageCommand(TGraphic &Graphic, const AnsiString &Command);
// Sends "101," + Threshold + "," + Text (the host's wait message).
void SendWaitText(TGraphic &Graphic, const char *Threshold, const QString &Text);

// Application handles: the first call keeps the library's own handle, every
// call makes HostApplication the current one. Restore puts the own one back
// (what unloading does).
void SetEffAppHandle(void *HostApplication);
void *EffAppHandle();
void *EffOwnAppHandle();
void RestoreEffAppHandle();
// The owner of the library's dialogs: the host's active (or first visible
// top-level) window once a host handle is set, else none.
QWidget *EffOwnerWindow();

// The folder two levels above the library file, with a trailing '/'.
QString EffHostFolder();
// Tests and hosts that link the units directly set it themselves.
void SetEffHostFolder(const QString &Folder);
// The library's own module file.
QString EffModuleFileName();

// The result text of MyShowWhiteBalance: replaced by each call.
const char *SetEffResultText(const AnsiString &Text);
// Unload: handles back, result text and skin path cleared.
void ClearEffLibState();

// Text helpers of the effect windows: their source texts are UTF-8, and Fmt
// formats up to four whole numbers into a short ANSI text.
namespace efftext {

inline QString T(const char *Utf8) { return QString::fromUtf8(Utf8); }

inline AnsiString Fmt(const char *Format, int A, int B = 0, int C = 0, int D = 0)
{
    char Buffer[96];
    std::snprintf(Buffer, sizeof Buffer, Format, A, B, C, D);
    return Buffer;
}

} // namespace efftext
