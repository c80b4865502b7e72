#pragma once
// Qt's own texts (standard buttons, standard dialogs) in Chinese, as the rest
// of the interface. The translation is installed once per process: a module
// loaded into a program that has it already installs nothing.
#include <memory>

class QFileDialog;
class QObject;
class QTranslator;

// Makes Qt's own number, date and size texts (the file dialogs' columns, month
// names) Chinese: called first in main, before the application object, with
// main's argv. Where Qt has read the system locale already, the program is
// started again in place with the locale set. The process's locale variables
// are put back once Qt has read them, so programs started later see the
// user's own.
void UseChineseSystemLocale(char **Argv);
// For a program's pre-initialisation entry (ChineseLocaleStart.cpp, linked into
// the programs only), which runs before any library's initialisers: the user's
// LC_ALL entry, or else LANG, of the environment block Envp is replaced in place
// by LC_ALL=zh_CN.UTF-8, so that no library reads the user's locale first and
// the program need not start again. UseChineseSystemLocale takes it from there.
void PresetChineseLocale(char **Envp);

class TQtChineseTexts {
public:
    // Installs Qt's zh_CN catalogue into the running application, unless one
    // is installed already; nothing without an application. In a widgets
    // application the file dialogs' date column is widened when they show.
    TQtChineseTexts();
    // Takes its catalogue out of the application again (a module that is
    // unloaded must not leave its translator behind).
    ~TQtChineseTexts();
    TQtChineseTexts(const TQtChineseTexts &) = delete;
    TQtChineseTexts &operator=(const TQtChineseTexts &) = delete;

    // This object installed the catalogue.
    bool Installed() const { return FTranslator != nullptr; }

private:
    std::unique_ptr<QTranslator> FTranslator, FMissing;
    std::unique_ptr<QObject> FColumns;
};

// Widens the date column of one of Qt's own file dialogs to the locale's
// short date and time.
void WidenDateColumn(QFileDialog &Dialog);

// True when Qt's Chinese texts are installed in the running application.
bool QtChineseTextsInstalled();
