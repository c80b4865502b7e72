#include "quickview/uQViewServices.h"

#include "core/uZyPictureClasses.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "quickview/uViewMain.h"

void InstallQViewServices()
{
    static TQtChineseTexts Texts;
    RegisterPictureClasses(TRareReaderSet::Viewer);
}

void InstallQViewWindow(QView::TfmView &View)
{
    DisableUnservedCommands(&View);
}
