#include "platform/forms/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariant>

namespace {

// Set on the application by whichever program or module installed the texts,
// so that every copy of this code in one process sees it.
const char *const InstalledProperty = "ovixQtChineseTexts";

} // namespace

TQtChineseTexts::TQtChineseTexts()
{
    QCoreApplication *App = QCoreApplication::instance();
    if (!App || QtChineseTextsInstalled())
        return;
    auto Translator = std::make_unique<QTranslator>();
    const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_" is the catalogue that pulls in the modules' own ones; older
    // packagings ship only "qtbase_".
    if (!Translator->load(QStringLiteral("qt_zh_CN"), Folder) &&
        !Translator->load(QStringLiteral("qtbase_zh_CN"), Folder))
        return;
    if (!QCoreApplication::installTranslator(Translator.get()))
        return;
    FTranslator = std::move(Translator);
    App->setProperty(InstalledProperty, true);
}

TQtChineseTexts::~TQtChineseTexts()
{
    if (!FTranslator)
        return;
    if (QCoreApplication *App = QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(FTranslator.get());
        App->setProperty(InstalledProperty, QVariant());
    }
}

bool QtChineseTextsInstalled()
{
    const QCoreApplication *App = QCoreApplication::instance();
    return App && App->property(InstalledProperty).toBool();
}
