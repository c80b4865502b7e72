// A small host that opens the watermark ("stamp" argument) or the text action
// window on a sample picture, for looking at it on a screen; prints the line.
// Not a test: it runs until the window is closed.
#include "batch/ui/uBatchStamp.h"
#include "batch/ui/uBatchWord.h"
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    // argv: stamp|word, program folder, sample file
    const QString Kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("word");
    const QString Folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString Sample = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    SetFolderText(FolderData.ProgramFolder, WideToAnsiPath(Folder + "/"));
    const QString Line = Kind == QLatin1String("stamp") ? ShowBatchStampDialog(Sample) : ShowBatchWordDialog(Sample);
    std::printf("%s\n", Line.toUtf8().constData());
    return 0;
}
