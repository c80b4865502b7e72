/* The exports of the shared modules as the host calls them: C linkage, fixed-width
   integers, texts as zero-terminated ANSI (GBK). A Boolean result is an int32_t,
   non-zero for true. Graphic and bitmap arguments are the host's TGraphic and
   TBitmap objects (host and modules are built together). A text a module returns
   stays in the module's own storage until its next call. */
#ifndef OVIX_DLL_EXPORTS_H
#define OVIX_DLL_EXPORTS_H

#include "core/uZyWindowFolder.h"
#include <stdint.h>

#ifdef __cplusplus
class TGraphic;
extern "C" {
#else
typedef struct TGraphic TGraphic;
#endif

/* Host callbacks. */
typedef int32_t (*TOvixEstimateResizedSize)(void *Source, const char *DestFile, const char *SrcFile, int32_t Width,
                                            int32_t Height, int32_t Kind);
/* The camera plug-in's: load a picture file into the graphic; run a host
   command text ("10,w,h") on the graphic in place. -1 done, 0 not done. */
typedef int32_t (*TOvixLoadImageCallback)(TGraphic *Graphic, const char *FileName);
typedef int32_t (*TOvixImageCommandCallback)(TGraphic *Graphic, const char *Command);

/* OvixLib and OvixRecord */
typedef void (*TSetMyFolderData)(void *Application, const TWindowFolder *Folder);
typedef int32_t (*TShowMoveFolder)(int32_t Mode);
typedef void (*TShowAbout)(int32_t Reserved, const char *TitleSuffix, const char *Version);
typedef void (*TOvixShowRecord)(TOvixLoadImageCallback LoadImage, TOvixImageCommandCallback ImageCommand);
typedef int32_t (*TShowImageSize)(TOvixEstimateResizedSize Estimate, void *Graphic, const char *FileName,
                                  int32_t *Width, int32_t *Height, int32_t QualityLevel);
typedef int32_t (*TShowNewImgSet)(int32_t *Width, int32_t *Height, uint32_t *Color);
typedef int32_t (*TShowSendEmail)(int32_t *SendOriginal, int32_t *Quality, int32_t *Width, int32_t *Height,
                                  int32_t *Counter);
typedef void (*TPromptWheelAct)(int32_t *WheelAct, int32_t *DblAct, int32_t *ClickAct);
typedef int32_t (*TShowPrompt)(const char *Caption, const char *Text, int32_t PromptId, int32_t Kind);
typedef int32_t (*TProcFuncByName)(int32_t Kind, const char *ExeName);
typedef void (*TShowPrintOutTable)(void);
typedef int32_t (*TShowSetFeather)(void);
typedef void (*TShowCropPreview)(void *Bitmap);
typedef const char *(*TShowSelPathClass)(const char *Caption, const char *Prompt, const char *Folder,
                                         const char *FileName, const char *ListText);
typedef int32_t (*TShowActiveWallPaper)(void);
typedef void (*TSendEmail)(const char *Attachment);
/* Several pictures in one mail: Count (width, height) pairs in Sizes, changed in place. */
typedef int32_t (*TShowSendEmailSizes)(int32_t *SendOriginal, int32_t *Quality, int32_t *Sizes, int32_t Count,
                                       int32_t *Counter);
typedef void (*TSendEmailFiles)(const char *const *Attachments, int32_t Count);
/* The picture the last MySlideShow showed last; "" when none. */
typedef const char *(*TSlideShowLastFile)(void);
typedef void (*TShowBmpToTxt)(void *Bitmap);
typedef int32_t (*TSetFuncDegree)(const char *Caption, int32_t Min, int32_t Max, int32_t Increment, int32_t Value);
typedef void (*TShowPluginManage)(void);
typedef void (*TShowCreateSlideAvi)(const char *ConfigIni);
typedef void (*TMyShowSlideSetup)(void);
typedef void (*TRunScreenSaver)(void);

#ifdef __cplusplus
}
#endif

#endif
