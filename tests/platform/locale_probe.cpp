// Starts as the programs do: the Chinese locale set up first in main, Qt's
// texts installed once the application exists. Prints the locale Qt reads
// and the LC_ALL that programs started from here would get ("-" for none).
// The web view is linked because its libraries read the system locale before
// main, as in the programs that hold it.
#include "platform/forms/QtTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    (void)QWebEngineView::staticMetaObject;
    UseChineseSystemLocale(argv);
    QCoreApplication App(argc, argv);
    const TQtChineseTexts Texts;
    const QByteArray Handed = qEnvironmentVariableIsSet("LC_ALL") ? qgetenv("LC_ALL") : QByteArray("-");
    std::printf("%s %s\n", qPrintable(QLocale::system().name()), Handed.constData());
    return 0;
}
