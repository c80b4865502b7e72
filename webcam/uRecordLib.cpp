#include "webcam/uRecordLib.h"

#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/rtl/AnsiString.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <dlfcn.h>

namespace {

TRecordLoadImageFunc LoadImageCallback = nullptr;
TRecordImageCommandFunc CommandCallback = nullptr;
void *OwnAppHandle = nullptr;
void *CurrentAppHandle = nullptr;
bool OwnHandleSaved = false;
TWindowFolder Folders{};
QString ProgramFolderOverride;

QString ModuleFolderParent()
{
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void *>(&ModuleFolderParent), &Info) == 0 || !Info.dli_fname)
        return {};
    QDir Dir = QFileInfo(QFile::decodeName(Info.dli_fname)).absoluteDir();
    Dir.cdUp();
    return Dir.absolutePath() + QLatin1Char('/');
}

} // namespace

void SetRecordCallbacks(TRecordLoadImageFunc LoadImage, TRecordImageCommandFunc Command)
{
    LoadImageCallback = LoadImage;
    CommandCallback = Command;
}

bool RecordHostLoadImage(TGraphic &Graphic, const QString &FileName)
{
    if (!LoadImageCallback)
        return false;
    const AnsiString Name = WideToAnsiPath(FileName);
    return LoadImageCallback(&Graphic, Name.c_str()) != 0;
}

bool RecordHostCommand(TGraphic &Graphic, const QString &Command)
{
    if (!CommandCallback)
        return false;
    CommandCallback(&Graphic, WideToAnsi(Command).c_str());
    return true;
}

void RegisterRecordHost(void *HostApplication, const TWindowFolder *Host)
{
    if (Host)
        std::memcpy(&Folders, Host, sizeof Folders);
    if (!OwnHandleSaved) {
        OwnAppHandle = CurrentAppHandle;
        OwnHandleSaved = true;
    }
    CurrentAppHandle = HostApplication;
}

void *RecordAppHandle()
{
    return CurrentAppHandle;
}

void RestoreRecordAppHandle()
{
    if (CurrentAppHandle != OwnAppHandle)
        CurrentAppHandle = OwnAppHandle;
    LoadImageCallback = nullptr;
    CommandCallback = nullptr;
}

const TWindowFolder &RecordFolders()
{
    return Folders;
}

QString RecordProgramFolder()
{
    if (!ProgramFolderOverride.isEmpty())
        return ProgramFolderOverride;
    return ModuleFolderParent();
}

void SetRecordProgramFolder(const QString &Folder)
{
    ProgramFolderOverride = Folder;
    if (!ProgramFolderOverride.isEmpty() && !ProgramFolderOverride.endsWith(QLatin1Char('/')))
        ProgramFolderOverride += QLatin1Char('/');
}

void AdoptOwnProgramFolder()
{
    const QString Folder = RecordProgramFolder();
    const AnsiString Text = WideToAnsiPath(Folder);
    if (Text.size() < sizeof Folders.ProgramFolder) {
        std::memcpy(Folders.ProgramFolder, Text.c_str(), Text.size() + 1);
    } else {
        Folders.ProgramFolder[0] = 0;
    }
    // Core routines inside the plug-in (the folder picker's "Ovix2.ini") read
    // the module's own global record.
    std::memcpy(&FolderData, &Folders, sizeof Folders);
}
