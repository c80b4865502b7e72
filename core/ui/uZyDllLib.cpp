#include "core/ui/uZyDllLib.h"

#include "core/MyZyImage.h"
#include "core/mhQuickIni.h"
#include "core/uZyBaseLib.h"
#include "core/uZyConfig.h"
#include "core/uZyFileLib.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/classes/Registry.h"
#include "codecs/neuralquant.h"
#include "platform/graphics/Bitmap.h"
#include "platform/pixkit/PxBitmap.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>

const char *const OvixLibName = "OvixLib.so";
const char *const OvixRecordName = "OvixRecord.so";


namespace {

const QString LibraryMissing = QStringLiteral("无法加载库组件，请检查是否正常安装Ovix！");
const QString FolderLibraryMissing = QStringLiteral("无法加载组件库，请检查是否正常安装Ovix！");
const QString CameraMissing =
    QStringLiteral("没有安装摄像头、摄像头存在问题或没有正常安装微软媒体播放器8.0以上版本！");

void *OvixLibHandle = nullptr;
void *OvixRecordHandle = nullptr;
bool DllLoadedMark = false;

// Sets the library-loaded mark for one call into a module; a call made from
// inside another keeps the outer call's mark.
class TDllCallMark {
public:
    TDllCallMark() : FPrevious(DllLoadedMark) { DllLoadedMark = true; }
    ~TDllCallMark() { DllLoadedMark = FPrevious; }
    TDllCallMark(const TDllCallMark &) = delete;
    TDllCallMark &operator=(const TDllCallMark &) = delete;

private:
    bool FPrevious;
};

void *&HandleOf(const char *DllName)
{
    return qstrcmp(DllName, OvixRecordName) == 0 ? OvixRecordHandle : OvixLibHandle;
}

QByteArray ModulePath(const char *DllName)
{
    return QFile::encodeName(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("dll/") +
                             QString::fromLatin1(DllName));
}

// The export of the loaded module, or null (the module failing to load shows ErrorText).
template <typename Fn>
Fn Export(const QString &ErrorText, const char *DllName, const char *Name)
{
    if (!LoadDllModule(ErrorText, DllName))
        return nullptr;
    return reinterpret_cast<Fn>(dlsym(HandleOf(DllName), Name));
}

// Runs the call; an exception inside the module gives Default.
template <typename R, typename Call>
R Guarded(R Default, Call &&Run)
{
    const TDllCallMark Mark;
    try {
        return Run();
    } catch (...) {
        return Default;
    }
}

template <typename Fn, typename... Args>
void CallVoid(const QString &ErrorText, const char *DllName, const char *Name, Args... Arguments)
{
    if (const Fn F = Export<Fn>(ErrorText, DllName, Name))
        Guarded(0, [&] {
            F(Arguments...);
            return 0;
        });
}

template <typename Fn, typename R, typename... Args>
R CallResult(R Default, const QString &ErrorText, const char *DllName, const char *Name, Args... Arguments)
{
    const Fn F = Export<Fn>(ErrorText, DllName, Name);
    return F ? Guarded(Default, [&] { return R(F(Arguments...)); }) : Default;
}

// The favourites and capture folders below the program's own folder as moved.
void RereadOwnFolder()
{
    const QString Program = AnsiToWide(FolderText(FolderData.ProgramFolder));
    QString Folder;
    try {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_CURRENT_USER);
        if (Registry.OpenKeyReadOnly(QStringLiteral("Software\\Varnel\\Ovix")) &&
            Registry.ValueExists(QStringLiteral("OvixFolder")))
            Folder = Registry.ReadString(QStringLiteral("OvixFolder"));
    } catch (...) {
        Folder.clear();
    }
    Folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (Folder.isEmpty())
        Folder = Program + QStringLiteral("OvixFav/");
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    SetFolderText(FolderData.FavoritesFolder, WideToAnsiPath(Folder + QStringLiteral("收藏夹")));
    SetFolderText(FolderData.CaptureFolder, WideToAnsiPath(Folder + QStringLiteral("屏幕捕捉")));
}

