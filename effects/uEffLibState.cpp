#include "effects/uEffLibState.h"

#include "core/uZyWideLib.h"
#include "dialogs/uLibState.h"
#include "effects/uEffSkin.h"
#include "platform/graphics/Bitmap.h"
#include "processing/effects/uEffFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

// The library's own handle: a marker of this module, never a host's.
char OwnHandleMarker;

struct TEffLibState {
    TLoadImageFunc LoadImage = nullptr;
    TFileDialogFunc FileDialog = nullptr;
    TImageCommandFunc Command = nullptr;
    void *AppHandle = &OwnHandleMarker;
    void *OwnHandle = nullptr;
    bool OwnKept = false;
    QString HostFolder;
    bool HostFolderSet = false;
    AnsiString ResultText;
    QPointer<QWidget> Owner;
};

TEffLibState &State()
{
    static TEffLibState S;
    return S;
}

} // namespace

void SetEffCallbacks(TLoadImageFunc LoadImage, TFileDialogFunc FileDialog, TImageCommandFunc Command)
{
    State().LoadImage = LoadImage;
    State().FileDialog = FileDialog;
    State().Command = Command;
    EffectImageCommand.store(Command);
}

bool HostLoadImage(TBitmap &Bitmap, const QString &FileName)
{
    if (!State().LoadImage)
        throw EEffNoHost(QStringLiteral("no picture loader"));
    const AnsiString Name = WideToAnsiPath(FileName);
    if (State().LoadImage(&Bitmap, Name.c_str()) == 0 || Bitmap.Empty())
        return false;
    if (Bitmap.PixelFormat() != pf24bit)
        Bitmap.SetPixelFormat(pf24bit);
    return true;
}

bool HostFileDialog(QString &Text, TGraphic *Graphic)
{
    if (!State().FileDialog)
        throw EEffNoHost(QStringLiteral("no file dialog"));
    std::vector<char> Buffer(EffFileBufferSize, '\0');
    const AnsiString In = WideToAnsiPath(Text);
    std::memcpy(Buffer.data(), In.data(), std::min(In.size(), size_t(EffFileBufferSize - 1)));
    const bool Ok = State().FileDialog(Buffer.data(), Graphic) != 0;
    // A host that filled the whole buffer still leaves us a terminated text.
    Buffer.back() = '\0';
    Text = AnsiToWide(AnsiString(Buffer.data()));
    return Ok;
}

int32_t HostImageCommand(TGraphic &Graphic, const AnsiString &Command)
{
    if (!State().Command)
        throw EEffNoHost(QStringLiteral("no host command"));
    return State().Command(&Graphic, Command.c_str());
}

void SendWaitText(TGraphic &Graphic, const char *Threshold, const QString &Text)
{
    HostImageCommand(Graphic, AnsiString("101,") + Threshold + "," + WideToAnsi(Text));
}

void SetEffAppHandle(void *HostApplication)
{
    TEffLibState &S = State();
    if (!S.OwnKept) {
        S.OwnHandle = S.AppHandle;
        S.OwnKept = true;
    }
    S.AppHandle = HostApplication;
    S.Owner = HostApplication ? FindHostWindow() : nullptr;
}

void *EffAppHandle()
{
    return State().AppHandle;
}

void *EffOwnAppHandle()
{
    return State().OwnKept ? State().OwnHandle : State().AppHandle;
}

void RestoreEffAppHandle()
{
    TEffLibState &S = State();
    if (S.OwnKept && S.AppHandle != S.OwnHandle)
        S.AppHandle = S.OwnHandle;
    S.Owner = nullptr;
}

QWidget *EffOwnerWindow()
{
    TEffLibState &S = State();
    if (!S.AppHandle || S.AppHandle == &OwnHandleMarker)
        return nullptr;
    if (!S.Owner)
        S.Owner = FindHostWindow();
    return S.Owner;
}

QString EffModuleFileName()
{
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void *>(&EffModuleFileName), &Info) && Info.dli_fname)
        return QFileInfo(QFile::decodeName(Info.dli_fname)).absoluteFilePath();
    return QCoreApplication::applicationFilePath();
}

QString EffHostFolder()
{
    TEffLibState &S = State();
    if (!S.HostFolderSet) {
        QDir Up = QFileInfo(EffModuleFileName()).absoluteDir();
        Up.cdUp();
        Up.cdUp();
        S.HostFolder = Up.absolutePath();
        if (!S.HostFolder.endsWith(QLatin1Char('/')))
            S.HostFolder += QLatin1Char('/');
        S.HostFolderSet = true;
    }
    return S.HostFolder;
}

void SetEffHostFolder(const QString &Folder)
{
    State().HostFolder = Folder;
    State().HostFolderSet = true;
}

const char *SetEffResultText(const AnsiString &Text)
{
    State().ResultText = Text;
    return State().ResultText.c_str();
}

void ClearEffLibState()
{
    RestoreEffAppHandle();
    State().ResultText.clear();
    OvixEff::SkinFile().clear();
}
