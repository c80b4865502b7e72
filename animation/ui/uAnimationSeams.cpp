#include "animation/ui/uAnimationSeams.h"

#include "core/uZyImageSave.h"
#include "core/uZyWideLib.h"
#include "core/ui/uFileSelect.h"
#include "core/ui/uSavePrompt.h"

namespace {

int ProgramSaveDialog(const QString &Title, const QString &Filter, QString &FileName)
{
    int Quality = 0;
    bool KeepExif = false;
    return ShowSavePictureDialog(nullptr, QString(), Title, Filter, QString(), false, false, 0, FileName, Quality,
                                 KeepExif);
}

int ProgramSaveDialogWithLevel(const QString &Title, const QString &Filter, QString &FileName, int &QualityLevel)
{
    bool KeepExif = false;
    QualityLevel = SaveQualityLevel;
    return ShowSavePictureDialog(nullptr, QString(), Title, Filter, QString(), false, false, 0, FileName,
                                 QualityLevel, KeepExif);
}

bool ProgramPicturePicker(QStringList &Files)
{
    TStringList Chosen;
    if (!SelectPictureFiles(QString(), QString(), true, Chosen, 2))
        return false;
    Files.clear();
    for (int I = 0; I < Chosen.Count(); ++I)
        Files << AnsiToWide(Chosen[I]);
    return !Files.isEmpty();
}

} // namespace

TAnimationDialogCalls AnimationDialogCalls{ProgramSaveDialog, ProgramPicturePicker, ProgramSaveDialogWithLevel};