void RereadActiveWallPaper()
{
    TmhQuickIni Ini(AnsiToWide(FolderText(FolderData.ProgramFolder)) + QStringLiteral("Ovix.ini"));
    ActiveWallPaper.AciveFolder = AnsiToWide(Ini.ReadString("ActiveWall", "AciveFolder", ""));
    ActiveWallPaper.Interval = Ini.ReadInteger("ActiveWall", "Interval", 30) * 60000;
    ActiveWallPaper.ViewType = Ini.ReadInteger("ActiveWall", "ViewType", 0);
    ActiveWallPaper.RestoreOldWP = Ini.ReadBool("ActiveWall", "RestoreOldWP", false);
    ActiveWallPaper.Actived = Ini.ReadBool("ActiveWall", "Actived", false);
}

const char *C(const AnsiString &Text)
{
    return Text.c_str();
}

} // namespace

bool LoadDllModule(const QString &ErrorText, const char *DllName)
{
    void *&Handle = HandleOf(DllName);
    if (Handle)
        return true;
    Handle = dlopen(ModulePath(DllName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        if (!ErrorText.isEmpty())
            ShowInfoBox(ErrorText);
        return false;
    }
    if (const auto Register = reinterpret_cast<TSetMyFolderData>(dlsym(Handle, "SetMyFolderData")))
        Guarded(0, [&] {
            Register(QCoreApplication::instance(), &FolderData);
            return 0;
        });
    return true;
}

bool DllLoaded()
{
    return DllLoadedMark;
}

void SetDllLoaded(bool Value)
{
    DllLoadedMark = Value;
}

void ResetDllLoaded()
{
    DllLoadedMark = false;
}

void FreeDllModule()
{
    ResetDllLoaded();
    for (void **Handle : {&OvixLibHandle, &OvixRecordHandle})
        if (*Handle) {
            dlclose(*Handle);
            *Handle = nullptr;
        }
}

int32_t HostEstimateResizedSize(void *Source, const char *DestFile, const char *SrcFile, int32_t Width, int32_t Height,
                                int32_t Kind)
{
    if (!Source || !DestFile)
        return 0;
    try {
        TBitmap Copy;
        Copy.Assign(*static_cast<TGraphic *>(Source));
        TBitmap Resized;
        SmoothResize(Resized, Copy, Width, Height, Kind == 0 ? 11 : 0);
        const QString Dest = AnsiToWide(DestFile);
        if (!SavePictureAtQualityLevel(Resized, Dest, SrcFile ? AnsiToWide(SrcFile) : QString()))
            return 0;
        return int32_t(std::min<int64_t>(WideFileSize(Dest), INT32_MAX));
    } catch (...) {
        return 0;
    }
}

bool DllShowMoveFolder(int Mode)
{
    const bool Moved = CallResult<TShowMoveFolder>(0, FolderLibraryMissing, OvixLibName, "ShowMoveFolder", int32_t(Mode)) != 0;
    if (Moved)
        RereadOwnFolder();
    return Moved;
}

void DllShowAbout(int Reserved, const AnsiString &TitleSuffix, const AnsiString &Version)
{
    CallVoid<TShowAbout>(QString(), OvixLibName, "ShowAbout", int32_t(Reserved), C(TitleSuffix), C(Version));
}

void DllShowRecord(TOvixLoadImageCallback LoadImageCallback, TOvixImageCommandCallback ImageCommandCallback)
{
    CallVoid<TOvixShowRecord>(CameraMissing, OvixRecordName, "OvixShowRecord", LoadImageCallback, ImageCommandCallback);
}

int DllShowImageSize(TGraphic *Graphic, const AnsiString &FileName, int &Width, int &Height)
{
    int32_t W = Width, H = Height;
    const int Result = CallResult<TShowImageSize>(-1, LibraryMissing, OvixLibName, "ShowImageSize",
                                                  &HostEstimateResizedSize, static_cast<void *>(Graphic), C(FileName),
                                                  &W, &H, int32_t(OvixConfig.SaveQuality));
    Width = W;
    Height = H;
    return Result;
}

bool DllShowNewImgSet(int &Width, int &Height, uint32_t &Color)
{
    int32_t W = Width, H = Height;
    const bool Result = CallResult<TShowNewImgSet>(0, LibraryMissing, OvixLibName, "ShowNewImgSet", &W, &H, &Color) != 0;
    Width = W;
    Height = H;
    return Result;
}

bool DllShowSendEmail(bool &SendOriginal, int &Quality, int &Width, int &Height, int &Counter)
{
    int32_t Original = SendOriginal, Q = Quality, W = Width, H = Height, N = Counter;
    const bool Result =
        CallResult<TShowSendEmail>(0, LibraryMissing, OvixLibName, "ShowSendEmail", &Original, &Q, &W, &H, &N) != 0;
    SendOriginal = Original != 0;
    Quality = Q;
    Width = W;
    Height = H;
    Counter = N;
    return Result;
}

void DllPromptWheelAct(int &WheelAct, int &DblAct, int &ClickAct)
{
    if (WheelAct != 2 && DblAct != 3)
        return;
    int32_t Wheel = WheelAct, Dbl = DblAct, Click = ClickAct;
    CallVoid<TPromptWheelAct>(LibraryMissing, OvixLibName, "PromptWheelAct", &Wheel, &Dbl, &Click);
    WheelAct = Wheel;
    DblAct = Dbl;
    ClickAct = Click;
}

int DllShowPrompt(const AnsiString &Caption, const AnsiString &Text, int PromptId, int Kind)
{
    return CallResult<TShowPrompt>(2, LibraryMissing, OvixLibName, "ShowPrompt", C(Caption), C(Text), int32_t(PromptId),
                                   int32_t(Kind));
}

bool DllProcFuncByName(int Kind, const AnsiString &ExeName)
{
    return CallResult<TProcFuncByName>(0, LibraryMissing, OvixLibName, "ProcFuncByName", int32_t(Kind), C(ExeName)) != 0;
}

void DllShowPrintOutTable()
{
    CallVoid<TShowPrintOutTable>(LibraryMissing, OvixLibName, "ShowPrintOutTable");
}

int DllShowSetFeather()
{
    return CallResult<TShowSetFeather>(-1, LibraryMissing, OvixLibName, "ShowSetFeather");
}

void DllShowCropPreview(TBitmap *Bitmap)
{
    CallVoid<TShowCropPreview>(LibraryMissing, OvixLibName, "ShowCropPreview", static_cast<void *>(Bitmap));
}

AnsiString DllShowSelPathClass(const AnsiString &Caption, const AnsiString &Prompt, const AnsiString &Folder,
                               const AnsiString &FileName, const AnsiString &ListText)
{
    const TShowSelPathClass F = Export<TShowSelPathClass>(LibraryMissing, OvixLibName, "ShowSelPathClass");
    if (!F)
        return {};
    // The module's text is copied at once.
    return Guarded(AnsiString(), [&] {
        const char *Chosen = F(C(Caption), C(Prompt), C(Folder), C(FileName), C(ListText));
        return Chosen ? AnsiString(Chosen) : AnsiString();
    });
}

bool DllShowActiveWallPaper()
{
    const bool Changed = CallResult<TShowActiveWallPaper>(0, LibraryMissing, OvixLibName, "ShowActiveWallPaper") != 0;
    if (Changed)
        RereadActiveWallPaper();
    return Changed;
}

void DllSendEmail(const AnsiString &Attachment)
{
    CallVoid<TSendEmail>(LibraryMissing, OvixLibName, "SendEmail", C(Attachment));
}

bool DllShowSendEmailSizes(bool &SendOriginal, int &Quality, QList<QSize> &Sizes, int &Counter)
{
    int32_t Original = SendOriginal, Q = Quality, N = Counter;
    std::vector<int32_t> Pairs;
    for (const QSize &Size : Sizes)
        Pairs.insert(Pairs.end(), {int32_t(Size.width()), int32_t(Size.height())});
    const bool Result = CallResult<TShowSendEmailSizes>(0, LibraryMissing, OvixLibName, "ShowSendEmailSizes", &Original,
                                                        &Q, Pairs.data(), int32_t(Sizes.size()), &N) != 0;
    if (!Result)
        return false;
    SendOriginal = Original != 0;
    Quality = Q;
    for (int I = 0; I < Sizes.size(); ++I)
        Sizes[I] = QSize(Pairs[size_t(I) * 2], Pairs[size_t(I) * 2 + 1]);
    Counter = N;
    return true;
}

void DllSendEmailFiles(const QList<AnsiString> &Attachments)
{
    std::vector<const char *> Names;
    for (const AnsiString &Name : Attachments)
        Names.push_back(Name.c_str());
    CallVoid<TSendEmailFiles>(LibraryMissing, OvixLibName, "SendEmailFiles", static_cast<const char *const *>(Names.data()),
                              int32_t(Names.size()));
}

void DllShowBmpToTxt(TBitmap *Bitmap)
{
    CallVoid<TShowBmpToTxt>(LibraryMissing, OvixLibName, "ShowBmpToTxt", static_cast<void *>(Bitmap));
}

int DllSetFuncDegree(const AnsiString &Caption, int Min, int Max, int Increment, int Value)
{
    return CallResult<TSetFuncDegree>(-2000, LibraryMissing, OvixLibName, "SetFuncDegree", C(Caption), int32_t(Min),
                                      int32_t(Max), int32_t(Increment), int32_t(Value));
}

void DllShowPluginManage()
{
    CallVoid<TShowPluginManage>(LibraryMissing, OvixLibName, "ShowPluginManage");
}

void DllShowCreateSlideAvi(const AnsiString &ConfigIni)
{
    CallVoid<TShowCreateSlideAvi>(LibraryMissing, OvixLibName, "ShowCreateSlideAvi", C(ConfigIni));
}

void DllShowSlideSetup()
{
    CallVoid<TMyShowSlideSetup>(LibraryMissing, OvixLibName, "MyShowSlideSetup");
}

namespace {
QString OutsideScreenSaver()
{
    return AnsiToWide(AddTrailingBackslash(FolderText(FolderData.WindowsFolder))) + QStringLiteral("OvixScr.scr");
}
} // namespace

bool ScreenSaverPresent()
{
    return QFileInfo::exists(OutsideScreenSaver()) || QFile::exists(QFile::decodeName(ModulePath(OvixLibName)));
}

void DllConfigScreenSaver()
{
    const QString Saver = OutsideScreenSaver();
    if (QFileInfo::exists(Saver))
        ExecuteFileW(Saver, QStringLiteral("open"), QStringLiteral("/I"), QString(), 10);
    else
        CallVoid<TRunScreenSaver>(LibraryMissing, OvixLibName, "RunScreenSaver");
}

int ExternalColorQuantize(TBitmap *Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return 0;
    if (Bitmap->PixelFormat() == pfDevice)
        Bitmap->SetPixelFormat(pf32bit);
    // The indexed formats hold 256 colours at most already.
    const TPixelFormat Format = Bitmap->PixelFormat();
    if (Format != pf24bit && Format != pf32bit)
        return 0;
    const int W = Bitmap->Width(), H = Bitmap->Height(), Step = Format == pf24bit ? 3 : 4;
    return Guarded(0, [&] {
        TPxBitmap Work;
        Work.Allocate(W, H, px24RGB);
        for (int y = 0; y < H; ++y) {
            const uint8_t *Src = Bitmap->ScanLine(y);
            uint8_t *Dst = Work.ScanLine(y);
            for (int x = 0; x < W; ++x)
                std::memcpy(Dst + x * 3, Src + x * Step, 3);
        }
        std::vector<TPxRGB> Palette(256);
        TPxQuantizer Quantizer(Work, Palette.data(), 256);
        // Every pixel takes its palette colour; alpha stays as it is.
        for (int y = 0; y < H; ++y) {
            uint8_t *Row = Bitmap->ScanLine(y);
            for (int x = 0; x < W; ++x) {
                uint8_t *P = Row + x * Step;
                const TPxRGB &C = Palette[size_t(std::max(0, Quantizer.NearestIndex(TPxRGB{P[0], P[1], P[2]})))];
                P[0] = C.b, P[1] = C.g, P[2] = C.r;
            }
        }
        return Quantizer.ColorCount();
    });
}

int DllPromptSave(const AnsiString &Caption, const AnsiString &Text, int Mode)
{
    using TPromptSave = int32_t (*)(const char *Caption, const char *Text, int32_t Mode);
    return CallResult<TPromptSave>(2, LibraryMissing, OvixLibName, "PromptSave", C(Caption), C(Text), int32_t(Mode));
}

AnsiString DllSlideShowLastFile()
{
    // A library without the export leaves the host where it was, silently.
    if (!LoadDllModule(LibraryMissing, OvixLibName))
        return {};
    const auto F = reinterpret_cast<TSlideShowLastFile>(dlsym(HandleOf(OvixLibName), "SlideShowLastFile"));
    if (!F)
        return {};
    return Guarded(AnsiString(), [&] {
        const char *Last = F();
        return Last ? AnsiString(Last) : AnsiString();
    });
}

void DllMySlideShow(TStringList &Files, const AnsiString &StartFile)
{
    using TMySlideShow = void (*)(void *Files, const char *StartFile);
    CallVoid<TMySlideShow>(LibraryMissing, OvixLibName, "MySlideShow", static_cast<void *>(&Files), C(StartFile));
}
