// The exports of OvixLib.so: C linkage, called on the host's UI thread; each
// dialog is created, shown modally and freed inside its call. The library
// takes no window of the host's: it only parents its dialogs to the host's
// window, so unloading it leaves the host as it was.
#include "animation/ui/uSlideShow.h"
#include "core/uZyDllExports.h"
#include "core/uZyPictureClasses.h"
#include "core/uZyWideLib.h"
#include "dialogs/uAbout.h"
#include "dialogs/uActiveWallPaper.h"
#include "dialogs/uBmpToTxt.h"
#include "dialogs/uCapNameFormat.h"
#include "dialogs/uCreateSlideAvi.h"
#include "dialogs/uImageDialogs.h"
#include "dialogs/uImageSize.h"
#include "dialogs/uLibState.h"
#include "dialogs/uMapiMail.h"
#include "dialogs/uMoveMyAlbum.h"
#include "dialogs/uPlugin.h"
#include "dialogs/uProcFunc.h"
#include "dialogs/uPrompt.h"
#include "dialogs/uPromptSave.h"
#include "dialogs/uPromptWheelAct.h"
#include "dialogs/uScreenSaver.h"
#include "dialogs/uSelPathClass.h"
#include "dialogs/uSendMail.h"
#include "dialogs/uSlideSetup.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/StringList.h"
#include "platform/forms/QtTranslation.h"

#include <memory>

#define OVIXLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QString W(const char *Text)
{
    return Text ? AnsiToWide(AnsiString(Text)) : QString();
}

// The library's show: the host's list in its order, pictures only shrunk,
// steps of 3 percent, no transition switch.
// The picture the last show showed last, for the host to stay on.
AnsiString LastShownFile;

void LibSlideShow(TStringList &Files, const QString &StartFile)
{
    TSlideShowStyle Style;
    Style.Step = 3;
    Style.FitDownOnly = true;
    Style.KeepListOrder = true;
    Style.EffectSwitch = false;
    PlaySlideShow(QString(), 1, StartFile, LastShownFile, false, &Files, clBlack, QString(), Style);
}

// The module's own picture classes (its registry is its own): registered when
// it is loaded, removed when it is unloaded.
struct TLibPictureClasses {
    TLibPictureClasses() { RegisterPictureClasses(TRareReaderSet::Viewer); }
    ~TLibPictureClasses()
    {
        UnregisterPictureClasses();
        TPicture::ReleaseFileFormats();
    }
} LibPictureClasses;

} // namespace

OVIXLIB_EXPORT void SetMyFolderData(void *HostApp, const TWindowFolder *Folders)
{
    // Qt's own buttons in Chinese also for a host without them; taken out
    // again when the library is unloaded.
    static std::unique_ptr<TQtChineseTexts> QtTexts;
    if (!QtTexts)
        QtTexts = std::make_unique<TQtChineseTexts>();
    if (Folders)
        RegisterHost(HostApp, *Folders);
}

OVIXLIB_EXPORT void PromptWheelAct(int32_t *WheelAct, int32_t *DblAct, int32_t *ClickAct)
{
    int Wheel = 0, Dbl = 0, Click = 0;
    ShowPromptWheelActDialog(Wheel, Dbl, Click);
    if (WheelAct)
        *WheelAct = Wheel;
    if (DblAct)
        *DblAct = Dbl;
    if (ClickAct)
        *ClickAct = Click;
}

OVIXLIB_EXPORT void MyShowSlideSetup(void)
{
    ShowSlideSetupDialog();
}

OVIXLIB_EXPORT void MySlideShow(void *Files, const char *StartFile)
{
    if (Files)
        LibSlideShow(*static_cast<TStringList *>(Files), W(StartFile));
}

OVIXLIB_EXPORT const char *SlideShowLastFile(void)
{
    return SetResultText(LastShownFile);
}

OVIXLIB_EXPORT void RunScreenSaver(void)
{
    RunScreenSaverWindow();
}

OVIXLIB_EXPORT void ShowPluginManage(void)
{
    ShowPluginManageDialog();
}

OVIXLIB_EXPORT void ShowCreateSlideAvi(const char *JobFile)
{
    ShowCreateSlideAviDialog(W(JobFile));
}

OVIXLIB_EXPORT int32_t SetFuncDegree(const char *Caption, int32_t Min, int32_t Max, int32_t Increment, int32_t Value)
{
    return SetFuncDegreeDialog(W(Caption), Min, Max, Increment, Value);
}

OVIXLIB_EXPORT void ShowBmpToTxt(void *Bitmap)
{
    if (Bitmap)
        ShowBmpToTxtDialog(*static_cast<TBitmap *>(Bitmap));
}

OVIXLIB_EXPORT void SendEmail(const char *Attachment)
{
    SendEmailFile(W(Attachment));
}

OVIXLIB_EXPORT void SendEmailFiles(const char *const *Attachments, int32_t Count)
{
    QStringList Files;
    for (int32_t I = 0; Attachments && I < Count; ++I)
        if (Attachments[I])
            Files << W(Attachments[I]);
    SendEmailFiles(Files);
}

