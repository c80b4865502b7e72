#include "platform/forms/QtTranslation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QDate>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

#include <cstring>
#include <unistd.h>

namespace {

// Set on the application by whichever program or module installed the texts,
// so that every copy of this code in one process sees it.
const char *const InstalledProperty = "ovixQtChineseTexts";

// Texts Qt's zh_CN catalogue lacks: the type column of the file dialogs.
class TMissingQtTexts : public QTranslator {
public:
    QString translate(const char *Context, const char *Source, const char *, int) const override
    {
        static const char *const Texts[][2] = {
            {"Folder", "文件夹"},     {"File Folder", "文件夹"}, {"Drive", "驱动器"}, {"Alias", "别名"},
            {"Shortcut", "快捷方式"}, {"Unknown", "未知"},       {"%1 File", "%1 文件"},
        };
        if (qstrcmp(Context, "QAbstractFileIconProvider") != 0)
            return QString();
        for (const auto &T : Texts)
            if (qstrcmp(Source, T[0]) == 0)
                return QString::fromUtf8(T[1]);
        return QString();
    }
    bool isEmpty() const override { return false; }
};

// Qt's own file dialogs size their date column for short dates: the Chinese
// date and time ("2026/12/28 23:59") is cut. Widened each time one is shown.
const char *const ColumnsProperty = "ovixFileDialogColumns";

class TFileDialogColumns : public QObject {
public:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Show)
            if (auto *Dialog = qobject_cast<QFileDialog *>(Watched))
                WidenDateColumn(*Dialog);
        return false;
    }
};

} // namespace

void WidenDateColumn(QFileDialog &Dialog)
{
    auto *Tree = Dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!Tree || Tree->header()->count() < 4)
        return;
    const QString Sample =
        QLocale::system().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    const int Needed = Tree->fontMetrics().horizontalAdvance(Sample + QStringLiteral("MM"));
    if (Tree->header()->sectionSize(3) < Needed)
        Tree->header()->resizeSection(3, Needed);
}

namespace {

// The locale variable UseChineseSystemLocale replaced, to be put back.
bool LocaleReplaced = false;
bool LocaleWasSet = false;
QByteArray LocaleWas;
// LANG, when the pre-initialisation took its entry (there was no LC_ALL).
bool LangTaken = false;
QByteArray LangWas;
const char *const UserLocaleVariable = "OVIX_USER_LC_ALL";

// The entry PresetChineseLocale put in the environment block, and the one it replaced.
char PresetEntry[] = "LC_ALL=zh_CN.UTF-8";
const char *PresetReplaced = nullptr;

bool IsChineseLocaleName(const char *Name)
{
    return std::strncmp(Name, "zh_CN", 5) == 0 || std::strncmp(Name, "zh_SG", 5) == 0;
}

} // namespace

void PresetChineseLocale(char **Envp)
{
    // No library is initialised yet: only the block itself is touched.
    if (!Envp || PresetReplaced)
        return;
    char **LcAll = nullptr, **Lang = nullptr;
    for (char **E = Envp; *E; ++E) {
        if (std::strncmp(*E, "OVIX_USER_LC_ALL=", 17) == 0)
            return; // started again by UseChineseSystemLocale: set already
        if (!LcAll && std::strncmp(*E, "LC_ALL=", 7) == 0)
            LcAll = E;
        else if (!Lang && std::strncmp(*E, "LANG=", 5) == 0)
            Lang = E;
    }
    const char *Name = LcAll && (*LcAll)[7] ? *LcAll + 7 : Lang ? *Lang + 5 : "";
    if (IsChineseLocaleName(Name))
        return;
    char **Slot = LcAll ? LcAll : Lang;
    if (!Slot)
        return; // no entry to take: the program starts again instead
    PresetReplaced = *Slot;
    *Slot = PresetEntry;
}

void UseChineseSystemLocale(char **Argv)
{
    if (QCoreApplication::instance() || LocaleReplaced)
        return;
    // Set by the run below for the program it starts again: the user's own
    // LC_ALL, or "-" when there was none.
    const QByteArray Handed = qgetenv(UserLocaleVariable);
    if (!Handed.isEmpty()) {
        qunsetenv(UserLocaleVariable);
        LocaleWasSet = Handed != "-";
        LocaleWas = LocaleWasSet ? Handed : QByteArray();
        LocaleReplaced = true;
        return;
    }
    if (PresetReplaced) {
        // Set before the libraries started: what the entry held is put back later.
        const QByteArray Was(PresetReplaced);
        if (Was.startsWith("LC_ALL=")) {
            LocaleWasSet = true;
            LocaleWas = Was.mid(7);
        } else {
            LocaleWasSet = false;
            LangTaken = true;
            LangWas = Was.mid(5);
        }
    } else {
        QByteArray Name = qgetenv("LC_ALL");
        if (Name.isEmpty())
            Name = qgetenv("LANG");
        if (IsChineseLocaleName(Name.constData()))
            return;
        LocaleWasSet = qEnvironmentVariableIsSet("LC_ALL");
        LocaleWas = qgetenv("LC_ALL");
        qputenv("LC_ALL", "zh_CN.UTF-8");
    }
    LocaleReplaced = true;
    // Qt reads the system locale once, and the libraries' own start-up may
    // have read it before main: then the program starts again with the
    // variable set from the beginning (a process start more).
    if (Argv && QLocale::system().language() != QLocale::Chinese) {
        if (LangTaken)
            qputenv("LANG", LangWas);
        qputenv(UserLocaleVariable, LocaleWasSet ? LocaleWas : QByteArray("-"));
        execv("/proc/self/exe", Argv);
        qunsetenv(UserLocaleVariable); // not started again: Qt's texts stay as they are
        if (LangTaken)
            qunsetenv("LANG");
    }
}

TQtChineseTexts::TQtChineseTexts()
{
    QCoreApplication *App = QCoreApplication::instance();
    if (qobject_cast<QApplication *>(App) && !App->property(ColumnsProperty).toBool()) {
        FColumns = std::make_unique<TFileDialogColumns>();
        App->installEventFilter(FColumns.get());
        App->setProperty(ColumnsProperty, true);
    }
    if (App && LocaleReplaced) {
        // Qt reads the system locale once: read it now, then give the variable back.
        const QLocale System = QLocale::system();
        (void)System.monthName(1);
        (void)System.toString(QDate(2000, 1, 1), QLocale::ShortFormat);
        if (LocaleWasSet)
            qputenv("LC_ALL", LocaleWas);
        else
            qunsetenv("LC_ALL");
        if (LangTaken)
            qputenv("LANG", LangWas);
        LangTaken = false;
        LocaleReplaced = false;
    }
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
    FMissing = std::make_unique<TMissingQtTexts>();
    QCoreApplication::installTranslator(FMissing.get());
    App->setProperty(InstalledProperty, true);
}

TQtChineseTexts::~TQtChineseTexts()
{
    if (FColumns)
        if (QCoreApplication *App = QCoreApplication::instance())
            App->setProperty(ColumnsProperty, QVariant());
    FColumns.reset();
    if (!FTranslator)
        return;
    if (QCoreApplication *App = QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(FTranslator.get());
        if (FMissing)
            QCoreApplication::removeTranslator(FMissing.get());
        App->setProperty(InstalledProperty, QVariant());
    }
}

bool QtChineseTextsInstalled()
{
    const QCoreApplication *App = QCoreApplication::instance();
    return App && App->property(InstalledProperty).toBool();
}
