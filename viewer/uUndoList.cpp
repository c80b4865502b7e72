#include "viewer/uUndoList.h"

#include "core/uZyConfig.h"
#include "core/uZyGlobal.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uZyMsgBox.h"

#include <QAction>
#include <QFileInfo>

namespace {

void PictureChanged(const TUndoList &Store)
{
    if (Store.OnPictureChanged)
        Store.OnPictureChanged();
}

void Enable(QAction *Button, bool Value)
{
    if (Button)
        Button->setEnabled(Value);
}

// Loads step file N into the graphic exactly as it was pushed; the graphic
// stays as it was when the file is missing or unreadable.
bool LoadStepFile(const TUndoList &Store, int N, TBitmap &Graphic)
{
    const QString Name = UndoStepFileName(Store, N);
    // An empty stream would empty the graphic; a bad file raises before the
    // graphic changes. No copy: the picture may be large.
    if (QFileInfo(Name).size() <= 0)
        return false;
    try {
        Graphic.LoadFromFile(Name);
    } catch (...) {
        return false;
    }
    const TAlphaFormat Alpha = N < int(Store.StepAlpha.size()) ? Store.StepAlpha[size_t(N)] : afIgnored;
    if (Alpha != afIgnored && Graphic.PixelFormat() == pf32bit) {
        // Written straight; premultiplying again rounds back to the very
        // bytes pushed.
        Graphic.SetAlphaFormat(afDefined);
        Graphic.SetAlphaFormat(Alpha);
    }
    return true;
}

// The picture file as the view window loads it: an alpha channel stays.
bool LoadSourcePicture(TBitmap &Graphic, const QString &FileName)
{
    int Index = 0, Count = 1;
    return LoadPictureFrameKeepAlpha(Graphic, FileName, Index, Count, 1);
}

} // namespace

namespace {

int StepTurnOf(const TUndoList &Store, int N)
{
    return N > 0 && N < int(Store.StepTurn.size()) ? Store.StepTurn[size_t(N)] : 0;
}

} // namespace

QString UndoStepFileName(const TUndoList &Store, int N)
{
    return Store.Prefix + QString::number(N) + QStringLiteral(".bmp");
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
    Store.StepAlpha.clear();
    Store.Turn = 0;
    Store.StepTurn.clear();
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
    const TAlphaFormat Alpha = Graphic.PixelFormat() == pf32bit ? Graphic.AlphaFormat() : afIgnored;
    bool Written = false;
    try {
        if (Alpha == afPremultiplied) {
            // The file holds straight alpha, like every other step.
            TBitmap Straight;
            Straight.Assign(Graphic);
            Straight.SetAlphaFormat(afDefined);
            Written = SaveGraphicToFile(Straight, UndoStepFileName(Store, N));
        } else {
            Written = SaveGraphicToFile(Graphic, UndoStepFileName(Store, N));
        }
    } catch (...) {
        Written = false;
    }
    if (Written) {
        if (Store.StepAlpha.size() <= size_t(N))
            Store.StepAlpha.resize(size_t(N) + 1, afIgnored);
        Store.StepAlpha[size_t(N)] = Alpha;
    }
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
        PictureChanged(Store);
        return;
    }
    const int N = Store.StepCount + 1;
    Store.StepCount = N;
    Store.RedoLimit = N + 1;
    Store.StepTurn.resize(size_t(N) + 1, 0);
    Store.StepTurn[size_t(N)] = Store.Turn;
    MyViewContent.Modified = true;
    Enable(Store.UndoButton, true);
    Enable(Store.RestoreButton, true);
    Enable(Store.RedoButton, false);
    Store.LastAction = Action;
    PictureChanged(Store);
}

bool UndoStep(TUndoList &Store, TBitmap &Graphic)
{
    if (!HasUndoSteps(Store))
        return false;
    const QString Source = MyViewContent.ViewInfo.FileName;
    if (Store.StepCount == 1 && (Source.isEmpty() || !WideFileExists(Source)))
        return false;
    Store.LastAction = 0;
    const bool Loaded = Store.StepCount == 1 ? LoadSourcePicture(Graphic, Source)
                                             : LoadStepFile(Store, Store.StepCount - 1, Graphic);
    if (!Loaded)
        return false;
    if (Store.StepCount == 1)
        MyViewContent.Modified = false;
    --Store.StepCount;
    Store.Turn = StepTurnOf(Store, Store.StepCount);
    Enable(Store.UndoButton, HasUndoSteps(Store));
    Enable(Store.RestoreButton, HasUndoSteps(Store));
    Enable(Store.RedoButton, true);
    PictureChanged(Store);
    return true;
}

bool RedoStep(TUndoList &Store, TBitmap &Graphic)
{
    if (!HasRedoSteps(Store))
        return false;
    if (!LoadStepFile(Store, Store.StepCount + 1, Graphic))
        return false;
    MyViewContent.Modified = true;
    ++Store.StepCount;
    Store.Turn = StepTurnOf(Store, Store.StepCount);
    Enable(Store.UndoButton, true);
    Enable(Store.RestoreButton, true);
    Enable(Store.RedoButton, HasRedoSteps(Store));
    PictureChanged(Store);
    return true;
}

bool RestoreOriginalPicture(TUndoList &Store, TBitmap &Graphic)
{
    const QString &FileName = MyViewContent.ViewInfo.FileName;
    if (!HasUndoSteps(Store) || FileName.isEmpty() || !WideFileExists(FileName))
        return false;
    if (!LoadSourcePicture(Graphic, FileName))
        return false;
    MyViewContent.Modified = false;
    Store.StepCount = 0;
    Store.Turn = 0;
    Enable(Store.UndoButton, false);
    Enable(Store.RestoreButton, false);
    Enable(Store.RedoButton, true);
    PictureChanged(Store);
    return true;
}