OVIXLIB_EXPORT const char *ShowCapNameFormat(const char *Prefix, const char *Extension)
{
    // The prefix in stored form both ways, so a prefix in any script comes back whole.
    return SetResultText(PathToStoredText(ShowCapNameFormatDialog(StoredTextToPath(Prefix ? Prefix : ""), W(Extension))));
}

OVIXLIB_EXPORT int32_t ShowActiveWallPaper(void)
{
    return ShowActiveWallPaperDialog() ? 1 : 0;
}

OVIXLIB_EXPORT const char *ShowSelPathClass(const char *Caption, const char *Prompt, const char *Folder,
                                            const char *FileName, const char *ExtList)
{
    return SetResultText(
        WideToAnsiPath(ShowSelPathClassDialog(W(Caption), W(Prompt), W(Folder), W(FileName), W(ExtList))));
}

OVIXLIB_EXPORT void ShowCropPreview(void *Bitmap)
{
    if (Bitmap)
        ShowCropPreviewDialog(*static_cast<TBitmap *>(Bitmap));
}

OVIXLIB_EXPORT int32_t ShowSetFeather(void)
{
    return ShowSetFeatherDialog();
}

OVIXLIB_EXPORT void ShowPrintOutTable(void)
{
    ShowPrintOutTableDialog();
}

OVIXLIB_EXPORT int32_t ProcFuncByName(int32_t Kind, const char *ExeName)
{
    return ProcFuncByName(int(Kind), W(ExeName)) ? 1 : 0;
}

OVIXLIB_EXPORT int32_t ShowPrompt(const char *Caption, const char *Text, int32_t PromptId, int32_t Kind)
{
    return ShowPromptDialog(W(Caption), W(Text), PromptId, Kind);
}

OVIXLIB_EXPORT int32_t PromptSave(const char *Caption, const char *Text, int32_t Mode)
{
    return ShowPromptSaveDialog(W(Caption), W(Text), Mode);
}

OVIXLIB_EXPORT int32_t ShowSendEmail(int32_t *SendOriginal, int32_t *Quality, int32_t *Width, int32_t *Height,
                                     int32_t *Counter)
{
    if (!SendOriginal || !Quality || !Width || !Height || !Counter)
        return 0;
    bool Original = *SendOriginal != 0;
    int Q = *Quality, Wd = *Width, H = *Height, N = *Counter;
    if (!ShowSendMailDialog(Original, Q, Wd, H, N))
        return 0;
    *SendOriginal = Original ? 1 : 0;
    *Quality = Q;
    *Width = Wd;
    *Height = H;
    *Counter = N;
    return 1;
}

OVIXLIB_EXPORT int32_t ShowSendEmailSizes(int32_t *SendOriginal, int32_t *Quality, int32_t *Sizes, int32_t Count,
                                          int32_t *Counter)
{
    if (!SendOriginal || !Quality || !Counter || Count < 0 || (Count > 0 && !Sizes))
        return 0;
    bool Original = *SendOriginal != 0;
    int Q = *Quality, N = *Counter;
    QList<QSize> List;
    for (int32_t I = 0; I < Count; ++I)
        List << QSize(Sizes[I * 2], Sizes[I * 2 + 1]);
    if (!ShowSendMailDialogForSizes(Original, Q, List, N))
        return 0;
    *SendOriginal = Original ? 1 : 0;
    *Quality = Q;
    for (int32_t I = 0; I < Count; ++I) {
        Sizes[I * 2] = List[I].width();
        Sizes[I * 2 + 1] = List[I].height();
    }
    *Counter = N;
    return 1;
}

OVIXLIB_EXPORT int32_t ShowNewImgSet(int32_t *Width, int32_t *Height, uint32_t *Color)
{
    if (!Width || !Height || !Color)
        return 0;
    int Wd = *Width, H = *Height;
    TColor C = TColor(*Color);
    const bool Ok = ShowNewImgSetDialog(Wd, H, C);
    *Width = Wd;
    *Height = H;
    *Color = uint32_t(C);
    return Ok ? 1 : 0;
}

OVIXLIB_EXPORT int32_t ShowMoveFolder(int32_t Mode)
{
    return ShowMoveFolderDialog(Mode) ? 1 : 0;
}

OVIXLIB_EXPORT int32_t ShowImageSize(TOvixEstimateResizedSize EstimateFunc, void *Graphic, const char *FileName,
                                     int32_t *Width, int32_t *Height, int32_t)
{
    if (!Width || !Height)
        return -1;
    int Wd = *Width, H = *Height;
    const int Result = ShowImageSizeDialog(EstimateFunc, Graphic, W(FileName), Wd, H);
    *Width = Wd;
    *Height = H;
    return Result;
}

OVIXLIB_EXPORT void ShowAbout(int32_t Reserved, const char *TitleSuffix, const char *Version)
{
    ShowAbout(int(Reserved), W(TitleSuffix), W(Version));
}
