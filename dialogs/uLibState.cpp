#include "dialogs/uLibState.h"

#include "core/uZyGlobal.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstring>

namespace {

QPointer<QWidget> HostWindow;
bool Registered = false;
AnsiString ResultText;

} // namespace

QWidget *FindHostWindow()
{
    if (QWidget *Active = QApplication::activeWindow())
        return Active;
    for (QWidget *Top : QApplication::topLevelWidgets())
        if (Top->isVisible() && Top->isWindow() && !Top->parentWidget())
            return Top;
    return nullptr;
}

void RegisterHost(void *HostApp, const TWindowFolder &Folders)
{
    std::memcpy(&FolderData, &Folders, sizeof FolderData);
    Registered = true;
    HostWindow = HostApp ? FindHostWindow() : nullptr;
}

bool HostRegistered()
{
    return Registered;
}

QWidget *LibOwnerWindow()
{
    if (!Registered)
        return nullptr;
    if (!HostWindow)
        HostWindow = FindHostWindow();
    return HostWindow;
}

QString LibProgramFolder()
{
    return AnsiToWide(FolderText(FolderData.ProgramFolder));
}

QString LibWorkFolder()
{
    return AnsiToWide(FolderText(FolderData.WorkFolder));
}

const char *SetResultText(const AnsiString &Text)
{
    ResultText = Text;
    return ResultText.c_str();
}
