#include "quickview/uQViewServices.h"

#include "core/uZyImageSave.h"
#include "core/uZyPictureClasses.h"
#include "core/ui/uZyMsgBox.h"
#include "platform/forms/ControlWiring.h"
#include "platform/forms/QtTranslation.h"
#include "quickview/uViewMain.h"

#include <QGuiApplication>

void InstallQViewServices()
{
    static TQtChineseTexts Texts;
    // The application title: boxes and dialogs are captioned with it, and the
    // desktop shows it with the window's title.
    QGuiApplication::setApplicationDisplayName(QView::ViewAppTitle);
    RegisterPictureClasses(TRareReaderSet::Viewer);
    // A read-only picture is written over only when the user agrees.
    SetSaveQuestionHandler([](const QString &Text) { return ConfirmOkCancel(Text) == QMessageBox::Ok; });
    // A JPEG turn that would lose its partial edge blocks asks first.
    SetJpegTurnQuestionHandler(AskJpegEdgeTurn);
}

void InstallQViewWindow(QView::TfmView &View)
{
    DisableUnservedCommands(&View);
}
