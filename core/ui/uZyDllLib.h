#pragma once
// Calls into the shared modules OvixLib and OvixRecord ("dll/" in the program
// folder), one wrapper per export, and the colour quantizer OvixFreeImg. A
// module is loaded and registered (SetMyFolderData) by the first wrapper that
// needs it and stays loaded until FreeDllModule. When the module cannot be
// loaded the wrapper shows its message (some show none); a missing export or an
// exception inside the module gives the wrapper's default result. Main thread.
#include "core/uZyDllExports.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"
#include <QList>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class TGraphic;
class TBitmap;

// The modules' file names in the program folder's "dll/".
extern const char *const OvixLibName;    // "OvixLib.so"
extern const char *const OvixRecordName; // "OvixRecord.so"

// Loads and registers the module once; on failure shows ErrorText (unless
// empty) and gives false. A failed module is tried again on the next call.
bool LoadDllModule(const QString &ErrorText, const char *DllName);
// Frees both modules and clears the library-loaded mark.
void FreeDllModule();
// The library-loaded mark: set while a wrapper's call into a module runs (a
// modal dialog of the library is up) and while an effect library runs an
// effect; the main window refuses single-instance requests meanwhile. Main thread.
bool DllLoaded();
void SetDllLoaded(bool Value);
void ResetDllLoaded();

// The size in bytes that Source resized to Width x Height would have as
// DestFile (saved with SrcFile's settings); 0 when saving fails.
int32_t HostEstimateResizedSize(void *Source, const char *DestFile, const char *SrcFile, int32_t Width, int32_t Height,
                                int32_t Kind);

// On true the favourites and capture folders follow the moved folder.
bool DllShowMoveFolder(int Mode);
void DllShowAbout(int Reserved, const AnsiString &TitleSuffix, const AnsiString &Version);
void DllShowRecord(TOvixLoadImageCallback LoadImageCallback, TOvixImageCommandCallback ImageCommandCallback);
int DllShowImageSize(TGraphic *Graphic, const AnsiString &FileName, int &Width, int &Height);
bool DllShowNewImgSet(int &Width, int &Height, uint32_t &Color);
bool DllShowSendEmail(bool &SendOriginal, int &Quality, int &Width, int &Height, int &Counter);
// Asks only while WheelAct is 2 or DblAct is 3.
void DllPromptWheelAct(int &WheelAct, int &DblAct, int &ClickAct);
int DllShowPrompt(const AnsiString &Caption, const AnsiString &Text, int PromptId, int Kind);
bool DllProcFuncByName(int Kind, const AnsiString &ExeName);
void DllShowPrintOutTable();
int DllShowSetFeather();
void DllShowCropPreview(TBitmap *Bitmap);
AnsiString DllShowSelPathClass(const AnsiString &Caption, const AnsiString &Prompt, const AnsiString &Folder,
                               const AnsiString &FileName, const AnsiString &ListText);
// On true the rotating-wallpaper settings are read again from "Ovix.ini".
bool DllShowActiveWallPaper();
void DllSendEmail(const AnsiString &Attachment);
// One mail options dialog for several pictures: each size becomes the chosen one.
bool DllShowSendEmailSizes(bool &SendOriginal, int &Quality, QList<QSize> &Sizes, int &Counter);
// One mail with every file attached (ANSI paths).
void DllSendEmailFiles(const QList<AnsiString> &Attachments);
void DllShowBmpToTxt(TBitmap *Bitmap);
// -2000 when the module is missing (callers take only results above 0).
int DllSetFuncDegree(const AnsiString &Caption, int Min, int Max, int Increment, int Value);
void DllShowPluginManage();
void DllShowCreateSlideAvi(const AnsiString &ConfigIni);
void DllShowSlideSetup();
// The screen saver is there: the outside saver "OvixScr.scr" in the Windows
// folder, or OvixLib's own.
bool ScreenSaverPresent();
// "Ovix屏保设置": the outside saver with "/I" when it is there, otherwise
// OvixLib's full-screen saver over its settings file (returns when it ends).
void DllConfigScreenSaver();

// Reduces the colours of a 24- or 32-bit bitmap in place to a palette of at most
// 256 (TPxQuantizer), keeping its pixel format and alpha. The number of palette
// colours, or 0 when nothing was done (empty or indexed bitmap, out of memory).
int ExternalColorQuantize(TBitmap *Bitmap);

// The save question's action code; 2 when the module is missing.
int DllPromptSave(const AnsiString &Caption, const AnsiString &Text, int Mode);
// The slideshow over the listed pictures (ANSI paths; the module may change the list).
void DllMySlideShow(TStringList &Files, const AnsiString &StartFile);
// The picture that slideshow showed last (ANSI path); empty when none.
AnsiString DllSlideShowLastFile();
