// The paint engine's undo store: one picture file per step in the work folder.
#include "decorate/paint/vorDrawEngine.h"

#include "codecs/JPEG_IO.h"
#include "core/uZyImageLoad.h"
#include "core/uZyImageSave.h"

QString TvorDrawEngine::StepFileName(int Step) const
{
    return FStepPrefix + QString::number(Step) + (FJpegSteps ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
}

bool TvorDrawEngine::WriteStep(int Step, int Quality)
{
    if (FStepPrefix.isEmpty())
        return false;
    try {
        TBitmap &B = Bitmap();
        if (FJpegSteps)
            return IjlSaveBitmapToJpeg(B, StepFileName(Step), Quality, true);
        return SaveGraphicToFile(B, StepFileName(Step));
    } catch (...) {
        return false;
    }
}

bool TvorDrawEngine::LoadStep(int Step, TBitmap &Target)
{
    if (FStepPrefix.isEmpty())
        return false;
    try {
        // Decoded aside first, so a failed load leaves the target alone.
        TBitmap Loaded;
        const bool Ok = FJpegSteps ? IjlLoadJpegScaled(Loaded, StepFileName(Step), 0) == 0
                                   : LoadPictureFile(Loaded, StepFileName(Step), 1);
        if (!Ok || Loaded.Empty())
            return false;
        Target.Assign(Loaded);
        return true;
    } catch (...) {
        return false;
    }
}

void TvorDrawEngine::InitUndo(const QString &WorkFolder)
{
    QString Folder = WorkFolder;
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    FStepPrefix = Folder + QStringLiteral("~OvixArt");
    FStepCount = 1;
    FCurrentStep = 0;
    const TBitmap &B = Bitmap();
    FJpegSteps = int64_t(B.Width()) * B.Height() >= 2000000;
    WriteStep(0, 100);
}

void TvorDrawEngine::SaveStep()
{
    if (!WriteStep(FCurrentStep + 1, 95))
        return;
    ++FCurrentStep;
    FStepCount = FCurrentStep + 1;
}

bool TvorDrawEngine::RestoreStep(TBitmap *Target, int Kind)
{
    TBitmap &Into = Target ? *Target : Bitmap();
    int Step = 0;
    if (Kind == 0) {
        if (FCurrentStep == 0)
            return false;
        Step = 0;
    } else if (Kind == 1) {
        LoadStep(0, Into);
        return false;
    } else if (Kind == 2) {
        if (FCurrentStep == FStepCount - 1)
            return false;
        Step = FStepCount - 1;
    } else if (Kind < 0) {
        if (FCurrentStep <= 0)
            return false;
        Step = FCurrentStep - 1;
    } else {
        return false;
    }
    if (!LoadStep(Step, Into))
        return false;
    FCurrentStep = Step;
    FShape = FirstToolState(FShape);
    return true;
}

bool TvorDrawEngine::RedoStep()
{
    if (FCurrentStep >= FStepCount - 1)
        return false;
    if (!LoadStep(FCurrentStep + 1, Bitmap()))
        return false;
    ++FCurrentStep;
    FShape = FirstToolState(FShape);
    return true;
}
