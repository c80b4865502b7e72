#pragma once
// The shared dialogs the animation tools call (save dialog, picture picker).
// Tests replace the entries to observe the calls. Main thread only.
#include <QString>
#include <QStringList>
#include <functional>

struct TAnimationDialogCalls {
    // The program's save dialog with a title and a filter ("描述|*.ext"); 1 and
    // the chosen path when the user chose a file.
    std::function<int(const QString &Title, const QString &Filter, QString &FileName)> ShowSavePictureDialog;
    // The program's picture picker (pictures only, several files); false when
    // cancelled.
    std::function<bool(QStringList &Files)> SelectPictureFiles;
    // The save dialog as above that also hands back the chosen quality level
    // (0 to 5).
    std::function<int(const QString &Title, const QString &Filter, QString &FileName, int &QualityLevel)>
        ShowSavePictureDialogWithLevel;
};
extern TAnimationDialogCalls AnimationDialogCalls;
