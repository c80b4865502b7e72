#include "viewer/uUndoList.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"

#include <QAction>
#include <QFile>

namespace {

void Enable(QAction *Button, bool Value)
{
    if (Button)
        Button->setEnabled(Value);
}

// The step file that exists: the bitmap, else the JPEG name.
QString ExistingStepFile(const TUndoList &Store, int N)
{
    const QString Bmp = UndoStepFileName(Store, N, false);
    return QFile::exists(Bmp) ? Bmp : UndoStepFileName(Store, N, true);
}

} // namespace

QString UndoStepFileName(const TUndoList &Store, int N, bool Jpeg)
{
    return Store.Prefix + QString::number(N) + (Jpeg ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
}

void ResetUndoList(TUndoList &Store)
{
    MyViewContent.Modified = false;
    QString Work = AnsiToWide(FolderText(FolderData.WorkFolder));
    if (!Work.isEmpty() && !Work.endsWith(QLatin1Char('/')))
        Work += QLatin1Char('/');
    Store.Prefix = Work + QStringLiteral("~Redo");
    Store.RedoLimit = 1;
    Store.StepCount = 0;
    Store.WriteFailureReported = false;
}

bool HasUndoSteps(const TUndoList &Store)
{
    return Store.StepCount > 0;
}

bool HasRedoSteps(const TUndoList &Store)
{
    return Store.StepCount < Store.RedoLimit - 1;
}

bool SaveUndoStepFile(TUndoList &Store, TBitmap &Graphic)
{
    const int N = Store.StepCount + 1;
    const bool Jpeg = (long long)Graphic.Width() * Graphic.Height() >= UndoJpegPixels;
    bool Written = false;
    try {
        if (Jpeg)
            Written = IjlSaveBitmapToJpeg(Graphic, UndoStepFileName(Store, N, true), 95, true);
        else
            Written = SaveGraphicToFile(Graphic, UndoStepFileName(Store, N, false));
    } catch (...) {
        Written = false;
    }
    // The other extension goes in any case, so a later undo never finds a
    // stale picture of an abandoned branch.
    QFile::remove(UndoStepFileName(Store, N, !Jpeg));
    return Written;
}

void PushUndoStep(TUndoList &Store, TBitmap &Graphic, int Action)
{
    if (!SaveUndoStepFile(Store, Graphic)) {
        // The edit stays on screen without a step: it still differs from
        // the file, so closing must ask.
        MyViewContent.Modified = true;
        if (!Store.WriteFailureReported) {
            Store.WriteFailureReported = true;
            ShowInfoBox(QStringLiteral("无法写入撤销文件，此次修改将不能撤销。"));
        }
        return;
    }
    const int N = Store.StepCount + 1;
    Store.StepCount = N;
    Store.RedoLimit = N + 1;
    MyViewContent.Modified = true;
    Enable(Store.UndoButton, true);
    Enable(Store.RestoreButton, true);
    Enable(Store.RedoButton, false);
    Store.LastAction = Action;
}

bool UndoStep(TUndoList &Store, TBitmap &Graphic)
{
    if (!HasUndoSteps(Store))
        return false;
    QString Source;
    if (Store.StepCount == 1) {
        Source = MyViewContent.ViewInfo.FileName;
        if (Source.isEmpty() || !WideFileExists(Source))
            return false;
    } else {
        Source = ExistingStepFile(Store, Store.StepCount - 1);
    }
    Store.LastAction = 0;
    if (!LoadPictureFile(Graphic, Source, 1))
        return false;
    if (Store.StepCount == 1)
        MyViewContent.Modified = false;
    --Store.StepCount;
    Enable(Store.UndoButton, HasUndoSteps(Store));
    Enable(Store.RestoreButton, HasUndoSteps(Store));
    Enable(Store.RedoButton, true);
    return true;
}

bool RedoStep(TUndoList &Store, TBitmap &Graphic)
{
    if (!HasRedoSteps(Store))
        return false;
    if (!LoadPictureFile(Graphic, ExistingStepFile(Store, Store.StepCount + 1), 1))
        return false;
    MyViewContent.Modified = true;
    ++Store.StepCount;
    Enable(Store.UndoButton, true);
    Enable(Store.RestoreButton, true);
    Enable(Store.RedoButton, HasRedoSteps(Store));
    return true;
}

bool RestoreOriginalPicture(TUndoList &Store, TBitmap &Graphic)
{
    const QString &FileName = MyViewContent.ViewInfo.FileName;
    if (!HasUndoSteps(Store) || FileName.isEmpty() || !WideFileExists(FileName))
        return false;
    if (!LoadPictureFile(Graphic, FileName, 1))
        return false;
    MyViewContent.Modified = false;
    Store.StepCount = 0;
    Enable(Store.UndoButton, false);
    Enable(Store.RestoreButton, false);
    Enable(Store.RedoButton, true);
    return true;
}
