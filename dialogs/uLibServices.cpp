#include "dialogs/uLibServices.h"

#include "animation/ui/uSlideShow.h"
#include "dialogs/uCreateSlideAvi.h"
#include "dialogs/uLibSeams.h"
#include "dialogs/uMoveMyAlbum.h"
#include "dialogs/uPlugin.h"
#include "dialogs/uScreenSaver.h"
#include "dialogs/uSlideSetup.h"
#include "core/uZyWideLib.h"

namespace {

// The library's show: the host's list in its order, pictures only shrunk,
// steps of 3 percent, no transition switch.
void LibSlideShow(TStringList &Files, const QString &StartFile)
{
    TSlideShowStyle Style;
    Style.Step = 3;
    Style.FitDownOnly = true;
    Style.KeepListOrder = true;
    Style.EffectSwitch = false;
    AnsiString LastFile;
    PlaySlideShow(QString(), 1, StartFile, LastFile, false, &Files, clBlack, QString(), Style);
}

} // namespace

void InstallLibPartServices()
{
    TLibPartServices &S = LibPartServices();
    S.ShowSlideSetup = ShowSlideSetupDialog;
    S.SlideShow = LibSlideShow;
    S.RunScreenSaver = RunScreenSaverWindow;
    S.ShowCreateSlideAvi = ShowCreateSlideAviDialog;
    S.ShowPluginManage = ShowPluginManageDialog;
    S.ShowMoveFolder = ShowMoveFolderDialog;
}
