// Stand-in for the shared module "OvixLib.so" in the wrapper tests.
#include "core/uZyDllExports.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef OVIX_FAKE_OVIXLIB

static int RegisterCount = 0;
static TWindowFolder FolderCopy;

EXPORT void SetMyFolderData(void *, const TWindowFolder *Folder)
{
    ++RegisterCount;
    std::memcpy(&FolderCopy, Folder, sizeof FolderCopy);
}
EXPORT int32_t FakeRegisterCount(void)
{
    return RegisterCount;
}
EXPORT const char *FakeProgramFolder(void)
{
    return FolderCopy.ProgramFolder;
}
static int32_t PromptAnswer = 0;
// A fixed answer for ShowPrompt (0: the computed one).
EXPORT void FakeSetPromptAnswer(int32_t Answer)
{
    PromptAnswer = Answer;
}
// The last question: "<PromptId> <Kind>", its caption and its text, a line each.
static std::string LastPrompt;
EXPORT const char *FakeLastPrompt(void)
{
    return LastPrompt.c_str();
}
static int32_t PromptCount = 0;
EXPORT int32_t FakePromptCount(void)
{
    return PromptCount;
}
// Kind 99 raises inside the module.
EXPORT int32_t ShowPrompt(const char *Caption, const char *Text, int32_t PromptId, int32_t Kind)
{
    ++PromptCount;
    LastPrompt = std::to_string(PromptId) + " " + std::to_string(Kind) + "\n" + (Caption ? Caption : "") + "\n" +
                 (Text ? Text : "");
    if (PromptAnswer != 0)
        return PromptAnswer;
    if (Kind == 99)
        throw std::runtime_error("module failure");
    return PromptId + Kind * 10;
}
EXPORT int32_t SetFuncDegree(const char *, int32_t, int32_t, int32_t, int32_t Value)
{
    return Value * 2;
}
EXPORT const char *ShowSelPathClass(const char *, const char *, const char *Folder, const char *, const char *)
{
    static std::string Chosen;
    Chosen = std::string("chosen:") + Folder;
    return Chosen.c_str();
}
// The dialogs note that they were called, one name (and its argument) a line.
static std::string CallLog;
EXPORT const char *FakeCallLog(void)
{
    return CallLog.c_str();
}
// The number of logged calls of Name.
EXPORT int32_t FakeCallCount(const char *Name)
{
    const std::string Line = std::string("\n") + Name;
    const std::string Log = "\n" + CallLog;
    int32_t Count = 0;
    for (size_t At = Log.find(Line); At != std::string::npos; At = Log.find(Line, At + 1)) {
        const char Next = At + Line.size() < Log.size() ? Log[At + Line.size()] : '\n';
        Count += Next == '\n' || Next == ' ';
    }
    return Count;
}
static void (*MoveFolderProbe)() = nullptr;
EXPORT void FakeSetMoveFolderProbe(void (*Probe)())
{
    MoveFolderProbe = Probe;
}
EXPORT int32_t ShowMoveFolder(int32_t Mode)
{
    CallLog += "ShowMoveFolder " + std::to_string(Mode) + "\n";
    if (MoveFolderProbe)
        MoveFolderProbe();
    return Mode;
}
EXPORT void ShowPrintOutTable(void)
{
    CallLog += "ShowPrintOutTable\n";
}
EXPORT void MyShowSlideSetup(void)
{
    CallLog += "MyShowSlideSetup\n";
}
EXPORT void RunScreenSaver(void)
{
    CallLog += "RunScreenSaver\n";
}
EXPORT void ShowCreateSlideAvi(const char *JobFile)
{
    CallLog += std::string("ShowCreateSlideAvi ") + JobFile + "\n";
}
EXPORT void ShowBmpToTxt(void *)
{
    CallLog += "ShowBmpToTxt\n";
}
static int PluginManageCount = 0;
EXPORT void ShowPluginManage(void)
{
    ++PluginManageCount;
    CallLog += "ShowPluginManage\n";
}
EXPORT int32_t FakePluginManageCount(void)
{
    return PluginManageCount;
}
// The rotating-wallpaper dialog's answer: confirmed (1) unless set otherwise.
static int32_t WallPaperAnswer = 1;
EXPORT void FakeSetWallPaperAnswer(int32_t Answer)
{
    WallPaperAnswer = Answer;
}
EXPORT int32_t ShowActiveWallPaper(void)
{
    CallLog += "ShowActiveWallPaper\n";
    return WallPaperAnswer;
}
// Answers the new-picture dialog with a small picture in the offered colour.
EXPORT int32_t ShowNewImgSet(int32_t *Width, int32_t *Height, uint32_t *)
{
    CallLog += "ShowNewImgSet\n";
    *Width = 32;
    *Height = 24;
    return 1;
}
// The mail dialog's percentage; 50 unless a test sets another.
static int32_t MailPercent = 50;
EXPORT void FakeSetMailPercent(int32_t Percent)
{
    MailPercent = Percent;
}
// Mails the picture at the percentage of its size (half unless set).
EXPORT int32_t ShowSendEmail(int32_t *SendOriginal, int32_t *, int32_t *Width, int32_t *Height, int32_t *)
{
    CallLog += "ShowSendEmail\n";
    *SendOriginal = 0;
    *Width = int32_t(int64_t(*Width) * MailPercent / 100);
    *Height = int32_t(int64_t(*Height) * MailPercent / 100);
    return 1;
}
EXPORT void SendEmail(const char *Attachment)
{
    CallLog += std::string("SendEmail ") + Attachment + "\n";
}
// Halves every size, as a choice of 50 %.
EXPORT int32_t ShowSendEmailSizes(int32_t *SendOriginal, int32_t *, int32_t *Sizes, int32_t Count, int32_t *)
{
    CallLog += "ShowSendEmailSizes " + std::to_string(Count) + "\n";
    *SendOriginal = 0;
    for (int32_t I = 0; I < Count * 2; ++I)
        Sizes[I] /= 2;
    return 1;
}
// One line for the mail, then one per attachment.
EXPORT void SendEmailFiles(const char *const *Attachments, int32_t Count)
{
    CallLog += "SendEmailFiles " + std::to_string(Count) + "\n";
    for (int32_t I = 0; I < Count; ++I)
        CallLog += std::string("Attachment ") + Attachments[I] + "\n";
}
EXPORT void PromptWheelAct(int32_t *WheelAct, int32_t *DblAct, int32_t *ClickAct)
{
    *WheelAct = 1;
    *DblAct = 0;
    *ClickAct += 1;
}
// Asks the host for the size at the chosen dimensions; hands back the quality level as the width.
EXPORT int32_t ShowImageSize(TOvixEstimateResizedSize Estimate, void *Graphic, const char *FileName, int32_t *Width,
                             int32_t *Height, int32_t QualityLevel)
{
    const std::string Dest = std::string(FileName) + ".est.jpg";
    const int32_t Size = Estimate(Graphic, Dest.c_str(), FileName, *Width / 2, *Height / 2, 0);
    *Width = QualityLevel;
    return Size;
}

// The about box and the slideshow: the last call's texts and the number of calls.
static std::string AboutVersion, SlideStart, SlideLast;
static int AboutCount = 0, SlideCount = 0;
EXPORT void ShowAbout(int32_t, const char *, const char *Version)
{
    ++AboutCount;
    AboutVersion = Version ? Version : "";
    CallLog += "ShowAbout\n";
}
EXPORT void MySlideShow(void *, const char *StartFile)
{
    ++SlideCount;
    SlideStart = StartFile ? StartFile : "";
}
// What the show reports as shown last; set by the tests.
EXPORT const char *SlideShowLastFile(void)
{
    return SlideLast.c_str();
}
EXPORT void FakeSetSlideShowLast(const char *File)
{
    SlideLast = File ? File : "";
}
EXPORT int32_t FakeAboutCount(void)
{
    return AboutCount;
}
EXPORT int32_t FakeSlideShowCount(void)
{
    return SlideCount;
}
EXPORT const char *FakeSlideShowStart(void)
{
    return SlideStart.c_str();
}

#endif
