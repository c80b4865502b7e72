// Starts as the programs do: the Chinese locale set before the libraries
// start and in main, Qt's texts installed once the application exists. Prints
// the locale Qt reads, the LC_ALL and LANG that programs started from here
// would get ("-" for none), and "again" when the probe had to be started a
// second time for the locale ("once" otherwise).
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
    // Set only for a program started again.
    const bool Again = qEnvironmentVariableIsSet("OVIX_USER_LC_ALL");
    UseChineseSystemLocale(argv);
    QCoreApplication App(argc, argv);
    const TQtChineseTexts Texts;
    const auto Handed = [](const char *Name) {
        return qEnvironmentVariableIsSet(Name) ? qgetenv(Name) : QByteArray("-");
    };
    std::printf("%s %s %s %s\n", qPrintable(QLocale::system().name()), Handed("LC_ALL").constData(),
                Handed("LANG").constData(), Again ? "again" : "once");
    return 0;
}
