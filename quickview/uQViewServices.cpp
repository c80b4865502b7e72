#include "quickview/uQViewServices.h"

#include "core/ui/uUpdownInfo.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "quickview/uViewMain.h"

void InstallQViewServices()
{
    static TQtChineseTexts Texts;
    InstallWaitNoteWindow();
}

void InstallQViewWindow(QView::TfmView &View)
{
    DisableUnservedCommands(&View);
}
