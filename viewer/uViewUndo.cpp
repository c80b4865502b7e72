// Undo, redo and restore commands of the view window.
#include "viewer/uView.h"

#include "core/uZyConfig.h"
#include "core/ui/MyZyImage.h"

namespace {

// The picture reloaded from a step shows again at the current size mode.
void ShowStep(TfmView &View, bool Done)
{
    if (!Done)
        return;
    View.Image1->InvalidateCache();
    View.ApplyZoom(MyViewContent.SizeMode, true, false, true, QString());
}

} // namespace

void TfmView::MenuUndoClick()
{
    ShowStep(*this, UndoStep(UndoList, Image1->Picture().Bitmap()));
}

void TfmView::MenuRedoClick()
{
    ShowStep(*this, RedoStep(UndoList, Image1->Picture().Bitmap()));
}

void TfmView::MenuRestoreClick()
{
    ShowStep(*this, RestoreOriginalPicture(UndoList, Image1->Picture().Bitmap()));
}
