// The program OvixMan: updater, notice popup and wait window of the suite.
#include "core/uZyGlobal.h"
#include "core/uZyWideLib.h"
#include "platform/forms/QtTranslation.h"
#include "updater/uManStart.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

OVIX_FILE_VERSION(OVIX_SUITE_VERSION)

int main(int argc, char **argv)
{
    UseChineseSystemLocale(argv);
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OvixMan"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ovix"));
    InitGlobalPaths();
    const TQtChineseTexts QtTexts;
    const QString ProgramFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const TManRun Run = StartOvixMan(App.arguments().mid(1), ProgramFolder, stdin);
    if (Run.RunLoop)
        App.exec();
    FinishOvixMan(Run, QCoreApplication::applicationFilePath());
    return Run.ExitCode;
}
